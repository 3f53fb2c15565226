// The offers repository on a real migrated database: the Offers page
// (filters, search, sort, paging, counts), saving synchronised batches, the
// photo register with its references and release queue, and the chunked
// all-or-nothing deletion of offers.
#include <algorithm>
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/repository/offers/offers_delete_operation.hpp"
#include "db/repository/offers/offers_jobs.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "db/repository/offers/offers_sync.hpp"
#include "db/repository/offers/offers_table.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"
#include "warehouse_support.hpp"

namespace vestrano::db::offers {
namespace {

using records::GetOffersParams;
using records::OfferStatusFilter;
using testing::exec;
using testing::failure_of;
using testing::ok;
using testing::scalar;
using testing::text_scalar;
using testing::value_of;

// The raw INSERT statements in the fixture and tests spell this id as a literal 1, so changing the
// constant alone would leave the helpers' rows under a different owner than the queries ask for.
constexpr std::int64_t kOwner = 1;

// Fills the fields a test usually cares about and leaves the optional ones (VAT rate, marketplace
// id, error message, thumbnail, details) untouched, so a test sets them itself and can see how a
// save treats an offer that arrives without them.
SyncedOffer synced(std::string external_id, std::string title, std::int64_t price = 1000,
                   OfferStatus status = OfferStatus::Active) {
  SyncedOffer o;
  o.external_id = std::move(external_id);
  o.title = std::move(title);
  o.price_minor = price;
  o.quantity = 5;
  o.status = status;
  return o;
}

// GoogleTest builds a new fixture object for each test, so every test starts on its own database
// file with one signed-in owner and two accounts. Row ids therefore start afresh, which some tests
// use when they write an id as a literal.
class OffersRepository : public ::testing::Test {
 protected:
  // The order matters: the pool opens the file, a connection is borrowed from it, and the owner is
  // signed in before the accounts are added under that owner. A failed ASSERT here ends the
  // set-up, and GoogleTest then skips the test body, so no test touches an empty conn_.
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    auto c = get_pooled_connection(db_);
    ASSERT_TRUE(c.has_value());
    conn_.emplace(std::move(*c));
    testing::sign_in(conn(), kOwner);
    // The platform is given here with a capital letter while the channel tests ask for it in other
    // spellings. Keep the difference, or those tests no longer prove anything about case.
    allegro_ = testing::add_account(conn(), kOwner, 11, "Allegro", "sklep");
    erli_ = testing::add_account(conn(), kOwner, 12, "erli", "drugi");
  }
  // Two dereferences: the first opens the optional, the second the pooled handle. Valid only once
  // SetUp has filled conn_.
  Connection& conn() { return **conn_; }

  // Writes the row with plain SQL instead of going through save_synced_offers, so a test can
  // choose the status and the update time freely. The returned rowid is the id the repository
  // functions work with.
  std::int64_t add_offer(std::int64_t account, std::string external_id, std::string title,
                         std::string_view status = "active", std::int64_t price = 1000,
                         std::string_view updated_at = "2026-06-01T10:00:00.000Z", std::string_view sku = "") {
    auto r = conn().execute(
        "INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity, updated_at)"
        " VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, 3, ?7)",
        {account, external_id, title, sku, status, price, updated_at});
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and does not compile in
    // a function that returns one. After a failed insert the rowid returned below is not that of a
    // new offer.
    EXPECT_TRUE(r.has_value()) << r.error().full_text();
    return conn().last_insert_rowid();
  }
  std::int64_t add_job() {
    exec(conn(), "INSERT INTO multi_listing_jobs (owner_id, status) VALUES (1, 'pending')");
    return conn().last_insert_rowid();
  }
  // A job's base offer (no status) or, with a template, one of its drafts.
  std::int64_t add_job_row(std::int64_t job, std::optional<std::int64_t> base, std::string title) {
    // The status follows from the base: without one it is NULL, which makes a base offer, and with
    // one it is 'draft'. The two always change together here, because the table refuses a
    // templated row that has no status.
    auto r = conn().execute(
        "INSERT INTO offers (owner_id, account_id, job_id, template_offer_id, title, sku, status, price_minor,"
        " quantity) VALUES (1, ?1, ?2, ?3, ?4, '', ?5, 100, 1)",
        {allegro_, job, base, title, base ? std::optional<std::string>("draft") : std::nullopt});
    EXPECT_TRUE(r.has_value()) << r.error().full_text();
    return conn().last_insert_rowid();
  }
  // The size 10 and modification time 20 are fixed, so uploads added here differ by path, address
  // and image id. With kept at 0 an upload may be released once nothing refers to it.
  void add_upload(std::string path, std::string url, std::string image_id, int kept = 0) {
    EXPECT_TRUE(conn().execute("INSERT INTO photo_uploads (owner_id, local_path, file_size, modified_at, url, image_id, kept)"
                      " VALUES (1, ?1, 10, 20, ?2, ?3, ?4)",
                      {path, url, image_id, kept})
                    .has_value());
  }
  // Image ids of the owner's release queue in the order they would be released, up to 100 of them.
  // Tests compare the whole vector, so the order counts as well as the content.
  std::vector<std::string> queued() {
    return value_of(list_photo_releases(conn(), kOwner, 100));
  }
  records::OffersPageData page(GetOffersParams p) { return value_of(fetch_offers_page(conn(), kOwner, p)); }
  // No channel and no sort column is set, so a query built from this uses the default order. The
  // page of 50 is larger than the number of rows most tests insert, which lets them compare the
  // full result.
  static GetOffersParams params(std::string search = "", OfferStatusFilter status = OfferStatusFilter::All) {
    GetOffersParams p;
    p.status = status;
    p.search = std::move(search);
    p.pageSize = 50;
    return p;
  }
  // Reduces a page to its row ids in page order, so one comparison checks both which offers were
  // found and how they were sorted.
  static std::vector<std::int64_t> ids(const records::OffersPageData& page) {
    std::vector<std::int64_t> out;
    for (const auto& r : page.rows) out.push_back(r.id);
    return out;
  }

  // Members are destroyed in reverse order of declaration: the borrowed connection goes first,
  // then the pool handle, and the temporary directory last. Moving dir_ below the other two would
  // remove the directory while the database is still held open.
  testing::TempDir dir_;
  Db db_;
  std::optional<PooledConnection> conn_;
  std::int64_t allegro_ = 0;
  std::int64_t erli_ = 0;
};

// ---- The page -----------------------------------------------------------------

TEST_F(OffersRepository, AnOwnerWithoutOffersGetsEveryStatusKeyAtZeroInByteOrder) {
  // The page is compared as written JSON, not field by field, so this also pins the key names and
  // their order. All eight keys must appear even when nothing was counted.
  auto text = json::write_text(page(params()));
  EXPECT_EQ(text,
            R"({"rows":[],"total":0,"counts":{"byStatus":{"active":0,"all":0,"draft":0,"ended":0,"on-hold":0,)"
            R"("rejected":0,"sold-out":0,"sync-error":0}}})");
}

// The filter acts on the rows and the total but not on the status counts. Of four offers two are
// sold out, so the total is 2, while the counts still show 1 active, 2 sold out and 1 ended, which
// add up to 4 under "all".
TEST_F(OffersRepository, StatusFilterNarrowsRowsAndTotalButCountsEveryStatus) {
  add_offer(allegro_, "A1", "Kubek", "active");
  add_offer(allegro_, "A2", "Talerz", "sold-out");
  add_offer(erli_, "E1", "Miska", "sold-out");
  add_offer(erli_, "E2", "Łyżka", "ended");
  auto p = page(params("", OfferStatusFilter::SoldOut));
  EXPECT_EQ(p.total, 2u);
  EXPECT_EQ(p.rows.size(), 2u);
  EXPECT_EQ(p.counts.byStatus.at("all"), 4u);
  EXPECT_EQ(p.counts.byStatus.at("sold-out"), 2u);
  EXPECT_EQ(p.counts.byStatus.at("active"), 1u);
  EXPECT_EQ(p.counts.byStatus.at("draft"), 0u);
  // Seven statuses plus "all". A status that no offer has, such as draft here, is still present
  // with zero.
  EXPECT_EQ(p.counts.byStatus.size(), 8u);
}

// The account is stored as "Allegro", yet the row must carry "allegro", and a filter must find it
// in either spelling. The platform alone is compared this way; the account name is matched as it
// stands.
TEST_F(OffersRepository, RowsCarryTheLowerCasedChannelAndTheChannelFilterIgnoresThePlatformsCase) {
  auto a = add_offer(allegro_, "A1", "Kubek");
  add_offer(erli_, "E1", "Miska");
  auto p = params();
  p.channel = {{"Allegro", "sklep"}};
  auto only = page(p);
  ASSERT_EQ(ids(only), std::vector<std::int64_t>{a});
  EXPECT_EQ(only.rows[0].channel, (ShipmentChannel{"allegro", "sklep"}));
  // Unlike the status filter, the channel filter does narrow the counts: the Erli offer is missing
  // from "all".
  EXPECT_EQ(only.counts.byStatus.at("all"), 1u);
  p.channel = {{"allegro", "sklep"}, {"ERLI", "drugi"}};
  EXPECT_EQ(page(p).total, 2u);
}

// The parentheses around the whole OR group matter, since AND binds tighter than OR in SQL.
// Without them the second channel would be matched without the owner and job conditions that
// precede it.
TEST_F(OffersRepository, ChannelFilterBuildsOneParenthesisedOrWithFourValues) {
  auto q = build_offers_filter_query(kOwner, {{"allegro", "a"}, {"erli", "b"}}, "", std::nullopt);
  EXPECT_EQ(q.from, "FROM v_offers o");
  EXPECT_EQ(q.where(),
            "WHERE o.job_id IS NULL AND o.status IS NOT NULL AND o.template_offer_id IS NULL AND o.owner_id = ? AND "
            "((lower(o.platform) = lower(?) AND o.account = ?) OR (lower(o.platform) = lower(?) AND o.account = ?))");
  // One value for the owner and two for each channel: 1 + 2 * 2 = 5. The values are bound in the
  // order of the question marks, so a new condition must add its value at the matching place.
  EXPECT_EQ(q.values.size(), 5u);
}

TEST_F(OffersRepository, SearchFoldsPolishLettersMatchesPrefixesOfEveryFieldAndSkipsJobRows) {
  // This offer holds a different word in each searched field: the title, the external id and the
  // SKU. A hit therefore shows which field was matched.
  auto lodka = add_offer(allegro_, "7788123", "Łódka wiosłowa", "active", 1000, "2026-06-01T10:00:00.000Z", "SKU-55");
  add_offer(erli_, "E1", "Kajak");
  auto job = add_job();
  // The copy's title would match "lod" as well, so the cases below also prove that a job's rows
  // stay out of the page.
  add_job_row(job, std::nullopt, "Łódka kopia");
  struct Case {
    std::string search;
    std::vector<std::int64_t> found;
  };
  // Every word has to match the same offer as a prefix: "lod kajak" finds nothing because the two
  // words belong to different offers. A quote or OR typed by the user is not search syntax; read
  // as an operator, the OR case would find offers. The expected lodka + 1 is the id of the Kajak
  // offer, inserted directly after the first one.
  const std::vector<Case> cases = {
      {"lod", {lodka}},       {"Łod", {lodka}},        {"łÓDKA wios", {lodka}}, {"7788", {lodka}},
      {"sku-5", {lodka}},     {"lod kajak", {}},       {"\"lod", {lodka}},           {"lod\" OR kajak", {}},
      {"kaj", {lodka + 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(ids(page(params(c.search))), c.found);
  }
  // Space, tab and no-break space count as blank, so the query stays on the plain view without a
  // search. The four conditions left are the fixed ones: no job, a status, no template, and the
  // owner.
  auto blank = build_offers_filter_query(kOwner, {}, " \t\u00a0 ", std::nullopt);
  EXPECT_EQ(blank.from, "FROM v_offers o");
  EXPECT_EQ(blank.conditions.size(), 4u);
}

TEST_F(OffersRepository, ATitleChangeIsSearchableAtOnce) {
  auto id = add_offer(allegro_, "A1", "Kubek");
  // The title is changed by plain SQL, without any repository function, so the search index has to
  // follow inside the database. Both directions are checked: the old word stops matching and the
  // new one starts.
  exec(conn(), fmt::format("UPDATE offers SET title = 'Dzbanek' WHERE id = {}", id));
  EXPECT_TRUE(page(params("kubek")).rows.empty());
  EXPECT_EQ(ids(page(params("dzban"))), std::vector<std::int64_t>{id});
}

TEST_F(OffersRepository, PageSizeIsClampedAndPagesFollowTheSortWithTheIdTieBreak) {
  // Prices cycle through 0, 100 and 200, which gives ten offers at each price. With so many ties a
  // page border falls inside a group of equal prices, where only a fixed tie-break keeps rows from
  // being repeated or lost.
  for (int i = 0; i < 30; ++i) add_offer(allegro_, fmt::format("A{}", i), "Kubek", "active", 100 * (i % 3));
  auto p = params();
  // A size of 0 is raised to one row, and the largest 32-bit value below must neither fail nor
  // wrap. The upper limit itself is not pinned, only that 30 rows still fit on the page.
  p.pageSize = 0;
  EXPECT_EQ(page(p).rows.size(), 1u);
  p.pageSize = 4294967295u;
  EXPECT_EQ(page(p).rows.size(), 30u);
  p.tableFilters.price = SortFilterStatus::Up;
  p.tableFilters.updatedAt = SortFilterStatus::Down;  // ignored: price decides
  // Five pages of seven cover the 30 offers: four full pages make 28 and the fifth holds the last
  // 2.
  p.pageSize = 7;
  std::vector<std::int64_t> walked;
  for (std::uint32_t index = 0; index < 5; ++index) {
    p.pageIndex = index;
    auto rows = page(p);
    EXPECT_EQ(rows.total, 30u);
    for (const auto& r : rows.rows) walked.push_back(r.id);
  }
  ASSERT_EQ(walked.size(), 30u);
  std::vector<std::pair<std::int64_t, std::int64_t>> keys;
  // Pairs compare by price first and by id second, so a sorted list proves both the ascending
  // price and the ascending id among equal prices. A repeated row would have pushed another one
  // out and broken the order or the count.
  for (auto id : walked) keys.emplace_back(scalar(conn(), fmt::format("SELECT price_minor FROM offers WHERE id = {}", id)), id);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // Page 9 would start at row 63 of 30. That is not an error: the rows are empty, while the counts
  // still describe the whole list.
  p.pageIndex = 9;
  auto past = page(p);
  EXPECT_TRUE(past.rows.empty());
  EXPECT_EQ(past.counts.byStatus.at("all"), 30u);
}

TEST_F(OffersRepository, DefaultOrderIsNewestUpdateFirst) {
  // The older offer is inserted first, so an order by ascending id would give the opposite of what
  // is expected. The prices are equal and decide nothing.
  auto old_one = add_offer(allegro_, "A1", "Kubek", "active", 1, "2026-01-01T00:00:00.000Z");
  auto new_one = add_offer(allegro_, "A2", "Kubek", "active", 1, "2026-05-01T00:00:00.000Z");
  EXPECT_EQ(ids(page(params())), (std::vector<std::int64_t>{new_one, old_one}));
}

TEST_F(OffersRepository, AnotherOwnersOffersStayOut) {
  testing::sign_in(conn(), 2);
  auto other = testing::add_account(conn(), 2, 21, "allegro", "obcy");
  // Owner 2's offer has the very title that is searched for, so the zero total comes from the
  // owner condition and not from the search.
  EXPECT_TRUE(conn().execute("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
                    " VALUES (2, ?1, 'X', 'Kubek', '', 'active', 1, 1)",
                    {other})
                  .has_value());
  EXPECT_EQ(page(params("kubek")).total, 0u);
}

TEST_F(OffersRepository, JobRowsAreReadByLayer) {
  auto job = add_job();
  auto base = add_job_row(job, std::nullopt, "Baza");
  auto draft = add_job_row(job, base, "Szkic");
  // The fourth argument selects the layer: without a template the job's base offers are read, with
  // a base id the drafts made from that base. The last argument adds further SQL conditions on the
  // alias o.
  auto bases = value_of(load_job_offer_rows(conn(), kOwner, job, std::nullopt, {"o.status IS NULL"}));
  ASSERT_EQ(bases.size(), 1u);
  EXPECT_EQ(bases[0].id, base);
  EXPECT_FALSE(bases[0].status.has_value());
  auto drafts = value_of(load_job_offer_rows(conn(), kOwner, job, base, {}));
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0].id, draft);
}

TEST_F(OffersRepository, TheLayerCheckRefusesMixedRows) {
  auto job = add_job();
  auto base = add_job_row(job, std::nullopt, "Baza");
  // A template and a status but no job. The next statement has a job and a template but no status.
  // The database itself refuses both, so code that writes offers cannot store a row that belongs
  // to neither layer.
  EXPECT_FALSE(conn().execute(fmt::format("INSERT INTO offers (owner_id, account_id, template_offer_id, title, sku,"
                                          " status, price_minor, quantity) VALUES (1, {}, {}, 't', '', 'draft', 1, 1)",
                                          allegro_, base)));
  EXPECT_FALSE(conn().execute(fmt::format("INSERT INTO offers (owner_id, account_id, job_id, template_offer_id, title,"
                                          " sku, price_minor, quantity) VALUES (1, {}, {}, {}, 't', '', 1, 1)",
                                          allegro_, job, base)));
}

// ---- Saving synchronised offers ----------------------------------------------

TEST_F(OffersRepository, ASecondSaveUpdatesInPlaceKeepingLocalColumns) {
  // This offer fills four optional fields that the second save leaves out. They split into two
  // groups: the VAT rate and marketplace id survive an offer without them, while the error message
  // and thumbnail are cleared.
  auto first = synced("A1", "Kubek");
  first.vat_rate = 23;
  first.marketplace_id = "M1";
  first.error_message = "stary błąd";
  first.thumbnail_url = "https://img/1";
  auto counts = value_of(save_synced_offers(conn(), kOwner, allegro_, {first}));
  EXPECT_EQ(counts.added, 1u);
  auto id = scalar(conn(), "SELECT id FROM offers WHERE external_id = 'A1'");
  // The old date makes the refreshed update time visible without waiting for the clock to move.
  // The image flag is set by hand so that a save which rewrote the whole row would show.
  exec(conn(), "UPDATE offers SET updated_at = '2000-01-01T00:00:00.000Z', has_images_listed = 1");
  auto created = text_scalar(conn(), "SELECT created_at FROM offers");

  auto second = synced("A1", "Kubek nowy", 2000);
  auto fresh = synced("A2", "Talerz");
  // One known and one new offer in the same batch, so the two counters are seen to be kept apart:
  // one added, one updated.
  counts = value_of(save_synced_offers(conn(), kOwner, allegro_, {second, fresh}));
  EXPECT_EQ(counts.added, 1u);
  EXPECT_EQ(counts.updated, 1u);
  // The same id proves an update in place. Deleting and inserting again would give a new id and
  // cut off rows that refer to the offer, such as its photo references.
  EXPECT_EQ(scalar(conn(), "SELECT id FROM offers WHERE external_id = 'A1'"), id);
  EXPECT_EQ(text_scalar(conn(), "SELECT title FROM offers WHERE external_id = 'A1'"), "Kubek nowy");
  EXPECT_EQ(scalar(conn(), "SELECT vat_rate FROM offers WHERE external_id = 'A1'"), 23);
  EXPECT_EQ(text_scalar(conn(), "SELECT marketplace_id FROM offers WHERE external_id = 'A1'"), "M1");
  // The offer saved first in a new database has id 1. The expression yields 1 only if both columns
  // are NULL.
  EXPECT_EQ(scalar(conn(), "SELECT error_message IS NULL AND thumbnail_url IS NULL FROM offers WHERE id = 1"), 1);
  EXPECT_EQ(scalar(conn(), "SELECT has_images_listed FROM offers WHERE external_id = 'A1'"), 1);
  EXPECT_EQ(text_scalar(conn(), "SELECT created_at FROM offers WHERE external_id = 'A1'"), created);
  EXPECT_NE(text_scalar(conn(), "SELECT updated_at FROM offers WHERE external_id = 'A1'"), "2000-01-01T00:00:00.000Z");

  // Keeping applies to a missing value only: a VAT rate that does arrive replaces the stored one,
  // here 23 by 8.
  second.vat_rate = 8;
  ASSERT_TRUE(save_synced_offers(conn(), kOwner, allegro_, {second}));
  EXPECT_EQ(scalar(conn(), "SELECT vat_rate FROM offers WHERE external_id = 'A1'"), 8);
}

TEST_F(OffersRepository, AFailingOfferLeavesTheBatchUnstored) {
  std::vector<SyncedOffer> batch;
  for (int i = 0; i < 5; ++i) batch.push_back(synced(fmt::format("A{}", i), "Kubek"));
  // A four-letter currency makes the third of five offers fail, with good offers both before and
  // after it. The count of zero below shows that neither side is stored.
  batch[2].currency = "PLNX";
  auto failed = save_synced_offers(conn(), kOwner, allegro_, batch);
  // The message names the external id of the offer that failed, which is the only way to find it
  // in a batch.
  EXPECT_NE(failure_of(failed).find("zapis oferty A2"), std::string::npos);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM offers"), 0);
  // The connection returns to a pool, so a transaction left open here would reach whoever borrows
  // it next.
  EXPECT_FALSE(conn().in_transaction());
}

TEST_F(OffersRepository, AnEmptyBatchAndARepeatedIdCount) {
  auto empty = value_of(save_synced_offers(conn(), kOwner, allegro_, {}));
  EXPECT_EQ(empty.added + empty.updated, 0u);
  // The same external id twice in one batch is no error: the first counts as added, the second as
  // updated, and the later title stays.
  auto counts = value_of(save_synced_offers(conn(), kOwner, allegro_, {synced("A1", "Jeden"), synced("A1", "Dwa")}));
  EXPECT_EQ(counts.added, 1u);
  EXPECT_EQ(counts.updated, 1u);
  EXPECT_EQ(text_scalar(conn(), "SELECT title FROM offers"), "Dwa");
}

TEST_F(OffersRepository, ContentIsKeptWithoutDetailsAndReplacedWithThem) {
  // Both addresses must be registered as uploads for the release at the end to have something to
  // act on: an image id is queued, and that id is known from the upload row.
  add_upload("/p/a.jpg", "https://cdn/a.jpg", "img-a");
  add_upload("/p/b.jpg", "https://cdn/b.jpg", "img-b");
  auto offer = synced("A1", "Kubek");
  offer.details = R"({"images":["https://cdn/a.jpg"]})";
  ASSERT_TRUE(save_synced_offers(conn(), kOwner, allegro_, {offer}));
  EXPECT_EQ(text_scalar(conn(), "SELECT url FROM photo_refs"), "https://cdn/a.jpg");
  // Absent details mean that this synchronisation did not read the content, not that the offer has
  // none. The stored JSON must stay as it was.
  offer.details.reset();
  ASSERT_TRUE(save_synced_offers(conn(), kOwner, allegro_, {offer}));
  EXPECT_EQ(text_scalar(conn(), "SELECT data FROM offer_details"), R"({"images":["https://cdn/a.jpg"]})");
  offer.details = R"({"images":["https://cdn/b.jpg"]})";
  ASSERT_TRUE(save_synced_offers(conn(), kOwner, allegro_, {offer}));
  EXPECT_EQ(text_scalar(conn(), "SELECT url FROM photo_refs"), "https://cdn/b.jpg");
  // The new content dropped the last reference to a.jpg, so its image is queued and its upload row
  // goes. The upload of b.jpg is now referenced and stays.
  EXPECT_EQ(queued(), std::vector<std::string>{"img-a"});
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM photo_uploads WHERE url = 'https://cdn/a.jpg'"), 0);
}

// ---- Photos ---------------------------------------------------------------------

TEST_F(OffersRepository, AnUploadIsFoundByItsKeyAndANewAddressSetsTheOldOneAside) {
  // The key is path, size and modification time together. A file edited in place keeps its path
  // but gets another time, here 21 instead of 20, and must not be answered with the address of its
  // old content.
  PhotoUploadKey key{"/p/a.jpg", 10, 20};
  ok(register_photo_upload(conn(), kOwner, key, "https://cdn/1", "img-1"));
  EXPECT_EQ(value_of(find_uploaded_photo_url(conn(), kOwner, key)), std::optional<std::string>("https://cdn/1"));
  PhotoUploadKey touched{"/p/a.jpg", 10, 21};
  EXPECT_EQ(value_of(find_uploaded_photo_url(conn(), kOwner, touched)), std::nullopt);

  // Referenced by an offer: set aside, not queued.
  auto offer = add_offer(allegro_, "A1", "Kubek");
  exec(conn(), fmt::format("INSERT INTO photo_refs (owner_id, offer_id, url) VALUES (1, {}, 'https://cdn/1')", offer));
  ok(register_photo_upload(conn(), kOwner, touched, "https://cdn/2", "img-2"));
  // The path now belongs to the new upload, so the old row moves to the same path with "#" and its
  // image id appended. That keeps its address and image known while an offer still shows it.
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM photo_uploads WHERE local_path = '/p/a.jpg#img-1'"), 1);
  EXPECT_TRUE(queued().empty());
  // The reference goes: the set-aside image is released.
  exec(conn(), "BEGIN IMMEDIATE");
  // Passing no content leaves the offer without photo references. The call runs inside a
  // transaction which the test opens and commits around it.
  ok(refresh_offer_photo_refs(conn(), kOwner, offer, std::nullopt));
  exec(conn(), "COMMIT");
  EXPECT_EQ(queued(), std::vector<std::string>{"img-1"});
}

TEST_F(OffersRepository, KeptUploadsAreNeverQueued) {
  add_upload("/p/a.jpg", "https://cdn/a.jpg", "img-a");
  // The address in the content carries a query string and the registered one does not, yet they
  // are matched, so the part after the question mark plays no role.
  ok(mark_photo_uploads_kept(conn(), kOwner, R"({"images":["https://cdn/a.jpg?size=1"]})"));
  EXPECT_EQ(scalar(conn(), "SELECT kept FROM photo_uploads"), 1);
  // Both ways of releasing are tried, by path and by the sweep, and each returns how many images
  // it queued. No offer refers to the upload and its path lies outside the given folder, so it is
  // the kept mark alone that holds it back.
  EXPECT_EQ(value_of(release_photo_uploads_by_paths(conn(), kOwner, {"/p/a.jpg"})), 0);
  EXPECT_EQ(value_of(queue_unreferenced_photo_releases(conn(), dir_.path())), 0);
  EXPECT_TRUE(queued().empty());
  // Re-registering a kept path overwrites it in place and queues nothing.
  ok(register_photo_upload(conn(), kOwner, {"/p/a.jpg", 1, 2}, "https://cdn/new.jpg", "img-new"));
  // A single row means that the old image was not set aside under a second path, unlike an upload
  // an offer still refers to.
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM photo_uploads"), 1);
  EXPECT_TRUE(queued().empty());
}

TEST_F(OffersRepository, TheStartUpSweepKeepsGalleryFilesStillOnDisk) {
  auto images = dir_.path() / "offer-images";
  std::filesystem::create_directories(images / "7");
  // Three unreferenced uploads cover the cases: a gallery file that exists is kept, a gallery path
  // whose file is gone is released, and a path outside the gallery folder is released whether or
  // not it exists.
  const auto kept_file = (images / "7" / "a.jpg").string();
  std::ofstream(kept_file) << "x";
  add_upload(kept_file, "https://cdn/a.jpg", "img-a");
  add_upload((images / "7" / "gone.jpg").string(), "https://cdn/g.jpg", "img-g");
  add_upload("/elsewhere/b.jpg", "https://cdn/b.jpg", "img-b");
  EXPECT_EQ(value_of(queue_unreferenced_photo_releases(conn(), images)), 2);
  // Released oldest first: the two may be queued in different milliseconds.
  auto both = queued();
  std::sort(both.begin(), both.end());
  EXPECT_EQ(both, (std::vector<std::string>{"img-b", "img-g"}));
  ok(dequeue_photo_release(conn(), kOwner, "img-b"));
  EXPECT_EQ(queued(), std::vector<std::string>{"img-g"});
}

// A refusal stays on its row, which stays queued and counts from the
// refusal: the rows queued before it come first, those queued after it
// still come after it. Another owner's row of the same image is untouched.
TEST_F(OffersRepository, ARefusedReleaseKeepsItsRefusalAndGoesBehindWhatWasQueuedBefore) {
  // Signing in is not needed here; the account row alone is added before the queue row that names
  // owner 2.
  exec(conn(), "INSERT INTO vestrano_accounts (id) VALUES (2)");
  exec(conn(), "INSERT INTO photo_releases (owner_id, image_id, queued_at) VALUES "
               "(1, 'img-a', '2026-05-01T10:00:00.000Z'), (1, 'img-b', '2026-05-02T10:00:00.000Z'), "
               "(1, 'img-c', '2026-05-03T10:00:00.000Z'), (2, 'img-a', '2026-05-01T10:00:00.000Z')");
  ok(record_photo_release_refusal(conn(), kOwner, "img-a", "err_server_generic"));
  // The recorded refusal time is replaced by a fixed one, noon on 2 May, which falls between the
  // queue times of img-b and img-c. The position in the middle can then be checked exactly.
  exec(conn(), "UPDATE photo_releases SET refused_at = '2026-05-02T12:00:00.000Z' WHERE refused_at IS NOT NULL");
  EXPECT_EQ(queued(), (std::vector<std::string>{"img-b", "img-a", "img-c"}));
  // The whole queue is folded into one string, with "-" standing for no refusal. Owner 2's row of
  // the same image must still show it.
  EXPECT_EQ(text_scalar(conn(), "SELECT group_concat(owner_id || ' ' || image_id || ' ' || coalesce(refusal, '-'), "
                                "', ') FROM (SELECT * FROM photo_releases ORDER BY owner_id, image_id)"),
            "1 img-a err_server_generic, 1 img-b -, 1 img-c -, 2 img-a -");
  // Refused again later: behind everything queued before that refusal.
  ok(record_photo_release_refusal(conn(), kOwner, "img-a", "err_image_quota_exceeded"));
  // A new refusal replaces both the time and the code, so img-a moves from second place to last
  // while the others keep their order.
  EXPECT_EQ(queued(), (std::vector<std::string>{"img-b", "img-c", "img-a"}));
  EXPECT_EQ(text_scalar(conn(), "SELECT refusal FROM photo_releases WHERE owner_id = 1 AND image_id = 'img-a'"),
            "err_image_quota_exceeded");
  // The release that finally goes removes the row with its refusal.
  ok(dequeue_photo_release(conn(), kOwner, "img-a"));
  EXPECT_EQ(queued(), (std::vector<std::string>{"img-b", "img-c"}));
}

TEST_F(OffersRepository, UploadsInsideRemovedFoldersAreReleased) {
  add_upload("/data/offer-images/7/a.jpg", "https://cdn/a.jpg", "img-a");
  // Folder 70 begins with the same characters as folder 7. Comparing paths as plain prefixes would
  // release b.jpg too; the folder has to match as a whole path component.
  add_upload("/data/offer-images/70/b.jpg", "https://cdn/b.jpg", "img-b");
  // No folders means nothing is released, not everything.
  EXPECT_EQ(value_of(release_photo_uploads_in_dirs(conn(), kOwner, {})), 0);
  EXPECT_EQ(value_of(release_photo_uploads_in_dirs(conn(), kOwner, {"/data/offer-images/7"})), 1);
  EXPECT_EQ(queued(), std::vector<std::string>{"img-a"});
}

// ---- Deletion -------------------------------------------------------------------

TEST_F(OffersRepository, DeletingInChunksRemovesOnlyTheOwnersOffersAndReleasesTheirPhotos) {
  std::vector<std::int64_t> ids;
  // Inside this test the name ids is the local vector and hides the fixture's function of the same
  // name.
  for (int i = 0; i < 1100; ++i) ids.push_back(add_offer(allegro_, fmt::format("A{}", i), "Kubek"));
  add_upload("/p/a.jpg", "https://cdn/a.jpg", "img-a");
  add_upload("/p/b.jpg", "https://cdn/b.jpg", "img-b");
  // The references sit far apart in the list, at positions 3, 1050 and 1099. Photo b is used by
  // two deleted offers and by the kept one, so whether it is free can only be told from the
  // references that remain.
  exec(conn(), fmt::format("INSERT INTO photo_refs (owner_id, offer_id, url) VALUES (1, {}, 'https://cdn/a.jpg'),"
                           " (1, {}, 'https://cdn/b.jpg'), (1, {}, 'https://cdn/b.jpg')",
                           ids[1050], ids[3], ids[1099]));
  auto kept = add_offer(allegro_, "KEEP", "Zostaje");
  exec(conn(), fmt::format("INSERT INTO photo_refs (owner_id, offer_id, url) VALUES (1, {}, 'https://cdn/b.jpg')", kept));
  ids.push_back(ids[0]);     // twice
  ids.push_back(999999);     // not the owner's
  // The repeated id and the unknown one are passed over without failing the call. The result is
  // empty because none of the deleted offers is a job's base offer.
  auto result = value_of(delete_offers(conn(), kOwner, ids));
  EXPECT_TRUE(result.empty());
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM offers"), 1);
  EXPECT_EQ(queued(), std::vector<std::string>{"img-a"});  // b is still on the kept offer
  EXPECT_TRUE(value_of(delete_offers(conn(), kOwner, {})).empty());
}

// Unfinished jobs: listed records plus waiting drafts make the total; done
// jobs and another owner's jobs stay out; newest edit first, ties by id.
TEST_F(OffersRepository, PendingJobsCountListedAndWaitingDraftsNewestEditFirst) {
  auto first = add_job();
  auto base = add_job_row(first, std::nullopt, "Baza");
  add_job_row(first, base, "Szkic 1");
  add_job_row(first, base, "Szkic 2");
  // This record has no offer any more and is marked as deleted, yet it still counts as listed. The
  // job therefore has 1 done, and 1 + 2 waiting drafts give a total of 3; the base offer itself is
  // not counted.
  exec(conn(), fmt::format("INSERT INTO job_listings (owner_id, job_id, template_offer_id, account_id, offer_id,"
                           " was_listed, listed_at, was_deleted) VALUES (1, {}, {}, {}, NULL, 1, '2026-06-02', 1)",
                           first, base, erli_));
  // These jobs have no drafts, so they show 0 of 0 and still appear. An error status counts as
  // unfinished; only 'done' takes a job off the list.
  auto failed = add_job();
  auto tied = add_job();
  auto closed = add_job();
  exec(conn(), fmt::format("UPDATE multi_listing_jobs SET last_edit = '2026-06-01T10:00:00.000Z' WHERE id = {}", first));
  exec(conn(), fmt::format("UPDATE multi_listing_jobs SET status = 'error', last_edit = '2026-06-03T10:00:00.000Z'"
                           " WHERE id = {}", failed));
  exec(conn(), fmt::format("UPDATE multi_listing_jobs SET status = 'running', last_edit = '2026-06-03T10:00:00.000Z'"
                           " WHERE id = {}", tied));
  exec(conn(), fmt::format("UPDATE multi_listing_jobs SET status = 'done' WHERE id = {}", closed));
  testing::sign_in(conn(), 2);
  exec(conn(), "INSERT INTO multi_listing_jobs (owner_id) VALUES (2)");

  // Two jobs share the last edit, and the one with the higher id comes first: tied was added after
  // failed. The doubled braces are fmt's way of writing one brace.
  EXPECT_EQ(json::write_text(value_of(load_pending_multi_listing_jobs(conn(), kOwner))),
            fmt::format(R"([{{"jobId":{},"done":0,"total":0,"updatedAt":"2026-06-03T10:00:00.000Z"}},)"
                        R"({{"jobId":{},"done":0,"total":0,"updatedAt":"2026-06-03T10:00:00.000Z"}},)"
                        R"({{"jobId":{},"done":1,"total":3,"updatedAt":"2026-06-01T10:00:00.000Z"}}])",
                        tied, failed, first));
}

TEST_F(OffersRepository, DeletingTheLastDraftClosesTheJobAndDeletingABaseOfferTakesItsDrafts) {
  auto job = add_job();
  auto base1 = add_job_row(job, std::nullopt, "Baza 1");
  auto base2 = add_job_row(job, std::nullopt, "Baza 2");
  auto draft1 = add_job_row(job, base1, "Szkic 1");
  auto draft2 = add_job_row(job, base2, "Szkic 2");
  // The job still has draft2, so it stays pending and base1 remains even though it has no draft
  // left.
  EXPECT_TRUE(value_of(delete_offers(conn(), kOwner, {draft1})).empty());
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT status FROM multi_listing_jobs WHERE id = {}", job)), "pending");
  // With the last draft gone the job is closed and all its base offers are removed, base1
  // included. The returned ids are those base offers, not the draft that was asked for.
  EXPECT_EQ(value_of(delete_offers(conn(), kOwner, {draft2})), (std::vector<std::int64_t>{base1, base2}));
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT status FROM multi_listing_jobs WHERE id = {}", job)), "done");

  auto job2 = add_job();
  auto base3 = add_job_row(job2, std::nullopt, "Baza 3");
  add_job_row(job2, base3, "Szkic 3");
  // The other direction: a base offer named directly is returned as well, and its draft goes with
  // it without being listed.
  EXPECT_EQ(value_of(delete_offers(conn(), kOwner, {base3})), std::vector<std::int64_t>{base3});
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM offers WHERE job_id = {}", job2)), 0);
}

TEST_F(OffersRepository, AFailedDeletionLeavesEverythingInPlace) {
  auto id = add_offer(allegro_, "A1", "Kubek");
  add_upload("/p/a.jpg", "https://cdn/a.jpg", "img-a");
  exec(conn(), fmt::format("INSERT INTO photo_refs (owner_id, offer_id, url) VALUES (1, {}, 'https://cdn/a.jpg')", id));
  // The queue refuses writes, so the last step before the commit fails.
  exec(conn(), "CREATE TRIGGER refuse_release BEFORE INSERT ON photo_releases BEGIN SELECT RAISE(ABORT, 'nie'); END");
  // By the time the queue is written the offer and its reference are already deleted inside the
  // transaction. Both must be back afterwards, and the connection must be out of the transaction.
  auto failed = delete_offers(conn(), kOwner, {id});
  EXPECT_NE(failure_of(failed).find("Nie udało się zakolejkować zwolnienia zdjęcia"), std::string::npos);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM offers"), 1);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM photo_refs"), 1);
  EXPECT_FALSE(conn().in_transaction());
}

TEST_F(OffersRepository, AccountOfferIdsFollowTheIntegration) {
  auto a = add_offer(allegro_, "A1", "Kubek");
  add_offer(erli_, "E1", "Miska");
  // 11 is the integration id given to add_account in SetUp, not the row id kept in allegro_.
  // Another owner asking for the same integration gets an empty list, not an error.
  EXPECT_EQ(value_of(list_account_offer_ids(conn(), kOwner, 11)), std::vector<std::int64_t>{a});
  EXPECT_TRUE(value_of(list_account_offer_ids(conn(), 2, 11)).empty());
}

}  // namespace
}  // namespace vestrano::db::offers

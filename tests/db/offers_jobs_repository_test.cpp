// Multi-listing jobs in the database: creation with its copy flags and
// refusals, the listings of a base offer through a listing's whole course,
// the deletion of a job, whether a job is open, and a job's pictures.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/repository/offers/offers_job_photos.hpp"
#include "db/repository/offers/offers_jobs.hpp"
#include "db/repository/offers/offer_editor_data.hpp"
#include "db/repository/offers/offer_editor_listing.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"
#include "warehouse_support.hpp"

namespace vestrano::db::offers {
namespace {

using testing::exec;
using testing::failure_of;
using testing::scalar;
using testing::text_scalar;
using testing::value_of;

// The INSERT statements and row checks below write this owner as the literal 1; owner 2 stands for
// somebody else throughout.
constexpr std::int64_t kJobOwner = 1;

// The draft details the copy would build: the target platform's name as an
// object, or none for "inpost_merchant".
Result<std::optional<nlohmann::json>> stub_details(std::string_view, const nlohmann::json* source,
                                                   std::string_view target, bool description, bool) {
  // An empty optional is a success that says "no details": the draft is created, but without an
  // offer_details row.
  if (target == "inpost_merchant") return std::optional<nlohmann::json>{};
  nlohmann::json out = {{"for", target}};
  // The source is a null pointer when the picked offer has no content, so it is checked as well as
  // the description flag. When both hold, the whole source appears under "from", which lets a test
  // see what was handed over.
  if (description && source) out["from"] = *source;
  return std::optional<nlohmann::json>{out};
}

class MultiListingJobs : public ::testing::Test {
 protected:
  // Owner 2 is signed in but gets no account here; it serves the checks that another owner sees or
  // changes nothing. The Shoper account's id is not kept, because the refusal test names that
  // account by platform and name.
  void SetUp() override {
    db_ = *open_database_pool(dir_.file("vestrano.sqlite3"));
    conn_.emplace(std::move(*get_pooled_connection(db_)));
    testing::sign_in(conn(), 2);
    testing::sign_in(conn(), kJobOwner);
    a_ = testing::add_account(conn(), kJobOwner, 11, "allegro", "a");
    b_ = testing::add_account(conn(), kJobOwner, 12, "erli", "b");
    c_ = testing::add_account(conn(), kJobOwner, 13, "inpost_merchant", "c");
    testing::add_account(conn(), kJobOwner, 14, "shoper", "s");
  }
  Connection& conn() { return **conn_; }
  // Writes the offer directly, as a main-list offer outside any job. The counter gives each one
  // its own external id (e1, e2 and so on). Empty details mean no content row at all, and since
  // the text goes into a quoted SQL literal it must not contain an apostrophe.
  std::int64_t add_offer(std::int64_t account, const std::string& details) {
    exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, "
                             "quantity, vat_rate, thumbnail_url) VALUES (1, {}, 'e{}', 'Kubek', 'K-1', 'active', 1999, "
                             "4, 23, 'https://img/t.jpg')",
                             account, ++made_));
    // Read before the content row is inserted, because that insert may change the connection's
    // last row id.
    const auto id = conn().last_insert_rowid();
    if (!details.empty())
      exec(conn(), fmt::format("INSERT INTO offer_details (offer_id, owner_id, data) VALUES ({}, 1, '{}')", id, details));
    return id;
  }
  // A job of one Allegro offer listed to the Erli and the InPost Merchant
  // accounts: the offer, the job's base offer and its two drafts.
  struct JobOfTwoDrafts {
    // Tests unpack this struct with structured bindings, which go by position. All five fields
    // have the same type, so reordering them would compile and silently swap the ids.
    std::int64_t offer = 0, job = 0, base = 0, erli = 0, inpost = 0;
  };
  JobOfTwoDrafts job_of_two_drafts() {
    JobOfTwoDrafts out;
    out.offer = add_offer(a_, "");
    out.job = value_of(create(params({out.offer}, {{"erli", "b"}, {"inpost_merchant", "c"}})));
    // The lowest id in the job is its base offer, since a draft needs the base's id for its
    // template_offer_id and so is inserted later. Other tests with a single picked offer rely on
    // the same rule.
    out.base = scalar(conn(), fmt::format("SELECT min(id) FROM offers WHERE job_id = {}", out.job));
    // Finds a draft by base offer and account, which identifies one row only as long as the base
    // has a single draft for that account.
    auto draft_for = [&](std::int64_t account) {
      return scalar(conn(), fmt::format("SELECT id FROM offers WHERE template_offer_id = {} AND account_id = {}",
                                        out.base, account));
    };
    out.erli = draft_for(b_);
    out.inpost = draft_for(c_);
    return out;
  }
  // Switches all eight copy flags on, so a draft takes over everything it can; a test that wants
  // less overwrites commonData afterwards.
  static records::GetCreateJobParams params(std::vector<std::int64_t> ids, std::vector<ShipmentChannel> targets) {
    records::GetCreateJobParams p;
    p.offerIds = std::move(ids);
    p.commonData = {true, true, true, true, true, true, true, true};
    p.accounts = std::move(targets);
    return p;
  }
  Result<std::int64_t> create(const records::GetCreateJobParams& p) {
    return create_multi_listing_job(conn(), kJobOwner, p, stub_details);
  }
  // Packs one offer into a line: title, SKU, thumbnail, price, quantity, VAT rate,
  // has_images_listed and status, with "-" for NULL. The coalesce calls are needed because in SQL
  // joining NULL to a text makes the whole result NULL. The condition should match a single offer,
  // as only one text is returned.
  std::string row(std::string_view where) {
    return text_scalar(conn(), fmt::format("SELECT title || '|' || sku || '|' || coalesce(thumbnail_url, '-') || '|' || "
                                           "price_minor || '|' || quantity || '|' || coalesce(vat_rate, '-') || '|' || "
                                           "coalesce(has_images_listed, '-') || '|' || coalesce(status, '-') FROM "
                                           "offers WHERE {}",
                                           where));
  }

  testing::TempDir dir_;
  Db db_;
  std::optional<PooledConnection> conn_;
  std::int64_t a_ = 0, b_ = 0, c_ = 0;
  int made_ = 0;
};

TEST_F(MultiListingJobs, BaseOffersOnTheirAccountAndOneDraftPerOtherTarget) {
  const auto first = add_offer(a_, R"({"images":["x"],"z":1,"a":2})");
  const auto second = add_offer(a_, "");
  // The offers' own account is among the targets but gets no draft, only the base offers. "ERLI"
  // finds the account stored as "erli", so the platform is matched without regard to case; the
  // refusal test shows that the account name is not.
  const auto job = value_of(create(params({first, second}, {{"allegro", "a"}, {"ERLI", "b"}})));
  // The total counts drafts, not picked offers or targets: two offers with one target other than
  // their own account make 2. Joined with the status and zero done, that reads "pending20".
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT status || total || done FROM multi_listing_jobs WHERE id = {}", job)),
            "pending20");
  // A base offer is recognised by having a job but no template. It stays on the source account
  // with no status and starts with its assets not ready.
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM offers WHERE job_id = {} AND template_offer_id IS NULL "
                                       "AND account_id = {} AND status IS NULL AND assets_ready = 0",
                                       job, a_)),
            2);
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM offers WHERE job_id = {} AND template_offer_id IS NOT NULL "
                                       "AND account_id = {}",
                                       job, b_)),
            2);
  // The base offer's content is copied byte for byte; the draft's is built.
  const auto base = scalar(conn(), fmt::format("SELECT min(id) FROM offers WHERE job_id = {}", job));
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT data FROM offer_details WHERE offer_id = {}", base)),
            R"({"images":["x"],"z":1,"a":2})");
  // The draft's content has been through the JSON library, whose objects keep their keys sorted:
  // the source's images, z, a come out as a, images, z. The base offer's text above keeps its
  // original order because it is copied as text.
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT d.data FROM offer_details d JOIN offers o ON o.id = d.offer_id "
                                            "WHERE o.template_offer_id = {}",
                                            base)),
            R"({"for":"erli","from":{"a":2,"images":["x"],"z":1}})");
  // The 0 before the status is has_images_listed: the new draft is still waiting for its pictures.
  EXPECT_EQ(row(fmt::format("template_offer_id = {}", base)), "Kubek|K-1|https://img/t.jpg|1999|4|23|0|draft");

  auto pending = value_of(load_pending_multi_listing_jobs(conn(), kJobOwner));
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].total, 2);
  EXPECT_EQ(value_of(load_job_base_offer_rows(conn(), kJobOwner, job)).size(), 2u);
  // For another owner the job's rows are an empty list, not an error.
  EXPECT_TRUE(value_of(load_job_base_offer_rows(conn(), 2, job)).empty());
}

TEST_F(MultiListingJobs, FlagsNotChosenLeaveTheDraftEmptyAndEmptyContentStoresNothing) {
  const auto offer = add_offer(a_, R"({"images":[]})");
  auto p = params({offer}, {{"inpost_merchant", "c"}});
  // Clears the flags that params() switched on, so only the account and the draft status reach the
  // new draft.
  p.commonData = {};
  const auto job = value_of(create(p));
  // Reads as empty title and SKU, no thumbnail, price 0, quantity 0, no VAT rate,
  // has_images_listed NULL, status draft. Title, SKU, price and quantity fall back to empty or
  // zero values, the other unchosen fields to NULL.
  EXPECT_EQ(row(fmt::format("job_id = {} AND template_offer_id IS NOT NULL", job)), "||-|0|0|-|-|draft");
  // The stub gives no details for this platform, and that must leave no row behind, not a row
  // holding an empty or null document.
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM offer_details d JOIN offers o ON o.id = d.offer_id "
                                       "WHERE o.job_id = {} AND o.template_offer_id IS NOT NULL",
                                       job)),
            0);
}

TEST_F(MultiListingJobs, RefusalsLeaveNoJobBehind) {
  const auto offer = add_offer(a_, "");
  // A valid job comes first so that its base offer and its draft can be tried as sources below.
  // With one offer and one target the lowest id is the base and the highest is the draft.
  const auto job = value_of(create(params({offer}, {{"erli", "b"}})));
  const auto base = scalar(conn(), fmt::format("SELECT min(id) FROM offers WHERE job_id = {}", job));
  const auto draft = scalar(conn(), fmt::format("SELECT max(id) FROM offers WHERE job_id = {}", job));
  // A disconnected account with an otherwise usable platform: as a target it is refused just like
  // a name that was never added.
  exec(conn(), "INSERT INTO accounts (owner_id, integration_id, platform, account, disconnected_at) "
               "VALUES (1, 99, 'erli', 'old', '2026-01-01T00:00:00.000Z')");
  struct Case {
    records::GetCreateJobParams p;
    std::string text;
  };
  // Besides empty lists and unusable targets, three cases deserve care. Copying an offer only to
  // its own account leaves nothing to create. An offer that already belongs to a job, as base or
  // draft, counts as missing. One unknown id, 424242, refuses the whole request even though the
  // offer beside it is valid.
  const Case cases[] = {
      {params({}, {{"erli", "b"}}), "Nie wskazano ofert do skopiowania"},
      {params({offer}, {}), "Nie wskazano kont docelowych"},
      {params({offer}, {{"erli", "old"}}), "err_integration_unknown_account"},
      {params({offer}, {{"erli", "B"}}), "err_integration_unknown_account"},
      {params({offer}, {{"shoper", "s"}}), "err_not_available"},
      {params({offer}, {{"allegro", "a"}}), "err_offers_job_nothing_to_copy"},
      {params({base}, {{"erli", "b"}}), "err_offers_job_offer_missing"},
      {params({draft}, {{"erli", "b"}}), "err_offers_job_offer_missing"},
      {params({offer, 424242}, {{"erli", "b"}}), "err_offers_job_offer_missing"},
  };
  // Taken after the valid job was made, so its base offer and draft are part of the number; any
  // row left by a refused request would raise it.
  const auto offers_before = scalar(conn(), "SELECT count(*) FROM offers");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto created = create(c.p);
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error().text(), c.text);
  }
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM multi_listing_jobs"), 1);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM offers"), offers_before);
}

TEST_F(MultiListingJobs, ListingsFollowADraftThroughListingAndLocalDeletion) {
  const auto offer = add_offer(a_, "");
  const auto job = value_of(create(params({offer}, {{"erli", "b"}, {"inpost_merchant", "c"}})));
  const auto base = scalar(conn(), fmt::format("SELECT min(id) FROM offers WHERE job_id = {}", job));
  // The view is a snapshot: drafts still in the job appear under offers, finished ones under
  // listings. It is loaded again after each change below.
  auto view = value_of(load_job_listings(conn(), kJobOwner, job, base));
  EXPECT_TRUE(view.listings.empty());
  ASSERT_EQ(view.offers.size(), 2u);
  // The Erli draft is listed: it leaves the job and a record stays.
  const auto listed = view.offers[0].id;
  // Reproduces in plain SQL what listing a draft does to the tables: the offer loses its job and
  // template, and a job_listings row remembers where it came from.
  exec(conn(), fmt::format("UPDATE offers SET job_id = NULL, template_offer_id = NULL, status = 'active' WHERE id = {};"
                           "INSERT INTO job_listings (owner_id, job_id, template_offer_id, account_id, offer_id, "
                           "was_listed, listed_at) VALUES (1, {}, {}, {}, {}, 1, '2026-12-01T10:00:00.000Z')",
                           listed, job, base, b_, listed));
  view = value_of(load_job_listings(conn(), kJobOwner, job, base));
  ASSERT_EQ(view.listings.size(), 1u);
  // The record's own id is taken from the view because the test does not choose it; the rest of
  // the text is fixed, including the order of the keys.
  EXPECT_EQ(json::write_text(view.listings[0]),
            fmt::format(R"({{"id":{},"channel":{{"platform":"erli","account":"b"}},"state":"listed",)"
                        R"("listedAt":"2026-12-01T10:00:00.000Z","offerId":{}}})",
                        view.listings[0].id, listed));
  EXPECT_EQ(view.offers.size(), 1u);
  exec(conn(), fmt::format("DELETE FROM offers WHERE id = {}", listed));
  view = value_of(load_job_listings(conn(), kJobOwner, job, base));
  // The record outlives the offer. With the offer row gone its offer id is empty, and a record
  // that was once listed then reads as deleted while keeping its listing time.
  EXPECT_EQ(view.listings[0].state, records::JobListingState::Deleted);
  EXPECT_FALSE(view.listings[0].offerId.has_value());
  EXPECT_TRUE(view.listings[0].listedAt.has_value());
}

TEST_F(MultiListingJobs, DeletionAndOpenState) {
  const auto offer = add_offer(a_, "");
  const auto job = value_of(create(params({offer}, {{"erli", "b"}})));
  EXPECT_TRUE(value_of(is_multi_listing_job_open(conn(), kJobOwner, job)));
  // Asking about another owner's job answers "not open", but deleting it is an error. The two
  // calls treat a wrong owner differently on purpose of their results: one is a question, the
  // other a change that did not happen.
  EXPECT_FALSE(value_of(is_multi_listing_job_open(conn(), 2, job)));
  EXPECT_EQ(failure_of(delete_multi_listing_job(conn(), 2, job)),
            fmt::format("Zadanie {} nie istnieje albo należy do innego właściciela", job));
  const auto base = scalar(conn(), fmt::format("SELECT min(id) FROM offers WHERE job_id = {}", job));
  // Deletion returns the ids of the job's base offers. It removes base and draft alike, so the one
  // offer left afterwards is the picked one, which the job only copied.
  EXPECT_EQ(value_of(delete_multi_listing_job(conn(), kJobOwner, job)), std::vector<std::int64_t>{base});
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM offers"), 1);
  // A job that no longer exists and one marked done both count as not open.
  EXPECT_FALSE(value_of(is_multi_listing_job_open(conn(), kJobOwner, job)));
  const auto done = value_of(create(params({offer}, {{"erli", "b"}})));
  exec(conn(), fmt::format("UPDATE multi_listing_jobs SET status = 'done' WHERE id = {}", done));
  EXPECT_FALSE(value_of(is_multi_listing_job_open(conn(), kJobOwner, done)));
}

TEST_F(MultiListingJobs, PicturesOfAJob) {
  // The elements of a braced list are evaluated left to right, so the offer with a picture is
  // created first, and sources[0] below is its base offer.
  const auto job = value_of(create(params({add_offer(a_, R"({"images":["u"]})"), add_offer(a_, "")}, {{"erli", "b"}})));
  auto sources = value_of(list_job_offers_awaiting_photos(conn(), kJobOwner, job));
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].platform, "allegro");
  EXPECT_EQ(sources[0].data, R"({"images":["u"]})");
  // A base offer without a content row is still listed as awaiting photos; its data is unset
  // rather than an empty text.
  EXPECT_FALSE(sources[1].data.has_value());
  // The pair is ready first, then total, and it counts base offers: none of two at the start, two
  // of two at the end.
  EXPECT_EQ(value_of(count_job_photo_assets(conn(), kJobOwner, job)), (std::pair<std::int64_t, std::int64_t>{0, 2}));
  // Marking a base offer ready passes the new thumbnail on to its draft. has_images_listed stays
  // 0, so the draft still waits for its images to be listed.
  testing::ok(mark_offer_photos_ready(conn(), kJobOwner, sources[0].offer_id, "/g/0.jpg"));
  EXPECT_EQ(row(fmt::format("template_offer_id = {}", sources[0].offer_id)), "Kubek|K-1|/g/0.jpg|1999|4|23|0|draft");
  // With no photos there is nothing to wait for: the draft keeps its old thumbnail and
  // has_images_listed becomes NULL. The base offer still counts as ready, otherwise the job would
  // never reach its total.
  testing::ok(mark_offers_without_photos(conn(), kJobOwner, {sources[1].offer_id}));
  EXPECT_EQ(row(fmt::format("template_offer_id = {}", sources[1].offer_id)), "Kubek|K-1|https://img/t.jpg|1999|4|23|-|draft");
  // An empty list is accepted and changes nothing.
  testing::ok(mark_offers_without_photos(conn(), kJobOwner, {}));
  EXPECT_EQ(value_of(count_job_photo_assets(conn(), kJobOwner, job)), (std::pair<std::int64_t, std::int64_t>{2, 2}));
  EXPECT_TRUE(value_of(list_job_offers_awaiting_photos(conn(), kJobOwner, job)).empty());
}

TEST_F(MultiListingJobs, NewDraftStoredWithItsDetails) {
  // Neither an id nor a job is set, so the save creates a draft that stands on its own. The fields
  // left out are stored as empty title and SKU, price 0 and quantity 0.
  EditorOffer draft;
  draft.account_id = b_;
  draft.currency = "PLN";
  draft.status = OfferStatus::Draft;
  draft.assets_ready = true;
  draft.vat_rate = 23;
  // The keys are given out of order, inside the nested object too, to show that the stored text
  // has them sorted at both levels.
  draft.data = nlohmann::json{{"b", 1}, {"a", {{"d", 2}, {"c", 3}}}};
  const auto id = value_of(save_offer_editor_data(conn(), kJobOwner, draft));
  EXPECT_EQ(row(fmt::format("id = {}", id)), "||-|0|0|23|-|draft");
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT data FROM offer_details WHERE offer_id = {}", id)),
            R"({"a":{"c":3,"d":2},"b":1})");
  EXPECT_EQ(value_of(get_account_platform(conn(), kJobOwner, c_)), platforms::MarketplacePlatform::InpostMerchant);
}

TEST_F(MultiListingJobs, ListingOneBaseOfferTwiceOnOneAccountIsRefusedAndRolledBack) {
  const auto offer = add_offer(a_, "");
  const auto job = value_of(create(params({offer}, {{"erli", "b"}, {"inpost_merchant", "c"}})));
  const auto base = scalar(conn(), fmt::format("SELECT min(id) FROM offers WHERE job_id = {}", job));
  const auto first = scalar(conn(), fmt::format("SELECT id FROM offers WHERE template_offer_id = {} AND account_id = {}",
                                                base, b_));
  // A second draft of the same base offer for the same account, as a copy made in the editor.
  exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, job_id, template_offer_id, title, sku, price_minor, "
                           "currency, quantity, status, assets_ready) VALUES (1, {}, {}, {}, 'Kubek 2', '', 0, 'PLN', 0, "
                           "'draft', 0)",
                           b_, job, base));
  const auto second = conn().last_insert_rowid();
  // Turns a stored draft into what is saved once it has been listed: no job, no template, nothing
  // waiting for images, active and with an external id. Loading it first keeps its other fields.
  // If the load finds nothing, value_or supplies an empty offer, so the test reports a failure
  // instead of reading an empty optional.
  auto listed = [&](std::int64_t id, const char* external) {
    auto offer = value_of(load_offer_for_editor(conn(), kJobOwner, id));
    EXPECT_TRUE(offer.has_value());
    EditorOffer out = offer.value_or(EditorOffer{});
    out.job_id.reset();
    out.template_offer_id.reset();
    out.has_images_listed.reset();
    out.assets_ready = true;
    out.status = OfferStatus::Active;
    out.external_id = external;
    return out;
  };
  // The empty result means the job is not finished: the InPost Merchant draft and the second Erli
  // draft are still in it.
  EXPECT_TRUE(value_of(save_job_offer_listing(conn(), kJobOwner, listed(first, "E-1"), job, base)).empty());
  // The listing time is kept along with the offer id, so a record that was replaced or touched
  // again would show up in the later comparison.
  const auto trace = text_scalar(conn(), "SELECT offer_id || '|' || listed_at FROM job_listings");

  // The job already has a record for this base offer and account, so a second one is refused. The
  // offer row belongs to the same save and must go back with it, which the checks below confirm.
  auto again = save_job_offer_listing(conn(), kJobOwner, listed(second, "E-2"), job, base);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().text(), "Nie udało się zapisać wystawionej oferty zadania");
  // The first listing's record is untouched and the second draft is still a draft of the job.
  EXPECT_EQ(text_scalar(conn(), "SELECT offer_id || '|' || listed_at FROM job_listings"), trace);
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT job_id || '|' || template_offer_id || '|' || status || '|' || "
                                            "coalesce(external_id, '-') FROM offers WHERE id = {}",
                                            second)),
            fmt::format("{}|{}|draft|-", job, base));
  // Only the first listing was counted: the refused one must not raise done.
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT status || done FROM multi_listing_jobs WHERE id = {}", job)),
            "running1");
}

// The link a start-up's settling makes: a job draft leaves its job as listed
// in the link's transaction, the last one closing the job; an offer of the
// main list is only linked.
TEST_F(MultiListingJobs, ADraftLinkedBySettlingLeavesItsJobAsListedAndTheLastOneClosesIt) {
  const auto [offer, job, base, first, second] = job_of_two_drafts();
  // Job, template, external id, assets_ready and has_images_listed in one line. A draft that has
  // left its job reads "-|-|E-1|1|-".
  auto state = [&](std::int64_t id) {
    return text_scalar(conn(), fmt::format("SELECT coalesce(job_id, '-') || '|' || coalesce(template_offer_id, '-') || "
                                           "'|' || coalesce(external_id, '-') || '|' || assets_ready || '|' || "
                                           "coalesce(has_images_listed, '-') FROM offers WHERE id = {}",
                                           id));
  };
  auto job_state = [&] {
    return text_scalar(conn(), fmt::format("SELECT status || ' ' || done || '/' || total FROM multi_listing_jobs "
                                           "WHERE id = {}",
                                           job));
  };
  // Sets both columns to 0 beforehand, so the 1 and the "-" expected after the link are visible
  // changes and not values that were there already.
  exec(conn(), fmt::format("UPDATE offers SET assets_ready = 0, has_images_listed = 0 WHERE id = {}", first));

  // The result names the base offers given up when the job closes. The first link returns none
  // because one draft remains; the second takes the last draft and returns the base.
  EXPECT_TRUE(value_of(link_settled_create(conn(), kJobOwner, first, "E-1")).empty());
  EXPECT_EQ(state(first), "-|-|E-1|1|-");
  EXPECT_EQ(job_state(), "running 1/2");
  EXPECT_EQ(value_of(link_settled_create(conn(), kJobOwner, second, "I-2")), std::vector<std::int64_t>{base});
  EXPECT_EQ(state(second), "-|-|I-2|1|-");
  EXPECT_EQ(job_state(), "done 2/2");
  // The inner query fixes the order of the records before they are joined. The last two figures
  // are was_listed and whether a listing time exists; the time itself comes from the clock and is
  // not compared.
  EXPECT_EQ(text_scalar(conn(), "SELECT group_concat(job_id || ' ' || template_offer_id || ' ' || account_id || ' ' || "
                                "offer_id || ' ' || was_listed || ' ' || (listed_at IS NOT NULL), ',') FROM "
                                "(SELECT * FROM job_listings ORDER BY id)"),
            fmt::format("{0} {1} {2} {3} 1 1,{0} {1} {4} {5} 1 1", job, base, b_, first, c_, second));

  // A main-list offer: linked, no record. Another owner's offer: nothing.
  exec(conn(), fmt::format("UPDATE offers SET external_id = NULL WHERE id = {}", offer));
  EXPECT_TRUE(value_of(link_settled_create(conn(), kJobOwner, offer, "A-1")).empty());
  EXPECT_EQ(state(offer), "-|-|A-1|1|-");
  EXPECT_EQ(failure_of(link_settled_create(conn(), 2, first, "X")),
            fmt::format("Oferta {} nie istnieje albo należy do innego właściciela", first));
  // Still the two records of the job's drafts: neither the main-list offer nor the refused call
  // added one.
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM job_listings"), 2);
}

// A listing the job already has for that base offer and account: the link
// is refused whole, so the intent stays for the next start or send to ask again.
TEST_F(MultiListingJobs, ASettledLinkThatCannotBeRecordedAsAListingKeepsNothing) {
  const auto offer = add_offer(a_, "");
  const auto job = value_of(create(params({offer}, {{"erli", "b"}})));
  const auto base = scalar(conn(), fmt::format("SELECT min(id) FROM offers WHERE job_id = {}", job));
  const auto first = scalar(conn(), fmt::format("SELECT id FROM offers WHERE template_offer_id = {}", base));
  exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, job_id, template_offer_id, title, sku, price_minor, "
                           "currency, quantity, status, assets_ready) VALUES (1, {}, {}, {}, 'Kubek 2', '', 0, 'PLN', 0, "
                           "'draft', 0)",
                           b_, job, base));
  const auto second = conn().last_insert_rowid();
  // This link takes the only place the job has for this base offer and account, so the second
  // draft's link has to fail.
  value_of(link_settled_create(conn(), kJobOwner, first, "E-1"));
  OfferCreateIntent intent{.offer_id = second, .account_id = b_, .reference = "K-2", .name = "Kubek 2"};
  testing::ok(record_offer_create_intent(conn(), kJobOwner, intent));

  auto refused = link_settled_create(conn(), kJobOwner, second, "E-2");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "Nie udało się zapisać wystawionej oferty zadania");
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT job_id || '|' || coalesce(external_id, '-') FROM offers WHERE id = {}",
                                            second)),
            fmt::format("{}|-", job));
  // Had the refusal undone only part of the work, the external id would be set or the intent gone.
  // Both being unchanged shows that the link, the record and the intent stand or fall together.
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM offer_create_intents WHERE offer_id = {}", second)), 1);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM job_listings"), 1);
}

// The job drafts that name their listing with no create recorded are the
// ones the start lists: a draft without a listing, one whose create is still
// recorded, a base offer, a main-list offer and another owner's draft are
// not. Listing one makes it leave its job as a settled link does; a row that
// is no longer such a draft (another listing's id by now, or listed already)
// is left as it is.
TEST_F(MultiListingJobs, TheDraftsThatNameTheirListingAreFoundAndListedOnce) {
  // The bindings go by position: named is the Erli draft and recorded the InPost Merchant one.
  // Both get an external id below, and the recorded create intent is what keeps the second out of
  // the result.
  const auto [offer, job, base, named, recorded] = job_of_two_drafts();
  exec(conn(), fmt::format("UPDATE offers SET external_id = 'E-1' WHERE id = {}", named));
  exec(conn(), fmt::format("UPDATE offers SET external_id = 'I-1' WHERE id = {}", recorded));
  testing::ok(record_offer_create_intent(
      conn(), kJobOwner, OfferCreateIntent{.offer_id = recorded, .account_id = c_, .reference = "R", .name = "Kubek"}));
  // Owner 2 gets a job, a base offer and a draft with an external id of its own, so nothing but
  // the owner keeps that draft out of the list.
  exec(conn(), "INSERT INTO multi_listing_jobs (id, owner_id, status, total) VALUES (90, 2, 'pending', 1)");
  const auto other_account = testing::add_account(conn(), 2, 21, "erli", "o");
  exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, job_id, title, sku, price_minor, quantity) "
                           "VALUES (2, {}, 90, 'Kubek', 'K', 0, 0)",
                           other_account));
  const auto other_base = conn().last_insert_rowid();
  exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, job_id, template_offer_id, external_id, title, sku, "
                           "status, price_minor, quantity) VALUES (2, {0}, 90, {1}, 'O-1', 'Kubek', 'K', 'draft', 0, 0)",
                           other_account, other_base));

  const auto found = value_of(list_job_drafts_with_listing(conn(), kJobOwner));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].offer_id, named);
  EXPECT_EQ(found[0].account_id, b_);
  EXPECT_EQ(found[0].external_id, "E-1");

  // The listing's id changed under it: nothing moves.
  exec(conn(), fmt::format("UPDATE offers SET external_id = 'E-2' WHERE id = {}", named));
  // The found entry still says E-1 while the row now says E-2, so the call does nothing and
  // returns an empty optional. That is a success, not an error: the row simply is no longer the
  // draft that was found.
  EXPECT_FALSE(value_of(list_job_draft_with_listing(conn(), kJobOwner, found[0])).has_value());
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT job_id FROM offers WHERE id = {}", named)), job);
  // Puts the id back, so the entry found earlier matches the row again and can be used below.
  exec(conn(), fmt::format("UPDATE offers SET external_id = 'E-1' WHERE id = {}", named));

  // There are two layers to read: the optional says whether the draft was listed, and the list
  // inside names the base offers given up by a job that closed.
  auto listed = value_of(list_job_draft_with_listing(conn(), kJobOwner, found[0]));
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(listed->empty());  // the InPost Merchant draft is still in the job
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT coalesce(job_id, '-') || '|' || coalesce(template_offer_id, '-') || "
                                            "'|' || external_id FROM offers WHERE id = {}",
                                            named)),
            "-|-|E-1");
  EXPECT_EQ(text_scalar(conn(), fmt::format("SELECT status || ' ' || done || '/' || total FROM multi_listing_jobs "
                                            "WHERE id = {}",
                                            job)),
            "running 1/2");
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM job_listings WHERE offer_id = {} AND was_listed = 1", named)),
            1);
  // Listed, it is found no more, and a second listing changes nothing.
  EXPECT_TRUE(value_of(list_job_drafts_with_listing(conn(), kJobOwner)).empty());
  EXPECT_FALSE(value_of(list_job_draft_with_listing(conn(), kJobOwner, found[0])).has_value());
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM job_listings"), 1);
}

TEST_F(MultiListingJobs, PictureReferencesAreCopiedWithTheOffers) {
  const std::string url = "https://storage.test/o/1/p1.jpg";
  // The upload is stored with kept = 0 and, at first, one reference from the picked offer, added
  // below.
  exec(conn(), fmt::format("INSERT INTO photo_uploads (owner_id, local_path, file_size, modified_at, url, image_id, "
                           "kept) VALUES (1, '/zdjecia/p1.jpg', 10, 1, '{}', 'img-1', 0)",
                           url));
  const auto offer = add_offer(a_, fmt::format(R"({{"images":["{}"]}})", url));
  exec(conn(), fmt::format("INSERT INTO photo_refs (owner_id, offer_id, url) VALUES (1, {}, '{}')", offer, url));
  const auto job = value_of(create(params({offer}, {{"erli", "b"}})));
  // The draft counts too, although the stub puts the source's content, and with it the URL, under
  // "from" and not in an images list at the top.
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM photo_refs r JOIN offers o ON o.id = r.offer_id "
                                       "WHERE o.job_id = {}",
                                       job)),
            2);  // the base offer and the draft
  // The picked offer lets the picture go; the copies still show it, so it stays.
  exec(conn(), fmt::format("DELETE FROM photo_refs WHERE offer_id = {}", offer));
  // The result is the number of pictures queued. With two references left it is 0, and the upload
  // stays in place.
  EXPECT_EQ(value_of(queue_photo_releases(conn(), kJobOwner, {url})), 0);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM photo_releases"), 0);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM photo_uploads"), 1);
  // Once the job is gone the picture is released.
  value_of(delete_multi_listing_job(conn(), kJobOwner, job));
  // The deletion takes away the last two references and queues the release itself; the test makes
  // no second call to queue_photo_releases. The release carries the upload's image id.
  EXPECT_EQ(text_scalar(conn(), "SELECT image_id FROM photo_releases"), "img-1");
}

TEST_F(MultiListingJobs, StoredContentIsReadByTheProgramsOwnReader) {
  // Created with content so that the row exists: the loop below only updates it.
  const auto offer = add_offer(a_, "{}");
  struct Case {
    const char* name;
    const char* hex;  // the stored bytes
    bool readable;
  };
  // In the two refused cases the text before the NUL is complete JSON on its own. A reader that
  // stopped at the NUL would accept them, so they show that the whole stored length is read.
  const Case cases[] = {
      {"an object", "7B7D", true},
      {"a NUL after a number", "3132007878", false},
      {"a NUL after an object", "7B7D00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bytes go in as a hex literal cast to text, because a NUL cannot be written inside the
    // SQL statement itself.
    exec(conn(), fmt::format("UPDATE offer_details SET data = CAST(X'{}' AS TEXT) WHERE offer_id = {}", c.hex, offer));
    auto loaded = load_offer_for_editor(conn(), kJobOwner, offer);
    // The editor's load and the job's copy must agree on what is readable; otherwise an offer the
    // editor refuses could still be copied into a job.
    auto created = create(params({offer}, {{"erli", "b"}}));
    EXPECT_EQ(loaded.has_value(), c.readable);
    EXPECT_EQ(created.has_value(), c.readable);
    if (!c.readable && !created) {
      EXPECT_EQ(created.error().text(), "Nieprawidłowa treść oferty w bazie");
    }
  }
}

}  // namespace
}  // namespace vestrano::db::offers

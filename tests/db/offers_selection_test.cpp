// Which offers a synchronisation reads (the link recogniser and the
// resolution of a selection against the local offers and accounts), and the
// bulk edit's targets, computed values and writes.
#include <gtest/gtest.h>

#include <limits>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/repository/offers/offer_links.hpp"
#include "db/repository/offers/offers_bulk_edit.hpp"
#include "db/repository/offers/offers_categories.hpp"
#include "db/repository/offers/offers_sync.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"
#include "warehouse_support.hpp"

namespace vestrano::db::offers {
namespace {

using platforms::MarketplacePlatform;
using testing::exec;
using testing::failure_of;
using testing::ok;
using testing::scalar;
using testing::text_scalar;
using testing::value_of;

// Repeated as a literal 1 in the raw INSERT statements below; change them together.
constexpr std::int64_t kSeller = 1;

TEST(OfferLinks, EachPlatformsAddressGivesItsOfferId) {
  // No expected value means that the link gives no offer, either because the address is not
  // understood or because a known platform's link holds no usable id.
  struct Case {
    const char* link;
    std::optional<RecognisedOfferLink> expected;
  };
  // Wraps platform and id in an optional, so each row can be compared directly with what the
  // recogniser returns.
  auto is = [](MarketplacePlatform p, const char* id) { return std::optional(RecognisedOfferLink{p, id}); };
  // Ids come back normalised: Amazon's in capitals, InPost's as a lower-case dashed UUID even when
  // the link holds 32 bare digits or braces. With several candidates the first wins, so 111 is
  // taken before 222. A known host is never retried with the patterns of independent shops, which
  // is why the Amazon "/s/p/1/22" gives nothing although a shop's "/p/kubek/321" does. An address
  // without a scheme is not recognised.
  const Case cases[] = {
      {"https://allegro.pl/oferta/kubek-ceramiczny-duzy-12345678901", is(MarketplacePlatform::Allegro, "12345678901")},
      {"https://allegro.pl/oferta/kubek-111/oferta/x-222", is(MarketplacePlatform::Allegro, "111")},
      {"https://allegro.pl/oferta/kubek-123?offerId=98a", std::nullopt},
      {"https://www.allegro.pl/listing?offerId=555", is(MarketplacePlatform::Allegro, "555")},
      {"https://erli.pl/produkt/kubek-duzy,123456", is(MarketplacePlatform::Erli, "123456")},
      {"https://erli.pl/produkt/kubek,777,", is(MarketplacePlatform::Erli, "777")},
      {"https://inpostmerchants.pl/oferta/0E9B1A3C5D7F4A2B8C6D4E2F1A3B5C7D",
       is(MarketplacePlatform::InpostMerchant, "0e9b1a3c-5d7f-4a2b-8c6d-4e2f1a3b5c7d")},
      {"https://inpostmerchants.pl/x?offerId={0e9b1a3c-5d7f-4a2b-8c6d-4e2f1a3b5c7d}",
       is(MarketplacePlatform::InpostMerchant, "0e9b1a3c-5d7f-4a2b-8c6d-4e2f1a3b5c7d")},
      {"https://inpostmerchants.pl/sklep/kubek", std::nullopt},
      {"https://www.kaufland.de/product/123456/", is(MarketplacePlatform::Kaufland, "123456")},
      {"https://www.empik.com/kubek,p1234567,dom-i-ogrod", is(MarketplacePlatform::Empikplace, "1234567")},
      {"https://www.olx.pl/d/oferta/kubek-CID628-IDabc12.html", is(MarketplacePlatform::Olx, "abc12")},
      {"https://www.ebay.de/itm/kubek/123456789", is(MarketplacePlatform::Ebay, "123456789")},
      {"https://www.amazon.pl/Kubek/dp/b0abcdefgh", is(MarketplacePlatform::Amazon, "B0ABCDEFGH")},
      {"https://www.amazon.pl/gp/product/b00abc1234", is(MarketplacePlatform::Amazon, "B00ABC1234")},
      {"https://www.amazon.pl/dp/b0123x", is(MarketplacePlatform::Amazon, "B0123X")},
      {"https://www.amazon.pl/product/X/dp/Y", is(MarketplacePlatform::Amazon, "X")},
      {"https://www.amazon.pl/s/p/1/22", std::nullopt},  // not tried as another shop
      {"https://www.etsy.com/listing/1234/kubek", is(MarketplacePlatform::Etsy, "1234")},
      {"https://sklep.example.com/p/kubek/321", is(MarketplacePlatform::Shoper, "321")},
      {"https://sklep.example.com/product-pol-4567-kubek.html", is(MarketplacePlatform::Idosell, "4567")},
      {"https://sklep.example.com/?post_type=product&p=99", is(MarketplacePlatform::Woocommerce, "99")},
      {"https://sklep.example.com/produkt/kubek-duzy/", is(MarketplacePlatform::Woocommerce, "kubek-duzy")},
      {"allegro.pl/oferta/kubek-123", std::nullopt},
      {"https://sklep.example.com/kontakt", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(recognise_offer_link(c.link), c.expected);
  }
}

// Three accounts on a new database per test, two of them on the same platform, so a selection can
// be ambiguous between accounts. The summary is handed to every resolve call and collects what was
// skipped.
class OffersSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    auto c = get_pooled_connection(db_);
    ASSERT_TRUE(c.has_value());
    conn_.emplace(std::move(*c));
    testing::sign_in(conn(), kSeller);
    // B-sklep is added before A-sklep, so the order by id is the reverse of the order by name. A
    // result sorted by name can then be told from one in insertion order.
    allegro_b_ = testing::add_account(conn(), kSeller, 11, "allegro", "B-sklep");
    allegro_a_ = testing::add_account(conn(), kSeller, 12, "Allegro", "A-sklep");
    erli_ = testing::add_account(conn(), kSeller, 13, "erli", "drugi");
  }
  Connection& conn() { return **conn_; }
  // Each offer starts with the error text 'stary', so a write that clears the error is visible,
  // and with quantity 3, from which the quantity edits are computed.
  std::int64_t add_offer(std::int64_t account, std::string external_id, std::int64_t price = 1000,
                         std::string_view status = "active") {
    EXPECT_TRUE(conn()
                    .execute("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor,"
                             " quantity, error_message) VALUES (1, ?1, ?2, 'Kubek', '', ?3, ?4, 3, 'stary')",
                             {account, external_id, status, price})
                    .has_value());
    return conn().last_insert_rowid();
  }
  Result<std::vector<OffersSyncTarget>> resolve(OffersSyncSelection selection) {
    return resolve_offers_sync_selection(conn(), kSeller, selection, summary_);
  }

  // Destroyed from the bottom up: the connection is given back before the pool and the directory
  // go.
  testing::TempDir dir_;
  Db db_;
  std::optional<PooledConnection> conn_;
  std::int64_t allegro_a_ = 0, allegro_b_ = 0, erli_ = 0;
  records::OffersSyncSummary summary_;
};

TEST_F(OffersSelection, AccountsAreFoundWithoutRegardToThePlatformsCase) {
  // Three spellings meet here: the request says "ALLEGRO", the account was stored as "Allegro",
  // and the resolved reference carries "allegro".
  records::OffersSyncAccount chosen{{"ALLEGRO", "A-sklep"}, std::vector<records::OfferSyncScope>{records::OfferSyncScope::Active}};
  auto targets = value_of(resolve(SyncByAccounts{{chosen}}));
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(std::get<SyncAccountScopes>(targets[0]).account, (SyncAccountRef{allegro_a_, "allegro", "A-sklep"}));
  // A disconnected account keeps its row but can no longer be chosen; the same selection now fails
  // as for an account that does not exist.
  exec(conn(), fmt::format("UPDATE accounts SET disconnected_at = '2026-01-01' WHERE id = {}", allegro_a_));
  EXPECT_EQ(failure_of(resolve(SyncByAccounts{{chosen}})), "err_integration_unknown_account");
}

TEST_F(OffersSelection, IdsAreTrimmedAndDeduplicated) {
  // " 7 " becomes "7", the later "7" is a repeat and the blank entry is dropped, which leaves 7
  // and 8 in the order they first appeared.
  auto targets = value_of(resolve(SyncByIds{{"erli", "drugi"}, {" 7 ", "8", "7", "  "}}));
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(std::get<SyncAccountOffers>(targets[0]).offer_ids, (std::vector<std::string>{"7", "8"}));
  // The check for an empty list comes after trimming, so a list of blanks fails just as an empty
  // one would.
  EXPECT_EQ(failure_of(resolve(SyncByIds{{"erli", "drugi"}, {" ", ""}})), "err_offers_sync_ids_required");
}

TEST_F(OffersSelection, LinksGoToTheAccountOfTheirStoredOfferOrToEveryAccountOfThePlatform) {
  add_offer(allegro_b_, "111");
  // There is no WHERE because this is the only offer so far. The statement must stay ahead of the
  // next insert, or it would change the Erli offer too.
  exec(conn(), "UPDATE offers SET marketplace_id = '555'");
  add_offer(erli_, "E-1");
  exec(conn(), "UPDATE offers SET marketplace_id = '900' WHERE external_id = 'E-1'");
  // Five links give three targets: the second equals the first once trimmed, and the last is
  // counted as skipped without failing the rest.
  auto targets = value_of(resolve(SyncByLinks{{
      "https://allegro.pl/oferta/kubek-111",
      "  https://allegro.pl/oferta/kubek-111 ",  // the same link
      "https://allegro.pl/oferta/talerz-222",   // no stored offer
      "https://erli.pl/produkt/kubek,900",       // by its marketplace number
      "https://sklep.example.com/kontakt",       // nothing recognised
  }}));
  EXPECT_EQ(summary_.skipped, 1u);
  ASSERT_EQ(targets.size(), 3u);
  // The target carries the offer's own external id, not the marketplace number 555 stored beside
  // it.
  EXPECT_EQ(std::get<SyncAccountOffers>(targets[0]).offer_ids, std::vector<std::string>{"111"});
  EXPECT_EQ(std::get<SyncAccountOffers>(targets[1]).account.id, erli_);
  // The link to 222 came before the Erli one but is placed last: targets with a known account come
  // first, then those that have to be tried on all accounts of a platform.
  const auto& any = std::get<SyncPlatformOffers>(targets[2]);
  EXPECT_EQ(any.offer_ids, std::vector<std::string>{"222"});
  ASSERT_EQ(any.accounts.size(), 2u);
  EXPECT_EQ(any.accounts[0].account, "A-sklep");  // by account name
  EXPECT_TRUE(any.from_links);

  // Another Erli account's product whose own id (the seller's) is the link's
  // number: an Erli link names Erli's number only.
  auto other_erli = testing::add_account(conn(), kSeller, 15, "erli", "trzeci");
  // Now 900 is one account's external id and another's marketplace number. Matching on either
  // column would pick two accounts; a single target for erli_ shows that only the marketplace
  // number is compared.
  add_offer(other_erli, "900");
  targets = value_of(resolve(SyncByLinks{{"https://erli.pl/produkt/kubek,900"}}));
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(std::get<SyncAccountOffers>(targets[0]).account.id, erli_);
  EXPECT_TRUE(std::get<SyncAccountOffers>(targets[0]).from_links);
}

TEST_F(OffersSelection, LinksThatLeadNowhereFail) {
  // No links at all is not an error and gives no targets. Links that were given but lead to
  // nothing are one.
  EXPECT_TRUE(value_of(resolve(SyncByLinks{{}})).empty());
  // The link itself is recognised, but the owner has no Etsy account that could read it.
  EXPECT_EQ(failure_of(resolve(SyncByLinks{{"https://www.etsy.com/listing/1234/kubek"}})),
            "err_offers_sync_no_matching_link");
  EXPECT_EQ(failure_of(resolve(SyncByLinks{{"https://inpostmerchants.pl/sklep/kubek"}})), "err_not_available");
  auto inpost = testing::add_account(conn(), kSeller, 14, "inpost_merchant", "paczki");
  add_offer(inpost, "0e9b1a3c-5d7f-4a2b-8c6d-4e2f1a3b5c7d");
  // The address holds no offer id, so it could not be resolved above. Once a stored offer has
  // exactly this address, the id is taken from that offer instead.
  exec(conn(), "UPDATE offers SET url = 'https://inpostmerchants.pl/sklep/kubek' WHERE account_id = " +
                   std::to_string(inpost));
  auto targets = value_of(resolve(SyncByLinks{{"https://inpostmerchants.pl/sklep/kubek"}}));
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(std::get<SyncAccountOffers>(targets[0]).offer_ids,
            std::vector<std::string>{"0e9b1a3c-5d7f-4a2b-8c6d-4e2f1a3b5c7d"});
}

// ---- Bulk edit ------------------------------------------------------------------

records::BulkOfferEdit percent(double value, records::BulkPriceRounding rounding) {
  return records::BulkPriceField{records::BulkPriceEdit{records::BulkPricePercent{value, rounding}}};
}

TEST_F(OffersSelection, PriceAndQuantityEditsAreComputedInTheDatabase) {
  using records::BulkPriceRounding;
  // Used both as a stored price and as the expected result, to check that sums past the range stop
  // at this value and do not wrap to a negative one.
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t stored;
    records::BulkOfferEdit edit;
    BulkEditValue expected;
  };
  // 1234 less 10 percent is 1110.6: without rounding it becomes 1111, with the ending 99 it goes
  // to 1099, which is nearer than 1199, and whole gives 1100. 1949 lies 50 away from both 1899 and
  // 1999 and goes up, while 1948 goes down. Negative results become 0: 1000 less 150 percent would
  // be -500, and quantity 3 less 10 would be -7.
  const Case cases[] = {
      {1000, percent(10, BulkPriceRounding::None), BulkEditPrice{1100}},
      {1000, percent(10, BulkPriceRounding::Ending99), BulkEditPrice{1099}},
      {1000, percent(10, BulkPriceRounding::Whole), BulkEditPrice{1100}},
      {1234, percent(-10, BulkPriceRounding::None), BulkEditPrice{1111}},
      {1234, percent(-10, BulkPriceRounding::Ending99), BulkEditPrice{1099}},
      {1234, percent(-10, BulkPriceRounding::Whole), BulkEditPrice{1100}},
      {1999, percent(0, BulkPriceRounding::Ending99), BulkEditPrice{1999}},
      {1950, percent(0, BulkPriceRounding::Ending99), BulkEditPrice{1999}},
      {1949, percent(0, BulkPriceRounding::Ending99), BulkEditPrice{1999}},
      {1948, percent(0, BulkPriceRounding::Ending99), BulkEditPrice{1899}},
      {49, percent(0, BulkPriceRounding::Ending99), BulkEditPrice{0}},
      {1000, percent(-150, BulkPriceRounding::Whole), BulkEditPrice{0}},
      {1000, records::BulkPriceField{records::BulkPriceEdit{records::BulkPriceDelta{-1500}}}, BulkEditPrice{0}},
      {1000, records::BulkPriceField{records::BulkPriceEdit{records::BulkPriceSet{250}}}, BulkEditPrice{250}},
      {1000, records::BulkQuantityField{records::BulkQuantityMode::Delta, -10}, BulkEditQuantity{0}},
      {1000, records::BulkQuantityField{records::BulkQuantityMode::Set, -4}, BulkEditQuantity{0}},
      {1000, records::BulkTitleField{"Nowy"}, BulkEditTitle{"Nowy"}},
      // Past the 64-bit range: its largest value, which the run refuses on the
      // offer; a fall past the other end is 0 as any other.
      {1000, percent(1e20, BulkPriceRounding::None), BulkEditPrice{kLargest}},
      {1000, percent(1e20, BulkPriceRounding::Ending99), BulkEditPrice{kLargest}},
      {1000, percent(1e20, BulkPriceRounding::Whole), BulkEditPrice{kLargest}},
      {1000, percent(-1e20, BulkPriceRounding::Ending99), BulkEditPrice{0}},
      {kLargest, records::BulkPriceField{records::BulkPriceEdit{records::BulkPriceDelta{10}}}, BulkEditPrice{kLargest}},
      {1000, records::BulkQuantityField{records::BulkQuantityMode::Delta, kLargest}, BulkEditQuantity{kLargest}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.stored, json::write_text(c.edit)));
    // The current number of offers becomes part of the external id, so each case gets an offer of
    // its own: X0, X1 and so on.
    auto id = add_offer(allegro_a_, fmt::format("X{}", scalar(conn(), "SELECT count(*) FROM offers")), c.stored);
    EXPECT_EQ(value_of(compute_offer_bulk_edit_value(conn(), kSeller, id, c.edit)), std::optional(c.expected));
  }
  auto id = add_offer(allegro_a_, "Y");
  // Owner 2 asks for an offer of owner 1 and gets no value. That is a successful call, not a
  // failure.
  EXPECT_EQ(value_of(compute_offer_bulk_edit_value(conn(), 2, id, records::BulkTitleField{"x"})), std::nullopt);
}

TEST_F(OffersSelection, AWrittenValueClearsTheErrorAndKeepsTheUpdateTime) {
  auto id = add_offer(allegro_a_, "A1");
  // Read before the writes and compared after them: a bulk edit must leave this time alone, while
  // saving a synchronised offer renews it.
  auto updated = text_scalar(conn(), "SELECT updated_at FROM offers");
  ok(write_offer_bulk_edit_field(conn(), kSeller, id, BulkEditTitle{"Dzbanek"}));
  ok(write_offer_bulk_edit_field(conn(), kSeller, id, BulkEditPrice{4321}));
  EXPECT_EQ(text_scalar(conn(), "SELECT title FROM offers"), "Dzbanek");
  EXPECT_EQ(scalar(conn(), "SELECT price_minor FROM offers"), 4321);
  EXPECT_EQ(scalar(conn(), "SELECT error_message IS NULL FROM offers"), 1);
  EXPECT_EQ(text_scalar(conn(), "SELECT updated_at FROM offers"), updated);
  // Asks the search index directly for words starting with "dzban", so the new title must have
  // reached it along with the table.
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM offers_fts WHERE offers_fts MATCH '\"dzban\"*'"), 1);
}

TEST_F(OffersSelection, TargetsComeByIdsInChunksOrByTheListsFilters) {
  std::vector<std::int64_t> ids;
  // Odd numbers go to A-sklep and even ones to Erli, 600 each. The count expected from the filter
  // further down depends on this split.
  for (int i = 0; i < 1200; ++i) ids.push_back(add_offer(i % 2 ? allegro_a_ : erli_, fmt::format("T{}", i)));
  // The first job of a new database has id 1, which the next statement uses as a literal.
  exec(conn(), "INSERT INTO multi_listing_jobs (owner_id) VALUES (1)");
  exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, job_id, title, sku, price_minor, quantity)"
                           " VALUES (1, {}, 1, 'Baza', '', 1, 1)",
                           allegro_a_));
  // The ids are asked for in reverse, with one repeated and one that does not exist. The answer
  // must still hold 1200 offers, each once, in ascending order across the whole list and not just
  // within each chunk.
  std::vector<std::int64_t> asked(ids.rbegin(), ids.rend());
  asked.push_back(ids[0]);
  asked.push_back(987654);
  auto by_ids = value_of(load_bulk_edit_target_offers(conn(), kSeller, records::BulkEditIds{asked}));
  ASSERT_EQ(by_ids.size(), 1200u);
  EXPECT_TRUE(std::is_sorted(by_ids.begin(), by_ids.end(), [](auto& a, auto& b) { return a.id < b.id; }));
  // The lowest id belongs to number 0, an even one, so its channel is the Erli account.
  EXPECT_EQ(by_ids[0].channel, (ShipmentChannel{"erli", "drugi"}));
  EXPECT_TRUE(value_of(load_bulk_edit_targets_by_ids(conn(), kSeller, {})).empty());

  records::BulkEditFilters filters;
  // Written in lower case although the account is stored as "Allegro", so the filter has to ignore
  // case here as it does on the page.
  filters.channel = {{"allegro", "A-sklep"}};
  filters.tableFilters.price = SortFilterStatus::Down;  // no effect on targets
  auto by_filters = value_of(load_bulk_edit_target_offers(conn(), kSeller, records::BulkEditByFilters{filters}));
  EXPECT_EQ(by_filters.size(), 600u);  // the job's base offer is never a target
  EXPECT_TRUE(std::is_sorted(by_filters.begin(), by_filters.end(), [](auto& a, auto& b) { return a.id < b.id; }));
}

// ---- Category trees and proposals -------------------------------------------------

TEST_F(OffersSelection, ACategoryTreeIsReplacedWholeOrNotAtAll) {
  // A category row alone is not a saved tree: loading still reports none. The row is also a
  // leftover which the save below must clear away, and x is indeed missing from the order that
  // follows.
  exec(conn(), "INSERT INTO platform_categories (platform, id, name, leaf, position) VALUES ('allegro', 'x', 'X', 1, 0)");
  EXPECT_EQ(value_of(load_platform_category_tree(conn(), "allegro")).has_value(), false);
  // Each entry is id, parent, name, leaf and position. Kubki stands before its parent Dom, so
  // saving must not depend on parents coming first.
  std::vector<PlatformCategory> tree = {{"2", "1", "Kubki", true, 1},
                                        {"1", std::nullopt, "Dom", false, 0},
                                        {"3", "1", "Talerze", true, 0},
                                        {"9", std::nullopt, "Auto", false, 1}};
  ok(save_platform_category_tree(conn(), "allegro", tree));
  auto loaded = value_of(load_platform_category_tree(conn(), "allegro"));
  ASSERT_TRUE(loaded.has_value());
  std::vector<std::string> order;
  for (const auto& c : loaded->categories) order.push_back(c.id);
  // The top level comes first by position (1, 9), then the children of 1 by position (3, 2),
  // whatever the order they were saved in.
  EXPECT_EQ(order, (std::vector<std::string>{"1", "9", "3", "2"}));
  auto repeated = tree;
  // A repeated id makes the save fail near its end, after the old tree had to give way. The four
  // categories found afterwards show that the replacement was undone.
  repeated.push_back({"2", std::nullopt, "Znowu", true, 5});
  EXPECT_NE(failure_of(save_platform_category_tree(conn(), "allegro", repeated)).find("zapis kategorii 2"),
            std::string::npos);
  EXPECT_EQ(value_of(load_platform_category_tree(conn(), "allegro"))->categories.size(), 4u);
  // Saving an empty tree differs from never having saved one: the load returns a value with no
  // categories and a fetch time.
  ok(save_platform_category_tree(conn(), "allegro", {}));
  loaded = value_of(load_platform_category_tree(conn(), "allegro"));
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(loaded->categories.empty());
  EXPECT_FALSE(loaded->fetched_at.empty());
}

TEST_F(OffersSelection, TheLatestProposalOfAProductIsRead) {
  EXPECT_FALSE(value_of(load_latest_catalog_change_proposal(conn(), allegro_a_, "P1")).has_value());
  // Storing the same proposal again adds no second row, which is why the count below is 2 and not
  // 3.
  ok(store_catalog_change_proposal(conn(), kSeller, allegro_a_, "P1", "old"));
  ok(store_catalog_change_proposal(conn(), kSeller, allegro_a_, "P1", "new"));
  ok(store_catalog_change_proposal(conn(), kSeller, allegro_a_, "P1", "new"));
  // Proposals stored in quick succession may share a timestamp. Moving 'old' back to 2020 makes
  // clear which is the latest.
  exec(conn(), "UPDATE catalog_change_proposals SET created_at = '2020-01-01T00:00:00.000Z' WHERE proposal_id = 'old'");
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM catalog_change_proposals"), 2);
  EXPECT_EQ(value_of(load_latest_catalog_change_proposal(conn(), allegro_a_, "P1"))->proposal_id, "new");
}

TEST(BulkEditRecords, ParamsReadFromObjectsAndArrays) {
  // The object form names its fields. The "currency" in the edit does not prevent reading, and the
  // result equals an edit built without it.
  auto object = json::read<records::GetBulkEditParams>(
      R"({"scope":{"kind":"ids","ids":[3,1]},"edit":{"field":"price","mode":"percent","value":12.5,"rounding":"ending99","currency":"PLN"}})");
  ASSERT_TRUE(object.has_value()) << object.error().message;
  EXPECT_EQ(std::get<records::BulkEditIds>(object->scope).ids, (std::vector<std::int64_t>{3, 1}));
  EXPECT_EQ(object->edit, percent(12.5, records::BulkPriceRounding::Ending99));
  // The array form gives the same fields by position: scope first, then the edit, with the filters
  // nested as arrays too. The negative quantity is accepted here; it becomes 0 when the value is
  // computed.
  auto quantity = json::read<records::GetBulkEditParams>(
      R"([["filters",["all",[],"",["None","None","None"]]],{"field":"quantity","mode":"set","value":-4}])");
  ASSERT_TRUE(quantity.has_value()) << quantity.error().message;
  EXPECT_EQ(quantity->edit, (records::BulkOfferEdit{records::BulkQuantityField{records::BulkQuantityMode::Set, -4}}));
  // In order: the ids under a wrong key, a price edit without its mode, a fractional quantity, and
  // a percentage without a rounding. None of these falls back to a default, so an incomplete
  // request cannot start an edit.
  const char* refused[] = {
      R"({"scope":{"kind":"ids","offerIds":[1]},"edit":{"field":"title","value":"x"}})",
      R"({"scope":{"kind":"ids","ids":[1]},"edit":{"field":"price","value":1}})",
      R"({"scope":{"kind":"ids","ids":[1]},"edit":{"field":"quantity","mode":"set","value":2.5}})",
      R"({"scope":{"kind":"ids","ids":[1]},"edit":{"field":"price","mode":"percent","value":1}})",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(json::read<records::GetBulkEditParams>(std::string_view(text)).has_value());
  }
}

}  // namespace
}  // namespace vestrano::db::offers

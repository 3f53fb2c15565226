// The bulk edit's marketplace step per platform against the fakes of Allegro,
// Erli and InPost Merchant: what each platform is sent, which replies count as
// applied, the limits checked before any request, and the text stored on an
// offer for each failure. Then the whole run on a real database: rows change
// only after their marketplace confirmed, a multi-listing job's draft changes
// its row alone within its platform's bounds, a stop ends the run after the
// offer under way, and a failed database step ends the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "db/pool.hpp"
#include "db/repository/offers/offers_sync.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "net/http_client.hpp"
#include "orchestrators/offers/offer_bulk_edit.hpp"
#include "server/vendor_fixture.hpp"
#include "support.hpp"

namespace vestrano::offers {
namespace {

using Json = nlohmann::json;
using db::offers::BulkEditPrice;
using db::offers::BulkEditQuantity;
using db::offers::BulkEditTarget;
using db::offers::BulkEditTitle;
using db::offers::BulkEditValue;

// A well-formed UUID is needed here: the failure table shows that the id "abc" is turned down with
// err_server_generic on this platform.
constexpr const char* kMerchantOffer = "aaaaaaaa-0000-4000-8000-000000000001";

// Fixture for one marketplace step at a time. It puts one known listing on each of the three fakes
// and keeps one account id per platform; apply() runs a single change against them and gives back
// the text an offer would store. The whole-run fixture further down builds on it and copies the
// same account ids into a real database.
class BulkEditSteps : public vestrano::testing::VendorFixture {
 protected:
  BulkEditSteps() {
    sign_in();
    // The integration is made first because its id goes into the account; the account id that
    // comes back is what the client factories are later asked for.
    for (const char* platform : {"allegro", "erli", "inpost_merchant"})
      accounts_[platform] = store->add_account(7, server.add_integration(7, platform, "konto"), platform);
    // The starting price of 10.00 and stock of 3 differ from the values the tests write, so a
    // change that did not arrive cannot pass for one that did. No listing "A404" is added to this
    // fake, and the failure tests rely on that.
    allegro.add_product_offer({{"id", "A1"},
                               {"name", "Kubek"},
                               {"sellingMode", {{"price", {{"amount", "10.00"}, {"currency", "PLN"}}}}},
                               {"stock", {{"available", 3}, {"unit", "UNIT"}}}});
    erli.add_product(fakes::FakeErliServer::product("E1", 9001, "Kubek", {}));
    merchant.add_offer(fakes::FakeInpostMerchantServer::offer_envelope(kMerchantOffer, "Kubek", 300, {100, 100, 100}));
  }

  // Builds the factories that the step and the run use to get a client for an account id. The
  // closures capture this, so the fixture must outlive whatever holds them. All three hand over
  // clock_, so the waits between polls land in the fake clock.
  BulkEditClients clients() {
    BulkEditClients c;
    c.allegro = [this](std::int64_t id) -> Result<platforms::AllegroApiClient> {
      // The one fake answers for both origins the client is given.
      auto client = platforms::new_allegro_api_client(http_, *ctx, id, allegro.origin(), allegro.origin(),
                                                      "https://docs.example.test/allegro");
      client.clock = &clock_;
      return client;
    };
    c.erli = [this](std::int64_t id) -> Result<erli::ErliClient> {
      auto client = erli::new_erli_client(*ctx, http_, erli.origin(), id);
      client.clock = &clock_;
      return client;
    };
    // This factory is a coroutine, since finding the organization takes requests. Its body reaches
    // the fixture through the closure, so the closure object has to stay alive until the task has
    // finished.
    c.inpost_merchant = [this](std::int64_t id) -> Task<Result<inpost_merchant::InpostMerchantOrganizationContext>> {
      auto organization = co_await inpost_merchant::resolve_inpost_merchant_organization(*ctx, id, http_,
                                                                                        merchant.origin(), &clock_);
      // The clock is passed to the lookup above and set again on the client it yields; the check
      // comes first because a failed lookup holds no client.
      if (organization) organization->client.clock = &clock_;
      co_return organization;
    };
    return c;
  }
  // "" on success, else the text the offer would store.
  std::string apply(const std::string& platform, std::optional<std::string> external_id, BulkEditValue value) {
    BulkEditTarget target;
    // No database is handed to the step, so this id stands for no row.
    target.id = 1;
    // "shoper" has no account in the fixture. It gets 0 here, where a plain at() would throw
    // before the step could answer err_not_available.
    target.account_id = accounts_.count(platform) ? accounts_.at(platform) : 0;
    target.channel = {platform, "konto"};
    target.external_id = std::move(external_id);
    target.currency = "PLN";
    // The temporary from clients() lives until the end of this full expression, and run() drives
    // the task to its result within it, so the factories outlast the coroutine that uses them.
    auto done = run(apply_bulk_edit_to_offer(clients(), target, value));
    return done ? std::string() : bulk_edit_error_text(done.error());
  }
  // The body of the last request to Allegro with this method and path.
  Json last_body(const std::string& method_path) {
    // Stays null when no request matches; null equals none of the expected objects, so a missing
    // request fails the comparison.
    Json last;
    // Later matches overwrite earlier ones, which leaves the newest body. Bodies of other requests
    // are not parsed, so they need not be JSON.
    for (const auto& r : allegro.requests())
      if (r.method + " " + r.path() == method_path) last = Json::parse(r.body);
    return last;
  }

  // Holds the lines written during a test; the first whole-run test searches them for the one that
  // names the failed offer.
  db::testing::CapturedLines lines_;
  // The clients keep a pointer to this clock, and its sleeps list shows whether a step waited.
  // Reading that list takes the clock's mutex.
  fakes::FakeClock clock_;
  std::shared_ptr<http::HttpClient> http_ = http::make_curl_client({});
  fakes::FakeAllegroServer allegro;
  fakes::FakeErliServer erli;
  fakes::FakeInpostMerchantServer merchant;
  // Platform name to account id. The whole-run fixture inserts rows under these same ids, so a
  // database account and its vendor account agree.
  std::map<std::string, std::int64_t> accounts_;
  std::vector<Json> before_;
};

// Bodies are compared whole, so an extra member, such as a stock sent along with a price, would
// fail the test.
TEST_F(BulkEditSteps, AllegroIsSentOneMemberPerFieldAndChecked) {
  EXPECT_EQ(apply("allegro", "A1", BulkEditPrice{12345}), "");
  EXPECT_EQ(last_body("PATCH /sale/product-offers/A1"),
            Json::parse(R"({"sellingMode":{"price":{"amount":"123.45","currency":"PLN"}}})"));
  // Below one złoty the amount still needs its leading zeros: 5 grosze must become "0.05", not
  // "0.5" or ".05".
  EXPECT_EQ(apply("allegro", "A1", BulkEditPrice{5}), "");
  EXPECT_EQ(allegro.product_offer("A1")["sellingMode"]["price"]["amount"], "0.05");
  // 2147483647 is the largest signed 32-bit value and still goes through; the next test shows one
  // more being refused.
  EXPECT_EQ(apply("allegro", "A1", BulkEditQuantity{2147483647}), "");
  EXPECT_EQ(last_body("PATCH /sale/product-offers/A1"), Json::parse(R"({"stock":{"available":2147483647}})"));
  // The title goes out exactly as given, outer spaces and Polish letters included; this step does
  // not trim it.
  EXPECT_EQ(apply("allegro", "A1", BulkEditTitle{"  Kubek duży "}), "");
  EXPECT_EQ(last_body("PATCH /sale/product-offers/A1"), Json::parse(R"({"name":"  Kubek duży "})"));
}

TEST_F(BulkEditSteps, FailuresStoreTheirTexts) {
  // An empty stored text does not mean success here: it marks a case where some text must be
  // stored but its wording is left to the marketplace.
  struct Case {
    const char* name;
    std::string platform;
    std::optional<std::string> external_id;
    BulkEditValue value;
    std::string stored;
  };
  // 150 one-byte characters. The case below appends "ż", which makes 151 characters and so goes
  // one past the InPost Merchant limit.
  const std::string title150(150, 'x');
  // Taken before the loop, so that the comparison at the end covers all the refused InPost
  // Merchant values at once.
  before_ = merchant.offers();
  // Two kinds of refusal are kept apart. A missing or malformed id and an Allegro quantity of 2^31
  // give the generic server text, while InPost Merchant values outside their range give
  // err_request_rejected. The price 100000000 is one grosz above the highest accepted one,
  // 999999.99.
  const Case cases[] = {
      {"an Allegro quantity beyond 32 bits", "allegro", "A1", BulkEditQuantity{2147483648LL}, "err_server_generic"},
      {"an Allegro offer without its id", "allegro", std::nullopt, BulkEditPrice{100}, "err_server_generic"},
      {"an Allegro offer the marketplace does not know", "allegro", "A404", BulkEditPrice{100}, ""},
      {"an Erli offer without its id", "erli", std::nullopt, BulkEditPrice{100}, "err_server_generic"},
      {"an InPost Merchant id that is no UUID", "inpost_merchant", "abc", BulkEditPrice{100}, "err_server_generic"},
      {"an InPost Merchant price of 0", "inpost_merchant", kMerchantOffer, BulkEditPrice{0}, "err_request_rejected"},
      {"an InPost Merchant price above its range", "inpost_merchant", kMerchantOffer, BulkEditPrice{100000000},
       "err_request_rejected"},
      {"an InPost Merchant quantity above its range", "inpost_merchant", kMerchantOffer,
       BulkEditQuantity{2147483648LL}, "err_request_rejected"},
      {"an InPost Merchant title of 151 characters", "inpost_merchant", kMerchantOffer,
       BulkEditTitle{title150 + "ż"}, "err_request_rejected"},
      {"a platform without offers", "shoper", "S1", BulkEditPrice{100}, "err_not_available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stored = apply(c.platform, c.external_id, c.value);
    // Only the "A404" case takes this branch. Falling back to the generic text would hide from the
    // user that the marketplace itself answered.
    if (c.stored.empty()) {
      EXPECT_FALSE(stored.empty());
      EXPECT_NE(stored, "err_server_generic");  // the marketplace's own answer
    } else {
      EXPECT_EQ(stored, c.stored);
    }
  }
  // The refused InPost Merchant values changed nothing there.
  EXPECT_EQ(merchant.offers(), before_);
}

TEST_F(BulkEditSteps, AllegroRepliesThatDoNotShowTheChangeAreNotApplied) {
  // The first read after the change still shows the old stock of 3 where 9 was sent. A finished
  // operation is therefore not enough: the value read back decides, and the error names the field
  // that did not match.
  allegro.set_stock_read_back_lag(1);
  allegro.set_offer_operation_polls(1);
  allegro.set_operation_retry_after("1");
  EXPECT_EQ(apply("allegro", "A1", BulkEditQuantity{9}), R"(err_bulk_edit_allegro_not_applied:{"field":"quantity"})");
  // A change still being processed after the follow-up's limit.
  allegro.set_offer_operation_polls(1);
  // The wait asked for rises from 1 to 70, past what the follow-up will wait. The outcome is then
  // unknown rather than failed, so the stored text says the write is pending.
  allegro.set_operation_retry_after("70");
  EXPECT_EQ(apply("allegro", "A1", BulkEditPrice{100}), "err_offer_write_pending");
}

TEST_F(BulkEditSteps, ErliIsSentTheValueAndReadBack) {
  EXPECT_EQ(apply("erli", "E1", BulkEditQuantity{4}), "");
  EXPECT_EQ(erli.product_stock("E1"), 4);
  EXPECT_EQ(apply("erli", "E1", BulkEditTitle{"Kubek nowy"}), "");
  EXPECT_EQ(apply("erli", "E1", BulkEditPrice{2599}), "");
  // A read-back that still shows the old stock is not a confirmation.
  erli.set_stock_reads_before_change(1);
  // The read-back gives the 4 written at the start of this test while 6 was sent. The text carries
  // the API's own field name, "stock", where Allegro's counterpart says "quantity".
  EXPECT_EQ(apply("erli", "E1", BulkEditQuantity{6}), R"(err_bulk_edit_erli_not_confirmed:{"apiField":"stock"})");
}

TEST_F(BulkEditSteps, InpostMerchantTitlePriceAndQuantity) {
  // 150 characters but 151 bytes, since "ż" takes two in UTF-8. It is accepted only if the limit
  // counts characters, not bytes.
  const std::string title150 = std::string(149, 'x') + "ż";
  EXPECT_EQ(apply("inpost_merchant", kMerchantOffer, BulkEditTitle{title150}), "");
  EXPECT_EQ(apply("inpost_merchant", kMerchantOffer, BulkEditPrice{1999}), "");
  // Spaces around the stored id are tolerated: the quantity must reach the same listing as the
  // clean id does, even though an id that is no UUID is refused.
  EXPECT_EQ(apply("inpost_merchant", std::string("  ") + kMerchantOffer + " ", BulkEditQuantity{7}), "");
  EXPECT_EQ(merchant.offer_stock(kMerchantOffer), 7);
  Json offer;
  for (const auto& envelope : merchant.offers())
    if (envelope["offer"]["id"] == kMerchantOffer) offer = envelope["offer"];
  EXPECT_EQ(offer["product"]["name"], title150);
  // InPost Merchant takes the amount as a JSON number, so 1999 grosze arrive as 19.99, whereas
  // Allegro is sent the string form.
  EXPECT_EQ(offer["price"]["grossPrice"], Json::parse(R"({"amount":19.99,"currency":"PLN"})"));
  // The price command answered PENDING and was followed until it ended.
  std::lock_guard lock(clock_.mutex);
  EXPECT_FALSE(clock_.sleeps.empty());
}

// The two ways a stock command can end without success are stored differently: one that stays
// PENDING gives the pending code, and a FAILURE gives the marketplace's own message with its name
// in front.
TEST_F(BulkEditSteps, InpostMerchantCommandsThatStayPendingOrFail) {
  merchant.set_stock_commands({"PENDING"});
  EXPECT_EQ(apply("inpost_merchant", kMerchantOffer, BulkEditQuantity{8}), "err_offer_write_pending");
  merchant.set_stock_commands({"FAILURE"}, Json::array({{{"message", "Zły stan"}}}));
  EXPECT_EQ(apply("inpost_merchant", kMerchantOffer, BulkEditQuantity{8}), "InPost Merchant: Zły stan");
}

// Needs no fixture, as only pure text functions are called. An error made from a code keeps that
// code; fixed and I/O errors collapse to err_server_generic, so their internal wording, such as
// "dysk", does not end up on an offer.
TEST(BulkEditText, AmountsAndStoredTexts) {
  EXPECT_EQ(allegro_amount_text_of(12345), "123.45");
  EXPECT_EQ(allegro_amount_text_of(5), "0.05");
  EXPECT_EQ(allegro_amount_text_of(0), "0.00");
  EXPECT_EQ(bulk_edit_error_text(err::code_error(err::request_rejected)), "err_request_rejected");
  EXPECT_EQ(bulk_edit_error_text(AppError::fixed("Ilość oferty nie mieści się w i32")), "err_server_generic");
  EXPECT_EQ(bulk_edit_error_text(AppError::io("dysk")), "err_server_generic");
}

}  // namespace
}  // namespace vestrano::offers

namespace vestrano::offers {
namespace {

// The whole run on a real database: the offers of the owner's accounts (whose
// local ids are the ids the vendor server's stand-in knows them by).
class BulkEditRun : public BulkEditSteps {
 protected:
  // The base constructor has already run and filled accounts_, so its ids can be copied here. The
  // owner row goes in before the accounts that refer to it, and srv_owner_id names the same owner
  // 7.
  BulkEditRun() {
    db_ = *db::open_database_pool((dir_.path() / "vestrano.sqlite3").string());
    auto c = db::get_pooled_connection(db_);
    db::testing::exec(**c, "INSERT INTO vestrano_accounts (id) VALUES (7);"
                           "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '7')");
    // One number serves as both the account id and the integration id of the row.
    for (const auto& [platform, id] : accounts_)
      db::testing::exec(**c, fmt::format("INSERT INTO accounts (id, owner_id, integration_id, platform, account) "
                                         "VALUES ({}, 7, {}, '{}', 'konto')",
                                         id, id, platform));
  }
  // Stores an offer the way a sync would, with a marketplace id, quantity 5 and the title "Kubek",
  // and returns its local id.
  std::int64_t add_offer(const std::string& platform, const std::string& external_id, std::int64_t price_minor) {
    db::offers::SyncedOffer offer;
    offer.external_id = external_id;
    offer.title = "Kubek";
    offer.price_minor = price_minor;
    offer.quantity = 5;
    auto c = db::get_pooled_connection(db_);
    EXPECT_TRUE(db::offers::save_synced_offers(**c, 7, accounts_.at(platform), {offer}).has_value());
    // The lookup goes by marketplace id alone, without the account, so a test must not use the
    // same external id on two platforms.
    return db::testing::scalar(**c, fmt::format("SELECT id FROM offers WHERE external_id = '{}'", external_id));
  }
  // "price|error" of one offer.
  std::string row(std::int64_t id) {
    auto c = db::get_pooled_connection(db_);
    return db::testing::text_scalar(
        **c, fmt::format("SELECT price_minor || '|' || coalesce(error_message, '-') FROM offers WHERE id = {}", id));
  }
  // Assembles a run over the given scope with the fixture's database, runtime, owner and clients.
  // The job's callback captures this, so the fixture must outlive the run.
  BulkEditJob job(records::BulkEditScope scope, records::BulkOfferEdit edit) {
    BulkEditJob j;
    j.db = db_;
    j.runtime = &rt;
    j.owner = 7;
    j.scope = std::move(scope);
    j.edit = std::move(edit);
    j.clients = clients();
    // Keeps the whole sequence of current values but only the latest total. The mutex covers both;
    // the tests read them after run() has returned.
    j.progress = [this](const records::BulkEditProgress& p) {
      std::lock_guard lock(progress_mutex_);
      progress_.push_back(p.current);
      total_ = p.total;
    };
    return j;
  }
  static records::BulkOfferEdit price_set(std::int64_t minor) {
    return records::BulkPriceField{records::BulkPriceEdit{records::BulkPriceSet{minor}}};
  }
  // A draft of job 31 on the platform's account, made from base offer 40, as
  // a new multi-listing job leaves it: no marketplace id.
  std::int64_t add_job_draft(const std::string& platform) {
    // OR IGNORE makes job 31 and base offer 40 on the first call only, so later calls add just
    // another draft. The base sits on the Allegro account whatever the platform asked for. The
    // draft is tied to both by job_id and template_offer_id and has no external id.
    exec(fmt::format("INSERT OR IGNORE INTO multi_listing_jobs (id, owner_id, status, total) "
                                       "VALUES (31, 7, 'pending', 3);"
                                       "INSERT OR IGNORE INTO offers (id, owner_id, account_id, job_id, title, sku, "
                                       "price_minor, quantity) VALUES (40, 7, {}, 31, 'Baza', 'B', 1000, 5);"
                                       "INSERT INTO offers (owner_id, account_id, job_id, template_offer_id, title, sku, "
                                       "status, price_minor, quantity) VALUES (7, {}, 31, 40, 'Kubek', 'B', 'draft', "
                                       "1000, 5)",
                                       accounts_.at("allegro"), accounts_.at(platform)));
    return newest_offer();
  }
  void exec(const std::string& sql) {
    auto c = db::get_pooled_connection(db_);
    db::testing::exec(**c, sql);
  }
  // The highest id is the newest row only straight after an insert, so both callers ask before
  // anything else is added.
  std::int64_t newest_offer() {
    auto c = db::get_pooled_connection(db_);
    return db::testing::scalar(**c, "SELECT max(id) FROM offers");
  }
  // "price|quantity|title|error" of one offer.
  std::string values(std::int64_t id) {
    auto c = db::get_pooled_connection(db_);
    return db::testing::text_scalar(**c, fmt::format("SELECT price_minor || '|' || quantity || '|' || title || '|' || "
                                                     "coalesce(error_message, '-') FROM offers WHERE id = {}",
                                                     id));
  }
  // Requests the three marketplaces have seen so far.
  std::size_t marketplace_requests() const {
    // Counts reads as well as writes, so an unchanged sum proves a run did not contact the
    // marketplaces at all.
    return allegro.requests().size() + erli.requests().size() + merchant.requests().size();
  }

  // Declared before the pool: members are destroyed in reverse order, so the pool goes first and
  // the directory holding its database file after it.
  db::testing::TempDir dir_;
  db::Db db_;
  std::mutex progress_mutex_;
  // Starts with 0 before the first offer and then gains one entry per offer dealt with, failed
  // ones included; an offer whose row could not be written is not counted.
  std::vector<std::uint64_t> progress_;
  std::uint64_t total_ = 0;
};

TEST_F(BulkEditRun, EachOfferIsConfirmedBeforeItsRowChangesAndFailuresStayOnTheirOffers) {
  const auto a1 = add_offer("allegro", "A1", 1000);
  const auto e1 = add_offer("erli", "E1", 1500);
  const auto m1 = add_offer("inpost_merchant", kMerchantOffer, 999);
  const auto gone = add_offer("allegro", "A404", 3000);
  // A raise of 10 percent, then moved to an ending of 99: 1000 gives 1100 and becomes 1099, 1500
  // gives 1650 and becomes 1699, and 999 gives 1098.9 and also becomes 1099.
  records::BulkOfferEdit edit =
      records::BulkPriceField{records::BulkPriceEdit{records::BulkPricePercent{10.0, records::BulkPriceRounding::Ending99}}};
  // Six ids go in but four offers are worked on: the second a1 is a duplicate and 424242 has no
  // row. Without dropping the duplicate, the A1 raise would be applied twice. The failing offer
  // comes first to show that the others still get their turn.
  auto ran = run(run_offers_bulk_edit(job(records::BulkEditIds{{gone, m1, a1, e1, a1, 424242}}, edit)));
  ASSERT_TRUE(ran) << ran.error().full_text();
  EXPECT_EQ(progress_, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(total_, 4u);
  EXPECT_EQ(row(a1), "1099|-");
  EXPECT_EQ(row(e1), "1699|-");
  EXPECT_EQ(row(m1), "1099|-");
  EXPECT_EQ(allegro.product_offer("A1")["sellingMode"]["price"]["amount"], "10.99");
  // The failed offer keeps its price of 3000 and gets an error text. Its wording is the
  // marketplace's, so the test only asks that there is one.
  const auto failed = row(gone);
  EXPECT_TRUE(failed.starts_with("3000|")) << failed;
  EXPECT_NE(failed, "3000|-");
  const auto prefix = fmt::format("[offers-bulk-edit] oferta {}: ", gone);
  const auto lines = lines_.take();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

// A draft of a multi-listing job is not on any marketplace yet: its change
// is written to its row alone and counts as done; a listed offer in the same
// run is changed on its marketplace as ever.
TEST_F(BulkEditRun, AJobDraftChangesLocallyAndAListedOfferOnItsMarketplace) {
  using namespace records;
  struct Case {
    const char* name;
    BulkOfferEdit edit;
    std::string changed;  // "price|quantity|title" from 1000, 5 and "Kubek"
  };
  // The expected values start from the reset row: 1000 - 250 = 750 and 5 - 2 = 3. The comma in the
  // last title shows that it is stored as typed.
  const Case cases[] = {
      {"price by percent", BulkPriceField{BulkPriceEdit{BulkPricePercent{10.0, BulkPriceRounding::Ending99}}},
       "1099|5|Kubek"},
      {"price by amount", BulkPriceField{BulkPriceEdit{BulkPriceDelta{-250}}}, "750|5|Kubek"},
      {"same price", price_set(2500), "2500|5|Kubek"},
      {"quantity by amount", BulkQuantityField{BulkQuantityMode::Delta, -2}, "1000|3|Kubek"},
      {"same quantity", BulkQuantityField{BulkQuantityMode::Set, 9}, "1000|9|Kubek"},
      {"same title", BulkTitleField{"Kubek nowy, duży"}, "1000|5|Kubek nowy, duży"},
  };
  std::vector<std::int64_t> drafts, listed;
  for (const char* platform : {"allegro", "erli", "inpost_merchant"}) drafts.push_back(add_job_draft(platform));
  listed = {add_offer("allegro", "A1", 1000), add_offer("erli", "E1", 1000),
            add_offer("inpost_merchant", kMerchantOffer, 1000)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows are reset, error text included, so that "-" afterwards proves a successful change
    // clears an old error. The fakes are not reset: they keep the previous case's values, and the
    // relative edits still come out right because they are worked out from the row.
    exec("UPDATE offers SET price_minor = 1000, quantity = 5, title = 'Kubek', error_message = 'err_server_generic'");
    progress_.clear();
    const auto before = marketplace_requests();
    auto ran = run(run_offers_bulk_edit(job(BulkEditIds{drafts}, c.edit)));
    ASSERT_TRUE(ran) << ran.error().full_text();
    EXPECT_EQ(marketplace_requests(), before);
    // A local write counts towards progress like a confirmed one: three drafts give the steps 1 to
    // 3 after the opening 0.
    EXPECT_EQ(progress_, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    for (auto id : drafts) EXPECT_EQ(values(id), c.changed + "|-") << "draft " << id;

    ran = run(run_offers_bulk_edit(job(BulkEditIds{listed}, c.edit)));
    ASSERT_TRUE(ran) << ran.error().full_text();
    for (auto id : listed) EXPECT_EQ(values(id), c.changed + "|-") << "listed " << id;
    EXPECT_GT(marketplace_requests(), before);
  }
  // The base offer of the job is no draft and was never a target.
  EXPECT_EQ(values(40), "1000|5|Kubek|err_server_generic");
}

// A draft's local write is held to the bounds its platform's change is held
// to, at and past each; a price of 0 is refused, as its send would refuse it.
// An offer without a marketplace id that is no job's draft still fails.
TEST_F(BulkEditRun, AJobDraftKeepsTheBoundsOfItsPlatform) {
  using namespace records;
  struct Case {
    const char* name;
    std::string platform;
    BulkOfferEdit edit;
    std::string stored;  // the row after the run
  };
  const std::string title150 = std::string(149, 'x') + "ż";
  // The titles each editor takes, in characters: Allegro 12 to 75, Erli 3 to 150.
  const std::string title75 = std::string(74, 'x') + "ł";
  // 11 one-byte letters and "ł" make 12 characters. Dropping the first byte with substr(1) leaves
  // 11 characters in 12 bytes, so a limit counted in bytes would wrongly let it through.
  const std::string title12 = std::string(11, 'x') + "ł";
  // Most bounds come as a pair, the last accepted value and the first refused one. "Ół" is the
  // sharpest case: 2 characters in 4 bytes, refused under a minimum of 3. The codes follow the
  // platform: a price of 0 gives err_offer_price_required on Allegro and Erli but
  // err_request_rejected on InPost Merchant.
  const Case cases[] = {
      {"an Allegro title of 75 characters", "allegro", BulkTitleField{title75}, "1000|5|" + title75 + "|-"},
      {"an Allegro title of 76 characters", "allegro", BulkTitleField{title75 + "x"},
       "1000|5|Kubek|err_request_rejected"},
      {"an Allegro title of 12 characters", "allegro", BulkTitleField{title12}, "1000|5|" + title12 + "|-"},
      {"an Allegro title of 11 characters", "allegro", BulkTitleField{title12.substr(1)},
       "1000|5|Kubek|err_request_rejected"},
      {"an Erli title of 150 characters", "erli", BulkTitleField{title150}, "1000|5|" + title150 + "|-"},
      {"an Erli title of 151 characters", "erli", BulkTitleField{title150 + "x"}, "1000|5|Kubek|err_request_rejected"},
      {"an Erli title of 3 characters", "erli", BulkTitleField{"Ółx"}, "1000|5|Ółx|-"},
      {"an Erli title of 2 characters", "erli", BulkTitleField{"Ół"}, "1000|5|Kubek|err_request_rejected"},
      {"an Allegro quantity of 32 bits", "allegro", BulkQuantityField{BulkQuantityMode::Set, 2147483647},
       "1000|2147483647|Kubek|-"},
      {"an Allegro quantity beyond 32 bits", "allegro", BulkQuantityField{BulkQuantityMode::Set, 2147483648LL},
       "1000|5|Kubek|err_server_generic"},
      {"an Allegro price of 0", "allegro", price_set(0), "1000|5|Kubek|err_offer_price_required"},
      {"an Erli price of 0", "erli", price_set(0), "1000|5|Kubek|err_offer_price_required"},
      {"an Erli price of 1 grosz", "erli", price_set(1), "1|5|Kubek|-"},
      {"an InPost Merchant title of 150 characters", "inpost_merchant", BulkTitleField{title150},
       "1000|5|" + title150 + "|-"},
      {"an InPost Merchant title of 151 characters", "inpost_merchant", BulkTitleField{title150 + "x"},
       "1000|5|Kubek|err_request_rejected"},
      {"an InPost Merchant price at its top", "inpost_merchant", price_set(99999999), "99999999|5|Kubek|-"},
      {"an InPost Merchant price above its range", "inpost_merchant", price_set(100000000),
       "1000|5|Kubek|err_request_rejected"},
      {"an InPost Merchant price of 0", "inpost_merchant", price_set(0), "1000|5|Kubek|err_request_rejected"},
      {"an InPost Merchant quantity at its top", "inpost_merchant", BulkQuantityField{BulkQuantityMode::Set, 999999},
       "1000|999999|Kubek|-"},
      {"an InPost Merchant quantity above its range", "inpost_merchant",
       BulkQuantityField{BulkQuantityMode::Set, 1000000}, "1000|5|Kubek|err_request_rejected"},
  };
  // Taken once for the whole table: neither an accepted nor a refused draft may cause a request.
  const auto before = marketplace_requests();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh draft per case starts from 1000, 5 and "Kubek", so no reset is needed between cases.
    const auto draft = add_job_draft(c.platform);
    auto ran = run(run_offers_bulk_edit(job(BulkEditIds{{draft}}, c.edit)));
    // A refused value is recorded on the offer and is no error of the run, so the run must succeed
    // in the refused cases too.
    ASSERT_TRUE(ran) << ran.error().full_text();
    EXPECT_EQ(values(draft), c.stored);
  }
  EXPECT_EQ(marketplace_requests(), before);

  // The status is 'draft' here as well, but there is no job and no base offer. Status alone must
  // not open the local-only path: without a marketplace id such an offer fails and keeps its price
  // of 1000.
  exec(fmt::format("INSERT INTO offers (owner_id, account_id, title, sku, status, price_minor, quantity) "
                   "VALUES (7, {}, 'Kubek', 'K', 'draft', 1000, 5)",
                   accounts_.at("erli")));
  const auto unlisted = newest_offer();
  auto ran = run(run_offers_bulk_edit(job(BulkEditIds{{unlisted}}, price_set(2000))));
  ASSERT_TRUE(ran) << ran.error().full_text();
  EXPECT_EQ(values(unlisted), "1000|5|Kubek|err_server_generic");
}

// The page reads prices and quantities as JSON numbers, exact up to 2^53 - 1:
// a change that would make one larger (a percent raise of a typo's size, on
// a marketplace without a bound of its own) is refused on its offer before
// anything is sent or stored, at and past that bound, and also where it would
// leave the 64-bit range; the run goes on with the other offers.
TEST_F(BulkEditRun, AValueThePageCannotReadBackIsRefusedBeforeAnythingIsSent) {
  using namespace records;
  // 2^53 - 1, the largest integer up to which a double holds every whole number exactly.
  constexpr std::int64_t kTop = 9007199254740991;
  // A raise of 1e15 percent multiplies by about 1e13, which puts the price past kTop yet well
  // inside 64 bits, so only the page's own bound can refuse it.
  const BulkOfferEdit huge_raise =
      BulkPriceField{BulkPriceEdit{BulkPricePercent{1e15, BulkPriceRounding::None}}};  // 1000 -> 10^16
  // The result, 10^21, is beyond the 64-bit maximum of about 9.22 * 10^18. Converting a double
  // that large to std::int64_t is undefined in C++, so the range has to be checked before any such
  // conversion, on each rounding path.
  auto raise_past_64_bits = [](BulkPriceRounding rounding) -> BulkOfferEdit {
    return BulkPriceField{BulkPriceEdit{BulkPricePercent{1e20, rounding}}};  // 1000 -> 10^21
  };
  struct Case {
    const char* name;
    bool draft;
    BulkOfferEdit edit;
    std::string stored;  // "price|quantity|title|error" from 1000, 5, "Kubek"
  };
  // The amounts are added to the row's 1000 or 5, so a delta of kTop lands just past the bound
  // while setting kTop lands on it. A delta of the 64-bit maximum would overflow the addition
  // itself, which is undefined for signed integers, so it must be caught before adding.
  const Case cases[] = {
      {"a listed offer's price raised past it", false, huge_raise, "1000|5|Kubek|err_request_rejected"},
      {"a draft's price raised past it", true, huge_raise, "1000|5|Kubek|err_request_rejected"},
      {"a draft's price at it", true, price_set(kTop), fmt::format("{}|5|Kubek|-", kTop)},
      {"a draft's price past it", true, BulkPriceField{BulkPriceEdit{BulkPriceDelta{kTop}}},
       "1000|5|Kubek|err_request_rejected"},
      {"a listed offer's quantity past it", false, BulkQuantityField{BulkQuantityMode::Delta, kTop},
       "1000|5|Kubek|err_request_rejected"},
      {"a draft's quantity at it", true, BulkQuantityField{BulkQuantityMode::Set, kTop},
       fmt::format("1000|{}|Kubek|-", kTop)},
      {"a draft's quantity past it", true, BulkQuantityField{BulkQuantityMode::Delta, kTop},
       "1000|5|Kubek|err_request_rejected"},
      // Raised past the 64-bit range too, whatever the rounding.
      {"a listed offer's price rounded to whole units past 64 bits", false, raise_past_64_bits(BulkPriceRounding::Whole),
       "1000|5|Kubek|err_request_rejected"},
      {"a draft's price ending in 99 past 64 bits", true, raise_past_64_bits(BulkPriceRounding::Ending99),
       "1000|5|Kubek|err_request_rejected"},
      {"a listed offer's price by an amount past 64 bits", false,
       BulkPriceField{BulkPriceEdit{BulkPriceDelta{std::numeric_limits<std::int64_t>::max()}}},
       "1000|5|Kubek|err_request_rejected"},
      {"a draft's quantity past 64 bits", true,
       BulkQuantityField{BulkQuantityMode::Delta, std::numeric_limits<std::int64_t>::max()},
       "1000|5|Kubek|err_request_rejected"},
  };
  // Both offers are on Erli, so counting that one fake's requests covers them both.
  const auto listed = add_offer("erli", "E1", 1000);
  const auto draft = add_job_draft("erli");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("UPDATE offers SET price_minor = 1000, quantity = 5, title = 'Kubek', error_message = NULL");
    const auto id = c.draft ? draft : listed;
    const auto before = erli.requests().size();
    auto ran = run(run_offers_bulk_edit(job(BulkEditIds{{id}}, c.edit)));
    ASSERT_TRUE(ran) << ran.error().full_text();
    EXPECT_EQ(values(id), c.stored);
    // The two accepted cases are drafts and skip this check; it is there to show that a listed
    // offer's refusal comes before its first request.
    if (c.stored.ends_with("|err_request_rejected")) {
      EXPECT_EQ(erli.requests().size(), before);
    }
  }

  // Refused on each offer, the run goes on to the next and ends well.
  exec("UPDATE offers SET price_minor = 1000, quantity = 5, title = 'Kubek', error_message = NULL");
  progress_.clear();
  const auto before = erli.requests().size();
  auto ran = run(run_offers_bulk_edit(job(BulkEditIds{{listed, draft}}, raise_past_64_bits(BulkPriceRounding::Ending99))));
  ASSERT_TRUE(ran) << ran.error().full_text();
  // Refused offers still advance the progress, so the count reaches its total.
  EXPECT_EQ(progress_, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(values(listed), "1000|5|Kubek|err_request_rejected");
  EXPECT_EQ(values(draft), "1000|5|Kubek|err_request_rejected");
  EXPECT_EQ(erli.requests().size(), before);
}

// Five offers are changed in order and a stop is asked for once the second one's PATCH has been
// seen. The stop is taken up between offers, so the one under way still gets its row written.
TEST_F(BulkEditRun, AStopAskedForDuringAnOfferEndsTheRunAfterIt) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 5; ++i) {
    const auto id = "C" + std::to_string(i);
    allegro.add_product_offer({{"id", id}, {"name", "Kubek"}, {"stock", {{"available", 1}}}});
    ids.push_back(add_offer("allegro", id, 1000));
  }
  // The job is kept in a variable so that the stop condition can be added before it is moved into
  // the run.
  auto j = job(records::BulkEditIds{ids}, price_set(2500));
  // The stop comes while the second offer is being written.
  j.stop_requested = [this] { return allegro.count("PATCH /sale/product-offers/C1") > 0; };
  auto ran = run(run_offers_bulk_edit(std::move(j)));
  ASSERT_TRUE(ran) << ran.error().full_text();
  EXPECT_EQ(row(ids[0]), "2500|-");
  EXPECT_EQ(row(ids[1]), "2500|-");  // the offer under way is finished
  for (int i = 2; i < 5; ++i) {
    EXPECT_EQ(row(ids[i]), "1000|-");
    // No request was sent for the remaining offers, so their marketplace prices agree with their
    // untouched rows.
    EXPECT_EQ(allegro.count("PATCH /sale/product-offers/C" + std::to_string(i)), 0);
  }
  // Two offers were finished before the stop, and the run ends with success without counting up to
  // five.
  EXPECT_EQ(progress_, (std::vector<std::uint64_t>{0, 1, 2}));
}

// A marketplace failure stays on its offer, but a failed write of the row ends the run with an
// error, since the outcome can no longer be recorded.
TEST_F(BulkEditRun, AFailedDatabaseStepEndsTheRun) {
  const auto a1 = add_offer("allegro", "A1", 1000);
  {
    // The inner scope gives the connection back to the pool before the run starts; the trigger
    // stays, as it is part of the database and not of the connection.
    auto c = db::get_pooled_connection(db_);
    // Every write of an offer fails from now on.
    db::testing::exec(**c, "CREATE TRIGGER no_writes BEFORE UPDATE ON offers BEGIN SELECT RAISE(ABORT, 'zablokowane'); END");
  }
  auto ran = run(run_offers_bulk_edit(job(records::BulkEditIds{{a1}}, price_set(1234))));
  ASSERT_FALSE(ran);
  EXPECT_NE(ran.error().full_text().find("Nie udało się zapisać zmiany oferty"), std::string::npos)
      << ran.error().full_text();
  // The marketplace took the change; the row keeps its price.
  EXPECT_EQ(allegro.product_offer("A1")["sellingMode"]["price"]["amount"], "12.34");
  EXPECT_EQ(row(a1), "1000|-");
  // Only the opening 0 was reported: an offer counts as done after its row is written, not when
  // the marketplace confirms.
  EXPECT_EQ(progress_, (std::vector<std::uint64_t>{0}));
}

}  // namespace
}  // namespace vestrano::offers

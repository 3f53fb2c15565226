// The offers synchronisation over the real transport, with the program
// pointed at the fake vendor server and the three fake marketplaces: a first
// run stores every offer of Allegro, Erli and InPost Merchant; a second run
// changes only what changed on the marketplace; a failing account leaves
// the others; runs refuse each other and an offers bulk edit; the selection's
// refusals reach the command and the error event.
#include <gtest/gtest.h>

#include <future>
#include <tuple>

#include <fmt/format.h>
#include <set>

#include "commands/run_states.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// One owner id for the vendor session, the account rows, the filter in stored() and the bulk edit
// claims. They have to agree, as stored() would otherwise find no rows for a run that did its
// work.
constexpr std::int32_t kSyncOwner = 7;

// Fixture shared by the tests below: each test gets its own servers, app and client. The seeds,
// account rows and event listeners are in place before the test body runs, so a test begins with
// accounts but has stored no offers.
class OffersSync : public ::testing::Test {
 protected:
  // The overrides come before TestApp is built, so the app sees the fakes' origins from its start.
  // The session, account rows and listeners need the app or its client and therefore follow.
  OffersSync() {
    use_fake_vendor(env, vendor, kSyncOwner);
    env.set("VESTRANO_ALLEGRO_API_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_OFFER_SITE_URL", "https://allegro.example");
    env.set("VESTRANO_ERLI_API_URL", erli.origin());
    env.set("VESTRANO_ERLI_WEB_URL", "https://erli.example");
    env.set("VESTRANO_INPOST_MERCHANT_URL", merchant.origin());
    // The counts 30 and 25 return as literals in the expected totals below; the merchant's count
    // is read back from merchant.offers() instead.
    allegro.seed_demo_offers(20261217, 30);
    erli.seed_demo_offers(25);
    merchant.seed_demo(12);
    app = std::make_unique<TestApp>();
    client = app->client();
    save_vendor_session(*app, vendor, kSyncOwner);
    // Each account exists twice: as an integration at the vendor server and as a local row that
    // carries the integration id the server gave. A row whose id the vendor does not know has no
    // token, which the failing account test uses.
    for (const auto& [platform, account] : {std::pair{"allegro", "sklep"}, std::pair{"erli", "butik"},
                                           std::pair{"inpost_merchant", "magazyn"}}) {
      const auto integration = vendor.add_integration(kSyncOwner, platform, account);
      exec(fmt::format("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES ({}, {}, '{}', '{}')",
                       kSyncOwner, integration, platform, account));
    }
    for (const char* e : {"offers-sync-progress", "offers-sync-end", "offers-sync-error"}) client->listen(e);
  }

  // The app's own pool, so the SQL of the tests reads and writes the same database as the
  // commands.
  db::Db pool() { return app->shell().state().try_get<db::PoolState>(); }
  // ASSERT needs a void function and leaves just this helper, not its caller. When the
  // constructor's inserts fail, the fatal failure still keeps GoogleTest from running the test
  // body.
  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    ASSERT_TRUE(conn);
    auto done = (*conn)->execute_batch(sql);
    ASSERT_TRUE(done) << done.error().full_text() << "\n" << sql;
  }
  // Made for queries that always give one row with an integer in its first column, such as
  // COUNT(*); the value is taken without a check of its own.
  std::int64_t scalar(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_one_row(**conn, sql, {}, [](const db::Row& r) { return r.column_i64(0); }).value();
  }
  // Every stored offer of an account: "external id|title|price|quantity|status|details".
  std::vector<std::string> stored(const std::string& platform) {
    // The left join with '-' keeps an offer without details in the list instead of dropping it,
    // and the order by external id lets two snapshots be compared row by row. The filter is the
    // platform, not the account name, so two accounts of one platform would be listed together.
    auto conn = db::get_pooled_connection(pool());
    return db::query_row_list(
               **conn,
               "SELECT o.external_id || '|' || o.title || '|' || o.price_minor || '|' || o.quantity || '|' || "
               "o.status || '|' || COALESCE(d.data, '-') FROM offers o JOIN accounts a ON a.id = o.account_id "
               "LEFT JOIN offer_details d ON d.offer_id = o.id WHERE o.owner_id = ?1 AND a.platform = ?2 "
               "ORDER BY o.external_id",
               {std::int64_t{kSyncOwner}, platform}, [](const db::Row& row) { return row.column_text(0); })
        .value();
  }
  // The empty scopes ask for offers of every status. "ERLI" is in capitals on purpose: the account
  // row says "erli", and the run has to find it all the same.
  static Json all_accounts() {
    return Json::array({{{"channel", {{"platform", "allegro"}, {"account", "sklep"}}}, {"scopes", Json::array()}},
                        {{"channel", {{"platform", "ERLI"}, {"account", "butik"}}}, {"scopes", Json::array()}},
                        {{"channel", {{"platform", "inpost_merchant"}, {"account", "magazyn"}}},
                         {"scopes", Json::array()}}});
  }
  // The command itself answers null; the counts arrive in the end event, which is what this
  // returns. The checks are EXPECTs because ASSERT cannot be used in a function with a result. If
  // no event comes, a null Json goes back and the caller's comparisons fail on it.
  Json run_accounts(Json accounts) {
    auto answer = client->invoke("offers_sync_by_accounts", {{"accounts", std::move(accounts)}});
    EXPECT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_TRUE(answer.value.is_null());
    auto end = client->next_event("offers-sync-end");
    EXPECT_TRUE(end.has_value());
    return end ? (*end)["data"] : Json();
  }
  // Takes the reports out of the client's queue until 200 ms pass without a new one. Each call
  // therefore lasts at least that long, and a later call sees just what was sent since.
  std::vector<Json> progress() {
    std::vector<Json> out;
    while (auto p = client->next_event("offers-sync-progress", 200ms)) out.push_back((*p)["data"]);
    return out;
  }

  // Members are destroyed in reverse order: client and app go first, while the overrides still
  // stand and the servers still answer. Moving the app above them would let it outlive the servers
  // it talks to.
  fakes::FakeVendorServer vendor;
  fakes::FakeAllegroServer allegro;
  fakes::FakeErliServer erli;
  fakes::FakeInpostMerchantServer merchant;
  EnvOverride env;
  std::unique_ptr<TestApp> app;
  std::unique_ptr<Client> client;
};

TEST_F(OffersSync, AFirstRunStoresEveryOfferOfTheThreeMarketplaces) {
  auto summary = run_accounts(all_accounts());
  const auto offers_of_merchant = merchant.offers().size();
  // The summary is compared as a whole, so an extra or missing key fails as well as a wrong count.
  EXPECT_EQ(summary, (Json{{"added", 30 + 25 + offers_of_merchant}, {"updated", 0}, {"skipped", 0},
                           {"failures", Json::array()}}));
  const auto allegro_rows = stored("allegro");
  ASSERT_EQ(allegro_rows.size(), 30u);
  EXPECT_EQ(stored("erli").size(), 25u);
  EXPECT_EQ(stored("inpost_merchant").size(), offers_of_merchant);
  // Every offer keeps its marketplace content.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM offers o LEFT JOIN offer_details d ON d.offer_id = o.id "
                   "WHERE d.data IS NULL"),
            0);
  // An Allegro offer as the listing and its product offer give it.
  const auto first_id = allegro.product_offer_ids().front();
  const auto first = allegro.product_offer(first_id);
  auto conn = db::get_pooled_connection(pool());
  auto row = db::query_one_row(
                 **conn, "SELECT o.title, o.sku, o.url, d.data FROM offers o JOIN offer_details d ON d.offer_id = o.id "
                         "WHERE o.external_id = ?1",
                 {first_id},
                 [](const db::Row& r) -> Result<std::tuple<std::string, std::string, std::string, std::string>> {
                   return std::tuple{r.column_text(0).value(), r.column_text(1).value(), r.column_text(2).value(),
                                     r.column_text(3).value()};
                 })
                 .value();
  // These show where the stored columns come from: the title is the offer's name, the SKU its
  // external id, and the details hold the marketplace's JSON with its own id.
  EXPECT_EQ(std::get<0>(row), first["name"]);
  EXPECT_EQ(std::get<1>(row), first["external"]["id"]);
  EXPECT_EQ(Json::parse(std::get<3>(row))["id"], first_id);

  // Progress: starts at 0 of 0 without an account key, names each account
  // before its save, and ends with current equal to total.
  auto reports = progress();
  // At least two reports, so that the first and the last one checked below are different ones.
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front(), (Json{{"current", 0}, {"total", 0}, {"statusKey", "offers.syncProgress.status.fetching"}}));
  const auto total = 30 + 25 + offers_of_merchant;
  EXPECT_EQ(reports.back(),
            (Json{{"current", total}, {"total", total}, {"statusKey", "offers.syncProgress.status.saving"}}));
  // A set, as an account may be named in several reports. The contains() check has to come before
  // r["account"]: the report is const, and reading a missing key of a const Json is undefined.
  std::set<std::string> saving_accounts;
  for (const auto& r : reports)
    if (r["statusKey"] == "offers.syncProgress.status.saving" && r.contains("account"))
      saving_accounts.insert(r["account"].get<std::string>());
  // Accounts are named "platform / account" with the platform as stored, so the "ERLI" of the
  // request comes back as "erli".
  EXPECT_EQ(saving_accounts, (std::set<std::string>{"allegro / sklep", "erli / butik", "inpost_merchant / magazyn"}));
  // The slot is free once the command has answered.
  auto status = client->invoke("offers_sync_status");
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(status.value, (Json{{"running", false}, {"mode", nullptr}, {"progress", nullptr}}));
}

TEST_F(OffersSync, ASecondRunChangesOnlyWhatChangedOnTheMarketplace) {
  run_accounts(all_accounts());
  // Throws away the first run's reports.
  progress();
  const auto before_allegro = stored("allegro");
  const auto before_erli = stored("erli");
  const auto before_merchant = stored("inpost_merchant");

  // The offer is copied, changed and added again under its own id, which replaces it: the fake
  // still has 30 offers, one of them with a new name and price.
  const auto changed_id = allegro.product_offer_ids().at(3);
  auto changed = allegro.product_offer(changed_id);
  changed["name"] = "Nowa nazwa oferty";
  changed["sellingMode"]["price"]["amount"] = "321.45";
  allegro.add_product_offer(changed);

  auto summary = run_accounts(all_accounts());
  EXPECT_EQ(summary["added"], 0);
  // "updated" counts each offer that was already stored, changed or not, so here it is the sum of
  // the three lists while "added" is 0. What really changed shows in the comparison of the rows.
  EXPECT_EQ(summary["updated"], before_allegro.size() + before_erli.size() + before_merchant.size());
  EXPECT_EQ(stored("erli"), before_erli);
  EXPECT_EQ(stored("inpost_merchant"), before_merchant);
  const auto after_allegro = stored("allegro");
  ASSERT_EQ(after_allegro.size(), before_allegro.size());
  std::vector<std::string> differing;
  // Comparing by index works because the sizes were asserted equal and both lists are sorted by
  // external id.
  for (std::size_t i = 0; i < after_allegro.size(); ++i)
    if (after_allegro[i] != before_allegro[i]) differing.push_back(after_allegro[i]);
  ASSERT_EQ(differing.size(), 1u);
  // Prices are stored in minor units: "321.45" becomes 32145. The closing bar keeps a longer
  // number from matching.
  EXPECT_TRUE(differing[0].starts_with(changed_id + "|Nowa nazwa oferty|32145|")) << differing[0];
}

TEST_F(OffersSync, AFailingAccountLeavesTheOthers) {
  // An Allegro account that the vendor server does not know: its token cannot be had.
  exec(fmt::format("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES ({}, 999, 'allegro', "
                   "'zamkniete')",
                   kSyncOwner));
  auto accounts = all_accounts();
  accounts.push_back({{"channel", {{"platform", "allegro"}, {"account", "zamkniete"}}}, {"scopes", Json::array({"active"})}});
  auto summary = run_accounts(accounts);
  ASSERT_EQ(summary["failures"].size(), 1u);
  EXPECT_EQ(summary["failures"][0]["account"], "allegro / zamkniete");
  // The failed account adds nothing to the counts, and the other Allegro account is still stored
  // in full, so a failure concerns one account and not its whole platform.
  EXPECT_EQ(summary["added"], 30 + 25 + merchant.offers().size());
  EXPECT_EQ(stored("allegro").size(), 30u);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM offers o JOIN accounts a ON a.id = o.account_id WHERE a.account = 'zamkniete'"),
            0);
}

TEST_F(OffersSync, AnUnreadableOfferFailsOnlyItsAccountWithTheGenericCode) {
  auto broken = allegro.product_offer(allegro.product_offer_ids().front());
  // A decimal comma cannot be read as a price. This one offer among 30 makes the account fail as a
  // whole: none of the other 29 is stored, while Erli keeps its 25.
  broken["sellingMode"]["price"]["amount"] = "12,50";
  allegro.add_product_offer(broken);
  auto summary = run_accounts(all_accounts());
  EXPECT_EQ(summary["failures"], (Json::array({{{"account", "allegro / sklep"}, {"message", "err_server_generic"}}})));
  EXPECT_TRUE(stored("allegro").empty());
  EXPECT_EQ(stored("erli").size(), 25u);
}

TEST_F(OffersSync, ScopesChooseTheStatusesAskedFor) {
  auto answer = client->invoke(
      "offers_sync_by_accounts",
      {{"accounts", Json::array({{{"channel", {{"platform", "allegro"}, {"account", "sklep"}}}, {"scopes", Json::array({"drafts"})}}})}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  // The expected count is taken from the fake's own offers. One status has three names here: the
  // scope "drafts", Allegro's "INACTIVE" and the stored "draft".
  std::size_t drafts = 0;
  for (const auto& id : allegro.product_offer_ids())
    if (allegro.product_offer(id)["publication"]["status"] == "INACTIVE") ++drafts;
  const auto rows = stored("allegro");
  EXPECT_EQ(rows.size(), drafts);
  for (const auto& row : rows) EXPECT_NE(row.find("|draft|"), std::string::npos) << row;
}

TEST_F(OffersSync, IdsOfOneAccountAreReadAndMissingOnesSkipped) {
  const auto ids = allegro.product_offer_ids();
  // The channel is passed as JSON text here and as an object elsewhere; both are accepted. Of the
  // four ids the second equals the first once trimmed, which leaves three: two are found and
  // added, and "404" is skipped.
  auto answer = client->invoke(
      "offers_sync_by_ids",
      {{"channel", R"({"platform":"allegro","account":"sklep"})"}, {"offerIds", Json::array({ids[0], " " + ids[0], ids[1], "404"})}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  auto end = client->next_event("offers-sync-end");
  ASSERT_TRUE(end);
  EXPECT_EQ((*end)["data"]["added"], 2);
  EXPECT_EQ((*end)["data"]["skipped"], 1);
  EXPECT_EQ(stored("allegro").size(), 2u);
}

TEST_F(OffersSync, SelectionRefusalsReachTheCommandAndTheErrorEvent) {
  struct Case {
    const char* command;
    Json args;
    const char* text;
  };
  // Blank ids count as none given. In the second case the first account is valid, yet the unknown
  // one next to it refuses the whole selection, which is why nothing may be stored at the end. The
  // last link belongs to no marketplace.
  const Case cases[] = {
      {"offers_sync_by_ids", {{"channel", {{"platform", "allegro"}, {"account", "sklep"}}}, {"offerIds", Json::array({" ", ""})}},
       "err_offers_sync_ids_required"},
      {"offers_sync_by_accounts",
       {{"accounts", Json::array({{{"channel", {{"platform", "allegro"}, {"account", "sklep"}}}, {"scopes", Json::array()}},
                                  {{"channel", {{"platform", "allegro"}, {"account", "brak"}}}, {"scopes", Json::array()}}})}},
       "err_integration_unknown_account"},
      {"offers_sync_by_urls", {{"urls", Json::array({"https://example.com/x"})}}, "err_offers_sync_no_matching_link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto answer = client->invoke(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, c.text);
    auto error = client->next_event("offers-sync-error");
    ASSERT_TRUE(error);
    // The event wraps the same code that the command answers with.
    EXPECT_EQ((*error)["data"], Json({{"message", c.text}}));
  }
  EXPECT_TRUE(stored("allegro").empty());
}

TEST_F(OffersSync, ARunRefusesASecondRunAndABulkEditAndTheReverse) {
  // A bulk edit holds the shared run state: the sync is refused and leaves no claim.
  ASSERT_TRUE(commands::try_begin_offers_bulk_edit(kSyncOwner));
  auto refused = client->invoke("offers_sync_by_accounts", {{"accounts", all_accounts()}});
  // The claim is given back before the checks, so that the sync state read next is what the
  // refused command left behind.
  commands::end_offers_bulk_edit();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "err_local_busy");
  EXPECT_FALSE(commands::is_offers_sync_running());
  // Being busy is told in the answer alone; the refusals of a selection also send the error event.
  EXPECT_EQ(events_sent_so_far(*app, *client, "offers-sync-error"), std::vector<Json>{});

  // A slow marketplace keeps the run going while the others try; the run's
  // first progress report says it has started.
  allegro.hold_replies("GET /sale/offers", 1500ms);
  // The invoke blocks until the run ends, so it gets its own thread and its own client, and the
  // fixture's client stays free for the attempts below. Should an assertion leave the test early,
  // the future's destructor still waits for the thread.
  auto first = std::async(std::launch::async, [this] {
    auto second_client = app->client();
    return second_client->invoke("offers_sync_by_accounts", {{"accounts", all_accounts()}});
  });
  // Without this wait the next command might claim the slot before the run does, and the wrong one
  // would be refused.
  ASSERT_TRUE(client->next_event("offers-sync-progress").has_value());
  auto busy = client->invoke("offers_sync_by_urls", {{"urls", Json::array({"https://allegro.pl/oferta/1"})}});
  EXPECT_FALSE(busy.ok);
  EXPECT_EQ(busy.value, "err_local_busy");
  // A refused claim holds nothing, so there is no matching end call here.
  EXPECT_FALSE(commands::try_begin_offers_bulk_edit(kSyncOwner));
  auto status = client->invoke("offers_sync_status");
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(status.value["running"], true);
  EXPECT_EQ(status.value["mode"], "accounts");
  // Waits for the run to finish; the slot may be checked as free only after this.
  auto answer = first.get();
  EXPECT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_FALSE(commands::is_offers_sync_running());
  // Taking the claim proves that the slot is free again. It is released at once because the run
  // state is reached without the app object and so does not belong to this fixture.
  ASSERT_TRUE(commands::try_begin_offers_bulk_edit(kSyncOwner));
  commands::end_offers_bulk_edit();
}

}  // namespace
}  // namespace vestrano::testing

// The dashboard commands over the real transport: argument and owner checks,
// settings, a figure, and the NBP rates against the loopback NBP fake.
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "core/time.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "fakes/nbp_server.hpp"
#include "env_override.hpp"
#include "integration/harness.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;
using Reply = fakes::FakeNbpServer::Reply;

// Drives the dashboard commands through a real app and client, with the loopback fake standing in
// for NBP. A fresh fixture is built for each test, and its members are built in the order written:
// the fake first, because its address goes into the environment, then the environment, then the
// app that runs under it, then the client. Tests act through the client, while `sql` reaches past
// it into the app's own database to plant rows or age the stored rates. The fake counts its
// requests, so a test can tell a fetched answer from a stored one. Except for the check of who is
// signed in, a test signs in owner 5 before its first command.
struct Dashboard : ::testing::Test {
  fakes::FakeNbpServer nbp;
  EnvOverride nbp_url{"VESTRANO_NBP_URL", nbp.origin()};
  EnvOverride zone{"TZ", "Europe/Warsaw"};
  TestApp app;
  std::unique_ptr<Client> client = app.client();

  // Without `args` the command is sent an empty object, which is how a missing key is tested.
  Client::Answer call(const std::string& command, Json args = Json::object()) {
    return client->invoke(command, std::move(args));
  }
  // Gives the error as bare text, since `dump` would put a string in quotes; an error that is not
  // a string comes back as its JSON. An unexpected success is recorded without ending the test,
  // and the caller's comparison still runs on the answer's value.
  std::string failure(const std::string& command, Json args = Json::object()) {
    auto answer = call(command, std::move(args));
    EXPECT_FALSE(answer.ok) << command << " " << answer.value.dump();
    return answer.value.is_string() ? answer.value.get<std::string>() : answer.value.dump();
  }
  // The ASSERT macros need a function returning void, and they leave only this helper: after a
  // failed statement the test is marked failed but carries on.
  void sql(const std::string& text, std::vector<db::Param> params = {}) {
    auto pool = app.shell().state().try_get<db::PoolState>();
    auto conn = db::get_pooled_connection(pool);
    ASSERT_TRUE(conn.has_value());
    auto done = (*conn)->execute(text, params);
    ASSERT_TRUE(done.has_value()) << done.error().full_text();
  }
  // There is no WHERE, so the whole stored table ages together; with nothing stored this changes
  // nothing. It replaces waiting for the three hours to pass.
  void fetched_ago(std::chrono::seconds age) {
    sql("UPDATE exchange_rates SET fetched_at = ?1", {format_db_time(now_utc() - age)});
  }
};

// Checks nothing itself, so the tests also use it to build reversed, impossible and wrongly cased
// ranges. It carries no `limit`, which the missing-field check on the top offers relies on.
Json range(std::string from, std::string to, std::string currency = "PLN") {
  return {{"from", from}, {"to", to}, {"currency", currency}};
}

TEST_F(Dashboard, ArgumentsAreReadFirstThenTheOwnerThenTheValues) {
  EXPECT_EQ(failure("get_dashboard_sales"),
            "invalid args `params` for command `get_dashboard_sales`: command get_dashboard_sales missing required key params");
  // A null is not a missing key: the argument is there but cannot be read as text. Only the start
  // of the message is compared, up to the reader's own wording.
  EXPECT_TRUE(failure("get_dashboard_today", {{"currency", nullptr}})
                  .starts_with("invalid args `currency` for command `get_dashboard_today`: "));
  EXPECT_TRUE(failure("get_dashboard_top_offers", {{"params", range("2024-01-01", "2024-01-02")}})
                  .starts_with("invalid args `params` for command `get_dashboard_top_offers`: missing field `limit`"));
  // A negative limit already fails while the arguments are read, unlike a limit of 0, which can be
  // read and is refused later as a value.
  EXPECT_TRUE(failure("get_dashboard_top_offers", {{"params", {{"limit", -1}, {"from", "2024-01-01"}, {"to", "2024-01-01"}, {"currency", "PLN"}}}})
                  .starts_with("invalid args `params` for command `get_dashboard_top_offers`: "));
  EXPECT_TRUE(failure("get_dashboard_top_offers", {{"params", {{"limit", 8}, {"from", "2024-01-01"}, {"to", "2024-01-01"}}}})
                  .starts_with("invalid args `params` for command `get_dashboard_top_offers`: missing field `currency`"));

  // Nobody signed in: refused values are not looked at.
  const std::vector<std::pair<std::string, Json>> calls = {
      {"get_dashboard_settings", Json::object()},
      {"save_dashboard_settings", {{"settings", {{"workHours", Json::array()}, {"lowStockThreshold", 0}, {"displayCurrency", "x"}}}}},
      {"get_dashboard_today", {{"currency", "eur"}}},
      {"get_dashboard_sales", {{"params", range("2024-01-02", "2024-01-01")}}},
      {"get_dashboard_monthly", {{"params", {{"months", 0}, {"currency", "PLN"}}}}},
      {"get_dashboard_regions", {{"params", range("2024-01-01", "2024-01-01", "Pln")}}},
      {"get_dashboard_top_offers", {{"params", {{"limit", 0}, {"from", "2024-01-01"}, {"to", "2024-01-01"}, {"currency", "PLN"}}}}},
      {"get_dashboard_order_hours", {{"params", {{"from", "2024-01-01"}, {"to", "2026-01-02"}}}}},
      {"get_dashboard_exchange_rates", Json::object()},
  };
  // Many of these calls carry values that a signed-in owner is refused for, such as "eur", 0
  // months or a reversed range. Getting the sign-in error instead shows that the owner is checked
  // before the values.
  for (const auto& [command, args] : calls) EXPECT_EQ(failure(command, args), "err_server_unauthorized") << command;
  // The rates command was among the calls, so it too stopped at the owner check before asking NBP.
  EXPECT_EQ(nbp.count(), 0u);
}

// Each limit is tried on both sides: 1 and 50 offers pass while 0 and 51 do not, and 1 and 36
// months pass while 0 and 37 do not. The longest range runs from 2024-01-01 to 2026-01-01, 731
// days apart (366 + 365), and one day more is refused. Currency codes are taken exactly, so "eur"
// and "PLN " with its space both fail. The order hours take no notice of a currency, so "x" passes
// there.
TEST_F(Dashboard, RefusedValuesAndTheirLimits) {
  app.sign_in_owner("5");
  auto top = [](std::uint32_t limit) {
    return Json{{"params", {{"limit", limit}, {"from", "2024-01-01"}, {"to", "2024-01-31"}, {"currency", "PLN"}}}};
  };
  auto months = [](std::uint32_t n) { return Json{{"params", {{"months", n}, {"currency", "EUR"}}}}; };
  const std::vector<std::tuple<std::string, Json, bool>> cases = {
      {"get_dashboard_today", {{"currency", "eur"}}, false},
      {"get_dashboard_today", {{"currency", "PLN "}}, false},
      {"get_dashboard_today", {{"currency", "RON"}}, true},
      {"get_dashboard_sales", {{"params", range("2024-01-01", "2026-01-01")}}, true},
      {"get_dashboard_sales", {{"params", range("2024-01-01", "2026-01-02")}}, false},
      {"get_dashboard_sales", {{"params", range("2024-01-02", "2024-01-01")}}, false},
      {"get_dashboard_sales", {{"params", range("2024-01-01", "2024-01-01", "JPY")}}, false},
      {"get_dashboard_regions", {{"params", range("2031-01-01", "2031-02-01")}}, true},
      {"get_dashboard_regions", {{"params", range("2024-02-30", "2024-03-01")}}, false},
      {"get_dashboard_top_offers", top(0), false},
      {"get_dashboard_top_offers", top(1), true},
      {"get_dashboard_top_offers", top(50), true},
      {"get_dashboard_top_offers", top(51), false},
      {"get_dashboard_monthly", months(0), false},
      {"get_dashboard_monthly", months(1), true},
      {"get_dashboard_monthly", months(36), true},
      {"get_dashboard_monthly", months(37), false},
      {"get_dashboard_order_hours", {{"params", {{"from", "2024-01-01"}, {"to", "2024-01-01"}, {"currency", "x"}}}}, true},
      {"get_dashboard_order_hours", {{"params", {{"from", "2024-01-01"}, {"to", "2023-12-31"}}}}, false},
  };
  for (const auto& [command, args, accepted] : cases) {
    SCOPED_TRACE(command + " " + args.dump());
    auto answer = call(command, args);
    EXPECT_EQ(answer.ok, accepted) << answer.value.dump();
    // An accepted case is checked only for success; the figures themselves belong to the other
    // tests.
    if (!accepted) {
      EXPECT_EQ(answer.value, "err_dashboard_invalid_range");
    }
  }
}

// The defaults are compared as text, which is stable because nlohmann's objects keep their keys
// sorted.
TEST_F(Dashboard, SettingsAreSavedAndReadBack) {
  app.sign_in_owner("5");
  auto defaults = call("get_dashboard_settings");
  ASSERT_TRUE(defaults.ok);
  EXPECT_EQ(defaults.value.dump(),
            R"({"displayCurrency":"PLN","lowStockThreshold":5,"monthlyRevenueGoal":null,"workHours":[)"
            R"({"enabled":true,"end":"16:00","start":"08:00","weekday":1},{"enabled":true,"end":"16:00","start":"08:00","weekday":2},)"
            R"({"enabled":true,"end":"16:00","start":"08:00","weekday":3},{"enabled":true,"end":"16:00","start":"08:00","weekday":4},)"
            R"({"enabled":true,"end":"16:00","start":"08:00","weekday":5},{"enabled":false,"end":"13:00","start":"09:00","weekday":6},)"
            R"({"enabled":false,"end":"13:00","start":"09:00","weekday":7}]})");
  auto settings = defaults.value;
  settings["displayCurrency"] = "EUR";
  settings["monthlyRevenueGoal"] = {{"amountMinor", 500000}, {"currency", "PLN"}};
  // A key the settings do not know is no error: the save succeeds, and neither its answer nor a
  // later read holds the key.
  settings["extra"] = true;
  auto saved = call("save_dashboard_settings", {{"settings", settings}});
  ASSERT_TRUE(saved.ok) << saved.value.dump();
  settings.erase("extra");
  EXPECT_EQ(saved.value, settings);
  EXPECT_EQ(call("get_dashboard_settings").value, settings);

  auto bad = settings;
  // The first day starts at 08:00, so this makes its end equal to its start, which is refused as
  // an empty working day.
  bad["workHours"][0]["end"] = "08:00";
  EXPECT_EQ(failure("save_dashboard_settings", {{"settings", bad}}), "err_dashboard_invalid_settings");
  bad = settings;
  // Index 6 is weekday 7; the list must hold all seven days, even those not enabled.
  bad["workHours"].erase(6);
  EXPECT_EQ(failure("save_dashboard_settings", {{"settings", bad}}), "err_dashboard_invalid_settings");
  // Neither refused save changed anything: the settings stored before them are still read back.
  EXPECT_EQ(call("get_dashboard_settings").value, settings);
  // These settings fail while the arguments are read, so the message names the argument instead of
  // being the settings error that the two saves above get.
  EXPECT_TRUE(failure("save_dashboard_settings", {{"settings", {{"workHours", {{{"weekday", 256}}}}}}})
                  .starts_with("invalid args `settings` for command `save_dashboard_settings`: "));
}

TEST_F(Dashboard, SalesOfTheSignedInOwnerOnly) {
  app.sign_in_owner("5");
  // Owner 6 never signs in here, so its row is written by hand before the account and the order
  // that belong to it.
  sql("INSERT INTO vestrano_accounts (id) VALUES (6)");
  sql("INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (1, 5, 1, 'allegro', 'sklep'), "
      "(2, 6, 2, 'allegro', 'obcy')");
  sql("INSERT INTO orders (owner_id, account_id, ordered_at, status, courier_name, customer_name, customer_city, "
      "amount_minor, currency) VALUES (5, 1, '2024-06-02T10:00:00.000Z', 'shipped', 'k', 'c', 'm', 1500, 'PLN'), "
      "(6, 2, '2024-06-02T10:00:00.000Z', 'shipped', 'k', 'c', 'm', 9900, 'PLN')");
  auto sales = call("get_dashboard_sales", {{"params", range("2024-06-01", "2024-06-30")}});
  ASSERT_TRUE(sales.ok) << sales.value.dump();
  // Both orders fall at the same moment in the same currency, so only the owner tells them apart.
  // Had owner 6's been counted, there would be 2 orders and a revenue of 11400 (1500 + 9900).
  EXPECT_EQ(sales.value["orders"], 1);
  EXPECT_EQ(sales.value["revenue"], (Json{{"amountMinor", 1500}, {"currency", "PLN"}}));
  // June has 30 days and the order falls on one of them: days without sales are listed too.
  EXPECT_EQ(sales.value["daily"].size(), 30u);
  EXPECT_EQ(sales.value["accounts"].size(), 1u);
  auto today = call("get_dashboard_today", {{"currency", "PLN"}});
  ASSERT_TRUE(today.ok) << today.value.dump();
  EXPECT_TRUE(today.value["now"].get<std::string>().ends_with("Z"));
}

TEST_F(Dashboard, RatesAreFetchedStoredAndServedForThreeHours) {
  app.sign_in_owner("5");
  auto first = call("get_dashboard_exchange_rates");
  ASSERT_TRUE(first.ok) << first.value.dump();
  EXPECT_EQ(first.value["table"], nbp.table_number());
  EXPECT_EQ(first.value["effectiveDate"], nbp.effective_date());
  // The demo's table is a recent one: the latest weekday, at most three days back.
  auto effective = first.value["effectiveDate"].get<std::string>();
  // Dates written year first sort as text in the order of time, so comparing the first ten
  // characters compares the days.
  EXPECT_LE(effective, format_db_time(now_utc()).substr(0, 10));
  EXPECT_GE(effective, format_db_time(now_utc() - std::chrono::hours(24 * 3)).substr(0, 10));
  EXPECT_EQ(first.value["updated"], true);
  EXPECT_EQ(first.value["refreshFailed"], false);
  ASSERT_GT(first.value["rates"].size(), 10u);
  // Rates come back as text, not as JSON numbers.
  EXPECT_EQ(first.value["rates"][0], (Json{{"currency", "AUD"}, {"mid", "2.6052"}}));
  EXPECT_EQ(nbp.count(), 1u);

  auto again = call("get_dashboard_exchange_rates");
  EXPECT_EQ(again.value["updated"], false);
  EXPECT_EQ(again.value["fetchedAt"], first.value["fetchedAt"]);
  // One minute short of three hours: the stored rates are still served and the count stays at 1.
  fetched_ago(std::chrono::hours(2) + std::chrono::minutes(59));
  EXPECT_EQ(call("get_dashboard_exchange_rates").value["refreshFailed"], false);
  EXPECT_EQ(nbp.count(), 1u);

  // Three hours: fetched again; the same table number is no update.
  fetched_ago(std::chrono::hours(3));
  auto same = call("get_dashboard_exchange_rates");
  EXPECT_EQ(nbp.count(), 2u);
  EXPECT_EQ(same.value["updated"], false);
  // The fetch time moved forward although the table is the same, so another three hours begin;
  // without that, each later call would ask NBP again.
  EXPECT_GT(same.value["fetchedAt"].get<std::string>(), format_db_time(now_utc() - std::chrono::minutes(1)));

  auto before = nbp.table_number();
  nbp.publish_next_table();
  ASSERT_NE(nbp.table_number(), before);
  fetched_ago(std::chrono::hours(4));
  auto next = call("get_dashboard_exchange_rates");
  EXPECT_EQ(next.value["updated"], true);
  EXPECT_EQ(next.value["table"], nbp.table_number());

  // A fetch time in the future is stale too.
  sql("UPDATE exchange_rates SET fetched_at = '2999-01-01T00:00:00.000Z'");
  call("get_dashboard_exchange_rates");
  // One request each for the first call, the three-hour refresh, the new table and this one; the
  // calls between them were served from the store.
  EXPECT_EQ(nbp.count(), 4u);
}

TEST_F(Dashboard, AFailedRefreshServesWhatIsStored) {
  app.sign_in_owner("5");
  // Nothing stored and a malformed reply: nulls, no rates, the command succeeds.
  nbp.script({Reply::Malformed});
  auto empty = call("get_dashboard_exchange_rates");
  ASSERT_TRUE(empty.ok) << empty.value.dump();
  EXPECT_EQ(empty.value.dump(),
            R"({"effectiveDate":null,"fetchedAt":null,"rates":[],"refreshFailed":true,"table":null,"updated":false})");

  // A first table with no usable rate is a failed refresh as well.
  nbp.set_table("200/A/NBP/2024", "2024-06-03", {{"PLN", "1"}, {"EU", "4.2"}, {"EURO", "4.2"}});
  // None of the three entries gives a rate to store: one is PLN itself, the others have codes of
  // two and four letters. The next call asks NBP again at once, as nothing is stored yet.
  EXPECT_EQ(call("get_dashboard_exchange_rates").value["refreshFailed"], true);

  // Codes are trimmed and upper-cased; a repeated code keeps its last rate;
  // only the first table is stored.
  nbp.set_table("201/A/NBP/2024", "2024-06-04", {{" usd ", "3.9"}, {"EUR", "4.1"}, {"EUR", "4.30"}});
  nbp.add_extra_table("999/A/NBP/2024");
  auto stored = call("get_dashboard_exchange_rates");
  EXPECT_EQ(stored.value["table"], "201/A/NBP/2024");
  // The rates are ordered by code rather than as NBP sent them, and "4.30" is stored without its
  // last zero.
  EXPECT_EQ(stored.value["rates"], (Json{{{"currency", "EUR"}, {"mid", "4.3"}}, {{"currency", "USD"}, {"mid", "3.9"}}}));

  // NBP answers 503 to every attempt: the stale rows come back unchanged.
  fetched_ago(std::chrono::hours(5));
  auto fetched_at = call("get_dashboard_exchange_rates").value;  // refreshed again (same table)
  // The call above renewed the fetch time, so the rows must be aged again or the next call would
  // not reach NBP.
  fetched_ago(std::chrono::hours(5));
  nbp.always(Reply::Unavailable);
  auto before = nbp.count();
  auto failed = call("get_dashboard_exchange_rates");
  ASSERT_TRUE(failed.ok) << failed.value.dump();
  // One command tries NBP three times before it gives up and serves the stored rows.
  EXPECT_EQ(nbp.count() - before, 3u);
  EXPECT_EQ(failed.value["refreshFailed"], true);
  EXPECT_EQ(failed.value["updated"], false);
  EXPECT_EQ(failed.value["table"], "201/A/NBP/2024");
  EXPECT_EQ(failed.value["rates"], fetched_at["rates"]);
}

}  // namespace
}  // namespace vestrano::testing

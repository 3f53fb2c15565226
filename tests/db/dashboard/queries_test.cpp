#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/helpers/dashboard_settings.hpp"
#include "db/repository/dashboard/exchange_rates.hpp"
#include "db/repository/dashboard/queries.hpp"
#include "fixture.hpp"

namespace vestrano::db::dashboard {
namespace {

using namespace std::chrono;
using testing::DashboardDb;
using testing::ItemSpec;
using testing::OrderSpec;
using records::Voivodeship;

Days day(std::string_view text) { return *parse_date(text); }
Money pln(std::int64_t v) { return {v, "PLN"}; }

template <class T>
T ok(Result<T> r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().full_text());
  return r ? std::move(*r) : T{};
}

struct Sales : DashboardDb {
  std::int64_t a1 = 0, a2 = 0, a3 = 0;
  void SetUp() override {
    DashboardDb::SetUp();
    a1 = account("allegro", "sklep", 1);
    a2 = account("erli", "drugi", 2);
    a3 = account("allegro", "odlaczone", 3);
    rates({{"EUR", "4.2687"}});
    // Local (UTC+2) midnight that opens 1 June: counted.
    order({a1, "2024-05-31T22:00:00.000Z", "to-ship", 1000, "PLN", {{"x", 2}}});
    // 23:30 on the last day: counted; midnight after it: not.
    order({a1, "2024-06-03T21:30:00.000Z", "shipped", 1001, "PLN", {{"x", 1}}});
    order({a2, "2024-06-03T22:00:00.000Z", "shipped", 7777, "PLN", {{"x", 1}}});
    order({a2, "2024-06-02T10:00:00.000Z", "cancelled", 5000, "PLN", {{"x", 9}}});
    order({a2, "2024-06-02T12:00:00.000Z", "unpaid", 100, "EUR", {{"y", 1}}});
    order({a1, "2024-06-01T08:00:00.000Z", "to-ship", 500, "XYZ", {{"z", 1}}});
    // The previous three days.
    order({a1, "2024-05-30T10:00:00.000Z", "shipped", 2000, "PLN", {{"x", 1}}});
  }
};

TEST_F(Sales, SummaryOfARangeAgainstThePreviousPeriod) {
  auto s = ok(with_conn([&](Connection& c) { return query_dashboard_sales(c, kOwner, {"2024-06-01", "2024-06-03", "PLN"}); }));
  EXPECT_EQ(s.orders, 4);
  EXPECT_EQ(s.cancelled, 1);
  EXPECT_EQ(s.items, 5);
  EXPECT_EQ(s.revenue, pln(2428));  // 1000 + 1001 + 100 EUR (427); XYZ left out
  EXPECT_EQ(s.averageOrder, pln(809));  // 2428 over the 3 convertible sales
  EXPECT_EQ(s.byCurrency, (std::vector<Money>{{2001, "PLN"}, {100, "EUR"}, {500, "XYZ"}}));
  EXPECT_EQ(json::write_text(s.previous),
            R"({"from":"2024-05-29","to":"2024-05-31","orders":1,"items":1,"revenue":{"amountMinor":2000,"currency":"PLN"},)"
            R"("averageOrder":{"amountMinor":2000,"currency":"PLN"}})");
  // 1 June's revenue counts its złoty order, not the one in XYZ, which has no rate.
  EXPECT_EQ(json::write_text(s.daily),
            R"([{"date":"2024-06-01","orders":2,"revenue":{"amountMinor":1000,"currency":"PLN"},"countedOrders":1},)"
            R"({"date":"2024-06-02","orders":1,"revenue":{"amountMinor":427,"currency":"PLN"},"countedOrders":1},)"
            R"({"date":"2024-06-03","orders":1,"revenue":{"amountMinor":1001,"currency":"PLN"},"countedOrders":1}])");
  ASSERT_EQ(s.accounts.size(), 3u);
  EXPECT_EQ(s.accounts[0].accountId, a1);
  EXPECT_EQ(s.accounts[0].orders, 3);
  EXPECT_EQ(s.accounts[0].revenue, pln(2001));
  EXPECT_EQ(s.accounts[1].accountId, a2);
  EXPECT_EQ(s.accounts[1].revenue, pln(427));
  EXPECT_EQ(s.accounts[2].accountId, a3);  // no sales, still listed
  EXPECT_EQ(s.accounts[2].orders, 0);
  EXPECT_EQ(json::write_text(s.statuses), R"({"unpaid":1,"toShip":2,"shipped":1,"cancelled":1})");
  EXPECT_EQ(s.missingRates, std::vector<std::string>{"XYZ"});
}

TEST_F(Sales, EmptyRangeAndAverages) {
  auto empty = ok(with_conn([&](Connection& c) { return query_dashboard_sales(c, kOwner, {"2025-01-01", "2025-01-02", "EUR"}); }));
  EXPECT_EQ(json::write_text(empty),
            R"({"currency":"EUR","from":"2025-01-01","to":"2025-01-02","orders":0,"cancelled":0,"items":0,)"
            R"("revenue":{"amountMinor":0,"currency":"EUR"},"averageOrder":null,"byCurrency":[],)"
            R"("previous":{"from":"2024-12-30","to":"2024-12-31","orders":0,"items":0,"revenue":{"amountMinor":0,"currency":"EUR"},)"
            R"("averageOrder":null},)"
            R"("daily":[{"date":"2025-01-01","orders":0,"revenue":{"amountMinor":0,"currency":"EUR"},"countedOrders":0},)"
            R"({"date":"2025-01-02","orders":0,"revenue":{"amountMinor":0,"currency":"EUR"},"countedOrders":0}],)"
            R"("accounts":[{"accountId":1,"platform":"allegro","account":"sklep","orders":0,"revenue":{"amountMinor":0,"currency":"EUR"}},)"
            R"({"accountId":2,"platform":"erli","account":"drugi","orders":0,"revenue":{"amountMinor":0,"currency":"EUR"}},)"
            R"({"accountId":3,"platform":"allegro","account":"odlaczone","orders":0,"revenue":{"amountMinor":0,"currency":"EUR"}}],)"
            R"("statuses":{"unpaid":0,"toShip":0,"shipped":0,"cancelled":0},"missingRates":[]})");

  for (auto amount : {333, 333, 334}) order({a1, "2025-03-01T10:00:00.000Z", "shipped", amount, "PLN", {}});
  for (auto amount : {500, 501}) order({a1, "2025-03-02T10:00:00.000Z", "shipped", amount, "PLN", {}});
  auto average = [&](std::string_view date) {
    return ok(with_conn([&](Connection& c) {
             return query_dashboard_sales(c, kOwner, {std::string(date), std::string(date), "PLN"});
           })).averageOrder;
  };
  EXPECT_EQ(average("2025-03-01"), pln(333));
  EXPECT_EQ(average("2025-03-02"), pln(501));

  // Only a currency without a rate: nothing converts, no average.
  order({a1, "2025-03-03T10:00:00.000Z", "shipped", 900, "SEK", {}});
  auto sek = ok(with_conn([&](Connection& c) { return query_dashboard_sales(c, kOwner, {"2025-03-03", "2025-03-03", "PLN"}); }));
  EXPECT_EQ(sek.revenue, pln(0));
  EXPECT_EQ(sek.averageOrder, std::nullopt);
  EXPECT_EQ(sek.byCurrency, (std::vector<Money>{{900, "SEK"}}));
  EXPECT_EQ(sek.missingRates, std::vector<std::string>{"SEK"});
}

// The previous period's average is its converted revenue over the sales that
// revenue counts, as the range's own: a sale in a currency without a rate
// counts in neither.
TEST_F(Sales, ThePreviousAverageLeavesOutTheSalesItsRevenueLeavesOut) {
  for (auto [amount, code] : {std::pair{1000, "PLN"}, std::pair{1001, "PLN"}, std::pair{900, "SEK"}})
    order({a1, "2025-04-01T10:00:00.000Z", "shipped", amount, code, {}});
  for (auto [amount, code] : {std::pair{3000, "PLN"}, std::pair{500, "SEK"}})
    order({a1, "2025-04-02T10:00:00.000Z", "shipped", amount, code, {}});
  auto s = ok(with_conn([&](Connection& c) { return query_dashboard_sales(c, kOwner, {"2025-04-02", "2025-04-02", "PLN"}); }));
  EXPECT_EQ(s.averageOrder, pln(3000));
  EXPECT_EQ(s.previous.orders, 3);
  EXPECT_EQ(s.previous.revenue, pln(2001));
  EXPECT_EQ(s.previous.averageOrder, pln(1001));  // 2001 over 2, halves up
  EXPECT_EQ(s.missingRates, std::vector<std::string>{"SEK"});

  // Nothing in the previous period converts: no average to compare with.
  order({a1, "2025-04-04T10:00:00.000Z", "shipped", 700, "SEK", {}});
  auto sek = ok(with_conn([&](Connection& c) { return query_dashboard_sales(c, kOwner, {"2025-04-05", "2025-04-05", "PLN"}); }));
  EXPECT_EQ(sek.previous.orders, 1);
  EXPECT_EQ(sek.previous.averageOrder, std::nullopt);
}

TEST_F(Sales, RefusedArgumentsArePlainMessages) {
  for (auto params : std::vector<records::DashboardRangeParams>{
           {"2024-01-01", "2026-01-02", "PLN"}, {"2024-01-02", "2024-01-01", "PLN"}, {"2024-01-01", "2024-01-02", "pln"}}) {
    auto r = with_conn([&](Connection& c) { return query_dashboard_sales(c, kOwner, params); });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "zakres dashboardu");
  }
}

TEST_F(Sales, MonthlySeriesAndGoal) {
  order({a1, "2023-06-30T21:59:59.000Z", "shipped", 1, "PLN", {{"x", 1}}});      // 30 June local: outside
  order({a1, "2023-06-30T22:00:00.000Z", "shipped", 200, "PLN", {{"x", 3}}});    // 1 July local
  order({a1, "2024-06-30T21:00:00.000Z", "shipped", 300, "PLN", {{"x", 1}}});    // later this month: inside
  order({a1, "2024-06-30T22:00:00.000Z", "shipped", 999, "PLN", {{"x", 1}}});    // July: outside
  order({a1, "2024-06-10T10:00:00.000Z", "cancelled", 999, "PLN", {{"x", 1}}});
  ASSERT_TRUE(with_conn([&](Connection& c) {
                auto settings = default_dashboard_settings();
                settings.monthlyRevenueGoal = Money{1000, "EUR"};
                return store_dashboard_settings(c, kOwner, settings);
              }).has_value());
  auto m = ok(with_conn([&](Connection& c) { return query_dashboard_monthly(c, kOwner, {12, "PLN"}, day("2024-06-15")); }));
  ASSERT_EQ(m.months.size(), 12u);
  EXPECT_EQ(m.months.front().month, "2023-07");
  EXPECT_EQ(json::write_text(m.months.front()), R"({"month":"2023-07","orders":1,"items":3,"revenue":{"amountMinor":200,"currency":"PLN"}})");
  EXPECT_EQ(m.months.back().month, "2024-06");
  EXPECT_EQ(m.months.back().orders, 6);  // the fixture's five June sales and the 30th
  EXPECT_EQ(m.months.back().revenue, pln(1000 + 1001 + 7777 + 427 + 300));
  EXPECT_EQ(m.months[5].month, "2023-12");
  EXPECT_EQ(json::write_text(m.months[5]), R"({"month":"2023-12","orders":0,"items":0,"revenue":{"amountMinor":0,"currency":"PLN"}})");
  EXPECT_EQ(m.goal, pln(4269));
  EXPECT_EQ(m.missingRates, std::vector<std::string>{"XYZ"});

  auto short_months = ok(with_conn([&](Connection& c) { return query_dashboard_monthly(c, kOwner, {2, "EUR"}, day("2024-03-31")); }));
  EXPECT_EQ(short_months.months.size(), 2u);
  EXPECT_EQ(short_months.months[0].month, "2024-02");
  EXPECT_EQ(short_months.months[1].month, "2024-03");
  EXPECT_EQ(short_months.goal, (Money{1000, "EUR"}));

  rates({});
  auto no_rate = ok(with_conn([&](Connection& c) { return query_dashboard_monthly(c, kOwner, {1, "PLN"}, day("2024-01-15")); }));
  EXPECT_EQ(no_rate.goal, std::nullopt);
  EXPECT_EQ(no_rate.missingRates, std::vector<std::string>{"EUR"});
  auto refused = with_conn([&](Connection& c) { return query_dashboard_monthly(c, kOwner, {37, "PLN"}, day("2024-01-15")); });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "parametry miesięcy dashboardu");
}

TEST_F(Sales, OrderHoursOfTheWeekInLocalTime) {
  order({a1, "2024-06-09T21:30:00.000Z", "shipped", 1, "PLN", {}});  // Sunday 23:30 local
  order({a1, "2024-06-09T22:10:00.000Z", "shipped", 1, "PLN", {}});  // Monday 00:10 local
  order({a1, "2024-06-09T22:20:00.000Z", "to-ship", 1, "PLN", {}});
  order({a1, "2024-06-09T22:30:00.000Z", "cancelled", 1, "PLN", {}});
  auto h = ok(with_conn([&](Connection& c) { return query_dashboard_order_hours(c, kOwner, {"2024-06-04", "2024-06-10"}); }));
  ASSERT_EQ(h.cells.size(), 7u);
  EXPECT_EQ(h.cells[6][23], 1u);
  EXPECT_EQ(h.cells[0][0], 2u);
  EXPECT_EQ(h.max, 2u);
  auto one = ok(with_conn([&](Connection& c) { return query_dashboard_order_hours(c, kOwner, {"2024-06-11", "2024-06-11"}); }));
  EXPECT_EQ(json::write_text(one.cells), json::write_text(std::vector<std::vector<std::uint64_t>>(7, std::vector<std::uint64_t>(24, 0))));
  EXPECT_EQ(one.max, 0u);
}

// Days and months are read as ranges between local midnights; they must hold
// the same orders as SQLite's own 'localtime' grouping, also on the days the
// clocks change (Warsaw: 31 March and 27 October 2024).
TEST_F(DashboardDb, DaysAndMonthsMatchLocalTimeAcrossClockChanges) {
  auto a = account("allegro", "sklep", 1);
  for (auto at : {"2024-03-30T22:59:59.999Z", "2024-03-30T23:00:00.000Z", "2024-03-31T00:59:59.999Z",
                  "2024-03-31T01:00:00.000Z", "2024-03-31T21:59:59.999Z", "2024-03-31T22:00:00.000Z",
                  "2024-04-30T21:59:59.999Z", "2024-04-30T22:00:00.000Z", "2024-10-26T21:59:59.999Z",
                  "2024-10-26T22:00:00.000Z", "2024-10-27T00:30:00.000Z", "2024-10-27T01:30:00.000Z",
                  "2024-10-27T22:59:59.999Z", "2024-10-27T23:00:00.000Z", "2024-10-31T22:59:59.999Z",
                  "2024-10-31T23:00:00.000Z"})
    order({a, at, "shipped", 100, "PLN", {{"x", 2}}});
  order({a, "2024-03-31T10:00:00.000Z", "cancelled", 100, "PLN", {{"x", 5}}});

  auto reference = [&](const char* group) {
    return with_conn([&](Connection& c) {
      auto rows = query_row_list(
          c,
          std::string("SELECT ") + group + " AS k, COUNT(*) FROM orders WHERE owner_id = ?1 "
          "AND status <> 'cancelled' GROUP BY k ORDER BY k",
          {kOwner}, [](const Row& r) -> Result<std::pair<std::string, std::int64_t>> {
            auto key = r.column_text(0);
            auto count = r.column_i64(1);
            if (!key || !count) return fail_message("row");
            return std::pair{*key, *count};
          });
      EXPECT_TRUE(rows.has_value());
      return rows ? *rows : std::vector<std::pair<std::string, std::int64_t>>{};
    });
  };

  auto sales = ok(with_conn([&](Connection& c) { return query_dashboard_sales(c, kOwner, {"2024-03-29", "2024-11-02", "PLN"}); }));
  std::vector<std::pair<std::string, std::int64_t>> days;
  for (const auto& d : sales.daily)
    if (d.orders > 0) {
      days.emplace_back(d.date, d.orders);
      EXPECT_EQ(d.revenue, pln(100 * d.orders)) << d.date;
    }
  EXPECT_EQ(days, reference("date(ordered_at, 'localtime')"));
  EXPECT_EQ(days.front(), (std::pair<std::string, std::int64_t>{"2024-03-30", 1}));
  EXPECT_EQ(sales.orders, 16);
  EXPECT_EQ(sales.items, 32);
  EXPECT_EQ(sales.statuses.cancelled, 1);

  auto monthly = ok(with_conn([&](Connection& c) { return query_dashboard_monthly(c, kOwner, {10, "PLN"}, day("2024-11-15")); }));
  std::vector<std::pair<std::string, std::int64_t>> months;
  for (const auto& m : monthly.months)
    if (m.orders > 0) {
      months.emplace_back(m.month, m.orders);
      EXPECT_EQ(m.items, 2 * m.orders) << m.month;
    }
  EXPECT_EQ(months, reference("strftime('%Y-%m', ordered_at, 'localtime')"));
}

struct TopOffers : DashboardDb {};

TEST_F(TopOffers, MergedCurrenciesRankedAndLimited) {
  auto a1 = account("allegro", "sklep", 1), a2 = account("erli", "drugi", 2);
  rates({{"EUR", "4.2687"}});
  const std::string t = "2024-06-02T10:00:00.000Z";
  order({a1, t, "shipped", 0, "PLN", {{"X", 2, 1000, "B tytuł"}}});
  order({a1, t, "shipped", 0, "EUR", {{"X", 1, 1000, "A tytuł"}}});
  order({a1, t, "cancelled", 0, "PLN", {{"X", 50, 1000}}});
  order({a1, t, "shipped", 0, "PLN", {{"Y", 3, 100, "Y", std::string("img-y")}}});
  order({a1, t, "shipped", 0, "PLN", {{"W", 3, 100, "W", std::string("")}}});
  order({a1, t, "shipped", 0, "XYZ", {{"Z", 3, 100, "Z"}}});
  order({a2, t, "shipped", 0, "PLN", {{"X", 1, 10}}});
  auto x_local = offer(a1, "X", 5, "active", std::string("thumb-x"));
  offer(a1, "W", 5, "active", std::string("thumb-w"));
  offer(a1, "Z", 5, "active", std::string("thumb-z"), /*in_job=*/true);

  auto top = [&](std::uint32_t limit) {
    return ok(with_conn([&](Connection& c) {
      return query_dashboard_top_offers(c, kOwner, {limit, records::DashboardRangeParams{"2024-06-01", "2024-06-03", "PLN"}});
    }));
  };
  auto three = top(3);
  ASSERT_EQ(three.offers.size(), 3u);
  EXPECT_EQ(json::write_text(three.offers[0]),
            R"({"offerId":)" + std::to_string(x_local) +
                R"(,"externalId":"X","title":"B tytuł","imageUrl":"thumb-x","platform":"allegro","account":"sklep",)"
                R"("quantity":3,"orders":2,"revenue":{"amountMinor":6269,"currency":"PLN"}})");
  EXPECT_EQ(three.offers[1].externalId, "W");  // equal units and revenue: the smaller id first
  EXPECT_EQ(three.offers[1].imageUrl, std::nullopt);  // an empty item image hides the thumbnail
  EXPECT_EQ(three.offers[2].externalId, "Y");
  EXPECT_EQ(three.offers[2].offerId, std::nullopt);
  EXPECT_EQ(three.offers[2].imageUrl, "img-y");
  EXPECT_TRUE(three.missingRates.empty());

  auto all = top(50);
  ASSERT_EQ(all.offers.size(), 5u);
  EXPECT_EQ(all.offers[3].externalId, "Z");  // no rate: ranked as revenue 0
  EXPECT_EQ(all.offers[3].offerId, std::nullopt);  // only a listing job's offer
  EXPECT_EQ(all.offers[3].imageUrl, std::nullopt);
  EXPECT_EQ(all.offers[3].revenue, pln(0));
  EXPECT_EQ(all.offers[4].account, "drugi");
  EXPECT_EQ(all.missingRates, std::vector<std::string>{"XYZ"});

  auto none = ok(with_conn([&](Connection& c) {
    return query_dashboard_top_offers(c, kOwner, {8, records::DashboardRangeParams{"2024-07-01", "2024-07-03", "PLN"}});
  }));
  EXPECT_TRUE(none.offers.empty());
  auto refused = with_conn([&](Connection& c) {
    return query_dashboard_top_offers(c, kOwner, {51, records::DashboardRangeParams{"2024-06-01", "2024-06-03", "PLN"}});
  });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "parametry najlepszych ofert");
}

// Many orders of a few offers in mixed currencies, some with two lines of
// one offer, some cancelled or outside the span: each listed offer's figures
// are those its lines give when grouped in SQL, and the ranking holds.
TEST_F(TopOffers, FiguresAreThoseOfTheLinesGroupedInSql) {
  auto a1 = account("allegro", "sklep", 1), a2 = account("erli", "drugi", 2);
  rates({{"EUR", "4.2687"}});
  const char* kOffers[] = {"A", "B", "C", "D", "E", "F"};
  const char* kCurrencies[] = {"PLN", "PLN", "EUR", "XYZ"};
  const char* kStatuses[] = {"shipped", "to-ship", "unpaid", "cancelled"};
  const std::optional<std::string> kImages[] = {std::nullopt, std::string(""), std::string("img-1"),
                                                std::string("img-2")};
  std::uint32_t seed = 12345;
  auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int n = 0; n < 150; ++n) {
    std::vector<ItemSpec> lines;
    const auto count = 1 + next(3);
    for (std::uint32_t l = 0; l < count; ++l)
      lines.emplace_back(kOffers[next(6)], 1 + next(4), 100 * (1 + next(9)), fmt::format("Tytuł {}", next(5)),
                         kImages[next(4)]);
    // Days 1 to 5 of June; the span is days 2 to 4 (local).
    order({next(2) ? a1 : a2, fmt::format("2024-06-0{}T{:02}:30:00.000Z", 1 + next(5), next(24)),
           kStatuses[next(4)], 0, kCurrencies[next(4)], lines});
  }
  offer(a1, "A", 5, "active", std::string("thumb-a"));

  auto top = ok(with_conn([&](Connection& c) {
    return query_dashboard_top_offers(c, kOwner, {50, records::DashboardRangeParams{"2024-06-02", "2024-06-04", "PLN"}});
  }));
  const std::string start = "2024-06-01T22:00:00.000Z", stop = "2024-06-04T22:00:00.000Z";
  auto reference = with_conn([&](Connection& c) {
    return query_row_list(
        c,
        "SELECT a.account, i.offer_id, SUM(i.quantity), COUNT(DISTINCT o.id), MAX(i.offer_name), "
        "nullif(MAX(i.img_url), '') FROM orders o JOIN accounts a ON a.id = o.account_id "
        "JOIN order_items i ON i.order_id = o.id WHERE o.owner_id = ?1 AND o.ordered_at >= ?2 "
        "AND o.ordered_at < ?3 AND o.status <> 'cancelled' GROUP BY o.account_id, i.offer_id",
        {kOwner, start, stop}, [](const Row& r) -> Result<std::string> {
          return fmt::format("{} {} {} {} {} {}", r.column_text(0).value_or("?"), r.column_text(1).value_or("?"),
                             r.column_i64(2).value_or(-1), r.column_i64(3).value_or(-1),
                             r.column_text(4).value_or("?"), r.column_optional_text(5).value_or("?").value_or("-"));
        });
  });
  ASSERT_TRUE(reference.has_value());
  std::vector<std::string> listed;
  for (const auto& o : top.offers)
    listed.push_back(fmt::format("{} {} {} {} {} {}", o.account, o.externalId, o.quantity, o.orders, o.title,
                                 o.externalId == "A" && o.account == "sklep" ? std::string("?") : o.imageUrl.value_or("-")));
  auto expected = *reference;
  // A's own image, when its lines have none, is the local offer's thumbnail.
  for (auto& line : expected)
    if (line.starts_with("sklep A ")) line = line.substr(0, line.rfind(' ')) + " ?";
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  for (std::size_t i = 1; i < top.offers.size(); ++i) {
    const auto &a = top.offers[i - 1], &b = top.offers[i];
    EXPECT_TRUE(a.quantity > b.quantity || (a.quantity == b.quantity && a.revenue.amountMinor >= b.revenue.amountMinor))
        << i;
  }
  EXPECT_EQ(top.missingRates, std::vector<std::string>{"XYZ"});
}

struct Regions : DashboardDb {};

TEST_F(Regions, CountriesAndVoivodeshipsFromDeliveryAddresses) {
  auto a = account("allegro", "sklep", 1);
  rates({{"EUR", "4"}});
  const std::string t = "2024-06-02T10:00:00.000Z";
  auto place = [&](std::optional<std::string> country, std::string postal, std::int64_t amount = 100,
                   std::string status = "shipped", std::string currency = "PLN") {
    OrderSpec o{a, t, status, amount, currency, {}, country, postal};
    order(o);
  };
  for (auto postal : {"00-950", "00950", " 00 - 950 "}) place("PL", postal);
  place(" pl ", "08-530");
  place("PL", "08-110", 100, "cancelled");
  for (auto postal : {"79-100", "7", "", "0a-123"}) place("PL", postal);
  place("DE", "10115", 50, "shipped", "EUR");
  place("de", "10115", 50, "shipped", "EUR");
  place("FR", "75001", 900);
  place("DEU", "10115");
  place("", "10115");
  place(std::nullopt, "");

  auto r = ok(with_conn([&](Connection& c) { return query_dashboard_regions(c, kOwner, {"2024-06-01", "2024-06-03", "PLN"}); }));
  EXPECT_EQ(json::write_text(r.countries),
            R"([{"country":"PL","orders":8,"revenue":{"amountMinor":800,"currency":"PLN"}},)"
            R"({"country":"DE","orders":2,"revenue":{"amountMinor":400,"currency":"PLN"}},)"
            R"({"country":"FR","orders":1,"revenue":{"amountMinor":900,"currency":"PLN"}}])");
  ASSERT_EQ(r.voivodeships.size(), 16u);
  EXPECT_EQ(r.voivodeships[static_cast<int>(Voivodeship::Mazowieckie)].orders, 3);
  EXPECT_EQ(r.voivodeships[static_cast<int>(Voivodeship::Mazowieckie)].revenue, pln(300));
  EXPECT_EQ(r.voivodeships[static_cast<int>(Voivodeship::Lubelskie)].orders, 1);
  EXPECT_EQ(json::write_text(r.voivodeships[0]),
            R"({"voivodeship":"dolnoslaskie","orders":0,"revenue":{"amountMinor":0,"currency":"PLN"}})");
  EXPECT_EQ(r.unknownPostalCode, 4);
  EXPECT_EQ(r.withoutAddress, 3);
  EXPECT_TRUE(r.missingRates.empty());
}

struct Today : DashboardDb {
  std::int64_t a = 0;
  void SetUp() override {
    DashboardDb::SetUp();
    a = account("allegro", "sklep", 1);
    rates({{"EUR", "4.2687"}});
  }
  // Monday 3 June 2024, 10:00 local: the window opened on Friday at 16:00.
  records::DashboardToday run() {
    return ok(with_conn([&](Connection& c) {
      return query_dashboard_today(c, kOwner, "PLN", {day("2024-06-03"), hours(10)});
    }));
  }
  void shipment(std::int64_t order_id, std::string created_at, std::string status) {
    with_conn([&](Connection& c) {
      auto r = c.execute(
          "INSERT INTO shipments (owner_id, order_id, mode, carrier, status, created_at) "
          "VALUES (?1, ?2, 'manual', 'dpd', ?3, ?4)",
          {kOwner, order_id, status, created_at});
      EXPECT_TRUE(r.has_value()) << r.error().full_text();
      return 0;
    });
  }
  void customer_return(std::string status) {
    with_conn([&](Connection& c) {
      auto details = R"({"type":"withdrawal","status":")" + status + R"(","customerName":"Jan","handledByPlatform":false})";
      auto r = c.execute(
          "INSERT INTO customer_returns (owner_id, account_id, reported_at, value_minor, currency, details_json) "
          "VALUES (?1, ?2, '2024-06-01T10:00:00.000Z', 100, 'PLN', ?3)",
          {kOwner, a, details});
      EXPECT_TRUE(r.has_value()) << r.error().full_text();
      return 0;
    });
  }
  void pickup(std::string date, std::optional<std::string> from, std::optional<std::string> to, std::int64_t count) {
    with_conn([&](Connection& c) {
      auto r = c.execute(
          "INSERT INTO courier_pickups (owner_id, account_id, service_id, carrier, pickup_date, time_from, time_to, "
          "shipment_count, fee_kind, address_street, address_city, address_country) "
          "VALUES (?1, ?2, 1, 'dpd', ?3, ?4, ?5, ?6, 'free', 'Ulica', 'Miasto', 'PL')",
          {kOwner, a, date, from, to, count});
      EXPECT_TRUE(r.has_value()) << r.error().full_text();
      return 0;
    });
  }
};

TEST_F(Today, FiguresOfTheWindowAndTheEndingOffers) {
  auto first = order({a, "2024-06-01T10:00:00.000Z", "to-ship", 1000, "PLN", {}});
  order({a, "2024-06-02T10:00:00.000Z", "unpaid", 100, "EUR", {}});
  order({a, "2024-06-03T07:00:00.000Z", "to-ship", 50, "XYZ", {}});
  order({a, "2024-06-03T07:30:00.000Z", "cancelled", 999, "PLN", {{"B", 500}}});
  order({a, "2024-05-31T13:59:59.000Z", "to-ship", 10, "PLN", {}});  // just before the window
  order({a, "2024-05-20T10:00:00.000Z", "shipped", 10, "PLN", {{"B", 90}, {"C", 90}}});
  auto a_id = offer(a, "A", 3);
  auto b_id = offer(a, "B", 20);
  offer(a, "C", 22);
  offer(a, "D", 1, "active", std::nullopt, /*in_job=*/true);
  offer(a, "E", 0, "sold-out");
  shipment(first, "2024-06-01T12:00:00.000Z", "sent");
  shipment(first, "2024-06-01T12:00:00.000Z", "cancelled");
  shipment(first, "2024-05-30T12:00:00.000Z", "sent");
  // Every status of the schema: the four open ones are to handle.
  for (const char* status : {"reported", "received", "assessing", "approved", "rejected", "completed"})
    customer_return(status);
  pickup("2024-06-03", "08:00", "09:00", 1);
  pickup("2024-06-03", "14:00", "16:00", 9);

  auto t = run();
  EXPECT_EQ(t.now, "2024-06-03T08:00:00.000Z");
  EXPECT_EQ(t.shift.since, "2024-05-31T14:00:00.000Z");
  EXPECT_EQ(t.newOrders, 3);
  EXPECT_EQ(t.newRevenue, pln(1427));
  EXPECT_EQ(t.missingRates, std::vector<std::string>{"XYZ"});
  EXPECT_EQ(t.toShip, 3);
  EXPECT_EQ(t.toShipOverdue, 1);
  EXPECT_EQ(t.unpaid, 1);
  EXPECT_EQ(t.shippedSince, 1);
  EXPECT_EQ(t.returnsToHandle, 4);
  EXPECT_EQ(t.soldOutOffers, 1);
  ASSERT_EQ(t.endingOffers.size(), 2u);
  EXPECT_EQ(json::write_text(t.endingOffers[0]),
            R"({"offerId":)" + std::to_string(b_id) +
                R"(,"title":"Oferta B","thumbnailUrl":null,"platform":"allegro","account":"sklep","quantity":20,"sold30d":90,"daysLeft":6})");
  EXPECT_EQ(t.endingOffers[1].offerId, a_id);
  EXPECT_EQ(t.endingOffers[1].daysLeft, std::nullopt);
  EXPECT_EQ(t.endingOffersCount, 2);
  ASSERT_TRUE(t.nextPickup.has_value());
  EXPECT_EQ(json::write_text(*t.nextPickup),
            R"({"date":"2024-06-03","timeFrom":"14:00","timeTo":"16:00","carrier":"dpd","shipmentCount":9})");

  for (int i = 0; i < 10; ++i) offer(a, "F" + std::to_string(i), 1);
  auto more = run();
  EXPECT_EQ(more.endingOffers.size(), 8u);
  EXPECT_EQ(more.endingOffersCount, 12);
  EXPECT_EQ(more.endingOffers[0].offerId, b_id);  // offers with daysLeft first, then by stock and id
  EXPECT_EQ(more.endingOffers[1].quantity, 1);
}

// Many offers of two accounts with sales of the last weeks: the ending list
// and its count are those of the ending offers chosen in one statement over
// the offers and the 30 days' lines.
TEST_F(Today, EndingOffersAreThoseOfTheStatementOverTheOffersAndTheirSales) {
  auto b = account("erli", "drugi", 2);
  std::uint32_t seed = 777;
  auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const char* kStatuses[] = {"active", "active", "active", "sold-out", "ended"};
  for (int i = 0; i < 40; ++i)
    offer(i % 2 ? a : b, fmt::format("O{}", i / 2), next(30), kStatuses[next(5)], std::nullopt, next(8) == 0);
  for (int n = 0; n < 120; ++n) {
    std::vector<ItemSpec> lines;
    const auto count = 1 + next(3);
    for (std::uint32_t l = 0; l < count; ++l) lines.emplace_back(fmt::format("O{}", next(24)), 1 + next(12));
    // Days 20 April to 2 June: a part before the 30 days.
    order({next(2) ? a : b, fmt::format("2024-{}T{:02}:15:00.000Z", n % 2 ? fmt::format("05-{:02}", 1 + next(31))
                                                                             : fmt::format("04-{:02}", 20 + next(10)),
                                          next(24)),
           next(5) ? "shipped" : "cancelled", 100, "PLN", lines});
  }
  auto t = run();
  auto reference = with_conn([&](Connection& c) {
    return query_row_list(
        c,
        "WITH sold AS (SELECT o.account_id AS account_id, i.offer_id AS offer_id, SUM(i.quantity) AS sold30d "
        "  FROM orders o JOIN order_items i ON i.order_id = o.id"
        "  WHERE o.owner_id = ?1 AND o.ordered_at >= ?2 AND o.status <> 'cancelled' GROUP BY 1, 2),"
        "ending AS (SELECT f.id AS id, (SELECT s.sold30d FROM sold s WHERE s.account_id = f.account_id"
        "  AND s.offer_id = f.external_id) AS sold30d, f.quantity AS quantity FROM offers f"
        "  WHERE f.owner_id = ?1 AND f.status = 'active' AND f.job_id IS NULL)"
        "SELECT e.id, e.quantity, coalesce(e.sold30d, 0), e.quantity * 30 / e.sold30d AS days_left, a.account,"
        "  count(*) OVER () FROM ending e JOIN offers f ON f.id = e.id JOIN accounts a ON a.id = f.account_id"
        "  WHERE e.quantity <= 5 OR e.quantity * 30 <= 7 * e.sold30d"
        "  ORDER BY days_left IS NULL, days_left, e.quantity, e.id LIMIT 8",
        {kOwner, std::string("2024-05-04T08:00:00.000Z")}, [](const Row& r) -> Result<std::string> {
          return fmt::format("{} {} {} {} {} {}", r.column_i64(0).value_or(-1), r.column_i64(1).value_or(-1),
                             r.column_i64(2).value_or(-1),
                             r.column_optional_i64(3).value_or(-1).transform([](auto v) { return std::to_string(v); })
                                 .value_or("-"),
                             r.column_text(4).value_or("?"), r.column_i64(5).value_or(-1));
        });
  });
  ASSERT_TRUE(reference.has_value());
  ASSERT_FALSE(reference->empty());
  std::vector<std::string> listed;
  for (const auto& o : t.endingOffers)
    listed.push_back(fmt::format("{} {} {} {} {} {}", o.offerId, o.quantity, o.sold30d,
                                 o.daysLeft ? std::to_string(*o.daysLeft) : "-", o.account, t.endingOffersCount));
  EXPECT_EQ(listed, *reference);
}

TEST_F(Today, QuietDayHasZerosAndNoPickup) {
  auto t = run();
  EXPECT_EQ(json::write_text(t),
            R"({"now":"2024-06-03T08:00:00.000Z","currency":"PLN","shift":{"state":"working",)"
            R"("todayStart":"2024-06-03T06:00:00.000Z","todayEnd":"2024-06-03T14:00:00.000Z",)"
            R"("since":"2024-05-31T14:00:00.000Z","nextStart":"2024-06-04T06:00:00.000Z"},"newOrders":0,)"
            R"("newRevenue":{"amountMinor":0,"currency":"PLN"},"toShip":0,"toShipOverdue":0,"unpaid":0,)"
            R"("shippedSince":0,"returnsToHandle":0,"endingOffersCount":0,"endingOffers":[],"soldOutOffers":0,)"
            R"("nextPickup":null,"missingRates":[]})");
}

struct Settings : DashboardDb {
  testing::CapturedLines captured;
  void store_text(std::string_view text) {
    with_conn([&](Connection& c) {
      auto r = c.execute(
          "INSERT INTO owner_settings (owner_id, key, value) VALUES (?1, 'dashboard_settings', ?2) "
          "ON CONFLICT(owner_id, key) DO UPDATE SET value = excluded.value",
          {kOwner, text});
      EXPECT_TRUE(r.has_value());
      return 0;
    });
  }
  records::DashboardSettings load() {
    return ok(with_conn([&](Connection& c) { return load_dashboard_settings(c, kOwner); }));
  }
};

TEST_F(Settings, StoredTextRoundTripsAndBadTextGivesTheDefaults) {
  EXPECT_EQ(load(), default_dashboard_settings());
  EXPECT_TRUE(captured.take().empty());

  auto s = default_dashboard_settings();
  s.displayCurrency = "EUR";
  s.monthlyRevenueGoal = Money{5000, "PLN"};
  ASSERT_TRUE(with_conn([&](Connection& c) { return store_dashboard_settings(c, kOwner, s); }).has_value());
  EXPECT_EQ(load(), s);
  auto stored = with_conn([&](Connection& c) {
    return testing::text_scalar(c, "SELECT value FROM owner_settings WHERE key = 'dashboard_settings'");
  });
  EXPECT_TRUE(stored.starts_with(R"({"workHours":[{"weekday":1,"enabled":true,"start":"08:00","end":"16:00"},)"));
  EXPECT_TRUE(stored.ends_with(R"("lowStockThreshold":5,"displayCurrency":"EUR","monthlyRevenueGoal":{"amountMinor":5000,"currency":"PLN"}})"));

  struct Case {
    std::string text;
    std::string line_start;
  };
  auto valid = json::write_text(default_dashboard_settings());
  auto usd_lower = valid;
  usd_lower.replace(usd_lower.find("\"PLN\""), 5, "\"usd\"");
  const Case cases[] = {
      {"", "[dashboard] zapisane ustawienia nie wczytują się ("},
      {R"({"lowStockThreshold":5,"lowStockThreshold":6})", "[dashboard] zapisane ustawienia nie wczytują się ("},
      {valid + " x", "[dashboard] zapisane ustawienia nie wczytują się ("},
      {usd_lower, "[dashboard] zapisane ustawienia są niepoprawne, używam domyślnych"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    store_text(c.text);
    EXPECT_EQ(load(), default_dashboard_settings());
    auto lines = captured.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(c.line_start)) << lines[0];
    // The row stays as it was.
    EXPECT_EQ(with_conn([&](Connection& conn) {
                return testing::text_scalar(conn, "SELECT value FROM owner_settings WHERE key = 'dashboard_settings'");
              }),
              c.text);
  }
}

TEST_F(DashboardDb, ExchangeRatesAreReplacedWholeOrNotAtAll) {
  StoredRates first{"100/A/NBP/2024", "2024-05-24", "2024-05-24T10:00:00.000Z", {{"EUR", "4.2"}, {"USD", "3.9"}}};
  ASSERT_TRUE(with_conn([&](Connection& c) { return replace_exchange_rates(c, first); }).has_value());
  EXPECT_EQ(ok(with_conn([](Connection& c) { return load_exchange_rates(c); })), std::optional<StoredRates>(first));

  StoredRates broken{"101/A/NBP/2024", "2024-05-27", "2024-05-27T10:00:00.000Z", {{"CHF", "4.4"}, {"EURO", "4.3"}}};
  auto r = with_conn([&](Connection& c) { return replace_exchange_rates(c, broken); });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "zapis kursu EURO");
  EXPECT_EQ(ok(with_conn([](Connection& c) { return load_exchange_rates(c); })), std::optional<StoredRates>(first));
  EXPECT_FALSE(with_conn([](Connection& c) { return c.in_transaction(); }));
}

// Every statement the figure queries run reads its tables through an index.
TEST_F(Sales, EveryStatementSearchesAnIndex) {
  offer(a1, "x", 2);
  std::vector<std::string> statements;
  auto trace = [](unsigned, void* ctx, void* p, void*) -> int {
    auto* stmt = static_cast<sqlite3_stmt*>(p);
    if (char* sql = sqlite3_expanded_sql(stmt)) {
      static_cast<std::vector<std::string>*>(ctx)->push_back(sql);
      sqlite3_free(sql);
    }
    return 0;
  };
  with_conn([&](Connection& c) {
    sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, trace, &statements);
    // Only the statements they run matter here; each must still succeed.
    EXPECT_TRUE(query_dashboard_today(c, kOwner, "PLN", {day("2024-06-03"), hours(10)}).has_value());
    EXPECT_TRUE(query_dashboard_sales(c, kOwner, {"2024-01-01", "2025-12-31", "PLN"}).has_value());
    EXPECT_TRUE(query_dashboard_monthly(c, kOwner, {24, "PLN"}, day("2024-06-15")).has_value());
    EXPECT_TRUE(query_dashboard_order_hours(c, kOwner, {"2024-01-01", "2025-12-31"}).has_value());
    EXPECT_TRUE(query_dashboard_top_offers(c, kOwner, {50, records::DashboardRangeParams{"2024-01-01", "2025-12-31", "PLN"}})
                    .has_value());
    EXPECT_TRUE(query_dashboard_regions(c, kOwner, {"2024-01-01", "2025-12-31", "PLN"}).has_value());
    sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
    return 0;
  });
  ASSERT_GE(statements.size(), 20u);
  const std::vector<std::string> tables = {"o", "i", "f", "a", "d", "orders", "order_items", "offers", "accounts",
                                           "shipments", "customer_returns", "courier_pickups", "owner_settings"};
  for (const auto& sql : statements) {
    if (sql.starts_with("SELECT currency, mid")) continue;  // the few rates are read whole
    auto plan = with_conn([&](Connection& c) {
      std::string out;
      auto rows = query_row_list(c, "EXPLAIN QUERY PLAN " + sql, {}, [](const Row& r) { return r.column_text(3); });
      EXPECT_TRUE(rows.has_value()) << sql;
      if (rows)
        for (auto& line : *rows) out += line + "\n";
      return out;
    });
    for (const auto& t : tables) {
      auto scan = "SCAN " + t + "\n";
      auto scan_index = "SCAN " + t + " USING";
      EXPECT_EQ(plan.find(scan), std::string::npos) << sql << "\n" << plan;
      EXPECT_EQ(plan.find(scan_index), std::string::npos) << sql << "\n" << plan;
    }
    if (sql.find("ordered_at >=") != std::string::npos && sql.find("ordered_at <") != std::string::npos) {
      EXPECT_NE(plan.find("ordered_at>? AND ordered_at<?"), std::string::npos) << sql << "\n" << plan;
    }
  }
}

}  // namespace
}  // namespace vestrano::db::dashboard

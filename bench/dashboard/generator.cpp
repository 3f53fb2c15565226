/*
 * Fills a database with a made-up shop whose dates are laid out backwards from the spec's `now`.
 * The steps feed one another: account ids go into the offers, orders take their account and prices
 * from the offers, and shipments are selected from the orders already stored. One random engine,
 * seeded from the spec, makes the random choices in sequence, so a draw added or removed anywhere
 * changes the data generated after it. Everything is written in a single transaction, and the
 * first failed statement returns its error before the commit at the end.
 */
#include "dashboard/generator.hpp"

#include <array>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/repository/dashboard/dashboard_time.hpp"
#include "db/sqlite.hpp"

namespace vestrano::bench {

namespace {
using namespace std::chrono;

// The shares of a table are meant to add up to 1, as pick_share walks through them with a number
// below 1.
struct Currency {
  const char* code;
  double share;
  double per_pln;  // rough amount of the currency per złoty, for realistic prices
};
// per_pln is roughly the inverse of the rate stored further down: 0.2345 euro per złoty here,
// 4.2654 złoty per euro there. Changing one without the other makes converted totals drift from
// the złoty prices.
constexpr std::array<Currency, 5> kCurrencies{{
    {"PLN", 0.82, 1.0}, {"EUR", 0.10, 0.2345}, {"CZK", 0.04, 5.80}, {"HUF", 0.02, 91.3}, {"USD", 0.02, 0.254}}};

struct Country {
  const char* code;
  double share;
};
constexpr std::array<Country, 8> kCountries{{
    {"PL", 0.86}, {"DE", 0.04}, {"CZ", 0.03}, {"SK", 0.02}, {"LT", 0.015}, {"FR", 0.01}, {"UA", 0.01}, {"NL", 0.015}}};

constexpr std::array<const char*, 12> kNouns{"Kubek", "Talerz", "Miska", "Wazon", "Dzbanek", "Świecznik",
                                             "Lampka", "Koc", "Poduszka", "Ramka", "Zegar", "Doniczka"};
constexpr std::array<const char*, 10> kAdjectives{"gliniany", "lniany", "ręcznie malowany", "szklany", "dębowy",
                                                  "ceramiczny", "wełniany", "rustykalny", "skandynawski", "złoty"};
constexpr std::array<const char*, 10> kCities{"Warszawa", "Kraków", "Łódź", "Wrocław", "Poznań",
                                              "Gdańsk", "Szczecin", "Lublin", "Białystok", "Katowice"};
// Indexed by account number, but account 0 takes its platform from the spec, so the first entry is
// not reached before account 5. Five accounts use the last four entries.
constexpr std::array<const char*, 5> kPlatforms{"allegro", "erli", "allegro", "inpost_merchant", "erli"};

// Orders per hour of the day, evening-heavy.
constexpr std::array<double, 24> kHourWeights{0.3, 0.2, 0.1, 0.1, 0.1, 0.2, 0.5, 1.0, 1.6, 2.0, 2.2, 2.3,
                                              2.4, 2.3, 2.2, 2.2, 2.4, 2.7, 3.0, 3.4, 3.6, 3.2, 2.2, 1.0};

template <class T, std::size_t N>
std::size_t pick_share(std::mt19937& rng, const std::array<T, N>& items) {
  // Takes the shares off a random number until nothing is left of it. With the currencies, 0.85
  // less 0.82 leaves 0.03, and less 0.10 falls below zero, so EUR is picked.
  double r = std::uniform_real_distribution<double>(0, 1)(rng);
  for (std::size_t i = 0; i < N; ++i) {
    r -= items[i].share;
    if (r <= 0) return i;
  }
  // Reached only if rounding leaves a tiny rest after the last share; the first entry, the most
  // common in both tables, then takes it.
  return 0;
}

// Drops the number and keeps the outcome, for statements whose error is returned as a Status.
Status check(Result<std::int64_t> r) {
  if (!r) return fail(std::move(r.error()));
  return {};
}

// One write through the connection's statement cache.
Result<std::int64_t> run(db::Connection& conn, std::string_view sql, std::initializer_list<db::Param> params) {
  // The same few statements run hundreds of thousands of times, so they are compiled once and
  // taken from the cache after that.
  auto stmt = conn.prepare(sql, db::Caching::Cached);
  if (!stmt) return fail(std::move(stmt.error()));
  if (auto bound = stmt->bind(std::span<const db::Param>(params.begin(), params.size())); !bound)
    return fail(std::move(bound.error()));
  auto step = stmt->step();
  // Reset before the result is looked at, so that the cached statement is ready for the next bind
  // whether the step worked or failed.
  stmt->reset();
  if (!step) return fail(std::move(step.error()));
  // A fixed value, not a count of rows: callers look only at success or failure.
  return 1;
}
}  // namespace

// Needs at least one account, and at least one offer when there are orders: the code below takes
// remainders by the number of accounts and indexes up to the number of offers minus one.
Status generate_history(db::Connection& conn, const HistorySpec& spec) {
  using db::Caching;
  std::mt19937 rng(spec.seed);
  // An immediate transaction takes SQLite's write lock at the start, not at the first insert. One
  // commit for all rows also spares a sync to disk for each of them.
  auto tx = db::ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  if (auto ok = check(conn.execute("INSERT OR IGNORE INTO vestrano_accounts (id) VALUES (?1)", {spec.owner})); !ok)
    return ok;

  // Accounts: the first one is the vendor server's integration.
  std::vector<std::int64_t> accounts;
  for (int a = 0; a < spec.accounts; ++a) {
    auto integration = spec.first_integration_id + a;
    std::string platform = a == 0 ? spec.first_platform : kPlatforms[a % kPlatforms.size()];
    std::string name = a == 0 ? spec.first_account : fmt::format("sklep-{}", a + 1);
    auto inserted = conn.execute(
        "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(owner_id, integration_id) DO NOTHING",
        {spec.owner, integration, platform, name});
    if (!inserted) return fail(std::move(inserted.error()));
    // Looked up instead of using the last inserted row id: when the account exists already, the
    // insert does nothing and that id would belong to some earlier row.
    auto id = db::query_one_row(conn, "SELECT id FROM accounts WHERE owner_id = ?1 AND integration_id = ?2",
                                {spec.owner, integration}, [](const db::Row& r) { return r.column_i64(0); });
    if (!id) return fail(std::move(id.error()));
    accounts.push_back(*id);
  }

  // Offers: a title, a price in złoty, stock and a status.
  struct OfferInfo {
    std::int64_t account;
    std::string external_id;
    std::string title;
    // Held in grosze, as it goes unchanged into price_minor. The median of the distribution is
    // exp(8.4), about 4447, or 44.47 złoty.
    std::int64_t price_pln;
  };
  // The order lines below keep pointers into this vector, so nothing may be added to it once the
  // orders are being made.
  std::vector<OfferInfo> offers;
  offers.reserve(static_cast<std::size_t>(spec.offers));
  for (int i = 0; i < spec.offers; ++i) {
    // Offers go round the accounts in turn, so each account gets an equal number, give or take
    // one.
    OfferInfo o{accounts[static_cast<std::size_t>(i) % accounts.size()], fmt::format("{}", 7'000'000'000LL + i),
                fmt::format("{} {} nr {}", kNouns[rng() % kNouns.size()], kAdjectives[rng() % kAdjectives.size()],
                            i + 1),
                static_cast<std::int64_t>(std::lognormal_distribution<double>(8.4, 0.7)(rng))};
    int roll = static_cast<int>(rng() % 100);
    // Out of 100 rolls, 86 are active, 7 sold out, 4 ended and 3 on hold.
    std::string status = roll < 86 ? "active" : roll < 93 ? "sold-out" : roll < 97 ? "ended" : "on-hold";
    // The same roll decides the stock: a multiple of 7, such as 14, gives a low one of 0 to 5,
    // other rolls 5 to 124. Sold-out offers have none.
    std::int64_t quantity = status == "sold-out" ? 0 : (roll % 7 == 0 ? rng() % 6 : 5 + rng() % 120);
    auto inserted = run(conn, 
        "INSERT INTO offers (owner_id, account_id, external_id, title, sku, thumbnail_url, status, price_minor, "
        "quantity) VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6, ?7, ?8)",
        {spec.owner, o.account, o.external_id, o.title, fmt::format("SKU-{}", i + 1), status, o.price_pln, quantity});
    if (!inserted) return fail(std::move(inserted.error()));
    // Moved only after the insert above has read its strings.
    offers.push_back(std::move(o));
  }

  // Orders: more of them lately (a growing shop), evening-heavy hours.
  const auto span_seconds = static_cast<double>(spec.years) * 365.25 * 86400.0;
  // The weights are relative and need no fixed sum; the index drawn is the hour. Hour 20 at 3.6
  // comes up 36 times as often as hour 3 at 0.1.
  std::discrete_distribution<int> hour_of_day(kHourWeights.begin(), kHourWeights.end());
  // Every order has one line to begin with and the rest are scattered at random: 150,000 lines
  // over 100,000 orders leave 50,000 to hand out. If the spec asks for fewer lines than orders,
  // each order still keeps its one.
  const int extra_lines = std::max(0, spec.lines - spec.orders);
  std::vector<int> lines_per_order(static_cast<std::size_t>(spec.orders), 1);
  for (int i = 0; i < extra_lines; ++i) ++lines_per_order[rng() % lines_per_order.size()];
  // Popular offers sell more: a skewed pick.
  auto pick_offer = [&]() -> const OfferInfo& {
    // Cubing pulls the number towards zero and so to the front of the list: 0.5 becomes 0.125, so
    // with 10,000 offers half of the picks fall on the first 1,250.
    double u = std::uniform_real_distribution<double>(0, 1)(rng);
    auto index = static_cast<std::size_t>(u * u * u * static_cast<double>(offers.size()));
    // The upper bound keeps the index inside the list should rounding bring the product up to its
    // size.
    return offers[std::min(index, offers.size() - 1)];
  };
  for (int i = 0; i < spec.orders; ++i) {
    // sqrt skews towards recent days.
    double age = (1.0 - std::sqrt(std::uniform_real_distribution<double>(0, 1)(rng))) * span_seconds;
    // Cut down to the start of a UTC day, because the time of day is drawn separately from the
    // hour weights.
    auto day_start = floor<days>(spec.now - seconds(static_cast<std::int64_t>(age)) - hours(2));
    auto at = UtcTime(day_start) + hours(hour_of_day(rng)) + minutes(rng() % 60) + seconds(rng() % 60);
    // An order placed today can draw an hour still to come. It is moved to between 1 and 600
    // minutes before now, so that no order lies in the future.
    if (at > spec.now - minutes(1)) at = spec.now - minutes(1 + rng() % 600);
    auto currency = kCurrencies[pick_share(rng, kCurrencies)];
    // Orders younger than three days are mostly still in progress: 55% to ship, 15% unpaid, 25%
    // shipped, 5% cancelled. Older ones are 90% shipped, 2% to ship and 8% cancelled, and never
    // unpaid.
    bool recent = spec.now - at < hours(72);
    int s = static_cast<int>(rng() % 100);
    std::string status = recent ? (s < 55 ? "to-ship" : s < 70 ? "unpaid" : s < 95 ? "shipped" : "cancelled")
                                : (s < 90 ? "shipped" : s < 92 ? "to-ship" : "cancelled");
    const auto& first_offer = pick_offer();
    std::int64_t account = first_offer.account;
    struct Line {
      const OfferInfo* offer;
      std::int64_t quantity;
      std::int64_t unit;
    };
    std::vector<Line> order_lines;
    std::int64_t total = 0;
    for (int l = 0; l < lines_per_order[static_cast<std::size_t>(i)]; ++l) {
      const OfferInfo& offer = l == 0 ? first_offer : pick_offer();
      // Nine lines in ten have a single piece, the others one to four.
      std::int64_t quantity = 1 + (rng() % 10 == 0 ? rng() % 4 : 0);
      // Converted and cut to whole minor units per piece: 4447 grosze at 0.2345 become 1042, or
      // 10.42 euro.
      auto unit = static_cast<std::int64_t>(static_cast<double>(offer.price_pln) * currency.per_pln);
      order_lines.push_back({&offer, quantity, unit});
      // Summed from the unit prices after rounding, so the order's amount equals the sum of its
      // stored lines exactly.
      total += unit * quantity;
    }
    auto inserted = run(conn, 
        "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name, "
        "customer_city, amount_minor, currency, has_payment) VALUES (?1, ?2, ?3, ?4, ?5, 'InPost', ?6, ?7, ?8, ?9, ?10)",
        {spec.owner, account, fmt::format("G-{}", i + 1), format_db_time(at), status,
         fmt::format("Klient {}", rng() % 50'000), kCities[rng() % kCities.size()], total, currency.code,
         status != "unpaid"});
    if (!inserted) return fail(std::move(inserted.error()));
    // Read before the lines are inserted, since each of those inserts replaces the connection's
    // last row id.
    auto order_id = conn.last_insert_rowid();
    for (const auto& line : order_lines) {
      auto item = run(conn, 
          "INSERT INTO order_items (order_id, offer_id, offer_name, quantity, unit_price_minor, sku) "
          "VALUES (?1, ?2, ?3, ?4, ?5, NULL)",
          {order_id, line.offer->external_id, line.offer->title, line.quantity, line.unit});
      if (!item) return fail(std::move(item.error()));
    }
    auto country = kCountries[pick_share(rng, kCountries)].code;
    // The country is a C string, so it is wrapped in std::string to compare the text and not the
    // pointers. Polish codes are padded, 7 and 42 giving 07-042; other countries get five digits.
    auto postal = std::string(country) == "PL" ? fmt::format("{:02}-{:03}", rng() % 100, rng() % 1000)
                                               : fmt::format("{:05}", rng() % 100000);
    auto details = run(conn, 
        "INSERT INTO order_details (order_id, owner_id, delivery_method, delivery_name, delivery_street, "
        "delivery_postal_code, delivery_city, delivery_country, payment_status, payment_method) "
        "VALUES (?1, ?2, 'Kurier InPost', 'Klient', 'Ulica 1', ?3, 'Miasto', ?4, ?5, 'online')",
        {order_id, spec.owner, postal, country, status == "unpaid" ? "unpaid" : "paid"});
    if (!details) return fail(std::move(details.error()));
  }

  // Table A rates for the five currencies (and the other dashboard ones).
  const std::array<std::pair<const char*, const char*>, 10> rates{{{"EUR", "4.2654"}, {"USD", "3.9367"},
                                                                   {"CZK", "0.1723"}, {"HUF", "0.010958"},
                                                                   {"GBP", "5.0056"}, {"CHF", "4.3004"},
                                                                   {"SEK", "0.3673"}, {"DKK", "0.5718"},
                                                                   {"NOK", "0.3706"}, {"RON", "0.8571"}}};
  // Cleared first, so that the table ends up with just the ten rates below and the figures don't
  // depend on what was there before.
  if (auto ok = check(conn.execute("DELETE FROM exchange_rates")); !ok) return ok;
  for (const auto& [code, mid] : rates) {
    auto r = conn.execute(
        "INSERT INTO exchange_rates (currency, mid, table_no, effective_date, fetched_at) "
        "VALUES (?1, ?2, '100/A/NBP/2024', '2024-05-24', '2000-01-01T00:00:00.000Z')",
        {code, mid});
    if (!r) return fail(std::move(r.error()));
  }

  // Shipments of the recent orders, a few open returns and a pickup today.
  auto shipped = conn.execute(
      "INSERT INTO shipments (owner_id, order_id, mode, carrier, status, created_at) "
      "SELECT owner_id, id, 'manual', 'inpost', 'sent', ordered_at FROM orders "
      "WHERE owner_id = ?1 AND status = 'shipped' AND ordered_at >= ?2",
      {spec.owner, format_db_time(spec.now - hours(96))});
  if (!shipped) return fail(std::move(shipped.error()));
  // Reported 30, 60, 90 and 120 hours before now; the first three stay open and the oldest is
  // completed. In the raw string fmt reads doubled braces as literal ones, so the status is the
  // one value filled in.
  for (int r = 0; r < 4; ++r) {
    // A whole return document: the returns screens read every stored return.
    auto details = fmt::format(
        R"({{"returnId":"","parcels":[],"type":"withdrawal","customerName":"Klient","channel":{{"platform":"allegro",)"
        R"("account":""}},"items":[],"handledByPlatform":false,"capabilities":{{"refundViaApi":false,)"
        R"("rejectViaApi":false,"rejectionReasons":[]}},"status":"{}"}})",
        r < 3 ? "reported" : "completed");
    auto inserted = conn.execute(
        "INSERT INTO customer_returns (owner_id, account_id, reported_at, value_minor, currency, details_json) "
        "VALUES (?1, ?2, ?3, 4999, 'PLN', ?4)",
        {spec.owner, accounts[0], format_db_time(spec.now - hours(30 * (r + 1))), details});
    if (!inserted) return fail(std::move(inserted.error()));
  }
  // The local date of the spec's `now`, not of the system clock, so the pickup falls on the day
  // the rest of the history ends.
  auto today = db::dashboard::format_date(db::dashboard::to_local(spec.now).date);
  auto pickup = conn.execute(
      "INSERT INTO courier_pickups (owner_id, account_id, service_id, carrier, pickup_date, time_from, time_to, "
      "shipment_count, fee_kind, address_street, address_city, address_country) "
      "VALUES (?1, ?2, 1, 'inpost', ?3, '14:00', '16:00', 9, 'free', 'Magazynowa 5', 'Łódź', 'PL')",
      {spec.owner, accounts[0], today});
  if (!pickup) return fail(std::move(pickup.error()));
  return tx->commit();
}

}  // namespace vestrano::bench

// The "today" panel: the shift window of the work hours and the figures of
// the window that the end of the previous work day opens.
#include <algorithm>
#include <chrono>
#include <map>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/helpers/dashboard_settings.hpp"
#include "db/repository/dashboard/conversion.hpp"
#include "db/repository/dashboard/queries.hpp"
#include "db/repository/dashboard/query_support.hpp"
#include "db/repository/offers/offer_counts.hpp"
#include "db/repository/shipping/next_courier_pickup.hpp"

namespace vestrano::db::dashboard {

namespace {
using namespace std::chrono;
using records::DashboardShiftState;

constexpr std::int64_t kEndingListLimit = 8;
constexpr std::int64_t kEndingDays = 7;

std::string utc_text(LocalDateTime t) { return format_db_time(local_to_utc(t)); }

// The offers about to run out: active ones outside listing jobs whose stock
// is at most the low-stock threshold or lasts at most a week at the rate of
// the last 30 days' sales. The sales come from one pass over those orders'
// lines, summed here per account and offer (a sort of every line in SQL
// took most of the panel's time); the offers' stock from one read of the
// active offers; the names of the eight listed ones last.
Status ending_offers(Connection& conn, std::int64_t owner, const std::string& sold_from, std::int64_t threshold,
                     records::DashboardToday& out) {
  using detail::for_each_row;
  constexpr std::string_view kOperation = "oferty kończące się";
  std::unordered_map<std::pair<std::int64_t, std::string>, std::int64_t, detail::AccountOfferHash> sold;
  std::pair<std::int64_t, std::string> key;
  auto lines = for_each_row(
      conn,
      "SELECT o.account_id, i.offer_id, i.quantity FROM orders o INDEXED BY idx_orders_date "
      "CROSS JOIN order_items i ON i.order_id = o.id "
      "WHERE o.owner_id = ?1 AND o.ordered_at >= ?2 AND o.status <> 'cancelled'",
      {owner, sold_from}, kOperation, [&](const Row& r) -> Status {
        std::int64_t quantity = 0;
        if (auto ok = read_columns(r, key.first, key.second, quantity); !ok) return ok;
        auto& units = sold[key];
        if (__builtin_add_overflow(units, quantity, &units)) return fail(AppError::fixed("integer overflow"));
        return {};
      });
  if (!lines) return lines;

  auto accounts = detail::owner_accounts<std::pair<std::string, std::string>>(
      conn, owner, kOperation, [](std::string platform, std::string account) {
        return std::pair{std::move(platform), std::move(account)};
      });
  if (!accounts) return fail(std::move(accounts.error()));

  struct Ending {
    std::int64_t id = 0, account_id = 0, quantity = 0;
    std::optional<std::int64_t> sold30d;
    std::optional<std::int64_t> days_left;
  };
  std::vector<Ending> ending;
  auto offers = for_each_row(
      conn,
      "SELECT f.id, f.account_id, f.external_id, f.quantity FROM offers f "
      "WHERE f.owner_id = ?1 AND f.status = 'active' AND f.job_id IS NULL",
      {owner}, kOperation, [&](const Row& r) -> Status {
        Ending e;
        std::optional<std::string> external_id;
        if (auto ok = read_columns(r, e.id, e.account_id, external_id, e.quantity); !ok) return ok;
        if (!accounts->contains(e.account_id)) return {};
        if (external_id) {
          key.first = e.account_id;
          key.second = std::move(*external_id);
          if (auto it = sold.find(key); it != sold.end()) e.sold30d = it->second;
        }
        const bool low = e.quantity <= threshold;
        const bool fast = e.sold30d && Int128(e.quantity) * 30 <= Int128(kEndingDays) * *e.sold30d;
        if (!low && !fast) return {};
        if (e.sold30d && *e.sold30d > 0) e.days_left = e.quantity * 30 / *e.sold30d;
        ending.push_back(e);
        return {};
      });
  if (!offers) return offers;
  std::sort(ending.begin(), ending.end(), [](const Ending& a, const Ending& b) {
    return std::tuple(!a.days_left.has_value(), a.days_left.value_or(0), a.quantity, a.id) <
           std::tuple(!b.days_left.has_value(), b.days_left.value_or(0), b.quantity, b.id);
  });
  out.endingOffersCount = static_cast<std::int64_t>(ending.size());
  if (ending.size() > static_cast<std::size_t>(kEndingListLimit)) ending.resize(kEndingListLimit);

  std::vector<std::int64_t> ids;
  for (const auto& e : ending) ids.push_back(e.id);
  std::map<std::int64_t, std::pair<std::string, std::optional<std::string>>> names;
  if (!ids.empty()) {
    const std::string listed = json::write_text(ids);
    auto read = for_each_row(
        conn, "SELECT id, title, thumbnail_url FROM offers WHERE id IN (SELECT value FROM json_each(?1))",
        {std::string_view(listed)}, kOperation, [&](const Row& r) -> Status {
          std::int64_t id = 0;
          std::pair<std::string, std::optional<std::string>> name;
          if (auto ok = read_columns(r, id, name.first, name.second); !ok) return ok;
          names.emplace(id, std::move(name));
          return {};
        });
    if (!read) return read;
  }
  for (const auto& e : ending) {
    records::EndingOffer offer;
    offer.offerId = e.id;
    if (auto it = names.find(e.id); it != names.end()) {
      offer.title = it->second.first;
      offer.thumbnailUrl = it->second.second;
    }
    const auto& account = accounts->at(e.account_id);
    offer.platform = account.first;
    offer.account = account.second;
    offer.quantity = e.quantity;
    offer.sold30d = e.sold30d.value_or(0);
    offer.daysLeft = e.days_left;
    out.endingOffers.push_back(std::move(offer));
  }
  return {};
}
}  // namespace

std::optional<std::pair<LocalDateTime, LocalDateTime>> work_day_hours(const std::vector<records::WorkDay>& hours,
                                                                      Days today, int k) {
  Days day = today + days(k);
  unsigned weekday = iso_weekday(day);
  for (const auto& entry : hours) {
    if (!entry.enabled || entry.weekday != weekday) continue;
    auto start = work_time_seconds(entry.start), end = work_time_seconds(entry.end);
    if (!start || !end) return std::nullopt;
    return std::pair{LocalDateTime{day, seconds(*start)}, LocalDateTime{day, seconds(*end)}};
  }
  return std::nullopt;
}

ShiftWindow shift_window(const std::vector<records::WorkDay>& hours, LocalDateTime now) {
  const Days today = now.date;
  const LocalDateTime midnight{today, {}};
  ShiftWindow w;
  w.since = midnight;
  std::optional<int> k0;
  for (int k = 0; k <= 6 && !k0; ++k)
    if (work_day_hours(hours, today, k)) k0 = k;
  if (!k0) return w;  // no work day in the week: a day off since midnight

  for (int j = 1; j <= 7; ++j) {
    if (auto previous = work_day_hours(hours, today, *k0 - j)) {
      w.since = previous->second;
      break;
    }
  }
  auto time_of_day = floor<seconds>(now.time);
  auto todays = work_day_hours(hours, today, 0);
  if (todays) {
    auto start = todays->first.time, end = todays->second.time;
    w.state = time_of_day < start ? DashboardShiftState::BeforeShift
              : time_of_day < end ? DashboardShiftState::Working
                                  : DashboardShiftState::AfterShift;
    w.today_start = todays->first;
    w.today_end = todays->second;
  }
  if (todays && time_of_day < todays->first.time) {
    w.next_start = todays->first;
  } else {
    for (int k = 1; k <= 7; ++k) {
      if (auto next = work_day_hours(hours, today, k)) {
        w.next_start = next->first;
        break;
      }
    }
  }
  return w;
}

records::ShiftWindowText format_shift_window(const ShiftWindow& w) {
  auto text = [](const std::optional<LocalDateTime>& t) -> std::optional<std::string> {
    if (!t) return std::nullopt;
    return utc_text(*t);
  };
  return {w.state, text(w.today_start), text(w.today_end), utc_text(w.since), text(w.next_start)};
}

Result<records::DashboardToday> query_dashboard_today(Connection& conn, std::int64_t owner,
                                                      const std::string& currency, LocalDateTime now) {
  using detail::for_each_row;
  auto settings = load_dashboard_settings(conn, owner);
  if (!settings) return fail(std::move(settings.error()));
  auto rates = load_conversion_rates(conn);
  if (!rates) return fail(std::move(rates.error()));

  auto window = shift_window(settings->workHours, now);
  const std::string since_text = utc_text(window.since);
  const UtcTime now_utc_time = local_to_utc(now);
  records::DashboardToday out;
  out.currency = currency;

  CurrencyTotals revenue;
  auto news = for_each_row(
      conn,
      "SELECT o.currency, COUNT(*), COALESCE(SUM(o.amount_minor), 0) FROM orders o "
      "WHERE o.owner_id = ?1 AND o.ordered_at >= ?2 AND o.status <> 'cancelled' GROUP BY o.currency",
      {owner, since_text}, "zamówienia od początku okna dashboardu", [&](const Row& r) -> Status {
        std::string code;
        std::int64_t count = 0, sum = 0;
        if (auto ok = read_columns(r, code, count, sum); !ok) return ok;
        out.newOrders += count;
        add_currency_amount(revenue, code, sum);
        return {};
      });
  if (!news) return fail(std::move(news.error()));
  MissingRates missing;
  out.newRevenue = {sum_into(revenue, currency, *rates, missing), currency};

  auto waiting = for_each_row(
      conn,
      "SELECT COALESCE(SUM(o.status = 'to-ship'), 0), COALESCE(SUM(o.status = 'to-ship' AND o.ordered_at < ?2), 0), "
      "COALESCE(SUM(o.status = 'unpaid'), 0) FROM orders o WHERE o.owner_id = ?1 AND o.status IN ('to-ship', 'unpaid')",
      {owner, since_text}, "zamówienia do wysłania i nieopłacone",
      [&](const Row& r) { return read_columns(r, out.toShip, out.toShipOverdue, out.unpaid); });
  if (!waiting) return fail(std::move(waiting.error()));

  const std::string sold_from = format_db_time(now_utc_time - seconds(2'592'000));
  auto ending = ending_offers(conn, owner, sold_from, settings->lowStockThreshold, out);
  if (!ending) return fail(std::move(ending.error()));

  out.shift = format_shift_window(window);

  auto shipped = for_each_row(
      conn, "SELECT COUNT(*) FROM shipments WHERE owner_id = ?1 AND created_at >= ?2 AND status <> 'cancelled'",
      {owner, since_text}, "przesyłki nadane od początku okna dashboardu",
      [&](const Row& r) { return read_columns(r, out.shippedSince); });
  if (!shipped) return fail(std::move(shipped.error()));

  std::int64_t returns = 0;
  auto open_returns = for_each_row(
      // The open statuses named (the schema allows six), counted in the page
      // index: only the open returns are read, never the years of finished
      // ones. The planner takes an index of the generated status for one
      // that reads the rows, and would read every return instead.
      conn,
      "SELECT COUNT(*) FROM customer_returns INDEXED BY customer_returns_page_idx WHERE owner_id = ?1"
      " AND status IN ('reported', 'received', 'assessing', 'approved')",
      {owner}, "zwroty do obsługi", [&](const Row& r) { return read_columns(r, returns); });
  if (!open_returns) return fail(std::move(open_returns.error()));
  out.returnsToHandle = returns;

  auto sold_out = offers::count_sold_out_offers(conn, owner);
  if (!sold_out) return fail(std::move(sold_out.error()));
  out.soldOutOffers = *sold_out;

  auto minutes = duration_cast<std::chrono::minutes>(now.time).count();
  auto pickup = shipping::query_next_courier_pickup(conn, owner, format_date(now.date),
                                                    fmt::format("{:02}:{:02}", minutes / 60, minutes % 60));
  if (!pickup) return fail(std::move(pickup.error()));
  if (*pickup) {
    auto& p = **pickup;
    out.nextPickup = records::NextPickup{p.date, p.time_from, p.time_to, p.carrier, p.shipment_count};
  }

  out.now = format_db_time(now_utc_time);
  out.missingRates = detail::sorted_codes(missing);
  return out;
}

}  // namespace vestrano::db::dashboard

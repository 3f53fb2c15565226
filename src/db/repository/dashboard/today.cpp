// The "today" panel: the shift window of the work hours and the figures of
// the window that the end of the previous work day opens.
#include <chrono>

#include <fmt/format.h>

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
  auto ending = for_each_row(
      conn,
      // The offers sold in the last 30 days come from one pass over those
      // orders, the low-stock ones from the quantity index; an offer found
      // both ways keeps its sold quantity.
      "WITH sold AS (\n"
      "  SELECT o.account_id AS account_id, i.offer_id AS offer_id, SUM(i.quantity) AS sold30d\n"
      "  FROM orders o INDEXED BY idx_orders_date JOIN order_items i ON i.order_id = o.id\n"
      "  WHERE o.owner_id = ?1 AND o.ordered_at >= ?2 AND o.status <> 'cancelled'\n"
      "  GROUP BY o.account_id, i.offer_id),\n"
      "found AS (\n"
      "  SELECT f.id AS id, s.sold30d AS sold30d FROM sold s JOIN offers f ON f.owner_id = ?1\n"
      "    AND f.account_id = s.account_id AND f.external_id = s.offer_id\n"
      "  WHERE f.status = 'active' AND f.job_id IS NULL AND (f.quantity <= ?3 OR f.quantity * 30 <= ?5 * s.sold30d)\n"
      "  UNION ALL\n"
      "  SELECT f.id, NULL FROM offers f WHERE f.owner_id = ?1 AND f.status = 'active' AND f.job_id IS NULL\n"
      "    AND f.quantity <= ?3),\n"
      "ending AS (SELECT id, MAX(sold30d) AS sold30d FROM found GROUP BY id)\n"
      "SELECT f.id, f.title, f.thumbnail_url, a.platform, a.account, f.quantity, COALESCE(e.sold30d, 0),\n"
      "  CASE WHEN e.sold30d > 0 THEN f.quantity * 30 / e.sold30d END AS days_left, COUNT(*) OVER () AS total\n"
      "FROM ending e JOIN offers f ON f.id = e.id\n"
      "JOIN accounts a ON a.id = f.account_id AND a.owner_id = f.owner_id\n"
      "ORDER BY days_left IS NULL, days_left, f.quantity, f.id LIMIT ?4",
      {owner, sold_from, static_cast<std::int64_t>(settings->lowStockThreshold), kEndingListLimit, kEndingDays},
      "oferty kończące się", [&](const Row& r) -> Status {
        records::EndingOffer offer;
        std::int64_t total = 0;
        if (auto ok = read_columns(r, offer.offerId, offer.title, offer.thumbnailUrl, offer.platform, offer.account,
                              offer.quantity, offer.sold30d, offer.daysLeft, total);
            !ok)
          return ok;
        out.endingOffersCount = total;
        out.endingOffers.push_back(std::move(offer));
        return {};
      });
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

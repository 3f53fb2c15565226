// The sales summary of a range of local days against the period of equal
// length before it.
#include <algorithm>
#include <chrono>
#include <map>

#include <sqlite3.h>

#include "db/helpers/dashboard_settings.hpp"
#include "db/repository/dashboard/conversion.hpp"
#include "db/repository/dashboard/queries.hpp"
#include "db/repository/dashboard/query_support.hpp"

namespace vestrano::db::dashboard {

namespace detail {

Result<RangeTotals> query_range_totals(Connection& conn, std::int64_t owner, const std::string& start,
                                       const std::string& end, std::string_view operation) {
  // The orders of the range are summed here, per currency, as the date
  // index gives them: grouping them in SQL sorts every order of the range
  // (a year of orders for the monthly series) by its currency first.
  struct Sums {
    std::string code;
    std::int64_t count = 0, amount = 0, items = 0;
  };
  std::vector<Sums> sums;  // a few currencies: found by a look along the list
  auto stmt = conn.prepare(
      "SELECT o.currency, o.amount_minor, o.items_quantity FROM orders o "
      "WHERE o.owner_id = ?1 AND o.ordered_at >= ?2 AND o.ordered_at < ?3 AND o.status <> 'cancelled'",
      Caching::Cached);
  if (!stmt) return fail(operation_failed(std::move(stmt.error()), operation).error());
  const Param params[] = {owner, std::string_view(start), std::string_view(end)};
  // A row read straight from the statement: the date index gives these
  // three columns of every order of the range, and the table's types (text,
  // integer, integer) are checked as they are read.
  auto add_row = [&](sqlite3_stmt* raw) -> Status {
    const int wrong = sqlite3_column_type(raw, 0) != SQLITE_TEXT      ? 0
                      : sqlite3_column_type(raw, 1) != SQLITE_INTEGER ? 1
                      : sqlite3_column_type(raw, 2) != SQLITE_INTEGER ? 2
                                                                      : -1;
    if (wrong >= 0) return fail(Row(raw).wrong_type(wrong));
    const std::string_view code(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)),
                                static_cast<std::size_t>(sqlite3_column_bytes(raw, 0)));
    auto it = std::find_if(sums.begin(), sums.end(), [&](const Sums& s) { return s.code == code; });
    if (it == sums.end()) {
      auto text = Row(raw).column_text(0);  // checked as text once per currency
      if (!text) return fail(std::move(text.error()));
      it = sums.insert(sums.end(), Sums{std::move(*text)});
    }
    ++it->count;
    if (__builtin_add_overflow(it->amount, sqlite3_column_int64(raw, 1), &it->amount) ||
        __builtin_add_overflow(it->items, sqlite3_column_int64(raw, 2), &it->items))
      return fail(AppError::fixed("integer overflow"));
    return {};
  };
  auto on_row = [&](const Row&) { return add_row(stmt->get()); };
  if (auto ok = step_rows(*stmt, params, on_row); !ok)
    return fail(operation_failed(std::move(ok.error()), operation).error());
  std::sort(sums.begin(), sums.end(), [](const Sums& a, const Sums& b) { return a.code < b.code; });
  RangeTotals totals;
  for (const auto& s : sums) {
    totals.sales = saturating_add(totals.sales, s.count);
    totals.items = saturating_add(totals.items, s.items);
    add_currency_amount(totals.revenue, s.code, s.amount);
    add_currency_amount(totals.counts, s.code, s.count);
  }
  return totals;
}

}  // namespace detail

namespace {
using detail::for_each_row;
using detail::RangeTotals;

constexpr std::string_view kRangeRevenue = "przychód zakresu";

struct DayData {
  std::int64_t sales = 0;
  CurrencyTotals revenue;
  CurrencyTotals counts;  // sales per currency
};

struct AccountData {
  std::string platform;
  std::string account;
  std::int64_t sales = 0;
  CurrencyTotals revenue;
};

// Currencies whose totals convert first (largest converted value first), then
// the others; ties keep ascending code order.
std::vector<Money> list_revenue_by_currency(const CurrencyTotals& revenue, const std::string& currency,
                                            const RateTable& rates) {
  struct Entry {
    std::string code;
    std::int64_t amount;
    std::optional<std::int64_t> converted;
  };
  std::vector<Entry> entries;
  for (const auto& [code, amount] : revenue)
    entries.push_back({code, amount, convert_minor_amount(amount, code, currency, rates)});
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.converted.has_value() != b.converted.has_value()) return a.converted.has_value();
    return a.converted && *a.converted > *b.converted;
  });
  std::vector<Money> out;
  for (auto& e : entries) out.push_back({e.amount, std::move(e.code)});
  return out;
}

// The sales whose revenue the converted revenue counts: those in a currency
// that converts.
std::int64_t counted_sales(const CurrencyTotals& counts, const std::string& currency, const RateTable& rates) {
  std::int64_t convertible = 0;
  for (const auto& [code, count] : counts)
    if (convert_minor_amount(0, code, currency, rates)) convertible = saturating_add(convertible, count);
  return convertible;
}

// The average order of a period: its converted revenue over the sales whose
// currency converts (a currency without a rate counts in neither), rounded
// to the nearest minor unit, halves up; none without such a sale.
std::optional<Money> average_order(std::int64_t revenue, const CurrencyTotals& counts, const std::string& currency,
                                   const RateTable& rates) {
  const std::int64_t convertible = counted_sales(counts, currency, rates);
  if (convertible < 1) return std::nullopt;
  Int128 w = revenue, v = convertible;
  return Money{static_cast<std::int64_t>((2 * w + v) / (2 * v)), currency};
}
}  // namespace

Result<records::DashboardSales> query_dashboard_sales(Connection& conn, std::int64_t owner,
                                                      const records::DashboardRangeParams& params) {
  auto span = detail::span_setup(conn, params.from, params.to, is_dashboard_currency(params.currency),
                                 "zakres dashboardu");
  if (!span) return fail(std::move(span.error()));
  const std::string& currency = params.currency;
  const auto& range = span->range;
  const auto& rates = span->rates;
  const std::string& start = span->start;
  auto previous = detail::query_range_totals(conn, owner, local_midnight_text(range.previous_from), start,
                                             kRangeRevenue);
  if (!previous) return fail(std::move(previous.error()));

  auto listed = detail::owner_accounts<AccountData>(conn, owner, "konta właściciela",
                                                    [](std::string platform, std::string account) {
                                                      return AccountData{std::move(platform), std::move(account)};
                                                    });
  if (!listed) return fail(std::move(listed.error()));
  auto& accounts = *listed;

  // One pass over the range, a local day at a time, gives the totals, the
  // status counts (cancelled orders included), the daily series and the
  // figures per account. Orders belong to accounts of their owner.
  records::DashboardSales out;
  RangeTotals current;
  std::vector<DayData> days(static_cast<std::size_t>((range.end - range.from).count()));
  const auto bounds =
      detail::local_midnight_bounds(range.from, range.end, [](Days d) { return d + std::chrono::days(1); });
  auto daily = detail::for_each_span_row(
      conn,
      "SELECT o.status, o.account_id, o.currency, COUNT(*), COALESCE(SUM(o.amount_minor), 0), "
      "COALESCE(SUM(o.items_quantity), 0) FROM orders o INDEXED BY idx_orders_date "
      "WHERE o.owner_id = ?1 AND o.ordered_at >= ?2 AND o.ordered_at < ?3 "
      "GROUP BY o.status, o.account_id, o.currency",
      owner, bounds, "sprzedaż dzienna", [&](std::size_t day, const Row& r) -> Status {
        std::string status, code;
        std::int64_t account_id = 0, count = 0, sum = 0, items = 0;
        if (auto ok = read_columns(r, status, account_id, code, count, sum, items); !ok) return ok;
        if (status == "unpaid") out.statuses.unpaid += count;
        else if (status == "to-ship") out.statuses.toShip += count;
        else if (status == "shipped") out.statuses.shipped += count;
        else if (status == "cancelled") out.statuses.cancelled += count;
        if (status == "cancelled") return {};
        current.sales = saturating_add(current.sales, count);
        current.items = saturating_add(current.items, items);
        add_currency_amount(current.revenue, code, sum);
        add_currency_amount(current.counts, code, count);
        auto& entry = days[day];
        entry.sales = saturating_add(entry.sales, count);
        add_currency_amount(entry.revenue, code, sum);
        add_currency_amount(entry.counts, code, count);
        if (auto it = accounts.find(account_id); it != accounts.end()) {
          it->second.sales = saturating_add(it->second.sales, count);
          add_currency_amount(it->second.revenue, code, sum);
        }
        return {};
      });
  if (!daily) return fail(std::move(daily.error()));

  MissingRates missing;
  out.currency = currency;
  out.from = format_date(range.from);
  out.to = format_date(range.to);
  out.orders = current.sales;
  out.items = current.items;
  const std::int64_t revenue = sum_into(current.revenue, currency, rates, missing);
  out.revenue = {revenue, currency};

  out.averageOrder = average_order(revenue, current.counts, currency, rates);
  out.cancelled = out.statuses.cancelled;

  const std::int64_t previous_revenue = sum_into(previous->revenue, currency, rates, missing);
  out.previous = {format_date(range.previous_from), format_date(range.previous_to), previous->sales,
                  previous->items, Money{previous_revenue, currency},
                  average_order(previous_revenue, previous->counts, currency, rates)};

  Days d = range.from;
  for (const auto& data : days) {
    out.daily.push_back({format_date(d), data.sales, {sum_into(data.revenue, currency, rates, missing), currency},
                         counted_sales(data.counts, currency, rates)});
    d += std::chrono::days(1);
  }

  for (auto& [id, data] : accounts) {
    out.accounts.push_back({id, data.platform, data.account, data.sales,
                            Money{sum_into(data.revenue, currency, rates, missing), currency}});
  }
  std::stable_sort(out.accounts.begin(), out.accounts.end(),
                   [](const auto& a, const auto& b) { return a.orders > b.orders; });

  out.byCurrency = list_revenue_by_currency(current.revenue, currency, rates);
  out.missingRates = detail::sorted_codes(missing);
  return out;
}

}  // namespace vestrano::db::dashboard

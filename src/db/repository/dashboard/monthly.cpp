// The monthly series against the revenue goal, and the order hours of the week.
#include <chrono>
#include <vector>

#include "db/helpers/dashboard_settings.hpp"
#include "db/repository/dashboard/conversion.hpp"
#include "db/repository/dashboard/queries.hpp"
#include "db/repository/dashboard/query_support.hpp"

namespace vestrano::db::dashboard {

namespace {
using namespace std::chrono;
using detail::for_each_row;

Days first_of_month(year_month ym) { return sys_days(ym / 1); }
}  // namespace

// Reads the totals of each month first and converts them afterwards with one rate table, so the
// months and the goal share the same rates. The series ends with the month of `today`.
Result<records::DashboardMonthly> query_dashboard_monthly(Connection& conn, std::int64_t owner,
                                                          const records::DashboardMonthlyParams& params, Days today) {
  if (params.months < 1 || params.months > 36 || !is_dashboard_currency(params.currency))
    return fail_message("parametry miesięcy dashboardu");
  const std::string& currency = params.currency;
  auto settings = load_dashboard_settings(conn, owner);
  if (!settings) return fail(std::move(settings.error()));
  auto rates = load_conversion_rates(conn);
  if (!rates) return fail(std::move(rates.error()));

  year_month_day ymd(today);
  const year_month current{ymd.year(), ymd.month()};
  // The current month counts as one of those asked for: with 3 months and a day in March, first is
  // January and after is April.
  const year_month first = current - months(params.months - 1);
  const year_month after = current + months(1);
  // Each month is read as the range between the local midnights that open it
  // and the month after it.
  const auto bounds = detail::local_midnight_bounds(first_of_month(first), first_of_month(after),
                                                    [](Days d) {
                                                      // Steps by calendar month rather than by a number of
                                                      // days, since months differ in length.
                                                      year_month_day ymd(d);
                                                      return first_of_month(ymd.year() / ymd.month() + months(1));
                                                    });
  std::vector<detail::RangeTotals> gathered;
  // Neighbouring bounds form one month, so 3 months need 4 bounds. The loop further down indexes
  // gathered up to params.months and depends on that count.
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    auto month = detail::query_range_totals(conn, owner, bounds[i], bounds[i + 1], "sprzedaż miesięczna");
    if (!month) return fail(std::move(month.error()));
    gathered.push_back(std::move(*month));
  }

  MissingRates missing;
  records::DashboardMonthly out;
  out.currency = currency;
  for (std::uint32_t i = 0; i < params.months; ++i) {
    const auto& data = gathered[i];
    out.months.push_back({format_month(first_of_month(first + months(i))), data.sales, data.items,
                          {sum_into(data.revenue, currency, *rates, missing), currency}});
  }
  // A goal that cannot be converted stays unset and its currency joins the missing codes, while
  // the months are still returned.
  if (const auto& goal = settings->monthlyRevenueGoal) {
    if (auto converted = convert_minor_amount(goal->amountMinor, goal->currency, currency, *rates))
      out.goal = Money{*converted, currency};
    else
      missing.insert(goal->currency);
  }
  // Taken last, because both the months and the goal add to the set.
  out.missingRates = detail::sorted_codes(missing);
  return out;
}

Result<records::DashboardOrderHours> query_dashboard_order_hours(Connection& conn, std::int64_t owner,
                                                                 const records::DashboardOrderHoursParams& params) {
  auto range = parse_dashboard_range(params.from, params.to);
  if (!range) return fail_message("zakres dashboardu");
  // range->end is the day after the last one, so the strict `<` in the statement takes in the
  // whole last day.
  const std::string start = local_midnight_text(range->from), end = local_midnight_text(range->end);
  records::DashboardOrderHours out;
  out.from = format_date(range->from);
  out.to = format_date(range->to);
  // All 168 cells start at zero, so hours without orders are present in the result.
  out.cells.assign(7, std::vector<std::uint64_t>(24, 0));
  auto hours = for_each_row(
      conn,
      "SELECT CAST(strftime('%w', o.ordered_at, 'localtime') AS INTEGER), "
      "CAST(strftime('%H', o.ordered_at, 'localtime') AS INTEGER), COUNT(*) FROM orders o "
      "WHERE o.owner_id = ?1 AND o.ordered_at >= ?2 AND o.ordered_at < ?3 AND o.status <> 'cancelled' "
      "GROUP BY 1, 2",
      {owner, start, end}, "godziny zamówień", [&](const Row& r) -> Status {
        std::int64_t weekday = 0, hour = 0, count = 0;
        if (auto ok = read_columns(r, weekday, hour, count); !ok) return ok;
        // SQLite's %w counts from Sunday = 0 and the rows start on Monday: Monday 1 becomes 0,
        // Sunday 0 becomes 6.
        auto row = (weekday + 6) % 7;
        // The remainder keeps its sign in C++, so a negative value has to be stopped before it is
        // used as an index.
        if (row < 0) return fail(AppError::fixed("dzień tygodnia"));
        if (hour < 0) return fail(AppError::fixed("godzina"));
        // A value past the grid is dropped without an error, unlike a negative one.
        if (row < 7 && hour < 24) out.cells[row][hour] += static_cast<std::uint64_t>(count);
        return {};
      });
  if (!hours) return fail(std::move(hours.error()));
  // The busiest cell, or zero when the range has no orders.
  for (const auto& row : out.cells)
    for (auto c : row) out.max = std::max(out.max, c);
  return out;
}

}  // namespace vestrano::db::dashboard

#pragma once
// Row reading shared by the dashboard's statements.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/shared_records.hpp"
#include "db/repository/dashboard/conversion.hpp"
#include "db/repository/dashboard/dashboard_time.hpp"
#include "db/columns.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::dashboard::detail {

// Binds `params` and steps every row through `fn` (const Row& -> Status),
// leaving the statement reset for the next binding.
template <class F>
Status step_rows(Statement& stmt, std::span<const Param> params, F& fn) {
  if (auto bound = stmt.bind(params); !bound) return bound;
  for (;;) {
    auto step = stmt.step();
    if (!step) {
      stmt.reset();
      return fail(std::move(step.error()));
    }
    if (*step == Statement::Step::Done) break;
    if (auto ok = fn(stmt.row()); !ok) {
      stmt.reset();
      return ok;
    }
  }
  stmt.reset();
  return {};
}

inline Status operation_failed(AppError e, std::string_view operation) {
  return fail(std::move(e).context(std::string(operation), TextOrigin::Fixed));
}

// Steps every row of a cached statement through `fn` (const Row& -> Status);
// any failure carries the fixed operation text.
template <class F>
Status for_each_row(Connection& conn, std::string_view sql, std::span<const Param> params, std::string_view operation,
                    F&& fn) {
  auto stmt = conn.prepare(sql, Caching::Cached);
  if (!stmt) return operation_failed(std::move(stmt.error()), operation);
  if (auto ok = step_rows(*stmt, params, fn); !ok) return operation_failed(std::move(ok.error()), operation);
  return {};
}
template <class F>
Status for_each_row(Connection& conn, std::string_view sql, std::initializer_list<Param> params,
                    std::string_view operation, F&& fn) {
  return for_each_row(conn, sql, std::span<const Param>(params.begin(), params.size()), operation,
                      std::forward<F>(fn));
}

// A key of an account's marketplace offer (account id, offer id) in a hash map.
struct AccountOfferHash {
  std::size_t operator()(const std::pair<std::int64_t, std::string>& k) const {
    return std::hash<std::string>()(k.second) ^ (std::hash<std::int64_t>()(k.first) * 0x9e3779b97f4a7c15ULL);
  }
};

// The owner's accounts by id, each made by `make` (platform, account) -> T.
template <class T, class Make>
Result<std::map<std::int64_t, T>> owner_accounts(Connection& conn, std::int64_t owner, std::string_view operation,
                                                 Make make) {
  std::map<std::int64_t, T> accounts;
  auto listed = for_each_row(conn, "SELECT id, platform, account FROM accounts WHERE owner_id = ?1", {owner},
                             operation, [&](const Row& r) -> Status {
                               std::int64_t id = 0;
                               std::string platform, account;
                               if (auto ok = read_columns(r, id, platform, account); !ok) return ok;
                               accounts.emplace(id, make(std::move(platform), std::move(account)));
                               return {};
                             });
  if (!listed) return fail(std::move(listed.error()));
  return accounts;
}

// Runs a range statement (?1 owner, ?2 start, ?3 end) once for every span
// between consecutive `bounds`, so that rows are grouped by local day or month
// through index ranges of the stored UTC times rather than by converting each
// row's time; `fn` gets the span's index and the row.
template <class F>
Status for_each_span_row(Connection& conn, std::string_view sql, std::int64_t owner,
                         const std::vector<std::string>& bounds, std::string_view operation, F&& fn) {
  auto stmt = conn.prepare(sql, Caching::Cached);
  if (!stmt) return operation_failed(std::move(stmt.error()), operation);
  for (std::size_t span = 0; span + 1 < bounds.size(); ++span) {
    const Param params[] = {owner, std::string_view(bounds[span]), std::string_view(bounds[span + 1])};
    auto on_row = [&](const Row& r) { return fn(span, r); };
    if (auto ok = step_rows(*stmt, params, on_row); !ok) return operation_failed(std::move(ok.error()), operation);
  }
  return {};
}

// The sales of a pair of bounds: count, items, and revenue and count per currency.
struct RangeTotals {
  std::int64_t sales = 0;
  std::int64_t items = 0;
  CurrencyTotals revenue;
  CurrencyTotals counts;
};
// `operation` names its statement in failures.
Result<RangeTotals> query_range_totals(Connection& conn, std::int64_t owner, const std::string& start,
                                       const std::string& end, std::string_view operation);

// The local midnights that open each of the days or months from `first` up
// to and including `after` (which closes the last span), as database times.
template <class Step>
std::vector<std::string> local_midnight_bounds(Days first, Days after, Step next) {
  std::vector<std::string> bounds;
  for (Days d = first; d < after; d = next(d)) bounds.push_back(local_midnight_text(d));
  bounds.push_back(local_midnight_text(after));
  return bounds;
}

// A span of local days in a display currency, with its UTC bounds and the rates.
struct SpanSetup {
  DashboardDateRange range;
  std::string start;  // local midnight opening `from`
  std::string end;    // local midnight after `to`
  RateTable rates;
};

// Checks the span again (a refusal is the plain message `refused`), then reads the rates.
inline Result<SpanSetup> span_setup(Connection& conn, std::string_view from, std::string_view to, bool currency_ok,
                                    std::string_view refused) {
  auto range = parse_dashboard_range(from, to);
  if (!currency_ok || !range) return fail_message(std::string(refused));
  auto rates = load_conversion_rates(conn);
  if (!rates) return fail(std::move(rates.error()));
  return SpanSetup{*range, local_midnight_text(range->from), local_midnight_text(range->end), std::move(*rates)};
}

inline std::vector<std::string> sorted_codes(const std::set<std::string>& codes) {
  return std::vector<std::string>(codes.begin(), codes.end());
}

}  // namespace vestrano::db::dashboard::detail

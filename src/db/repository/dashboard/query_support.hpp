#pragma once
// Row reading shared by the dashboard's statements.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/shared_records.hpp"
#include "db/repository/dashboard/conversion.hpp"
#include "db/repository/dashboard/dashboard_time.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::dashboard::detail {

inline Status read_one(const Row& r, int i, std::int64_t& out) {
  auto v = r.column_i64(i);
  if (!v) return fail(std::move(v.error()));
  out = *v;
  return {};
}
inline Status read_one(const Row& r, int i, std::string& out) {
  auto v = r.column_text(i);
  if (!v) return fail(std::move(v.error()));
  out = std::move(*v);
  return {};
}
inline Status read_one(const Row& r, int i, std::optional<std::string>& out) {
  auto v = r.column_optional_text(i);
  if (!v) return fail(std::move(v.error()));
  out = std::move(*v);
  return {};
}
inline Status read_one(const Row& r, int i, std::optional<std::int64_t>& out) {
  auto v = r.column_optional_i64(i);
  if (!v) return fail(std::move(v.error()));
  out = *v;
  return {};
}

// Reads the row's columns 0, 1, ... into the outputs, in order.
template <class... Out>
Status columns(const Row& r, Out&... out) {
  int index = 0;
  Status status;
  ((status = status ? read_one(r, index++, out) : status), ...);
  return status;
}

// Steps every row of a cached statement through `fn` (const Row& -> Status);
// any failure carries the fixed operation text.
template <class F>
Status for_each_row(Connection& conn, std::string_view sql, std::span<const Param> params, std::string_view operation,
                    F&& fn) {
  auto on_fail = [&](AppError e) { return fail(std::move(e).context(std::string(operation), TextOrigin::Fixed)); };
  auto stmt = conn.prepare(sql, Caching::Cached);
  if (!stmt) return on_fail(std::move(stmt.error()));
  if (auto bound = stmt->bind(params); !bound) return on_fail(std::move(bound.error()));
  for (;;) {
    auto step = stmt->step();
    if (!step) {
      stmt->reset();
      return on_fail(std::move(step.error()));
    }
    if (*step == Statement::Step::Done) break;
    if (auto ok = fn(stmt->row()); !ok) {
      stmt->reset();
      return on_fail(std::move(ok.error()));
    }
  }
  stmt->reset();
  return {};
}
template <class F>
Status for_each_row(Connection& conn, std::string_view sql, std::initializer_list<Param> params,
                    std::string_view operation, F&& fn) {
  return for_each_row(conn, sql, std::span<const Param>(params.begin(), params.size()), operation,
                      std::forward<F>(fn));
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

/*
 * Answers the dashboard's request for rates from the database when it can and from NBP when it
 * must. get_dashboard_exchange_rates runs the steps in order: the owner-scoped job, the read, the
 * freshness test, the fetch and the write. The decisions sit in plain functions that touch neither
 * database nor network, while the read and the write go through db_step. A database error ends the
 * command, but a fetch error only sets a flag in the result.
 */
#include "orchestrators/dashboard/exchange_rates_refresh.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "core/runtime.hpp"
#include "db/hooks.hpp"

namespace vestrano::dashboard {

namespace {
constexpr std::string_view kTag = "dashboard/exchange-rates";
constexpr std::string_view kSessionTag = "dashboard/exchange-rates/session";
constexpr auto kFreshFor = std::chrono::seconds(10'800);

// Changes ASCII letters only; other bytes pass through as they are, whatever the locale.
std::string upper_trimmed(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  std::string out(text);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A database step of the road on the blocking pool; an unfinished job gives
// the "[db] " report and "err_local_database".
template <class T, class F>
Task<db::JobResult<T>> db_step(Runtime& runtime, db::Db db, F work) {
  // The job holds its own copy of the handle and owns `work`, so it borrows nothing from this
  // frame while it runs on the pool.
  auto job = [db, work = std::move(work)]() -> db::JobResult<T> {
    return db::with_pooled_connection(db, kTag, [&](db::Connection& conn) -> db::JobResult<T> {
      auto value = work(conn);
      if (!value) return std::unexpected(db::map_db_task_error(kTag, value.error()));
      // A void result has no value to move out, so it needs its own branch.
      if constexpr (std::is_void_v<T>) return {};
      else return std::move(*value);
    });
  };
  try {
    co_return co_await run_blocking(runtime.blocking(), std::move(job));
  } catch (const std::exception& e) {
    co_return std::unexpected(db::report_db_error_join(kTag, std::string("zadanie bazy kursów: ") + e.what()));
  }
}
}  // namespace

std::optional<db::StoredRates> stored_rates_from_nbp(const std::vector<nbp::NbpTable>& tables, UtcTime now) {
  if (tables.empty()) return std::nullopt;
  const auto& table = tables.front();
  std::map<std::string, std::string> kept;  // the last of a code wins
  for (const auto& rate : table.rates) {
    auto code = upper_trimmed(rate.code);
    // The length is tested after trimming, so " usd " is kept as USD.
    if (code.size() != 3 || code == "PLN") continue;
    kept[code] = nbp::mid_text(rate.mid);
  }
  // None rather than an empty snapshot: the caller then reports a failed refresh and leaves the
  // stored rates in place.
  if (kept.empty()) return std::nullopt;
  db::StoredRates out{table.no, table.effectiveDate, format_db_time(now), {}};
  for (auto& [code, mid] : kept) out.rates.push_back({code, std::move(mid)});
  return out;
}

bool rates_are_fresh(std::string_view fetched_at, UtcTime now) {
  auto fetched = parse_rfc3339(fetched_at);
  // An unreadable time counts as stale and leads to a new fetch, not to an error.
  if (!fetched) return false;
  auto age = now - *fetched;
  // An age of exactly 10,800 seconds is already stale. A negative age, from a clock set back, is
  // stale too.
  return age >= UtcTime::duration::zero() && age < kFreshFor;
}

records::DashboardExchangeRates exchange_rates_result(const std::optional<db::StoredRates>& stored, bool updated,
                                                      bool refresh_failed) {
  records::DashboardExchangeRates out;
  out.updated = updated;
  out.refreshFailed = refresh_failed;
  // With nothing stored, the two flags are all the caller gets.
  if (!stored) return out;
  out.table = stored->tableNo;
  out.effectiveDate = stored->effectiveDate;
  out.fetchedAt = stored->fetchedAt;
  for (const auto& rate : stored->rates) out.rates.push_back({rate.currency, rate.mid});
  return out;
}

Task<db::JobResult<records::DashboardExchangeRates>> get_dashboard_exchange_rates(Runtime& runtime, db::Db db,
                                                                                  const nbp::NbpClient& client) {
  // The `true` is not used; what counts is whether the job succeeds, as a failure ends the command
  // before any rates are read.
  auto owner_job = [db]() -> db::JobResult<bool> {
    return db::run_owner_scoped_job(db, kSessionTag, [](db::Connection&, std::int32_t) -> Result<bool> { return true; });
  };
  auto owner = co_await db::run_local_db_task(runtime, std::string(kSessionTag), std::move(owner_job));
  if (!owner) co_return std::unexpected(std::move(owner.error()));

  auto read = [](db::Connection& conn) { return db::load_exchange_rates(conn); };
  auto stored = co_await db_step<std::optional<db::StoredRates>>(runtime, db, std::move(read));
  if (!stored) co_return std::unexpected(std::move(stored.error()));

  // Taken before the fetch and also stored as fetchedAt, so the time spent on the request counts
  // toward the snapshot's age.
  const UtcTime now = now_utc();
  if (*stored && rates_are_fresh((*stored)->fetchedAt, now))
    co_return exchange_rates_result(*stored, false, false);

  auto tables = co_await nbp::fetch_nbp_tables(client, "A");
  // Starts as the error for an answer without usable rates, and keeps it when the fetch succeeds
  // but stored_rates_from_nbp gives none.
  Result<db::StoredRates> fresh = fail(AppError::fixed("odpowiedź NBP bez kursów"));
  if (!tables) {
    fresh = fail(std::move(tables.error()));
  } else if (auto snapshot = stored_rates_from_nbp(*tables, now)) {
    fresh = std::move(*snapshot);
  }
  if (!fresh) {
    // The reason goes to the hook's error line, if one is set; the caller sees only the flag.
    if (const auto& print = db::db_hooks().print_error_line) print("[dashboard] kursy NBP: " + fresh.error().full_text());
    co_return exchange_rates_result(*stored, false, true);
  }

  // The job gets its own copy, because `fresh` is still needed for the result after the write.
  auto snapshot = *fresh;
  auto write = [snapshot](db::Connection& conn) { return db::replace_exchange_rates(conn, snapshot); };
  auto written = co_await db_step<void>(runtime, db, std::move(write));
  if (!written) co_return std::unexpected(std::move(written.error()));
  // Tells whether the table number changed, not whether a write took place: fetching the same
  // table again renews fetchedAt but reports false.
  bool updated = !*stored || (*stored)->tableNo != fresh->tableNo;
  co_return exchange_rates_result(*fresh, updated, false);
}

}  // namespace vestrano::dashboard

#pragma once
// Database work of commands: the job side (checkout, signed-in owner, work,
// failure text) and the command side (the job on the blocking pool under a
// 20-second limit).
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/error_codes.hpp"
#include "core/expected.hpp"
#include "core/runtime.hpp"
#include "db/hooks.hpp"
#include "db/lock_holder.hpp"
#include "db/pool.hpp"

namespace vestrano::db {

// The one text a failed command gives the front end.
using CommandErrorText = std::string;
template <class T>
using JobResult = Expected<T, CommandErrorText>;

inline constexpr std::chrono::nanoseconds kCommandWaitLimit = std::chrono::seconds(20);

// A signed 64-bit decimal: an optional "+" or "-", then ASCII digits only.
std::optional<std::int64_t> parse_owner_id(std::string_view text);
// The value of an app_settings key; a missing row, an empty value or a failed
// read give none.
std::optional<std::string> read_app_setting(Connection& conn, std::string_view key);
// Inserts the key or replaces its value.
Status write_app_setting(Connection& conn, std::string_view key, std::string_view value);
// The signed-in owner: "srv_owner_id" parsed as 64 bits; anything else gives none.
std::optional<std::int64_t> load_current_owner_id(Connection& conn);
// The owner for the areas whose queries take a 32-bit owner: none when the
// id does not fit, so such an area refuses the owner rather than reading
// another one's rows.
std::optional<std::int32_t> narrow_owner_id(std::optional<std::int64_t> owner);
// load_current_owner_id narrowed for those areas.
inline std::optional<std::int32_t> load_current_owner_id32(Connection& conn) {
  return narrow_owner_id(load_current_owner_id(conn));
}

namespace detail {
template <class F>
using WorkValue = typename std::invoke_result_t<F&, Connection&, std::int32_t>::value_type;
}

// The body of every owner-scoped job, run on a blocking thread.
template <class F>
JobResult<detail::WorkValue<F>> run_owner_scoped_job(const Db& db, std::string_view operation,
                                                     F&& work) {
  auto conn = get_pooled_connection(db);
  if (!conn) return std::unexpected(report_pool_timeout(operation, conn.error()));
  auto owner = load_current_owner_id32(**conn);
  if (!owner) return std::unexpected(std::string(err::server_unauthorized));
  auto value = work(**conn, *owner);
  if (!value) return std::unexpected(map_db_task_error(operation, value.error()));
  if constexpr (std::is_void_v<detail::WorkValue<F>>) {
    return {};
  } else {
    return std::move(*value);
  }
}

// Checks a connection out for `fn`; no connection in time writes the "[db] "
// line under `tag` and gives "err_local_timeout".
template <class F>
auto with_pooled_connection(const Db& db, std::string_view tag, F&& fn)
    -> decltype(fn(std::declval<Connection&>())) {
  auto conn = get_pooled_connection(db);
  if (!conn) return std::unexpected(report_pool_timeout(tag, conn.error()));
  return fn(**conn);
}

// Writes the command-side time-out line: "[db] <op>/timeout: przekroczono 20s".
void report_command_timeout(std::string_view operation, std::chrono::nanoseconds limit);

// g++ 12 at -O2 may leave Asio's coroutine-frame `operator new` as a call in
// the ramp of this coroutine while inlining its `operator delete` down to the
// `std::free` of Asio's frame recycler (boost/asio/detail/memory.hpp), and
// then reports the two as a mismatched pair. The frame comes from
// `aligned_alloc` in that same recycler, so the pair matches: a known false
// positive of the compiler's -Wmismatched-new-delete with class-specific
// allocation functions of coroutine frames (GCC PR middle-end/109224, also
// reported against Asio as chriskohlhoff/asio#1391). Silenced for this
// template only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Runs the job on the runtime's blocking pool and waits for it at most
// `limit`. A job that outlives the wait still runs to its end; its result is
// dropped and the command receives "err_local_timeout". What the job would
// commit after that answer is rolled back (the connections' commit hook
// refuses it: core/job_deadline.hpp), so a command never reports a failure
// for work that then takes effect; a job that committed before the limit is
// waited for, so its answer is its own.
template <class Job>
auto run_local_db_task_for(Runtime& runtime, std::string operation,
                           std::chrono::nanoseconds limit, Job job)
    -> Task<std::invoke_result_t<Job&>> {
  using R = std::invoke_result_t<Job&>;
  std::optional<R> result;
  std::string join_failure;
  // Whether the job began its work before the limit passed (one still
  // queued for a thread waits for no lock).
  auto started = std::make_shared<std::atomic<bool>>(false);
  auto watched = [started, job = std::move(job)]() mutable {
    started->store(true);
    return job();
  };
  try {
    auto done = co_await run_blocking_watched(
        runtime.blocking(), std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit),
        std::move(watched));
    if (done) result.emplace(std::move(*done));
  } catch (const std::exception& e) {
    join_failure = e.what();
  } catch (...) {
    join_failure = "zadanie przerwane";
  }
  if (result) co_return std::move(*result);
  if (!join_failure.empty())
    co_return R(std::unexpected(report_db_error_join(operation, join_failure)));
  report_command_timeout(operation, limit);
  // While a long writer holds the lock, a job past its limit is most likely
  // waiting for it: the answer names the holder instead of a slow read.
  if (started->load() && current_lock_holder()) co_return R(std::unexpected(lock_wait_answer()));
  co_return R(std::unexpected(std::string(err::local_timeout)));
}

template <class Job>
auto run_local_db_task(Runtime& runtime, std::string operation, Job job) {
  return run_local_db_task_for(runtime, std::move(operation), kCommandWaitLimit, std::move(job));
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace vestrano::db

namespace vestrano::db {

// The managed handle of the runtime whose blocking pool runs the database
// jobs of commands and background runs; registered before the set-up step.
struct BlockingRuntime {
  Runtime* runtime = nullptr;
  // The limit of the owner-scoped jobs of commands (tests shorten it).
  std::chrono::nanoseconds command_limit = kCommandWaitLimit;
};

}  // namespace vestrano::db

#pragma once
// The database job of a command that works for the signed-in owner: one
// pooled connection, the owner check ("err_server_unauthorized"), the work,
// and the failure text, under the 20-second limit of run_local_db_task
// (BlockingRuntime::command_limit).
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "commands/dispatcher.hpp"
#include "core/error_codes.hpp"
#include "core/runtime.hpp"
#include "db/jobs.hpp"

namespace vestrano::commands {

namespace detail {

// How long an owner's job may run: the command's 20-second limit, or until
// its work ends.
enum class JobLimit { Command, None };

template <class Work>
auto run_owner_job_within(const CommandContext& ctx, std::string_view tag, Work work, JobLimit limit)
    -> Task<std::expected<db::JobResult<db::detail::WorkValue<Work>>, std::string>> {
  using Answer = std::expected<db::JobResult<db::detail::WorkValue<Work>>, std::string>;
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return std::unexpected(database.error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return std::unexpected(jobs.error());
  std::string operation(tag);
  auto job = [db = *database, operation, work = std::move(work)]() mutable {
    return db::run_owner_scoped_job(db, operation, work);
  };
  if (limit == JobLimit::Command) {
    auto task = db::run_local_db_task_for(*(*jobs)->runtime, operation, (*jobs)->command_limit, std::move(job));
    co_return co_await std::move(task);
  }
  std::optional<Answer> answer;
  try {
    auto task = run_blocking((*jobs)->runtime->blocking(), std::move(job));
    answer.emplace(co_await std::move(task));
  } catch (const std::exception& e) {
    answer.emplace(std::unexpected(db::report_db_error_join(operation, e.what())));
  }
  co_return std::move(*answer);
}

}  // namespace detail

// Runs `work(conn, owner)` as the owner-scoped job of `tag` and waits for it.
// Callers name their work before awaiting this: g++ 12 mishandles lambdas and
// other temporaries created inside a co_await expression.
template <class Work>
auto run_owner_job(const CommandContext& ctx, std::string_view tag, Work work) {
  return detail::run_owner_job_within(ctx, tag, std::move(work), detail::JobLimit::Command);
}

// The same job without the time limit, for work that lasts as long as its
// files do (a warehouse backup of gigabytes): the command answers when the
// work ends, as the database optimisation does. The work itself offers its
// progress and its cancel.
template <class Work>
auto run_owner_job_to_end(const CommandContext& ctx, std::string_view tag, Work work) {
  return detail::run_owner_job_within(ctx, tag, std::move(work), detail::JobLimit::None);
}

// The closing job of work that `owner`'s press started and that waited for a
// peer meanwhile: `work(conn, owner)` writes for that owner, whoever signed
// in since (what the press did at the peer stays with the rows of the seller
// who pressed), under the command's 20-second limit. After it the session is
// read: another owner, or none, gives "err_server_unauthorized", so the
// answer tells whoever is signed in now nothing of the other seller's work.
// That answer comes only once the work is written; a failed work answers its
// own failure.
template <class Work>
auto run_owner_job_for(const CommandContext& ctx, std::string_view tag, std::int32_t owner, Work work)
    -> Task<std::expected<db::JobResult<db::detail::WorkValue<Work>>, std::string>> {
  using Value = db::detail::WorkValue<Work>;
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return std::unexpected(database.error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return std::unexpected(jobs.error());
  std::string operation(tag);
  auto job = [db = *database, operation, owner, work = std::move(work)]() mutable -> db::JobResult<Value> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return std::unexpected(db::report_pool_timeout(operation, conn.error()));
    auto value = work(**conn, owner);
    if (!value) return std::unexpected(db::map_db_task_error(operation, value.error()));
    auto signed_in = db::load_current_owner_id32(**conn);
    if (!signed_in || *signed_in != owner) return std::unexpected(std::string(err::server_unauthorized));
    if constexpr (std::is_void_v<Value>) {
      return {};
    } else {
      return std::move(*value);
    }
  };
  auto task = db::run_local_db_task_for(*(*jobs)->runtime, operation, (*jobs)->command_limit, std::move(job));
  co_return co_await std::move(task);
}

// The same check for a press that writes nothing more once its peer answered
// (what the peer gave is only shown): nothing while `owner` is still the
// signed-in owner, else "err_server_unauthorized", so that the answer never
// shows one seller's data to another who signed in meanwhile. The owner is
// whole, as the areas that keep 64-bit owners read it.
inline Task<Expected<void, std::string>> still_signed_in(const CommandContext& ctx, std::string_view tag,
                                                         std::int64_t owner) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return std::unexpected(database.error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return std::unexpected(jobs.error());
  std::string operation(tag);
  auto job = [db = *database, operation, owner]() -> db::JobResult<bool> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return std::unexpected(db::report_pool_timeout(operation, conn.error()));
    auto signed_in = db::load_current_owner_id(**conn);
    if (!signed_in || *signed_in != owner) return std::unexpected(std::string(err::server_unauthorized));
    return true;
  };
  auto task = db::run_local_db_task_for(*(*jobs)->runtime, operation, (*jobs)->command_limit, std::move(job));
  auto checked = co_await std::move(task);
  if (!checked) co_return std::unexpected(std::move(checked.error()));
  co_return Expected<void, std::string>{};
}

// The answer of a job whose result is nothing.
template <class R>
CommandOutcome null_outcome(const std::expected<R, std::string>& outer) {
  if (!outer) return failure(outer.error());
  if (!*outer) return failure(outer->error());
  return ok_null();
}

}  // namespace vestrano::commands

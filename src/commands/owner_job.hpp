#pragma once
// The database job of a command that works for the signed-in owner: one
// pooled connection, the owner check ("err_server_unauthorized"), the work,
// and the failure text, under the 20-second limit of run_local_db_task
// (BlockingRuntime::command_limit).
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatcher.hpp"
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

// The answer of a job whose result is nothing.
template <class R>
CommandOutcome null_outcome(const std::expected<R, std::string>& outer) {
  if (!outer) return failure(outer.error());
  if (!*outer) return failure(outer->error());
  return ok_null();
}

}  // namespace vestrano::commands

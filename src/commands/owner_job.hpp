#pragma once
// The database job of a command that works for the signed-in owner: one
// pooled connection, the owner check ("err_server_unauthorized"), the work,
// and the failure text, under the 20-second limit of run_local_db_task
// (BlockingRuntime::command_limit).
#include <expected>
#include <string>
#include <string_view>

#include "commands/dispatcher.hpp"
#include "db/jobs.hpp"

namespace vestrano::commands {

// Runs `work(conn, owner)` as the owner-scoped job of `tag` and waits for it.
// Callers name their work before awaiting this: g++ 12 mishandles lambdas and
// other temporaries created inside a co_await expression.
template <class Work>
auto run_owner_job(const CommandContext& ctx, std::string_view tag, Work work)
    -> Task<std::expected<db::JobResult<db::detail::WorkValue<Work>>, std::string>> {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return std::unexpected(database.error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return std::unexpected(jobs.error());
  std::string operation(tag);
  auto job = [db = *database, operation, work = std::move(work)]() mutable {
    return db::run_owner_scoped_job(db, operation, work);
  };
  auto task = db::run_local_db_task_for(*(*jobs)->runtime, operation, (*jobs)->command_limit, std::move(job));
  co_return co_await std::move(task);
}

// The answer of a job whose result is nothing.
template <class R>
CommandOutcome null_outcome(const std::expected<R, std::string>& outer) {
  if (!outer) return failure(outer.error());
  if (!*outer) return failure(outer->error());
  return ok_null();
}

}  // namespace vestrano::commands

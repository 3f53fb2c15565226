#pragma once
// What a command needs to run database jobs: the managed pool and the
// runtime whose blocking pool runs them, and the answer of a job's record.
#include <string>

#include "commands/dispatcher.hpp"
#include "core/json/json.hpp"
#include "db/jobs.hpp"

namespace vestrano::commands {

struct DbJobs {
  db::Db db;
  Runtime* runtime = nullptr;
};

inline Expected<DbJobs, std::string> db_jobs(const CommandContext& ctx) {
  auto db = ctx.state<db::PoolState>("database");
  if (!db) return std::unexpected(db.error());
  auto runtime = ctx.state<db::BlockingRuntime>("database");
  if (!runtime) return std::unexpected(runtime.error());
  return DbJobs{*db, (*runtime)->runtime};
}

// The job's record written as the answer, or its failure text.
template <class T>
CommandOutcome written_outcome(const db::JobResult<T>& result) {
  if (!result) return failure(result.error());
  return ok_text(json::write_text(*result));
}

}  // namespace vestrano::commands

#pragma once
// Multi-listing jobs: a job whose drafts are all gone becomes done.
#include <cstdint>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::offers {

// Caller's transaction: marks the job done when no draft is left in it and
// it was not done yet; then the job's base offer ids (whose local photos may
// go), else an empty list.
Result<std::vector<std::int64_t>> close_job_if_complete(Connection& conn, std::int64_t owner, std::int64_t job_id);

}  // namespace vestrano::db::offers

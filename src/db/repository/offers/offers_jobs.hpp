#pragma once
// Multi-listing jobs: the unfinished ones, and a job whose drafts are all
// gone becomes done.
#include <cstdint>
#include <vector>

#include "core/app_error.hpp"
#include "records/offer_list.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::offers {

// Caller's transaction: marks the job done when no draft is left in it and
// it was not done yet; then the job's base offer ids (whose local photos may
// go), else an empty list.
Result<std::vector<std::int64_t>> close_job_if_complete(Connection& conn, std::int64_t owner, std::int64_t job_id);

// The owner's jobs that are pending, running or failed, newest edit first
// (ties: the higher id); a job closed as done is never listed.
Result<std::vector<records::JobSummary>> load_pending_multi_listing_jobs(Connection& conn, std::int64_t owner);

}  // namespace vestrano::db::offers

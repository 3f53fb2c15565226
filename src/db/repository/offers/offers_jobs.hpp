#pragma once
// Multi-listing jobs: creating one (a base offer per picked offer and a
// draft of it per target account), reading its base offers and the listings
// of one base offer, deleting it, the unfinished ones, and a job whose drafts
// are all gone becomes done.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/app_error.hpp"
#include "records/offer_list.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::offers {

// The first details of a draft: the base offer's platform (as stored) and
// details (none when it has none) carried to the target platform, keeping
// the description and the EAN codes only as asked. None: the draft gets no
// details.
using JobDraftDetailsBuilder = std::function<Result<std::optional<nlohmann::json>>(
    std::string_view source_platform, const nlohmann::json* source_details, std::string_view target_platform,
    bool description, bool eans)>;

// Own transaction: the new job's id. Targets must be connected accounts of
// the owner (platform names compared without regard to case); only
// Allegro, Erli and InPost Merchant accounts take drafts, a target named more
// than once is taken once; a picked offer must be on the main list, and one
// named more than once is taken once, where it was first named; a job with no
// draft is refused.
Result<std::int64_t> create_multi_listing_job(Connection& conn, std::int64_t owner,
                                              const records::GetCreateJobParams& params,
                                              const JobDraftDetailsBuilder& build_details);

// The job's base offers by id (none for another owner's or a missing job).
Result<std::vector<records::OfferRow>> load_job_base_offer_rows(Connection& conn, std::int64_t owner,
                                                                std::int64_t job_id);
// The listing records of one base offer and its drafts still in the job.
Result<records::JobListingsData> load_job_listings(Connection& conn, std::int64_t owner, std::int64_t job_id,
                                                   std::int64_t template_offer_id);
// Own transaction: deletes the job with its base offers, drafts and records,
// queues its uploads nothing refers to any more; the base offer ids.
Result<std::vector<std::int64_t>> delete_multi_listing_job(Connection& conn, std::int64_t owner, std::int64_t job_id);
// Whether the owner has the job and it is not done.
Result<bool> is_multi_listing_job_open(Connection& conn, std::int64_t owner, std::int64_t job_id);

// Caller's transaction: marks the job done when no draft is left in it and
// it was not done yet; then the job's base offer ids (whose local photos may
// go), else an empty list.
Result<std::vector<std::int64_t>> close_job_if_complete(Connection& conn, std::int64_t owner, std::int64_t job_id);

// The owner's jobs that are pending, running or failed, newest edit first
// (ties: the higher id); a job closed as done is never listed.
Result<std::vector<records::JobSummary>> load_pending_multi_listing_jobs(Connection& conn, std::int64_t owner);

}  // namespace vestrano::db::offers

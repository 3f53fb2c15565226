#pragma once
// The release of offer photos from the vendor server's image storage: a pass
// deletes the queued images of one owner one by one (at most 100), removing
// each queue row only after the storage confirmed the deletion (or answered
// 404). An image the storage refuses keeps its row with the refusal and the
// pass goes on with the next. A release whose outcome is unknown (its
// request may still be under way at the storage), or one that the session
// or the pace holds back, ends the pass: one removal at a time, and none
// sent where every one would fail. Passes never overlap, whoever's they are. Also the start-up task that queues every
// unreferenced upload and starts a pass, and the removal of a disconnected
// integration's offers.
#include <chrono>
#include <cstdint>
#include <filesystem>

#include "core/app_error.hpp"
#include "core/runtime.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "server/vendor_client.hpp"
#include "shell/app_handle.hpp"

namespace vestrano::offers {

inline constexpr std::int64_t kPhotoReleaseBatch = 100;

// The number of images released; a refusal and the failure that ends the
// pass are printed, neither is an error of the pass.
Task<Result<std::uint64_t>> run_photo_release_pass(db::Db db, Runtime& runtime, server::VendorContext& vendor,
                                                   std::int64_t owner);

// Starts a pass in the background; nobody waits for it.
void spawn_photo_release_pass(const shell::AppHandlePtr& app, std::int64_t owner);

// Queues every unkept, unreferenced upload of any owner whose file is not a
// job gallery file still on disk, then starts a pass for the signed-in owner.
void start_photo_releases_at_startup(const shell::AppHandlePtr& app);

// The offers of a disconnected integration: a job on the blocking pool reads
// the signed-in owner on its own connection (none, or another owner than the
// one who disconnected: "err_server_unauthorized"), deletes the offers with
// their local photo folders, queues their stored photos for release and
// settles the kept clean-up's removal step. The job is waited for at most
// `limit`: then "[db] integrations/remove-offers/timeout: …" is written and
// the answer is "err_local_timeout"; the job runs on to its end, but nothing
// it commits afterwards holds, so the offers stay and the step stays kept.
// Gives the owner whose offers went.
Task<Result<std::int32_t>> remove_integration_offers(db::Db db, Runtime& runtime, std::filesystem::path images,
                                                     std::int32_t owner, std::int64_t integration_id,
                                                     std::chrono::nanoseconds limit = db::kCommandWaitLimit);

// The removal above for the running program, followed by a release pass.
server::OfferRemoval make_offer_removal(std::weak_ptr<shell::AppHandle> app);

}  // namespace vestrano::offers

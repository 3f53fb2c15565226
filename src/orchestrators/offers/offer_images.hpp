#pragma once
// The release of offer photos from the vendor server's image storage: a pass
// deletes the queued images of one owner one by one (at most 100), removing
// each queue row only after the storage confirmed the deletion (or answered
// 404), and stops at the first image that cannot be released. Passes never
// overlap, whoever's they are. Also the start-up task that queues every
// unreferenced upload and starts a pass, and the removal of a disconnected
// integration's offers.
#include <cstdint>

#include "core/app_error.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "server/vendor_client.hpp"
#include "shell/app_handle.hpp"

namespace vestrano::offers {

inline constexpr std::int64_t kPhotoReleaseBatch = 100;

// The number of images released; the failures of single images are printed
// and end the pass without an error.
Task<Result<std::uint64_t>> run_photo_release_pass(db::Db db, Runtime& runtime, server::VendorContext& vendor,
                                                   std::int64_t owner);

// Starts a pass in the background; nobody waits for it.
void spawn_photo_release_pass(const shell::AppHandlePtr& app, std::int64_t owner);

// Queues every unkept, unreferenced upload of any owner whose file is not a
// job gallery file still on disk, then starts a pass for the signed-in owner.
void start_photo_releases_at_startup(const shell::AppHandlePtr& app);

// The offers of a disconnected integration: deleted with their local photo
// folders, and their stored photos queued for release.
server::OfferRemoval make_offer_removal(std::weak_ptr<shell::AppHandle> app);

}  // namespace vestrano::offers

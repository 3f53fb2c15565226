#pragma once
// The register of offer photos uploaded to the vendor server's image storage
// (photo_uploads), the saved offers that carry their addresses (photo_refs),
// and the queue of stored images waiting to be deleted (photo_releases).
//
// An upload is queued only when it is not kept (its address never went to a
// platform) and no saved offer of its owner carries its address; queueing
// and removal from the register happen in one transaction. Operations marked
// "caller's transaction" must run inside one.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::offers {

// The key under which one local file is uploaded once.
struct PhotoUploadKey {
  std::string local_path;
  std::int64_t file_size = 0;
  std::int64_t modified_at = 0;  // whole seconds since 1970, 0 when earlier
};

// The key of a file on disk; none when its metadata cannot be read.
std::optional<PhotoUploadKey> photo_upload_key(const std::filesystem::path& file);

Result<std::optional<std::string>> find_uploaded_photo_url(Connection& conn, std::int64_t owner,
                                                           const PhotoUploadKey& key);
// Own transaction. A different address for the same path sets the previous
// unkept row aside (its path followed by "#" and its image id) and queues it.
Status register_photo_upload(Connection& conn, std::int64_t owner, const PhotoUploadKey& key, std::string_view url,
                             std::string_view image_id);
// Every unkept upload whose address occurs in `handed_over` becomes kept.
Status mark_photo_uploads_kept(Connection& conn, std::int64_t owner, std::string_view handed_over);

// Caller's transaction: the offer's references follow the addresses of
// unkept uploads found in `content`; dropped addresses are queued.
Status refresh_offer_photo_refs(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                                std::optional<std::string_view> content);
// Caller's transaction: moves each unkept, unreferenced upload of the
// addresses into the queue; the number moved.
Result<std::int64_t> queue_photo_releases(Connection& conn, std::int64_t owner, const std::vector<std::string>& urls);

// Own transaction: the unkept uploads of these local files.
Result<std::int64_t> release_photo_uploads_by_paths(Connection& conn, std::int64_t owner,
                                                    const std::vector<std::string>& paths);
// Own transaction (none for an empty list): the unkept uploads whose files
// lie inside any of the folders.
Result<std::int64_t> release_photo_uploads_in_dirs(Connection& conn, std::int64_t owner,
                                                   const std::vector<std::filesystem::path>& dirs);
// The start-up sweep over every owner: unkept, unreferenced uploads are
// queued unless their file lies in `offer_images_dir` and still exists.
Result<std::int64_t> queue_unreferenced_photo_releases(Connection& conn, const std::filesystem::path& offer_images_dir);

// Oldest first, ties by image id; a refused release counts from its latest
// refusal, so that refused images never hold the first places of the batch
// for good.
Result<std::vector<std::string>> list_photo_releases(Connection& conn, std::int64_t owner, std::int64_t limit);
Status dequeue_photo_release(Connection& conn, std::int64_t owner, std::string_view image_id);
// The storage refused to delete the image: the refusal (an error code) and
// its time are kept on its queue row, which stays queued.
Status record_photo_release_refusal(Connection& conn, std::int64_t owner, std::string_view image_id,
                                    std::string_view refusal);

// An offer's last failure; another owner's or a missing offer is no failure.
Status save_offer_error_message(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                                std::string_view message);

// Removes each offer's local photo folder (the id in decimal under the offer
// images folder) with its content. A failure other than a missing folder is
// written as "[db] offers/photos-remove {path}: {err}" and the next id
// follows; never fails.
void remove_offer_photo_directories(const std::filesystem::path& offer_images_dir,
                                    const std::vector<std::int64_t>& offer_ids);

// Queues the unkept uploads whose files lie in the offers' local photo
// folders; a failure is written as "[storage] kolejkowanie zwolnień (katalogi
// joba): {err}" and not returned.
void queue_job_directory_releases(Connection& conn, std::int64_t owner, const std::filesystem::path& offer_images_dir,
                                  const std::vector<std::int64_t>& offer_ids);

// Whether a path lies inside a folder: the folder's components lead the path's.
bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& dir);

// Reads a list of single texts (addresses or image ids).
Result<std::vector<std::string>> read_photo_registry_list(Connection& conn, std::string_view sql,
                                                          const std::vector<Param>& params);

}  // namespace vestrano::db::offers

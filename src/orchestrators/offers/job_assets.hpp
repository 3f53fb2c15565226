#pragma once
// The gallery files of multi-listing jobs: one picture of a base offer
// downloaded from the address its marketplace gave, into the offer's gallery
// folder (the offer images folder joined with the offer id in decimal), named
// by its position ("0", "1" …) or "thumb" and the address's extension.
//
// The addresses come from marketplace data, so a download takes only http and
// https addresses, connects only to public addresses (never loopback, private
// or link-local ones) on every hop, follows at most kOfferPhotoRedirectLimit
// redirects and never takes more than the upload limit of a picture: anything
// else would let outside data read a local file or a service inside this
// computer or its network, or fill the memory and the disk. Loopback hosts
// are reached only where the settings allow it (the demo's and tests' fakes).
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/platform_codes.hpp"
#include "db/pool.hpp"
#include "net/http_client.hpp"
#include "records/event_records.hpp"
#include "records/offer_records.hpp"
#include "shell/app_handle.hpp"

namespace vestrano {
class Runtime;
}
namespace vestrano::db {
class Connection;
}

namespace vestrano::offers {

// The largest picture a gallery takes: the marketplaces' upload limit.
inline constexpr std::size_t kOfferPhotoMaxBytes = 10 * 1024 * 1024;

// The text after the address's last "/" and, in it, after the last "."
// when that is 1 to 5 letters or digits (case kept); otherwise "jpg".
std::string offer_photo_extension(std::string_view url);

inline constexpr int kOfferPhotoRedirectLimit = 5;

// Downloads `url` (http and https only, public addresses only unless
// `loopback_allowed` also lets loopback ones in, at most
// kOfferPhotoRedirectLimit redirects and kOfferPhotoMaxBytes) into
// `<images_dir>/<offer_id>/<base_name>.<extension>`, replacing an older file
// of that name; folder and file are written on `blocking`. Gives the file's
// path.
Task<Result<std::filesystem::path>> download_offer_photo(std::shared_ptr<http::HttpClient> http,
                                                         boost::asio::thread_pool& blocking,
                                                         std::filesystem::path images_dir, std::int64_t offer_id,
                                                         std::string base_name, std::string url,
                                                         bool loopback_allowed = false);

// The running-jobs registry: one download of a job's galleries at a time in
// the whole process. `register_running_job_assets` is false when the job is
// already there.
bool register_running_job_assets(std::int64_t job_id);
void unregister_running_job_assets(std::int64_t job_id);
bool is_job_assets_running(std::int64_t job_id);

// One base offer whose gallery is to be downloaded: its image addresses (never
// empty) and the thumbnail address when it is none of them.
struct JobAssetsItem {
  std::int64_t offer_id = 0;
  std::vector<std::string> urls;
  std::optional<std::string> thumbnail_url;
};

// The job's base offers whose galleries are still missing, by id. Base
// offers without any address (no pictures in their details, no thumbnail)
// are marked ready with their drafts at once and are no items.
Result<std::vector<JobAssetsItem>> list_job_offers_needing_assets(db::Connection& conn, std::int64_t owner,
                                                                  std::int64_t job_id);

// {jobId, done, total, running}: ready and all base offers of the job, and
// whether its download runs now.
Result<records::JobAssetsProgress> read_job_assets_status(db::Connection& conn, std::int64_t owner,
                                                          std::int64_t job_id);

// The gallery of one base offer, images one after another (the first failure
// ends it); holds one permit of `permits` throughout. Gives the local
// thumbnail: the "thumb" file when the offer has a separate thumbnail
// address, else the first image. Stops early once `stop` is set.
Task<Result<std::filesystem::path>> download_offer_gallery(std::shared_ptr<AsyncSemaphore> permits,
                                                           std::shared_ptr<http::HttpClient> http,
                                                           boost::asio::thread_pool& blocking,
                                                           std::filesystem::path images_dir, JobAssetsItem item,
                                                           std::shared_ptr<std::atomic<bool>> stop,
                                                           bool loopback_allowed = false);

// What a job's download needs. `http` none: the shared platform client.
struct JobAssetsRun {
  shell::AppHandlePtr app;  // events
  db::Db db;
  Runtime* runtime = nullptr;
  std::shared_ptr<http::HttpClient> http;
  std::filesystem::path images_dir;
  std::int64_t owner = 0;
  std::int64_t job_id = 0;
  // Picture addresses may reach loopback hosts (VendorSettings::allow_loopback_downloads).
  bool loopback_downloads = false;
};

// Downloads the galleries of the job's base offers that are not ready, at
// most kJobAssetsParallel at a time, marking each base offer and its drafts
// ready as its gallery arrives, with "offers-job-assets-progress" after each
// and "offers-job-assets-end" at the end. A run already going for the job:
// success at once, nothing sent. A job that is done or gone (also one that
// goes during the run): the remaining downloads stop, the run's gallery
// folders are removed, success. A failure of the database work: the error
// event and its code ("err_local_database" or "err_local_timeout").
inline constexpr std::size_t kJobAssetsParallel = 8;
Task<std::expected<void, std::string>> run_job_assets(JobAssetsRun run);
// The same, started in the background; its result is dropped.
void run_job_assets_in_background(JobAssetsRun run);

}  // namespace vestrano::offers

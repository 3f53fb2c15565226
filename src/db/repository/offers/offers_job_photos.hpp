#pragma once
// The pictures of multi-listing jobs: the base offers whose galleries still
// have to be downloaded, marking base offers (and the drafts grown from them)
// ready, and the job's progress.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::offers {

// A base offer whose gallery is not downloaded yet.
struct JobOfferPhotoSource {
  std::int64_t offer_id = 0;
  std::string platform;  // lower case
  std::optional<std::string> thumbnail_url;
  std::optional<std::string> data;  // the stored details text
};

// The job's base offers with assets_ready = 0, by offer id.
Result<std::vector<JobOfferPhotoSource>> list_job_offers_awaiting_photos(Connection& conn, std::int64_t owner,
                                                                         std::int64_t job_id);
// Own transaction (none for an empty list): the base offers and their drafts
// become ready; the drafts have no gallery to import.
Status mark_offers_without_photos(Connection& conn, std::int64_t owner, const std::vector<std::int64_t>& offer_ids);
// Own transaction: the base offer and its drafts become ready; those with a
// thumbnail get the local thumbnail file instead.
Status mark_offer_photos_ready(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                               std::string_view thumbnail_path);
// (ready base offers, all base offers) of the job.
Result<std::pair<std::int64_t, std::int64_t>> count_job_photo_assets(Connection& conn, std::int64_t owner,
                                                                     std::int64_t job_id);

}  // namespace vestrano::db::offers

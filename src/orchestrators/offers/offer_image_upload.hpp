#pragma once
// Local image files of one offer turned into image addresses its marketplace
// accepts. Each file goes to the vendor server's image storage once per
// owner, path, size and modification time (photo_uploads remembers the
// address); Allegro is then asked to copy every stored address to its own
// servers, while Erli and InPost Merchant take the stored address after a
// check. Everything runs in order, one file and one request at a time; a
// failure stops the call and leaves the uploads made so far recorded.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/platform_codes.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "platforms/allegro/api/client.hpp"
#include "records/offer_editor.hpp"

namespace vestrano::server {
struct VendorContext;
}
namespace vestrano::platforms {
struct AllegroOfferImageUploadResponse;
}

namespace vestrano::offers {

// The largest image file the upload takes (10 MiB; exactly this passes).
inline constexpr std::uint64_t kOfferImageMaxBytes = 10 * 1024 * 1024;
inline constexpr std::size_t kInpostMerchantImageUrlLimit = 2048;

struct OfferImageUploadContext {
  db::Db db;
  Runtime* runtime = nullptr;
  server::VendorContext* vendor = nullptr;
  std::int64_t account_id = 0;  // the account whose marketplace receives the images
  // The Allegro client of an account (asked for Allegro offers only).
  std::function<Result<platforms::AllegroApiClient>(std::int64_t account_id)> allegro;
};

// One image per path, in the given order; {id = url, url}.
Task<Result<std::vector<offer_editor::OfferEditorImage>>> upload_offer_images(
    OfferImageUploadContext ctx, std::int64_t owner, platforms::MarketplacePlatform platform,
    std::vector<std::filesystem::path> paths);

// The file stem in lower-case ASCII: Polish letters without their marks,
// letters, digits and "_" kept, every other run of characters one "-", no
// "-" at either end, at most 60 characters; "zdjecie" when nothing is left.
std::string offer_image_slug(const std::filesystem::path& path);
// The extension in lower case when it is 1 to 5 ASCII letters and digits, else "jpg".
std::string offer_image_extension(const std::filesystem::path& path);
// "image/jpeg", "image/png" or "image/webp" by the extension; none for any other.
std::optional<std::string> offer_image_media_type(const std::filesystem::path& path);
// "offers/<owner>__<slug>/<uuid>/<UTC time as 20250102_030405_678>"; owner
// and slug together take at most 40 characters.
std::string build_offer_image_storage_key(std::int64_t owner, const std::filesystem::path& path,
                                          std::chrono::system_clock::time_point now, std::string_view uuid);

// A picture kind an offer takes (JPEG, PNG, WebP; never GIF) by a file's
// first bytes, whatever its name says: its extension and its media type.
struct OfferPictureKind {
  std::string_view extension;
  std::string_view media_type;
  friend bool operator==(const OfferPictureKind&, const OfferPictureKind&) = default;
};
std::optional<OfferPictureKind> offer_picture_kind(std::string_view head);

// A picture file checked and read for the upload (blocking): a regular file
// (a folder, a FIFO or a device is refused by its type, never read), of a
// kind the marketplaces take ("err_offer_photo_format" with {"photo": name}
// otherwise), at most kOfferImageMaxBytes ("err_offer_photo_too_large").
struct OfferPicture {
  OfferPictureKind kind;
  std::string bytes;
};
Result<OfferPicture> read_offer_picture(const std::filesystem::path& path);

Status check_allegro_image_url(std::string_view url);
Result<offer_editor::OfferEditorImage> check_erli_image_url(std::string_view url);
Result<offer_editor::OfferEditorImage> check_inpost_merchant_image_url(std::string_view url);
Result<offer_editor::OfferEditorImage> take_allegro_image_location(
    const platforms::AllegroOfferImageUploadResponse& reply);

}  // namespace vestrano::offers

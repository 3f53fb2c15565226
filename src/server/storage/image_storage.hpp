#pragma once
// The vendor server's storage of offer images: the upload of one image file
// (POST /images, multipart) and the release of a stored image
// (DELETE /images/{id}); their records and checks are in
// backups/backup_records.hpp. Which file goes up, and when an image is
// released, is the offers area's business.
#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "core/app_error.hpp"
#include "server/backups/backup_records.hpp"

namespace vestrano::server {

struct VendorContext;

struct ImageUpload {
  std::string path;                 // the text part "path"
  std::filesystem::path file;       // streamed as the part "file"
  std::string filename;
  std::string content_type;
  // The bytes already read and checked by the caller: sent instead of `file`,
  // so what goes out is exactly what was checked.
  std::optional<std::string> bytes;
  // The seller the image is stored for (ServerRequest::owner): it leaves only
  // while that seller is signed in, never into the storage of another seller
  // who signed in while the seller's earlier pictures went up.
  std::optional<std::int32_t> owner;
};

// Uploads one image with the session's token (refreshed once on a 401).
boost::asio::awaitable<Result<StoredImage>> upload_offer_image(VendorContext& ctx, ImageUpload upload);

enum class ImageRelease { Released, SkippedInvalidId };
// The storage answered that it will not delete this image: a 4xx about the
// image itself, neither 404 (gone already, so released), 401 (the session),
// 408 (the answer's time ran out: unknown) nor 429 (the pace of every
// request). `text`: what the answer maps to, an error code or the vendor's
// own words (bounded and masked, as every vendor message).
struct ImageReleaseRefused {
  std::string text;
};
// Whether a DELETE /images answer with this status refuses the image itself.
bool is_image_release_refusal(std::uint16_t status);
// Released (or skipped), refused, or a failure: the outcome is unknown (no
// answer, a 5xx) or what stands in the way is not this image's own (the
// session, the pace), so no other release can go either.
using ImageReleaseResult = std::variant<ImageRelease, ImageReleaseRefused, AppError>;
// Deletes a stored image of `owner`; an id that is not a valid image id is
// never sent ("[storage] DELETE /images: pominięto niepoprawny
// identifikator"). The request leaves only while that seller is signed in:
// under another seller's session the storage would answer 404 for an image
// that is not theirs, which would read as released while the image stays.
boost::asio::awaitable<ImageReleaseResult> release_offer_image(VendorContext& ctx, std::string id,
                                                               std::int32_t owner);

}  // namespace vestrano::server

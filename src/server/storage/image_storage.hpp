#pragma once
// The vendor server's storage of offer images: the upload of one image file
// (POST /images, multipart) and the release of a stored image
// (DELETE /images/{id}); their records and checks are in
// backups/backup_records.hpp. Which file goes up, and when an image is
// released, is the offers area's business.
#include <filesystem>
#include <optional>
#include <string>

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
};

// Uploads one image with the session's token (refreshed once on a 401).
boost::asio::awaitable<Result<StoredImage>> upload_offer_image(VendorContext& ctx, ImageUpload upload);

enum class ImageRelease { Released, SkippedInvalidId };
// Deletes a stored image; an id that is not a valid image id is never sent
// ("[storage] DELETE /images: pominięto niepoprawny identyfikator").
boost::asio::awaitable<Result<ImageRelease>> release_offer_image(VendorContext& ctx, std::string id);

}  // namespace vestrano::server

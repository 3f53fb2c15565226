/*
 * Copies a product picture into its owner's directory under a fresh UUID name, and separately
 * tells a picture's kind from its first bytes. The copy goes by the extension alone and does not
 * look at the content. The sniffing answers are all extensions the copy accepts, so a caller can
 * pass one on as its extension argument.
 */
#include "db/helpers/product_photo.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/error_codes.hpp"
#include "core/ids.hpp"
#include "core/regular_file.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db {

namespace {
constexpr std::array<std::string_view, 6> kPhotoExtensions{"jpg", "png", "gif", "jpeg", "webp", "avif"};

AppError io_failure(std::string_view step, const std::error_code& ec) {
  return AppError::io(ec.message()).context(std::string(step));
}
}  // namespace

Result<std::filesystem::path> copy_warehouse_product_photo(const std::filesystem::path& photos_root,
                                                           std::int32_t owner,
                                                           const std::filesystem::path& source,
                                                           std::string_view extension) {
  // path::extension() keeps its dot, so a given "jpg" becomes ".jpg" to match.
  std::string ext = extension.empty() ? source.extension().string() : "." + std::string(extension);
  // Size 0 means no extension and size 1 a lone dot, as in "photo.".
  if (ext.size() <= 1 || !is_valid_utf8(ext)) return fail(err::code_error(err::request_rejected));
  ext.erase(0, 1);  // the dot
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (std::find(kPhotoExtensions.begin(), kPhotoExtensions.end(), ext) == kPhotoExtensions.end())
    return fail(err::code_error(err::request_rejected));

  auto directory = photos_root / std::to_string(owner);
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec) return fail(io_failure("katalog zdjęć magazynu", ec));
  auto destination = directory / (new_uuid_v4() + "." + ext);
  std::filesystem::copy_file(source, destination, ec);
  if (ec) {
    // A copy that broke off may leave a partial file. The removal uses its own error code, so ec
    // still holds the copy's failure for the next line.
    remove_copied_photo(destination);
    return fail(io_failure("kopiowanie zdjęcia produktu", ec));
  }
  return destination;
}

std::optional<std::string> sniff_photo_extension(const std::filesystem::path& file) {
  auto opened = RegularFile::open(file);
  if (!opened) return std::nullopt;
  auto head = opened->head(kPhotoHeadBytes);
  if (!head) return std::nullopt;
  return sniff_photo_kind(*head);
}

std::optional<std::string> sniff_photo_kind(std::string_view b) {
  if (b.starts_with("\xFF\xD8\xFF")) return "jpg";
  if (b.starts_with("\x89PNG\r\n\x1A\n")) return "png";
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return "gif";
  // Bytes 4 to 7 hold the RIFF size and are skipped. The length test comes first because substr
  // throws when its start lies past the end.
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return "webp";
  if (b.size() >= 12 && b.substr(4, 4) == "ftyp" && (b.substr(8, 4) == "avif" || b.substr(8, 4) == "avis")) return "avif";
  return std::nullopt;
}

void remove_copied_photo(const std::filesystem::path& path) {
  // With an error code, remove does not throw on a file system error, and a missing file is no
  // error.
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace vestrano::db

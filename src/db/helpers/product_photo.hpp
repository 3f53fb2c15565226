#pragma once
// The photo step of the warehouse product create and update jobs: the chosen
// picture is copied into the owner's photo directory under a new name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace vestrano::db {

// Accepts the extensions jpg, png, gif, jpeg, webp and avif (in any ASCII
// case; stored lower-cased); anything else is "err_request_rejected". The copy
// goes to <root>/<owner>/<uuid>.<ext>; a failed copy leaves no file behind.
// `extension` (without the dot), when given, stands for the source's own: an
// uploaded file has none.
Result<std::filesystem::path> copy_warehouse_product_photo(const std::filesystem::path& photos_root,
                                                           std::int32_t owner,
                                                           const std::filesystem::path& source,
                                                           std::string_view extension = {});

// The picture kind of a file by its first bytes (JPEG, PNG, GIF, WebP, AVIF)
// as the extension it is stored under; none for anything else or an
// unreadable file (a FIFO or a device is never read).
std::optional<std::string> sniff_photo_extension(const std::filesystem::path& file);
// The same for the first bytes themselves (16 are enough).
inline constexpr std::size_t kPhotoHeadBytes = 16;
std::optional<std::string> sniff_photo_kind(std::string_view head);

// Removes a copied photo after the product write failed; a failure is ignored.
void remove_copied_photo(const std::filesystem::path& path);

}  // namespace vestrano::db

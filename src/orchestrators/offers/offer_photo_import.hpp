#pragma once
// The photos a multi-listing job's draft takes from its base offer: the
// gallery folder of a base offer (the offer images folder joined with the
// offer id in decimal) holds "0.<ext>", "1.<ext>" … in the order of the
// offer's images and may hold a "thumb.<ext>"; a draft imports the numbered
// files once its base offer's downloads are done.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/expected.hpp"
#include "core/platform_codes.hpp"
#include "records/offer_records.hpp"

namespace vestrano::offers {

struct OfferPhotoFiles {
  std::vector<std::filesystem::path> files;        // ascending by position
  std::optional<std::filesystem::path> directory;  // none: the folder could not be read
};

// The numbered files of an offer's gallery folder ("+7" counts as 7; the
// thumb file and other names are skipped); equal numbers keep the folder's order.
OfferPhotoFiles list_offer_photo_files(const std::filesystem::path& images_dir, std::int64_t offer_id);

// The gallery files a draft imports, or the code that says why it cannot:
// "err_offer_photos_already_imported", "err_offer_not_from_job",
// "err_offer_base_photos_pending" or "err_offer_base_photos_missing".
Expected<std::vector<std::filesystem::path>, std::string> check_offer_photo_import(
    const std::filesystem::path& images_dir, const EditorOffer& offer);

// A marketplace by its exact lower-case name; anything else (skyshop
// included) is "err_not_available".
Result<platforms::MarketplacePlatform> parse_offer_platform_name(std::string_view name);

}  // namespace vestrano::offers

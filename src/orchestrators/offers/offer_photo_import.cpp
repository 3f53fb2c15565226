/*
 * Finds the numbered photo files in an offer's gallery folder and decides whether a draft may
 * import those of its base offer; it also reads marketplace names. The import check tests the
 * draft's record first and goes to the disk last, through the listing, which picks and orders
 * files by the number in their names. A folder that cannot be read gives an empty listing, so the
 * check reports it as missing photos.
 */
#include "orchestrators/offers/offer_photo_import.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::offers {
namespace {

// The position a file stem names: digits with an optional leading "+".
std::optional<std::uint64_t> gallery_position(std::string_view stem) {
  if (stem.starts_with('+')) stem.remove_prefix(1);
  // A lone "+" is empty by now and names no position, nor does "++7".
  if (stem.empty() || !std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : stem) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // A number beyond 64 bits gives none instead of wrapping round to a low position, so its file
    // is skipped.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

OfferPhotoFiles list_offer_photo_files(const std::filesystem::path& images_dir, std::int64_t offer_id) {
  OfferPhotoFiles out;
  const auto folder = images_dir / std::to_string(offer_id);
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  if (ec) return out;
  std::vector<std::pair<std::uint64_t, std::filesystem::path>> numbered;
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // A failure midway ends the listing but keeps the files read so far, and the directory is
    // still reported.
    if (ec) break;
    const std::string stem = it->path().stem().string();
    // A name that is not valid UTF-8 differs from its repaired copy and is passed over.
    if (platforms::utf8_lossy(stem) != stem) continue;
    if (auto position = gallery_position(stem)) numbered.emplace_back(*position, it->path());
  }
  // Compared as numbers, so "10" follows "2", which a sort by name would reverse.
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [position, path] : numbered) out.files.push_back(std::move(path));
  out.directory = folder;
  return out;
}

Expected<std::vector<std::filesystem::path>, std::string> check_offer_photo_import(
    const std::filesystem::path& images_dir, const EditorOffer& offer) {
  // Only a recorded import counts: an offer that never took part in a job
  // has no value here and is told it is no job draft.
  if (offer.has_images_listed.value_or(false)) return std::unexpected(std::string(err::offer_photos_already_imported));
  // The order of the checks settles which code is told when several apply.
  if (!offer.template_offer_id) return std::unexpected(std::string(err::offer_not_from_job));
  if (!offer.assets_ready) return std::unexpected(std::string(err::offer_base_photos_pending));
  // Reads the base offer's folder, not the draft's own.
  auto listed = list_offer_photo_files(images_dir, *offer.template_offer_id);
  if (listed.files.empty()) return std::unexpected(std::string(err::offer_base_photos_missing));
  return std::move(listed.files);
}

Result<platforms::MarketplacePlatform> parse_offer_platform_name(std::string_view name) {
  auto platform = json::enum_from_text<platforms::MarketplacePlatform>(name);
  // Skyshop is refused by name because the enum has a value for it, so a successful parse alone
  // would let it through.
  if (!platform || *platform == platforms::MarketplacePlatform::Skyshop) return fail(err::code_error(err::not_available));
  return *platform;
}

}  // namespace vestrano::offers

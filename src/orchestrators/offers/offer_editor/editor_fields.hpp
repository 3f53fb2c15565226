#pragma once
// The pieces every marketplace's editor form is built from: the header of the
// schema taken from the stored offer, the four basic fields (title, sku,
// price, quantity), the select over a lookup of the seller's settings and the
// images control with the pending local files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"
#include "records/offer_editor.hpp"
#include "records/offer_records.hpp"

namespace vestrano::offers {

// Local photo files of a multi-listing job's offer, not yet in its gallery.
struct PendingImages {
  std::vector<std::filesystem::path> files;
  std::optional<std::filesystem::path> source_directory;
};

struct BasicFieldLimits {
  std::optional<std::uint32_t> title_min_length;
  std::optional<std::uint32_t> title_max_length;
  std::optional<std::uint32_t> sku_max_length;
};

// Each marketplace's bounds of an offer's title and SKU, in characters, as
// its editor holds them; the bulk edit holds a draft's title to the same,
// since no marketplace sees a draft before its send.
inline constexpr BasicFieldLimits kAllegroFieldLimits{.title_min_length = 12, .title_max_length = 75,
                                                      .sku_max_length = 100};
inline constexpr BasicFieldLimits kErliFieldLimits{.title_min_length = 3, .title_max_length = 150,
                                                   .sku_max_length = 200};
inline constexpr BasicFieldLimits kInpostMerchantFieldLimits{.title_min_length = std::nullopt,
                                                             .title_max_length = 150, .sku_max_length = 100};

// The largest price (in minor units) and quantity an offer holds: the page
// reads both as JSON numbers, exact up to 2^53 - 1, and what the program
// stores it must read back as stored.
inline constexpr std::int64_t kLargestOfferNumber = 9007199254740991;

// The refusal of a whole number of the form past kLargestOfferNumber either
// way: "err_offer_number_too_large" naming the field ("quantity", "length" …).
AppError offer_number_too_large(std::string_view field);

FormText key_text(std::string_view key);
FormText raw_text(std::string_view text);
offer_editor::OfferEditorField make_field(std::string_view path, FormText label, offer_editor::OfferEditorControl control,
                                          offer_editor::OfferFieldStatus status = offer_editor::OfferFieldStatus::Optional);
offer_editor::OfferFieldStatus required_when(bool missing);

std::string join_texts(const std::vector<std::string>& texts, std::string_view separator);

// The schema's header members from the stored row, with no sections yet.
offer_editor::OfferEditorSchema schema_from_row(const EditorOffer& row);
// title, sku, price, quantity, in this order.
std::vector<offer_editor::OfferEditorField> build_offer_basic_fields(const EditorOffer& row, const BasicFieldLimits& limits);
// A select over (id, name) entries: the first of equal ids is kept, a current
// value that no entry has is appended, and the field is required only when
// nothing is chosen though there was something to choose.
offer_editor::OfferEditorField build_lookup_select_field(
    std::string_view path, std::string_view label_key, bool required_when_missing,
    const std::optional<std::string>& current,
    const std::optional<std::vector<std::pair<std::string, std::string>>>& entries);
// The images control: the stored addresses (id = url), the pending files
// (id = their position from "0"), their directory and the count limits.
offer_editor::ImagesControl build_images_control(const std::vector<std::string>& urls, const PendingImages& pending,
                                                 std::uint32_t min, std::uint32_t max);

}  // namespace vestrano::offers

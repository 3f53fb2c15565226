#pragma once
// An InPost Merchant offer is kept as JSON in the shape of the offer API (the
// "offer" member of its details). These move the typed records into that
// JSON and back: image objects and their file names, attribute values and
// the operations of the attributes request, dimensions and GPSR data.
// Values built here are ordinary JSON objects (members sorted by key).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platforms/inpost_merchant/records.hpp"

namespace vestrano::offers {

// One element of the offer's "images" array as read back.
struct InpostMerchantImageEntry {
  std::string file_name;
  std::string file_url;
  std::int64_t priority = 0;  // the largest value when missing or unreadable
  friend bool operator==(const InpostMerchantImageEntry&, const InpostMerchantImageEntry&) = default;
};

// The file name of the picture at `index` (from 0): the last segment of its
// address, ".jpg" added when it has no dot, or "zdjecie-<index + 1>.jpg".
std::string inpost_merchant_image_file_name(std::string_view address, std::size_t index);
nlohmann::json inpost_merchant_image_json(std::string_view file_name, std::string_view address, std::size_t index);
// The list form: each pair takes the running index, which then grows by one.
nlohmann::json inpost_merchant_images_json(const std::vector<std::pair<std::string, std::string>>& images,
                                           std::size_t& index);
// One object per picture of the form; a picture the offer already had keeps
// its stored file name.
nlohmann::json build_inpost_merchant_editor_images_json(
    const std::vector<std::string>& addresses, const std::vector<std::pair<std::string, std::string>>& stored);
std::optional<InpostMerchantImageEntry> read_inpost_merchant_image_entry(const nlohmann::json& element);

std::optional<inpost_merchant::InpostMerchantAttributeValue> read_inpost_merchant_attribute_value(
    const nlohmann::json& element);
nlohmann::json write_inpost_merchant_attribute_value(const inpost_merchant::InpostMerchantAttributeValue& value);
nlohmann::json write_inpost_merchant_attribute_values_json(
    const std::vector<inpost_merchant::InpostMerchantAttributeValue>& values);

// One entry of the "operations" list of the attributes request.
struct InpostMerchantAttributeUpsert {
  inpost_merchant::Uuid id;
  json::Opt<std::string, json::OmitNone> lang;
  std::vector<std::string> values;
  friend bool operator==(const InpostMerchantAttributeUpsert&, const InpostMerchantAttributeUpsert&) = default;
};
JSON_RECORD(InpostMerchantAttributeUpsert, id, lang, values)
struct InpostMerchantAttributeRemove {
  inpost_merchant::Uuid id;
  friend bool operator==(const InpostMerchantAttributeRemove&, const InpostMerchantAttributeRemove&) = default;
};
JSON_RECORD(InpostMerchantAttributeRemove, id)
using InpostMerchantAttributeOperation = std::variant<InpostMerchantAttributeUpsert, InpostMerchantAttributeRemove>;
JSON_TAGGED_UNION(InpostMerchantAttributeOperation, "type", "upsert", "remove")

nlohmann::json write_inpost_merchant_attribute_operation(const InpostMerchantAttributeOperation& operation);
// Removes every object whose "id" is a text equal to `id`, byte for byte.
void remove_json_array_entries_by_id(nlohmann::json& array, std::string_view id);

nlohmann::json write_inpost_merchant_dimension(const inpost_merchant::InpostMerchantDimension& dimension);
nlohmann::json write_inpost_merchant_gpsr_info(const inpost_merchant::InpostMerchantGpsrInfo& gpsr);
nlohmann::json write_inpost_merchant_manuals(const std::vector<inpost_merchant::InpostMerchantManual>& manuals);
nlohmann::json write_inpost_merchant_manufacturer(const inpost_merchant::InpostMerchantManufacturer& manufacturer);
nlohmann::json write_inpost_merchant_responsible_person(const inpost_merchant::InpostMerchantResponsiblePerson& person);

}  // namespace vestrano::offers

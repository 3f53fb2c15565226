/*
 * Turns typed records into the JSON members of an offer and reads image and attribute elements
 * back. The image builders end in one object shape, where the place in the list sets the priority
 * and, if no usable name is found, the numbered file name. The readers test each member's type
 * before taking its value and return nothing when the address or id is missing. The writers leave
 * the member layout to the records' JSON declarations.
 */
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_json.hpp"

#include <limits>

#include "core/unicode_text.hpp"

namespace vestrano::offers {
namespace {

using namespace inpost_merchant;

constexpr std::size_t kMaxFileNameChars = 500;

// In UTF-8 the bytes after a character's first have the form 10xxxxxx, which this mask reduces to
// 0x80.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts characters, not bytes: "zł" takes 3 bytes but counts as 2.
std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += is_continuation_byte(c) ? 0 : 1;
  return count;
}

// The first `limit` characters of the text.
std::string_view first_chars(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation_byte(text[i])) continue;
    // Reached only at the first byte of the character after the limit, so no character is split:
    // "żab" with limit 1 gives the 2 bytes of "ż".
    if (count == limit) return text.substr(0, i);
    ++count;
  }
  return text;
}

nlohmann::json image_object(std::string file_name, std::string_view address, std::size_t index) {
  return {{"fileName", std::move(file_name)},
          {"fileUrl", std::string(address)},
          {"priority", static_cast<std::int64_t>(index) + 1}};
}

}  // namespace

std::string inpost_merchant_image_file_name(std::string_view address, std::size_t index) {
  // Query and fragment go first, since a slash inside them would be taken for the last path
  // separator. "img/photo?w=200" becomes "img/photo", its segment "photo" and the name
  // "photo.jpg".
  auto cut = address.find_first_of("?#");
  if (cut != std::string_view::npos) address = address.substr(0, cut);
  auto slash = address.rfind('/');
  std::string segment = platforms::trim_unicode(slash == std::string_view::npos ? address : address.substr(slash + 1));
  std::string name = segment.find('.') != std::string::npos ? segment : segment + ".jpg";
  name = std::string(first_chars(name, kMaxFileNameChars));
  // An address ending in a slash yields ".jpg", which has only 4 characters, so the numbered name
  // is used; a segment "a" yields "a.jpg" with 5 and is kept.
  if (char_count(name) > 4 && !segment.empty()) return name;
  return "zdjecie-" + std::to_string(index + 1) + ".jpg";
}

nlohmann::json inpost_merchant_image_json(std::string_view file_name, std::string_view address, std::size_t index) {
  // A given name of 4 characters or fewer, empty included, gives way to one taken from the
  // address.
  std::string name = char_count(file_name) > 4 ? std::string(file_name) : inpost_merchant_image_file_name(address, index);
  return image_object(std::move(name), address, index);
}

nlohmann::json inpost_merchant_images_json(const std::vector<std::pair<std::string, std::string>>& images,
                                           std::size_t& index) {
  auto out = nlohmann::json::array();
  for (const auto& [name, address] : images) out.push_back(inpost_merchant_image_json(name, address, index++));
  return out;
}

nlohmann::json build_inpost_merchant_editor_images_json(const std::vector<std::string>& addresses,
                                                        const std::vector<std::pair<std::string, std::string>>& stored) {
  auto out = nlohmann::json::array();
  for (std::size_t k = 0; k < addresses.size(); ++k) {
    const auto& address = addresses[k];
    std::optional<std::string> name;
    for (const auto& [file_name, file_url] : stored) {
      if (file_url != address) continue;
      // The first stored entry with this address decides: the loop ends even when its name is too
      // short, and the name then comes from the address.
      if (char_count(file_name) > 4) name = file_name;
      break;
    }
    // The priority comes from the place in the form, so reordering pictures renumbers them while
    // usable stored names stay with their addresses.
    out.push_back(image_object(name ? std::move(*name) : inpost_merchant_image_file_name(address, k), address, k));
  }
  return out;
}

std::optional<InpostMerchantImageEntry> read_inpost_merchant_image_entry(const nlohmann::json& element) {
  if (!element.is_object()) return std::nullopt;
  auto url = element.find("fileUrl");
  if (url == element.end() || !url->is_string()) return std::nullopt;
  InpostMerchantImageEntry entry;
  entry.file_url = url->get<std::string>();
  auto name = element.find("fileName");
  if (name != element.end() && name->is_string()) entry.file_name = name->get<std::string>();
  entry.priority = std::numeric_limits<std::int64_t>::max();
  auto priority = element.find("priority");
  if (priority != element.end()) {
    // The unsigned test comes first because is_number_integer is also true for unsigned values. A
    // number above the int64 maximum is held at that maximum; a fraction or a text leaves the
    // maximum set above.
    if (priority->is_number_unsigned()) {
      auto value = priority->get<std::uint64_t>();
      entry.priority = value > static_cast<std::uint64_t>(entry.priority) ? entry.priority
                                                                           : static_cast<std::int64_t>(value);
    } else if (priority->is_number_integer()) {
      entry.priority = priority->get<std::int64_t>();
    }
  }
  return entry;
}

std::optional<InpostMerchantAttributeValue> read_inpost_merchant_attribute_value(const nlohmann::json& element) {
  if (!element.is_object()) return std::nullopt;
  auto id = element.find("id");
  if (id == element.end() || !id->is_string()) return std::nullopt;
  // An id that is not a UUID rejects the whole element, while a missing lang or values list does
  // not.
  auto uuid = Uuid::parse(id->get_ref<const std::string&>());
  if (!uuid) return std::nullopt;
  InpostMerchantAttributeValue value;
  value.id = *uuid;
  auto lang = element.find("lang");
  if (lang != element.end() && lang->is_string()) value.lang = lang->get<std::string>();
  auto values = element.find("values");
  if (values != element.end() && values->is_array()) {
    for (const auto& item : *values) {
      if (item.is_string()) value.values.push_back(item.get<std::string>());
    }
  }
  return value;
}

nlohmann::json write_inpost_merchant_attribute_value(const InpostMerchantAttributeValue& value) {
  return json::to_value(value);
}

nlohmann::json write_inpost_merchant_attribute_values_json(const std::vector<InpostMerchantAttributeValue>& values) {
  auto out = nlohmann::json::array();
  for (const auto& value : values) out.push_back(write_inpost_merchant_attribute_value(value));
  return out;
}

nlohmann::json write_inpost_merchant_attribute_operation(const InpostMerchantAttributeOperation& operation) {
  return json::to_value(operation);
}

void remove_json_array_entries_by_id(nlohmann::json& array, std::string_view id) {
  if (!array.is_array()) return;
  auto& elements = array.get_ref<nlohmann::json::array_t&>();
  // Matches go in one pass and the rest keep their order; elements without a text id stay.
  std::erase_if(elements, [&](const nlohmann::json& element) {
    if (!element.is_object()) return false;
    auto found = element.find("id");
    return found != element.end() && found->is_string() && found->get_ref<const std::string&>() == id;
  });
}

nlohmann::json write_inpost_merchant_dimension(const InpostMerchantDimension& dimension) {
  return json::to_value(dimension);
}

nlohmann::json write_inpost_merchant_gpsr_info(const InpostMerchantGpsrInfo& gpsr) { return json::to_value(gpsr); }

nlohmann::json write_inpost_merchant_manuals(const std::vector<InpostMerchantManual>& manuals) {
  return json::to_value(manuals);
}

nlohmann::json write_inpost_merchant_manufacturer(const InpostMerchantManufacturer& manufacturer) {
  return json::to_value(manufacturer);
}

nlohmann::json write_inpost_merchant_responsible_person(const InpostMerchantResponsiblePerson& person) {
  return json::to_value(person);
}

}  // namespace vestrano::offers

#pragma once
// The plain fields of the InPost Merchant editor form (one table, used both
// to build the fields and to store their values) and the readers of the
// stored offer object the form is built from.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/form_option.hpp"

namespace vestrano::offers {

struct InpostMerchantFieldSpec {
  enum class Kind { Text, Number };
  std::string_view field_path;
  Kind kind = Kind::Text;
  bool multiline = false;
  std::uint32_t max_length = 0;  // text
  double min = 0;                // number
  double max = 0;                // number
  std::string_view json_path;    // dotted, inside "offer"
  std::string_view label_key;
};

std::span<const InpostMerchantFieldSpec> inpost_merchant_field_specs();
const InpostMerchantFieldSpec* find_inpost_merchant_field_spec(std::string_view field_path);

// (fileName, fileUrl) of the offer's "images", by ascending priority (equal
// priorities keep their order; a missing priority sorts last).
std::vector<std::pair<std::string, std::string>> read_inpost_merchant_images(const nlohmann::json& offer);
// The text values of every product.attributes entry with this id, in order.
std::vector<std::string> read_inpost_merchant_attribute_values(const nlohmann::json& offer, std::string_view id);
// The "lang" of the first entry with this id that has one.
std::optional<std::string> read_inpost_merchant_attribute_lang(const nlohmann::json& offer, std::string_view id);
// "23%", "8%", "5%", "0%", then the current text when it is none of them.
std::vector<FormOption> list_inpost_merchant_tax_rate_options(const std::optional<std::string>& current);

}  // namespace vestrano::offers

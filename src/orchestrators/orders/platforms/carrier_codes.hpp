#pragma once
// The program's carrier code (and, where the text tells it, the carrier
// service code) of a marketplace's free-text delivery method name.
#include <optional>
#include <string_view>

namespace vestrano::orders {

struct CarrierCodes {
  std::string_view carrier;                // "inpost", "dpd", … or "other"
  std::optional<std::string_view> service;  // "inpost_paczkomat", … or none
  friend bool operator==(const CarrierCodes&, const CarrierCodes&) = default;
};

// Substring tests on the Unicode lower-cased text, first match wins.
CarrierCodes normalize_carrier_code(std::string_view text);
// The name shown to the seller for a carrier code; an unknown code as it is.
std::string_view carrier_display_name(std::string_view code);

}  // namespace vestrano::orders

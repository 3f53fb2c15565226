/*
 * Finds a method name by linear search and returns its index in kErliShippingMethods, so
 * reordering that list changes the codes.
 */
#include "platforms/records/erli_methods.hpp"

#include <algorithm>

namespace vestrano::platforms {

std::optional<std::size_t> erli_shipping_method_code(std::string_view method) {
  const auto it = std::find(kErliShippingMethods.begin(), kErliShippingMethods.end(), method);
  if (it == kErliShippingMethods.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kErliShippingMethods.begin());
}

}  // namespace vestrano::platforms

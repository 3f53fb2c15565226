/*
 * Builds one-line names and addresses for order conversions. street_line attaches a non-blank flat
 * to the building and hands the result to joined_name, so trimming and the choice of the joining
 * blank happen in one place.
 */
#include "orchestrators/orders/platforms/order_text.hpp"

#include "core/unicode_text.hpp"

namespace vestrano::orders {

using platforms::trim_unicode;

std::string joined_name(std::string_view first, std::string_view last) {
  std::string a = trim_unicode(first), b = trim_unicode(last);
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + " " + b;
}

std::string street_line(std::string_view street, std::string_view building, const std::optional<std::string>& flat) {
  std::string house(building);
  // Building "12" with flat " 4 " gives "12/4".
  if (auto f = non_blank(flat)) house += "/" + *f;
  return joined_name(street, house);
}

std::optional<std::string> non_blank(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = trim_unicode(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

}  // namespace vestrano::orders

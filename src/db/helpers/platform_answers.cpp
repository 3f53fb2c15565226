/*
 * Answers questions about platform codes by comparing them with the core platform tables or with
 * literal codes, keeping no state, and reduces a phone number to its digits.
 */
#include "db/helpers/platform_answers.hpp"

#include "core/error_codes.hpp"
#include "core/platform_codes.hpp"

namespace vestrano::db {

namespace {

bool is_inpost_courier(std::string_view code) {
  // The lookup gives an optional, and an empty one never equals a value, so an unknown code is
  // simply false.
  return platforms::courier_from_code(code) == platforms::CourierIntegration::Inpost;
}
bool is_core_marketplace(std::string_view code) {
  return code == "allegro" || code == "erli" || code == "inpost_merchant";
}
}  // namespace

bool is_marketplace_platform(std::string_view name) { return platforms::marketplace_from_code(name).has_value(); }

bool is_courier_integration(std::string_view name) { return platforms::courier_from_code(name).has_value(); }

Result<bool> marketplace_applies_inpost_merchant_rules(std::string_view marketplace) {
  if (marketplace == "inpost_merchant") return true;
  if (marketplace == "allegro" || marketplace == "erli") return false;
  // Any other text ends here, whether or not it names a marketplace.
  return fail(err::code_error(err::not_available));
}

bool lists_for_send_parcel(bool courier_integration, std::string_view code) {
  return courier_integration && is_inpost_courier(code);
}

bool lists_for_courier_pickup(bool courier_integration, std::string_view code) {
  return courier_integration ? is_inpost_courier(code) : code == "allegro";
}

bool supports_single_parcel_cancel(bool, std::string_view) { return false; }

Result<CopyOptions> effective_copy_options(const CopyOptions& requested, std::string_view platform) {
  if (!is_marketplace_platform(platform) || !is_core_marketplace(platform))
    return fail(err::code_error(err::not_available));
  return requested;  // all eight options are supported by these platforms
}

std::string shipx_phone_digits(std::string_view phone) {
  std::string digits;
  for (char c : phone)
    if (c >= '0' && c <= '9') digits += c;
  // The length test protects a nine-digit number that happens to begin with 48. "+48 123 456 789"
  // gives 48123456789 and then 123456789, while "0048123456789" has thirteen digits and stays
  // whole.
  if (digits.size() == 11 && digits.starts_with("48")) digits.erase(0, 2);
  return digits;
}

}  // namespace vestrano::db

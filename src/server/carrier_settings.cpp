/*
 * Builds the carrier addresses from fixed defaults, then lets environment variables replace them
 * one by one.
 */
#include "server/carrier_settings.hpp"

#include <cstdlib>

#include "server/settings.hpp"

namespace vestrano::server {

CarrierSettings default_carrier_settings() {
  CarrierSettings s;
  s.erli_api_url = "https://erli.pl";
  s.erli_web_url = "https://erli.pl";
  s.inpost_merchant_url = "https://api.inpost-group.com";
  s.shipx_api_url = "https://api-shipx-pl.easypack24.net";
  s.inpost_points_url = "https://api-pl-points.easypack24.net";
  return s;
}

Result<CarrierSettings> carrier_settings_from_env() {
  CarrierSettings s = default_carrier_settings();
  // The pointers refer to fields of the local s, so the loop edits the very object that is
  // returned.
  const std::pair<const char*, std::string*> overrides[] = {
      {"VESTRANO_ERLI_API_URL", &s.erli_api_url},
      {"VESTRANO_ERLI_WEB_URL", &s.erli_web_url},
      {"VESTRANO_INPOST_MERCHANT_URL", &s.inpost_merchant_url},
      {"VESTRANO_SHIPX_API_URL", &s.shipx_api_url},
      {"VESTRANO_INPOST_POINTS_URL", &s.inpost_points_url},
  };
  for (const auto& [name, target] : overrides) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset. The check below also covers untouched
    // defaults, and the first bad address fails the whole call.
    if (value && *value) *target = value;
    if (auto checked = check_base_url(*target); !checked) return fail(checked.error());
  }
  return s;
}

}  // namespace vestrano::server

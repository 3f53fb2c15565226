#pragma once
// Built-in values of the vendor server client. Each one is a setting whose
// default is the built-in value and which an environment variable overrides.
#include <string>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::server {

struct VendorSettings {
  std::string api_base_url;        // VESTRANO_VENDOR_API_URL
  std::string web_base_url;        // VESTRANO_VENDOR_WEB_URL
  std::string response_key_pem;    // VESTRANO_VENDOR_RESPONSE_KEY (PEM text or a file path)
  std::string client_name;         // VESTRANO_VENDOR_RESPONSE_KEY_ID: key id and audience
  std::string api_name;            // issuer of the replies
  std::string token_key_pem;       // VESTRANO_VENDOR_TOKEN_KEY (PEM text or a file path)
  std::string token_key_id;        // VESTRANO_VENDOR_TOKEN_KEY_ID
  std::string device_hash_prefix;  // VESTRANO_DEVICE_HASH_PREFIX
  std::vector<std::string> health_probes;  // VESTRANO_HEALTH_PROBES, comma separated
  std::string current_version;     // the program's own version
  // VESTRANO_ALLOW_LOOPBACK_DOWNLOADS ("1" or "true"): picture addresses from
  // marketplace data may reach loopback hosts, where the demo's and tests'
  // fakes serve them. Off by default: such an address never reaches a
  // service inside this computer.
  bool allow_loopback_downloads = false;
};

// The built-in values.
VendorSettings default_vendor_settings();
// The built-in values with the environment's overrides, checked.
Result<VendorSettings> vendor_settings_from_env();
// A base address must be an origin without path, query or trailing "/";
// https, or http for a loopback host only.
Status check_base_url(std::string_view url);

}  // namespace vestrano::server

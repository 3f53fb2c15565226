#pragma once
// Built-in addresses of the KSeF client. Each is a setting whose default is
// the real address and which an environment variable overrides (tests and the
// local demo point them at the loopback fake).
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace vestrano::ksef {

struct KsefSettings {
  std::string api_base_url;  // VESTRANO_KSEF_API_URL: the API version 2 root
  std::string qr_base_url;   // VESTRANO_KSEF_QR_URL: verification links, no trailing "/"
};

KsefSettings default_ksef_settings();
// The built-in values with the environment's overrides, checked.
Result<KsefSettings> ksef_settings_from_env();
// https, or http for a loopback host only; no query or fragment.
Status check_ksef_url(std::string_view url);

}  // namespace vestrano::ksef

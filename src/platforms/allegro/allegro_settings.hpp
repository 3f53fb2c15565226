#pragma once
// Built-in addresses of the Allegro client. Each is a setting whose default is
// the production value and which an environment variable overrides (tests and
// the local demo point them at the fake Allegro on 127.0.0.1).
#include <string>

#include "core/app_error.hpp"

namespace vestrano::platforms {

struct AllegroSettings {
  std::string api_base_url;       // VESTRANO_ALLEGRO_API_URL
  std::string upload_base_url;    // VESTRANO_ALLEGRO_UPLOAD_URL
  std::string offer_site_url;     // VESTRANO_ALLEGRO_OFFER_SITE_URL: the public site of offer pages
  std::string documentation_url;  // VESTRANO_ALLEGRO_DOCUMENTATION_URL: named in the User-Agent
};

AllegroSettings default_allegro_settings();
// The built-in values with the environment's overrides; every base address is
// an origin (https, or http for a loopback host only) and the documentation
// URL is an https address.
Result<AllegroSettings> allegro_settings_from_env();

}  // namespace vestrano::platforms

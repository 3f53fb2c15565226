#include "platforms/allegro/allegro_settings.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "server/settings.hpp"

namespace vestrano::platforms {

AllegroSettings default_allegro_settings() {
  AllegroSettings s;
  s.api_base_url = "https://api.allegro.pl";
  s.upload_base_url = "https://upload.allegro.pl";
  s.offer_site_url = "https://allegro.pl";
  s.documentation_url = "https://vestrano.pl/integracje/allegro";
  return s;
}

Result<AllegroSettings> allegro_settings_from_env() {
  AllegroSettings s = default_allegro_settings();
  auto env = [](const char* name) -> const char* {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
  };
  if (auto v = env("VESTRANO_ALLEGRO_API_URL")) s.api_base_url = v;
  if (auto v = env("VESTRANO_ALLEGRO_UPLOAD_URL")) s.upload_base_url = v;
  if (auto v = env("VESTRANO_ALLEGRO_OFFER_SITE_URL")) s.offer_site_url = v;
  if (auto v = env("VESTRANO_ALLEGRO_DOCUMENTATION_URL")) s.documentation_url = v;
  for (const std::string* url : {&s.api_base_url, &s.upload_base_url, &s.offer_site_url})
    if (auto ok = server::check_base_url(*url); !ok) return fail(ok.error());
  if (!s.documentation_url.starts_with("https://"))
    return fail_message(fmt::format("adres dokumentacji musi zaczynać się od https://: {}", s.documentation_url));
  return s;
}

}  // namespace vestrano::platforms

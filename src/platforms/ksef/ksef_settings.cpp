/*
 * Supplies the two KSeF addresses from constants, lets environment variables replace either one,
 * and returns the pair only when both pass the same URL check.
 */
#include "platforms/ksef/ksef_settings.hpp"

#include <boost/url/parse.hpp>

#include <cstdlib>

namespace vestrano::ksef {

KsefSettings default_ksef_settings() {
  return {"https://api.ksef.mf.gov.pl/v2", "https://qr.ksef.mf.gov.pl"};
}

Status check_ksef_url(std::string_view text) {
  auto url = boost::urls::parse_absolute_uri(text);
  if (!url) return fail_message("niepoprawny adres: " + std::string(text));
  const std::string scheme(url->scheme());
  const std::string host(url->host());
  // Boost.URL keeps the brackets of an IPv6 literal in host(), so the loopback address is compared
  // as "[::1]" and not "::1".
  const bool loopback = host == "127.0.0.1" || host == "localhost" || host == "[::1]";
  if (scheme != "https" && !(scheme == "http" && loopback))
    return fail_message("adres musi używać https (http tylko dla 127.0.0.1): " + std::string(text));
  if (url->has_query() || url->has_fragment()) return fail_message("adres z zapytaniem: " + std::string(text));
  return {};
}

Result<KsefSettings> ksef_settings_from_env() {
  KsefSettings s = default_ksef_settings();
  // A variable that is set but empty counts as unset, so the default stays.
  if (const char* v = std::getenv("VESTRANO_KSEF_API_URL"); v != nullptr && *v != '\0') s.api_base_url = v;
  if (const char* v = std::getenv("VESTRANO_KSEF_QR_URL"); v != nullptr && *v != '\0') s.qr_base_url = v;
  while (s.qr_base_url.ends_with('/')) s.qr_base_url.pop_back();
  // Defaults are checked like overrides, and the first bad address ends the loop, the API one
  // before the QR one.
  for (const auto* url : {&s.api_base_url, &s.qr_base_url})
    if (auto ok = check_ksef_url(*url); !ok) return fail(std::move(ok.error()));
  return s;
}

}  // namespace vestrano::ksef

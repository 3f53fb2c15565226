/*
 * Builds the vendor client's settings in layers: built-in values first, then environment overrides
 * field by field, then checks. The base addresses are checked last, so the built-in ones pass
 * through the same rules as the overrides. The first value refused ends the reading with its
 * message, and no partly filled settings are returned. Nothing is cached, so each call reads the
 * environment again.
 */
#include "server/settings.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <boost/url/parse.hpp>
#include <fmt/format.h>

namespace vestrano::server {
namespace {

// The vendor's key of the desktop client and the token-package key are
// supplied with the vendor's build; without them every signed reply is
// refused. They are set here, or at run time through the environment.
#ifndef VESTRANO_VENDOR_RESPONSE_KEY_PEM
#define VESTRANO_VENDOR_RESPONSE_KEY_PEM ""
#endif
#ifndef VESTRANO_VENDOR_TOKEN_KEY_PEM
#define VESTRANO_VENDOR_TOKEN_KEY_PEM ""
#endif

// A value containing "-----BEGIN" is the key itself; any other is taken as a file path. A file
// that cannot be opened gives empty text, not an error.
std::string key_text(const char* value) {
  std::string text(value);
  if (text.find("-----BEGIN") != std::string::npos) return text;
  // Binary mode keeps the file's bytes as they are, without newline translation on Windows.
  std::ifstream in(text, std::ios::binary);
  if (!in) return {};
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// For " a b \n" the bounds are 1 and 3, giving "a b"; inner spaces stay. Text of whitespace alone
// returns early, since substr would throw on npos.
std::string trim(std::string s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

VendorSettings default_vendor_settings() {
  VendorSettings s;
  s.api_base_url = "https://api.vestrano.pl";
  s.web_base_url = "https://vestrano.pl";
  s.response_key_pem = VESTRANO_VENDOR_RESPONSE_KEY_PEM;
  s.client_name = trim("vestrano-desktop\n");
  s.api_name = "vestrano-api";
  s.token_key_pem = VESTRANO_VENDOR_TOKEN_KEY_PEM;
  s.token_key_id = "vestrano-tok-1";
  s.device_hash_prefix = "vestrano-device:v1:";
  s.health_probes = {"1.1.1.1:443", "8.8.8.8:443", "9.9.9.9:443"};
  s.current_version = "1.2.21";
  return s;
}

Status check_base_url(std::string_view url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) return fail_message(fmt::format("niepoprawny adres serwera: {}", url));
  auto scheme = parsed->scheme();
  if (scheme != "https" && scheme != "http") return fail_message(fmt::format("niepoprawny adres serwera: {}", url));
  if (!parsed->has_authority() || parsed->host().empty() || !parsed->encoded_path().empty() || parsed->has_query() ||
      parsed->has_fragment() || parsed->has_userinfo())
    return fail_message(fmt::format("adres serwera musi być samym początkiem adresu: {}", url));
  if (scheme == "http") {
    auto host = parsed->host();
    if (host != "127.0.0.1" && host != "localhost" && host != "[::1]")
      return fail_message(fmt::format("adres http jest dozwolony tylko dla pętli zwrotnej: {}", url));
  }
  return {};
}

Result<VendorSettings> vendor_settings_from_env() {
  VendorSettings s = default_vendor_settings();
  // Treats a variable set to empty text like an unset one, so the built-in value stays.
  auto env = [](const char* name) -> const char* {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
  };
  if (auto v = env("VESTRANO_VENDOR_API_URL")) s.api_base_url = v;
  if (auto v = env("VESTRANO_VENDOR_WEB_URL")) s.web_base_url = v;
  if (auto v = env("VESTRANO_VENDOR_RESPONSE_KEY")) s.response_key_pem = key_text(v);
  if (auto v = env("VESTRANO_VENDOR_RESPONSE_KEY_ID")) s.client_name = trim(v);
  if (auto v = env("VESTRANO_VENDOR_TOKEN_KEY")) s.token_key_pem = key_text(v);
  if (auto v = env("VESTRANO_VENDOR_TOKEN_KEY_ID")) s.token_key_id = v;
  if (auto v = env("VESTRANO_DEVICE_HASH_PREFIX")) s.device_hash_prefix = v;
  // Set but empty means no probes at all.
  if (const char* v = std::getenv("VESTRANO_HEALTH_PROBES")) {
    // The variable replaces the built-in probes and does not add to them. Blank items are dropped:
    // "a:1, ,b:2," leaves "a:1" and "b:2".
    s.health_probes.clear();
    std::stringstream list(v);
    std::string item;
    while (std::getline(list, item, ',')) {
      item = trim(item);
      if (!item.empty()) s.health_probes.push_back(item);
    }
  }
  if (auto v = env("VESTRANO_ALLOW_LOOPBACK_DOWNLOADS")) {
    // Any text other than the four accepted ones is an error, so a misspelt flag is not silently
    // read as off. Spaces alone pass `env`, trim to nothing and are refused too.
    const std::string flag = trim(v);
    if (flag == "1" || flag == "true") {
      s.allow_loopback_downloads = true;
    } else if (flag != "0" && flag != "false") {
      return fail_message(fmt::format("VESTRANO_ALLOW_LOOPBACK_DOWNLOADS: {}: oczekiwano 1, true, 0 albo false", flag));
    }
  }
  // Runs after all overrides, so it judges the addresses that will really be used; with both
  // wrong, only the API address is reported.
  if (auto ok = check_base_url(s.api_base_url); !ok) return fail(ok.error());
  if (auto ok = check_base_url(s.web_base_url); !ok) return fail(ok.error());
  return s;
}

}  // namespace vestrano::server

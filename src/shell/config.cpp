/*
 * Builds the program's configuration from compiled-in values and environment overrides, and
 * supplies the checks and the port order that go with it. create_app_config fills the version and
 * updater settings first, validates them, then reads the port, returning at the first failure. The
 * port and port_count it sets have the form port_candidates takes to list the ports to try.
 */
#include "shell/config.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#ifndef VESTRANO_UPDATE_ENDPOINT_DEFAULT
#define VESTRANO_UPDATE_ENDPOINT_DEFAULT "https://api.vestrano.pl/update/manifest"
#endif
#ifndef VESTRANO_UPDATER_PUBKEY_DEFAULT
#define VESTRANO_UPDATER_PUBKEY_DEFAULT ""
#endif

namespace vestrano::shell {
namespace {

constexpr std::string_view product_name = "Vestrano";
constexpr std::string_view product_version = "1.2.21";
constexpr std::string_view identifier = "vestrano";

std::string env_or(const char* name, std::string_view fallback) {
  // A variable set to empty text counts as set: the fallback applies only when it is absent.
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string(fallback);
}

}  // namespace

bool is_allowed_update_url(std::string_view url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed || !parsed->has_authority() || parsed->host().empty() || parsed->has_userinfo()) return false;
  if (parsed->scheme() == "https") return true;
  if (parsed->scheme() != "http") return false;
  auto host = parsed->host();
  // The host of an IPv6 address keeps its brackets, hence "[::1]".
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

bool is_semantic_version(std::string_view text) {
  int parts = 0;
  std::size_t pos = 0;
  // The bound includes text.size() so that a trailing dot yields an empty last part: "1.2."
  // reaches pos 4 and is refused.
  while (pos <= text.size()) {
    auto dot = text.find('.', pos);
    auto part = text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) return false;
    // A lone "0" passes, but "1.02.3" fails on its leading zero.
    if (part.size() > 1 && part[0] == '0') return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  return parts == 3;
}

Result<AppConfig> create_app_config() {
  AppConfig config;
  config.product_name = product_name;
  config.version = product_version;
  config.identifier = identifier;
  config.window.title = product_name;
  config.updater.endpoint = env_or("VESTRANO_UPDATE_ENDPOINT", VESTRANO_UPDATE_ENDPOINT_DEFAULT);
  config.updater.pubkey = env_or("VESTRANO_UPDATER_PUBKEY", VESTRANO_UPDATER_PUBKEY_DEFAULT);
  if (!is_semantic_version(config.version)) {
    return fail_message(fmt::format("wersja programu nie jest wersją semantyczną: {}", config.version));
  }
  if (!is_allowed_update_url(config.updater.endpoint)) {
    return fail_message(fmt::format("adres aktualizacji musi używać HTTPS: {}", config.updater.endpoint));
  }
  std::string port_text = env_or("VESTRANO_PORT", "");
  // Unset and empty are treated alike here, unlike the updater settings.
  if (port_text.empty()) {
    config.port = default_port;
    config.port_count = default_port_count;
  } else {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // from_chars stops at the first non-digit, so "80x" is caught by the end check; 65536 parses
    // and is caught by the range check.
    if (ec != std::errc{} || end != port_text.data() + port_text.size() || value > 65535) {
      return fail_message(fmt::format("nieprawidłowy port: {}", port_text));
    }
    // port_count stays at 1, so port_candidates yields this port alone.
    config.port = static_cast<std::uint16_t>(value);
  }
  return config;
}

std::vector<std::uint16_t> port_candidates(std::uint16_t first, std::uint16_t count,
                                           std::optional<std::uint16_t> remembered) {
  if (first == 0 || count <= 1) return {first};
  // Capped at the highest port: first 65530 with count 20 would end at 65549, so the range becomes
  // 65530 to 65535.
  const unsigned last = std::min<unsigned>(65535u, static_cast<unsigned>(first) + count - 1);
  std::vector<std::uint16_t> out;
  if (remembered && *remembered >= first && *remembered <= last) out.push_back(*remembered);
  // The counter is wider than 16 bits; a uint16_t would wrap from 65535 to 0 and never end the
  // loop.
  for (unsigned p = first; p <= last; ++p) {
    if (!remembered || p != *remembered) out.push_back(static_cast<std::uint16_t>(p));
  }
  return out;
}

const std::string& release_name() {
  // Built once on first use, so the returned reference stays valid between calls.
  static const std::string name = fmt::format("{}@{}", product_name, product_version);
  return name;
}

}  // namespace vestrano::shell

/*
 * Turns the text of an update manifest into the one package meant for a given target, and orders
 * version numbers. The reader parses the JSON, refuses a version that parse_semver cannot read,
 * and then picks the package. compare_semver relies on parsed input: it expects numeric
 * identifiers without leading zeros, which numeric_part enforces.
 */
#include "shell/updater/manifest.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/integer.hpp"

namespace vestrano::shell {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric identifier without leading zeros.
std::optional<std::uint64_t> numeric_part(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  auto value = parse_integer<std::uint64_t>(s);
  if (!value) return std::nullopt;
  return *value;
}

bool valid_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Keeps empty pieces, so "1..2" gives "1", "" and "2"; the callers' checks then refuse the empty
// one.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> out;
  for (;;) {
    auto dot = s.find('.');
    out.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  // Build metadata is cut off first because it may itself hold a dash: in "1.2.3+a-b" the dash
  // starts no pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    auto build = split_dots(text.substr(plus + 1));
    if (!std::all_of(build.begin(), build.end(), valid_identifier)) return std::nullopt;
    text = text.substr(0, plus);
  }
  SemVer version;
  // Only the first dash separates: "1.0.0-x-y.1" has the core "1.0.0" and the identifiers "x-y"
  // and "1".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto id : split_dots(text.substr(dash + 1))) {
      // An identifier of digits only must also pass numeric_part, so "rc.01" is refused while
      // "rc.0a" is accepted.
      if (!valid_identifier(id) || (all_digits(id) && !numeric_part(id))) return std::nullopt;
      version.pre_release.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  auto core = split_dots(text);
  if (core.size() != 3) return std::nullopt;
  auto major = numeric_part(core[0]), minor = numeric_part(core[1]), patch = numeric_part(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
  // A version without a pre-release ranks above every pre-release of it.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // false orders before true, so the side with the empty list is the greater.
    return a.pre_release.empty() <=> b.pre_release.empty();
  }
  for (std::size_t i = 0; i < std::min(a.pre_release.size(), b.pre_release.size()); ++i) {
    const auto& x = a.pre_release[i];
    const auto& y = b.pre_release[i];
    bool xn = all_digits(x), yn = all_digits(y);
    std::strong_ordering c = std::strong_ordering::equal;
    // Without leading zeros the longer number is the larger, so "9" comes before "10" by length
    // alone, and equal lengths compare as text.
    if (xn && yn) c = x.size() != y.size() ? x.size() <=> y.size() : x <=> y;
    else if (xn != yn) c = xn ? std::strong_ordering::less : std::strong_ordering::greater;
    else c = x <=> y;
    if (c != 0) return c;
  }
  // The shared identifiers are all equal, so the longer list ranks higher: "alpha" comes before
  // "alpha.1".
  return a.pre_release.size() <=> b.pre_release.size();
}

std::string_view update_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

Result<UpdateRelease> read_update_manifest(std::string_view body, std::string_view target) {
  auto manifest = json::read<UpdateManifest>(body);
  if (!manifest) return fail(AppError(manifest.error()).context("update manifest"));
  if (!parse_semver(manifest->version)) {
    return fail_message(fmt::format("update manifest: \"{}\" is not a semantic version", manifest->version));
  }
  UpdateRelease release{manifest->version, manifest->notes, manifest->pub_date, {}};
  // A manifest with "platforms" is judged by that table alone: a target absent from it is an error
  // even when "url" and "signature" are set.
  if (manifest->platforms) {
    auto it = manifest->platforms->find(std::string(target));
    if (it == manifest->platforms->end()) {
      return fail_message(fmt::format("update manifest: no package for {}", target));
    }
    release.package = it->second;
  } else if (manifest->url && manifest->signature) {
    release.package = {*manifest->url, *manifest->signature};
  } else {
    return fail_message("update manifest: neither \"platforms\" nor \"url\" and \"signature\"");
  }
  return release;
}

}  // namespace vestrano::shell

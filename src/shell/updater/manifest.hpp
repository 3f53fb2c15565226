#pragma once
// The update manifest that the updater reads from its endpoint, and the
// version order it compares with.
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/json/json.hpp"

namespace vestrano::shell {

// A semantic version: major.minor.patch, an optional pre-release after "-"
// and optional build metadata after "+" (which does not count in the order).
struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;
};
std::optional<SemVer> parse_semver(std::string_view text);
// The precedence of semantic versions: a pre-release comes before its
// release; numeric identifiers compare as numbers and before other ones.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

struct UpdatePlatform {
  std::string url;
  std::string signature;  // Base64 of the package's signature file
};
JSON_RECORD(UpdatePlatform, url, signature)

// Either one package per platform ("platforms", keyed "linux-x86_64" and the
// like) or one package for every platform ("url" and "signature").
struct UpdateManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::map<std::string, UpdatePlatform>> platforms;
  std::optional<std::string> url;
  std::optional<std::string> signature;
};
JSON_RECORD(UpdateManifest, version, notes, pub_date, platforms, url, signature)

// What the manifest offers this machine.
struct UpdateRelease {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  UpdatePlatform package;
};

// The platform key of this build, for example "linux-x86_64".
std::string_view update_target();

// Reads the manifest's text and picks the package for `target`.
Result<UpdateRelease> read_update_manifest(std::string_view body, std::string_view target);

}  // namespace vestrano::shell

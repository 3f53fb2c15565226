#pragma once
// The asset route: files of the local-data directory for the web view's
// pictures. A request names an absolute path, percent-encoded, after
// "/asset/". Only regular files whose real path lies inside the scope are
// served; byte ranges are honoured.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vestrano::shell {

inline constexpr std::string_view asset_route_prefix = "/asset/";

struct AssetResponse {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// `scope` must be an existing directory. `encoded_path` is the part of the
// request path after the prefix (query already cut).
AssetResponse serve_asset(const std::filesystem::path& scope, std::string_view encoded_path,
                          std::optional<std::string_view> range_header);

// The address under which the front end finds a local file.
std::string asset_address(const std::filesystem::path& file);

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

// Parses a Range header against a file of `size` bytes. None: the header is
// malformed or not in bytes (serve the whole file). An empty list: no range
// can be satisfied.
std::optional<std::vector<ByteRange>> parse_range_header(std::string_view header, std::uint64_t size);

}  // namespace vestrano::shell

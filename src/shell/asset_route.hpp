#pragma once
// The asset route: the files of the local-data directory that the page
// shows. A request names an absolute path, percent-encoded, after "/asset/".
// Only regular files with a single link whose real path lies inside one of
// the served folders of the local-data directory are served; byte ranges are
// honoured. Everything else there (the diagnostics journal, backup work, the
// database snapshot of an upload) is never served.
//
// The answer is a plan, not the bytes: the server streams the named parts of
// the open file, so memory does not grow with the file or the Range list.
#include <array>
#include <span>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vestrano::shell {

inline constexpr std::string_view asset_route_prefix = "/asset/";

// The folders of the local-data directory whose files the page shows: offer
// and warehouse pictures. A screen that shows files of another folder adds
// it here; logs and backup work never belong here.
inline constexpr std::array<std::string_view, 2> asset_folders{"offer-images", "warehouse-images"};

// An open file, closed when the last answer that reads it is gone.
class AssetFile {
 public:
  explicit AssetFile(int fd) : fd_(fd) {}
  ~AssetFile();
  AssetFile(const AssetFile&) = delete;
  AssetFile& operator=(const AssetFile&) = delete;
  // Reads up to `length` bytes at `offset` into `out`; the count read, 0 at
  // the end of the file, -1 on failure.
  long read_at(std::uint64_t offset, char* out, std::size_t length) const;

 private:
  int fd_;
};

// One stretch of the body: `text` first, then `length` bytes of the file
// from `offset`.
struct AssetPiece {
  std::string text;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct AssetResponse {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<const AssetFile> file;  // none: the body is the pieces' texts alone
  std::vector<AssetPiece> pieces;
  // The answer's Content-Security-Policy; empty: the asset route's own.
  std::string security_policy;
  std::uint64_t content_length() const;
};

// `scope` is the local-data directory (it must exist); only files inside its
// `asset_folders` are served. `encoded_path` is the part of the
// request path after the prefix (query already cut). Only the first bytes of
// the file are read here, to name its media type.
// `folders` empty serves the whole scope (a transfer's one offered file).
AssetResponse serve_asset(const std::filesystem::path& scope, std::string_view encoded_path,
                          std::optional<std::string_view> range_header,
                          std::span<const std::string_view> folders = asset_folders);

// The address under which the front end finds a local file.
std::string asset_address(const std::filesystem::path& file);

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

// The most ranges one answer carries after merging; a longer list is
// answered with the whole file.
inline constexpr std::size_t max_byte_ranges = 16;

// Parses a Range header against a file of `size` bytes. The ranges come back
// in file order, overlapping and adjacent ones merged. None: the header is
// malformed, not in bytes, or names more than `max_byte_ranges` separate
// ranges (serve the whole file). An empty list: no range can be satisfied.
std::optional<std::vector<ByteRange>> parse_range_header(std::string_view header, std::uint64_t size);

}  // namespace vestrano::shell

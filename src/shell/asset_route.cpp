#include "shell/asset_route.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "core/error_report.hpp"
#include "shell/access.hpp"
#include "shell/file_table.hpp"

namespace vestrano::shell {
namespace fs = std::filesystem;
namespace {

AssetResponse status_only(unsigned status, std::string_view text) {
  AssetResponse r;
  r.status = status;
  r.headers.emplace_back("Content-Type", "text/plain;charset=utf-8");
  r.pieces.push_back(AssetPiece{std::string(text), 0, 0});
  return r;
}

bool has_parent_step(const fs::path& p) {
  for (const auto& part : p) {
    if (part == "..") return true;
  }
  return false;
}

bool is_within(const fs::path& path, const fs::path& scope) {
  auto p = path.begin();
  for (auto s = scope.begin(); s != scope.end(); ++s, ++p) {
    if (s->empty()) continue;  // a trailing separator of the scope
    if (p == path.end() || *p != *s) return false;
  }
  return true;
}

// Inside one of the served folders of the (real) local-data directory. The
// folders are not resolved: one that is a symbolic link leads elsewhere, and
// the check of the opened file's real path refuses what lies there.
// No folders: the scope itself is served (one offered file's own folder).
bool is_served(const fs::path& path, const fs::path& real_scope, std::span<const std::string_view> folders) {
  if (folders.empty()) return is_within(path, real_scope);
  return std::any_of(folders.begin(), folders.end(),
                     [&](std::string_view folder) { return is_within(path, real_scope / folder); });
}

// The first bytes of a file, for naming its media type.
std::string first_bytes(const AssetFile& file, std::uint64_t size) {
  std::string out(static_cast<std::size_t>(std::min<std::uint64_t>(size, 16)), '\0');
  long n = file.read_at(0, out.data(), out.size());
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

// Sorts the ranges and merges those that overlap or touch.
std::vector<ByteRange> merged(std::vector<ByteRange> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
  std::vector<ByteRange> out;
  for (const auto& r : ranges) {
    if (!out.empty() && r.first <= out.back().last + 1) out.back().last = std::max(out.back().last, r.last);
    else out.push_back(r);
  }
  return out;
}

std::optional<std::uint64_t> parse_u64(std::string_view s) {
  std::uint64_t v = 0;
  if (s.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::vector<ByteRange>> parse_range_header(std::string_view header, std::uint64_t size) {
  header = trim(header);
  if (!header.starts_with("bytes=")) return std::nullopt;
  header.remove_prefix(6);
  std::vector<ByteRange> out;
  while (true) {
    auto comma = header.find(',');
    auto spec = trim(header.substr(0, comma));
    auto dash = spec.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    auto first_text = trim(spec.substr(0, dash));
    auto last_text = trim(spec.substr(dash + 1));
    if (first_text.empty()) {
      // A suffix range: the last N bytes.
      auto n = parse_u64(last_text);
      if (!n) return std::nullopt;
      if (*n > 0 && size > 0) out.push_back({size - std::min(*n, size), size - 1});
    } else {
      auto first = parse_u64(first_text);
      if (!first) return std::nullopt;
      std::uint64_t last = size == 0 ? 0 : size - 1;
      if (!last_text.empty()) {
        auto l = parse_u64(last_text);
        if (!l || *l < *first) return std::nullopt;
        last = std::min(*l, last);
      }
      if (*first < size) out.push_back({*first, last});
    }
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
    // Merging keeps the list short; a header of thousands of ranges is
    // refused before it costs more than its own length.
    if (out.size() > max_byte_ranges) {
      out = merged(std::move(out));
      if (out.size() > max_byte_ranges) return std::nullopt;
    }
  }
  out = merged(std::move(out));
  if (out.size() > max_byte_ranges) return std::nullopt;
  return out;
}

AssetFile::~AssetFile() {
  if (fd_ >= 0) ::close(fd_);
}

long AssetFile::read_at(std::uint64_t offset, char* out, std::size_t length) const {
  while (true) {
    ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

std::uint64_t AssetResponse::content_length() const {
  std::uint64_t total = 0;
  for (const auto& piece : pieces) total += piece.text.size() + piece.length;
  return total;
}

std::string asset_address(const fs::path& file) {
  std::string out(asset_route_prefix);
  for (unsigned char c : file.string()) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out.push_back(static_cast<char>(c));
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

AssetResponse serve_asset(const fs::path& scope, std::string_view encoded_path, std::optional<std::string_view> range_header,
                          std::span<const std::string_view> folders) {
  auto decoded = percent_decode(encoded_path);
  if (!decoded || decoded->empty() || decoded->find('\0') != std::string::npos) return status_only(400, "bad asset path");
  fs::path requested(*decoded);
  if (!requested.is_absolute()) requested = fs::path("/") / requested;
  if (has_parent_step(requested)) return status_only(403, "parent-directory steps are not allowed");

  std::error_code ec;
  fs::path real_scope = fs::canonical(scope, ec);
  if (ec) return status_only(404, "not found");
  // The lexical check first, so that nothing outside the scope is even
  // looked at; the real path is checked again after opening.
  fs::path lexical = requested.lexically_normal();
  fs::path resolved = fs::weakly_canonical(lexical, ec);
  if (ec || !is_served(resolved, real_scope, folders)) {
    report_error_line("asset", "not configured to allow the path: " + requested.string());
    return status_only(403, "forbidden");
  }

  int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return status_only(404, "not found");
  auto file = std::make_shared<const AssetFile>(fd);
  // The real path of what was opened: no symbolic link leads out of the scope.
  char link_buf[4096];
  auto proc = fmt::format("/proc/self/fd/{}", fd);
  ssize_t n = ::readlink(proc.c_str(), link_buf, sizeof link_buf - 1);
  if (n <= 0) return status_only(404, "not found");
  fs::path opened(std::string(link_buf, static_cast<std::size_t>(n)));
  if (!is_served(opened, real_scope, folders)) {
    report_error_line("asset", "not configured to allow the path: " + requested.string());
    return status_only(403, "forbidden");
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return status_only(404, "not found");
  // A second name of a file may lie anywhere on the same file system (a hard
  // link into the key store, say): such files are never served.
  if (st.st_nlink > 1) {
    report_error_line("asset", "refuses a file with several links: " + requested.string());
    return status_only(403, "forbidden");
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::string type = content_type_for(opened.filename().string(), first_bytes(*file, size));

  AssetResponse r;
  r.headers.emplace_back("Accept-Ranges", "bytes");
  std::optional<std::vector<ByteRange>> ranges;
  if (range_header) ranges = parse_range_header(*range_header, size);
  if (!ranges) {
    r.headers.emplace_back("Content-Type", type);
    r.file = std::move(file);
    r.pieces.push_back(AssetPiece{{}, 0, size});
    return r;
  }
  if (ranges->empty()) {
    r.status = 416;
    r.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
    return r;
  }
  r.status = 206;
  r.file = std::move(file);
  if (ranges->size() == 1) {
    const auto& range = ranges->front();
    r.headers.emplace_back("Content-Type", type);
    r.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", range.first, range.last, size));
    r.pieces.push_back(AssetPiece{{}, range.first, range.last - range.first + 1});
    return r;
  }
  std::string boundary = random_token().substr(0, 32);
  r.headers.emplace_back("Content-Type", fmt::format("multipart/byteranges; boundary={}", boundary));
  bool first = true;
  for (const auto& range : *ranges) {
    r.pieces.push_back(AssetPiece{fmt::format("{}--{}\r\nContent-Type: {}\r\nContent-Range: bytes {}-{}/{}\r\n\r\n",
                                              first ? "" : "\r\n", boundary, type, range.first, range.last, size),
                                  range.first, range.last - range.first + 1});
    first = false;
  }
  r.pieces.push_back(AssetPiece{fmt::format("\r\n--{}--\r\n", boundary), 0, 0});
  return r;
}

}  // namespace vestrano::shell

#include "shell/asset_route.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>

#include <fmt/format.h>

#include "shell/access.hpp"
#include "shell/file_table.hpp"

namespace vestrano::shell {
namespace fs = std::filesystem;
namespace {

AssetResponse status_only(unsigned status, std::string_view text) {
  AssetResponse r;
  r.status = status;
  r.headers.emplace_back("Content-Type", "text/plain;charset=utf-8");
  r.body = std::string(text);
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

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::optional<std::string> read_span(int fd, std::uint64_t offset, std::uint64_t length) {
  std::string out(length, '\0');
  std::uint64_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<std::uint64_t>(n);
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
  }
  return out;
}

std::string asset_address(const fs::path& file) {
  std::string out(asset_route_prefix);
  for (unsigned char c : file.string()) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out.push_back(static_cast<char>(c));
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

AssetResponse serve_asset(const fs::path& scope, std::string_view encoded_path, std::optional<std::string_view> range_header) {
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
  if (ec || !is_within(resolved, real_scope)) {
    std::cerr << "asset protocol not configured to allow the path: " << requested.string() << "\n";
    return status_only(403, "forbidden");
  }

  Fd file{::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return status_only(404, "not found");
  // The real path of what was opened: no symbolic link leads out of the scope.
  char link_buf[4096];
  auto proc = fmt::format("/proc/self/fd/{}", file.fd);
  ssize_t n = ::readlink(proc.c_str(), link_buf, sizeof link_buf - 1);
  if (n <= 0) return status_only(404, "not found");
  fs::path opened(std::string(link_buf, static_cast<std::size_t>(n)));
  if (!is_within(opened, real_scope)) {
    std::cerr << "asset protocol not configured to allow the path: " << requested.string() << "\n";
    return status_only(403, "forbidden");
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return status_only(404, "not found");
  const auto size = static_cast<std::uint64_t>(st.st_size);

  auto head = read_span(file.fd, 0, std::min<std::uint64_t>(size, 16));
  std::string type = content_type_for(opened.filename().string(), head.value_or(""));

  AssetResponse r;
  r.headers.emplace_back("Accept-Ranges", "bytes");
  std::optional<std::vector<ByteRange>> ranges;
  if (range_header) ranges = parse_range_header(*range_header, size);
  if (!ranges) {
    auto body = read_span(file.fd, 0, size);
    if (!body) return status_only(500, "read failed");
    r.headers.emplace_back("Content-Type", type);
    r.body = std::move(*body);
    return r;
  }
  if (ranges->empty()) {
    r.status = 416;
    r.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
    return r;
  }
  r.status = 206;
  if (ranges->size() == 1) {
    const auto& range = ranges->front();
    auto body = read_span(file.fd, range.first, range.last - range.first + 1);
    if (!body) return status_only(500, "read failed");
    r.headers.emplace_back("Content-Type", type);
    r.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", range.first, range.last, size));
    r.body = std::move(*body);
    return r;
  }
  std::string boundary = random_token().substr(0, 32);
  r.headers.emplace_back("Content-Type", fmt::format("multipart/byteranges; boundary={}", boundary));
  for (const auto& range : *ranges) {
    auto part = read_span(file.fd, range.first, range.last - range.first + 1);
    if (!part) return status_only(500, "read failed");
    r.body += fmt::format("--{}\r\nContent-Type: {}\r\nContent-Range: bytes {}-{}/{}\r\n\r\n", boundary, type, range.first,
                          range.last, size);
    r.body += *part;
    r.body += "\r\n";
  }
  r.body += fmt::format("--{}--\r\n", boundary);
  return r;
}

}  // namespace vestrano::shell

/*
 * Answers requests for the front end's files from a table held in memory. serve_file turns a
 * request target into a key, tries a few variants of it through find_in, decompresses the entry
 * that matches and derives its media type from the key and the decompressed bytes. The remaining
 * functions are the steps of that path, and they share no state except a hash index and an
 * extension map, both built once on first use.
 */
#include "shell/file_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

namespace vestrano::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The folder part is cut off first, so a dot in a folder name does not count: "/v1.2/readme" has
// no extension, and "/a.tar.gz" gives "gz".
std::string_view extension_of(std::string_view key) {
  auto slash = key.rfind('/');
  auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return name.substr(dot + 1);
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
  // above 0x7F would be where char is signed.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// An index over one table, built on first use.
class TableIndex {
 public:
  explicit TableIndex(std::span<const EmbeddedFile> table) {
    map_.reserve(table.size());
    // Keys and values point into the table, which must therefore outlive the index. For a repeated
    // path emplace keeps the first entry, the same one the linear search in find_in returns.
    for (const auto& f : table) map_.emplace(f.path, &f);
  }
  const EmbeddedFile* find(std::string_view key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<std::string_view, const EmbeddedFile*> map_;
};

const EmbeddedFile* find_in(std::span<const EmbeddedFile> table, std::string_view key) {
  // The program's own table gets a hash index; other tables (tests) are small.
  if (table.data() == embedded_files().data()) {
    static const TableIndex index(embedded_files());
    return index.find(key);
  }
  for (const auto& f : table) {
    if (f.path == key) return &f;
  }
  return nullptr;
}

}  // namespace

// Only "%" is special; a "+" stays a plus sign. "%2F" becomes "/", and the result may hold any
// byte value, including NUL.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Two characters must follow the "%": "%41" passes with i = 0 and size 3, while "%4" fails.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex_value(text[i + 1]);
    int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

Result<std::string> brotli_decompress(std::string_view data, std::size_t size) {
  std::string out(size, '\0');
  // Passed in as the room in the buffer and overwritten with the number of bytes produced. The
  // stored size must match exactly: a longer stream does not fit, and a shorter one fails the
  // comparison below.
  std::size_t decoded = size;
  auto rc = BrotliDecoderDecompress(data.size(), reinterpret_cast<const std::uint8_t*>(data.data()), &decoded,
                                    reinterpret_cast<std::uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != size) {
    return fail(AppError::failure(ErrorKind::Io, "brotli: damaged file table entry"));
  }
  return out;
}

// A known extension wins without a look at the content. The signatures need the decompressed
// bytes, since a compressed entry would not begin with them.
std::string content_type_for(std::string_view key, std::string_view content) {
  static const std::unordered_map<std::string, std::string_view> by_extension{
      {"html", "text/html"},        {"htm", "text/html"},
      {"css", "text/css"},          {"js", "text/javascript"},
      {"mjs", "text/javascript"},   {"svg", "image/svg+xml"},
      {"csv", "text/csv"},          {"ico", "image/vnd.microsoft.icon"},
      {"json", "application/json"}, {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},         {"rtf", "application/rtf"},
  };
  auto ext = lower(extension_of(key));
  if (auto it = by_extension.find(ext); it != by_extension.end()) {
    std::string type(it->second);
    if (type.starts_with("text/") || type == "application/json" || type == "image/svg+xml") type += ";charset=utf-8";
    return type;
  }
  struct Signature {
    std::string_view magic;
    std::string_view type;
  };
  // The TrueType entry gives its length because its text begins with a NUL byte. Without it the
  // view would be empty, and every content starts with an empty text.
  static constexpr Signature signatures[] = {
      {"\x89PNG\r\n\x1a\n", "image/png"},
      {"\xff\xd8\xff", "image/jpeg"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"%PDF-", "application/pdf"},
      {"wOFF", "font/woff"},
      {"wOF2", "font/woff2"},
      {std::string_view("\x00\x01\x00\x00", 4), "font/ttf"},
      {"OTTO", "font/otf"},
  };
  for (const auto& s : signatures) {
    if (content.starts_with(s.magic)) return std::string(s.type);
  }
  // A RIFF file holds its length in bytes 4 to 7, so the format name is compared at byte 8 and
  // cannot be part of a plain prefix.
  if (content.size() >= 12 && content.starts_with("RIFF") && content.substr(8, 4) == "WEBP") return "image/webp";
  return "application/octet-stream";
}

Result<ServedFile> serve_file(std::span<const EmbeddedFile> table, std::string_view target) {
  // Cut before decoding, so an escaped "%3F" stays part of the path instead of starting a query.
  // Without either character the position is npos, and substr keeps the whole target.
  auto cut = target.find_first_of("?#");
  std::string_view raw = target.substr(0, cut);
  if (raw.ends_with('/')) raw.remove_suffix(1);
  auto decoded = percent_decode(raw);
  std::string path = decoded ? *decoded : std::string(raw);
  while (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const std::string key = "/" + path;

  const EmbeddedFile* found = nullptr;
  std::string found_key;
  // For "/settings" this tries "/settings", "/settings.html", "/settings/index.html" and
  // "/index.html". The last one answers unknown paths too, so "asset not found" appears only when
  // the table has no "/index.html".
  for (std::string candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    // A malformed escape can only ever reach the boot page.
    if (!decoded && candidate != "/index.html") continue;
    if ((found = find_in(table, candidate))) {
      found_key = std::move(candidate);
      break;
    }
  }
  if (!found) return fail_message(fmt::format("asset not found: {}", path));
  auto body = brotli_decompress(found->brotli, found->size);
  if (!body) return fail(std::move(body.error()));
  ServedFile out;
  // Uses the key that matched, not the one requested: "/settings" answered by "/settings.html"
  // gets "text/html;charset=utf-8". It must come before the two moves below, which empty its
  // inputs.
  out.content_type = content_type_for(found_key, *body);
  out.key = std::move(found_key);
  out.body = std::move(*body);
  return out;
}

}  // namespace vestrano::shell

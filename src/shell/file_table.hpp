#pragma once
// The front end's files, stored in the program compressed with Brotli, and the
// lookup that answers the web view's requests for the program's own origin.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace vestrano::shell {

struct EmbeddedFile {
  std::string_view path;      // from the origin's root, beginning with "/"
  std::string_view brotli;    // the content, compressed
  std::size_t size = 0;       // the decompressed size
  std::string_view csp_hash;  // "'sha256-…'" for scripts, empty otherwise
};

// The table generated at build time from the front end's build output.
std::span<const EmbeddedFile> embedded_files();

struct ServedFile {
  std::string key;           // the table entry that answered
  std::string body;          // decompressed content
  std::string content_type;
};

// Answers `target` (a request target such as "/logos/x.svg?v=2") from
// `table`: query and fragment are cut, one trailing "/" removed, escapes
// decoded; then the key, the key with ".html", the key with "/index.html"
// and "/index.html" are tried in turn. Fails with "asset not found: " and the
// path when none is present.
Result<ServedFile> serve_file(std::span<const EmbeddedFile> table, std::string_view target);

// The media type for a file: by extension for the text kinds, otherwise by
// the content's signature, "application/octet-stream" when nothing fits.
std::string content_type_for(std::string_view key, std::string_view content);

// Decodes %XX escapes; fails on a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

// Decompresses a Brotli stream of known size.
Result<std::string> brotli_decompress(std::string_view data, std::size_t size);

}  // namespace vestrano::shell

#include "core/secret_mask/yaml_reader.hpp"

#include "core/secret_mask/mask_text.hpp"

namespace vestrano::masking {

// The content of a YAML block value ("password: |" and the lines indented
// under it) whose indicator stands at `at`, for the key at `key_at`: from its
// first line's text to its last line's end; empty when it is no block (the
// indicator is not alone on its line, or the key does not begin one).
std::pair<std::size_t, std::size_t> yaml_block(std::string_view text, std::size_t key_at, std::size_t at) {
  std::size_t line_start = key_at;
  while (line_start > 0 && (text[line_start - 1] == ' ' || text[line_start - 1] == '-')) --line_start;
  if (line_start > 0 && text[line_start - 1] != '\n') return {at, at};
  const std::size_t indent = key_at - line_start;
  std::size_t i = at + 1;
  while (i < text.size() && (text[i] == '-' || text[i] == '+' || is_ascii_digit(text[i]))) ++i;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && text[i] == '\r') ++i;
  if (i >= text.size() || text[i] != '\n') return {at, at};
  std::size_t begin = 0;
  std::size_t end = 0;
  // Each following line indented deeper than the key, or empty, belongs to it.
  while (i < text.size() && text[i] == '\n') {
    const std::size_t line = i + 1;
    std::size_t j = line;
    while (j < text.size() && text[j] == ' ') ++j;
    const std::size_t line_end = std::min(text.find('\n', j), text.size());
    std::size_t content_end = line_end;
    if (content_end > j && text[content_end - 1] == '\r') --content_end;
    if (content_end == j) {
      i = line_end;
      continue;
    }
    if (j - line <= indent) break;
    if (end == 0) begin = j;
    end = content_end;
    i = line_end;
  }
  if (end == 0) return {at, at};
  return {begin, end};
}

}  // namespace vestrano::masking

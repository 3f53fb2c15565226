#include "core/secret_mask/form_reader.hpp"

#include <algorithm>

#include "core/secret_mask/mask_rules.hpp"
#include "core/secret_mask/mask_shapes.hpp"
#include "core/secret_mask/mask_words.hpp"

namespace vestrano::masking {

bool form_pair(std::string_view text, std::size_t key_at, std::size_t value_end) {
  const char before = key_at == 0 ? '\n' : text[key_at - 1];
  const char after = value_end >= text.size() ? '\n' : text[value_end];
  const bool left = std::string_view("&?#;\r\n").find(before) != std::string_view::npos;
  const bool right = std::string_view("&#\r\n").find(after) != std::string_view::npos;
  return (left && right) || before == '&' || before == '?' || after == '&';
}

namespace {

// A URL's path read back from an ASCII match: its scheme holds no ":", so
// "://" follows the first, and its host no "/", so the path starts at the
// first "/" after it and runs to the match's end.
bool url_path_groups(Groups& groups) {
  const std::string_view match = groups[0];
  if (!ascii_only(match)) return false;
  const std::size_t host_at = match.find(':') + 3;
  const std::size_t path_at = match.find('/', std::min(host_at, match.size()));
  if (path_at == std::string_view::npos) return false;
  groups[1] = match.substr(path_at);
  return true;
}

}  // namespace

std::unique_ptr<ReplacePattern> url_path_pattern(bool groups_from_match) {
  auto pattern = compiled("(?i)[a-z][a-z0-9+.-]*://[^{S}/?#\"'<>\\\\]+((?:/[^{S}/?#\"'<>\\\\]*)+)");
  if (groups_from_match) pattern->read_groups_from_match(url_path_groups);
  return pattern;
}

void add_form_rules(RuleSet& r) {
  // A part of a multipart body named like a secret: its content, to the
  // next boundary.
  r.rules.push_back(
      {compiled("(?i)content-disposition:[^\\r\\n]*?[; \\t]name=(?:\"([^\"\\r\\n]*)\"|([^;\"{S}]+))[^\\r\\n]*\\r?\\n"),
       [](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         const std::string_view name = groups[1].data() ? groups[1] : groups[2];
         std::size_t at = end_of(text, span);
         if (!secret_name(name)) return at;
         // The part's other header lines, to the empty line before its content.
         while (true) {
           const std::size_t line_end = text.find('\n', at);
           if (line_end == std::string_view::npos) return text.size();
           const std::string_view line = text.substr(at, line_end - at);
           at = line_end + 1;
           if (line.empty() || line == "\r") {
             std::size_t end = text.find("\n--", at);
             if (end == std::string_view::npos) end = text.size();
             else if (end > at && text[end - 1] == '\r') --end;
             add_range(edits, at, end);
             return std::max(at, end);
           }
         }
       }});
  // User information in a URL.
  r.rules.push_back(
      {compiled("(?i)[a-z][a-z0-9+.-]*://([^{S}/?#@\"'<>\\\\\\[\\]]+)@"), masked_group(1)});
  // A key written as a segment of a URL's path: the token-shaped segment
  // after one named like a secret (…/token/<key>/…, …/api_key/<key>).
  r.rules.push_back({url_path_pattern(true),
                   [](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
                     const std::string_view path = groups[1];
                     const std::size_t base = offset_in(text, path);
                     bool after_secret = false;
                     for (std::size_t at = 1; at <= path.size();) {
                       const std::size_t end = std::min(path.find('/', at), path.size());
                       const std::string_view segment = path.substr(at, end - at);
                       if (after_secret && token_shaped(segment)) add_range(edits, base + at, base + end);
                       after_secret = key_segment(segment);
                       at = end + 1;
                     }
                     return end_of(text, span);
                   }});
}

}  // namespace vestrano::masking

#include <algorithm>
#include <string>

#include "core/secret_mask/form_reader.hpp"
#include "core/secret_mask/header_reader.hpp"
#include "core/secret_mask/json_reader.hpp"
#include "core/secret_mask/mask_expressions.hpp"
#include "core/secret_mask/mask_rules.hpp"
#include "core/secret_mask/mask_shapes.hpp"
#include "core/secret_mask/mask_words.hpp"
#include "core/secret_mask/yaml_reader.hpp"

// A bare name and its separator, wherever it stands (it leads to a YAML
// block, a header's value, a form's pair or a value in prose), the schemes of
// HTTP authentication, JWTs and long opaque tokens.

namespace vestrano::masking {

void add_prose_rules(RuleSet& r) {
  const auto whole_span = [](std::string_view text, const Groups&, std::string_view span, Edits& edits) {
    add_span(edits, text, span);
    return end_of(text, span);
  };
  // A bare key and its separator: a header's value whole, a form's value, a
  // quoted value or a container; in prose only a token-shaped value. A key
  // with a closing quote after it is a member of JSON whose opening quote was
  // cut off (a fragment, or percent-encoded: password%22%3A%22…).
  r.rules.push_back(
      {compiled("((?:[\\pL\\pN_.\\-]|\\x{AD})+)([\"']?)[{S}]*(=>|[:=])[{S}]*"),
       [&r](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
         const std::string_view key = groups[1];
         const std::size_t key_at = offset_in(text, key);
         const std::size_t at = end_of(text, span);
         if (!groups[2].empty()) return member_value(text, key, at, r.marker_text, edits, groups[2] == "\"");
         const bool code = code_name(key);
         if ((!code && !secret_name(key)) || at >= text.size()) return at;
         if (!code && groups[3] != "=" && at < text.size() && (text[at] == '|' || text[at] == '>')) {
           const auto [begin, end] = yaml_block(text, key_at, at);
           if (end > begin) {
             add_range(edits, begin, end);
             return end;
           }
         }
         if (!code && groups[3] == ":" && header_name(key) && (starts_line(text, key_at) || x_header(key))) {
           const std::size_t end = header_value_end(text, at);
           add_range(edits, at, end);
           return std::max(at, end);
         }
         const char c = text[at];
         if (c == '"' || c == '\'') return mask_structured_value(text, at, r.marker_text, edits, code);
         if (c == '{' || c == '[') return code ? at : mask_structured_value(text, at, r.marker_text, edits, false);
         std::size_t end = plain_value_end(text, at);
         while (end + 1 < text.size() && text[end] == ',' && !ends_plain_value(text, end + 1))
           end = plain_value_end(text, end + 1);
         if (end == at) return at;
         // A scheme with its credential ("credential = Basic dXNlcg==").
         const std::string_view word = text.substr(at, end - at);
         if (!code && (iequals(word, "bearer") || iequals(word, "basic"))) {
           std::size_t cred = end;
           while (cred < text.size() && space_at(text, cred) > 0) cred += space_at(text, cred);
           const std::size_t cred_end = without_trailing_punctuation(text, cred, plain_value_end(text, cred));
           if (cred < cred_end && token_shaped(text.substr(cred, cred_end - cred))) {
             add_range(edits, at, cred_end);
             return cred_end;
           }
         }
         if (!code && groups[3] == "=" && form_pair(text, key_at, end)) {
           add_range(edits, at, end);
           return end;
         }
         // A key that describes the secret (its policy, its algorithm) is
         // followed by no secret.
         if (!code && describing_key(key)) return at;
         end = without_trailing_punctuation(text, at, end);
         if (!token_shaped(text.substr(at, end - at))) return at;
         add_range(edits, at, end);
         return end;
       }});
  // Bearer and Basic followed by a token-shaped credential: the word stays,
  // with one space ("Basic information" is prose).
  r.rules.push_back({compiled("(?i){LEAD}((bearer|basic)([{S}]+)([^{S}\"'`,;()\\[\\]{}<>&\\\\]+))", {1}),
                   [](std::string_view text, const Groups& groups, std::string_view, Edits& edits) {
                     const std::size_t begin = offset_in(text, groups[4]);
                     const std::size_t raw_end = end_of(text, groups[4]);
                     const std::size_t end = without_trailing_punctuation(text, begin, raw_end);
                     const std::string_view credential = text.substr(begin, end - begin);
                     const std::size_t eq = credential.find('=');
                     // realm="…" or realm=x: a challenge's parameter, no
                     // credential (base64's padding closes a token).
                     const bool parameter =
                         eq != std::string_view::npos && prose_word(credential.substr(0, eq)) &&
                         (credential.find_first_not_of('=', eq) != std::string_view::npos ||
                          (raw_end < text.size() && (text[raw_end] == '"' || text[raw_end] == '\\')));
                     if (parameter || !token_shaped(credential)) return end_of(text, groups[2]);
                     add_span(edits, text, groups[3], Fill::Space);
                     add_range(edits, begin, end);
                     return std::max(end, end_of(text, groups[3]));
                   }});
  // Digest credentials without their header name: the parameters, when they
  // carry the response.
  r.rules.push_back({compiled("(?i){LEAD}(digest[ \\t]+(" VESTRANO_PARAMS "))", {1}),
                   [](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
                     std::string lower(groups[2]);
                     for (char& c : lower) c = static_cast<char>(c | 0x20);
                     if (lower.find("response=") != std::string::npos) add_span(edits, text, groups[2]);
                     return end_of(text, span);
                   }});
  r.rules.push_back({compiled("eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+"), whole_span});
  // A long opaque token standing alone in prose.
  r.rules.push_back({compiled("[A-Za-z0-9+/_\\-]{32,}={0,2}"),
                   [](std::string_view text, const Groups&, std::string_view span, Edits& edits) {
                     if (opaque_token(span)) add_span(edits, text, span);
                     return end_of(text, span);
                   }});
}

}  // namespace vestrano::masking

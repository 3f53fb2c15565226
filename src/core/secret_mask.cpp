#include "core/secret_mask.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include "core/text_patterns.hpp"
#include "core/utf8_check.hpp"

namespace vestrano {

// Each list of sensitive words belongs to its own expression.
struct SecretMask::Patterns {
  explicit Patterns(std::string_view marker)
      : marker_text(marker),
        secret_assignment{
            "(?i)([\"']?[a-z0-9_:-]*(?:token|password|passwd|secret|api_?key|apikey|authorization|signature|"
            "consumer_key|haslo|hasło|credential)[a-z0-9_-]*[\"']?[{S}]*[:=][{S}]*[\"']?)"
            "(?:(?:bearer|basic)[{S}]+)?[^{S}\"'&,}<]+",
            {}, rewrite_with({{1, {}}, {-1, marker_text}})},
        secret_xml_element{
            "(?i)(<([a-z0-9_:-]*(?:token|password|passwd|secret|apikey|api_key|signature|haslo|credential)"
            "[a-z0-9_-]*)>)[^<]*(</)",
            {}, rewrite_with({{1, {}}, {-1, marker_text}, {3, {}}})},
        auth_scheme{"(?i){LEAD}((bearer|basic)[{S}]+[A-Za-z0-9\\-._~+/]+=*)", {1},
                    rewrite_with({{2, {}}, {-1, " "}, {-1, marker_text}})},
        jwt{"eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+", {}, rewrite_with({{-1, marker_text}})} {}

  std::string marker_text;  // the rewrites below point into it
  ReplacePattern secret_assignment;
  ReplacePattern secret_xml_element;
  ReplacePattern auth_scheme;
  ReplacePattern jwt;
};

SecretMask::SecretMask(std::string_view marker) : patterns_(std::make_unique<Patterns>(marker)) {}
SecretMask::~SecretMask() = default;

std::string SecretMask::apply(std::string_view text) const {
  std::string out = patterns_->secret_assignment.replace_all(text);
  out = patterns_->secret_xml_element.replace_all(out);
  out = patterns_->auth_scheme.replace_all(out);
  return patterns_->jwt.replace_all(out);
}

bool is_sensitive_key(std::string_view name) {
  static const re2::RE2 sensitive_key(
      "(?i)token|password|passwd|secret|api_?key|apikey|authorization|signature|consumer_key|haslo|hasło|"
      "credential");
  return re2::RE2::PartialMatch(re2::StringPiece(name.data(), name.size()), sensitive_key);
}

std::string mask_secrets(std::string_view text) {
  static const SecretMask journal_mask(kSecretMarker);
  return journal_mask.apply(text);
}

std::string cut_marker(std::size_t total) { return fmt::format("…<ucięto, całość {} B>", total); }

std::string masked_head(std::string_view head, std::size_t total, std::size_t limit, const TextMask& mask) {
  std::string out = mask(head);
  // A short secret replaced by the longer marker can carry the text past the
  // bound; what the journal writes must stay within what it promises.
  bool cut = out.size() > limit;
  if (cut) out.resize(utf8_head(out, limit).size());
  if (cut || total > head.size()) out += cut_marker(total);
  return out;
}

std::string journal_text(std::string_view text) {
  return masked_head(utf8_head(text, kJournalTextLimit), text.size(), kJournalTextLimit,
                     [](std::string_view head) { return mask_secrets(replace_invalid_utf8(head)); });
}

}  // namespace vestrano

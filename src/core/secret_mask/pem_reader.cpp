#include <algorithm>

#include "core/secret_mask/mask_rules.hpp"

// PEM: a private key's body.

namespace vestrano::masking {

void add_pem_rules(RuleSet& r) {
  // A PEM private key's body (to its end line, or the text's end when cut),
  // whatever it holds: an encrypted key's headers and "-" included.
  r.rules.push_back({compiled("-----BEGIN [A-Z0-9 ]*PRIVATE KEY-----"),
                   [](std::string_view text, const Groups&, std::string_view span, Edits& edits) {
                     const std::size_t at = end_of(text, span);
                     const std::size_t end = std::min(text.find("-----END ", at), text.size());
                     add_range(edits, at, end);
                     return end;
                   }});
}

}  // namespace vestrano::masking

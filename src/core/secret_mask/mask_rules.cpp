#include "core/secret_mask/mask_rules.hpp"

#include "core/secret_mask/mask_escapes.hpp"

// The layers a text's escapes hide are read like the text itself; each find
// of a layer maps back to the bytes it was decoded from.

namespace vestrano::masking {
namespace {

// How many layers of escapes a masking reads through at most: far more than
// any peer quotes a text, and few enough that the cost stays linear (each
// layer is read once, and is shorter than the one above it).
constexpr int kMaxDecodedLayers = 16;

}  // namespace

std::unique_ptr<ReplacePattern> compiled(std::string_view expression, std::vector<int> span_groups) {
  return std::make_unique<ReplacePattern>(expression, std::move(span_groups), ReplacePattern::Rewrite{});
}

RuleSet::RuleSet(std::string_view marker) : marker_text(marker) {
  add_json_rules(*this);
  add_xml_rules(*this);
  add_header_rules(*this);
  add_form_rules(*this);
  add_pem_rules(*this);
  add_prose_rules(*this);
}

void RuleSet::collect(std::string_view text, int layer, Edits& edits) const {
  for (const Rule& rule : rules)
    rule.pattern->for_each_match(text, [&](const Groups& groups, std::string_view span) {
      return rule.found(text, groups, span, edits);
    });
  for (const Scan& scan : scans) scan(text, edits);
    if (layer >= kMaxDecodedLayers) return;
  DecodedView view;
  if (!decode_view(text, view)) return;
  Edits inner;
  collect(view.text, layer + 1, inner);
  for (const Edit& e : inner) {
    // The escaped separator stays as written; only the secret is replaced.
    if (e.fill == Fill::Space) continue;
    const std::size_t begin = view.text_begin(e.begin);
    std::size_t end = e.end > e.begin ? view.text_end(e.end) : begin;
    // A quote written as itself closes a string of the text above: a find
    // of the layer below ends before it, so that the text keeps its form
    // ({"access_token":"abc\\","note":"x"} stays JSON).
    if (end > begin) {
      const std::size_t quote = view.raw_quote(text, begin, end);
      if (quote == begin) continue;
      end = quote;
    }
    // A bare value's quotes would close the string that holds it here.
    edits.push_back({begin, end, Fill::Marker});
  }
}

}  // namespace vestrano::masking

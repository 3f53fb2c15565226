#include "core/secret_mask/mask_rules.hpp"

#include <algorithm>
#include <utility>

#include "core/secret_mask.hpp"
#include "core/secret_mask/mask_escapes.hpp"

// The layers a text's escapes hide are read like the text itself; each find
// of a layer maps back to the bytes it was decoded from.

namespace vestrano::masking {
namespace {

// How many layers of escapes a masking reads through at most: far more than
// any peer quotes a text.
constexpr int kMaxDecodedLayers = 16;

// A decoded layer is read only around its escapes: what a find there needs
// (the name before an escaped separator, the value after it) stands within
// this many bytes of an escape, or runs on to the value's end, however long
// a value the journal carries.
constexpr std::size_t kEscapeContext = 256;
constexpr std::size_t kValueRunLimit = kJournalTextLimit;

// Bytes of decoded layers one text may have read, beside its own size: a text
// of the journal's bound reads as deep as any peer quotes it, and however the
// escapes of a longer one nest, its layers cost at most about one more
// reading of it.
constexpr std::size_t kLayerReadingFloor = 64 * 1024;

bool ends_window(char c) {
  return is_space(c) || c == '"' || c == '\'' || c == '&' || c == '<' || c == ',' || c == '}' || c == ']';
}

// The stretches of a decoded text to read again: each escape with the
// context around it, stretches that touch joined. A stretch begins after a
// mark that parts words where one stands in its context, so that no word is
// read from its middle, and ends at the end of the value it reaches into.
std::vector<std::pair<std::size_t, std::size_t>> decoded_windows(const DecodedView& view) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  const std::string_view text = view.text;
  for (const DecodedView::Escaped& e : view.escapes) {
    std::size_t begin = e.view_at > kEscapeContext ? e.view_at - kEscapeContext : 0;
    if (!out.empty() && begin <= out.back().second) {
      out.back().second = std::max(out.back().second, e.view_at + e.view_length);
      continue;
    }
    if (begin > 0) {
      const std::size_t mark = text.substr(begin, e.view_at - begin).find_first_of(" \t\r\n,{[>&;");
      if (mark != std::string_view::npos) begin += mark + 1;
    }
    out.emplace_back(begin, e.view_at + e.view_length);
  }
  for (std::size_t k = 0; k < out.size(); ++k) {
    std::size_t& end = out[k].second;
    const std::size_t next = k + 1 < out.size() ? out[k + 1].first : text.size();
    end = std::min(end + kEscapeContext, text.size());
    const std::size_t limit = std::min({end + kValueRunLimit, std::max(end, next), text.size()});
    while (end < limit && !ends_window(text[end])) ++end;
  }
  // Stretches that reach into each other after their values are one.
  std::vector<std::pair<std::size_t, std::size_t>> joined;
  for (const auto& window : out) {
    if (!joined.empty() && window.first <= joined.back().second)
      joined.back().second = std::max(joined.back().second, window.second);
    else
      joined.push_back(window);
  }
  return joined;
}

}  // namespace

std::unique_ptr<ReplacePattern> compiled(std::string_view expression, std::vector<int> span_groups) {
  return std::make_unique<ReplacePattern>(expression, std::move(span_groups), ReplacePattern::Rewrite{});
}

std::function<std::size_t(std::string_view, const Groups&, std::string_view, Edits&)> masked_group(std::size_t group) {
  return [group](std::string_view text, const Groups& groups, std::string_view span, Edits& edits) {
    if (groups[group].data()) add_span(edits, text, groups[group]);
    return end_of(text, span);
  };
}

RuleSet::RuleSet(std::string_view marker) : marker_text(marker) {
  add_json_rules(*this);
  add_xml_rules(*this);
  add_header_rules(*this);
  add_form_rules(*this);
  add_pem_rules(*this);
  add_prose_rules(*this);
  std::vector<const ReplacePattern*> patterns;
  patterns.reserve(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (!rules[i].sieved) continue;
    patterns.push_back(rules[i].pattern.get());
    sieved_rules_.push_back(i);
  }
  sieve_ = std::make_unique<PatternSieve>(patterns);
}

void RuleSet::collect(std::string_view text, int layer, Edits& edits) const {
  std::size_t budget = text.size() + kLayerReadingFloor;
  collect(text, layer, edits, budget);
}

void RuleSet::collect(std::string_view text, int layer, Edits& edits, std::size_t& budget) const {
  const std::optional<std::vector<int>> matching = sieve_->matching(text);
  std::vector<bool> searched(rules.size(), !matching);
  if (matching)
    for (const int found : *matching) searched[sieved_rules_[static_cast<std::size_t>(found)]] = true;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const Rule& rule = rules[i];
    if (!searched[i] && rule.sieved) continue;
    rule.pattern->for_each_match(text, [&](const Groups& groups, std::string_view span) {
      return rule.found(text, groups, span, edits);
    });
  }
  for (const Scan& scan : scans) scan(text, edits);
  if (layer >= kMaxDecodedLayers) return;
  DecodedView view;
  if (!decode_view(text, view)) return;
  // The windows and each one's finds come in the text's order, mostly.
  DecodedView::Cursor cursor(view);
  for (const auto& [window_begin, window_end] : decoded_windows(view)) {
    const std::size_t size = window_end - window_begin;
    if (size > budget) return;
    budget -= size;
    Edits inner;
    collect(std::string_view(view.text).substr(window_begin, size), layer + 1, inner, budget);
    for (const Edit& e : inner) {
      // The escaped separator stays as written; only the secret is replaced.
      if (e.fill == Fill::Space) continue;
      const std::size_t begin = cursor.text_begin(window_begin + e.begin);
      std::size_t end = e.end > e.begin ? cursor.text_end(window_begin + e.end) : begin;
      // A quote written as itself closes a string of the text above: a find
      // of the layer below ends before it, so that the text keeps its form
      // ({"access_token":"abc\\","note":"x"} stays JSON).
      if (end > begin) {
        const std::size_t quote = cursor.raw_quote(text, begin, end);
        if (quote == begin) continue;
        end = quote;
      }
      // A bare value's quotes would close the string that holds it here.
      edits.push_back({begin, end, Fill::Marker});
    }
  }
}

}  // namespace vestrano::masking

/*
 * Turns flat category rows into a tree for the editor and converts offer descriptions between text
 * and blocks. The tree is built by grouping the rows by parent, sorting each group and then
 * walking down from the rows without a parent. Text that looks like HTML goes to the HTML parser
 * and other text is split at line ends; the way back flattens text blocks and drops every other
 * kind of slot.
 */
#include "orchestrators/offers/platform_helpers/mod.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/unicode_text.hpp"
#include "orchestrators/offers/offer_editor/description_html.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;
using Rows = std::vector<const db::offers::PlatformCategory*>;

// Each call handles the siblings under one parent and looks their own children up by id. A parent
// without a group ends the recursion with an empty list.
std::vector<OfferEditorNode> build_nodes(const std::map<std::optional<std::string>, Rows>& groups,
                                         const std::optional<std::string>& parent) {
  std::vector<OfferEditorNode> nodes;
  auto group = groups.find(parent);
  if (group == groups.end()) return nodes;
  for (const auto* row : group->second) {
    OfferEditorNode node;
    node.value = row->id;
    node.label = row->name;
    *node.children = build_nodes(groups, row->id);
    node.disabled = !row->leaf && node.children->empty();
    nodes.push_back(std::move(node));
  }
  return nodes;
}

std::string span_texts(const std::vector<DescriptionSpan>& spans) {
  std::string out;
  for (const auto& span : spans) out += span.text;
  return out;
}

}  // namespace

std::vector<OfferEditorNode> build_category_tree(const std::vector<db::offers::PlatformCategory>& rows) {
  std::map<std::optional<std::string>, Rows> groups;
  // The groups hold pointers into the rows, so the rows must stay in place until the nodes are
  // built.
  for (const auto& row : rows) groups[row.parent_id].push_back(&row);
  for (auto& [parent, group] : groups) {
    std::ranges::stable_sort(group, {}, [](const db::offers::PlatformCategory* row) { return row->position; });
  }
  return build_nodes(groups, std::nullopt);
}

bool looks_like_html(std::string_view text) {
  // Some markers leave the tag open so that attributes and "<br/>" match too, while "<p>" and "<p
  // " are separate so that "<pre" does not count as a paragraph.
  static constexpr std::string_view kMarkers[] = {"<p>",  "<p ",  "<br", "<b>",  "<strong", "<i>",
                                                  "<em>", "<u>",  "<ul", "<ol",  "<li",     "<div",
                                                  "<h1",  "<h2",  "<h3", "<h4",  "<h5",     "<h6"};
  std::string lower = platforms::lower_ascii(text);
  return std::ranges::any_of(kMarkers, [&](std::string_view marker) { return lower.find(marker) != std::string::npos; });
}

std::string description_to_plain_text(const std::vector<DescriptionSection>& sections) {
  std::string out;
  // A flag rather than a test for empty output, because the first piece may itself be empty: an
  // empty paragraph followed by "A" gives a line break and then "A".
  bool first = true;
  bool previous_paragraph = false;
  auto add = [&](const std::string& piece, bool paragraph) {
    // Only two paragraphs in a row are joined by a single line break. Paragraphs A and B followed
    // by heading C give A, B on the next line, then a blank line and C.
    if (!first) out += paragraph && previous_paragraph ? "\n" : "\n\n";
    out += piece;
    first = false;
    previous_paragraph = paragraph;
  };
  for (const auto& section : sections) {
    for (const auto& slot : section.slots) {
      const auto* text = std::get_if<DescriptionTextSlot>(&slot);
      // Skipped slots leave the separator state alone, so paragraphs on both sides of one are
      // still joined as neighbours.
      if (text == nullptr) continue;
      for (const auto& block : text->blocks) {
        if (const auto* paragraph = std::get_if<DescriptionParagraph>(&block)) {
          add(span_texts(paragraph->spans), true);
        } else if (const auto* heading = std::get_if<DescriptionHeading>(&block)) {
          add(span_texts(heading->spans), false);
        } else if (const auto* list = std::get_if<DescriptionList>(&block)) {
          std::string lines;
          for (std::size_t i = 0; i < list->items.size(); ++i) {
            if (i > 0) lines += '\n';
            lines += list->ordered ? std::to_string(i + 1) + ". " : std::string("- ");
            lines += span_texts(list->items[i]);
          }
          add(lines, false);
        }
      }
    }
  }
  return out;
}

std::vector<DescriptionSection> description_from_text(std::string_view text) {
  if (looks_like_html(text)) {
    nlohmann::json value = std::string(text);
    return parse_description_blocks_json(&value);
  }
  // Blank text gives no section at all, not a section with empty paragraphs.
  if (platforms::trim_unicode(text).empty()) return {};
  DescriptionTextSlot slot;
  std::size_t start = 0;
  while (true) {
    auto end = text.find('\n', start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (piece.ends_with('\r')) piece.remove_suffix(1);
    DescriptionParagraph paragraph;
    // An empty line becomes a paragraph without spans, which keeps the gap when the text is
    // written out again. Text ending in a line break therefore ends with such a paragraph.
    if (!piece.empty()) paragraph.spans.push_back(DescriptionSpan{.text = std::string(piece)});
    slot.blocks.emplace_back(std::move(paragraph));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return {DescriptionSection{.slots = {std::move(slot)}}};
}

}  // namespace vestrano::offers

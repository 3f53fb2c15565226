#pragma once
// Offer descriptions between the editor's sections and the marketplaces'
// forms: one HTML text, or the sections JSON {"sections": [{"items": [...]}]}
// whose text items hold HTML. The reader takes a small, forgiving subset of
// HTML (paragraphs, headings, lists, bold/italic/underline, line breaks and
// images), never fails and keeps the text of everything else; the writer
// writes only that subset, so what it writes reads back into the same blocks
// (italic and underline are not written, and blank blocks disappear).
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/offer_editor.hpp"

namespace vestrano::offers {

std::string render_description_html(const std::vector<offer_editor::OfferDescriptionBlock>& blocks);
std::vector<offer_editor::OfferDescriptionBlock> parse_description_html(std::string_view html);
// Character references: the named lt, gt, amp, quot, apos and nbsp (as a
// plain space) and numeric ones; anything else is kept as written.
std::string decode_html_entities(std::string_view text);
nlohmann::json build_description_sections_json(const std::vector<offer_editor::DescriptionSection>& sections);
// An HTML text or a sections object; anything else (or nothing) gives no sections.
std::vector<offer_editor::DescriptionSection> parse_description_blocks_json(const nlohmann::json* value);
std::vector<offer_editor::DescriptionLayout> default_description_layouts();

}  // namespace vestrano::offers

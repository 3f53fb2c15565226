#pragma once
// Helpers the offer editor's schemas, its saves and the copies of offers for
// multi-listing jobs share: the category tree of a tree field, telling HTML
// descriptions from plain text, and descriptions as plain text.
#include <string>
#include <string_view>
#include <vector>

#include "db/repository/offers/offers_categories.hpp"
#include "records/offer_editor.hpp"

namespace vestrano::offers {

// Siblings in the order of their position (ties keep the input order); a
// category that is not a leaf and has no children is disabled; rows whose
// parent is not among the rows appear nowhere.
std::vector<offer_editor::OfferEditorNode> build_category_tree(const std::vector<db::offers::PlatformCategory>& rows);
bool looks_like_html(std::string_view text);
std::string description_to_plain_text(const std::vector<offer_editor::DescriptionSection>& sections);
// HTML is read as HTML; other text becomes one paragraph per line.
std::vector<offer_editor::DescriptionSection> description_from_text(std::string_view text);

}  // namespace vestrano::offers

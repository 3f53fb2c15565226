// The JSON path readers, the category tree of tree fields and descriptions
// as plain text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orchestrators/offers/platform_helpers/json_paths.hpp"
#include "orchestrators/offers/platform_helpers/mod.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;
using db::offers::PlatformCategory;

TEST(OfferJsonPaths, TextsAndNumbers) {
  auto offer = nlohmann::json::parse(
      R"({"product":{"name":"  ","brand":" Acme ","count":5,"size":"5","nested":{"x":1.5}},"text":"t"})");
  EXPECT_FALSE(get_json_str_at_path(&offer, {"product", "name"}));
  EXPECT_EQ(get_json_str_at_path(&offer, {"product", "brand"}), " Acme ");
  EXPECT_FALSE(get_json_str_at_path(&offer, {"text", "name"}));
  EXPECT_FALSE(get_json_str_at_path(&offer, {}));
  EXPECT_FALSE(get_json_str_at_path(nullptr, {"text"}));
  EXPECT_EQ(get_json_number_at_path(&offer, {"product", "count"}), 5.0);
  EXPECT_FALSE(get_json_number_at_path(&offer, {"product", "size"}));
  EXPECT_EQ(get_json_number_at_path(&offer, {"product", "nested", "x"}), 1.5);

  auto details = nlohmann::json::parse(R"({"offer":[1],"metadata":{}})");
  EXPECT_EQ(get_offer_object_json(&details), nlohmann::json::object());
  details["offer"] = {{"a", 1}};
  EXPECT_EQ(get_offer_object_json(&details), nlohmann::json({{"a", 1}}));
  EditorOffer row;
  row.data = nlohmann::json::array();
  EXPECT_EQ(details_object_or_empty(row), nlohmann::json::object());
}

TEST(CategoryTree, OrderNestingAndDisabledNodes) {
  std::vector<PlatformCategory> rows = {
      {.id = "A", .parent_id = std::nullopt, .name = "A", .leaf = false, .position = 2},
      {.id = "B", .parent_id = std::nullopt, .name = "B", .leaf = false, .position = 1},
      {.id = "C", .parent_id = "A", .name = "C", .leaf = true, .position = 0},
      {.id = "D", .parent_id = "A", .name = "D", .leaf = false, .position = 0},
      {.id = "E", .parent_id = "missing", .name = "E", .leaf = true, .position = 0},
  };
  std::string written;
  for (const auto& node : build_category_tree(rows)) written += json::write_text(node);
  EXPECT_EQ(written,
            R"({"value":"B","label":"B","disabled":true})"
            R"({"value":"A","label":"A","children":[{"value":"C","label":"C"},{"value":"D","label":"D","disabled":true}]})");
}

TEST(DescriptionHelpers, HtmlIsToldFromPlainText) {
  EXPECT_TRUE(looks_like_html("x <B>y</B>"));
  EXPECT_TRUE(looks_like_html("<div class=a>"));
  EXPECT_FALSE(looks_like_html("a < b"));
  EXPECT_FALSE(looks_like_html(""));
}

TEST(DescriptionHelpers, PlainTextJoinsParagraphsAndLists) {
  std::vector<DescriptionSection> sections = {
      {.slots = {DescriptionTextSlot{
           .blocks = {DescriptionParagraph{.spans = {DescriptionSpan{.text = "p1"}}},
                      DescriptionParagraph{.spans = {DescriptionSpan{.text = "p", .bold = true}, DescriptionSpan{.text = "2"}}},
                      DescriptionList{.ordered = false, .items = {{DescriptionSpan{.text = "a"}}, {DescriptionSpan{.text = "b"}}}},
                      DescriptionImage{.url = "u"},
                      DescriptionList{.ordered = true, .items = {{DescriptionSpan{.text = "x"}}}},
                      DescriptionParagraph{.spans = {DescriptionSpan{.text = "end"}}}}},
                 DescriptionImageSlot{.url = "v"}}},
  };
  EXPECT_EQ(description_to_plain_text(sections), "p1\np2\n\n- a\n- b\n\n1. x\n\nend");
}

TEST(DescriptionHelpers, TextBecomesOneParagraphPerLine) {
  auto sections = description_from_text("a\r\nb\n");
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(json::write_text(sections[0]),
            R"({"slots":[{"kind":"text","blocks":[{"kind":"paragraph","spans":[{"text":"a"}]},)"
            R"({"kind":"paragraph","spans":[{"text":"b"}]},{"kind":"paragraph","spans":[]}]}]})");
  EXPECT_TRUE(description_from_text(" \n ").empty());
  auto html = description_from_text("<p>a</p><ul><li>b</li></ul>");
  ASSERT_EQ(html.size(), 1u);
  EXPECT_EQ(std::get<DescriptionTextSlot>(html[0].slots[0]).blocks.size(), 2u);
}

}  // namespace
}  // namespace vestrano::offers

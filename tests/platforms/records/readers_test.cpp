/*
 * Checks how platform JSON is interpreted: whether a patch member differs from a stored offer, how
 * category parameters are read into typed records, how a shipping method name maps to a numeric
 * code, and how description sections flatten into one item list. Most tests walk a table of inputs
 * and expected results and print the case name or input on failure, so one bad row doesn't hide
 * the others. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platforms/allegro/records/offers.hpp"
#include "platforms/records/allegro.hpp"
#include "platforms/records/description.hpp"
#include "platforms/records/erli_methods.hpp"
#include "platforms/records/inpost.hpp"

namespace vestrano::platforms {
namespace {

TEST(OfferPatchMemberChanged, Cases) {
  const auto stored = nlohmann::json::parse(R"({
    "name": "Kubek",
    "sellingMode": {"format": "BUY_NOW", "price": {"amount": "10.00", "currency": "PLN"}},
    "publication": {"status": "ACTIVE", "startingAt": "2026-01-01T00:00:00Z"},
    "images": ["a", "b"]
  })");
  // Two different ways to have no stored status: here the whole publication object is absent,
  // below it exists but holds just a start date. Both have to compare alike.
  const auto no_publication = nlohmann::json::parse(R"({"name": "Kubek"})");
  const auto no_status = nlohmann::json::parse(R"({"publication": {"startingAt": "x"}})");
  // Stored is a pointer to one of the documents above, so they must outlive the table. Value is
  // kept as JSON text and parsed in the loop.
  struct Case {
    std::string name;
    const nlohmann::json* stored;
    std::string key;
    std::string value;
    bool changed;
  };
  // Ordinary keys compare the whole value, and a key absent from the stored offer counts as
  // changed even when the new value is null. Publication compares status alone: moving startingAt
  // from 2026 to 2027 with status ACTIVE on both sides is no change, while dropping the status is.
  // A null status still differs from a missing one.
  const std::vector<Case> cases = {
      {"same text", &stored, "name", R"("Kubek")", false},
      {"other text", &stored, "name", R"("Kubek 2")", true},
      {"object with members in another order", &stored, "sellingMode",
       R"({"price": {"currency": "PLN", "amount": "10.00"}, "format": "BUY_NOW"})", false},
      {"nested value differs", &stored, "sellingMode",
       R"({"format": "BUY_NOW", "price": {"amount": "11.00", "currency": "PLN"}})", true},
      {"array order matters", &stored, "images", R"(["b", "a"])", true},
      {"key missing from stored offer", &stored, "ean", R"(null)", true},
      {"publication: only non-status member differs", &stored, "publication",
       R"({"status": "ACTIVE", "startingAt": "2027-01-01T00:00:00Z"})", false},
      {"publication: status differs", &stored, "publication", R"({"status": "ENDED"})", true},
      {"publication: new value lacks status", &stored, "publication", R"({"startingAt": "x"})", true},
      {"publication: stored lacks publication, new has status", &no_publication, "publication",
       R"({"status": "ACTIVE"})", true},
      {"publication: neither has status", &no_publication, "publication", R"({"startingAt": "x"})", false},
      {"publication: stored publication without status, new without", &no_status, "publication", R"({})", false},
      {"publication: status null vs missing counts as present", &no_status, "publication", R"({"status": null})",
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(offer_patch_member_changed(*c.stored, c.key, nlohmann::json::parse(c.value)), c.changed) << c.name;
  }
}

TEST(CategoryParameterReader, RecognisedKeysAndUnknownKeys) {
  // Mixes three situations: requiredIf is present with empty lists and must still count as set,
  // displayedIf is null and must read as unset, and somethingNew is unknown and must not make the
  // read fail.
  const auto read = json::read<AllegroFloatCategoryParameter>(R"({
    "id": "4", "name": "Waga", "type": "float", "required": true, "requiredForProduct": false,
    "requiredIf": {"parametersWithValue": [], "parametersWithoutValue": []}, "displayedIf": null, "unit": "kg",
    "options": {"describesProduct": true}, "formerData": {"ids": ["3"], "unit": "g"},
    "restrictions": {"min": 0, "max": 10, "precision": 2}, "somethingNew": [1, 2]
  })");
  // Stops the test here on failure, because the lines below dereference the result.
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->id, "4");
  EXPECT_EQ(read->name, "Waga");
  EXPECT_EQ(read->type, "float");
  EXPECT_EQ(read->required, true);
  EXPECT_EQ(read->requiredForProduct, false);
  EXPECT_TRUE(read->requiredIf.has_value());
  EXPECT_FALSE(read->displayedIf.has_value());
  EXPECT_EQ(read->unit.value(), "kg");
  EXPECT_EQ(read->restrictions->precision, 2);
  EXPECT_EQ(read->restrictions->min, 0.0);
  EXPECT_EQ(read->formerData->ids, std::vector<std::string>{"3"});
}

TEST(CategoryParameterReader, RecognisedKeyOfWrongTypeFails) {
  // Each text breaks one recognised key: a numeric id, a textual required flag, a numeric unit. An
  // optional key of the wrong type fails the whole read instead of being treated as absent.
  for (std::string_view text : {R"({"id": 4, "name": "a", "type": "string"})",
                                R"({"id": "4", "name": "a", "type": "string", "required": "yes"})",
                                R"({"id": "4", "name": "a", "type": "string", "unit": 5})"}) {
    EXPECT_FALSE(json::read<AllegroStringCategoryParameter>(text).has_value()) << text;
  }
  // The counterpart: x is not a recognised key, so its value doesn't matter.
  EXPECT_TRUE(json::read<AllegroIntegerCategoryParameter>(R"({"id": "4", "name": "a", "type": "integer", "x": 5})")
                  .has_value());
}

TEST(ErliShippingMethods, ExactNamesAndCodes) {
  // With 51 names, codes run from 0 to 50, and the table below probes both ends.
  EXPECT_EQ(kErliShippingMethods.size(), 51u);
  // Matching is exact: a changed capital, a leading space, or a dot in place of the decimal comma
  // in 31,5kg gives no code.
  const std::vector<std::pair<std::string_view, std::optional<std::size_t>>> cases = {
      {"erliPaczkomat", 0},
      {"erliOrlenPaczkaS", 1},
      {"erliDPDPickup31,5kg", 29},
      {"erliKurier24InPost40kg", 30},
      {"erliDPDKurier31,5kg", 43},
      {"erliDPDKurier700kg", 50},
      {"ErliPaczkomat", std::nullopt},
      {"erlipaczkomat", std::nullopt},
      {"erliDPDPickup31.5kg", std::nullopt},
      {" erliPaczkomat", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(erli_shipping_method_code(text), code) << text;
}

TEST(DescriptionItems, SectionsInOrder) {
  // The second section has no items and adds nothing. In the third, four entries survive despite a
  // missing or mistyped url or content, while VIDEO, a numeric type, a missing type and lower-case
  // image are dropped. That makes 2 + 0 + 4 + 1 = 7 items.
  const auto sections = nlohmann::json::parse(R"([
    {"items": [{"type": "TEXT", "content": "<p>a</p>"}, {"type": "IMAGE", "url": "https://i/1.jpg"}]},
    {"noItems": true},
    {"items": [{"type": "IMAGE"}, {"type": "IMAGE", "url": 5}, {"type": "TEXT"}, {"type": "TEXT", "content": 1},
               {"type": "VIDEO", "url": "v"}, {"type": 3}, {"url": "x"}, {"type": "image", "url": "y"}]},
    {"items": [{"type": "TEXT", "content": "<p>b</p>"}]}
  ])");
  using K = DescriptionItem::Kind;
  // An unusable image url becomes nullopt, whereas unusable text content becomes an empty string.
  const std::vector<DescriptionItem> expected = {
      {K::Text, std::nullopt, "<p>a</p>"}, {K::Image, "https://i/1.jpg", ""}, {K::Image, std::nullopt, ""},
      {K::Image, std::nullopt, ""},        {K::Text, std::nullopt, ""},        {K::Text, std::nullopt, ""},
      {K::Text, std::nullopt, "<p>b</p>"},
  };
  EXPECT_EQ(description_items(sections), expected);
  EXPECT_TRUE(description_items(nlohmann::json::array()).empty());
}

}  // namespace
}  // namespace vestrano::platforms

// Stored Allegro data as the editor reads it, the catalogue product field and
// the "what to sell" form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orchestrators/offers/offer_editor/platforms/allegro_schema.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;

// Builds a row that differs between tests only in its stored details. An empty optional means the
// row has no details at all, which is a different input from details holding a JSON value of the
// wrong shape.
EditorOffer allegro_row(std::optional<nlohmann::json> data) {
  EditorOffer row;
  row.account_id = 5;
  row.channel = ShipmentChannel{.platform = "allegro", .account = "sklep"};
  row.currency = "PLN";
  row.data = std::move(data);
  return row;
}

TEST(AllegroStoredData, ReadingTheDetails) {
  struct Case {
    std::string name;
    std::optional<std::string> data;
    bool ok;
  };
  // Missing details count as a successful read. A wrong type fails it both at the top level, as
  // with the text, and inside a member, as with the number in parameters.
  const std::vector<Case> cases = {
      {"no details", std::nullopt, true},
      {"object", R"({"category":{"id":"7"}})", true},
      {"text", R"("x")", false},
      {"mistyped member", R"({"parameters":5})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Wrapping the parsed JSON in an optional gives both branches of the conditional a common
    // type, with nullopt standing for no details.
    auto row = allegro_row(c.data ? std::optional(nlohmann::json::parse(*c.data)) : std::nullopt);
    auto read = parse_stored_allegro_offer_details(row);
    EXPECT_EQ(read.has_value(), c.ok);
    // The error may be read only when the result holds no value, hence the check. Both failing
    // rows must give the same message.
    if (!read) {
      EXPECT_EQ(read.error().full_text(), "Nie udało się odczytać danych Allegro z offer_details");
    }
  }
}

TEST(AllegroStoredData, CategoryAndProductIds) {
  // The first entry of productSet has a quantity but no product, so the search has to pass over it
  // and stop at the first id it finds, P2 rather than P3.
  auto data = parse_stored_allegro_offer_details(allegro_row(nlohmann::json::parse(
      R"({"category":{"id":"7"},"productSet":[{"quantity":{"value":1}},{"product":{"id":"P2"}},{"product":{"id":"P3"}}]})")));
  ASSERT_TRUE(data);
  EXPECT_EQ(get_offer_data_id(*data), "7");
  EXPECT_EQ(find_offer_catalog_product_id(*data), "P2");
  // A numeric category id is expected to be treated as no id, without failing the read of the
  // whole offer. No product set means no product id either.
  auto numeric = parse_stored_allegro_offer_details(allegro_row(nlohmann::json::parse(R"({"category":{"id":7}})")));
  EXPECT_FALSE(get_offer_data_id(*numeric));
  EXPECT_FALSE(find_offer_catalog_product_id(*numeric));
}

TEST(AllegroRefreshValues, CategoryIdMustBeAText) {
  // The category id starts as a number, to show that a value of the wrong type is reported like a
  // missing one. The product id is optional by contrast: its absence gives a null pointer, not an
  // error.
  RefreshValues values{{"category.id", 123}, {"product.id", "P"}};
  auto taken = take_refresh_category_id(values);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().full_text(), "Odświeżenie Allegro nie zawiera category.id");
  EXPECT_EQ(*find_refresh_product_id(values), "P");
  // The same map is reused with a text id, so this must come after the checks of the failing case.
  values["category.id"] = "55";
  EXPECT_EQ(take_refresh_category_id(values).value(), "55");
  EXPECT_EQ(find_refresh_product_id({}), nullptr);
}

TEST(AllegroCatalogProductField, ShowsOnlyTheStoredProductsCard) {
  auto data = parse_stored_allegro_offer_details(allegro_row(nlohmann::json::parse(R"({"productSet":[{"product":{"id":"P"}}]})")));
  // The card is looked up separately from the stored offer and may belong to another product. It
  // is shown when its id equals the stored one: P matches, while Q leaves the bare value.
  CatalogProductCard same{.id = "P", .name = "Kubek"};
  CatalogProductCard other{.id = "Q", .name = "Talerz"};
  EXPECT_EQ(json::write_text(build_allegro_catalog_product_field(*data, same, false).control),
            R"({"kind":"catalogProduct","value":"P","product":{"id":"P","name":"Kubek"}})");
  EXPECT_EQ(json::write_text(build_allegro_catalog_product_field(*data, other, false).control),
            R"({"kind":"catalogProduct","value":"P"})");
  // With no product stored the value is null, and even the card of P is left out. Passing true
  // adds the skippable member, which is absent from the two controls above.
  auto none = parse_stored_allegro_offer_details(allegro_row(std::nullopt));
  EXPECT_EQ(json::write_text(build_allegro_catalog_product_field(*none, same, true)),
            R"({"path":"product.id","label":{"kind":"key","key":"offerEditor.allegro.fields.catalogProduct"},)"
            R"("hint":{"kind":"key","key":"offerEditor.allegro.hints.catalogProduct"},"state":{"status":"optional"},)"
            R"("control":{"kind":"catalogProduct","value":null,"skippable":true},"refreshes":true})");
}

TEST(AllegroWhatToSell, OneSectionWithTheSkippableProductField) {
  auto schema = build_allegro_what_to_sell_schema(allegro_row(std::nullopt));
  ASSERT_TRUE(schema);
  // ASSERT is needed before indexing, as an empty list would make the accesses below invalid.
  ASSERT_EQ(schema->sections.size(), 1u);
  EXPECT_EQ(schema->sections[0].title, FormText(FormTextKey{.key = "offerEditor.sections.whatToSell", .params = {}}));
  EXPECT_EQ(schema->sections[0].fields.size(), 1u);
  // Details that cannot be read make the whole schema fail, instead of giving a form that looks as
  // if nothing were stored.
  EXPECT_FALSE(build_allegro_what_to_sell_schema(allegro_row(nlohmann::json(5))));
}

}  // namespace
}  // namespace vestrano::offers

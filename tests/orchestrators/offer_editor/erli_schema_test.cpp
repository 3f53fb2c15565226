// The editor form of an Erli offer, built from stored products.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orchestrators/offers/offer_editor/platforms/erli.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;

EditorOffer erli_row(std::string_view details) {
  EditorOffer row;
  row.id = 7;
  row.account_id = 2;
  row.channel = ShipmentChannel{.platform = "erli", .account = "sklep"};
  row.external_id = "E-7";
  row.title = "Kubek ceramiczny";
  row.sku = "K-1";
  row.price_minor = 1;
  row.currency = "PLN";
  row.quantity = 3;
  row.status = db::OfferStatus::Active;
  if (!details.empty()) row.data = nlohmann::json::parse(details);
  return row;
}

const OfferEditorField& field(const OfferEditorSchema& schema, std::string_view path) {
  for (const auto& f : schema.sections.at(0).fields) {
    if (f.path == path) return f;
  }
  throw std::runtime_error("no field " + std::string(path));
}

template <class T>
const T& control(const OfferEditorField& f) {
  if constexpr (std::is_same_v<T, FormControlText> || std::is_same_v<T, FormControlNumber> ||
                std::is_same_v<T, FormControlSelect> || std::is_same_v<T, FormControlBoolean>) {
    return std::get<T>(std::get<FormControl>(f.control));
  } else {
    return std::get<T>(f.control);
  }
}

const std::vector<erli::ErliPriceListListItem> kPriceLists = {{.id = 1, .name = "Standard"}, {.id = 2, .name = "Gabaryt"}};

TEST(ErliEditorSchema, FullProduct) {
  auto row = erli_row(R"({"ean":"","description":{"sections":[{"items":[{"type":"TEXT","content":"<p>a</p>"}]}]},)"
                      R"("dispatchTime":{"period":2},"deliveryPriceList":"Standard","taxRate":"TAX_ZW","weight":250,)"
                      R"("status":"active","images":[{"url":"http://h/1.jpg"},{"id":3},{"url":"http://h/2.jpg"}]})");
  PendingImages pending{.files = {"/tmp/a.jpg", "/tmp/b.jpg"}, .source_directory = "/tmp"};
  auto schema = build_erli_offer_editor_schema(row, kPriceLists, pending);

  ASSERT_EQ(schema.sections.size(), 1u);
  EXPECT_EQ(schema.sections[0].title, key_text("offerEditor.erli.sections.main"));
  std::vector<std::string> paths;
  for (const auto& f : schema.sections[0].fields) paths.push_back(f.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"title", "sku", "price", "quantity", "ean", "description",
                                             "dispatchTime.period", "deliveryPriceList", "taxRate", "weight",
                                             "status", "images"}));
  for (const auto& f : schema.sections[0].fields) {
    SCOPED_TRACE(f.path);
    EXPECT_EQ(f.state.status, OfferFieldStatus::Optional);
    EXPECT_FALSE(*f.refreshes);
  }
  EXPECT_EQ(*control<FormControlText>(field(schema, "title")).minLength, 3u);
  EXPECT_EQ(*control<FormControlText>(field(schema, "title")).maxLength, 150u);
  EXPECT_EQ(*control<FormControlText>(field(schema, "sku")).maxLength, 200u);
  EXPECT_EQ(control<NumberUnitControl>(field(schema, "price")).value, 0.01);
  EXPECT_EQ(control<FormControlNumber>(field(schema, "dispatchTime.period")).value, 2.0);
  EXPECT_EQ(control<FormControlSelect>(field(schema, "deliveryPriceList")).options.size(), 2u);
  EXPECT_EQ(control<FormControlSelect>(field(schema, "taxRate")).value, "TAX_ZW");
  EXPECT_EQ(control<NumberUnitControl>(field(schema, "weight")).value, 250.0);
  EXPECT_TRUE(control<FormControlBoolean>(field(schema, "status")).value);
  const auto& description = control<DescriptionControl>(field(schema, "description"));
  EXPECT_EQ(description.sections.size(), 1u);
  EXPECT_EQ(description.caps.layouts->size(), 6u);
  EXPECT_EQ(json::write_text(control<ImagesControl>(field(schema, "images"))),
            R"({"images":[{"id":"http://h/1.jpg","url":"http://h/1.jpg"},{"id":"http://h/2.jpg","url":"http://h/2.jpg"}],)"
            R"("pending":[{"id":"0","url":"/tmp/a.jpg"},{"id":"1","url":"/tmp/b.jpg"}],"sourceDirectory":"/tmp",)"
            R"("min":1,"max":200})");
  EXPECT_EQ(schema.offerId, 7);
  EXPECT_EQ(schema.externalId, "E-7");
  EXPECT_EQ(schema.price, (Money{.amountMinor = 1, .currency = "PLN"}));
}

TEST(ErliEditorSchema, MissingAndMistypedMembers) {
  struct Case {
    std::string name;
    std::string details;
    std::vector<std::string> required;
  };
  const std::vector<std::string> all = {"dispatchTime.period", "deliveryPriceList", "taxRate", "images"};
  const std::vector<Case> cases = {
      {"no details", "", all},
      {"empty object", "{}", all},
      {"array", "[1]", all},
      {"mistyped members",
       R"({"dispatchTime":{"period":"2"},"deliveryPriceList":5,"taxRate":23,"images":[{"id":1}],"status":true})", all},
      {"only pending images do not count", R"({"dispatchTime":{"period":0},"deliveryPriceList":"X","taxRate":"TAX_99","images":[]})",
       {"images"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto schema = build_erli_offer_editor_schema(erli_row(c.details), kPriceLists,
                                                 PendingImages{.files = {"/tmp/x.jpg"}, .source_directory = {}});
    std::vector<std::string> required;
    for (const auto& f : schema.sections[0].fields) {
      if (f.state.status == OfferFieldStatus::Required) required.push_back(f.path);
    }
    EXPECT_EQ(required, c.required);
    EXPECT_FALSE(control<FormControlBoolean>(field(schema, "status")).value);
  }
}

TEST(ErliEditorSchema, StoredValuesOutsideTheLists) {
  auto schema = build_erli_offer_editor_schema(erli_row(R"({"deliveryPriceList":"Stary","taxRate":"TAX_99"})"),
                                               kPriceLists, {});
  const auto& lists = control<FormControlSelect>(field(schema, "deliveryPriceList"));
  ASSERT_EQ(lists.options.size(), 3u);
  EXPECT_EQ(lists.options[2].value, "Stary");
  EXPECT_EQ(lists.options[2].label, raw_text("Stary"));
  const auto& tax = control<FormControlSelect>(field(schema, "taxRate"));
  EXPECT_EQ(tax.value, "TAX_99");
  EXPECT_EQ(tax.options.size(), 8u);
  EXPECT_EQ(tax.options[4].label, key_text("offerEditor.erli.taxRate.exempt"));

  auto no_lists = build_erli_offer_editor_schema(erli_row(R"({"deliveryPriceList":"Stary"})"), {}, {});
  EXPECT_EQ(control<FormControlSelect>(field(no_lists, "deliveryPriceList")).options.size(), 1u);
}

}  // namespace
}  // namespace vestrano::offers

// The editor form of an InPost Merchant offer, built from stored offers and
// attribute definitions.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orchestrators/offers/offer_editor/platforms/inpost_merchant.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;
using namespace inpost_merchant;

constexpr std::string_view kAttr = "0b7e5d5c-8a43-4b5e-9a0d-2f1c3e4d5a6b";

EditorOffer merchant_row(std::string_view offer, std::optional<std::string> external_id = std::string("M-1")) {
  EditorOffer row;
  row.id = 9;
  row.account_id = 1;
  row.channel = ShipmentChannel{.platform = "inpost_merchant", .account = "sklep"};
  row.external_id = std::move(external_id);
  row.title = "Kubek";
  row.price_minor = 2500;
  row.currency = "PLN";
  if (!offer.empty()) row.data = nlohmann::json{{"offer", nlohmann::json::parse(offer)}};
  return row;
}

std::vector<std::string> section_titles(const OfferEditorSchema& schema) {
  std::vector<std::string> titles;
  for (const auto& s : schema.sections) titles.push_back(std::get<FormTextKey>(s.title).key);
  return titles;
}

const OfferEditorField* find(const OfferEditorSchema& schema, std::string_view path) {
  for (const auto& s : schema.sections) {
    for (const auto& f : s.fields) {
      if (f.path == path) return &f;
    }
  }
  return nullptr;
}

std::string control_text(const OfferEditorField* field) {
  if (field == nullptr) return "(none)";
  return json::write_text(field->control);
}

std::vector<InpostMerchantAttributeDefinition> definitions(std::string_view text) {
  auto read = json::read<std::vector<InpostMerchantAttributeDefinition>>(text);
  EXPECT_TRUE(read) << read.error().message;
  return read ? *read : std::vector<InpostMerchantAttributeDefinition>{};
}

TEST(InpostMerchantEditorSchema, SectionsAndFieldOrder) {
  auto row = merchant_row(R"({"product":{"categoryId":"  "},"status":"SOLDOUT"})", std::nullopt);
  row.data->emplace("metadata", nlohmann::json::parse(
                                    R"({"validationErrors":[{"validationCode":"E1"}],"rejectionReasons":[{"reasonMessage":"Zła"}]})"));
  CatalogProductCard card{.id = "name\x1Fmug\x1Fp", .name = "Kubek"};
  auto schema = build_inpost_merchant_offer_editor_schema(
      row, card, {}, {}, PendingImages{.files = {"/a.jpg", "/b.jpg", "/c.jpg"}, .source_directory = std::nullopt});
  EXPECT_EQ(section_titles(schema),
            (std::vector<std::string>{"offerEditor.inpostMerchant.sections.main", "offerEditor.inpostMerchant.sections.sale",
                                      "offerEditor.inpostMerchant.sections.dimensions",
                                      "offerEditor.inpostMerchant.sections.gpsr",
                                      "offerEditor.inpostMerchant.sections.postSale",
                                      "offerEditor.inpostMerchant.sections.validation"}));
  std::vector<std::string> main;
  for (const auto& f : schema.sections[0].fields) main.push_back(f.path);
  EXPECT_EQ(main, (std::vector<std::string>{"title", "product.id", "category.id", "product.brand", "product.ean",
                                            "product.manufacturerProductNumber", "sku", "description", "images"}));
  EXPECT_EQ(control_text(find(schema, "product.id")),
            R"({"kind":"catalogProduct","value":"name\u001fmug\u001fp","product":{"id":"name\u001fmug\u001fp","name":"Kubek"}})");
  EXPECT_EQ(control_text(find(schema, "category.id")), R"({"kind":"text","value":""})");
  EXPECT_EQ(find(schema, "category.id")->state.status, OfferFieldStatus::Required);
  EXPECT_EQ(find(schema, "product.brand")->state.status, OfferFieldStatus::Required);
  EXPECT_EQ(find(schema, "product.ean")->state.status, OfferFieldStatus::Optional);
  EXPECT_EQ(control_text(find(schema, "images")),
            R"({"kind":"images","images":[],"pending":[{"id":"0","url":"/a.jpg"},{"id":"1","url":"/b.jpg"},)"
            R"({"id":"2","url":"/c.jpg"}],"min":1,"max":20})");
  EXPECT_EQ(find(schema, "status"), nullptr);  // not on the marketplace yet
  EXPECT_EQ(json::write_text(schema.sections.back().fields),
            R"([{"path":"metadata.validationErrors.0","label":{"kind":"raw","text":"E1"},)"
            R"("state":{"status":"error","message":{"kind":"raw","text":"E1"}},)"
            R"("control":{"kind":"readOnly","value":{"kind":"raw","text":"E1"}}},)"
            R"({"path":"metadata.rejectionReasons.0","label":{"kind":"key","key":"offerEditor.inpostMerchant.fields.rejectionReason"},)"
            R"("state":{"status":"error","message":{"kind":"raw","text":"Zła"}},)"
            R"("control":{"kind":"readOnly","value":{"kind":"raw","text":"Zła"}}}])");
}

TEST(InpostMerchantEditorSchema, SaleFields) {
  struct Case {
    std::string name;
    std::string offer;
    std::optional<std::int64_t> vat_rate;
    std::string tax_control;
    OfferFieldStatus tax_status;
    std::string unit_value;
    std::string active;
  };
  const std::vector<Case> cases = {
      {"own rate", R"({"price":{"taxRateInfo":"7%"},"stock":{"unit":"KG"},"status":"CLOSED"})", 23,
       R"({"kind":"select","value":"7%","options":[{"value":"23%","label":{"kind":"raw","text":"23%"}},{"value":"8%","label":{"kind":"raw","text":"8%"}},{"value":"5%","label":{"kind":"raw","text":"5%"}},{"value":"0%","label":{"kind":"raw","text":"0%"}},{"value":"7%","label":{"kind":"raw","text":"7%"}}]})",
       OfferFieldStatus::Optional, "KG", R"({"kind":"boolean","value":false})"},
      {"row rate", R"({"status":"SOLDOUT"})", 8, "", OfferFieldStatus::Optional, "UNIT",
       R"({"kind":"boolean","value":true})"},
      {"no rate", R"({"status":"DRAFT"})", std::nullopt, "", OfferFieldStatus::Required, "UNIT", "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = merchant_row(c.offer);
    row.vat_rate = c.vat_rate;
    auto schema = build_inpost_merchant_offer_editor_schema(row, std::nullopt, {}, {}, {});
    const auto* tax = find(schema, "price.taxRateInfo");
    if (!c.tax_control.empty()) {
      EXPECT_EQ(control_text(tax), c.tax_control);
    }
    if (c.vat_rate == 8) {
      EXPECT_EQ(std::get<FormControlSelect>(std::get<FormControl>(tax->control)).value, "8%");
    }
    EXPECT_EQ(tax->state.status, c.tax_status);
    EXPECT_EQ(std::get<FormControlSelect>(std::get<FormControl>(find(schema, "stock.unit")->control)).value, c.unit_value);
    EXPECT_EQ(control_text(find(schema, "status")), c.active);
    EXPECT_EQ(find(schema, "product.id"), nullptr);
  }
}

TEST(InpostMerchantEditorSchema, GpsrExemptionMakesTheManufacturerOptional) {
  for (bool exempt : {true, false}) {
    SCOPED_TRACE(exempt);
    auto row = merchant_row(exempt ? R"({"gpsr":{"doesNotRequireGpsrInfo":true}})" : R"({"gpsr":{}})");
    auto schema = build_inpost_merchant_offer_editor_schema(row, std::nullopt, {}, {}, {});
    auto expected = exempt ? OfferFieldStatus::Optional : OfferFieldStatus::Required;
    EXPECT_EQ(find(schema, "gpsr.manufacturer.name")->state.status, expected);
    EXPECT_EQ(find(schema, "gpsr.manufacturer.email")->state.status, expected);
    EXPECT_EQ(find(schema, "gpsr.manufacturer.phone")->state.status, OfferFieldStatus::Optional);
  }
}

TEST(InpostMerchantEditorSchema, AttributeControls) {
  auto attribute = [](std::string_view type, std::string_view expected, std::string_view extra) {
    return R"({"id":")" + std::string(kAttr) + R"(","type":")" + std::string(type) + R"(","expectedValue":")" +
           std::string(expected) + R"(","name":"Width")" + std::string(extra) + "}";
  };
  auto offer_with = [](std::string_view values, std::string_view lang = "") {
    return R"({"product":{"attributes":[{"id":")" + std::string(kAttr) + R"(",)" + std::string(lang) +
           R"("values":)" + std::string(values) + "}]}}";
  };
  const std::string unit = R"(,"unitOfMeasureDetails":{"code":"cm","symbol":"cm","group":"g","translation":"t"})";
  const std::string option_id = "11111111-2222-4333-8444-555555555555";
  auto option = [&](std::string_view value, std::string_view lang, bool active) {
    std::string text = R"({"id":")" + option_id + R"(","value":")" + std::string(value) + R"(","active":)" +
                       (active ? "true" : "false");
    if (!lang.empty()) text += R"(,"lang":")" + std::string(lang) + R"(")";
    return text + "}";
  };
  const std::string dictionary = R"(,"dictionary":{"id":")" + option_id + R"(","name":"d","options":[)" +
                                 option("pl1", "pl", true) + "," + option("pl2", "PL_pl", true) + "," +
                                 option("pl3", "pl_PL", true) + "," + option("any", "*", true) + "," +
                                 option("none", "", true) + "," + option("en", "en", true) + "," +
                                 option("en2", "en", true) + "," + option("off", "pl", false) + "," +
                                 option("pl1", "pl", true) + "]}";
  struct Case {
    std::string name;
    std::string definition;
    std::string offer;
    std::string path_suffix;
    std::string label;
    std::string control;
    OfferFieldStatus status;
  };
  const std::vector<Case> cases = {
      {"numeric with a decimal comma", attribute("NUMERIC", "NULL_OR_ONE", ""), offer_with(R"(["12,5"])"), "", "Width",
       R"({"kind":"number","value":12.5,"step":1.0})", OfferFieldStatus::Optional},
      {"numeric of letters", attribute("NUMERIC_FLOAT", "ONE", ""), offer_with(R"(["abc"])"), "", "Width",
       R"({"kind":"number","value":null})", OfferFieldStatus::Optional},
      {"numeric with a unit", attribute("NUMERIC", "ONE", unit), offer_with("[]"), "", "Width",
       R"({"kind":"numberUnit","value":null,"unit":"cm","units":[{"value":"cm","label":{"kind":"raw","text":"cm"}}],"step":1.0})",
       OfferFieldStatus::Required},
      {"text with a unit, several values", attribute("TEXT_VALUE", "ANY", unit), offer_with(R"(["a","b"])"), "",
       "Width (cm)", R"({"kind":"text","value":"a;b","maxLength":1024,"separator":";"})", OfferFieldStatus::Optional},
      {"date", attribute("DATE", "NULL_OR_ONE", R"(,"lang":"pl_PL")"), offer_with("[]"), "@pl_PL", "Width",
       R"({"kind":"text","value":"","placeholder":"YYYY-MM-DD","maxLength":1024})", OfferFieldStatus::Optional},
      {"long text", attribute("LONG_TEXT_VALUE", "NULL_OR_ONE", ""), offer_with(R"(["a","b"])"), "", "Width",
       R"({"kind":"text","value":"a\nb","maxLength":1024,"multiline":true})", OfferFieldStatus::Optional},
      {"dictionary in Polish", attribute("DICTIONARY", "NULL_OR_ONE", dictionary), offer_with(R"(["en2"])"), "", "Width",
       R"({"kind":"select","value":"en2","options":[{"value":"pl1","label":{"kind":"raw","text":"pl1"}},)"
       R"({"value":"pl2","label":{"kind":"raw","text":"pl2"}},{"value":"pl3","label":{"kind":"raw","text":"pl3"}},)"
       R"({"value":"any","label":{"kind":"raw","text":"any"}},{"value":"none","label":{"kind":"raw","text":"none"}},)"
       R"({"value":"en2","label":{"kind":"raw","text":"en2"}}]})",
       OfferFieldStatus::Optional},
      {"dictionary, one expected, two stored", attribute("DICTIONARY", "ONE", ""), offer_with(R"(["x","y"])"), "", "Width",
       R"({"kind":"multiSelect","values":["x","y"],"options":[{"value":"x","label":{"kind":"raw","text":"x"}},)"
       R"({"value":"y","label":{"kind":"raw","text":"y"}}],"minValues":1})",
       OfferFieldStatus::Optional},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fields = build_inpost_merchant_attribute_fields(definitions("[" + c.definition + "]"), nlohmann::json::parse(c.offer));
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].path, "attributes." + std::string(kAttr) + c.path_suffix);
    EXPECT_EQ(fields[0].label, FormText(FormTextRaw{c.label}));
    EXPECT_EQ(json::write_text(fields[0].control), c.control);
    EXPECT_EQ(fields[0].state.status, c.status);
  }
}

}  // namespace
}  // namespace vestrano::offers

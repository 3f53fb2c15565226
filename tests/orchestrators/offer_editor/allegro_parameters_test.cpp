// The Allegro category parameter fields of the editor form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orchestrators/offers/offer_editor/platforms/allegro_parameters.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;
using namespace platforms;

// These are the inner members of an object, so a case must add the surrounding braces itself. The
// entries cover three situations: v1 and v2 have a text, while v3 has none and is missing from the
// options the select case expects. An id absent from here, such as v9, is expected to be shown as
// the id itself.
constexpr std::string_view kDictionary =
    R"("dictionary":[{"id":"v1","value":"Czerwony"},{"id":"v2","value":"Niebieski"},{"id":"v3"}])";

// One row of the table. The two JSON inputs stay as text so that they pass through the same
// readers as real data before the field is built.
struct Case {
  std::string name;
  std::string data;       // the stored Allegro data
  std::string parameter;  // the category parameter
  std::string field;      // path, status and control, or "(none)"
};

// Flattens a field into one line, so a row can check path, status and control with a single
// comparison. The control is compared as written JSON, so member order and number format count: a
// minimum of 1 has to appear as 1.0.
std::string describe(const std::optional<OfferEditorField>& field) {
  if (!field) return "(none)";
  return field->path + " " + std::string(json::enum_text(field->state.status)) + " " + json::write_text(field->control);
}

// A value fixed by the product wins over the offer's own. In the first row the product holds v2
// and v9 and the offer holds v1, and the result is the read-only text "Niebieski, v9" under
// product.parameters.c. When the product's list of values is empty, the offer's own value is used
// again and the path returns to parameters.c.
TEST(AllegroParameterFields, FromTheCategoryAndTheStoredOffer) {
  // Status depends on the stored data as well as on the category: the required choice with nothing
  // stored is required, while the required integer with 12 and 14 stored is optional, although its
  // value is null. A precision of 3 gives the step 0.001, and an integer steps by 1. A negative
  // minLength is left out, and a string that allows several values gets a separator in place of
  // its maxLength.
  const std::vector<Case> cases = {
      {"product fixes a dictionary value by id",
       R"({"productSet":[{"product":{"id":"P","parameters":[{"id":"c","valuesIds":["v2","v9"]}]}}],"parameters":[{"id":"c","valuesIds":["v1"]}]})",
       R"({"id":"c","name":"Kolor","type":"dictionary",)" + std::string(kDictionary) + "}",
       R"(product.parameters.c optional {"kind":"readOnly","value":{"kind":"raw","text":"Niebieski, v9"}})"},
      {"product fixes an integer with a unit",
       R"({"productSet":[{"product":{"id":"P","parameters":[{"id":"w","values":["12"]}]}}]})",
       R"({"id":"w","name":"Waga","type":"integer","unit":"g"})",
       R"(product.parameters.w optional {"kind":"readOnly","value":{"kind":"raw","text":"12 g"}})"},
      {"product parameter without values leaves the own value",
       R"({"productSet":[{"product":{"id":"P","parameters":[{"id":"c","values":[]}]}}],"parameters":[{"id":"c","valuesIds":["v1","v2"]}]})",
       R"({"id":"c","name":"Kolor","type":"dictionary",)" + std::string(kDictionary) + "}",
       R"(parameters.c optional {"kind":"select","value":"v1","options":[{"value":"v1","label":{"kind":"raw","text":"Czerwony"}},{"value":"v2","label":{"kind":"raw","text":"Niebieski"}}]})"},
      {"required multiple choice without a value", "{}",
       R"({"id":"c","type":"dictionary","required":true,"restrictions":{"multipleChoices":true},"dictionary":[]})",
       R"(parameters.c required {"kind":"multiSelect","values":[],"options":[],"minValues":1})"},
      {"two integer values do not read as a number", R"({"parameters":[{"id":"n","values":["12","14"]}]})",
       R"({"id":"n","type":"integer","required":true,"restrictions":{"min":1,"max":99}})",
       R"(parameters.n optional {"kind":"number","value":null,"min":1.0,"max":99.0,"step":1.0})"},
      {"float precision gives the step", R"({"parameters":[{"id":"f","values":["1.5"]}]})",
       R"({"id":"f","type":"float","restrictions":{"precision":3}})",
       R"(parameters.f optional {"kind":"number","value":1.5,"step":0.001})"},
      {"float without precision has no step", "{}", R"({"id":"f","type":"float","unit":"kg"})",
       R"(parameters.f optional {"kind":"numberUnit","value":null,"unit":"kg","units":[{"value":"kg","label":{"kind":"raw","text":"kg"}}]})"},
      {"integer range gets no field", R"({"parameters":[{"id":"r","values":["1"]}]})",
       R"({"id":"r","type":"integer","restrictions":{"range":true}})", "(none)"},
      {"string of several values", R"({"parameters":[{"id":"s","values":["a","b"]}]})",
       R"({"id":"s","type":"string","restrictions":{"allowedNumberOfValues":3,"maxLength":50}})",
       R"(parameters.s optional {"kind":"text","value":"a, b","separator":","})"},
      {"string of one value keeps its limits", "{}",
       R"({"id":"s","type":"string","restrictions":{"allowedNumberOfValues":1,"minLength":-1,"maxLength":50}})",
       R"(parameters.s optional {"kind":"text","value":"","maxLength":50})"},
      {"describes the product of a product set", R"({"productSet":[{"product":{"id":"P"}}]})",
       R"({"id":"d","type":"string","options":{"describesProduct":true}})",
       R"(product.parameters.d optional {"kind":"text","value":""})"},
      {"describes the product without a product set", "{}",
       R"({"id":"d","type":"string","options":{"describesProduct":true}})", R"(parameters.d optional {"kind":"text","value":""})"},
      {"unknown kind", "{}", R"({"id":"x","type":"range"})", "(none)"},
      {"no id", "{}", R"({"type":"string"})", "(none)"},
  };
  for (const auto& c : cases) {
    // Adds the row's name to any failure below, since the line number is the same for every row.
    SCOPED_TRACE(c.name);
    auto data = json::read<AllegroSaleProductOfferPatchRequestV1>(nlohmann::json::parse(c.data));
    // The dereferences below need both reads to have succeeded. A failed ASSERT leaves the whole
    // test, so the remaining rows do not run. The error message is evaluated just on failure, when
    // there is an error to read.
    ASSERT_TRUE(data) << data.error().message;
    // A definition without an id must still read successfully here; it is the builder that answers
    // with no field.
    auto parameter = read_allegro_category_parameter(nlohmann::json::parse(c.parameter));
    ASSERT_TRUE(parameter) << parameter.error().message;
    // EXPECT lets the loop go on, so one run reports every row whose field differs.
    EXPECT_EQ(describe(build_allegro_parameter_field(*data, *parameter)), c.field);
  }
}

TEST(AllegroParameterFields, LabelIsTheNameOrTheId) {
  // An empty offer is enough, because the label comes from the category parameter and not from the
  // stored values.
  AllegroSaleProductOfferPatchRequestV1 data;
  auto named = read_allegro_category_parameter(nlohmann::json::parse(R"({"id":"s","name":"Rozmiar","type":"string"})"));
  auto unnamed = read_allegro_category_parameter(nlohmann::json::parse(R"({"id":"s","type":"string"})"));
  // The label is raw text, not a translation key, because it is category data: "Rozmiar" when
  // there is a name, otherwise the id "s".
  EXPECT_EQ(build_allegro_parameter_field(data, *named)->label, FormText(FormTextRaw{"Rozmiar"}));
  EXPECT_EQ(build_allegro_parameter_field(data, *unnamed)->label, FormText(FormTextRaw{"s"}));
}

}  // namespace
}  // namespace vestrano::offers

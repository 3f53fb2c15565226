// Offer-side Allegro records: category parameters, product-set composition,
// tagged unions, enumerations and the image upload request.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platforms/allegro/records/offers.hpp"
#include "platforms/allegro/records/product_offers.hpp"

namespace vestrano::platforms {
namespace {

// Folds both outcomes into one string: the reader's message on refusal, an empty string on
// success. Tables can then write "" for "accepted". The value that was read is discarded, so a
// case using this helper shows that a text is accepted, not what it was read into. It relies on
// refusals carrying a non-empty message.
template <class T>
std::string offer_read_error(std::string_view text) {
  auto read = json::read<T>(text);
  return read ? std::string() : read.error().message;
}

// Keeps the same convention but goes through the dedicated list reader, whose messages can name
// the failing entry, as in `parameters[1]`.
std::string list_error(std::string_view text) {
  auto read = read_allegro_category_parameter_list(text);
  return read ? std::string() : read.error().message;
}

TEST(AllegroCategoryParameters, KindsRawFormsAndRepeatedKeys) {
  // Entries sit at index id minus one, except that the first ends up with id "11". The first four
  // carry a `type` that selects a typed record; the last three have type "boolean", no type and a
  // numeric type. Unknown keys such as `extra` in a dictionary entry must not stop the read.
  auto list = read_allegro_category_parameter_list(R"({"parameters":[
    {"id":"1","id":"11","name":"Kolor","type":"dictionary","unit":null,
     "dictionary":[{"id":"1_1","value":"czarny","extra":true,"formerData":{"ids":["9"],"values":["black"]}}],
     "restrictions":{"multipleChoices":true},
     "options":{"ambiguousValueId":null,"describesProduct":true}},
    {"id":"2","type":"integer","restrictions":{"min":0,"max":2147483647,"range":false}},
    {"id":"3","type":"float","unit":"kg","restrictions":{"min":0,"precision":2},"required":null},
    {"id":"4","type":"string","restrictions":{"maxLength":40},
     "requiredIf":{"parametersWithValue":[{"id":"1","oneOfValueIds":["1_1"]}],"parametersWithoutValue":[{"id":"2"}]}},
    {"id":"5","type":"boolean"},
    {"id":"6"},
    {"id":"7","type":5}
  ]})");
  ASSERT_TRUE(list.has_value()) << list.error().message;
  ASSERT_EQ(list->parameters.size(), 7u);
  // `std::get` throws when the variant holds another alternative, so fetching the record also
  // checks that "dictionary" selected this type.
  const auto& dictionary = std::get<AllegroDictionaryCategoryParameter>(list->parameters[0]);
  EXPECT_EQ(dictionary.id, "11");  // the last of a repeated key
  // `unit` has three states. Here the key was sent as null, while the integer parameter below
  // leaves it out and must report missing. Merging the two would lose what was sent.
  EXPECT_TRUE(dictionary.unit.is_null());
  EXPECT_EQ(dictionary.dictionary->at(0).formerData->values, std::vector<std::string>{"black"});
  EXPECT_TRUE(dictionary.options->ambiguousValueId.is_null());
  EXPECT_TRUE(dictionary.options->dependsOnParameterId.is_missing());
  // The largest signed 32-bit value must pass; the failure table below refuses 3000000000 in the
  // same place.
  EXPECT_EQ(std::get<AllegroIntegerCategoryParameter>(list->parameters[1]).restrictions->max, 2147483647);
  const auto& floating = std::get<AllegroFloatCategoryParameter>(list->parameters[2]);
  // The text holds the integer 0, which a floating-point bound accepts.
  EXPECT_EQ(floating.restrictions->min, 0.0);
  EXPECT_EQ(floating.unit.value(), "kg");
  // An explicit null here is the same as absence, unlike `unit`, which remembers it.
  EXPECT_FALSE(floating.required.has_value());
  EXPECT_TRUE(std::get<AllegroIntegerCategoryParameter>(list->parameters[1]).unit.is_missing());
  EXPECT_EQ(std::get<AllegroStringCategoryParameter>(list->parameters[3]).requiredIf->parametersWithoutValue[0].id,
            "2");
  // Entries without a typed record are kept as raw JSON instead of failing the whole list.
  for (std::size_t i = 4; i < 7; ++i) EXPECT_TRUE(std::holds_alternative<nlohmann::json>(list->parameters[i])) << i;
  // Comparing with the complete parsed object shows that the raw form holds the entry as it came.
  EXPECT_EQ(std::get<nlohmann::json>(list->parameters[5]), nlohmann::json::parse(R"({"id":"6"})"));
}

TEST(AllegroCategoryParameters, Failures) {
  // Pairs of input and message fragment, where "" demands success. A missing list is accepted but
  // a null one is not. `requiredIf` may be null, yet once it is an object it needs its second
  // list. Repeating `parameters` is refused, although a repeated key inside an entry is tolerated.
  // In the last case the first entry is good, so the fault is reported at zero-based index 1.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{}", ""},
      {R"({"parameters":[]})", ""},
      {R"({"parameters":null})", "invalid type: null"},
      {R"({"parameters":[],"parameters":[]})", "duplicate field `parameters`"},
      {R"({"parameters":[{"type":"float","restrictions":{"min":"1"}}]})", "invalid type: string \"1\""},
      {R"({"parameters":[{"type":"integer","restrictions":{"max":3000000000}}]})", "invalid value"},
      {R"({"parameters":[{"type":"string","requiredIf":{"parametersWithValue":[]}}]})",
       "missing field `parametersWithoutValue`"},
      {R"({"parameters":[{"type":"string","requiredIf":null}]})", ""},
      {R"({"parameters":[{"type":"dictionary","dictionary":null}]})", ""},
      {R"({"parameters":[{"id":"1","type":"string"},{"type":"string","unit":5}]})", "parameters[1]: invalid type"},
  };
  for (const auto& [text, expected] : cases) {
    const std::string message = list_error(text);
    // Success needs its own equality check: searching for an empty fragment finds it at position 0
    // of every string, so the `find` branch would accept a refusal too.
    if (expected.empty()) EXPECT_EQ(message, "") << text;
    else EXPECT_NE(message.find(expected), std::string::npos) << text << " -> " << message;
  }
}

TEST(AllegroOfferRecords, UnionsEnumerationsAndSmallRecords) {
  // The helper runs while the table is being built, so the first half of a pair is already a
  // message, not an input. The tag of a union is found even when `type` comes after other keys,
  // and the accepted tags differ per union: NO_SAFETY_INFORMATION passes in the response and fails
  // in the request-side records. Codes match exactly, including case and spaces. A quantity of
  // 4294967296 is 2 to the 32nd and is out of range, while -1 is accepted.
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Tagged unions.
      {offer_read_error<AllegroDescriptionSectionItem>(R"({"url":"https://x/a.jpg","type":"IMAGE"})"), ""},
      {offer_read_error<AllegroDescriptionSectionItem>(R"({"type":"TEXT"})"), ""},
      {offer_read_error<AllegroDescriptionSectionItem>(R"({"type":"VIDEO"})"), "unknown variant `VIDEO`"},
      {offer_read_error<AllegroDescriptionSectionItem>(R"({"url":"https://x/a.jpg"})"), "missing field `type`"},
      {offer_read_error<AllegroDescriptionSectionItem>(R"({"type":"IMAGE","url":"a","caption":"skipped"})"), ""},
      {offer_read_error<AllegroSaleProductSafetyDtoSafetyInformation>(R"({"type":"NO_SAFETY_INFORMATION"})"),
       "unknown variant `NO_SAFETY_INFORMATION`"},
      {offer_read_error<AllegroProductSetElementSafetyInformationResponseSafetyInformation>(
           R"({"type":"NO_SAFETY_INFORMATION"})"),
       ""},
      {offer_read_error<AllegroProductSetElementSafetyInformationRequestSafetyInformation>(R"({"type":"TEXT"})"),
       "missing field `description`"},
      {offer_read_error<AllegroCompatibilityListItem>(R"({"type":"ID","id":"1","additionalInfo":[{}]})"),
       "missing field `value`"},
      {offer_read_error<AllegroProductSetElementResponsibleProducerRequest>(R"({"type":"NAME","name":"Firma"})"), ""},
      // Enumerations, exact and in the one-member object form.
      {offer_read_error<AllegroStockUnit>(R"("UNIT")"), ""},
      {offer_read_error<AllegroStockUnit>(R"("Unit")"), "unknown variant `Unit`"},
      {offer_read_error<AllegroStockUnit>(R"(" UNIT")"), "unknown variant ` UNIT`"},
      {offer_read_error<AllegroStockUnit>(R"({"PAIR":null})"), ""},
      {offer_read_error<AllegroStockUnit>(R"({"PAIR":1})"), "invalid type"},
      {offer_read_error<AllegroLineItemVoucherStatus>(R"("CANCELED")"), "unknown variant `CANCELED`"},
      {offer_read_error<AllegroSaleProductOfferStatusResponseOperationStatus>(R"("COMPLETE")"), "unknown variant"},
      {offer_read_error<AllegroResponsiblePersonAddressCountryCode>(R"("GR")"), ""},
      {offer_read_error<AllegroResponsiblePersonAddressCountryCode>(R"("NO")"), "unknown variant `NO`"},
      {offer_read_error<AllegroMarketplacePublicationState>(R"("APPROVED")"), ""},
      {offer_read_error<AllegroReturnPolicyAvailability>(R"({"range":null})"), "expected value"},
      // Composition and deposits.
      {offer_read_error<AllegroComponent>("{}"), ""},
      {offer_read_error<AllegroIngredient>(R"({"name":null})"), "invalid type: null"},
      {offer_read_error<AllegroIngredient>("{}"), "missing field `name`"},
      {offer_read_error<AllegroProductDeposit>(R"({"id":""})"), "UUID parsing failed"},
      {offer_read_error<AllegroProductDeposit>(R"({"quantity":2.5})"), "invalid type: floating point"},
      {offer_read_error<AllegroProductDeposit>(R"({"quantity":4294967296})"), "invalid value"},
      {offer_read_error<AllegroProductDeposit>(R"({"quantity":-1,"other":1})"), ""},
      {offer_read_error<AllegroSaleProductOfferResponseV1AllOfProductSet>(R"({"deposits":[],"deposits":[]})"),
       "duplicate field `deposits`"},
      {offer_read_error<AllegroOfferListingDto>(R"({"id":"1","somethingNew":{"a":1}})"), ""},
  };
  for (const auto& [message, expected] : cases) {
    if (expected.empty()) EXPECT_EQ(message, "");
    else EXPECT_NE(message.find(expected), std::string::npos) << message;
  }
}

// A compatibility item's additional information is one object in one of
// Allegro's descriptions and a list in another: both read, and it is written
// as a list.
TEST(AllegroOfferRecords, CompatibilityAdditionalInfoReadsAsObjectOrList) {
  struct Case {
    const char* name;
    const char* text;
    const char* written;  // empty: the read fails
  };
  // Expected texts list keys alphabetically because they are dumped from a JSON value, so `type`
  // comes last although the input starts with it. A lone object becomes a list of one, and an
  // empty list stays an empty list.
  const Case cases[] = {
      {"list", R"({"type":"ID","id":"1","additionalInfo":[{"value":"a"},{"value":"b"}]})",
       R"({"additionalInfo":[{"value":"a"},{"value":"b"}],"id":"1","type":"ID"})"},
      {"object", R"({"type":"ID","id":"1","additionalInfo":{"value":"a"}})",
       R"({"additionalInfo":[{"value":"a"}],"id":"1","type":"ID"})"},
      {"empty list", R"({"type":"ID","id":"1","additionalInfo":[]})", R"({"additionalInfo":[],"id":"1","type":"ID"})"},
      {"object without its value", R"({"type":"ID","id":"1","additionalInfo":{}})", ""},
      {"text", R"({"type":"ID","id":"1","additionalInfo":"a"})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = json::read<AllegroCompatibilityListItem>(std::string_view(c.text));
    // A non-empty `written` means the read must succeed, so this one comparison covers both
    // directions. It is fatal, so a mismatch ends the test before the remaining cases run.
    ASSERT_EQ(read.has_value(), *c.written != '\0') << (read ? "" : read.error().message);
    if (read) {
      EXPECT_EQ(json::to_value(*read).dump(), c.written);
    }
  }
}

// A catalogue product's TecDoc data keeps its named lists of values.
TEST(AllegroOfferRecords, TecdocSpecificationItems) {
  // The four items have both members, a name, values with an unknown `unit`, and nothing. Each
  // must survive as its own entry, so the size stays 4 and the indices below match the text.
  auto product = json::read<AllegroSaleProductDto>(std::string_view(
      R"({"id":"p1","name":"Klocki","category":{"id":"c","path":[]},"tecdocSpecification":{"id":"t1","items":[)"
      R"({"name":"Oś","values":["przednia","tylna"]},{"name":"Grubość"},{"values":["12 mm"],"unit":"mm"},{}]}})"));
  ASSERT_TRUE(product) << product.error().message;
  ASSERT_TRUE(product->tecdocSpecification);
  const auto& tecdoc = *product->tecdocSpecification;
  EXPECT_EQ(tecdoc.id, "t1");
  ASSERT_TRUE(tecdoc.items);
  ASSERT_EQ(tecdoc.items->size(), 4u);
  EXPECT_EQ((*tecdoc.items)[0].name, std::string("Oś"));
  EXPECT_EQ((*tecdoc.items)[0].values, (std::vector<std::string>{"przednia", "tylna"}));
  EXPECT_EQ((*tecdoc.items)[1].name, std::string("Grubość"));
  // A list that was not sent is an empty optional, which differs from a list with no values.
  EXPECT_FALSE((*tecdoc.items)[1].values);
  EXPECT_FALSE((*tecdoc.items)[2].name);
  EXPECT_EQ((*tecdoc.items)[2].values, (std::vector<std::string>{"12 mm"}));

  // These read the specification by itself. `id` is required; `items` may be absent or null but
  // must otherwise be a list, and its values must be strings.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"id":"t"})", ""},
      {R"({"id":"t","items":null})", ""},
      {R"({"id":"t","items":[{"name":null,"values":null}]})", ""},
      {R"({"items":[]})", "missing field `id`"},
      {R"({"id":"t","items":[{"values":[1]}]})", "invalid type: integer `1`"},
      {R"({"id":"t","items":[{"name":"a","name":"b"}]})", "duplicate field `name`"},
      {R"({"id":"t","items":{}})", "invalid type: map"},
  };
  for (const auto& [text, expected] : cases) {
    const std::string message = offer_read_error<AllegroTecdocSpecification>(text);
    if (expected.empty()) EXPECT_EQ(message, "") << text;
    else EXPECT_NE(message.find(expected), std::string::npos) << text << " -> " << message;
  }
}

TEST(AllegroOfferRecords, WrittenForms) {
  // The first member is left empty, yet the written form carries "TEXT": the tag comes from the
  // alternative the variant holds, not from a stored string.
  AllegroDescriptionSectionItem text = AllegroDescriptionSectionItemText{{}, "Opis"};
  AllegroDescriptionSectionItem empty_text = AllegroDescriptionSectionItemText{};
  const auto read_back = json::read<AllegroDescriptionSectionItem>(R"({"type":"IMAGE","url":"u"})");
  ASSERT_TRUE(read_back.has_value());
  // After reading, the tag lives in the choice of alternative, and the record's own `type` string
  // stays empty.
  EXPECT_TRUE(std::get<AllegroDescriptionSectionItemImage>(*read_back).type->empty());

  // The three requests differ in the flag alone: unset leaves the key out, null writes null, and
  // true writes true.
  AllegroOfferImageUploadRequest unset{"https://x/a.jpg", {}};
  AllegroOfferImageUploadRequest null_flag{"https://x/a.jpg", json::Tri<bool>::null()};
  AllegroOfferImageUploadRequest set{"https://x/a.jpg", true};
  AllegroComponent component;
  // A null name must be written as null; a component left at its defaults would have no `name`
  // key.
  component.name.set_null();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {json::to_value(text).dump(), R"({"content":"Opis","type":"TEXT"})"},
      {json::to_value(empty_text).dump(), R"({"type":"TEXT"})"},
      {json::to_value(unset).dump(), R"({"url":"https://x/a.jpg"})"},
      {json::to_value(null_flag).dump(), R"({"isAiCoCreated":null,"url":"https://x/a.jpg"})"},
      {json::to_value(set).dump(), R"({"isAiCoCreated":true,"url":"https://x/a.jpg"})"},
      {json::write_text(component), R"({"name":null})"},
  };
  for (const auto& [written, expected] : cases) EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace vestrano::platforms

// The editor's form laid onto stored Allegro data: what each path changes,
// what survives, the failures and the row built from the schema.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orchestrators/offers/offer_editor/description_html.hpp"
#include "orchestrators/offers/offer_editor/editor_fields.hpp"
#include "orchestrators/offers/offer_editor/platforms/allegro_apply.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;
using Json = nlohmann::json;

// Must stay equal to the return policy id inside rich_details(). One test selects this id again
// and expects the stored reference to come back with its name, which works only while both
// literals match.
constexpr std::string_view kPolicy = "7c9b4d1e-2f3a-4b5c-8d6e-0f1a2b3c4d5e";
constexpr std::string_view kWarranty = "11111111-2222-4333-8444-555555555555";

// A stored offer with most members the editor does not show.
Json rich_details() {
  // Parsed anew on every call, so a test may change its copy freely. The values are chosen to be
  // telling: "10.0" lets a number field of 10 count as unchanged, the PL and CZ rates show that a
  // rate edit touches one country, and someLaterMember is a member the mapping does not carry
  // over.
  return Json::parse(R"({
    "name": "Stary tytuł",
    "category": {"id": "257931"},
    "external": {"id": "OLD-SKU"},
    "stock": {"available": 3, "unit": "PAIR"},
    "sellingMode": {"format": "BUY_NOW", "price": {"amount": "10.00", "currency": "PLN"},
                    "minimalPrice": null},
    "publication": {"status": "ACTIVE", "duration": "PT240H", "republish": true},
    "payments": {"invoice": "VAT"},
    "location": {"city": "Kraków", "countryCode": "PL", "postCode": "30-001"},
    "images": ["https://a.allegroimg.com/1.jpg", "https://a.allegroimg.com/2.jpg"],
    "parameters": [
      {"id": "11323", "name": "Stan", "valuesIds": ["11323_1"]},
      {"id": "202", "name": "Szerokość", "values": ["10.0"]},
      {"id": "300", "name": "Kolor", "values": ["czerwony"]}
    ],
    "productSet": [{
      "quantity": {"value": 1},
      "product": {"id": "P-1", "parameters": [{"id": "225693", "values": ["5901234123457"]},
                                              {"id": "400", "name": "Marka", "values": ["Acme"]}]},
      "responsiblePerson": {"id": "person-1"},
      "responsibleProducer": {"type": "ID", "id": "producer-1"},
      "safetyInformation": {"type": "TEXT", "description": "Trzymać z dala od dzieci"}
    }],
    "delivery": {"shippingRates": {"id": "rates-1"}, "handlingTime": "PT24H"},
    "afterSalesServices": {
      "returnPolicy": {"id": "7c9b4d1e-2f3a-4b5c-8d6e-0f1a2b3c4d5e", "name": "Zwroty 14 dni"},
      "warranty": {"id": "11111111-2222-4333-8444-555555555555"}
    },
    "taxSettings": {"rates": [{"rate": "8.00", "countryCode": "PL"}, {"rate": "19.00", "countryCode": "CZ"}],
                    "subject": "GOODS"},
    "b2b": {"buyableOnlyByBusiness": false},
    "someLaterMember": {"x": 1}
  })");
}

// Account 5 and "sklep" differ on purpose from the 99 and "inne" of base_schema(), so a check on
// the resulting row reveals which side supplied the value. Only the details vary between tests;
// they are taken by value and moved into the row.
EditorOffer stored_offer(Json details = rich_details()) {
  EditorOffer row;
  row.id = 41;
  row.account_id = 5;
  row.channel = ShipmentChannel{.platform = "allegro", .account = "sklep"};
  row.external_id = "17000000001";
  row.title = "Stary tytuł";
  row.sku = "OLD-SKU";
  row.currency = "PLN";
  row.vat_rate = 8;
  row.data = std::move(details);
  return row;
}

// Has no sections, so it changes top-level values alone. The SKU carries spaces to show where
// trimming happens, 12345 minor units must become "123.45", and VAT 5 differs from the stored 8 so
// that the fallback can be told apart.
OfferEditorSchema base_schema() {
  OfferEditorSchema schema;
  schema.offerId = 41;
  schema.accountId = 99;
  schema.channel = ShipmentChannel{.platform = "allegro", .account = "inne"};
  schema.externalId = "from-schema";
  schema.title = "Nowy tytuł";
  schema.sku = "  SKU-9 ";
  schema.status = db::OfferStatus::Active;
  schema.price = Money{.amountMinor = 12345, .currency = "PLN"};
  schema.quantity = 7;
  schema.vatRate = 5;
  return schema;
}

// The path doubles as the label. It is read by two arguments of one call, whose evaluation order
// is unspecified, so it must not be moved into either of them.
OfferEditorField field(std::string path, OfferEditorControl control) {
  return make_field(path, raw_text(path), std::move(control));
}
// The option list stays empty, yet the tests expect picked values to be applied: the mapping takes
// the value without looking it up among the options. An empty optional stands for a select with
// nothing chosen.
OfferEditorControl select(std::optional<std::string> value) {
  return FormControl(FormControlSelect{.value = std::move(value), .options = {}});
}
// Without the second argument the control keeps its own default separator. The parameter cases
// rely on that difference: one text is cut at ";" and the other stays whole.
OfferEditorControl text(std::string value, std::optional<std::string> separator = std::nullopt) {
  FormControlText control{.value = std::move(value)};
  if (separator) control.separator = *separator;
  return FormControl(control);
}
OfferEditorControl number(std::optional<double> value) { return FormControl(FormControlNumber{.value = value}); }
OfferEditorControl multi(std::vector<std::string> values) { return MultiSelectControl{.values = std::move(values)}; }

// Adds one section behind those the schema already has. The schema comes in by value, so a test
// can hand over an adjusted one and keep its own copy unchanged.
OfferEditorSchema with_fields(std::vector<OfferEditorField> fields, OfferEditorSchema schema = base_schema()) {
  schema.sections.push_back(OfferEditorSection{.title = raw_text("s"), .fields = std::move(fields)});
  return schema;
}

// A failed mapping is recorded without ending the test, since the fatal gtest macros need a
// function returning void. The null Json handed back can still be indexed by callers, because the
// non-const operator[] turns null into an object or array, so their comparisons fail with a
// message instead of throwing.
Json apply_ok(const std::optional<EditorOffer>& stored, const OfferEditorSchema& schema) {
  auto row = apply_allegro_offer_editor_schema(stored, schema);
  EXPECT_TRUE(row.has_value()) << (row ? "" : row.error().full_text());
  if (!row || !row->data) return Json();
  return *row->data;
}

TEST(AllegroEditorMapping, NewOfferWithAnEmptySchemaHoldsOnlyTheTopLevelValues) {
  auto schema = base_schema();
  // Nothing but spaces counts as no SKU, so the expected document has no "external" member at all
  // rather than one with an empty id.
  schema.sku = "   ";
  schema.offerId.reset();
  // Compares the whole document, so a member added to new offers by default makes this fail.
  // Quantity 7 and price 12345 become "available": 7 and "123.45".
  EXPECT_EQ(apply_ok(std::nullopt, schema), Json::parse(R"({
    "name": "Nowy tytuł", "stock": {"available": 7},
    "sellingMode": {"price": {"amount": "123.45", "currency": "PLN"}},
    "publication": {"status": "ACTIVE"}})"));
}

TEST(AllegroEditorMapping, EverythingTheFormDoesNotShowSurvives) {
  auto data = apply_ok(stored_offer(), with_fields({}));
  const auto before = rich_details();
  // Members no field of this form addresses. Every key listed must exist in rich_details(),
  // because before is const and the const operator[] has no defined result for a missing key.
  for (const char* key : {"payments", "location", "b2b", "category", "parameters", "productSet", "delivery",
                          "afterSalesServices", "taxSettings", "images"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(data[key], before[key]);
  }
  // Survival has a limit: a top-level member the mapping does not know is dropped when the offer
  // is written back. Data that must last needs support in the mapping first.
  EXPECT_FALSE(data.contains("someLaterMember"));
  EXPECT_EQ(data["name"], "Nowy tytuł");
  // The id comes from "  SKU-9 " with its outer spaces removed.
  EXPECT_EQ(data["external"], Json::parse(R"({"id":"SKU-9"})"));
  // Just the available count is replaced; the stored unit stays, so an offer sold in pairs does
  // not change its unit on saving.
  EXPECT_EQ(data["stock"], Json::parse(R"({"available":7,"unit":"PAIR"})"));
  // The price is replaced inside the stored selling mode. The explicit null of minimalPrice must
  // come through as null, since a missing member and a null one are not equal in this comparison.
  EXPECT_EQ(data["sellingMode"], Json::parse(R"({"format":"BUY_NOW","minimalPrice":null,
                                                "price":{"amount":"123.45","currency":"PLN"}})"));
  // Unlike stock and sellingMode, publication is built anew from the status, so the stored
  // duration and republish flag are gone.
  EXPECT_EQ(data["publication"], Json::parse(R"({"status":"ACTIVE"})"));
}

TEST(AllegroEditorMapping, QuantityMustFitThirtyTwoBits) {
  struct Case {
    std::int64_t quantity;
    bool ok;
  };
  // The largest 32-bit value passes, while one above it and one below the smallest are refused.
  // The schema holds 64 bits, so without the check a quantity such as 2147483648 could not be
  // written to the narrower member correctly.
  for (const auto& c : std::vector<Case>{{2147483647, true}, {2147483648LL, false}, {-2147483649LL, false}}) {
    SCOPED_TRACE(c.quantity);
    auto schema = base_schema();
    schema.quantity = c.quantity;
    auto row = apply_allegro_offer_editor_schema(stored_offer(), schema);
    ASSERT_EQ(row.has_value(), c.ok);
    if (!row) {
      EXPECT_EQ(row.error().text(), "Ilość oferty nie mieści się w i32");
    }
  }
}

TEST(AllegroEditorMapping, PriceTextAndPublicationByStatus) {
  struct Case {
    std::int64_t minor;
    std::optional<db::OfferStatus> status;
    std::string amount;
    Json publication;  // null: none
  };
  // Amounts always get two decimals with the sign in front. The case of -5 matters because -5 /
  // 100 is 0 in integer arithmetic and would lose the minus; the expected text is "-0.05". Active
  // gives ACTIVE, SoldOut and Ended both give ENDED, and the remaining statuses, like no status,
  // remove even the stored publication.
  const std::vector<Case> cases = {
      {0, db::OfferStatus::Active, "0.00", Json::parse(R"({"status":"ACTIVE"})")},
      {100, db::OfferStatus::SoldOut, "1.00", Json::parse(R"({"status":"ENDED"})")},
      {-5, db::OfferStatus::Ended, "-0.05", Json::parse(R"({"status":"ENDED"})")},
      {-250, db::OfferStatus::OnHold, "-2.50", nullptr},
      {5, db::OfferStatus::Draft, "0.05", nullptr},
      {5, db::OfferStatus::SyncError, "0.05", nullptr},
      {5, std::nullopt, "0.05", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    auto schema = base_schema();
    schema.price.amountMinor = c.minor;
    schema.status = c.status;
    auto data = apply_ok(stored_offer(), schema);
    EXPECT_EQ(data["sellingMode"]["price"]["amount"], c.amount);
    // Asks contains() first because operator[] on a non-const Json would insert the missing key. A
    // missing member is turned into null, which is how the cases spell "none".
    EXPECT_EQ(data.contains("publication") ? data["publication"] : Json(), c.publication);
  }
}

TEST(AllegroEditorMapping, ParameterMerge) {
  struct Case {
    std::string name;
    OfferEditorField field;
    Json parameters;          // the offer's parameters afterwards (null: removed)
    Json product_parameters;  // the first product's parameters afterwards
  };
  // Untouched lists taken from a fresh copy; cases that expect no change compare against these,
  // names and order included.
  const Json stored_offer_params = rich_details()["parameters"];
  const Json stored_product_params = rich_details()["productSet"][0]["product"]["parameters"];
  // An equal value leaves the stored element alone, name and place included; a different one
  // removes it and appends a new element without the name. Text and number write "values", selects
  // write "valuesIds". For " red; blue ; " the cut at ";" gives three pieces, trimming leaves
  // "red", "blue" and an empty one, and the empty one is dropped. Clearing acts on both lists, and
  // the product path takes 300 out of the offer's list before adding it to the product's.
  const std::vector<Case> cases = {
      {"number equal to the stored 10.0 keeps the stored parameter", field("parameters.202", number(10)),
       stored_offer_params, stored_product_params},
      {"number changed replaces it at the end", field("parameters.202", number(12.5)),
       Json::parse(R"([{"id":"11323","name":"Stan","valuesIds":["11323_1"]},
                       {"id":"300","name":"Kolor","values":["czerwony"]},
                       {"id":"202","values":["12.5"]}])"),
       stored_product_params},
      {"text split by its separator", field("parameters.300", text(" red; blue ; ", ";")),
       Json::parse(R"([{"id":"11323","name":"Stan","valuesIds":["11323_1"]},
                       {"id":"202","name":"Szerokość","values":["10.0"]},
                       {"id":"300","values":["red","blue"]}])"),
       stored_product_params},
      {"text without separator is one piece", field("parameters.300", text("  red; blue  ")),
       Json::parse(R"([{"id":"11323","name":"Stan","valuesIds":["11323_1"]},
                       {"id":"202","name":"Szerokość","values":["10.0"]},
                       {"id":"300","values":["red; blue"]}])"),
       stored_product_params},
      {"same select keeps name and place", field("parameters.11323", select("11323_1")), stored_offer_params,
       stored_product_params},
      {"empty multi-select removes it everywhere", field("parameters.400", multi({})), stored_offer_params,
       Json::parse(R"([{"id":"225693","values":["5901234123457"]}])")},
      {"empty value of an unknown parameter changes nothing", field("parameters.999", select(std::nullopt)),
       stored_offer_params, stored_product_params},
      {"repeated prefix is removed", field("parameters.parameters.999", multi({"a", "b"})),
       Json::parse(R"([{"id":"11323","name":"Stan","valuesIds":["11323_1"]},
                       {"id":"202","name":"Szerokość","values":["10.0"]},
                       {"id":"300","name":"Kolor","values":["czerwony"]},
                       {"id":"999","valuesIds":["a","b"]}])"),
       stored_product_params},
      {"product path moves it to the first product", field("product.parameters.300", text("zielony")),
       Json::parse(R"([{"id":"11323","name":"Stan","valuesIds":["11323_1"]},
                       {"id":"202","name":"Szerokość","values":["10.0"]}])"),
       Json::parse(R"([{"id":"225693","values":["5901234123457"]},{"id":"400","name":"Marka","values":["Acme"]},
                       {"id":"300","values":["zielony"]}])")},
      {"a control of another kind is ignored", field("parameters.300", FormControl(FormControlBoolean{.value = true})),
       stored_offer_params, stored_product_params},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One field per run, so a change in either list can be traced to that field. Both lists are
    // checked because a parameter may leave one and enter the other.
    auto data = apply_ok(stored_offer(), with_fields({c.field}));
    EXPECT_EQ(data.contains("parameters") ? data["parameters"] : Json(), c.parameters);
    EXPECT_EQ(data["productSet"][0]["product"]["parameters"], c.product_parameters);
  }
}

TEST(AllegroEditorMapping, ClearingTheLastParameterRemovesTheList) {
  auto details = rich_details();
  details["parameters"] = Json::parse(R"([{"id":"300","values":["czerwony"]}])");
  // A single space trims to nothing and therefore clears parameter 300. As it was the last one,
  // the member itself must go instead of staying behind as an empty array.
  auto data = apply_ok(stored_offer(details), with_fields({field("parameters.300", text(" "))}));
  EXPECT_FALSE(data.contains("parameters"));
}

TEST(AllegroEditorMapping, CategoryImagesAndCatalogProduct) {
  // The form's list replaces the gallery as a whole: the new picture comes first, 1.jpg moves
  // behind it and 2.jpg, which the form no longer has, disappears.
  auto images = ImagesControl{.images = {{.id = "a", .url = "https://a.allegroimg.com/n1.jpg"},
                                         {.id = "b", .url = "https://a.allegroimg.com/1.jpg"}}};
  auto data = apply_ok(stored_offer(), with_fields({
                                           field("images", images),
                                           field("category.id", TreeControl{.value = "111"}),
                                           field("product.id", CatalogProductControl{.value = "P-2"}),
                                       }));
  EXPECT_EQ(data["images"], Json::parse(R"(["https://a.allegroimg.com/n1.jpg","https://a.allegroimg.com/1.jpg"])"));
  EXPECT_EQ(data["category"], Json::parse(R"({"id":"111"})"));
  // Another catalogue id discards the old product's parameters, which described P-1. Data beside
  // the product, such as the responsible person, belongs to the set element and stays.
  EXPECT_EQ(data["productSet"][0]["product"], Json::parse(R"({"id":"P-2"})"));
  EXPECT_EQ(data["productSet"][0]["responsiblePerson"], Json::parse(R"({"id":"person-1"})"));

  // Picking the id already stored must leave the product's parameters alone, in contrast to P-2
  // above. An empty category text removes the category instead of storing an empty id.
  auto same = apply_ok(stored_offer(), with_fields({field("product.id", CatalogProductControl{.value = "P-1"}),
                                                    field("category.id", text(""))}));
  EXPECT_EQ(same["productSet"], rich_details()["productSet"]);
  EXPECT_FALSE(same.contains("category"));

  // With no product set to extend, the first element is created and gets a quantity of 1.
  auto created = apply_ok(std::nullopt, with_fields({field("product.id", CatalogProductControl{.value = "P-7"})}));
  EXPECT_EQ(created["productSet"], Json::parse(R"([{"product":{"id":"P-7"},"quantity":{"value":1}}])"));
}

TEST(AllegroEditorMapping, DescriptionKeptWhenUnchangedAndItsImagesJoinTheGallery) {
  auto details = rich_details();
  details["description"] = Json::parse(R"({"sections":[{"items":[
      {"type":"TEXT","content":"<p>Opis</p>"},{"type":"IMAGE","url":"https://a.allegroimg.com/2.jpg"}]}]})");
  const auto stored_value = details["description"];
  // Feeds the stored description through the parser that yields editor sections, which is the
  // state of a form nobody edited. The parser takes a pointer, hence the named copy above.
  auto unchanged = parse_description_blocks_json(&stored_value);
  auto data = apply_ok(stored_offer(details),
                       with_fields({field("description", DescriptionControl{.sections = unchanged, .caps = {}})}));
  EXPECT_EQ(data["description"], details["description"]);
  // 2.jpg is used in the description and is already in the gallery, so it must not be added a
  // second time.
  EXPECT_EQ(data["images"], details["images"]);

  std::vector<DescriptionSection> changed = {
      {.slots = {DescriptionTextSlot{.blocks = {DescriptionParagraph{.spans = {{.text = "Nowy"}}}}},
                 DescriptionImageSlot{.url = "https://a.allegroimg.com/3.jpg"}}}};
  data = apply_ok(stored_offer(details), with_fields({field("description", DescriptionControl{.sections = changed, .caps = {}})}));
  EXPECT_EQ(data["description"], Json::parse(R"({"sections":[{"items":[
      {"type":"TEXT","content":"<p>Nowy</p>"},{"type":"IMAGE","url":"https://a.allegroimg.com/3.jpg"}]}]})"));
  // 3.jpg is appended behind the stored pictures. 2.jpg stays although the new description no
  // longer uses it: the description adds to the gallery but does not take from it.
  EXPECT_EQ(data["images"], Json::parse(R"(["https://a.allegroimg.com/1.jpg","https://a.allegroimg.com/2.jpg",
                                            "https://a.allegroimg.com/3.jpg"])"));
}

TEST(AllegroEditorMapping, ShippingRatesAndAfterSalesConditions) {
  // An empty choice does not mean the same for every condition: the stored return policy stays,
  // while the stored warranty is removed. The implied warranty id arrives in braces and upper case
  // and must be stored in lower case without braces.
  auto data = apply_ok(stored_offer(), with_fields({
                                           field("delivery.shippingRates.id", select("rates-2")),
                                           field("afterSalesServices.returnPolicy.id", select(std::nullopt)),
                                           field("afterSalesServices.warranty.id", select(std::nullopt)),
                                           field("afterSalesServices.impliedWarranty.id",
                                                 select("{AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE}")),
                                       }));
  // Only the price list id changes; the handling time next to it is kept.
  EXPECT_EQ(data["delivery"], Json::parse(R"({"handlingTime":"PT24H","shippingRates":{"id":"rates-2"}})"));
  EXPECT_EQ(data["afterSalesServices"], Json::parse(R"({
      "impliedWarranty":{"id":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"},
      "returnPolicy":{"id":"7c9b4d1e-2f3a-4b5c-8d6e-0f1a2b3c4d5e","name":"Zwroty 14 dni"}})"));

  // The same ids keep the stored references with their names.
  data = apply_ok(stored_offer(), with_fields({field("afterSalesServices.returnPolicy.id", select(std::string(kPolicy))),
                                               field("afterSalesServices.warranty.id", select(std::string(kWarranty)))}));
  EXPECT_EQ(data["afterSalesServices"], rich_details()["afterSalesServices"]);

  auto details = rich_details();
  // The warranty is the sole condition here, so clearing it empties the group, and the whole
  // afterSalesServices member has to vanish.
  details["afterSalesServices"] = Json::parse(R"({"warranty":{"id":"11111111-2222-4333-8444-555555555555"}})");
  data = apply_ok(stored_offer(details), with_fields({field("afterSalesServices.warranty.id", select(std::nullopt))}));
  EXPECT_FALSE(data.contains("afterSalesServices"));
}

TEST(AllegroEditorMapping, BadConditionIdsFailInOrder) {
  // The implied warranty stands first in the form, yet the error names "abc" from the return
  // policy. Conditions are read in a fixed order, not in form order, and the first bad id ends the
  // mapping.
  auto schema = with_fields({field("afterSalesServices.impliedWarranty.id", select("zzz")),
                             field("afterSalesServices.returnPolicy.id", select("abc"))});
  auto row = apply_allegro_offer_editor_schema(stored_offer(), schema);
  ASSERT_FALSE(row);
  EXPECT_EQ(row.error().text(), "Allegro: niepoprawny identyfikator warunków abc");
}

TEST(AllegroEditorMapping, TaxSettingsAndTheRowsVatRate) {
  struct Case {
    std::string name;
    std::vector<OfferEditorField> fields;
    Json tax;  // the stored settings unless given
    std::optional<std::int64_t> vat;
  };
  // The rate field decides whether anything is written: without a rate, a changed subject is
  // ignored. With one, a subject field left empty clears the subject, whereas a missing subject
  // field keeps it. The PL entry goes first and CZ follows. The text is stored as picked, but the
  // row gets a VAT rate only from an unsigned whole rate: "23.00" gives 23, while "8.5", "EXEMPT",
  // "-8.00" and "+23.00" give none.
  const std::vector<Case> cases = {
      {"new Polish rate first, other countries kept",
       {field("taxSettings.rate", select("23.00"))},
       Json::parse(R"({"rates":[{"countryCode":"PL","rate":"23.00"},{"countryCode":"CZ","rate":"19.00"}],
                       "subject":"GOODS"})"),
       23},
      {"subject without a rate changes nothing",
       {field("taxSettings.rate", select(std::nullopt)), field("taxSettings.subject", select("SERVICES"))},
       rich_details()["taxSettings"],
       8},
      {"subject and exemption applied with the rate",
       {field("taxSettings.rate", select("8.00")), field("taxSettings.subject", select(std::nullopt)),
        field("taxSettings.exemption", select("MEDICAL_SERVICES"))},
       Json::parse(R"({"rates":[{"countryCode":"PL","rate":"8.00"},{"countryCode":"CZ","rate":"19.00"}],
                       "exemption":"MEDICAL_SERVICES"})"),
       8},
      {"a fractional rate leaves the row without VAT",
       {field("taxSettings.rate", select("8.5"))},
       Json::parse(R"({"rates":[{"countryCode":"PL","rate":"8.5"},{"countryCode":"CZ","rate":"19.00"}],
                       "subject":"GOODS"})"),
       std::nullopt},
      {"a rate that is no number leaves the row without VAT",
       {field("taxSettings.rate", select("EXEMPT"))},
       Json::parse(R"({"rates":[{"countryCode":"PL","rate":"EXEMPT"},{"countryCode":"CZ","rate":"19.00"}],
                       "subject":"GOODS"})"),
       std::nullopt},
      {"a negative rate leaves the row without VAT",
       {field("taxSettings.rate", select("-8.00"))},
       Json::parse(R"({"rates":[{"countryCode":"PL","rate":"-8.00"},{"countryCode":"CZ","rate":"19.00"}],
                       "subject":"GOODS"})"),
       std::nullopt},
      {"a rate with a plus sign leaves the row without VAT",
       {field("taxSettings.rate", select("+23.00"))},
       Json::parse(R"({"rates":[{"countryCode":"PL","rate":"+23.00"},{"countryCode":"CZ","rate":"19.00"}],
                       "subject":"GOODS"})"),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls the mapping directly, not through apply_ok(), because the row's vat_rate is checked
    // along with the JSON.
    auto row = apply_allegro_offer_editor_schema(stored_offer(), with_fields(c.fields));
    ASSERT_TRUE(row);
    EXPECT_EQ((*row->data)["taxSettings"], c.tax);
    EXPECT_EQ(row->vat_rate, c.vat);
  }

  auto details = rich_details();
  // An explicit null leaves no Polish rate to read, so the row's VAT has to come from somewhere
  // else.
  details["taxSettings"] = nullptr;
  auto row = apply_allegro_offer_editor_schema(stored_offer(details), with_fields({}));
  ASSERT_TRUE(row);
  // operator[] gives null for a missing key too, so this checks that no settings were made up, not
  // that the null was kept.
  EXPECT_TRUE((*row->data)["taxSettings"].is_null());
  EXPECT_EQ(row->vat_rate, 5);  // the schema's
}

TEST(AllegroEditorMapping, ProductSafety) {
  // An empty person choice keeps the stored person, the producer is rewritten as a reference of
  // type ID, and the safety text loses its outer spaces.
  auto data = apply_ok(stored_offer(), with_fields({
                                           field("productSet.responsibleProducer.id", select("producer-2")),
                                           field("productSet.responsiblePerson.id", select(std::nullopt)),
                                           field("productSet.safetyInformation.description", text("  Nowe  ")),
                                       }));
  const auto& element = data["productSet"][0];
  EXPECT_EQ(element["responsibleProducer"], Json::parse(R"({"id":"producer-2","type":"ID"})"));
  EXPECT_EQ(element["responsiblePerson"], Json::parse(R"({"id":"person-1"})"));
  EXPECT_EQ(element["safetyInformation"], Json::parse(R"({"description":"Nowe","type":"TEXT"})"));

  // The safety text differs from the stored one by a trailing space only, which trimming removes,
  // so the product set must come back exactly as stored.
  auto same = apply_ok(stored_offer(), with_fields({
                                           field("productSet.responsibleProducer.id", select("producer-1")),
                                           field("productSet.responsiblePerson.id", select("person-1")),
                                           field("productSet.safetyInformation.description",
                                                 text("Trzymać z dala od dzieci ")),
                                       }));
  EXPECT_EQ(same["productSet"], rich_details()["productSet"]);

  // A person alone is enough to create the set element; it gets quantity 1 and no product member.
  auto created = apply_ok(std::nullopt, with_fields({field("productSet.responsiblePerson.id", select("person-9"))}));
  EXPECT_EQ(created["productSet"], Json::parse(R"([{"quantity":{"value":1},"responsiblePerson":{"id":"person-9"}}])"));
}

TEST(AllegroEditorMapping, RowTakesTheStoredChannelAndTheSchemasValues) {
  auto schema = base_schema();
  schema.jobId = 3;
  schema.templateOfferId = 40;
  schema.thumbnailUrl = "https://t";
  schema.errorMessage = "err_x";
  schema.assetsReady = true;
  schema.hasImagesListed = false;
  // Account, channel and external id follow the stored offer, so an edited form cannot move an
  // offer to another account. Title, price, quantity and the flags follow the schema.
  auto row = apply_allegro_offer_editor_schema(stored_offer(), schema);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->id, 41);
  EXPECT_EQ(row->account_id, 5);
  EXPECT_EQ(row->channel.account, "sklep");
  EXPECT_EQ(row->external_id, "17000000001");
  EXPECT_EQ(row->job_id, 3);
  EXPECT_EQ(row->template_offer_id, 40);
  EXPECT_EQ(row->title, "Nowy tytuł");
  // The row keeps the SKU as typed, spaces included; the trimmed form appears in the JSON's
  // external id.
  EXPECT_EQ(row->sku, "  SKU-9 ");
  EXPECT_EQ(row->price_minor, 12345);
  EXPECT_EQ(row->quantity, 7);
  EXPECT_EQ(row->thumbnail_url, "https://t");
  EXPECT_EQ(row->error_message, "err_x");
  EXPECT_TRUE(row->assets_ready);
  EXPECT_EQ(row->has_images_listed, false);
  // Taken from the stored PL rate of "8.00", which outranks the schema's 5.
  EXPECT_EQ(row->vat_rate, 8);

  // Without a stored offer the schema is the one source left, so the values overruled above now
  // come through, VAT 5 included.
  auto fresh = apply_allegro_offer_editor_schema(std::nullopt, schema);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->account_id, 99);
  EXPECT_EQ(fresh->channel.account, "inne");
  EXPECT_EQ(fresh->external_id, "from-schema");
  EXPECT_EQ(fresh->vat_rate, 5);
}

TEST(AllegroEditorMapping, UnreadableStoredDataFails) {
  // Valid JSON, but a string where an object is needed. The mapping must fail here rather than
  // start from an empty offer, which would lose the stored data on saving.
  auto row = apply_allegro_offer_editor_schema(stored_offer(Json("text")), base_schema());
  ASSERT_FALSE(row);
  EXPECT_EQ(row.error().text(), "Nie udało się odczytać danych Allegro z offer_details");
}

}  // namespace
}  // namespace vestrano::offers

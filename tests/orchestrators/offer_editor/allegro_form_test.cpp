// The whole Allegro editor form from a stored offer, the seller's settings,
// the category tree and the catalogue card.
#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "core/error_report.hpp"
#include "orchestrators/offers/offer_editor/platforms/allegro_schema.hpp"
#include "platforms/allegro/allegro_api.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;
using namespace platforms;
using Json = nlohmann::json;

// The same id as in kFormStored, there in upper case. The expected form uses this lower-case
// spelling for both value and option, so it shows that the two are matched regardless of case.
constexpr std::string_view kFormPolicy = "0b8c6c1e-9d6f-4a55-9c55-2b7a0c1f5e11";
constexpr std::string_view kFormProducer = "5f0c1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b";
constexpr std::string_view kFormPerson = "6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// A stored offer with every member the form reads; the return policy id is
// kept in upper case as Allegro may send it.
constexpr std::string_view kFormStored = R"({
  "category": {"id": "257", "name": "Kubki"},
  "parameters": [{"id": "11323", "valuesIds": ["11323_1"]}],
  "delivery": {"shippingRates": {"id": "rate-1"}},
  "afterSalesServices": {"returnPolicy": {"id": "0B8C6C1E-9D6F-4A55-9C55-2B7A0C1F5E11"},
                         "impliedWarranty": {"id": "1a2b3c4d-0000-4000-8000-000000000001"}},
  "description": {"sections": [{"items": [{"type": "TEXT", "content": "<p>Kubek <b>duży</b></p>"}]}]},
  "images": ["https://a.allegroimg.com/1.jpg", "https://a.allegroimg.com/2.jpg"],
  "productSet": [{"product": {"id": "P1"},
                  "responsibleProducer": {"type": "ID", "id": "5f0c1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b"},
                  "responsiblePerson": {"id": "6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"},
                  "safetyInformation": {"type": "TEXT", "description": "Nie dla dzieci"}}],
  "taxSettings": {"rates": [{"rate": "23", "countryCode": "PL"}], "subject": "GOODS"}
})";

template <class T>
T form_json(std::string_view text) {
  // Unreadable test data is reported with the reader's message, and an empty T is returned so the
  // test can go on. T therefore needs a default constructor.
  auto read = json::read<T>(Json::parse(text));
  EXPECT_TRUE(read) << read.error().message;
  return read ? *read : T{};
}

// An empty optional means the row has no stored details at all, which is a different input from an
// empty JSON object. The price of 2599 minor units appears in the form as 25.99.
EditorOffer form_row(std::optional<Json> data) {
  EditorOffer row;
  row.id = 41;
  row.account_id = 5;
  row.channel = ShipmentChannel{.platform = "allegro", .account = "sklep"};
  row.title = "Kubek ceramiczny 300 ml";
  row.sku = "KUB-1";
  row.price_minor = 2599;
  row.currency = "PLN";
  row.quantity = 4;
  row.data = std::move(data);
  return row;
}

AllegroOfferEditorData form_settings() {
  AllegroOfferEditorData lookups;
  // Five price lists of which two become choices: rate-2 is a fulfilment list, rate-3 has no name,
  // and the second rate-1 repeats an id, where the first name wins. What remains is rate-1
  // "Standard" and rate-4.
  lookups.shipping_rates = form_json<std::vector<AllegroGetListOfShippingRatestUsingGet200ResponseShippingRatesInner>>(
      R"([{"id": "rate-1", "name": "Standard"}, {"id": "rate-2", "name": "Magazyn Allegro", "features": {"isFulfillment": true}},
          {"id": "rate-3"}, {"id": "rate-1", "name": "Drugi"}, {"id": "rate-4", "name": "Gabaryty"}])");
  // Just the first policy may be offered: the second has the range DISABLED and the third is meant
  // for fulfilment.
  lookups.return_policies = form_json<std::vector<AllegroReturnPolicyResponseV1>>(std::string(R"([
      {"id": "0b8c6c1e-9d6f-4a55-9c55-2b7a0c1f5e11", "isFulfillment": false, "seller": {"id": "s"}, "name": "Zwroty 14 dni", "availability": {"range": "FULL"}},
      {"id": "0b8c6c1e-9d6f-4a55-9c55-2b7a0c1f5e12", "isFulfillment": false, "seller": {"id": "s"}, "name": "Wyłączone", "availability": {"range": "DISABLED"}},
      {"id": "0b8c6c1e-9d6f-4a55-9c55-2b7a0c1f5e13", "isFulfillment": true, "seller": {"id": "s"}, "name": "Fulfillment", "availability": {"range": "FULL"}}])"));
  lookups.implied_warranties =
      form_json<std::vector<AllegroImpliedWarrantyBasic>>(R"([{"id": "1a2b3c4d-0000-4000-8000-000000000001", "name": "Reklamacje"}])");
  // The entry without an id cannot be referred to from an offer, so it must not turn into an
  // option. The producers below hold such an entry for the same reason.
  lookups.warranties = form_json<std::vector<AllegroWarrantyBasic>>(R"([{"id": "w-1", "name": "Gwarancja 2 lata"}, {"name": "bez id"}])");
  lookups.responsible_producers = form_json<std::vector<AllegroResponsibleProducerResponse>>(
      R"([{"id": "5f0c1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b", "name": "Ceramika SA"}, {"name": "bez id"}])");
  lookups.responsible_persons = form_json<std::vector<AllegroResponsiblePersonResponse>>(
      R"([{"id": "6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "name": "Jan Nowak"}])");
  // Wrapped in a result explicitly because this member can also hold the "not requested" marker,
  // which another test assigns.
  lookups.tax_settings = AllegroResult<AllegroCategoryTaxSettings>(form_json<AllegroCategoryTaxSettings>(
      R"({"subjects": [{"value": "GOODS", "label": "Towary"}], "rates": [{"countryCode": "PL", "values": [{"value": "23", "label": "23%"}]}]})"));
  return lookups;
}

std::vector<AllegroCategoryParameter> category_parameters() {
  std::vector<AllegroCategoryParameter> out;
  // Two parameters of different fate: the dictionary one becomes a select, while the range one
  // yields no field, so the expected form has no "parameters.9".
  for (const auto& element : Json::parse(
           R"([{"id": "11323", "name": "Stan", "type": "dictionary", "required": true, "dictionary": [{"id": "11323_1", "value": "Nowy"}]},
               {"id": "9", "name": "Zakres", "type": "range"}])")) {
    // Elements are read one at a time, so a failure is reported for that element and the others
    // are still returned.
    auto parameter = read_allegro_category_parameter(element);
    EXPECT_TRUE(parameter) << parameter.error().message;
    if (parameter) out.push_back(std::move(*parameter));
  }
  return out;
}

// Flat rows linked by parent_id. The form has to nest them, so "Kubki" is expected as a child of
// "Dom" in the tree control.
const std::vector<db::offers::PlatformCategory> kFormCategories = {
    {.id = "5", .parent_id = std::nullopt, .name = "Dom", .leaf = false, .position = 0},
    {.id = "257", .parent_id = "5", .name = "Kubki", .leaf = true, .position = 0},
};

// "section title | path status control" per field.
std::vector<std::string> describe_form(const OfferEditorSchema& schema) {
  std::vector<std::string> out;
  for (const auto& section : schema.sections) {
    // Takes the title as a translation key. A section titled with raw text would make std::get
    // throw, so this helper also demands that titles are keys.
    const auto& title = std::get<FormTextKey>(section.title).key;
    for (const auto& field : section.fields) {
      // The control is written as JSON text, which makes the comparison strict: member order and
      // members left out when unset count as well, not just the values.
      out.push_back(title + " | " + field.path + " " + std::string(json::enum_text(field.state.status)) + " " +
                    json::write_text(field.control));
    }
  }
  return out;
}

// Returns a reference into the schema, so the schema must outlive its use. Paths are expected to
// be unique; with duplicates the first one is returned.
const OfferEditorField& form_field_at(const OfferEditorSchema& schema, std::string_view path) {
  for (const auto& section : schema.sections) {
    for (const auto& field : section.fields) {
      if (field.path == path) return field;
    }
  }
  // Static, so the reference stays valid after the return. A missing path is recorded as a failure
  // and the caller continues with this empty field.
  static const OfferEditorField none{};
  ADD_FAILURE() << "no field " << path;
  return none;
}

std::string describe_field(const OfferEditorSchema& schema, std::string_view path) {
  const auto& field = form_field_at(schema, path);
  return std::string(json::enum_text(field.state.status)) + " " + json::write_text(field.control);
}

// The lines the form writes to the error output's journal while it lives.
struct FormJournalLines {
  // Installs a callback that holds this object's address, so the object has to stay where it was
  // built; the mutex member already rules out copying. Lines written before construction are not
  // seen, so it must be created ahead of the call under test.
  FormJournalLines() {
    install_error_journal([this](std::string_view area, std::string_view text) {
      // The lock keeps the list intact should lines arrive from several threads.
      std::lock_guard guard(m);
      lines.push_back(std::string(area) + ": " + std::string(text));
    });
  }
  // Replaces the callback with an empty one. The destructor body runs before the members are
  // destroyed, so no later journal line can reach a list that is gone.
  ~FormJournalLines() { install_error_journal({}); }
  std::mutex m;
  std::vector<std::string> lines;
};

// Reorders the builder's arguments so that those most tests leave out come last. By default there
// are no category parameters, no tree, no catalogue card and no waiting pictures.
Result<OfferEditorSchema> build_form(const EditorOffer& row, const AllegroOfferEditorData& lookups,
                                const std::optional<std::vector<AllegroCategoryParameter>>& parameters = std::nullopt,
                                const std::vector<db::offers::PlatformCategory>& categories = {},
                                const std::optional<CatalogProductCard>& card = std::nullopt,
                                const PendingImages& pending = {}) {
  return build_allegro_offer_editor_schema(row, parameters, pending, categories, card, lookups);
}

TEST(AllegroOfferForm, EverySectionAndFieldInOrder) {
  const CatalogProductCard card{.id = "P1", .name = "Kubek"};
  auto schema = build_form(form_row(Json::parse(kFormStored)), form_settings(), category_parameters(), kFormCategories, card);
  ASSERT_TRUE(schema) << schema.error().full_text();
  const std::string policy(kFormPolicy);
  // The complete form as text, in order. Besides the plain values it fixes several derived ones:
  // 2599 becomes 25.99 with a step of 0.01, the stored bold tag becomes a span with a bold mark,
  // picture addresses serve as their own ids, and filtered settings are missing from the options.
  // The warranty has choices but no stored value, and is still optional.
  const std::vector<std::string> expected = {
      R"(offerEditor.sections.product | product.id optional {"kind":"catalogProduct","value":"P1","product":{"id":"P1","name":"Kubek"}})",
      R"(offerEditor.sections.basics | title optional {"kind":"text","value":"Kubek ceramiczny 300 ml","minLength":12,"maxLength":75})",
      R"(offerEditor.sections.basics | sku optional {"kind":"text","value":"KUB-1","maxLength":100})",
      R"(offerEditor.sections.basics | price optional {"kind":"numberUnit","value":25.99,"unit":"PLN","units":[{"value":"PLN","label":{"kind":"raw","text":"PLN"}}],"min":0.01,"step":0.01})",
      R"(offerEditor.sections.basics | quantity optional {"kind":"number","value":4.0,"min":0.0,"step":1.0})",
      R"(offerEditor.allegro.sections.main | category.id optional {"kind":"tree","value":"257","nodes":[{"value":"5","label":"Dom","children":[{"value":"257","label":"Kubki"}]}]})",
      R"(offerEditor.allegro.sections.main | parameters.11323 optional {"kind":"select","value":"11323_1","options":[{"value":"11323_1","label":{"kind":"raw","text":"Nowy"}}]})",
      R"(offerEditor.allegro.sections.main | description optional {"kind":"description","sections":[{"slots":[{"kind":"text","blocks":[{"kind":"paragraph","spans":[{"text":"Kubek "},{"text":"duży","bold":true}]}]}]}],"caps":{"blocks":["paragraph","heading","list"],"marks":["bold"],"headingLevels":[1,2],"layouts":[["text"],["image"],["image","text"],["text","image"],["image","image"]]}})",
      R"(offerEditor.allegro.sections.main | images optional {"kind":"images","images":[{"id":"https://a.allegroimg.com/1.jpg","url":"https://a.allegroimg.com/1.jpg"},{"id":"https://a.allegroimg.com/2.jpg","url":"https://a.allegroimg.com/2.jpg"}],"min":1,"max":16})",
      R"(offerEditor.sections.gpsr | productSet.responsibleProducer.id optional {"kind":"select","value":"5f0c1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b","options":[{"value":"5f0c1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b","label":{"kind":"raw","text":"Ceramika SA"}}]})",
      R"(offerEditor.sections.gpsr | productSet.responsiblePerson.id optional {"kind":"select","value":"6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","options":[{"value":"6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","label":{"kind":"raw","text":"Jan Nowak"}}]})",
      R"(offerEditor.sections.gpsr | productSet.safetyInformation.description optional {"kind":"text","value":"Nie dla dzieci","maxLength":5000,"multiline":true})",
      R"(offerEditor.sections.sales | delivery.shippingRates.id optional {"kind":"select","value":"rate-1","options":[{"value":"rate-1","label":{"kind":"raw","text":"Standard"}},{"value":"rate-4","label":{"kind":"raw","text":"Gabaryty"}}]})",
      R"(offerEditor.sections.sales | afterSalesServices.returnPolicy.id optional {"kind":"select","value":")" + policy +
          R"(","options":[{"value":")" + policy + R"(","label":{"kind":"raw","text":"Zwroty 14 dni"}}]})",
      R"(offerEditor.sections.sales | afterSalesServices.impliedWarranty.id optional {"kind":"select","value":"1a2b3c4d-0000-4000-8000-000000000001","options":[{"value":"1a2b3c4d-0000-4000-8000-000000000001","label":{"kind":"raw","text":"Reklamacje"}}]})",
      R"(offerEditor.sections.sales | afterSalesServices.warranty.id optional {"kind":"select","value":null,"options":[{"value":"w-1","label":{"kind":"raw","text":"Gwarancja 2 lata"}}]})",
      R"(offerEditor.sections.sales | taxSettings.subject optional {"kind":"select","value":"GOODS","options":[{"value":"GOODS","label":{"kind":"raw","text":"Towary"}}]})",
      R"(offerEditor.sections.sales | taxSettings.rate optional {"kind":"select","value":"23","options":[{"value":"23","label":{"kind":"raw","text":"23%"}}]})",
      R"(offerEditor.sections.sales | taxSettings.exemption optional {"kind":"select","value":null,"options":[]})",
  };
  // One comparison covers sections, fields and order together, so a new field has to be added here
  // at its exact place.
  EXPECT_EQ(describe_form(*schema), expected);

  // Header members are the row's; hints and refresh flags as the form needs them.
  EXPECT_EQ(schema->offerId, 41);
  EXPECT_EQ(schema->title, "Kubek ceramiczny 300 ml");
  EXPECT_EQ(schema->price.amountMinor, 2599);
  EXPECT_EQ(json::write_text(*form_field_at(*schema, "title").hint), R"({"kind":"key","key":"offerEditor.allegro.hints.title"})");
  EXPECT_EQ(json::write_text(*form_field_at(*schema, "productSet.responsibleProducer.id").hint),
            R"({"kind":"key","key":"offerEditor.allegro.hints.responsibleProducer"})");
  EXPECT_EQ(json::write_text(*form_field_at(*schema, "productSet.safetyInformation.description").hint),
            R"({"kind":"key","key":"offerEditor.hints.safetyInformation"})");
  // The person field has no hint, unlike the producer field of the same section.
  EXPECT_FALSE(form_field_at(*schema, "productSet.responsiblePerson.id").hint);
  // The flag is an optional bool, hence the dereference; testing the optional itself would merely
  // tell whether it is set. Changing the category or product asks for a rebuilt form, editing the
  // description does not.
  EXPECT_TRUE(*form_field_at(*schema, "category.id").refreshes);
  EXPECT_TRUE(*form_field_at(*schema, "product.id").refreshes);
  EXPECT_FALSE(*form_field_at(*schema, "description").refreshes);
}

TEST(AllegroOfferForm, FieldsFromThinOrOddStoredData) {
  struct Case {
    std::string name;
    std::string stored;
    std::string path;
    std::string field;  // status and control
  };
  // A field is required when its value is missing and must be given, and optional once a value is
  // stored. The producer known by name counts as missing because the select works with ids. The
  // person and the description stay optional even when empty. An unknown price list, rate-9, is
  // added as a last option labelled with its id, so the stored choice stays visible and is not
  // lost on saving.
  const std::vector<Case> cases = {
      {"no product set: safety text is required", "{}", "productSet.safetyInformation.description",
       R"(required {"kind":"text","value":"","maxLength":5000,"multiline":true})"},
      {"attachments are read only", R"({"productSet":[{"safetyInformation":{"type":"ATTACHMENTS","attachments":[{"id":"a"}]}}]})",
       "productSet.safetyInformation.description",
       R"(optional {"kind":"readOnly","value":{"kind":"key","key":"offerEditor.allegro.attachmentsReadOnly"}})"},
      {"producer by name gives no value", R"({"productSet":[{"responsibleProducer":{"type":"NAME","name":"Ceramika SA"}}]})",
       "productSet.responsibleProducer.id",
       R"(required {"kind":"select","value":null,"options":[{"value":"5f0c1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b","label":{"kind":"raw","text":"Ceramika SA"}}]})"},
      {"person is never required", "{}", "productSet.responsiblePerson.id",
       R"(optional {"kind":"select","value":null,"options":[{"value":"6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","label":{"kind":"raw","text":"Jan Nowak"}}]})"},
      {"no shipping price list with choices: required", "{}", "delivery.shippingRates.id",
       R"(required {"kind":"select","value":null,"options":[{"value":"rate-1","label":{"kind":"raw","text":"Standard"}},{"value":"rate-4","label":{"kind":"raw","text":"Gabaryty"}}]})"},
      {"unknown shipping price list is kept as its id", R"({"delivery":{"shippingRates":{"id":"rate-9"}}})",
       "delivery.shippingRates.id",
       R"(optional {"kind":"select","value":"rate-9","options":[{"value":"rate-1","label":{"kind":"raw","text":"Standard"}},{"value":"rate-4","label":{"kind":"raw","text":"Gabaryty"}},{"value":"rate-9","label":{"kind":"raw","text":"rate-9"}}]})"},
      {"no category and no tree: empty text, required", "{}", "category.id", R"(required {"kind":"text","value":""})"},
      {"no images: required", R"({"images":[]})", "images", R"(required {"kind":"images","images":[],"min":1,"max":16})"},
      {"no description: no sections", "{}", "description",
       R"(optional {"kind":"description","sections":[],"caps":{"blocks":["paragraph","heading","list"],"marks":["bold"],"headingLevels":[1,2],"layouts":[["text"],["image"],["image","text"],["text","image"],["image","image"]]}})"},
      {"no stored product: no card", "{}", "product.id", R"(optional {"kind":"catalogProduct","value":null})"},
  };
  const CatalogProductCard card{.id = "P1", .name = "Kubek"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same card is passed in every case, which is what gives the last one its meaning: with no
    // stored product the card must not show up. Category parameters and tree are left out.
    auto schema = build_form(form_row(Json::parse(c.stored)), form_settings(), std::nullopt, {}, card);
    ASSERT_TRUE(schema) << schema.error().full_text();
    EXPECT_EQ(describe_field(*schema, c.path), c.field);
  }
}

TEST(AllegroOfferForm, ACategoryWithoutTreeAndPendingPhotos) {
  // Two local files not yet among the offer's pictures. They appear under "pending" with their
  // position as id, "0" and "1", next to the directory they came from.
  PendingImages pending{.files = {"/zdjęcia/a.jpg", "/zdjęcia/b.png"}, .source_directory = "/zdjęcia"};
  auto schema = build_form(form_row(Json::parse(R"({"category":{"id":"257"}})")), form_settings(), std::nullopt, {},
                      std::nullopt, pending);
  ASSERT_TRUE(schema);
  // Without a tree the category cannot be picked, so its id is shown as plain text. It is optional
  // here because a value exists; the empty offer in the test above gets the same control as
  // required.
  EXPECT_EQ(describe_field(*schema, "category.id"), R"(optional {"kind":"text","value":"257"})");
  // Waiting files do not satisfy the minimum of one picture: the list itself is empty, so the
  // field stays required.
  EXPECT_EQ(describe_field(*schema, "images"),
            R"(required {"kind":"images","images":[],"pending":[{"id":"0","url":"/zdjęcia/a.jpg"},{"id":"1","url":"/zdjęcia/b.png"}],"sourceDirectory":"/zdjęcia","min":1,"max":16})");
}

TEST(AllegroOfferForm, FailedSettingsAreLoggedAndLeaveFieldsWithoutChoices) {
  auto lookups = form_settings();
  // Three lookups fail while the rest keep their data, so the test can tell that one failed
  // setting neither stops the form nor disturbs the others.
  lookups.shipping_rates = std::unexpected(AllegroApiError(AppError::fixed("brak sieci")));
  lookups.return_policies = std::unexpected(AllegroApiError(AppError::fixed("HTTP 500")));
  lookups.responsible_producers = std::unexpected(AllegroApiError(AppError::fixed("HTTP 403")));
  // Not requested is not a failure: it must remove the tax fields without leaving a journal line.
  lookups.tax_settings = AllegroTaxSettingsNotRequested{};
  // Has to exist before the form is built, since the failures are logged during the build.
  FormJournalLines journal;
  auto schema = build_form(form_row(Json::parse("{}")), lookups);
  ASSERT_TRUE(schema);
  // The empty offer has no price list either way, but with no choices the field is optional, where
  // the test above expects it required when choices exist. Otherwise a failed lookup would demand
  // something the seller cannot pick. The producer field follows the same rule.
  EXPECT_EQ(describe_field(*schema, "delivery.shippingRates.id"), R"(optional {"kind":"select","value":null,"options":[]})");
  EXPECT_EQ(describe_field(*schema, "afterSalesServices.returnPolicy.id"),
            R"(optional {"kind":"select","value":null,"options":[]})");
  EXPECT_EQ(describe_field(*schema, "productSet.responsibleProducer.id"),
            R"(optional {"kind":"select","value":null,"options":[]})");
  // Neither stored nor requested tax settings: the sales section has the four sales fields only.
  EXPECT_EQ(schema->sections.back().fields.size(), 4u);
  // Exact list, so it also proves that the settings that loaded and the tax settings that were not
  // requested log nothing. Each line joins area and text with ": ", and the order is shipping,
  // returns, producers.
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"allegro: cenniki dostawy: brak sieci",
                                                     "allegro: warunki zwrotów: HTTP 500",
                                                     "allegro: producenci odpowiedzialni: HTTP 403"}));
}

TEST(AllegroOfferForm, UnreadableStoredDataBuildsNothing) {
  // The images member is a string where a list is expected. One member of the wrong type is enough
  // to refuse the whole document, so no partly filled form is built.
  auto schema = build_form(form_row(Json::parse(R"({"images":"nie lista"})")), form_settings());
  ASSERT_FALSE(schema);
  EXPECT_EQ(schema.error().full_text(), "Nie udało się odczytać danych Allegro z offer_details");
  // No stored details is a valid start and not a read error: the result still has its five
  // sections, namely product, basics, the Allegro part, product safety and sales.
  auto empty = build_form(form_row(std::nullopt), form_settings());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->sections.size(), 5u);
}

}  // namespace
}  // namespace vestrano::offers

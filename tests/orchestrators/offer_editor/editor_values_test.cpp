// The editor's form laid onto stored Erli and InPost Merchant data, and the
// InPost Merchant request bodies built from the result: what each field
// writes, what survives untouched, and the checks before anything is sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "orchestrators/offers/offer_editor/description_html.hpp"
#include "orchestrators/offers/offer_editor/editor_fields.hpp"
#include "orchestrators/offers/offer_editor/platforms/editor_values.hpp"
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_requests.hpp"
#include "orchestrators/offers/platform_helpers/mod.hpp"

namespace vestrano::offers {
namespace {

using namespace offer_editor;
using Json = nlohmann::json;

constexpr const char* kColour = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kMaterial = "aaaaaaaa-0000-4000-8000-000000000002";

OfferEditorField form_field(std::string path, OfferEditorControl control) {
  return make_field(path, raw_text(path), std::move(control));
}
OfferEditorField text_field(std::string path, std::string value, std::optional<std::string> separator = {}) {
  FormControlText text{.value = std::move(value)};
  if (separator) text.separator = *separator;
  return form_field(std::move(path), FormControl{std::move(text)});
}
OfferEditorField number_field(std::string path, std::optional<double> value) {
  return form_field(std::move(path), FormControl{FormControlNumber{.value = value}});
}
OfferEditorField select_field(std::string path, std::optional<std::string> value) {
  return form_field(std::move(path), FormControl{FormControlSelect{.value = std::move(value)}});
}
OfferEditorField switch_field(std::string path, bool on) {
  return form_field(std::move(path), FormControl{FormControlBoolean{.value = on}});
}
OfferEditorField images_field(std::vector<std::string> urls) {
  ImagesControl images;
  for (auto& url : urls) images.images.push_back({.id = url, .url = url});
  return form_field("images", std::move(images));
}
DescriptionSection paragraphs(std::vector<std::string> lines, bool bold = false) {
  DescriptionTextSlot slot;
  for (auto& line : lines) {
    DescriptionParagraph paragraph;
    if (!line.empty()) paragraph.spans.push_back({.text = line, .bold = bold});
    slot.blocks.emplace_back(std::move(paragraph));
  }
  return {.slots = {std::move(slot)}};
}

EditorOffer stored_row(Json data) {
  EditorOffer row;
  row.id = 5;
  row.account_id = 3;
  row.channel = {"inpost_merchant", "konto"};
  row.external_id = "0f000000-0000-4000-8000-000000000009";
  row.data = std::move(data);
  return row;
}

OfferEditorSchema schema_with(std::vector<OfferEditorField> fields) {
  OfferEditorSchema schema;
  schema.offerId = 5;
  schema.accountId = 99;  // the stored row's account wins
  schema.title = "Kubek";
  schema.sku = "  KUB-1 ";
  schema.price = Money{.amountMinor = 1999, .currency = "PLN"};
  schema.quantity = 4;
  schema.vatRate = 23;
  schema.sections.push_back({.title = raw_text("s"), .fields = std::move(fields)});
  return schema;
}

// --- InPost Merchant editor values -------------------------------------------

Json merchant_offer() {
  return Json::parse(R"({
    "status": "PUBLISHED",
    "product": {"name": "Stary", "sku": "OLD", "brand": "Acme", "description": "Linia 1\nLinia 2",
                "dimension": {"width": 10, "height": 20},
                "attributes": [{"id": "aaaaaaaa-0000-4000-8000-000000000001", "values": ["czerwony"], "lang": "en"}]},
    "stock": {"quantity": 1, "unit": "UNIT"},
    "price": {"grossPrice": {"amount": 5.0, "currency": "PLN"}, "taxRateInfo": "8%"},
    "shippingTime": {"daysToShip": 2},
    "gpsr": {"manufacturer": {"name": "Acme", "email": "a@acme.pl"}, "safetyInformation": "Uwaga"},
    "images": [{"fileName": "b.jpg", "fileUrl": "https://img/b.jpg", "priority": 2},
               {"fileName": "a.jpg", "fileUrl": "https://img/a.jpg", "priority": 1}],
    "features": {"refundable": true}
  })");
}

TEST(InpostMerchantEditorValues, EachFieldWritesItsMember) {
  struct Case {
    std::string name;
    std::vector<OfferEditorField> fields;
    std::function<void(Json& expected)> change;  // applied to the stored offer after the summary members
  };
  const auto summary = [](Json& offer) {
    offer["product"]["name"] = "Kubek";
    offer["product"]["sku"] = "KUB-1";
    offer["stock"]["quantity"] = 4;
    offer["price"]["grossPrice"] = {{"amount", 19.99}, {"currency", "PLN"}};
  };
  const std::vector<Case> cases = {
      {"summary only", {}, [](Json&) {}},
      {"days rounded", {number_field("shippingTime.daysToShip", 2.5)},
       [](Json& o) { o["shippingTime"]["daysToShip"] = 3; }},
      {"empty days remove shippingTime", {number_field("shippingTime.daysToShip", std::nullopt)},
       [](Json& o) { o.erase("shippingTime"); }},
      {"dimension under product", {number_field("dimension.length", 30.4)},
       [](Json& o) { o["product"]["dimension"]["length"] = 30; }},
      {"cleared manufacturer goes",
       {text_field("gpsr.manufacturer.name", " "), text_field("gpsr.manufacturer.email", "")},
       [](Json& o) { o["gpsr"].erase("manufacturer"); }},
      {"cleared gpsr goes",
       {text_field("gpsr.manufacturer.name", ""), text_field("gpsr.manufacturer.email", ""),
        text_field("gpsr.safetyInformation", "")},
       [](Json& o) { o.erase("gpsr"); }},
      {"gpsr switch on", {switch_field("gpsr.doesNotRequireGpsrInfo", true)},
       [](Json& o) { o["gpsr"] = {{"doesNotRequireGpsrInfo", true}}; }},
      {"status on keeps PUBLISHED", {switch_field("status", true)}, [](Json&) {}},
      {"status off closes", {switch_field("status", false)}, [](Json& o) { o["status"] = "CLOSED"; }},
      {"text trimmed", {text_field("product.brand", "  Nowa ")}, [](Json& o) { o["product"]["brand"] = "Nowa"; }},
      {"select unit and tax", {select_field("stock.unit", "PAIR"), select_field("price.taxRateInfo", "23%")},
       [](Json& o) {
         o["stock"]["unit"] = "PAIR";
         o["price"]["taxRateInfo"] = "23%";
       }},
      {"category tree", {form_field("category.id", TreeControl{.value = "1111"})},
       [](Json& o) { o["product"]["categoryId"] = "1111"; }},
      {"images in form order",
       {images_field({"https://img/b.jpg", "https://img/c.jpg"})},
       [](Json& o) {
         o["images"] = Json::parse(R"([{"fileName": "b.jpg", "fileUrl": "https://img/b.jpg", "priority": 1},
                                       {"fileName": "c.jpg", "fileUrl": "https://img/c.jpg", "priority": 2}])");
       }},
      {"new attribute takes the path language",
       {form_field(std::string("attributes.") + kMaterial + "@pl", MultiSelectControl{.values = {"drewno"}})},
       [](Json& o) {
         o["product"]["attributes"].push_back({{"id", kMaterial}, {"values", {"drewno"}}, {"lang", "pl"}});
       }},
      {"known attribute keeps its language",
       {form_field(std::string("attributes.") + kColour + "@pl", MultiSelectControl{.values = {"zielony"}})},
       [](Json& o) {
         o["product"]["attributes"] = Json::array({{{"id", kColour}, {"values", {"zielony"}}, {"lang", "en"}}});
       }},
      {"text attribute split at the separator",
       {text_field(std::string("attributes.") + kMaterial, "a; b;;c", ";")},
       [](Json& o) { o["product"]["attributes"].push_back({{"id", kMaterial}, {"values", {"a", "b", "c"}}}); }},
      {"number attribute", {number_field(std::string("attributes.") + kMaterial, 12.0)},
       [](Json& o) { o["product"]["attributes"].push_back({{"id", kMaterial}, {"values", {"12"}}}); }},
      {"clearing the last attribute", {form_field(std::string("attributes.") + kColour, MultiSelectControl{})},
       [](Json& o) { o["product"].erase("attributes"); }},
      {"unchanged plain description stays",
       {form_field("description", DescriptionControl{.sections = {paragraphs({"Linia 1", "Linia 2"})}})}, [](Json&) {}},
      {"bold description becomes HTML",
       {form_field("description", DescriptionControl{.sections = {paragraphs({"Nowy"}, true)}})},
       [](Json& o) { o["product"]["description"] = "<p><b>Nowy</b></p>"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = save_inpost_merchant_offer_editor(stored_row({{"offer", merchant_offer()}, {"metadata", {{"x", 1}}}}),
                                                 schema_with(c.fields)).value();
    Json expected = merchant_offer();
    summary(expected);
    c.change(expected);
    ASSERT_TRUE(row.data);
    EXPECT_EQ((*row.data)["offer"].dump(), expected.dump());
    EXPECT_EQ((*row.data)["metadata"], Json({{"x", 1}}));
  }
}

TEST(InpostMerchantEditorValues, HtmlDescriptionOpenedAndSavedStaysByteForByte) {
  Json offer = merchant_offer();
  offer["product"]["description"] = "<p>Ala  <b>ma</b> kota</p>";
  auto stored = stored_row({{"offer", offer}});
  auto sections = description_from_text("<p>Ala  <b>ma</b> kota</p>");
  auto row = save_inpost_merchant_offer_editor(stored, schema_with({form_field("description", DescriptionControl{.sections = sections})})).value();
  EXPECT_EQ((*row.data)["offer"]["product"]["description"], "<p>Ala  <b>ma</b> kota</p>");
}

TEST(InpostMerchantEditorValues, RowFromTheSchemaWithStoredIdentity) {
  auto row = save_inpost_merchant_offer_editor(stored_row({{"offer", merchant_offer()}}), schema_with({})).value();
  EXPECT_EQ(row.account_id, 3);
  EXPECT_EQ(row.external_id, "0f000000-0000-4000-8000-000000000009");
  EXPECT_EQ(row.thumbnail_url, "https://img/a.jpg");  // the lowest priority
  EXPECT_EQ(row.vat_rate, 8);                          // from the stored "8%", not the schema's 23
  EXPECT_EQ(row.price_minor, 1999);
  EXPECT_EQ(row.sku, "  KUB-1 ");

  // Details that are not an object start empty; an "offer" that is not an object is replaced.
  auto fresh = save_inpost_merchant_offer_editor(stored_row(Json("tekst")), schema_with({})).value();
  EXPECT_EQ(fresh.data->dump(),
            R"({"offer":{"price":{"grossPrice":{"amount":19.99,"currency":"PLN"}},"product":{"name":"Kubek","sku":"KUB-1"},"stock":{"quantity":4}}})");
  EXPECT_EQ(fresh.vat_rate, 23);
  auto replaced = save_inpost_merchant_offer_editor(stored_row({{"offer", 5}, {"metadata", {}}}), schema_with({})).value();
  EXPECT_TRUE((*replaced.data)["offer"].is_object());
  EXPECT_TRUE(replaced.data->contains("metadata"));
}

// --- InPost Merchant request bodies ------------------------------------------

Json complete_offer() {
  return Json::parse(R"({
    "status": "PUBLISHED",
    "product": {"name": "Kubek", "description": "Opis", "brand": "Acme", "categoryId": 1111, "ean": "5901234123457",
                "sku": "KUB-1", "attributes": [], "dimension": {"weight": 300}, "extra": 1},
    "stock": {"quantity": 4, "unit": "UNIT", "reserved": 2},
    "price": {"grossPrice": {"amount": 19.99, "currency": "PLN"}, "taxRateInfo": "23%"},
    "gpsr": {"doesNotRequireGpsrInfo": true},
    "shippingTime": {},
    "images": [{"fileName": "b.jpg", "fileUrl": "https://img/b.jpg", "priority": 7},
               {"fileName": "a.jpg", "fileUrl": "https://img/a.jpg", "priority": 3}]
  })");
}

std::string failure_text(const AppError& error) { return error.text(); }

TEST(InpostMerchantRequests, ProposalChecksInOrder) {
  struct Case {
    std::string name;
    std::function<void(Json&)> change;
    std::string failure;  // "" passes
  };
  const std::vector<Case> cases = {
      {"complete", [](Json&) {}, ""},
      {"blank name", [](Json& o) { o["product"]["name"] = "  "; }, R"(err_inpost_merchant_field_required:{"apiField":"product.name"})"},
      {"no brand", [](Json& o) { o["product"].erase("brand"); }, R"(err_inpost_merchant_field_required:{"apiField":"product.brand"})"},
      {"amount below a grosz", [](Json& o) { o["price"]["grossPrice"]["amount"] = 0.009; },
       R"(err_inpost_merchant_field_required:{"apiField":"price.grossPrice"})"},
      {"amount of a grosz", [](Json& o) { o["price"]["grossPrice"]["amount"] = 0.01; }, ""},
      {"no tax text", [](Json& o) { o["price"]["taxRateInfo"] = ""; },
       R"(err_inpost_merchant_field_required:{"apiField":"price.taxRateInfo"})"},
      {"mpn instead of ean", [](Json& o) {
         o["product"]["ean"] = " ";
         o["product"]["manufacturerProductNumber"] = "MPN-1";
       }, ""},
      {"no product id", [](Json& o) { o["product"]["ean"] = " "; }, "err_inpost_merchant_product_id_required"},
      {"no images", [](Json& o) { o["images"] = Json::array({{{"fileName", "x"}}}); }, "err_inpost_merchant_image_required"},
      {"manufacturer null", [](Json& o) { o["gpsr"] = {{"manufacturer", nullptr}}; }, ""},
      {"address without city", [](Json& o) {
         o["gpsr"] = Json::parse(R"({"manufacturer": {"name": "A", "email": "a@a.pl", "address":
                                    {"street": "Prosta", "building": "1", "postCode": "00-001", "countryCode": "PL"}}})");
       }, R"(err_inpost_merchant_field_required:{"apiField":"gpsr.manufacturer.address.city"})"},
      {"category that is no id", [](Json& o) { o["product"]["categoryId"] = Json::array(); },
       "InPost Merchant: niepoprawna oferta — "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json offer = complete_offer();
    offer["product"]["categoryId"] = "1111";
    c.change(offer);
    auto proposal = build_inpost_merchant_offer_proposal(offer);
    if (c.failure.empty()) {
      EXPECT_TRUE(proposal) << proposal.error().full_text();
    } else {
      ASSERT_FALSE(proposal);
      EXPECT_TRUE(failure_text(proposal.error()).starts_with(c.failure)) << failure_text(proposal.error());
    }
  }
}

TEST(InpostMerchantRequests, ProposalBodyKeepsTheSentMembersOnly) {
  Json offer = complete_offer();
  offer["product"]["categoryId"] = "1111";
  auto proposal = build_inpost_merchant_offer_proposal(offer);
  ASSERT_TRUE(proposal) << proposal.error().full_text();
  EXPECT_EQ(json::to_value(*proposal).dump(),
            R"({"gpsr":{"doesNotRequireGpsrInfo":true},)"
            R"("images":[{"fileName":"a.jpg","fileUrl":"https://img/a.jpg","priority":1},)"
            R"({"fileName":"b.jpg","fileUrl":"https://img/b.jpg","priority":2}],)"
            R"("price":{"grossPrice":{"amount":19.99,"currency":"PLN"},"taxRateInfo":"23%"},)"
            R"("product":{"brand":"Acme","categoryId":"1111","description":"Opis","dimension":{"weight":300},)"
            R"("ean":"5901234123457","name":"Kubek","sku":"KUB-1"},"stock":{"quantity":4,"unit":"UNIT"}})");
}

TEST(InpostMerchantRequests, ChangesAgainstThePreviousOffer) {
  struct Case {
    std::string name;
    std::function<void(Json&)> change;  // of the new offer
    std::optional<std::string> patch;
    std::string operations = "{}";
    InpostMerchantStatusChange status = InpostMerchantStatusChange::None;
  };
  using S = InpostMerchantStatusChange;
  const std::vector<Case> cases = {
      {"nothing", [](Json&) {}, std::nullopt},
      {"sku cleared", [](Json& o) { o["product"]["sku"] = nullptr; }, R"({"product":{"sku":null}})"},
      {"brand cleared", [](Json& o) { o["product"].erase("brand"); }, std::nullopt},
      {"blank sku stays a text", [](Json& o) { o["product"]["sku"] = " "; }, R"({"product":{"sku":" "}})"},
      {"images reordered", [](Json& o) { o["images"][0]["priority"] = 1; },
       R"({"images":[{"fileName":"b.jpg","fileUrl":"https://img/b.jpg","priority":1},)"
       R"({"fileName":"a.jpg","fileUrl":"https://img/a.jpg","priority":2}]})"},
      {"stock", [](Json& o) { o["stock"]["quantity"] = 9; }, R"({"stock":{"quantity":9,"unit":"UNIT"}})"},
      {"price", [](Json& o) { o["price"]["grossPrice"]["amount"] = 25; },
       R"({"price":{"grossPrice":{"amount":25,"currency":"PLN"},"taxRateInfo":"23%"}})"},
      {"shipping time loses a member", [](Json& o) { o["shippingTime"] = Json::object(); }, R"({"shippingTime":null})"},
      {"post sale member", [](Json& o) { o["postSale"] = {{"returnPolicy", {{"description", "14 dni"}}}}; },
       R"({"postSale":{"returnPolicy":{"description":"14 dni"}}})"},
      {"dimension member removed", [](Json& o) { o["product"]["dimension"] = {{"weight", 300}}; },
       R"({"product":{"dimension":{"width":null}}})"},
      {"close", [](Json& o) { o["status"] = "CLOSED"; }, std::nullopt, "{}", S::Close},
      {"attribute gains a value and one goes",
       [](Json& o) {
         o["product"]["attributes"] = Json::array({{{"id", kColour}, {"values", {"czerwony", "zielony"}}}});
       },
       std::nullopt,
       std::string(R"({"operations":[{"id":")") + kColour + R"(","type":"upsert","values":["czerwony","zielony"]},)" +
           R"({"id":")" + kMaterial + R"(","type":"remove"}]})"},
  };
  Json old_offer = complete_offer();
  old_offer["shippingTime"] = {{"daysToShip", 2}};
  old_offer["product"]["dimension"] = {{"weight", 300}, {"width", 10}};
  old_offer["product"]["attributes"] = Json::array(
      {{{"id", kColour}, {"values", {"czerwony"}}}, {{"id", kMaterial}, {"values", {"drewno"}}}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json new_offer = old_offer;
    c.change(new_offer);
    auto changes = build_inpost_merchant_offer_changes(old_offer, new_offer);
    ASSERT_TRUE(changes) << changes.error().full_text();
    EXPECT_EQ(changes->patch ? std::optional<std::string>(changes->patch->dump()) : std::nullopt, c.patch);
    EXPECT_EQ(write_inpost_merchant_attribute_operations(changes->attribute_operations).dump(), c.operations);
    EXPECT_EQ(changes->status_change, c.status);
  }
  Json closed = old_offer;
  closed["status"] = "CLOSED";
  EXPECT_EQ(build_inpost_merchant_offer_changes(closed, old_offer)->status_change, S::Reopen);
}

TEST(InpostMerchantRequests, ChangeChecksTheNewValues) {
  Json old_offer = complete_offer();
  Json cheap = old_offer;
  cheap["price"]["grossPrice"]["amount"] = 0.001;
  EXPECT_EQ(failure_text(build_inpost_merchant_offer_changes(old_offer, cheap).error()),
            R"(err_inpost_merchant_field_required:{"apiField":"price.grossPrice"})");
  Json no_email = old_offer;
  no_email["gpsr"] = {{"manufacturer", {{"name", "Acme"}}}};
  EXPECT_EQ(failure_text(build_inpost_merchant_offer_changes(old_offer, no_email).error()),
            R"(err_inpost_merchant_field_required:{"apiField":"gpsr.manufacturer.email"})");
  Json bad_stock = old_offer;
  bad_stock["stock"]["quantity"] = "dużo";
  auto refused = build_inpost_merchant_offer_changes(old_offer, bad_stock);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(failure_text(refused.error()).starts_with("InPost Merchant: niepoprawna zmiana oferty — "));
}

TEST(InpostMerchantRequests, MergePatchDifference) {
  const Json a = {{"x", 1}, {"y", {{"z", 2}}}};
  EXPECT_FALSE(diff_json_for_merge_patch(nullptr, nullptr));
  const Json empty = Json::object();
  EXPECT_FALSE(diff_json_for_merge_patch(&empty, nullptr));
  EXPECT_EQ(diff_json_for_merge_patch(&a, nullptr), Json(nullptr));
  EXPECT_EQ(diff_json_for_merge_patch(nullptr, &a), a);
  EXPECT_FALSE(diff_json_for_merge_patch(&a, &a));
  const Json b = {{"x", 1}, {"y", {{"z", 3}}}, {"w", {}}};
  EXPECT_EQ(diff_json_for_merge_patch(&a, &b)->dump(), R"({"y":{"z":3}})");
  EXPECT_EQ(strip_json_nulls(Json::parse(R"({"a":null,"b":{"c":null,"d":[null,{"e":null}]}})")).dump(),
            R"({"b":{"d":[null,{}]}})");
}

// --- Erli editor values ---------------------------------------------------------

Json erli_product() {
  return Json::parse(R"({
    "name": "Stary", "sku": "OLD", "price": 100, "stock": 1, "taxRate": "TAX_ZW", "status": "inactive",
    "dispatchTime": {"period": 3, "unit": "day"}, "weight": 100, "ean": "590", "deliveryPriceList": "Cennik",
    "description": {"sections": [{"items": [{"type": "TEXT", "content": "<p>Ala</p>"}]}]},
    "images": [{"url": "https://img/a.jpg", "isVariantImage": true, "extra": 1}],
    "invoiceType": "vat", "archived": false
  })");
}

TEST(ErliEditorValues, EachFieldWritesItsMember) {
  struct Case {
    std::string name;
    std::vector<OfferEditorField> fields;
    std::optional<std::int64_t> vat;
    std::function<void(Json& expected)> change;
    std::optional<std::int64_t> row_vat;
  };
  const std::vector<Case> cases = {
      {"vat 0 keeps the exempt code", {}, 0, [](Json&) {}, 0},
      {"vat 8", {}, 8, [](Json& d) { d["taxRate"] = "TAX_8"; }, 8},
      {"vat 7 without a choice keeps the code", {}, 7, [](Json&) {}, 0},
      {"German rate chosen", {select_field("taxRate", "TAX_7")}, 7, [](Json& d) { d["taxRate"] = "TAX_7"; },
       std::nullopt},
      {"ean trimmed and cleared", {text_field("ean", "  ")}, 0, [](Json& d) { d["ean"] = nullptr; }, 0},
      {"weight as a float", {number_field("weight", 2)}, 0, [](Json& d) { d["weight"] = 2.0; }, 0},
      {"weight removed", {form_field("weight", NumberUnitControl{})}, 0, [](Json& d) { d["weight"] = nullptr; }, 0},
      {"dispatch rounded", {number_field("dispatchTime.period", 4.5)}, 0,
       [](Json& d) { d["dispatchTime"] = {{"period", 5}}; }, 0},
      {"negative dispatch ignored", {number_field("dispatchTime.period", -1)}, 0, [](Json&) {}, 0},
      {"same dispatch keeps the object", {number_field("dispatchTime.period", 3.4)}, 0, [](Json&) {}, 0},
      {"switch on activates", {switch_field("status", true)}, 0, [](Json& d) { d["status"] = "active"; }, 0},
      {"switch off on inactive", {switch_field("status", false)}, 0, [](Json&) {}, 0},
      {"no price list", {select_field("deliveryPriceList", std::nullopt)}, 0,
       [](Json& d) { d["deliveryPriceList"] = nullptr; }, 0},
      {"images keep stored elements whole", {images_field({"https://img/b.jpg", "https://img/a.jpg"})}, 0,
       [](Json& d) {
         d["images"] = Json::parse(R"([{"url":"https://img/b.jpg"},{"url":"https://img/a.jpg","isVariantImage":true,"extra":1}])");
       },
       0},
      {"unchanged description stays",
       {form_field("description", DescriptionControl{.sections = parse_description_blocks_json(&erli_product()["description"])})},
       0, [](Json&) {}, 0},
      {"heading loses bold",
       {form_field("description",
              DescriptionControl{.sections = {{.slots = {DescriptionTextSlot{
                                     .blocks = {DescriptionHeading{.level = 2, .spans = {{.text = "H", .bold = true}}}}}}}}})},
       0,
       [](Json& d) { d["description"] = Json::parse(R"({"sections":[{"items":[{"content":"<h2>H</h2>","type":"TEXT"}]}]})"); },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto schema = schema_with(c.fields);
    schema.vatRate = c.vat;
    auto row = apply_editor_values_to_erli_offer(stored_row(erli_product()), schema);
    ASSERT_TRUE(row) << row.error().full_text();
    Json expected = erli_product();
    expected["name"] = "Kubek";
    expected["sku"] = "KUB-1";
    expected["price"] = 1999;
    expected["stock"] = 4;
    c.change(expected);
    EXPECT_EQ(row->data->dump(), expected.dump());
    EXPECT_EQ(row->vat_rate, c.row_vat);
  }
}

TEST(ErliEditorValues, UnknownTaxRateFailsAndBlankSkuIsNull) {
  auto refused = apply_editor_values_to_erli_offer(stored_row(erli_product()), schema_with({select_field("taxRate", "TAX_99")}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Niepoprawna stawka taxRate w formularzu ERLI");

  auto schema = schema_with({});
  schema.sku = "   ";
  schema.thumbnailUrl = "https://img/old.jpg";
  auto row = apply_editor_values_to_erli_offer(std::nullopt, schema);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->data->dump(), R"({"name":"Kubek","price":1999,"sku":null,"stock":4,"taxRate":"TAX_23"})");
  EXPECT_EQ(row->thumbnail_url, "https://img/old.jpg");
  EXPECT_EQ(row->account_id, 99);
  auto with_image = apply_editor_values_to_erli_offer(stored_row(erli_product()), schema);
  EXPECT_EQ(with_image->thumbnail_url, "https://img/a.jpg");
  EXPECT_EQ(with_image->account_id, 3);
}

}  // namespace
}  // namespace vestrano::offers

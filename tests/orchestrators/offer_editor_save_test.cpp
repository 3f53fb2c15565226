// The offer editor's save on a real database against the fake Allegro: the
// mapping of the form's summary fields, the PATCH made from the difference to
// Allegro's current offer (cleared members in their cleared form), the create
// body, the three modes, the 202 follow-up that outlasts its wait, a create
// repeated after a local failure, and the job photos released after a
// listing when the pool has no connection to spare.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "db/pool.hpp"
#include "db/repository/offers/offer_editor_data.hpp"
#include "db/repository/offers/offers_sync.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/fake_clock.hpp"
#include "net/http_client.hpp"
#include "orchestrators/offers/allegro_offer_write.hpp"
#include "orchestrators/offers/offer_editor/platforms/allegro_schema.hpp"
#include "orchestrators/offers/offer_editor_save.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/allegro/offer_conversion.hpp"
#include "server/vendor_fixture.hpp"
#include "support.hpp"

namespace vestrano::offers {
namespace {

using Json = nlohmann::json;
using offer_editor::OfferEditorSchema;
using Patch = platforms::AllegroSaleProductOfferPatchRequestV1;

Patch patch_of(const char* text) { return json::read<Patch>(Json::parse(text)).value(); }

// --- The PATCH and the create body ------------------------------------------

TEST(AllegroOfferDiff, KeepsChangedMembersAndSendsClearedOnesInTheirClearedForm) {
  const char* kStored =
      R"({"name":"Kubek","category":{"id":"257"},"parameters":[{"id":"11323","valuesIds":["11323_1"]}],)"
      R"("publication":{"status":"ACTIVE","duration":"P10D"},"sizeTable":{"id":"t1"},)"
      R"("afterSalesServices":{"returnPolicy":{"id":"aaaaaaaa-0000-4000-8000-000000000001"},)"
      R"("warranty":{"id":"aaaaaaaa-0000-4000-8000-000000000002"}}})";
  struct Case {
    const char* name;
    const char* edited;
    const char* patch;  // sorted keys; "none" when nothing changes; else the failure text
  };
  const Case cases[] = {
      {"same offer", kStored, "none"},
      {"only the name",
       R"({"name":"Kubek duży","category":{"id":"257"},"parameters":[{"id":"11323","valuesIds":["11323_1"]}],)"
       R"("publication":{"status":"ACTIVE","duration":"P10D"},"sizeTable":{"id":"t1"},)"
       R"("afterSalesServices":{"returnPolicy":{"id":"aaaaaaaa-0000-4000-8000-000000000001"},)"
       R"("warranty":{"id":"aaaaaaaa-0000-4000-8000-000000000002"}}})",
       R"({"name":"Kubek duży"})"},
      {"another duration, same status",
       R"({"name":"Kubek","category":{"id":"257"},"parameters":[{"id":"11323","valuesIds":["11323_1"]}],)"
       R"("publication":{"status":"ACTIVE","duration":"P30D"},"sizeTable":{"id":"t1"},)"
       R"("afterSalesServices":{"returnPolicy":{"id":"aaaaaaaa-0000-4000-8000-000000000001"},)"
       R"("warranty":{"id":"aaaaaaaa-0000-4000-8000-000000000002"}}})",
       "none"},
      {"status changed: the whole publication",
       R"({"name":"Kubek","category":{"id":"257"},"parameters":[{"id":"11323","valuesIds":["11323_1"]}],)"
       R"("publication":{"status":"ENDED","duration":"P30D"},"sizeTable":{"id":"t1"},)"
       R"("afterSalesServices":{"returnPolicy":{"id":"aaaaaaaa-0000-4000-8000-000000000001"},)"
       R"("warranty":{"id":"aaaaaaaa-0000-4000-8000-000000000002"}}})",
       R"({"publication":{"duration":"P30D","status":"ENDED"}})"},
      {"parameters, size table and after-sales conditions cleared",
       R"({"name":"Kubek","category":{"id":"257"},"publication":{"status":"ACTIVE","duration":"P10D"}})",
       R"({"afterSalesServices":{},"parameters":[],"sizeTable":null})"},
      {"only the warranty cleared",
       R"({"name":"Kubek","category":{"id":"257"},"parameters":[{"id":"11323","valuesIds":["11323_1"]}],)"
       R"("publication":{"status":"ACTIVE","duration":"P10D"},"sizeTable":{"id":"t1"},)"
       R"("afterSalesServices":{"returnPolicy":{"id":"aaaaaaaa-0000-4000-8000-000000000001"}}})",
       R"({"afterSalesServices":{"returnPolicy":{"id":"aaaaaaaa-0000-4000-8000-000000000001"}}})"},
      {"a cleared publication is no change of status",
       R"({"name":"Kubek","category":{"id":"257"},"parameters":[{"id":"11323","valuesIds":["11323_1"]}],)"
       R"("sizeTable":{"id":"t1"},)"
       R"("afterSalesServices":{"returnPolicy":{"id":"aaaaaaaa-0000-4000-8000-000000000001"},)"
       R"("warranty":{"id":"aaaaaaaa-0000-4000-8000-000000000002"}}})",
       "none"},
      {"category cleared: refused",
       R"({"name":"Kubek duży","parameters":[{"id":"11323","valuesIds":["11323_1"]}],)"
       R"("publication":{"status":"ACTIVE","duration":"P10D"},"sizeTable":{"id":"t1"},)"
       R"("afterSalesServices":{"returnPolicy":{"id":"aaaaaaaa-0000-4000-8000-000000000001"},)"
       R"("warranty":{"id":"aaaaaaaa-0000-4000-8000-000000000002"}}})",
       R"(err_offer_field_not_clearable:{"field":"category"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto patch = diff_allegro_product_offer(patch_of(kStored), patch_of(c.edited));
    if (!patch) {
      EXPECT_EQ(patch.error().text(), c.patch);
      continue;
    }
    EXPECT_EQ(*patch ? json::to_value(**patch).dump() : std::string("none"), c.patch);
  }
}

TEST(AllegroOfferDiff, CreateBodyCarriesEveryMemberAndAlwaysAStock) {
  const auto body = allegro_offer_to_create_request(patch_of(
      R"({"name":"Kubek","category":{"id":"257"},"delivery":{"shippingRates":{"id":"r1"},"handlingTime":"PT24H"},)"
      R"("productSet":[{"product":{"id":"p-1"},"quantity":{"value":1}}],"sizeTable":null,)"
      R"("sellingMode":{"price":{"amount":"10.00","currency":"PLN"}},"images":["https://img/1.jpg"],)"
      R"("language":"pl-PL","external":{"id":"SKU-1"}})"));
  EXPECT_EQ(json::to_value(body).dump(),
            R"({"category":{"id":"257"},"delivery":{"handlingTime":"PT24H","shippingRates":{"id":"r1"}},)"
            R"("external":{"id":"SKU-1"},"images":["https://img/1.jpg"],"language":"pl-PL","name":"Kubek",)"
            R"("productSet":[{"product":{"id":"p-1"},"quantity":{"value":1}}],)"
            R"("sellingMode":{"price":{"amount":"10.00","currency":"PLN"}},"sizeTable":null,"stock":{}})");
  const auto with_stock =
      allegro_offer_to_create_request(patch_of(R"({"name":"Kubek","stock":{"available":-2,"unit":"PAIR"}})"));
  EXPECT_EQ(json::to_value(with_stock).dump(), R"({"name":"Kubek","stock":{"available":-2,"unit":"PAIR"}})");
}

// --- The form's summary -----------------------------------------------------

Json field(const std::string& path, Json control) {
  return {{"path", path},
          {"label", {{"kind", "raw"}, {"text", path}}},
          {"state", {{"status", "optional"}}},
          {"control", std::move(control)}};
}
Json text_control(const std::string& value) { return {{"kind", "text"}, {"value", value}}; }
Json number_control(Json value) { return {{"kind", "number"}, {"value", std::move(value)}}; }

Json schema_json(Json fields, std::optional<std::int64_t> offer_id = std::nullopt, std::int64_t account = 1) {
  return {{"offerId", offer_id ? Json(*offer_id) : Json()},
          {"accountId", account},
          {"channel", {{"platform", "allegro"}, {"account", "konto"}}},
          {"externalId", nullptr},
          {"jobId", nullptr},
          {"templateOfferId", nullptr},
          {"title", "Kubek"},
          {"sku", "SKU-1"},
          {"thumbnailUrl", nullptr},
          {"url", nullptr},
          {"status", "active"},
          {"price", {{"amountMinor", 1000}, {"currency", "PLN"}}},
          {"quantity", 5},
          {"vatRate", nullptr},
          {"assetsReady", true},
          {"hasImagesListed", nullptr},
          {"errorMessage", nullptr},
          {"sections", Json::array({{{"title", {{"kind", "raw"}, {"text", "Oferta"}}}, {"fields", std::move(fields)}}})}};
}
OfferEditorSchema schema_of(const Json& value) { return json::read<OfferEditorSchema>(value).value(); }

TEST(OfferEditorSummary, FieldsSetTitleSkuPriceAndQuantity) {
  struct Case {
    const char* name;
    Json fields;
    const char* expected;  // title|sku|amountMinor|quantity
  };
  const Case cases[] = {
      {"nothing", Json::array(), "Kubek|SKU-1|1000|5"},
      {"trimmed texts", Json::array({field("title", text_control("\u00a0 Kubek duży \t")), field("sku", text_control(" A-1 "))}),
       "Kubek duży|A-1|1000|5"},
      {"price rounded half away from zero", Json::array({field("price", number_control(19.999))}), "Kubek|SKU-1|2000|5"},
      {"price with a unit", Json::array({field("price", {{"kind", "numberUnit"}, {"value", 0.005}, {"unit", nullptr}, {"units", Json::array()}})}),
       "Kubek|SKU-1|1|5"},
      {"negative and absent prices keep the amount",
       Json::array({field("price", number_control(-1)), field("quantity", number_control(nullptr))}),
       "Kubek|SKU-1|1000|5"},
      {"quantity rounded", Json::array({field("quantity", number_control(2.5))}), "Kubek|SKU-1|1000|3"},
      {"a later field wins", Json::array({field("title", text_control("A")), field("title", text_control("B"))}),
       "B|SKU-1|1000|5"},
      {"another control kind is passed over",
       Json::array({field("title", number_control(3)), field("quantity", text_control("7"))}), "Kubek|SKU-1|1000|5"},
      // The page reads the amount back exactly up to 2^53 - 1 minor units.
      {"a price at what the page reads back", Json::array({field("price", number_control(90071992547409.91))}),
       "Kubek|SKU-1|9007199254740991|5"},
      {"a price past it", Json::array({field("price", number_control(90071992547409.92))}),
       "err_offer_price_required"},
      {"a huge price", Json::array({field("price", number_control(1e300))}), "err_offer_price_required"},
      // A stock level is held to the same bound.
      {"a quantity at what the page reads back", Json::array({field("quantity", number_control(9007199254740991.0))}),
       "Kubek|SKU-1|1000|9007199254740991"},
      {"a quantity past it", Json::array({field("quantity", number_control(9007199254740992.0))}),
       R"(err_offer_number_too_large:{"field":"quantity"})"},
      {"a huge quantity", Json::array({field("quantity", number_control(1e300))}),
       R"(err_offer_number_too_large:{"field":"quantity"})"},
  };
  auto derived = [](OfferEditorSchema schema) {
    auto done = derive_offer_summary_from_fields(schema);
    if (!done) return done.error().text();
    return fmt::format("{}|{}|{}|{}", schema.title, schema.sku, schema.price.amountMinor, schema.quantity);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(derived(schema_of(schema_json(c.fields))), c.expected);
  }
  // The schema's own amount, where no field sets it, is held to the same bound.
  auto form = schema_json(Json::array());
  form["price"]["amountMinor"] = 9007199254740991;
  EXPECT_EQ(derived(schema_of(form)), "Kubek|SKU-1|9007199254740991|5");
  form["price"]["amountMinor"] = 9007199254740992;
  EXPECT_EQ(derived(schema_of(form)), "err_offer_price_required");
  form["price"]["amountMinor"] = 1000;
  form["quantity"] = 9007199254740992;
  EXPECT_EQ(derived(schema_of(form)), R"(err_offer_number_too_large:{"field":"quantity"})");
}

TEST(OfferEditorSummary, RemotePriceAndQuantityReplaceOnlyWhatTheSellerLeftAsShown) {
  EditorOffer allegro_now;
  allegro_now.price_minor = 1250;
  allegro_now.currency = "PLN";
  allegro_now.quantity = 2;
  const EditorPriceAndQuantity shown{Money{1000, "PLN"}, 5};

  auto untouched = schema_of(schema_json(Json::array()));
  keep_remote_price_and_quantity(untouched, shown, allegro_now);
  EXPECT_EQ(untouched.price, (Money{1250, "PLN"}));
  EXPECT_EQ(untouched.quantity, 2);

  auto typed = schema_of(schema_json(Json::array()));
  typed.price.amountMinor = 1500;
  typed.quantity = 9;
  keep_remote_price_and_quantity(typed, shown, allegro_now);
  EXPECT_EQ(typed.price, (Money{1500, "PLN"}));
  EXPECT_EQ(typed.quantity, 9);
}

TEST(OfferEditorSummary, StoredDraftStaysADraftOnlyInDraftMode) {
  EditorOffer stored;
  stored.status = db::OfferStatus::Draft;
  stored.url = "https://allegro.example.test/oferta/1";
  stored.error_message = "stary błąd";
  stored.job_id = 4;
  stored.template_offer_id = 3;
  stored.assets_ready = false;
  stored.has_images_listed = true;

  auto draft = schema_of(schema_json(Json::array()));
  merge_stored_offer_into_schema(draft, stored, SaveMode::Draft);
  EXPECT_EQ(draft.status, db::OfferStatus::Draft);
  EXPECT_EQ(draft.url, stored.url);
  EXPECT_EQ(draft.errorMessage, stored.error_message);
  EXPECT_EQ(draft.jobId, 4);
  EXPECT_EQ(draft.templateOfferId, 3);
  EXPECT_FALSE(draft.assetsReady);
  EXPECT_EQ(draft.hasImagesListed, true);

  auto send = schema_of(schema_json(Json::array()));
  merge_stored_offer_into_schema(send, stored, SaveMode::Send);
  EXPECT_EQ(send.status, db::OfferStatus::Active);
  EXPECT_FALSE(send.url);
  EXPECT_EQ(send.jobId, 4);
}

// --- The save on a database against the fake Allegro ------------------------

class EditorSave : public vestrano::testing::VendorFixture {
 protected:
  EditorSave() {
    sign_in();
    allegro_account_ = store->add_account(7, server.add_integration(7, "allegro", "konto"), "allegro");
    db_ = *db::open_database_pool((dir_.path() / "vestrano.sqlite3").string());
    auto c = db::get_pooled_connection(db_);
    db::testing::exec(**c, "INSERT INTO vestrano_accounts (id) VALUES (7), (8);"
                           "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '7')");
    db::testing::exec(**c, fmt::format("INSERT INTO accounts (id, owner_id, integration_id, platform, account) "
                                       "VALUES ({0}, 7, {0}, 'allegro', 'konto'), (900, 7, 900, 'shoper', 'sklep'), "
                                       "(901, 8, 901, 'allegro', 'obcy')",
                                       allegro_account_));
  }

  OfferEditorSaveContext context() {
    OfferEditorSaveContext c;
    c.db = db_;
    c.runtime = &rt;
    c.clients.allegro = [this](std::int64_t id) -> Result<platforms::AllegroApiClient> {
      auto client = platforms::new_allegro_api_client(http_, *ctx, id, allegro.origin(), allegro.origin(),
                                                      "https://docs.example.test/allegro");
      client.clock = &clock_;
      return client;
    };
    c.allegro_offer_site = "https://allegro.example.test";
    c.start_photo_release = [this](std::int64_t) { ++release_passes_; };
    return c;
  }
  Result<std::int64_t> save(const Json& schema, SaveMode mode) {
    const auto c = context();
    return run(save_offer_from_editor(c, 7, schema_of(schema), mode, std::nullopt));
  }
  // An offer on Allegro and its local row (without details); the local id.
  std::int64_t add_allegro_offer(const std::string& id, Json extra = Json::object()) {
    Json offer = {{"id", id},
                  {"name", "Kubek"},
                  {"category", {{"id", "257"}}},
                  {"external", {{"id", "SKU-1"}}},
                  {"sellingMode", {{"format", "BUY_NOW"}, {"price", {{"amount", "10.00"}, {"currency", "PLN"}}}}},
                  {"stock", {{"available", 5}, {"unit", "UNIT"}}},
                  {"publication", {{"status", "ACTIVE"}}}};
    offer.update(extra);
    allegro.add_product_offer(offer);
    db::offers::SyncedOffer local;
    local.external_id = id;
    local.title = "Kubek";
    local.sku = "SKU-1";
    local.price_minor = 1000;
    local.quantity = 5;
    auto c = db::get_pooled_connection(db_);
    EXPECT_TRUE(db::offers::save_synced_offers(**c, 7, allegro_account_, {local}).has_value());
    return db::testing::scalar(**c, fmt::format("SELECT id FROM offers WHERE external_id = '{}'", id));
  }
  // The form the editor's load builds for a listed offer: the stored row with
  // Allegro's live offer folded in, through the form builder.
  Json loaded_form(std::int64_t id) {
    auto stored = [&] {
      auto c = db::get_pooled_connection(db_);
      return db::offers::load_offer_for_editor(**c, 7, id);
    }();
    EXPECT_TRUE(stored && *stored);
    EditorOffer offer = **stored;
    auto client = *context().clients.allegro(allegro_account_);
    auto live = run(platforms::get_allegro_product_offer(client, *offer.external_id));
    EXPECT_TRUE(live);
    EXPECT_TRUE(platforms::apply_allegro_product_offer(offer, *live, "https://allegro.example.test"));
    const auto lookups = run(platforms::load_allegro_offer_editor_data(client, std::nullopt));
    auto form = build_allegro_offer_editor_schema(offer, std::nullopt, {}, {}, std::nullopt, lookups);
    EXPECT_TRUE(form) << form.error().full_text();
    return json::to_value(*form);
  }
  std::int64_t number(const std::string& sql) {
    auto c = db::get_pooled_connection(db_);
    return db::testing::scalar(**c, sql);
  }
  std::string text(const std::string& sql) {
    auto c = db::get_pooled_connection(db_);
    return db::testing::text_scalar(**c, sql);
  }
  void exec(const std::string& sql) {
    auto c = db::get_pooled_connection(db_);
    db::testing::exec(**c, sql);
  }
  // "status|external id|title|price|quantity|error" of one offer.
  std::string row(std::int64_t id) {
    return text(fmt::format(
        "SELECT coalesce(status, '-') || '|' || coalesce(external_id, '-') || '|' || title || '|' || price_minor || "
        "'|' || quantity || '|' || coalesce(error_message, '-') FROM offers WHERE id = {}",
        id));
  }
  std::vector<Json> bodies(const std::string& method_path) {
    std::vector<Json> out;
    for (const auto& r : allegro.requests())
      if (r.method + " " + r.path() == method_path) out.push_back(Json::parse(r.body));
    return out;
  }

  db::testing::CapturedLines lines_;
  fakes::FakeClock clock_;
  std::shared_ptr<http::HttpClient> http_ = http::make_curl_client({});
  fakes::FakeAllegroServer allegro;
  std::int64_t allegro_account_ = 0;
  std::atomic<int> release_passes_{0};
  db::testing::TempDir dir_;
  db::Db db_;
};

TEST_F(EditorSave, DraftOfANewOfferIsInsertedWithoutAnyRequest) {
  auto id = save(schema_json(Json::array({field("title", text_control(" Kubek nowy "))}), std::nullopt,
                             allegro_account_),
                 SaveMode::Draft);
  ASSERT_TRUE(id) << id.error().full_text();
  EXPECT_EQ(row(*id), "active|-|Kubek nowy|1000|5|-");
  EXPECT_EQ(text(fmt::format("SELECT json_extract(data, '$.name') FROM offer_details WHERE offer_id = {}", *id)),
            "Kubek nowy");
  EXPECT_TRUE(allegro.requests().empty());
  EXPECT_EQ(release_passes_, 1);
}

TEST_F(EditorSave, CopyGivesASecondLocalDraftWithoutTheListing) {
  const auto original = add_allegro_offer("A1");
  exec(fmt::format("UPDATE offers SET url = 'https://allegro.example.test/oferta/A1' WHERE id = {}", original));
  auto copy = save(schema_json(Json::array({field("price", number_control(15.5))}), original, allegro_account_),
                   SaveMode::Copy);
  ASSERT_TRUE(copy) << copy.error().full_text();
  EXPECT_NE(*copy, original);
  EXPECT_EQ(row(*copy), "draft|-|Kubek|1550|5|-");
  EXPECT_EQ(number(fmt::format("SELECT url IS NULL AND job_id IS NULL AND account_id = {} FROM offers WHERE id = {}",
                               allegro_account_, *copy)),
            1);
  EXPECT_EQ(row(original), "active|A1|Kubek|1000|5|-");
  EXPECT_TRUE(allegro.requests().empty());
}

TEST_F(EditorSave, RefusalsStoreNothing) {
  const auto others = [&] {
    exec("INSERT INTO offers (owner_id, account_id, title, sku, status, price_minor, quantity) "
         "VALUES (8, 901, 'Cudzy', 'X', 'draft', 100, 1)");
    return number("SELECT max(id) FROM offers");
  }();
  const auto before = number("SELECT count(*) FROM offers");
  struct Case {
    const char* name;
    Json schema;
    SaveMode mode;
    std::string message;
  };
  const Case cases[] = {
      {"unknown offer", schema_json(Json::array(), 987654, allegro_account_), SaveMode::Draft,
       "Oferta 987654 nie istnieje"},
      {"another owner's offer", schema_json(Json::array(), others, allegro_account_), SaveMode::Send,
       fmt::format("Oferta {} nie istnieje", others)},
      {"a platform without an editor", schema_json(Json::array(), std::nullopt, 900), SaveMode::Send,
       "err_not_available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto saved = save(c.schema, c.mode);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text(), c.message);
  }
  EXPECT_EQ(number("SELECT count(*) FROM offers"), before);
  EXPECT_TRUE(allegro.requests().empty());
}

TEST_F(EditorSave, SendChangesOnlyWhatTheFormChangedAndTakesAllegrosCurrentPrice) {
  const auto id = add_allegro_offer("A1");
  // Allegro's price and stock moved on since the editor was opened.
  allegro.add_product_offer([&] {
    Json offer = allegro.product_offer("A1");
    offer["sellingMode"]["price"]["amount"] = "12.50";
    offer["stock"]["available"] = 3;
    return offer;
  }());
  auto sent = save(schema_json(Json::array({field("title", text_control("Kubek duży"))}), id, allegro_account_),
                   SaveMode::Send);
  ASSERT_TRUE(sent) << sent.error().full_text();
  EXPECT_EQ(bodies("PATCH /sale/product-offers/A1"), std::vector<Json>{Json::parse(R"({"name":"Kubek duży"})")});
  EXPECT_EQ(row(id), "active|A1|Kubek duży|1250|3|-");

  // Saved again unchanged: no PATCH at all.
  auto again = save(schema_json(Json::array({field("title", text_control("Kubek duży"))}), id, allegro_account_),
                    SaveMode::Send);
  ASSERT_TRUE(again) << again.error().full_text();
  EXPECT_EQ(allegro.count("PATCH /sale/product-offers/A1"), 1);
}

TEST_F(EditorSave, ClearedParametersReachAllegroAndAClearedCategoryIsRefused) {
  const auto id = add_allegro_offer(
      "A1", {{"parameters", Json::array({{{"id", "11323"}, {"valuesIds", Json::array({"11323_1"})}}})}});
  const Json none_selected = {{"kind", "multiSelect"}, {"values", Json::array()}, {"options", Json::array()}};
  auto sent = save(schema_json(Json::array({field("parameters.11323", none_selected)}), id, allegro_account_),
                   SaveMode::Send);
  ASSERT_TRUE(sent) << sent.error().full_text();
  EXPECT_EQ(bodies("PATCH /sale/product-offers/A1"), std::vector<Json>{Json::parse(R"({"parameters":[]})")});
  EXPECT_EQ(allegro.product_offer("A1")["parameters"], Json::array());

  const Json no_category = {{"kind", "tree"}, {"value", nullptr}, {"nodes", Json::array()}};
  auto refused = save(schema_json(Json::array({field("category.id", no_category), field("title", text_control("Inny"))}),
                                  id, allegro_account_),
                      SaveMode::Send);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), R"(err_offer_field_not_clearable:{"field":"category"})");
  EXPECT_EQ(allegro.count("PATCH /sale/product-offers/A1"), 1);
  EXPECT_EQ(row(id), "active|A1|Kubek|1000|5|-");
}

TEST_F(EditorSave, AClearedWarrantyGoesAtAllegroWhileTheOtherConditionsStay) {
  const Json kept = {{"returnPolicy", {{"id", "aaaaaaaa-0000-4000-8000-000000000001"}}},
                     {"impliedWarranty", {{"id", "aaaaaaaa-0000-4000-8000-000000000003"}}}};
  Json with_warranty = kept;
  with_warranty["warranty"] = {{"id", "aaaaaaaa-0000-4000-8000-000000000002"}};
  const auto id = add_allegro_offer("A1", {{"afterSalesServices", with_warranty}});
  const Json no_warranty = {{"kind", "select"}, {"value", nullptr}, {"options", Json::array()}};
  auto sent = save(schema_json(Json::array({field("afterSalesServices.warranty.id", no_warranty)}), id,
                               allegro_account_),
                   SaveMode::Send);
  ASSERT_TRUE(sent) << sent.error().full_text();
  // Allegro replaces the member as a whole: sent without the warranty, it
  // keeps the other two conditions and drops the warranty.
  const std::vector<Json> patches = {Json{{"afterSalesServices", kept}}};
  EXPECT_EQ(bodies("PATCH /sale/product-offers/A1"), patches);
  EXPECT_EQ(allegro.product_offer("A1")["afterSalesServices"], kept);
  EXPECT_EQ(number(fmt::format("SELECT json_extract(data, '$.afterSalesServices.warranty') IS NULL "
                               "FROM offer_details WHERE offer_id = {}",
                               id)),
            1);
}

TEST_F(EditorSave, AStatusTheSellerChoseReachesAllegrosPublication) {
  struct Case {
    const char* name;
    const char* at_allegro;  // the publication status before the save
    const char* shown;       // the status the editor showed
    const char* saved;       // the status saved
    const char* outcome;     // Allegro's status after, or the save's failure
    std::vector<Json> patches;
  };
  const Case cases[] = {
      {"on-hold ends an offer that sells", "ACTIVE", "active", "on-hold", "ENDED",
       {Json::parse(R"({"publication":{"status":"ENDED"}})")}},
      {"on-hold ends an offer being activated", "ACTIVATING", "draft", "on-hold", "ENDED",
       {Json::parse(R"({"publication":{"status":"ENDED"}})")}},
      {"a draft cannot be sent for an offer that sells", "ACTIVE", "active", "draft",
       "err_allegro_offer_cannot_become_draft", {}},
      {"on-hold left as shown changes nothing", "ACTIVATING", "on-hold", "on-hold", "ACTIVATING", {}},
      {"an ended offer needs nothing sent", "ENDED", "ended", "on-hold", "ENDED", {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string offer = fmt::format("S{}", ++n);
    const auto id = add_allegro_offer(offer, {{"publication", {{"status", c.at_allegro}}}});
    Json schema = schema_json(Json::array(), id, allegro_account_);
    schema["shownStatus"] = c.shown;
    schema["status"] = c.saved;
    auto saved = save(schema, SaveMode::Send);
    if (std::string(c.outcome).starts_with("err_")) {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().text(), c.outcome);
      EXPECT_EQ(allegro.product_offer(offer)["publication"]["status"], c.at_allegro);
    } else {
      ASSERT_TRUE(saved) << saved.error().full_text();
      EXPECT_EQ(allegro.product_offer(offer)["publication"]["status"], c.outcome);
    }
    EXPECT_EQ(bodies("PATCH /sale/product-offers/" + offer), c.patches);
  }
  // The ended offer reads back as ended, not as the pause the seller meant.
  EXPECT_EQ(text("SELECT status FROM offers WHERE external_id = 'S1'"), "ended");
}

// The form as the load builds it from the live offer, sent back with one
// change: the status is compared with the one the editor showed, never with
// the stored row the load leaves as it was.
TEST_F(EditorSave, AStatusLeftAsTheLoadShowedItNeverEndsTheOffer) {
  struct Case {
    const char* name;
    const char* at_allegro;  // the publication status at the load and at the save
    const char* stored;      // the local row's status
    const char* path;        // the field changed, or "status" for the form's status
    Json value;
    bool shown_sent;  // false: a page that does not send the shown status back
    std::vector<Json> patches;
    const char* after;  // Allegro's status after the save
  };
  // The fake's offers have no description or pictures, which the form sends
  // back empty beside the change.
  const auto sent = [](const char* change) {
    Json body = Json::parse(change);
    body["description"] = {{"sections", Json::array()}};
    body["images"] = Json::array();
    return body;
  };
  const Json new_price = sent(R"({"sellingMode":{"format":"BUY_NOW","price":{"amount":"12.50","currency":"PLN"}}})");
  const Case cases[] = {
      {"a price change leaves an offer being activated as it is", "ACTIVATING", "draft", "price", 12.5, true,
       {new_price}, "ACTIVATING"},
      {"a title change leaves a selling offer as it is", "ACTIVE", "on-hold", "title", "Kubek duży", true,
       {sent(R"({"name":"Kubek duży"})")}, "ACTIVE"},
      {"a status chosen apart from the shown one ends the offer", "ACTIVE", "active", "status", "on-hold", true,
       {sent(R"({"publication":{"status":"ENDED"}})")}, "ENDED"},
      {"a form without the shown status changes no status", "ACTIVATING", "draft", "price", 12.5, false,
       {new_price}, "ACTIVATING"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string offer = fmt::format("L{}", ++n);
    const auto id = add_allegro_offer(offer, {{"publication", {{"status", c.at_allegro}}}});
    exec(fmt::format("UPDATE offers SET status = '{}' WHERE id = {}", c.stored, id));
    Json form = loaded_form(id);
    if (std::string(c.path) == "status") {
      form["status"] = c.value;
    } else {
      int changed = 0;
      for (auto& section : form["sections"])
        for (auto& f : section["fields"])
          if (f["path"] == c.path) f["control"]["value"] = c.value, ++changed;
      ASSERT_EQ(changed, 1) << form.dump();
    }
    if (!c.shown_sent) form.erase("shownStatus");
    auto saved = save(form, SaveMode::Send);
    ASSERT_TRUE(saved) << saved.error().full_text();
    EXPECT_EQ(bodies("PATCH /sale/product-offers/" + offer), c.patches);
    EXPECT_EQ(allegro.product_offer(offer)["publication"]["status"], c.after);
  }
}

TEST_F(EditorSave, CreateStillProcessingIsStoredWithItsIdAndAnUpdateStillProcessingFails) {
  allegro.set_offer_operation_polls(1000);
  auto created = save(schema_json(Json::array(), std::nullopt, allegro_account_), SaveMode::Send);
  ASSERT_TRUE(created) << created.error().full_text();
  const auto ids = allegro.product_offer_ids();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(row(*created), fmt::format("active|{}|Kubek|1000|5|err_offer_write_pending", ids[0]));
  EXPECT_EQ(number("SELECT count(*) FROM offers"), 1);

  const auto listed = add_allegro_offer("A1");
  auto update = save(schema_json(Json::array({field("title", text_control("Kubek duży"))}), listed, allegro_account_),
                     SaveMode::Send);
  ASSERT_FALSE(update);
  EXPECT_EQ(update.error().text(), "err_offer_write_pending");
  EXPECT_EQ(row(listed), "active|A1|Kubek|1000|5|-");
}

TEST_F(EditorSave, RejectedPatchIsReportedWithWhatWasSent) {
  const auto id = add_allegro_offer("A1");
  allegro.script("PATCH /sale/product-offers/A1",
                 {fakes::FakeResponse::json(422, R"({"errors":[{"code":"X","message":"Zła nazwa"}]})")});
  lines_.take();
  auto sent = save(schema_json(Json::array({field("title", text_control("Zła"))}), id, allegro_account_),
                   SaveMode::Send);
  ASSERT_FALSE(sent);
  const auto lines = lines_.take();
  const auto report = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("[allegro] PATCH oferty A1 odrzucony: ");
  });
  ASSERT_NE(report, lines.end()) << ::testing::PrintToString(lines);
  ASSERT_NE(report + 1, lines.end());
  EXPECT_EQ(*(report + 1), R"([allegro]   wysłane: {"name":"Zła"})");
  EXPECT_EQ(row(id), "active|A1|Kubek|1000|5|-");
}

TEST_F(EditorSave, CreateRepeatedAfterALocalFailureChangesTheSameListing) {
  // A stored draft; its first send is accepted by Allegro, then the local store fails.
  auto draft = save(schema_json(Json::array(), std::nullopt, allegro_account_), SaveMode::Draft);
  ASSERT_TRUE(draft);
  allegro.set_offer_operation_polls(1);
  exec("CREATE TRIGGER fail_store BEFORE UPDATE OF title ON offers WHEN new.external_id IS NOT NULL "
       "BEGIN SELECT RAISE(ABORT, 'dysk pełny'); END");
  auto first = save(schema_json(Json::array(), *draft, allegro_account_), SaveMode::Send);
  ASSERT_FALSE(first);
  ASSERT_EQ(allegro.product_offer_ids().size(), 1u);
  const std::string listing = allegro.product_offer_ids()[0];
  // Allegro's id was kept the moment Allegro named it.
  EXPECT_EQ(row(*draft), fmt::format("active|{}|Kubek|1000|5|-", listing));

  exec("DROP TRIGGER fail_store");
  auto repeated = save(schema_json(Json::array({field("title", text_control("Kubek 2"))}), *draft, allegro_account_),
                       SaveMode::Send);
  ASSERT_TRUE(repeated) << repeated.error().full_text();
  EXPECT_EQ(allegro.count("POST /sale/product-offers"), 1);
  EXPECT_EQ(allegro.product_offer_ids(), std::vector<std::string>{listing});
  EXPECT_EQ(allegro.product_offer(listing)["name"], "Kubek 2");
  EXPECT_EQ(row(*draft), fmt::format("active|{}|Kubek 2|1000|5|-", listing));
}

TEST_F(EditorSave, NewOfferSentIsOneRowAndStaysADraftWhenAllegroRefusesIt) {
  auto sent = save(schema_json(Json::array(), std::nullopt, allegro_account_), SaveMode::Send);
  ASSERT_TRUE(sent) << sent.error().full_text();
  EXPECT_EQ(number("SELECT count(*) FROM offers"), 1);
  EXPECT_EQ(row(*sent), fmt::format("active|{}|Kubek|1000|5|-", allegro.product_offer_ids().at(0)));
  const auto posted = bodies("POST /sale/product-offers");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].dump(),
            R"({"external":{"id":"SKU-1"},"name":"Kubek","publication":{"status":"ACTIVE"},)"
            R"("sellingMode":{"price":{"amount":"10.00","currency":"PLN"}},"stock":{"available":5}})");

  allegro.script("POST /sale/product-offers",
                 {fakes::FakeResponse::json(422, R"({"errors":[{"code":"X","message":"Brak kategorii"}]})")});
  auto refused = save(schema_json(Json::array({field("title", text_control("Odrzucony"))}), std::nullopt,
                                  allegro_account_),
                      SaveMode::Send);
  ASSERT_FALSE(refused);
  EXPECT_EQ(number("SELECT count(*) FROM offers WHERE title = 'Odrzucony' AND status = 'draft' "
                   "AND external_id IS NULL"),
            1);
}

TEST_F(EditorSave, SendingAJobsLastDraftListsItAndClosesTheJob) {
  exec("INSERT INTO multi_listing_jobs (id, owner_id, status, total) VALUES (31, 7, 'pending', 1)");
  exec(fmt::format("INSERT INTO offers (id, owner_id, account_id, job_id, title, sku, price_minor, quantity) "
                   "VALUES (40, 7, {0}, 31, 'Baza', 'B', 1000, 1);"
                   "INSERT INTO offers (id, owner_id, account_id, job_id, template_offer_id, title, sku, status, "
                   "price_minor, quantity, assets_ready) VALUES (41, 7, {0}, 31, 40, 'Kubek', 'SKU-1', 'draft', 1000, "
                   "5, 0)",
                   allegro_account_));
  auto images = dir_.path() / "offer-images";
  std::filesystem::create_directories(images / "40");
  std::ofstream(images / "40" / "a.jpg") << "x";
  const auto c = context();
  auto schema = schema_of(schema_json(Json::array(), 41, allegro_account_));
  auto sent = run(save_offer_from_editor(c, 7, schema, SaveMode::Send, images));
  ASSERT_TRUE(sent) << sent.error().full_text();
  EXPECT_EQ(number("SELECT job_id IS NULL AND template_offer_id IS NULL AND assets_ready = 1 FROM offers WHERE id = 41"),
            1);
  EXPECT_EQ(number("SELECT count(*) FROM job_listings WHERE job_id = 31 AND offer_id = 41 AND was_listed = 1"), 1);
  EXPECT_EQ(text("SELECT status || '|' || done FROM multi_listing_jobs WHERE id = 31"), "done|1");
  EXPECT_FALSE(std::filesystem::exists(images / "40"));
}

TEST_F(EditorSave, JobPhotosReleaseWithoutAConnectionIsReportedNotFailed) {
  auto images = dir_.path() / "offer-images";
  std::filesystem::create_directories(images / "40");
  auto starved = std::make_shared<db::PoolState>();
  starved->wait_limit = std::chrono::milliseconds(10);
  lines_.take();
  release_closed_job_photos(starved, 7, images, {40});
  EXPECT_FALSE(std::filesystem::exists(images / "40"));
  const auto lines = lines_.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[storage] kolejkowanie zwolnień (katalogi joba): ")) << lines[0];
}

}  // namespace
}  // namespace vestrano::offers

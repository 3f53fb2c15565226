// The offer editor's three save commands over the real transport, against
// the fake vendor server and the fake Allegro: a draft and a copy stored
// locally, a send that creates the offer through Allegro's 202 operation and
// a later send that changes only what the form changed, the failures as the
// front end sees them, a price or a whole number past what the page reads
// back (also on Erli and InPost Merchant accounts, against their fakes), a
// cleared field that reaches Allegro, and a create repeated after the local
// store failed that changes the same listing.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr std::int32_t kOwner = 7;

Json editor_field(const std::string& path, Json control) {
  return {{"path", path},
          {"label", {{"kind", "raw"}, {"text", path}}},
          {"state", {{"status", "optional"}}},
          {"control", std::move(control)}};
}
Json text_field(const std::string& path, const std::string& value) {
  return editor_field(path, {{"kind", "text"}, {"value", value}});
}
Json price_field(Json value) {
  return editor_field("price", {{"kind", "numberUnit"}, {"value", std::move(value)}, {"unit", "PLN"},
                                {"units", Json::array()}});
}

class OfferEditorSaveCommands : public ::testing::Test {
 protected:
  OfferEditorSaveCommands() {
    use_fake_vendor(env, vendor, kOwner);
    env.set("VESTRANO_ALLEGRO_API_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_OFFER_SITE_URL", "https://allegro.example.test");
    env.set("VESTRANO_ERLI_API_URL", erli.origin());
    env.set("VESTRANO_ERLI_WEB_URL", "https://erli.example.test");
    env.set("VESTRANO_INPOST_MERCHANT_URL", merchant.origin());
    app = std::make_unique<TestApp>();
    client = app->client();
    save_vendor_session(*app, vendor, kOwner);
    const auto integration = vendor.add_integration(kOwner, "allegro", "konto");
    exec(fmt::format("INSERT INTO accounts (owner_id, integration_id, platform, account) "
                     "VALUES ({}, {}, 'allegro', 'konto')",
                     kOwner, integration));
    account = number("SELECT id FROM accounts WHERE platform = 'allegro'");
  }

  Json schema(Json fields, std::optional<std::int64_t> offer_id = std::nullopt) {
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
            {"price", {{"amountMinor", 2500}, {"currency", "PLN"}}},
            {"quantity", 4},
            {"vatRate", nullptr},
            {"assetsReady", true},
            {"hasImagesListed", nullptr},
            {"errorMessage", nullptr},
            {"sections", Json::array({{{"title", {{"kind", "raw"}, {"text", "Oferta"}}}, {"fields", std::move(fields)}}})}};
  }
  Client::Answer save(const std::string& command, const Json& form) {
    return client->invoke(command, {{"schema", form}}, 90s);
  }

  db::Db pool() { return app->shell().state().try_get<db::PoolState>(); }
  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    ASSERT_TRUE(conn);
    auto done = (*conn)->execute_batch(sql);
    ASSERT_TRUE(done) << done.error().full_text() << "\n" << sql;
  }
  std::int64_t number(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_one_row(**conn, sql, {}, [](const db::Row& row) { return row.column_i64(0); }).value();
  }
  // A connected account "konto" of the platform; its id.
  std::int64_t add_account(const std::string& platform) {
    const auto integration = vendor.add_integration(kOwner, platform, "konto");
    exec(fmt::format("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES ({}, {}, '{}', 'konto')",
                     kOwner, integration, platform));
    return number(fmt::format("SELECT id FROM accounts WHERE platform = '{}'", platform));
  }
  // The local row of Allegro's offer A1 at 25 zł, 4 in stock; its id.
  std::int64_t add_listed_offer() {
    exec(fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity) "
                     "VALUES ({}, {}, 'A1', 'Kubek', 'SKU-1', 'active', 2500, 4)",
                     kOwner, account));
    return number("SELECT id FROM offers WHERE external_id = 'A1'");
  }
  // "status|external id|title|price|quantity|error" of one offer.
  std::string row(std::int64_t id) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_one_row(**conn,
                             "SELECT coalesce(status, '-') || '|' || coalesce(external_id, '-') || '|' || title || "
                             "'|' || price_minor || '|' || quantity || '|' || coalesce(error_message, '-') "
                             "FROM offers WHERE id = ?1",
                             {id}, [](const db::Row& r) { return r.column_text(0); })
        .value();
  }
  std::vector<Json> bodies(const std::string& method_path) {
    std::vector<Json> out;
    for (const auto& r : allegro.requests())
      if (r.method + " " + r.path() == method_path) out.push_back(Json::parse(r.body));
    return out;
  }

  EnvOverride env;
  fakes::FakeVendorServer vendor;
  fakes::FakeAllegroServer allegro;
  fakes::FakeErliServer erli;
  fakes::FakeInpostMerchantServer merchant;
  std::unique_ptr<TestApp> app;
  std::unique_ptr<Client> client;
  std::int64_t account = 0;
};

TEST_F(OfferEditorSaveCommands, DraftCopyThenSendCreatesThroughTheOperationAndChangesOnlyTheName) {
  auto draft = save("offers_save_draft", schema(Json::array({text_field("title", "  Kubek  ")})));
  ASSERT_TRUE(draft.ok) << draft.value;
  EXPECT_TRUE(draft.value.is_null());
  const auto original = number("SELECT max(id) FROM offers");
  EXPECT_EQ(row(original), "active|-|Kubek|2500|4|-");

  auto copy = save("offer_editor_save_copy", schema(Json::array(), original));
  ASSERT_TRUE(copy.ok) << copy.value;
  ASSERT_TRUE(copy.value.is_number_integer());
  const auto copied = copy.value.get<std::int64_t>();
  EXPECT_NE(copied, original);
  EXPECT_EQ(row(copied), "draft|-|Kubek|2500|4|-");
  auto second = save("offer_editor_save_copy", schema(Json::array(), original));
  ASSERT_TRUE(second.ok) << second.value;
  EXPECT_NE(second.value.get<std::int64_t>(), copied);
  EXPECT_TRUE(allegro.requests().empty());

  // The create is answered 202; its operation is followed to its end.
  allegro.set_offer_operation_polls(2);
  auto sent = save("offers_save_and_send", schema(Json::array(), original));
  ASSERT_TRUE(sent.ok) << sent.value;
  EXPECT_TRUE(sent.value.is_null());
  ASSERT_EQ(allegro.product_offer_ids().size(), 1u);
  const std::string listing = allegro.product_offer_ids()[0];
  EXPECT_EQ(row(original), fmt::format("active|{}|Kubek|2500|4|-", listing));
  EXPECT_EQ(number(fmt::format("SELECT url = 'https://allegro.example.test/oferta/{}' FROM offers WHERE id = {}",
                               listing, original)),
            1);
  EXPECT_EQ(allegro.count(fmt::format("GET /sale/product-offers/{}", listing)), 1);

  allegro.set_offer_operation_polls(0);
  auto edited = save("offers_save_and_send", schema(Json::array({text_field("title", "Kubek duży")}), original));
  ASSERT_TRUE(edited.ok) << edited.value;
  EXPECT_EQ(bodies(fmt::format("PATCH /sale/product-offers/{}", listing)),
            std::vector<Json>{Json::parse(R"({"name":"Kubek duży"})")});
  EXPECT_EQ(allegro.product_offer(listing)["name"], "Kubek duży");
  EXPECT_EQ(row(original), fmt::format("active|{}|Kubek duży|2500|4|-", listing));
}

TEST_F(OfferEditorSaveCommands, FailuresReachTheFrontEndAsTheirTexts) {
  auto unknown = save("offers_save_draft", schema(Json::array(), 987654));
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, "err_local_database");

  allegro.add_product_offer({{"id", "A1"},
                             {"name", "Kubek"},
                             {"category", {{"id", "257"}}},
                             {"sellingMode", {{"price", {{"amount", "25.00"}, {"currency", "PLN"}}}}},
                             {"stock", {{"available", 4}}}});
  const auto listed = add_listed_offer();
  const Json no_category = {{"kind", "tree"}, {"value", nullptr}, {"nodes", Json::array()}};
  auto cleared = save("offers_save_and_send", schema(Json::array({editor_field("category.id", no_category)}), listed));
  EXPECT_FALSE(cleared.ok);
  EXPECT_EQ(cleared.value, R"(err_offer_field_not_clearable:{"field":"category"})");
  EXPECT_EQ(allegro.count("PATCH /sale/product-offers/A1"), 0);

  app->sign_in_owner("");
  for (const char* command : {"offers_save_draft", "offers_save_and_send", "offer_editor_save_copy"}) {
    SCOPED_TRACE(command);
    auto refused = save(command, schema(Json::array(), listed));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "err_server_unauthorized");
  }
}

// A send that would list a new offer for nothing is refused before a row is
// kept or Allegro hears of it, whether the 0 comes from the form's price field
// or from the schema alone; a draft may still be kept at 0, and a grosz sends.
TEST_F(OfferEditorSaveCommands, ANewOfferPricedAtZeroIsRefusedBeforeAnythingIsKeptOrSent) {
  struct Case {
    std::string name;
    Json fields;
    std::int64_t schema_price;
  };
  const std::vector<Case> cases = {
      {"a price field of 0", Json::array({price_field(0)}), 2500},
      {"a price field below a grosz", Json::array({price_field(0.004)}), 2500},
      {"no price field, a schema price of 0", Json::array(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = schema(c.fields);
    form["price"]["amountMinor"] = c.schema_price;
    auto refused = save("offers_save_and_send", form);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "err_offer_price_required");
  }
  EXPECT_EQ(number("SELECT count(*) FROM offers"), 0);

  auto draft = save("offers_save_draft", schema(Json::array({price_field(0)})));
  ASSERT_TRUE(draft.ok) << draft.value;
  const auto kept = number("SELECT max(id) FROM offers");
  EXPECT_EQ(row(kept), "active|-|Kubek|0|4|-");
  // The kept draft, opened again and sent as loaded.
  auto reopened = schema(Json::array({price_field(0)}), kept);
  reopened["price"]["amountMinor"] = 0;
  auto unsent = save("offers_save_and_send", reopened);
  EXPECT_EQ(unsent.value, "err_offer_price_required");
  EXPECT_EQ(row(kept), "active|-|Kubek|0|4|-");
  EXPECT_TRUE(allegro.requests().empty());

  reopened["sections"][0]["fields"] = Json::array({price_field(0.01)});
  auto sent = save("offers_save_and_send", reopened);
  ASSERT_TRUE(sent.ok) << sent.value;
  ASSERT_EQ(bodies("POST /sale/product-offers").size(), 1u);
  EXPECT_EQ(bodies("POST /sale/product-offers")[0]["sellingMode"]["price"]["amount"], "0.01");
}

// The page reads a price back exactly up to 2^53 - 1 minor units: a price
// past that is refused as a bad price by every save, before a row is kept or
// changed or Allegro hears of it; a price at it is kept.
TEST_F(OfferEditorSaveCommands, APricePastWhatThePageReadsBackIsRefusedByEverySave) {
  allegro.add_product_offer({{"id", "A1"},
                             {"name", "Kubek"},
                             {"sellingMode", {{"price", {{"amount", "25.00"}, {"currency", "PLN"}}}}},
                             {"stock", {{"available", 4}}}});
  const auto listed = add_listed_offer();
  const auto before = row(listed);
  // 90071992547409.92 is 2^53 minor units once rounded; 1e20 lies past the 64-bit range.
  for (const Json& price : {Json(90071992547409.92), Json(1e20)}) {
    for (const char* command : {"offers_save_draft", "offers_save_and_send", "offer_editor_save_copy"}) {
      for (const auto& offer : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{listed}}) {
        SCOPED_TRACE(fmt::format("{} {} {}", command, price.dump(), offer ? "listed" : "new"));
        auto refused = save(command, schema(Json::array({price_field(price)}), offer));
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.value, "err_offer_price_required");
      }
    }
  }
  EXPECT_EQ(number("SELECT count(*) FROM offers"), 1);
  EXPECT_EQ(row(listed), before);
  EXPECT_TRUE(allegro.requests().empty());

  auto at_bound = save("offers_save_draft", schema(Json::array({price_field(90071992547409.91)})));
  ASSERT_TRUE(at_bound.ok) << at_bound.value;
  EXPECT_EQ(row(number("SELECT max(id) FROM offers")), "active|-|Kubek|9007199254740991|4|-");
}

// The page reads a whole number back exactly up to 2^53 - 1: a stock level,
// Erli's dispatch time or an InPost Merchant day count or measure past that is
// refused by every save, naming the field, before a row is kept or changed or
// a marketplace hears of it; one at it is kept.
TEST_F(OfferEditorSaveCommands, AWholeNumberPastWhatThePageReadsBackIsRefusedByEverySave) {
  const auto erli_account = add_account("erli");
  const auto merchant_account = add_account("inpost_merchant");
  struct Case {
    std::string name;
    std::int64_t account;
    std::string path;
    std::string refused;  // the field the refusal names
    // Where a draft at 2^53 - 1 keeps it: "quantity" for the row's column, a
    // pointer into the stored details, or nothing (Allegro holds a stock to
    // its own smaller bound).
    std::optional<std::string> kept;
  };
  const std::vector<Case> cases = {
      {"allegro stock", account, "quantity", "quantity", std::nullopt},
      {"erli stock", erli_account, "quantity", "quantity", "quantity"},
      {"erli dispatch time", erli_account, "dispatchTime.period", "dispatchTime", "/dispatchTime/period"},
      {"inpost merchant stock", merchant_account, "quantity", "quantity", "quantity"},
      {"inpost merchant days to ship", merchant_account, "shippingTime.daysToShip", "daysToShip",
       "/offer/shippingTime/daysToShip"},
      {"inpost merchant length", merchant_account, "dimension.length", "length", "/offer/product/dimension/length"},
  };
  auto form = [&](const Case& c, double value, std::optional<std::int64_t> offer) {
    Json f = schema(Json::array({editor_field(c.path, {{"kind", "number"}, {"value", value}})}), offer);
    f["accountId"] = c.account;
    return f;
  };
  std::vector<std::pair<std::int64_t, std::string>> listed;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    exec(fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity) "
                     "VALUES ({}, {}, 'L{}', 'Kubek', 'SKU-1', 'active', 2500, 4)",
                     kOwner, cases[i].account, i));
    const auto id = number("SELECT max(id) FROM offers");
    listed.emplace_back(id, row(id));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // 2^53, and a number past the 64-bit range.
    for (double value : {9007199254740992.0, 1e300}) {
      for (const char* command : {"offers_save_draft", "offers_save_and_send", "offer_editor_save_copy"}) {
        for (const auto& offer : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{listed[i].first}}) {
          SCOPED_TRACE(fmt::format("{}: {} {} {}", c.name, command, value, offer ? "listed" : "new"));
          auto refused = save(command, form(c, value, offer));
          EXPECT_FALSE(refused.ok);
          EXPECT_EQ(refused.value, fmt::format(R"(err_offer_number_too_large:{{"field":"{}"}})", c.refused));
        }
      }
    }
  }
  EXPECT_EQ(number("SELECT count(*) FROM offers"), static_cast<std::int64_t>(cases.size()));
  for (const auto& [id, before] : listed) EXPECT_EQ(row(id), before);
  EXPECT_TRUE(allegro.requests().empty());
  EXPECT_TRUE(erli.requests().empty());
  EXPECT_TRUE(merchant.requests().empty());

  for (const auto& c : cases) {
    if (!c.kept) continue;
    SCOPED_TRACE(c.name);
    auto at_bound = save("offers_save_draft", form(c, 9007199254740991.0, std::nullopt));
    ASSERT_TRUE(at_bound.ok) << at_bound.value;
    const auto id = number("SELECT max(id) FROM offers");
    if (*c.kept == "quantity") {
      EXPECT_EQ(number(fmt::format("SELECT quantity FROM offers WHERE id = {}", id)), 9007199254740991);
      continue;
    }
    auto conn = db::get_pooled_connection(pool());
    auto data = db::query_one_row(**conn, "SELECT data FROM offer_details WHERE offer_id = ?1", {id},
                                  [](const db::Row& r) { return r.column_text(0); });
    ASSERT_TRUE(data) << data.error().full_text();
    EXPECT_EQ(Json::parse(*data).at(Json::json_pointer(*c.kept)), 9007199254740991);
  }
}

TEST_F(OfferEditorSaveCommands, ClearedParametersReachAllegroAsAnEmptyList) {
  allegro.add_product_offer({{"id", "A1"},
                             {"name", "Kubek"},
                             {"external", {{"id", "SKU-1"}}},
                             {"sellingMode", {{"price", {{"amount", "25.00"}, {"currency", "PLN"}}}}},
                             {"stock", {{"available", 4}}},
                             {"publication", {{"status", "ACTIVE"}}},
                             {"parameters", Json::array({{{"id", "11323"}, {"valuesIds", Json::array({"11323_1"})}}})}});
  const auto listed = add_listed_offer();
  const Json nothing = {{"kind", "multiSelect"}, {"values", Json::array()}, {"options", Json::array()}};
  auto sent = save("offers_save_and_send", schema(Json::array({editor_field("parameters.11323", nothing)}), listed));
  ASSERT_TRUE(sent.ok) << sent.value;
  EXPECT_EQ(bodies("PATCH /sale/product-offers/A1"), std::vector<Json>{Json::parse(R"({"parameters":[]})")});
  EXPECT_EQ(allegro.product_offer("A1")["parameters"], Json::array());
}

TEST_F(OfferEditorSaveCommands, SendRepeatedAfterTheLocalStoreFailedKeepsOneListing) {
  auto draft = save("offers_save_draft", schema(Json::array()));
  ASSERT_TRUE(draft.ok) << draft.value;
  const auto id = number("SELECT max(id) FROM offers");
  exec("CREATE TRIGGER fail_store BEFORE UPDATE OF title ON offers WHEN new.external_id IS NOT NULL "
       "BEGIN SELECT RAISE(ABORT, 'dysk pełny'); END");
  auto failed = save("offers_save_and_send", schema(Json::array(), id));
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, "err_local_database");
  ASSERT_EQ(allegro.product_offer_ids().size(), 1u);
  const std::string listing = allegro.product_offer_ids()[0];

  exec("DROP TRIGGER fail_store");
  auto repeated = save("offers_save_and_send", schema(Json::array({text_field("title", "Kubek 2")}), id));
  ASSERT_TRUE(repeated.ok) << repeated.value;
  EXPECT_EQ(allegro.count("POST /sale/product-offers"), 1);
  EXPECT_EQ(allegro.product_offer_ids(), std::vector<std::string>{listing});
  EXPECT_EQ(allegro.product_offer(listing)["name"], "Kubek 2");
  EXPECT_EQ(row(id), fmt::format("active|{}|Kubek 2|2500|4|-", listing));
  EXPECT_EQ(number("SELECT count(*) FROM offers"), 1);
}

}  // namespace
}  // namespace vestrano::testing

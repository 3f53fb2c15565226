// The offer editor's load and refresh over the real transport, with the
// program pointed at the fake vendor server and the fake Allegro, Erli and
// InPost Merchant: offers of the main list read again from their marketplace
// and stored before their form is built, drafts and job offers opened as
// stored, the photos of job drafts, the refresh of the InPost Merchant
// catalogue product and category, the day-long category tree cache, and the
// refusals of each platform.
#include <gtest/gtest.h>

#include <functional>

#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "integration/answer_after_sign_in.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"
#include "shell/dirs.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr std::int32_t kEditorOwner = 7;
constexpr const char* kMerchantOffer = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr char kUnit = '\x1f';

std::string hint_id(int i) { return fmt::format("eeeeeeee-0000-4000-8000-{:012}", i); }

class OfferEditorLoad : public ::testing::Test {
 protected:
  OfferEditorLoad() {
    use_fake_vendor(env, vendor, kEditorOwner);
    env.set("VESTRANO_ALLEGRO_API_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_OFFER_SITE_URL", "https://allegro.example");
    env.set("VESTRANO_ERLI_API_URL", erli.origin());
    env.set("VESTRANO_ERLI_WEB_URL", "https://erli.example");
    env.set("VESTRANO_INPOST_MERCHANT_URL", merchant.origin());
    erli.add_product(fakes::FakeErliServer::product("E1", 9001, "Kubek z Erli", {"https://img.example/e1.jpg"}));
    merchant.add_offer(fakes::FakeInpostMerchantServer::offer_envelope(kMerchantOffer, "Kubek z InPost", 300,
                                                                       {100, 100, 100}));
    // 31 hints for "Kubek": the last one is only on the second page of 30.
    for (int i = 1; i <= 31; ++i)
      merchant.add_hint({{"productId", hint_id(i)}, {"name", fmt::format("Kubek termiczny {:02}", i)},
                         {"ean", fmt::format("59000000000{:02}", i)}});
    TestApp::Options options;
    options.after_setup = [this](shell::AppHandle& handle) {
      auto dir = shell::resolve_offer_images_dir(handle);
      ASSERT_TRUE(dir.has_value());
      images_dir = *dir;
    };
    app = std::make_unique<TestApp>(std::move(options));
    client = app->client();
    save_vendor_session(*app, vendor, kEditorOwner);
    for (const char* platform : {"allegro", "erli", "inpost_merchant", "shoper"}) {
      const auto integration = vendor.add_integration(kEditorOwner, platform, "konto");
      exec(fmt::format("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (7, {}, '{}', 'konto')",
                       integration, platform));
    }
  }

  db::Db pool() { return app->shell().state().try_get<db::PoolState>(); }
  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    ASSERT_TRUE(conn);
    auto done = (*conn)->execute_batch(sql);
    ASSERT_TRUE(done) << done.error().full_text() << "\n" << sql;
  }
  std::int64_t scalar(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_one_row(**conn, sql, {}, [](const db::Row& r) { return r.column_i64(0); }).value();
  }
  std::string text(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_one_row(**conn, sql, {}, [](const db::Row& r) { return r.column_text(0); }).value();
  }
  std::int64_t account(const std::string& platform) {
    return scalar(fmt::format("SELECT id FROM accounts WHERE platform = '{}'", platform));
  }
  // A stored offer of the platform's account; `columns` and `values` add to the required ones.
  std::int64_t add_offer(const std::string& platform, const std::string& columns = "",
                         const std::string& values = "", const std::optional<Json>& data = std::nullopt) {
    exec(fmt::format("INSERT INTO offers (owner_id, account_id, title, sku, price_minor, quantity{}) "
                     "VALUES (7, {}, 'Zapisany', '', 100, 1{})",
                     columns.empty() ? "" : ", " + columns, account(platform), values.empty() ? "" : ", " + values));
    const auto id = scalar("SELECT max(id) FROM offers");
    if (data) {
      auto escaped = data->dump();
      for (std::size_t at = escaped.find('\''); at != std::string::npos; at = escaped.find('\'', at + 2))
        escaped.insert(at, "'");
      exec(fmt::format("INSERT INTO offer_details (offer_id, owner_id, data) VALUES ({}, 7, '{}')", id, escaped));
    }
    return id;
  }
  std::int64_t add_job() {
    exec("INSERT INTO multi_listing_jobs (owner_id, status) VALUES (7, 'pending')");
    return scalar("SELECT max(id) FROM multi_listing_jobs");
  }
  Client::Answer load(std::int64_t offer) { return client->invoke("offer_editor_load", {{"offerId", offer}}); }
  Json loaded(std::int64_t offer) {
    auto answer = load(offer);
    EXPECT_TRUE(answer.ok) << answer.value.dump();
    return answer.value;
  }
  Client::Answer refresh(std::optional<std::int64_t> offer, const std::string& platform, const std::string& path,
                         Json values) {
    Json params = {{"accountId", account(platform)}, {"path", path}, {"values", std::move(values)}};
    if (offer) params["offerId"] = *offer;
    return client->invoke("offer_editor_refresh", {{"params", params}});
  }
  static const Json* field(const Json& schema, const std::string& path) {
    for (const auto& section : schema["sections"])
      for (const auto& f : section["fields"])
        if (f["path"] == path) return &f;
    return nullptr;
  }
  static std::string error_of(const Client::Answer& answer) {
    EXPECT_FALSE(answer.ok) << answer.value.dump();
    return answer.value.is_string() ? answer.value.get<std::string>() : answer.value.dump();
  }
  void write_photo(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "jpeg";
  }

  fakes::FakeVendorServer vendor;
  fakes::FakeAllegroServer allegro;
  fakes::FakeErliServer erli;
  fakes::FakeInpostMerchantServer merchant;
  EnvOverride env;
  std::unique_ptr<TestApp> app;
  std::unique_ptr<Client> client;
  std::filesystem::path images_dir;
};

// ---- Erli ---------------------------------------------------------------------

TEST_F(OfferEditorLoad, AnErliOfferOfTheMainListIsReadAgainAndStoredBeforeItsForm) {
  const auto offer = add_offer("erli", "external_id, status", "'E1', 'active'");
  auto schema = loaded(offer);
  EXPECT_EQ(schema["title"], "Kubek z Erli");
  EXPECT_EQ(schema["price"], (Json{{"amountMinor", 4999}, {"currency", "PLN"}}));
  EXPECT_EQ(erli.count("GET /svc/shop-api/products/E1"), 1);
  EXPECT_EQ(erli.count("GET /svc/shop-api/delivery/priceLists"), 1);
  // Stored: the row's columns and the product as its content.
  EXPECT_EQ(text(fmt::format("SELECT title || '|' || price_minor || '|' || quantity || '|' || status || '|' || "
                             "url FROM offers WHERE id = {}",
                             offer)),
            "Kubek z Erli|4999|8|active|https://erli.example/produkt/produkt-9001,9001");
  EXPECT_EQ(Json::parse(text(fmt::format("SELECT data FROM offer_details WHERE offer_id = {}", offer)))["externalId"],
            "E1");
  const auto* lists = field(schema, "deliveryPriceList");
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ((*lists)["control"]["options"].size(), 2u);
}

// The form's own parts, shown while the marketplace is asked for the rest
// (during an outage Erli's price lists take a minute): nothing is asked of
// the marketplace, a listed offer is shown as stored, and the price list it
// holds stays its value. Allegro has no such parts.
TEST_F(OfferEditorLoad, TheLocalPartsOfAFormAreBuiltWithoutAskingTheMarketplace) {
  const auto listed = add_offer("erli", "external_id, status", "'E1', 'active'");
  const auto merchant_offer =
      add_offer("inpost_merchant", "external_id, status", fmt::format("'{}', 'active'", kMerchantOffer));
  const auto allegro_offer = add_offer("allegro", "external_id, status", "'A1', 'draft'");
  auto local = [&](std::int64_t offer) {
    return client->invoke("offer_editor_load", {{"offerId", offer}, {"localOnly", true}}, 30s);
  };
  auto erli_form = local(listed);
  ASSERT_TRUE(erli_form.ok) << erli_form.value.dump();
  EXPECT_EQ(erli_form.value["title"], "Zapisany");
  EXPECT_EQ(erli.count("GET /svc/shop-api/products/E1"), 0);
  EXPECT_EQ(erli.count("GET /svc/shop-api/delivery/priceLists"), 0);
  auto merchant_form = local(merchant_offer);
  ASSERT_TRUE(merchant_form.ok) << merchant_form.value.dump();
  EXPECT_EQ(merchant.count(fmt::format("GET /inpsa/v1/organizations/{}/offers/{}", merchant.organization_id(),
                                       kMerchantOffer)),
            0);
  EXPECT_EQ(merchant.count("GET /inpsa/v1/categories"), 0);
  EXPECT_EQ(error_of(local(allegro_offer)), "err_not_available");
  // Without it, the whole form, as before.
  loaded(listed);
  EXPECT_EQ(erli.count("GET /svc/shop-api/delivery/priceLists"), 1);
}

TEST_F(OfferEditorLoad, ErliDraftsAndJobBaseOffersOpenAsStoredWithoutAskingErli) {
  const auto draft = add_offer("erli", "external_id, status", "'E1', 'draft'");
  const auto base = add_offer("erli", "external_id, job_id", fmt::format("'E2', {}", add_job()));  // no status
  EXPECT_EQ(loaded(draft)["title"], "Zapisany");
  EXPECT_EQ(loaded(base)["title"], "Zapisany");
  EXPECT_EQ(erli.count("GET /svc/shop-api/products/E1"), 0);
  EXPECT_EQ(erli.count("GET /svc/shop-api/products/E2"), 0);
}

TEST_F(OfferEditorLoad, ErliMainListOfferWithoutExternalIdOrProductCannotBeOpened) {
  const auto unlinked = add_offer("erli", "status", "'active'");
  EXPECT_EQ(error_of(load(unlinked)), "Nie można synchronizować produktu Erli bez external_id");
  const auto gone = add_offer("erli", "external_id, status", "'E404', 'active'");
  const auto refused = error_of(load(gone));
  EXPECT_FALSE(refused.empty());
  EXPECT_EQ(text(fmt::format("SELECT title FROM offers WHERE id = {}", gone)), "Zapisany");
}

TEST_F(OfferEditorLoad, ErliRefreshNeedsAStoredOfferWhoseOwnAccountDecides) {
  EXPECT_EQ(error_of(refresh(std::nullopt, "erli", "category.id", Json::object())),
            "Nie można odświeżyć niezapisanej oferty Erli");
  // The stored offer's own account (Erli) decides, not the one given (InPost Merchant).
  const auto draft = add_offer("erli", "status", "'draft'");
  auto answer = refresh(draft, "inpost_merchant", "anything", Json::object());
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_NE(field(answer.value, "deliveryPriceList"), nullptr);
}

// ---- Job drafts and refusals --------------------------------------------------

TEST_F(OfferEditorLoad, JobDraftsGetTheirBaseOffersPhotosUntilTheGalleryWasCarriedOver) {
  const auto job = add_job();
  const auto base = add_offer("erli", "job_id", std::to_string(job));
  const auto draft = add_offer("erli", "job_id, template_offer_id, status, has_images_listed",
                               fmt::format("{}, {}, 'draft', 0", job, base));
  write_photo(images_dir / std::to_string(base) / "1.jpg");
  write_photo(images_dir / std::to_string(base) / "0.jpg");

  auto images = [&](std::int64_t offer) {
    const Json schema = loaded(offer);
    const auto* f = field(schema, "images");
    return f ? (*f)["control"] : Json();
  };
  auto waiting = images(draft);
  ASSERT_EQ(waiting["pending"].size(), 2u) << waiting.dump();
  EXPECT_EQ(waiting["sourceDirectory"], (images_dir / std::to_string(base)).string());

  exec(fmt::format("UPDATE offers SET has_images_listed = 1 WHERE id = {}", draft));
  auto carried = images(draft);
  EXPECT_TRUE(!carried.contains("pending") || carried["pending"].empty()) << carried.dump();
  EXPECT_EQ(carried["sourceDirectory"], (images_dir / std::to_string(base)).string());

  exec(fmt::format("UPDATE offers SET assets_ready = 0 WHERE id = {}", draft));
  EXPECT_EQ(error_of(load(draft)), "err_offer_photos_downloading");
}

TEST_F(OfferEditorLoad, PlatformsWithoutAnEditorAndUnknownOffersAreRefused) {
  const auto shop = add_offer("shoper", "status", "'draft'");
  EXPECT_EQ(error_of(load(shop)), "err_not_available");
  EXPECT_EQ(error_of(refresh(shop, "shoper", "category.id", Json::object())), "err_not_available");
  EXPECT_EQ(error_of(refresh(std::nullopt, "shoper", "category.id", Json::object())), "err_not_available");
  EXPECT_EQ(error_of(load(424242)), "Oferta 424242 nie istnieje");
  auto bad = client->invoke("offer_editor_load", {{"offerId", 12.5}});
  ASSERT_FALSE(bad.ok);
  EXPECT_TRUE(bad.value.get<std::string>().starts_with("invalid args `offerId` for command `offer_editor_load`"));
}

TEST_F(OfferEditorLoad, AnotherOwnersOfferIsNotFoundAndNobodySignedInIsRefused) {
  const auto offer = add_offer("erli", "external_id, status", "'E1', 'active'");
  app->sign_in_owner("2");
  EXPECT_EQ(error_of(load(offer)), fmt::format("Oferta {} nie istnieje", offer));
  app->sign_in_owner("");
  EXPECT_EQ(error_of(load(offer)), "err_server_unauthorized");
  EXPECT_EQ(error_of(refresh(offer, "erli", "category.id", Json::object())), "err_server_unauthorized");
  EXPECT_EQ(erli.requests().size(), 0u);
}

// ---- InPost Merchant ----------------------------------------------------------

TEST_F(OfferEditorLoad, AnInpostMerchantOfferOfTheMainListIsReadAgainWithTheCategoryTree) {
  const auto offer = add_offer("inpost_merchant", "external_id, status", fmt::format("'{}', 'active'", kMerchantOffer));
  auto schema = loaded(offer);
  EXPECT_EQ(schema["title"], "Kubek z InPost");
  EXPECT_EQ(merchant.count(fmt::format("GET /inpsa/v1/organizations/{}/offers/{}", merchant.organization_id(),
                                       kMerchantOffer)),
            1);
  auto stored = Json::parse(text(fmt::format("SELECT data FROM offer_details WHERE offer_id = {}", offer)));
  EXPECT_TRUE(stored.contains("metadata"));
  EXPECT_EQ(stored["offer"]["id"], kMerchantOffer);
  EXPECT_EQ(merchant.count("GET /inpsa/v1/categories"), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM platform_categories WHERE platform = 'inpost_merchant'"), 16);

  // Within the day the tree comes from the database.
  loaded(offer);
  EXPECT_EQ(merchant.count("GET /inpsa/v1/categories"), 1);
  // A day later it is downloaded again, at once.
  exec("UPDATE platform_category_trees SET fetched_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-25 hours')");
  loaded(offer);
  EXPECT_EQ(merchant.count("GET /inpsa/v1/categories"), 2);
}

// The form the load answers goes back through the save commands as the
// screen sends it: a changed title sent to the marketplace, then a copy kept
// as a local draft only.
TEST_F(OfferEditorLoad, ALoadedFormIsSentWithItsChangeAndCopiedOnErliAndInpostMerchant) {
  struct Case {
    std::string platform;
    std::string external_id;
    std::function<std::string()> name_at_marketplace;
  };
  const std::vector<Case> cases = {
      {"erli", "E1",
       [&] {
         for (const auto& p : erli.products())
           if (p.value("externalId", "") == "E1") return p.value("name", "");
         return std::string("(no product)");
       }},
      {"inpost_merchant", kMerchantOffer,
       [&] {
         for (const auto& o : merchant.offers())
           if (o["offer"].value("id", "") == kMerchantOffer) return o["offer"]["product"].value("name", "");
         return std::string("(no offer)");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    const auto offer = add_offer(c.platform, "external_id, status", fmt::format("'{}', 'active'", c.external_id));
    auto schema = loaded(offer);
    bool changed = false;
    for (auto& section : schema["sections"])
      for (auto& f : section["fields"])
        if (f["path"] == "title") {
          f["control"]["value"] = "Kubek zmieniony w edytorze";
          changed = true;
        }
    ASSERT_TRUE(changed) << schema.dump();

    auto sent = client->invoke("offers_save_and_send", {{"schema", schema}});
    ASSERT_TRUE(sent.ok) << sent.value.dump();
    EXPECT_TRUE(sent.value.is_null());
    EXPECT_EQ(c.name_at_marketplace(), "Kubek zmieniony w edytorze");
    EXPECT_EQ(text(fmt::format("SELECT title || '|' || external_id FROM offers WHERE id = {}", offer)),
              "Kubek zmieniony w edytorze|" + c.external_id);

    const auto listed = c.platform == "erli" ? erli.products().size() : merchant.offers().size();
    auto copy = client->invoke("offer_editor_save_copy", {{"schema", schema}});
    ASSERT_TRUE(copy.ok) << copy.value.dump();
    ASSERT_TRUE(copy.value.is_number_integer());
    const auto copied = copy.value.get<std::int64_t>();
    EXPECT_NE(copied, offer);
    EXPECT_EQ(text(fmt::format("SELECT status || '|' || coalesce(external_id, '-') || '|' || title FROM offers "
                               "WHERE id = {}",
                               copied)),
              "draft|-|Kubek zmieniony w edytorze");
    EXPECT_EQ(c.platform == "erli" ? erli.products().size() : merchant.offers().size(), listed)
        << "a copy is never listed";
  }
}

TEST_F(OfferEditorLoad, ANewInpostMerchantDraftOpensWithItsTaxRateAndStockUnit) {
  auto created = client->invoke("offers_create", {{"account", {{"platform", "inpost_merchant"}, {"account", "konto"}}}});
  ASSERT_TRUE(created.ok) << created.value.dump();
  auto schema = loaded(created.value.get<std::int64_t>());
  const auto* tax = field(schema, "price.taxRateInfo");
  const auto* unit = field(schema, "stock.unit");
  ASSERT_TRUE(tax && unit) << schema.dump();
  EXPECT_EQ((*tax)["control"]["value"], "23%");
  EXPECT_EQ((*unit)["control"]["value"], "UNIT");
  // A draft is not read again, and without a category no attributes are asked for.
  for (const auto& request : merchant.requests()) {
    EXPECT_EQ(request.path().find("/offers/"), std::string::npos) << request.path();
    EXPECT_EQ(request.path().find("/attributes"), std::string::npos) << request.path();
  }
}

TEST_F(OfferEditorLoad, InpostMerchantMainListOfferWithoutExternalIdCannotBeOpened) {
  const auto offer = add_offer("inpost_merchant", "status", "'active'");
  EXPECT_EQ(error_of(load(offer)), "Nie można synchronizować oferty InPost Merchant bez external_id");
}

class InpostMerchantRefresh : public OfferEditorLoad {
 protected:
  InpostMerchantRefresh() {
    draft = add_offer("inpost_merchant", "status", "'draft'",
                      Json{{"offer", {{"product", {{"name", "Zapisany"}, {"brand", "Stara"}}}, {"images", Json::array()}}}});
  }
  Client::Answer pick(const std::string& card_id) { return refresh(draft, "inpost_merchant", "product.id", {{"product.id", card_id}}); }
  static std::string card(const std::string& kind, const std::string& query, const std::string& id) {
    return kind + kUnit + query + kUnit + id;
  }
  std::int64_t draft = 0;
};

TEST_F(InpostMerchantRefresh, APickedHintIsFetchedAgainAndLaidOntoTheForm) {
  const auto picked = card("name", "Kubek", hint_id(2));
  auto answer = pick(picked);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value["title"], "Kubek termiczny 02");
  const auto* product = field(answer.value, "product.id");
  ASSERT_NE(product, nullptr);
  EXPECT_EQ((*product)["control"]["value"], picked);
  EXPECT_EQ((*product)["control"]["product"]["name"], "Kubek termiczny 02");
  // Nothing of a refresh is stored.
  EXPECT_EQ(text(fmt::format("SELECT title FROM offers WHERE id = {}", draft)), "Zapisany");
}

TEST_F(InpostMerchantRefresh, AProductFromALaterPageIsNeverReplacedByTheFirstHint) {
  // The hint search is asked again from its first page, which no longer holds the pick.
  auto answer = pick(card("name", "Kubek", hint_id(31)));
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value["title"], "Zapisany");
  const auto* product = field(answer.value, "product.id");
  ASSERT_NE(product, nullptr);
  EXPECT_FALSE((*product)["control"].contains("product")) << product->dump();

  auto unknown = pick(card("ean", "59000000000", "ffffffff-0000-4000-8000-000000000000"));
  ASSERT_TRUE(unknown.ok) << unknown.value.dump();
  EXPECT_EQ(unknown.value["title"], "Zapisany");
}

TEST_F(InpostMerchantRefresh, AnEmptyPickRebuildsWithoutAHintAndAMalformedOneIsRefused) {
  auto empty = pick("");
  ASSERT_TRUE(empty.ok) << empty.value.dump();
  EXPECT_EQ(empty.value["title"], "Zapisany");
  EXPECT_EQ(merchant.count(fmt::format("GET /inpsa/v1/organizations/{}/offers/hint", merchant.organization_id())), 0);

  for (const auto& malformed : {std::string("Kubek"), card("sku", "Kubek", hint_id(1)), std::string("name") + kUnit + "x"}) {
    SCOPED_TRACE(malformed);
    EXPECT_EQ(error_of(pick(malformed)), "Niepoprawny numer podpowiedzi produktu");
  }
}

TEST_F(InpostMerchantRefresh, ANewCategoryReplacesTheAttributesAndOtherFieldsAreRefused) {
  exec(fmt::format("UPDATE offer_details SET data = json_set(data, '$.offer.product.attributes', json('[1]')) "
                   "WHERE offer_id = {}",
                   draft));
  auto answer = refresh(draft, "inpost_merchant", "category.id", {{"category.id", "1111"}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(merchant.count("GET /inpsa/v1/categories/1111/attributes"), 1);
  EXPECT_EQ(error_of(refresh(draft, "inpost_merchant", "category.id", {{"category.id", ""}})),
            "Odświeżenie InPost Merchant nie zawiera category.id");
  EXPECT_EQ(error_of(refresh(draft, "inpost_merchant", "title", {{"title", "x"}})),
            "InPost Merchant nie obsługuje odświeżania pola title");
  EXPECT_EQ(error_of(refresh(std::nullopt, "inpost_merchant", "category.id", {{"category.id", "1111"}})),
            "Nie można odświeżyć niezapisanej oferty InPost Merchant");
}

// ---- Allegro: as far as the form builder --------------------------------------

TEST_F(OfferEditorLoad, AnAllegroDraftWithNothingChosenGetsTheWhatToSellFormAndTheTreeIsCachedForADay) {
  const auto draft = add_offer("allegro", "status", "'draft'");
  auto schema = loaded(draft);
  ASSERT_EQ(schema["sections"].size(), 1u) << schema.dump();
  EXPECT_EQ(schema["sections"][0]["title"]["key"], "offerEditor.sections.whatToSell");
  const int walked = allegro.count("GET /sale/categories");
  EXPECT_EQ(walked, 4);
  EXPECT_EQ(scalar("SELECT count(*) FROM platform_categories WHERE platform = 'allegro'"), 10);

  loaded(draft);
  EXPECT_EQ(allegro.count("GET /sale/categories"), walked);
}

TEST_F(OfferEditorLoad, AListedAllegroOfferIsReadLiveForItsFormButNeverStoredByTheLoad) {
  allegro.add_product_offer({{"id", "A1"},
                             {"name", "Kubek z Allegro"},
                             {"category", {{"id", "257"}}},
                             {"productSet", Json::array({{{"product", {{"id", "produkt-wycofany"}}}}})},
                             {"sellingMode", {{"price", {{"amount", "10.00"}, {"currency", "PLN"}}}}},
                             {"stock", {{"available", 3}, {"unit", "UNIT"}}}});
  const auto offer = add_offer("allegro", "external_id, status", "'A1', 'active'");
  ::testing::internal::CaptureStderr();
  (void)load(offer);  // the answer is the form builder's
  const auto output = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(allegro.count("GET /sale/product-offers/A1"), 1);
  EXPECT_EQ(allegro.count("GET /sale/categories/257/parameters"), 1);
  // A catalogue product Allegro no longer serves is only written to the error output.
  EXPECT_EQ(allegro.count("GET /sale/products/produkt-wycofany"), 1);
  EXPECT_NE(output.find("[allegro] produkt produkt-wycofany z katalogu: "), std::string::npos) << output;
  EXPECT_EQ(allegro.count("GET /sale/shipping-rates"), 1);
  EXPECT_EQ(text(fmt::format("SELECT title FROM offers WHERE id = {}", offer)), "Zapisany");
}

// A form read while another seller signed in is not shown to that seller:
// Allegro answers the form's last lookup (the seller's shipping rates, which
// a form goes without when they fail) only after the switch, on the load and
// on the refresh alike.
TEST_F(OfferEditorLoad, AFormAnsweredAfterAnotherSellerSignedInTellsThemNothing) {
  allegro.add_product_offer({{"id", "A1"},
                             {"name", "Kubek z Allegro"},
                             {"category", {{"id", "257"}}},
                             {"sellingMode", {{"price", {{"amount", "10.00"}, {"currency", "PLN"}}}}},
                             {"stock", {{"available", 3}, {"unit", "UNIT"}}}});
  allegro.add_product_offer(
      {{"id", "K1"}, {"name", "Kubek termiczny"}, {"category", {{"id", "257"}}}, {"images", Json::array()}});
  const auto offer = add_offer("allegro", "external_id, status", "'A1', 'active'");
  struct Case {
    const char* command;
    std::function<Client::Answer()> press;
  };
  const Case cases[] = {
      {"offer_editor_load", [&] { return load(offer); }},
      {"offer_editor_refresh", [&] { return refresh(offer, "allegro", "product.id", {{"product.id", "p-K1"}}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    app->sign_in_owner("7");
    ASSERT_TRUE(c.press().ok) << "the seller's own form";
    auto hold = allegro.hold_next_reply("GET /sale/shipping-rates");
    expect_nothing_told_after_sign_in(*app, hold, "8", c.press);
  }
}

TEST_F(OfferEditorLoad, AStaleAllegroTreeIsRenewedInTheBackground) {
  const auto draft = add_offer("allegro", "status", "'draft'");
  loaded(draft);
  exec("UPDATE platform_category_trees SET fetched_at = '2000-01-01T00:00:00.000Z'");
  loaded(draft);  // answered with the stored tree
  const auto deadline = std::chrono::steady_clock::now() + kEventWait;
  while (text("SELECT fetched_at FROM platform_category_trees WHERE platform = 'allegro'").starts_with("2000") &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(text("SELECT fetched_at FROM platform_category_trees WHERE platform = 'allegro'").starts_with("2000"));
  EXPECT_EQ(allegro.count("GET /sale/categories"), 8);
}

// "Wypełnij formularz": the picked catalogue product refreshes the form in
// memory, and an untitled offer's title field takes the product's name while
// a title of the seller's own stays.
TEST_F(OfferEditorLoad, APickedCatalogueProductTitlesAnUntitledAllegroOfferInTheRefreshedForm) {
  allegro.add_product_offer({{"id", "K1"},
                             {"name", "Kubek termiczny 450 ml"},
                             {"category", {{"id", "257"}}},
                             {"images", Json::array()}});
  struct Case {
    std::string stored;
    std::string shown;
  };
  for (const auto& c : {Case{"", "Kubek termiczny 450 ml"}, Case{" \t", "Kubek termiczny 450 ml"},
                        Case{"Mój kubek do kawy", "Mój kubek do kawy"}}) {
    SCOPED_TRACE("stored title \"" + c.stored + "\"");
    const auto draft = add_offer("allegro", "status", "'draft'");
    exec(fmt::format("UPDATE offers SET title = '{}' WHERE id = {}", c.stored, draft));
    auto answer = refresh(draft, "allegro", "product.id", {{"product.id", "p-K1"}});
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    const auto* title = field(answer.value, "title");
    ASSERT_NE(title, nullptr) << answer.value.dump();
    EXPECT_EQ((*title)["control"]["value"], c.shown);
    const auto* product = field(answer.value, "product.id");
    ASSERT_NE(product, nullptr);
    EXPECT_EQ((*product)["control"]["value"], "p-K1");
    EXPECT_EQ(text(fmt::format("SELECT title FROM offers WHERE id = {}", draft)), c.stored);
  }
}

// "Wypełnij formularz" fills an empty gallery with the picked product's
// pictures, by the load's rule: pictures of the seller's own stay, and so do
// a job draft's base offer photos still waiting to be carried over. The
// refresh stores nothing.
TEST_F(OfferEditorLoad, APickedCatalogueProductFillsAnEmptyAllegroGalleryInTheRefreshedForm) {
  const std::string picture = "https://img.example/kubek-z-nadrukiem.jpg";
  allegro.add_product_offer({{"id", "K2"},
                             {"name", "Kubek z nadrukiem"},
                             {"category", {{"id", "257"}}},
                             {"images", Json::array({picture})}});
  // The fake's product of an offer without pictures has one with a blank address.
  allegro.add_product_offer({{"id", "K3"},
                             {"name", "Kubek bez zdjęć"},
                             {"category", {{"id", "257"}}},
                             {"images", Json::array()}});
  const auto job = add_job();
  const auto base = add_offer("allegro", "job_id", std::to_string(job));
  write_photo(images_dir / std::to_string(base) / "0.jpg");

  const std::vector<std::string> own = {"https://img.example/moj-1.jpg", "https://img.example/moj-2.jpg"};
  struct Case {
    std::string name;
    std::string product;
    std::optional<Json> details;
    bool job_draft = false;
    std::vector<std::string> shown;
  };
  for (const auto& c : {Case{"no stored details", "p-K2", std::nullopt, false, {picture}},
                        Case{"an empty gallery", "p-K2", Json{{"images", Json::array()}}, false, {picture}},
                        Case{"the seller's own pictures", "p-K2", Json{{"images", own}}, false, own},
                        Case{"a job draft whose base photos wait", "p-K2", std::nullopt, true, {}},
                        Case{"a product picture with a blank address", "p-K3", std::nullopt, false, {}}}) {
    SCOPED_TRACE(c.name);
    const auto draft = c.job_draft ? add_offer("allegro", "job_id, template_offer_id, status, has_images_listed",
                                               fmt::format("{}, {}, 'draft', 0", job, base))
                                   : add_offer("allegro", "status", "'draft'", c.details);
    auto answer = refresh(draft, "allegro", "product.id", {{"product.id", c.product}});
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    const auto* images = field(answer.value, "images");
    ASSERT_NE(images, nullptr) << answer.value.dump();
    std::vector<std::string> shown;
    for (const auto& image : (*images)["control"]["images"]) shown.push_back(image["url"]);
    EXPECT_EQ(shown, c.shown) << images->dump();
    EXPECT_EQ((*images)["control"].value("pending", Json::array()).size(), c.job_draft ? 1u : 0u) << images->dump();
    const bool adopted = c.shown == std::vector{picture};
    EXPECT_EQ(answer.value.value("thumbnailUrl", Json()), adopted ? Json(picture) : Json());
    EXPECT_EQ(scalar(fmt::format("SELECT thumbnail_url IS NULL FROM offers WHERE id = {}", draft)), 1);
    EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM offer_details WHERE offer_id = {}", draft)), c.details ? 1 : 0);
    if (c.details) {
      EXPECT_EQ(Json::parse(text(fmt::format("SELECT data FROM offer_details WHERE offer_id = {}", draft))), *c.details);
    }
  }
}

TEST_F(OfferEditorLoad, AllegroRefreshRefusalsComeAfterTheTree) {
  const auto draft = add_offer("allegro", "status", "'draft'");
  EXPECT_EQ(error_of(refresh(draft, "allegro", "title", {{"title", "x"}})),
            "Allegro nie obsługuje odświeżania pola title");
  EXPECT_EQ(error_of(refresh(draft, "allegro", "category.id", {{"category.id", 5}})),
            "Odświeżenie Allegro nie zawiera category.id");
  EXPECT_EQ(error_of(refresh(std::nullopt, "allegro", "category.id", {{"category.id", "257"}})),
            "Nie można odświeżyć niezapisanej oferty Allegro");
  EXPECT_EQ(allegro.count("GET /sale/categories"), 4);
}

}  // namespace
}  // namespace vestrano::testing

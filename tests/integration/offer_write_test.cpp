// The editor's send of an offer to its marketplace, against the fakes of
// Erli and InPost Merchant on the program's own database: new products and
// offers, changes with cleared values, a repeat after a failed write that
// changes the listing made instead of making another, the commands followed
// to their end and the failures reported with the platform's own texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/dropping_proxy.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"
#include "net/http_client.hpp"
#include "orchestrators/offers/editor_lookups.hpp"
#include "orchestrators/offers/erli_offer_write.hpp"
#include "orchestrators/offers/offer_write.hpp"
#include "server/vendor_client.hpp"
#include "shell/dirs.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;
using platforms::MarketplacePlatform;

// Test owner's id. The photo test writes the same 7 as a literal in its SQL, so a new value here
// has to be put there too.
constexpr std::int32_t kOwner = 7;
// A well-formed UUID, because a change refuses an id of any other form before it sends its PATCH,
// as the "nie-uuid" test shows.
constexpr const char* kMerchantOffer = "aaaaaaaa-0000-4000-8000-00000000000a";
constexpr const char* kColour = "bbbbbbbb-0000-4000-8000-000000000001";

// Details of a create that passes the checks. Two values are there to be told apart later: the
// rate is TAX_8 while row_with gives the row 23, and the image has an "uploadedBy" key that must
// not turn up in the body sent to Erli.
Json erli_details() {
  return Json::parse(R"({
    "name": "Kubek", "price": 4999, "stock": 3, "status": "active", "taxRate": "TAX_8", "ean": "5901234123457",
    "dispatchTime": {"period": 2}, "deliveryPriceList": "Cennik standardowy", "weight": 300.0,
    "images": [{"url": "https://img.example.test/a.jpg", "isVariantImage": false, "uploadedBy": "editor"}]
  })");
}

// An offer as the form holds it before the platform knows it: it has no "id", which the fake gives
// on creation, and no "attributes", which MerchantChange adds for its own tests.
Json merchant_offer() {
  return Json::parse(R"({
    "product": {"name": "Kubek", "description": "<p>Kubek</p>", "brand": "Acme", "categoryId": "1111",
                "ean": "5901234123457", "sku": "KUB-1"},
    "stock": {"quantity": 4, "unit": "UNIT"},
    "price": {"grossPrice": {"amount": 19.99, "currency": "PLN"}, "taxRateInfo": "23%"},
    "gpsr": {"doesNotRequireGpsrInfo": true},
    "images": [{"fileName": "kubek.jpg", "fileUrl": "https://img.example.test/kubek.jpg", "priority": 1}],
    "status": "PUBLISHED"
  })");
}

// Member order matters in this fixture: merchant_origin is initialised from merchant, and app
// comes last so that it is destroyed first, while the fake servers, the clock and the HTTP client
// still exist. The lambdas made in context() capture this, so a context must not outlive the
// fixture.
class OfferWrite : public ::testing::Test {
 protected:
  // The environment is overridden before the app is constructed, and the vendor session is saved
  // into the app, so these three calls keep their order. The accounts come last as they need the
  // app's database.
  OfferWrite() {
    use_fake_vendor(env, vendor, kOwner);
    app = std::make_unique<TestApp>();
    save_vendor_session(*app, vendor, kOwner);
    // One account for each platform, tied to an integration the fake vendor knows. context() looks
    // the account up by platform alone, so a second account of the same platform would leave it
    // open which one is found.
    for (const char* platform : {"erli", "inpost_merchant"}) {
      const auto integration = vendor.add_integration(kOwner, platform, "konto");
      exec(fmt::format("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES ({}, {}, '{}', "
                       "'konto')",
                       kOwner, integration, platform));
    }
  }

  db::Db pool() { return app->shell().state().try_get<db::PoolState>(); }
  // ASSERT macros need a function that returns void. This helper is one, which lets the
  // constructor use it, but a failed assertion leaves just exec: the caller runs on, with the
  // failure recorded.
  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    ASSERT_TRUE(conn);
    auto done = (*conn)->execute_batch(sql);
    ASSERT_TRUE(done) << done.error().full_text() << "\n" << sql;
  }
  // Reads the first column of the first row. As it returns a value it can't use ASSERT; it records
  // a failure and gives -1, which a caller may then pass on as an id, so look at the first failure
  // reported and not at those that follow.
  std::int64_t number(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    if (!conn) {
      ADD_FAILURE() << conn.error().full_text();
      return -1;
    }
    auto value = db::query_one_row(**conn, sql, {}, [](const db::Row& r) { return r.column_i64(0); });
    if (!value) {
      ADD_FAILURE() << value.error().full_text() << "\n" << sql;
      return -1;
    }
    return *value;
  }

  // Builds a new context for each send from the fixture's present state: a test that changes
  // merchant_origin or began_with_create_intent must do so before it calls send().
  offers::OfferWriteContext context(const std::string& platform) {
    auto vendor_context = app->shell().state().try_get<server::VendorContext>();
    offers::OfferWriteContext ctx;
    ctx.db = pool();
    ctx.runtime = app->shell().state().try_get<db::BlockingRuntime>()->runtime;
    ctx.owner = kOwner;
    ctx.account_id = number(fmt::format("SELECT id FROM accounts WHERE platform = '{}'", platform));
    ctx.clients.erli = [this, vendor_context](std::int64_t id) -> Result<erli::ErliClient> {
      auto client = erli::new_erli_client(*vendor_context, http_, erli.origin(), id);
      client.clock = &clock_;
      return client;
    };
    // The captures of a coroutine lambda live in the closure and not in the coroutine's frame, so
    // the context holding this one must last until the task ends; send() sees to that by blocking.
    // merchant_origin is read when the lambda is called, which is how a test can put a proxy in
    // between.
    ctx.clients.inpost_merchant =
        [this, vendor_context](std::int64_t id) -> Task<Result<inpost_merchant::InpostMerchantOrganizationContext>> {
      auto organization = co_await inpost_merchant::resolve_inpost_merchant_organization(*vendor_context, id, http_,
                                                                                        merchant_origin, &clock_);
      // The clock is set on the resolved client as well as passed to the lookup. When the lookup
      // failed there is no client to set it on, and the error goes on as it is.
      if (organization) organization->client.clock = &clock_;
      co_return organization;
    };
    // Stands for the save's early storing of the platform's id. It reports success each time and
    // keeps the ids in order, so a test can see what was recorded even when the send itself
    // failed.
    ctx.record_external_id = [this](std::string external_id) -> Task<Status> {
      recorded.push_back(std::move(external_id));
      co_return Status{};
    };
    ctx.began_with_create_intent = began_with_create_intent;
    return ctx;
  }

  // Runs one send to its end on the app's runtime. Without previous details the whole offer counts
  // as new, unless the row has an external id, which makes it a change. Any platform but Erli gets
  // the InPost Merchant account, so the Allegro and Shoper sends run with that context too.
  Result<EditorOffer> send(EditorOffer row, std::optional<Json> previous, MarketplacePlatform platform) {
    const std::string name = platform == MarketplacePlatform::Erli ? "erli" : "inpost_merchant";
    auto ctx = context(name);
    auto* runtime = ctx.runtime;
    return block_on(runtime->io(), offers::send_editor_offer_to_platform(ctx, std::move(row), std::move(previous),
                                                                         platform));
  }

  // The row's id is 1, which sets it apart from the local offer 77 that one test inserts. Without
  // an external id the row stands for an offer no send has linked yet.
  static EditorOffer row_with(Json data, std::string sku = "KUB-1", std::optional<std::string> external_id = {}) {
    EditorOffer row;
    row.id = 1;
    row.title = "Kubek";
    row.sku = std::move(sku);
    row.currency = "PLN";
    row.vat_rate = 23;
    row.external_id = std::move(external_id);
    row.data = std::move(data);
    return row;
  }

  // The body of the last request with this method whose path ends with `tail`.
  template <class Fake>
  static Json last_body(const Fake& fake, const std::string& method, const std::string& tail) {
    // Later matches overwrite earlier ones. With no match the body stays null, and the comparison
    // in the test fails instead of throwing. A matching request with an empty body would throw in
    // the parse.
    Json body;
    for (const auto& request : fake.requests())
      if (request.method == method && request.path().ends_with(tail)) body = Json::parse(request.body);
    return body;
  }
  template <class Fake>
  static int requests_of(const Fake& fake, const std::string& method) {
    // Counts by method alone, whatever the path: for InPost Merchant a create, a close and a
    // reopen are all POST requests. Tests that send more than once therefore compare with a count
    // taken before.
    int count = 0;
    for (const auto& request : fake.requests()) count += request.method == method ? 1 : 0;
    return count;
  }

  EnvOverride env;
  fakes::FakeVendorServer vendor;
  fakes::FakeErliServer erli;
  fakes::FakeInpostMerchantServer merchant;
  std::string merchant_origin = merchant.origin();  // where the program reaches InPost Merchant
  fakes::FakeClock clock_;
  std::shared_ptr<http::HttpClient> http_ = http::make_curl_client({});
  // Never cleared between sends, so a test with two sends sees the ids of both.
  std::vector<std::string> recorded;
  bool began_with_create_intent = false;  // as when the save found an earlier send's create recorded
  std::unique_ptr<TestApp> app;
};

TEST_F(OfferWrite, ErliCreateUsesTheSkuAndARepeatMakesNoSecondProduct) {
  auto created = send(row_with(erli_details(), "  KUB/1 "), std::nullopt, MarketplacePlatform::Erli);
  ASSERT_TRUE(created) << created.error().full_text();
  // The SKU without its blanks is the product's id, one path segment even with its "/".
  EXPECT_EQ(last_body(erli, "POST", "/products/KUB%2F1")["images"],
            Json::parse(R"([{"isVariantImage":false,"url":"https://img.example.test/a.jpg"}])"));
  EXPECT_EQ(created->external_id, "KUB/1");
  EXPECT_EQ(created->status, db::OfferStatus::Active);
  // The row went in with 23; the 8 comes from the product's TAX_8, so the platform's answer wins
  // over the row.
  EXPECT_EQ(created->vat_rate, 8);
  EXPECT_EQ(created->thumbnail_url, "https://img.example.test/a.jpg");
  ASSERT_TRUE(created->url);
  EXPECT_TRUE(created->url->starts_with("https://erli.pl/produkt/produkt-")) << *created->url;
  EXPECT_EQ((*created->data)["externalId"], "KUB/1");
  EXPECT_FALSE(created->error_message);

  // The same create again (as after a failure before the row was stored,
  // the first create recorded) names the same product: Erli refuses it as a
  // conflict, and the offer is linked to the product that is there; the
  // changed name goes as a change.
  began_with_create_intent = true;
  // Just the name differs from the product Erli has, so the change that follows the conflict must
  // hold that one key. The price, stock and images are equal and stay out, the image's extra
  // "uploadedBy" included.
  auto again = erli_details();
  again["name"] = "Kubek biały";
  auto repeated = send(row_with(again, "KUB/1"), std::nullopt, MarketplacePlatform::Erli);
  ASSERT_TRUE(repeated) << repeated.error().full_text();
  EXPECT_EQ(erli.products().size(), 1u);
  EXPECT_EQ(repeated->external_id, "KUB/1");
  EXPECT_EQ(repeated->title, "Kubek biały");
  EXPECT_EQ(last_body(erli, "PATCH", "/products/KUB%2F1").dump(), R"({"name":"Kubek biały"})");
  // Kept once when the first create was answered, and once when the repeat
  // took over the product that is there.
  EXPECT_EQ(recorded, (std::vector<std::string>{"KUB/1", "KUB/1"}));

  // A product another local offer of the account already names is not taken
  // over: the conflict stands.
  exec(fmt::format("INSERT INTO offers (id, owner_id, account_id, external_id, title, sku, status, price_minor, "
                   "quantity) VALUES (77, {}, {}, 'KUB/1', 'Kubek', 'KUB/1', 'active', 4999, 3)",
                   kOwner, number("SELECT id FROM accounts WHERE platform = 'erli'")));
  // began_with_create_intent is still true here, as it was for the repeat that succeeded. What
  // differs is row 77, which names KUB/1 in the same account.
  auto taken = send(row_with(erli_details(), "KUB/1"), std::nullopt, MarketplacePlatform::Erli);
  ASSERT_FALSE(taken);
  EXPECT_EQ(erli.products().size(), 1u);
  EXPECT_EQ(erli.products().front()["name"], "Kubek biały");
}

TEST_F(OfferWrite, ErliChangeSendsOnlyTheDifferencesAndClearsWithNull) {
  auto created = send(row_with(erli_details()), std::nullopt, MarketplacePlatform::Erli);
  ASSERT_TRUE(created) << created.error().full_text();
  // Copied before the edits, since it is the state the change is measured against.
  const Json previous = *created->data;

  // The created row carries its external id, so this send is a change and not a second create.
  EditorOffer edited = *created;
  (*edited.data).erase("ean");
  (*edited.data).erase("price");  // never cleared
  (*edited.data)["name"] = "Kubek duży";
  auto changed = send(edited, previous, MarketplacePlatform::Erli);
  ASSERT_TRUE(changed) << changed.error().full_text();
  // The JSON library keeps object keys sorted, so the dump has "ean" before "name" whatever the
  // order of the edits. The missing price leaves no trace in the body.
  EXPECT_EQ(last_body(erli, "PATCH", "/products/KUB-1").dump(), R"({"ean":null,"name":"Kubek duży"})");
  EXPECT_FALSE(erli.products().front().contains("ean"));
  EXPECT_EQ(changed->title, "Kubek duży");
  // The form had no price any more, so 4999 was filled in from the product read back.
  EXPECT_EQ(changed->price_minor, 4999);

  // Nothing differs: nothing is sent, the product is still read back.
  const int patches = requests_of(erli, "PATCH");
  const int reads = requests_of(erli, "GET");
  // The problem is set at Erli and is not in the local copy. The form still equals its previous
  // details, so no PATCH is due, and the SoldOut status below can come from nothing but the read.
  erli.add_product([&] {
    Json product = erli.products().front();
    product["buyableProblems"] = Json::array({"stock"});
    return product;
  }());
  auto same = send(*changed, *changed->data, MarketplacePlatform::Erli);
  ASSERT_TRUE(same) << same.error().full_text();
  EXPECT_EQ(requests_of(erli, "PATCH"), patches);
  EXPECT_EQ(requests_of(erli, "GET"), reads + 1);
  EXPECT_EQ(same->status, db::OfferStatus::SoldOut);
  EXPECT_EQ(same->error_message, R"(err_erli_not_buyable:{"problems":["stock"]})");
}

TEST_F(OfferWrite, ErliCreateChecksBeforeSending) {
  struct Case {
    std::string name;
    std::string sku;
    std::function<void(Json&)> change;
    std::string failure;
  };
  // Each case breaks otherwise valid details. With name and price both missing, the name is the
  // one reported, which pins the order of the checks. The last case has a list that is not empty,
  // but no entry with a url, and that counts as having no image.
  const std::vector<Case> cases = {
      {"blank sku", "  ", [](Json&) {}, "err_erli_sku_required"},
      {"no dispatch time", "A", [](Json& d) { d.erase("dispatchTime"); },
       R"(err_erli_field_required:{"apiField":"dispatchTime"})"},
      {"name reported first", "A", [](Json& d) { d.erase("name"); d.erase("price"); },
       R"(err_erli_field_required:{"apiField":"name"})"},
      {"images without an address", "A", [](Json& d) { d["images"] = Json::array({{{"isVariantImage", true}}}); },
       "err_erli_image_required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json details = erli_details();
    c.change(details);
    auto refused = send(row_with(details, c.sku), std::nullopt, MarketplacePlatform::Erli);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), c.failure);
  }
  // Counted over all the cases together: none of them got as far as a create.
  EXPECT_EQ(requests_of(erli, "POST"), 0);
}

TEST_F(OfferWrite, MerchantCreateFollowsItsCommandAndKeepsTheIdFirst) {
  auto created = send(row_with({{"offer", merchant_offer()}}), std::nullopt, MarketplacePlatform::InpostMerchant);
  ASSERT_TRUE(created) << created.error().full_text();
  ASSERT_EQ(merchant.offers().size(), 1u);
  const std::string id = merchant.offers().front()["offer"]["id"];
  // The id is the one the platform gave, since the form had none, and it is recorded once.
  EXPECT_EQ(recorded, std::vector<std::string>{id});
  EXPECT_EQ(created->external_id, id);
  EXPECT_EQ(created->status, db::OfferStatus::OnHold);  // the new offer awaits review
  EXPECT_FALSE(created->error_message);
  EXPECT_EQ((*created->data)["offer"]["product"]["sku"], "KUB-1");
  // The form held just "offer". The "metadata" beside it shows that the row's data was replaced
  // with the envelope read back.
  EXPECT_TRUE(created->data->contains("metadata"));
  EXPECT_EQ(last_body(merchant, "POST", "/offers")["price"],
            Json::parse(R"({"grossPrice":{"amount":19.99,"currency":"PLN"},"taxRateInfo":"23%"})"));
}

TEST_F(OfferWrite, MerchantRepeatAfterAFailedCreateChangesTheSameOffer) {
  // The offer is made and its command ends, but reading it back fails.
  merchant.script(fmt::format("GET /inpsa/v1/organizations/{}/offers/0f000000-0000-4000-8000-000000000001",
                              merchant.organization_id()),
                  {fakes::CarrierFake::status(400, R"({"errorCode":"BAD","errorMessage":"Chwilowo niedostępne"})")});
  // The fake's first offer gets the id ending in 1, which is why the answer to its read could be
  // scripted before the offer existed. The single scripted answer is used up here, so the repeat
  // below reads the real offer.
  auto failed = send(row_with({{"offer", merchant_offer()}}), std::nullopt, MarketplacePlatform::InpostMerchant);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "InPost Merchant: Chwilowo niedostępne");
  // The send failed, yet the id is there: it was recorded before the offer was read back. Without
  // that the repeat would have nothing to link to and would propose a second offer.
  ASSERT_EQ(recorded.size(), 1u);

  // The save's repeat carries the id kept early: the offer is changed, not proposed again.
  Json offer = merchant_offer();
  offer["stock"]["quantity"] = 9;
  // There are no previous details, as after a save that never finished; the external id alone
  // turns this into a change. The quantity goes from 4 to 9, and the one POST counted below is
  // that of the first create.
  auto repeated = send(row_with({{"offer", offer}}, "KUB-1", recorded.front()), std::nullopt,
                       MarketplacePlatform::InpostMerchant);
  ASSERT_TRUE(repeated) << repeated.error().full_text();
  EXPECT_EQ(merchant.offers().size(), 1u);
  EXPECT_EQ(requests_of(merchant, "POST"), 1);
  EXPECT_EQ(merchant.offers().front()["offer"]["stock"]["quantity"], 9);
  EXPECT_EQ(repeated->external_id, recorded.front());
}

TEST_F(OfferWrite, MerchantCreateNotReadBackIsStoredAsPending) {
  merchant.script(fmt::format("GET /inpsa/v1/organizations/{}/offers/0f000000-0000-4000-8000-000000000001",
                              merchant.organization_id()),
                  {fakes::CarrierFake::status(404, R"({"errorCode":"NOT_FOUND","errorMessage":"Nie znaleziono"})")});
  // A 404 on the read after a create is taken as "not there yet" and the send succeeds with a note
  // on the row, whereas the 400 in the test before makes the send fail.
  auto created = send(row_with({{"offer", merchant_offer()}}), std::nullopt, MarketplacePlatform::InpostMerchant);
  ASSERT_TRUE(created) << created.error().full_text();
  EXPECT_EQ(created->external_id, "0f000000-0000-4000-8000-000000000001");
  EXPECT_EQ(created->status, db::OfferStatus::OnHold);
  EXPECT_EQ(created->error_message, "err_offer_write_pending");
  EXPECT_EQ((*created->data)["offer"]["product"]["name"], "Kubek");  // the editor's values stay
}

// Starts from an offer that the platform and the local copy hold alike, so what a test edits is
// the whole difference. A test that alters one side itself must alter the other too, or the
// difference grows.
class MerchantChange : public OfferWrite {
 protected:
  MerchantChange() {
    Json envelope = {{"metadata", Json::object()}, {"offer", merchant_offer()}};
    envelope["offer"]["id"] = kMerchantOffer;
    envelope["offer"]["product"]["attributes"] = Json::array({{{"id", kColour}, {"values", {"czerwony"}}}});
    merchant.add_offer(envelope);
    previous = envelope;
  }
  // Edits a copy and leaves previous as it was. Calling it twice with the same edit thus repeats a
  // save from the same old local copy, which the tests of lost answers rely on.
  Result<EditorOffer> change(const std::function<void(Json& offer)>& edit) {
    Json details = previous;
    edit(details["offer"]);
    return send(row_with(details, "KUB-1", kMerchantOffer), previous, MarketplacePlatform::InpostMerchant);
  }
  Json previous;
};

TEST_F(MerchantChange, ClearedSkuReachesThePlatformAsNullAndTheOfferCloses) {
  auto changed = change([](Json& offer) {
    offer["product"].erase("sku");
    offer["status"] = "CLOSED";
  });
  ASSERT_TRUE(changed) << changed.error().full_text();
  const std::string path = fmt::format("/offers/{}", kMerchantOffer);
  // The status is not in this body: it goes by a request of its own, counted on the next line.
  EXPECT_EQ(last_body(merchant, "PATCH", path).dump(), R"({"product":{"sku":null}})");
  EXPECT_EQ(requests_of(merchant, "POST"), 1);  // the close
  const Json offer = merchant.offers().front()["offer"];
  EXPECT_FALSE(offer["product"].contains("sku"));
  EXPECT_EQ(offer["status"], "CLOSED");
  EXPECT_EQ(changed->status, db::OfferStatus::Ended);
  // The row went in with KUB-1. The empty SKU is taken from the offer as it stands after the
  // change, which has no "sku" key.
  EXPECT_EQ(changed->sku, "");
  EXPECT_FALSE(changed->error_message);
}

// A close or reopen is read first and sent once: one that did not come back
// as done is settled by reading the offer, and a save after it (or after
// the seller did it in InPost's panel) finds the offer so and sends nothing.
TEST_F(MerchantChange, ACloseOrReopenThatDidNotComeBackIsSettledByReadingTheOffer) {
  // The proxy sits between the program and the fake. A request whose answer it drops has still
  // reached the fake, so it counts in requests_of and has its effect there.
  fakes::DroppingProxy proxy(merchant.origin());
  merchant_origin = proxy.origin();
  const std::string offer_path = fmt::format("/inpsa/v1/organizations/{}/offers/{}", merchant.organization_id(), kMerchantOffer);
  const auto status_at_inpost = [&](const char* status) {
    Json envelope = merchant.offers().front();
    envelope["offer"]["status"] = status;
    merchant.add_offer(envelope);
  };
  struct Case {
    const char* name;
    const char* wanted;  // the status the save asks for
    std::function<void()> arrange;
    std::string first;  // the first save's answer: "ok" or its failure
    int posts_after;    // close and reopen requests InPost got by then
    int posts_at_end;   // after a second save of the same form
  };
  // The numbers follow from reading before and after. In the last case the 503 leaves the offer
  // PUBLISHED, so the first save reports the failure after 1 POST and the second closes it with
  // another, 2 in all. In the panel case the first read already shows CLOSED, so both counts are
  // 0.
  const Case cases[] = {
      {"a close whose answer was lost", "CLOSED",
       [&] { proxy.drop_next_answer("POST " + offer_path + "/close"); }, "ok", 1, 1},
      {"a reopen whose answer was lost", "PUBLISHED",
       [&] {
         // The platform and the local copy both start closed here. Were the local copy still
         // PUBLISHED, the wanted status would be no change and no reopen would be sent.
         status_at_inpost("CLOSED");
         previous["offer"]["status"] = "CLOSED";
         proxy.drop_next_answer("POST " + offer_path + "/reopen");
       },
       "ok", 1, 1},
      {"a close done in InPost's panel", "CLOSED", [&] { status_at_inpost("CLOSED"); }, "ok",
       0, 0},
      {"a 503 of a close that did nothing", "CLOSED",
       [&] { merchant.script("POST " + offer_path + "/close", {fakes::CarrierFake::status(503)}); },
       "InPost Merchant: InPost Merchant server error: 503 Service Unavailable", 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before leaves the offer in its wanted status, so both sides go back to PUBLISHED
    // first. arrange comes after this because it may set them otherwise.
    status_at_inpost("PUBLISHED");
    previous["offer"]["status"] = "PUBLISHED";
    c.arrange();
    // Taken after arrange and before the first save, as the fake's list of requests grows through
    // all the cases.
    const int posts = requests_of(merchant, "POST");
    const auto save = [&] {
      auto saved = change([&](Json& offer) { offer["status"] = c.wanted; });
      return saved ? std::string("ok") : saved.error().text();
    };
    EXPECT_EQ(save(), c.first);
    EXPECT_EQ(requests_of(merchant, "POST") - posts, c.posts_after);
    // The seller saves the same form again, the local copy as it was.
    EXPECT_EQ(save(), "ok");
    EXPECT_EQ(requests_of(merchant, "POST") - posts, c.posts_at_end);
    EXPECT_EQ(merchant.offers().front()["offer"]["status"], c.wanted);
  }
}

// A change whose answer was lost may have been made: InPost runs a close as a
// command after its answer, so the offer read right after may not show it
// yet, and a PATCH may have been applied. The seller is told that it is not
// known ("err_server_no_answer"), never an InPost failure read as a change
// that did not happen; the next save reads the offer first and finds it so.
TEST_F(MerchantChange, AChangeWhoseAnswerWasLostIsToldAsNotKnown) {
  fakes::DroppingProxy proxy(merchant.origin());
  merchant_origin = proxy.origin();
  const std::string offer_path =
      fmt::format("/inpsa/v1/organizations/{}/offers/{}", merchant.organization_id(), kMerchantOffer);
  struct Case {
    const char* name;
    std::string lost;                         // the request whose answer is lost
    std::function<void(Json& offer)> edit;    // the seller's change
    std::function<void()> inpost_finishes;    // what InPost shows once it is done
    int posts_at_end;                         // close requests by the second save
  };
  // A close gives 1 POST in all: the first save sends it and the second finds the offer closed. A
  // change of the name goes by PATCH and so gives 0.
  const Case cases[] = {
      {"a close InPost runs after its lost answer", "POST " + offer_path + "/close",
       [](Json& offer) { offer["status"] = "CLOSED"; },
       [&] {
         Json envelope = merchant.offers().front();
         envelope["offer"]["status"] = "CLOSED";
         merchant.add_offer(envelope);
       },
       1},
      {"a change of the name whose answer was lost", "PATCH " + offer_path,
       [](Json& offer) { offer["product"]["name"] = "Kubek duży"; }, [] {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Offers outlive a case, so the status and the name are reset both at the fake and in the
    // local copy before the next one.
    Json envelope = merchant.offers().front();
    envelope["offer"]["status"] = "PUBLISHED";
    envelope["offer"]["product"]["name"] = "Kubek";
    merchant.add_offer(envelope);
    previous["offer"]["status"] = "PUBLISHED";
    previous["offer"]["product"]["name"] = "Kubek";
    // InPost takes the close as a command it runs later: answered, not yet done.
    if (c.lost.starts_with("POST "))
      merchant.script(c.lost, {fakes::FakeResponse::json(
                                  200, R"({"commandId":"c0000000-0000-4000-8000-999999999999","status":"PENDING"})")});
    // For the close, the fake now answers PENDING without closing and the proxy drops even that
    // answer. The read that follows still shows PUBLISHED, which can't tell a close that failed
    // from one yet to run.
    proxy.drop_next_answer(c.lost);
    const int posts = requests_of(merchant, "POST");
    auto first = change(c.edit);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().text(), "err_server_no_answer") << first.error().full_text();
    // The text the save passes on must be the same code, not a general database failure.
    EXPECT_EQ(db::map_db_task_error("offers/save-and-send", first.error()), "err_server_no_answer");
    // The position of the case in the array plus one: 1 after the first, 2 after the second. It
    // proves that the answer really was dropped, as the count runs on through the cases.
    EXPECT_EQ(proxy.dropped(), &c - cases + 1);

    // InPost has done it; the seller saves the same form again, the local
    // copy as it was: the offer is read first and nothing is closed twice.
    c.inpost_finishes();
    auto again = change(c.edit);
    ASSERT_TRUE(again) << again.error().full_text();
    EXPECT_EQ(requests_of(merchant, "POST") - posts, c.posts_at_end);
  }
  // This is what the second case leaves. Its inpost_finishes does nothing, so the name got there
  // by a PATCH through the proxy.
  EXPECT_EQ(merchant.offers().front()["offer"]["product"]["name"], "Kubek duży");
}

TEST_F(MerchantChange, NothingChangedSendsNothing) {
  const auto before = merchant.requests().size();
  auto same = change([](Json&) {});
  ASSERT_TRUE(same) << same.error().full_text();
  // Only the organization is looked up.
  EXPECT_EQ(requests_of(merchant, "PATCH") + requests_of(merchant, "POST"), 0);
  // An upper bound and not an equality, so the test holds whether or not the lookup reaches the
  // fake.
  EXPECT_LE(merchant.requests().size(), before + 1);
  // Unlike the Erli send with no differences, this one does not read the offer back; the row keeps
  // the data it came with.
  EXPECT_EQ(same->data, previous);
}

TEST_F(MerchantChange, AnIdThatIsNoUuidSendsNothing) {
  Json details = previous;
  // Without a real difference no PATCH would be due anyway, and the zero count below would prove
  // nothing about the id.
  details["offer"]["stock"]["quantity"] = 1;
  auto refused = send(row_with(details, "KUB-1", "nie-uuid"), previous, MarketplacePlatform::InpostMerchant);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "InPost Merchant: niepoprawne id oferty nie-uuid");
  EXPECT_EQ(requests_of(merchant, "PATCH"), 0);
}

TEST_F(MerchantChange, FailedAttributeCommandStopsTheStatusChange) {
  // The states the command shows one after the other: it is still pending when first seen and
  // fails later, so the failure is found by following it and not in the first answer.
  merchant.set_attribute_commands({"PENDING", "FAILURE"},
                                  Json::parse(R"([{"fieldName":"values","message":"Zła wartość"},{"message":"Odrzucono"}])"));
  auto refused = change([](Json& offer) {
    offer["product"]["attributes"][0]["values"] = {"zielony"};
    offer["status"] = "CLOSED";
  });
  ASSERT_FALSE(refused);
  // The two messages are joined with "; ". The one with a fieldName gets it as a prefix, "values:
  // ", and the one without stands alone.
  EXPECT_EQ(refused.error().text(), R"(err_inpost_merchant_command_failed:{"messages":"values: Zła wartość; Odrzucono"})");
  EXPECT_EQ(last_body(merchant, "PATCH", "/attributes").dump(),
            fmt::format(R"({{"operations":[{{"id":"{}","type":"upsert","values":["zielony"]}}]}})", kColour));
  // The attributes go before the status. Once their command has failed, the close asked for in the
  // same form is not sent, so the seller is not left with a closed offer and old attributes.
  EXPECT_EQ(requests_of(merchant, "POST"), 0);
}

TEST_F(MerchantChange, CommandStillPendingIsReportedOnTheRow) {
  // With PENDING as the sole state the command never ends. The send stops following it at some
  // point and succeeds, with the open state noted on the row.
  merchant.set_attribute_commands({"PENDING"});
  // An attribute missing from the new list is removed by its id, so emptying the list gives one
  // "remove" operation for the colour.
  auto pending = change([](Json& offer) { offer["product"]["attributes"] = Json::array(); });
  ASSERT_TRUE(pending) << pending.error().full_text();
  EXPECT_EQ(pending->error_message, "err_offer_write_pending");
  EXPECT_EQ(pending->external_id, kMerchantOffer);
  EXPECT_EQ(last_body(merchant, "PATCH", "/attributes").dump(),
            fmt::format(R"({{"operations":[{{"id":"{}","type":"remove"}}]}})", kColour));
}

TEST_F(OfferWrite, DispatchByPlatformAndPhotosHandedOverAreKept) {
  exec("INSERT OR IGNORE INTO vestrano_accounts (id) VALUES (7)");
  // Files of a gallery still on disk: the sweep of unused uploads that the
  // program starts with leaves them, whenever it runs.
  auto images = shell::resolve_offer_images_dir(app->shell());
  ASSERT_TRUE(images) << images.error();
  std::filesystem::create_directories(*images / "1");
  for (const char* name : {"a.jpg", "b.jpg"}) std::ofstream(*images / "1" / name) << "jpeg";
  // Both uploads start with kept = 0. The url of a.jpg is the one in erli_details, while b.jpg is
  // in no offer, so the pair shows that just the photos handed over are marked.
  exec(fmt::format("INSERT INTO photo_uploads (owner_id, local_path, file_size, modified_at, url, image_id, kept) "
                   "VALUES (7, '{0}/1/a.jpg', 1, 1, 'https://img.example.test/a.jpg', 'a', 0),"
                   "(7, '{0}/1/b.jpg', 1, 1, 'https://img.example.test/b.jpg', 'b', 0)",
                   images->string()));
  auto allegro = row_with(erli_details());
  // An Allegro row comes back equal to what went in, and its photo is not marked as kept even
  // though the details name it.
  auto same = send(allegro, std::nullopt, MarketplacePlatform::Allegro);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, allegro);
  EXPECT_EQ(number("SELECT count(*) FROM photo_uploads WHERE kept = 1"), 0);

  auto refused = send(allegro, std::nullopt, MarketplacePlatform::Shoper);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "err_not_available");

  // A create refused before any request still keeps what it handed over.
  auto erli_row = row_with(erli_details(), " ");
  // The blank SKU stops the create before a request, so the mark on photo 'a' must have been set
  // ahead of the checks.
  ASSERT_FALSE(send(erli_row, std::nullopt, MarketplacePlatform::Erli));
  EXPECT_EQ(number("SELECT kept FROM photo_uploads WHERE image_id = 'a'"), 1);
  EXPECT_EQ(number("SELECT kept FROM photo_uploads WHERE image_id = 'b'"), 0);
}

TEST(ErliProductBodies, CreateAndChangeBodies) {
  const Json details = Json::parse(R"({
    "name": "Kubek", "ean": "590", "price": 100, "archived": false, "slug": "kubek", "weight": null,
    "images": [{"url": "a", "extra": 1}, {"isVariantImage": true}, "b"]
  })");
  // What is left out: "slug", which is not among the fields sent, the null weight, the "extra"
  // key, the image without a url and the entry that is a plain string. "archived" stays, since
  // false is a value and not a blank.
  EXPECT_EQ(offers::build_erli_product_create_body(&details).dump(),
            R"({"archived":false,"ean":"590","images":[{"url":"a"}],"name":"Kubek","price":100})");
  const Json not_object = Json::array();
  EXPECT_EQ(offers::build_erli_product_create_body(&not_object).dump(), "{}");
  // With nothing to compare against, a change holds all that a create would.
  EXPECT_EQ(offers::build_erli_product_change_body(&details, nullptr), offers::build_erli_product_create_body(&details));

  struct Case {
    std::string name;
    std::function<void(Json&)> change;
    std::string body;
  };
  // Bodies are compared after the same filtering as in a create, so a new "extra" is no
  // difference. A missing ean becomes null, but a missing price is left out. Images are not sent
  // one by one: the old list comes down to [a], the new one is [b, a], and the whole new list
  // goes.
  const std::vector<Case> cases = {
      {"nothing", [](Json&) {}, "{}"},
      {"image extras only", [](Json& d) { d["images"][0]["extra"] = 2; }, "{}"},
      {"ean cleared", [](Json& d) { d.erase("ean"); }, R"({"ean":null})"},
      {"price cleared", [](Json& d) { d.erase("price"); }, "{}"},
      {"weight given", [](Json& d) { d["weight"] = 2.0; }, R"({"weight":2.0})"},
      {"images reordered", [](Json& d) { d["images"] = Json::parse(R"([{"url":"b"},{"url":"a"}])"); },
       R"({"images":[{"url":"b"},{"url":"a"}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json next = details;
    c.change(next);
    EXPECT_EQ(offers::build_erli_product_change_body(&next, &details).dump(), c.body);
  }
}

TEST(ErliProductBodies, ProductFoldedIntoTheRow) {
  struct Case {
    std::string name;
    std::function<void(Json&)> change;
    db::OfferStatus status;
    std::optional<std::int64_t> vat;
    std::optional<std::string> error;
  };
  using S = db::OfferStatus;
  // Stock 0 and a "stock" problem both give SoldOut, but just the problem leaves an error text.
  // The rates differ too: TAX_19 empties the row's rate, since it has no Polish equivalent to
  // show, while a product without a rate leaves the row's 5.
  const std::vector<Case> cases = {
      {"active", [](Json&) {}, S::Active, 23, std::nullopt},
      {"archived", [](Json& p) { p["archived"] = true; }, S::Ended, 23, std::nullopt},
      {"inactive", [](Json& p) { p["status"] = "inactive"; }, S::OnHold, 23, std::nullopt},
      {"sold out", [](Json& p) { p["stock"] = 0; }, S::SoldOut, 23, std::nullopt},
      {"stock problem", [](Json& p) { p["buyableProblems"] = Json::array({"stock"}); }, S::SoldOut, 23,
       R"(err_erli_not_buyable:{"problems":["stock"]})"},
      {"other problem", [](Json& p) { p["buyableProblems"] = Json::array({"other"}); }, S::OnHold, 23,
       R"(err_erli_not_buyable:{"problems":["other"]})"},
      {"German rate", [](Json& p) { p["taxRate"] = "TAX_19"; }, S::Active, std::nullopt, std::nullopt},
      {"no rate keeps the row's", [](Json& p) { p.erase("taxRate"); }, S::Active, 5, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json product = fakes::FakeErliServer::product("E1", 9001, "Kubek", {"https://img/a.jpg"});
    c.change(product);
    EditorOffer row;
    // A rate that no product here carries, so a 5 at the end means the row's own value was kept.
    row.vat_rate = 5;
    // The shop address ends in a slash on purpose: the url expected below has a single one before
    // "produkt".
    ASSERT_TRUE(offers::apply_erli_product(row, product, "https://sklep.example/"));
    EXPECT_EQ(row.status, c.status);
    EXPECT_EQ(row.vat_rate, c.vat);
    EXPECT_EQ(row.error_message, c.error);
    EXPECT_EQ(row.url, "https://sklep.example/produkt/produkt-9001,9001");
    EXPECT_EQ(row.data, product);
  }
  EditorOffer row;
  auto refused = offers::apply_erli_product(row, Json{{"name", "bez id"}}, "https://erli.pl");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Produkt Erli nie pasuje do ProductResponse");
  // A refused product leaves the row as it was, with no field half filled.
  EXPECT_EQ(row, EditorOffer{});
}

}  // namespace
}  // namespace vestrano::testing

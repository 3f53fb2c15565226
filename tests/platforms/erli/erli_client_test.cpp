// The Erli client against the fake shop API and the fake vendor server.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/time.hpp"
#include "fakes/erli_server.hpp"
#include "platforms/carrier_fixture.hpp"
#include "platforms/erli/api/order.hpp"
#include "platforms/erli/api/products.hpp"
#include "platforms/erli/api/shipping.hpp"

namespace vestrano::testing {
namespace {
using fakes::CarrierFake;
using Json = nlohmann::json;
using namespace erli;

class ErliClientTest : public CarrierFixture {
 protected:
  ErliClientTest() : CarrierFixture("erli") {
    client = new_erli_client(*ctx, http::make_curl_client({}), erli_fake.origin(), account);
    client.clock = &clock;
  }
  // The fake dates its demo orders back from the demo's own moment, so the
  // window of the last 30 days is counted from that moment too.
  const UtcTime now = fakes::demo_now();
  fakes::FakeErliServer erli_fake;
  ErliClient client;
};

TEST_F(ErliClientTest, PagesThroughOrdersFromThirtyDaysBack) {
  erli_fake.seed_demo_orders(450);
  auto pass = run(collect_erli_orders(client, std::nullopt, now));
  ASSERT_TRUE(pass) << pass.error().display();
  // Orders older than 30 days are filtered out by the first body's filter.
  const auto searches = erli_fake.count("POST /svc/shop-api/orders/_search");
  EXPECT_GT(pass->orders.size(), 200u);
  EXPECT_LT(pass->orders.size(), 450u);
  EXPECT_EQ(searches, static_cast<int>(pass->orders.size() / 200 + 1));
  EXPECT_EQ(pass->cursor, pass->orders.back().cursor);
  auto first = Json::parse(erli_fake.requests().at(0).body);
  EXPECT_EQ(first["filter"]["field"], "updated");
  EXPECT_FALSE(first["pagination"].contains("after"));
  auto second = Json::parse(erli_fake.requests().at(1).body);
  EXPECT_EQ(second["pagination"]["after"], pass->orders.at(199).cursor.value());
  EXPECT_EQ(second["filter"], first["filter"]);
  // Requests carry the key from the vendor server and the fixed headers.
  const auto sent = erli_fake.requests();
  const auto& r = sent.at(0);
  EXPECT_TRUE(r.header("Authorization").starts_with("Bearer tok-"));
  EXPECT_EQ(r.header("User-Agent"), "Vestrano/1.0.0 (desktop-oms)");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
}

TEST_F(ErliClientTest, SavedCursorSendsAfterWithoutFilterAndEmptyPageKeepsIt) {
  auto pass = run(collect_erli_orders(client, std::string("c5"), now));
  ASSERT_TRUE(pass);
  EXPECT_TRUE(pass->orders.empty());
  EXPECT_EQ(pass->cursor, "c5");
  auto body = Json::parse(erli_fake.requests().back().body);
  EXPECT_EQ(body["pagination"]["after"], "c5");
  EXPECT_FALSE(body.contains("filter"));
}

TEST_F(ErliClientTest, FullPageWithTheSameCursorFails) {
  Json page = Json::array();
  Json order = Json::parse(R"({"id":"x","status":"purchased","items":[],"delivery":{"name":"n","typeId":"t","price":0,
      "cod":false},"totalPrice":0,"currency":"PLN","market":"pl","sellerStatus":"created",
      "created":"2026-12-01T10:00:00Z","updated":"2026-12-01T10:00:00Z","cursor":"same"})");
  for (int i = 0; i < 200; ++i) page.push_back(order);
  erli_fake.script("POST /svc/shop-api/orders/_search", {fakes::FakeResponse::json(200, page.dump())});
  auto pass = run(collect_erli_orders(client, std::string("same"), now));
  ASSERT_FALSE(pass);
  EXPECT_EQ(*pass.error().code(), err::server_generic);
  EXPECT_EQ(erli_fake.count("POST /svc/shop-api/orders/_search"), 1);
}

// Full pages in a circle (each ending at a cursor asked after before) would
// be asked for ever: the pass fails at the first page that leads back.
TEST_F(ErliClientTest, FullPagesInACircleFail) {
  auto full_page = [](const std::string& cursor) {
    Json order = Json::parse(R"({"id":"x","status":"purchased","items":[],"delivery":{"name":"n","typeId":"t",
        "price":0,"cod":false},"totalPrice":0,"currency":"PLN","market":"pl","sellerStatus":"created",
        "created":"2026-12-01T10:00:00Z","updated":"2026-12-01T10:00:00Z"})");
    order["cursor"] = cursor;
    Json page = Json::array();
    for (std::size_t i = 0; i < kErliSearchPageSize; ++i) page.push_back(order);
    return fakes::FakeResponse::json(200, page.dump());
  };
  erli_fake.script("POST /svc/shop-api/orders/_search", {full_page("a"), full_page("b"), full_page("a"),
                                                         full_page("b"), full_page("a"), full_page("b")});
  auto pass = run(collect_erli_orders(client, std::string("s"), now));
  ASSERT_FALSE(pass);
  EXPECT_EQ(*pass.error().code(), err::server_generic);
  EXPECT_EQ(erli_fake.count("POST /svc/shop-api/orders/_search"), 3);
  EXPECT_EQ(Json::parse(erli_fake.requests().back().body)["pagination"]["after"], "b");
}

// An order changed while the pages were read comes again on a later page:
// the pass holds it once, as read last, where it was first listed.
TEST_F(ErliClientTest, AnOrderListedAgainIsKeptOnceAsReadLast) {
  auto order = [](int id, int total) {
    Json o = Json::parse(R"({"status":"purchased","items":[],"delivery":{"name":"n","typeId":"t","price":0,
        "cod":false},"currency":"PLN","market":"pl","sellerStatus":"created",
        "created":"2026-12-01T10:00:00Z","updated":"2026-12-01T10:00:00Z"})");
    o["id"] = "o-" + std::to_string(id);
    o["cursor"] = "c-" + std::to_string(id);
    o["totalPrice"] = total;
    return o;
  };
  Json full = Json::array();
  for (int i = 0; i < static_cast<int>(kErliSearchPageSize); ++i) full.push_back(order(i, 100));
  Json rest = Json::array({order(150, 777), order(200, 100)});
  rest[0]["cursor"] = "c-150b";
  erli_fake.script("POST /svc/shop-api/orders/_search",
                   {fakes::FakeResponse::json(200, full.dump()), fakes::FakeResponse::json(200, rest.dump())});
  auto pass = run(collect_erli_orders(client, std::string("s"), now));
  ASSERT_TRUE(pass) << pass.error().display();
  ASSERT_EQ(pass->orders.size(), kErliSearchPageSize + 1);
  EXPECT_EQ(pass->orders.at(150).id, "o-150");
  EXPECT_EQ(pass->orders.at(150).totalPrice, 777);
  EXPECT_EQ(pass->orders.back().id, "o-200");
  EXPECT_EQ(pass->cursor, "c-200");
  EXPECT_EQ(erli_fake.count("POST /svc/shop-api/orders/_search"), 2);
}

TEST_F(ErliClientTest, RereadsIdsInBatchesOf200) {
  erli_fake.seed_demo_orders(5);
  std::vector<std::string> ids;
  for (int i = 0; i < 450; ++i) ids.push_back(fmt::format("ERLI-{:06}", 240000 + i % 5));
  auto orders = run(reread_erli_orders(client, ids));
  ASSERT_TRUE(orders);
  EXPECT_EQ(erli_fake.count("POST /svc/shop-api/orders/_search"), 3);
  EXPECT_EQ(Json::parse(erli_fake.requests().back().body)["filter"]["value"].size(), 50u);
}

TEST_F(ErliClientTest, FetchesOneOrderWithItsIdAsOneSegment) {
  erli_fake.seed_demo_orders(3);
  auto order = run(fetch_erli_order(client, "ERLI-240001"));
  ASSERT_TRUE(order) << order.error().display();
  EXPECT_EQ(order->id, "ERLI-240001");
  auto missing = run(fetch_erli_order(client, "12/34"));
  ASSERT_FALSE(missing);
  ASSERT_TRUE(missing.error().api());
  EXPECT_EQ(missing.error().display(), "ERLI HTTP 404 Not Found");
  EXPECT_EQ(missing.error().to_app_error().text(), "Erli: Nie znaleziono zamówienia");
  EXPECT_EQ(erli_fake.requests().back().target, "/svc/shop-api/orders/12%2F34");
}

TEST_F(ErliClientTest, RefusedKeyIsReportedOnceAndRejected) {
  erli_fake.script("POST /svc/shop-api/orders/_search", {CarrierFake::status(401)});
  auto page = run(search_erli_orders(client, build_erli_orders_search_body(std::nullopt, std::nullopt)));
  ASSERT_FALSE(page);
  EXPECT_EQ(*page.error().code(), err::request_rejected);
  EXPECT_EQ(reports(), 1);
  const auto report = server.requests().back();
  EXPECT_EQ(Json::parse(report.body)["message"], "ERLI odrzucilo statyczny klucz przy POST orders/_search");
  // 403 is rejected without a report.
  erli_fake.script("POST /svc/shop-api/orders/_search", {CarrierFake::status(403)});
  page = run(search_erli_orders(client, build_erli_orders_search_body(std::nullopt, std::nullopt)));
  EXPECT_EQ(*page.error().code(), err::request_rejected);
  EXPECT_EQ(reports(), 1);
}

TEST_F(ErliClientTest, RateLimitWaitsForRetryAfterThenSucceeds) {
  erli_fake.script("POST /svc/shop-api/orders/_search", {CarrierFake::rate_limited(3)});
  auto page = run(search_erli_orders(client, build_erli_orders_search_body(std::nullopt, std::nullopt)));
  ASSERT_TRUE(page) << page.error().display();
  EXPECT_EQ(erli_fake.count("POST /svc/shop-api/orders/_search"), 2);
  ASSERT_FALSE(clock.sleeps.empty());
  EXPECT_EQ(clock.sleeps.front(), std::chrono::seconds(3));
  // A Retry-After beyond 15 s ends the call with the 429 as an unmapped reply.
  erli_fake.script("POST /svc/shop-api/orders/_search", {CarrierFake::rate_limited(120)});
  page = run(search_erli_orders(client, build_erli_orders_search_body(std::nullopt, std::nullopt)));
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().display(), "ERLI HTTP 429 Too Many Requests");
}

TEST_F(ErliClientTest, ServerErrorsRetryOnlyForGet) {
  erli_fake.script("GET /svc/shop-api/orders/ERLI-1", {CarrierFake::status(503), CarrierFake::status(503),
                                                       CarrierFake::status(503)});
  auto order = run(fetch_erli_order(client, "ERLI-1"));
  EXPECT_EQ(*order.error().code(), err::server_unavailable);
  EXPECT_EQ(erli_fake.count("GET /svc/shop-api/orders/ERLI-1"), 3);
  erli_fake.script("POST /svc/shop-api/orders/_search", {CarrierFake::status(503)});
  auto page = run(search_erli_orders(client, build_erli_orders_search_body(std::nullopt, std::nullopt)));
  EXPECT_EQ(*page.error().code(), err::server_unavailable);
  EXPECT_EQ(erli_fake.count("POST /svc/shop-api/orders/_search"), 1);
}

TEST_F(ErliClientTest, MalformedJsonIsReportedWithRecordAndPosition) {
  erli_fake.script("POST /svc/shop-api/orders/_search",
                   {CarrierFake::malformed_json(), fakes::FakeResponse::json(200, R"([{"id": 5}])")});
  std::string out = captured_stderr([&] {
    auto page = run(search_erli_orders(client, build_erli_orders_search_body(std::nullopt, std::nullopt)));
    EXPECT_EQ(*page.error().code(), err::server_generic);
    page = run(search_erli_orders(client, build_erli_orders_search_body(std::nullopt, std::nullopt)));
    EXPECT_EQ(*page.error().code(), err::server_generic);
  });
  EXPECT_NE(out.find("[erli] orders/_search: niepoprawny JSON sukcesu HTTP 200 OK: "), std::string::npos) << out;
  EXPECT_NE(out.find("expected a sequence at line 1 column"), std::string::npos) << out;
  EXPECT_NE(out.find("invalid type: integer `5`, expected a string at line 1 column"), std::string::npos) << out;
}

TEST_F(ErliClientTest, UrlGuardKeepsRequestsInsideTheApi) {
  const std::string base = erli_fake.origin() + "/svc/shop-api/";
  EXPECT_EQ(resolve_erli_url(client, "//orders/_search"), base + "orders/_search");
  EXPECT_EQ(resolve_erli_url(client, base + "orders/1"), base + "orders/1");
  std::string out = captured_stderr([&] {
    for (const std::string& path : {std::string("../x"), std::string("http://127.0.0.2:1/svc/shop-api/x"),
                                    erli_fake.origin() + "/other", erli_fake.origin() + "/svc/shop-api/../x"}) {
      EXPECT_EQ(resolve_erli_url(client, path), std::unexpected(std::string(err::server_generic))) << path;
    }
  });
  EXPECT_NE(out.find("[erli] odrzucony pelny URL spoza API: "), std::string::npos);
  EXPECT_EQ(join_erli_url_segments("a/b c"), "a%2Fb%20c");
  EXPECT_EQ(join_erli_url_segments("."), "");
}

TEST_F(ErliClientTest, KeyThatIsNoHeaderValueSendsNothingAndIsNotEchoed) {
  ErliRequest request{"GET", "orders/1", {}, std::nullopt, std::nullopt};
  std::string out = captured_stderr([&] {
    EXPECT_EQ(build_erli_request(client, request, "sekret\nklucz").error(), err::server_generic);
    EXPECT_TRUE(build_erli_request(client, request, "klucz\tzażółć"));
  });
  EXPECT_NE(out.find("[erli] orders/1: niepoprawny Authorization: "), std::string::npos) << out;
  EXPECT_EQ(out.find("sekret"), std::string::npos) << out;
}

TEST_F(ErliClientTest, ParcelIsCreatedAndItsTrackingNumberAppearsLater) {
  erli_fake.seed_demo_orders(2);
  auto methods = run(fetch_erli_shipping_methods(client));
  ASSERT_TRUE(methods) << methods.error().display();
  ASSERT_FALSE(methods->empty());
  ErliParcelRequest request;
  request.orderId = "ERLI-240000";
  request.dimensions = {300, 200, 100, 1200};
  request.shipping.typeId = *match_erli_shipping_type_id((*methods)[0].id);
  auto created = run(create_erli_parcel(client, request));
  ASSERT_TRUE(created) << created.error().display();
  ASSERT_EQ(created->size(), 1u);
  EXPECT_FALSE(created->front().trackingNumber);
  std::optional<ErliParcelResponse> parcel;
  for (int read = 0; read < 5 && !(parcel && parcel->trackingNumber); ++read) {
    auto found = run(search_erli_parcels_by_order(client, "ERLI-240000"));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    parcel = found->front();
  }
  ASSERT_TRUE(parcel->trackingNumber);
  EXPECT_EQ(parcel->shipping.waybills->front(), erli_fake.origin() + "/waybills/1.pdf");
  EXPECT_TRUE(run(fetch_erli_parcel(client, *created->front().id)));
  EXPECT_TRUE(run(search_erli_parcels_by_order(client, "ERLI-240001"))->empty());
}

TEST_F(ErliClientTest, ProductsByIdsGoInBatchesOf200PagedByExternalIdAndEachProductOnce) {
  for (int i = 0; i < 450; ++i)
    erli_fake.add_product(fakes::FakeErliServer::product(fmt::format("P-{:03}", i), 5000 + i, "Kubek",
                                                         {fmt::format("https://img.example.test/{}.jpg", i)}));
  std::vector<std::string> ids;
  for (int i = 0; i < 200; ++i) ids.push_back(fmt::format("P-{:03}", i));
  // The second batch: a product found again, a marketplace id and an unknown id.
  ids.insert(ids.end(), {"P-000", "5300", "nope"});
  for (int i = 200; i < 247; ++i) ids.push_back(fmt::format("P-{:03}", i));

  auto products = run(fetch_erli_products_by_ids(client, ids));
  ASSERT_TRUE(products) << products.error().display();
  ASSERT_EQ(products->size(), 248u);
  EXPECT_EQ(products->at(199).externalId.text, "P-199");
  EXPECT_EQ(products->at(200).externalId.text, "P-200");
  EXPECT_EQ(products->back().externalId.text, "P-300");
  EXPECT_EQ(products->back().marketplaceId, 5300);
  // The full first page asks once more after its last id; the second batch fits one page.
  const auto sent = erli_fake.requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(Json::parse(sent[0].body)["pagination"], Json::parse(R"({"limit":200,"order":"ASC","sortField":"externalId"})"));
  EXPECT_EQ(Json::parse(sent[1].body)["pagination"]["after"], "P-199");
  const auto last = Json::parse(sent[2].body);
  EXPECT_FALSE(last["pagination"].contains("after"));
  EXPECT_EQ(last["filter"]["value"][0]["value"].size(), 50u);
  EXPECT_EQ(last["filter"]["value"][1]["value"], Json::parse("[5300]"));

  EXPECT_TRUE(run(fetch_erli_products_by_ids(client, {}))->empty());
  EXPECT_EQ(erli_fake.requests().size(), 3u);  // no ids, no request
}

TEST_F(ErliClientTest, TheDemoShopsProductsAreListedWholeAndRead) {
  erli_fake.seed_demo_offers(230);
  erli_fake.seed_demo_offers(230);  // seeding again keeps the known products
  auto products = run(search_erli_products(client, std::nullopt));
  ASSERT_TRUE(products) << products.error().display();
  ASSERT_EQ(products->size(), 230u);
  EXPECT_EQ(erli_fake.requests().size(), 2u);  // a full page of 200, then the rest
  int sold_out = 0, switched_off = 0, archived = 0;
  for (const auto& product : *products) {
    EXPECT_FALSE(product.images.value.empty()) << product.externalId.text;
    EXPECT_GT(product.price, 0) << product.externalId.text;
    sold_out += product.stock == 0;
    switched_off += product.status == ErliProductResponseStatus::Inactive;
    archived += product.archived.value_or(false);
  }
  EXPECT_GT(sold_out, 0);
  EXPECT_GT(switched_off, 0);
  EXPECT_GT(archived, 0);
}

TEST_F(ErliClientTest, AProductThatDoesNotReadFailsTheWholeSearchWithOneLine) {
  erli_fake.script("POST /svc/shop-api/products/_search",
                   {fakes::FakeResponse::json(200, R"([{"externalId":"A","name":"x","price":1,"currency":"PLN",)"
                                                   R"("stock":1,"marketplaceId":1},{"externalId":"B"}])")});
  std::optional<ErliResult<std::vector<ErliListedProduct>>> products;
  const auto err = captured_stderr([&] { products = run(fetch_erli_products_by_ids(client, {"A", "B"})); });
  ASSERT_FALSE(*products);
  EXPECT_EQ(products->error().display(), err::server_generic);
  EXPECT_EQ(err,
            "[erli] products/_search: produkt nie pasuje do ProductResponse: missing field `name`: "
            "{\"externalId\":\"B\"}\n");
}

TEST_F(ErliClientTest, ProductSearchWithACursorThatDoesNotMoveFailsInsteadOfLooping) {
  // Every page is full and ends with the same id: the second page repeats the cursor.
  Json page = Json::array();
  for (int i = 0; i < 200; ++i)
    page.push_back(fakes::FakeErliServer::product("SAME", 1, "Kubek", {"https://img.example.test/1.jpg"}));
  std::vector<fakes::FakeResponse> pages(5, fakes::FakeResponse::json(200, page.dump()));
  erli_fake.script("POST /svc/shop-api/products/_search", pages);
  std::optional<ErliResult<std::vector<ErliListedProduct>>> products;
  const auto err = captured_stderr([&] { products = run(search_erli_products(client, std::nullopt)); });
  ASSERT_FALSE(*products);
  EXPECT_EQ(products->error().display(), err::server_generic);
  EXPECT_EQ(erli_fake.count("POST /svc/shop-api/products/_search"), 2);
  EXPECT_EQ(err, "[erli] products/_search: kursor stronicowania nie przesuwa się (SAME)\n");
}

// Each product once: a full page of products read before (pages in a
// circle) ends the search as failed, and products a page repeats beside new
// ones are taken once.
TEST_F(ErliClientTest, ProductSearchTakesEachProductOnceAndFailsAtAFullPageReadBefore) {
  auto page = [](int first, int count) {
    Json products = Json::array();
    for (int i = first; i < first + count; ++i)
      products.push_back(fakes::FakeErliServer::product(fmt::format("P{:05}", i), 9000 + i, "Kubek",
                                                        {"https://img.example.test/1.jpg"}));
    return fakes::FakeResponse::json(200, products.dump());
  };
  struct Case {
    const char* name;
    std::vector<fakes::FakeResponse> pages;
    int asked;
    std::optional<std::size_t> listed;  // none: the search fails
  };
  const Case cases[] = {
      {"two full pages in a circle", {page(0, 200), page(200, 200), page(0, 200)}, 3, std::nullopt},
      {"a full page that begins with the last products of the one before", {page(0, 200), page(190, 200), page(390, 3)},
       3, 393},
  };
  const std::string path = "POST /svc/shop-api/products/_search";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = erli_fake.count(path);
    erli_fake.script(path, c.pages);
    std::optional<ErliResult<std::vector<ErliListedProduct>>> products;
    const auto err = captured_stderr([&] { products = run(search_erli_products(client, std::nullopt)); });
    EXPECT_EQ(erli_fake.count(path) - before, c.asked);
    if (c.listed) {
      ASSERT_TRUE(*products) << products->error().display();
      std::set<std::string> distinct;
      for (const auto& product : **products) distinct.insert(product.externalId.text);
      EXPECT_EQ((*products)->size(), *c.listed);
      EXPECT_EQ(distinct.size(), *c.listed);
      EXPECT_EQ(err, "");
    } else {
      ASSERT_FALSE(*products);
      EXPECT_EQ(products->error().display(), err::server_generic);
      EXPECT_EQ(err, "[erli] products/_search: strona 3 przynosi tylko pozycje już odczytane — nie czytano dalej\n");
    }
  }
}

TEST_F(ErliClientTest, ProductReadCreateChangeAndPriceLists) {
  erli_fake.add_product(fakes::FakeErliServer::product("A/1 b", 7001, "Kubek", {"https://img.example.test/a.jpg"}));
  auto read = run(fetch_erli_product(client, "A/1 b"));
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->status, 200);
  EXPECT_EQ(read->value["marketplaceId"], 7001);
  EXPECT_EQ(erli_fake.requests().back().target, "/svc/shop-api/products/A%2F1%20b");

  const Json create = {{"name", "Koc"}, {"images", {{{"url", "https://img.example.test/k.jpg"}}}}, {"price", 4990},
                       {"stock", 3}, {"dispatchTime", {{"period", 1}}}};
  auto created = run(create_erli_product(client, "KOC-1", create));
  ASSERT_TRUE(created) << created.error().display();
  EXPECT_EQ(erli_fake.requests().back().method, "POST");
  EXPECT_EQ(erli_fake.requests().back().target, "/svc/shop-api/products/KOC-1");
  EXPECT_EQ(Json::parse(erli_fake.requests().back().body), create);
  auto again = run(create_erli_product(client, "KOC-1", create));
  ASSERT_FALSE(again);
  ASSERT_TRUE(again.error().api());
  EXPECT_EQ(again.error().api()->status, 409);

  auto changed = run(update_erli_product(client, "KOC-1", Json{{"stock", 9}, {"ean", nullptr}}));
  ASSERT_TRUE(changed) << changed.error().display();
  auto loaded = run(load_erli_offer_product(client, "KOC-1"));
  ASSERT_TRUE(loaded);
  EXPECT_EQ((*loaded)["stock"], 9);
  auto listed = json::read<ErliListedProduct>(*loaded);
  ASSERT_TRUE(listed) << listed.error().message;
  EXPECT_EQ(listed->externalId.text, "KOC-1");

  auto missing = run(update_erli_product(client, "nope", Json{{"stock", 1}}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().api()->status, 404);

  auto lists = run(fetch_erli_price_lists(client));
  ASSERT_TRUE(lists) << lists.error().display();
  ASSERT_EQ(lists->size(), 2u);
  EXPECT_EQ(lists->at(1), (ErliPriceListListItem{2, "Gabaryty"}));
  erli_fake.script("GET /svc/shop-api/delivery/priceLists",
                   {fakes::FakeResponse::json(200, R"([{"id":1,"name":"a","name":"b"}])")});
  std::optional<ErliResult<std::vector<ErliPriceListListItem>>> duplicate;
  captured_stderr([&] { duplicate = run(fetch_erli_price_lists(client)); });
  EXPECT_EQ(duplicate->error().display(), err::server_generic);
  erli_fake.script("GET /svc/shop-api/delivery/priceLists", {fakes::FakeResponse::json(200, R"([{"id":1.5,"name":"a"}])")});
  captured_stderr([&] { duplicate = run(fetch_erli_price_lists(client)); });
  EXPECT_EQ(duplicate->error().display(), err::server_generic);
}

}  // namespace
}  // namespace vestrano::testing

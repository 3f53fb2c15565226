// The offer side of the Allegro client against the fake Allegro: product
// offers with the follow-up of an accepted change, categories, catalogue
// products and proposals, the offer editor's lists, and the failure modes.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "fakes/fake_browser.hpp"
#include "platforms/allegro/allegro_fixture.hpp"
#include "platforms/allegro/offer_conversion.hpp"

namespace vestrano::testing {
namespace {
using namespace platforms;
using namespace std::chrono_literals;
using Json = nlohmann::json;

TEST(AllegroOperationLocation, OnlyAnOperationOfTheConfiguredApiIsFollowed) {
  struct Case {
    const char* name;
    std::optional<std::string> location;
    std::string base;
    std::optional<AllegroOperationReference> expected;
  };
  const std::string base = "http://127.0.0.1:5000";
  const AllegroOperationReference a1b2{"A1", "B2"};
  const std::vector<Case> cases = {
      {"absolute with a query", base + "/sale/product-offers/A1/operations/B2?x=1", base, a1b2},
      {"bare path", "/sale/product-offers/A1/operations/B2#f", base, a1b2},
      {"scheme and host in capitals", "HTTP://127.0.0.1:5000/sale/product-offers/A1/operations/B2", base, a1b2},
      {"encoded plain id", "/sale/product-offers/A%31/operations/B2", base, a1b2},
      {"under the base path", "/api/sale/product-offers/A1/operations/B2", "https://h.example.test/api/", a1b2},
      {"base path missing", "/sale/product-offers/A1/operations/B2", "https://h.example.test/api", std::nullopt},
      {"another host", "https://evil.example.test/sale/product-offers/A1/operations/B2", base, std::nullopt},
      {"another port", "http://127.0.0.1:5001/sale/product-offers/A1/operations/B2", base, std::nullopt},
      {"another scheme", "https://127.0.0.1:5000/sale/product-offers/A1/operations/B2", base, std::nullopt},
      {"scheme-relative", "//evil.example.test/sale/product-offers/A1/operations/B2", base, std::nullopt},
      {"host as a prefix", "http://127.0.0.1:5000.evil.test/sale/product-offers/A1/operations/B2", base,
       std::nullopt},
      {"offers, not product-offers", "/x/offers/A1/operations/B2", base, std::nullopt},
      {"longer path", "/sale/product-offers/A1/operations/B2/more", base, std::nullopt},
      {"prefix before the resource", "/other/sale/product-offers/A1/operations/B2", base, std::nullopt},
      {"dot segment", "/sale/product-offers/../operations/B2", base, std::nullopt},
      {"encoded slash", "/sale/product-offers/A%2F1/operations/B2", base, std::nullopt},
      {"empty operation", "/sale/product-offers/A1/operations/", base, std::nullopt},
      {"relative reference", "sale/product-offers/A1/operations/B2", base, std::nullopt},
      {"control character", "/sale/product-offers/A1/operations/B\x01", base, std::nullopt},
      {"no header", std::nullopt, base, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http::Headers headers;
    if (c.location) headers.emplace_back("location", *c.location);
    EXPECT_EQ(parse_allegro_operation_location(headers, c.base), c.expected);
  }
}

TEST(AllegroOperationLocation, PollDelayFromRetryAfter) {
  struct Case {
    std::optional<std::string> header;
    std::chrono::steady_clock::duration remaining;
    std::optional<std::chrono::seconds> expected;
  };
  const std::vector<Case> cases = {
      {"0", 60s, 1s},         {" 5 ", 60s, 5s},  {"+3", 60s, 3s},           {"abc", 60s, 1s},
      {std::nullopt, 60s, 1s}, {"+", 60s, 1s},   {"-", 60s, 1s},            {"30", 30s, std::nullopt},
      {"30", 31s, 30s},       {"60", 60s, std::nullopt}, {"99999999999999999999999", 60s, 1s},
      {"1", 0s, std::nullopt},
  };
  for (const auto& c : cases) {
    http::Headers headers;
    if (c.header) headers.emplace_back("Retry-After", *c.header);
    EXPECT_EQ(allegro_operation_poll_delay(headers, c.remaining), c.expected) << c.header.value_or("(none)");
  }
}

class AllegroOffersAgainstFakes : public AllegroAgainstFakes {
 protected:
  AllegroOffersAgainstFakes() { allegro.seed_demo_offers(5, 30); }
  std::string first_offer() const { return allegro.product_offer_ids().front(); }
  static AllegroSaleProductOfferRequestV1 new_offer() {
    AllegroSaleProductOfferRequestV1 body;
    body.name = "Kubek testowy";
    body.category = Json{{"id", "257"}};
    body.stock.available = 5;
    body.sellingMode = AllegroSellingMode{};
    body.sellingMode->price = AllegroBuyNowPrice{"19.99", "PLN"};
    return body;
  }
  int operation_polls() const {
    int n = 0;
    for (const auto& r : allegro.requests())
      if (r.path().find("/operations/") != std::string::npos) ++n;
    return n;
  }
};

TEST_F(AllegroOffersAgainstFakes, ReadsAnOfferAndKeepsItsIdInOneSegment) {
  auto offer = run(get_allegro_product_offer(client, first_offer()));
  ASSERT_TRUE(offer) << offer.error().text();
  EXPECT_EQ(offer->id, first_offer());
  EXPECT_EQ(offer->images->size(), 1u);
  EXPECT_EQ(offer->taxSettings.value().rates.at(0).rate, "23.00");

  auto slashed = run(get_allegro_product_offer(client, "1/../2"));
  ASSERT_FALSE(slashed);
  EXPECT_TRUE(slashed.error().is_http_status(404));
  EXPECT_EQ(allegro.requests().back().target, "/sale/product-offers/1%2F..%2F2");
  EXPECT_EQ(run(get_allegro_product_offer(client, "..")).error().text(), err::server_generic);
}

TEST_F(AllegroOffersAgainstFakes, CreateAnsweredAtOnceIsDoneWithoutPolls) {
  auto created = run(create_allegro_product_offer(client, new_offer()));
  ASSERT_TRUE(created) << created.error().text();
  const auto& done = std::get<AllegroDecoded<AllegroSaleProductOfferResponseV1>>(*created);
  EXPECT_EQ(done.status, 201);
  EXPECT_EQ(done.record.name, "Kubek testowy");
  EXPECT_EQ(operation_polls(), 0);
  // The body went out as a JSON value: keys in byte order, stock always there.
  EXPECT_EQ(allegro_requests("/sale/product-offers").back().body,
            R"({"category":{"id":"257"},"name":"Kubek testowy","sellingMode":{"price":{"amount":"19.99","currency":"PLN"}},)"
            R"("stock":{"available":5}})");
}

TEST_F(AllegroOffersAgainstFakes, AcceptedChangeIsPolledUntilItEndsThenTheOfferIsRead) {
  allegro.set_offer_operation_polls(2);
  AllegroSaleProductOfferPatchRequestV1 change;
  change.stock = AllegroSaleProductOffersRequestStock{7, {}};
  auto updated = run(update_allegro_product_offer(client, first_offer(), change));
  ASSERT_TRUE(updated) << updated.error().text();
  const auto& done = std::get<AllegroDecoded<AllegroSaleProductOfferResponseV1>>(*updated);
  EXPECT_EQ(done.status, 200);
  EXPECT_EQ(done.record.stock.value().available, 7);
  EXPECT_EQ(operation_polls(), 3);  // 202, 202, then the end
  EXPECT_EQ(allegro.count("GET /sale/product-offers/" + first_offer()), 1);
  EXPECT_EQ(allegro_requests("/sale/product-offers/" + first_offer()).front().body, R"({"stock":{"available":7}})");
  for (auto slept : clock.sleeps) EXPECT_EQ(slept, std::chrono::steady_clock::duration(1s));
}

TEST_F(AllegroOffersAgainstFakes, OperationStillRunningAfterTheLimitKeepsTheOfferId) {
  const std::string id = first_offer();
  const std::string op = "/sale/product-offers/" + id + "/operations/op-1";
  const http::Headers slow = {{"Location", allegro.origin() + op}, {"Retry-After", "30"}};
  allegro.script("PATCH /sale/product-offers/" + id, {scripted(202, allegro.product_offer(id).dump(), slow)});
  allegro.script("GET " + op, {scripted(202, R"({"operation":{"status":"IN_PROGRESS"}})", {{"Retry-After", "30"}})});
  auto updated = run(update_allegro_product_offer(client, id, AllegroSaleProductOfferPatchRequestV1{}));
  ASSERT_TRUE(updated) << updated.error().text();
  EXPECT_EQ(std::get<AllegroProductOfferStillProcessing>(*updated).offer_id, id);
  EXPECT_EQ(allegro.count("GET " + op), 1);
}

TEST_F(AllegroOffersAgainstFakes, LocationOutsideTheApiIsNeverFollowed) {
  ::testing::internal::CaptureStderr();
  for (const std::string& location : {std::string("https://evil.example.test/sale/product-offers/1/operations/2"),
                                      std::string("/offers/1/operations/2")}) {
    allegro.set_next_operation_location(location);
    const std::size_t before = allegro.requests().size();
    auto updated = run(update_allegro_product_offer(client, first_offer(), AllegroSaleProductOfferPatchRequestV1{}));
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().text(), err::server_generic);
    EXPECT_EQ(allegro.requests().size(), before + 1);  // the PATCH alone
  }
  const std::string lines = ::testing::internal::GetCapturedStderr();
  // Whole lines: the Location of each refused reply, once prefixed.
  std::vector<std::string> located;
  std::istringstream split(lines);
  for (std::string line; std::getline(split, line);)
    if (line.find("Location") != std::string::npos) located.push_back(line);
  EXPECT_EQ(located, (std::vector<std::string>{
                         "[allegro] product-offers 202 bez poprawnego Location: "
                         "Some(\"https://evil.example.test/sale/product-offers/1/operations/2\")",
                         "[allegro] product-offers 202 bez poprawnego Location: Some(\"/offers/1/operations/2\")"}))
      << lines;
}

TEST_F(AllegroOffersAgainstFakes, PollFailureEndsTheFollowUp) {
  allegro.set_offer_operation_polls(3);
  auto created = run(create_allegro_product_offer(client, new_offer()));
  ASSERT_TRUE(created);  // polls 3 times, then reads
  const std::string id = allegro.product_offer_ids().back();
  const std::string op_prefix = "/sale/product-offers/" + id + "/operations/";
  allegro.set_offer_operation_polls(1);
  allegro.set_next_operation_location(allegro.origin() + op_prefix + "op-x");
  allegro.script("GET " + op_prefix + "op-x", {scripted(200, "")});
  auto failed = run(update_allegro_product_offer(client, id, AllegroSaleProductOfferPatchRequestV1{}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), err::server_generic);
}

TEST_F(AllegroOffersAgainstFakes, FaultModesOfAnOfferRead) {
  const std::string id = first_offer();
  const std::string key = "GET /sale/product-offers/" + id;
  struct Case {
    const char* name;
    std::vector<fakes::FakeResponse> script;
    std::string expected;  // the failure text, or empty for success
  };
  const std::vector<Case> cases = {
      {"401 once is refreshed", {scripted(401)}, ""},
      {"403", {scripted(403)}, std::string(err::request_rejected)},
      {"429 then success", {scripted(429, "{}", {{"Retry-After", "2"}})}, ""},
      {"5xx three times", {scripted(500), scripted(502), scripted(503)}, std::string(err::server_unavailable)},
      {"empty body", {scripted(200, "")}, std::string(err::server_generic)},
      {"unknown enumeration code", {scripted(200, R"({"publication":{"status":"PAUSED"}})")},
       std::string(err::server_generic)},
      {"duplicate key", {scripted(200, R"({"id":"1","id":"2"})")}, std::string(err::server_generic)},
  };
  ::testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    allegro.script(key, c.script);
    auto offer = run(get_allegro_product_offer(client, id));
    if (c.expected.empty()) {
      EXPECT_TRUE(offer) << offer.error().text();
    } else {
      ASSERT_FALSE(offer);
      EXPECT_EQ(offer.error().text(), c.expected);
    }
  }
  ::testing::internal::GetCapturedStderr();
}

TEST_F(AllegroOffersAgainstFakes, CategoriesAndTheirParameters) {
  auto top = run(fetch_allegro_categories(client, std::nullopt));
  ASSERT_TRUE(top) << top.error().text();
  EXPECT_EQ(top->size(), 3u);
  EXPECT_EQ(allegro.requests().back().target, "/sale/categories");
  auto children = run(fetch_allegro_categories(client, std::string("1")));
  ASSERT_TRUE(children);
  EXPECT_EQ(children->size(), 3u);
  EXPECT_EQ(children->at(0).parent->id, "1");
  EXPECT_EQ(allegro.requests().back().target, "/sale/categories?parent.id=1");
  allegro.script("GET /sale/categories", {scripted(200, "{}")});
  EXPECT_TRUE(run(fetch_allegro_categories(client, std::nullopt))->empty());

  auto parameters = run(get_allegro_category_parameters(client, "257"));
  ASSERT_TRUE(parameters) << parameters.error().text();
  ASSERT_EQ(parameters->size(), 3u);
  EXPECT_TRUE(std::holds_alternative<AllegroDictionaryCategoryParameter>(parameters->at(0)));
  EXPECT_TRUE(std::holds_alternative<AllegroFloatCategoryParameter>(parameters->at(2)));
  auto odd = run(get_allegro_category_parameters(client, "a b/c"));
  ASSERT_FALSE(odd);
  EXPECT_TRUE(odd.error().is_http_status(404));
  EXPECT_EQ(allegro.requests().back().target, "/sale/categories/a%20b%2Fc/parameters");
  allegro.script("GET /sale/categories/257/parameters", {scripted(204)});
  EXPECT_EQ(run(get_allegro_category_parameters(client, "257")).error().text(), err::server_generic);
}

TEST_F(AllegroOffersAgainstFakes, CatalogueProductsAndChangeProposals) {
  const std::string product_id = "p-" + first_offer();
  auto product = run(get_allegro_product(client, product_id));
  ASSERT_TRUE(product) << product.error().text();
  EXPECT_EQ(product->id, product_id);
  EXPECT_EQ(allegro.requests().back().target, "/sale/products/" + product_id);
  auto slashed = run(get_allegro_product(client, "a/b"));
  EXPECT_TRUE(slashed.error().is_http_status(404));
  EXPECT_EQ(allegro.requests().back().target, "/sale/products/a%2Fb");
  allegro.script("GET /sale/products/" + product_id, {scripted(200, "")});
  EXPECT_EQ(run(get_allegro_product(client, product_id)).error().text(), err::server_generic);

  auto found = run(search_allegro_products(client, QueryPairs{{"phrase", "Kubek"}}));
  ASSERT_TRUE(found) << found.error().text();
  EXPECT_FALSE(found->products.empty());

  AllegroProductChangeProposalRequest proposal;
  proposal.name = "Kubek ceramiczny 350 ml";
  proposal.category.id = "257";
  proposal.images = {AllegroImageUrl{std::string("https://i.example.test/1.jpg")}};
  proposal.note = "Poprawna nazwa";
  auto posted = run(post_allegro_product_change_proposal(client, product_id, proposal));
  ASSERT_TRUE(posted) << posted.error().text();
  EXPECT_EQ(allegro_requests("/sale/products/" + product_id + "/change-proposals").back().body,
            R"({"category":{"id":"257"},"images":[{"url":"https://i.example.test/1.jpg"}],"language":"pl-PL",)"
            R"("name":"Kubek ceramiczny 350 ml","note":"Poprawna nazwa","parameters":[]})");
  auto state = run(get_allegro_product_change_proposal(client, *posted->id));
  ASSERT_TRUE(state) << state.error().text();
  EXPECT_EQ(state->images->at(0).resolutionType, AllegroProposalResolutionType::Unresolved);
}

TEST_F(AllegroOffersAgainstFakes, AProposalIsBuiltFromTheLiveOfferAndTheCatalogueAndSent) {
  // The proposal command's road: the live offer into the stored one, its
  // details read back as the change form, the catalogue product, the body.
  auto live = run(get_allegro_product_offer(client, first_offer()));
  ASSERT_TRUE(live) << live.error().text();
  EditorOffer stored;
  ASSERT_TRUE(apply_allegro_product_offer(stored, *live, "https://allegro.example.test"));
  EXPECT_EQ(stored.external_id, first_offer());
  if (stored.status != db::OfferStatus::Draft) {
    EXPECT_EQ(stored.url, "https://allegro.example.test/oferta/" + first_offer());
  }
  ASSERT_TRUE(stored.data);
  auto change = json::read<AllegroSaleProductOfferPatchRequestV1>(*stored.data);
  ASSERT_TRUE(change) << change.error().message;
  const std::string product_id = "p-" + first_offer();
  auto product = run(get_allegro_product(client, product_id));
  ASSERT_TRUE(product) << product.error().text();
  auto input = json::read<CatalogProposalInput>(std::string_view(
      R"({"productId": "p", "name": "Kubek 350 ml", "note": " ", "parameterIds": ["11323"], "eans": [" 5901234123457 "]})"));
  ASSERT_TRUE(input);
  auto proposal = build_allegro_product_change_proposal(*product, *change, *input, input->name);
  ASSERT_TRUE(proposal) << proposal.error().full_text();
  auto posted = run(post_allegro_product_change_proposal(client, product_id, *proposal));
  ASSERT_TRUE(posted) << posted.error().text();
  const auto sent = Json::parse(allegro_requests("/sale/products/" + product_id + "/change-proposals").back().body);
  EXPECT_EQ(sent["name"], "Kubek 350 ml");
  EXPECT_FALSE(sent.contains("note"));
  bool ean = false, condition = false;
  for (const auto& parameter : sent["parameters"]) {
    if (parameter["id"] == kAllegroEanParameterId) ean = parameter["values"] == Json::array({"5901234123457"});
    if (parameter["id"] == "11323") condition = parameter["valuesIds"] == Json::array({"11323_1"});
  }
  EXPECT_TRUE(ean);
  EXPECT_TRUE(condition);
  EXPECT_FALSE(sent["images"].empty());
}

TEST_F(AllegroOffersAgainstFakes, EditorDataLoadsEachListOnItsOwn) {
  auto without_category = run(load_allegro_offer_editor_data(client, std::nullopt));
  EXPECT_TRUE(std::holds_alternative<AllegroTaxSettingsNotRequested>(without_category.tax_settings));
  EXPECT_EQ(allegro.count("GET /sale/tax-settings"), 0);
  ASSERT_TRUE(without_category.shipping_rates && without_category.responsible_persons &&
              without_category.return_policies && without_category.warranties);
  EXPECT_EQ(without_category.shipping_rates->size(), 2u);
  EXPECT_EQ(without_category.responsible_persons->size(), 1u);
  EXPECT_EQ(without_category.return_policies->at(0).name, "Zwroty 14 dni");

  allegro.script("GET /after-sales-service-conditions/return-policies",
                 {scripted(500), scripted(500), scripted(500)});
  allegro.script("GET /after-sales-service-conditions/warranties", {scripted(200, R"({"count":0})")});
  ::testing::internal::CaptureStderr();
  auto data = run(load_allegro_offer_editor_data(client, std::string("257")));
  ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(data.return_policies);
  EXPECT_EQ(data.return_policies.error().text(), err::server_unavailable);
  ASSERT_TRUE(data.warranties);
  EXPECT_TRUE(data.warranties->empty());
  ASSERT_TRUE(data.implied_warranties && data.responsible_producers && data.shipping_rates && data.responsible_persons);
  EXPECT_EQ(data.implied_warranties->size(), 1u);
  EXPECT_EQ(data.responsible_producers->size(), 1u);
  const auto& tax = std::get<AllegroResult<AllegroCategoryTaxSettings>>(data.tax_settings);
  ASSERT_TRUE(tax);
  EXPECT_EQ(tax->rates->at(0).values->size(), 3u);
  EXPECT_EQ(allegro_requests("/sale/tax-settings").back().target, "/sale/tax-settings?category.id=257");
  EXPECT_EQ(allegro_requests("/sale/shipping-rates").back().target, "/sale/shipping-rates");
}

// The offer listing takes each offer once, and a full page of offers read
// before ends it as failed, never as a listing that ends there: a peer that
// answers every offset with the same page and no total was asked for ever.
TEST_F(AllegroAgainstFakes, OfferListingEndsAsFailedAtAFullPageOfOffersReadBefore) {
  auto page = [](std::size_t first, std::size_t count) {
    Json offers = Json::array();
    for (std::size_t i = first; i < first + count; ++i) offers.push_back({{"id", "o-" + std::to_string(i)}});
    return scripted(200, Json{{"offers", offers}, {"count", count}}.dump());
  };
  struct Case {
    const char* name;
    std::vector<fakes::FakeResponse> pages;
    int asked;
    std::optional<std::size_t> listed;  // none: the listing fails
  };
  const Case cases[] = {
      {"the same full page for every offset", {page(0, 1000), page(0, 1000), page(0, 1000)}, 2, std::nullopt},
      {"two full pages in a circle", {page(0, 1000), page(1000, 1000), page(0, 1000), page(1000, 1000)}, 3,
       std::nullopt},
      {"a full page that begins with the last offers of the one before", {page(0, 1000), page(990, 1000), page(1990, 5)},
       3, 1995},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = allegro.count("GET /sale/offers");
    allegro.script("GET /sale/offers", c.pages);
    std::set<std::string> seen;
    std::vector<AllegroOfferListingDto> rows;
    ::testing::internal::CaptureStderr();
    auto listed = run(list_allegro_offers(client, QueryPairs{{"publication.status", "ACTIVE"}}, seen, rows));
    const std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(allegro.count("GET /sale/offers") - before, c.asked);
    if (c.listed) {
      ASSERT_TRUE(listed) << listed.error().text();
      EXPECT_EQ(rows.size(), *c.listed);
      EXPECT_EQ(seen.size(), *c.listed);
      EXPECT_EQ(lines, "");
    } else {
      ASSERT_FALSE(listed);
      EXPECT_EQ(listed.error().text(), err::server_generic);
      EXPECT_EQ(lines, fmt::format("[allegro] /sale/offers: strona {} przynosi tylko pozycje już odczytane — nie "
                                   "czytano dalej\n",
                                   c.asked));
    }
    allegro.unscript("GET /sale/offers");
  }
}

TEST_F(AllegroOffersAgainstFakes, DemoOffersAreListedWithPicturesAndFilteredByStatus) {
  allegro.seed_demo_offers(20261217, 240);
  std::set<std::string> seen;
  std::vector<AllegroOfferListingDto> rows;
  ASSERT_TRUE(run(list_allegro_offers(client, QueryPairs{}, seen, rows)));
  EXPECT_EQ(rows.size(), 240u);  // the 30 of the fixture share ids with the first 30
  for (const auto& row : rows) {
    ASSERT_TRUE(row.primaryImage && row.primaryImage->url) << *row.id;
    EXPECT_TRUE(row.primaryImage->url->starts_with(allegro.origin() + "/demo-pictures/")) << *row.id;
  }
  // The fake's picture host serves them, as a marketplace's does: real PNG bytes, no token asked.
  const std::string origin = allegro.origin();
  const auto port = static_cast<unsigned short>(std::stoi(origin.substr(origin.rfind(':') + 1)));
  auto get = [port](const std::string& path) {
    return fakes::send_raw(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  };
  const std::string picture = get(rows.front().primaryImage->url->substr(origin.size()));
  EXPECT_TRUE(picture.starts_with("HTTP/1.1 200")) << picture.substr(0, 60);
  EXPECT_NE(picture.find("\x89PNG\r\n\x1a\n"), std::string::npos);
  EXPECT_NE(picture.find("IEND"), std::string::npos);
  EXPECT_TRUE(get("/demo-pictures/nie-ma.png").starts_with("HTTP/1.1 404"));
  std::set<std::string> active_seen;
  std::vector<AllegroOfferListingDto> active;
  ASSERT_TRUE(run(list_allegro_offers(client, QueryPairs{{"publication.status", "ACTIVE"}}, active_seen, active)));
  EXPECT_GT(active.size(), 0u);
  EXPECT_LT(active.size(), rows.size());
  for (const auto& row : active) EXPECT_EQ(row.publication->status, AllegroOfferPublicationStatus::Active);
}

}  // namespace
}  // namespace vestrano::testing

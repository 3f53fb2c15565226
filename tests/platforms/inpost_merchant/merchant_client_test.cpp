// The InPost Merchant client against the fake API and the fake vendor server.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/secret_mask.hpp"
#include "platforms/common/platform_errors.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "platforms/carrier_fixture.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"

namespace vestrano::testing {
namespace {
using fakes::CarrierFake;
using Json = nlohmann::json;
using namespace inpost_merchant;

class MerchantClientTest : public CarrierFixture {
 protected:
  MerchantClientTest() : CarrierFixture("inpost_merchant") {}

  InpostMerchantOrganizationContext resolve() {
    auto context = run(resolve_inpost_merchant_organization(*ctx, account, http::make_curl_client({}), fake.origin(), &clock));
    EXPECT_TRUE(context) << (context ? "" : context.error().text());
    return context ? std::move(*context) : InpostMerchantOrganizationContext{};
  }
  std::string orders_path() const { return "GET /inpsa/v1/organizations/" + fake.organization_id() + "/orders"; }

  const UtcTime since = *parse_rfc3339("2026-10-01T00:00:00Z");
  fakes::FakeInpostMerchantServer fake;
};

TEST_F(MerchantClientTest, ResolvesTheSingleOrganization) {
  auto context = resolve();
  EXPECT_EQ(context.organization_id, fake.organization_id());
  const auto sent = fake.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/inpsa/v1/organizations");
  EXPECT_EQ(sent[0].header("Accept"), "application/json");
  EXPECT_EQ(sent[0].header("Accept-Language"), "pl");
  EXPECT_TRUE(sent[0].header("Authorization").starts_with("Bearer tok-"));
}

TEST_F(MerchantClientTest, OrganizationCountAndIdAreChecked) {
  for (int count : {0, 2}) {
    fake.set_organization_count(count);
    auto context = run(resolve_inpost_merchant_organization(*ctx, account, http::make_curl_client({}), fake.origin(), &clock));
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error().text(),
              "Konto InPost Merchant wymaga jednoznacznej organizacji; token udostępnia inną liczbę organizacji");
  }
  fake.script("GET /inpsa/v1/organizations", {fakes::FakeResponse::json(200, R"([{"id":null,"name":"x"}])")});
  fake.set_organization_count(1);
  auto context = run(resolve_inpost_merchant_organization(*ctx, account, http::make_curl_client({}), fake.origin(), &clock));
  EXPECT_EQ(context.error().text(), "InPost Merchant: brak ID organizacji");
}

TEST_F(MerchantClientTest, RefusedTokenIsAnIntegrationTokenErrorWithoutReport) {
  fake.script("GET /inpsa/v1/organizations", {CarrierFake::status(401)});
  auto context = run(resolve_inpost_merchant_organization(*ctx, account, http::make_curl_client({}), fake.origin(), &clock));
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error().text(), err::integration_token);
  EXPECT_EQ(reports(), 0);
  EXPECT_EQ(fake.count("GET /inpsa/v1/organizations"), 1);
}

TEST_F(MerchantClientTest, PagesThroughOrdersByOffset) {
  fake.seed_demo(75);
  auto context = resolve();
  auto orders = run(collect_inpost_merchant_orders(context.client, context.organization_id, since));
  ASSERT_TRUE(orders) << orders.error().display();
  EXPECT_EQ(orders->size(), 75u);
  EXPECT_EQ(fake.count(orders_path()), 3);
  const auto sent = fake.requests();
  EXPECT_EQ(sent.back().target.substr(sent.back().target.find('?')),
            "?limit=30&offset=60&sort=updatedAt&updatedAtGte=2026-10-01T00%3A00%3A00.000Z&paymentStatus=PAID"
            "&paymentStatus=NOT_PAID");
}

TEST_F(MerchantClientTest, FullPageEndsAtItsTotalOrAsksOnceMore) {
  fake.seed_demo(30);
  auto context = resolve();
  EXPECT_EQ(run(collect_inpost_merchant_orders(context.client, context.organization_id, since))->size(), 30u);
  EXPECT_EQ(fake.count(orders_path()), 1);
  // Without a page block a full page is followed by one more request.
  auto one = run(fetch_inpost_merchant_order(context.client, context.organization_id, "IM-1200000", "pl"));
  ASSERT_TRUE(one) << one.error().display();
  Json full = {{"data", Json::array()}};
  for (int i = 0; i < 30; ++i) full["data"].push_back(json::to_value(*one));
  fake.script(orders_path(), {fakes::FakeResponse::json(200, full.dump()), fakes::FakeResponse::json(200, R"({"data":[]})")});
  auto again = run(collect_inpost_merchant_orders(context.client, context.organization_id, since));
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_EQ(again->size(), 30u);
  EXPECT_EQ(fake.count(orders_path()), 3);
  EXPECT_NE(fake.requests().back().target.find("offset=30"), std::string::npos);
}

TEST_F(MerchantClientTest, RateLimitHonoursRetryAfterAndLaterFailuresAreKinds) {
  fake.seed_demo(3);
  auto context = resolve();
  fake.script(orders_path(), {CarrierFake::rate_limited(4)});
  auto orders = run(collect_inpost_merchant_orders(context.client, context.organization_id, since));
  ASSERT_TRUE(orders) << orders.error().display();
  ASSERT_FALSE(clock.sleeps.empty());
  EXPECT_EQ(clock.sleeps.front(), std::chrono::seconds(4));
  fake.script(orders_path(), {CarrierFake::rate_limited(30)});
  auto limited = run(collect_inpost_merchant_orders(context.client, context.organization_id, since));
  EXPECT_EQ(limited.error().kind, InpostMerchantClientError::Kind::Operation);
  EXPECT_EQ(limited.error().status, 429);
  fake.script("POST *", {CarrierFake::status(503)});
  auto accepted = run(accept_inpost_merchant_order(context.client, context.organization_id, "IM-1200000"));
  EXPECT_EQ(inpost_merchant_error_message(accepted.error()).text(),
            "InPost Merchant: InPost Merchant server error: 503 Service Unavailable");
  fake.script(orders_path(), {fakes::FakeResponse::redirect("http://127.0.0.1:1/")});
  EXPECT_EQ(run(collect_inpost_merchant_orders(context.client, context.organization_id, since)).error().status, 302);
}

// An error body is read for its message alone: past the read limit only its
// head is received, and the message shows as far as the head goes.
TEST_F(MerchantClientTest, AnErrorBodyIsReceivedOnlyAsFarAsItsMessageIsRead) {
  fake.seed_demo(2);
  auto context = resolve();
  const std::string body = R"({"errorCode":"VALIDATION","errorMessage":"Niepoprawne )" +
                           std::string(platforms::kErrorBodyReadLimit, 'a') + R"("})";
  fake.script("POST *", {fakes::FakeResponse::json(400, body)});
  auto accepted = run(accept_inpost_merchant_order(context.client, context.organization_id, "IM-1200000"));
  ASSERT_FALSE(accepted);
  const auto& error = accepted.error();
  EXPECT_EQ(error.body.size(), http::kErrorBodyQuotedHead);
  EXPECT_EQ(error.body.size() + error.body_dropped, body.size());
  const std::string message = inpost_merchant_error_with_details(error).text();
  EXPECT_TRUE(message.starts_with("InPost Merchant: Niepoprawne aaaa")) << message.substr(0, 80);
  EXPECT_TRUE(message.ends_with(cut_marker(body.size()))) << message.substr(message.size() - 80);
  EXPECT_LE(message.size(), kJournalTextLimit + cut_marker(body.size()).size() + 64);
}

TEST_F(MerchantClientTest, MalformedJsonNamesRecordAndPosition) {
  auto context = resolve();
  fake.script(orders_path(), {CarrierFake::malformed_json(),
                              fakes::FakeResponse::json(200, R"({"data":[{"id":"x","organizationId":5}]})")});
  auto first = run(collect_inpost_merchant_orders(context.client, context.organization_id, since));
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().kind, InpostMerchantClientError::Kind::InvalidJson);
  auto second = run(collect_inpost_merchant_orders(context.client, context.organization_id, since));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().display(),
            "invalid InPost Merchant JSON: invalid type: integer `5`, expected a formatted UUID string at line 1 column 37");
}

TEST_F(MerchantClientTest, OrderAcceptanceAndItsCommand) {
  fake.seed_demo(2);
  auto context = resolve();
  auto command = run(accept_inpost_merchant_order(context.client, context.organization_id, "IM-1200000"));
  ASSERT_TRUE(command) << command.error().display();
  EXPECT_EQ(command->status, InpostMerchantCommandStatus::Pending);
  EXPECT_TRUE(fake.requests().back().body.empty());
  auto status = run(fetch_inpost_merchant_order_command(context.client, context.organization_id,
                                                        command->commandId.to_string()));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, InpostMerchantCommandStatus::Success);
  auto missing = run(fetch_inpost_merchant_order(context.client, context.organization_id, "a/b", "pl"));
  EXPECT_EQ(missing.error().status, 404);
  EXPECT_EQ(fake.requests().back().path(), "/inpsa/v1/organizations/" + fake.organization_id() + "/orders/a%2Fb");
}

TEST_F(MerchantClientTest, ReturnsArePagedAcceptedAndRejected) {
  fake.seed_demo(160);
  auto context = resolve();
  auto returns = run(collect_inpost_merchant_returns(context.client, context.organization_id));
  ASSERT_TRUE(returns) << returns.error().display();
  EXPECT_EQ(returns->size(), fake.return_count());
  EXPECT_EQ(fake.count("GET /inpsa/v2/organizations/" + fake.organization_id() + "/returns"), 2);
  EXPECT_NE(fake.requests().back().target.find("?limit=30&offset=30"), std::string::npos);

  const auto& first = returns->front();
  auto found = run(find_inpost_merchant_order_return(context.client, context.organization_id, first.orderId,
                                                     first.id.to_string()));
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->returnReason->text, "Produkt niezgodny z opisem");

  auto accepted = run(accept_inpost_merchant_return(context.client, context.organization_id, first.id.to_string(),
                                                    {49.9, "PLN"}));
  ASSERT_TRUE(accepted) << accepted.error().display();
  EXPECT_EQ(fake.requests().back().body, R"({"refundAmount":{"amount":49.9,"currency":"PLN"}})");
  auto details = run(get_inpost_merchant_return_details(context.client, context.organization_id, first.id.to_string()));
  ASSERT_TRUE(details);
  EXPECT_EQ(details->status, InpostMerchantReturnStatus::Accepted);
  ASSERT_TRUE(details->refundId);
  auto refund = run(fetch_inpost_merchant_refund(context.client, context.organization_id, details->refundId->to_string()));
  ASSERT_TRUE(refund) << refund.error().display();
  EXPECT_EQ(refund->refundPaymentStatus, InpostMerchantRefundPaymentStatus::Refunded);
  EXPECT_TRUE(run(retry_inpost_merchant_refund_payment(context.client, context.organization_id,
                                                       details->refundId->to_string())));

  auto reasons = run(fetch_inpost_merchant_return_reject_reasons(context.client));
  ASSERT_TRUE(reasons && !reasons->empty());
  const auto& second = (*returns)[1];
  auto rejected = run(reject_inpost_merchant_return(context.client, context.organization_id, second.id.to_string(),
                                                    reasons->front().id));
  ASSERT_TRUE(rejected) << rejected.error().display();
  auto after = run(fetch_inpost_merchant_return(context.client, context.organization_id, second.id.to_string(), "pl"));
  EXPECT_EQ(after->rejectReason, reasons->front().description);
  // A second decision is refused by the API with its own words.
  auto again = run(accept_inpost_merchant_return(context.client, context.organization_id, second.id.to_string(),
                                                 {1.0, "PLN"}));
  EXPECT_EQ(inpost_merchant_error_with_details(again.error()).text(), "InPost Merchant: Zwrot rozpatrzony");
}

// A peer that answers every offset with the same full page is asked up to
// the total it states; the listing ends at the first page that lists a
// return again, that page kept for the sync to refuse.
TEST_F(MerchantClientTest, ReturnsPagingEndsAtAPageThatListsAReturnAgain) {
  auto context = resolve();
  Json items = Json::array();
  for (std::size_t i = 0; i < kInpostMerchantPageSize; ++i)
    items.push_back({{"id", fmt::format("00000000-0000-4000-8000-{:012}", i)},
                     {"orderId", "IM-1"},
                     {"client", {{"firstName", "Ewa"}, {"lastName", "Nowak"}, {"email", "e@x"}, {"phoneNumber", "1"}}},
                     {"orderLines", Json::array()},
                     {"status", "NEW"},
                     {"createdAt", "2026-12-01T10:00:00Z"}});
  const Json page = {{"page", {{"limit", 30}, {"offset", 0}, {"total", 3000}}}, {"items", items}};
  const std::string path = "GET /inpsa/v2/organizations/" + fake.organization_id() + "/returns";
  fake.fail_every(path, fakes::FakeResponse::json(200, page.dump()));
  auto returns = run(collect_inpost_merchant_returns(context.client, context.organization_id));
  fake.fail_every(path, std::nullopt);
  ASSERT_TRUE(returns) << returns.error().display();
  EXPECT_EQ(returns->size(), 2 * kInpostMerchantPageSize);
  EXPECT_EQ(fake.count(path), 2);
}

// Every walk over pages by offset ends at a full page of rows read before,
// as failed and never as a list that ends there: a peer answering every
// offset with the same full page, its total far ahead, was asked up to that
// total (orders, offers, pictures) or for ever, each page's rows kept again.
TEST_F(MerchantClientTest, EveryWalkFailsAtAFullPageOfRowsReadBefore) {
  auto context = resolve();
  const std::string org = "/inpsa/v1/organizations/" + fake.organization_id();
  const std::string bare_offer = "bbbbbbbb-0000-4000-8000-00000000000b";
  fake.add_offer(fakes::FakeInpostMerchantServer::offer_envelope(bare_offer, "Talerz", 400, {1, 2, 3}, false));
  auto uuid = [](std::size_t i) { return fmt::format("00000000-0000-4000-8000-{:012}", i); };
  auto full_page = [](Json rows, const char* member) {
    return Json{{"page", {{"limit", 30}, {"offset", 0}, {"total", 30000}}}, {member, std::move(rows)}}.dump();
  };
  Json orders = Json::array(), offers = Json::array(), pictures = Json::array(), returns = Json::array();
  fake.seed_demo(1);
  auto seeded = run(collect_inpost_merchant_orders(context.client, context.organization_id, since));
  ASSERT_TRUE(seeded && !seeded->empty());
  for (std::size_t i = 0; i < kInpostMerchantPageSize; ++i) {
    Json order = json::to_value(seeded->front());
    order["id"] = fmt::format("IM-{}", 1300000 + i);
    orders.push_back(std::move(order));
    offers.push_back(fakes::FakeInpostMerchantServer::offer_envelope(uuid(i), "Kubek", 400, {1, 2, 3}));
    pictures.push_back(fakes::FakeInpostMerchantServer::attachment(uuid(i), fmt::format("p{}", i), "IMAGE",
                                                                   fmt::format("https://img.example.test/{}.jpg", i),
                                                                   static_cast<int>(i)));
    returns.push_back({{"id", uuid(i)},
                       {"orderId", "IM-1"},
                       {"client", {{"firstName", "Ewa"}, {"lastName", "Nowak"}, {"email", "e@x"}, {"phoneNumber", "1"}}},
                       {"orderLines", Json::array()},
                       {"status", "NEW"},
                       {"createdAt", "2026-12-01T10:00:00Z"}});
  }
  using Walk = std::function<std::optional<InpostMerchantClientError>()>;
  auto failure_of = [](const auto& result) {
    return result ? std::nullopt : std::optional<InpostMerchantClientError>(result.error());
  };
  struct Case {
    const char* name;
    std::string path;
    std::string page;
    Walk walk;
    std::string list;
  };
  const Case cases[] = {
      {"orders", "GET " + org + "/orders", full_page(orders, "data"),
       [&] { return failure_of(run(collect_inpost_merchant_orders(context.client, context.organization_id, since))); },
       "v1/orders"},
      {"offers", "GET " + org + "/offers", full_page(offers, "data"),
       [&] { return failure_of(run(list_inpost_merchant_offers(context.client, context.organization_id, {}))); },
       "v1/offers"},
      {"an offer's pictures", "GET " + org + "/offers/" + bare_offer + "/attachments", full_page(pictures, "data"),
       [&] {
         return failure_of(
             run(fetch_inpost_merchant_offers_by_ids(context.client, context.organization_id, {bare_offer})));
       },
       "v1/offers/attachments"},
      {"an order's returns", "GET /inpsa/v2/organizations/" + fake.organization_id() + "/orders/IM-1/returns",
       full_page(returns, "items"),
       [&] {
         return failure_of(run(
             find_inpost_merchant_order_return(context.client, context.organization_id, "IM-1", uuid(999))));
       },
       "v2/orders/returns"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = fake.count(c.path);
    fake.fail_every(c.path, fakes::FakeResponse::json(200, c.page));
    const auto failure = c.walk();
    fake.fail_every(c.path, std::nullopt);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, InpostMerchantClientError::Kind::RepeatedPage);
    EXPECT_EQ(inpost_merchant_error_message(*failure).text(),
              "InPost Merchant: InPost Merchant list paging: " + c.list +
                  ": strona 2 przynosi tylko pozycje już odczytane — nie czytano dalej");
    EXPECT_EQ(fake.count(c.path) - before, 2);
  }
}

TEST_F(MerchantClientTest, NoReturnsStopsAfterOnePage) {
  auto context = resolve();
  auto returns = run(collect_inpost_merchant_returns(context.client, context.organization_id));
  ASSERT_TRUE(returns);
  EXPECT_TRUE(returns->empty());
  EXPECT_NE(fake.requests().back().target.find("?limit=30&offset=0"), std::string::npos);
}

TEST(MerchantOfferImages, ImageAttachmentsAreOrderedByPriorityAndNumberedFromOne) {
  using fakes::FakeInpostMerchantServer;
  auto info = [](const char* name, const char* type, std::optional<std::string> url, std::optional<int> priority) {
    auto read = json::read<InpostMerchantAttachmentInfo>(
        FakeInpostMerchantServer::attachment("00000000-0000-4000-8000-000000000001", name, type, url, priority));
    EXPECT_TRUE(read) << read.error().message;
    return *read;
  };
  const std::vector<InpostMerchantAttachmentInfo> attachments = {
      info("b", "IMAGE", "https://img/b.jpg", 2),  info("c", "IMAGE", " https://img/c.jpg", std::nullopt),
      info("a", "IMAGE", "https://img/a.jpg", 2),  info("manual", "MANUAL", "https://img/m.pdf", 1),
      info("blank", "IMAGE", "   ", 0),            info("none", "IMAGE", std::nullopt, 0),
  };
  const std::vector<InpostMerchantImage> expected = {
      {"b", "https://img/b.jpg", 1}, {"a", "https://img/a.jpg", 2}, {"c", " https://img/c.jpg", 3}};
  EXPECT_EQ(build_inpost_merchant_offer_images_from_attachments(attachments), expected);
  EXPECT_FALSE(json::read<InpostMerchantAttachmentInfo>(
      FakeInpostMerchantServer::attachment("00000000-0000-4000-8000-000000000001", "x", "PHOTO", std::nullopt,
                                           std::nullopt)));
}

TEST_F(MerchantClientTest, OffersByIdsAreReadOnceInCanonicalFormWithTheirPicturesCompleted) {
  const std::string with_picture = "aaaaaaaa-0000-4000-8000-00000000000a";
  const std::string attached = "bbbbbbbb-0000-4000-8000-00000000000b";
  const std::string gone = "cccccccc-0000-4000-8000-00000000000c";
  fake.add_offer(fakes::FakeInpostMerchantServer::offer_envelope(with_picture, "Kubek", 400, {1, 2, 3}));
  fake.add_offer(fakes::FakeInpostMerchantServer::offer_envelope(attached, "Talerz", 400, {1, 2, 3}, false));
  // 45 pictures whose priorities run backwards: two pages, at offsets 0 and 30.
  std::vector<Json> attachments;
  for (int i = 0; i < 45; ++i)
    attachments.push_back(fakes::FakeInpostMerchantServer::attachment(
        fmt::format("00000000-0000-4000-8000-{:012}", i), fmt::format("p{}", i), "IMAGE",
        fmt::format("https://img.example.test/{}.jpg", i), 100 - i));
  fake.set_attachments(attached, attachments);
  auto context = resolve();

  std::string upper = with_picture;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto offers = run(fetch_inpost_merchant_offers_by_ids(context.client, context.organization_id,
                                                        {" " + upper + " ", "abc", gone, attached, with_picture}));
  ASSERT_TRUE(offers) << offers.error().display();
  ASSERT_EQ(offers->size(), 2u);
  EXPECT_EQ(offers->at(0).offer.id.to_string(), with_picture);
  EXPECT_EQ(offers->at(0).offer.images->size(), 1u);
  EXPECT_EQ(offers->at(1).offer.id.to_string(), attached);
  ASSERT_EQ(offers->at(1).offer.images->size(), 45u);
  EXPECT_EQ(offers->at(1).offer.images->front(), (InpostMerchantImage{"p44", "https://img.example.test/44.jpg", 1}));

  std::vector<std::string> targets;
  for (const auto& r : fake.requests()) targets.push_back(r.target);
  const std::string offers_path = "/inpsa/v1/organizations/" + fake.organization_id() + "/offers/";
  const std::vector<std::string> expected = {
      "/inpsa/v1/organizations",
      offers_path + with_picture,  // trimmed and lower-cased; "abc" asks nothing
      offers_path + gone,          // 404: passed over
      offers_path + attached,
      offers_path + attached + "/attachments?limit=30&offset=0",
      offers_path + attached + "/attachments?limit=30&offset=30",
      offers_path + with_picture,  // read again, kept once, no attachments asked
  };
  EXPECT_EQ(targets, expected);
  EXPECT_EQ(fake.requests().back().header("Accept-Language"), "pl");
}

TEST_F(MerchantClientTest, OnlyA404OfTheAttachmentsIsTakenForNoPictures) {
  const std::string attached = "bbbbbbbb-0000-4000-8000-00000000000b";
  fake.add_offer(fakes::FakeInpostMerchantServer::offer_envelope(attached, "Talerz", 400, {1, 2, 3}, false));
  auto context = resolve();
  const std::string attachments = "GET /inpsa/v1/organizations/" + fake.organization_id() + "/offers/" + attached +
                                  "/attachments";
  fake.script(attachments, {CarrierFake::status(404)});
  auto offers = run(fetch_inpost_merchant_offers_by_ids(context.client, context.organization_id, {attached}));
  ASSERT_TRUE(offers) << offers.error().display();
  ASSERT_EQ(offers->size(), 1u);
  EXPECT_TRUE(offers->front().offer.images->empty());

  fake.script(attachments, {CarrierFake::status(400)});
  auto failed = run(fetch_inpost_merchant_offers_by_ids(context.client, context.organization_id, {attached}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().status, 400);
}

// The status reads of offer commands, timed by the virtual clock.
class MerchantOfferCommandTest : public MerchantClientTest {
 protected:
  // The times of the reads after the first, from the virtual clock's sleeps.
  std::vector<std::chrono::milliseconds> read_times() const {
    std::vector<std::chrono::milliseconds> out;
    std::chrono::milliseconds at{0};
    out.push_back(at);
    for (auto slept : clock.sleeps) {
      at += std::chrono::duration_cast<std::chrono::milliseconds>(slept);
      out.push_back(at);
    }
    return out;
  }
  int status_reads(const std::string& command) const {
    return fake.count("GET /inpsa/v1/organizations/" + fake.organization_id() + "/offers/commands/" + command);
  }
  static constexpr const char* kCommand = "d1d1d1d1-0000-4000-8000-000000000001";
};

TEST_F(MerchantOfferCommandTest, EditorWaitReadsSixTimesAtMostAndHandsBackPending) {
  auto context = resolve();
  fake.set_offer_command(kCommand, {"PENDING"});
  auto status = run(wait_for_inpost_merchant_editor_command(context.client, context.organization_id, kCommand));
  ASSERT_TRUE(status) << status.error().display();
  EXPECT_EQ(status->status, InpostMerchantCommandStatus::Pending);
  EXPECT_EQ(status_reads(kCommand), 6);
  using std::chrono::milliseconds;
  EXPECT_EQ(read_times(), (std::vector<milliseconds>{milliseconds(0), milliseconds(500), milliseconds(1500),
                                                              milliseconds(2500), milliseconds(4500),
                                                              milliseconds(6500)}));
}

TEST_F(MerchantOfferCommandTest, EditorWaitEndsAtTheFirstFinalStatus) {
  auto context = resolve();
  fake.set_offer_command(kCommand, {"SUCCESS"});
  auto done = run(wait_for_inpost_merchant_editor_command(context.client, context.organization_id, kCommand));
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, InpostMerchantCommandStatus::Success);
  EXPECT_EQ(status_reads(kCommand), 1);
  EXPECT_TRUE(clock.sleeps.empty());

  const std::string failing = "d1d1d1d1-0000-4000-8000-000000000002";
  fake.set_offer_command(failing, {"PENDING", "FAILURE"},
                         Json::array({{{"message", "Cena musi być dodatnia"}, {"fieldName", "price.grossPrice"}}}));
  auto failed = run(wait_for_inpost_merchant_editor_command(context.client, context.organization_id, failing));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, InpostMerchantCommandStatus::Failure);
  ASSERT_TRUE(failed->errors);
  EXPECT_EQ(failed->errors->at(0).message, "Cena musi być dodatnia");
  EXPECT_EQ(failed->errors->at(0).fieldName, "price.grossPrice");
  EXPECT_EQ(status_reads(failing), 2);
}

TEST_F(MerchantOfferCommandTest, EditorWaitEndsWithAFailedRead) {
  auto context = resolve();
  const std::string path = "GET /inpsa/v1/organizations/" + fake.organization_id() + "/offers/commands/" + kCommand;
  fake.set_offer_command(kCommand, {"PENDING"});
  fake.script(path, {CarrierFake::status(200, R"({"commandId":"d1d1d1d1-0000-4000-8000-000000000001","status":"PENDING"})"),
                     CarrierFake::status(200, R"({"commandId":"d1d1d1d1-0000-4000-8000-000000000001","status":"LATER"})")});
  auto status = run(wait_for_inpost_merchant_editor_command(context.client, context.organization_id, kCommand));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().kind, InpostMerchantClientError::Kind::InvalidJson);
}

TEST_F(MerchantOfferCommandTest, BulkEditWaitSkipsASuccessAndRereadsAFailure) {
  auto context = resolve();
  const Uuid command = *Uuid::parse(kCommand);
  const Uuid offer = *Uuid::parse("aaaaaaaa-0000-4000-8000-00000000000a");
  auto at_once = run(wait_for_inpost_merchant_bulk_edit_command(
      context.client, context.organization_id, {command, offer, InpostMerchantCommandStatus::Success}));
  ASSERT_TRUE(at_once);
  EXPECT_EQ(at_once->status, InpostMerchantCommandStatus::Success);
  EXPECT_EQ(status_reads(kCommand), 0);

  fake.set_offer_command(kCommand, {"FAILURE"}, Json::array({{{"message", "Brak zdjęcia"}}}));
  auto failure = run(wait_for_inpost_merchant_bulk_edit_command(
      context.client, context.organization_id, {command, offer, InpostMerchantCommandStatus::Failure}));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->status, InpostMerchantCommandStatus::Failure);
  EXPECT_EQ(failure->errors->size(), 1u);
  EXPECT_EQ(status_reads(kCommand), 1);

  clock.sleeps.clear();
  fake.set_offer_command(kCommand, {"PENDING"});
  auto pending = run(wait_for_inpost_merchant_bulk_edit_command(
      context.client, context.organization_id, {command, offer, InpostMerchantCommandStatus::Pending}));
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->status, InpostMerchantCommandStatus::Pending);
  EXPECT_EQ(status_reads(kCommand), 4);
  using std::chrono::milliseconds;
  EXPECT_EQ(read_times(), (std::vector<milliseconds>{milliseconds(0), milliseconds(500), milliseconds(1500),
                                                              milliseconds(3500)}));
}

TEST_F(MerchantOfferCommandTest, MissingOfferIsNoneOtherFailuresStay) {
  auto context = resolve();
  const std::string gone = "cccccccc-0000-4000-8000-00000000000c";
  auto none = run(find_inpost_merchant_offer(context.client, context.organization_id, gone, "pl"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  fake.script("GET /inpsa/v1/organizations/" + fake.organization_id() + "/offers/" + gone,
              {CarrierFake::status(410), CarrierFake::status(410)});
  auto gone_for_good = run(find_inpost_merchant_offer(context.client, context.organization_id, gone, "pl"));
  ASSERT_FALSE(gone_for_good);
  EXPECT_EQ(gone_for_good.error().status, 410);
}

TEST_F(MerchantOfferCommandTest, HintsKeepCategoryIdsAsTextAndEncodeTheSearch) {
  auto context = resolve();
  fake.add_hint({{"productId", "eeeeeeee-0000-4000-8000-00000000000e"},
                 {"name", "Kubek & spodek 300 ml"},
                 {"ean", "5901234123457"},
                 {"categoryId", "7f0c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5"},
                 {"dimension", {{"weight", 400}}}});
  fake.add_hint({{"name", "Kubek termiczny"}, {"categoryId", "1234"}});
  auto page = run(fetch_inpost_merchant_offer_hints(context.client, context.organization_id,
                                                    InpostMerchantHintSearchField::Name, "Kubek & spodek", 0));
  ASSERT_TRUE(page) << page.error().display();
  ASSERT_EQ(page->hints.size(), 1u);
  EXPECT_EQ(page->total, 1);
  EXPECT_EQ(page->hints[0].product->categoryId, "7f0c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5");
  EXPECT_EQ(fake.requests().back().target, "/inpsa/v1/organizations/" + fake.organization_id() +
                                               "/offers/hint?limit=30&offset=0&name=Kubek+%26+spodek");
  auto numeric = run(fetch_inpost_merchant_offer_hints(context.client, context.organization_id,
                                                       InpostMerchantHintSearchField::Name, "termiczny", 0));
  ASSERT_TRUE(numeric);
  ASSERT_EQ(numeric->hints.size(), 1u);
  EXPECT_EQ(numeric->hints[0].product->categoryId, "1234");
  auto further = run(fetch_inpost_merchant_offer_hints(context.client, context.organization_id,
                                                       InpostMerchantHintSearchField::Name, "termiczny", 30));
  ASSERT_TRUE(further);
  EXPECT_TRUE(further->hints.empty());
  EXPECT_EQ(fake.requests().back().target, "/inpsa/v1/organizations/" + fake.organization_id() +
                                               "/offers/hint?limit=30&offset=30&name=termiczny");

  const std::string hint_path = "GET /inpsa/v1/organizations/" + fake.organization_id() + "/offers/hint";
  fake.script(hint_path, {CarrierFake::status(200, R"({"data":null,"page":{"limit":30,"offset":0,"total":0}})")});
  auto empty = run(fetch_inpost_merchant_offer_hints(context.client, context.organization_id,
                                                     InpostMerchantHintSearchField::Ean, "1", 0));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->hints.empty());
  EXPECT_EQ(empty->total, 0);
  fake.script(hint_path, {CarrierFake::status(200, R"({"data":[{"product":{"name":"x"}}]})")});
  auto no_page = run(fetch_inpost_merchant_offer_hints(context.client, context.organization_id,
                                                       InpostMerchantHintSearchField::Mpn, "x", 0));
  ASSERT_TRUE(no_page);
  EXPECT_EQ(no_page->hints.size(), 1u);
  EXPECT_EQ(no_page->total, 0);
  EXPECT_NE(fake.requests().back().target.find("&mpn=x"), std::string::npos);
}

}  // namespace
}  // namespace vestrano::testing

namespace vestrano::testing {
namespace {

TEST_F(MerchantOfferCommandTest, ANewOfferInATreeCategoryIsCreatedFollowedAndReadBack) {
  auto context = resolve();
  // The category tree goes four levels deep; its ids are texts that the new
  // offer carries unchanged.
  InpostMerchantRequest tree_request;
  tree_request.client = &context.client;
  tree_request.path = {"v1", "categories"};
  auto tree = run(request_inpost_merchant_json<std::vector<InpostMerchantCategory>>(tree_request));
  ASSERT_TRUE(tree) << tree.error().display();
  const auto& leaf = tree->at(0).children->at(0).children->at(0).children->at(0);
  EXPECT_EQ(leaf.id, "1111");
  EXPECT_TRUE(leaf.leaf);
  InpostMerchantRequest attributes_request = tree_request;
  attributes_request.path = {"v1", "categories", leaf.id, "attributes"};
  auto attributes = run(request_inpost_merchant_json<std::vector<InpostMerchantAttributeDefinition>>(attributes_request));
  ASSERT_TRUE(attributes) << attributes.error().display();
  ASSERT_EQ(attributes->size(), 3u);
  EXPECT_EQ(attributes->at(0).dictionary->options.size(), 3u);

  InpostMerchantOfferProposal proposal;
  proposal.externalId = "KUB-7";
  proposal.product.name = "Kubek 350 ml";
  proposal.product.description = "<p>Kubek</p>";
  proposal.product.brand = "Demo";
  proposal.product.categoryId = leaf.id;
  proposal.product.attributes = std::vector<InpostMerchantAttributeValue>{
      {attributes->at(0).id, std::nullopt, {"biały"}}};
  proposal.stock = {5, InpostMerchantStockUnit::Unit};
  proposal.price.grossPrice = {29.99, "PLN"};
  proposal.price.taxRateInfo = "23%";
  proposal.features = InpostMerchantFeatures{true};
  InpostMerchantRequest create;
  create.client = &context.client;
  create.method = "POST";
  create.path = {"v1", "organizations", context.organization_id, "offers"};
  create.body = std::make_pair(serialize_inpost_merchant_offer_proposal(proposal), std::string("application/json"));
  auto created = run(request_inpost_merchant_json<InpostMerchantOfferCreated>(create));
  ASSERT_TRUE(created) << created.error().display();
  EXPECT_EQ(created->externalId, "KUB-7");

  auto status = run(wait_for_inpost_merchant_editor_command(context.client, context.organization_id,
                                                            created->commandId.to_string()));
  ASSERT_TRUE(status) << status.error().display();
  EXPECT_EQ(status->status, InpostMerchantCommandStatus::Success);
  EXPECT_EQ(status_reads(created->commandId.to_string()), 2);

  auto offer = run(find_inpost_merchant_offer(context.client, context.organization_id,
                                              created->offerId.to_string(), std::nullopt));
  ASSERT_TRUE(offer) << offer.error().display();
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->offer.product.categoryId, "1111");
  EXPECT_EQ((*offer)->offer.stock.quantity, 5);
  EXPECT_EQ((*offer)->offer.status, InpostMerchantOfferStatus::Pending);

  // A category the tree does not have is refused, and nothing is created.
  proposal.product.categoryId = "9999";
  create.body->first = serialize_inpost_merchant_offer_proposal(proposal);
  auto refused = run(request_inpost_merchant_json<InpostMerchantOfferCreated>(create));
  EXPECT_FALSE(refused);
  EXPECT_EQ(fake.offers().size(), 1u);
}

// The fake's return switches, as the refund and rejection tests use them.
TEST_F(MerchantClientTest, ReturnFaultSwitchesLoseRepliesIgnoreChangesAndHideTheRefundId) {
  fake.seed_demo(40);
  auto context = resolve();
  const auto ids = fake.return_ids();
  ASSERT_EQ(ids.size(), 8u);
  // The demo returns pass through every state, in turn.
  std::vector<std::string> states;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto r = fake.return_details(ids[i]);
    states.push_back(r["status"].get<std::string>() + (r.contains("deliveredAt") ? "+delivered" : ""));
  }
  EXPECT_EQ(states, (std::vector<std::string>{"NEW", "NEW+delivered", "ACCEPTED+delivered", "REJECTED+delivered"}));
  EXPECT_EQ(fake.refunds().size(), 2u);

  // Applied, but the reply is lost.
  fake.set_return_faults({.drop_reply_after_apply = 1});
  auto lost = run(accept_inpost_merchant_return(context.client, context.organization_id, ids[0], {10.0, "PLN"}));
  EXPECT_FALSE(lost);
  EXPECT_EQ(fake.return_details(ids[0])["status"], "ACCEPTED");

  // Answered with success, nothing applied.
  fake.set_return_faults({.reply_without_apply = 1});
  auto reasons = run(fetch_inpost_merchant_return_reject_reasons(context.client));
  ASSERT_TRUE(reasons && !reasons->empty());
  EXPECT_TRUE(run(reject_inpost_merchant_return(context.client, context.organization_id, ids[4], reasons->front().id)));
  EXPECT_EQ(fake.return_details(ids[4])["status"], "NEW");

  // Another currency, and a refund id only in the accept reply.
  fake.set_return_faults({.refund_currency = "EUR", .refund_id_only_on_accept = true});
  auto accepted = run(accept_inpost_merchant_return(context.client, context.organization_id, ids[4], {5.0, "PLN"}));
  ASSERT_TRUE(accepted) << accepted.error().display();
  EXPECT_EQ(fake.refunds().back()["refundAmount"]["currency"], "EUR");
  auto shown = run(get_inpost_merchant_return_details(context.client, context.organization_id, ids[4]));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->status, InpostMerchantReturnStatus::Accepted);
  EXPECT_FALSE(shown->refundId);
}

}  // namespace
}  // namespace vestrano::testing

// The marketplace stock steps against the fakes of Allegro, Erli and InPost
// Merchant with the fake vendor server's tokens and a virtual clock: what is
// sent, which replies confirm the quantity, and the texts of the failures.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "net/http_client.hpp"
#include "orchestrators/warehouse/marketplace_stock.hpp"
#include "server/vendor_fixture.hpp"
#include "support.hpp"

namespace vestrano::stock_sync {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Pushes quantities through MarketplaceStockPlatforms and checks the outcome from three sides: the
// returned text, the requests the fake received and the waits recorded by the clock. The helper
// push() builds new clients for each call, runs the task to its end and turns the result into a
// string. Fakes and clock belong to the fixture, so within one test their stock, request lists and
// waits carry over from push to push, and later expectations build on earlier ones.
constexpr const char* kMerchantOffer = "aaaaaaaa-0000-4000-8000-000000000001";

class MarketplaceStock : public vestrano::testing::VendorFixture {
 protected:
  MarketplaceStock() {
    sign_in();
    // These names are also the keys push() looks up with at(), so pushing to a platform that is
    // not listed here throws instead of returning an error text.
    for (const char* platform : {"allegro", "erli", "inpost_merchant"})
      accounts_[platform] = store->add_account(7, server.add_integration(7, platform, "konto"), platform);
    allegro.set_token_check([this](std::string_view token) { return server.issued_integration_token(token); });
    // Stock starts at 3, a quantity no test pushes to A1, so a stale read cannot pass for a
    // confirmation.
    allegro.add_product_offer({{"id", "A1"}, {"name", "Kubek"}, {"stock", {{"available", 3}, {"unit", "UNIT"}}}});
    erli.add_product(fakes::FakeErliServer::product("E1", 9001, "Kubek", {}));
    merchant.add_offer(fakes::FakeInpostMerchantServer::offer_envelope(kMerchantOffer, "Kubek", 300, {100, 100, 100}));
  }

  // The factories capture this, so the returned clients must not outlive the fixture. Each one
  // builds its client only when called with an account id.
  MarketplaceStockClients clients() {
    MarketplaceStockClients c;
    c.allegro = [this](std::int64_t id) -> Result<platforms::AllegroApiClient> {
      auto client = platforms::new_allegro_api_client(http_, *ctx, id, allegro.origin(), allegro.origin(),
                                                      "https://docs.example.test/allegro");
      // The factory call above is not handed clock_; this assignment ties the client's waits to
      // the list that sleeps() reads.
      client.clock = &clock_;
      return client;
    };
    c.erli = [this](std::int64_t id) -> Result<erli::ErliClient> {
      auto client = erli::new_erli_client(*ctx, http_, erli.origin(), id);
      client.clock = &clock_;
      return client;
    };
    // A coroutine, unlike the other two, because the organization has to be awaited before there
    // is a client to use.
    c.inpost_merchant = [this](std::int64_t id) -> Task<Result<inpost_merchant::InpostMerchantOrganizationContext>> {
      auto organization = co_await inpost_merchant::resolve_inpost_merchant_organization(*ctx, id, http_,
                                                                                        merchant.origin(), &clock_);
      // The clock passed above serves the lookup; the client inside the result gets it separately.
      // A failed lookup holds no client, so it is returned untouched.
      if (organization) organization->client.clock = &clock_;
      co_return organization;
    };
    return c;
  }
  // "" on success, else the failure's text.
  std::string push(const std::string& platform, const std::string& external_id, std::int64_t quantity) {
    MarketplaceStockPlatforms platforms(clients());
    auto pushed = run(platforms.push(platform, accounts_.at(platform), external_id, quantity));
    return pushed ? std::string() : pushed.error().full_text();
  }
  std::vector<std::chrono::milliseconds> sleeps() {
    // Copies under the clock's own mutex. The list is never cleared here, so it covers every push
    // of the test so far.
    std::lock_guard lock(clock_.mutex);
    std::vector<std::chrono::milliseconds> out;
    for (auto d : clock_.sleeps) out.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d));
    return out;
  }

  db::testing::CapturedLines lines_;
  fakes::FakeClock clock_;
  std::shared_ptr<http::HttpClient> http_ = http::make_curl_client({});
  fakes::FakeAllegroServer allegro;
  fakes::FakeErliServer erli;
  fakes::FakeInpostMerchantServer merchant;
  std::map<std::string, std::int64_t> accounts_;
};

TEST_F(MarketplaceStock, AllegroAnsweredAtOnceNeedsNoOperationCheck) {
  EXPECT_EQ(push("allegro", "A1", 5), "");
  EXPECT_EQ(allegro.count("PATCH /sale/product-offers/A1"), 1);
  EXPECT_EQ(allegro.product_offer("A1")["stock"]["available"], 5);
  // Taking the last request also shows that nothing followed the PATCH. The comparison is exact:
  // the unit stored with the offer must not be sent.
  const auto sent = Json::parse(allegro.requests().back().body);
  EXPECT_EQ(sent, Json::parse(R"({"stock":{"available":5}})"));
  EXPECT_TRUE(sleeps().empty());
}

TEST_F(MarketplaceStock, AllegroAcceptedLaterIsFollowedAndReadBack) {
  allegro.set_offer_operation_polls(1);
  allegro.set_operation_retry_after("5");
  EXPECT_EQ(push("allegro", "A1", 7), "");
  // One unfinished poll with a Retry-After of 5 must give exactly two waits of 5 seconds, followed
  // by a single read of the offer.
  EXPECT_EQ(sleeps(), (std::vector<std::chrono::milliseconds>{5000ms, 5000ms}));
  EXPECT_EQ(allegro.count("GET /sale/product-offers/A1"), 1);
}

TEST_F(MarketplaceStock, AllegroFailuresAreNotConfirmations) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::int64_t quantity;
    const char* expected;
  };
  // The cases share one fake and run in order. The last quantity is 2^31, one more than a signed
  // 32-bit integer holds.
  const Case cases[] = {
      {"the wait reaches past the 60-second limit", [&] {
         // A single announced wait of 70 seconds is already longer than the limit, so one
         // unfinished poll is enough.
         allegro.set_offer_operation_polls(1);
         allegro.set_operation_retry_after("70");
       }, 4, "err_warehouse_stock_unconfirmed"},
      {"a read-back that still shows the old stock", [&] { allegro.set_stock_read_back_lag(1); allegro.set_offer_operation_polls(1); allegro.set_operation_retry_after("1"); },
       6, "err_warehouse_stock_unconfirmed"},
      {"a Location that names no operation", [&] { allegro.set_next_operation_location("https://gdzie.indziej.example/x"); },
       4, "err_server_generic"},
      {"one above the largest quantity", [] {}, 2147483648LL, "err_request_rejected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_EQ(push("allegro", "A1", c.quantity), c.expected);
    // Undone after each case so that a delay does not leak into the next one or into the pushes
    // after the loop.
    allegro.set_offer_operation_polls(0);
    allegro.set_stock_read_back_lag(0);
  }
  EXPECT_EQ(push("allegro", "  ", 1), "err_warehouse_offer_missing");
  // The refused quantities sent nothing; the largest one is sent.
  const int patches = allegro.count("PATCH /sale/product-offers/A1");
  // Compared as a difference, since cases above have already sent PATCH requests for this offer.
  EXPECT_EQ(push("allegro", "A1", 2147483647LL), "");
  EXPECT_EQ(allegro.count("PATCH /sale/product-offers/A1"), patches + 1);
}

TEST_F(MarketplaceStock, ErliIsConfirmedByALaterReadWithinItsWaits) {
  erli.set_stock_reads_before_change(2);
  EXPECT_EQ(push("erli", "E1", 5), "");
  EXPECT_EQ(sleeps(), (std::vector<std::chrono::milliseconds>{500ms, 1000ms}));
  EXPECT_EQ(erli.product_stock("E1"), 5);

  // Ten stale reads outlast the retries, so the push gives up after three waits. The two waits of
  // the first push are still in the list, which makes five.
  erli.set_stock_reads_before_change(10);
  EXPECT_EQ(push("erli", "E1", 6), "err_warehouse_stock_unconfirmed");
  EXPECT_EQ(sleeps().size(), 5u);  // 0.5, 1 and 2 seconds more
}

TEST_F(MarketplaceStock, ErliBodyAndLimits) {
  EXPECT_EQ(push("erli", "E1", 2000000001LL), "err_request_rejected");
  EXPECT_EQ(push("erli", "", 1), "err_warehouse_offer_missing");
  EXPECT_EQ(push("erli", "E1", 2000000000LL), "");
  // Each PATCH overwrites the last, so this ends as the body of the accepted push at the inclusive
  // limit of 2000000000.
  Json body;
  for (const auto& r : erli.requests())
    if (r.method == "PATCH") body = Json::parse(r.body);
  EXPECT_EQ(body, Json::parse(R"({"stock":2000000000,"overrideFrozen":["stock"]})"));
}

TEST_F(MarketplaceStock, InpostMerchantCommandOutcomes) {
  struct Case {
    const char* name;
    std::vector<std::string> statuses;
    Json errors;
    bool foreign;
    const char* expected;
    std::size_t status_reads;
  };
  // The first status answers the PATCH and the rest answer the status reads: PENDING, PENDING,
  // SUCCESS takes two reads. The last status repeats, so a lone PENDING is read three times before
  // the push gives up. Errors are joined with "; ", and one without a fieldName shows only its
  // message.
  const Case cases[] = {
      {"success in the reply", {"SUCCESS"}, Json::array(), false, "", 0},
      {"pending, then success", {"PENDING", "PENDING", "SUCCESS"}, Json::array(), false, "", 2},
      {"pending for good", {"PENDING"}, Json::array(), false, "err_warehouse_stock_unconfirmed", 3},
      {"failure with two errors", {"PENDING", "FAILURE"},
       Json::parse(R"([{"fieldName":"stock.quantity","message":"too big"},{"message":"offer locked"}])"), false,
       "InPost Merchant: stock.quantity: too big; offer locked", 1},
      {"a reply for another offer", {"SUCCESS"}, Json::array(), true,
       "InPost Merchant: invalid InPost Merchant JSON: odpowiedź bez komendy dla oferty", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    merchant.set_stock_commands(c.statuses, c.errors, c.foreign);
    // The fake keeps the requests of all cases, so only those from this index on are counted.
    const auto reads_before = merchant.requests().size();
    // An external id in upper case is sent in its canonical form.
    EXPECT_EQ(push("inpost_merchant", " AAAAAAAA-0000-4000-8000-000000000001 ", 9), c.expected);
    std::size_t status_reads = 0;
    const auto all = merchant.requests();
    for (std::size_t i = reads_before; i < all.size(); ++i)
      if (all[i].method == "GET" && all[i].path().find("/offers/commands/") != std::string::npos) ++status_reads;
    EXPECT_EQ(status_reads, c.status_reads);
  }
  Json body;
  for (const auto& r : merchant.requests())
    if (r.method == "PATCH") body = Json::parse(r.body);
  // Doubled braces are fmt escapes for single ones. The body is an array even for one offer, and
  // the id has lost its spaces and capitals.
  EXPECT_EQ(body, Json::parse(fmt::format(R"([{{"offerId":"{}","stock":{{"quantity":9,"unit":"UNIT"}}}}])", kMerchantOffer)));
  // The last case left the fake answering for another offer, which would fail the accepted push
  // below.
  merchant.set_stock_commands({"SUCCESS"});
  EXPECT_EQ(push("inpost_merchant", "ABC", 1), "err_warehouse_offer_missing");
  // 999999 is the largest quantity accepted; one more is refused.
  EXPECT_EQ(push("inpost_merchant", kMerchantOffer, 1000000), "err_request_rejected");
  EXPECT_EQ(push("inpost_merchant", kMerchantOffer, 999999), "");
  EXPECT_EQ(merchant.offer_stock(kMerchantOffer), 999999);
}

}  // namespace
}  // namespace vestrano::stock_sync

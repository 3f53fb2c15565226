/*
 * Builds the offer that the kill tests send and the marketplace clients that send it. The test and
 * its child process both call these functions, so a repeated send carries the same offer as the
 * killed one. The form and the stored details describe one offer and must agree on title, SKU,
 * price and quantity. The clients are made later, by callbacks that keep references to the
 * caller's vendor context and clock, so both must outlive the returned set.
 */
#include "offer_send_crash_support.hpp"

#include <utility>

#include "net/http_client.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/erli/api/client.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"

namespace vestrano::offers::testing {

using Json = nlohmann::json;

// A null externalId says that the form names no listing yet; a test that picks a candidate puts
// its id there before sending.
Json crash_offer_schema(const std::string& platform, std::int64_t offer_id, std::int64_t account_id) {
  return {{"offerId", offer_id},
          {"accountId", account_id},
          {"channel", {{"platform", platform}, {"account", "konto"}}},
          {"externalId", nullptr},
          {"jobId", nullptr},
          {"templateOfferId", nullptr},
          {"title", "Kubek"},
          {"sku", "KUB-1"},
          {"thumbnailUrl", nullptr},
          {"url", nullptr},
          {"status", "active"},
          {"price", {{"amountMinor", 1999}, {"currency", "PLN"}}},
          {"quantity", 4},
          {"vatRate", nullptr},
          {"assetsReady", true},
          {"hasImagesListed", nullptr},
          {"errorMessage", nullptr},
          {"sections", Json::array()}};
}

// The same price takes two forms: 1999 minor units for Erli and 19.99 for InPost Merchant, whose
// data also sits under an "offer" key. Any platform other than "erli" gets the InPost Merchant
// form.
Json crash_offer_details(const std::string& platform) {
  if (platform == "erli")
    return Json::parse(R"({
      "name": "Kubek", "price": 1999, "stock": 4, "status": "active", "taxRate": "TAX_23",
      "dispatchTime": {"period": 2}, "images": [{"url": "https://img.example.test/kubek.jpg"}]
    })");
  return Json{{"offer", Json::parse(R"({
    "product": {"name": "Kubek", "description": "<p>Kubek</p>", "brand": "Acme", "categoryId": "1111",
                "ean": "5901234123457", "sku": "KUB-1"},
    "stock": {"quantity": 4, "unit": "UNIT"},
    "price": {"grossPrice": {"amount": 19.99, "currency": "PLN"}, "taxRateInfo": "23%"},
    "gpsr": {"doesNotRequireGpsrInfo": true},
    "images": [{"fileName": "kubek.jpg", "fileUrl": "https://img.example.test/kubek.jpg", "priority": 1}],
    "status": "PUBLISHED"
  })")}};
}

// Sets the callback of the one platform asked for and leaves the others unset.
stock_sync::MarketplaceStockClients crash_marketplace_clients(server::VendorContext& vendor,
                                                              std::int64_t vendor_account,
                                                              const std::string& platform,
                                                              const std::string& origin, fakes::FakeClock& clock,
                                                              std::shared_ptr<http::HttpClient> http) {
  // Made once and shared by the callbacks, so connections can be reused between the clients they
  // make.
  if (!http) http = http::make_curl_client({});
  stock_sync::MarketplaceStockClients clients;
  if (platform == "allegro") {
    // The account id passed in is ignored in favour of vendor_account, and each call makes a new
    // client.
    clients.allegro = [&vendor, &clock, http, vendor_account, origin](std::int64_t) -> Result<platforms::AllegroApiClient> {
      auto client = platforms::new_allegro_api_client(http, vendor, vendor_account, origin, origin,
                                                      "https://docs.example.test/allegro");
      client.clock = &clock;
      return client;
    };
  } else if (platform == "erli") {
    clients.erli = [&vendor, &clock, http, vendor_account, origin](std::int64_t) -> Result<erli::ErliClient> {
      auto client = erli::new_erli_client(vendor, http, origin, vendor_account);
      client.clock = &clock;
      return client;
    };
  } else {
    // This lambda is a coroutine: its captures live in the closure, not in the coroutine's frame,
    // so the callback must stay alive until the task has ended.
    clients.inpost_merchant = [&vendor, &clock, http, vendor_account,
                               origin](std::int64_t) -> Task<Result<inpost_merchant::InpostMerchantOrganizationContext>> {
      auto organization =
          co_await inpost_merchant::resolve_inpost_merchant_organization(vendor, vendor_account, http, origin, &clock);
      // A failed look-up has no client to set and is returned as it is.
      if (organization) organization->client.clock = &clock;
      co_return organization;
    };
  }
  return clients;
}

}  // namespace vestrano::offers::testing

#pragma once
// What the offer send kill tests share with their child process: the owner,
// the forms of the offers sent, and the clients of Allegro, InPost Merchant
// and Erli on the fakes, each made for the caller's own vendor session.
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/fake_clock.hpp"
#include "orchestrators/warehouse/marketplace_stock.hpp"
#include "net/http_client.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::offers::testing {

inline constexpr std::int64_t kCrashOwner = 7;

// The form of the stored draft `offer_id` on `platform` ("allegro",
// "inpost_merchant", "erli"): no fields, the summary of the offer below.
nlohmann::json crash_offer_schema(const std::string& platform, std::int64_t offer_id, std::int64_t account_id);
// The details a stored InPost Merchant or Erli draft starts from (what its
// editor filled in); Allegro drafts are stored by the draft save itself.
nlohmann::json crash_offer_details(const std::string& platform);

// The marketplace's clients on the fake at `origin`, for the vendor
// account `vendor_account` whatever account the save asks for, over `http`
// (none: a client of their own).
stock_sync::MarketplaceStockClients crash_marketplace_clients(server::VendorContext& vendor,
                                                              std::int64_t vendor_account,
                                                              const std::string& platform,
                                                              const std::string& origin, fakes::FakeClock& clock,
                                                              std::shared_ptr<http::HttpClient> http = nullptr);

}  // namespace vestrano::offers::testing

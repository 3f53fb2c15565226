#pragma once
// The marketplace step of the stock push: sets one offer's available
// quantity on Allegro, Erli or InPost Merchant and succeeds only once the
// marketplace shows it. Allegro: the product-offer change, its 202 operation
// followed for at most 60 seconds, then the offer read back. Erli: the
// product change, then up to four reads of the product (waits of 0.5, 1 and
// 2 seconds). InPost Merchant: the offer's stock unit, the stock command,
// then up to three reads of the command's status (same waits). The checks of
// the external id and the quantity limit come before any request.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "orchestrators/warehouse/stock_push.hpp"
#include "platforms/allegro/api/client.hpp"
#include "platforms/erli/api/client.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"
#include "shell/app_handle.hpp"

namespace vestrano::stock_sync {

inline constexpr std::int64_t kAllegroStockLimit = 2147483647;
inline constexpr std::int64_t kErliStockLimit = 2000000000;
inline constexpr std::int64_t kInpostMerchantStockLimit = 999999;

// A new client (or organization) for each push, by account id.
struct MarketplaceStockClients {
  std::function<Result<platforms::AllegroApiClient>(std::int64_t account_id)> allegro;
  std::function<Result<erli::ErliClient>(std::int64_t account_id)> erli;
  std::function<Task<Result<inpost_merchant::InpostMerchantOrganizationContext>>(std::int64_t account_id)>
      inpost_merchant;
};

Task<Status> push_allegro_offer_stock(const platforms::AllegroApiClient& client, std::string external_id,
                                      std::int64_t quantity);
Task<Status> push_erli_offer_stock(const erli::ErliClient& client, std::string external_id, std::int64_t quantity);
// The offer's current stock (its unit is what a stock command must repeat).
Task<Result<inpost_merchant::InpostMerchantStock>> read_inpost_merchant_offer_stock(
    const inpost_merchant::InpostMerchantOrganizationContext& organization, std::string offer_id);
// One offer's change command: PATCH …/offers/{list} with `body` (a list of one
// change), then the offer's command followed until it leaves PENDING (reads
// after 0.5, 1 and 2 seconds). A reply without a command for the offer, a
// FAILURE (with the command's error texts) and a PENDING after the last read
// (`in_progress_code`) are failures.
Task<Status> run_inpost_merchant_offer_command(const inpost_merchant::InpostMerchantOrganizationContext& organization,
                                               std::string list, std::string body, platforms::Uuid offer,
                                               std::string_view in_progress_code);
// `offer_id` is the offer's UUID in canonical form.
Task<Status> push_inpost_merchant_offer_stock(const inpost_merchant::InpostMerchantOrganizationContext& organization,
                                              std::string offer_id, std::int64_t quantity);

class MarketplaceStockPlatforms final : public OfferStockPlatforms {
 public:
  explicit MarketplaceStockPlatforms(MarketplaceStockClients clients) : clients_(std::move(clients)) {}
  Task<Status> push(std::string platform, std::int64_t account_id, std::string external_id,
                    std::int64_t quantity) override;

 private:
  MarketplaceStockClients clients_;
};

// The clients of the running program: the vendor server's tokens and the
// base addresses of the settings. Also used by the offers bulk edit and synchronisation.
MarketplaceStockClients make_marketplace_clients(std::weak_ptr<shell::AppHandle> app);
std::shared_ptr<OfferStockPlatforms> make_marketplace_stock_platforms(std::weak_ptr<shell::AppHandle> app);

}  // namespace vestrano::stock_sync

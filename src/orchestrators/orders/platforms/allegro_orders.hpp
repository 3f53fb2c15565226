#pragma once
// Allegro's orders for the synchronisation: the checkout forms of an account
// after its cursor (the last order event), converted into the program's
// synchronised orders.
#include <string>
#include <vector>

#include "core/decimal.hpp"
#include "orchestrators/orders/orders_sync.hpp"

namespace vestrano::platforms {
struct AllegroCheckoutForm;
struct AllegroApiClient;
}

namespace vestrano::orders {

struct ConvertedOrders {
  std::vector<SyncedOrder> orders;
  std::vector<SkippedOrder> skipped;
};

// Pure: each form becomes an order, or a skipped entry with its reason (no
// purchase time, or an amount that does not read), written to the error
// output as "[orders-sync] allegro: zamówienie <id> pominięte: <reason>".
ConvertedOrders convert_allegro_checkout_forms(const std::vector<platforms::AllegroCheckoutForm>& forms);

using ::vestrano::parse_amount_minor;

// The Allegro fetch of the synchronisation, with the vendor server's token
// road. A cursor Allegro refuses (400, 404, 422) is dropped once for a full
// read of the last 30 days.
class AllegroOrderSource : public PlatformOrderSource {
 public:
  // The client of an account (by its accounts.id), with its token road.
  using ClientFactory = std::function<Result<platforms::AllegroApiClient>(std::int64_t account_id)>;
  explicit AllegroOrderSource(ClientFactory clients) : clients_(std::move(clients)) {}
  Task<Result<OrdersSyncBatch>> fetch(const OrdersSyncAccount& account, const AccountContext& context) override;
  // The primary pictures of the offer listing rows of these ids.
  Task<Result<std::map<std::string, std::string>>> fetch_offer_pictures(
      const OrdersSyncAccount& account, const AccountContext& context, const std::vector<std::string>& offer_ids) override;

 private:
  ClientFactory clients_;
};

// The program's source: clients with the settings' addresses and the vendor
// server of the running application.
std::shared_ptr<PlatformOrderSource> make_allegro_order_source(std::weak_ptr<shell::AppHandle> app);

}  // namespace vestrano::orders

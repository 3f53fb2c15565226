#pragma once
// Erli's orders for the synchronisation: every order updated after the
// account's paging cursor (none: the last 30 days), plus the stored orders
// still unpaid here, read again by id, converted into synchronised orders.
#include <functional>
#include <memory>

#include "orchestrators/orders/orders_sync.hpp"
#include "platforms/erli/api/client.hpp"

namespace vestrano::erli {
struct ErliOrder;
}

namespace vestrano::orders {

// Pure and total: every Erli order converts. `shop_origin` is the Erli shop's
// web address, the host of the items' product pages.
SyncedOrder map_erli_order(const erli::ErliOrder& order, std::string_view shop_origin);

class ErliOrderSource : public PlatformOrderSource {
 public:
  // The client of an account (by its accounts.id), with its key road.
  using ClientFactory = std::function<Result<erli::ErliClient>(std::int64_t account_id)>;
  ErliOrderSource(ClientFactory clients, std::string shop_origin)
      : clients_(std::move(clients)), shop_origin_(std::move(shop_origin)) {}
  Task<Result<OrdersSyncBatch>> fetch(const OrdersSyncAccount& account, const AccountContext& context) override;
  // For each asked id, the first picture of the first product whose external
  // id is that text or whose marketplace id, in decimal, is.
  Task<Result<std::map<std::string, std::string>>> fetch_offer_pictures(
      const OrdersSyncAccount& account, const AccountContext& context, const std::vector<std::string>& offer_ids) override;

 private:
  ClientFactory clients_;
  std::string shop_origin_;
};

// The program's source: the settings' API address and the running vendor server.
std::shared_ptr<PlatformOrderSource> make_erli_order_source(std::weak_ptr<shell::AppHandle> app);

}  // namespace vestrano::orders

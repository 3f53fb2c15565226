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

// Pure and total: every Erli order converts.
SyncedOrder map_erli_order(const erli::ErliOrder& order);

class ErliOrderSource : public PlatformOrderSource {
 public:
  // The client of an account (by its accounts.id), with its key road.
  using ClientFactory = std::function<Result<erli::ErliClient>(std::int64_t account_id)>;
  explicit ErliOrderSource(ClientFactory clients) : clients_(std::move(clients)) {}
  Task<Result<OrdersSyncBatch>> fetch(const OrdersSyncAccount& account, const AccountContext& context) override;

 private:
  ClientFactory clients_;
};

// The program's source: the settings' API address and the running vendor server.
std::shared_ptr<PlatformOrderSource> make_erli_order_source(std::weak_ptr<shell::AppHandle> app);

}  // namespace vestrano::orders

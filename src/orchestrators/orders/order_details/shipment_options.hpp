#pragma once
// The ways of shipping one order: the marketplace's own delivery programme
// when the marketplace offers it for this order (Allegro: a suggested
// shipment among the delivery proposals; Erli: a delivery type of its own
// programme), then the owner's courier-integration accounts whose carrier
// fits the delivery service the buyer chose.
#include <cstdint>
#include <functional>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "db/pool.hpp"
#include "db/repository/orders/order_details.hpp"
#include "orchestrators/orders/order_details/mark_sent.hpp"
#include "platforms/erli/api/client.hpp"
#include "records/shipping_options.hpp"

namespace vestrano {
class Runtime;
}

namespace vestrano::orders {

using ErliClientFactory = std::function<Result<erli::ErliClient>(std::int64_t account_id)>;

// Where an order ships from, and the owner's courier accounts that fit it.
struct OrderShippingInput {
  db::orders::OrderShippingSource source;
  std::vector<db::orders::CourierIntegrationAccount> couriers;
};
// Both reads on one pooled connection, given back before any outside call.
Task<Result<OrderShippingInput>> read_order_shipping_input(db::Db db, Runtime& runtime, std::int32_t owner,
                                                           std::int64_t order_id);

// The label table of the courier methods, by the lower-cased platform.
records::OrderShipmentMethod courier_method_from_account(const db::orders::CourierIntegrationAccount& account);

Task<Result<records::OrderShipmentOptions>> load_order_shipment_options(db::Db db, Runtime& runtime,
                                                                        std::int32_t owner, std::int64_t order_id,
                                                                        AllegroClientFactory allegro,
                                                                        ErliClientFactory erli);

}  // namespace vestrano::orders

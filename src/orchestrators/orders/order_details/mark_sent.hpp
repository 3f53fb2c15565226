#pragma once
// Telling the marketplace that an order was sent. Only Allegro is told: the
// order's tracking numbers that Allegro does not hold yet are added as its
// shipments, one after another, and its fulfilment is then set to "SENT".
// Erli needs nothing; every other marketplace cannot be told
// ("err_not_available"). Nothing is changed locally.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "db/pool.hpp"
#include "db/repository/orders/order_details.hpp"

namespace vestrano {
class Runtime;
}
namespace vestrano::platforms {
struct AllegroApiClient;
struct AllegroCheckoutFormAddWaybillRequest;
}

namespace vestrano::orders {

// The shipment body for a local carrier code (compared exactly): the Allegro
// carrier id, with a display name only for "OTHER".
platforms::AllegroCheckoutFormAddWaybillRequest allegro_waybill_request(std::string_view carrier_code,
                                                                        std::string_view waybill);

struct WaybillToAdd {
  std::string waybill;  // trimmed
  std::string carrier;
  friend bool operator==(const WaybillToAdd&, const WaybillToAdd&) = default;
};
// The local numbers in their stored order, trimmed, without blanks, repeats
// and the numbers Allegro already holds (also compared trimmed).
std::vector<WaybillToAdd> list_allegro_waybills_to_add(const std::vector<std::string>& on_allegro,
                                                       const std::vector<db::orders::OrderTrackingNumber>& local);

using AllegroClientFactory = std::function<Result<platforms::AllegroApiClient>(std::int64_t account_id)>;

// The marketplace step: success, or the first failure that matters (the
// fulfilment's before an addition's).
Task<Status> mark_allegro_order_sent(db::Db db, Runtime& runtime, std::int32_t owner, std::int64_t order_id,
                                     AllegroClientFactory clients);

}  // namespace vestrano::orders

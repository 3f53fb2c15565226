#pragma once
// The send journal (`shipment_send_operations`): a carrier send is entered as
// "pending" before the carrier is called, becomes "received" with a
// provisional answer once the carrier accepted it, and "done" with the final
// answer once the shipment is stored and its labels handled. A send asked
// again is answered from here instead of reaching the carrier twice.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::shipping {

struct SendOperationStarted {};
// A row stood in the way: its stored answer, none while it is pending.
struct SendOperationExisting {
  std::optional<std::string> result_json;
};
using SendOperationStart = std::variant<SendOperationStarted, SendOperationExisting>;

// The id of a carrier send: [order id or null,[parcel ids...]], compact JSON.
std::string shipment_send_operation_id(std::optional<std::int64_t> order_id, const std::vector<std::string>& parcel_ids);

// In one immediate transaction: the row of this operation id (any state), else
// an unresolved row of the order; none found inserts a pending row.
Result<SendOperationStart> begin_shipment_send_operation(Connection& conn, std::int64_t owner,
                                                         std::string_view operation_id,
                                                         std::optional<std::int64_t> order_id);
// "received" (done = false) or "done" with the answer as JSON text.
Status set_shipment_send_operation_state(Connection& conn, std::int64_t owner, std::string_view operation_id, bool done,
                                         std::string_view result_json);
// Deletes the row only while it is still pending.
Status drop_pending_shipment_send_operation(Connection& conn, std::int64_t owner, std::string_view operation_id);

}  // namespace vestrano::db::shipping

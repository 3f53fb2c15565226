#pragma once
// The send journal (`shipment_send_operations`): a carrier send is entered as
// "pending" before the carrier is called, becomes "received" with a
// provisional answer once the carrier accepted it, and "done" with the final
// answer once the shipment is stored and its labels handled. A send asked
// again is answered from here instead of reaching the carrier twice. A row
// keeps the carrier's key from the start, so that a row a crash left behind
// can be settled by asking the carrier.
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

// A send not yet done: "pending" (the carrier may or may not have made the
// shipment) or "received" (it did; the local record or the labels may be
// missing). What was kept before the request left lets the carrier be asked:
// the key it was given, the sending account, the send arguments (JSON) and
// the time the send began. Rows from before those were kept have none of them.
struct PendingSend {
  std::string operation_id;
  std::string state;
  std::optional<std::int64_t> order_id;
  std::optional<std::string> carrier_key;
  std::optional<std::int64_t> account_id;
  std::optional<std::string> send_json;
  std::optional<std::string> started_at;  // database time text
};

// What a new pending row keeps (see PendingSend).
struct SendIntent {
  std::optional<std::string> carrier_key;
  std::optional<std::int64_t> account_id;
  std::optional<std::string> send_json;
  std::optional<std::string> started_at;
};

struct SendOperationStarted {};
// A row stood in the way: its stored answer (none while pending), and the row
// itself while it is not done.
struct SendOperationExisting {
  std::optional<std::string> result_json;
  std::optional<PendingSend> unsettled;
};
using SendOperationStart = std::variant<SendOperationStarted, SendOperationExisting>;

// The id of a carrier send: [order id or null,[parcel ids...]], compact JSON.
std::string shipment_send_operation_id(std::optional<std::int64_t> order_id, const std::vector<std::string>& parcel_ids);

// In one immediate transaction: the rows waiting for the order tied to it,
// then the row of this operation id (any state), else an unresolved row of
// the order; none found inserts a pending row that keeps `intent`.
Result<SendOperationStart> begin_shipment_send_operation(Connection& conn, std::int64_t owner,
                                                         std::string_view operation_id,
                                                         std::optional<std::int64_t> order_id,
                                                         const SendIntent& intent = {});
// Every row of the owner not yet done, oldest first; those waiting for their
// order (below) only with `with_waiting`: they are settled with the order.
Result<std::vector<PendingSend>> list_pending_shipment_sends(Connection& conn, std::int64_t owner,
                                                             bool with_waiting = false);
// A restore carries this computer's sends over into the restored data; one
// of an order the restored data lacks waits, without an order, for the
// order under its account and external id. Once the orders sync has stored
// that order again, this ties the row to it: every such row of the owner, or
// those of the one order. An unresolved row is tied only while its order has
// no other unresolved row (a send of the order ties first, so none can come
// before it). Runs in the caller's transaction, or alone.
Status tie_waiting_shipment_sends(Connection& conn, std::int64_t owner, std::optional<std::int64_t> order_id = {});
// The row of the operation while it is not done.
Result<std::optional<PendingSend>> read_pending_shipment_send(Connection& conn, std::int64_t owner,
                                                              std::string_view operation_id);
// The state and stored answer of the operation's row (any state); none when
// it has no row.
struct SendOperationAnswer {
  std::string state;
  std::optional<std::string> result_json;
};
Result<std::optional<SendOperationAnswer>> read_shipment_send_answer(Connection& conn, std::int64_t owner,
                                                                     std::string_view operation_id);
// "received" (done = false) or "done" with the answer as JSON text.
Status set_shipment_send_operation_state(Connection& conn, std::int64_t owner, std::string_view operation_id, bool done,
                                         std::string_view result_json);
// "received" with the answer, only while the row is not done: false when it
// is done or gone (another settle got there first, or it was released).
Result<bool> claim_pending_shipment_send_operation(Connection& conn, std::int64_t owner, std::string_view operation_id,
                                                  std::string_view result_json);
// The carrier step of a pending send begins: from here on its create may
// reach the carrier, so a carrier that does not (yet) know the row's key no
// longer shows that nothing was made. Kept in the send arguments as
// "createLeft": true; a row that is not pending, or keeps no arguments, is
// left as it is.
Status mark_shipment_send_create_leaving(Connection& conn, std::int64_t owner, std::string_view operation_id);
// Deletes the row only while it is still pending.
Status drop_pending_shipment_send_operation(Connection& conn, std::int64_t owner, std::string_view operation_id);

}  // namespace vestrano::db::shipping

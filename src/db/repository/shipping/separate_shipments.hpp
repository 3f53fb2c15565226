#pragma once
// Shipments that belong to no order (the shipments tab), the reads of the
// cancel commands, and the three database steps of the carrier
// synchronisation: which accounts, which stored shipments are still open, and
// the carriers' answers written in one transaction.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "db/enum_columns.hpp"
#include "db/sqlite.hpp"
#include "records/separate_shipments.hpp"

namespace vestrano {
class CancelSignal;
}

namespace vestrano::db::shipping {

struct ShipmentSyncAccount {
  std::int64_t id = 0;
  std::string platform;  // lower-cased
  std::string account;
  std::optional<std::string> shipments_synced_at;
};

struct OpenShipmentParcel {
  std::int64_t id = 0;
  std::string tracking_number;
};

struct OpenSeparateShipment {
  std::int64_t id = 0;
  std::int64_t account_id = 0;
  std::optional<std::string> external_id;
  // Still "sent" and cancellable: the one stage in which the carrier may
  // have cancelled it (and so deleted it) without the program seeing it.
  bool cancellable = false;
  std::vector<OpenShipmentParcel> parcels;  // position order
};

struct SeparateShipmentParcelUpdate {
  std::int64_t id = 0;
  ParcelStage stage = ParcelStage::Created;
  std::optional<std::string> tracking_url;
  std::optional<std::string> tracking_number;
};

struct SeparateShipmentUpdate {
  std::int64_t id = 0;
  StandaloneShipmentStatus status = StandaloneShipmentStatus::Sent;
  bool cancellable = false;
  std::optional<std::string> master_number;
  std::vector<SeparateShipmentParcelUpdate> parcels;
};

// A ShipX dispatch order that holds a shipment, as a sync read it: its id at
// ShipX and its status there (none when ShipX would not show the order).
struct DispatchOrderHold {
  std::string dispatch_order;
  std::optional<std::string> status;
};

// What a sync read of the dispatch order on a stored shipment: the order
// that holds it, or none (it is in none, or that one ended).
struct ShipmentDispatchRead {
  std::int64_t shipment_id = 0;
  std::optional<DispatchOrderHold> hold;
};

struct NewSeparateShipmentParcel {
  std::string tracking_number;
  std::optional<std::string> tracking_url;
  ParcelStage stage = ParcelStage::Created;
};

struct NewSeparateShipment {
  std::int64_t account_id = 0;
  std::string external_id;
  std::string carrier;
  std::string service_name;
  std::optional<std::string> master_number;
  std::string recipient_name;
  std::string recipient_city;
  StandaloneShipmentStatus status = StandaloneShipmentStatus::Sent;
  bool cancellable = false;
  std::string created_at;  // stored unchanged
  std::vector<NewSeparateShipmentParcel> parcels;
  std::optional<DispatchOrderHold> dispatch_hold;
};

struct ShipmentSyncMark {
  std::int64_t account_id = 0;
  std::string synced_at;
};

struct ShipmentSyncApplied {
  std::int64_t updated = 0;
  std::int64_t inserted = 0;
};

struct SeparateShipmentCancelInfo {
  std::int64_t account_id = 0;
  std::string platform;  // lower-cased
  std::optional<std::string> external_id;
  StandaloneShipmentStatus status = StandaloneShipmentStatus::Sent;
  bool cancellable = false;
};

struct SeparateShipmentParcelCancelInfo {
  std::int64_t id = 0;
  std::string tracking_number;
  bool cancelled = false;
};

// The owner's shipments without an order, every one that matches: rows
// newest first (then by id, descending), each with its parcels in position
// order; the counters follow the search but not the status filter.
Result<records::SeparateShipmentsPage> load_separate_shipments_page(Connection& conn, std::int64_t owner,
                                                                    const records::SeparateShipmentsFilters& filters);
// The same page as the JSON text the tab is sent, each parcel's label mark
// told by `has_label` (its stored parcel id): the text `json::write_text`
// makes of the page with those marks. Each row's text is kept with the
// connection's found shipments and written again only when the row or one
// of its marks changed, so that a read after a write costs the shipments it
// touched, not the whole view.
Result<std::string> write_separate_shipments_page(Connection& conn, std::int64_t owner,
                                                  const records::SeparateShipmentsFilters& filters,
                                                  const std::function<bool(std::int64_t parcel_id)>& has_label);
// One page of the carrier shipments sent for the owner's orders, in the same
// order, with the same search, status filter and counters, and the number of
// matching rows as `total`. Each row names its order; an order's shipment is
// cancelled from nowhere here, so it is never answered as cancellable.
Result<records::SeparateShipmentsPage> load_order_shipments_page(Connection& conn, std::int64_t owner,
                                                                 const records::SeparateShipmentsFilters& filters,
                                                                 const records::OrderShipmentsPageParams& page);
// The same page, read by a caller that waits without holding the connection
// for the count of its search that another connection of the pool makes now
// (a search's first call, counted once for the pool; also while the pool
// makes its most first counts at once, db/list_tunings.hpp): with
// OthersCount::Wait, such a page is not read, and `counting` tells that
// count's end; the caller gives the connection back, waits for it (a
// bounded time), then asks again. With OthersCount::CountHere (what
// load_order_shipments_page does) the page never waits: without a copy to
// take, it counts on its own.
enum class OthersCount { Wait, CountHere };
struct OrderShipmentsRead {
  std::optional<records::SeparateShipmentsPage> page;  // none when `counting` is set
  std::shared_ptr<CancelSignal> counting;
};
Result<OrderShipmentsRead> read_order_shipments_page(Connection& conn, std::int64_t owner,
                                                    const records::SeparateShipmentsFilters& filters,
                                                    const records::OrderShipmentsPageParams& page, OthersCount others);
Result<std::optional<SeparateShipmentCancelInfo>> read_separate_shipment_for_cancel(Connection& conn,
                                                                                    std::int64_t owner,
                                                                                    std::int64_t shipment_id);
Result<std::optional<SeparateShipmentParcelCancelInfo>> read_separate_shipment_parcel_for_cancel(
    Connection& conn, std::int64_t owner, std::int64_t shipment_id, std::int64_t parcel_index);
// No matching row (another owner, an order's shipment) changes nothing and is no error.
Status mark_separate_shipment_cancelled(Connection& conn, std::int64_t owner, std::int64_t shipment_id);

// The cancel command kept for a shipment of `account_id` (its id at the
// platform) while its end is not known (shipment_cancel_commands). Keeping
// one replaces the one before; keeping one for an account that is not there
// fails, so that nothing is sent unkept.
Result<std::optional<std::string>> read_shipment_cancel_command(Connection& conn, std::int64_t account_id,
                                                                std::string_view external_id);
Status keep_shipment_cancel_command(Connection& conn, std::int64_t account_id, std::string_view external_id,
                                    std::string_view command_id);
Status forget_shipment_cancel_command(Connection& conn, std::int64_t account_id, std::string_view external_id);

Result<std::vector<ShipmentSyncAccount>> load_accounts_for_shipments_sync(Connection& conn, std::int64_t owner);
// Carrier shipments in an open status (order shipments too), by account and id.
Result<std::vector<OpenSeparateShipment>> load_open_separate_shipments(Connection& conn, std::int64_t owner);
// One immediate transaction: the updates (a stage never moves back, a stored
// tracking number is never replaced), the new shipments (one already stored
// for the account is skipped), the dispatch orders read on shipments, then
// the accounts' marks. A dispatch order is kept on its shipment only when it
// was made outside this program: one a pickup recorded here names is that
// pickup's, which the shipment's parcels already point at.
Result<ShipmentSyncApplied> apply_separate_shipments_sync(Connection& conn, std::int64_t owner,
                                                          const std::vector<SeparateShipmentUpdate>& updates,
                                                          const std::vector<NewSeparateShipment>& shipments,
                                                          const std::vector<ShipmentSyncMark>& marks,
                                                          const std::vector<ShipmentDispatchRead>& dispatch_reads = {});

}  // namespace vestrano::db::shipping

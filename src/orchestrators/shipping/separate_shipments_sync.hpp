#pragma once
// Keeps the carrier shipments in step with the carriers: for every connected
// shipping account of the owner it asks the carrier about the account's open
// shipments (ShipX also lists shipments created outside the program), then
// writes every answer in one transaction and reports which accounts failed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/runtime.hpp"
#include "core/time.hpp"
#include "db/pool.hpp"
#include "db/repository/shipping/separate_shipments.hpp"
#include "orchestrators/shipping/shipping_context.hpp"
#include "platforms/inpost_shipx/api/client.hpp"
#include "records/separate_shipments.hpp"

namespace vestrano::server {
struct VendorContext;
}

namespace vestrano::shipping {

enum class ShipmentSyncPlatform { Allegro, Erli, InpostShipx };

struct ShipmentSyncJob {
  std::int64_t owner = 0;
  std::int64_t account_id = 0;
  std::string label;  // "InPost ShipX (konto)"
  ShipmentSyncPlatform platform = ShipmentSyncPlatform::InpostShipx;
  UtcTime since;  // new ShipX shipments are looked for from here
  std::vector<db::shipping::OpenSeparateShipment> shipments;
};

struct AccountSyncOutcome {
  std::vector<db::shipping::SeparateShipmentUpdate> updates;
  std::vector<db::shipping::NewSeparateShipment> shipments;  // account id filled in by the run
  std::vector<db::shipping::ShipmentDispatchRead> dispatch_reads;  // ShipX: stored shipments only
  // ShipX: the creation of the earliest listed shipment left for now only
  // because it has no number yet (not bought), or because it is a send of this
  // program that its journal has not settled yet; the next sync lists from there.
  std::optional<UtcTime> listed_again_from;
};

// What the steps need besides the database: the carriers' clients.
struct SeparateShipmentsEnv {
  db::Db db;
  Runtime* runtime = nullptr;
  server::VendorContext* vendor = nullptr;
  const ShippingContext* shipping = nullptr;
};

// A carrier's state of one parcel as the shipment's status sees it.
enum class StatusVote { Sent, InTransit, ReadyForPickup, Delivered, Problem };
db::StandaloneShipmentStatus aggregate_shipment_status(const std::vector<StatusVote>& votes);

// Writes "[separate-shipments] {message}" to the error output; answers err_server_generic.
AppError report_separate_shipments_failure(std::string_view message);

// The failures sorted by account label; the whole run fails only when the
// accounts cannot be read or the final write fails.
Task<Result<std::vector<records::ShippingSyncFailure>>> run_separate_shipments_sync(
    const SeparateShipmentsEnv& env, std::int64_t owner, std::optional<std::int64_t> account_filter);

// Whether ShipX lets a new dispatch order take a shipment that an earlier one
// names: only once that one ended without a courier ("canceled", "rejected").
bool shipx_dispatch_order_ended(std::string_view status);
// The status of the dispatch order `id` while it still holds its shipments;
// none once it ended without a courier. One ShipX does not show (404) is
// taken as holding, with an empty status: ShipX refuses a second order of its
// shipments as long as it keeps the first on them.
Task<inpost_shipx::ShipxResult<std::optional<std::string>>> shipx_dispatch_order_holding(
    const inpost_shipx::ShipxClient& client, std::int64_t id);

Task<Result<AccountSyncOutcome>> sync_separate_shipments(const SeparateShipmentsEnv& env, ShipmentSyncJob job);
Task<Result<AccountSyncOutcome>> sync_shipx_separate_shipments(const SeparateShipmentsEnv& env, ShipmentSyncJob job);
Task<Result<AccountSyncOutcome>> sync_erli_separate_shipments(const SeparateShipmentsEnv& env, ShipmentSyncJob job);
Task<Result<AccountSyncOutcome>> sync_allegro_separate_shipments(const SeparateShipmentsEnv& env, ShipmentSyncJob job);

}  // namespace vestrano::shipping

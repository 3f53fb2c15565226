#pragma once
// Supplier deliveries: drafts, acceptance under an idempotency key,
// correction and revert, each stock change written as one stock event; and
// the deliveries list.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/warehouse.hpp"

namespace vestrano::db::warehouse {

struct DeliveryWrite {
  std::optional<std::int64_t> event_id;
  std::int64_t delivery_id = 0;
};
struct AcceptedDelivery {
  std::int64_t event_id = 0;
  std::int64_t delivery_id = 0;
  friend bool operator==(const AcceptedDelivery&, const AcceptedDelivery&) = default;
};

Status check_delivery_draft(const records::DeliveryDraft& draft);
// The compact text stored with an acceptance key: [id or null, draft].
std::string delivery_accept_payload(std::optional<std::int64_t> delivery_id, const records::DeliveryDraft& draft);

Result<std::int64_t> save_warehouse_delivery_draft(Connection& conn, std::int32_t owner,
                                                   std::optional<std::int64_t> delivery_id,
                                                   const records::DeliveryDraft& draft);
Result<AcceptedDelivery> accept_warehouse_delivery(Connection& conn, std::int32_t owner,
                                                   std::optional<std::int64_t> delivery_id,
                                                   const records::DeliveryDraft& draft, std::string_view key);
Result<std::int64_t> correct_warehouse_delivery(Connection& conn, std::int32_t owner, std::int64_t delivery_id,
                                                const records::DeliveryDraft& draft);
Result<std::int64_t> revert_warehouse_delivery(Connection& conn, std::int32_t owner, std::int64_t delivery_id);

Result<records::DeliveriesPage> query_warehouse_deliveries_page(Connection& conn, std::int32_t owner,
                                                                const records::GetWarehouseDeliveriesParams& params);

}  // namespace vestrano::db::warehouse

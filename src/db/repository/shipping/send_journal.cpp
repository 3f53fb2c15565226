#include "db/repository/shipping/send_journal.hpp"

#include <nlohmann/json.hpp>

#include "db/sqlite.hpp"

namespace vestrano::db::shipping {

std::string shipment_send_operation_id(std::optional<std::int64_t> order_id,
                                       const std::vector<std::string>& parcel_ids) {
  nlohmann::json id = nlohmann::json::array();
  id.push_back(order_id ? nlohmann::json(*order_id) : nlohmann::json(nullptr));
  id.push_back(parcel_ids);
  return id.dump();
}

Result<SendOperationStart> begin_shipment_send_operation(Connection& conn, std::int64_t owner,
                                                         std::string_view operation_id,
                                                         std::optional<std::int64_t> order_id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // The operation's own row comes first, so a repeat of a finished send gets
  // its own answer even while a newer send of the order is unresolved.
  auto found = query_optional_row(
      conn,
      "SELECT result_json FROM (SELECT result_json FROM shipment_send_operations "
      "WHERE owner_id = ?1 AND operation_id = ?2 "
      "UNION ALL SELECT result_json FROM shipment_send_operations "
      "WHERE owner_id = ?1 AND order_id = ?3 AND state <> 'done') LIMIT 1",
      {owner, operation_id, Param(order_id)}, [](const Row& row) { return row.column_optional_text(0); });
  if (!found) return fail(std::move(found.error()));
  // The transaction rolls back as it ends: the lookup wrote nothing.
  if (*found) return SendOperationStart(SendOperationExisting{std::move(**found)});
  auto inserted = conn.execute(
      "INSERT INTO shipment_send_operations(owner_id, operation_id, order_id, state) VALUES (?1, ?2, ?3, 'pending')",
      {owner, operation_id, Param(order_id)});
  if (!inserted) return fail(std::move(inserted.error()));
  if (auto committed = tx->commit(); !committed) return fail(std::move(committed.error()));
  return SendOperationStart(SendOperationStarted{});
}

Status set_shipment_send_operation_state(Connection& conn, std::int64_t owner, std::string_view operation_id, bool done,
                                         std::string_view result_json) {
  auto updated = conn.execute(
      "UPDATE shipment_send_operations SET state = ?3, result_json = ?4 WHERE owner_id = ?1 AND operation_id = ?2",
      {owner, operation_id, done ? "done" : "received", result_json});
  if (!updated) return fail(std::move(updated.error()));
  return {};
}

Status drop_pending_shipment_send_operation(Connection& conn, std::int64_t owner, std::string_view operation_id) {
  auto deleted = conn.execute(
      "DELETE FROM shipment_send_operations WHERE owner_id = ?1 AND operation_id = ?2 AND state = 'pending'",
      {owner, operation_id});
  if (!deleted) return fail(std::move(deleted.error()));
  return {};
}

}  // namespace vestrano::db::shipping

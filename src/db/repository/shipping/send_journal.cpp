#include "db/repository/shipping/send_journal.hpp"

#include <fmt/format.h>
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

namespace {

constexpr std::string_view kRowColumns =
    "operation_id, order_id, result_json, carrier_key, account_id, send_json, started_at, state";

struct JournalRow {
  PendingSend row;
  std::optional<std::string> result_json;
};

Result<JournalRow> read_journal_row(const Row& row) {
  JournalRow out;
  auto operation = row.column_text(0);
  if (!operation) return fail(std::move(operation.error()));
  out.row.operation_id = std::move(*operation);
  auto order = row.column_optional_i64(1);
  if (!order) return fail(std::move(order.error()));
  out.row.order_id = *order;
  auto result = row.column_optional_text(2);
  if (!result) return fail(std::move(result.error()));
  out.result_json = std::move(*result);
  auto key = row.column_optional_text(3);
  if (!key) return fail(std::move(key.error()));
  out.row.carrier_key = std::move(*key);
  auto account = row.column_optional_i64(4);
  if (!account) return fail(std::move(account.error()));
  out.row.account_id = *account;
  auto send = row.column_optional_text(5);
  if (!send) return fail(std::move(send.error()));
  out.row.send_json = std::move(*send);
  auto started = row.column_optional_text(6);
  if (!started) return fail(std::move(started.error()));
  out.row.started_at = std::move(*started);
  auto state = row.column_text(7);
  if (!state) return fail(std::move(state.error()));
  out.row.state = std::move(*state);
  return out;
}

}  // namespace

Result<SendOperationStart> begin_shipment_send_operation(Connection& conn, std::int64_t owner,
                                                         std::string_view operation_id,
                                                         std::optional<std::int64_t> order_id,
                                                         const SendIntent& intent) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  if (order_id)
    if (auto tied = tie_waiting_shipment_sends(conn, owner, order_id); !tied) return fail(std::move(tied.error()));
  // The operation's own row comes first, so a repeat of a finished send gets
  // its own answer even while a newer send of the order is unresolved.
  const std::string lookup = fmt::format(
      "SELECT {0} FROM (SELECT {0}, 0 AS rank FROM shipment_send_operations "
      "WHERE owner_id = ?1 AND operation_id = ?2 "
      "UNION ALL SELECT {0}, 1 AS rank FROM shipment_send_operations "
      "WHERE owner_id = ?1 AND order_id = ?3 AND state <> 'done') ORDER BY rank LIMIT 1",
      kRowColumns);
  auto found = query_optional_row(conn, lookup, {owner, operation_id, Param(order_id)}, read_journal_row);
  if (!found) return fail(std::move(found.error()));
  if (*found) {
    // What the tie wrote stays; the lookup wrote nothing.
    if (auto committed = tx->commit(); !committed) return fail(std::move(committed.error()));
    SendOperationExisting existing;
    existing.result_json = std::move((*found)->result_json);
    if ((*found)->row.state != "done") existing.unsettled = std::move((*found)->row);
    return SendOperationStart(std::move(existing));
  }
  auto inserted = conn.execute(
      "INSERT INTO shipment_send_operations(owner_id, operation_id, order_id, state, carrier_key, account_id, "
      "send_json, started_at) VALUES (?1, ?2, ?3, 'pending', ?4, ?5, ?6, ?7)",
      {owner, operation_id, Param(order_id), Param(intent.carrier_key), Param(intent.account_id),
       Param(intent.send_json), Param(intent.started_at)});
  if (!inserted) return fail(std::move(inserted.error()));
  if (auto committed = tx->commit(); !committed) return fail(std::move(committed.error()));
  return SendOperationStart(SendOperationStarted{});
}

Result<std::vector<PendingSend>> list_pending_shipment_sends(Connection& conn, std::int64_t owner, bool with_waiting) {
  const std::string sql = fmt::format(
      "SELECT {} FROM shipment_send_operations WHERE owner_id = ?1 AND state <> 'done' "
      "AND (?2 OR waiting_order_external_id IS NULL) ORDER BY rowid",
      kRowColumns);
  auto rows = query_row_list(conn, sql, {owner, with_waiting}, read_journal_row);
  if (!rows) return fail(std::move(rows.error()));
  std::vector<PendingSend> pending;
  for (auto& r : *rows) pending.push_back(std::move(r.row));
  return pending;
}

Status tie_waiting_shipment_sends(Connection& conn, std::int64_t owner, std::optional<std::int64_t> order_id) {
  auto tied = conn.execute(
      "UPDATE shipment_send_operations AS s SET order_id = o.id, waiting_account_id = NULL, "
      "waiting_order_external_id = NULL FROM orders o "
      "WHERE s.owner_id = ?1 AND s.waiting_order_external_id IS NOT NULL AND o.owner_id = s.owner_id "
      "AND o.account_id = s.waiting_account_id AND o.external_id = s.waiting_order_external_id "
      "AND (?2 IS NULL OR o.id = ?2) AND (s.state = 'done' OR NOT EXISTS (SELECT 1 FROM shipment_send_operations x "
      "WHERE x.owner_id = s.owner_id AND x.order_id = o.id AND x.state <> 'done'))",
      {owner, Param(order_id)});
  if (!tied) return fail(std::move(tied.error()));
  return {};
}

Result<std::optional<PendingSend>> read_pending_shipment_send(Connection& conn, std::int64_t owner,
                                                              std::string_view operation_id) {
  const std::string sql = fmt::format(
      "SELECT {} FROM shipment_send_operations WHERE owner_id = ?1 AND operation_id = ?2 AND state <> 'done'",
      kRowColumns);
  auto found = query_optional_row(conn, sql, {owner, operation_id}, read_journal_row);
  if (!found) return fail(std::move(found.error()));
  if (!*found) return std::optional<PendingSend>();
  return std::optional<PendingSend>(std::move((*found)->row));
}

Result<std::optional<SendOperationAnswer>> read_shipment_send_answer(Connection& conn, std::int64_t owner,
                                                                     std::string_view operation_id) {
  const std::string sql =
      fmt::format("SELECT {} FROM shipment_send_operations WHERE owner_id = ?1 AND operation_id = ?2", kRowColumns);
  auto found = query_optional_row(conn, sql, {owner, operation_id}, read_journal_row);
  if (!found) return fail(std::move(found.error()));
  if (!*found) return std::optional<SendOperationAnswer>();
  return std::optional<SendOperationAnswer>(
      SendOperationAnswer{std::move((*found)->row.state), std::move((*found)->result_json)});
}

Status set_shipment_send_operation_state(Connection& conn, std::int64_t owner, std::string_view operation_id, bool done,
                                         std::string_view result_json) {
  auto updated = conn.execute(
      "UPDATE shipment_send_operations SET state = ?3, result_json = ?4 WHERE owner_id = ?1 AND operation_id = ?2",
      {owner, operation_id, done ? "done" : "received", result_json});
  if (!updated) return fail(std::move(updated.error()));
  return {};
}

Result<bool> claim_pending_shipment_send_operation(Connection& conn, std::int64_t owner, std::string_view operation_id,
                                                  std::string_view result_json) {
  auto updated = conn.execute(
      "UPDATE shipment_send_operations SET state = 'received', result_json = ?3 "
      "WHERE owner_id = ?1 AND operation_id = ?2 AND state <> 'done'",
      {owner, operation_id, result_json});
  if (!updated) return fail(std::move(updated.error()));
  return *updated == 1;
}

Status mark_shipment_send_create_leaving(Connection& conn, std::int64_t owner, std::string_view operation_id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  auto marked = conn.execute(
      "UPDATE shipment_send_operations SET send_json = json_set(send_json, '$.createLeft', json('true')) "
      "WHERE owner_id = ?1 AND operation_id = ?2 AND state = 'pending' AND json_valid(send_json)",
      {owner, operation_id});
  if (!marked) return fail(std::move(marked.error()));
  return tx->commit();
}

Status drop_pending_shipment_send_operation(Connection& conn, std::int64_t owner, std::string_view operation_id) {
  auto deleted = conn.execute(
      "DELETE FROM shipment_send_operations WHERE owner_id = ?1 AND operation_id = ?2 AND state = 'pending'",
      {owner, operation_id});
  if (!deleted) return fail(std::move(deleted.error()));
  return {};
}

}  // namespace vestrano::db::shipping

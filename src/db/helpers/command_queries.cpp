/*
 * Finds a parcel's label file on disk and runs the read queries behind return handling and bundle
 * stock. The three list queries work on a connection the caller already holds, bind the owner id
 * as ?1 and turn rows into structs through a callback that passes on a failed column read as an
 * error. The last two functions take the pool instead and check out a connection themselves. One
 * of them, the replay of a return's operations, feeds the list query's rows to a callback once its
 * connection is returned.
 */
#include "db/helpers/command_queries.hpp"

#include <nlohmann/json.hpp>

#include "db/jobs.hpp"

namespace vestrano::db {

std::optional<std::filesystem::path> existing_label_file(const std::filesystem::path& labels_dir,
                                                         std::int64_t parcel_id) {
  auto path = labels_dir / (std::to_string(parcel_id) + ".pdf");
  std::error_code ec;
  // The error_code overload reports a filesystem failure through ec instead of throwing, so a
  // missing file, an unreadable directory and a directory named like the label all end as nullopt.
  if (std::filesystem::is_regular_file(path, ec) && !ec) return path;
  return std::nullopt;
}

Result<std::vector<ReturnNeedingAttention>> list_returns_needing_attention(Connection& conn,
                                                                           std::int64_t owner) {
  // A return is listed when any of three tests holds: its own refund state, its latest operation
  // of some kind, or the accepted-but-unpaid case. max(o2.id) per kind means an old failed
  // operation no longer counts once a newer one of that kind is done. In the third test the
  // coalesce defaults decide for absent JSON: no refundState reads as 'pending' and no refund
  // state as 'failed', so an accepted return with a receipt object and neither value is listed
  // unless its status is 'rejected'.
  return query_row_list(
      conn,
      "SELECT r.id, lower(a.platform) || ' / ' || a.account "
      "FROM customer_returns r JOIN accounts a ON a.id = r.account_id AND a.owner_id = r.owner_id "
      "WHERE r.owner_id = ?1 AND (json_extract(r.details_json, '$.refund.state') IN ('pending', 'failed') "
      "OR EXISTS (SELECT 1 FROM return_operations op WHERE op.owner_id = r.owner_id AND op.return_id = r.id "
      "AND op.state IN ('pending', 'failed') AND op.id = (SELECT max(o2.id) FROM return_operations o2 "
      "WHERE o2.owner_id = op.owner_id AND o2.return_id = op.return_id AND o2.kind = op.kind)) "
      // Received goods of a return the platform accepted, whose payment is
      // not paid: still paying or not read (the platform's payment settles
      // it, and a return closed without that confirmation learns of a later
      // decline), or declined (a payment made on the platform since ends it).
      "OR (json_extract(r.details_json, '$.platformDecision.kind') = 'accepted' "
      "AND coalesce(json_extract(r.details_json, '$.platformDecision.refundState'), 'pending') <> 'done' "
      "AND json_type(r.details_json, '$.receipt') = 'object' AND r.status <> 'rejected' "
      "AND coalesce(json_extract(r.details_json, '$.refund.state'), 'failed') = 'failed')) "
      "ORDER BY r.id",
      {owner},
      [](const Row& r) -> Result<ReturnNeedingAttention> {
        auto id = r.column_i64(0);
        if (!id) return fail(id.error());
        auto label = r.column_text(1);
        if (!label) return fail(label.error());
        return ReturnNeedingAttention{*id, std::move(*label)};
      },
      Caching::Cached);
}

Result<std::vector<ReturnOperationRow>> list_latest_return_operations(Connection& conn, std::int64_t owner,
                                                                      std::int64_t return_id) {
  // The subquery keeps the highest id of each kind: with ids 3 and 7 of one kind and 5 of another,
  // the result is 5, then 7. The join drops operations whose return does not belong to the same
  // owner.
  return query_row_list(
      conn,
      "SELECT op.id, op.kind, op.state, op.created_at, op.error FROM return_operations op "
      "JOIN customer_returns r ON r.id = op.return_id AND r.owner_id = op.owner_id "
      "WHERE op.owner_id = ?1 AND op.return_id = ?2 AND op.id = (SELECT max(o2.id) FROM return_operations o2 "
      "WHERE o2.owner_id = op.owner_id AND o2.return_id = op.return_id AND o2.kind = op.kind) "
      "ORDER BY op.id",
      {owner, return_id}, [](const Row& r) -> Result<ReturnOperationRow> {
        ReturnOperationRow op;
        auto id = r.column_i64(0);
        if (!id) return fail(id.error());
        op.operation_id = *id;
        // The indexes follow the SELECT's column order, so a change to that list must be made here
        // too.
        for (auto [index, field] : {std::pair{1, &op.kind}, std::pair{2, &op.state}, std::pair{3, &op.created_at}}) {
          auto text = r.column_text(index);
          if (!text) return fail(text.error());
          *field = std::move(*text);
        }
        auto error = r.column_optional_text(4);
        if (!error) return fail(error.error());
        op.error = std::move(*error);
        return op;
      },
      Caching::Cached);
}

Result<std::vector<BundleProductStock>> load_bundle_product_stocks(Connection& conn, std::int32_t owner,
                                                                   const std::vector<std::int64_t>& product_ids) {
  // The ids travel as one JSON array, such as [4,9], in a single parameter, so the SQL text stays
  // the same for any number of ids and suits the statement cache. An empty list becomes [] and
  // matches nothing. Ids that are repeated, unknown or another owner's add no rows, and no order
  // is set, so callers must match results by id and not by position.
  auto ids = nlohmann::json(product_ids).dump();
  return query_row_list(
      conn,
      "SELECT p.id, p.quantity, p.reserved FROM v_warehouse_products p "
      "WHERE p.owner_id = ?1 AND p.id IN (SELECT value FROM json_each(?2))",
      {owner, ids}, [](const Row& r) -> Result<BundleProductStock> {
        auto id = r.column_i64(0);
        if (!id) return fail(id.error());
        auto quantity = r.column_i64(1);
        if (!quantity) return fail(quantity.error());
        auto reserved = r.column_i64(2);
        if (!reserved) return fail(reserved.error());
        return BundleProductStock{*id, *quantity, *reserved};
      },
      Caching::Cached);
}

Status replay_return_operations(
    const Db& db, std::int64_t owner, std::int64_t return_id,
    const std::function<void(const std::string& return_id, const ReturnOperationRow& op)>& receiver) {
  Result<std::vector<ReturnOperationRow>> rows;
  {
    // The inner scope ends the checkout, so a receiver that needs a pooled connection does not
    // wait on one held here.
    auto conn = get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    rows = list_latest_return_operations(**conn, owner, return_id);
  }  // the connection is back before the receiver runs
  if (!rows) return fail(std::move(rows.error()));
  auto id_text = std::to_string(return_id);
  // Operations arrive in ascending id order. Both arguments refer to locals of this function, so a
  // receiver that keeps them must copy.
  for (const auto& op : *rows) receiver(id_text, op);
  return {};
}

Result<std::optional<std::int32_t>> load_signed_in_owner(const Db& db) {
  // A failed checkout comes back as an error, which callers can tell apart from the empty optional
  // for no owner.
  auto conn = get_pooled_connection(db);
  if (!conn) return fail(std::move(conn.error()));
  return load_current_owner_id32(**conn);
}

}  // namespace vestrano::db

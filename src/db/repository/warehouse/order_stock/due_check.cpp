// The due check of the order stock ledger and the two stock sync jobs' work:
// whether a run has something to do, by the mode and the checkpoint.
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"

#include <span>

#include "db/repository/warehouse/order_stock/order_stock_rules.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"

namespace vestrano::db::warehouse {

using records::StockSyncMode;

namespace {

// Whether a ledger run has order work, each kind asked on its own (an OR
// of subqueries is computed whole) and each from the rows that changed, by
// their keys: an order above the checkpoint (the orders' id index), a
// ledger row out of step with its order (the index of those rows alone), a
// pending order looked at again that is ready or known.
Result<bool> order_stock_work_waits(Connection& conn, std::int32_t owner, std::int64_t last_order_id) {
  constexpr std::string_view kAsks[] = {
      "SELECT EXISTS (SELECT 1 FROM orders WHERE owner_id = ?1 AND id > ?2)",
      "SELECT EXISTS (" VESTRANO_OUT_OF_STEP_APPLIED ")",
      "SELECT EXISTS (" VESTRANO_OUT_OF_STEP_REVERSED ")",
      "SELECT EXISTS (" VESTRANO_READY_PENDING ")",
      "SELECT EXISTS (" VESTRANO_KNOWN_PENDING ")",
  };
  auto newer = exists(conn, kAsks[0], {owner, last_order_id});
  if (!newer) return fail(newer.error());
  if (*newer) return true;
  for (auto ask : std::span(kAsks).subspan(1)) {
    auto waits = exists(conn, ask, {owner});
    if (!waits) return fail(waits.error());
    if (*waits) return true;
  }
  return false;
}

}  // namespace

Result<bool> is_order_stock_sync_due(Connection& conn, std::int32_t owner) {
  auto mode = load_warehouse_sync_mode(conn, owner);
  if (!mode) return fail(mode.error());
  if (*mode == StockSyncMode::Off) return false;
  auto checkpoint = load_order_stock_checkpoint(conn, owner);
  if (!checkpoint) return fail(checkpoint.error());
  if (!*checkpoint) return fail(AppError::fixed("brak punktu początkowego synchronizacji stanów"));
  if (*mode == StockSyncMode::OnOrders) return order_stock_work_waits(conn, owner, (*checkpoint)->lastOrderId);
  std::int64_t seconds = 0;
  switch (*mode) {
    case StockSyncMode::Every10m: seconds = 600; break;
    case StockSyncMode::Every15m: seconds = 900; break;
    case StockSyncMode::Every30m: seconds = 1800; break;
    case StockSyncMode::Every1h: seconds = 3600; break;
    default: seconds = 86400; break;
  }
  auto due = query_one_row(conn, "SELECT (julianday('now') - julianday(?1)) * 86400 >= ?2",
                           {(*checkpoint)->lastSyncedAt, seconds},
                           [](const Row& row) -> Result<std::optional<std::int64_t>> { return row.column_optional_i64(0); });
  if (!due) return fail(due.error());
  if (!*due) return fail(AppError::fixed("niepoprawny czas ostatniej synchronizacji stanów"));
  return **due != 0;
}


Status initialize_order_stock_sync(Connection& conn, std::int32_t owner) {
  auto mode = load_warehouse_sync_mode(conn, owner);
  if (!mode) return fail(mode.error());
  if (*mode == StockSyncMode::Off) return {};
  auto checkpoint = ensure_order_stock_checkpoint(conn, owner);
  if (!checkpoint) return fail(checkpoint.error());
  return {};
}

Result<std::vector<std::int64_t>> run_order_stock_ledger(Connection& conn, std::int32_t owner) {
  auto mode = load_warehouse_sync_mode(conn, owner);
  if (!mode) return fail(mode.error());
  if (*mode == StockSyncMode::Off) return std::vector<std::int64_t>();
  auto due = is_order_stock_sync_due(conn, owner);
  if (!due) return fail(due.error());
  if (!*due) return std::vector<std::int64_t>();
  return apply_order_stock_sync(conn, owner);
}


}  // namespace vestrano::db::warehouse

// The stock sync jobs.
#include "db/repository/warehouse/warehouse_stock_jobs.hpp"

#include "db/jobs.hpp"
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"

namespace vestrano::db::warehouse {

Result<records::WarehouseEventProgress> event_progress_job(const Db& db, std::int32_t owner, std::int64_t event_id) {
  auto conn = get_pooled_connection(db);
  if (!conn) return fail(conn.error());
  return load_warehouse_event_progress(**conn, owner, event_id);
}

// The repository call begins its own immediate transaction, so this job adds none around it.
Result<records::WarehouseEventProgress> push_result_job(const Db& db, std::int32_t owner, const PendingOfferPush& push,
                                                        const std::optional<std::string>& error) {
  auto conn = get_pooled_connection(db);
  if (!conn) return fail(conn.error());
  return record_warehouse_offer_push_result(**conn, owner, push, error);
}

Result<std::optional<PendingOfferPush>> next_push_job(const Db& db, std::int32_t owner,
                                                      std::optional<std::int64_t> event_id, bool include_automatic) {
  auto conn = get_pooled_connection(db);
  if (!conn) return fail(conn.error());
  // Checked on every call, so the queue stops yielding pushes once the owner signs out or changes.
  // A failed lookup counts as not signed in and gives an empty answer, not an error.
  auto signed_in = load_current_owner_id32(**conn);
  if (!signed_in || *signed_in != owner) return std::optional<PendingOfferPush>();
  // The mode is read only when the caller did not already admit automatic events. With the mode
  // off, manual events are still taken from the queue.
  if (!include_automatic) {
    auto mode = load_warehouse_sync_mode(**conn, owner);
    if (!mode) return fail(mode.error());
    include_automatic = *mode != records::StockSyncMode::Off;
  }
  return next_pending_offer_push(**conn, owner, event_id, include_automatic);
}

Result<bool> is_signed_in_job(const Db& db, std::int32_t owner) {
  auto conn = get_pooled_connection(db);
  if (!conn) return fail(conn.error());
  auto signed_in = load_current_owner_id32(**conn);
  // A failed lookup reads as false; only a failure to get a connection reaches the caller as an
  // error.
  return signed_in && *signed_in == owner;
}

Status order_stock_checkpoint_job(const Db& db, std::int32_t owner) {
  auto conn = get_pooled_connection(db);
  if (!conn) return fail(conn.error());
  return initialize_order_stock_sync(**conn, owner);
}

// An empty list is a normal answer here, distinct from the error of a failed run.
Result<std::vector<std::int64_t>> order_stock_ledger_job(const Db& db, std::int32_t owner) {
  auto conn = get_pooled_connection(db);
  if (!conn) return fail(conn.error());
  return run_order_stock_ledger(**conn, owner);
}

}  // namespace vestrano::db::warehouse

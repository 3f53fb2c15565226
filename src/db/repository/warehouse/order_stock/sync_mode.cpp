// The stock sync mode and the order stock checkpoint: which mode is stored,
// switching it on, and the checkpoint that bounds which orders are new.
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"

#include "core/json/json.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"

namespace vestrano::db::warehouse {

using records::OrderStockCheckpoint;
using records::StockSyncMode;

Result<StockSyncMode> parse_stock_sync_mode(std::string_view text) {
  std::string quoted = json::write_text(std::string(text));
  auto mode = json::read<StockSyncMode>(quoted);
  if (!mode) return fail(mode.error().to_app_error());
  return *mode;
}

Result<StockSyncMode> load_warehouse_sync_mode(Connection& conn, std::int32_t owner) {
  auto stored = query_optional_row(conn, "SELECT value FROM owner_settings WHERE owner_id = ?1 AND key = ?2",
                                   {owner, kSyncModeKey}, [](const Row& row) { return row.column_text(0); },
                                   Caching::Cached);
  if (!stored) return fail(labelled(stored.error(), "odczyt trybu synchronizacji magazynu"));
  if (!*stored) return StockSyncMode::Off;
  auto mode = parse_stock_sync_mode(**stored);
  if (!mode) return fail(labelled(mode.error(), "tryb synchronizacji magazynu w bazie"));
  return *mode;
}

Result<OrderStockCheckpoint> make_order_stock_checkpoint(Connection& conn, std::int32_t owner) {
  return query_one_row(
      conn,
      "SELECT coalesce(max(id), 0), strftime('%Y-%m-%dT%H:%M:%fZ', 'now') FROM v_orders WHERE owner_id = ?1",
      {owner},
      [](const Row& row) -> Result<OrderStockCheckpoint> {
        auto last = row.column_i64(0);
        if (!last) return fail(last.error());
        auto at = row.column_text(1);
        if (!at) return fail(at.error());
        return OrderStockCheckpoint{*last, std::move(*at)};
      },
      Caching::Cached);
}

Status save_warehouse_sync_mode(Connection& conn, std::int32_t owner, StockSyncMode mode) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  // A stored text that is no mode is replaced, so that choosing a mode on the
  // screen mends it: it counts as on while a readable checkpoint exists (the
  // orders since then are still to be taken), else as off.
  auto stored = query_optional_row(conn, "SELECT value FROM owner_settings WHERE owner_id = ?1 AND key = ?2",
                                   {owner, kSyncModeKey}, [](const Row& row) { return row.column_text(0); },
                                   Caching::Cached);
  if (!stored) return fail(labelled(stored.error(), "odczyt trybu synchronizacji magazynu"));
  bool was_on = false;
  if (*stored) {
    if (auto parsed = parse_stock_sync_mode(**stored)) {
      was_on = *parsed != StockSyncMode::Off;
    } else {
      auto checkpoint = load_order_stock_checkpoint(conn, owner);
      was_on = checkpoint && checkpoint->has_value();
    }
  }
  if (mode != StockSyncMode::Off && !was_on) {
    auto checkpoint = make_order_stock_checkpoint(conn, owner);
    if (!checkpoint) return fail(checkpoint.error());
    auto text = json::write_text(*checkpoint);
    auto written = conn.execute(
        "INSERT INTO owner_settings (owner_id, key, value) VALUES (?1, ?2, ?3)"
        " ON CONFLICT(owner_id, key) DO UPDATE SET value = excluded.value",
        {owner, kCheckpointKey, text});
    if (!written) return fail(written.error());
    auto emptied = conn.execute("DELETE FROM warehouse_order_stock_pending WHERE owner_id = ?1", {owner});
    if (!emptied) return fail(emptied.error());
  }
  auto written = conn.execute(
      "INSERT INTO owner_settings (owner_id, key, value) VALUES (?1, ?2, ?3)"
      " ON CONFLICT(owner_id, key) DO UPDATE SET value = excluded.value",
      {owner, kSyncModeKey, json::enum_text(mode)});
  if (!written) return fail(labelled(written.error(), "zapis trybu synchronizacji magazynu"));
  return tx->commit();
}

Result<std::optional<OrderStockCheckpoint>> load_order_stock_checkpoint(Connection& conn, std::int32_t owner) {
  auto stored = query_optional_row(conn, "SELECT value FROM owner_settings WHERE owner_id = ?1 AND key = ?2",
                                   {owner, kCheckpointKey}, [](const Row& row) { return row.column_text(0); },
                                   Caching::Cached);
  if (!stored) return fail(stored.error());
  if (!*stored) return std::optional<OrderStockCheckpoint>();
  auto checkpoint = read_json_column<OrderStockCheckpoint>(**stored, "punkt synchronizacji stanów z zamówień");
  if (!checkpoint) return fail(checkpoint.error());
  return std::optional<OrderStockCheckpoint>(std::move(*checkpoint));
}

Result<OrderStockCheckpoint> ensure_order_stock_checkpoint(Connection& conn, std::int32_t owner) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto loaded = load_order_stock_checkpoint(conn, owner);
  if (!loaded) return fail(loaded.error());
  if (*loaded) {
    auto committed = tx->commit();
    if (!committed) return fail(committed.error());
    return **loaded;
  }
  auto made = make_order_stock_checkpoint(conn, owner);
  if (!made) return fail(made.error());
  auto inserted = conn.execute("INSERT INTO owner_settings (owner_id, key, value) VALUES (?1, ?2, ?3)",
                               {owner, kCheckpointKey, json::write_text(*made)});
  if (!inserted) return fail(inserted.error());
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return *made;
}

}  // namespace vestrano::db::warehouse

// The stock sync mode, the order stock checkpoint and the ledger run.
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"

#include <algorithm>
#include <span>
#include <map>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"
#include "db/repository/warehouse/warehouse_ledger_checks.hpp"
#include "db/repository/warehouse/warehouse_stock_events.hpp"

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

namespace {

// Ledger rows whose state no longer matches their order's cancellation:
// the applied rows of cancelled orders and the reversed rows of orders not
// cancelled, each half a range of the index on the row's copy of whether
// its order is cancelled, so neither reads the rows of orders in step.
#define VESTRANO_OUT_OF_STEP_APPLIED                                                   \
  "SELECT order_id, 1 FROM warehouse_order_stock_ledger WHERE owner_id = ?1"          \
  " AND order_cancelled = 1 AND state = 'applied'"
#define VESTRANO_OUT_OF_STEP_REVERSED                                                  \
  "SELECT order_id, 0 FROM warehouse_order_stock_ledger WHERE owner_id = ?1"          \
  " AND order_cancelled = 0 AND state = 'reversed'"
constexpr std::string_view kOutOfStep =
    VESTRANO_OUT_OF_STEP_APPLIED " UNION ALL " VESTRANO_OUT_OF_STEP_REVERSED " ORDER BY 1";

// Every item of the order matched to a main-list offer of its account.
#define VESTRANO_ORDER_ITEMS_MATCHED(order)                                                        \
  "NOT EXISTS (SELECT 1 FROM order_items mi WHERE mi.order_id = " order ".id"                       \
  " AND NOT EXISTS (SELECT 1 FROM offers mf WHERE mf.owner_id = " order ".owner_id"                 \
  " AND mf.account_id = " order ".account_id AND mf.job_id IS NULL AND mf.external_id = mi.offer_id))"

// The pending orders to look at again (each one that arrived, or whose
// readiness may have changed, since the last run looked), by their keys:
// an order that waits for good is not read again until something it rests
// on changes.
#define VESTRANO_PENDING_TO_LOOK_AT                                                   \
  "warehouse_order_stock_recheck k CROSS JOIN warehouse_order_stock_pending q"       \
  " ON q.owner_id = k.owner_id AND q.order_id = k.order_id"                          \
  " CROSS JOIN orders o ON o.id = q.order_id AND o.owner_id = q.owner_id WHERE k.owner_id = ?1"
// Pending orders a ledger run takes: the ready ones (not cancelled, every
// item matched), and orders synchronised again after their earlier copy
// was applied and deleted (any status), which re-enter the ledger without
// a second deduction. `known` marks the latter.
#define VESTRANO_READY_PENDING \
  "SELECT o.id FROM " VESTRANO_PENDING_TO_LOOK_AT " AND o.status <> 'cancelled' AND " VESTRANO_ORDER_ITEMS_MATCHED("o")
#define VESTRANO_KNOWN_PENDING                                                                               \
  "SELECT o.id FROM " VESTRANO_PENDING_TO_LOOK_AT " AND " VESTRANO_ORDER_ITEMS_MATCHED("o")                  \
  " AND EXISTS (SELECT 1 FROM warehouse_order_stock_applied a WHERE a.owner_id = o.owner_id"                 \
  " AND a.account_id = o.account_id AND a.external_id = o.external_id AND a.state = 'applied')"
constexpr std::string_view kReadyOrders =
    "SELECT r.id, EXISTS (SELECT 1 FROM orders ko JOIN warehouse_order_stock_applied ka"
    "   ON ka.owner_id = ko.owner_id AND ka.account_id = ko.account_id AND ka.external_id = ko.external_id"
    "   AND ka.state = 'applied' WHERE ko.id = r.id) AS known"
    " FROM (" VESTRANO_READY_PENDING " UNION " VESTRANO_KNOWN_PENDING ") r"
    " ORDER BY r.id";

struct LedgerProduct {
  std::int64_t product_id = 0;
  std::int64_t quantity = 0;
  std::string name;
  std::string sku;
  std::int64_t stock = 0;
};

Status remember_order_state(Connection& conn, std::int32_t owner, std::int64_t order_id, std::string_view state) {
  auto r = conn.execute(
      "INSERT INTO warehouse_order_stock_applied (owner_id, account_id, external_id, state)"
      " SELECT owner_id, account_id, external_id, ?3 FROM orders"
      " WHERE owner_id = ?1 AND id = ?2 AND external_id IS NOT NULL"
      " ON CONFLICT(owner_id, account_id, external_id) DO UPDATE SET state = excluded.state",
      {owner, order_id, state}, Caching::Cached);
  if (!r) return fail(r.error());
  return {};
}

// A ledger product read from its five columns, the first at `first`.
Result<LedgerProduct> read_ledger_product_at(const Row& row, int first) {
  auto id = row.column_i64(first);
  if (!id) return fail(id.error());
  auto quantity = row.column_i64(first + 1);
  if (!quantity) return fail(quantity.error());
  auto name = row.column_text(first + 2);
  if (!name) return fail(name.error());
  auto sku = row.column_text(first + 3);
  if (!sku) return fail(sku.error());
  auto stock = row.column_i64(first + 4);
  if (!stock) return fail(stock.error());
  return LedgerProduct{*id, *quantity, std::move(*name), std::move(*sku), *stock};
}

Result<LedgerProduct> read_ledger_product(const Row& row) { return read_ledger_product_at(row, 0); }

// Each product's stock given back (`cancelled`) or taken again, the sum
// checked: a row whose pieces cannot be kept as a row's, or whose sum with
// the stock leaves the range of whole numbers, is set aside (listed with
// its order) and moves nothing, so the run goes on for every other row and
// order. The rows that moved, with their stock after.
Result<std::pair<std::vector<LedgerProduct>, std::vector<std::int64_t>>> move_reconciled_stock(
    Connection& conn, std::int32_t owner, std::int64_t order_id, std::vector<LedgerProduct> products, bool cancelled) {
  std::pair<std::vector<LedgerProduct>, std::vector<std::int64_t>> moved;
  for (auto& p : products) {
    std::int64_t value = 0;
    const bool overflow = cancelled ? __builtin_add_overflow(p.stock, p.quantity, &value)
                                    : __builtin_sub_overflow(p.stock, p.quantity, &value);
    if (overflow || !usable_pieces(p.quantity)) {
      auto aside = set_aside_ledger_row(conn, owner, order_id, LedgerRowKind::Product, p.product_id, 0, p.quantity,
                                        p.quantity, cancelled);
      if (!aside) return fail(aside.error());
      continue;
    }
    auto written = conn.execute("UPDATE warehouse_products SET quantity = ?3 WHERE owner_id = ?1 AND id = ?2",
                                {owner, p.product_id, value}, Caching::Cached);
    if (!written) return fail(written.error());
    moved.first.push_back(std::move(p));
    moved.second.push_back(value);
  }
  return moved;
}

// Gives a cancelled order's pieces back, or takes a restored order's again,
// as its own event, off the products it took that still exist. What it
// took off a product deleted since cannot move: it becomes a line of its
// own, listed with why (held as it was until this change). What it took
// off products an import replaced is settled at the link that names the
// product standing for them, never here. None when nothing of it can move.
Result<std::optional<std::int64_t>> reconcile_order(Connection& conn, std::int32_t owner, std::int64_t order_id,
                                                    bool cancelled) {
  auto gone = conn.execute(
      "INSERT INTO warehouse_order_stock_ledger_replaced"
      " (owner_id, order_id, product_id, offer_id, quantity, name, sku, held, reason, imported_at)"
      " SELECT lp.owner_id, lp.order_id, lp.product_id, 0, lp.quantity, lp.name, lp.sku, ?3, 'deleted', ''"
      " FROM warehouse_order_stock_ledger_products lp WHERE lp.owner_id = ?1 AND lp.order_id = ?2"
      " AND NOT EXISTS (SELECT 1 FROM warehouse_products p WHERE p.id = lp.product_id AND p.owner_id = lp.owner_id)",
      {owner, order_id, cancelled ? 1 : 0}, Caching::Cached);
  if (!gone) return fail(gone.error());
  if (*gone > 0) {
    auto dropped = conn.execute(
        "DELETE FROM warehouse_order_stock_ledger_products WHERE owner_id = ?1 AND order_id = ?2"
        " AND product_id IN (SELECT product_id FROM warehouse_order_stock_ledger_replaced WHERE owner_id = ?1"
        "   AND order_id = ?2 AND reason = 'deleted' AND offer_id = 0)",
        {owner, order_id}, Caching::Cached);
    if (!dropped) return fail(dropped.error());
  }
  auto products = query_row_list(
      conn,
      "SELECT lp.product_id, lp.quantity, p.name, p.sku, p.quantity FROM warehouse_order_stock_ledger_products lp"
      " JOIN warehouse_products p ON p.id = lp.product_id AND p.owner_id = lp.owner_id"
      " WHERE lp.owner_id = ?1 AND lp.order_id = ?2 ORDER BY lp.product_id",
      {owner, order_id}, read_ledger_product, Caching::Cached);
  if (!products) return fail(products.error());
  const std::string_view state = cancelled ? "reversed" : "applied";
  auto updated = conn.execute("UPDATE warehouse_order_stock_ledger SET state = ?3 WHERE owner_id = ?1 AND order_id = ?2",
                              {owner, order_id, state}, Caching::Cached);
  if (!updated) return fail(updated.error());
  auto remembered = remember_order_state(conn, owner, order_id, state);
  if (!remembered) return fail(remembered.error());
  auto moved = move_reconciled_stock(conn, owner, order_id, std::move(*products), cancelled);
  if (!moved) return fail(moved.error());
  products = std::move(moved->first);
  const auto& after = moved->second;
  if (products->empty()) return std::optional<std::int64_t>();
  auto event_id = query_one_row(
      conn, "INSERT INTO warehouse_events (owner_id, type, manual_stock) VALUES (?1, 'stockSync', 0) RETURNING id",
      {owner}, [](const Row& row) { return row.column_i64(0); });
  if (!event_id) return fail(event_id.error());
  for (std::size_t i = 0; i < products->size(); ++i) {
    const auto& p = (*products)[i];
    auto inserted = conn.execute(
        "INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before, stock_after)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {owner, *event_id, p.product_id, p.name, p.sku, p.stock, after[i]}, Caching::Cached);
    if (!inserted) return fail(inserted.error());
  }
  auto queued = queue_event_offers(conn, owner, *event_id, false);
  if (!queued) return fail(queued.error());
  return std::optional<std::int64_t>(*event_id);
}

struct ReadyOrder {
  std::int64_t id = 0;
  bool known = false;
};

// The ledger products of the ready orders (`ready_json`), in one statement
// over the base tables: per product linked to an order's offers, the sum
// of its items' quantities counted once per link row. The sum is taken in
// floating point, which never fails, and kept only where it is whole pieces
// a row can keep (exact there); an order's product beyond that takes
// nothing and is set aside, listed with the order.
Status write_ready_ledger_products(Connection& conn, std::int32_t owner, const std::string& ready_json) {
#define VESTRANO_READY_PRODUCT_PIECES                                                                  \
  " FROM json_each(?2) j"                                                                                \
  " CROSS JOIN orders o ON o.id = j.value AND o.owner_id = ?1"                                          \
  " CROSS JOIN order_items i ON i.order_id = o.id"                                                      \
  " CROSS JOIN offers f ON f.owner_id = o.owner_id AND f.account_id = o.account_id AND f.job_id IS NULL" \
  "   AND f.external_id = i.offer_id"                                                                   \
  " CROSS JOIN warehouse_product_offers l ON l.owner_id = o.owner_id AND l.offer_id = f.id"            \
  " CROSS JOIN warehouse_products p ON p.id = l.product_id AND p.owner_id = o.owner_id"                \
  " GROUP BY o.id, p.id"
  auto kept = conn.execute(
      "INSERT INTO warehouse_order_stock_ledger_products (owner_id, order_id, product_id, quantity, name, sku)"
      " SELECT ?1, o.id, p.id, CAST(total(i.quantity) AS INTEGER), p.name, p.sku" VESTRANO_READY_PRODUCT_PIECES
      " HAVING total(i.quantity) <= ?3",
      {owner, ready_json, kLedgerPiecesMax});
  if (!kept) return fail(kept.error());
  auto aside = conn.execute(
      "INSERT INTO warehouse_order_stock_ledger_unusable"
      " (owner_id, order_id, product_id, offer_id, quantity, kept, name, sku, held)"
      " SELECT ?1, o.id, p.id, 0, 0, total(i.quantity), p.name, p.sku, 0" VESTRANO_READY_PRODUCT_PIECES
      " HAVING total(i.quantity) > ?3",
      {owner, ready_json, kLedgerPiecesMax});
  if (!aside) return fail(aside.error());
#undef VESTRANO_READY_PRODUCT_PIECES
  return {};
}

// The run's difference per product, from the ledger rows of the orders it
// takes off stock (`deducted_json`), as a JSON array of [product id,
// difference] pairs. A product whose stock minus its run's pieces would
// leave the range of whole numbers (SQLite turns such a difference into a
// real number) takes nothing: those orders' rows of it are set aside first,
// listed with their pieces, so that every other product moves.
Result<std::string> run_differences(Connection& conn, std::int32_t owner, const std::string& deducted_json) {
  auto beyond = query_one_row(
      conn,
      "SELECT coalesce(json_group_array(product_id), '[]') FROM (SELECT lp.product_id"
      " FROM warehouse_order_stock_ledger_products lp"
      " CROSS JOIN warehouse_products p ON p.id = lp.product_id AND p.owner_id = ?1"
      " WHERE lp.owner_id = ?1 AND lp.order_id IN (SELECT value FROM json_each(?2))"
      " GROUP BY lp.product_id HAVING typeof(min(p.quantity) - sum(lp.quantity)) <> 'integer')",
      {owner, deducted_json}, [](const Row& row) { return row.column_text(0); });
  if (!beyond) return fail(beyond.error());
  if (*beyond != "[]") {
    auto aside = conn.execute(
        "INSERT INTO warehouse_order_stock_ledger_unusable"
        " (owner_id, order_id, product_id, offer_id, quantity, kept, name, sku, held)"
        " SELECT owner_id, order_id, product_id, 0, quantity, quantity, name, sku, 0"
        " FROM warehouse_order_stock_ledger_products WHERE owner_id = ?1"
        " AND order_id IN (SELECT value FROM json_each(?2)) AND product_id IN (SELECT value FROM json_each(?3))",
        {owner, deducted_json, *beyond});
    if (!aside) return fail(aside.error());
    auto removed = conn.execute(
        "DELETE FROM warehouse_order_stock_ledger_products WHERE owner_id = ?1"
        " AND order_id IN (SELECT value FROM json_each(?2)) AND product_id IN (SELECT value FROM json_each(?3))",
        {owner, deducted_json, *beyond});
    if (!removed) return fail(removed.error());
  }
  return query_one_row(
      conn,
      "SELECT coalesce(json_group_array(json_array(product_id, -q)), '[]') FROM ("
      " SELECT product_id, sum(quantity) AS q FROM warehouse_order_stock_ledger_products"
      " WHERE owner_id = ?1 AND order_id IN (SELECT value FROM json_each(?2))"
      " GROUP BY product_id ORDER BY product_id)",
      {owner, deducted_json}, [](const Row& row) { return row.column_text(0); });
}

// Offers whose capacity fell by more than the units they sold themselves,
// each once per changed product it links, with the capacity after the
// orders. An offer's own sales the marketplace has already taken off; only
// the fall that came through other offers of its products needs a push.
// One exception: a push that reached the offer's marketplace after its first
// sale in this run sent the stock before that sale, so such an offer is sent
// again whenever its capacity fell. The run's difference per product
// is read back from the event's product rows (after - before), whose key
// answers each product at once; ?3 holds the orders whose stock this run took.
constexpr std::string_view kQueueAfterOrders =
    "WITH d AS (SELECT product_id, stock_after - stock_before AS delta FROM warehouse_event_products"
    "   WHERE owner_id = ?1 AND event_id = ?2),"
    " comp AS MATERIALIZED (SELECT l.offer_id, l.product_id, count(*) AS pieces FROM warehouse_product_offers l"
    "   WHERE l.owner_id = ?1 AND l.offer_id IN (SELECT l2.offer_id FROM warehouse_product_offers l2"
    "     WHERE l2.owner_id = ?1 AND l2.product_id IN (SELECT product_id FROM d))"
    "   GROUP BY l.offer_id, l.product_id),"
    " cap AS (SELECT c.offer_id,"
    "   min(max(0, p.available - coalesce(d.delta, 0)) / c.pieces) AS before_quantity,"
    "   min(max(0, p.available) / c.pieces) AS after_quantity"
    "   FROM comp c JOIN warehouse_products p ON p.id = c.product_id AND p.owner_id = ?1"
    "   LEFT JOIN d ON d.product_id = c.product_id"
    "   GROUP BY c.offer_id HAVING min(p.sync_stock) = 1),"
    " sold AS (SELECT f.id AS offer_id, sum(i.quantity) AS quantity, min(o.ordered_at) AS first_sale"
    "   FROM json_each(?3) j CROSS JOIN orders o ON o.id = j.value AND o.owner_id = ?1"
    "   CROSS JOIN order_items i ON i.order_id = o.id"
    "   CROSS JOIN offers f ON f.owner_id = o.owner_id AND f.account_id = o.account_id AND f.job_id IS NULL"
    "     AND f.external_id = i.offer_id"
    "   GROUP BY f.id)"
    " INSERT INTO warehouse_event_offers (owner_id, event_id, product_id, offer_id, platform, account, quantity)"
    " SELECT ?1, ?2, c.product_id, v.id, json_extract(v.channel, '$.platform'), v.account, cap.after_quantity"
    " FROM cap CROSS JOIN v_offers v ON v.id = cap.offer_id AND v.owner_id = ?1 AND v.job_id IS NULL"
    " JOIN comp c ON c.offer_id = cap.offer_id AND c.product_id IN (SELECT product_id FROM d)"
    " LEFT JOIN sold s ON s.offer_id = cap.offer_id"
    " WHERE cap.before_quantity - cap.after_quantity - coalesce(s.quantity, 0) > 0"
    "   OR (cap.before_quantity > cap.after_quantity AND EXISTS (SELECT 1 FROM warehouse_event_offers eo"
    "     WHERE eo.owner_id = ?1 AND eo.offer_id = cap.offer_id AND eo.status = 'success'"
    "       AND eo.sent_at >= s.first_sale))"
    " ORDER BY v.id, c.product_id";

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

Result<std::optional<std::int64_t>> settle_relinked_offers(Connection& conn, std::int32_t owner) {
  auto offers = query_one_row(
      conn, "SELECT coalesce(json_group_array(offer_id), '[]') FROM warehouse_order_stock_relinked WHERE owner_id = ?1",
      {owner}, [](const Row& row) { return row.column_text(0); }, Caching::Cached);
  if (!offers) return fail(offers.error());
  if (*offers == "[]") return std::optional<std::int64_t>();
  auto cleared = conn.execute("DELETE FROM warehouse_order_stock_relinked WHERE owner_id = ?1", {owner}, Caching::Cached);
  if (!cleared) return fail(cleared.error());
  struct Group {
    std::int64_t order_id = 0;
    std::int64_t replaced = 0;
    std::int64_t target = 0;
    std::int64_t pieces = 0;
    bool held = false;
    std::int64_t offer = 0;  // the first offer they were taken through
  };
  // The replaced products of orders kept through these offers, each with
  // all its rows: it settles only where every row is the program's to
  // move, every offer it was taken through links exactly one product and
  // all of them the same one. Otherwise it stays listed.
  auto groups = query_row_list(
      conn,
      "WITH g AS (SELECT DISTINCT r.order_id, r.product_id FROM json_each(?2) j"
      "   CROSS JOIN warehouse_order_stock_ledger_replaced r ON r.owner_id = ?1 AND r.offer_id = j.value"
      "   WHERE r.reason = 'single' AND r.by_hand = 0),"
      " kept AS MATERIALIZED (SELECT r.order_id, r.product_id, r.offer_id, r.quantity, r.held, r.reason, r.by_hand"
      "   FROM g CROSS JOIN warehouse_order_stock_ledger_replaced r ON r.owner_id = ?1 AND r.order_id = g.order_id"
      "   AND r.product_id = g.product_id),"
      " links AS (SELECT k.order_id, k.product_id, k.offer_id, count(DISTINCT po.product_id) AS n,"
      "   min(po.product_id) AS target FROM kept k LEFT JOIN warehouse_product_offers po ON po.owner_id = ?1"
      "   AND po.offer_id = k.offer_id GROUP BY k.order_id, k.product_id, k.offer_id)"
      " SELECT k.order_id, k.product_id, min(x.target), sum(k.quantity), max(k.held), min(k.offer_id) FROM kept k"
      " JOIN links x ON x.order_id = k.order_id AND x.product_id = k.product_id AND x.offer_id = k.offer_id"
      " GROUP BY k.order_id, k.product_id"
      " HAVING min(k.reason = 'single' AND k.by_hand = 0) = 1 AND min(x.n) = 1 AND max(x.n) = 1"
      "   AND min(x.target) = max(x.target) AND min(k.held) = max(k.held)"
      " ORDER BY k.order_id, k.product_id",
      {owner, *offers},
      [](const Row& row) -> Result<Group> {
        auto order = row.column_i64(0);
        if (!order) return fail(order.error());
        auto replaced = row.column_i64(1);
        if (!replaced) return fail(replaced.error());
        auto target = row.column_i64(2);
        if (!target) return fail(target.error());
        auto pieces = row.column_i64(3);
        if (!pieces) return fail(pieces.error());
        auto held = row.column_bool(4);
        if (!held) return fail(held.error());
        auto offer = row.column_i64(5);
        if (!offer) return fail(offer.error());
        return Group{*order, *replaced, *target, *pieces, *held, *offer};
      });
  if (!groups) return fail(groups.error());
  // Each product whose stock moves, as it stood and where it stands after
  // the groups settled so far.
  std::map<std::int64_t, std::pair<LedgerProduct, std::int64_t>> moved;
  for (const auto& g : *groups) {
    auto state = query_one_row(
        conn, "SELECT state = 'applied' FROM warehouse_order_stock_ledger WHERE owner_id = ?1 AND order_id = ?2",
        {owner, g.order_id}, [](const Row& row) { return row.column_bool(0); }, Caching::Cached);
    if (!state) return fail(state.error());
    auto settled = conn.execute(
        "DELETE FROM warehouse_order_stock_ledger_replaced WHERE owner_id = ?1 AND order_id = ?2 AND product_id = ?3",
        {owner, g.order_id, g.replaced}, Caching::Cached);
    if (!settled) return fail(settled.error());
    auto target = query_one_row(
        conn, "SELECT id, 0, name, sku, quantity FROM warehouse_products WHERE owner_id = ?1 AND id = ?2",
        {owner, g.target}, read_ledger_product, Caching::Cached);
    if (!target) return fail(target.error());
    // Out of step, what the order holds off stock moves to follow its
    // state; where the product's stock would leave the range of whole
    // numbers, the pieces are set aside as they stand and listed, and
    // nothing moves for them.
    std::optional<std::int64_t> after = target->stock;
    const bool moves = g.held != *state;
    if (moves) {
      const auto seen = moved.find(g.target);
      const std::int64_t now = seen == moved.end() ? target->stock : seen->second.second;
      after = checked_sum(now, g.held ? g.pieces : -g.pieces);
      if (!after || !usable_pieces(g.pieces)) {
        auto aside = keep_unusable_pieces(conn, owner, g.order_id, g.target, g.offer, g.pieces, g.pieces, target->name,
                                          target->sku, g.held);
        if (!aside) return fail(aside.error());
        continue;
      }
    }
    // The pieces join the order's product rows, the sum checked: where the
    // row cannot hold them, the row and the pieces are set aside, each as
    // it stands (the row as its order's state, the pieces off stock or
    // not), and listed, and nothing moves for them.
    auto joined = add_ledger_pieces(conn, owner, g.order_id, g.target, g.offer, g.pieces, target->name, target->sku,
                                    g.held, *state);
    if (!joined) return fail(joined.error());
    if (!*joined || !moves) continue;
    auto [at, fresh] = moved.try_emplace(g.target, std::move(*target), *after);
    if (!fresh) at->second.second = *after;
  }
  std::erase_if(moved, [](const auto& m) { return m.second.first.stock == m.second.second; });
  if (moved.empty()) return std::optional<std::int64_t>();
  auto event_id = query_one_row(
      conn, "INSERT INTO warehouse_events (owner_id, type, manual_stock) VALUES (?1, 'stockSync', 0) RETURNING id",
      {owner}, [](const Row& row) { return row.column_i64(0); });
  if (!event_id) return fail(event_id.error());
  for (const auto& [product_id, change] : moved) {
    const auto& [product, after] = change;
    auto written = conn.execute("UPDATE warehouse_products SET quantity = ?3 WHERE owner_id = ?1 AND id = ?2",
                                {owner, product_id, after}, Caching::Cached);
    if (!written) return fail(written.error());
    auto inserted = conn.execute(
        "INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before, stock_after)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {owner, *event_id, product_id, product.name, product.sku, product.stock, after}, Caching::Cached);
    if (!inserted) return fail(inserted.error());
  }
  auto queued = queue_event_offers(conn, owner, *event_id, false);
  if (!queued) return fail(queued.error());
  return std::optional<std::int64_t>(*event_id);
}

Result<bool> mark_unsettled_line(Connection& conn, std::int32_t owner, const records::UnsettledLineMark& mark) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  // Only a line still listed the way the seller saw it is marked: its
  // pieces are then held as its order's state says, by the seller's hand.
  // A replaced product's line is marked with every offer it was taken
  // through (its pieces are one product's).
  // A row set aside moves nothing by itself; listed as its order's state
  // asks (`kind`: out of step, or its pieces not told and not yet marked),
  // marked it leaves the list until its order's next change lists it again.
#define VESTRANO_STILL_LISTED                                                                             \
  " AND held = ?5 AND held <> (SELECT l.state = 'applied' FROM warehouse_order_stock_ledger l"             \
  " WHERE l.owner_id = ?1 AND l.order_id = ?2)"
  constexpr std::string_view kMarks[] = {
      "UPDATE warehouse_order_stock_ledger_replaced SET held = 1 - held, by_hand = 1"
      " WHERE owner_id = ?1 AND order_id = ?2 AND product_id = ?3 AND (?3 <> 0 OR offer_id = ?4)" VESTRANO_STILL_LISTED,
      "UPDATE warehouse_order_stock_ledger_unlinked SET held = 1 - held, by_hand = 1"
      " WHERE owner_id = ?1 AND order_id = ?2 AND ?3 = 0 AND offer_id = ?4" VESTRANO_STILL_LISTED,
      "UPDATE warehouse_order_stock_ledger_unusable SET held = 1 - ?5, by_hand = 1"
      " WHERE owner_id = ?1 AND order_id = ?2 AND product_id = ?3 AND offer_id = ?4"
      " AND ?5 = (SELECT l.state <> 'applied' FROM warehouse_order_stock_ledger l WHERE l.owner_id = ?1"
      "   AND l.order_id = ?2) AND (held = ?5 OR (quantity = 0 AND by_hand = 0))",
  };
#undef VESTRANO_STILL_LISTED
  const std::int64_t held = mark.kind == records::UnsettledKind::NotGivenBack ? 1 : 0;
  std::int64_t marked = 0;
  for (auto statement : kMarks) {
    auto changed = conn.execute(statement, {owner, mark.orderId, mark.productId, mark.offerId, held});
    if (!changed) return fail(labelled(changed.error(), "oznaczenie pozycji ustawionej ręcznie"));
    marked += *changed;
  }
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return marked > 0;
}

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

Result<std::vector<std::int64_t>> apply_order_stock_sync(Connection& conn, std::int32_t owner) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  std::vector<std::int64_t> events;
  auto mode = load_warehouse_sync_mode(conn, owner);
  if (!mode) return fail(mode.error());
  // While an import of a catalogue stages, the run takes nothing (its stock
  // would go with the catalogue the swap replaces): the orders stay due, and
  // the next run after the swap takes them off the imported catalogue. An
  // import of the map alone holds no stock.
  auto importing = warehouse_import_holds_catalog(conn, owner);
  if (!importing) return fail(importing.error());
  if (*mode == StockSyncMode::Off || *importing) {
    auto committed = tx->commit();
    if (!committed) return fail(committed.error());
    return events;
  }

  // Links changed by a writer that did not settle them are settled first.
  auto relinked = settle_relinked_offers(conn, owner);
  if (!relinked) return fail(relinked.error());
  if (*relinked) events.push_back(**relinked);

  auto out_of_step = query_row_list(conn, kOutOfStep, {owner}, [](const Row& row) -> Result<std::pair<std::int64_t, bool>> {
    auto id = row.column_i64(0);
    if (!id) return fail(id.error());
    auto cancelled = row.column_bool(1);
    if (!cancelled) return fail(cancelled.error());
    return std::pair{*id, *cancelled};
  });
  if (!out_of_step) return fail(out_of_step.error());
  for (const auto& [order_id, cancelled] : *out_of_step) {
    auto event = reconcile_order(conn, owner, order_id, cancelled);
    if (!event) return fail(event.error());
    if (*event) events.push_back(**event);
  }

  auto loaded = load_order_stock_checkpoint(conn, owner);
  if (!loaded) return fail(loaded.error());
  if (!*loaded)
    return fail(AppError::fixed("synchronizacja stanów wymaga wcześniejszego ustawienia punktu początkowego"));
  auto fresh = make_order_stock_checkpoint(conn, owner);
  if (!fresh) return fail(fresh.error());
  const std::int64_t last = std::max((*loaded)->lastOrderId, fresh->lastOrderId);

  auto queued = conn.execute(
      "INSERT OR IGNORE INTO warehouse_order_stock_pending (owner_id, order_id)"
      " SELECT owner_id, id FROM orders WHERE owner_id = ?1 AND id > ?2 AND id <= ?3",
      {owner, (*loaded)->lastOrderId, last});
  if (!queued) return fail(queued.error());

  auto ready = query_row_list(conn, kReadyOrders, {owner}, [](const Row& row) -> Result<ReadyOrder> {
    auto id = row.column_i64(0);
    if (!id) return fail(id.error());
    auto known = row.column_bool(1);
    if (!known) return fail(known.error());
    return ReadyOrder{*id, *known};
  });
  if (!ready) return fail(ready.error());
  // Every pending order this run looked at: one that still waits is read
  // again once something it rests on changes.
  auto looked = conn.execute("DELETE FROM warehouse_order_stock_recheck WHERE owner_id = ?1", {owner});
  if (!looked) return fail(looked.error());

  std::vector<std::int64_t> ready_ids;
  std::vector<std::int64_t> deducted;
  for (const auto& order : *ready) {
    ready_ids.push_back(order.id);
    // An order whose earlier copy was already taken off stock joins the
    // ledger (so a later cancellation gives its pieces back) without a second
    // deduction.
    if (!order.known) deducted.push_back(order.id);
  }
  // The ledger rows of all ready orders, their products and the marketplace
  // orders they stand for, each in one statement.
  const std::string ready_json = json_ids(ready_ids);
  auto ledger = conn.execute(
      "INSERT INTO warehouse_order_stock_ledger (owner_id, order_id, state) SELECT ?1, value, 'applied' FROM json_each(?2)",
      {owner, ready_json});
  if (!ledger) return fail(ledger.error());
  auto products = write_ready_ledger_products(conn, owner, ready_json);
  if (!products) return fail(products.error());
  // What an order took nothing for because an import left its offer
  // without a product is kept with the order, so the seller is told of it
  // and sets that stock right (a link made later takes nothing for it).
  auto unlinked = conn.execute(
      "INSERT INTO warehouse_order_stock_ledger_unlinked (owner_id, order_id, offer_id, quantity, name, imported_at,"
      " products)"
      " SELECT ?1, o.id, f.id, sum(i.quantity), min(i.offer_name), min(u.imported_at),"
      " (SELECT json_group_array(json_object('name', c.name, 'sku', c.sku, 'pieces', c.pieces))"
      "   FROM warehouse_import_unlinked_offer_products c WHERE c.owner_id = ?1 AND c.offer_id = f.id)"
      " FROM json_each(?2) j"
      " CROSS JOIN orders o ON o.id = j.value AND o.owner_id = ?1"
      " CROSS JOIN order_items i ON i.order_id = o.id"
      " CROSS JOIN offers f ON f.owner_id = o.owner_id AND f.account_id = o.account_id AND f.job_id IS NULL"
      "   AND f.external_id = i.offer_id"
      " CROSS JOIN warehouse_import_unlinked_offers u ON u.owner_id = o.owner_id AND u.offer_id = f.id"
      " WHERE NOT EXISTS (SELECT 1 FROM warehouse_product_offers l WHERE l.owner_id = o.owner_id AND l.offer_id = f.id)"
      " GROUP BY o.id, f.id",
      {owner, json_ids(deducted)});
  if (!unlinked) return fail(labelled(unlinked.error(), "zapis zamówień bez produktów po imporcie"));
  auto remembered = conn.execute(
      "INSERT INTO warehouse_order_stock_applied (owner_id, account_id, external_id, state)"
      " SELECT o.owner_id, o.account_id, o.external_id, 'applied' FROM json_each(?2) j"
      " CROSS JOIN orders o ON o.id = j.value AND o.owner_id = ?1 WHERE o.external_id IS NOT NULL"
      " ON CONFLICT(owner_id, account_id, external_id) DO UPDATE SET state = excluded.state",
      {owner, ready_json});
  if (!remembered) return fail(remembered.error());
  // The run's differences come from the ledger rows it has just written.
  const std::string deducted_json = json_ids(deducted);
  auto deltas = run_differences(conn, owner, deducted_json);
  if (!deltas) return fail(deltas.error());

  auto dequeued = conn.execute(
      "DELETE FROM warehouse_order_stock_pending WHERE owner_id = ?1 AND order_id IN (SELECT value FROM json_each(?2))",
      {owner, ready_json});
  if (!dequeued) return fail(dequeued.error());

  if (*deltas != "[]") {
    auto event_id = query_one_row(
        conn, "INSERT INTO warehouse_events (owner_id, type, manual_stock) VALUES (?1, 'stockSync', 0) RETURNING id",
        {owner}, [](const Row& row) { return row.column_i64(0); });
    if (!event_id) return fail(event_id.error());
    auto changes = conn.execute(
        "INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before, stock_after)"
        " SELECT ?1, ?2, p.id, p.name, p.sku, p.quantity, p.quantity + json_extract(d.value, '$[1]')"
        " FROM json_each(?3) d CROSS JOIN warehouse_products p ON p.id = json_extract(d.value, '$[0]') AND p.owner_id = ?1"
        " ORDER BY p.id",
        {owner, *event_id, *deltas});
    if (!changes) return fail(changes.error());
    // The stock moves to the event's after value, each product found by its
    // key from the event's rows (never the owner's products walked per
    // change).
    auto stock = conn.execute(
        "UPDATE warehouse_products SET quantity = (SELECT e.stock_after FROM warehouse_event_products e"
        "   WHERE e.event_id = ?2 AND e.product_id = warehouse_products.id AND e.owner_id = ?1)"
        " WHERE owner_id = ?1 AND id IN (SELECT product_id FROM warehouse_event_products"
        "   WHERE event_id = ?2 AND owner_id = ?1)",
        {owner, *event_id});
    if (!stock) return fail(stock.error());
    auto pushes = conn.execute(kQueueAfterOrders, {owner, *event_id, deducted_json});
    if (!pushes) return fail(pushes.error());
    events.push_back(*event_id);
  }

  OrderStockCheckpoint next{last, fresh->lastSyncedAt};
  auto saved = conn.execute("UPDATE owner_settings SET value = ?3 WHERE owner_id = ?1 AND key = ?2",
                            {owner, kCheckpointKey, json::write_text(next)});
  if (!saved) return fail(saved.error());
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return events;
}

namespace {

// The lines the ledger could not settle, one per order and offer and way
// (the view), and the orders they belong to.
constexpr std::string_view kUnsettledOrderIds =
    "SELECT order_id FROM v_warehouse_order_stock_unsettled WHERE owner_id = ?1";

Result<records::UnlinkedOrder> read_unlinked_order(const Row& row) {
  records::UnlinkedOrder order;
  auto id = row.column_i64(0);
  if (!id) return fail(id.error());
  order.orderId = *id;
  auto external = row.column_optional_text(1);
  if (!external) return fail(external.error());
  order.externalId = std::move(*external);
  auto at = row.column_text(2);
  if (!at) return fail(at.error());
  order.orderedAt = std::move(*at);
  auto platform = row.column_text(3);
  if (!platform) return fail(platform.error());
  order.platform = std::move(*platform);
  auto account = row.column_text(4);
  if (!account) return fail(account.error());
  order.account = std::move(*account);
  auto lines = row.column_text(5);
  if (!lines) return fail(lines.error());
  auto read = read_json_column<std::vector<records::UnlinkedOrderLine>>(*lines, "pozycje zamówienia bez produktu");
  if (!read) return fail(read.error());
  order.lines = std::move(*read);
  return order;
}

// One window of those orders, the newest first; inside the caller's read.
Result<std::vector<records::UnlinkedOrder>> unlinked_orders_window(Connection& conn, std::int32_t owner,
                                                                   const PageWindow& window) {
  auto orders = query_row_list(
      conn,
      fmt::format("SELECT o.id, o.external_id, o.ordered_at, a.platform, a.account,"
                  " (SELECT json_group_array(json_object('name', x.name, 'quantity', x.quantity, 'kind', x.kind,"
                  "  'reason', x.reason, 'way', x.way, 'offerId', x.line_offer, 'productId', x.line_product,"
                  "  'products', json(x.products))) FROM"
                  "  (SELECT name, quantity, kind, reason, way, line_offer, line_product, products"
                  "   FROM v_warehouse_order_stock_unsettled WHERE owner_id = ?1"
                  "   AND order_id = o.id ORDER BY offer_id, line_product, kind) x)"
                  " FROM orders o JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id"
                  " WHERE o.owner_id = ?1 AND o.id IN ({})"
                  " ORDER BY o.ordered_at DESC, o.id DESC LIMIT ?2 OFFSET ?3",
                  kUnsettledOrderIds),
      {owner, window.limit, window.offset}, read_unlinked_order, Caching::Cached);
  if (!orders) return fail(labelled(orders.error(), "zamówienia bez produktów po imporcie"));
  return std::move(*orders);
}

Result<std::uint64_t> count_unlinked_orders(Connection& conn, std::int32_t owner) {
  auto n = query_one_row(
      conn,
      fmt::format("SELECT count(*) FROM orders o JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id"
                  " WHERE o.owner_id = ?1 AND o.id IN ({})",
                  kUnsettledOrderIds),
      {owner}, [](const Row& row) { return row.column_u64(0); }, Caching::Cached);
  if (!n) return fail(labelled(n.error(), "zamówienia bez produktów po imporcie"));
  return *n;
}

}  // namespace

Result<records::UnlinkedOrders> load_unlinked_orders(Connection& conn, std::int32_t owner, std::size_t shown) {
  auto tx = ReadTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  // The pieces are the listed orders' (an order whose account went is
  // neither listed nor counted).
  auto totals = query_one_row(
      conn,
      fmt::format("SELECT coalesce(sum(CASE WHEN s.kind = 'notTaken' THEN s.quantity END), 0),"
                  " coalesce(sum(CASE WHEN s.kind = 'notGivenBack' THEN s.quantity END), 0),"
                  " (SELECT count(*) FROM warehouse_import_unlinked_offers x JOIN offers f ON f.id = x.offer_id"
                  "  AND f.owner_id = x.owner_id AND f.job_id IS NULL WHERE x.owner_id = ?1)"
                  " FROM v_warehouse_order_stock_unsettled s JOIN orders o ON o.id = s.order_id AND o.owner_id = s.owner_id"
                  " JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id WHERE s.owner_id = ?1"),
      {owner}, [](const Row& row) -> Result<records::UnlinkedOrders> {
        records::UnlinkedOrders counted;
        auto pieces = row.column_u64(0);
        if (!pieces) return fail(pieces.error());
        auto given = row.column_u64(1);
        if (!given) return fail(given.error());
        auto offers = row.column_u64(2);
        if (!offers) return fail(offers.error());
        counted.pieces = *pieces;
        counted.piecesNotGivenBack = *given;
        counted.offersUnlinked = *offers;
        return counted;
      });
  if (!totals) return fail(labelled(totals.error(), "zamówienia bez produktów po imporcie"));
  records::UnlinkedOrders out = std::move(*totals);
  auto total = count_unlinked_orders(conn, owner);
  if (!total) return fail(total.error());
  out.total = *total;
  auto orders = unlinked_orders_window(conn, owner, PageWindow{static_cast<std::int64_t>(shown), 0});
  if (!orders) return fail(orders.error());
  out.orders = std::move(*orders);
  // What the last import left, by the time that names its rows.
  auto left = query_optional_row(
      conn,
      "SELECT (SELECT count(*) FROM warehouse_import_unlinked_offers x JOIN offers f ON f.id = x.offer_id"
      "  AND f.owner_id = x.owner_id AND f.job_id IS NULL WHERE x.owner_id = ?1 AND x.imported_at = s.value),"
      " (SELECT count(DISTINCT u.order_id) FROM v_warehouse_order_stock_unsettled u JOIN orders o ON o.id = u.order_id"
      "  AND o.owner_id = u.owner_id JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id"
      "  WHERE u.owner_id = ?1 AND u.imported_at = s.value AND u.kind = 'notTaken'),"
      " (SELECT count(DISTINCT u.order_id) FROM v_warehouse_order_stock_unsettled u JOIN orders o ON o.id = u.order_id"
      "  AND o.owner_id = u.owner_id JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id"
      "  WHERE u.owner_id = ?1 AND u.imported_at = s.value AND u.kind = 'notGivenBack')"
      " FROM owner_settings s WHERE s.owner_id = ?1 AND s.key = ?2",
      {owner, kLastCatalogImportKey},
      [](const Row& row) -> Result<records::ImportLeftUnsettled> {
        records::ImportLeftUnsettled counted;
        auto offers = row.column_u64(0);
        if (!offers) return fail(offers.error());
        auto not_taken = row.column_u64(1);
        if (!not_taken) return fail(not_taken.error());
        auto not_given = row.column_u64(2);
        if (!not_given) return fail(not_given.error());
        counted.offersUnlinked = *offers;
        counted.ordersNotTaken = *not_taken;
        counted.ordersNotGivenBack = *not_given;
        return counted;
      },
      Caching::Cached);
  if (!left) return fail(labelled(left.error(), "zamówienia bez produktów po imporcie"));
  if (*left) out.lastImport = **left;
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return out;
}

Result<records::UnlinkedOrdersPage> query_unlinked_orders_page(Connection& conn, std::int32_t owner,
                                                               const records::UnlinkedListParams& params) {
  auto tx = ReadTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  records::UnlinkedOrdersPage page;
  auto total = count_unlinked_orders(conn, owner);
  if (!total) return fail(total.error());
  page.total = *total;
  auto rows = unlinked_orders_window(conn, owner, page_window(params.pageIndex, params.pageSize));
  if (!rows) return fail(rows.error());
  page.rows = std::move(*rows);
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return page;
}

Result<records::ImportUnlinkedOffersPage> query_import_unlinked_offers_page(Connection& conn, std::int32_t owner,
                                                                            const records::UnlinkedListParams& params) {
  auto tx = ReadTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  constexpr std::string_view kOffers =
      " FROM warehouse_import_unlinked_offers x JOIN offers f ON f.id = x.offer_id AND f.owner_id = x.owner_id"
      " AND f.job_id IS NULL JOIN accounts a ON a.id = f.account_id AND a.owner_id = f.owner_id WHERE x.owner_id = ?1";
  records::ImportUnlinkedOffersPage page;
  auto total = query_one_row(conn, fmt::format("SELECT count(*){}", kOffers), {owner},
                             [](const Row& row) { return row.column_u64(0); }, Caching::Cached);
  if (!total) return fail(labelled(total.error(), "oferty bez produktu po imporcie"));
  page.total = *total;
  const auto window = page_window(params.pageIndex, params.pageSize);
  auto rows = query_row_list(
      conn,
      fmt::format("SELECT f.id, f.title, f.external_id, (SELECT e.ean FROM v_warehouse_offer_eans e"
                  "  WHERE e.offer_id = f.id AND e.owner_id = f.owner_id), a.platform, a.account, x.imported_at{}"
                  " ORDER BY f.title, f.id LIMIT ?2 OFFSET ?3",
                  kOffers),
      {owner, window.limit, window.offset},
      [](const Row& row) -> Result<records::ImportUnlinkedOffer> {
        records::ImportUnlinkedOffer r;
        auto id = row.column_i64(0);
        if (!id) return fail(id.error());
        r.offerId = *id;
        auto title = row.column_text(1);
        if (!title) return fail(title.error());
        r.title = std::move(*title);
        auto external = row.column_optional_text(2);
        if (!external) return fail(external.error());
        r.externalId = std::move(*external);
        auto ean = row.column_optional_text(3);
        if (!ean) return fail(ean.error());
        r.ean = std::move(*ean);
        auto platform = row.column_text(4);
        if (!platform) return fail(platform.error());
        r.platform = std::move(*platform);
        auto account = row.column_text(5);
        if (!account) return fail(account.error());
        r.account = std::move(*account);
        auto at = row.column_text(6);
        if (!at) return fail(at.error());
        r.importedAt = std::move(*at);
        return r;
      },
      Caching::Cached);
  if (!rows) return fail(labelled(rows.error(), "oferty bez produktu po imporcie"));
  page.rows = std::move(*rows);
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return page;
}

Result<records::UnlinkedOfferPiecesPage> query_unlinked_offer_pieces_page(
    Connection& conn, std::int32_t owner, const records::UnlinkedListParams& params) {
  auto tx = ReadTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  // Over the listed orders' lines; an offer deleted since is still summed
  // by the title its orders name.
  constexpr std::string_view kLines =
      " FROM v_warehouse_order_stock_unsettled s JOIN orders o ON o.id = s.order_id AND o.owner_id = s.owner_id"
      " JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id WHERE s.owner_id = ?1";
  records::UnlinkedOfferPiecesPage page;
  auto total = query_one_row(conn, fmt::format("SELECT count(DISTINCT s.offer_id){}", kLines), {owner},
                             [](const Row& row) { return row.column_u64(0); }, Caching::Cached);
  if (!total) return fail(labelled(total.error(), "sztuki zamówień bez produktów po imporcie"));
  page.total = *total;
  const auto window = page_window(params.pageIndex, params.pageSize);
  auto rows = query_row_list(
      conn,
      fmt::format("SELECT s.offer_id, min(s.name), (SELECT f.external_id FROM offers f WHERE f.id = s.offer_id"
                  "  AND f.owner_id = ?1), min(a.platform), min(a.account), count(DISTINCT s.order_id),"
                  " coalesce(sum(CASE WHEN s.kind = 'notTaken' THEN s.quantity END), 0),"
                  " coalesce(sum(CASE WHEN s.kind = 'notGivenBack' THEN s.quantity END), 0){}"
                  " GROUP BY s.offer_id ORDER BY min(s.name), s.offer_id LIMIT ?2 OFFSET ?3",
                  kLines),
      {owner, window.limit, window.offset},
      [](const Row& row) -> Result<records::UnlinkedOfferPieces> {
        records::UnlinkedOfferPieces r;
        auto id = row.column_i64(0);
        if (!id) return fail(id.error());
        r.offerId = *id;
        auto name = row.column_text(1);
        if (!name) return fail(name.error());
        r.name = std::move(*name);
        auto external = row.column_optional_text(2);
        if (!external) return fail(external.error());
        r.externalId = std::move(*external);
        auto platform = row.column_text(3);
        if (!platform) return fail(platform.error());
        r.platform = std::move(*platform);
        auto account = row.column_text(4);
        if (!account) return fail(account.error());
        r.account = std::move(*account);
        auto orders = row.column_u64(5);
        if (!orders) return fail(orders.error());
        r.orders = *orders;
        auto not_taken = row.column_u64(6);
        if (!not_taken) return fail(not_taken.error());
        r.notTaken = *not_taken;
        auto not_given = row.column_u64(7);
        if (!not_given) return fail(not_given.error());
        r.notGivenBack = *not_given;
        return r;
      },
      Caching::Cached);
  if (!rows) return fail(labelled(rows.error(), "sztuki zamówień bez produktów po imporcie"));
  page.rows = std::move(*rows);
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return page;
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

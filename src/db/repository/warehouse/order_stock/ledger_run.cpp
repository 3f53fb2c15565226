// The ledger run: settles the links and the cancellations first, then takes
// the new ready orders off stock in one event and queues the offers whose
// capacity fell through other offers, all in one immediate transaction.
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"

#include <algorithm>

#include "core/json/json.hpp"
#include "db/repository/warehouse/order_stock/order_stock_rules.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"
#include "db/repository/warehouse/warehouse_ledger_checks.hpp"
#include "db/repository/warehouse/warehouse_stock_events.hpp"

namespace vestrano::db::warehouse {

using records::OrderStockCheckpoint;
using records::StockSyncMode;

namespace {

using order_stock::reconcile_order;

// The ledger rows out of step with their orders, by order id.
constexpr std::string_view kOutOfStep =
    VESTRANO_OUT_OF_STEP_APPLIED " UNION ALL " VESTRANO_OUT_OF_STEP_REVERSED " ORDER BY 1";

constexpr std::string_view kReadyOrders =
    "SELECT r.id, EXISTS (SELECT 1 FROM orders ko JOIN warehouse_order_stock_applied ka"
    "   ON ka.owner_id = ko.owner_id AND ka.account_id = ko.account_id AND ka.external_id = ko.external_id"
    "   AND ka.state = 'applied' WHERE ko.id = r.id) AS known"
    " FROM (" VESTRANO_READY_PENDING " UNION " VESTRANO_KNOWN_PENDING ") r"
    " ORDER BY r.id";

struct ReadyOrder {
  std::int64_t id = 0;
  bool known = false;
};

// The ledger products of the ready orders (`ready_json`), in one statement
// over the base tables: per product linked to an order's offers, the sum
// of its items' quantities counted once per link row. The sum is taken in
// floating point, which never fails, and kept only where it is whole pieces
// a row can keep (exact there); an order's product beyond that takes
// nothing and is set aside, listed with the order. Each row keeps whether
// an offer it was taken through linked several products (a set), so that
// an import later names the shape the pieces were taken in, and the offers
// it was taken through with the pieces each item took (its links to the
// product), so that a line the seller's hand sets later follows the order's
// items.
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
      "INSERT INTO warehouse_order_stock_ledger_products (owner_id, order_id, product_id, quantity, name, sku,"
      " through_set, through)"
      " SELECT ?1, o.id, p.id, CAST(total(i.quantity) AS INTEGER), p.name, p.sku,"
      " max((SELECT count(DISTINCT s.product_id) FROM warehouse_product_offers s WHERE s.owner_id = o.owner_id"
      "   AND s.offer_id = f.id) > 1),"
      " (SELECT json_group_array(json_array(t.external_id, t.links)) FROM (SELECT v.external_id, count(*) AS links"
      "   FROM offers v JOIN warehouse_product_offers k ON k.owner_id = v.owner_id AND k.offer_id = v.id"
      "   AND k.product_id = p.id WHERE v.owner_id = o.owner_id AND v.account_id = o.account_id AND v.job_id IS NULL"
      "   AND v.external_id IN (SELECT oi.offer_id FROM order_items oi WHERE oi.order_id = o.id)"
      "   GROUP BY v.id ORDER BY v.external_id) t)" VESTRANO_READY_PRODUCT_PIECES
      " HAVING total(i.quantity) <= ?3",
      {owner, ready_json, kLedgerPiecesMax}, Caching::Cached);
  if (!kept) return fail(kept.error());
  auto aside = conn.execute(
      "INSERT INTO warehouse_order_stock_ledger_unusable"
      " (owner_id, order_id, product_id, offer_id, quantity, kept, name, sku, held)"
      " SELECT ?1, o.id, p.id, 0, 0, total(i.quantity), p.name, p.sku, 0" VESTRANO_READY_PRODUCT_PIECES
      " HAVING total(i.quantity) > ?3",
      {owner, ready_json, kLedgerPiecesMax}, Caching::Cached);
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
      {owner, deducted_json}, [](const Row& row) { return row.column_text(0); }, Caching::Cached);
  if (!beyond) return fail(beyond.error());
  if (*beyond != "[]") {
    auto aside = conn.execute(
        "INSERT INTO warehouse_order_stock_ledger_unusable"
        " (owner_id, order_id, product_id, offer_id, quantity, kept, name, sku, held, through)"
        " SELECT owner_id, order_id, product_id, 0, quantity, quantity, name, sku, 0, through"
        " FROM warehouse_order_stock_ledger_products WHERE owner_id = ?1"
        " AND order_id IN (SELECT value FROM json_each(?2)) AND product_id IN (SELECT value FROM json_each(?3))",
        {owner, deducted_json, *beyond}, Caching::Cached);
    if (!aside) return fail(aside.error());
    auto removed = conn.execute(
        "DELETE FROM warehouse_order_stock_ledger_products WHERE owner_id = ?1"
        " AND order_id IN (SELECT value FROM json_each(?2)) AND product_id IN (SELECT value FROM json_each(?3))",
        {owner, deducted_json, *beyond}, Caching::Cached);
    if (!removed) return fail(removed.error());
  }
  return query_one_row(
      conn,
      "SELECT coalesce(json_group_array(json_array(product_id, -q)), '[]') FROM ("
      " SELECT product_id, sum(quantity) AS q FROM warehouse_order_stock_ledger_products"
      " WHERE owner_id = ?1 AND order_id IN (SELECT value FROM json_each(?2))"
      " GROUP BY product_id ORDER BY product_id)",
      {owner, deducted_json}, [](const Row& row) { return row.column_text(0); }, Caching::Cached);
}

// Offers whose capacity fell by more than the units they sold themselves,
// each once per changed product it links, with the capacity after the
// orders. An offer's own sales the marketplace has already taken off; only
// the fall that came through other offers of its products needs a push.
// One exception: a push that reached the offer's marketplace after its first
// sale in this run sent the stock before that sale, so such an offer is sent
// again whenever its capacity fell; a push that ended in an error may have
// reached it too (its answer lost, its operation still running), and counts
// the same: every push that left the queue carries its stamp (sent_at). The run's difference per product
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
    "     WHERE eo.owner_id = ?1 AND eo.offer_id = cap.offer_id"
    "       AND eo.sent_at >= s.first_sale))"
    " ORDER BY v.id, c.product_id";
}  // namespace

// Every statement of the run is kept compiled on the connection, as those of
// every job pass are: compiling them anew, with the programs of the triggers
// their writes fire (the storage panel's reading of the unsettled lines, the
// keepers of the orders it may remove), cost more than a run of one new
// order takes.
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
  }, Caching::Cached);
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
      {owner, (*loaded)->lastOrderId, last}, Caching::Cached);
  if (!queued) return fail(queued.error());

  auto ready = query_row_list(conn, kReadyOrders, {owner}, [](const Row& row) -> Result<ReadyOrder> {
    auto id = row.column_i64(0);
    if (!id) return fail(id.error());
    auto known = row.column_bool(1);
    if (!known) return fail(known.error());
    return ReadyOrder{*id, *known};
  }, Caching::Cached);
  if (!ready) return fail(ready.error());
  // Every pending order this run looked at: one that still waits is read
  // again once something it rests on changes.
  auto looked = conn.execute("DELETE FROM warehouse_order_stock_recheck WHERE owner_id = ?1", {owner}, Caching::Cached);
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
      {owner, ready_json}, Caching::Cached);
  if (!ledger) return fail(ledger.error());
  auto products = write_ready_ledger_products(conn, owner, ready_json);
  if (!products) return fail(products.error());
  // What an order took nothing for because an import left its offer
  // without a product is kept with the order, so the seller is told of it
  // and sets that stock right (a link made later takes nothing for it).
  auto unlinked = conn.execute(
      "INSERT INTO warehouse_order_stock_ledger_unlinked (owner_id, order_id, offer_id, quantity, name, imported_at,"
      " products, through)"
      " SELECT ?1, o.id, f.id, sum(i.quantity), min(i.offer_name), min(u.imported_at),"
      " (SELECT json_group_array(json_object('name', c.name, 'sku', c.sku, 'pieces', c.pieces))"
      "   FROM warehouse_import_unlinked_offer_products c WHERE c.owner_id = ?1 AND c.offer_id = f.id),"
      " json_array(json_array(f.external_id, 1))"
      " FROM json_each(?2) j"
      " CROSS JOIN orders o ON o.id = j.value AND o.owner_id = ?1"
      " CROSS JOIN order_items i ON i.order_id = o.id"
      " CROSS JOIN offers f ON f.owner_id = o.owner_id AND f.account_id = o.account_id AND f.job_id IS NULL"
      "   AND f.external_id = i.offer_id"
      " CROSS JOIN warehouse_import_unlinked_offers u ON u.owner_id = o.owner_id AND u.offer_id = f.id"
      " WHERE NOT EXISTS (SELECT 1 FROM warehouse_product_offers l WHERE l.owner_id = o.owner_id AND l.offer_id = f.id)"
      " GROUP BY o.id, f.id",
      {owner, json_ids(deducted)}, Caching::Cached);
  if (!unlinked) return fail(labelled(unlinked.error(), "zapis zamówień bez produktów po imporcie"));
  auto remembered = conn.execute(
      "INSERT INTO warehouse_order_stock_applied (owner_id, account_id, external_id, state)"
      " SELECT o.owner_id, o.account_id, o.external_id, 'applied' FROM json_each(?2) j"
      " CROSS JOIN orders o ON o.id = j.value AND o.owner_id = ?1 WHERE o.external_id IS NOT NULL"
      " ON CONFLICT(owner_id, account_id, external_id) DO UPDATE SET state = excluded.state",
      {owner, ready_json}, Caching::Cached);
  if (!remembered) return fail(remembered.error());
  // The run's differences come from the ledger rows it has just written.
  const std::string deducted_json = json_ids(deducted);
  auto deltas = run_differences(conn, owner, deducted_json);
  if (!deltas) return fail(deltas.error());

  auto dequeued = conn.execute(
      "DELETE FROM warehouse_order_stock_pending WHERE owner_id = ?1 AND order_id IN (SELECT value FROM json_each(?2))",
      {owner, ready_json}, Caching::Cached);
  if (!dequeued) return fail(dequeued.error());

  if (*deltas != "[]") {
    auto event_id = query_one_row(
        conn, "INSERT INTO warehouse_events (owner_id, type, manual_stock) VALUES (?1, 'stockSync', 0) RETURNING id",
        {owner}, [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
    if (!event_id) return fail(event_id.error());
    auto changes = conn.execute(
        "INSERT INTO warehouse_event_products (owner_id, event_id, product_id, name, sku, stock_before, stock_after)"
        " SELECT ?1, ?2, p.id, p.name, p.sku, p.quantity, p.quantity + json_extract(d.value, '$[1]')"
        " FROM json_each(?3) d CROSS JOIN warehouse_products p ON p.id = json_extract(d.value, '$[0]') AND p.owner_id = ?1"
        " ORDER BY p.id",
        {owner, *event_id, *deltas}, Caching::Cached);
    if (!changes) return fail(changes.error());
    // The stock moves to the event's after value, each product found by its
    // key from the event's rows (never the owner's products walked per
    // change).
    auto stock = conn.execute(
        "UPDATE warehouse_products SET quantity = (SELECT e.stock_after FROM warehouse_event_products e"
        "   WHERE e.event_id = ?2 AND e.product_id = warehouse_products.id AND e.owner_id = ?1)"
        " WHERE owner_id = ?1 AND id IN (SELECT product_id FROM warehouse_event_products"
        "   WHERE event_id = ?2 AND owner_id = ?1)",
        {owner, *event_id}, Caching::Cached);
    if (!stock) return fail(stock.error());
    auto pushes = conn.execute(kQueueAfterOrders, {owner, *event_id, deducted_json}, Caching::Cached);
    if (!pushes) return fail(pushes.error());
    events.push_back(*event_id);
  }

  OrderStockCheckpoint next{last, fresh->lastSyncedAt};
  auto saved = conn.execute("UPDATE owner_settings SET value = ?3 WHERE owner_id = ?1 AND key = ?2",
                            {owner, kCheckpointKey, json::write_text(next)}, Caching::Cached);
  if (!saved) return fail(saved.error());
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return events;
}

}  // namespace vestrano::db::warehouse

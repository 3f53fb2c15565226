// Settling at a link: what orders took off products an import replaced
// moves onto the one product their offers link now, at the write that makes
// the link, where the order's state left those pieces out of step.
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"

#include <map>

#include "db/repository/warehouse/order_stock/order_stock_rules.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"
#include "db/repository/warehouse/warehouse_ledger_checks.hpp"
#include "db/repository/warehouse/warehouse_stock_events.hpp"

namespace vestrano::db::warehouse {

using order_stock::LedgerProduct;
using order_stock::read_ledger_product;

namespace {

// The lines kept as settled this time (not yet named by their event) that
// did not settle after all: those of `order`'s pieces of the `replaced`
// product, or every one.
Status forget_settled_lines(Connection& conn, std::int32_t owner, std::optional<std::int64_t> order,
                            std::optional<std::int64_t> replaced) {
  auto forgotten = conn.execute(
      "DELETE FROM warehouse_order_stock_settled_lines WHERE owner_id = ?1 AND event_id = 0"
      " AND (?2 IS NULL OR (order_id = ?2 AND product_id = ?3))",
      {owner, order, replaced}, Caching::Cached);
  if (!forgotten) return fail(forgotten.error());
  return {};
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
  // all its rows the seller did not mark nor was asked to set (such a line
  // is the seller's alone, and neither waits for nor holds back the
  // others): it settles
  // only where every such row is the program's to move, every offer it was
  // taken through links exactly one product and all of them the same one.
  // Otherwise it stays listed.
  auto groups = query_row_list(
      conn,
      "WITH g AS (SELECT DISTINCT r.order_id, r.product_id FROM json_each(?2) j"
      "   CROSS JOIN warehouse_order_stock_ledger_replaced r ON r.owner_id = ?1 AND r.offer_id = j.value"
      "   WHERE r.reason = 'single' AND r.by_hand = 0 AND r.asked = 0),"
      " kept AS MATERIALIZED (SELECT r.order_id, r.product_id, r.offer_id, r.quantity, r.held, r.reason, r.by_hand"
      "   FROM g CROSS JOIN warehouse_order_stock_ledger_replaced r ON r.owner_id = ?1 AND r.order_id = g.order_id"
      "   AND r.product_id = g.product_id WHERE r.by_hand = 0 AND r.asked = 0),"
      " links AS (SELECT k.order_id, k.product_id, k.offer_id, count(DISTINCT po.product_id) AS n,"
      "   min(po.product_id) AS target FROM kept k LEFT JOIN warehouse_product_offers po ON po.owner_id = ?1"
      "   AND po.offer_id = k.offer_id GROUP BY k.order_id, k.product_id, k.offer_id)"
      " SELECT k.order_id, k.product_id, min(x.target), sum(k.quantity), max(k.held), min(k.offer_id) FROM kept k"
      " JOIN links x ON x.order_id = k.order_id AND x.product_id = k.product_id AND x.offer_id = k.offer_id"
      " GROUP BY k.order_id, k.product_id"
      " HAVING min(k.reason = 'single') = 1 AND min(x.n) = 1 AND max(x.n) = 1"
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
    auto target = query_one_row(
        conn, "SELECT id, 0, name, sku, quantity FROM warehouse_products WHERE owner_id = ?1 AND id = ?2",
        {owner, g.target}, read_ledger_product, Caching::Cached);
    if (!target) return fail(target.error());
    const bool moves = g.held != *state;
    // The lines that move are kept with what the program moved of each
    // (its event named once it is written), so that a mark that comes
    // after is told.
    if (moves) {
      auto kept = conn.execute(
          "INSERT OR REPLACE INTO warehouse_order_stock_settled_lines"
          " (owner_id, order_id, offer_id, product_id, event_id, name, sku, pieces, given_back)"
          " SELECT owner_id, order_id, offer_id, product_id, 0, ?4, ?5, quantity, held"
          " FROM warehouse_order_stock_ledger_replaced WHERE owner_id = ?1 AND order_id = ?2 AND product_id = ?3"
          " AND by_hand = 0 AND asked = 0",
          {owner, g.order_id, g.replaced, target->name, target->sku}, Caching::Cached);
      if (!kept) return fail(kept.error());
    }
    auto settled = conn.execute(
        "DELETE FROM warehouse_order_stock_ledger_replaced WHERE owner_id = ?1 AND order_id = ?2 AND product_id = ?3"
        " AND by_hand = 0 AND asked = 0",
        {owner, g.order_id, g.replaced}, Caching::Cached);
    if (!settled) return fail(settled.error());
    // Out of step, what the order holds off stock moves to follow its
    // state; where the product's stock would leave the range of whole
    // numbers, the pieces are set aside as they stand and listed, and
    // nothing moves for them.
    std::optional<std::int64_t> after = target->stock;
    if (moves) {
      const auto seen = moved.find(g.target);
      const std::int64_t now = seen == moved.end() ? target->stock : seen->second.second;
      after = checked_sum(now, g.held ? g.pieces : -g.pieces);
      if (!after || !usable_pieces(g.pieces)) {
        auto aside = keep_unusable_pieces(conn, owner, g.order_id, g.target, g.offer, g.pieces, g.pieces, target->name,
                                          target->sku, g.held);
        if (!aside) return fail(aside.error());
        auto unsettled = forget_settled_lines(conn, owner, g.order_id, g.replaced);
        if (!unsettled) return fail(unsettled.error());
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
    if (!*joined) {
      auto unsettled = forget_settled_lines(conn, owner, g.order_id, g.replaced);
      if (!unsettled) return fail(unsettled.error());
    }
    if (!*joined || !moves) continue;
    auto [at, fresh] = moved.try_emplace(g.target, std::move(*target), *after);
    if (!fresh) at->second.second = *after;
  }
  std::erase_if(moved, [](const auto& m) { return m.second.first.stock == m.second.second; });
  if (moved.empty()) {
    auto unsettled = forget_settled_lines(conn, owner, std::nullopt, std::nullopt);
    if (!unsettled) return fail(unsettled.error());
    return std::optional<std::int64_t>();
  }
  auto event_id = query_one_row(
      conn, "INSERT INTO warehouse_events (owner_id, type, manual_stock) VALUES (?1, 'stockSync', 0) RETURNING id",
      {owner}, [](const Row& row) { return row.column_i64(0); });
  if (!event_id) return fail(event_id.error());
  auto named = conn.execute(
      "UPDATE warehouse_order_stock_settled_lines SET event_id = ?2 WHERE owner_id = ?1 AND event_id = 0",
      {owner, *event_id}, Caching::Cached);
  if (!named) return fail(named.error());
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

}  // namespace vestrano::db::warehouse

// The seller's marks: a listed line set by hand, whose pieces the program
// leaves alone from then on, and the seller's word on a line whose order
// undid what the seller was asked to do.
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"

#include <span>

#include "db/repository/warehouse/warehouse_common.hpp"

namespace vestrano::db::warehouse {

namespace {

using records::UnsettledKind;

// A line's key: exactly the line the seller pressed on (its order, offer
// and product); a replaced product's pieces taken through another offer are
// another line. ?5 is how its pieces stand as listed (off stock or not).
#define VESTRANO_LINE_KEY " WHERE owner_id = ?1 AND order_id = ?2 AND product_id = ?3 AND offer_id = ?4"
#define VESTRANO_ORDER_APPLIED \
  "(SELECT l.state = 'applied' FROM warehouse_order_stock_ledger l WHERE l.owner_id = ?1 AND l.order_id = ?2)"
// Out of step as listed: marked, the pieces are held as its order's state
// says, by the seller's hand. A row set aside moves nothing by itself;
// listed as its order's state asks (out of step, or its pieces not told and
// not yet marked), marked it leaves the list until its order's next change
// lists it again.
constexpr std::string_view kMarks[] = {
    "UPDATE warehouse_order_stock_ledger_replaced SET held = 1 - held, by_hand = 1, asked = 0" VESTRANO_LINE_KEY
    " AND held = ?5 AND held <> " VESTRANO_ORDER_APPLIED,
    "UPDATE warehouse_order_stock_ledger_unlinked SET held = 1 - held, by_hand = 1, asked = 0"
    " WHERE owner_id = ?1 AND order_id = ?2 AND ?3 = 0 AND offer_id = ?4 AND held = ?5 AND held <> "
    VESTRANO_ORDER_APPLIED,
    "UPDATE warehouse_order_stock_ledger_unusable SET held = 1 - ?5, by_hand = 1, asked = 0" VESTRANO_LINE_KEY
    " AND ?5 = (SELECT l.state <> 'applied' FROM warehouse_order_stock_ledger l WHERE l.owner_id = ?1"
    "   AND l.order_id = ?2) AND (held = ?5 OR (quantity = 0 AND by_hand = 0))",
};
// In step again and asked: the seller set the stock and set it back (the
// pieces are the seller's from then on, as a marked line's), or never set
// it (?6). Either way the stock stands as the row holds it.
constexpr std::string_view kAnswers[] = {
    "UPDATE warehouse_order_stock_ledger_replaced SET asked = 0, by_hand = CASE WHEN ?6 THEN by_hand ELSE 1 END"
    VESTRANO_LINE_KEY " AND asked = 1 AND held = ?5 AND held = " VESTRANO_ORDER_APPLIED,
    "UPDATE warehouse_order_stock_ledger_unlinked SET asked = 0, by_hand = CASE WHEN ?6 THEN by_hand ELSE 1 END"
    " WHERE owner_id = ?1 AND order_id = ?2 AND ?3 = 0 AND offer_id = ?4 AND asked = 1 AND held = ?5 AND held = "
    VESTRANO_ORDER_APPLIED,
    "UPDATE warehouse_order_stock_ledger_unusable SET asked = 0, by_hand = CASE WHEN ?6 THEN by_hand ELSE 1 END"
    VESTRANO_LINE_KEY " AND asked = 1 AND held = ?5 AND held = " VESTRANO_ORDER_APPLIED
    " AND NOT (quantity = 0 AND by_hand = 0)",
};
#undef VESTRANO_ORDER_APPLIED
#undef VESTRANO_LINE_KEY

}  // namespace

Result<records::UnsettledMarkAnswer> mark_unsettled_line(Connection& conn, std::int32_t owner,
                                                         const records::UnsettledLineMark& mark) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  // Only a line still listed the way the seller saw it is marked.
  const bool undone = mark.kind == UnsettledKind::UndoneByCancel || mark.kind == UnsettledKind::UndoneByRestore;
  const std::int64_t held =
      mark.kind == UnsettledKind::NotGivenBack || mark.kind == UnsettledKind::UndoneByRestore ? 1 : 0;
  const bool never_done = mark.neverDone.value;
  records::UnsettledMarkAnswer answer;
  // The seller's word that the stock was never set by hand answers only a
  // line whose order undid what was asked; a line out of step still asks.
  if (!undone && never_done) {
    auto committed = tx->commit();
    if (!committed) return fail(committed.error());
    return answer;
  }
  std::int64_t marked = 0;
  for (auto statement : undone ? std::span(kAnswers) : std::span(kMarks)) {
    Params params{owner, mark.orderId, mark.productId, mark.offerId, held};
    if (undone) params.emplace_back(never_done);
    auto changed = conn.execute(statement, params);
    if (!changed) return fail(labelled(changed.error(), "oznaczenie pozycji ustawionej ręcznie"));
    marked += *changed;
  }
  answer.marked = marked > 0;
  if (!answer.marked) {
    // A line the program settled first: what it moved, for the seller to
    // be told where they pressed.
    auto settled = query_optional_row(
        conn,
        "SELECT event_id, name, sku, pieces, given_back FROM warehouse_order_stock_settled_lines"
        " WHERE owner_id = ?1 AND order_id = ?2 AND offer_id = ?3 AND product_id = ?4",
        {owner, mark.orderId, mark.offerId, mark.productId},
        [](const Row& row) -> Result<records::SettledLine> {
          records::SettledLine line;
          auto event = row.column_i64(0);
          if (!event) return fail(event.error());
          line.eventId = *event;
          auto name = row.column_text(1);
          if (!name) return fail(name.error());
          line.name = std::move(*name);
          auto sku = row.column_text(2);
          if (!sku) return fail(sku.error());
          line.sku = std::move(*sku);
          auto pieces = row.column_i64(3);
          if (!pieces) return fail(pieces.error());
          line.pieces = *pieces;
          auto back = row.column_bool(4);
          if (!back) return fail(back.error());
          line.givenBack = *back;
          return line;
        });
    if (!settled) return fail(labelled(settled.error(), "oznaczenie pozycji ustawionej ręcznie"));
    if (*settled) answer.settled = std::move(**settled);
  }
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return answer;
}

}  // namespace vestrano::db::warehouse

// The seller's marks: a listed line set by hand, whose pieces the program
// leaves alone from then on.
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"

#include "db/repository/warehouse/warehouse_common.hpp"

namespace vestrano::db::warehouse {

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

}  // namespace vestrano::db::warehouse

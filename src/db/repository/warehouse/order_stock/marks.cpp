// The seller's marks: a listed line set by hand, whose pieces the program
// leaves alone from then on (the hand holds the line's pieces as listed),
// and the seller's word on a line whose order's change (a cancellation, its
// undo, an edit of its items) undid what the seller was asked to do.
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"

#include <algorithm>
#include <span>

#include "core/json/json.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"

namespace vestrano::db::warehouse {

namespace {

using records::UnsettledKind;

// A line a row lists as it stands: only the mark ends it (the seller's word
// that the stock was never set leaves it asking).
bool standing_line(UnsettledKind kind) {
  return kind == UnsettledKind::NotTaken || kind == UnsettledKind::NotGivenBack ||
         kind == UnsettledKind::EditedAfterMark;
}
// A line set by hand leaves its order's pieces off stock: the hand holds the
// line's pieces (the others give pieces back).
bool takes_off(UnsettledKind kind) {
  return kind == UnsettledKind::NotTaken || kind == UnsettledKind::UndoneByRestore ||
         kind == UnsettledKind::EditedByOrder || kind == UnsettledKind::EditedAfterMark;
}

// The lines the list shows now under a line's key (its order, offer and
// product), with their pieces: what each row lists, and why, is the view's
// alone.
constexpr std::string_view kListedLines =
    "SELECT kind, quantity FROM v_warehouse_order_stock_unsettled WHERE owner_id = ?1 AND order_id = ?2"
    " AND line_offer = ?3 AND line_product = ?4";
// The line's row: exactly the line the seller pressed on (its order, offer
// and product); a replaced product's pieces taken through another offer are
// another line.
#define VESTRANO_LINE_KEY " WHERE owner_id = ?1 AND order_id = ?2 AND product_id = ?4 AND offer_id = ?3"
#define VESTRANO_TOOK_NOTHING_KEY " WHERE owner_id = ?1 AND order_id = ?2 AND ?4 = 0 AND offer_id = ?3"
// Set by hand: the row stands as the seller's hand left it, the hand's from
// then on, and a later change of its order lists it again. ?5: the line
// leaves pieces off stock, ?6 of them (the line's pieces now); a line whose
// pieces cannot be told stands as its order's state says.
#define VESTRANO_SET_BY_HAND                                                                               \
  " SET held = CASE WHEN NOT ?5 THEN 0 WHEN quantity = 0 THEN 1 ELSE ?6 > 0 END, by_hand = 1, asked = 0," \
  " asked_pieces = NULL, quantity = CASE WHEN ?5 AND quantity > 0 AND ?6 > 0 THEN ?6 ELSE quantity END"
constexpr std::string_view kMarks[] = {
    "UPDATE warehouse_order_stock_ledger_replaced" VESTRANO_SET_BY_HAND VESTRANO_LINE_KEY,
    "UPDATE warehouse_order_stock_ledger_unlinked" VESTRANO_SET_BY_HAND VESTRANO_TOOK_NOTHING_KEY,
    "UPDATE warehouse_order_stock_ledger_unusable" VESTRANO_SET_BY_HAND VESTRANO_LINE_KEY,
};
// Never set: the stock stands where the row left it, asked for nothing.
constexpr std::string_view kNeverSet[] = {
    "UPDATE warehouse_order_stock_ledger_replaced SET asked = 0, asked_pieces = NULL" VESTRANO_LINE_KEY,
    "UPDATE warehouse_order_stock_ledger_unlinked SET asked = 0, asked_pieces = NULL" VESTRANO_TOOK_NOTHING_KEY,
    "UPDATE warehouse_order_stock_ledger_unusable SET asked = 0, asked_pieces = NULL" VESTRANO_LINE_KEY,
};
// A row still listed as it stands after that word asks for it afresh: ?5
// the pieces off stock its line asks for.
constexpr std::string_view kAskAgain[] = {
    "UPDATE warehouse_order_stock_ledger_replaced SET asked = 1, asked_pieces = ?5" VESTRANO_LINE_KEY,
    "UPDATE warehouse_order_stock_ledger_unlinked SET asked = 1, asked_pieces = ?5" VESTRANO_TOOK_NOTHING_KEY,
    "UPDATE warehouse_order_stock_ledger_unusable SET asked = 1, asked_pieces = ?5" VESTRANO_LINE_KEY,
};
#undef VESTRANO_SET_BY_HAND
#undef VESTRANO_TOOK_NOTHING_KEY
#undef VESTRANO_LINE_KEY

struct ListedLine {
  UnsettledKind kind = UnsettledKind::NotTaken;
  std::int64_t quantity = 0;
};

Result<std::vector<ListedLine>> listed_lines(Connection& conn, std::int32_t owner,
                                            const records::UnsettledLineMark& mark) {
  auto lines = query_row_list(
      conn, kListedLines, {owner, mark.orderId, mark.offerId, mark.productId},
      [](const Row& row) -> Result<ListedLine> {
        auto text = row.column_text(0);
        if (!text) return fail(text.error());
        auto kind = json::enum_from_text<UnsettledKind>(*text);
        if (!kind) return fail(AppError::fixed("nieznany rodzaj pozycji nierozliczonej"));
        auto pieces = row.column_i64(1);
        if (!pieces) return fail(pieces.error());
        return ListedLine{*kind, *pieces};
      },
      Caching::Cached);
  if (!lines) return fail(labelled(lines.error(), "oznaczenie pozycji ustawionej ręcznie"));
  return std::move(*lines);
}

Result<std::int64_t> run_on_line(Connection& conn, std::span<const std::string_view> statements, const Params& params) {
  std::int64_t changed = 0;
  for (auto statement : statements) {
    auto done = conn.execute(statement, params, Caching::Cached);
    if (!done) return fail(done.error());
    changed += *done;
  }
  return changed;
}

}  // namespace

Result<records::UnsettledMarkAnswer> mark_unsettled_line(Connection& conn, std::int32_t owner,
                                                         const records::UnsettledLineMark& mark) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  const bool never_done = mark.neverDone.value;
  records::UnsettledMarkAnswer answer;
  // The seller's word that the stock was never set by hand answers only a
  // line of what the seller was asked to do; a line as its row stands still
  // asks.
  if (never_done && standing_line(mark.kind)) {
    auto committed = tx->commit();
    if (!committed) return fail(committed.error());
    return answer;
  }
  // Only a line still listed the way the seller saw it is marked.
  auto lines = listed_lines(conn, owner, mark);
  if (!lines) return fail(lines.error());
  const auto seen = std::find_if(lines->begin(), lines->end(), [&](const ListedLine& line) {
    return line.kind == mark.kind && (!mark.quantity || *mark.quantity == line.quantity);
  });
  std::int64_t marked = 0;
  if (seen != lines->end()) {
    const Params key{owner, mark.orderId, mark.offerId, mark.productId};
    Params params = key;
    if (!never_done) {
      params.emplace_back(takes_off(mark.kind));
      params.emplace_back(seen->quantity);
    }
    auto changed = run_on_line(conn, never_done ? std::span(kNeverSet) : std::span(kMarks), params);
    if (!changed) return fail(labelled(changed.error(), "oznaczenie pozycji ustawionej ręcznie"));
    marked = *changed;
  }
  if (marked > 0 && never_done) {
    // Never set: what the line still says as its row stands is asked of the
    // seller's hand from now on.
    auto after = listed_lines(conn, owner, mark);
    if (!after) return fail(after.error());
    const auto standing =
        std::find_if(after->begin(), after->end(), [](const ListedLine& line) { return standing_line(line.kind); });
    if (standing != after->end()) {
      Params ask{owner, mark.orderId, mark.offerId, mark.productId,
                 standing->kind == UnsettledKind::NotGivenBack ? 0 : standing->quantity};
      auto asked = run_on_line(conn, kAskAgain, ask);
      if (!asked) return fail(labelled(asked.error(), "oznaczenie pozycji ustawionej ręcznie"));
    }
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

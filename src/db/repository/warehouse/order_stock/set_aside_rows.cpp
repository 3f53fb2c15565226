// The order stock ledger's checks of its own rows and the rows it sets aside.
#include "db/repository/warehouse/warehouse_ledger_checks.hpp"

namespace vestrano::db::warehouse {

namespace {

// A row set aside again under the same key (its pieces set aside before)
// adds its pieces where both can be told, else neither can; the seller's
// mark was of the pieces before, so the line is listed again; a line the
// seller was asked to act on stays asked, for what it was asked first. The
// offers the pieces went through add up as the pieces do; where one side
// cannot tell them, neither can the sum.
constexpr std::string_view kKeepUnusable =
    " ON CONFLICT (owner_id, order_id, product_id, offer_id) DO UPDATE SET"
    " quantity = CASE WHEN quantity > 0 AND excluded.quantity > 0 AND quantity + excluded.quantity <= ?8"
    "   THEN quantity + excluded.quantity ELSE 0 END,"
    " through = CASE WHEN quantity > 0 AND excluded.quantity > 0 AND quantity + excluded.quantity <= ?8"
    "   AND json_valid(through) AND json_valid(excluded.through) THEN (SELECT json_group_array(json(j.value))"
    "   FROM (SELECT value FROM json_each(through) UNION ALL SELECT value FROM json_each(excluded.through)) j) END,"
    " kept = excluded.kept, held = excluded.held, by_hand = 0, asked = max(asked, excluded.asked),"
    " asked_pieces = CASE WHEN asked = 1 THEN asked_pieces ELSE excluded.asked_pieces END";

// A count that is whole pieces a row can keep, as SQL over `column`.
#define VESTRANO_USABLE_PIECES(column) "(typeof(" column ") = 'integer' AND " column " BETWEEN 1 AND ?2)"
// A record of offers the program writes: a JSON array of at least one
// [offer id text, pieces per item] pair, the pieces whole and usable.
#define VESTRANO_THROUGH_TOLD(column)                                                                       \
  "(CASE WHEN json_valid(" column ") AND json_type(" column ") = 'array' AND json_array_length(" column    \
  ") > 0 THEN NOT EXISTS (SELECT 1 FROM json_each(" column ") j WHERE CASE WHEN j.type <> 'array' THEN 1"   \
  " WHEN json_array_length(j.value) <> 2 THEN 1 WHEN json_type(j.value, '$[0]') IS NOT 'text' THEN 1"      \
  " WHEN json_type(j.value, '$[1]') IS NOT 'integer' THEN 1 ELSE json_extract(j.value, '$[1]') NOT BETWEEN" \
  " 1 AND ?2 END) ELSE 0 END)"

}  // namespace

std::optional<std::int64_t> checked_sum(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

bool usable_pieces(std::int64_t pieces) { return pieces >= 1 && pieces <= kLedgerPiecesMax; }

Status set_aside_ledger_row(Connection& conn, std::int32_t owner, std::int64_t order, LedgerRowKind kind,
                            std::int64_t product, std::int64_t offer, std::int64_t listed, std::int64_t kept,
                            bool held) {
  const std::int64_t shown = usable_pieces(listed) ? listed : 0;
  std::string_view copy, remove;
  switch (kind) {
    case LedgerRowKind::Product:
      copy = "INSERT INTO warehouse_order_stock_ledger_unusable"
             " (owner_id, order_id, product_id, offer_id, quantity, kept, name, sku, held, through)"
             " SELECT owner_id, order_id, product_id, 0, ?5, ?6, name, sku, ?7, through"
             " FROM warehouse_order_stock_ledger_products WHERE owner_id = ?1 AND order_id = ?2 AND product_id = ?3";
      remove = "DELETE FROM warehouse_order_stock_ledger_products WHERE owner_id = ?1 AND order_id = ?2"
               " AND product_id = ?3";
      break;
    case LedgerRowKind::Replaced:
      copy = "INSERT INTO warehouse_order_stock_ledger_unusable"
             " (owner_id, order_id, product_id, offer_id, quantity, kept, name, sku, held, asked, asked_pieces, through)"
             " SELECT owner_id, order_id, product_id, offer_id, ?5, ?6, name, sku, ?7, asked, asked_pieces, through"
             " FROM warehouse_order_stock_ledger_replaced WHERE owner_id = ?1 AND order_id = ?2 AND product_id = ?3"
             " AND offer_id = ?4";
      remove = "DELETE FROM warehouse_order_stock_ledger_replaced WHERE owner_id = ?1 AND order_id = ?2"
               " AND product_id = ?3 AND offer_id = ?4";
      break;
    case LedgerRowKind::TookNothing:
      copy = "INSERT INTO warehouse_order_stock_ledger_unusable"
             " (owner_id, order_id, product_id, offer_id, quantity, kept, name, sku, held, asked, asked_pieces, through)"
             " SELECT owner_id, order_id, 0, offer_id, ?5, ?6, name, '', ?7, asked, asked_pieces, through"
             " FROM warehouse_order_stock_ledger_unlinked WHERE owner_id = ?1 AND order_id = ?2 AND offer_id = ?4";
      remove = "DELETE FROM warehouse_order_stock_ledger_unlinked WHERE owner_id = ?1 AND order_id = ?2"
               " AND offer_id = ?3";
      break;
  }
  auto copied = conn.execute(std::string(copy) + std::string(kKeepUnusable),
                             {owner, order, product, offer, shown, kept, held ? 1 : 0, kLedgerPiecesMax},
                             Caching::Cached);
  if (!copied) return fail(copied.error());
  auto removed = kind == LedgerRowKind::Replaced
                     ? conn.execute(remove, {owner, order, product, offer}, Caching::Cached)
                     : conn.execute(remove, {owner, order, kind == LedgerRowKind::Product ? product : offer},
                                    Caching::Cached);
  if (!removed) return fail(removed.error());
  return {};
}

Status keep_unusable_pieces(Connection& conn, std::int32_t owner, std::int64_t order, std::int64_t product,
                            std::int64_t offer, std::int64_t listed, std::int64_t kept, std::string_view name,
                            std::string_view sku, bool held) {
  auto kept_row = conn.execute(
      std::string("INSERT INTO warehouse_order_stock_ledger_unusable"
                  " (owner_id, order_id, product_id, offer_id, quantity, kept, name, sku, held)"
                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?9, ?10)") +
          std::string(kKeepUnusable),
      {owner, order, product, offer, usable_pieces(listed) ? listed : 0, kept, name, kLedgerPiecesMax, sku,
       held ? 1 : 0},
      Caching::Cached);
  if (!kept_row) return fail(kept_row.error());
  return {};
}

Result<bool> add_ledger_pieces(Connection& conn, std::int32_t owner, std::int64_t order, std::int64_t product,
                               std::int64_t offer, std::int64_t pieces, std::string_view name, std::string_view sku,
                               bool held, bool row_held) {
  auto existing = query_optional_row(
      conn,
      "SELECT quantity FROM warehouse_order_stock_ledger_products WHERE owner_id = ?1 AND order_id = ?2"
      " AND product_id = ?3",
      {owner, order, product}, [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
  if (!existing) return fail(existing.error());
  std::optional<std::int64_t> sum = pieces;
  if (*existing) sum = checked_sum(**existing, pieces);
  if (!usable_pieces(pieces) || !sum || !usable_pieces(*sum)) {
    if (*existing && row_held != held) {
      // Standing apart they are not one count: each is listed as it is.
      auto aside = set_aside_ledger_row(conn, owner, order, LedgerRowKind::Product, product, 0, **existing,
                                        **existing, row_held);
      if (!aside) return fail(aside.error());
      auto kept = keep_unusable_pieces(conn, owner, order, product, offer, pieces, pieces, name, sku, held);
      if (!kept) return fail(kept.error());
      return false;
    }
    if (*existing) {
      auto aside = set_aside_ledger_row(conn, owner, order, LedgerRowKind::Product, product, 0, 0, **existing, held);
      if (!aside) return fail(aside.error());
    }
    auto aside = keep_unusable_pieces(conn, owner, order, product, 0, 0, pieces, name, sku, held);
    if (!aside) return fail(aside.error());
    return false;
  }
  // The pieces come from another product's row: which offers took them off
  // this one cannot be told, so the row no longer follows its order's items.
  auto written = conn.execute(
      "INSERT INTO warehouse_order_stock_ledger_products (owner_id, order_id, product_id, quantity, name, sku,"
      " through_set) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)"
      " ON CONFLICT (owner_id, order_id, product_id) DO UPDATE SET quantity = excluded.quantity, through = NULL",
      {owner, order, product, *sum, name, sku}, Caching::Cached);
  if (!written) return fail(written.error());
  return true;
}

Result<std::int64_t> set_aside_unusable_ledger_rows(Connection& conn, std::int32_t owner) {
  // A record of the offers a row's pieces went through that is not a list
  // of [offer id, whole pieces per item] pairs tells nothing: the row stands
  // at its own pieces, as one kept before the record was.
  for (std::string_view table : {"warehouse_order_stock_ledger_products", "warehouse_order_stock_ledger_unlinked",
                                 "warehouse_order_stock_ledger_replaced", "warehouse_order_stock_ledger_unusable"}) {
    auto cleared = conn.execute(
        std::string("UPDATE ") + std::string(table) +
            " SET through = NULL WHERE owner_id = ?1 AND through IS NOT NULL AND NOT " VESTRANO_THROUGH_TOLD("through"),
        {owner, kLedgerPiecesMax});
    if (!cleared) return fail(cleared.error());
  }
  // Each table's rows of counts that cannot be pieces, kept as they were,
  // listed with no pieces (the count cannot be told) from now on; then
  // removed. A row of no order the ledger knows has no line to be listed
  // on and nothing to settle: it is only removed.
  struct Table {
    std::string_view copy;
    std::string_view remove;
  };
  constexpr Table kTables[] = {
      {"INSERT INTO warehouse_order_stock_ledger_unusable"
       " (owner_id, order_id, product_id, offer_id, quantity, kept, name, sku, held)"
       " SELECT lp.owner_id, lp.order_id, lp.product_id, 0, 0, lp.quantity, lp.name, lp.sku, l.state = 'applied'"
       " FROM warehouse_order_stock_ledger_products lp JOIN warehouse_order_stock_ledger l"
       "   ON l.owner_id = lp.owner_id AND l.order_id = lp.order_id"
       " WHERE lp.owner_id = ?1 AND NOT " VESTRANO_USABLE_PIECES("lp.quantity"),
       "DELETE FROM warehouse_order_stock_ledger_products WHERE owner_id = ?1 AND NOT "
       VESTRANO_USABLE_PIECES("quantity")},
      {"INSERT INTO warehouse_order_stock_ledger_unusable"
       " (owner_id, order_id, product_id, offer_id, quantity, kept, name, sku, held)"
       " SELECT h.owner_id, h.order_id, h.product_id, h.offer_id, 0, h.quantity, h.name, h.sku, h.held = 1"
       " FROM warehouse_order_stock_ledger_replaced h JOIN warehouse_order_stock_ledger l"
       "   ON l.owner_id = h.owner_id AND l.order_id = h.order_id WHERE h.owner_id = ?1 AND NOT "
       VESTRANO_USABLE_PIECES("h.quantity"),
       "DELETE FROM warehouse_order_stock_ledger_replaced WHERE owner_id = ?1 AND NOT "
       VESTRANO_USABLE_PIECES("quantity")},
      {"INSERT INTO warehouse_order_stock_ledger_unusable"
       " (owner_id, order_id, product_id, offer_id, quantity, kept, name, sku, held)"
       " SELECT u.owner_id, u.order_id, 0, u.offer_id, 0, u.quantity, u.name, '', 0"
       " FROM warehouse_order_stock_ledger_unlinked u JOIN warehouse_order_stock_ledger l"
       "   ON l.owner_id = u.owner_id AND l.order_id = u.order_id WHERE u.owner_id = ?1 AND NOT "
       VESTRANO_USABLE_PIECES("u.quantity"),
       "DELETE FROM warehouse_order_stock_ledger_unlinked WHERE owner_id = ?1 AND NOT "
       VESTRANO_USABLE_PIECES("quantity")},
  };
  std::int64_t set_aside = 0;
  for (const auto& table : kTables) {
    // A key seen twice (a row set aside earlier under it) keeps no pieces.
    auto copied = conn.execute(std::string(table.copy) +
                                   " ON CONFLICT (owner_id, order_id, product_id, offer_id) DO UPDATE SET quantity = 0,"
                                   " kept = excluded.kept, held = excluded.held, by_hand = 0",
                               {owner, kLedgerPiecesMax});
    if (!copied) return fail(copied.error());
    auto removed = conn.execute(table.remove, {owner, kLedgerPiecesMax});
    if (!removed) return fail(removed.error());
    set_aside += *removed;
  }
  return set_aside;
}

#undef VESTRANO_THROUGH_TOLD
#undef VESTRANO_USABLE_PIECES

}  // namespace vestrano::db::warehouse

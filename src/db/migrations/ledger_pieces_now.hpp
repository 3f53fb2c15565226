#pragma once
// The pieces an order takes now through the offers a ledger line's pieces
// went through, as SQL over the line's row `t` (its `through`: a JSON list
// of [the order items' offer id on the marketplace, pieces per item]): each
// pair's pieces per item times the quantities of the order's items through
// that offer. NULL where the line keeps no such list, or where the sum is
// not whole pieces of 0 to the most one ledger row keeps (2,147,483,647,
// kLedgerPiecesMax). The ledger keeps it on each line (`pieces_now`) by
// triggers, and the derived-state list recounts it with this same text.
#define VESTRANO_LEDGER_PIECES_NOW(t)                                                                        \
  "(CASE WHEN json_valid(" t ".through) THEN (SELECT CASE WHEN w.pieces BETWEEN 0 AND 2147483647"            \
  " AND w.pieces = CAST(w.pieces AS INTEGER) THEN CAST(w.pieces AS INTEGER) END FROM (SELECT"                \
  " total(json_extract(j.value, '$[1]') * (SELECT total(i.quantity) FROM order_items i"                      \
  " WHERE i.order_id = " t ".order_id AND i.offer_id = json_extract(j.value, '$[0]'))) AS pieces"           \
  " FROM json_each(" t ".through) j) w) END)"

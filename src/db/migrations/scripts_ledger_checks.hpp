#pragma once
// The order stock ledger's way to its changed orders, and the rows it sets
// aside because their pieces cannot be used.
#include <string_view>

#include "db/migrations/ledger_pieces_now.hpp"

namespace vestrano::db::scripts {

// Whether a ledger row's order is cancelled, kept on the row (from the
// order's status, by key), so that the rows out of step with their orders
// (applied and cancelled, or reversed and not cancelled) are two ranges of
// one index: a run and its due check read those rows alone, never every
// order of the seller's years.
inline constexpr std::string_view k550_warehouse_order_stock_out_of_step = R"sql(
ALTER TABLE warehouse_order_stock_ledger ADD COLUMN order_cancelled INTEGER NOT NULL DEFAULT 0
  CHECK (order_cancelled IN (0, 1));
UPDATE warehouse_order_stock_ledger SET order_cancelled = 1 WHERE EXISTS (SELECT 1 FROM orders o
  WHERE o.id = warehouse_order_stock_ledger.order_id AND o.owner_id = warehouse_order_stock_ledger.owner_id
    AND o.status = 'cancelled');
CREATE INDEX warehouse_order_stock_ledger_out_of_step_idx
  ON warehouse_order_stock_ledger (owner_id, order_cancelled, state, order_id);
CREATE TRIGGER warehouse_order_stock_ledger_cancelled_ai AFTER INSERT ON warehouse_order_stock_ledger BEGIN
  UPDATE warehouse_order_stock_ledger SET order_cancelled = coalesce((SELECT o.status = 'cancelled' FROM orders o
    WHERE o.id = new.order_id AND o.owner_id = new.owner_id), 0)
  WHERE owner_id = new.owner_id AND order_id = new.order_id;
END;
CREATE TRIGGER warehouse_order_stock_ledger_cancelled_au AFTER UPDATE OF id, owner_id, status ON orders
WHEN (old.status = 'cancelled') IS NOT (new.status = 'cancelled') OR old.id IS NOT new.id
  OR old.owner_id IS NOT new.owner_id BEGIN
  UPDATE warehouse_order_stock_ledger SET order_cancelled = (new.status = 'cancelled')
  WHERE owner_id = new.owner_id AND order_id = new.id;
END;
)sql";

// The unsettled lines of what imports left (the orders that took nothing
// through an unlinked offer, the pieces kept of replaced products), as the
// view of those lines begins; each form of the view ends with the lines
// the ledger set aside.
#define VESTRANO_UNSETTLED_IMPORT_LINES \
  "SELECT u.owner_id, u.order_id, u.offer_id, u.name, u.quantity,\n" \
  "  CASE WHEN u.held = 1 THEN 'notGivenBack' ELSE 'notTaken' END AS kind,\n" \
  "  CASE WHEN u.by_hand = 1 THEN 'marked' ELSE 'unlinked' END AS reason, u.imported_at,\n" \
  "  'hand' AS way, u.offer_id AS line_offer, 0 AS line_product,\n" \
  "  (SELECT json_group_array(json_object('name', json_extract(c.value, '$.name'), 'sku', json_extract(c.value, '$.sku'),\n" \
  "     'pieces', json_extract(c.value, '$.pieces') * u.quantity)) FROM json_each(u.products) c) AS products\n" \
  "FROM warehouse_order_stock_ledger_unlinked u\n" \
  "JOIN warehouse_order_stock_ledger l ON l.owner_id = u.owner_id AND l.order_id = u.order_id\n" \
  "WHERE u.held <> (l.state = 'applied')\n" \
  "UNION ALL\n" \
  "SELECT h.owner_id, h.order_id, CASE WHEN h.offer_id = 0 THEN -h.product_id ELSE h.offer_id END,\n" \
  "  coalesce((SELECT min(i.offer_name) FROM offers f JOIN order_items i ON i.order_id = h.order_id\n" \
  "    AND i.offer_id = f.external_id WHERE f.id = h.offer_id AND f.owner_id = h.owner_id), h.name),\n" \
  "  h.quantity, CASE WHEN h.held = 1 THEN 'notGivenBack' ELSE 'notTaken' END,\n" \
  "  CASE WHEN h.by_hand = 1 THEN 'marked' WHEN h.reason <> 'single' THEN h.reason\n" \
  "    WHEN NOT EXISTS (SELECT 1 FROM warehouse_product_offers po WHERE po.owner_id = h.owner_id\n" \
  "      AND po.offer_id = h.offer_id) THEN 'unlinked'\n" \
  "    WHEN (SELECT count(DISTINCT po.product_id) FROM warehouse_product_offers po WHERE po.owner_id = h.owner_id\n" \
  "      AND po.offer_id = h.offer_id) > 1 THEN 'several'\n" \
  "    ELSE 'split' END,\n" \
  "  h.imported_at,\n" \
  "  CASE WHEN h.by_hand = 0 AND h.reason = 'single' AND NOT EXISTS (SELECT 1 FROM warehouse_order_stock_ledger_replaced s\n" \
  "      WHERE s.owner_id = h.owner_id AND s.order_id = h.order_id AND s.product_id = h.product_id\n" \
  "      AND (s.reason <> 'single' OR s.by_hand = 1)) THEN 'program' ELSE 'hand' END,\n" \
  "  h.offer_id, h.product_id,\n" \
  "  CASE WHEN h.reason = 'offerUnits' THEN '[]'\n" \
  "    ELSE json_array(json_object('name', h.name, 'sku', h.sku, 'pieces', h.quantity)) END\n" \
  "FROM warehouse_order_stock_ledger_replaced h\n" \
  "JOIN warehouse_order_stock_ledger l ON l.owner_id = h.owner_id AND l.order_id = h.order_id\n" \
  "WHERE h.held <> (l.state = 'applied')\n"

// The ledger's rows whose pieces cannot be used: a count no order can take
// (none, fewer than one, beyond the most one ledger row holds, not a whole
// number: a restored row), or one whose stock, taken or given back, would
// leave the range of whole numbers. They move no stock; each is listed as
// one of the orders' unsettled lines (reason 'range') while out of step
// with its ledger row, as the rows an import left are: `held` says whether
// its pieces were off stock when it was set aside. `product_id` and
// `offer_id` are those of the row it was (a product row: offer 0; a row of
// what an order took nothing for: product 0); `quantity` the pieces as
// listed (0 where the count cannot be told), `kept` the count as it was kept.
inline constexpr std::string_view k551_warehouse_order_stock_ledger_unusable = R"sql(
CREATE TABLE warehouse_order_stock_ledger_unusable (
  owner_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  offer_id INTEGER NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity >= 0),
  kept ANY,
  name TEXT NOT NULL,
  sku TEXT NOT NULL,
  held INTEGER NOT NULL CHECK (held IN (0, 1)),
  PRIMARY KEY (owner_id, order_id, product_id, offer_id),
  FOREIGN KEY (owner_id, order_id) REFERENCES warehouse_order_stock_ledger (owner_id, order_id)
    ON DELETE CASCADE
) STRICT, WITHOUT ROWID;
DROP VIEW v_warehouse_order_stock_unsettled;
CREATE VIEW v_warehouse_order_stock_unsettled AS
)sql" VESTRANO_UNSETTLED_IMPORT_LINES R"sql(UNION ALL
SELECT x.owner_id, x.order_id, CASE WHEN x.offer_id = 0 THEN -x.product_id ELSE x.offer_id END, x.name,
  x.quantity, CASE WHEN x.held = 1 THEN 'notGivenBack' ELSE 'notTaken' END, 'range', '',
  'hand', x.offer_id, x.product_id, json_array(json_object('name', x.name, 'sku', x.sku, 'pieces', x.quantity))
FROM warehouse_order_stock_ledger_unusable x
JOIN warehouse_order_stock_ledger l ON l.owner_id = x.owner_id AND l.order_id = x.order_id
WHERE x.held <> (l.state = 'applied');
)sql";

// The pending orders a ledger run looks at again: each when it arrives and
// whenever what its readiness rests on changes (its status, account or
// marketplace id, its items, an offer its items name, the memory of an
// earlier copy of it applied), each found by its key. An order that waits
// (cancelled before it was taken, or sold through an offer the program
// does not know) is read again only after such a change, so a run's cost
// does not grow with the orders that wait for good. Kept from the base rows
// (a restore looks at every pending order again); the index of the items
// by their offer finds an offer's orders when it arrives.
#define VESTRANO_RECHECK_ORDER(id)                                                                        \
  "  INSERT OR IGNORE INTO warehouse_order_stock_recheck (owner_id, order_id) SELECT q.owner_id, q.order_id" \
  " FROM orders o JOIN warehouse_order_stock_pending q ON q.owner_id = o.owner_id AND q.order_id = o.id"     \
  " WHERE o.id = " id ";\n"
#define VESTRANO_RECHECK_OFFER                                                                            \
  "  INSERT OR IGNORE INTO warehouse_order_stock_recheck (owner_id, order_id) SELECT q.owner_id, q.order_id" \
  " FROM order_items i JOIN orders o ON o.id = i.order_id"                                                   \
  " JOIN warehouse_order_stock_pending q ON q.owner_id = o.owner_id AND q.order_id = o.id"                   \
  " WHERE i.offer_id = new.external_id AND o.owner_id = new.owner_id AND o.account_id = new.account_id;\n"
inline constexpr std::string_view k552_warehouse_order_stock_recheck =
    "CREATE TABLE warehouse_order_stock_recheck (\n"
    "  owner_id INTEGER NOT NULL,\n"
    "  order_id INTEGER NOT NULL,\n"
    "  PRIMARY KEY (owner_id, order_id)\n"
    ") STRICT, WITHOUT ROWID;\n"
    "INSERT INTO warehouse_order_stock_recheck (owner_id, order_id)"
    " SELECT owner_id, order_id FROM warehouse_order_stock_pending;\n"
    "CREATE INDEX order_items_offer_idx ON order_items (offer_id);\n"
    "CREATE TRIGGER warehouse_order_stock_recheck_pending_ai AFTER INSERT ON warehouse_order_stock_pending BEGIN\n"
    "  INSERT OR IGNORE INTO warehouse_order_stock_recheck (owner_id, order_id) VALUES (new.owner_id, new.order_id);\n"
    "END;\n"
    "CREATE TRIGGER warehouse_order_stock_recheck_pending_ad AFTER DELETE ON warehouse_order_stock_pending BEGIN\n"
    "  DELETE FROM warehouse_order_stock_recheck WHERE owner_id = old.owner_id AND order_id = old.order_id;\n"
    "END;\n"
    "CREATE TRIGGER warehouse_order_stock_recheck_orders_au AFTER UPDATE OF id, owner_id, status, account_id,"
    " external_id ON orders\n"
    "WHEN old.status IS NOT new.status OR old.account_id IS NOT new.account_id OR old.external_id IS NOT"
    " new.external_id OR old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id BEGIN\n"
    VESTRANO_RECHECK_ORDER("new.id")
    "END;\n"
    "CREATE TRIGGER warehouse_order_stock_recheck_items_ai AFTER INSERT ON order_items BEGIN\n"
    VESTRANO_RECHECK_ORDER("new.order_id")
    "END;\n"
    "CREATE TRIGGER warehouse_order_stock_recheck_items_ad AFTER DELETE ON order_items BEGIN\n"
    VESTRANO_RECHECK_ORDER("old.order_id")
    "END;\n"
    "CREATE TRIGGER warehouse_order_stock_recheck_items_au AFTER UPDATE OF order_id, offer_id ON order_items\n"
    "WHEN old.order_id IS NOT new.order_id OR old.offer_id IS NOT new.offer_id BEGIN\n"
    VESTRANO_RECHECK_ORDER("old.order_id")
    VESTRANO_RECHECK_ORDER("new.order_id")
    "END;\n"
    "CREATE TRIGGER warehouse_order_stock_recheck_offers_ai AFTER INSERT ON offers WHEN new.job_id IS NULL BEGIN\n"
    VESTRANO_RECHECK_OFFER
    "END;\n"
    "CREATE TRIGGER warehouse_order_stock_recheck_offers_au AFTER UPDATE OF owner_id, account_id, external_id, job_id"
    " ON offers\n"
    "WHEN new.job_id IS NULL AND (old.job_id IS NOT NULL OR old.owner_id IS NOT new.owner_id"
    " OR old.account_id IS NOT new.account_id OR old.external_id IS NOT new.external_id) BEGIN\n"
    VESTRANO_RECHECK_OFFER
    "END;\n"
    "CREATE TRIGGER warehouse_order_stock_recheck_applied_ai AFTER INSERT ON warehouse_order_stock_applied BEGIN\n"
    "  INSERT OR IGNORE INTO warehouse_order_stock_recheck (owner_id, order_id) SELECT q.owner_id, q.order_id"
    " FROM orders o JOIN warehouse_order_stock_pending q ON q.owner_id = o.owner_id AND q.order_id = o.id"
    " WHERE o.owner_id = new.owner_id AND o.account_id = new.account_id AND o.external_id = new.external_id;\n"
    "END;\n"
    "CREATE TRIGGER warehouse_order_stock_recheck_applied_au AFTER UPDATE OF owner_id, account_id, external_id, state"
    " ON warehouse_order_stock_applied WHEN old.state IS NOT new.state OR old.owner_id IS NOT new.owner_id"
    " OR old.account_id IS NOT new.account_id OR old.external_id IS NOT new.external_id BEGIN\n"
    "  INSERT OR IGNORE INTO warehouse_order_stock_recheck (owner_id, order_id) SELECT q.owner_id, q.order_id"
    " FROM orders o JOIN warehouse_order_stock_pending q ON q.owner_id = o.owner_id AND q.order_id = o.id"
    " WHERE o.owner_id = new.owner_id AND o.account_id = new.account_id AND o.external_id = new.external_id;\n"
    "END;\n";
#undef VESTRANO_RECHECK_ORDER
#undef VESTRANO_RECHECK_OFFER

// A line the ledger set aside moves nothing by itself. Its pieces told, it
// is listed while its order's change would move them (out of step with
// `held`), as before. Its pieces not told (`quantity` 0: a count no order
// can take, as a restored row may hold, or a sum beyond what a row keeps)
// nobody can tell whether the stock is right: it is listed from the moment
// it was set aside (a restored one from the restore on), whatever its
// order does, until the seller marks it as set by hand (`by_hand`). A
// marked line is listed again, reason 'marked', whenever its order's change
// would move its pieces (`held`: how the seller left them). A row of
// untold pieces that stood in step before this form was unlisted, as a
// marked line is: it keeps that standing, as marked.
inline constexpr std::string_view k592_warehouse_order_stock_unusable_marks =
    "ALTER TABLE warehouse_order_stock_ledger_unusable ADD COLUMN by_hand INTEGER NOT NULL DEFAULT 0"
    " CHECK (by_hand IN (0, 1));\n"
    "UPDATE warehouse_order_stock_ledger_unusable SET by_hand = 1 WHERE quantity = 0 AND held = (SELECT"
    " l.state = 'applied' FROM warehouse_order_stock_ledger l"
    " WHERE l.owner_id = warehouse_order_stock_ledger_unusable.owner_id"
    " AND l.order_id = warehouse_order_stock_ledger_unusable.order_id);\n"
    "DROP VIEW v_warehouse_order_stock_unsettled;\n"
    "CREATE VIEW v_warehouse_order_stock_unsettled AS\n" VESTRANO_UNSETTLED_IMPORT_LINES
    "UNION ALL\n"
    "SELECT x.owner_id, x.order_id, CASE WHEN x.offer_id = 0 THEN -x.product_id ELSE x.offer_id END, x.name,\n"
    "  x.quantity, CASE WHEN l.state = 'applied' THEN 'notTaken' ELSE 'notGivenBack' END,\n"
    "  CASE WHEN x.by_hand = 1 THEN 'marked' ELSE 'range' END, '',\n"
    "  'hand', x.offer_id, x.product_id, json_array(json_object('name', x.name, 'sku', x.sku, 'pieces', x.quantity))\n"
    "FROM warehouse_order_stock_ledger_unusable x\n"
    "JOIN warehouse_order_stock_ledger l ON l.owner_id = x.owner_id AND l.order_id = x.order_id\n"
    "WHERE x.held <> (l.state = 'applied') OR (x.quantity = 0 AND x.by_hand = 0);\n";
#undef VESTRANO_UNSETTLED_IMPORT_LINES

// The seller's word on a line the program asked for by hand. A line listed
// for the seller's hand (`asked`) stays listed until the seller answers on
// it: marked as set, or, once a later change of its order undid what the
// seller was asked to do (the line stands in step again), set back by hand
// or never done at all. A line the program settles at a link is never asked
// for. Marked lines are the seller's alone: they neither wait for nor hold
// back the settling of the other lines of their product. The pieces an
// order took are kept with the shape of the offers they were taken through
// (`through_set`: an offer that linked several products; none where they
// were taken before this was kept), so that a later import names the shape
// they were taken in, not the one of its own moment. A line the program
// settled at a link is kept with what it moved (`..._settled`), so that a
// mark that comes after it is told what the program did.
#define VESTRANO_REPLACED_BY_PROGRAM(h)                                                                   \
  "(" h ".by_hand = 0 AND " h ".reason = 'single' AND NOT EXISTS (SELECT 1 FROM"                         \
  " warehouse_order_stock_ledger_replaced s WHERE s.owner_id = " h ".owner_id AND s.order_id = " h ".order_id" \
  " AND s.product_id = " h ".product_id AND s.by_hand = 0 AND s.reason <> 'single'))"

// Whether a row of `table` (its columns by `t`) is listed for the seller's
// hand now, `applied` being whether its order's pieces are off stock.
#define VESTRANO_LISTED_FOR_HAND_UNLINKED(t, applied) "(" t ".held <> (" applied "))"
#define VESTRANO_LISTED_FOR_HAND_REPLACED(t, applied) \
  "(" t ".held <> (" applied ") AND NOT " VESTRANO_REPLACED_BY_PROGRAM(t) ")"
#define VESTRANO_LISTED_FOR_HAND_UNUSABLE(t, applied) \
  "(" t ".held <> (" applied ") OR (" t ".quantity = 0 AND " t ".by_hand = 0))"
#define VESTRANO_ORDER_APPLIED(t) \
  "coalesce((SELECT l.state = 'applied' FROM warehouse_order_stock_ledger l WHERE l.owner_id = " t \
  ".owner_id AND l.order_id = " t ".order_id), " t ".held)"
// A row's kind as listed: out of step, the pieces to take off or to give
// back; asked and in step again, what a later change of its order undid of
// the seller's hand: the cancellation (pieces the hand took off, to put
// back) or its undo (pieces the hand gave back, to take off again).
#define VESTRANO_LINE_KIND(t, applied)                                                      \
  "CASE WHEN " t ".held <> (" applied ") THEN (CASE WHEN " t ".held = 1 THEN 'notGivenBack'" \
  " ELSE 'notTaken' END) WHEN " applied " THEN 'undoneByRestore' ELSE 'undoneByCancel' END"
// A row that comes, or changes, listed for the seller's hand is asked for;
// `key` finds the row (`new`) again, and `read` names the columns `listed`
// and `key` read, which a change of the row must be watched for. The
// seller's own word, which clears `asked`, is no change that asks again.
#define VESTRANO_ASKED_TRIGGERS(table, listed, key, read)                                                   \
  "CREATE TRIGGER " table "_asked_ai AFTER INSERT ON " table " WHEN new.asked = 0 AND "                    \
  listed("new", VESTRANO_ORDER_APPLIED("new")) " BEGIN\n"                                                   \
  "  UPDATE " table " SET asked = 1 WHERE owner_id = new.owner_id AND order_id = new.order_id" key ";\n"   \
  "END;\n"                                                                                                  \
  "CREATE TRIGGER " table "_asked_au AFTER UPDATE OF held, by_hand, quantity, asked, owner_id, order_id, "  \
  read " ON " table " WHEN new.asked = 0 AND old.asked IS new.asked AND "                                   \
  listed("new", VESTRANO_ORDER_APPLIED("new")) " BEGIN\n"                                                   \
  "  UPDATE " table " SET asked = 1 WHERE owner_id = new.owner_id AND order_id = new.order_id" key ";\n"   \
  "END;\n"
#define VESTRANO_BY_OFFER " AND offer_id = new.offer_id"
#define VESTRANO_BY_PRODUCT_AND_OFFER " AND product_id = new.product_id AND offer_id = new.offer_id"
inline constexpr std::string_view k600_warehouse_order_stock_hand_asks =
    "ALTER TABLE warehouse_order_stock_ledger_unlinked ADD COLUMN asked INTEGER NOT NULL DEFAULT 0"
    " CHECK (asked IN (0, 1));\n"
    "ALTER TABLE warehouse_order_stock_ledger_replaced ADD COLUMN asked INTEGER NOT NULL DEFAULT 0"
    " CHECK (asked IN (0, 1));\n"
    "ALTER TABLE warehouse_order_stock_ledger_unusable ADD COLUMN asked INTEGER NOT NULL DEFAULT 0"
    " CHECK (asked IN (0, 1));\n"
    "ALTER TABLE warehouse_order_stock_ledger_products ADD COLUMN through_set INTEGER"
    " CHECK (through_set IN (0, 1));\n"
    // The lines listed for the seller's hand now are the ones asked for.
    "UPDATE warehouse_order_stock_ledger_unlinked SET asked = 1 WHERE "
    VESTRANO_LISTED_FOR_HAND_UNLINKED("warehouse_order_stock_ledger_unlinked",
                                      VESTRANO_ORDER_APPLIED("warehouse_order_stock_ledger_unlinked")) ";\n"
    "UPDATE warehouse_order_stock_ledger_replaced SET asked = 1 WHERE "
    VESTRANO_LISTED_FOR_HAND_REPLACED("warehouse_order_stock_ledger_replaced",
                                      VESTRANO_ORDER_APPLIED("warehouse_order_stock_ledger_replaced")) ";\n"
    "UPDATE warehouse_order_stock_ledger_unusable SET asked = 1 WHERE "
    VESTRANO_LISTED_FOR_HAND_UNUSABLE("warehouse_order_stock_ledger_unusable",
                                      VESTRANO_ORDER_APPLIED("warehouse_order_stock_ledger_unusable")) ";\n"
    "CREATE TABLE warehouse_order_stock_settled_lines (\n"
    "  owner_id INTEGER NOT NULL,\n"
    "  order_id INTEGER NOT NULL,\n"
    "  offer_id INTEGER NOT NULL,\n"
    "  product_id INTEGER NOT NULL,\n"
    "  event_id INTEGER NOT NULL,\n"
    "  name TEXT NOT NULL,\n"
    "  sku TEXT NOT NULL,\n"
    "  pieces INTEGER NOT NULL CHECK (pieces > 0),\n"
    "  given_back INTEGER NOT NULL CHECK (given_back IN (0, 1)),\n"
    "  PRIMARY KEY (owner_id, order_id, offer_id, product_id),\n"
    "  FOREIGN KEY (owner_id, order_id) REFERENCES warehouse_order_stock_ledger (owner_id, order_id)\n"
    "    ON DELETE CASCADE\n"
    ") STRICT, WITHOUT ROWID;\n"
    VESTRANO_ASKED_TRIGGERS("warehouse_order_stock_ledger_unlinked", VESTRANO_LISTED_FOR_HAND_UNLINKED,
                            VESTRANO_BY_OFFER, "offer_id")
    VESTRANO_ASKED_TRIGGERS("warehouse_order_stock_ledger_replaced", VESTRANO_LISTED_FOR_HAND_REPLACED,
                            VESTRANO_BY_PRODUCT_AND_OFFER, "offer_id, product_id, reason")
    VESTRANO_ASKED_TRIGGERS("warehouse_order_stock_ledger_unusable", VESTRANO_LISTED_FOR_HAND_UNUSABLE,
                            VESTRANO_BY_PRODUCT_AND_OFFER, "offer_id, product_id")
    "CREATE TRIGGER warehouse_order_stock_ledger_asked_au AFTER UPDATE OF state, owner_id, order_id"
    " ON warehouse_order_stock_ledger"
    " WHEN old.state IS NOT new.state BEGIN\n"
    "  UPDATE warehouse_order_stock_ledger_unlinked SET asked = 1 WHERE owner_id = new.owner_id"
    " AND order_id = new.order_id AND asked = 0 AND "
    VESTRANO_LISTED_FOR_HAND_UNLINKED("warehouse_order_stock_ledger_unlinked", "new.state = 'applied'") ";\n"
    "  UPDATE warehouse_order_stock_ledger_replaced SET asked = 1 WHERE owner_id = new.owner_id"
    " AND order_id = new.order_id AND asked = 0 AND "
    VESTRANO_LISTED_FOR_HAND_REPLACED("warehouse_order_stock_ledger_replaced", "new.state = 'applied'") ";\n"
    "  UPDATE warehouse_order_stock_ledger_unusable SET asked = 1 WHERE owner_id = new.owner_id"
    " AND order_id = new.order_id AND asked = 0 AND "
    VESTRANO_LISTED_FOR_HAND_UNUSABLE("warehouse_order_stock_ledger_unusable", "new.state = 'applied'") ";\n"
    "END;\n"
    "DROP VIEW v_warehouse_order_stock_unsettled;\n"
    "CREATE VIEW v_warehouse_order_stock_unsettled AS\n"
    "SELECT u.owner_id, u.order_id, u.offer_id, u.name, u.quantity,\n"
    "  " VESTRANO_LINE_KIND("u", "l.state = 'applied'") " AS kind,\n"
    "  CASE WHEN u.by_hand = 1 THEN 'marked' ELSE 'unlinked' END AS reason, u.imported_at,\n"
    "  'hand' AS way, u.offer_id AS line_offer, 0 AS line_product,\n"
    "  (SELECT json_group_array(json_object('name', json_extract(c.value, '$.name'), 'sku',"
    " json_extract(c.value, '$.sku'),\n"
    "     'pieces', json_extract(c.value, '$.pieces') * u.quantity)) FROM json_each(u.products) c) AS products\n"
    "FROM warehouse_order_stock_ledger_unlinked u\n"
    "JOIN warehouse_order_stock_ledger l ON l.owner_id = u.owner_id AND l.order_id = u.order_id\n"
    "WHERE u.held <> (l.state = 'applied') OR u.asked = 1\n"
    "UNION ALL\n"
    "SELECT h.owner_id, h.order_id, CASE WHEN h.offer_id = 0 THEN -h.product_id ELSE h.offer_id END,\n"
    "  coalesce((SELECT min(i.offer_name) FROM offers f JOIN order_items i ON i.order_id = h.order_id\n"
    "    AND i.offer_id = f.external_id WHERE f.id = h.offer_id AND f.owner_id = h.owner_id), h.name),\n"
    "  h.quantity, " VESTRANO_LINE_KIND("h", "l.state = 'applied'") ",\n"
    "  CASE WHEN h.by_hand = 1 THEN 'marked' WHEN h.reason <> 'single' THEN h.reason\n"
    "    WHEN NOT EXISTS (SELECT 1 FROM warehouse_product_offers po WHERE po.owner_id = h.owner_id\n"
    "      AND po.offer_id = h.offer_id) THEN 'unlinked'\n"
    "    WHEN (SELECT count(DISTINCT po.product_id) FROM warehouse_product_offers po WHERE po.owner_id = h.owner_id\n"
    "      AND po.offer_id = h.offer_id) > 1 THEN 'several'\n"
    "    ELSE 'split' END,\n"
    "  h.imported_at,\n"
    "  CASE WHEN h.asked = 0 AND " VESTRANO_REPLACED_BY_PROGRAM("h") " THEN 'program' ELSE 'hand' END,\n"
    "  h.offer_id, h.product_id,\n"
    "  CASE WHEN h.reason = 'offerUnits' THEN '[]'\n"
    "    ELSE json_array(json_object('name', h.name, 'sku', h.sku, 'pieces', h.quantity)) END\n"
    "FROM warehouse_order_stock_ledger_replaced h\n"
    "JOIN warehouse_order_stock_ledger l ON l.owner_id = h.owner_id AND l.order_id = h.order_id\n"
    "WHERE h.held <> (l.state = 'applied') OR h.asked = 1\n"
    "UNION ALL\n"
    "SELECT x.owner_id, x.order_id, CASE WHEN x.offer_id = 0 THEN -x.product_id ELSE x.offer_id END, x.name,\n"
    "  x.quantity, CASE WHEN x.quantity = 0 AND x.by_hand = 0 THEN (CASE WHEN l.state = 'applied'"
    " THEN 'notTaken' ELSE 'notGivenBack' END) ELSE " VESTRANO_LINE_KIND("x", "l.state = 'applied'") " END,\n"
    "  CASE WHEN x.by_hand = 1 THEN 'marked' ELSE 'range' END, '',\n"
    "  'hand', x.offer_id, x.product_id, json_array(json_object('name', x.name, 'sku', x.sku, 'pieces',"
    " x.quantity))\n"
    "FROM warehouse_order_stock_ledger_unusable x\n"
    "JOIN warehouse_order_stock_ledger l ON l.owner_id = x.owner_id AND l.order_id = x.order_id\n"
    "WHERE x.held <> (l.state = 'applied') OR (x.quantity = 0 AND x.by_hand = 0) OR x.asked = 1;\n";

// A line listed for the seller's hand, or marked by it, follows its order's
// line: the seller set (or was asked to set) the stock for the pieces the
// order took through the line's offers, and an edit of the order's items
// (a quantity, an item gone or moved to another offer) changes what the
// stock must show. Each line keeps the offers its pieces went through
// (`through`: [the items' offer id on the marketplace, pieces per item],
// written where the pieces are taken; none where they cannot be told, and
// such a line stands at its own pieces) and, kept from its order's items by
// triggers, the pieces the order takes through them now (`pieces_now`). A
// line the program holds in step (never asked, never marked) does not
// follow: the ledger takes an order once, when it arrives. `asked_pieces`
// keeps what the seller was asked to reach (the pieces off stock the line's
// first listing since the seller's last word asked for): a seller's hand
// that did what was asked stands there, one that did nothing stands where
// the line was (`held` of `quantity`), and the lines listed say what each
// must still do.
#define VESTRANO_PIECES_NOW(t) \
  "(CASE WHEN " t ".quantity > 0 THEN coalesce(" t ".pieces_now, " t ".quantity) ELSE " t ".quantity END)"
// The line a row lists as it stands (`p` its columns' prefix, `ap` whether
// its order's pieces are off stock, `now` the pieces the order takes now):
// pieces to give back, pieces to take off (as many as the order takes now),
// or, on a line the seller marked, stock set by hand for pieces the order no
// longer takes.
#define VESTRANO_STANDING_LINE(p, ap, now)                                                                \
  "(CASE WHEN " p "held = 1 AND NOT " ap " THEN 'notGivenBack' WHEN " p "held = 0 AND " ap " AND " now    \
  " > 0 THEN 'notTaken' WHEN " p "held = 1 AND " ap " AND " p "by_hand = 1 AND " now " <> " p "quantity"  \
  " THEN 'editedAfterMark' END)"
// The line an asked row lists for a hand that did what was asked (at
// `t_pieces`): give them back (the order was cancelled), take the order's
// pieces off (its cancellation was undone), or set the difference (its items
// changed). A row asked and with nothing left to say is listed all the same
// until the seller's word.
#define VESTRANO_ASKED_LINE                                                                               \
  "(CASE WHEN asked = 0 THEN NULL WHEN NOT ap THEN (CASE WHEN t_pieces <> 0 OR held = 0"                  \
  " THEN 'undoneByCancel' END) WHEN t_pieces = 0 THEN (CASE WHEN now <> 0 OR NOT (held = 1 AND by_hand = 1)" \
  " THEN 'undoneByRestore' END) WHEN t_pieces <> now OR (held = 1 AND (by_hand = 0 OR now = quantity))"   \
  " THEN 'editedByOrder' END)"
// Whether a row of `table` (its columns by `t`) is listed for the seller's
// hand as it stands, `ap` being whether its order's pieces are off stock.
#define VESTRANO_HAND_LISTED_UNLINKED(t, ap) \
  "(" VESTRANO_STANDING_LINE(t ".", "(" ap ")", VESTRANO_PIECES_NOW(t)) " IS NOT NULL)"
#define VESTRANO_HAND_LISTED_REPLACED(t, ap)                                                    \
  "(NOT " VESTRANO_REPLACED_BY_PROGRAM(t) " AND " VESTRANO_STANDING_LINE(t ".", "(" ap ")",    \
                                                                         VESTRANO_PIECES_NOW(t)) " IS NOT NULL)"
#define VESTRANO_HAND_LISTED_UNUSABLE(t, ap)                                                            \
  "((" t ".quantity = 0 AND (" t ".held <> (" ap ") OR " t ".by_hand = 0)) OR (" t ".quantity > 0 AND " \
  VESTRANO_STANDING_LINE(t ".", "(" ap ")", VESTRANO_PIECES_NOW(t)) " IS NOT NULL))"
// A row that comes, or changes, listed for the seller's hand is asked for,
// with the pieces off stock it asks for; `key` finds the row (`new`) again,
// `read` names the columns `listed` and `key` read besides those all three
// tables share. The seller's own word, which clears `asked`, asks nothing.
#define VESTRANO_ASK(table, ap) \
  " SET asked = 1, asked_pieces = CASE WHEN " ap " THEN " VESTRANO_PIECES_NOW(table) " ELSE 0 END"
#define VESTRANO_FOLLOWING_TRIGGERS(table, listed, key, read)                                               \
  "CREATE TRIGGER " table "_asked_ai AFTER INSERT ON " table " WHEN new.asked = 0 AND "                    \
  listed("new", VESTRANO_ORDER_APPLIED("new")) " BEGIN\n"                                                   \
  "  UPDATE " table VESTRANO_ASK(table, VESTRANO_ORDER_APPLIED(table))                                      \
  " WHERE owner_id = new.owner_id AND order_id = new.order_id" key ";\n"                                   \
  "END;\n"                                                                                                  \
  "CREATE TRIGGER " table "_asked_au AFTER UPDATE OF held, by_hand, quantity, asked, owner_id, order_id,"   \
  " pieces_now, " read " ON " table " WHEN new.asked = 0 AND old.asked IS new.asked AND "                   \
  listed("new", VESTRANO_ORDER_APPLIED("new")) " BEGIN\n"                                                   \
  "  UPDATE " table VESTRANO_ASK(table, VESTRANO_ORDER_APPLIED(table))                                      \
  " WHERE owner_id = new.owner_id AND order_id = new.order_id" key ";\n"                                   \
  "END;\n"
// The pieces a row's order takes now, kept from its items: at the row's
// own writes, and at every write of its order's items (the `id` order's).
#define VESTRANO_PIECES_NOW_TRIGGERS(table, key, read)                                                      \
  "CREATE TRIGGER " table "_pieces_now_ai AFTER INSERT ON " table " WHEN new.through IS NOT NULL BEGIN\n"   \
  "  UPDATE " table " SET pieces_now = " VESTRANO_LEDGER_PIECES_NOW(table)                                  \
  " WHERE owner_id = new.owner_id AND order_id = new.order_id" key ";\n"                                   \
  "END;\n"                                                                                                  \
  "CREATE TRIGGER " table "_pieces_now_au AFTER UPDATE OF through, owner_id, order_id, " read " ON " table   \
  " WHEN old.through IS NOT new.through OR old.order_id IS NOT new.order_id BEGIN\n"                        \
  "  UPDATE " table " SET pieces_now = " VESTRANO_LEDGER_PIECES_NOW(table)                                  \
  " WHERE owner_id = new.owner_id AND order_id = new.order_id" key ";\n"                                   \
  "END;\n"
#define VESTRANO_PIECES_NOW_OF_ORDER(table, id)                                                             \
  "  UPDATE " table " SET pieces_now = " VESTRANO_LEDGER_PIECES_NOW(table)                                  \
  " WHERE owner_id = (SELECT o.owner_id FROM orders o WHERE o.id = " id ") AND order_id = " id              \
  " AND through IS NOT NULL;\n"
#define VESTRANO_PIECES_NOW_OF_ORDER_ALL(id)                                                                \
  VESTRANO_PIECES_NOW_OF_ORDER("warehouse_order_stock_ledger_unlinked", id)                                 \
  VESTRANO_PIECES_NOW_OF_ORDER("warehouse_order_stock_ledger_replaced", id)                                 \
  VESTRANO_PIECES_NOW_OF_ORDER("warehouse_order_stock_ledger_unusable", id)
#define VESTRANO_ASK_ON_STATE(table, listed)                                                                \
  "  UPDATE " table VESTRANO_ASK(table, "new.state = 'applied'")                                            \
  " WHERE owner_id = new.owner_id AND order_id = new.order_id AND asked = 0 AND "                          \
  listed(table, "new.state = 'applied'") ";\n"
#define VESTRANO_ASK_LISTED(table, listed)                                                                  \
  "UPDATE " table VESTRANO_ASK(table, VESTRANO_ORDER_APPLIED(table)) " WHERE asked = 0 AND "               \
  listed(table, VESTRANO_ORDER_APPLIED(table)) ";\n"
// A line of the seller's hand as the view lists it, from the facts of its
// row (`facts`: its key and names, held, quantity, by_hand, asked, what was
// asked (`t_pieces`), the pieces now, `ap`, its role: 1 the line as it
// stands, 2 the line of what was asked): its kind, its pieces (given back,
// asked for, or the order's now), what an edited line was set (or asked)
// for before, and the pieces each of its products moves. The rows the
// program settles and the pieces that cannot be told are lines of arms of
// their own, which follow nothing: every statement that reads the view
// prepares each arm's conditions, so each stays as small as its rows allow.
#define VESTRANO_HAND_LINES(facts)                                                                          \
  "SELECT owner_id, order_id, list_offer AS offer_id, name, CASE kind WHEN 'notGivenBack' THEN quantity"    \
  " WHEN 'undoneByCancel' THEN t_pieces ELSE now END AS quantity, kind, reason, imported_at, 'hand' AS way," \
  " line_offer, line_product, (SELECT json_group_array(json_object('name', json_extract(c.value, '$.name'),"\
  " 'sku', json_extract(c.value, '$.sku'), 'pieces', json_extract(c.value, '$.pieces') * (CASE kind"       \
  " WHEN 'editedAfterMark' THEN abs(now - quantity) WHEN 'editedByOrder' THEN abs(now - t_pieces)"          \
  " WHEN 'notGivenBack' THEN quantity WHEN 'undoneByCancel' THEN t_pieces ELSE now END)))"                  \
  " FROM json_each(unit_products) c) AS products, CASE kind WHEN 'editedAfterMark' THEN quantity"           \
  " WHEN 'editedByOrder' THEN t_pieces END AS pieces_before FROM (SELECT *, CASE role WHEN 1 THEN "          \
  VESTRANO_STANDING_LINE("", "ap", "now") " ELSE " VESTRANO_ASKED_LINE " END AS kind FROM (" facts "))"     \
  " WHERE kind IS NOT NULL"
// A line that follows nothing: one the program settles (out of step with
// its order), or pieces whose count cannot be told, listed as the ledger set
// them aside until marked; `kind` its kind as SQL over its facts.
#define VESTRANO_STANDING_LINES(facts, kind)                                                                \
  "SELECT owner_id, order_id, list_offer AS offer_id, name, quantity, kind, reason, imported_at, way,"      \
  " line_offer, line_product, (SELECT json_group_array(json_object('name', json_extract(c.value, '$.name'),"\
  " 'sku', json_extract(c.value, '$.sku'), 'pieces', json_extract(c.value, '$.pieces') * quantity))"        \
  " FROM json_each(unit_products) c) AS products, NULL AS pieces_before FROM (SELECT *, " kind              \
  " AS kind FROM (" facts ")) WHERE kind IS NOT NULL"
#define VESTRANO_SETTLED_BY_PROGRAM_KIND                                                                    \
  "CASE WHEN held = 1 AND NOT ap THEN 'notGivenBack' WHEN held = 0 AND ap THEN 'notTaken' END"
#define VESTRANO_UNTOLD_KIND                                                                                \
  "CASE WHEN by_hand = 0 THEN (CASE WHEN ap THEN 'notTaken' ELSE 'notGivenBack' END)"                       \
  " WHEN held <> ap THEN (CASE WHEN held = 1 THEN 'notGivenBack' ELSE 'notTaken' END)"                      \
  " WHEN asked = 0 THEN NULL WHEN ap THEN 'undoneByRestore' ELSE 'undoneByCancel' END"
// The facts of a replaced product's row (`way` the line's, `roles` the
// lines it is read as, `which` the rows).
#define VESTRANO_REPLACED_FACTS(way, roles, which)                                                          \
  "SELECT h.owner_id, h.order_id, CASE WHEN h.offer_id = 0 THEN -h.product_id ELSE h.offer_id END"          \
  " AS list_offer, coalesce((SELECT min(i.offer_name) FROM offers f JOIN order_items i"                     \
  " ON i.order_id = h.order_id AND i.offer_id = f.external_id WHERE f.id = h.offer_id"                      \
  " AND f.owner_id = h.owner_id), h.name) AS name, h.held, h.quantity, h.by_hand, h.asked, "                \
  VESTRANO_ASKED_PIECES("h") " AS t_pieces, " VESTRANO_PIECES_NOW("h") " AS now,"                           \
  " l.state = 'applied' AS ap, " roles "'" way "' AS way,"                                                  \
  " CASE WHEN h.by_hand = 1 THEN 'marked' WHEN h.reason <> 'single' THEN h.reason"                          \
  " WHEN NOT EXISTS (SELECT 1 FROM warehouse_product_offers po WHERE po.owner_id = h.owner_id"              \
  " AND po.offer_id = h.offer_id) THEN 'unlinked'"                                                          \
  " WHEN (SELECT count(DISTINCT po.product_id) FROM warehouse_product_offers po WHERE po.owner_id = h.owner_id"\
  " AND po.offer_id = h.offer_id) > 1 THEN 'several'"                                                       \
  " ELSE 'split' END AS reason, h.imported_at, h.offer_id AS line_offer, h.product_id AS line_product,"     \
  " CASE WHEN h.reason = 'offerUnits' THEN '[]'"                                                            \
  " ELSE json_array(json_object('name', h.name, 'sku', h.sku, 'pieces', 1)) END AS unit_products"           \
  " FROM warehouse_order_stock_ledger_replaced h"                                                           \
  " JOIN warehouse_order_stock_ledger l ON l.owner_id = h.owner_id AND l.order_id = h.order_id" which
#define VESTRANO_UNUSABLE_FACTS(roles, which)                                                               \
  "SELECT x.owner_id, x.order_id, CASE WHEN x.offer_id = 0 THEN -x.product_id ELSE x.offer_id END"          \
  " AS list_offer, x.name, x.held, x.quantity, x.by_hand, x.asked, "                                        \
  VESTRANO_ASKED_PIECES("x") " AS t_pieces, " VESTRANO_PIECES_NOW("x") " AS now,"                           \
  " l.state = 'applied' AS ap, " roles "'hand' AS way,"                                                     \
  " CASE WHEN x.by_hand = 1 THEN 'marked' ELSE 'range' END AS reason, '' AS imported_at,"                  \
  " x.offer_id AS line_offer, x.product_id AS line_product,"                                                \
  " json_array(json_object('name', x.name, 'sku', x.sku, 'pieces', 1)) AS unit_products"                    \
  " FROM warehouse_order_stock_ledger_unusable x"                                                           \
  " JOIN warehouse_order_stock_ledger l ON l.owner_id = x.owner_id AND l.order_id = x.order_id" which
// What an asked row asked for (a row asked before it was kept: the other
// standing of `held`).
#define VESTRANO_ASKED_PIECES(t) "coalesce(" t ".asked_pieces, (1 - " t ".held) * " t ".quantity)"
inline constexpr std::string_view k601_warehouse_order_stock_edited_lines =
    "ALTER TABLE warehouse_order_stock_ledger_products ADD COLUMN through TEXT;\n"
    "ALTER TABLE warehouse_order_stock_ledger_unlinked ADD COLUMN through TEXT;\n"
    "ALTER TABLE warehouse_order_stock_ledger_unlinked ADD COLUMN pieces_now INTEGER;\n"
    "ALTER TABLE warehouse_order_stock_ledger_unlinked ADD COLUMN asked_pieces INTEGER;\n"
    "ALTER TABLE warehouse_order_stock_ledger_replaced ADD COLUMN through TEXT;\n"
    "ALTER TABLE warehouse_order_stock_ledger_replaced ADD COLUMN pieces_now INTEGER;\n"
    "ALTER TABLE warehouse_order_stock_ledger_replaced ADD COLUMN asked_pieces INTEGER;\n"
    "ALTER TABLE warehouse_order_stock_ledger_unusable ADD COLUMN through TEXT;\n"
    "ALTER TABLE warehouse_order_stock_ledger_unusable ADD COLUMN pieces_now INTEGER;\n"
    "ALTER TABLE warehouse_order_stock_ledger_unusable ADD COLUMN asked_pieces INTEGER;\n"
    // What an order took nothing for is counted in its offer's units: its
    // offer tells it. Pieces taken off products were kept without the links
    // they went through, which no later row can tell: they stand as kept.
    "UPDATE warehouse_order_stock_ledger_unlinked SET through = (SELECT json_array(json_array(f.external_id, 1))"
    " FROM offers f WHERE f.id = warehouse_order_stock_ledger_unlinked.offer_id"
    " AND f.owner_id = warehouse_order_stock_ledger_unlinked.owner_id AND f.external_id IS NOT NULL);\n"
    "UPDATE warehouse_order_stock_ledger_unlinked SET pieces_now = "
    VESTRANO_LEDGER_PIECES_NOW("warehouse_order_stock_ledger_unlinked") " WHERE through IS NOT NULL;\n"
    // What the rows asked so far asked for: the other standing of `held`.
    "UPDATE warehouse_order_stock_ledger_unlinked SET asked_pieces = (1 - held) * quantity WHERE asked = 1;\n"
    "UPDATE warehouse_order_stock_ledger_replaced SET asked_pieces = (1 - held) * quantity WHERE asked = 1;\n"
    "UPDATE warehouse_order_stock_ledger_unusable SET asked_pieces = (1 - held) * quantity WHERE asked = 1;\n"
    "DROP TRIGGER warehouse_order_stock_ledger_unlinked_asked_ai;\n"
    "DROP TRIGGER warehouse_order_stock_ledger_unlinked_asked_au;\n"
    "DROP TRIGGER warehouse_order_stock_ledger_replaced_asked_ai;\n"
    "DROP TRIGGER warehouse_order_stock_ledger_replaced_asked_au;\n"
    "DROP TRIGGER warehouse_order_stock_ledger_unusable_asked_ai;\n"
    "DROP TRIGGER warehouse_order_stock_ledger_unusable_asked_au;\n"
    "DROP TRIGGER warehouse_order_stock_ledger_asked_au;\n"
    VESTRANO_FOLLOWING_TRIGGERS("warehouse_order_stock_ledger_unlinked", VESTRANO_HAND_LISTED_UNLINKED,
                                VESTRANO_BY_OFFER, "offer_id")
    VESTRANO_FOLLOWING_TRIGGERS("warehouse_order_stock_ledger_replaced", VESTRANO_HAND_LISTED_REPLACED,
                                VESTRANO_BY_PRODUCT_AND_OFFER, "offer_id, product_id, reason")
    VESTRANO_FOLLOWING_TRIGGERS("warehouse_order_stock_ledger_unusable", VESTRANO_HAND_LISTED_UNUSABLE,
                                VESTRANO_BY_PRODUCT_AND_OFFER, "offer_id, product_id")
    VESTRANO_PIECES_NOW_TRIGGERS("warehouse_order_stock_ledger_unlinked", VESTRANO_BY_OFFER, "offer_id")
    VESTRANO_PIECES_NOW_TRIGGERS("warehouse_order_stock_ledger_replaced", VESTRANO_BY_PRODUCT_AND_OFFER,
                                 "offer_id, product_id")
    VESTRANO_PIECES_NOW_TRIGGERS("warehouse_order_stock_ledger_unusable", VESTRANO_BY_PRODUCT_AND_OFFER,
                                 "offer_id, product_id")
    "CREATE TRIGGER warehouse_order_stock_ledger_asked_au AFTER UPDATE OF state, owner_id, order_id"
    " ON warehouse_order_stock_ledger"
    " WHEN old.state IS NOT new.state BEGIN\n"
    VESTRANO_ASK_ON_STATE("warehouse_order_stock_ledger_unlinked", VESTRANO_HAND_LISTED_UNLINKED)
    VESTRANO_ASK_ON_STATE("warehouse_order_stock_ledger_replaced", VESTRANO_HAND_LISTED_REPLACED)
    VESTRANO_ASK_ON_STATE("warehouse_order_stock_ledger_unusable", VESTRANO_HAND_LISTED_UNUSABLE)
    "END;\n"
    // An edit of an order's items moves what its lines' orders take now; a
    // line that no longer matches it (one the seller marked) is asked for by
    // its own trigger.
    "CREATE TRIGGER order_items_stock_pieces_ai AFTER INSERT ON order_items BEGIN\n"
    VESTRANO_PIECES_NOW_OF_ORDER_ALL("new.order_id")
    "END;\n"
    "CREATE TRIGGER order_items_stock_pieces_ad AFTER DELETE ON order_items BEGIN\n"
    VESTRANO_PIECES_NOW_OF_ORDER_ALL("old.order_id")
    "END;\n"
    "CREATE TRIGGER order_items_stock_pieces_au AFTER UPDATE OF order_id, offer_id, quantity ON order_items"
    " WHEN old.quantity IS NOT new.quantity OR old.offer_id IS NOT new.offer_id OR old.order_id IS NOT new.order_id"
    " BEGIN\n"
    VESTRANO_PIECES_NOW_OF_ORDER_ALL("new.order_id")
    "END;\n"
    "CREATE TRIGGER order_items_stock_pieces_moved_au AFTER UPDATE OF order_id ON order_items"
    " WHEN old.order_id IS NOT new.order_id BEGIN\n"
    VESTRANO_PIECES_NOW_OF_ORDER_ALL("old.order_id")
    "END;\n"
    // The lines listed for the seller's hand now (a marked line whose order
    // was edited before this form) are asked for.
    VESTRANO_ASK_LISTED("warehouse_order_stock_ledger_unlinked", VESTRANO_HAND_LISTED_UNLINKED)
    VESTRANO_ASK_LISTED("warehouse_order_stock_ledger_replaced", VESTRANO_HAND_LISTED_REPLACED)
    VESTRANO_ASK_LISTED("warehouse_order_stock_ledger_unusable", VESTRANO_HAND_LISTED_UNUSABLE)
    "DROP VIEW v_warehouse_order_stock_unsettled;\n"
    "CREATE VIEW v_warehouse_order_stock_unsettled AS\n"
    VESTRANO_HAND_LINES(
        "SELECT u.owner_id, u.order_id, u.offer_id AS list_offer, u.name, u.held, u.quantity, u.by_hand,"
        " u.asked, " VESTRANO_ASKED_PIECES("u") " AS t_pieces, " VESTRANO_PIECES_NOW("u") " AS now,"
        " l.state = 'applied' AS ap, r.role,"
        " CASE WHEN u.by_hand = 1 THEN 'marked' ELSE 'unlinked' END AS reason, u.imported_at,"
        " u.offer_id AS line_offer, 0 AS line_product, u.products AS unit_products"
        " FROM warehouse_order_stock_ledger_unlinked u"
        " JOIN warehouse_order_stock_ledger l ON l.owner_id = u.owner_id AND l.order_id = u.order_id"
        " CROSS JOIN (SELECT 1 AS role UNION ALL SELECT 2 AS role) r"
        " WHERE u.held <> (l.state = 'applied') OR u.asked = 1 OR u.by_hand = 1")
    "\nUNION ALL\n"
    VESTRANO_HAND_LINES(VESTRANO_REPLACED_FACTS("hand", "r.role, ",
        " CROSS JOIN (SELECT 1 AS role UNION ALL SELECT 2 AS role) r"
        " WHERE (h.held <> (l.state = 'applied') OR h.asked = 1 OR h.by_hand = 1)"
        " AND NOT (h.asked = 0 AND " VESTRANO_REPLACED_BY_PROGRAM("h") ")"))
    "\nUNION ALL\n"
    VESTRANO_STANDING_LINES(VESTRANO_REPLACED_FACTS("program", "",
        " WHERE h.held <> (l.state = 'applied') AND h.asked = 0 AND " VESTRANO_REPLACED_BY_PROGRAM("h")),
        VESTRANO_SETTLED_BY_PROGRAM_KIND)
    "\nUNION ALL\n"
    VESTRANO_HAND_LINES(VESTRANO_UNUSABLE_FACTS("r.role, ",
        " CROSS JOIN (SELECT 1 AS role UNION ALL SELECT 2 AS role) r"
        " WHERE x.quantity > 0 AND (x.held <> (l.state = 'applied') OR x.asked = 1 OR x.by_hand = 1)"))
    "\nUNION ALL\n"
    VESTRANO_STANDING_LINES(VESTRANO_UNUSABLE_FACTS("",
        " WHERE x.quantity = 0 AND (x.held <> (l.state = 'applied') OR x.by_hand = 0 OR x.asked = 1)"),
        VESTRANO_UNTOLD_KIND)
    ";\n";
#undef VESTRANO_UNUSABLE_FACTS
#undef VESTRANO_REPLACED_FACTS
#undef VESTRANO_UNTOLD_KIND
#undef VESTRANO_SETTLED_BY_PROGRAM_KIND
#undef VESTRANO_STANDING_LINES
#undef VESTRANO_HAND_LINES
#undef VESTRANO_ASKED_PIECES
#undef VESTRANO_ASK_LISTED
#undef VESTRANO_ASK_ON_STATE
#undef VESTRANO_PIECES_NOW_OF_ORDER_ALL
#undef VESTRANO_PIECES_NOW_OF_ORDER
#undef VESTRANO_PIECES_NOW_TRIGGERS
#undef VESTRANO_FOLLOWING_TRIGGERS
#undef VESTRANO_ASK
#undef VESTRANO_HAND_LISTED_UNUSABLE
#undef VESTRANO_HAND_LISTED_REPLACED
#undef VESTRANO_HAND_LISTED_UNLINKED
#undef VESTRANO_ASKED_LINE
#undef VESTRANO_STANDING_LINE
#undef VESTRANO_PIECES_NOW

#undef VESTRANO_ASKED_TRIGGERS
#undef VESTRANO_BY_OFFER
#undef VESTRANO_BY_PRODUCT_AND_OFFER
#undef VESTRANO_LINE_KIND
#undef VESTRANO_ORDER_APPLIED
#undef VESTRANO_LISTED_FOR_HAND_UNUSABLE
#undef VESTRANO_LISTED_FOR_HAND_REPLACED
#undef VESTRANO_LISTED_FOR_HAND_UNLINKED
#undef VESTRANO_REPLACED_BY_PROGRAM

}  // namespace vestrano::db::scripts

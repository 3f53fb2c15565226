#pragma once
// The order stock ledger's way to its changed orders, and the rows it sets
// aside because their pieces cannot be used.
#include <string_view>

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

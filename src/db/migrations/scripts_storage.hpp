#pragma once
// The storage panel's record counts kept by day: per owner, record category
// ("orders", "invoices", "returns", "shipments") and day of a row's date, the
// number of rows the clean-up may remove (its eligible rows). The panel sums
// the days before an age's cut-off day and counts the rows of the cut-off
// day itself from the table, by the date indexes below, so its figures stay
// exact to the second without reading years of rows. A row whose date does
// not read as one counts under the day ''.
//
// An order stops being eligible while a customer return, a pending stock
// run or an unfinished parcel send refers to it, or while the warehouse
// lists some of its stock lines for the seller's hand (kept as rows of their
// own, see k630 below); an accepted invoice while an order's link holds it.
// Those rows' triggers move the order's (or the invoice's) count by what the
// change did to its eligibility: each computes it from the state after the
// change without the changed row itself, which is what both the state before
// an insert and the state after a delete are.
#include <string_view>

namespace vestrano::db::scripts {

// Whether order (id, owner) is free of the rows that keep it, leaving out
// the customer return, pending run or send operation of the given rowids.
#define VESTRANO_ORDER_FREE(id, owner, return_row, pending_row, send_row)                                    \
  "NOT EXISTS (SELECT 1 FROM customer_returns r WHERE r.owner_id = " owner " AND r.order_id = " id            \
  " AND r.id IS NOT " return_row ") AND NOT EXISTS (SELECT 1 FROM warehouse_order_stock_pending p"             \
  " WHERE p.owner_id = " owner " AND p.order_id = " id " AND p.rowid IS NOT " pending_row ") AND NOT EXISTS"  \
  " (SELECT 1 FROM shipment_send_operations s WHERE s.owner_id = " owner " AND s.state <> 'done'"             \
  " AND COALESCE(s.order_id, -1) = " id " AND s.order_id IS NOT NULL AND s.rowid IS NOT " send_row ")"
#define VESTRANO_INVOICE_DATE(t) "COALESCE(datetime(" t ".issue_date), datetime(" t ".created_at))"
#define VESTRANO_INVOICE_ELIGIBLE(t)                                                                        \
  "(" t ".status = 'rejected' OR (" t ".status = 'accepted' AND NOT EXISTS (SELECT 1 FROM order_invoices l" \
  " WHERE l.owner_id = " t ".owner_id AND l.invoice_id = " t ".id)))"
#define VESTRANO_DAY(date) "coalesce(date(" date "), '')"
// Moves the count of (owner, category, day) by `sign` when the selection's
// FROM/WHERE gives its row (`day` read in it, `owner` outside it): an update
// of the one count by its key, or the row when there is none (no conflict
// handling, so the firing statement's cannot take its place).
#define VESTRANO_KEEP_DAY(category, sign, owner, day, selection) \
  VESTRANO_KEEP_DAY_GATED(category, sign, owner, day, selection, selection)
// The same with the insert's own selection (`inserted`).
#define VESTRANO_KEEP_DAY_GATED(category, sign, owner, day, selection, inserted)                              \
  "  UPDATE storage_record_days SET n = n + (" sign ") WHERE owner_id = " owner " AND category = '" category  \
  "' AND day = (SELECT " day " " selection ");\n"                                                              \
  "  INSERT INTO storage_record_days (owner_id, category, day, n) SELECT " owner ", '" category "', " day     \
  ", " sign " " inserted " AND NOT EXISTS (SELECT 1 FROM storage_record_days k WHERE k.owner_id = " owner     \
  " AND k.category = '" category "' AND k.day = " day ");\n"
// An order's own count (`row` being "new" or "old"), its insert run only
// when the update met no row (changes() reads the count of the statement
// before it in the trigger's body): an order is written far more often
// than the rows that keep it, and a day that has its row then costs one
// statement.
// `free` is the rule an order is free by (VESTRANO_ORDER_FREE's form).
#define VESTRANO_KEEP_OWN_ORDER_BY(free, sign, row)                                                     \
  VESTRANO_KEEP_DAY_GATED("orders", sign, row ".owner_id", VESTRANO_DAY(row ".ordered_at"),             \
                          "WHERE " free(row ".id", row ".owner_id", "NULL", "NULL", "NULL"),             \
                          "WHERE changes() = 0 AND " free(row ".id", row ".owner_id", "NULL", "NULL", "NULL"))
#define VESTRANO_KEEP_OWN_ORDER(sign, row) VESTRANO_KEEP_OWN_ORDER_BY(VESTRANO_ORDER_FREE, sign, row)
// An order's count moved for the order a keeping row refers to.
#define VESTRANO_KEEP_ORDER_BY(free, sign, ref, excluded_return, excluded_pending, excluded_send, extra)  \
  VESTRANO_KEEP_DAY("orders", sign, ref ".owner_id", VESTRANO_DAY("o.ordered_at"),                     \
                    "FROM orders o WHERE o.id = " ref ".order_id AND o.owner_id = " ref ".owner_id" extra \
                    " AND " free("o.id", "o.owner_id", excluded_return, excluded_pending, excluded_send))
#define VESTRANO_KEEP_ORDER(sign, ref, excluded_return, excluded_pending, excluded_send, extra) \
  VESTRANO_KEEP_ORDER_BY(VESTRANO_ORDER_FREE, sign, ref, excluded_return, excluded_pending, excluded_send, extra)
// The triggers of a table whose rows keep an order (`keep`: VESTRANO_KEEP_ORDER's
// form; `excluded`: its three rows left out, the changed one among them;
// `extra_old`, `extra_new`: what else an update's row keeps by).
#define VESTRANO_KEEPER_ROW_TRIGGERS(keep, name, table, when_new, when_old, update_of, changed, excluded, extra_old, \
                                     extra_new)                                                                     \
  "CREATE TRIGGER " name "_ai AFTER INSERT ON " table when_new "BEGIN\n" keep("-1", "new", excluded, "")            \
  "END;\nCREATE TRIGGER " name "_ad AFTER DELETE ON " table when_old "BEGIN\n"                                       \
  keep("1", "old", "NULL", "NULL", "NULL", "") "END;\nCREATE TRIGGER " name "_au AFTER UPDATE" update_of " ON " table \
  "\nWHEN " changed "\nBEGIN\n" keep("1", "old", excluded, extra_old) keep("-1", "new", excluded, extra_new) "END;\n"
#define VESTRANO_EXCLUDED_RETURN(row) row, "NULL", "NULL"
#define VESTRANO_EXCLUDED_PENDING(row) "NULL", row, "NULL"
#define VESTRANO_EXCLUDED_SEND(row) "NULL", "NULL", row
// The triggers of the rows that keep an order: a customer return, a pending
// stock run, an unfinished parcel send.
#define VESTRANO_ORDER_KEEPER_TRIGGERS(keep)                                                                        \
  VESTRANO_KEEPER_ROW_TRIGGERS(keep, "customer_returns_storage_orders", "customer_returns",                         \
                               " WHEN new.order_id IS NOT NULL\n", " WHEN old.order_id IS NOT NULL\n",              \
                               " OF id, owner_id, order_id",                                                        \
                               "old.order_id IS NOT new.order_id OR old.owner_id IS NOT new.owner_id OR old.id IS NOT " \
                               "new.id", VESTRANO_EXCLUDED_RETURN("new.id"), "", "")                                \
  VESTRANO_KEEPER_ROW_TRIGGERS(keep, "warehouse_order_stock_pending_storage", "warehouse_order_stock_pending", " ",  \
                               " ", "", "old.order_id IS NOT new.order_id OR old.owner_id IS NOT new.owner_id",     \
                               VESTRANO_EXCLUDED_PENDING("new.rowid"), "", "")                                      \
  VESTRANO_KEEPER_ROW_TRIGGERS(keep, "shipment_send_operations_storage", "shipment_send_operations",                \
                               "\nWHEN new.state <> 'done' AND new.order_id IS NOT NULL\n",                         \
                               "\nWHEN old.state <> 'done' AND old.order_id IS NOT NULL\n",                         \
                               " OF owner_id, order_id, state",                                                     \
                               "old.order_id IS NOT new.order_id OR old.owner_id IS NOT new.owner_id OR old.state IS " \
                               "NOT new.state", VESTRANO_EXCLUDED_SEND("new.rowid"), " AND old.state <> 'done'",    \
                               " AND new.state <> 'done'")
// The orders' own day counts (`keep`: VESTRANO_KEEP_OWN_ORDER's form),
// written in place of the ones before.
#define VESTRANO_OWN_ORDER_TRIGGERS(keep)                                                                      \
  "DROP TRIGGER orders_storage_days_ai;\nDROP TRIGGER orders_storage_days_bd;\nDROP TRIGGER "                   \
  "orders_storage_days_au;\nCREATE TRIGGER orders_storage_days_ai AFTER INSERT ON orders BEGIN\n" keep("1", "new") \
  "END;\nCREATE TRIGGER orders_storage_days_bd BEFORE DELETE ON orders BEGIN\n" keep("-1", "old")                 \
  "END;\nCREATE TRIGGER orders_storage_days_au AFTER UPDATE OF id, owner_id, ordered_at ON orders\nWHEN old.id "  \
  "IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.ordered_at IS NOT new.ordered_at\nBEGIN\n"            \
  keep("-1", "old") keep("1", "new") "END;\n"
// An accepted invoice's count moved for the invoice an order's link holds.
#define VESTRANO_KEEP_LINKED(sign, ref)                                                                      \
  VESTRANO_KEEP_DAY("invoices", sign, ref ".owner_id", VESTRANO_DAY(VESTRANO_INVOICE_DATE("i")),             \
                    "FROM ksef_invoice i WHERE i.id = " ref ".invoice_id AND i.owner_id = " ref ".owner_id"    \
                    " AND i.status = 'accepted'")

// The recount of the counts, by what makes an order row and an invoice row
// eligible (`orders`, `eligible`: macros of the row).
#define VESTRANO_ORDER_FREE_ROW(t) VESTRANO_ORDER_FREE(t ".id", t ".owner_id", "NULL", "NULL", "NULL")
#define VESTRANO_RECORD_DAYS_VIEW(eligible) VESTRANO_RECORD_DAYS_VIEW_OF(VESTRANO_ORDER_FREE_ROW, eligible)
#define VESTRANO_RECORD_DAYS_VIEW_OF(orders, eligible)                                                        \
  "CREATE VIEW v_storage_record_days AS\nSELECT owner_id, category, day, count(*) AS n FROM (\n"                \
  "  SELECT t.owner_id, 'orders' AS category, " VESTRANO_DAY("t.ordered_at") " AS day FROM orders t\n  WHERE "  \
  orders("t")                                                                                                 \
  "\n  UNION ALL SELECT t.owner_id, 'invoices', " VESTRANO_DAY(VESTRANO_INVOICE_DATE("t")) " FROM ksef_invoice t" \
  "\n  WHERE " eligible("t")                                                                                  \
  "\n  UNION ALL SELECT t.owner_id, 'returns', " VESTRANO_DAY("t.reported_at") " FROM customer_returns t\n"     \
  "  WHERE t.status IN ('completed', 'rejected')\n"                                                           \
  "  UNION ALL SELECT t.owner_id, 'shipments', " VESTRANO_DAY("t.created_at") " FROM shipments t\n"             \
  ") GROUP BY 1, 2, 3;\n"
// The invoices' own day counts, by what makes an invoice row eligible
// (`eligible`, a macro of the row).
#define VESTRANO_INVOICE_DAY_TRIGGERS(eligible)                                                                \
  "CREATE TRIGGER ksef_invoice_storage_days_ai AFTER INSERT ON ksef_invoice BEGIN\n" VESTRANO_KEEP_DAY(         \
      "invoices", "1", "new.owner_id", VESTRANO_DAY(VESTRANO_INVOICE_DATE("new")), "WHERE " eligible("new"))   \
  "END;\nCREATE TRIGGER ksef_invoice_storage_days_bd BEFORE DELETE ON ksef_invoice BEGIN\n" VESTRANO_KEEP_DAY( \
      "invoices", "-1", "old.owner_id", VESTRANO_DAY(VESTRANO_INVOICE_DATE("old")), "WHERE " eligible("old"))  \
  "END;\nCREATE TRIGGER ksef_invoice_storage_days_au AFTER UPDATE OF id, owner_id, status, issue_date, "        \
  "created_at ON ksef_invoice\nWHEN old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.status IS " \
  "NOT new.status\n  OR old.issue_date IS NOT new.issue_date OR old.created_at IS NOT new.created_at\nBEGIN\n"  \
  VESTRANO_KEEP_DAY("invoices", "-1", "old.owner_id", VESTRANO_DAY(VESTRANO_INVOICE_DATE("old")),              \
                    "WHERE " eligible("old"))                                                                  \
  VESTRANO_KEEP_DAY("invoices", "1", "new.owner_id", VESTRANO_DAY(VESTRANO_INVOICE_DATE("new")),               \
                    "WHERE " eligible("new")) "END;\n"
// The counts moved by the links of `table` that hold invoices (`keep`, a
// macro of the sign and the link row).
#define VESTRANO_INVOICE_LINK_TRIGGERS(table, keep)                                                     \
  "CREATE TRIGGER " table "_storage_ai AFTER INSERT ON " table " BEGIN\n" keep("-1", "new") "END;\n"   \
  "CREATE TRIGGER " table "_storage_ad AFTER DELETE ON " table " BEGIN\n" keep("1", "old") "END;\n"    \
  "CREATE TRIGGER " table "_storage_au AFTER UPDATE OF owner_id, invoice_id ON " table "\n"             \
  "WHEN old.invoice_id IS NOT new.invoice_id OR old.owner_id IS NOT new.owner_id\nBEGIN\n" keep("1", "old") \
      keep("-1", "new") "END;\n"

inline constexpr std::string_view k310_storage_record_days = R"sql(
CREATE TABLE storage_record_days (
  owner_id INTEGER NOT NULL,
  category TEXT NOT NULL,
  day TEXT NOT NULL,
  n INTEGER NOT NULL,
  PRIMARY KEY (owner_id, category, day)
) STRICT, WITHOUT ROWID;
)sql" VESTRANO_RECORD_DAYS_VIEW(VESTRANO_INVOICE_ELIGIBLE)
    R"sql(INSERT INTO storage_record_days (owner_id, category, day, n) SELECT owner_id, category, day, n FROM v_storage_record_days;

-- The cut-off day's rows, read by the very date of the clean-up.
CREATE INDEX orders_storage_date_idx ON orders (owner_id, datetime(ordered_at));
CREATE INDEX ksef_invoice_storage_date_idx ON ksef_invoice (owner_id, COALESCE(datetime(issue_date), datetime(created_at)));
CREATE INDEX customer_returns_storage_date_idx ON customer_returns (owner_id, datetime(reported_at));
CREATE INDEX shipments_storage_date_idx ON shipments (owner_id, datetime(created_at));

-- Orders. The count goes before the row (and before the rows its deletion
-- takes with it), while what keeps it is still there.
CREATE TRIGGER orders_storage_days_ai AFTER INSERT ON orders BEGIN
)sql" VESTRANO_KEEP_DAY("orders", "1", "new.owner_id", VESTRANO_DAY("new.ordered_at"),
                        "WHERE " VESTRANO_ORDER_FREE("new.id", "new.owner_id", "NULL", "NULL", "NULL")) R"sql(END;
CREATE TRIGGER orders_storage_days_bd BEFORE DELETE ON orders BEGIN
)sql" VESTRANO_KEEP_DAY("orders", "-1", "old.owner_id", VESTRANO_DAY("old.ordered_at"),
                        "WHERE " VESTRANO_ORDER_FREE("old.id", "old.owner_id", "NULL", "NULL", "NULL")) R"sql(END;
CREATE TRIGGER orders_storage_days_au AFTER UPDATE OF id, owner_id, ordered_at ON orders
WHEN old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.ordered_at IS NOT new.ordered_at
BEGIN
)sql" VESTRANO_KEEP_DAY("orders", "-1", "old.owner_id", VESTRANO_DAY("old.ordered_at"),
                        "WHERE " VESTRANO_ORDER_FREE("old.id", "old.owner_id", "NULL", "NULL", "NULL"))
    VESTRANO_KEEP_DAY("orders", "1", "new.owner_id", VESTRANO_DAY("new.ordered_at"),
                      "WHERE " VESTRANO_ORDER_FREE("new.id", "new.owner_id", "NULL", "NULL", "NULL")) R"sql(END;

-- The rows that keep an order.
)sql" VESTRANO_ORDER_KEEPER_TRIGGERS(VESTRANO_KEEP_ORDER) R"sql(
-- Invoices; the count goes before the row, while its order's link is there.
)sql" VESTRANO_INVOICE_DAY_TRIGGERS(VESTRANO_INVOICE_ELIGIBLE)
    VESTRANO_INVOICE_LINK_TRIGGERS("order_invoices", VESTRANO_KEEP_LINKED) R"sql(
-- Returns (the status is kept from the details, so every update is looked at).
CREATE TRIGGER customer_returns_storage_days_ai AFTER INSERT ON customer_returns
WHEN new.status IN ('completed', 'rejected')
BEGIN
)sql" VESTRANO_KEEP_DAY("returns", "1", "new.owner_id", VESTRANO_DAY("new.reported_at"), "WHERE 1") R"sql(END;
CREATE TRIGGER customer_returns_storage_days_ad AFTER DELETE ON customer_returns
WHEN old.status IN ('completed', 'rejected')
BEGIN
)sql" VESTRANO_KEEP_DAY("returns", "-1", "old.owner_id", VESTRANO_DAY("old.reported_at"), "WHERE 1") R"sql(END;
CREATE TRIGGER customer_returns_storage_days_au AFTER UPDATE ON customer_returns
WHEN old.owner_id IS NOT new.owner_id OR old.reported_at IS NOT new.reported_at OR old.status IS NOT new.status
BEGIN
)sql" VESTRANO_KEEP_DAY("returns", "-1", "old.owner_id", VESTRANO_DAY("old.reported_at"),
                        "WHERE old.status IN ('completed', 'rejected')")
    VESTRANO_KEEP_DAY("returns", "1", "new.owner_id", VESTRANO_DAY("new.reported_at"),
                      "WHERE new.status IN ('completed', 'rejected')") R"sql(END;

-- Shipments: every one may go.
CREATE TRIGGER shipments_storage_days_ai AFTER INSERT ON shipments BEGIN
)sql" VESTRANO_KEEP_DAY("shipments", "1", "new.owner_id", VESTRANO_DAY("new.created_at"), "WHERE 1") R"sql(END;
CREATE TRIGGER shipments_storage_days_ad AFTER DELETE ON shipments BEGIN
)sql" VESTRANO_KEEP_DAY("shipments", "-1", "old.owner_id", VESTRANO_DAY("old.created_at"), "WHERE 1") R"sql(END;
CREATE TRIGGER shipments_storage_days_au AFTER UPDATE OF owner_id, created_at ON shipments
WHEN old.owner_id IS NOT new.owner_id OR old.created_at IS NOT new.created_at
BEGIN
)sql" VESTRANO_KEEP_DAY("shipments", "-1", "old.owner_id", VESTRANO_DAY("old.created_at"), "WHERE 1")
    VESTRANO_KEEP_DAY("shipments", "1", "new.owner_id", VESTRANO_DAY("new.created_at"), "WHERE 1") R"sql(END;
)sql";

// The orders' own day counts written again by VESTRANO_KEEP_OWN_ORDER.
inline constexpr std::string_view k370_orders_storage_days_once =
    "\n" VESTRANO_OWN_ORDER_TRIGGERS(VESTRANO_KEEP_OWN_ORDER);

// An order's invoice link that a restore could not attach (the backup does
// not hold the order) waits under the order's account and external id until
// the order is stored again (by the orders sync, which reads again from the
// backup's point); its insert makes the link and ends the wait in the same
// statement. An invoice held by a waiting link is kept from the clean-up as a
// linked one is, so that the order, once back, shows its invoice and is never
// invoiced a second time. The account's or the invoice's removal takes the
// waiting link with it.
#define VESTRANO_INVOICE_HELD(t, keeper) \
  "EXISTS (SELECT 1 FROM " keeper " h WHERE h.owner_id = " t ".owner_id AND h.invoice_id = " t ".id)"
#define VESTRANO_INVOICE_FREE(t)                                                                    \
  "(" t ".status = 'rejected' OR (" t ".status = 'accepted' AND NOT " VESTRANO_INVOICE_HELD(t,     \
      "order_invoices") " AND NOT " VESTRANO_INVOICE_HELD(t, "order_invoice_links_waiting") "))"
// An accepted invoice's count moved for the invoice a link (`ref`) holds,
// unless the other kind of link (`other`) holds it too.
#define VESTRANO_KEEP_HELD(sign, ref, other)                                                                \
  VESTRANO_KEEP_DAY("invoices", sign, ref ".owner_id", VESTRANO_DAY(VESTRANO_INVOICE_DATE("i")),            \
                    "FROM ksef_invoice i WHERE i.id = " ref ".invoice_id AND i.owner_id = " ref ".owner_id"   \
                    " AND i.status = 'accepted' AND NOT " VESTRANO_INVOICE_HELD("i", other))
#define VESTRANO_KEEP_LINKED_UNLESS_WAITING(sign, ref) VESTRANO_KEEP_HELD(sign, ref, "order_invoice_links_waiting")
#define VESTRANO_KEEP_WAITING_UNLESS_LINKED(sign, ref) VESTRANO_KEEP_HELD(sign, ref, "order_invoices")
#define VESTRANO_WAITING_KEY(row) \
  "owner_id = " row ".owner_id AND account_id = " row ".account_id AND order_external_id = " row ".order_external_id"
inline constexpr std::string_view k620_order_invoice_links_waiting = R"sql(
CREATE TABLE order_invoice_links_waiting (
  owner_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  order_external_id TEXT NOT NULL,
  invoice_id INTEGER NOT NULL UNIQUE,
  PRIMARY KEY (owner_id, account_id, order_external_id),
  FOREIGN KEY (account_id, owner_id) REFERENCES accounts (id, owner_id) ON DELETE CASCADE,
  FOREIGN KEY (invoice_id, owner_id) REFERENCES ksef_invoice (id, owner_id) ON DELETE CASCADE
) STRICT, WITHOUT ROWID;

CREATE TRIGGER orders_invoice_link_back_ai AFTER INSERT ON orders
WHEN new.external_id IS NOT NULL AND EXISTS (SELECT 1 FROM order_invoice_links_waiting w
  WHERE w.owner_id = new.owner_id AND w.account_id = new.account_id AND w.order_external_id = new.external_id)
BEGIN
  INSERT INTO order_invoices (order_id, owner_id, invoice_id)
  SELECT new.id, w.owner_id, w.invoice_id FROM order_invoice_links_waiting w
  WHERE w.owner_id = new.owner_id AND w.account_id = new.account_id AND w.order_external_id = new.external_id
    AND NOT EXISTS (SELECT 1 FROM order_invoices l WHERE l.order_id = new.id)
    AND NOT EXISTS (SELECT 1 FROM order_invoices l WHERE l.invoice_id = w.invoice_id);
  DELETE FROM order_invoice_links_waiting
  WHERE owner_id = new.owner_id AND account_id = new.account_id AND order_external_id = new.external_id;
END;

DROP VIEW v_storage_record_days;
)sql" VESTRANO_RECORD_DAYS_VIEW(VESTRANO_INVOICE_FREE) R"sql(
DROP TRIGGER ksef_invoice_storage_days_ai;
DROP TRIGGER ksef_invoice_storage_days_bd;
DROP TRIGGER ksef_invoice_storage_days_au;
DROP TRIGGER order_invoices_storage_ai;
DROP TRIGGER order_invoices_storage_ad;
DROP TRIGGER order_invoices_storage_au;
)sql" VESTRANO_INVOICE_DAY_TRIGGERS(VESTRANO_INVOICE_FREE)
    VESTRANO_INVOICE_LINK_TRIGGERS("order_invoices", VESTRANO_KEEP_LINKED_UNLESS_WAITING)
    VESTRANO_INVOICE_LINK_TRIGGERS("order_invoice_links_waiting", VESTRANO_KEEP_WAITING_UNLESS_LINKED) R"sql(
-- INSERT OR REPLACE and UPDATE OR REPLACE: the rows taken the place of go by
-- a DELETE of their own, whose trigger uncounts them (see the row
-- replacements of the other counted tables).
CREATE TABLE order_invoice_links_waiting_replaced (k1 ANY, k2 ANY, k3 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER order_invoice_links_waiting_replaced_bi BEFORE INSERT ON order_invoice_links_waiting BEGIN
  INSERT OR IGNORE INTO order_invoice_links_waiting_replaced (k1, k2, k3, by_replace)
  SELECT owner_id, account_id, order_external_id, NULL FROM order_invoice_links_waiting WHERE )sql"
    VESTRANO_WAITING_KEY("new") R"sql(
  UNION SELECT owner_id, account_id, order_external_id, NULL FROM order_invoice_links_waiting
    WHERE invoice_id = new.invoice_id;
END;
CREATE TRIGGER order_invoice_links_waiting_replaced_ai AFTER INSERT ON order_invoice_links_waiting_replaced BEGIN
  DELETE FROM order_invoice_links_waiting WHERE owner_id = new.k1 AND account_id = new.k2 AND order_external_id = new.k3;
  DELETE FROM order_invoice_links_waiting_replaced WHERE rowid = new.rowid;
END;
)sql"
VESTRANO_REPLACED_BU("order_invoice_links_waiting", "owner_id, account_id, order_external_id, invoice_id",
    "(old.owner_id IS NOT new.owner_id OR old.account_id IS NOT new.account_id OR old.order_external_id IS NOT "
    "new.order_external_id OR old.invoice_id IS NOT new.invoice_id)",
    "SELECT owner_id, account_id, order_external_id FROM order_invoice_links_waiting WHERE " VESTRANO_WAITING_KEY("new")
    " AND NOT (" VESTRANO_WAITING_KEY("old") ") UNION SELECT owner_id, account_id, order_external_id FROM "
    "order_invoice_links_waiting WHERE invoice_id = new.invoice_id AND NOT (" VESTRANO_WAITING_KEY("old") ")");
#undef VESTRANO_WAITING_KEY
#undef VESTRANO_KEEP_WAITING_UNLESS_LINKED
#undef VESTRANO_KEEP_LINKED_UNLESS_WAITING
#undef VESTRANO_KEEP_HELD

// The order a send carried over by a restore waits for (its account and
// external id; the row has no order meanwhile): the send journal ties the
// row to the order once the orders sync has stored it again.
inline constexpr std::string_view k621_shipment_sends_waiting_for_order = R"sql(
ALTER TABLE shipment_send_operations ADD COLUMN waiting_account_id INTEGER;
ALTER TABLE shipment_send_operations ADD COLUMN waiting_order_external_id TEXT
  CHECK (waiting_order_external_id IS NULL OR length(waiting_order_external_id) > 0);
CREATE INDEX shipment_send_waiting ON shipment_send_operations (owner_id, waiting_account_id, waiting_order_external_id)
  WHERE waiting_order_external_id IS NOT NULL;
)sql";

// The refunds and rejections a restore carried over for a return the
// restored data lacks: each operation as this computer recorded it (its id
// kept, which names it at the platform), with the return's account and
// external id and the return's details as they stood then. The returns sync
// ties them to the return once it stores the return again.
inline constexpr std::string_view k626_return_operations_waiting = R"sql(
CREATE TABLE return_operations_waiting (
  id INTEGER PRIMARY KEY,
  owner_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  return_external_id TEXT NOT NULL CHECK (length(return_external_id) > 0),
  kind TEXT NOT NULL CHECK (kind IN ('refund', 'reject')),
  state TEXT NOT NULL CHECK (state IN ('pending', 'done', 'failed')),
  request_json TEXT NOT NULL CHECK (json_valid(request_json)),
  external_id TEXT,
  error TEXT,
  created_at TEXT NOT NULL,
  return_details_json TEXT NOT NULL CHECK (json_valid(return_details_json))
) STRICT;
CREATE INDEX return_operations_waiting_return ON return_operations_waiting (owner_id, account_id, return_external_id);
)sql";

// The parcels of a recorded pickup that a restore carried over while the
// restored data lacked their shipment: each by its shipment's account,
// external id and position, as the restore finds a pickup's parcels. The
// parcel stored again (by the shipments sync, or a send's record) is taken
// by its pickup in the same statement, so that a second order of it is
// answered as already ordered. A row goes with its pickup (released, or
// cleared once its day is over).
#define VESTRANO_WAITING_PARCEL(what)                                                                   \
  "SELECT " what " FROM shipments s JOIN courier_pickup_parcels_waiting w ON w.owner_id = s.owner_id AND " \
  "w.account_id = s.account_id AND w.shipment_external_id = s.external_id AND w.position = new.position "   \
  "WHERE s.id = new.shipment_id"
inline constexpr std::string_view k627_courier_pickup_parcels_waiting = R"sql(
CREATE TABLE courier_pickup_parcels_waiting (
  owner_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  shipment_external_id TEXT NOT NULL CHECK (length(shipment_external_id) > 0),
  position INTEGER NOT NULL CHECK (position >= 0),
  pickup_id INTEGER NOT NULL,
  PRIMARY KEY (owner_id, account_id, shipment_external_id, position),
  FOREIGN KEY (pickup_id, owner_id) REFERENCES courier_pickups (id, owner_id) ON DELETE CASCADE
) STRICT, WITHOUT ROWID;
CREATE INDEX courier_pickup_parcels_waiting_pickup ON courier_pickup_parcels_waiting (pickup_id, owner_id);

CREATE TRIGGER shipment_parcels_pickup_back_ai AFTER INSERT ON shipment_parcels
WHEN EXISTS ()sql" VESTRANO_WAITING_PARCEL("1") R"sql()
BEGIN
  UPDATE shipment_parcels SET courier_pickup_id = ()sql" VESTRANO_WAITING_PARCEL("w.pickup_id") R"sql()
  WHERE id = new.id AND courier_pickup_id IS NULL;
  DELETE FROM courier_pickup_parcels_waiting WHERE (owner_id, account_id, shipment_external_id, position) IN
    (SELECT s.owner_id, s.account_id, s.external_id, new.position FROM shipments s WHERE s.id = new.shipment_id);
END;
)sql";
#undef VESTRANO_WAITING_PARCEL

// An Allegro cancel command sent for a shipment whose end is not known yet
// (its answer lost, the program stopped while it ran): kept before the
// command goes, under the shipment's account and Allegro id, so that the
// next press asks Allegro about it instead of sending another. It goes when
// Allegro's answer settles it or when the shipment is stored as cancelled.
inline constexpr std::string_view k628_shipment_cancel_commands = R"sql(
CREATE TABLE shipment_cancel_commands (
  owner_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  external_id TEXT NOT NULL CHECK (length(external_id) > 0),
  command_id TEXT NOT NULL CHECK (length(command_id) > 0),
  PRIMARY KEY (owner_id, account_id, external_id)
) STRICT, WITHOUT ROWID;

CREATE TRIGGER shipments_cancel_command_done_ai AFTER INSERT ON shipments
WHEN new.status = 'cancelled' AND new.external_id IS NOT NULL
BEGIN
  DELETE FROM shipment_cancel_commands
  WHERE owner_id = new.owner_id AND account_id = new.account_id AND external_id = new.external_id;
END;
CREATE TRIGGER shipments_cancel_command_done_au AFTER UPDATE OF status, owner_id, account_id, external_id ON shipments
WHEN new.status = 'cancelled' AND new.external_id IS NOT NULL
BEGIN
  DELETE FROM shipment_cancel_commands
  WHERE owner_id = new.owner_id AND account_id = new.account_id AND external_id = new.external_id;
END;
)sql";

// An order's searched text holds its lines in the order they were stored
// (their ids). The text was joined in whatever order the planner read the
// lines in, which by the lines' quantity index is by quantity: a line whose
// quantity alone moved (the orders sync stores such a line by its quantity
// and price alone, and no trigger writes the text for it) left the index
// holding the lines in another order than the text now reads. The text is
// written again for every order, and the orders search's stamps move so
// that no found ids kept before pass for the index written here.
inline constexpr std::string_view k629_orders_search_lines_in_order = R"sql(
DROP VIEW v_orders_search;
CREATE VIEW v_orders_search AS
SELECT o.id, o.owner_id,
       replace(replace(
         o.id || ' ' || coalesce(o.external_id, '') || ' ' || o.customer_name || ' ' ||
         o.customer_city || ' ' || coalesce(o.customer_email, '') || ' ' ||
         coalesce((SELECT group_concat(l.text, ' ') FROM (SELECT i.offer_id || ' ' || i.offer_name || ' ' ||
                     coalesce(i.sku, '') AS text FROM order_items i WHERE i.order_id = o.id ORDER BY i.id) l), ''),
         'ł', 'l'), 'Ł', 'L') AS search_norm
FROM orders o;
DELETE FROM orders_fts;
INSERT INTO orders_fts (rowid, search_norm) SELECT id, search_norm FROM v_orders_search;
WITH m(s) AS (SELECT coalesce(max(stamp), 0) + 1 FROM orders_search_blocks)
INSERT OR REPLACE INTO orders_search_blocks (block, stamp) SELECT block, (SELECT s FROM m) FROM
  (SELECT block FROM orders_search_blocks UNION SELECT id >> 8 FROM orders);
)sql";

// An order some of whose stock lines the warehouse lists for the seller's
// hand (v_warehouse_order_stock_unsettled) is kept by the clean-up as one
// with a pending stock run is: its lines would go with it, and the seller's
// fix would find nothing to act on. Whether an order has such a line rests
// on its lines together (a replaced product's line that the program settles
// at a link turns the seller's, and may leave the list, once a line of that
// product that no link settles comes beside it) and on its ledger row, whose
// change of state also asks for its lines: no one row's change tells what
// it did to the order. So the
// orders that have one are rows of their own (storage_orders_stock_unsettled,
// written by these triggers alone), each written again from the view after
// every write of its ledger row or of its lines, whatever the order the
// triggers of one statement run in; such a row keeps its order as the other
// keepers' rows do. The view finds an order's lines by their key.
#define VESTRANO_STOCK_UNSETTLED(owner, id) \
  "EXISTS (SELECT 1 FROM v_warehouse_order_stock_unsettled u WHERE u.owner_id = " owner " AND u.order_id = " id ")"
#define VESTRANO_STOCK_KEPT(owner, id) \
  "EXISTS (SELECT 1 FROM storage_orders_stock_unsettled k WHERE k.owner_id = " owner " AND k.order_id = " id ")"
// Free of the rows that keep it and of its unsettled lines.
#define VESTRANO_ORDER_FREE_NOW(id, owner, return_row, pending_row, send_row) \
  VESTRANO_ORDER_FREE(id, owner, return_row, pending_row, send_row) " AND NOT " VESTRANO_STOCK_KEPT(owner, id)
#define VESTRANO_KEEP_OWN_ORDER_NOW(sign, row) VESTRANO_KEEP_OWN_ORDER_BY(VESTRANO_ORDER_FREE_NOW, sign, row)
#define VESTRANO_KEEP_ORDER_NOW(sign, ref, excluded_return, excluded_pending, excluded_send, extra)              \
  VESTRANO_KEEP_ORDER_BY(VESTRANO_ORDER_FREE_NOW, sign, ref, excluded_return, excluded_pending, excluded_send, \
                         extra)
// The recount reads the view once for every order.
#define VESTRANO_ORDER_REMOVABLE_ROW(t)                                                         \
  VESTRANO_ORDER_FREE_ROW(t) " AND (" t ".owner_id, " t ".id) NOT IN (SELECT owner_id, order_id" \
                             " FROM v_warehouse_order_stock_unsettled)"
// Order (owner, id)'s row as the view tells it now.
#define VESTRANO_STOCK_KEEP_AGAIN(owner, id)                                                                  \
  "  DELETE FROM storage_orders_stock_unsettled WHERE owner_id = " owner " AND order_id = " id " AND NOT "      \
  VESTRANO_STOCK_UNSETTLED(owner, id) ";\n  INSERT INTO storage_orders_stock_unsettled (owner_id, order_id) "  \
  "SELECT " owner ", " id " WHERE " VESTRANO_STOCK_UNSETTLED(owner, id) " AND NOT " VESTRANO_STOCK_KEPT(owner, id) \
  ";\n"
// The triggers of a table the view reads its lines from (`watched`: what
// of an update is looked at), each writing the row of the order its row
// was or is of by `keep(owner, id)`.
#define VESTRANO_STOCK_TRIGGERS_BY(keep, table, watched)                                                       \
  "CREATE TRIGGER " table "_storage_ai AFTER INSERT ON " table " BEGIN\n"                                      \
  keep("new.owner_id", "new.order_id")                                                                         \
  "END;\nCREATE TRIGGER " table "_storage_ad AFTER DELETE ON " table " BEGIN\n"                                \
  keep("old.owner_id", "old.order_id")                                                                         \
  "END;\nCREATE TRIGGER " table "_storage_au AFTER UPDATE" watched " ON " table " BEGIN\n"                     \
  keep("new.owner_id", "new.order_id")                                                                         \
  "END;\nCREATE TRIGGER " table "_storage_moved_au AFTER UPDATE OF owner_id, order_id ON " table "\n"          \
  "WHEN old.owner_id IS NOT new.owner_id OR old.order_id IS NOT new.order_id\nBEGIN\n"                          \
  keep("old.owner_id", "old.order_id") "END;\n"
#define VESTRANO_STOCK_ROW_TRIGGERS(table, watched) \
  VESTRANO_STOCK_TRIGGERS_BY(VESTRANO_STOCK_KEEP_AGAIN, table, watched)
inline constexpr std::string_view k630_storage_orders_stock_unsettled = R"sql(
CREATE TABLE storage_orders_stock_unsettled (
  owner_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL,
  PRIMARY KEY (owner_id, order_id)
) STRICT, WITHOUT ROWID;
INSERT INTO storage_orders_stock_unsettled (owner_id, order_id)
SELECT DISTINCT owner_id, order_id FROM v_warehouse_order_stock_unsettled;
CREATE TRIGGER storage_orders_stock_unsettled_ai AFTER INSERT ON storage_orders_stock_unsettled BEGIN
)sql" VESTRANO_KEEP_ORDER("-1", "new", "NULL", "NULL", "NULL", "") R"sql(END;
CREATE TRIGGER storage_orders_stock_unsettled_ad AFTER DELETE ON storage_orders_stock_unsettled BEGIN
)sql" VESTRANO_KEEP_ORDER("1", "old", "NULL", "NULL", "NULL", "") R"sql(END;
)sql" VESTRANO_STOCK_ROW_TRIGGERS("warehouse_order_stock_ledger", " OF state, owner_id, order_id")
    // A line's listing reads most of its row.
    VESTRANO_STOCK_ROW_TRIGGERS("warehouse_order_stock_ledger_unlinked", "")
    VESTRANO_STOCK_ROW_TRIGGERS("warehouse_order_stock_ledger_replaced", "")
    VESTRANO_STOCK_ROW_TRIGGERS("warehouse_order_stock_ledger_unusable", "") R"sql(
-- The other keepers and the orders' own counts by the rule with the lines.
DROP TRIGGER customer_returns_storage_orders_ai;
DROP TRIGGER customer_returns_storage_orders_ad;
DROP TRIGGER customer_returns_storage_orders_au;
DROP TRIGGER warehouse_order_stock_pending_storage_ai;
DROP TRIGGER warehouse_order_stock_pending_storage_ad;
DROP TRIGGER warehouse_order_stock_pending_storage_au;
DROP TRIGGER shipment_send_operations_storage_ai;
DROP TRIGGER shipment_send_operations_storage_ad;
DROP TRIGGER shipment_send_operations_storage_au;
)sql" VESTRANO_ORDER_KEEPER_TRIGGERS(VESTRANO_KEEP_ORDER_NOW) VESTRANO_OWN_ORDER_TRIGGERS(VESTRANO_KEEP_OWN_ORDER_NOW)
        "DROP VIEW v_storage_record_days;\n" VESTRANO_RECORD_DAYS_VIEW_OF(VESTRANO_ORDER_REMOVABLE_ROW,
                                                                        VESTRANO_INVOICE_FREE) R"sql(
DELETE FROM storage_record_days;
INSERT INTO storage_record_days (owner_id, category, day, n) SELECT owner_id, category, day, n FROM v_storage_record_days;
)sql";
#undef VESTRANO_STOCK_ROW_TRIGGERS
#undef VESTRANO_STOCK_KEEP_AGAIN

// An order's kept row is written again from one reading of the view. The
// triggers above read it twice for an order that has a row (once to drop the
// row, once to add it), and every statement that fires them (the ledger
// run's writes; the orders sync's writes of order items, which move the
// lines' pieces) compiled two copies of the view into each trigger it
// reaches. Now the triggers of the four tables hand the order to
// v_storage_orders_stock_check, whose one trigger reads the view for it once
// and hands the answer to v_storage_orders_stock_set, whose trigger drops the
// row or adds it. The view stands in that one trigger program, which a
// statement compiles once however many of the tables' triggers it reaches.
// The kept rows stay as the triggers before left them: the same order is
// read at the same writes, to the same answer. The row is added only where
// none is (no conflict handling, so the firing statement's cannot take its
// place).
#define VESTRANO_STOCK_CHECK(owner, id) \
  "  INSERT INTO v_storage_orders_stock_check (owner_id, order_id) VALUES (" owner ", " id ");\n"
#define VESTRANO_STOCK_CHECK_TRIGGERS(table, watched)                                                         \
  "DROP TRIGGER " table "_storage_ai;\nDROP TRIGGER " table "_storage_ad;\nDROP TRIGGER " table "_storage_au;\n" \
  "DROP TRIGGER " table "_storage_moved_au;\n" VESTRANO_STOCK_TRIGGERS_BY(VESTRANO_STOCK_CHECK, table, watched)
inline constexpr std::string_view k631_storage_orders_stock_read_once = R"sql(
CREATE VIEW v_storage_orders_stock_check (owner_id, order_id) AS SELECT NULL, NULL WHERE 0;
CREATE VIEW v_storage_orders_stock_set (owner_id, order_id, unsettled) AS SELECT NULL, NULL, NULL WHERE 0;
CREATE TRIGGER v_storage_orders_stock_check_ii INSTEAD OF INSERT ON v_storage_orders_stock_check BEGIN
  INSERT INTO v_storage_orders_stock_set (owner_id, order_id, unsettled)
  SELECT new.owner_id, new.order_id, EXISTS (SELECT 1 FROM v_warehouse_order_stock_unsettled u
    WHERE u.owner_id = new.owner_id AND u.order_id = new.order_id);
END;
CREATE TRIGGER v_storage_orders_stock_set_ii INSTEAD OF INSERT ON v_storage_orders_stock_set BEGIN
  DELETE FROM storage_orders_stock_unsettled
  WHERE new.unsettled = 0 AND owner_id = new.owner_id AND order_id = new.order_id;
  INSERT INTO storage_orders_stock_unsettled (owner_id, order_id)
  SELECT new.owner_id, new.order_id WHERE new.unsettled = 1 AND NOT EXISTS (SELECT 1 FROM
    storage_orders_stock_unsettled k WHERE k.owner_id = new.owner_id AND k.order_id = new.order_id);
END;
)sql" VESTRANO_STOCK_CHECK_TRIGGERS("warehouse_order_stock_ledger", " OF state, owner_id, order_id")
    VESTRANO_STOCK_CHECK_TRIGGERS("warehouse_order_stock_ledger_unlinked", "")
    VESTRANO_STOCK_CHECK_TRIGGERS("warehouse_order_stock_ledger_replaced", "")
    VESTRANO_STOCK_CHECK_TRIGGERS("warehouse_order_stock_ledger_unusable", "");
#undef VESTRANO_STOCK_CHECK_TRIGGERS
#undef VESTRANO_STOCK_CHECK
#undef VESTRANO_STOCK_TRIGGERS_BY
#undef VESTRANO_ORDER_REMOVABLE_ROW
#undef VESTRANO_KEEP_ORDER_NOW
#undef VESTRANO_KEEP_OWN_ORDER_NOW
#undef VESTRANO_ORDER_FREE_NOW
#undef VESTRANO_STOCK_KEPT
#undef VESTRANO_STOCK_UNSETTLED

#undef VESTRANO_INVOICE_FREE
#undef VESTRANO_INVOICE_HELD

#undef VESTRANO_INVOICE_LINK_TRIGGERS
#undef VESTRANO_OWN_ORDER_TRIGGERS
#undef VESTRANO_ORDER_KEEPER_TRIGGERS
#undef VESTRANO_EXCLUDED_SEND
#undef VESTRANO_EXCLUDED_PENDING
#undef VESTRANO_EXCLUDED_RETURN
#undef VESTRANO_KEEPER_ROW_TRIGGERS
#undef VESTRANO_RECORD_DAYS_VIEW
#undef VESTRANO_RECORD_DAYS_VIEW_OF
#undef VESTRANO_ORDER_FREE_ROW
#undef VESTRANO_INVOICE_DAY_TRIGGERS
#undef VESTRANO_ORDER_FREE
#undef VESTRANO_KEEP_DAY
#undef VESTRANO_KEEP_DAY_GATED
#undef VESTRANO_KEEP_OWN_ORDER
#undef VESTRANO_KEEP_OWN_ORDER_BY
#undef VESTRANO_KEEP_ORDER
#undef VESTRANO_KEEP_ORDER_BY
#undef VESTRANO_KEEP_LINKED
#undef VESTRANO_INVOICE_DATE
#undef VESTRANO_INVOICE_ELIGIBLE
#undef VESTRANO_DAY

// The shipments tab's search: each shipment's searched text and its parcels'
// tracking numbers in one trigram index, which a search reads for its
// candidates (a substring of three letters or more is looked up, not
// scanned); the tab then checks the candidates against the search itself.
#define VESTRANO_SHIPMENT_SEARCH_TEXT                                                                  \
  "coalesce(s.search_norm, '') || coalesce((SELECT ' ' || group_concat(p.tracking_number, ' ') FROM " \
  "shipment_parcels p WHERE p.shipment_id = s.id), '')"
#define VESTRANO_SHIPMENT_SEARCH_REFRESH(id)                                                       \
  "  DELETE FROM shipments_search_fts WHERE rowid = " id ";\n"                                    \
  "  INSERT INTO shipments_search_fts (rowid, text) SELECT s.id, " VESTRANO_SHIPMENT_SEARCH_TEXT \
  " FROM shipments s WHERE s.id = " id ";\n"
inline constexpr std::string_view k311_shipments_search = R"sql(
CREATE VIEW v_shipments_search AS SELECT s.id, )sql" VESTRANO_SHIPMENT_SEARCH_TEXT R"sql( AS text FROM shipments s;
CREATE VIRTUAL TABLE shipments_search_fts USING fts5(text, tokenize = 'trigram');
INSERT INTO shipments_search_fts (rowid, text) SELECT id, text FROM v_shipments_search;
CREATE TRIGGER shipments_search_ai AFTER INSERT ON shipments BEGIN
)sql" VESTRANO_SHIPMENT_SEARCH_REFRESH("new.id") R"sql(END;
CREATE TRIGGER shipments_search_au AFTER UPDATE ON shipments
WHEN old.id IS NOT new.id OR old.search_norm IS NOT new.search_norm
BEGIN
  DELETE FROM shipments_search_fts WHERE rowid = old.id;
)sql" VESTRANO_SHIPMENT_SEARCH_REFRESH("new.id") R"sql(END;
CREATE TRIGGER shipments_search_ad AFTER DELETE ON shipments BEGIN
  DELETE FROM shipments_search_fts WHERE rowid = old.id;
END;
CREATE TRIGGER shipment_parcels_search_ai AFTER INSERT ON shipment_parcels BEGIN
)sql" VESTRANO_SHIPMENT_SEARCH_REFRESH("new.shipment_id") R"sql(END;
CREATE TRIGGER shipment_parcels_search_au AFTER UPDATE OF shipment_id, tracking_number ON shipment_parcels
WHEN old.shipment_id IS NOT new.shipment_id OR old.tracking_number IS NOT new.tracking_number
BEGIN
)sql" VESTRANO_SHIPMENT_SEARCH_REFRESH("old.shipment_id") VESTRANO_SHIPMENT_SEARCH_REFRESH("new.shipment_id") R"sql(END;
CREATE TRIGGER shipment_parcels_search_ad AFTER DELETE ON shipment_parcels BEGIN
)sql" VESTRANO_SHIPMENT_SEARCH_REFRESH("old.shipment_id") R"sql(END;
)sql";

// INSERT OR REPLACE and UPDATE OR REPLACE of the rows the record counts and
// the shipments' search follow: the rows they take the place of go by a
// DELETE of their own first, whose triggers uncount them (as the guards of
// the other counted tables do, see the row replacements above).
inline constexpr std::string_view k312_record_replacements = R"sql(
CREATE TABLE shipments_replaced (k1 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER shipments_replaced_bi BEFORE INSERT ON shipments BEGIN
  INSERT OR IGNORE INTO shipments_replaced (k1, by_replace)
  SELECT id, NULL FROM shipments WHERE id = new.id
  UNION SELECT id, NULL FROM shipments WHERE new.external_id IS NOT NULL AND owner_id = new.owner_id AND account_id = new.account_id AND external_id = new.external_id;
END;
CREATE TRIGGER shipments_replaced_ai AFTER INSERT ON shipments_replaced BEGIN
  DELETE FROM shipments WHERE id = new.k1;
  DELETE FROM shipments_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE shipment_parcels_replaced (k1 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER shipment_parcels_replaced_bi BEFORE INSERT ON shipment_parcels BEGIN
  INSERT OR IGNORE INTO shipment_parcels_replaced (k1, by_replace)
  SELECT id, NULL FROM shipment_parcels WHERE id = new.id
  UNION SELECT id, NULL FROM shipment_parcels WHERE shipment_id = new.shipment_id AND position = new.position;
END;
CREATE TRIGGER shipment_parcels_replaced_ai AFTER INSERT ON shipment_parcels_replaced BEGIN
  DELETE FROM shipment_parcels WHERE id = new.k1;
  DELETE FROM shipment_parcels_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE order_invoices_replaced (k1 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER order_invoices_replaced_bi BEFORE INSERT ON order_invoices BEGIN
  INSERT OR IGNORE INTO order_invoices_replaced (k1, by_replace)
  SELECT order_id, NULL FROM order_invoices WHERE order_id = new.order_id
  UNION SELECT order_id, NULL FROM order_invoices WHERE invoice_id = new.invoice_id;
END;
CREATE TRIGGER order_invoices_replaced_ai AFTER INSERT ON order_invoices_replaced BEGIN
  DELETE FROM order_invoices WHERE order_id = new.k1;
  DELETE FROM order_invoices_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE shipment_send_operations_replaced (k1 ANY, k2 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER shipment_send_operations_replaced_bi BEFORE INSERT ON shipment_send_operations BEGIN
  INSERT OR IGNORE INTO shipment_send_operations_replaced (k1, k2, by_replace)
  SELECT owner_id, operation_id, NULL FROM shipment_send_operations WHERE owner_id = new.owner_id AND operation_id = new.operation_id
  UNION SELECT owner_id, operation_id, NULL FROM shipment_send_operations
    WHERE new.state <> 'done' AND new.order_id IS NOT NULL AND owner_id = new.owner_id AND order_id = new.order_id
      AND state <> 'done';
END;
CREATE TRIGGER shipment_send_operations_replaced_ai AFTER INSERT ON shipment_send_operations_replaced BEGIN
  DELETE FROM shipment_send_operations WHERE owner_id = new.k1 AND operation_id = new.k2;
  DELETE FROM shipment_send_operations_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE warehouse_order_stock_pending_replaced (k1 ANY, k2 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER warehouse_order_stock_pending_replaced_bi BEFORE INSERT ON warehouse_order_stock_pending BEGIN
  INSERT OR IGNORE INTO warehouse_order_stock_pending_replaced (k1, k2, by_replace)
  SELECT owner_id, order_id, NULL FROM warehouse_order_stock_pending WHERE owner_id = new.owner_id AND order_id = new.order_id;
END;
CREATE TRIGGER warehouse_order_stock_pending_replaced_ai AFTER INSERT ON warehouse_order_stock_pending_replaced BEGIN
  DELETE FROM warehouse_order_stock_pending WHERE owner_id = new.k1 AND order_id = new.k2;
  DELETE FROM warehouse_order_stock_pending_replaced WHERE rowid = new.rowid;
END;
)sql"
VESTRANO_REPLACED_BU("shipments", "id, owner_id, account_id, external_id",
    "(old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.account_id IS NOT new.account_id OR old.external_id IS NOT new.external_id)",
    "SELECT id FROM shipments WHERE id = new.id AND id IS NOT old.id UNION SELECT id FROM shipments WHERE new.external_id IS NOT NULL AND owner_id = new.owner_id AND account_id = new.account_id AND external_id = new.external_id AND id IS NOT old.id")
VESTRANO_REPLACED_BU("shipment_parcels", "id, shipment_id, position",
    "(old.id IS NOT new.id OR old.shipment_id IS NOT new.shipment_id OR old.position IS NOT new.position)",
    "SELECT id FROM shipment_parcels WHERE id = new.id AND id IS NOT old.id UNION SELECT id FROM shipment_parcels WHERE shipment_id = new.shipment_id AND position = new.position AND id IS NOT old.id")
VESTRANO_REPLACED_BU("order_invoices", "order_id, invoice_id",
    "(old.order_id IS NOT new.order_id OR old.invoice_id IS NOT new.invoice_id)",
    "SELECT order_id FROM order_invoices WHERE order_id = new.order_id AND order_id IS NOT old.order_id UNION SELECT order_id FROM order_invoices WHERE invoice_id = new.invoice_id AND order_id IS NOT old.order_id")
VESTRANO_REPLACED_BU("shipment_send_operations", "owner_id, operation_id, order_id, state",
    "(old.owner_id IS NOT new.owner_id OR old.operation_id IS NOT new.operation_id OR old.order_id IS NOT new.order_id OR old.state IS NOT new.state)",
    "SELECT owner_id, operation_id FROM shipment_send_operations WHERE owner_id = new.owner_id AND operation_id = new.operation_id AND NOT (owner_id = old.owner_id AND operation_id = old.operation_id) UNION SELECT owner_id, operation_id FROM shipment_send_operations WHERE new.state <> 'done' AND new.order_id IS NOT NULL AND owner_id = new.owner_id AND order_id = new.order_id AND state <> 'done' AND NOT (owner_id = old.owner_id AND operation_id = old.operation_id)")
VESTRANO_REPLACED_BU("warehouse_order_stock_pending", "owner_id, order_id",
    "(old.owner_id IS NOT new.owner_id OR old.order_id IS NOT new.order_id)",
    "SELECT owner_id, order_id FROM warehouse_order_stock_pending WHERE owner_id = new.owner_id AND order_id = new.order_id");

// The order shipments view shows a shipment stored without a recipient
// under its order's customer, and names each shipment's order by its own
// number; its search finds the rows by what they show: the searched text of
// such a shipment holds, after its own, the text shown (the order's customer
// in place of the missing recipient, folded as search_norm is), and that of
// every order's shipment the order's number, kept when the order's customer
// or the shipment's order changes. Each text the view matches is a whole piece of it, so the index
// still finds every row the view's check finds. The status index carries the
// recipient's columns too, so that a broad search's counters still check
// the shown text from that index (and the order) alone.
#define VESTRANO_SHOWN_CUSTOMER_TEXT                                                                          \
  "CASE WHEN s.order_id IS NOT NULL AND (s.recipient_name IS NULL OR s.recipient_city IS NULL) THEN "          \
  "coalesce((SELECT ' ' || replace(replace(coalesce(s.recipient_name, o.customer_name, '') || ' ' || "         \
  "coalesce(s.recipient_city, o.customer_city, '') || ' ' || coalesce(s.service_name, '') || ' ' || "          \
  "coalesce(s.master_number, ''), 'ł', 'l'), 'Ł', 'L') FROM orders o WHERE o.id = s.order_id), '') ELSE '' END"
#define VESTRANO_SHOWN_SEARCH_TEXT                                                                        \
  "coalesce(s.search_norm, '') || " VESTRANO_SHOWN_CUSTOMER_TEXT " || coalesce(' ' || s.order_id, '') || "   \
  "coalesce((SELECT ' ' || group_concat(p.tracking_number, ' ') FROM shipment_parcels p WHERE "               \
  "p.shipment_id = s.id), '')"
#define VESTRANO_SHOWN_SEARCH_REFRESH(id)                                                        \
  "  DELETE FROM shipments_search_fts WHERE rowid = " id ";\n"                                  \
  "  INSERT INTO shipments_search_fts (rowid, text) SELECT s.id, " VESTRANO_SHOWN_SEARCH_TEXT \
  " FROM shipments s WHERE s.id = " id ";\n"
#define VESTRANO_WITHOUT_RECIPIENT(order) \
  "s.order_id = " order " AND (s.recipient_name IS NULL OR s.recipient_city IS NULL)"
inline constexpr std::string_view k380_order_shipments_shown_search = R"sql(
DROP TRIGGER shipments_search_ai;
DROP TRIGGER shipments_search_au;
DROP TRIGGER shipment_parcels_search_ai;
DROP TRIGGER shipment_parcels_search_au;
DROP TRIGGER shipment_parcels_search_ad;
DROP VIEW v_shipments_search;
CREATE VIEW v_shipments_search AS SELECT s.id, )sql" VESTRANO_SHOWN_SEARCH_TEXT R"sql( AS text FROM shipments s;
DELETE FROM shipments_search_fts;
INSERT INTO shipments_search_fts (rowid, text) SELECT id, text FROM v_shipments_search;
CREATE TRIGGER shipments_search_ai AFTER INSERT ON shipments BEGIN
)sql" VESTRANO_SHOWN_SEARCH_REFRESH("new.id") R"sql(END;
CREATE TRIGGER shipments_search_au AFTER UPDATE ON shipments
WHEN old.id IS NOT new.id OR old.search_norm IS NOT new.search_norm OR old.order_id IS NOT new.order_id
BEGIN
  DELETE FROM shipments_search_fts WHERE rowid = old.id;
)sql" VESTRANO_SHOWN_SEARCH_REFRESH("new.id") R"sql(END;
CREATE TRIGGER shipment_parcels_search_ai AFTER INSERT ON shipment_parcels BEGIN
)sql" VESTRANO_SHOWN_SEARCH_REFRESH("new.shipment_id") R"sql(END;
CREATE TRIGGER shipment_parcels_search_au AFTER UPDATE OF shipment_id, tracking_number ON shipment_parcels
WHEN old.shipment_id IS NOT new.shipment_id OR old.tracking_number IS NOT new.tracking_number
BEGIN
)sql" VESTRANO_SHOWN_SEARCH_REFRESH("old.shipment_id") VESTRANO_SHOWN_SEARCH_REFRESH("new.shipment_id") R"sql(END;
CREATE TRIGGER shipment_parcels_search_ad AFTER DELETE ON shipment_parcels BEGIN
)sql" VESTRANO_SHOWN_SEARCH_REFRESH("old.shipment_id") R"sql(END;
DROP INDEX shipments_order_status_date_idx;
CREATE INDEX shipments_order_status_date_idx ON shipments (owner_id, status, created_at, id, order_id, account_id,
  search_norm, recipient_name, recipient_city)
  WHERE order_id IS NOT NULL AND account_id IS NOT NULL;
CREATE TRIGGER orders_shipments_search_au AFTER UPDATE OF id, customer_name, customer_city ON orders
WHEN old.id IS NOT new.id OR old.customer_name IS NOT new.customer_name OR old.customer_city IS NOT new.customer_city
BEGIN
  DELETE FROM shipments_search_fts WHERE rowid IN (SELECT s.id FROM shipments s WHERE )sql"
    VESTRANO_WITHOUT_RECIPIENT("new.id") R"sql();
  INSERT INTO shipments_search_fts (rowid, text) SELECT s.id, )sql" VESTRANO_SHOWN_SEARCH_TEXT R"sql(
  FROM shipments s WHERE )sql" VESTRANO_WITHOUT_RECIPIENT("new.id") R"sql(;
END;
)sql";
// The shipments' searched text is kept folded as the views' check folds it
// (vestrano_fold, full Unicode case folding), so that the trigram index
// names every shipment whose text holds the folded search in any script and
// case (its own folding is simpler: "ß" and "ς" stay).
#define VESTRANO_FOLDED_SEARCH_REFRESH(id)                                                                  \
  "  DELETE FROM shipments_search_fts WHERE rowid = " id ";\n"                                            \
  "  INSERT INTO shipments_search_fts (rowid, text) SELECT s.id, vestrano_fold(" VESTRANO_SHOWN_SEARCH_TEXT \
  ") FROM shipments s WHERE s.id = " id ";\n"
inline constexpr std::string_view k410_shipments_search_folded = R"sql(
DROP TRIGGER shipments_search_ai;
DROP TRIGGER shipments_search_au;
DROP TRIGGER shipment_parcels_search_ai;
DROP TRIGGER shipment_parcels_search_au;
DROP TRIGGER shipment_parcels_search_ad;
DROP TRIGGER orders_shipments_search_au;
DROP VIEW v_shipments_search;
CREATE VIEW v_shipments_search AS SELECT s.id, vestrano_fold()sql" VESTRANO_SHOWN_SEARCH_TEXT R"sql() AS text
  FROM shipments s;
DELETE FROM shipments_search_fts;
INSERT INTO shipments_search_fts (rowid, text) SELECT id, text FROM v_shipments_search;
CREATE TRIGGER shipments_search_ai AFTER INSERT ON shipments BEGIN
)sql" VESTRANO_FOLDED_SEARCH_REFRESH("new.id") R"sql(END;
CREATE TRIGGER shipments_search_au AFTER UPDATE ON shipments
WHEN old.id IS NOT new.id OR old.search_norm IS NOT new.search_norm OR old.order_id IS NOT new.order_id
BEGIN
  DELETE FROM shipments_search_fts WHERE rowid = old.id;
)sql" VESTRANO_FOLDED_SEARCH_REFRESH("new.id") R"sql(END;
CREATE TRIGGER shipment_parcels_search_ai AFTER INSERT ON shipment_parcels BEGIN
)sql" VESTRANO_FOLDED_SEARCH_REFRESH("new.shipment_id") R"sql(END;
CREATE TRIGGER shipment_parcels_search_au AFTER UPDATE OF shipment_id, tracking_number ON shipment_parcels
WHEN old.shipment_id IS NOT new.shipment_id OR old.tracking_number IS NOT new.tracking_number
BEGIN
)sql" VESTRANO_FOLDED_SEARCH_REFRESH("old.shipment_id") VESTRANO_FOLDED_SEARCH_REFRESH("new.shipment_id") R"sql(END;
CREATE TRIGGER shipment_parcels_search_ad AFTER DELETE ON shipment_parcels BEGIN
)sql" VESTRANO_FOLDED_SEARCH_REFRESH("old.shipment_id") R"sql(END;
CREATE TRIGGER orders_shipments_search_au AFTER UPDATE OF id, customer_name, customer_city ON orders
WHEN old.id IS NOT new.id OR old.customer_name IS NOT new.customer_name OR old.customer_city IS NOT new.customer_city
BEGIN
  DELETE FROM shipments_search_fts WHERE rowid IN (SELECT s.id FROM shipments s WHERE )sql"
    VESTRANO_WITHOUT_RECIPIENT("new.id") R"sql();
  INSERT INTO shipments_search_fts (rowid, text) SELECT s.id, vestrano_fold()sql" VESTRANO_SHOWN_SEARCH_TEXT R"sql()
  FROM shipments s WHERE )sql" VESTRANO_WITHOUT_RECIPIENT("new.id") R"sql(;
END;
)sql";
#undef VESTRANO_FOLDED_SEARCH_REFRESH
#undef VESTRANO_WITHOUT_RECIPIENT
#undef VESTRANO_SHOWN_SEARCH_REFRESH
#undef VESTRANO_SHOWN_SEARCH_TEXT
#undef VESTRANO_SHOWN_CUSTOMER_TEXT

#undef VESTRANO_SHIPMENT_SEARCH_TEXT
#undef VESTRANO_SHIPMENT_SEARCH_REFRESH

}  // namespace vestrano::db::scripts

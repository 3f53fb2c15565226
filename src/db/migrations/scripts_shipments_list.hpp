#pragma once
// The shipments tab's mark and the log of its moves. Included by scripts.hpp
// after the marks' macros.
#include <string_view>

namespace vestrano::db::scripts {

// "shipments": the mark moves with every shipment that joins or leaves the
// tab, every change of a column its views filter, sort, count or search by
// (the recipient, the service and master number its searched text holds,
// the order and account that place it in a view, its status and creation
// time), every parcel that joins, leaves or changes its tracking number (a
// search finds a shipment by them), and every change of the customer of an
// order that has shipments, or its removal (a shipment stored without a
// recipient shows and is found by its order's customer). Other writes of a
// shipment (its notes, whether it can be cancelled, its parcels' stages)
// leave it.
//
// Each move logs, under the mark it gives the list, each shipment it
// touches as it was before (shipments_list_moves): what the order view's
// search checks of it (its searched text, the text shown in place of a
// missing recipient, its order's number, its parcels' numbers) and its
// status when it is one of the order view's (an order's carrier shipment),
// none for a shipment that was not there; from step 457 on, its creation
// time too. A connection's counters of a
// search, kept at an earlier mark, are brought to the mark by the
// shipments the moves since then name: less what each was, plus what it is
// (db/repository/shipping/separate_shipments.cpp). The images are taken
// before the change (BEFORE triggers), but for a new shipment, which had
// none. The log holds the last 256 marks' moves; every move logs at least
// one row, so a gap (a mark moved by a restore's rebuild, or trimmed) is
// seen and the counters are counted again.
#define VESTRANO_MOVE_MARK "(SELECT n + 1 FROM list_versions WHERE list = 'shipments')"
// An image with one more column (`column`, its value `value`, each with a
// leading ", "), or none.
#define VESTRANO_MOVE_IMAGE_WITH(column, value, where)                                                            \
  "  INSERT INTO shipments_list_moves (mark, shipment_id, owner_id, status, norm, shown, order_number, parcels" \
  column ")\n"                                                                                                   \
  "  SELECT " VESTRANO_MOVE_MARK ", s.id, s.owner_id,\n"                                                       \
  "    CASE WHEN s.order_id IS NOT NULL AND s.account_id IS NOT NULL THEN s.status END, s.search_norm,\n"       \
  "    CASE WHEN s.order_id IS NOT NULL AND (s.recipient_name IS NULL OR s.recipient_city IS NULL) THEN\n"      \
  "      (SELECT replace(replace(coalesce(s.recipient_name, o.customer_name, '') || ' ' ||\n"                  \
  "         coalesce(s.recipient_city, o.customer_city, ''), 'ł', 'l'), 'Ł', 'L') || substr(s.search_norm,\n"  \
  "         length(coalesce(s.recipient_name, '')) + length(coalesce(s.recipient_city, '')) + 2)\n"             \
  "       FROM orders o WHERE o.id = s.order_id) END,\n"                                                      \
  "    CAST(s.order_id AS TEXT),\n"                                                                           \
  "    (SELECT json_group_array(p.tracking_number) FROM shipment_parcels p WHERE p.shipment_id = s.id)" value "\n" \
  "  FROM shipments s WHERE " where ";\n"
#define VESTRANO_MOVE_IMAGE(where) VESTRANO_MOVE_IMAGE_WITH("", "", where)
// A shipment that was not there.
#define VESTRANO_MOVE_NONE(id)                                                 \
  "  INSERT INTO shipments_list_moves (mark, shipment_id, owner_id, status)\n" \
  "  SELECT " VESTRANO_MOVE_MARK ", " id ", NULL, NULL;\n"
#define VESTRANO_MOVE_END                                                                                      \
  "  DELETE FROM shipments_list_moves WHERE mark <= (SELECT n FROM list_versions WHERE list = 'shipments') - 255;\n" \
  VESTRANO_LIST_MARK_BUMP("shipments") "END;\n"
#define VESTRANO_SHIPMENTS_MARK_COLUMNS                                                                     \
  "id, owner_id, order_id, account_id, mode, status, recipient_name, recipient_city, service_name, " \
  "master_number, created_at"
#define VESTRANO_SHIPMENTS_MARK_CHANGED                                                                   \
  "old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.order_id IS NOT new.order_id"           \
  " OR old.account_id IS NOT new.account_id OR old.mode IS NOT new.mode OR old.status IS NOT new.status"  \
  " OR old.recipient_name IS NOT new.recipient_name OR old.recipient_city IS NOT new.recipient_city"       \
  " OR old.service_name IS NOT new.service_name OR old.master_number IS NOT new.master_number"             \
  " OR old.created_at IS NOT new.created_at"
#define VESTRANO_ORDER_HAS_SHIPMENTS(id) "EXISTS (SELECT 1 FROM shipments s WHERE s.order_id = " id ")"
// The triggers that log images of the shipments they touch, by `IMAGE`. An
// order's removal logs its shipments, which go with it (and log themselves
// as well).
#define VESTRANO_MOVE_IMAGE_TRIGGERS(IMAGE) \
    "CREATE TRIGGER list_versions_shipments_bd BEFORE DELETE ON shipments BEGIN\n" IMAGE("s.id = old.id")            \
        VESTRANO_MOVE_END                                                                                            \
    "CREATE TRIGGER list_versions_shipments_bu BEFORE UPDATE OF " VESTRANO_SHIPMENTS_MARK_COLUMNS " ON shipments\n"  \
    "WHEN " VESTRANO_SHIPMENTS_MARK_CHANGED "\nBEGIN\n" IMAGE("s.id = old.id")                                       \
    "  INSERT INTO shipments_list_moves (mark, shipment_id, owner_id, status)\n"                                     \
    "  SELECT " VESTRANO_MOVE_MARK ", new.id, NULL, NULL WHERE new.id IS NOT old.id;\n" VESTRANO_MOVE_END            \
    "CREATE TRIGGER list_versions_shipment_parcels_bi BEFORE INSERT ON shipment_parcels BEGIN\n"                     \
        IMAGE("s.id = new.shipment_id") VESTRANO_MOVE_NONE("new.shipment_id") VESTRANO_MOVE_END                      \
    "CREATE TRIGGER list_versions_shipment_parcels_bd BEFORE DELETE ON shipment_parcels BEGIN\n"                     \
        IMAGE("s.id = old.shipment_id") VESTRANO_MOVE_NONE("old.shipment_id") VESTRANO_MOVE_END                      \
    "CREATE TRIGGER list_versions_shipment_parcels_bu BEFORE UPDATE OF id, shipment_id, tracking_number"             \
    " ON shipment_parcels\n"                                                                                         \
    "WHEN old.id IS NOT new.id OR old.shipment_id IS NOT new.shipment_id"                                            \
    " OR old.tracking_number IS NOT new.tracking_number\nBEGIN\n"                                                    \
        IMAGE("s.id IN (old.shipment_id, new.shipment_id)") VESTRANO_MOVE_NONE("old.shipment_id")                    \
        VESTRANO_MOVE_END                                                                                            \
    "CREATE TRIGGER list_versions_shipment_orders_bu BEFORE UPDATE OF id, customer_name, customer_city ON orders\n"  \
    "WHEN (old.id IS NOT new.id OR old.customer_name IS NOT new.customer_name"                                       \
    " OR old.customer_city IS NOT new.customer_city) AND " VESTRANO_ORDER_HAS_SHIPMENTS("old.id")                    \
    "\nBEGIN\n" IMAGE("s.order_id = old.id") VESTRANO_MOVE_END                                                       \
    "CREATE TRIGGER list_versions_shipment_orders_bd BEFORE DELETE ON orders\n"                                      \
    "WHEN " VESTRANO_ORDER_HAS_SHIPMENTS("old.id") "\nBEGIN\n" IMAGE("s.order_id = old.id")                          \
        VESTRANO_MOVE_END
inline constexpr std::string_view k450_shipments_list_mark =
    "INSERT INTO list_versions (list, n) VALUES ('shipments', 0);\n"
    "CREATE TABLE shipments_list_moves (\n"
    "  mark INTEGER NOT NULL,\n"
    "  shipment_id INTEGER NOT NULL,\n"
    "  owner_id INTEGER,\n"
    "  status TEXT,\n"
    "  norm TEXT,\n"
    "  shown TEXT,\n"
    "  order_number TEXT,\n"
    "  parcels TEXT\n"
    ") STRICT;\n"
    "CREATE INDEX shipments_list_moves_mark_idx ON shipments_list_moves (mark, shipment_id);\n"
    "CREATE TRIGGER list_versions_shipments_ai AFTER INSERT ON shipments BEGIN\n" VESTRANO_MOVE_NONE("new.id")
        VESTRANO_MOVE_END
    VESTRANO_MOVE_IMAGE_TRIGGERS(VESTRANO_MOVE_IMAGE);

// The views' date indexes carry what a search checks of a shipment (its
// searched text, the recipient's columns that tell whether it shows its
// order's customer, its order): a search's walk reads a shipment's row only
// for a row it shows, which a connection's cache, emptied by any other
// connection's write, would read again from the file each time.
inline constexpr std::string_view k451_shipments_date_indexes_with_text = R"sql(
DROP INDEX shipments_separate_date_idx;
CREATE INDEX shipments_separate_date_idx ON shipments (owner_id, created_at, id, order_id, account_id, status,
  cancellable, carrier, service_name, master_number, recipient_name, recipient_city, search_norm)
  WHERE order_id IS NULL;
DROP INDEX shipments_order_date_idx;
CREATE INDEX shipments_order_date_idx ON shipments (owner_id, created_at, id, order_id, account_id, search_norm,
  recipient_name, recipient_city)
  WHERE order_id IS NOT NULL AND account_id IS NOT NULL;
)sql";
// A search's check of a shipment's parcels reads their numbers from an
// index of their own, in the parcels' order (which the views read them
// by), not the parcels' rows.
inline constexpr std::string_view k452_shipment_parcels_numbers_index = R"sql(
CREATE INDEX shipment_parcels_numbers_idx ON shipment_parcels (shipment_id, position, tracking_number);
)sql";

// "separate_shipments": the separate view's own mark, which moves with every
// change of a shipment without an order (any column: the view shows nearly
// all of them), of one of its parcels, and of the accounts it names, so that
// a search's found shipments are kept across every other write.
#define VESTRANO_SEPARATE_OF(id) "EXISTS (SELECT 1 FROM shipments s WHERE s.id = " id " AND s.order_id IS NULL)"
#define VESTRANO_SEPARATE_BUMP VESTRANO_LIST_MARK_BUMP("separate_shipments") "END;\n"
inline constexpr std::string_view k453_separate_shipments_mark =
    "INSERT INTO list_versions (list, n) VALUES ('separate_shipments', 0);\n"
    "CREATE TRIGGER list_versions_separate_shipments_ai AFTER INSERT ON shipments WHEN new.order_id IS NULL\n"
    "BEGIN\n" VESTRANO_SEPARATE_BUMP
    "CREATE TRIGGER list_versions_separate_shipments_ad AFTER DELETE ON shipments WHEN old.order_id IS NULL\n"
    "BEGIN\n" VESTRANO_SEPARATE_BUMP
    "CREATE TRIGGER list_versions_separate_shipments_au AFTER UPDATE ON shipments\n"
    "WHEN old.order_id IS NULL OR new.order_id IS NULL\nBEGIN\n" VESTRANO_SEPARATE_BUMP
    "CREATE TRIGGER list_versions_separate_parcels_ai AFTER INSERT ON shipment_parcels\n"
    "WHEN " VESTRANO_SEPARATE_OF("new.shipment_id") "\nBEGIN\n" VESTRANO_SEPARATE_BUMP
    "CREATE TRIGGER list_versions_separate_parcels_ad AFTER DELETE ON shipment_parcels\n"
    "WHEN " VESTRANO_SEPARATE_OF("old.shipment_id") "\nBEGIN\n" VESTRANO_SEPARATE_BUMP
    "CREATE TRIGGER list_versions_separate_parcels_au AFTER UPDATE ON shipment_parcels\n"
    "WHEN " VESTRANO_SEPARATE_OF("old.shipment_id") " OR " VESTRANO_SEPARATE_OF("new.shipment_id")
    "\nBEGIN\n" VESTRANO_SEPARATE_BUMP
    VESTRANO_LIST_MARK_ACCOUNTS("separate_shipments", "list_versions_separate_shipments_accounts");
#undef VESTRANO_SEPARATE_BUMP
#undef VESTRANO_SEPARATE_OF

// The separate view's mark logs, under the mark it gives the view, the
// shipments each move touches (separate_shipments_moves), so that a search's
// kept found shipments are brought to the mark by reading only those again
// (db/repository/shipping/separate_shipments.cpp). A change of an account
// moves the mark without a row: the log shows a gap there, and every kept
// search is read again, as after a restore's move of every mark. The log
// holds the last 256 marks' moves.
#define VESTRANO_SEPARATE_OF(id) "EXISTS (SELECT 1 FROM shipments s WHERE s.id = " id " AND s.order_id IS NULL)"
#define VESTRANO_SEPARATE_LOG(ids)                                                               \
  "  INSERT INTO separate_shipments_moves (mark, shipment_id)\n"                                 \
  "  SELECT (SELECT n + 1 FROM list_versions WHERE list = 'separate_shipments'), i.id\n"         \
  "  FROM (SELECT " ids ") i WHERE i.id IS NOT NULL;\n"                                          \
  "  DELETE FROM separate_shipments_moves\n"                                                     \
  "  WHERE mark <= (SELECT n FROM list_versions WHERE list = 'separate_shipments') - 255;\n"      \
  VESTRANO_LIST_MARK_BUMP("separate_shipments") "END;\n"
inline constexpr std::string_view k456_separate_shipments_moves =
    "CREATE TABLE separate_shipments_moves (\n"
    "  mark INTEGER NOT NULL,\n"
    "  shipment_id INTEGER NOT NULL\n"
    ") STRICT;\n"
    "CREATE INDEX separate_shipments_moves_mark_idx ON separate_shipments_moves (mark, shipment_id);\n"
    "DROP TRIGGER list_versions_separate_shipments_ai;\n"
    "DROP TRIGGER list_versions_separate_shipments_ad;\n"
    "DROP TRIGGER list_versions_separate_shipments_au;\n"
    "DROP TRIGGER list_versions_separate_parcels_ai;\n"
    "DROP TRIGGER list_versions_separate_parcels_ad;\n"
    "DROP TRIGGER list_versions_separate_parcels_au;\n"
    "CREATE TRIGGER list_versions_separate_shipments_ai AFTER INSERT ON shipments WHEN new.order_id IS NULL\n"
    "BEGIN\n" VESTRANO_SEPARATE_LOG("new.id AS id")
    "CREATE TRIGGER list_versions_separate_shipments_ad AFTER DELETE ON shipments WHEN old.order_id IS NULL\n"
    "BEGIN\n" VESTRANO_SEPARATE_LOG("old.id AS id")
    "CREATE TRIGGER list_versions_separate_shipments_au AFTER UPDATE ON shipments\n"
    "WHEN old.order_id IS NULL OR new.order_id IS NULL\nBEGIN\n" VESTRANO_SEPARATE_LOG("old.id AS id UNION SELECT new.id")
    "CREATE TRIGGER list_versions_separate_parcels_ai AFTER INSERT ON shipment_parcels\n"
    "WHEN " VESTRANO_SEPARATE_OF("new.shipment_id") "\nBEGIN\n" VESTRANO_SEPARATE_LOG("new.shipment_id AS id")
    "CREATE TRIGGER list_versions_separate_parcels_ad AFTER DELETE ON shipment_parcels\n"
    "WHEN " VESTRANO_SEPARATE_OF("old.shipment_id") "\nBEGIN\n" VESTRANO_SEPARATE_LOG("old.shipment_id AS id")
    "CREATE TRIGGER list_versions_separate_parcels_au AFTER UPDATE ON shipment_parcels\n"
    "WHEN " VESTRANO_SEPARATE_OF("old.shipment_id") " OR " VESTRANO_SEPARATE_OF("new.shipment_id")
    "\nBEGIN\n" VESTRANO_SEPARATE_LOG("old.shipment_id AS id UNION SELECT new.shipment_id");
#undef VESTRANO_SEPARATE_LOG
#undef VESTRANO_SEPARATE_OF

// Each image logs its shipment's creation time too, which places it in the
// views' order: a broad search's kept page starts are kept across the moves
// of shipments that were and are past them, or whose changes leave as many
// found shipments ahead of them (db/repository/shipping/separate_shipments.cpp).
// The images logged before have none, and are taken to lie ahead of every
// start.
#define VESTRANO_MOVE_IMAGE_DATED(where) VESTRANO_MOVE_IMAGE_WITH(", created_at", ", s.created_at", where)
inline constexpr std::string_view k457_shipments_list_moves_dated =
    "ALTER TABLE shipments_list_moves ADD COLUMN created_at TEXT;\n"
    "DROP TRIGGER list_versions_shipments_bd;\n"
    "DROP TRIGGER list_versions_shipments_bu;\n"
    "DROP TRIGGER list_versions_shipment_parcels_bi;\n"
    "DROP TRIGGER list_versions_shipment_parcels_bd;\n"
    "DROP TRIGGER list_versions_shipment_parcels_bu;\n"
    "DROP TRIGGER list_versions_shipment_orders_bu;\n"
    "DROP TRIGGER list_versions_shipment_orders_bd;\n"
    VESTRANO_MOVE_IMAGE_TRIGGERS(VESTRANO_MOVE_IMAGE_DATED);
#undef VESTRANO_MOVE_IMAGE_DATED

#undef VESTRANO_ORDER_HAS_SHIPMENTS
#undef VESTRANO_SHIPMENTS_MARK_CHANGED
#undef VESTRANO_SHIPMENTS_MARK_COLUMNS
#undef VESTRANO_MOVE_END
#undef VESTRANO_MOVE_NONE
#undef VESTRANO_MOVE_IMAGE_TRIGGERS
#undef VESTRANO_MOVE_IMAGE
#undef VESTRANO_MOVE_IMAGE_WITH
#undef VESTRANO_MOVE_MARK

// A ShipX shipment that a dispatch order made outside this program (in
// ShipX's own panel) holds: that order's id and its status as the last sync
// read them. Such a shipment waits for no pickup ordered here.
inline constexpr std::string_view k466_shipments_outside_dispatch_order = R"sql(
ALTER TABLE shipments ADD COLUMN outside_dispatch_order TEXT;
ALTER TABLE shipments ADD COLUMN outside_dispatch_status TEXT;
)sql";

}  // namespace vestrano::db::scripts

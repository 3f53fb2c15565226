#include "db/derived_state.hpp"

#include <sqlite3.h>

#include <memory>
#include <tuple>

#include <fmt/format.h>

#include "db/migrations/ledger_pieces_now.hpp"
#include "db/repository/invoices/invoices_list.hpp"
#include "db/repository/offers/offers_list.hpp"
#include "db/repository/orders/orders_list_columns.hpp"
#include "db/repository/returns/returns_list.hpp"
#include "db/repository/warehouse/warehouse_lists.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db {

namespace {

// An offer the warehouse's offer picker lists (main list, active), and its
// EAN as the candidate keys keep it.
#define VESTRANO_CANDIDATE "o.job_id IS NULL AND o.status = 'active'"
#define VESTRANO_CANDIDATE_EAN                                                                             \
  "(CASE WHEN (SELECT json_valid(d.data) FROM offer_details d WHERE d.offer_id = o.id) IS NOT 0 THEN "     \
  "(SELECT e.ean FROM v_warehouse_offer_eans e WHERE e.offer_id = o.id AND e.owner_id = o.owner_id) END)"
#define VESTRANO_CANDIDATE_LINKED \
  "EXISTS (SELECT 1 FROM warehouse_product_offers l WHERE l.owner_id = o.owner_id AND l.offer_id = o.id)"
// A warehouse event's counters from its products and their offers: a
// product is done once none of its offers waits.
#define VESTRANO_EVENT_OFFERS(status)                                                                      \
  "(SELECT count(*) FROM warehouse_event_offers o WHERE o.event_id = e.id AND o.owner_id = e.owner_id " \
  "AND o.status = '" status "')"
#define VESTRANO_EVENT_PRODUCTS \
  "(SELECT count(*) FROM warehouse_event_products p WHERE p.event_id = e.id AND p.owner_id = e.owner_id)"
#define VESTRANO_EVENT_COUNTERS                                                                            \
  "SELECT e.id, " VESTRANO_EVENT_PRODUCTS " AS total, " VESTRANO_EVENT_PRODUCTS                            \
  " - (SELECT count(DISTINCT o.product_id) FROM warehouse_event_offers o WHERE o.event_id = e.id "         \
  "AND o.owner_id = e.owner_id AND o.status = 'pending') AS done, " VESTRANO_EVENT_OFFERS("pending")        \
  " AS pending, " VESTRANO_EVENT_OFFERS("success") " AS success, " VESTRANO_EVENT_OFFERS("error")          \
  " AS error FROM warehouse_events e"
// A ledger line's `pieces_now` (`key` the columns that tell its rows apart
// within an order).
#define VESTRANO_LEDGER_PIECES_NOW_STATE(table, key)                                                        \
  DerivedState {                                                                                            \
    table ".pieces_now", DerivedKind::Column, "order_items, " table,                                       \
        "SELECT owner_id, order_id, " key ", pieces_now FROM " table,                                      \
        "SELECT owner_id, order_id, " key ", " VESTRANO_LEDGER_PIECES_NOW(table) " FROM " table, "", "", "", \
        "UPDATE " table " SET pieces_now = " VESTRANO_LEDGER_PIECES_NOW(table) " WHERE pieces_now IS NOT "     \
        VESTRANO_LEDGER_PIECES_NOW(table) ";",                                                             \
        "the unsettled lines' pieces as their orders take them now (v_warehouse_order_stock_unsettled)"      \
  }
#define VESTRANO_INTEGRITY(table) "INSERT INTO " table " (" table ", rank) VALUES ('integrity-check', 1)"
#define VESTRANO_FTS_REBUILD(table) "INSERT INTO " table " (" table ") VALUES ('rebuild');"

constexpr DerivedState kDerived[] = {
    // Columns of base rows kept from other rows. First: the rebuilds below
    // read nothing of them, and their own writes fire the triggers of the
    // tables rebuilt after them.
    {"orders.items_quantity", DerivedKind::Column, "order_items",
     "SELECT id, items_quantity FROM orders",
     "SELECT o.id, (SELECT coalesce(sum(i.quantity), 0) FROM order_items i WHERE i.order_id = o.id) FROM orders o",
     "", "", "",
     "UPDATE orders SET items_quantity = (SELECT coalesce(sum(i.quantity), 0) FROM order_items i "
     "WHERE i.order_id = orders.id) WHERE items_quantity IS NOT (SELECT coalesce(sum(i.quantity), 0) "
     "FROM order_items i WHERE i.order_id = orders.id);",
     "the orders list's quantity column and sort"},
    {"orders.foreign_pln_minor", DerivedKind::Column, "orders, exchange_rates",
     "SELECT id, foreign_pln_minor FROM orders WHERE currency <> 'PLN'",
     "SELECT o.id, (SELECT CAST(round(o.amount_minor * CAST(r.mid AS REAL)) AS INTEGER) FROM exchange_rates r "
     "WHERE r.currency = o.currency) FROM orders o WHERE o.currency <> 'PLN'",
     "", "", "",
     "UPDATE orders SET foreign_pln_minor = (SELECT CAST(round(orders.amount_minor * CAST(r.mid AS REAL)) AS INTEGER) "
     "FROM exchange_rates r WHERE r.currency = orders.currency) WHERE currency <> 'PLN' AND foreign_pln_minor IS NOT "
     "(SELECT CAST(round(orders.amount_minor * CAST(r.mid AS REAL)) AS INTEGER) FROM exchange_rates r "
     "WHERE r.currency = orders.currency);",
     "the orders list's amount sort (amount_pln_minor)"},
    {"warehouse_order_stock_ledger.order_cancelled", DerivedKind::Column, "orders",
     "SELECT owner_id, order_id, order_cancelled FROM warehouse_order_stock_ledger",
     "SELECT l.owner_id, l.order_id, coalesce((SELECT o.status = 'cancelled' FROM orders o WHERE o.id = l.order_id "
     "AND o.owner_id = l.owner_id), 0) FROM warehouse_order_stock_ledger l",
     "", "", "",
     "UPDATE warehouse_order_stock_ledger SET order_cancelled = coalesce((SELECT o.status = 'cancelled' FROM orders o "
     "WHERE o.id = warehouse_order_stock_ledger.order_id AND o.owner_id = warehouse_order_stock_ledger.owner_id), 0) "
     "WHERE order_cancelled IS NOT coalesce((SELECT o.status = 'cancelled' FROM orders o WHERE o.id = "
     "warehouse_order_stock_ledger.order_id AND o.owner_id = warehouse_order_stock_ledger.owner_id), 0);",
     "the ledger run's and its due check's rows out of step with their orders"},
    {"warehouse_order_stock_recheck", DerivedKind::Journal,
     "warehouse_order_stock_pending, orders, order_items, offers, warehouse_order_stock_applied", "", "", "", "", "",
     "INSERT OR IGNORE INTO warehouse_order_stock_recheck (owner_id, order_id) SELECT owner_id, order_id FROM "
     "warehouse_order_stock_pending;",
     "the ledger run's and its due check's pending orders to look at again"},
    // The pieces an unsettled ledger line's order takes now through the
    // offers the line's pieces went through.
    VESTRANO_LEDGER_PIECES_NOW_STATE("warehouse_order_stock_ledger_unlinked", "offer_id"),
    VESTRANO_LEDGER_PIECES_NOW_STATE("warehouse_order_stock_ledger_replaced", "product_id, offer_id"),
    VESTRANO_LEDGER_PIECES_NOW_STATE("warehouse_order_stock_ledger_unusable", "product_id, offer_id"),
    {"warehouse_events.counters", DerivedKind::Column, "warehouse_event_products, warehouse_event_offers",
     "SELECT id, total, done, offers_pending, offers_success, offers_error FROM warehouse_events",
     "SELECT id, total, done, pending, success, error FROM (" VESTRANO_EVENT_COUNTERS ")",
     "", "", "",
     "UPDATE warehouse_events SET total = c.total, done = c.done, offers_pending = c.pending, "
     "offers_success = c.success, offers_error = c.error FROM (" VESTRANO_EVENT_COUNTERS ") c "
     "WHERE warehouse_events.id = c.id AND (warehouse_events.total, warehouse_events.done, "
     "warehouse_events.offers_pending, warehouse_events.offers_success, warehouse_events.offers_error) IS NOT "
     "(c.total, c.done, c.pending, c.success, c.error);",
     "the warehouse history's progress and status (warehouse_events.status)"},

    // The orders list.
    {"order_list_counts", DerivedKind::Counts, "orders", orders::ListKeptSql::counts_held,
     orders::ListKeptSql::counts_recount, "", "", "", orders::ListKeptSql::counts_rebuild,
     "the orders list's totals and tab counts, and the pool's copy of the counter keys"},
    {"order_list_days", DerivedKind::Counts, "orders", orders::ListKeptSql::days_held,
     orders::ListKeptSql::days_recount, "", "", "", orders::ListKeptSql::days_rebuild,
     "the orders list's counts by date and courier, and the status and courier pieces of its pages"},
    {"order_list_key_codes", DerivedKind::Keys, "orders", orders::ListKeptSql::codes_held,
     orders::ListKeptSql::codes_recount, "", "", "",
     // The keys go with their codes; the next entry writes both again.
     "DELETE FROM order_list_key_blocks; DELETE FROM order_list_key_codes;",
     "the pool's copy of the orders list's counter keys (order_list_key_resets)"},
    {"order_list_key_blocks", DerivedKind::Keys, "orders",
     "WITH RECURSIVE p(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM p WHERE i < 255) "
     "SELECT b.owner_id, (b.block << 8) + p.i, unicode(substr(b.keys, p.i + 1, 1)) - 32 "
     "FROM order_list_key_blocks b JOIN p WHERE substr(b.keys, p.i + 1, 1) <> ' ' "
     "UNION ALL SELECT owner_id, block, -1 FROM order_list_key_blocks WHERE length(keys) <> 256",
     orders::ListKeptSql::blocks_recount, "", "", "", orders::ListKeptSql::blocks_rebuild,
     "the pool's copy of the orders list's sort and counter keys (each block's stamp)"},
    {"order_list_moved", DerivedKind::Journal, "orders", "SELECT seq FROM order_list_moved", "SELECT NULL WHERE 0", "",
     "", "", "DELETE FROM order_list_moved;", "the batch's counts and keys of the orders list written at its end"},
    {"orders_fts", DerivedKind::Index, "orders, order_items",
     "SELECT rowid, search_norm FROM orders_fts", "SELECT id, search_norm FROM v_orders_search",
     "INSERT INTO orders_fts (orders_fts) VALUES ('integrity-check')", "", "",
     "DELETE FROM orders_fts;"
     "INSERT INTO orders_fts (rowid, search_norm) SELECT id, search_norm FROM v_orders_search;",
     "the orders search, and the connections' found ids (orders_search_blocks)"},
    // Empty between a synchronisation batch's transactions.
    {"orders_fts_stale", DerivedKind::Journal, "orders, order_items",
     "SELECT order_id FROM orders_fts_stale", "SELECT NULL WHERE 0", "", "", "",
     "DELETE FROM orders_fts_stale;", "the batch's entries of the orders search written at its end"},

    // The offers page.
    {"offer_status_counts", DerivedKind::Counts, offers::ListSql::sources, offers::ListSql::counts_held,
     offers::ListSql::counts_recount, "", "", "", offers::ListSql::counts_rebuild,
     "the offers page's totals and tab counts"},
    {"offers_fts", DerivedKind::Index, "offers", "", "", VESTRANO_INTEGRITY("offers_fts"), "", "",
     VESTRANO_FTS_REBUILD("offers_fts"), "the offers search"},

    // The warehouse's offer picker.
    {"warehouse_offer_candidate_keys", DerivedKind::Keys, "offers, offer_details, accounts, warehouse_product_offers",
     "SELECT id, owner_id, account_id, title, ean, linked FROM warehouse_offer_candidate_keys",
     "SELECT o.id, o.owner_id, o.account_id, o.title, " VESTRANO_CANDIDATE_EAN ", " VESTRANO_CANDIDATE_LINKED
     " FROM offers o WHERE " VESTRANO_CANDIDATE,
     "", "", "",
     "DELETE FROM warehouse_offer_candidate_keys;"
     "INSERT INTO warehouse_offer_candidate_keys (id, owner_id, account_id, title, ean, linked) "
     "SELECT o.id, o.owner_id, o.account_id, o.title, " VESTRANO_CANDIDATE_EAN ", " VESTRANO_CANDIDATE_LINKED
     " FROM offers o WHERE " VESTRANO_CANDIDATE ";",
     "the warehouse offer picker's pages"},
    // Counted from the key rows (the entry above checks them against the
    // offers, and is rebuilt first).
    {"warehouse_offer_candidate_counts", DerivedKind::Counts, warehouse::candidates::ListSql::sources,
     warehouse::candidates::ListSql::counts_held, warehouse::candidates::ListSql::counts_recount, "", "", "",
     warehouse::candidates::ListSql::counts_rebuild, "the warehouse offer picker's totals"},
    // Contentless: compared term by term with a mirror built from the offers.
    {"warehouse_offer_candidates_fts", DerivedKind::Index, "offers",
     "SELECT term, doc, col, offset FROM temp.derived_candidates_held",
     "SELECT term, doc, col, offset FROM temp.derived_candidates_recount", "",
     "CREATE VIRTUAL TABLE temp.derived_candidates_mirror USING fts5(search_norm, content = '', "
     "tokenize = 'vestrano_fold unicode61 remove_diacritics 0');"
     "INSERT INTO temp.derived_candidates_mirror (rowid, search_norm) SELECT o.id, o.search_norm FROM main.offers o "
     "WHERE " VESTRANO_CANDIDATE ";"
     "CREATE VIRTUAL TABLE temp.derived_candidates_held USING fts5vocab(main, warehouse_offer_candidates_fts, instance);"
     "CREATE VIRTUAL TABLE temp.derived_candidates_recount USING fts5vocab(temp, derived_candidates_mirror, instance);",
     "DROP TABLE temp.derived_candidates_held; DROP TABLE temp.derived_candidates_recount;"
     "DROP TABLE temp.derived_candidates_mirror;",
     "INSERT INTO warehouse_offer_candidates_fts (warehouse_offer_candidates_fts) VALUES ('delete-all');"
     "INSERT INTO warehouse_offer_candidates_fts (rowid, search_norm) SELECT o.id, o.search_norm FROM offers o WHERE "
     VESTRANO_CANDIDATE ";",
     "the warehouse offer picker's search"},

    // The returns page.
    {"return_page_keys", DerivedKind::Keys, returns::ListSql::sources, returns::ListSql::keys_held,
     returns::ListSql::keys_recount, "", "", "", returns::ListSql::keys_rebuild, "the returns page's filters and sorts"},
    {"return_page_rows", DerivedKind::Keys, "customer_returns, return_item_sources",
     "SELECT id, customer_city, amount_minor, currency, handled_by_platform, shown FROM return_page_rows",
     "SELECT id, customer_city, amount_minor, currency, handled_by_platform, shown FROM v_return_page_rows",
     "", "", "",
     "DELETE FROM return_page_rows;"
     "INSERT INTO return_page_rows (id, customer_city, amount_minor, currency, handled_by_platform, shown) "
     "SELECT id, customer_city, amount_minor, currency, handled_by_platform, shown FROM v_return_page_rows;",
     "the returns page's rows"},
    {"return_page_counts", DerivedKind::Counts, returns::ListSql::sources, returns::ListSql::counts_held,
     returns::ListSql::counts_recount, "", "", "", returns::ListSql::counts_rebuild,
     "the returns page's totals and tab counts"},
    {"return_page_fts", DerivedKind::Index, returns::ListSql::sources, "", "", returns::ListSql::fts_check, "", "",
     returns::ListSql::fts_rebuild, "the returns search"},

    // The invoices page.
    {"ksef_invoice_counts", DerivedKind::Counts, invoices::ListSql::sources, invoices::ListSql::counts_held,
     invoices::ListSql::counts_recount, "", "", "", invoices::ListSql::counts_rebuild,
     "the invoices page's totals and tab counts"},
    // The moves since a copy's version; a copy older than the oldest move
    // reads its positions again.
    {"ksef_invoice_moves", DerivedKind::Journal, invoices::ListSql::sources, "", "", "", "", "",
     invoices::ListSql::log_clear, "the kept positions of the invoices page, carried by the moves"},

    // The shipments tab.
    {"shipments_search_fts", DerivedKind::Index, "shipments, shipment_parcels, orders",
     "SELECT rowid, text FROM shipments_search_fts", "SELECT id, text FROM v_shipments_search",
     VESTRANO_INTEGRITY("shipments_search_fts"), "", "",
     "DELETE FROM shipments_search_fts;"
     "INSERT INTO shipments_search_fts (rowid, text) SELECT id, text FROM v_shipments_search;",
     "the shipments tab's search"},
    // The moves since a connection's kept counters of the order view (of a
    // broad search, of a search's found shipments read from every indexed
    // text, and of the view without a search); counters older than the
    // oldest move are counted again by their recount, the view's count
    // statement (shipping/separate_shipments.cpp: orders_count_all,
    // orders_count_broad).
    {"shipments_list_moves", DerivedKind::Journal, "shipments, shipment_parcels, orders", "", "", "", "", "",
     "DELETE FROM shipments_list_moves;",
     "the shipments tab's kept counters of the order view, with or without a search, and a search's found shipments "
     "read from the indexed texts, brought on by the moves"},
    // The moves of the separate view since a connection's kept found
    // shipments of a search (or its every row, without one); those older than
    // the oldest move are read again.
    {"separate_shipments_moves", DerivedKind::Journal, "shipments, shipment_parcels", "", "", "", "", "",
     "DELETE FROM separate_shipments_moves;",
     "the separate shipments' kept rows, with or without a search, brought on by the moves"},

    // The storage panel. The orders with unsettled stock lines first: their
    // rows' triggers move the counts, which are written again after them.
    {"storage_orders_stock_unsettled", DerivedKind::Keys,
     "warehouse_order_stock_ledger, warehouse_order_stock_ledger_unlinked, warehouse_order_stock_ledger_replaced, "
     "warehouse_order_stock_ledger_unusable, order_items",
     "SELECT owner_id, order_id FROM storage_orders_stock_unsettled",
     "SELECT DISTINCT owner_id, order_id FROM v_warehouse_order_stock_unsettled", "", "", "",
     "DELETE FROM storage_orders_stock_unsettled;"
     "INSERT INTO storage_orders_stock_unsettled (owner_id, order_id) "
     "SELECT DISTINCT owner_id, order_id FROM v_warehouse_order_stock_unsettled;",
     "the storage clean-up's orders kept for their unsettled stock lines (storage_record_days)"},
    {"storage_record_days", DerivedKind::Counts,
     "orders, ksef_invoice, customer_returns, shipments, warehouse_order_stock_pending, shipment_send_operations, "
     "order_invoices, order_invoice_links_waiting, storage_orders_stock_unsettled",
     "SELECT owner_id, category, day, n FROM storage_record_days WHERE n <> 0",
     "SELECT owner_id, category, day, n FROM v_storage_record_days", "", "", "",
     "DELETE FROM storage_record_days;"
     "INSERT INTO storage_record_days (owner_id, category, day, n) "
     "SELECT owner_id, category, day, n FROM v_storage_record_days;",
     "the storage panel's counts of the records the clean-up may remove, by age"},

    // The warehouse pages.
    {"warehouse_product_counts", DerivedKind::Counts, warehouse::products::ListSql::sources,
     warehouse::products::ListSql::counts_held, warehouse::products::ListSql::counts_recount, "", "", "",
     warehouse::products::ListSql::counts_rebuild, "the products page's totals and tab counts"},
    {"warehouse_event_counts", DerivedKind::Counts, warehouse::events::ListSql::sources,
     warehouse::events::ListSql::counts_held, warehouse::events::ListSql::counts_recount, "", "", "",
     warehouse::events::ListSql::counts_rebuild, "the warehouse history's totals and tab counts"},
    {"warehouse_products_fts", DerivedKind::Index, "warehouse_products", "", "",
     VESTRANO_INTEGRITY("warehouse_products_fts"), "", "", VESTRANO_FTS_REBUILD("warehouse_products_fts"),
     "the products search"},
    {"warehouse_deliveries_fts", DerivedKind::Index, "warehouse_deliveries", "", "",
     VESTRANO_INTEGRITY("warehouse_deliveries_fts"), "", "", VESTRANO_FTS_REBUILD("warehouse_deliveries_fts"),
     "the deliveries search"},
    {"warehouse_event_products_fts", DerivedKind::Index, "warehouse_event_products", "", "",
     VESTRANO_INTEGRITY("warehouse_event_products_fts"), "", "", VESTRANO_FTS_REBUILD("warehouse_event_products_fts"),
     "the warehouse history's search"},

    // Stamps: last, after every rebuild above has moved what they follow.
    {"orders_search_blocks", DerivedKind::Stamp, "orders, order_items", "", "", "", "", "",
     "WITH m(s) AS (SELECT coalesce(max(stamp), 0) + 1 FROM orders_search_blocks) "
     "INSERT OR REPLACE INTO orders_search_blocks (block, stamp) SELECT block, (SELECT s FROM m) FROM "
     "(SELECT block FROM orders_search_blocks UNION SELECT id >> 8 FROM orders);",
     "the connections' found ids of the orders search, re-read by block when its stamp moves"},
    {"warehouse_products_search_blocks", DerivedKind::Stamp, "warehouse_products", "", "", "", "", "",
     warehouse::products::kSearchStampAll,
     "the connections' found products of the catalogue search, re-read by block when its stamp moves"},
    {"order_list_key_resets", DerivedKind::Stamp, "order_list_key_codes, order_list_key_blocks", "", "", "", "", "",
     "UPDATE order_list_key_resets SET n = n + 1;",
     "the pool's copy of the orders list's keys, read again whole when it moves"},
    {"list_versions", DerivedKind::Stamp,
     "offers, accounts, ksef_invoice, return_page_keys, warehouse_products, warehouse_events, warehouse_deliveries, "
     "warehouse_offer_candidate_keys, orders, order_items, shipments, shipment_parcels",
     "", "", "", "", "", "UPDATE list_versions SET n = n + 1;",
     "the lists' kept pages (kept_list): the orders, offers, invoices, returns, warehouse and shipments pages"},
    {"offer_status_ids_version", DerivedKind::Stamp, "offers", "", "", "", "", "",
     "UPDATE offer_status_ids_version SET n = n + 1;", "the offers' kept ids of the page's status tabs"},
};

#undef VESTRANO_CANDIDATE
#undef VESTRANO_CANDIDATE_EAN
#undef VESTRANO_CANDIDATE_LINKED
#undef VESTRANO_EVENT_OFFERS
#undef VESTRANO_EVENT_PRODUCTS
#undef VESTRANO_EVENT_COUNTERS
#undef VESTRANO_INTEGRITY
#undef VESTRANO_LEDGER_PIECES_NOW_STATE
#undef VESTRANO_FTS_REBUILD

constexpr KeptCopy kCopies[] = {
    {"ListMemory (with the orders' KeptList)", "db/repository/orders/orders_list_memory.cpp", "connection",
     "list_versions"},
    {"Kept (counter keys)", "db/repository/orders/orders_list_memory.cpp", "connection",
     "order_list_key_resets, order_list_key_blocks"},
    {"Keys (counter keys)", "db/repository/orders/orders_list_memory.cpp", "pool",
     "order_list_key_resets, order_list_key_blocks"},
    {"LastingCodes (which counter-key codes pass a filter, kept across moves of the list's mark under the keys' "
     "reset they were read at)",
     "db/repository/orders/orders_list_memory.cpp", "connection", "order_list_key_resets"},
    {"KeptSortKeys", "db/repository/orders/orders_list_memory.cpp", "connection",
     "order_list_key_resets, order_list_key_blocks"},
    {"SortKeys", "db/repository/orders/orders_list_memory.cpp", "pool", "order_list_key_resets, order_list_key_blocks"},
    {"KeptFound", "db/repository/orders/orders_found.cpp", "connection", "orders_search_blocks"},
    {"KeptLists (each list's KeptList)", "db/kept_list.cpp", "connection", "list_versions, ksef_invoice_moves"},
    {"KeptSearchTotals (with the invoices' KeptList)", "db/repository/invoices/invoices_page.cpp", "connection",
     "list_versions, ksef_invoice_moves"},
    {"KeptBroadSearches (with the shipments' KeptList: the order view's counters of every search, its broad "
     "searches' page starts, a narrower search's candidates)",
     "db/repository/shipping/separate_shipments.cpp", "connection", "list_versions, shipments_list_moves"},
    {"SharedBroadSearches (the pool's copies of KeptBroadSearches, each at the mark it was counted at)",
     "db/repository/shipping/separate_shipments.cpp", "pool", "list_versions, shipments_list_moves"},
    {"KeptSeparateSearches (with the separate shipments' KeptList: a search's found shipments and each row's "
     "text as the tab is sent it, written again when the row or its label marks change)",
     "db/repository/shipping/separate_shipments.cpp", "connection", "list_versions, separate_shipments_moves"},
    {"KeptOffers (with the offers' KeptList)", "db/repository/offers/offers_table.cpp", "connection",
     "offer_status_ids_version"},
    // Checked against the index's own state (its structure record and totals),
    // and patched by the blocks whose stamps moved.
    {"KeptProductSearches (with the catalogue's KeptList)", "db/repository/warehouse/warehouse_catalog.cpp",
     "connection", "warehouse_products_fts, warehouse_products_search_blocks"},
};

// Besides, each table's <table>_replaced (empty between statements: the rows
// an INSERT or UPDATE OR REPLACE takes the place of, deleted by its trigger).
constexpr std::string_view kFollowed[] = {
    "job_listings",            // a job's record of the offer it listed, which keeps the listing when the offer goes
    "warehouse_placements",    // a placement whose place stops taking products goes with it
    "warehouse_products",      // changed_at: when the stock last changed
    "warehouse_event_offers",  // sent_at: when the offer's stock was sent
    "return_item_products",    // a component's product name and SKU, which outlive the product
    "warehouse_import_unlinked_offers",  // an offer an import left unlinked, until it is linked again
    "warehouse_order_stock_relinked",    // an offer whose links changed under what orders hold, until settled
    // asked, asked_pieces: the line was listed for the seller's hand (at its
    // change, its order's state or its order's items), with the stock it
    // asked for, until the seller's word (a record of what the seller was
    // told, which no recount can give)
    "warehouse_order_stock_ledger_unlinked",
    "warehouse_order_stock_ledger_unusable",
    // an invoice link a restore could not attach, waiting for its order (by
    // account and external id) to be stored again, which makes the link
    "order_invoice_links_waiting",
    "order_invoices",
    // a pickup's parcel a restore carried over without its shipment, waiting
    // for the shipment (by account, external id and position) to be stored
    // again, which the pickup then takes
    "courier_pickup_parcels_waiting",
    // an Allegro cancel command kept while its end is unknown, forgotten when
    // its shipment is stored as cancelled
    "shipment_cancel_commands",
};

}  // namespace

std::span<const DerivedState> derived_state() { return kDerived; }

std::span<const std::string_view> trigger_followed_tables() { return kFollowed; }

std::span<const KeptCopy> kept_copies() { return kCopies; }

std::string_view derived_table(const DerivedState& state) {
  auto dot = state.name.find('.');
  return dot == std::string_view::npos ? state.name : state.name.substr(0, dot);
}

bool is_derived_table(std::string_view table) {
  for (const auto& state : kDerived)
    if (state.kind != DerivedKind::Column && state.name == table) return true;
  return false;
}

Status rebuild_derived_state(Connection& conn) {
  for (const auto& state : kDerived) {
    if (auto ok = conn.execute_batch(state.rebuild); !ok)
      return fail(std::move(ok.error()).context(fmt::format("odbudowa {}", state.name)));
  }
  return {};
}

Result<std::vector<std::string>> derived_state_differences(Connection& conn, const DerivedState& state) {
  std::vector<std::string> out;
  if (!state.check.empty()) {
    if (auto ok = conn.execute(state.check); !ok) out.push_back("check: " + ok.error().full_text());
  }
  if (state.held.empty()) return out;
  if (!state.setup.empty()) {
    if (auto ok = conn.execute_batch(state.setup); !ok) return fail(std::move(ok.error()));
  }
  auto sides = [&]() -> Status {
    const std::string held(state.held), recount(state.recount);
    for (auto [label, one, other] : {std::tuple{"held only: ", &held, &recount}, {"recount only: ", &recount, &held}}) {
      const auto sql = fmt::format("SELECT * FROM (SELECT * FROM ({}) EXCEPT SELECT * FROM ({})) LIMIT 5", *one, *other);
      sqlite3_stmt* raw = nullptr;
      if (int rc = sqlite3_prepare_v2(conn.handle(), sql.c_str(), -1, &raw, nullptr); rc != SQLITE_OK)
        return fail(sqlite_failure(conn.handle(), rc));
      std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
      int rc = SQLITE_ROW;
      while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        std::string line = label;
        for (int i = 0; i < sqlite3_column_count(stmt.get()); ++i) {
          auto text = sqlite3_column_text(stmt.get(), i);
          line += (i ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : std::string("NULL"));
        }
        out.push_back(std::move(line));
      }
      if (rc != SQLITE_DONE) return fail(sqlite_failure(conn.handle(), rc));
    }
    return {};
  }();
  if (!state.teardown.empty()) (void)conn.execute_batch(state.teardown);
  if (!sides) return fail(std::move(sides.error()).context(fmt::format("przeliczenie {}", state.name)));
  return out;
}

}  // namespace vestrano::db

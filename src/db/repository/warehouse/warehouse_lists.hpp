#pragma once
// The warehouse lists, declared once (see db/kept_list_schema.hpp). Their key
// rows are their tables' own columns:
// - the catalogue of products ("warehouse_products"; the catalogue by change
//   time and the product picker by name), counted per owner and stock class
//   (warehouse_product_counts), the class derived from the stock as the
//   catalogue's stock filters split the products;
// - the stock history ("warehouse_events"), counted per owner and status
//   (warehouse_event_counts), the status following the offer counters;
// - the deliveries ("deliveries"), which count by their index and keep only
//   their mark;
// - the offer import's candidates ("offer_candidates"): the key rows of the
//   offers of the main list that can become products
//   (warehouse_offer_candidate_keys, kept by the offers' own triggers with
//   each one's EAN and whether a product links it), counted per owner,
//   account and link (warehouse_offer_candidate_counts).
// Each list's mark moves with what its pages' filters and sorts read.
//
// A new filter: a column row here (with its comparison and the request's
// member it reads), the member in the page's request, and the index that
// serves it (here too).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "db/kept_list_schema.hpp"
#include "records/warehouse.hpp"

namespace vestrano::db::warehouse {

// The catalogue: its stock filters choose an index each (the partial indexes
// below), so its requests filter by hand.
namespace products {

using ListColumn = kept::Column<records::GetWarehouseProductsParams>;

// Every block of the catalogue search's stamps (warehouse_products_search_blocks)
// that has a stamp or a product stamped anew at once, above every earlier
// stamp: the recount of the stamps, and what a catalogue import's swap runs
// before its rows go and after they come, in place of the stamps' triggers.
inline constexpr std::string_view kSearchStampAll =
    "WITH m(s) AS (SELECT coalesce(max(stamp), 0) + 1 FROM warehouse_products_search_blocks) "
    "INSERT OR REPLACE INTO warehouse_products_search_blocks (block, stamp) SELECT block, (SELECT s FROM m) FROM "
    "(SELECT block FROM warehouse_products_search_blocks UNION SELECT id >> 8 FROM warehouse_products);";

inline constexpr ListColumn kListColumns[] = {
    {.name = "name", .type = "TEXT"},        // the picker's order
    {.name = "changed_at", .type = "TEXT"},  // the catalogue's order
    // The stock class: above zero and at most the threshold ('low'), above it
    // ('in_stock'), none with a stock of zero or more ('out') and none below
    // zero ('below_zero').
    {.name = "stock",
     .type = "TEXT",
     .counted = "@",
     .derived = "CASE WHEN @available > 0 THEN CASE WHEN @available <= @low_stock_threshold THEN 'low'"
                " ELSE 'in_stock' END WHEN @quantity < 0 THEN 'below_zero' ELSE 'out' END",
     .watch = "quantity, reserved, low_stock_threshold"},
    // Searched (the search text is the name, the SKU and the EAN): a change
    // of them moves the mark, so that a search's pages forget the rows they
    // walked from.
    {.name = "sku", .type = "TEXT"},
    {.name = "ean", .type = "TEXT", .nullable = true},
};
inline constexpr std::string_view kProductUniques[] = {"id", "owner_id, ean"};
inline constexpr kept::Guarded kListGuarded[] = {
    {.table = "warehouse_products", .row = "id", .uniques = kProductUniques},
};
inline constexpr kept::Index kListIndexes[] = {
    {"warehouse_products_changed_idx", "warehouse_products (owner_id, changed_at, id)"},
    {"warehouse_products_out_idx", "warehouse_products (owner_id, changed_at, id) WHERE available <= 0"},
    {"warehouse_products_available_idx", "warehouse_products (owner_id, changed_at, id) WHERE available > 0"},
    {"warehouse_products_low_idx",
     "warehouse_products (owner_id, changed_at, id) WHERE available > 0 AND available <= low_stock_threshold"},
    {"warehouse_products_error_idx", "warehouse_products (owner_id, changed_at, id) WHERE quantity < 0"},
    {"warehouse_products_name_idx", "warehouse_products (owner_id, name, id)"},
};
inline constexpr std::string_view kListFormer[] = {
    "list_versions_warehouse_products_ai",
    "list_versions_warehouse_products_ad",
    "list_versions_warehouse_products_au",
};

inline constexpr kept::List<records::GetWarehouseProductsParams> kList = {
    .name = "warehouse_products",
    .source = "warehouse_products",
    .alias = "p",
    .reads = {},
    .columns = kListColumns,
    .sort = "changed_at",
    .counts = "warehouse_product_counts",
    .guarded = kListGuarded,
    .indexes = kListIndexes,
    .former = kListFormer,
    .counts_on_key_moves = true,
};

// Its kept tables and triggers (the schema step "warehouse_products_list",
// see db/migrations) and their recounts (db/derived_state.cpp).
using ListSql = kept::Texts<kList>;

}  // namespace products

namespace events {

using ListColumn = kept::Column<records::GetWarehouseEventsParams>;

inline constexpr ListColumn kListColumns[] = {
    {.name = "at", .type = "TEXT"},
    // Stored, from the offer counters.
    {.name = "status",
     .type = "TEXT",
     .counted = "@",
     .compare = "@ = ?",
     .requested = [](const records::GetWarehouseEventsParams& p, std::int64_t) -> kept::Requested {
       if (p.status == records::EventStatusFilter::All) return std::nullopt;
       return std::vector<kept::Bound>{std::string(json::enum_text(p.status))};
     },
     .watch = "offers_pending, offers_success, offers_error"},
};
// Searched: an event is found by its products' names and SKUs, so that a
// product added to an event (or gone with it) moves the mark.
inline constexpr kept::Joined kListJoined[] = {
    {.table = "warehouse_event_products", .reads = "owner_id, event_id, name, sku"},
};
inline constexpr std::string_view kEventUniques[] = {"id"};
inline constexpr kept::Guarded kListGuarded[] = {
    {.table = "warehouse_events", .row = "id", .uniques = kEventUniques},
};
inline constexpr kept::Index kListIndexes[] = {
    {"warehouse_events_owner_at_idx", "warehouse_events (owner_id, at, id, type)"},
    {"warehouse_events_owner_status_at_idx", "warehouse_events (owner_id, status, at, id, type)"},
};
inline constexpr std::string_view kListFormer[] = {
    "list_versions_warehouse_events_ai",
    "list_versions_warehouse_events_ad",
    "list_versions_warehouse_events_au",
};

inline constexpr kept::List<records::GetWarehouseEventsParams> kList = {
    .name = "warehouse_events",
    .source = "warehouse_events",
    .alias = "e",
    .reads = {},
    .columns = kListColumns,
    .sort = "at",
    .counts = "warehouse_event_counts",
    .joined = kListJoined,
    .guarded = kListGuarded,
    .indexes = kListIndexes,
    .former = kListFormer,
};

// The schema step "warehouse_events_list".
using ListSql = kept::Texts<kList>;

}  // namespace events

namespace deliveries {

using ListColumn = kept::Column<records::GetWarehouseDeliveriesParams>;

inline constexpr ListColumn kListColumns[] = {
    {.name = "delivery_date", .type = "TEXT"},
    // The status tab (a draft, received or canceled), from the status.
    {.name = "status_filter",
     .type = "TEXT",
     .compare = "@ = ?",
     .requested = [](const records::GetWarehouseDeliveriesParams& p, std::int64_t) -> kept::Requested {
       return std::vector<kept::Bound>{std::string(json::enum_text(p.status))};
     },
     .watch = "status"},
};
inline constexpr kept::Index kListIndexes[] = {
    {"warehouse_deliveries_list_idx", "warehouse_deliveries (owner_id, status_filter, delivery_date, id)"},
};

inline constexpr kept::List<records::GetWarehouseDeliveriesParams> kList = {
    .name = "deliveries",
    .source = "warehouse_deliveries",
    .alias = "d",
    .reads = {},
    .columns = kListColumns,
    .sort = "delivery_date",
    .counts = {},
    .indexes = kListIndexes,
};

// The schema step "deliveries_list".
using ListSql = kept::Texts<kList>;

}  // namespace deliveries

namespace candidates {

// The import's requests filter by hand (a search of digits reads the EAN
// index, the others the title index).
struct Unfiltered {};
using ListColumn = kept::Column<Unfiltered>;

inline constexpr ListColumn kListColumns[] = {
    {.name = "account_id", .type = "INTEGER", .counted = "@"},
    // The pages read the counts of the linked afresh: a link moves no mark.
    {.name = "linked", .type = "INTEGER", .counted = "@", .marks = false},
    {.name = "title", .type = "TEXT"},
    {.name = "ean", .type = "TEXT"},
};
// A candidate's search text, which its key row does not hold.
inline constexpr kept::Joined kListJoined[] = {
    {.table = "offers",
     .reads = "search_norm",
     .member = "@job_id IS NULL AND @status = 'active'",
     .watch = "title, sku, external_id, marketplace_id, job_id, status"},
};
inline constexpr kept::Index kListIndexes[] = {
    {"warehouse_offer_candidate_keys_ean_idx", "warehouse_offer_candidate_keys (owner_id, ean, account_id, linked)"},
    {"warehouse_offer_candidate_keys_title_idx", "warehouse_offer_candidate_keys (owner_id, title, id, ean, account_id)"},
};
inline constexpr std::string_view kListFormer[] = {
    "warehouse_offer_candidate_counts_offer_ai", "warehouse_offer_candidate_counts_offer_bd",
    "warehouse_offer_candidate_counts_offer_au", "warehouse_offer_candidate_counts_offer_key",
    "warehouse_offer_candidate_counts_link_ai",  "warehouse_offer_candidate_counts_link_ad",
    "warehouse_offer_candidate_counts_link_au",  "list_versions_offer_candidates_ai",
    "list_versions_offer_candidates_ad",         "list_versions_offer_candidates_au",
    "list_versions_offer_candidate_eans_au",
};

inline constexpr kept::List<Unfiltered> kList = {
    .name = "offer_candidates",
    .source = "warehouse_offer_candidate_keys",
    .alias = "k",
    .reads = {},
    .columns = kListColumns,
    .sort = "title",
    .counts = "warehouse_offer_candidate_counts",
    .joined = kListJoined,
    .indexes = kListIndexes,
    .former = kListFormer,
    .counts_on_key_moves = true,
};

// The schema step "offer_candidates_list".
using ListSql = kept::Texts<kList>;

}  // namespace candidates

}  // namespace vestrano::db::warehouse

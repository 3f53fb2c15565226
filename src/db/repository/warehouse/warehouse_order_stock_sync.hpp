#pragma once
// The stock sync mode and the order stock ledger: new orders taken off stock
// once each, cancellations given back and restorations taken again, each as
// a "stockSync" stock event; the checkpoint bounds which orders are new and
// drives the interval modes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/warehouse.hpp"

namespace vestrano::db::warehouse {

inline constexpr std::string_view kSyncModeKey = "warehouse_sync_mode";
inline constexpr std::string_view kCheckpointKey = "warehouse_order_stock_sync_checkpoint";

// The exact code, nothing trimmed.
Result<records::StockSyncMode> parse_stock_sync_mode(std::string_view text);
// "off" when nothing is stored; runs inside the caller's transaction if any.
Result<records::StockSyncMode> load_warehouse_sync_mode(Connection& conn, std::int32_t owner);
// Switching on from "off" rewrites the checkpoint to (highest order id, now)
// and empties the pending orders; own immediate transaction.
Status save_warehouse_sync_mode(Connection& conn, std::int32_t owner, records::StockSyncMode mode);

Result<records::OrderStockCheckpoint> make_order_stock_checkpoint(Connection& conn, std::int32_t owner);
Result<std::optional<records::OrderStockCheckpoint>> load_order_stock_checkpoint(Connection& conn,
                                                                                 std::int32_t owner);
Result<records::OrderStockCheckpoint> ensure_order_stock_checkpoint(Connection& conn, std::int32_t owner);
Result<bool> is_order_stock_sync_due(Connection& conn, std::int32_t owner);
// One immediate transaction; the ids of the events it wrote, reconciliations
// first (by order id), then the event of the newly applied orders.
Result<std::vector<std::int64_t>> apply_order_stock_sync(Connection& conn, std::int32_t owner);

// Settles what orders took off products an import replaced, through the
// offers whose links changed since the last settling (noted by the link
// triggers): a replaced product's pieces become the order's pieces of the
// one product its offers link now, and where the order's state left them
// out of step (listed), that product's stock moves as one "stockSync"
// event. A link writer calls it inside its own transaction, so the pieces
// move at the link; the ledger run calls it first for any other writer.
// The event's id when stock moved.
Result<std::optional<std::int64_t>> settle_relinked_offers(Connection& conn, std::int32_t owner);
// The seller marks a listed line (its order, offer and product, and nothing
// else) as set by hand: from then on the program never moves its pieces,
// the hand holds the pieces the line lists (what its order takes now), and
// a later change of its order lists it again. On a line whose order undid
// what the seller was asked to do (a cancellation, its undo, an edit of its
// items), the seller's word (set back, or never done) ends its listing; what
// the line still says as its row stands is then asked afresh. Not marked
// when the line is not listed that way (its kind, and its pieces where the
// mark names them) any more; then, where the program settled that line at a
// link, what it moved. Own immediate transaction.
Result<records::UnsettledMarkAnswer> mark_unsettled_line(Connection& conn, std::int32_t owner,
                                                         const records::UnsettledLineMark& mark);

// The most orders the summary of the orders whose stock an import left
// unsettled shows at once (the newest); the rest are read page by page. A
// screen shows no more at once, and years of them make no answer of
// megabytes.
inline constexpr std::size_t kUnlinkedOrdersShown = 50;
// Those orders: the ones that took nothing because an import left their
// offers unlinked (cancelled ones gave nothing back, and are left out), and
// the ones applied before an import whose cancellation, or its undo, found
// the offer without a product. Counted, with the newest, in one read
// transaction.
Result<records::UnlinkedOrders> load_unlinked_orders(Connection& conn, std::int32_t owner,
                                                     std::size_t shown = kUnlinkedOrdersShown);
// Every one of them, page by page (the page's size bounded as every
// warehouse page's), the newest first.
Result<records::UnlinkedOrdersPage> query_unlinked_orders_page(Connection& conn, std::int32_t owner,
                                                               const records::UnlinkedListParams& params);
// The offers an import left without a product that are still so (main-list
// offers only, as everywhere the count of them is shown), page by page, by
// title.
Result<records::ImportUnlinkedOffersPage> query_import_unlinked_offers_page(Connection& conn, std::int32_t owner,
                                                                            const records::UnlinkedListParams& params);
// Their pieces summed per offer, page by page, by title.
Result<records::UnlinkedOfferPiecesPage> query_unlinked_offer_pieces_page(
    Connection& conn, std::int32_t owner, const records::UnlinkedListParams& params);

// The two stock sync jobs' work on one connection: the checkpoint when the
// mode is on, and the ledger run when it is due.
Status initialize_order_stock_sync(Connection& conn, std::int32_t owner);
Result<std::vector<std::int64_t>> run_order_stock_ledger(Connection& conn, std::int32_t owner);

}  // namespace vestrano::db::warehouse

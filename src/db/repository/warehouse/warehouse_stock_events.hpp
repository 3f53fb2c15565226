#pragma once
// Stock events and the offer stock push queue. Every business change of stock
// writes one event with its per-product before and after values; its offer
// rows are the queue of quantities to push. The event's counters and status
// are kept by the database's triggers from the offer rows.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/warehouse.hpp"

namespace vestrano::db::warehouse {

// Product id to stock difference, applied in ascending product id.
using StockChangeMap = std::map<std::int64_t, std::int64_t>;

// The row handed to the push worker.
struct PendingOfferPush {
  std::int64_t event_id = 0;
  std::int64_t offer_id = 0;
  std::optional<std::int64_t> account_id;   // none: the offer left the main list
  std::string platform;                      // the offer's current, else the stored one
  std::optional<std::string> external_id;
  std::optional<std::int64_t> quantity;      // the bundle capacity now; none without links
  bool push_allowed = false;
  friend bool operator==(const PendingOfferPush&, const PendingOfferPush&) = default;
};

// Runs inside the caller's immediate transaction. Products change in
// ascending id; a zero difference is skipped unless the change is manual.
// Queues one pending push per main-list offer linked to a changed product,
// with its capacity after the change; an automatic event leaves out offers
// with a product whose stock sync is off.
Result<std::int64_t> record_stock_event(Connection& conn, std::int32_t owner, records::EventType type,
                                        const StockChangeMap& changes, bool manual);

// Queues the pushes of an event whose product changes are written: one per
// pair of a changed product and a main-list offer linked to it, with the
// offer's capacity now; unless manual, offers with a product whose stock sync
// is off are left out.
Status queue_event_offers(Connection& conn, std::int32_t owner, std::int64_t event_id, bool manual);

// A manual "stockSync" event that sets one product's stock; made even when
// the target equals the stock, so the offers are sent again. Runs inside the
// caller's transaction.
Result<std::int64_t> set_warehouse_product_stock(Connection& conn, std::int32_t owner, std::int64_t product_id,
                                                 std::int64_t target);

// The oldest pending push (oldest event, then queue order), with the offer's
// capacity computed now.
Result<std::optional<PendingOfferPush>> next_pending_offer_push(Connection& conn, std::int32_t owner,
                                                                std::optional<std::int64_t> event_id,
                                                                bool include_automatic);

// Stores the outcome of a push that is still pending (a row settled before
// is left alone); a success also stores the sent quantity on the offer.
Result<records::WarehouseEventProgress> record_warehouse_offer_push_result(
    Connection& conn, std::int32_t owner, const PendingOfferPush& push, const std::optional<std::string>& error);

// Puts the event's failed pushes back in the queue. None when no push was in
// error: then nothing changes, not even the event's attempt.
Result<std::optional<records::WarehouseEventProgress>> retry_warehouse_event(Connection& conn, std::int32_t owner,
                                                                             std::int64_t event_id);

Result<records::WarehouseEventProgress> load_warehouse_event_progress(Connection& conn, std::int32_t owner,
                                                                      std::int64_t event_id);

// The SQL expression of an offer's bundle capacity: the minimum over its
// products of max(0, available) / pieces; NULL without link rows. `owner`
// and `offer` are SQL expressions of the statement that embeds it.
#define VESTRANO_OFFER_CAPACITY(owner, offer)                                                      \
  "(SELECT min(max(0, cp.available) / cc.pieces) FROM"                                            \
  " (SELECT cl.product_id, count(*) AS pieces FROM warehouse_product_offers cl"                    \
  "   WHERE cl.owner_id = " owner " AND cl.offer_id = " offer " GROUP BY cl.product_id) cc"       \
  " JOIN warehouse_products cp ON cp.id = cc.product_id AND cp.owner_id = " owner ")"

}  // namespace vestrano::db::warehouse

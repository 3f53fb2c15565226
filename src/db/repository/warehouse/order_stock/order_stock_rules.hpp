#pragma once
// The steps the order stock ledger's files share: the statements that find
// the orders a run takes and the rows out of step with their orders (the due
// check asks for them, the run reads them), a ledger product as a run reads
// it, and the rules one file hands to another. Each rule keeps its statements
// in its own file; this header only names what they share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::warehouse::order_stock {

// Ledger rows whose state no longer matches their order's cancellation:
// the applied rows of cancelled orders and the reversed rows of orders not
// cancelled, each half a range of the index on the row's copy of whether
// its order is cancelled, so neither reads the rows of orders in step.
#define VESTRANO_OUT_OF_STEP_APPLIED                                                   \
  "SELECT order_id, 1 FROM warehouse_order_stock_ledger WHERE owner_id = ?1"          \
  " AND order_cancelled = 1 AND state = 'applied'"
#define VESTRANO_OUT_OF_STEP_REVERSED                                                  \
  "SELECT order_id, 0 FROM warehouse_order_stock_ledger WHERE owner_id = ?1"          \
  " AND order_cancelled = 0 AND state = 'reversed'"

// Every item of the order matched to a main-list offer of its account.
#define VESTRANO_ORDER_ITEMS_MATCHED(order)                                                        \
  "NOT EXISTS (SELECT 1 FROM order_items mi WHERE mi.order_id = " order ".id"                       \
  " AND NOT EXISTS (SELECT 1 FROM offers mf WHERE mf.owner_id = " order ".owner_id"                 \
  " AND mf.account_id = " order ".account_id AND mf.job_id IS NULL AND mf.external_id = mi.offer_id))"

// The pending orders to look at again (each one that arrived, or whose
// readiness may have changed, since the last run looked), by their keys:
// an order that waits for good is not read again until something it rests
// on changes.
#define VESTRANO_PENDING_TO_LOOK_AT                                                   \
  "warehouse_order_stock_recheck k CROSS JOIN warehouse_order_stock_pending q"       \
  " ON q.owner_id = k.owner_id AND q.order_id = k.order_id"                          \
  " CROSS JOIN orders o ON o.id = q.order_id AND o.owner_id = q.owner_id WHERE k.owner_id = ?1"
// Pending orders a ledger run takes: the ready ones (not cancelled, every
// item matched), and orders synchronised again after their earlier copy
// was applied and deleted (any status), which re-enter the ledger without
// a second deduction. `known` marks the latter.
#define VESTRANO_READY_PENDING \
  "SELECT o.id FROM " VESTRANO_PENDING_TO_LOOK_AT " AND o.status <> 'cancelled' AND " VESTRANO_ORDER_ITEMS_MATCHED("o")
#define VESTRANO_KNOWN_PENDING                                                                               \
  "SELECT o.id FROM " VESTRANO_PENDING_TO_LOOK_AT " AND " VESTRANO_ORDER_ITEMS_MATCHED("o")                  \
  " AND EXISTS (SELECT 1 FROM warehouse_order_stock_applied a WHERE a.owner_id = o.owner_id"                 \
  " AND a.account_id = o.account_id AND a.external_id = o.external_id AND a.state = 'applied')"

struct LedgerProduct {
  std::int64_t product_id = 0;
  std::int64_t quantity = 0;
  std::string name;
  std::string sku;
  std::int64_t stock = 0;
};

// A ledger product read from its five columns: id, pieces, name, sku and
// stock (reconcile.cpp).
Result<LedgerProduct> read_ledger_product(const Row& row);

// A cancelled order's pieces given back, or a restored order's taken again,
// as its own event (reconcile.cpp); none when nothing of it can move.
Result<std::optional<std::int64_t>> reconcile_order(Connection& conn, std::int32_t owner, std::int64_t order_id,
                                                    bool cancelled);

}  // namespace vestrano::db::warehouse::order_stock

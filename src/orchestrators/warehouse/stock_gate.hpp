#pragma once
// What every warehouse stock run shares: the gate that keeps the stock push
// single (one permit; waiters served in arrival order, and a try-acquire
// never takes a permit somebody waits for), and the failure marks that turn
// a streak of failing runs into one error event and the first success after
// it into one "recovered" event. Both live in memory for the process.
#include <cstdint>
#include <optional>

#include "core/async.hpp"

namespace vestrano::stock_sync {

AsyncSemaphore& warehouse_stock_sync_gate();

// True when the pair was not marked before.
bool mark_warehouse_sync_failure(std::int64_t owner, std::optional<std::int64_t> event_id);
// Removes every mark of the owner; true when one was removed.
bool clear_warehouse_sync_failures(std::int64_t owner);

}  // namespace vestrano::stock_sync

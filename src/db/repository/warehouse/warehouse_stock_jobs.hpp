#pragma once
// The stock sync jobs: each checks out its own pooled connection, works for
// the owner its caller names and returns a pool time-out or a repository
// failure as an error value (the caller maps and reports it). They run on the
// blocking pool for the stock sync session, the event-driven run and the
// push engine.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_stock_events.hpp"
#include "records/warehouse.hpp"

namespace vestrano::db::warehouse {

Result<records::WarehouseEventProgress> event_progress_job(const Db& db, std::int32_t owner, std::int64_t event_id);
Result<records::WarehouseEventProgress> push_result_job(const Db& db, std::int32_t owner, const PendingOfferPush& push,
                                                        const std::optional<std::string>& error);
// None, without reading the queue, when nobody or another owner is signed in.
// Automatic events are admitted when `include_automatic` is set or the
// owner's mode is not "off".
Result<std::optional<PendingOfferPush>> next_push_job(const Db& db, std::int32_t owner,
                                                      std::optional<std::int64_t> event_id, bool include_automatic);
// Whether `owner` is the signed-in owner now.
Result<bool> is_signed_in_job(const Db& db, std::int32_t owner);
// The checkpoint when the mode is on; nothing more.
Status order_stock_checkpoint_job(const Db& db, std::int32_t owner);
// The ledger run when the mode is on and a run is due; else an empty list.
Result<std::vector<std::int64_t>> order_stock_ledger_job(const Db& db, std::int32_t owner);

}  // namespace vestrano::db::warehouse

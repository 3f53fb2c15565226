#pragma once
// The save of a returns synchronisation: every fetched return of every
// account in one immediate transaction, one savepoint per return. A return
// that fails is rolled back alone and holds back its account's cursor; a
// return whose order is not local becomes a skip row, written again on every
// run that still skips it. Once a return is
// handled (a receipt, refund or rejection, or a pending rejection) the
// platform can no longer change its items, and the stored decisions win.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app_error.hpp"
#include "core/json/json.hpp"
#include "db/repository/returns/returns_common.hpp"
#include "db/sqlite.hpp"
#include "records/returns.hpp"

namespace vestrano::db::returns {

struct SyncedReturn {
  std::string external_id;
  std::string reported_at;  // RFC 3339, any offset
  std::string customer_city;
  records::ReturnDetails details;
  std::vector<std::pair<std::string, std::string>> item_sources;  // item id, offer external id
  std::vector<PlatformOperationOutcome> platform_operations;
  std::optional<std::string> order_external_id;
  std::optional<std::string> sync_fingerprint;
  std::int64_t account_id = 0;
};

// Why a return could not be stored, by what the seller can do: an orders
// sync brings the order (then the returns sync stores the return); the
// platform no longer gives the order out, or no orders sync reads it any more
// (bought before the orders sync's reach): no sync brings either, the seller
// handles the return in the platform's own panel.
enum class ReturnSkipReason { OrderNotLocal, OrderUnavailable, OrderOutOfReach };
JSON_ENUM(ReturnSkipReason, (OrderNotLocal, "order_not_local"), (OrderUnavailable, "order_unavailable"),
          (OrderOutOfReach, "order_out_of_reach"))

struct ReturnSyncSkip {
  std::string external_id;
  std::string order_external_id;
  std::int64_t account_id = 0;
  ReturnSkipReason reason = ReturnSkipReason::OrderNotLocal;
  // Over at the platform while its order cannot be used: recorded so that it
  // is not asked for again, and told no more.
  bool ended = false;
};

// A skipped return the platform no longer knows: its skip row goes.
struct GoneReturn {
  std::int64_t account_id = 0;
  std::string external_id;
};

struct ReturnsCursorUpdate {
  std::int64_t account_id = 0;
  std::optional<std::string> cursor;
};

struct SyncedReturnsSaveResult {
  std::vector<std::int64_t> unsaved_account_ids;  // one entry per failed return
  std::uint64_t added = 0;
  std::uint64_t updated = 0;
  std::uint64_t skipped = 0;       // skips still told, of every reason (the ended ones are not)
  std::uint64_t unavailable = 0;   // of those, the ones whose order the platform no longer gives out
  std::uint64_t out_of_reach = 0;  // of those, the ones whose order no orders sync reads any more
};

Result<SyncedReturnsSaveResult> upsert_synced_return(Connection& conn, std::int64_t owner,
                                                     const std::vector<SyncedReturn>& returns,
                                                     const std::vector<ReturnSyncSkip>& skips,
                                                     const std::vector<ReturnsCursorUpdate>& cursors,
                                                     const std::vector<GoneReturn>& gone = {});

Result<std::map<std::string, std::string>> load_return_item_sources(Connection& conn, std::int64_t owner,
                                                                    std::int64_t return_id);

Status upsert_return_sync_skip(Connection& conn, std::int64_t owner, const ReturnSyncSkip& skip);

// Cancels the order when it is neither shipped nor cancelled and none of its
// parcels left the stage "created", with one history row.
Status cancel_unshipped_return_order(Connection& conn, std::int64_t owner, std::int64_t order_id);

}  // namespace vestrano::db::returns

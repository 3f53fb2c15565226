#pragma once
// Return operations and the refund bookkeeping. Every change asked of a
// platform (a refund, a rejection) is first a return_operations row, written
// in the transaction of its local consequences; a row leaves "pending" only
// through an UPDATE guarded by the state its writer read. A refund request is
// identified by its canonical text, so a repeated request replays the stored
// operation instead of paying twice.
#include <cstdint>
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/returns.hpp"

namespace vestrano::db::returns {

// The note stored while the platform's answer to a refund is unknown.
inline constexpr std::string_view kRefundOutcomeUnknown = "Wynik refundu po stronie platformy jest nieznany";

// "return-refund:<owner>:<operation>" and "return-reject:<owner>:<operation>".
std::string return_operation_external_id(records::ReturnOperationKind kind, std::int64_t owner,
                                         std::int64_t operation_id);

// The text that identifies a refund request: [method, lines sorted by item id,
// delivery, trimmed note] as compact JSON; the method is "manual" when every
// amount is 0 and there is at least one line.
std::string canonical_refund_request_text(const records::RefundReturnParams& params);

// An error text cut to its first 500 Unicode scalar values.
std::string cut_operation_error(std::string_view text);

struct RefundOperationStart {
  records::ReturnDetails details;
  records::RefundSettlement settlement;
  std::int64_t operationId = 0;
  bool settled = false;  // no platform call may follow
};

// Checks the request against the return, its order and the other returns of
// the order, computes the settlement and records the operation (pending for
// the platform, done for a manual refund); a repeat of the latest pending or
// done request replays it. "err_request_rejected" for every broken rule,
// "err_local_busy" while a rejection of the return is pending.
Result<RefundOperationStart> run_return_refund_operation(Connection& conn, std::int64_t owner,
                                                         std::int64_t return_id,
                                                         const records::RefundReturnParams& params);

// Records the platform's verdict on the pending refund and gives the details
// as stored afterwards.
Result<records::ReturnDetails> finish_return_refund_operation(Connection& conn, std::int64_t owner,
                                                              std::int64_t return_id, std::int64_t operation_id,
                                                              records::ReturnOperationState state,
                                                              const std::optional<std::string>& error);

// Keeps the refund pending with the unknown-outcome note, for the
// reconciliation to settle.
Status mark_return_refund_outcome_unknown(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                          std::int64_t operation_id);

// Merges the platform's refund id into the pending refund's request; the same
// id again succeeds, another id is refused.
Status record_allegro_refund_id(Connection& conn, std::int64_t account_id, const std::string& return_external_id,
                                const std::string& operation_external_id, const std::string& refund_id);

// A restore carries this computer's refunds and rejections over into the
// restored data. Once a return's operation rows are stored, its details take
// what `live_details` (the return's details where the rows come from) records
// of them: the refund record where the return has a refund operation, with
// the status it gave unless it failed; the rejection with its status once the
// return's latest rejection is done. What the peer shows later is read as
// for any operation of the return.
Status carry_return_operation_record(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                     const std::string& live_details);

// An operation a restore carried over for a return the restored data lacks
// waits (return_operations_waiting) under the return's account and external
// id. Once the returns sync has stored that return again, this makes the
// rows the return's, with their own ids, and carries their record into its
// details: every waiting row of the owner whose return is stored, or those
// of one return. A pending row is dropped where the return has a pending
// operation of its kind already (that one is settled with the platform).
// Runs in the caller's transaction.
Status tie_waiting_return_operations(Connection& conn, std::int64_t owner, std::optional<std::int64_t> return_id = {});

}  // namespace vestrano::db::returns

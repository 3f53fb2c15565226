#pragma once
// Receiving a return into stock: the seller's assessment checked against the
// stored return, the receipt written into its details, restocked goods given
// back to the warehouse as the difference against what an earlier receipt of
// the return gave back (one "returnRestock" stock event), the placements of
// the goods, and the seller's rejection: local at once, or a pending reject
// operation for the platform, finished after the platform answered.
#include <cstdint>
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/returns.hpp"

namespace vestrano::db::returns {

struct ReceiveOutcome {
  std::optional<std::int64_t> stock_event_id;
  std::optional<std::int64_t> reject_operation_id;
  records::ReturnDetails details;
  bool reject_pending = false;  // the reject operation waits for the platform
  // The same rejection pressed again while its operation is pending: the
  // request that operation stored, to go to the platform again under it.
  std::optional<records::ReceiveReturnParams> replayed_request;
};

// In one immediate transaction; "err_request_rejected" for every broken rule,
// "err_not_available" for a platform rejection of a return without its
// platform id.
Result<ReceiveOutcome> receive_return_into_stock(Connection& conn, std::int64_t owner,
                                                 const records::ReceiveReturnParams& params);

// Moves the pending reject operation to `state` with `error`; a done
// rejection marks the return rejected. Gives the details as stored after.
Result<records::ReturnDetails> finish_reject_operation(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                                       std::int64_t operation_id,
                                                       const records::ReceiveReturnParams& params,
                                                       records::ReturnOperationState state,
                                                       const std::optional<std::string>& error);

// Inside a warehouse import's swap, before it deletes the products it
// replaces: records, for every receipt that counts pieces given back to
// one of them, those pieces line by line (under no line where the
// receipt's units do not add up to the count), so that a later change of
// the receipt takes them back from the product that stands for the
// replaced one, or tells them.
Status keep_receipt_stock_before_import(Connection& conn, std::int32_t owner);

}  // namespace vestrano::db::returns

#pragma once
// The stored requests of unsettled return operations, found by the platform's
// ids, for the reconciliation of the details refresh. Reads only, outside any
// transaction; the account id scopes them to one owner.
#include <cstdint>
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/returns.hpp"

namespace vestrano::db::returns {

struct StoredRefundRequest {
  records::RefundSettlement settlement;
  // The platform's refund id once the platform named it (Allegro's or
  // InPost Merchant's, stored under "allegroRefundId").
  std::optional<std::string> platform_refund_id;
};

// The pending or failed refund operation with that external id on the return
// of that account; none when there is none.
Result<std::optional<StoredRefundRequest>> load_pending_refund_request(Connection& conn, std::int64_t account_id,
                                                                      const std::string& return_external_id,
                                                                      const std::string& operation_external_id);

// The reject decision of the pending or failed reject operation; a stored
// accept fails with "err_request_rejected".
Result<std::optional<records::ReturnDecisionReject>> load_pending_reject_request(
    Connection& conn, std::int64_t account_id, const std::string& return_external_id,
    const std::string& operation_external_id);

}  // namespace vestrano::db::returns

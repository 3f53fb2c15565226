// The stored requests of unsettled return operations.
#include "db/repository/returns/returns_recovery.hpp"

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "db/repository/returns/returns_common.hpp"

namespace vestrano::db::returns {

namespace {

// Reads back the request that an unsettled refund or reject operation stored as JSON and turns it
// into typed values. Both loaders share one query, which ties the operation to its return by id
// and owner and matches the account, both external ids and the kind; an operation in a state other
// than pending or failed gives no row. Three results stay apart: an error when the query or the
// parsing fails, an empty optional when no row matches, and a filled one otherwise.
Result<std::optional<std::string>> load_unsettled_request(Connection& conn, std::int64_t account_id,
                                                          const std::string& return_external_id,
                                                          const std::string& operation_external_id,
                                                          std::string_view kind) {
  return query_optional_row(
      conn,
      "SELECT op.request_json FROM return_operations op"
      " JOIN customer_returns r ON r.id = op.return_id AND r.owner_id = op.owner_id"
      " WHERE r.account_id = ?1 AND r.external_id = ?2 AND op.external_id = ?3 AND op.kind = ?4"
      " AND op.state IN ('pending', 'failed') LIMIT 1",
      {account_id, return_external_id, operation_external_id, kind},
      [](const Row& row) { return row.column_text(0); }, Caching::Cached);
}

}  // namespace

Result<std::optional<StoredRefundRequest>> load_pending_refund_request(Connection& conn, std::int64_t account_id,
                                                                      const std::string& return_external_id,
                                                                      const std::string& operation_external_id) {
  auto text = load_unsettled_request(conn, account_id, return_external_id, operation_external_id, "refund");
  if (!text) return fail(text.error());
  if (!*text) return std::optional<StoredRefundRequest>();
  auto request = json::read<nlohmann::json>(**text);
  if (!request) return fail(request.error().to_app_error());
  StoredRefundRequest stored;
  if (request->is_object()) {
    // The refund id is optional: a missing key, or a value that is not a string such as null,
    // leaves platform_refund_id empty and the load goes on. A settlement that does not parse fails
    // the whole call instead.
    auto id = request->find("allegroRefundId");
    if (id != request->end() && id->is_string()) stored.platform_refund_id = id->get<std::string>();
  }
  nlohmann::json settlement;  // null when missing, which fails the read below
  if (request->is_object() && request->contains("settlement")) settlement = (*request)["settlement"];
  auto read = json::read<records::RefundSettlement>(settlement);
  if (!read) return fail(read.error().to_app_error());
  stored.settlement = std::move(*read);
  return std::optional<StoredRefundRequest>(std::move(stored));
}

Result<std::optional<records::ReturnDecisionReject>> load_pending_reject_request(
    Connection& conn, std::int64_t account_id, const std::string& return_external_id,
    const std::string& operation_external_id) {
  auto text = load_unsettled_request(conn, account_id, return_external_id, operation_external_id, "reject");
  if (!text) return fail(text.error());
  if (!*text) return std::optional<records::ReturnDecisionReject>();
  // A reject operation keeps the whole receive request, so all of it has to parse before the
  // decision can be taken out of it.
  auto request = json::read<records::ReceiveReturnParams>(**text);
  if (!request) return fail(request.error().to_app_error());
  const auto* reject = std::get_if<records::ReturnDecisionReject>(&request->decision);
  if (!reject) return fail(rejected());
  return std::optional<records::ReturnDecisionReject>(*reject);
}

}  // namespace vestrano::db::returns

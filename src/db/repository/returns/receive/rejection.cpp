// The seller's rejection of a return: local at once, or a pending reject
// operation for the platform, finished after the platform answered.
#include <algorithm>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/unicode_text.hpp"
#include "db/repository/returns/receive/receive_steps.hpp"
#include "db/repository/returns/returns_common.hpp"
#include "db/repository/returns/returns_operations.hpp"

namespace vestrano::db::returns {

using records::ReturnOperationState;
using records::ReturnStatus;

namespace receiving {
namespace {

// A rejection needs no reason, except where the platform refuses one without it:
// Allegro's "REFUND_REJECTED", the code it takes when none is chosen. A rejection
// kept only in Vestrano never needs one.
bool reject_needs_reason(const records::ReturnDetails& details, const std::optional<std::string>& code) {
  return details.capabilities.rejectViaApi && details.channel.platform == "allegro" &&
         platforms::trim_unicode(code.value_or("REFUND_REJECTED")) == "REFUND_REJECTED";
}

// Whether the stored receipt restocked goods of a product that still
// exists: a restock of a product already gone gave nothing back (a receipt
// stored before such a restock was recorded as none may still say so).
Result<bool> receipt_restocked(Connection& conn, std::int64_t owner, std::int64_t return_id,
                               const std::optional<records::ReturnReceipt>& receipt) {
  if (!receipt) return false;
  for (const auto& item : receipt->items)
    for (const auto& unit : item.units) {
      std::vector<std::int64_t> restocked;
      if (unit.products) {
        for (const auto& p : *unit.products)
          if (p.restock) restocked.push_back(p.productId);
      } else if (unit.restock) {
        auto composition = load_item_composition(conn, owner, return_id, item.itemId);
        if (!composition) return fail(composition.error());
        for (const auto& [product_id, pieces] : *composition)
          if (pieces > 0) restocked.push_back(product_id);
      }
      for (auto product_id : restocked) {
        auto exists = product_exists(conn, owner, product_id);
        if (!exists) return fail(exists.error());
        if (*exists) return true;
        // Goods of a product an import replaced count where a product stands for it.
        auto standing = standing_product(conn, owner, return_id, item.itemId, product_id);
        if (!standing) return fail(standing.error());
        if (*standing) return true;
      }
    }
  return false;
}

// Whether the receipt's counts hold pieces that went back to a product that
// still stands (itself, or the one that stands for it after an import).
Result<bool> receipt_stock_restored(Connection& conn, std::int64_t owner, std::int64_t return_id) {
  auto counted = receipt_counts_now(conn, owner, return_id);
  if (!counted) return fail(counted.error());
  for (const auto& [product_id, quantity] : counted->counts) {
    if (quantity <= 0) continue;
    auto exists = product_exists(conn, owner, product_id);
    if (!exists) return fail(exists.error());
    if (*exists) return true;
  }
  return false;
}

}  // namespace

Result<std::optional<ReceiveOutcome>> receive_rejection(Connection& conn, ImmediateTransaction& tx, std::int64_t owner,
                                                        std::int64_t return_id, records::ReturnDetails& details,
                                                        const records::ReceiveReturnParams& params,
                                                        const records::ReturnDecisionReject& reject,
                                                        const DecidedByPlatform& decided, bool closed) {
  if (closed && details.status != ReturnStatus::Rejected) return fail(rejected());
  if (details.refund && details.refund->state != ReturnOperationState::Failed) return fail(rejected());
  if (decided.accepted || decided.finished) return fail(rejected());
  auto reason = platforms::trim_unicode(reject.reason);
  if (details.status == ReturnStatus::Rejected) {
    if (details.rejection && details.rejection->code == reject.code && details.rejection->reason == reason) {
      auto committed = tx.commit();
      if (!committed) return fail(committed.error());
      return ReceiveOutcome{std::nullopt, std::nullopt, std::move(details), false};
    }
    if (details.rejection || !decided.rejected) return fail(rejected());
  }
  auto items = check_receipt_items(details, params);
  if (!items) return fail(items.error());
  if (reason.empty() && reject_needs_reason(details, reject.code))
    return fail(err::code_error(err::return_reject_reason_required));
  // What the receipt counts for a product that is gone, with none standing
  // for it, never went back (or cannot be taken back): it does not stand
  // in the way.
  auto restored = receipt_stock_restored(conn, owner, return_id);
  if (!restored) return fail(restored.error());
  auto flagged = receipt_restocked(conn, owner, return_id, details.receipt);
  if (!flagged) return fail(flagged.error());
  // Goods of a return the platform rejected leave the stock again with the
  // rejection (the stock update takes back what the receipt gave); the
  // seller's own rejection of restocked goods is refused.
  if (!decided.rejected && (*flagged || *restored)) return fail(rejected());
  if (!details.capabilities.rejectViaApi || decided.rejected) {
    details.status = ReturnStatus::Rejected;
    details.receipt.reset();
    details.rejection = records::ReceiveRejection{reject.code, reason};
    return std::optional<ReceiveOutcome>();
  }
  auto external = query_one_row(conn, "SELECT external_id FROM customer_returns WHERE owner_id = ?1 AND id = ?2",
                                {owner, return_id}, [](const Row& row) { return row.column_optional_text(0); },
                                Caching::Cached);
  if (!external) return fail(external.error());
  if (!*external || platforms::trim_unicode(**external).empty()) return fail(err::code_error(err::not_available));
  const auto& reasons = details.capabilities.rejectionReasons;
  if (!reasons.empty()) {
    bool allowed = reject.code && std::any_of(reasons.begin(), reasons.end(), [&](const FormOption& option) {
                     return option.value == *reject.code && !*option.disabled;
                   });
    if (!allowed) return fail(rejected());
  }
  auto operation_id = query_one_row(
      conn,
      "INSERT INTO return_operations (owner_id, return_id, kind, state, request_json)"
      " VALUES (?1, ?2, 'reject', 'pending', ?3) RETURNING id",
      {owner, return_id, json::write_text(params)}, [](const Row& row) { return row.column_i64(0); });
  if (!operation_id) return fail(operation_id.error());
  auto named = conn.execute(
      "UPDATE return_operations SET external_id = ?3 WHERE owner_id = ?1 AND id = ?2",
      {owner, *operation_id, return_operation_external_id(records::ReturnOperationKind::Reject, owner, *operation_id)});
  if (!named) return fail(named.error());
  auto committed = tx.commit();
  if (!committed) return fail(committed.error());
  return ReceiveOutcome{std::nullopt, *operation_id, std::move(details), true};
}

}  // namespace receiving

Result<records::ReturnDetails> finish_reject_operation(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                                       std::int64_t operation_id,
                                                       const records::ReceiveReturnParams& params,
                                                       ReturnOperationState state,
                                                       const std::optional<std::string>& error) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto details = load_return_details_json(conn, owner, return_id);
  if (!details) return fail(details.error());
  auto changed = conn.execute(
      "UPDATE return_operations SET state = ?4, error = ?5 WHERE id = ?1 AND owner_id = ?2 AND return_id = ?3"
      " AND kind = 'reject' AND state = 'pending'",
      {operation_id, owner, return_id, json::enum_text(state), error});
  if (!changed) return fail(changed.error());
  if (*changed != 1) return fail(rejected());
  const auto* reject = std::get_if<records::ReturnDecisionReject>(&params.decision);
  if (state == ReturnOperationState::Done && reject) {
    details->status = ReturnStatus::Rejected;
    details->receipt.reset();
    details->rejection = records::ReceiveRejection{reject->code, platforms::trim_unicode(reject->reason)};
    // The stock update of a rejection: nothing stays counted as given back
    // (only goods of a product already gone can be, the receipt refused the
    // rest), and what never went back is no longer told as skipped.
    auto updated = receiving::apply_stock_update(conn, owner, return_id, receiving::ReceiptPlan{}, false, *details);
    if (!updated) return fail(updated.error());
    auto saved = save_return_details_json(conn, owner, return_id, *details);
    if (!saved) return fail(saved.error());
  }
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return load_return_details_json(conn, owner, return_id);
}

}  // namespace vestrano::db::returns

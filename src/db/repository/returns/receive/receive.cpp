// Receiving a return into stock: the receipt's checks and its decision, in
// one immediate transaction; each rule it follows stands in its own file
// beside this one.
#include <variant>

#include "core/json/json.hpp"
#include "core/time.hpp"
#include "core/unicode_text.hpp"
#include "db/repository/returns/receive/receive_steps.hpp"
#include "db/repository/returns/returns_common.hpp"
#include "db/repository/returns/returns_receive.hpp"

namespace vestrano::db::returns {

using records::ReturnOperationState;
using records::ReturnStatus;

namespace {

bool any_unclear(const records::ReceiveReturnParams& params) {
  using records::ReceiveCondition;
  for (const auto& item : params.items)
    for (const auto& unit : item.units) {
      if (unit.condition == ReceiveCondition::Unclear) return true;
      if (unit.products)
        for (const auto& p : *unit.products)
          if (p.condition == ReceiveCondition::Unclear) return true;
    }
  return false;
}

// Two rejections the platform is sent the same way: their codes and reasons
// as the platform steps trim them.
bool same_rejection(const records::ReturnDecision& stored, const records::ReturnDecision& asked) {
  const auto* a = std::get_if<records::ReturnDecisionReject>(&stored);
  const auto* b = std::get_if<records::ReturnDecisionReject>(&asked);
  if (!a || !b) return false;
  auto code = [](const records::ReturnDecisionReject& r) {
    return r.code ? std::optional<std::string>(platforms::trim_unicode(*r.code)) : std::nullopt;
  };
  return code(*a) == code(*b) && platforms::trim_unicode(a->reason) == platforms::trim_unicode(b->reason);
}

}  // namespace

using receiving::apply_stock_update;
using receiving::check_receipt_items;
using receiving::closed_receipt_repeated;
using receiving::plan_item;
using receiving::read_resend;
using receiving::ReceiptPlan;
using receiving::receive_rejection;
using receiving::repeated_as_planned;
using receiving::repeated_as_sent;

Result<ReceiveOutcome> receive_return_into_stock(Connection& conn, std::int64_t owner,
                                                 const records::ReceiveReturnParams& params) {
  auto return_id = parse_request_id(params.returnId);
  if (!return_id) return fail(return_id.error());
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto details = load_return_details_json(conn, owner, *return_id);
  if (!details) return fail(details.error());
  auto cancelled = is_return_order_cancelled_by_return(conn, owner, *return_id);
  if (!cancelled) return fail(cancelled.error());
  if (details->handledByPlatform) return fail(rejected());
  // A pending rejection takes no other decision; the same rejection pressed
  // again goes to the platform again under that operation, with its stored
  // request (the platform step sends nothing where the rejection shows).
  auto pending = query_optional_row(
      conn,
      "SELECT id, request_json FROM return_operations WHERE owner_id = ?1"
      " AND return_id = ?2 AND kind = 'reject' AND state = 'pending' ORDER BY id DESC LIMIT 1",
      {owner, *return_id},
      [](const Row& row) -> Result<std::pair<std::int64_t, std::string>> {
        auto id = row.column_i64(0);
        if (!id) return fail(id.error());
        auto request = row.column_text(1);
        if (!request) return fail(request.error());
        return std::pair{*id, std::move(*request)};
      });
  if (!pending) return fail(pending.error());
  if (*pending) {
    // Anything but the same rejection is refused, as is a repeat whose stored
    // request cannot be read back to compare it with.
    if (*params.closeUnconfirmed || !std::holds_alternative<records::ReturnDecisionReject>(params.decision))
      return fail(rejected());
    auto stored = json::read<records::ReceiveReturnParams>((*pending)->second);
    if (!stored || !same_rejection(stored->decision, params.decision)) return fail(rejected());
    auto committed = tx->commit();
    if (!committed) return fail(committed.error());
    ReceiveOutcome outcome{std::nullopt, (*pending)->first, std::move(*details), true};
    outcome.replayed_request = std::move(*stored);
    return outcome;
  }
  // A closed return keeps its receipt and its decision (the returns list
  // offers it no receipt either): only their identical repeat is answered.
  const bool closed = records::return_closed(records::standing_of(*details, false));

  // A return the platform decided by itself is closed as it decided: a
  // finished one, or an accepted one whose refund the platform paid, by its
  // receipt; a rejected one by recording that rejection here (nothing goes to
  // the platform); the contrary decision is refused. What the seller's own
  // refund left behind (failed, or refused by the platform) does not stand in
  // the way: the platform's refund is the one that counts. A payment the
  // platform is still making, or that was not read yet, keeps the received
  // return waiting for it (a later read closes it, or opens it to be paid
  // again), unless the seller closes it without that confirmation; a payment
  // the platform declined keeps the return open, to be paid again.
  const auto& decided = details->platformDecision;
  const bool platform_accepted = decided && decided->kind == records::PlatformDecisionKind::Accepted;
  const bool platform_rejected = decided && decided->kind == records::PlatformDecisionKind::Rejected;
  const bool platform_finished = decided && decided->kind == records::PlatformDecisionKind::Finished;
  const bool own_refund_over = !details->refund || details->refund->state == ReturnOperationState::Failed;
  const bool close_unconfirmed = *params.closeUnconfirmed;
  // (A payment read as paid meanwhile closes it all the same; a declined one
  // is to be paid again, not closed.)
  if (close_unconfirmed && (!std::holds_alternative<records::ReturnDecisionAccept>(params.decision) ||
                            !(records::platform_payment_unconfirmed(decided) ||
                              records::platform_payment_settled(decided)) ||
                            !own_refund_over))
    return fail(rejected());
  const bool closes_accepted =
      (records::platform_payment_settled(decided) || close_unconfirmed) && own_refund_over;

  ReceiptPlan plan;
  if (const auto* reject = std::get_if<records::ReturnDecisionReject>(&params.decision)) {
    auto answered = receive_rejection(conn, *tx, owner, *return_id, *details, params, *reject,
                                      {platform_accepted, platform_rejected, platform_finished}, closed);
    if (!answered) return fail(answered.error());
    if (*answered) return std::move(**answered);
  } else {
    if (details->status == ReturnStatus::Rejected) return fail(rejected());
    if (closed) {
      auto repeated = closed_receipt_repeated(conn, owner, *return_id, *details, params, *cancelled);
      if (!repeated) return fail(repeated.error());
      if (!*repeated) return fail(rejected());
      auto committed = tx->commit();
      if (!committed) return fail(committed.error());
      return ReceiveOutcome{std::nullopt, std::nullopt, std::move(*details), false};
    }
    bool refund_failed = details->refund && details->refund->state == ReturnOperationState::Failed;
    // A receipt taken before the platform accepted the return is taken again
    // (with no stock difference) to close it.
    const bool to_close = closes_accepted && details->status != ReturnStatus::Completed;
    auto resend = read_resend(conn, owner, *return_id, *details, !refund_failed && !to_close, *cancelled);
    if (!resend) return fail(resend.error());
    if (repeated_as_sent(*resend, *details, params)) {
      auto committed = tx->commit();
      if (!committed) return fail(committed.error());
      return ReceiveOutcome{std::nullopt, std::nullopt, std::move(*details), false};
    }
    auto items = check_receipt_items(*details, params);
    if (!items) return fail(items.error());
    auto recorded = params.items;
    if (!*cancelled) {
      for (auto& item : recorded) {
        auto planned = plan_item(conn, owner, *return_id, item, plan);
        if (!planned) return fail(planned.error());
      }
    }
    auto same = repeated_as_planned(*resend, *details, params, recorded, plan);
    if (!same) return fail(same.error());
    if (*same) {
      auto committed = tx->commit();
      if (!committed) return fail(committed.error());
      return ReceiveOutcome{std::nullopt, std::nullopt, std::move(*details), false};
    }
    if ((details->refund && details->refund->state == ReturnOperationState::Done) || closes_accepted)
      details->status = ReturnStatus::Completed;
    else if (any_unclear(params))
      details->status = ReturnStatus::Assessing;
    else
      details->status =
          details->type == records::ReturnKind::Exchange ? ReturnStatus::Completed : ReturnStatus::Approved;
    details->rejection.reset();
    details->receipt = records::ReturnReceipt{format_rfc3339(now_utc()), std::move(recorded)};
    if (details->receipt->items != params.items) details->receipt->sent = params.items;
  }

  auto event_id = apply_stock_update(conn, owner, *return_id, std::move(plan), *cancelled, *details);
  if (!event_id) return fail(event_id.error());
  auto saved = save_return_details_json(conn, owner, *return_id, *details);
  if (!saved) return fail(saved.error());
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  auto stored = load_return_details_json(conn, owner, *return_id);
  if (!stored) return fail(stored.error());
  return ReceiveOutcome{*event_id, std::nullopt, std::move(*stored), false};
}

}  // namespace vestrano::db::returns

// The same receipt sent again: where the request is the receipt that
// stands, nothing changes and the details are answered as they stand.
#include "db/repository/returns/receive/receive_steps.hpp"
#include "db/repository/returns/returns_common.hpp"

namespace vestrano::db::returns::receiving {

namespace {

// What the seller sent for the receipt that stands.
const std::vector<records::ReceiptItem>& sent_items(const records::ReturnReceipt& receipt) {
  return receipt.sent ? *receipt.sent : receipt.items;
}

// Whether the plan gives back what the receipt counts now (the same pieces
// of each gone product, as many of the rest).
Result<bool> plan_counts_the_same(const ReceiptPlan& plan, const CountsSinceImport& counted) {
  if (plan.gone != counted.on_gone) return false;
  std::int64_t elsewhere = 0;
  for (const auto& [_, pieces] : plan.restock)
    if (__builtin_add_overflow(elsewhere, pieces, &elsewhere)) return fail(rejected());
  return elsewhere == counted.elsewhere;
}

}  // namespace

// The receipt as it was sent is the same whatever became of its products
// (what was told to be set by hand stays told, and nothing moves). After a
// warehouse import the recorded units no longer tell all the receipt gives
// back: a restock of a gone product is recorded as none, and pieces given
// back before the import may count on the product that stands for it now.
// There, and where the plan gives back to a gone product, another receipt
// of the same recorded units is the same only where its plan counts what
// the receipt counts, so that what is told to be set by hand follows every
// change of the count. (An order the return cancelled takes nothing from
// the receipt either way.)
Result<Resend> read_resend(Connection& conn, std::int64_t owner, std::int64_t return_id,
                           const records::ReturnDetails& details, bool may_repeat, bool order_cancelled_by_return) {
  Resend resend;
  resend.may_repeat = may_repeat && details.receipt;
  if (resend.may_repeat && !order_cancelled_by_return) {
    auto now = counts_since_import(conn, owner, return_id);
    if (!now) return fail(now.error());
    resend.counted = std::move(*now);
  }
  return resend;
}

Result<bool> closed_receipt_repeated(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                     const records::ReturnDetails& details,
                                     const records::ReceiveReturnParams& params, bool order_cancelled_by_return) {
  if (!details.receipt) return false;
  if (params.items == sent_items(*details.receipt) || params.items == details.receipt->items) return true;
  if (order_cancelled_by_return || details.receipt->sent) return false;
  // A receipt kept before what was sent was kept with it: the request as
  // the receipt records it now, where its plan counts what the receipt
  // counts (a request its plan refuses is refused as it is).
  auto resend = read_resend(conn, owner, return_id, details, true, false);
  if (!resend) return fail(resend.error());
  auto recorded = params.items;
  ReceiptPlan plan;
  for (auto& item : recorded) {
    auto planned = plan_item(conn, owner, return_id, item, plan);
    if (!planned) return fail(planned.error());
  }
  return repeated_as_planned(*resend, details, params, recorded, plan);
}

bool repeated_as_sent(const Resend& resend, const records::ReturnDetails& details,
                      const records::ReceiveReturnParams& params) {
  return resend.may_repeat && params.items == sent_items(*details.receipt);
}

Result<bool> repeated_as_planned(const Resend& resend, const records::ReturnDetails& details,
                                 const records::ReceiveReturnParams& params,
                                 const std::vector<records::ReceiptItem>& recorded, const ReceiptPlan& plan) {
  // The same receipt again, as sent or as recorded: nothing changes.
  bool same =
      resend.may_repeat && (details.receipt->items == recorded || details.receipt->items == params.items);
  if (same && (resend.counted.touched || !plan.gone.empty())) {
    auto counts_same = plan_counts_the_same(plan, resend.counted);
    if (!counts_same) return fail(counts_same.error());
    same = *counts_same;
  }
  return same;
}

}  // namespace vestrano::db::returns::receiving

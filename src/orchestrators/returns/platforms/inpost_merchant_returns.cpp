#include "orchestrators/returns/platforms/inpost_merchant_returns.hpp"

#include <cmath>
#include <map>
#include <set>

#include "core/error_codes.hpp"
#include "core/unicode_text.hpp"
#include "orchestrators/orders/platforms/inpost_merchant_orders.hpp"
#include "orchestrators/returns/platforms/return_skips.hpp"
#include "orchestrators/returns/refund_inpost_merchant.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"

namespace vestrano::orchestrators::returns {

using namespace inpost_merchant;
using db::returns::PlatformOperationOutcome;
using db::returns::SyncedReturn;
using records::ReturnOperationState;

namespace {

// A listing of returns that names one return twice: its pages cannot be
// trusted to hold every return once.
constexpr std::string_view kRepeatedReturn = "InPost Merchant: powtórzony zwrot w paginacji";

bool blank(const std::string& text) { return trim_unicode(text).empty(); }

std::string reason_label(const InpostMerchantDictionaryEntry& entry) {
  if (entry.description && !blank(*entry.description)) return *entry.description;
  return entry.code;
}

Task<Result<InpostMerchantOrganizationContext>> organization_of(const ReturnsAccountContext& context) {
  auto organizations = orders::inpost_merchant_organizations(context.app);
  co_return co_await organizations(context.account_id);
}

}  // namespace

std::optional<std::int64_t> inpost_merchant_amount_minor(double amount) {
  if (!std::isfinite(amount) || amount < 0) return std::nullopt;
  const double scaled = amount * 100.0;
  if (!(scaled < 9223372036854775808.0)) return std::nullopt;
  return static_cast<std::int64_t>(std::round(scaled));  // halves away from zero
}

Result<SyncedReturn> map_inpost_merchant_return(const InpostMerchantReturnListItem& r, const InpostMerchantOrder& o,
                                                const std::vector<InpostMerchantDictionaryEntry>& reasons) {
  if (r.orderId != o.id) return fail(AppError::fixed("InPost Merchant: inne zamówienie zwrotu"));
  const std::string currency = o.finalPrice.currency;
  SyncedReturn out;
  records::ReturnDetails& d = out.details;
  for (const auto& line : r.orderLines) {
    const std::string item_id = line.offer.offerId.to_string();
    const auto& product = line.offer.product;
    const std::int64_t quantity = product.quantity ? *product.quantity : 1;
    if (quantity < 1) return fail(AppError::fixed("InPost Merchant: niepoprawna liczba zwracanych sztuk"));
    auto known = std::find_if(d.items.begin(), d.items.end(), [&](const auto& item) { return item.id == item_id; });
    if (known != d.items.end()) {
      known->expected += quantity;
      continue;
    }
    const InpostMerchantOrderLineItem* ordered = nullptr;
    for (const auto& candidate : o.orderLines)
      if (candidate.offer.offerId == line.offer.offerId) {
        ordered = &candidate;
        break;
      }
    if (!ordered) return fail(AppError::fixed("InPost Merchant: zwrócona oferta spoza zamówienia"));
    if (ordered->offer.price.currency != currency) return fail(AppError::fixed("InPost Merchant: inna waluta pozycji zwrotu"));
    auto minor = inpost_merchant_amount_minor(ordered->offer.price.amount);
    if (!minor) return fail(AppError::fixed("InPost Merchant: niepoprawna kwota"));

    records::ReceiveOrderItem item;
    item.id = item_id;
    item.name = product.name;
    if (ordered->offer.product.sku) item.sku = *ordered->offer.product.sku;
    else if (ordered->offer.externalId) item.sku = *ordered->offer.externalId;
    item.imgUrl = product.imageUrl;
    item.price = Money{*minor, currency};
    item.expected = quantity;
    std::optional<std::string> category;
    // The product's own reason, else (absent or blank) the return's.
    if (product.returnReason && !blank(*product.returnReason)) {
      category = *product.returnReason;
    } else if (r.returnReason && r.returnReason->text && !blank(*r.returnReason->text)) {
      category = *r.returnReason->text;
    }
    std::optional<std::string> comment;
    if (r.description && !blank(*r.description)) comment = *r.description;
    if (category || comment) {
      records::CustomerReason reason;
      if (category) reason.category = FormText(FormTextRaw{*category});
      reason.comment = comment;
      item.customerReason = std::move(reason);
    }
    out.item_sources.emplace_back(item_id, item_id);
    d.items.push_back(std::move(item));
  }
  if (d.items.empty()) return fail(AppError::fixed("InPost Merchant: zwrot bez produktów"));
  for (const auto& item : d.items) {
    std::int64_t ordered = 0;
    for (const auto& line : o.orderLines)
      if (line.offer.offerId.to_string() == item.id) ++ordered;
    if (ordered < item.expected) return fail(AppError::fixed("InPost Merchant: zwrot większej liczby sztuk niż w zamówieniu"));
  }
  if (o.delivery.price) {
    if (o.delivery.price->currency != currency) return fail(AppError::fixed("InPost Merchant: inna waluta dostawy"));
    auto minor = inpost_merchant_amount_minor(o.delivery.price->amount);
    if (!minor) return fail(AppError::fixed("InPost Merchant: niepoprawna kwota"));
    d.delivery = Money{*minor, currency};
  }
  if (r.trackingNumber && !blank(*r.trackingNumber)) {
    const bool inpost = r.returnMethod && (*r.returnMethod == InpostMerchantReturnMethod::Apm ||
                                           *r.returnMethod == InpostMerchantReturnMethod::Courier);
    d.parcels.push_back({trim_unicode(*r.trackingNumber), inpost ? "inpost" : ""});
  }
  d.customerName = trim_unicode(r.client.firstName + " " + r.client.lastName);
  if (o.delivery.address) out.customer_city = o.delivery.address->city;
  else if (o.customer) out.customer_city = o.customer->address.city;

  using S = InpostMerchantReturnStatus;
  switch (r.status) {
    case S::Accepted: d.status = records::ReturnStatus::Completed; break;
    case S::Rejected: d.status = records::ReturnStatus::Rejected; break;
    case S::New: d.status = r.deliveredAt ? records::ReturnStatus::Received : records::ReturnStatus::Reported; break;
  }
  // Only a return the seller has not decided yet takes a refund or a
  // rejection through the platform: an accepted one was paid back by the
  // platform itself (its accept answers "Zwrot rozpatrzony"), a rejected one
  // is over. Their goods may still be received; the receipt then closes the
  // return as the platform decided. The list does not tell an accepted
  // return's payment; the details refresh opens the refund again where the
  // platform declined it.
  d.capabilities.refundViaApi = r.status == S::New;
  d.capabilities.rejectViaApi = r.status == S::New && !reasons.empty();
  if (r.status != S::New)
    d.platformDecision = records::PlatformDecision{
        r.status == S::Accepted ? records::PlatformDecisionKind::Accepted : records::PlatformDecisionKind::Rejected,
        std::nullopt, std::nullopt, std::nullopt};
  if (d.capabilities.rejectViaApi)
    for (const auto& entry : reasons)
      d.capabilities.rejectionReasons.push_back(FormOption{entry.id.to_string(), FormTextRaw{reason_label(entry)}, {}});
  d.capabilities.rejectionReasonSent = false;
  d.capabilities.manualRefund = false;
  d.capabilities.zeroRefund = false;
  d.type = records::ReturnKind::Withdrawal;
  d.channel = ShipmentChannel{"inpost_merchant", ""};
  d.handledByPlatform = false;

  out.external_id = r.id.to_string();
  out.reported_at = returns_time_text(r.createdAt.utc);
  out.order_external_id = o.id;
  return out;
}

bool inpost_merchant_payment_to_read(const InpostMerchantReturnDetails& details) {
  return details.status == InpostMerchantReturnStatus::Accepted && details.refundId &&
         details.refundPaymentStatus != InpostMerchantRefundPaymentStatus::Refunded;
}

std::optional<records::PlatformDecision> inpost_merchant_platform_decision(const InpostMerchantReturnDetails& details,
                                                                           const InpostMerchantRefundDetails* refund) {
  using S = InpostMerchantReturnStatus;
  using P = InpostMerchantRefundPaymentStatus;
  if (details.status == S::New) return std::nullopt;
  records::PlatformDecision decision;
  if (details.status == S::Rejected) {
    decision.kind = records::PlatformDecisionKind::Rejected;
    if (details.rejectReason && !blank(*details.rejectReason)) decision.reason = trim_unicode(*details.rejectReason);
    return decision;
  }
  decision.kind = records::PlatformDecisionKind::Accepted;
  // The refund of another order tells nothing of this return.
  if (refund && refund->order && refund->order->orderId != details.orderId) refund = nullptr;
  const auto& amount = refund ? refund->refundAmount : details.refundAmount;
  const auto& payment = refund ? refund->refundPaymentStatus : details.refundPaymentStatus;
  if (amount)
    if (auto minor = inpost_merchant_amount_minor(amount->amount)) decision.refundAmount = Money{*minor, amount->currency};
  if (!payment || *payment == P::New || *payment == P::PartiallyRefunded)
    decision.refundState = ReturnOperationState::Pending;
  else if (*payment == P::Refunded)
    decision.refundState = ReturnOperationState::Done;
  else
    decision.refundState = ReturnOperationState::Failed;
  return decision;
}

Task<Result<AccountReturnsFetch>> fetch_inpost_merchant_account_returns(
    const ReturnsAccountContext& context, const db::returns::KnownAccountReturns& known) {
  auto organization = co_await organization_of(context);
  if (!organization) co_return fail(std::move(organization.error()));
  const auto& client = organization->client;
  const std::string organization_id = organization->organization_id;
  const UtcTime now = now_utc();

  std::vector<InpostMerchantReturnListItem> listed;
  // The paging ends at the first page that lists a return again, that page
  // kept: the repeat is refused below. A peer answering every offset with
  // the same page would otherwise be asked up to the total it states.
  std::set<std::string> listed_ids;
  for (std::uint64_t offset = 0;;) {
    auto page = co_await fetch_inpost_merchant_returns_page(client, organization_id, offset);
    if (!page) co_return fail(inpost_merchant_error_message(page.error()));
    const std::size_t count = page->items.size();
    bool repeated = false;
    for (auto& item : page->items) {
      repeated |= !listed_ids.insert(item.id.to_string()).second;
      listed.push_back(std::move(item));
    }
    offset += count;
    if (repeated || count == 0 || page->page.total < 0 || offset >= static_cast<std::uint64_t>(page->page.total)) break;
  }

  // Each order once; none for an order the platform no longer gives out,
  // whose returns are skipped instead of failing the account.
  std::map<std::string, std::optional<InpostMerchantOrder>> orders;
  for (const auto& item : listed) {
    if (orders.contains(item.orderId)) continue;
    auto order = co_await fetch_inpost_merchant_order(client, organization_id, item.orderId, std::string("pl"));
    if (!order && order.error().kind == InpostMerchantClientError::Kind::Operation && order.error().status == 404) {
      orders.emplace(item.orderId, std::nullopt);
      continue;
    }
    if (!order) co_return fail(inpost_merchant_error_message(order.error()));
    orders.emplace(item.orderId, std::move(*order));
  }
  std::vector<std::string> order_ids;
  for (const auto& [id, order] : orders) order_ids.push_back(id);
  auto local = co_await read_local_return_orders(context, std::move(order_ids));
  if (!local) co_return fail(std::move(local.error()));
  auto reasons = co_await fetch_inpost_merchant_return_reject_reasons(client);
  if (!reasons) co_return fail(inpost_merchant_error_message(reasons.error()));

  AccountReturnsFetch out;
  const auto reach = inpost_merchant_orders_sync_reach(known, now);
  std::set<std::string> mapped_ids;
  for (const auto& item : listed) {
    if (!mapped_ids.insert(item.id.to_string()).second) co_return fail(AppError::fixed(kRepeatedReturn));
    const auto& order = orders.at(item.orderId);
    if (order && order->organizationId.to_string() != organization_id)
      co_return fail(AppError::fixed("InPost Merchant: zamówienie zwrotu innej organizacji"));
    if (!order || !local->contains(item.orderId)) {
      // The orders sync reads the orders changed since its lower bound.
      std::optional<UtcTime> moment;
      if (order) moment = order->updatedAt ? order->updatedAt->utc : order->createdAt.utc;
      out.skips.push_back(skip_return(item.id.to_string(), item.orderId, order.has_value(), moment, reach,
                                      item.status != InpostMerchantReturnStatus::New));
      // What the seller finds it by in InPost's panel.
      auto& finding = out.skips.back().finding;
      finding.return_number = item.displayId.value_or(std::string());
      if (order) finding.order_date = format_db_time(order->createdAt.utc);
      std::string name = item.client.firstName;
      if (!item.client.lastName.empty()) name += (name.empty() ? "" : " ") + item.client.lastName;
      if (!item.client.email.empty()) name += name.empty() ? item.client.email : " (" + item.client.email + ")";
      if (!name.empty()) finding.buyer = std::move(name);
      continue;
    }
    auto mapped = map_inpost_merchant_return(item, *order, *reasons);
    if (!mapped) co_return fail(std::move(mapped.error()));
    out.returns.push_back(std::move(*mapped));
  }
  // Every return is listed on every run: a skipped one missing from the list
  // is gone from the platform.
  for (const auto& id : known.skipped)
    if (!mapped_ids.contains(id)) out.gone.push_back(id);
  co_return out;
}

Result<std::vector<PlatformOperationOutcome>> reconcile_inpost_merchant_operations(
    const InpostMerchantReturnDetails& details, const std::vector<InpostMerchantDictionaryEntry>& reasons,
    const std::vector<InpostRejectEntry>& rejects, const std::vector<InpostRefundEntry>& refunds) {
  using S = InpostMerchantReturnStatus;
  std::vector<PlatformOperationOutcome> out;
  for (const auto& entry : rejects) {
    PlatformOperationOutcome outcome{entry.operation_external_id, std::nullopt, ReturnOperationState::Pending};
    std::optional<Uuid> reason_id;
    if (entry.decision.code) reason_id = Uuid::parse(trim_unicode(*entry.decision.code));
    if (!reason_id) {
      // A decision without a reason id of the dictionary can never be sent:
      // the operation is over.
      outcome.state = ReturnOperationState::Failed;
      outcome.code = std::string(err::return_reject_code_unsupported);
      out.push_back(std::move(outcome));
      continue;
    }
    std::optional<std::string> label;
    for (const auto& reason : reasons)
      if (reason.id == *reason_id) label = reason_label(reason);
    switch (details.status) {
      case S::New: outcome.code = std::string(err::return_reject_unconfirmed); break;
      case S::Accepted:
        // Accepted is final: the rejection will never be applied.
        outcome.state = ReturnOperationState::Failed;
        outcome.code = std::string(err::return_reject_decision_differs);
        break;
      case S::Rejected: {
        const bool unknown = !details.rejectReason || blank(*details.rejectReason) || !label;
        if (unknown || trim_unicode(*details.rejectReason) == trim_unicode(*label)) {
          outcome.state = ReturnOperationState::Done;
        } else {
          // Rejected for another reason: final as well.
          outcome.state = ReturnOperationState::Failed;
          outcome.code = std::string(err::return_reject_decision_differs);
        }
        break;
      }
    }
    out.push_back(std::move(outcome));
  }
  for (const auto& entry : refunds) {
    PlatformOperationOutcome outcome{entry.operation_external_id, std::nullopt, ReturnOperationState::Pending};
    auto failed = [&](std::string_view code) {
      outcome.state = ReturnOperationState::Failed;
      outcome.code = std::string(code);
    };
    if (!entry.refund) {
      if (details.status == S::Accepted) outcome.code = std::string(err::return_refund_id_unconfirmed);
      else failed(err::return_refund_failed);
      out.push_back(std::move(outcome));
      continue;
    }
    const auto& refund = *entry.refund;
    if (refund.order && refund.order->orderId != details.orderId) {
      // A refund of another order tells nothing of this return's: an
      // accepted return's refund stays to be confirmed (it was made, only
      // not shown), never read as nothing paid.
      if (details.status == S::Accepted) outcome.code = std::string(err::return_refund_id_unconfirmed);
      else failed(err::return_refund_failed);
      out.push_back(std::move(outcome));
      continue;
    }
    using P = InpostMerchantRefundPaymentStatus;
    using D = InpostMerchantPaymentDeclinedReason;
    if (!refund.refundPaymentStatus || *refund.refundPaymentStatus == P::New) {
    } else if (*refund.refundPaymentStatus == P::Refunded) {
      outcome.state = ReturnOperationState::Done;
    } else if (*refund.refundPaymentStatus == P::PartiallyRefunded) {
      outcome.code = std::string(err::return_refund_partial);
    } else if (refund.paymentDeclinedReason == D::MerchantInsufficientBalance) {
      failed(err::return_refund_declined_balance);
    } else if (refund.paymentDeclinedReason == D::TotalOrderRefundsAmountExceeded) {
      failed(err::return_refund_declined_exceeded);
    } else {
      failed(err::return_refund_failed);
    }
    // Another amount than the one asked for: the refund's own payment
    // settles the operation all the same, with the code that asks the
    // seller to check it at InPost Merchant (a partial or declined payment
    // keeps its own).
    if (outcome.state != ReturnOperationState::Failed && !outcome.code)
      outcome.code = inpost_merchant_refund_amount_differs(refund, entry.settlement.amount);
    out.push_back(std::move(outcome));
  }
  return out;
}

Task<Result<RefreshedReturn>> refresh_inpost_merchant_return_details(const RefreshRequest& request) {
  auto organization = co_await organization_of(request.context);
  if (!organization) co_return fail(std::move(organization.error()));
  const auto& client = organization->client;
  const std::string organization_id = organization->organization_id;
  auto fetched = co_await fetch_inpost_merchant_return(client, organization_id, request.external_id, std::string("pl"));
  if (!fetched) co_return fail(inpost_merchant_error_message(fetched.error()));
  const InpostMerchantReturnDetails details = std::move(*fetched);
  const std::string return_id = details.id.to_string();

  std::optional<InpostMerchantReturnListItem> entry;
  // A return listed again before this one is found ends the search as the
  // listing's repeat, never as a return missing from the list.
  std::set<std::string> listed_ids;
  for (std::uint64_t offset = 0;;) {
    auto page = co_await fetch_inpost_merchant_order_returns_page(client, organization_id, details.orderId, offset);
    if (!page) co_return fail(inpost_merchant_error_message(page.error()));
    for (auto& item : page->items) {
      if (item.id == details.id) {
        entry = std::move(item);
        break;
      }
      if (!listed_ids.insert(item.id.to_string()).second) co_return fail(AppError::fixed(kRepeatedReturn));
    }
    if (entry) break;
    const std::size_t count = page->items.size();
    offset += count;
    if (count == 0 || page->page.total < 0 || offset >= static_cast<std::uint64_t>(page->page.total)) break;
  }
  auto order = co_await fetch_inpost_merchant_order(client, organization_id, details.orderId, std::string("pl"));
  if (!order) co_return fail(inpost_merchant_error_message(order.error()));
  auto reasons = co_await fetch_inpost_merchant_return_reject_reasons(client);
  if (!reasons) co_return fail(inpost_merchant_error_message(reasons.error()));

  // The refunds read here, by id: each is asked for once.
  std::map<std::string, InpostMerchantRefundDetails> read_refunds;
  auto read_refund = [&](std::string id) -> Task<Result<InpostMerchantRefundDetails>> {
    if (auto known = read_refunds.find(id); known != read_refunds.end()) co_return known->second;
    auto refund = co_await fetch_inpost_merchant_refund(client, organization_id, id);
    if (!refund) co_return fail(inpost_merchant_error_message(refund.error()));
    read_refunds.emplace(id, *refund);
    co_return std::move(*refund);
  };

  std::vector<InpostRejectEntry> rejects;
  std::vector<InpostRefundEntry> refunds;
  for (const auto& operation_id : request.unsettled_operation_ids) {
    auto unsettled = co_await load_unsettled_request(request.context, request.external_id, operation_id);
    if (!unsettled) co_return fail(std::move(unsettled.error()));
    if (unsettled->reject) {
      rejects.push_back({operation_id, std::move(*unsettled->reject)});
      continue;
    }
    const auto& stored = unsettled->refund;
    if (!stored) continue;
    std::optional<std::string> refund_id;
    if (stored->platform_refund_id) {
      auto parsed = Uuid::parse_any(*stored->platform_refund_id);
      if (!parsed)
        co_return fail(AppError::message(parsed.error()).context("Niepoprawne zapisane ID refundu InPost Merchant"));
      refund_id = parsed->to_string();
    } else if (details.status == InpostMerchantReturnStatus::Accepted && details.refundId) {
      refund_id = details.refundId->to_string();
    }
    InpostRefundEntry refund_entry{operation_id, stored->settlement, std::nullopt};
    if (refund_id) {
      auto reading = read_refund(*refund_id);
      auto refund = co_await std::move(reading);
      if (!refund) co_return fail(std::move(refund.error()));
      refund_entry.refund = std::move(*refund);
    }
    refunds.push_back(std::move(refund_entry));
  }

  if (return_id != request.external_id) co_return fail(AppError::fixed("InPost Merchant: inny zwrot w odpowiedzi"));
  if (order->organizationId.to_string() != organization_id)
    co_return fail(AppError::fixed("InPost Merchant: zamówienie zwrotu innej organizacji"));
  if (!entry) co_return fail(AppError::fixed("InPost Merchant: zwrotu nie ma na liście zwrotów zamówienia"));
  auto mapped = map_inpost_merchant_return(*entry, *order, *reasons);
  if (!mapped) co_return fail(std::move(mapped.error()));
  if (mapped->external_id != request.external_id)
    co_return fail(AppError::fixed("InPost Merchant: inny zwrot na liście zwrotów zamówienia"));
  auto outcomes = reconcile_inpost_merchant_operations(details, *reasons, rejects, refunds);
  if (!outcomes) co_return fail(std::move(outcomes.error()));
  // The list entry tells only that the platform decided; the return's own
  // record tells the reason, or the refund, whose own record tells its
  // payment while the platform has not paid it (and the amount a payment
  // retry must name).
  std::optional<InpostMerchantRefundDetails> payment;
  if (inpost_merchant_payment_to_read(details)) {
    auto reading = read_refund(details.refundId->to_string());
    auto refund = co_await std::move(reading);
    if (!refund) co_return fail(std::move(refund.error()));
    payment = std::move(*refund);
  }
  mapped->details.platformDecision = inpost_merchant_platform_decision(details, payment ? &*payment : nullptr);
  // A declined payment is paid again by a refund through the platform (its
  // payment retry); a paid or paying one takes no new payment.
  if (records::platform_payment_declined(mapped->details.platformDecision))
    mapped->details.capabilities.refundViaApi = true;
  co_return RefreshedReturn{std::move(mapped->external_id), std::move(mapped->details), std::move(*outcomes)};
}

}  // namespace vestrano::orchestrators::returns

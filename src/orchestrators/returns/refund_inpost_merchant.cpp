#include "orchestrators/returns/refund_inpost_merchant.hpp"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/unicode_text.hpp"
#include "db/repository/returns/returns_operations.hpp"
#include "platforms/common/error_body_head.hpp"
#include "platforms/common/platform_errors.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"

namespace vestrano::orchestrators::returns {

namespace im = inpost_merchant;
using records::ReturnOperationState;

namespace {


// A major-unit amount in minor units, halves away from zero; none when it is
// negative, not finite or too large for 64 bits.
std::optional<std::int64_t> minor_units(double amount) {
  if (!std::isfinite(amount) || amount < 0 || amount >= 9223372036854775808.0 / 100) return std::nullopt;
  return static_cast<std::int64_t>(std::llround(amount * 100));
}

AppError merchant_failure(const im::InpostMerchantClientError& error) { return im::inpost_merchant_error_message(error); }

}  // namespace

std::optional<std::string> inpost_merchant_accept_refusal(const im::InpostMerchantClientError& error) {
  using K = im::InpostMerchantClientError::Kind;
  // A time-out or a "slow down" took nothing either, but says nothing final.
  if (error.kind != K::Operation || error.status < 400 || error.status > 499 || error.status == 408 ||
      error.status == 429)
    return std::nullopt;
  std::string reason;
  // Read as every error body is for its message: whole up to the read
  // limit, from its head past it.
  const auto body = error.body.size() + error.body_dropped > platforms::kErrorBodyReadLimit
                        ? platforms::read_error_body_head(error.body).value
                        : json::parse_value_text(error.body);
  if (body.is_object() && body.contains("errorMessage") && body["errorMessage"].is_string())
    reason = body["errorMessage"].get<std::string>();
  return refused_refund_code(reason);
}

Result<im::InpostMerchantMoney> check_inpost_merchant_refund_amount(const records::RefundSettlement& settlement) {
  if (settlement.method != records::RefundMethod::Api) return fail(AppError::fixed("Refund wymaga metody API"));
  const std::string& currency = settlement.amount.currency;
  if (settlement.amount.amountMinor <= 0 || settlement.delivery.amountMinor < 0 ||
      settlement.delivery.currency != currency)
    return fail(AppError::fixed("Niepoprawna kwota refundu"));
  std::int64_t sum = settlement.delivery.amountMinor;
  for (const auto& line : settlement.lines) {
    if (line.amount.amountMinor < 0 || line.amount.currency != currency)
      return fail(AppError::fixed("Niepoprawna pozycja refundu"));
    if (__builtin_add_overflow(sum, line.amount.amountMinor, &sum))
      return fail(AppError::fixed("Kwota refundu poza zakresem"));
  }
  if (sum != settlement.amount.amountMinor) return fail(AppError::fixed("Niespójna suma refundu"));
  return im::InpostMerchantMoney{static_cast<double>(settlement.amount.amountMinor) / 100.0, currency};
}

bool inpost_merchant_refund_exceeds_remaining(const im::InpostMerchantReturnDetails& details,
                                              const records::RefundSettlement& settlement) {
  std::optional<std::pair<double, std::string>> available;
  if (details.remainingRefundAmount)
    available = {details.remainingRefundAmount->amount, details.remainingRefundAmount->currency};
  else if (details.order && details.order->totalOrderValue)
    available = {details.order->totalOrderValue->amount, details.order->totalOrderValue->currency};
  if (!available) return false;
  if (available->second != settlement.amount.currency) return true;
  // Nothing is left of a negative amount: no refund fits in it.
  if (!(available->first >= 0)) return true;
  auto minor = minor_units(available->first);
  if (!minor) return false;  // beyond any refund
  return *minor < settlement.amount.amountMinor;
}

bool inpost_merchant_refund_matches(const im::InpostMerchantRefundDetails& refund, const std::string& order_id,
                                    const records::RefundSettlement& settlement) {
  if (refund.order && refund.order->orderId != order_id) return false;
  if (!refund.refundAmount || refund.refundAmount->currency != settlement.amount.currency) return false;
  auto minor = minor_units(refund.refundAmount->amount);
  return minor && *minor == settlement.amount.amountMinor;
}

std::optional<std::string> inpost_merchant_refund_amount_differs(const im::InpostMerchantRefundDetails& refund,
                                                                 const Money& asked) {
  if (!refund.refundAmount) return std::string(err::inpost_merchant_refund_amount_differs);
  const auto paid = minor_units(refund.refundAmount->amount);
  if (paid && refund.refundAmount->currency == asked.currency && *paid == asked.amountMinor) return std::nullopt;
  return refund_amount_differs_code(err::inpost_merchant_refund_amount_differs, paid, refund.refundAmount->currency);
}

std::optional<std::string> inpost_merchant_amount_needed(const im::InpostMerchantRefundDetails& refund,
                                                         const std::string& order_id) {
  if (refund.refundPaymentStatus != im::InpostMerchantRefundPaymentStatus::Declined) return std::nullopt;
  if (refund.order && refund.order->orderId != order_id) return std::nullopt;
  if (!refund.refundAmount) return std::nullopt;
  auto minor = minor_units(refund.refundAmount->amount);
  if (!minor || *minor <= 0) return std::nullopt;
  return err::format_code_with_detail(err::return_refund_amount_needed,
                                      {{"amountMinor", *minor}, {"currency", refund.refundAmount->currency}});
}

std::optional<std::string> inpost_merchant_declined_refund_code(
    bool declined, const std::optional<im::InpostMerchantPaymentDeclinedReason>& reason) {
  if (!declined) return std::nullopt;
  if (!reason) return std::string(err::return_refund_failed);
  switch (*reason) {
    case im::InpostMerchantPaymentDeclinedReason::MerchantInsufficientBalance:
      return std::string(err::return_refund_declined_balance);
    case im::InpostMerchantPaymentDeclinedReason::TotalOrderRefundsAmountExceeded:
      return std::string(err::return_refund_declined_exceeded);
  }
  return std::string(err::return_refund_failed);
}

Task<Result<RefundOutcome>> refund_inpost_merchant_return(const ReturnsActionJob& job,
                                                         const RefundPlatformRequest& request) {
  if (platforms::trim_unicode(request.operation_external_id).empty())
    co_return fail(before_platform_change(AppError::fixed("Brak identyfikatora operacji refundu")));
  if (platforms::trim_unicode(request.return_external_id).empty())
    co_return fail(before_platform_change(AppError::fixed("Brak identyfikatora zwrotu InPost Merchant")));
  auto amount = check_inpost_merchant_refund_amount(request.settlement);
  if (!amount) co_return fail(before_platform_change(std::move(amount.error())));
  if (!job.clients.inpost_merchant) co_return fail(before_platform_change(err::code_error(err::not_available)));
  auto resolve = job.clients.inpost_merchant(request.account_id);
  auto context = co_await std::move(resolve);
  if (!context) co_return fail(before_platform_change(std::move(context.error())));
  const auto& client = context->client;
  const std::string& organization = context->organization_id;
  const std::string& return_id = request.return_external_id;

  auto fetched = co_await im::fetch_inpost_merchant_return(client, organization, return_id, kInpostMerchantLanguage);
  if (!fetched) co_return fail(before_platform_change(merchant_failure(fetched.error())));
  if (fetched->id.to_string() != return_id)
    co_return fail(before_platform_change(AppError::fixed("InPost Merchant: inny zwrot w odpowiedzi")));

  bool accepted_now = false;
  std::optional<platforms::Uuid> refund_id;
  im::InpostMerchantReturnDetails details = std::move(*fetched);
  switch (details.status) {
    case im::InpostMerchantReturnStatus::Rejected:
      co_return fail(err::code_error(err::not_available));
    case im::InpostMerchantReturnStatus::Accepted:
      refund_id = details.refundId;
      break;
    case im::InpostMerchantReturnStatus::New: {
      if (inpost_merchant_refund_exceeds_remaining(details, request.settlement))
        co_return RefundOutcome{ReturnOperationState::Failed, std::nullopt};
      auto accepted = co_await im::accept_inpost_merchant_return(client, organization, return_id, *amount);
      job.step("requested");
      if (!accepted) {
        // A refusal of the first sending took nothing: the refund failed,
        // with the platform's reason when it gives one (a return decided
        // meanwhile answers 409 "Zwrot rozpatrzony"). A replay's refusal may
        // follow a first accept that landed after this one read the return
        // (the 409 is then that accept's), so it stays unknown like every
        // other failure, settled by asking the platform.
        if (!request.replay)
          if (auto refusal = inpost_merchant_accept_refusal(accepted.error()))
            co_return RefundOutcome{ReturnOperationState::Failed, std::move(*refusal)};
        co_return fail(merchant_failure(accepted.error()));
      }
      accepted_now = true;
      auto again = co_await im::fetch_inpost_merchant_return(client, organization, return_id, kInpostMerchantLanguage);
      if (!again) co_return fail(merchant_failure(again.error()));
      if (again->id.to_string() != return_id)
        co_return fail(AppError::fixed("InPost Merchant: inny zwrot w odpowiedzi"));
      if (again->status != im::InpostMerchantReturnStatus::Accepted)
        co_return fail(AppError::fixed("InPost Merchant: zwrot nie został zaakceptowany"));
      refund_id = again->refundId ? again->refundId : accepted->refundId;
      details = std::move(*again);
      break;
    }
  }
  // Up to the accept nothing that pays was sent by this command; a return
  // accepted before keeps its refund, and only its retry below changes it.
  auto failed = [accepted_now](AppError error) {
    return accepted_now ? std::move(error) : before_platform_change(std::move(error));
  };
  if (!refund_id) co_return fail(failed(AppError::fixed("InPost Merchant: zaakceptowany zwrot bez refundId")));
  const std::string refund_text = refund_id->to_string();
  auto refund = co_await im::fetch_inpost_merchant_refund(client, organization, refund_text);
  if (!refund) co_return fail(failed(merchant_failure(refund.error())));
  if (refund->id.to_string() != refund_text)
    co_return fail(failed(AppError::fixed("InPost Merchant: inny refund w odpowiedzi")));
  std::optional<std::string> differs;
  if (!inpost_merchant_refund_matches(*refund, details.orderId, request.settlement)) {
    // The platform pays a declined payment again only as it accepted it:
    // nothing is sent, and the refusal names the amount it pays.
    if (!accepted_now)
      if (auto needed = inpost_merchant_amount_needed(*refund, details.orderId))
        co_return RefundOutcome{ReturnOperationState::Failed, std::move(*needed)};
    // A return accepted before this refund was asked for keeps a refund
    // this command did not make: it refunds nothing of this request. A
    // replay's return may have been accepted by the first sending it
    // repeats, whose refund is this request's as one accepted now is.
    if (!accepted_now && !request.replay) co_return RefundOutcome{ReturnOperationState::Failed, std::nullopt};
    // The refund the accepted return names is of another order: what the
    // accept made is not known, and is never read as nothing paid.
    if (refund->order && refund->order->orderId != details.orderId)
      co_return fail(failed(AppError::fixed("InPost Merchant: refund innego zamówienia")));
    // Another amount: the refund exists at InPost Merchant all the same and
    // is paid as it was made. Its id is kept and its payment followed, and
    // the seller is told to check it there; nothing is sent again for it.
    differs = inpost_merchant_refund_amount_differs(*refund, request.settlement.amount);
    const auto& asked = request.settlement.amount;
    print_returns_line("refund", fmt::format("zwrot {}: InPost Merchant podał refund {} na inną kwotę niż zlecona {}: {}",
                                             return_id, refund_text,
                                             refund_amount_text(asked.amountMinor, asked.currency),
                                             differs.value_or("")));
  }

  auto record = [db = request.db, account = request.account_id, return_id, operation = request.operation_external_id,
                 refund_text]() -> Status {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return db::returns::record_allegro_refund_id(**conn, account, return_id, operation, refund_text);
  };
  if (auto recorded = co_await run_blocking(job.runtime->blocking(), std::move(record)); !recorded)
    co_return fail(failed(std::move(recorded.error())));

  const auto status = refund->refundPaymentStatus;
  if (status == im::InpostMerchantRefundPaymentStatus::Refunded)
    co_return RefundOutcome{ReturnOperationState::Done, std::move(differs)};
  if (status == im::InpostMerchantRefundPaymentStatus::Declined) {
    // A declined payment of a refund of another amount is never paid again
    // here: the platform pays again only its own amount, which the seller
    // asks for once told.
    if (accepted_now || differs)
      co_return RefundOutcome{ReturnOperationState::Failed,
                              inpost_merchant_declined_refund_code(true, refund->paymentDeclinedReason)};
    auto retried = co_await im::retry_inpost_merchant_refund_payment(client, organization, refund_text);
    job.step("requested");
    if (!retried) co_return fail(merchant_failure(retried.error()));
  }
  co_return RefundOutcome{ReturnOperationState::Pending, std::move(differs)};
}

}  // namespace vestrano::orchestrators::returns

/*
 * Pays a customer return back through Allegro's refund API. refund_allegro_return reads the return
 * and its order, and build_allegro_refund_request checks the settlement against both and builds
 * the body. Failures before the POST are marked with before_platform_change or carry the
 * not_available code; later ones are unmarked, because money may have moved. The command id is
 * derived from the account and the operation, so a repeat names the same command. Once Allegro
 * answers for the right payment and order, the refund's id is stored before its status is turned
 * into an outcome.
 */
#include "orchestrators/returns/refund_allegro.hpp"

#include <fmt/format.h>
#include <openssl/sha.h>

#include <algorithm>
#include <optional>
#include <set>

#include "core/decimal.hpp"
#include "core/error_codes.hpp"
#include "core/unicode_text.hpp"
#include "db/repository/returns/returns_operations.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/common/error_body_head.hpp"

namespace vestrano::orchestrators::returns {

namespace pf = platforms;

namespace {

std::unexpected<AppError> fixed(std::string_view text) { return fail(AppError::fixed(text)); }

pf::PlatformMoney amount_object(std::int64_t minor, const std::string& currency) {
  return pf::PlatformMoney{allegro_amount_text(minor), currency};
}

// The pointer leads into the order's own lineItems, so it holds only while that order lives
// unchanged.
const pf::AllegroCheckoutFormLineItem* find_line_item(const pf::AllegroCheckoutForm& order, const pf::Uuid& id) {
  for (const auto& item : order.lineItems)
    if (item.id == id) return &item;
  return nullptr;
}

// Matching goes by offer, not by line item: if two lines of the order share an offer, one returned
// item of that offer admits both.
bool offer_returned(const pf::AllegroCustomerReturn& customer_return, const std::string& offer_id) {
  if (!customer_return.items) return false;
  return std::any_of(customer_return.items->begin(), customer_return.items->end(),
                     [&](const pf::AllegroCustomerReturnItem& item) { return item.offerId && *item.offerId == offer_id; });
}

// On overflow it returns false, and sum then holds the wrapped value, so the caller must stop
// instead of using it.
bool add_checked(std::int64_t& sum, std::int64_t amount) { return !__builtin_add_overflow(sum, amount, &sum); }

// The failure code of a refund Allegro refused outright (400 or 422: the
// request does not hold, more than is left to refund, a payment past its
// refund window), with its first message as the reason. None for any other
// failure, whose outcome is not known.
std::optional<std::string> allegro_refund_refusal(const pf::AllegroApiError& error) {
  const auto* http = error.http();
  // http is null when the failure was not an HTTP answer, such as a lost connection; that and
  // every status other than 400 and 422 leave the outcome unknown.
  if (!http || (http->status != 400 && http->status != 422)) return std::nullopt;
  const auto body = http->head.empty() ? http->body : pf::read_error_body_head(http->head).value;
  std::string reason;
  if (body.is_object() && body.contains("errors") && body["errors"].is_array())
    for (const auto& e : body["errors"]) {
      if (!e.is_object()) continue;
      // Within one error userMessage comes before message, and a blank text counts as absent. With
      // errors [{"message":" "},{"userMessage":"Too late"}] the reason is "Too late".
      for (const char* key : {"userMessage", "message"})
        if (reason.empty() && e.contains(key) && e[key].is_string()) reason = pf::trim_unicode(e[key].get<std::string>());
      if (!reason.empty()) break;
    }
  // A refusal without a readable reason is still a refusal: the code is built with an empty
  // reason.
  return refused_refund_code(reason);
}

}  // namespace

// The same account and operation give the same id, which is what lets Allegro see a repeat as one
// command. Account 5 and operation "op-1" hash the text "vestrano:allegro:refund:5:op-1". Changing
// this text or the hashing would give a repeat of an earlier refund a new id, and it could be paid
// twice.
std::string allegro_refund_command_id(std::int64_t account_id, std::string_view operation_external_id) {
  const std::string text = fmt::format("vestrano:allegro:refund:{}:{}", account_id, operation_external_id);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  pf::Uuid id;
  // Only the first 16 of the digest's 32 bytes fit the UUID.
  std::copy_n(digest, id.bytes.size(), id.bytes.begin());
  // Keeps the low four bits and sets the high four: 0x3c becomes 0x8c.
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x80);  // version 8
  // Keeps the low six bits and sets the top two to 10: 0xf7 becomes 0xb7.
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  return id.to_string();
}

// Integer arithmetic keeps the amount exact: 1234 gives "12.34" and 5 gives "0.05". It expects an
// amount that is not negative, which the request builder checks before using it.
std::string allegro_amount_text(std::int64_t minor) { return fmt::format("{}.{:02}", minor / 100, minor % 100); }

std::optional<std::string> allegro_refund_amount_differs(const pf::AllegroOperationValue& total,
                                                         const Money& asked) {
  // A total that does not parse counts as different, and the code is then built without a paid
  // amount.
  const auto paid = parse_amount_minor(total.amount, AmountSign::Refused);
  if (paid && total.currency == asked.currency && *paid == asked.amountMinor) return std::nullopt;
  return refund_amount_differs_code(err::allegro_refund_amount_differs, paid, total.currency);
}

Result<pf::AllegroInitializeRefund> build_allegro_refund_request(std::int64_t account_id,
                                                                 std::string_view operation_external_id,
                                                                 const records::RefundSettlement& settlement,
                                                                 const pf::AllegroCustomerReturn& customer_return,
                                                                 const pf::AllegroCheckoutForm& order) {
  if (pf::trim_unicode(operation_external_id).empty()) return fixed("Brak identyfikatora operacji refundu");
  if (settlement.method != records::RefundMethod::Api) return fixed("Refund wymaga metody API");
  if (!order.payment) return fixed("Allegro: brak płatności zamówienia");
  // Only online payments can be refunded here. The caller recognises this code and passes it on
  // without the mark.
  if (order.payment->type != pf::AllegroCheckoutFormPaymentType::Online) return fail(err::code_error(err::not_available));
  const std::string& currency = settlement.amount.currency;
  // The total must be above zero, while delivery may be zero; both must share one currency, which
  // every line is compared with later.
  if (settlement.amount.amountMinor <= 0 || settlement.delivery.amountMinor < 0 ||
      settlement.delivery.currency != currency)
    return fixed("Niepoprawna kwota refundu");

  // Delivery opens the sum and the lines are added to it: delivery 999 with lines of 5000 and 2500
  // makes 8499, which must be the settlement's total.
  std::int64_t sum = settlement.delivery.amountMinor;
  std::vector<pf::AllegroRefundLineItem> line_items;
  const bool no_returned_items = !customer_return.items || customer_return.items->empty();
  // No request can come out of this branch; it only picks the error that fits the first line. A
  // settlement without lines passes by, so a refund of delivery alone stays possible.
  if (no_returned_items && !settlement.lines.empty()) {
    // A return without items takes no refund line: only the first is examined.
    const auto& line = settlement.lines.front();
    auto id = pf::Uuid::parse_any(line.itemId);
    if (!id) return fail(err::code_error(err::return_refund_item_id_invalid));
    if (line.amount.amountMinor < 0 || line.amount.currency != currency) return fixed("Niepoprawna pozycja refundu");
    if (find_line_item(order, *id)) return fixed("Pozycja refundu nie należy do zwrotu Allegro");
    return fixed("Pozycja refundu nie należy do zamówienia Allegro");
  }
  std::vector<pf::Uuid> seen;
  for (const auto& line : settlement.lines) {
    auto id = pf::Uuid::parse_any(line.itemId);
    if (!id) return fail(err::code_error(err::return_refund_item_id_invalid));
    // Duplicates are found on the parsed id, so two spellings of one UUID count as the same line.
    if (std::find(seen.begin(), seen.end(), *id) != seen.end() || line.amount.amountMinor < 0 ||
        line.amount.currency != currency)
      return fixed("Niepoprawna pozycja refundu");
    seen.push_back(*id);
    const auto* item = find_line_item(order, *id);
    if (!item) return fixed("Pozycja refundu nie należy do zamówienia Allegro");
    if (!offer_returned(customer_return, item->offer.id)) return fixed("Pozycja refundu nie należy do zwrotu Allegro");
    if (item->price.currency != currency) return fixed("Inna waluta pozycji zamówienia");
    if (!add_checked(sum, line.amount.amountMinor)) return fixed("Kwota refundu poza zakresem");
    // A zero line goes through the same checks as the others but is not sent, since it adds
    // nothing to the sum.
    if (line.amount.amountMinor != 0) {
      pf::AllegroRefundLineItem refund_line;
      refund_line.id = *id;
      refund_line.type = pf::AllegroRefundLineItemType::Amount;
      refund_line.value = amount_object(line.amount.amountMinor, currency);
      line_items.push_back(std::move(refund_line));
    }
  }
  // The parts must match the total exactly, to the minor unit; otherwise Allegro would be asked
  // for another amount than the seller approved.
  if (sum != settlement.amount.amountMinor) return fixed("Niespójna suma refundu");

  pf::AllegroInitializeRefund body;
  body.payment.id = order.payment->id;
  body.order.id = order.id;
  body.commandId = allegro_refund_command_id(account_id, operation_external_id);
  body.reason = pf::AllegroInitializeRefundReason::Refund;
  // Left unset when no line carries money, as in a refund of delivery alone.
  if (!line_items.empty()) body.lineItems = std::move(line_items);
  if (settlement.delivery.amountMinor >= 1)
    body.delivery = pf::AllegroRefundValue{amount_object(settlement.delivery.amountMinor, currency)};
  // A blank note is left out instead of being sent as an empty comment.
  if (auto note = pf::trim_unicode(settlement.note); !note.empty()) body.sellerComment = std::move(note);
  return body;
}

Task<Result<RefundOutcome>> refund_allegro_return(const ReturnsActionJob& job, const RefundPlatformRequest& request) {
  using State = records::ReturnOperationState;
  if (!job.clients.allegro) co_return fail(before_platform_change(err::code_error(err::not_available)));
  auto client = job.clients.allegro(request.account_id);
  if (!client) co_return fail(before_platform_change(std::move(client.error())));

  // The return and its order, read and checked before anything that pays.
  auto customer_return = co_await pf::get_allegro_customer_return(*client, request.return_external_id);
  if (!customer_return)
    co_return fail(before_platform_change(pf::allegro_error_into_failure(customer_return.error())));
  // The answer must be the return asked for, because the order and the payment to refund are taken
  // from it.
  if (customer_return->id.value_or(std::string()) != request.return_external_id)
    co_return fail(before_platform_change(AppError::fixed("Allegro: inny zwrot w odpowiedzi")));
  if (customer_return->isFulfillment.value_or(false)) co_return fail(err::code_error(err::not_available));
  if (!customer_return->orderId)
    co_return fail(before_platform_change(AppError::fixed("Allegro: zwrot bez numeru zamówienia")));
  const std::string order_id = *customer_return->orderId;
  auto order = co_await pf::get_allegro_checkout_form(*client, order_id);
  if (!order) {
    // An order Allegro no longer has gets its own code, so that it can be told apart from a failed
    // read.
    if (order.error().is_http_status(404))
      co_return fail(before_platform_change(err::code_error(err::return_order_unavailable)));
    co_return fail(before_platform_change(pf::allegro_error_into_failure(order.error())));
  }
  if (order->id.to_string() != order_id)
    co_return fail(before_platform_change(AppError::fixed("Allegro: inne zamówienie w odpowiedzi")));
  auto body = build_allegro_refund_request(request.account_id, request.operation_external_id, request.settlement,
                                           *customer_return, *order);
  if (!body) {
    // Passed on unmarked, like the fulfillment case above; every other error of the builder is
    // marked, since nothing was sent.
    if (body.error().is_message() && body.error().text() == err::not_available) co_return fail(std::move(body.error()));
    co_return fail(before_platform_change(std::move(body.error())));
  }

  // The refund. From here on Allegro may have paid it.
  auto refund = co_await pf::post_allegro_refund(*client, *body);
  // Reported whether the POST succeeded or not, before the answer is examined.
  job.step("requested");
  if (!refund) {
    // Allegro pays one command once, and a command it refused outright made
    // no refund: the first sending's refusal fails the refund, with
    // Allegro's reason. A replay's refusal may follow a first sending that
    // paid, so it stays unknown like every other failure, settled by
    // reading Allegro.
    if (!request.replay)
      if (auto refusal = allegro_refund_refusal(refund.error()))
        co_return RefundOutcome{State::Failed, std::move(*refusal)};
    // Unmarked on purpose: the caller must treat this refund as possibly paid.
    co_return fail(pf::allegro_error_into_failure(refund.error()));
  }
  // A missing payment or order id counts as a mismatch, so an answer that does not name both is
  // not accepted as this refund.
  const bool same_payment = refund->payment.id && *refund->payment.id == *body->payment.id;
  const bool same_order = refund->order && refund->order->id && *refund->order->id == *body->order.id;
  if (!same_payment || !same_order)
    co_return fail(AppError::fixed("Allegro: refund dotyczy innego zamówienia lub płatności"));

  // The refund of this order's payment exists at Allegro from here, whatever
  // its total: its id is kept, so that every later look asks Allegro about it
  // and no repeat waits for an id nobody has.
  auto record = [db = request.db, account = request.account_id, return_id = request.return_external_id,
                 operation = request.operation_external_id, refund_id = refund->id.to_string()]() -> Status {
    // Runs on the blocking pool with its own connection and copied values, so it does not depend
    // on the request reference.
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return db::returns::record_allegro_refund_id(**conn, account, return_id, operation, refund_id);
  };
  // The refund already exists when this write fails, so the error carries no mark and no outcome
  // is returned.
  if (auto recorded = co_await run_blocking(job.runtime->blocking(), std::move(record)); !recorded)
    co_return fail(std::move(recorded.error()));

  RefundOutcome outcome;
  // Only Success, Canceled and ValidateFailed are final here; any other status stays pending.
  switch (refund->status) {
    case pf::AllegroRefundDetailsStatus::Success: outcome.state = State::Done; break;
    case pf::AllegroRefundDetailsStatus::Canceled:
    case pf::AllegroRefundDetailsStatus::ValidateFailed: outcome.state = State::Failed; break;
    default: outcome.state = State::Pending; break;
  }
  // A refund of another total than asked for, paid or on its way: it stays
  // as Allegro made it, and the seller is told to check it there. A repeat
  // would only bring back this refund (the same command id).
  if (outcome.state != State::Failed)
    if (auto differs = allegro_refund_amount_differs(refund->totalValue, request.settlement.amount)) {
      print_returns_line("refund", fmt::format("zwrot {}: Allegro podało refund {} na {} {}, zlecono {} {}",
                                               request.return_external_id, refund->id.to_string(),
                                               refund->totalValue.amount, refund->totalValue.currency,
                                               allegro_amount_text(request.settlement.amount.amountMinor),
                                               request.settlement.amount.currency));
      // Only the code is added, the state stays. With 84.99 asked and 80.00 made, a successful
      // refund is still Done but carries the code for a differing amount.
      outcome.code = std::move(*differs);
    }
  co_return outcome;
}

}  // namespace vestrano::orchestrators::returns

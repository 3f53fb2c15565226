/*
 * Stores the receipt of a return and, when the marketplace has to take a rejection, carries that
 * rejection through to a finished operation. receive_return holds the operation lock, commits the
 * receipt with its pending operation, and then calls the Allegro or InPost Merchant step. Each
 * step reads the return before it sends anything and checks afterwards that the platform shows the
 * rejection asked for. The steps report through their error: a before_platform_change mark says
 * that nothing was sent. receive_return turns that mark, the not_available code and the replay
 * flag into the state it writes back.
 */
#include "orchestrators/returns/receive_return.hpp"

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/platform_names.hpp"
#include "core/unicode_text.hpp"
#include "db/repository/returns/returns_common.hpp"
#include "db/repository/returns/returns_operations.hpp"
#include "db/repository/returns/returns_receive.hpp"
#include "orchestrators/returns/operation_lock.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"

namespace vestrano::orchestrators::returns {

namespace repo = db::returns;
namespace pf = platforms;
namespace im = inpost_merchant;
using records::ReturnOperationState;

namespace {


// Stored as the error of an operation left pending, when the platform may or may not have taken
// the rejection.
constexpr std::string_view kUncertain = "platform_operation_uncertain";

// Compares the code itself, because the steps return not_available without the
// before_platform_change mark.
bool is_not_available(const AppError& error) { return error.is_message() && error.text() == err::not_available; }

}  // namespace

// --- Allegro ---------------------------------------------------------------------

Result<std::optional<AllegroRejectionRequest>> allegro_rejection_from_decision(const records::ReturnDecision& decision) {
  const auto* reject = std::get_if<records::ReturnDecisionReject>(&decision);
  // A decision that is not a rejection is a success holding an empty optional, so callers have to
  // test both the Result and the optional inside it.
  if (!reject) return std::optional<AllegroRejectionRequest>{};
  // Only a missing code gets the default; a code that is present but blank is trimmed to an empty
  // text and goes to the enum reader like that.
  const std::string code_text = pf::trim_unicode(reject->code.value_or("REFUND_REJECTED"));
  auto code = json::read<pf::AllegroCustomerReturnRefundRejectionRequestRejectionCode>(nlohmann::json(code_text));
  if (!code) return fail(code.error().to_app_error());
  AllegroRejectionRequest request;
  request.code = *code;
  auto reason = pf::trim_unicode(reject->reason);
  // Only RefundRejected insists on a reason. No code with a reason of two spaces fails here, while
  // another code with the same reason passes and leaves the request's reason unset.
  if (request.code == pf::AllegroCustomerReturnRefundRejectionRequestRejectionCode::RefundRejected && reason.empty())
    return fail(err::code_error(err::return_reject_reason_required));
  if (!reason.empty()) request.reason = std::move(reason);
  return std::optional<AllegroRejectionRequest>{std::move(request)};
}

// Used both on the return read before the POST and on the POST's answer, so "already rejected this
// way" and "rejected now" follow one rule. A return with another id, or without a rejection code,
// confirms nothing.
bool allegro_rejection_confirmed(const pf::AllegroCustomerReturn& customer_return, const std::string& external_id,
                                 const AllegroRejectionRequest& request) {
  if (!customer_return.id || *customer_return.id != external_id) return false;
  if (!customer_return.rejection || !customer_return.rejection->code) return false;
  if (*customer_return.rejection->code != request.code) return false;
  if (!request.reason) return true;
  // Only the platform's text is trimmed here, since the request's reason was trimmed when it was
  // built: " Damaged " from Allegro matches "Damaged".
  return customer_return.rejection->reason && pf::trim_unicode(*customer_return.rejection->reason) == *request.reason;
}

// Up to the rejection's POST nothing that changes the return was sent: those
// failures are marked so (before_platform_change).
Task<Status> reject_allegro_return(const ReturnsActionJob& job, const RejectPlatformRequest& request) {
  auto unsent = [](AppError error) { return fail(before_platform_change(std::move(error))); };
  auto rejection = allegro_rejection_from_decision(request.params.decision);
  if (!rejection) co_return unsent(std::move(rejection.error()));
  if (!*rejection) co_return unsent(AppError::fixed("odrzucenie przez API bez zapisanego zamiaru operacji"));
  // The key is only checked for being present; the body built below does not carry it. A repeat is
  // recognised by the rejection already on the return.
  if (pf::trim_unicode(request.operation_key).empty())
    co_return unsent(AppError::fixed("Brak identyfikatora operacji odrzucenia"));
  if (pf::trim_unicode(request.return_external_id).empty())
    co_return unsent(AppError::fixed("Brak identyfikatora zwrotu Allegro"));
  // Left unmarked, as with fulfillment returns below: receive_return knows this code by its text
  // and, on a first sending, closes the operation with it.
  if (!job.clients.allegro) co_return fail(err::code_error(err::not_available));
  auto client = job.clients.allegro(request.account_id);
  if (!client) co_return unsent(std::move(client.error()));

  auto fetched = co_await pf::get_allegro_customer_return(*client, request.return_external_id);
  if (!fetched) co_return unsent(pf::allegro_error_into_failure(fetched.error()));
  if (fetched->id.value_or(std::string()) != request.return_external_id)
    co_return unsent(AppError::fixed("Allegro: inny zwrot w odpowiedzi"));
  if (fetched->isFulfillment.value_or(false)) co_return fail(err::code_error(err::not_available));
  // This makes a repeat harmless: if the first POST landed but its answer was lost, the next run
  // finds the same rejection here and succeeds without a second POST. A different rejection is a
  // failure, still marked as unsent.
  if (fetched->rejection) {
    if (allegro_rejection_confirmed(*fetched, request.return_external_id, **rejection)) co_return Status{};
    co_return unsent(AppError::fixed("Allegro: zwrot został już odrzucony z inną decyzją"));
  }
  // A missing status becomes an empty text, which matches neither finished status, so the
  // rejection is still tried.
  const auto status = fetched->status.value_or(std::string());
  if (status == "FINISHED" || status == "FINISHED_APT")
    co_return unsent(AppError::fixed("Allegro: zwrot został już zakończony"));

  pf::AllegroCustomerReturnRefundRejectionRequest body;
  body.rejection.code = (*rejection)->code;
  if ((*rejection)->reason) body.rejection.reason = *(*rejection)->reason;
  auto answered = co_await pf::reject_allegro_customer_return_refund(*client, request.return_external_id, body);
  // Reported before the answer is looked at, whether or not the request succeeded. The failures
  // below carry no mark, because the rejection may have taken effect.
  job.step("requested");
  if (!answered) co_return fail(pf::allegro_error_into_failure(answered.error()));
  // An answer without an error is not enough: the returned body must show this return with this
  // code and, if one was given, this reason.
  if (!allegro_rejection_confirmed(*answered, request.return_external_id, **rejection))
    co_return fail(AppError::fixed("Allegro nie potwierdziło żądanego odrzucenia zwrotu"));
  co_return Status{};
}

// --- InPost Merchant ---------------------------------------------------------------

std::optional<std::string> find_reject_reason_label(const std::vector<im::InpostMerchantDictionaryEntry>& reasons,
                                                    const pf::Uuid& id) {
  // The first entry with the id decides. A description of only spaces falls back to the code, and
  // an id that is not in the dictionary gives none, which the caller treats as an unsupported
  // code.
  for (const auto& reason : reasons) {
    if (!(reason.id == id)) continue;
    if (reason.description && !pf::trim_unicode(*reason.description).empty()) return *reason.description;
    return reason.code;
  }
  return std::nullopt;
}

InpostMerchantRejection check_inpost_merchant_rejection(const im::InpostMerchantReturnDetails& details,
                                                        const std::string& label) {
  // New means the platform shows no decision yet, and Accepted contradicts the rejection. Only
  // Rejected is meant to go on to the reason below, so a new status needs its own case.
  switch (details.status) {
    case im::InpostMerchantReturnStatus::New:
      return InpostMerchantRejection::Unconfirmed;
    case im::InpostMerchantReturnStatus::Accepted:
      return InpostMerchantRejection::Differs;
    case im::InpostMerchantReturnStatus::Rejected:
      break;
  }
  if (!details.rejectReason) return InpostMerchantRejection::Confirmed;
  // The details are compared by the reason's text, not its id. A missing or blank text contradicts
  // nothing and counts as confirmed; another text means the return was rejected for a different
  // reason.
  const auto shown = pf::trim_unicode(*details.rejectReason);
  if (shown.empty() || shown == pf::trim_unicode(label)) return InpostMerchantRejection::Confirmed;
  return InpostMerchantRejection::Differs;
}

// Up to the rejection's request (sent only while the return is new) nothing
// that changes the return was sent: those failures are marked so
// (before_platform_change).
Task<Status> reject_inpost_merchant_return(const ReturnsActionJob& job, const RejectPlatformRequest& request) {
  // The lambda holds this flag by reference, so the same failed() call marks errors as unsent
  // until the flag is set and passes them on unmarked afterwards.
  bool requested = false;
  auto failed = [&requested](AppError error) {
    return fail(requested ? std::move(error) : before_platform_change(std::move(error)));
  };
  const auto* reject = std::get_if<records::ReturnDecisionReject>(&request.params.decision);
  std::optional<pf::Uuid> reason_id;
  // The decision's code must be the UUID of a dictionary reason. A missing code, a text that does
  // not parse and a decision that is not a rejection all end in the same error below.
  if (reject && reject->code) reason_id = pf::Uuid::parse(pf::trim_unicode(*reject->code));
  if (!reason_id) co_return failed(err::code_error(err::return_reject_code_unsupported));
  if (pf::trim_unicode(request.operation_key).empty())
    co_return failed(AppError::fixed("Brak identyfikatora operacji odrzucenia"));
  if (pf::trim_unicode(request.return_external_id).empty())
    co_return failed(AppError::fixed("Brak identyfikatora zwrotu InPost Merchant"));
  if (!job.clients.inpost_merchant) co_return fail(err::code_error(err::not_available));
  auto resolve = job.clients.inpost_merchant(request.account_id);
  auto context = co_await std::move(resolve);
  if (!context) co_return failed(std::move(context.error()));
  const auto& client = context->client;
  const std::string& organization = context->organization_id;

  // The dictionary is needed before sending: it proves that the reason exists and supplies the
  // label that the return's details are compared with.
  auto reasons = co_await im::fetch_inpost_merchant_return_reject_reasons(client);
  if (!reasons) co_return failed(im::inpost_merchant_error_message(reasons.error()));
  auto label = find_reject_reason_label(*reasons, *reason_id);
  if (!label) co_return failed(err::code_error(err::return_reject_code_unsupported));

  auto fetched =
      co_await im::fetch_inpost_merchant_return(client, organization, request.return_external_id, kInpostMerchantLanguage);
  if (!fetched) co_return failed(im::inpost_merchant_error_message(fetched.error()));
  // A return that is already decided skips the request and goes straight to the check. A replay
  // whose first sending landed therefore ends as Confirmed.
  if (fetched->status == im::InpostMerchantReturnStatus::New) {
    // Set before the call, not after it: a request that fails on the way may still have arrived,
    // so its error must not be marked as unsent.
    requested = true;
    auto sent = co_await im::reject_inpost_merchant_return(client, organization, request.return_external_id, *reason_id);
    job.step("requested");
    if (!sent) co_return failed(im::inpost_merchant_error_message(sent.error()));
    // The return is read again because the confirmation rests on its details, not on the answer to
    // the request. If this read fails, the outcome is unknown and the error stays unmarked.
    fetched =
        co_await im::fetch_inpost_merchant_return(client, organization, request.return_external_id, kInpostMerchantLanguage);
    if (!fetched) co_return failed(im::inpost_merchant_error_message(fetched.error()));
  }
  if (fetched->id.to_string() != request.return_external_id)
    co_return failed(AppError::fixed("InPost Merchant: inny zwrot w odpowiedzi"));
  switch (check_inpost_merchant_rejection(*fetched, *label)) {
    case InpostMerchantRejection::Confirmed:
      co_return Status{};
    case InpostMerchantRejection::Differs:
      // Without a request of ours this error is marked, and a first sending closes as failed.
      // After a request it is unmarked, and the operation stays pending.
      co_return failed(err::code_error(err::return_reject_decision_differs));
    case InpostMerchantRejection::Unconfirmed:
      break;
  }
  // Reached only when the return still reads as New after the request, so the error is unmarked
  // and the operation stays pending.
  co_return failed(err::code_error(err::return_reject_unconfirmed));
}

// --- The command's work ------------------------------------------------------------

Task<Result<records::ReturnDetails>> receive_return(ReceiveReturnJob job) {
  auto& pool = job.runtime->blocking();
  const db::Db db = job.db;
  const std::int64_t owner = job.owner;

  auto parsed_id = repo::parse_request_id(job.params.returnId);
  if (!parsed_id) co_return fail(err::code_error(err::request_rejected));
  const std::int64_t return_id = *parsed_id;
  // Held across the platform exchange and the final write, so that another operation on the same
  // return that takes this lock cannot run between the pending row and its outcome.
  auto guard = co_await operation_lock(owner, return_id);

  // The receipt, its stock and, for the platform, the pending rejection.
  auto store_receipt = on_pooled_connection(db, [owner, params = job.params](db::Connection& conn) {
    return repo::receive_return_into_stock(conn, owner, params);
  });
  auto received = co_await run_blocking(pool, std::move(store_receipt));
  if (!received) co_return fail(std::move(received.error()));
  // No platform is involved: the receipt is complete, and the details stored with it are the
  // answer.
  if (!received->reject_pending) {
    guard = ReturnOperationGuard{};  // the stock sync runs after the lock is free
    if (received->stock_event_id && job.start_stock_sync) job.start_stock_sync(*received->stock_event_id);
    co_return std::move(received->details);
  }
  auto read_identity = on_pooled_connection(
      db, [owner, return_id](db::Connection& conn) { return repo::load_return_identity(conn, owner, return_id); });
  // A failure here is kept and returned only after the events have been replayed, so the front end
  // hears of the pending rejection even when the identity cannot be read.
  auto identity = co_await run_blocking(pool, std::move(read_identity));
  job.step("recorded");

  // The front end learns of the pending rejection. The row is committed: a
  // failed replay costs the events, never the rejection the seller asked for.
  if (auto replayed = co_await replay_return_operation_events(job, return_id); !replayed)
    print_returns_line("receive", fmt::format("zdarzenia operacji zwrotu {}: {}", return_id,
                                              replayed.error().full_text()));
  if (!received->reject_operation_id)
    co_return fail(AppError::fixed("odrzucenie przez API bez zapisanego zamiaru operacji"));
  const std::int64_t operation_id = *received->reject_operation_id;
  // The same rejection pressed again while its operation is pending: its
  // stored request goes to the platform again under that operation. The
  // first sending may have landed, so a failure of this one before its own
  // request proves nothing and leaves the operation pending.
  const bool replay = received->replayed_request.has_value();
  // A replay sends the stored decision, not the one just submitted, so one operation keeps one
  // code and reason.
  const records::ReceiveReturnParams asked = replay ? *received->replayed_request : job.params;
  if (!identity) co_return fail(std::move(identity.error()));
  if (!identity->external_id) co_return fail(err::code_error(err::not_available));

  RejectPlatformRequest request;
  request.account_id = identity->account_id;
  request.return_external_id = *identity->external_id;
  // Built from the owner and the operation id, so a replay gets the same key: owner 7 and
  // operation 42 give "return-reject:7:42".
  request.operation_key = repo::return_operation_external_id(records::ReturnOperationKind::Reject, owner, operation_id);
  request.params = asked;
  // The starting value is also the answer for a platform with no branch below, which closes a
  // first sending as failed.
  Status sent = fail(err::code_error(err::not_available));
  auto platform = pf::parse_marketplace_platform(identity->platform);
  if (platform && *platform == pf::MarketplacePlatform::Allegro) {
    auto step = reject_allegro_return(job, request);
    sent = co_await std::move(step);
  } else if (platform && *platform == pf::MarketplacePlatform::InpostMerchant) {
    auto step = reject_inpost_merchant_return(job, request);
    sent = co_await std::move(step);
  }
  job.step("answered");

  ReturnOperationState state = ReturnOperationState::Done;
  std::optional<std::string> error;
  if (!sent) {
    print_returns_line("receive", fmt::format("odrzucenie zwrotu {}: {}", return_id, sent.error().full_text()));
    // Read now because the mark is taken off further down. On a first sending a marked error
    // closes the operation; on a replay the same error leaves it pending.
    const bool not_sent = is_before_platform_change(sent.error());
    if (!replay && is_not_available(sent.error())) {
      state = ReturnOperationState::Failed;
      error = std::string(err::not_available);
    } else if (!replay && not_sent) {
      // Nothing that rejects was sent: the operation is closed, and the
      // seller may reject again.
      state = ReturnOperationState::Failed;
      error = platform_failure_text(sent.error());
    } else {
      // The rejection may have reached the platform: reading the platform
      // settles it (the returns sync, or the same rejection pressed again).
      state = ReturnOperationState::Pending;
      error = std::string(kUncertain);
    }
    // The mark serves only the choice above, so it is removed before the error goes to the caller.
    if (not_sent) sent = fail(without_before_change(sent.error()));
  }
  auto finish_step = on_pooled_connection(db, [owner, return_id, operation_id, params = asked, state,
                                                error](db::Connection& conn) {
    // Writes the request that was really sent, with the state and error chosen above. This happens
    // for failures too, so the stored operation is settled before the caller sees the error.
    return repo::finish_reject_operation(conn, owner, return_id, operation_id, params, state, error);
  });
  auto finish = run_blocking(pool, std::move(finish_step));
  auto finished = co_await std::move(finish);
  if (!finished) co_return fail(std::move(finished.error()));
  // Unlike the replay before the sending, a failure here ends the command: nothing is left to send
  // that it could hold up.
  if (auto replayed = co_await replay_return_operation_events(job, return_id); !replayed)
    co_return fail(std::move(replayed.error()));
  // The platform's failure comes last, once the operation is written and its events are replayed.
  if (!sent) co_return fail(std::move(sent.error()));
  co_return std::move(*finished);
}

}  // namespace vestrano::orchestrators::returns

#include "orchestrators/returns/refund_return.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/error_codes.hpp"
#include "core/platform_names.hpp"
#include "core/unicode_text.hpp"
#include "db/repository/returns/returns_common.hpp"
#include "db/repository/returns/returns_operations.hpp"
#include "db/repository/returns/returns_recovery.hpp"
#include "orchestrators/returns/operation_lock.hpp"
#include "orchestrators/returns/refund_allegro.hpp"
#include "orchestrators/returns/refund_inpost_merchant.hpp"

namespace vestrano::orchestrators::returns {

namespace repo = db::returns;
using records::ReturnOperationState;

namespace {

bool every_amount_zero(const records::RefundReturnParams& params) {
  return params.delivery.amountMinor == 0 &&
         std::all_of(params.lines.begin(), params.lines.end(),
                     [](const records::RefundLine& line) { return line.amount.amountMinor == 0; });
}

// The checks made before anything is written: an InPost Merchant refund goes
// through the platform only, and an API refund needs a platform that pays
// refunds and the return's platform id.
Status check_refund_platform(const repo::ReturnIdentity& identity, const records::RefundReturnParams& params) {
  auto platform = platforms::parse_marketplace_platform(identity.platform);
  if (platform && *platform == platforms::MarketplacePlatform::InpostMerchant) {
    if (params.method == records::RefundMethod::Manual) return fail(err::code_error(err::return_refund_platform_only));
    if (!params.lines.empty() && every_amount_zero(params))
      return fail(err::code_error(err::return_refund_platform_only));
  }
  if (params.method == records::RefundMethod::Api && !every_amount_zero(params)) {
    using platforms::MarketplacePlatform;
    if (!platform) return fail(err::code_error(err::not_available));
    if (*platform != MarketplacePlatform::Allegro && *platform != MarketplacePlatform::Erli &&
        *platform != MarketplacePlatform::InpostMerchant)
      return fail(err::code_error(err::not_available));
    if (!identity.external_id) return fail(err::code_error(err::not_available));
  }
  return {};
}

// The answer to a failure known to come before the paying request: its own
// code when it is one, else the generic refund failure.
AppError refused_before_change(const std::string& text) {
  if (err::looks_like_code(text)) return err::code_error(text);
  return err::code_error(err::return_refund_failed);
}

}  // namespace

std::string refused_refund_code(std::string_view text) {
  const std::string reason = platforms::trim_unicode(text);
  if (reason.empty()) return std::string(err::return_refund_failed);
  // Control characters become spaces, and the text is cut to whole
  // characters, so that the stored error (500 characters at most) keeps its
  // JSON whole.
  std::string kept;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < reason.size() && characters < kRefundRefusalReasonMaxChars; ++characters) {
    const auto lead = static_cast<unsigned char>(reason[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead < 0x20 || lead == 0x7F) kept += ' ';
    else kept.append(reason, i, length);
    i += length;
  }
  return err::format_code_with_detail(err::return_refund_failed, {{"reason", platforms::trim_unicode(kept)}});
}

std::string refund_amount_text(std::int64_t minor, std::string_view currency) {
  return fmt::format("{}.{:02} {}", minor / 100, minor % 100, currency);
}

std::string refund_amount_differs_code(std::string_view code, std::optional<std::int64_t> paid_minor,
                                       std::string_view currency) {
  const bool currency_code = currency.size() == 3 && std::all_of(currency.begin(), currency.end(),
                                                                  [](char c) { return c >= 'A' && c <= 'Z'; });
  if (!paid_minor || *paid_minor < 0 || !currency_code) return std::string(code);
  return err::format_code_with_detail(code, {{"amount", refund_amount_text(*paid_minor, currency)}});
}

Task<Result<RefundOutcome>> refund_return_on_platform(const ReturnsActionJob& job,
                                                      const RefundPlatformRequest& request) {
  switch (request.platform) {
    case platforms::MarketplacePlatform::Allegro:
    {
      auto step = refund_allegro_return(job, request);
      co_return co_await std::move(step);
    }
    case platforms::MarketplacePlatform::InpostMerchant:
    {
      auto step = refund_inpost_merchant_return(job, request);
      co_return co_await std::move(step);
    }
    default:
      co_return fail(err::code_error(err::not_available));
  }
}

Task<Result<records::ReturnDetails>> refund_return(RefundReturnJob job) {
  auto& pool = job.runtime->blocking();
  const db::Db db = job.db;
  const std::int64_t owner = job.owner;

  // The return id, then the return's lock, held until the answer.
  auto parsed_id = repo::parse_request_id(job.params.returnId);
  if (!parsed_id) co_return fail(err::code_error(err::request_rejected));
  const std::int64_t return_id = *parsed_id;
  auto guard = co_await operation_lock(owner, return_id);

  // The identity, and the checks made before anything is written.
  auto read_identity = on_pooled_connection(
      db, [owner, return_id](db::Connection& conn) { return repo::load_return_identity(conn, owner, return_id); });
  auto identity = co_await run_blocking(pool, std::move(read_identity));
  if (!identity) co_return fail(std::move(identity.error()));
  if (auto checked = check_refund_platform(*identity, job.params); !checked) co_return fail(std::move(checked.error()));

  // The operation, committed before any platform is asked.
  auto begin = on_pooled_connection(db, [owner, return_id, params = job.params](db::Connection& conn) {
    return repo::run_return_refund_operation(conn, owner, return_id, params);
  });
  auto started = co_await run_blocking(pool, std::move(begin));
  if (!started) co_return fail(std::move(started.error()));

  // A repeat of a pending API refund whose platform refund was never seen
  // (the program stopped, or the answer was lost, before the refund id was
  // kept) goes to the platform again under the same operation: the request
  // carries the same idempotency key, so the platform pays it at most once,
  // and the operation is settled instead of waiting for an id nobody has.
  const std::int64_t operation_id = started->operationId;
  const std::string operation_external_id =
      repo::return_operation_external_id(records::ReturnOperationKind::Refund, owner, operation_id);
  bool to_platform = !started->settled && started->settlement.method == records::RefundMethod::Api;
  // A replay follows a paying request that may have reached the platform.
  const bool replay = started->settled;
  if (started->settled && started->settlement.method == records::RefundMethod::Api && started->details.refund &&
      started->details.refund->state == ReturnOperationState::Pending && identity->external_id) {
    auto read_stored = on_pooled_connection(db, [account = identity->account_id, external = *identity->external_id,
                                                 operation_external_id](db::Connection& conn) {
      return repo::load_pending_refund_request(conn, account, external, operation_external_id);
    });
    auto stored = co_await run_blocking(pool, std::move(read_stored));
    if (!stored) co_return fail(std::move(stored.error()));
    to_platform = *stored && !(*stored)->platform_refund_id;
  }
  if (to_platform) job.step("recorded");

  // The front end learns of the operation. The row is committed already: a
  // failed replay costs the events, never the refund the seller asked for.
  if (auto replayed = co_await replay_return_operation_events(job, return_id); !replayed)
    print_returns_line("refund", fmt::format("zdarzenia operacji zwrotu {}: {}", return_id,
                                             replayed.error().full_text()));
  if (!to_platform) co_return std::move(started->details);

  // The platform.
  RefundPlatformRequest request;
  request.return_external_id = identity->external_id.value_or(std::string());
  request.operation_external_id = operation_external_id;
  request.account_id = identity->account_id;
  request.db = db;
  request.settlement = started->settlement;
  request.replay = replay;
  Result<RefundOutcome> verdict = fail(err::code_error(err::not_available));
  if (auto platform = platforms::parse_marketplace_platform(identity->platform)) {
    request.platform = *platform;
    if (job.platform_step) {
      auto sent = job.platform_step(request);
      verdict = co_await std::move(sent);
    } else {
      auto sent = refund_return_on_platform(job, request);
      verdict = co_await std::move(sent);
    }
  }
  job.step("answered");

  // The verdict.
  auto finish = [&](ReturnOperationState state, std::optional<std::string> error) {
    auto step = on_pooled_connection(db, [owner, return_id, operation_id, state,
                                          error = std::move(error)](db::Connection& conn) {
      return repo::finish_return_refund_operation(conn, owner, return_id, operation_id, state, error);
    });
    return run_blocking(pool, std::move(step));
  };

  Result<records::ReturnDetails> answer = fail(err::code_error(err::return_refund_unconfirmed));
  // A replay whose checks fail proves nothing about the first request: the
  // refund stays pending for the reconciliation, so that no new request can
  // pay it a second time.
  const bool refused_before_platform =
      !verdict && (is_before_platform_change(verdict.error()) ||
                   (verdict.error().is_message() && verdict.error().text() == err::not_available));
  // From here a paying request may have reached the platform (this one, or
  // the first one a replay repeats): a local failure after it (a full disk,
  // a database error while the verdict is written or the events are read)
  // says nothing about the money, so it is answered as an outcome still to
  // be confirmed, never as a refund that was not paid.
  const bool paying_request_left = replay || !refused_before_platform;
  auto unconfirmed_after = [&](const AppError& local) -> AppError {
    print_returns_line("refund", fmt::format("zwrot {}: wynik refundu niepotwierdzony lokalnie: {}", return_id,
                                             local.full_text()));
    return err::code_error(err::return_refund_unconfirmed);
  };
  if (replay && refused_before_platform) {
    print_returns_line("refund", fmt::format("zwrot {}: powtórka refundu w toku odrzucona, refund czeka: {}", return_id,
                                             verdict.error().full_text()));
    auto mark_step = on_pooled_connection(db, [owner, return_id, operation_id](db::Connection& conn) {
      return repo::mark_return_refund_outcome_unknown(conn, owner, return_id, operation_id);
    });
    auto mark = run_blocking(pool, std::move(mark_step));
    auto marked = co_await std::move(mark);
    if (!marked) answer = fail(std::move(marked.error()));
  } else if (verdict) {
    // A verdict keeps its code (a refund to check, another total than asked
    // for); a failure without one is the generic refund failure.
    std::optional<std::string> code = verdict->code;
    if (verdict->state == ReturnOperationState::Failed && !code) code = std::string(err::return_refund_failed);
    auto finished = finish(verdict->state, std::move(code));
    answer = co_await std::move(finished);
  } else if (verdict.error().is_message() && verdict.error().text() == err::not_available) {
    auto finished = finish(ReturnOperationState::Failed, std::string(err::not_available));
    auto recorded = co_await std::move(finished);
    answer = recorded ? Result<records::ReturnDetails>(fail(err::code_error(err::not_available)))
                      : Result<records::ReturnDetails>(fail(std::move(recorded.error())));
  } else if (is_before_platform_change(verdict.error())) {
    // Nothing that pays was sent: the operation is closed, and a new request
    // may follow.
    const std::string text = platform_failure_text(verdict.error());
    print_returns_line("refund", fmt::format("zwrot {}: {}", return_id, verdict.error().full_text()));
    auto finished = finish(ReturnOperationState::Failed, text);
    auto recorded = co_await std::move(finished);
    answer = recorded ? Result<records::ReturnDetails>(fail(refused_before_change(text)))
                      : Result<records::ReturnDetails>(fail(std::move(recorded.error())));
  } else {
    // The paying request may have reached the platform.
    print_returns_line("refund", fmt::format("zwrot {}: wynik nieznany: {}", return_id, verdict.error().full_text()));
    auto mark_step = on_pooled_connection(db, [owner, return_id, operation_id](db::Connection& conn) {
      return repo::mark_return_refund_outcome_unknown(conn, owner, return_id, operation_id);
    });
    auto mark = run_blocking(pool, std::move(mark_step));
    auto marked = co_await std::move(mark);
    if (!marked) answer = fail(std::move(marked.error()));
  }

  if (!answer && paying_request_left && !(answer.error().is_message() &&
                                          answer.error().text() == err::return_refund_unconfirmed))
    answer = fail(unconfirmed_after(answer.error()));

  // The events again, with the verdict.
  if (auto replayed = co_await replay_return_operation_events(job, return_id); !replayed) {
    if (paying_request_left) co_return fail(unconfirmed_after(replayed.error()));
    co_return fail(std::move(replayed.error()));
  }
  co_return answer;
}

}  // namespace vestrano::orchestrators::returns

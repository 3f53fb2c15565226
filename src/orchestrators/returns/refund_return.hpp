#pragma once
// Refunding the buyer of a customer return. The refund is committed as a
// pending return operation before any platform is asked to pay it, under the
// return's operation lock, and the platform's verdict is stored afterwards:
//   - a verdict (done, pending, failed) is recorded as it is, with its code;
//   - "err_not_available", and any failure known to come before the paying
//     request was sent, closes the operation as failed with its code;
//   - any other failure leaves the operation pending with the unknown-outcome
//     note and answers "err_return_refund_unconfirmed": the details refresh
//     settles it later from the platform's own records.
// A repeated identical request replays the stored operation and sends
// nothing, so a refund is never paid twice.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/platform_codes.hpp"
#include "orchestrators/returns/return_actions.hpp"
#include "records/returns.hpp"

namespace vestrano::orchestrators::returns {

// The platform's verdict on a refund it was asked for.
struct RefundOutcome {
  records::ReturnOperationState state = records::ReturnOperationState::Pending;
  std::optional<std::string> code;
};

struct RefundPlatformRequest {
  std::string return_external_id;
  std::string operation_external_id;  // "return-refund:<owner>:<operation>"
  std::int64_t account_id = 0;
  db::Db db;
  records::RefundSettlement settlement;
  platforms::MarketplacePlatform platform = platforms::MarketplacePlatform::Allegro;
  // The request repeats a pending refund whose paying request may have
  // reached the platform already.
  bool replay = false;
};

// The longest platform reason a refused refund keeps, in characters: with
// the code and its JSON around it the stored error stays within the 500
// characters an operation's error keeps, so it is never cut mid-detail.
inline constexpr std::size_t kRefundRefusalReasonMaxChars = 200;

// The failure code of a refund the platform refused outright:
// "err_return_refund_failed", with the platform's reason (trimmed, control
// characters as spaces, cut to kRefundRefusalReasonMaxChars characters) as
// the detail {"reason": …} when it gives one.
std::string refused_refund_code(std::string_view reason);

// A minor amount not below zero with its currency, as the seller reads it:
// "50.00 PLN".
std::string refund_amount_text(std::int64_t minor, std::string_view currency);

// The failure code `code` of a refund the platform made for another amount
// than the one asked for, with the platform's amount as the detail
// {"amount": "50.00 PLN"} where it reads as one (minor units not below zero
// and a currency code of three capital letters); the bare code otherwise,
// for anything else the platform sent is no text to show the seller. Such a
// refund exists at the platform under its id: what it pays is the seller's
// to check there, never a refund to ask for again.
std::string refund_amount_differs_code(std::string_view code, std::optional<std::int64_t> paid_minor,
                                       std::string_view currency);

using RefundPlatformStep = std::function<Task<Result<RefundOutcome>>(const RefundPlatformRequest& request)>;

struct RefundReturnJob : ReturnsActionJob {
  records::RefundReturnParams params;
  RefundPlatformStep platform_step;  // none: refund_return_on_platform with the job's clients
};

// The refund command's work after the owner was read; the failure is a
// message (an error code) or a database failure for the command to map.
Task<Result<records::ReturnDetails>> refund_return(RefundReturnJob job);

// Allegro and InPost Merchant pay refunds; every other platform fails with
// "err_not_available" before anything is sent.
Task<Result<RefundOutcome>> refund_return_on_platform(const ReturnsActionJob& job,
                                                      const RefundPlatformRequest& request);

}  // namespace vestrano::orchestrators::returns

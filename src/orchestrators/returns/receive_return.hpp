#pragma once
// Receiving a customer return: the seller's assessment is stored with its
// stock changes in one transaction, under the return's operation lock. An
// acceptance or a local rejection answers at once (and starts the stock sync
// of the warehouse event it made); a rejection the marketplace must take is
// committed as a pending reject operation first, then sent to Allegro or
// InPost Merchant, and the platform's answer finishes that operation:
//   - success: done, the return rejected;
//   - "err_not_available": failed;
//   - anything else: still pending with "platform_operation_uncertain", for
//     the details refresh to settle with the same operation key.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "orchestrators/returns/return_actions.hpp"
#include "platforms/allegro/records/returns.hpp"
#include "platforms/inpost_merchant/records.hpp"
#include "records/returns.hpp"

namespace vestrano::orchestrators::returns {

// What a rejection step needs of the platform.
struct RejectPlatformRequest {
  std::int64_t account_id = 0;
  std::string return_external_id;
  std::string operation_key;  // "return-reject:<owner>:<operation>"
  records::ReceiveReturnParams params;
};

using RejectPlatformStep = std::function<Task<Status>(const RejectPlatformRequest& request)>;

struct ReceiveReturnJob : ReturnsActionJob {
  records::ReceiveReturnParams params;
  // Starts the warehouse stock sync of the stock event the receipt made
  // (without waiting for it); none: no sync.
  std::function<void(std::int64_t event_id)> start_stock_sync;
};

// The receive command's work after the owner was read; the failure is a
// message (an error code) or another failure for the command to map.
Task<Result<records::ReturnDetails>> receive_return(ReceiveReturnJob job);

// --- Allegro ---------------------------------------------------------------

struct AllegroRejectionRequest {
  platforms::AllegroCustomerReturnRefundRejectionRequestRejectionCode code =
      platforms::AllegroCustomerReturnRefundRejectionRequestRejectionCode::RefundRejected;
  std::optional<std::string> reason;  // trimmed; none when empty
  friend bool operator==(const AllegroRejectionRequest&, const AllegroRejectionRequest&) = default;
};

// None for an accept. The code defaults to "REFUND_REJECTED", which needs a
// reason ("err_return_reject_reason_required").
Result<std::optional<AllegroRejectionRequest>> allegro_rejection_from_decision(const records::ReturnDecision& decision);
// The return carries exactly this rejection (a request without a reason
// takes any reason).
bool allegro_rejection_confirmed(const platforms::AllegroCustomerReturn& customer_return,
                                 const std::string& external_id, const AllegroRejectionRequest& request);

Task<Status> reject_allegro_return(const ReturnsActionJob& job, const RejectPlatformRequest& request);

// --- InPost Merchant ---------------------------------------------------------

enum class InpostMerchantRejection { Confirmed, Differs, Unconfirmed };

// The label of the reason with that id: its description when not blank, else its code.
std::optional<std::string> find_reject_reason_label(
    const std::vector<inpost_merchant::InpostMerchantDictionaryEntry>& reasons, const platforms::Uuid& id);
InpostMerchantRejection check_inpost_merchant_rejection(const inpost_merchant::InpostMerchantReturnDetails& details,
                                                        const std::string& label);

Task<Status> reject_inpost_merchant_return(const ReturnsActionJob& job, const RejectPlatformRequest& request);

}  // namespace vestrano::orchestrators::returns

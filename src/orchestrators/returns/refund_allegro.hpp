#pragma once
// The Allegro refund of a return: the customer return and its order are read
// and checked, the refund asked of the payments interface under a command id
// derived from the operation (Allegro pays one command once), the reply
// checked against what was asked, the refund id kept on the pending
// operation, and the refund's status turned into a verdict.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "orchestrators/returns/refund_return.hpp"
#include "platforms/allegro/records/orders.hpp"
#include "platforms/allegro/records/returns.hpp"
#include "platforms/records/allegro.hpp"

namespace vestrano::orchestrators::returns {

// SHA-256 of "vestrano:allegro:refund:<account>:<operation external id>",
// its first 16 bytes as a version 8 UUID, in lower-case hyphenated text.
std::string allegro_refund_command_id(std::int64_t account_id, std::string_view operation_external_id);

// A non-negative minor amount as Allegro's amount text: "12.34", "0.05".
std::string allegro_amount_text(std::int64_t minor);

// The refund body for the settlement, checked against the return and its order.
Result<platforms::AllegroInitializeRefund> build_allegro_refund_request(
    std::int64_t account_id, std::string_view operation_external_id, const records::RefundSettlement& settlement,
    const platforms::AllegroCustomerReturn& customer_return, const platforms::AllegroCheckoutForm& order);

Task<Result<RefundOutcome>> refund_allegro_return(const ReturnsActionJob& job, const RefundPlatformRequest& request);

}  // namespace vestrano::orchestrators::returns

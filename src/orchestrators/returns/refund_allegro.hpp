#pragma once
// The Allegro refund of a return: the customer return and its order are read
// and checked, the refund asked of the payments interface under a command id
// derived from the operation (Allegro pays one command once), the reply
// checked against the order and payment asked for, the refund id kept on the
// pending operation, and the refund's status turned into a verdict; a total
// other than the one asked for goes with the verdict as its code.
#include <cstdint>
#include <optional>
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

// Whether Allegro's total of a refund is another than the amount asked for
// (another amount or currency, or one that does not read): the failure code
// "err_allegro_refund_amount_differs", with Allegro's total as the detail
// {"amount": "50.00 PLN"} where it reads as one; none when they agree. Such a
// refund exists at Allegro under its id: what it paid is the seller's to
// check there, never a refund to ask for again.
std::optional<std::string> allegro_refund_amount_differs(const platforms::AllegroOperationValue& total,
                                                         const Money& asked);

// The refund body for the settlement, checked against the return and its order.
Result<platforms::AllegroInitializeRefund> build_allegro_refund_request(
    std::int64_t account_id, std::string_view operation_external_id, const records::RefundSettlement& settlement,
    const platforms::AllegroCustomerReturn& customer_return, const platforms::AllegroCheckoutForm& order);

Task<Result<RefundOutcome>> refund_allegro_return(const ReturnsActionJob& job, const RefundPlatformRequest& request);

}  // namespace vestrano::orchestrators::returns

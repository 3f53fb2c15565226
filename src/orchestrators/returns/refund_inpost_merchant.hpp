#pragma once
// The InPost Merchant refund of a return: accepting a new return with the
// amount to refund makes InPost Merchant create and pay the refund; a return
// accepted earlier keeps its refund, whose declined payment is retried for
// that refund's own amount only (another is refused naming it). The
// refund is read back, checked against the return's order, its id kept on
// the pending operation, and its payment status turned into a verdict; a
// refund this command's accept made for another amount than the one asked
// for goes with the verdict as its code.
#include <cstddef>
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "orchestrators/returns/refund_return.hpp"
#include "platforms/inpost_merchant/api/client.hpp"
#include "platforms/inpost_merchant/records.hpp"

namespace vestrano::orchestrators::returns {

// The settlement's amount as InPost Merchant takes it, after the checks of
// the method, the amounts and their sum.
Result<inpost_merchant::InpostMerchantMoney> check_inpost_merchant_refund_amount(
    const records::RefundSettlement& settlement);
// The amount is more than the return still allows (its remaining refund
// amount, else its order's total; neither: no limit).
bool inpost_merchant_refund_exceeds_remaining(const inpost_merchant::InpostMerchantReturnDetails& details,
                                              const records::RefundSettlement& settlement);
// The refund belongs to the return's order and pays exactly the settlement.
bool inpost_merchant_refund_matches(const inpost_merchant::InpostMerchantRefundDetails& refund,
                                    const std::string& order_id, const records::RefundSettlement& settlement);
// Whether InPost Merchant's amount of a refund is another than the amount
// asked for (another amount or currency, none, or one that does not read):
// "err_inpost_merchant_refund_amount_differs", with InPost Merchant's amount
// as the detail {"amount": "50.00 PLN"} where it reads as one; none when they
// agree. The refund's order is not looked at here.
std::optional<std::string> inpost_merchant_refund_amount_differs(
    const inpost_merchant::InpostMerchantRefundDetails& refund, const Money& asked);
// The refusal of a payment retry asked for with another amount than the
// platform's own: "err_return_refund_amount_needed" with the amount it pays
// again as the detail {"amountMinor", "currency"}. None unless the refund
// belongs to the order, was declined and names a usable amount.
std::optional<std::string> inpost_merchant_amount_needed(const inpost_merchant::InpostMerchantRefundDetails& refund,
                                                         const std::string& order_id);
// The failure code of a declined payment; none when it was not declined.
std::optional<std::string> inpost_merchant_declined_refund_code(
    bool declined, const std::optional<inpost_merchant::InpostMerchantPaymentDeclinedReason>& reason);

// The failure code of an accept that InPost Merchant refused outright (a 4xx
// other than 408 and 429): "err_return_refund_failed", with the platform's
// own reason as the detail {"reason": …} when it gives one. None for any
// other failure, whose outcome is not known.
std::optional<std::string> inpost_merchant_accept_refusal(const inpost_merchant::InpostMerchantClientError& error);

Task<Result<RefundOutcome>> refund_inpost_merchant_return(const ReturnsActionJob& job,
                                                         const RefundPlatformRequest& request);

}  // namespace vestrano::orchestrators::returns

#pragma once
// The InPost Merchant side of customer returns: the fetch of every return of
// the account's organization (with each order read once and the dictionary
// of reject reasons), the mapping of a return and its order into the stored
// document, and the details refresh of one return with the reconciliation of
// its unsettled rejection and refund.
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "orchestrators/returns/platforms/allegro_returns.hpp"
#include "orchestrators/returns/returns_context.hpp"
#include "platforms/inpost_merchant/records.hpp"

namespace vestrano::orchestrators::returns {

// Minor units of a platform amount: finite, not negative, times 100 below
// 2^63, rounded half away from zero.
std::optional<std::int64_t> inpost_merchant_amount_minor(double amount);

Result<db::returns::SyncedReturn> map_inpost_merchant_return(
    const inpost_merchant::InpostMerchantReturnListItem& item, const inpost_merchant::InpostMerchantOrder& order,
    const std::vector<inpost_merchant::InpostMerchantDictionaryEntry>& reasons);

// The decision of a return that InPost Merchant has settled (ACCEPTED or
// REJECTED), as its one-return record tells it: the reason of a rejection,
// the amount and the payment of the refund an acceptance makes. With the
// refund's own record (of the return's order), its payment and its amount
// stand instead: that record is what a payment retry is checked against.
// None for a NEW return.
std::optional<records::PlatformDecision> inpost_merchant_platform_decision(
    const inpost_merchant::InpostMerchantReturnDetails& details,
    const inpost_merchant::InpostMerchantRefundDetails* refund = nullptr);

// Whether the return's refund record is read to tell its payment: the
// platform accepted it, names its refund, and has not said it paid it.
bool inpost_merchant_payment_to_read(const inpost_merchant::InpostMerchantReturnDetails& details);

// Every return of the organization on every run; a return whose order is not
// stored here, or that the platform no longer gives out, is a skip.
Task<Result<AccountReturnsFetch>> fetch_inpost_merchant_account_returns(const ReturnsAccountContext& context,
                                                                        const db::returns::KnownAccountReturns& known);

struct InpostRejectEntry {
  std::string operation_external_id;
  records::ReturnDecisionReject decision;
};
struct InpostRefundEntry {
  std::string operation_external_id;
  records::RefundSettlement settlement;
  std::optional<inpost_merchant::InpostMerchantRefundDetails> refund;
};

// The outcome of each entry: rejections first, then refunds, each in the
// order given.
Result<std::vector<db::returns::PlatformOperationOutcome>> reconcile_inpost_merchant_operations(
    const inpost_merchant::InpostMerchantReturnDetails& details,
    const std::vector<inpost_merchant::InpostMerchantDictionaryEntry>& reasons,
    const std::vector<InpostRejectEntry>& rejects, const std::vector<InpostRefundEntry>& refunds);

Task<Result<RefreshedReturn>> refresh_inpost_merchant_return_details(const RefreshRequest& request);

}  // namespace vestrano::orchestrators::returns

#pragma once
// InPost Merchant requests: the account's single organization, orders (one,
// list pages, acceptance and command status), offers (one, or many by id with
// their pictures), returns (one, pages, reject
// reasons, accept, reject) and refunds (one, payment retry). Callers convert
// a failure with inpost_merchant_error_message.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/time.hpp"
#include "platforms/inpost_merchant/api/client.hpp"
#include "platforms/inpost_merchant/records.hpp"

namespace vestrano::server {
struct VendorContext;
}

namespace vestrano::inpost_merchant {

inline constexpr std::size_t kInpostMerchantPageSize = 30;

struct InpostMerchantOrganizationContext {
  InpostMerchantApiClient client;
  std::string organization_id;  // lower-case hyphenated UUID
};

// The token from the vendor server, then the organization list of the API,
// which must hold exactly one organization with an id. `api` is the HTTP
// client for the API (redirects off, 10-second connect limit); `api_origin` the
// host setting, to which the fixed path is appended.
boost::asio::awaitable<Result<InpostMerchantOrganizationContext>> resolve_inpost_merchant_organization(
    server::VendorContext& vendor, std::int64_t account_id, std::shared_ptr<http::HttpClient> api,
    std::string api_origin, http::PolicyClock* clock = nullptr);

boost::asio::awaitable<MerchantResult<InpostMerchantOrder>> fetch_inpost_merchant_order(
    const InpostMerchantApiClient& client, std::string organization_id, std::string order_id,
    std::optional<std::string> language);
// One page of the order list, paid and unpaid orders updated at or after `updated_since`.
boost::asio::awaitable<MerchantResult<InpostMerchantOrders>> fetch_inpost_merchant_orders_page(
    const InpostMerchantApiClient& client, std::string organization_id, std::uint64_t offset, UtcTime updated_since);
boost::asio::awaitable<MerchantResult<InpostMerchantCommandDetails>> accept_inpost_merchant_order(
    const InpostMerchantApiClient& client, std::string organization_id, std::string order_id);
boost::asio::awaitable<MerchantResult<InpostMerchantCommandDetails>> fetch_inpost_merchant_order_command(
    const InpostMerchantApiClient& client, std::string organization_id, std::string command_id);

// The lower bound of an order pass: the stored cursor less 2 minutes, or 30
// days before `now`; none when the stored cursor is not RFC 3339.
std::optional<UtcTime> inpost_merchant_orders_lower_bound(const std::optional<std::string>& cursor, UtcTime now);
// All order pages from `updated_since`, in reply order.
boost::asio::awaitable<MerchantResult<std::vector<InpostMerchantOrder>>> collect_inpost_merchant_orders(
    const InpostMerchantApiClient& client, std::string organization_id, UtcTime updated_since);

struct InpostMerchantParcelEstimate {
  std::optional<double> weight;  // kilograms
  std::optional<double> length;  // centimetres
  std::optional<double> width;
  std::optional<double> height;
};
// The parcel of an order from the dimensions of its lines' offers (by offer id text).
InpostMerchantParcelEstimate estimate_inpost_merchant_parcel(
    const InpostMerchantOrder& order, const std::map<std::string, std::optional<InpostMerchantDimension>>& offers);

// One offer of the organization (any failure, a 404 included, is returned).
boost::asio::awaitable<MerchantResult<InpostMerchantOfferDetails>> fetch_inpost_merchant_offer(
    const InpostMerchantApiClient& client, std::string organization_id, std::string offer_id,
    std::optional<std::string> language);

// An offer without pictures takes them from its IMAGE attachments (pages of
// 30); a 404 of the attachments means none. Success leaves the offer as it
// was when no attachment is a picture.
boost::asio::awaitable<MerchantResult<void>> complete_inpost_merchant_offer_images(
    const InpostMerchantApiClient& client, std::string organization_id, InpostMerchantOfferDetails& details);
// The IMAGE attachments with a non-blank URL, ordered by their priority (none
// counts last, ties keep their order) and numbered 1, 2, 3 …
std::vector<InpostMerchantImage> build_inpost_merchant_offer_images_from_attachments(
    const std::vector<InpostMerchantAttachmentInfo>& attachments);
// The offers of these ids, in id order, each with its pictures completed. An
// id that is not a UUID after trimming is passed over without a request, an
// offer that answers 404 is passed over, and an offer already read (the same
// UUID) is kept once; any other failure fails the whole fetch.
boost::asio::awaitable<MerchantResult<std::vector<InpostMerchantOfferDetails>>> fetch_inpost_merchant_offers_by_ids(
    const InpostMerchantApiClient& client, std::string organization_id, std::vector<std::string> offer_ids);

// Every offer of the organization, pages of 30 sorted by creation, with one
// "offerStatus" pair per status asked for (none: every offer). An offer
// already listed (the same id) is kept once; each new offer's pictures are
// completed from its attachments. Any failure fails the whole listing.
boost::asio::awaitable<MerchantResult<std::vector<InpostMerchantOfferDetails>>> list_inpost_merchant_offers(
    const InpostMerchantApiClient& client, std::string organization_id, std::vector<std::string> statuses);
// The offers of every status whose externalId is exactly this text, from
// the same pages, without their pictures: how a create whose answer was
// lost is found by the reference it carried.
boost::asio::awaitable<MerchantResult<std::vector<InpostMerchantOfferDetails>>> find_inpost_merchant_offers_by_external_id(
    const InpostMerchantApiClient& client, std::string organization_id, std::string external_id);

// Offer commands and catalog hints.

// The body of a new offer (sent as "application/json"): compact, keys in the
// record's order, a member that is none left out.
std::string serialize_inpost_merchant_offer_proposal(const InpostMerchantOfferProposal& proposal);

boost::asio::awaitable<MerchantResult<InpostMerchantOfferCommandStatusDetails>>
fetch_inpost_merchant_offer_command_status(const InpostMerchantApiClient& client, std::string organization_id,
                                           std::string command_id, std::optional<std::string> language);
// The offer editor's wait: reads at 0, 0.5, 1.5, 2.5, 4.5 and 6.5 seconds until
// the command is no longer PENDING; the last status read is handed back.
boost::asio::awaitable<MerchantResult<InpostMerchantOfferCommandStatusDetails>>
wait_for_inpost_merchant_editor_command(const InpostMerchantApiClient& client, std::string organization_id,
                                        std::string command_id);
// The bulk edit's wait: a change answered SUCCESS needs no read; otherwise
// reads at 0.5, 1.5 and 3.5 seconds until the command is no longer PENDING.
boost::asio::awaitable<MerchantResult<InpostMerchantOfferCommandStatusDetails>>
wait_for_inpost_merchant_bulk_edit_command(const InpostMerchantApiClient& client, std::string organization_id,
                                           InpostMerchantOfferCommandDetails change);
// The offer, or none when the API answers 404.
boost::asio::awaitable<MerchantResult<std::optional<InpostMerchantOfferDetails>>> find_inpost_merchant_offer(
    const InpostMerchantApiClient& client, std::string organization_id, std::string offer_id,
    std::optional<std::string> language);

enum class InpostMerchantHintSearchField { Ean, Mpn, Name };
struct InpostMerchantHintPage {
  std::vector<InpostMerchantHint> hints;
  std::int32_t total = 0;  // the page's total when at least 1, else 0
};
// One page of 30 catalog hints matching `text` in the field.
boost::asio::awaitable<MerchantResult<InpostMerchantHintPage>> fetch_inpost_merchant_offer_hints(
    const InpostMerchantApiClient& client, std::string organization_id, InpostMerchantHintSearchField field,
    std::string text, std::uint64_t offset);

// Returns.
boost::asio::awaitable<MerchantResult<InpostMerchantReturnDetails>> fetch_inpost_merchant_return(
    const InpostMerchantApiClient& client, std::string organization_id, std::string return_id,
    std::optional<std::string> language);
boost::asio::awaitable<MerchantResult<InpostMerchantReturnDetails>> get_inpost_merchant_return_details(
    const InpostMerchantApiClient& client, std::string organization_id, std::string return_id);
boost::asio::awaitable<MerchantResult<InpostMerchantReturnListResponseV2>> fetch_inpost_merchant_returns_page(
    const InpostMerchantApiClient& client, std::string organization_id, std::uint64_t offset);
boost::asio::awaitable<MerchantResult<InpostMerchantReturnListResponseV2>> fetch_inpost_merchant_order_returns_page(
    const InpostMerchantApiClient& client, std::string organization_id, std::string order_id, std::uint64_t offset);
boost::asio::awaitable<MerchantResult<std::vector<InpostMerchantDictionaryEntry>>>
fetch_inpost_merchant_return_reject_reasons(const InpostMerchantApiClient& client);
boost::asio::awaitable<MerchantResult<InpostMerchantAcceptReturnResponse>> accept_inpost_merchant_return(
    const InpostMerchantApiClient& client, std::string organization_id, std::string return_id,
    InpostMerchantMoney refund_amount);
boost::asio::awaitable<MerchantResult<InpostMerchantSuccessResponse>> reject_inpost_merchant_return(
    const InpostMerchantApiClient& client, std::string organization_id, std::string return_id, Uuid reject_reason_id);

// All returns of the organization, page by page, up to the first page that
// lists a return of the listing again (that page kept).
boost::asio::awaitable<MerchantResult<std::vector<InpostMerchantReturnListItem>>> collect_inpost_merchant_returns(
    const InpostMerchantApiClient& client, std::string organization_id);
// The order's returns, page by page, until the return with `return_id` (its id text).
boost::asio::awaitable<MerchantResult<std::optional<InpostMerchantReturnListItem>>> find_inpost_merchant_order_return(
    const InpostMerchantApiClient& client, std::string organization_id, std::string order_id, std::string return_id);

// Refunds.
boost::asio::awaitable<MerchantResult<InpostMerchantRefundDetails>> fetch_inpost_merchant_refund(
    const InpostMerchantApiClient& client, std::string organization_id, std::string refund_id);
boost::asio::awaitable<MerchantResult<void>> retry_inpost_merchant_refund_payment(const InpostMerchantApiClient& client,
                                                                                  std::string organization_id,
                                                                                  std::string refund_id);

}  // namespace vestrano::inpost_merchant

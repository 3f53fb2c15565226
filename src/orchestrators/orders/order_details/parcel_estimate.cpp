/*
 * Turns a marketplace order into a suggested weight and sides for its parcel. The entry that takes
 * a shipping source calls the one that dispatches by platform, which awaits one routine per
 * marketplace and passes on its failure. The outer entry then swaps a failure for an empty
 * estimate and a printed line, so its callers need no error path. The Allegro and Erli
 * calculations are separate functions without requests, and the Erli weight is also used outside
 * the estimate.
 */
#include "orchestrators/orders/order_details/parcel_estimate.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "db/hooks.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "core/platform_names.hpp"
#include "platforms/erli/api/order.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"

namespace vestrano::orders {

namespace {

using records::ParcelEstimate;

// The common gate for measures: zero, negative, infinite and NaN values all become null, so a form
// is not filled with a size no parcel can have.
std::optional<double> positive(double value) {
  if (!std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

// A 404 or 422 is a normal answer here and gives an empty estimate, while other errors are
// returned as failures. The external id is held by reference, so it must outlive the awaited task.
Task<Result<ParcelEstimate>> allegro_estimate(std::int64_t account_id, const std::string& external,
                                              const AllegroClientFactory& clients) {
  auto client = clients(account_id);
  if (!client) co_return fail(std::move(client.error()));
  auto proposal = co_await platforms::get_allegro_delivery_proposals(*client, external);
  if (proposal) co_return estimate_from_allegro_proposal(*proposal);
  // Allegro offers no shipment for such an order: nothing to estimate.
  if (proposal.error().is_http_status(404) || proposal.error().is_http_status(422)) co_return ParcelEstimate{};
  co_return fail(platforms::allegro_error_into_failure(proposal.error()));
}

Task<Result<ParcelEstimate>> erli_estimate(std::int64_t account_id, const std::string& external,
                                           const ErliClientFactory& clients) {
  auto client = clients(account_id);
  if (!client) co_return fail(std::move(client.error()));
  auto order = co_await erli::fetch_erli_order(*client, external);
  if (!order) co_return fail(order.error().to_app_error());
  ParcelEstimate estimate;
  // Just the weight can be told from the order's items, so the three sides stay null.
  estimate.weight = erli_order_weight(*order);
  co_return estimate;
}

// The measures of every distinct offer of the order's lines, one request each.
Task<Result<ParcelEstimate>> inpost_merchant_estimate(std::int64_t account_id, const std::string& external,
                                                      const MerchantOrganizationFactory& organizations) {
  // The factory may be unset, which is treated like a marketplace without estimates and must be
  // tested before the call below.
  if (!organizations) co_return fail(err::code_error(err::not_available));
  auto organization = co_await organizations(account_id);
  if (!organization) co_return fail(std::move(organization.error()));
  auto order = co_await fetch_requested_inpost_merchant_order(*organization, external);
  if (!order) co_return fail(std::move(order.error()));
  std::map<std::string, std::optional<inpost_merchant::InpostMerchantDimension>> offers;
  for (const auto& line : order->orderLines) {
    std::string offer_id = line.offer.offerId.to_string();
    // An offer that appears on three order lines is fetched once. The map also records offers
    // without dimensions, so those are not asked for again either.
    if (offers.contains(offer_id)) continue;
    auto offer = co_await inpost_merchant::fetch_inpost_merchant_offer(organization->client,
                                                                       organization->organization_id, offer_id, "pl");
    // One offer that cannot be read fails the whole estimate, since a total over the remaining
    // offers would be too small.
    if (!offer) co_return fail(inpost_merchant::inpost_merchant_error_message(offer.error()));
    offers.emplace(std::move(offer_id), offer->offer.product.dimension);
  }
  const auto estimate = inpost_merchant::estimate_inpost_merchant_parcel(*order, offers);
  co_return ParcelEstimate{estimate.weight, estimate.length, estimate.width, estimate.height};
}

}  // namespace

ParcelEstimate estimate_from_allegro_proposal(const platforms::AllegroDeliveryProposalDto& proposal) {
  ParcelEstimate estimate;
  // front() on an empty list is undefined behaviour, so a proposal without a suggestion or without
  // packages leaves here with all values null.
  if (!proposal.suggestedInput || proposal.suggestedInput->packages.empty()) return estimate;
  const auto& package = proposal.suggestedInput->packages.front();
  // Each measure is judged alone: a package with a weight of 2 and a length of 0 keeps the weight
  // and has a null length.
  estimate.weight = positive(package.weight.value);
  estimate.length = positive(package.length.value);
  estimate.width = positive(package.width.value);
  estimate.height = positive(package.height.value);
  return estimate;
}

// Two items of 450 g and one of 1200 g make 2100 g, which returns 2.1.
std::optional<double> erli_order_weight(const erli::ErliOrder& order) {
  if (order.items.empty()) return std::nullopt;
  double grams = 0;
  for (const auto& item : order.items) {
    // One item without a usable weight voids the whole sum, because a partial total would
    // understate the parcel. This holds even when that item's quantity is zero.
    if (!item.weight || !positive(*item.weight)) return std::nullopt;
    grams += *item.weight * std::max(item.quantity, 0);
  }
  // Rounding comes before the division, so 1250.6 g becomes 1251 g and then 1.251. A total of 0.4
  // g rounds to 0 and the gate turns it into null.
  return positive(std::round(grams) / 1000);
}

// Returns failures unchanged, so a caller can tell an unsupported marketplace from a failed
// request. Unknown platform text and known platforms without a case give the same code.
Task<Result<ParcelEstimate>> estimate_order_parcel_by_platform(const std::string& platform, std::int64_t account_id,
                                                               const std::string& external_order_id,
                                                               const MarketplaceClients& clients) {
  auto parsed = platforms::parse_marketplace_platform(platform);
  if (!parsed) co_return fail(err::code_error(err::not_available));
  switch (*parsed) {
    case platforms::MarketplacePlatform::Allegro:
      co_return co_await allegro_estimate(account_id, external_order_id, clients.allegro);
    case platforms::MarketplacePlatform::Erli:
      co_return co_await erli_estimate(account_id, external_order_id, clients.erli);
    case platforms::MarketplacePlatform::InpostMerchant:
      co_return co_await inpost_merchant_estimate(account_id, external_order_id, clients.inpost_merchant);
    default: co_return fail(err::code_error(err::not_available));
  }
}

Task<ParcelEstimate> estimate_order_parcel(const db::orders::OrderShippingSource& source,
                                           const MarketplaceClients& clients) {
  // An order without an external id is an ordinary state, so it gives an empty estimate and prints
  // nothing.
  if (!source.external_order_id) co_return ParcelEstimate{};
  auto estimate =
      co_await estimate_order_parcel_by_platform(source.platform, source.account_id, *source.external_order_id, clients);
  if (estimate) co_return *estimate;
  db::db_hooks().print_error_line(fmt::format("[order-details] szacunek paczki zamówienia {}: {}",
                                              *source.external_order_id, estimate.error().full_text()));
  co_return ParcelEstimate{};
}

}  // namespace vestrano::orders

#pragma once
// What the offer editor reads from the marketplaces before it builds a form:
// the attribute definitions of an InPost Merchant category and the seller's
// Erli delivery price lists (both best effort: a failure is written to the
// error output and gives an empty list, so the editor always opens), and the
// live Erli product or InPost Merchant offer folded into the stored offer
// when an offer of the main list is opened.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "orchestrators/warehouse/marketplace_stock.hpp"
#include "platforms/erli/records.hpp"
#include "platforms/inpost_merchant/records.hpp"
#include "records/offer_records.hpp"

namespace vestrano::offers {

// No category: no request and no attributes.
Task<std::vector<inpost_merchant::InpostMerchantAttributeDefinition>> fetch_inpost_merchant_category_attributes(
    const stock_sync::MarketplaceStockClients& clients, std::int64_t account_id,
    std::optional<std::string> category_id);
Task<std::vector<erli::ErliPriceListListItem>> fetch_erli_delivery_price_lists(
    const stock_sync::MarketplaceStockClients& clients, std::int64_t account_id);

// The offer with every attachment page; an offer without pictures takes them
// from its picture attachments.
Task<Result<inpost_merchant::InpostMerchantOfferDetails>> load_inpost_merchant_offer(
    const inpost_merchant::InpostMerchantOrganizationContext& organization, std::string external_id);

// The live Erli product into the stored offer: its list columns, its status
// and buyable problems, and the product itself as the content. `shop_site` is
// the origin of Erli's storefront. A product that does not read fails with
// "Produkt Erli nie pasuje do ProductResponse".
Status apply_erli_product(EditorOffer& offer, const nlohmann::json& product, std::string_view shop_site);
// The live InPost Merchant offer into the stored offer; the content becomes
// {"metadata", "offer"}.
Status apply_inpost_merchant_offer(EditorOffer& offer, const inpost_merchant::InpostMerchantOfferDetails& live);

}  // namespace vestrano::offers

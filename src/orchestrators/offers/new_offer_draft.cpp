/*
 * Builds the starting row of a new offer in memory and returns it without storing or sending it:
 * Allegro and Erli share one base row and add their own details JSON to `data`, InPost Merchant
 * leaves the whole row to its own builder, and other platforms get an error value.
 */
#include "orchestrators/offers/new_offer_draft.hpp"

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_hints.hpp"
#include "platforms/allegro/records/product_offers.hpp"

namespace vestrano::offers {
namespace {

EditorOffer empty_draft(std::int64_t account_id, ShipmentChannel channel) {
  EditorOffer row;
  row.account_id = account_id;
  row.channel = std::move(channel);
  row.currency = "PLN";
  row.assets_ready = true;
  row.status = db::OfferStatus::Draft;
  return row;
}

}  // namespace

Result<EditorOffer> build_new_offer_draft(platforms::MarketplacePlatform platform, std::int64_t account_id,
                                          ShipmentChannel channel) {
  using platforms::MarketplacePlatform;
  switch (platform) {
    case MarketplacePlatform::Allegro: {
      auto row = empty_draft(account_id, std::move(channel));
      platforms::AllegroSaleProductOfferPatchRequestV1 body;
      platforms::AllegroSaleProductOffersRequestStock stock;
      // An explicit 0 puts a stock object into the details instead of leaving stock unset.
      stock.available = 0;
      body.stock = std::move(stock);
      // An exception from serializing becomes a failed Result, so the caller sees it as an
      // ordinary error.
      try {
        row.data = json::to_value(body);
      } catch (const std::exception& e) {
        return fail(AppError::json(e.what()).context("Nie udało się złożyć nowej oferty Allegro"));
      }
      return row;
    }
    case MarketplacePlatform::Erli: {
      auto row = empty_draft(account_id, std::move(channel));
      // The rate stands twice, here as 23 and in the details as "TAX_23"; the two must change
      // together.
      row.vat_rate = 23;
      row.data = nlohmann::json{{"dispatchTime", {{"period", 1}}},
                                {"images", nlohmann::json::array()},
                                {"status", "inactive"},
                                {"taxRate", "TAX_23"}};
      return row;
    }
    case MarketplacePlatform::InpostMerchant:
      return new_inpost_merchant_draft_row(account_id, std::move(channel));
    default:
      return fail(err::code_error(err::not_available));
  }
}

}  // namespace vestrano::offers

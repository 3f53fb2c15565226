#pragma once
// The write of an edited offer to its marketplace. Allegro offers are written
// by the editor's save itself and pass through; Erli products and InPost
// Merchant offers are created or changed here, read back, and folded into the
// row the save then stores.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/platform_codes.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "db/repository/offers/offer_editor_listing.hpp"
#include "orchestrators/warehouse/marketplace_stock.hpp"
#include "records/offer_records.hpp"

namespace vestrano::offers {

struct OfferWriteContext {
  db::Db db;
  Runtime* runtime = nullptr;
  std::int64_t owner = 0;
  std::int64_t account_id = 0;
  // The clients of the account's marketplace.
  stock_sync::MarketplaceStockClients clients;
  // Keeps the marketplace's id of an offer being created as soon as the
  // marketplace names it, before the write is followed to its end, so that
  // a repeat after a failure changes that listing instead of making another.
  // None: nothing is kept early.
  std::function<Task<Status>(std::string external_id)> record_external_id;
  // Undoes `record_external_id` when the marketplace kept nothing of the
  // create after all (an InPost Merchant create whose command failed).
  // None: nothing is undone.
  std::function<Task<Status>(std::string external_id)> forget_external_id;
  // Keeps what a create carries before it leaves (InPost Merchant: the
  // reference the program chose for it, its name and category; Erli: the SKU
  // the product is created under, and its name); a failure to keep it stops
  // the create. None: nothing is kept.
  std::function<Task<Status>(db::offers::OfferCreateIntent intent)> record_create_intent;
  // Drops the intent `record_create_intent` kept for this send, once the
  // marketplace has refused the create outright. None: nothing is dropped.
  std::function<Task<Status>()> forget_create_intent;
  // The send began with a create of this offer recorded by an earlier send
  // (its answer lost): a product Erli already holds under the SKU may be that
  // create's. Otherwise Erli's conflict is the seller's to settle.
  bool began_with_create_intent = false;
  // Told each step of a create as it is reached ("intent-recorded",
  // "answered"); the kill tests stop the program there.
  std::function<void(std::string_view step)> on_step;
  // Told when the marketplace answers a change of the listing the offer
  // names with 404: the seller's account has no such listing. None: not told.
  std::function<void()> on_listing_missing;
};

// Send mode of the editor's save only; the save stores the row that comes back.
Task<Result<EditorOffer>> send_editor_offer_to_platform(const OfferWriteContext& ctx, EditorOffer row,
                                                        std::optional<nlohmann::json> previous_details,
                                                        platforms::MarketplacePlatform platform);
Task<Result<EditorOffer>> write_erli_offer(const OfferWriteContext& ctx, EditorOffer row,
                                           std::optional<nlohmann::json> previous_details);
Task<Result<EditorOffer>> write_inpost_merchant_offer(const OfferWriteContext& ctx, EditorOffer row,
                                                      std::optional<nlohmann::json> previous_details);

// The end of an InPost Merchant write: the first failed command fails it
// ("err_inpost_merchant_command_failed" with its errors); otherwise the offer
// as read back is folded into the row, and a command still pending or an
// offer that could not be read leaves "err_offer_write_pending".
Status apply_inpost_merchant_write_result(
    EditorOffer& row, const std::vector<inpost_merchant::InpostMerchantOfferCommandStatusDetails>& commands,
    const platforms::Uuid& offer_id, const std::optional<inpost_merchant::InpostMerchantOfferDetails>& details);
// The row takes the offer's values as the offers synchronisation maps them,
// and its details become {"metadata", "offer"}.
Status apply_inpost_merchant_offer_details(EditorOffer& row, const inpost_merchant::InpostMerchantOfferDetails& details);

}  // namespace vestrano::offers

#pragma once
// The offers synchronisation: a selection (whole accounts with scopes, offer
// links, or offer ids of one account) resolved into units of work, one
// concurrent task per unit asking its marketplace (Allegro, Erli, InPost
// Merchant), each account's offers saved in one transaction as its unit
// ends, progress reported along the way, and a summary of added, updated and
// skipped offers with the accounts that failed. A failing account never ends
// the run; only the resolution of the selection can.
//
// Also the mapping of each marketplace's offer into the local offer row.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "db/repository/offers/offers_sync.hpp"
#include "orchestrators/warehouse/marketplace_stock.hpp"
#include "platforms/allegro/records/product_offers.hpp"
#include "platforms/erli/records.hpp"
#include "platforms/inpost_merchant/records.hpp"
#include "records/event_records.hpp"
#include "records/offer_list.hpp"

namespace vestrano::offers {

inline constexpr std::string_view kOffersSyncTag = "offers/sync";
inline constexpr std::string_view kOffersSyncFetching = "offers.syncProgress.status.fetching";
inline constexpr std::string_view kOffersSyncSaving = "offers.syncProgress.status.saving";
// Allegro product offers read at the same time within one account.
inline constexpr std::size_t kAllegroDetailsChunk = 8;

// Each report is stored and sent before the run goes on.
using OffersSyncReport = std::function<Task<void>(const records::SyncProgress&)>;

struct OffersSyncEnvironment {
  db::Db db;
  Runtime* runtime = nullptr;
  stock_sync::MarketplaceStockClients clients;
  std::string allegro_offer_site;  // origin of Allegro's public offer pages
  std::string erli_shop_site;      // origin of Erli's public product pages
};

// The whole run; fails only when the selection cannot be resolved or its
// database job breaks.
Task<Result<records::OffersSyncSummary>> sync_offers(const OffersSyncEnvironment& env, std::int64_t owner,
                                                     db::offers::OffersSyncSelection selection,
                                                     OffersSyncReport report);

// The offers of `ids` on one account, read from its marketplace and stored
// as a synchronisation by ids reads and stores them, outside any run (no
// claim, progress or summary). An id the marketplace does not know is
// skipped: the counts say what was stored.
Task<Result<db::offers::SavedOffersCounts>> sync_account_offers_by_ids(const OffersSyncEnvironment& env,
                                                                       std::int64_t owner,
                                                                       const db::offers::SyncAccountRef& account,
                                                                       std::vector<std::string> ids);

// "allegro / Sklep1": the lower-case platform and the account name.
std::string offers_sync_account_label(const db::offers::SyncAccountRef& account);

// ---- Scopes ---------------------------------------------------------------------

// One ("publication.status", value) pair per value of each scope, in scope order.
std::vector<std::pair<std::string, std::string>> allegro_publication_status_filters(
    const std::vector<records::OfferSyncScope>& scopes);
// The "offerStatus" values of the scopes, each once.
std::vector<std::string> inpost_merchant_statuses_for_scopes(const std::vector<records::OfferSyncScope>& scopes);

// ---- Mapping --------------------------------------------------------------------

// One row of Allegro's offer list (without its details).
Result<db::offers::SyncedOffer> map_allegro_listing_offer(const platforms::AllegroOfferListingDto& row,
                                                          std::string_view offer_site);
db::offers::SyncedOffer map_erli_listed_product(const erli::ErliListedProduct& product, std::string_view shop_site);
// The row with its details: {"metadata", "offer"}.
Result<db::offers::SyncedOffer> map_inpost_merchant_synced_offer(
    const inpost_merchant::InpostMerchantOfferDetails& details);
// "23 %" gives 23, "ZW" and "np" give 0; any rate other than 0, 5, 8 or 23 gives none.
std::optional<std::int64_t> parse_inpost_merchant_tax_rate(std::string_view text);

}  // namespace vestrano::offers

#pragma once
// The offers bulk edit: one field (price, quantity or title) of many offers,
// changed offer by offer. Per offer: the new value computed from the stored
// row, the change written to the offer's marketplace and checked there, then
// the new value (or the offer's failure) stored on the local row, then one
// progress report. A stop asked for between offers ends the run; the offer
// under way is always finished. Failures of single offers are stored on them
// and the run goes on; only a failure of the run's own database work ends it.
// A draft of a multi-listing job has no marketplace offer yet: its new value,
// held to the same bounds, is stored on its row alone, for its send to take.
#include <cstdint>
#include <functional>
#include <string>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "db/repository/offers/offers_bulk_edit.hpp"
#include "orchestrators/warehouse/marketplace_stock.hpp"
#include "platforms/allegro/offer_conversion.hpp"
#include "records/event_records.hpp"
#include "records/offer_list.hpp"

namespace vestrano::offers {

// New clients (and a new InPost Merchant organization) for every offer.
using BulkEditClients = stock_sync::MarketplaceStockClients;

inline constexpr std::int64_t kInpostMerchantPriceMin = 1;
inline constexpr std::int64_t kInpostMerchantPriceMax = 99999999;
inline constexpr std::int64_t kInpostMerchantQuantityMax = 999999;

struct BulkEditJob {
  db::Db db;
  Runtime* runtime = nullptr;
  std::int64_t owner = 0;
  records::BulkEditScope scope;
  records::BulkOfferEdit edit;
  BulkEditClients clients;
  // Asked before every offer; true ends the run with success.
  std::function<bool()> stop_requested;
  // "offers-bulk-edit-progress"; called on a blocking thread.
  std::function<void(const records::BulkEditProgress&)> progress;
};

// Success, cancelled or not (an offer's failure once `owner` is no longer the
// signed-in owner ends the run as a cancel does, storing nothing for it); a
// failure only from the run's database work.
Task<Status> run_offers_bulk_edit(BulkEditJob job);

// One offer's marketplace step: success, or the offer's failure. For a job's
// draft without a marketplace id only the bounds are checked; nothing is sent.
Task<Status> apply_bulk_edit_to_offer(const BulkEditClients& clients, const db::offers::BulkEditTarget& target,
                                      const db::offers::BulkEditValue& value);

// The text stored on an offer for its failure: a message meant for the seller
// (a code, a code with its detail, a platform's converted error) as it is,
// anything else "err_server_generic".
std::string bulk_edit_error_text(const AppError& failure);

using platforms::allegro_amount_text_of;

}  // namespace vestrano::offers

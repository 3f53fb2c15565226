#pragma once
// A create of an offer whose answer may have been lost. Before a create on
// Allegro, Erli or InPost Merchant leaves, the save records what it carries
// (db::offers::OfferCreateIntent). When the program dies before the answer
// is read, the offer stays without its marketplace id; the next send asks
// the marketplace first:
// - Allegro: the seller's offers listed by the external id the create
//   carried (its SKU), or by its name when it had none, in its category,
//   with the same name and created since the intent (Allegro's creation
//   time, with a margin for the clocks);
// - Erli: the product of the SKU the create was sent under (Erli names a
//   product by it), even when the form now carries another SKU;
// - InPost Merchant: the offers whose externalId is the reference the
//   program drew for the create (a random UUID, so the match is sure).
// Every listing found is read by its id with the seller's own account, and
// judged by what that read gives: one the account cannot read is not the
// seller's. A listing that another local offer already names is never taken.
// One listing found: the offer is linked to it and the send goes on as a
// change. None: nothing was created, the intent is dropped and the send
// creates. Several: the send stops with "err_offer_create_uncertain" and the
// candidates, so the seller can link one (the form's external id) or create
// again knowingly. Listings found that only other local offers name (an
// offers sync may have stored the create's own listing before this check)
// are no "none": the send stops with the same code and "inList", each
// {"offerId", "externalId"}, and keeps the intent; only the seller's create
// again makes another listing. A marketplace that cannot answer stops the
// send with the same code, no candidates and the "reason", and keeps the
// intent: the seller can only ask again, since a create now could be the
// second one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/platform_codes.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "db/repository/offers/offer_editor_listing.hpp"
#include "orchestrators/offers/offers_sync.hpp"
#include "orchestrators/warehouse/marketplace_stock.hpp"

namespace vestrano::offers {

// How far the marketplace's creation time may lie before the intent and
// still be the create's own: the two clocks are not the same clock.
inline constexpr std::int64_t kCreateClockMarginMs = 10 * 60 * 1000;

struct LostCreateContext {
  db::Db db;
  Runtime* runtime = nullptr;  // database steps run on its blocking pool; inline when none
  std::int64_t owner = 0;
  std::int64_t account_id = 0;
  stock_sync::MarketplaceStockClients clients;
  // The seller saw the candidates and asked for a new listing all the same.
  // The marketplace is still asked first: a look-up that fails keeps the
  // intent, and a single listing found is linked as on any send.
  bool create_again = false;
  // No send goes on after the settling (the start's): a multi-listing job's
  // draft that gets linked leaves its job as listed in the link's own
  // transaction. A send lists it itself once its write ends.
  bool lists_job_drafts = false;
};

// Where the send goes on: the listing the lost create made (the offer is
// already linked to it) with, for InPost Merchant, its details as the
// previous details of the change; or nothing, and the send creates.
struct SettledCreate {
  std::optional<std::string> external_id;
  std::optional<nlohmann::json> previous_details;
  // The intent the link settled, should the link have to be undone.
  std::optional<db::offers::OfferCreateIntent> intent;
  // With `lists_job_drafts`: the base offers of the job the link closed.
  std::vector<std::int64_t> closed_job_base_offers;
  // The offer had a recorded create when it was asked for, whatever the
  // marketplace answered.
  bool had_intent = false;
};

// What the start does with the photos of a multi-listing job its settling
// closed: the base offers' folders under `offer_images_dir` are removed and
// their uploads queued for release (none: they stay), then `start_release`
// (if any) runs a release pass for the owner.
struct ClosedJobPhotos {
  std::optional<std::filesystem::path> offer_images_dir;
  std::function<void(std::int64_t owner)> start_release;
};

// The send of one offer running in this process, claimed for as long as it
// runs. A second send of the same offer meanwhile (another tab, "Sprawdź
// ponownie" after the page stopped waiting) would find the first one's
// create still unanswered, judge it as lost and create again: it is refused
// instead ("err_offer_write_pending"); and the start's settling leaves a
// create whose send runs to that send.
class OfferSendClaim {
 public:
  OfferSendClaim(std::int64_t owner, std::int64_t offer);
  ~OfferSendClaim();
  OfferSendClaim(const OfferSendClaim&) = delete;
  OfferSendClaim& operator=(const OfferSendClaim&) = delete;
  bool held() const { return held_; }

 private:
  std::int64_t owner_;
  std::int64_t offer_;
  bool held_;
};

// For an offer without a marketplace id: settles its recorded create, if
// any. `chosen`: the id the seller picked among the candidates of an
// earlier "err_offer_create_uncertain" (any other id is not taken).
Task<Result<SettledCreate>> settle_lost_create(const LostCreateContext& ctx, platforms::MarketplacePlatform platform,
                                               std::int64_t offer_id, std::optional<std::string> chosen);

// The start-up's settling: every create of the owner recorded before
// `started_before_ms` (Unix milliseconds) and still open, each asked of its
// marketplace as the send asks before it goes on, and never created again:
// one listing found is linked and then read back and stored as the offers
// sync by ids stores it (the local offer takes the listing's status and
// content); none drops the intent (the next send creates), and several, only
// listings other local offers name, or a marketplace that cannot answer keep
// it for the editor's choice. An offer whose send runs meanwhile is left to
// that send, which asks the same before it creates. Each
// create left open, and each linked listing not read back, is written to the
// error output. A linked draft of a multi-listing job leaves the job as
// listed with the link; a job so closed has its photos released as the
// editor's send releases them. Then every job draft that names its listing
// with no create recorded (its send ended between keeping the listing's id
// and listing the draft, or a restore brought the id over) leaves its job
// the same way, unless its send runs now, and is read back.
Task<void> settle_lost_creates(const OffersSyncEnvironment& env, std::int64_t owner, std::int64_t started_before_ms,
                               const ClosedJobPhotos& closed_job_photos = {});

// The platforms whose creates are recorded before they leave.
bool create_is_recorded(platforms::MarketplacePlatform platform);

// Milliseconds since 1970 by the system clock.
std::int64_t unix_now_ms();

}  // namespace vestrano::offers

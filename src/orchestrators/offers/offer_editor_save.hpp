#pragma once
// The offer editor's save: the seller's form turned back into the stored
// offer. One routine serves the three save commands: a draft stores the form
// locally, a send writes the offer to its marketplace first and stores what
// the marketplace reports, a copy stores the form as a new local draft.
//
// A send that creates an offer keeps a local row from before the write (a new
// offer is stored as a draft first) and records the marketplace's id of the
// new offer the moment the marketplace names it, so a send repeated after a
// failure changes that listing instead of publishing a second one. On
// Allegro and InPost Merchant the create is also recorded before it leaves,
// and a send of an offer whose create left no id first asks the marketplace
// what became of it (offer_create_recovery.hpp).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "orchestrators/warehouse/marketplace_stock.hpp"
#include "records/offer_editor.hpp"
#include "records/offer_records.hpp"

namespace vestrano::offers {

enum class SaveMode { Draft, Send, Copy };
using OfferSaveMode = SaveMode;

struct OfferEditorSaveContext {
  db::Db db;
  Runtime* runtime = nullptr;  // database steps run on its blocking pool; inline when none
  stock_sync::MarketplaceStockClients clients;
  std::string allegro_offer_site;  // the public site of Allegro offer pages
  // Starts the owner's photo release pass without waiting for it; none: not started.
  std::function<void(std::int64_t owner)> start_photo_release;
  // The seller was told that an earlier create of this offer may already be
  // listed ("err_offer_create_uncertain") and asked for a new listing.
  bool create_again = false;
  // Told each step of a send as it is reached ("intent-recorded",
  // "answered", "stored"); the kill tests stop the program there.
  std::function<void(std::string_view step)> on_step;
};

// The id of the stored offer: the copy's new id in copy mode. Nothing of a
// failed save is stored, except a send's new offer, which stays as a local
// draft (with the marketplace's id once the marketplace named one).
Task<Result<std::int64_t>> save_offer_from_editor(const OfferEditorSaveContext& ctx, std::int64_t owner,
                                                  offer_editor::OfferEditorSchema schema, SaveMode mode,
                                                  std::optional<std::filesystem::path> offer_images_dir);

// After a send closed a multi-listing job: removes the photo folders of its
// base offers and queues their uploads for release. Failures, a connection
// the pool cannot give included, go to the error output: the listing is
// already stored, so they never fail the save.
void release_closed_job_photos(const db::Db& db, std::int64_t owner, const std::filesystem::path& offer_images_dir,
                               const std::vector<std::int64_t>& base_offer_ids);
// The same on the runtime's blocking pool (inline when there is none).
Task<void> release_closed_job_photos_off_io(db::Db db, Runtime* runtime, std::int64_t owner,
                                            std::filesystem::path offer_images_dir,
                                            std::vector<std::int64_t> base_offer_ids);

// The schema's title, SKU, price amount and quantity from its "title", "sku",
// "price" and "quantity" fields; a price or quantity that is absent, negative
// or not finite leaves the member as it came. A price amount past
// kLargestOfferNumber minor units, from the field or as it came, is refused
// with "err_offer_price_required"; a quantity past kLargestOfferNumber with
// "err_offer_number_too_large".
Status derive_offer_summary_from_fields(offer_editor::OfferEditorSchema& schema);

// The stored row's job, template offer and image flags; in draft mode also its
// URL and error message, and a stored draft stays a draft.
void merge_stored_offer_into_schema(offer_editor::OfferEditorSchema& schema, const EditorOffer& stored, SaveMode mode);

}  // namespace vestrano::offers

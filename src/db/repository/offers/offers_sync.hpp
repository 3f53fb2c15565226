#pragma once
// Storing the offers that a synchronisation read from one account: one
// transaction per batch, each offer upserted by its platform id with its
// content and photo references; a batch is stored whole or not at all.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <variant>

#include "core/app_error.hpp"
#include "core/json/shared_records.hpp"
#include "records/enum_codes.hpp"
#include "records/offer_list.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::offers {

// What a synchronisation reads: whole accounts with their scopes, offer
// links, or offer ids of one account.
struct SyncByAccounts {
  std::vector<records::OffersSyncAccount> accounts;
};
struct SyncByLinks {
  std::vector<std::string> links;
};
struct SyncByIds {
  ShipmentChannel channel;
  std::vector<std::string> offer_ids;
};
using OffersSyncSelection = std::variant<SyncByAccounts, SyncByLinks, SyncByIds>;

// A connected account as the run knows it (platform in lower case).
struct SyncAccountRef {
  std::int64_t id = 0;
  std::string platform;
  std::string account;
  friend bool operator==(const SyncAccountRef&, const SyncAccountRef&) = default;
};

// One unit of work of a synchronisation.
struct SyncAccountScopes {
  SyncAccountRef account;
  std::vector<records::OfferSyncScope> scopes;
  friend bool operator==(const SyncAccountScopes&, const SyncAccountScopes&) = default;
};
struct SyncAccountOffers {
  SyncAccountRef account;
  std::vector<std::string> offer_ids;
  // The ids came from links: on Erli they are its own product numbers, never
  // the seller's ids (a link names one product by its number).
  bool from_links = false;
  friend bool operator==(const SyncAccountOffers&, const SyncAccountOffers&) = default;
};
// Offers of a platform that no local offer places on an account: each
// account is asked in turn for the ids not found so far.
struct SyncPlatformOffers {
  std::vector<SyncAccountRef> accounts;
  std::vector<std::string> offer_ids;
  bool from_links = false;  // as SyncAccountOffers's
  friend bool operator==(const SyncPlatformOffers&, const SyncPlatformOffers&) = default;
};
using OffersSyncTarget = std::variant<SyncAccountScopes, SyncAccountOffers, SyncPlatformOffers>;

// The targets of a selection; links and ids that lead nowhere raise the
// summary's `skipped`. Fails with "err_integration_unknown_account" for a
// channel without a connected account, "err_offers_sync_ids_required",
// "err_offers_sync_no_matching_link" or "err_not_available" (a shop link of
// the InPost marketplace with no stored offer and nothing else to read).
Result<std::vector<OffersSyncTarget>> resolve_offers_sync_selection(Connection& conn, std::int64_t owner,
                                                                    const OffersSyncSelection& selection,
                                                                    records::OffersSyncSummary& summary);

// One offer as a platform reader fills it (a database row, named by columns).
struct SyncedOffer {
  std::string external_id;
  std::string title;
  std::string sku;  // empty when the platform has none
  std::optional<std::string> thumbnail_url;
  std::optional<std::string> url;
  OfferStatus status = OfferStatus::Active;
  std::int64_t price_minor = 0;
  std::string currency = "PLN";
  std::int64_t quantity = 0;
  std::optional<std::int64_t> vat_rate;        // none keeps the stored rate
  std::optional<std::string> marketplace_id;  // none keeps the stored number
  std::optional<std::string> error_message;
  std::optional<std::string> details;  // the content document; none keeps the stored one
};

struct SavedOffersCounts {
  std::uint64_t added = 0;
  std::uint64_t updated = 0;
};

Result<SavedOffersCounts> save_synced_offers(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                             const std::vector<SyncedOffer>& batch);

}  // namespace vestrano::db::offers

#pragma once
// The records of the Offers screen: the list query and its page, the offer
// row that the list and the job pages show, and the filter scope that the
// bulk edit shares with the list. Member names are the JSON keys; members are
// written in declared order.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"
#include "core/search_text.hpp"
#include "records/enum_codes.hpp"
#include "records/event_records.hpp"

namespace vestrano::records {

using db::OfferStatus;

// The status tab of the list: "all" or one status. The same codes key the
// status counts.
enum class OfferStatusFilter { All, Active, OnHold, SoldOut, Draft, Rejected, SyncError, Ended };
JSON_ENUM(OfferStatusFilter, (All, "all"), (Active, "active"), (OnHold, "on-hold"), (SoldOut, "sold-out"),
          (Draft, "draft"), (Rejected, "rejected"), (SyncError, "sync-error"), (Ended, "ended"))

// Column sorts of the list: the first one that is not None wins, in member
// order.
struct OffersTableFilters {
  SortFilterStatus price = SortFilterStatus::None;
  SortFilterStatus quantity = SortFilterStatus::None;
  SortFilterStatus updatedAt = SortFilterStatus::None;
  friend bool operator==(const OffersTableFilters&, const OffersTableFilters&) = default;
};
JSON_RECORD(OffersTableFilters, price, quantity, updatedAt)

struct GetOffersParams {
  OfferStatusFilter status = OfferStatusFilter::All;
  std::vector<ShipmentChannel> channel;  // empty: every account
  SearchText search;
  std::uint32_t pageSize = 0;
  std::uint32_t pageIndex = 0;
  OffersTableFilters tableFilters;
  friend bool operator==(const GetOffersParams&, const GetOffersParams&) = default;
};
JSON_RECORD(GetOffersParams, status, channel, search, pageSize, pageIndex, tableFilters)

// The filters of the list without its paging: the bulk edit's filter scope.
struct BulkEditFilters {
  OfferStatusFilter status = OfferStatusFilter::All;
  std::vector<ShipmentChannel> channel;
  SearchText search;
  OffersTableFilters tableFilters;
  friend bool operator==(const BulkEditFilters&, const BulkEditFilters&) = default;
};
JSON_RECORD(BulkEditFilters, status, channel, search, tableFilters)

// ---- Synchronisation ------------------------------------------------------------

// The offer groups of an account that a synchronisation by accounts reads.
enum class OfferSyncScope { Active, Drafts, PendingReview, Ended };
JSON_ENUM(OfferSyncScope, (Active, "active"), (Drafts, "drafts"), (PendingReview, "pendingReview"), (Ended, "ended"))

// Without "scopes" (also as the one-element array [channel]) every group the
// account's platform offers is read, as with an empty list; null is refused.
struct OffersSyncAccount {
  ShipmentChannel channel;
  json::Def<std::vector<OfferSyncScope>> scopes;
  friend bool operator==(const OffersSyncAccount&, const OffersSyncAccount&) = default;
};
JSON_RECORD_SHORT_ARRAY(OffersSyncAccount, channel, scopes)

// The result of a synchronisation run is the data of "offers-sync-end".
using OffersSyncSummary = OffersSyncEndData;

// ---- Bulk edit ----------------------------------------------------------------

struct BulkEditIds {
  std::vector<std::int64_t> ids;
  friend bool operator==(const BulkEditIds&, const BulkEditIds&) = default;
};
JSON_RECORD_NAMED(BulkEditIds, "struct variant BulkEditScope::Ids", ids)
struct BulkEditByFilters {
  BulkEditFilters filters;
  friend bool operator==(const BulkEditByFilters&, const BulkEditByFilters&) = default;
};
JSON_RECORD_NAMED(BulkEditByFilters, "struct variant BulkEditScope::Filters", filters)
// Which offers a bulk edit changes: these ids, or what the list's filters select.
using BulkEditScope = std::variant<BulkEditIds, BulkEditByFilters>;
JSON_TAGGED_UNION(BulkEditScope, "kind", "ids", "filters")

enum class BulkPriceRounding { None, Ending99, Whole };
JSON_ENUM(BulkPriceRounding, (None, "none"), (Ending99, "ending99"), (Whole, "whole"))
enum class BulkQuantityMode { Delta, Set };
JSON_ENUM(BulkQuantityMode, (Delta, "delta"), (Set, "set"))

struct BulkPricePercent {
  double value = 0;  // per cent: 10 raises by a tenth
  BulkPriceRounding rounding = BulkPriceRounding::None;
  friend bool operator==(const BulkPricePercent&, const BulkPricePercent&) = default;
};
JSON_RECORD_NAMED(BulkPricePercent, "struct variant BulkPriceEdit::Percent", value, rounding)
struct BulkPriceDelta {
  std::int64_t amountMinor = 0;
  friend bool operator==(const BulkPriceDelta&, const BulkPriceDelta&) = default;
};
JSON_RECORD_NAMED(BulkPriceDelta, "struct variant BulkPriceEdit::Delta", amountMinor)
struct BulkPriceSet {
  std::int64_t amountMinor = 0;
  friend bool operator==(const BulkPriceSet&, const BulkPriceSet&) = default;
};
JSON_RECORD_NAMED(BulkPriceSet, "struct variant BulkPriceEdit::Set", amountMinor)
using BulkPriceEdit = std::variant<BulkPricePercent, BulkPriceDelta, BulkPriceSet>;
JSON_TAGGED_UNION(BulkPriceEdit, "mode", "percent", "delta", "set")

// The edit's variants under the tag `field`; a price edit's members (with
// its own tag `mode`) sit in the same object.
struct BulkPriceField {
  json::Flatten<BulkPriceEdit> edit;
  friend bool operator==(const BulkPriceField&, const BulkPriceField&) = default;
};
JSON_RECORD(BulkPriceField, edit)
struct BulkQuantityField {
  BulkQuantityMode mode = BulkQuantityMode::Delta;
  std::int64_t value = 0;
  friend bool operator==(const BulkQuantityField&, const BulkQuantityField&) = default;
};
JSON_RECORD_NAMED(BulkQuantityField, "struct variant BulkOfferEdit::Quantity", mode, value)
struct BulkTitleField {
  std::string value;
  friend bool operator==(const BulkTitleField&, const BulkTitleField&) = default;
};
JSON_RECORD_NAMED(BulkTitleField, "struct variant BulkOfferEdit::Title", value)
using BulkOfferEdit = std::variant<BulkPriceField, BulkQuantityField, BulkTitleField>;
JSON_TAGGED_UNION(BulkOfferEdit, "field", "price", "quantity", "title")

struct GetBulkEditParams {
  BulkEditScope scope;
  BulkOfferEdit edit;
  friend bool operator==(const GetBulkEditParams&, const GetBulkEditParams&) = default;
};
JSON_RECORD(GetBulkEditParams, scope, edit)


// One offer as the list, the job page and the job listings show it.
struct OfferRow {
  std::int64_t id = 0;
  std::string title;
  std::string sku;
  std::optional<std::string> thumbnailUrl;
  std::optional<std::string> url;
  std::optional<OfferStatus> status;  // none: a job's base offer
  Money price;
  std::int64_t quantity = 0;
  std::optional<std::int64_t> vatRate;
  std::string updatedAt;
  ShipmentChannel channel;
  bool assetsReady = true;
  std::optional<bool> hasImagesListed;
  std::optional<std::string> errorMessage;
  friend bool operator==(const OfferRow&, const OfferRow&) = default;
};
JSON_RECORD(OfferRow, id, title, sku, thumbnailUrl, url, status, price, quantity, vatRate, updatedAt, channel,
            assetsReady, hasImagesListed, errorMessage)

// Offers per status code and "all"; the keys are written in byte order.
struct OffersPageCounts {
  std::map<std::string, std::uint64_t> byStatus;
  friend bool operator==(const OffersPageCounts&, const OffersPageCounts&) = default;
};
JSON_RECORD(OffersPageCounts, byStatus)

struct OffersPageData {
  std::vector<OfferRow> rows;
  std::uint64_t total = 0;
  OffersPageCounts counts;
  friend bool operator==(const OffersPageData&, const OffersPageData&) = default;
};
JSON_RECORD(OffersPageData, rows, total, counts)

// One unfinished multi-listing job: `done` offers listed of `total`
// (listed plus drafts still waiting), as of its last edit.
struct JobSummary {
  std::int64_t jobId = 0;
  std::int64_t done = 0;
  std::int64_t total = 0;
  std::string updatedAt;
  friend bool operator==(const JobSummary&, const JobSummary&) = default;
};
JSON_RECORD(JobSummary, jobId, done, total, updatedAt)

// Which properties a multi-listing job's drafts take over from their base offer.
struct OfferCommonData {
  bool title = false;
  bool description = false;
  bool images = false;
  bool price = false;
  bool quantity = false;
  bool vatRate = false;
  bool ean = false;
  bool sku = false;
  friend bool operator==(const OfferCommonData&, const OfferCommonData&) = default;
};
JSON_RECORD(OfferCommonData, title, description, images, price, quantity, vatRate, ean, sku)

// The offers to copy and the target accounts of a new multi-listing job.
struct GetCreateJobParams {
  std::vector<std::int64_t> offerIds;
  OfferCommonData commonData;
  std::vector<ShipmentChannel> accounts;
  friend bool operator==(const GetCreateJobParams&, const GetCreateJobParams&) = default;
};
JSON_RECORD(GetCreateJobParams, offerIds, commonData, accounts)

// What became of a job's draft: still a draft, listed, or listed and then
// deleted locally.
enum class JobListingState { Draft, Listed, Deleted };
JSON_ENUM(JobListingState, (Draft, "draft"), (Listed, "listed"), (Deleted, "deleted"))

struct JobListingRow {
  std::int64_t id = 0;
  ShipmentChannel channel;
  JobListingState state = JobListingState::Draft;
  std::optional<std::string> listedAt;
  std::optional<std::int64_t> offerId;
  friend bool operator==(const JobListingRow&, const JobListingRow&) = default;
};
JSON_RECORD(JobListingRow, id, channel, state, listedAt, offerId)

// One base offer of a job: its listing records and its drafts still waiting.
struct JobListingsData {
  std::vector<JobListingRow> listings;
  std::vector<OfferRow> offers;
  friend bool operator==(const JobListingsData&, const JobListingsData&) = default;
};
JSON_RECORD(JobListingsData, listings, offers)

// The status a filter code stands for: the codes other than "all" are the
// status codes themselves; none for "all".
inline std::optional<OfferStatus> offer_status_of(OfferStatusFilter filter) {
  return json::enum_from_text<OfferStatus>(json::enum_text(filter));
}

}  // namespace vestrano::records

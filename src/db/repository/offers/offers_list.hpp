#pragma once
// The offers list, declared once (see db/kept_list_schema.hpp): its key rows
// are the offers' own columns, of the main list only (the offers without a
// job); the page's tab counts come from the number of offers per account and
// status (offer_status_counts); its mark moves with what the page's filters,
// sorts and search read, and the finer mark offer_status_ids_version only
// with the offers joining or leaving the list or changing status (the page
// keeps the ids of each status across the list's other moves, the usual
// writes of a sync). The search's full-text index (offers_fts) covers every
// offer, for the warehouse's offer import too, and is kept by its own
// triggers.
//
// A new filter: a column row here (with its comparison and the request's
// member it reads; counted, as the tab counts follow every filter), the
// member in GetOffersParams, and the index that serves it (here too).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"
#include "db/kept_list_schema.hpp"
#include "records/offer_list.hpp"

namespace vestrano::db::offers {

// What a statement of the page filters the main list by: the request's
// filters, with its status tab or without it (the counts per status, and
// what a search found, read every tab).
struct ListFilter {
  const records::GetOffersParams& request;
  bool tab = true;
};

using ListColumn = kept::Column<ListFilter>;

inline constexpr ListColumn kListColumns[] = {
    // The channel filter: the chosen accounts, one comparison of platform
    // and account each (the accounts of one owner are few, so that the
    // planner reads them at once). A platform compares without regard to
    // case (the list hands them out lower-cased).
    {.name = "account_id",
     .type = "INTEGER",
     .counted = "@",
     .compare = "@ IN (SELECT a.id FROM accounts a WHERE a.owner_id = ? AND ({lower(a.platform) = lower(?) AND a.account = ?}))",
     .requested = [](const ListFilter& f, std::int64_t owner) -> kept::Requested {
       if (f.request.channel.empty()) return std::nullopt;
       std::vector<kept::Bound> values{owner};
       for (const auto& channel : f.request.channel) {
         values.emplace_back(channel.platform);
         values.emplace_back(channel.account);
       }
       return values;
     }},
    {.name = "status",
     .type = "TEXT",
     .counted = "@",
     .compare = "@ = ?",
     .requested = [](const ListFilter& f, std::int64_t) -> kept::Requested {
       const auto status = records::offer_status_of(f.request.status);
       if (!f.tab || !status) return std::nullopt;
       return std::vector<kept::Bound>{std::string(json::enum_text(*status))};
     }},
    // The sorts.
    {.name = "price_minor", .type = "INTEGER"},
    {.name = "quantity", .type = "INTEGER"},
    {.name = "updated_at", .type = "TEXT"},
    // What the search finds an offer by (its search text), so that a searched
    // page keeps its known rows across other writes.
    {.name = "title", .type = "TEXT"},
    {.name = "sku", .type = "TEXT"},
    {.name = "external_id", .type = "TEXT"},
    {.name = "marketplace_id", .type = "TEXT"},
};

inline constexpr kept::Joined kListJoined[] = {{.table = "accounts", .reads = "id, owner_id, platform, account"}};
// The sort's indexes carry the account, so that a page's ids under a channel
// filter come from an index alone; the status index carries job_id, so that
// the ids of each status are read from it alone.
inline constexpr kept::Index kListIndexes[] = {
    {"offers_owner_status_idx", "offers (owner_id, status, job_id) WHERE job_id IS NULL"},
    {"offers_owner_account_status_idx", "offers (owner_id, account_id, status) WHERE job_id IS NULL"},
    {"offers_owner_price_idx", "offers (owner_id, price_minor, id, account_id) WHERE job_id IS NULL"},
    {"offers_owner_quantity_idx", "offers (owner_id, quantity, id, account_id) WHERE job_id IS NULL"},
    {"offers_owner_updated_at_idx", "offers (owner_id, updated_at, id, account_id) WHERE job_id IS NULL"},
    {"offers_owner_status_price_idx", "offers (owner_id, status, price_minor, id, account_id) WHERE job_id IS NULL"},
    {"offers_owner_status_quantity_idx", "offers (owner_id, status, quantity, id, account_id) WHERE job_id IS NULL"},
    {"offers_owner_status_updated_at_idx", "offers (owner_id, status, updated_at, id, account_id) WHERE job_id IS NULL"},
};
inline constexpr std::string_view kListFormer[] = {
    "list_versions_offers_ai",     "list_versions_offers_ad",     "list_versions_offers_au",
    "list_versions_accounts_ai",   "list_versions_accounts_ad",   "list_versions_accounts_au",
    "offer_status_ids_version_ai", "offer_status_ids_version_ad", "offer_status_ids_version_au",
};

inline constexpr kept::List<ListFilter> kList = {
    .name = "offers",
    .source = "offers",
    .alias = "o",
    .reads = {},
    .columns = kListColumns,
    .sort = "updated_at",
    .counts = "offer_status_counts",
    .joined = kListJoined,
    .indexes = kListIndexes,
    .former = kListFormer,
    .member = "@job_id IS NULL",
    .member_reads = "job_id",
    .finer = "offer_status_ids_version",
    .finer_reads = "status",
};

// Its kept tables and triggers (the schema step "offers_list", see
// db/migrations) and their recounts (db/derived_state.cpp).
using ListSql = kept::Texts<kList>;

}  // namespace vestrano::db::offers

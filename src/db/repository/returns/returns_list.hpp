#pragma once
// The returns list, declared once (see db/kept_list_schema.hpp): one narrow
// key row per return (return_page_keys: its filter columns, its refund kind
// as the page shows it, its report time and its search text), the page's
// counts per owner, account, kind, status and refund kind
// (return_page_counts), and a trigram index of the search text
// (return_page_fts), which narrows a search to the returns that can hold the
// searched text before the exact comparison.
//
// A new filter: a column row here (with its comparison and the request's
// member it reads), the member in GetReturnsParams, and the index that
// serves it.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "db/kept_list_schema.hpp"
#include "records/returns.hpp"

namespace vestrano::db::returns {

using ListColumn = kept::Column<records::GetReturnsParams>;

// A request's text filter, "all" for none.
inline constexpr auto kChosen = [](const std::string& value) -> kept::Requested {
  if (value == "all") return std::nullopt;
  return std::vector<kept::Bound>{value};
};

inline constexpr ListColumn kListColumns[] = {
    // The channel filter: the chosen accounts as one bound list, so that the
    // statement's text stays the same for any number of them.
    {.name = "account_id",
     .type = "INTEGER",
     .counted = "@",
     .compare = "@ IN (SELECT a.id FROM accounts a WHERE a.owner_id = ? AND EXISTS (SELECT 1 FROM json_each(?) c"
                " WHERE c.value ->> 0 = a.platform AND c.value ->> 1 = a.account))",
     .requested = [](const records::GetReturnsParams& p, std::int64_t owner) -> kept::Requested {
       if (p.channel.empty()) return std::nullopt;
       auto chosen = nlohmann::json::array();
       for (const auto& channel : p.channel) chosen.push_back(nlohmann::json::array({channel.platform, channel.account}));
       return std::vector<kept::Bound>{owner, chosen.dump()};
     }},
    {.name = "type",
     .type = "TEXT",
     .counted = "@",
     .compare = "@ = ?",
     .requested = [](const records::GetReturnsParams& p, std::int64_t) { return kChosen(p.type); }},
    {.name = "status",
     .type = "TEXT",
     .counted = "@",
     .compare = "@ = ?",
     .requested = [](const records::GetReturnsParams& p, std::int64_t) -> kept::Requested {
       return std::vector<kept::Bound>{std::string(json::enum_text(p.status))};
     }},
    // As the page shows it: none for a refund of nothing, a rejected return
    // and a completed exchange.
    {.name = "refund_kind",
     .type = "TEXT",
     .from = "CASE WHEN json_extract(r.details_json, '$.refund.state') = 'done'\n"
             "         THEN CASE WHEN json_extract(r.details_json, '$.refund.settlement.amount.amountMinor') = 0\n"
             "                   THEN 'none'\n"
             "                   ELSE json_extract(r.details_json, '$.refund.settlement.mode') END\n"
             "       WHEN r.status = 'rejected' THEN 'none'\n"
             "       WHEN r.type = 'exchange' AND r.status = 'completed' THEN 'none'\n"
             "  END",
     .nullable = true,
     .counted = "coalesce(@, '')",
     .compare = "@ = ?",
     .requested = [](const records::GetReturnsParams& p, std::int64_t) { return kChosen(p.refund); }},
    {.name = "reported_at", .type = "TEXT"},
    // The searched text: the id, external id, customer name and city, each
    // item's name and stock code, and the parcels' waybills, apart by
    // char(31). Only a search reads it: its change moves no mark.
    {.name = "doc",
     .type = "TEXT",
     .from = "CAST(r.id AS TEXT) || char(31) || coalesce(r.external_id, '') || char(31) || r.customer_name\n"
             "    || char(31) || r.customer_city\n"
             "    || coalesce((SELECT group_concat(char(31) || coalesce(json_extract(item.value, '$.name'), '') || char(31)\n"
             "                                     || coalesce(json_extract(item.value, '$.sku'), ''), '')\n"
             "                 FROM json_each(r.details_json, '$.items') item), '')\n"
             "    || coalesce((SELECT group_concat(char(31) || p.waybill, '')\n"
             "                 FROM return_parcels p WHERE p.owner_id = r.owner_id AND p.return_id = r.id), '')",
     .marks = false,
     .searched = true},
};

inline constexpr kept::Feeder kListFeeders[] = {
    {.table = "return_parcels", .id_of = "return_id", .reads = "owner_id, return_id, waybill", .feeds = "doc"},
};
inline constexpr kept::Joined kListJoined[] = {{.table = "accounts", .reads = "id, owner_id, platform, account"}};
inline constexpr std::string_view kReturnUniques[] = {"id", "owner_id, account_id, external_id"};
inline constexpr std::string_view kParcelUniques[] = {"owner_id, return_id, waybill"};
inline constexpr kept::Guarded kListGuarded[] = {
    {.table = "customer_returns", .row = "id", .uniques = kReturnUniques},
    {.table = "return_parcels", .row = "owner_id, return_id, waybill", .uniques = kParcelUniques},
};
inline constexpr kept::Index kListIndexes[] = {
    // The tabs' order with every filtered column and the searched text: a
    // page, a count or a broad search's walk reads the index alone.
    {"return_page_keys_page_idx",
     "return_page_keys (owner_id, status, reported_at DESC, id DESC, type, refund_kind, account_id, doc)"},
};
inline constexpr std::string_view kListFormer[] = {
    "customer_returns_page_ai",      "customer_returns_page_au",      "customer_returns_page_ad",
    "return_parcels_page_ai",        "return_parcels_page_ad",        "return_parcels_page_au",
    "list_versions_returns_ai",      "list_versions_returns_ad",      "list_versions_returns_au",
};

inline constexpr kept::List<records::GetReturnsParams> kList = {
    .name = "returns",
    .source = "customer_returns",
    .alias = "r",
    .reads = "external_id, customer_city, details_json",
    .columns = kListColumns,
    .sort = "reported_at",
    .counts = "return_page_counts",
    .keys = "return_page_keys",
    .view = "v_return_page_keys",
    .fts = "return_page_fts",
    .feeders = kListFeeders,
    .joined = kListJoined,
    .guarded = kListGuarded,
    .indexes = kListIndexes,
    .former = kListFormer,
};

// Its kept tables and triggers (the schema step "returns_list", see
// db/migrations) and their recounts (db/derived_state.cpp).
using ListSql = kept::Texts<kList>;

}  // namespace vestrano::db::returns

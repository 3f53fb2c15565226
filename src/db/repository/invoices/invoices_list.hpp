#pragma once
// The invoices list, declared once (see db/kept_list_schema.hpp): its key
// rows are the KSeF invoices' own columns (the order indexes carry every
// filtered column, so that a page's ids, and the rows skipped before a later
// page, come from an index alone); the page's totals come from the number of
// invoices per account, side, type, status and mode (ksef_invoice_counts);
// and its recent changes are logged where its mark moves
// (ksef_invoice_moves: the images of each changed invoice in the columns the
// filters without a search and the order read, the old one on side 0 of an
// update or a delete and the new one on side 1 of an insert or an update,
// under the mark the change gave the list), so that a connection carries what
// it knows of a list's rows across them instead of starting afresh (the log
// keeps the last 256 marks).
//
// A new filter: a column row here (with its comparison and the request's
// member it reads), the member in GetInvoicesParams, and the index that
// serves it.
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "db/kept_list_schema.hpp"
#include "records/invoices.hpp"

namespace vestrano::db::invoices {

using ListColumn = kept::Column<records::GetInvoicesParams>;
using records::GetInvoicesParams;
using records::InvoiceStatusFilter;

inline constexpr ListColumn kListColumns[] = {
    {.name = "credential_id",
     .type = "INTEGER",
     .counted = "@",
     .compare = "@ = ?",
     .requested = [](const GetInvoicesParams& p, std::int64_t) -> kept::Requested {
       return std::vector<kept::Bound>{p.accountId};
     }},
    {.name = "subject",
     .type = "TEXT",
     .counted = "@",
     .compare = "@ = ?",
     .requested = [](const GetInvoicesParams& p, std::int64_t) -> kept::Requested {
       return std::vector<kept::Bound>{std::string(code(p.subject))};
     }},
    {.name = "invoice_type",
     .type = "TEXT",
     .counted = "@",
     .compare = "@ IN (?*)",
     .requested = [](const GetInvoicesParams& p, std::int64_t) -> kept::Requested {
       std::vector<kept::Bound> types;
       for (auto type : p.invoiceTypes) types.emplace_back(std::string(json::enum_text(type)));
       return types;
     }},
    {.name = "status",
     .type = "TEXT",
     .counted = "@",
     .compare = "@ = ?",
     .requested = [](const GetInvoicesParams& p, std::int64_t) -> kept::Requested {
       if (p.status == InvoiceStatusFilter::All || p.status == InvoiceStatusFilter::Offline) return std::nullopt;
       return std::vector<kept::Bound>{std::string(json::enum_text(p.status))};
     },
     .literal = true},
    // The offline tab: the mode as a fixed text, so that the partial index
    // of offline invoices serves it.
    {.name = "invoicing_mode",
     .type = "TEXT",
     .counted = "@",
     .compare = "@ = 'offline'",
     .requested = [](const GetInvoicesParams& p, std::int64_t) -> kept::Requested {
       if (p.status != InvoiceStatusFilter::Offline) return std::nullopt;
       return std::vector<kept::Bound>{};
     }},
    // What a search compares (the page's own), and the order.
    {.name = "invoice_number", .type = "TEXT"},
    {.name = "ksef_number", .type = "TEXT"},
    {.name = "seller_identifier", .type = "TEXT"},
    {.name = "buyer_identifier", .type = "TEXT"},
    {.name = "issue_date", .type = "TEXT"},
};

inline constexpr std::string_view kInvoiceUniques[] = {"id", "owner_id, credential_id, ksef_number"};
inline constexpr kept::Guarded kListGuarded[] = {{.table = "ksef_invoice", .row = "id", .uniques = kInvoiceUniques}};
// The order's indexes: of every status, of one status, of one type, of the
// offline invoices.
inline constexpr std::string_view kPageIndex = "ksef_invoice_page_idx";
inline constexpr std::string_view kStatusIndex = "ksef_invoice_status_idx";
inline constexpr std::string_view kOfflineIndex = "ksef_invoice_offline_idx";
// The number's prefix under every filter of the list, from the index alone:
// the invoices a number search finds with their places in the order, and
// how many of a broad one's lie inside its range or outside it.
inline constexpr std::string_view kNumberIndex = "ksef_invoice_number_page_idx";
inline constexpr kept::Index kListIndexes[] = {
    {kPageIndex,
     "ksef_invoice (owner_id, credential_id, subject, issue_date DESC, id DESC, invoice_type, status, invoicing_mode)"},
    {kStatusIndex, "ksef_invoice (owner_id, credential_id, subject, status, issue_date DESC, id DESC, invoice_type)"},
    {"ksef_invoice_type_idx", "ksef_invoice (owner_id, credential_id, subject, invoice_type, issue_date DESC, id DESC)"},
    {kOfflineIndex,
     "ksef_invoice (owner_id, credential_id, subject, issue_date DESC, id DESC, invoice_type) WHERE invoicing_mode = 'offline'"},
    {kNumberIndex,
     "ksef_invoice (owner_id, credential_id, subject, invoice_number COLLATE NOCASE, invoice_type, status, invoicing_mode, "
     "issue_date)"},
};
inline constexpr std::string_view kListFormer[] = {"list_versions_invoices_ai", "list_versions_invoices_ad",
                                                   "list_versions_invoices_au"};

inline constexpr kept::List<GetInvoicesParams> kList = {
    .name = "invoices",
    .source = "ksef_invoice",
    .alias = "i",
    .reads = {},
    .columns = kListColumns,
    .sort = "issue_date",
    .counts = "ksef_invoice_counts",
    .guarded = kListGuarded,
    .indexes = kListIndexes,
    .log = "ksef_invoice_moves",
    .former = kListFormer,
};

// Its kept tables and triggers (the schema step "invoices_list", see
// db/migrations) and their recounts (db/derived_state.cpp).
using ListSql = kept::Texts<kList>;

}  // namespace vestrano::db::invoices

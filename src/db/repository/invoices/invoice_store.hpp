#pragma once
// The invoice rows of an owner (ksef_invoice with its document and its
// references): the draft store, the check whether a number is taken, the
// rewrite of an invoice's references and the read of its related invoices.
// Every statement is bound to the owner; every write runs in one immediate
// transaction, so a failed save leaves the previous row, document and
// references as they were.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/json/shared_records.hpp"
#include "records/enum_codes.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::invoices {

// What a stored reference of an invoice says about the invoice it names.
enum class InvoiceRelation : std::uint8_t { Corrects, Advance };
JSON_ENUM(InvoiceRelation, (Corrects, "corrects"), (Advance, "advance"))

// "nieznany <label> w bazie danych: <text>" for any other text.
Result<InvoiceSubject> parse_invoice_subject_code(std::string_view text);  // "podmiot faktury"
Result<InvoiceType> parse_invoice_type_code(std::string_view text);        // "rodzaj faktury"

struct InvoiceReferenceRow {
  InvoiceRelation relation = InvoiceRelation::Corrects;
  std::optional<std::string> ksef_number;
  std::optional<std::string> invoice_number;
  std::optional<std::string> issue_date;
  friend bool operator==(const InvoiceReferenceRow&, const InvoiceReferenceRow&) = default;
};

// The columns of a draft, built by the caller from a validated draft.
struct InvoiceDraftRow {
  std::string invoice_number;
  std::string issue_date;
  std::optional<std::string> seller_identifier;
  std::optional<std::string> seller_name;
  std::optional<std::string> buyer_identifier;
  std::optional<std::string> buyer_name;
  std::int64_t net_minor = 0;
  std::int64_t gross_minor = 0;  // invoice currency
  std::string currency;
  std::int64_t vat_minor = 0;  // PLN
  std::string created_at;
  std::string xml;
  std::vector<InvoiceReferenceRow> references;
  InvoiceSubject subject = InvoiceSubject::Sales;
  InvoiceType invoice_type = InvoiceType::Vat;
};

struct RelatedInvoice {
  InvoiceRelation relation = InvoiceRelation::Corrects;
  bool reverse = false;  // the other invoice points at this one
  std::int64_t id = 0;
  std::string invoice_number;
  std::optional<std::string> ksef_number;
  std::string issue_date;
  friend bool operator==(const RelatedInvoice&, const RelatedInvoice&) = default;
};

// The stored draft_json of a draft row; none when no draft of the owner has
// that id.
Result<std::optional<std::string>> load_invoice_draft_json(Connection& conn, std::int64_t owner,
                                                           std::int64_t invoice_id);
// Inserts a new draft or rewrites an existing one (its account, mode, status
// and creation time stay). "err_invoice_not_found" for an id that is no draft
// of this owner and account; "err_invoice_number_taken" when a non-rejected
// row of the same seller and account (another draft included) has the number.
// With `link_order`, the order's link and history entry are written in the
// same transaction ("err_invoice_order_invoiced" when the order has a live
// invoice already; nothing is written then).
Result<std::int64_t> store_invoice_draft(Connection& conn, std::int64_t owner, std::int64_t credential_id,
                                         std::optional<std::int64_t> invoice_id, const InvoiceDraftRow& row,
                                         std::string_view draft_json,
                                         std::optional<std::int64_t> link_order = std::nullopt);
// All listed drafts or none: an id that is no draft of the owner fails the
// whole list with "err_invoice_not_found".
Status delete_invoice_draft(Connection& conn, std::int64_t owner, const std::vector<std::int64_t>& invoice_ids);

// A non-rejected row of the account and seller carries the number (letter
// case of ASCII letters ignored).
Result<bool> is_invoice_number_taken(Connection& conn, std::int64_t owner, std::int64_t credential_id,
                                     std::string_view seller_identifier, std::string_view invoice_number);

// Replaces the references of one of the owner's invoices; a reference with
// neither number is skipped. Runs inside the caller's transaction.
Status replace_invoice_references(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                  const std::vector<InvoiceReferenceRow>& references);

// The invoices this one points at (reverse false) and those pointing at it
// (reverse true), by issue date then id.
Result<std::vector<RelatedInvoice>> load_related_invoices(Connection& conn, std::int64_t owner,
                                                          std::int64_t invoice_id);

// "nieznane powiązanie faktur „<text>”" for any other text.
Result<InvoiceRelation> parse_invoice_relation_code(std::string_view text);

}  // namespace vestrano::db::invoices

#pragma once
// An FA(3) draft made into a stored invoice without KSeF: saved as a draft
// for online sending, or issued offline with its two verification links
// (code I of the invoice, code II signed with the account's KSeF Offline
// certificate) and stored as waiting to be sent. Both run on the caller's
// connection inside a database job.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "core/decimal.hpp"
#include "db/repository/invoices/issued_invoices.hpp"
#include "db/sqlite.hpp"
#include "invoice_xml/drafts/invoice_draft.hpp"

namespace vestrano::invoices {

using IssueTime = std::chrono::sys_seconds;

// Minor units after rounding half to even; "kwota <amount> poza zakresem"
// beyond 64 bits.
Result<std::int64_t> amount_to_minor_units(const Decimal& amount, std::string_view currency);
// The rows' VAT when the currency is exactly "PLN", else their VAT in PLN;
// missing values skipped.
Result<Decimal> sum_vat_amounts_in_pln(const std::vector<invoice_xml::drafts::Fa3DraftVatRow>& rows,
                                       std::string_view currency);
struct PartyColumns {
  std::optional<std::string> identifier;
  std::optional<std::string> name;
};
PartyColumns party_identifier_and_name(const invoice_xml::drafts::DraftParty& party);
std::vector<db::invoices::InvoiceReferenceRow> collect_fa3_draft_references(const invoice_xml::drafts::Fa3Draft& fa3);

// The columns of an invoice row summarised from an FA(3) draft; the subject
// follows where the account's NIP stands on the invoice.
Result<db::invoices::IssuedInvoiceFields> summarize_fa3_draft(const invoice_xml::drafts::InvoiceDraft& draft,
                                                              std::string_view account_nip, std::string xml,
                                                              IssueTime now);

// Checks and stores a draft meant for online sending; its id. With an order,
// the order's link and history entry are written in the same transaction.
Result<std::int64_t> prepare_fa3_invoice_online(db::Connection& conn, std::int64_t owner, std::int64_t account_id,
                                                std::optional<std::int64_t> draft_id,
                                                const invoice_xml::drafts::InvoiceDraft& draft, IssueTime now,
                                                std::optional<std::int64_t> link_order = std::nullopt);

// An invoice stored for online sending, before it leaves for KSeF.
struct StoredForSending {
  std::int64_t id = 0;
  std::string invoice_number;
  InvoiceType invoice_type = InvoiceType::Vat;
  std::string xml;
};
// Builds the document and stores the invoice "processing" without send
// references, under way in the run `generation`, the number checked in the
// store's transaction; nothing is sent.
Result<StoredForSending> store_fa3_invoice_for_sending(db::Connection& conn, std::int64_t owner,
                                                       std::int64_t account_id,
                                                       const invoice_xml::drafts::InvoiceDraft& draft, IssueTime now,
                                                       std::int64_t generation);

struct OfflineIssueOptions {
  std::string qr_base;                       // the verification service, no trailing "/"
  std::optional<std::int64_t> order_id;      // linked in the same transaction
  db::invoices::StorePointHook reached;      // crash tests only
};
// Issues offline and stores it "pending"; its id.
Result<std::int64_t> issue_fa3_invoice_offline(db::Connection& conn, std::int64_t owner, std::int64_t account_id,
                                               const invoice_xml::drafts::InvoiceDraft& draft, IssueTime now,
                                               const OfflineIssueOptions& options);

}  // namespace vestrano::invoices

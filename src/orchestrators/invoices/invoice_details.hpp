#pragma once
// One invoice as the invoice view shows it: its KSeF data, the document drawn
// from its stored XML, the actions the view offers, its history on this
// computer, the invoices related to it and its verification QR codes. The
// builders are pure functions of the stored header, document and references;
// fetching a missing XML from KSeF is the one outside call.
//
// The view records are written only: every key always, null for an absent
// value, decimals as strings, enumerations as their codes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async.hpp"
#include "core/expected.hpp"
#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"
#include "db/pool.hpp"
#include "db/repository/invoices/invoice_header.hpp"
#include "db/repository/invoices/invoice_store.hpp"
#include "db/repository/invoices/issued_invoices.hpp"
#include "invoice_xml/preview/preview_model.hpp"
#include "records/enum_codes.hpp"

namespace vestrano {
class Runtime;
}

namespace vestrano::invoices {

enum class InvoiceActionState : std::uint8_t { Enabled, Disabled, Hidden };
JSON_ENUM(InvoiceActionState, (Enabled, "enabled"), (Disabled, "disabled"), (Hidden, "hidden"))

enum class InvoiceHistoryEventKind : std::uint8_t { Created, Sent, Processing, SendFailed, Accepted, Rejected };
JSON_ENUM(InvoiceHistoryEventKind, (Created, "created"), (Sent, "sent"), (Processing, "processing"),
          (SendFailed, "sendFailed"), (Accepted, "accepted"), (Rejected, "rejected"))

// How a related invoice is related: the stored kind of the reference
// (corrects, advance) and its direction. Written as the view's "relation".
enum class InvoiceRelationView : std::uint8_t { Corrects, CorrectedBy, Advance, Settles };
JSON_ENUM(InvoiceRelationView, (Corrects, "corrects"), (CorrectedBy, "correctedBy"), (Advance, "advance"),
          (Settles, "settles"))

enum class InvoiceQrKind : std::uint8_t { Invoice, Certificate };
JSON_ENUM(InvoiceQrKind, (Invoice, "invoice"), (Certificate, "certificate"))

enum class InvoiceDocumentIssueKind : std::uint8_t { Missing, Unreadable };
JSON_ENUM(InvoiceDocumentIssueKind, (Missing, "missing"), (Unreadable, "unreadable"))

struct InvoiceKsefInfo {
  std::optional<std::string> ksefNumber;
  std::optional<std::string> formCode;
  std::string issueDate;
  std::optional<std::string> invoicingDate;
  std::optional<std::string> acquisitionDate;
  std::optional<std::string> permanentStorageDate;
  invoice_xml::InvoicePreviewAmount net;
  invoice_xml::InvoicePreviewAmount vat;  // always PLN
  invoice_xml::InvoicePreviewAmount gross;
  bool isSelfInvoicing = false;
  bool hasAttachment = false;
  std::optional<std::string> invoiceHash;
  std::optional<std::string> correctedInvoiceHash;
};
JSON_RECORD(InvoiceKsefInfo, ksefNumber, formCode, issueDate, invoicingDate, acquisitionDate, permanentStorageDate,
            net, vat, gross, isSelfInvoicing, hasAttachment, invoiceHash, correctedInvoiceHash)

struct InvoiceCapabilities {
  InvoiceActionState correct = InvoiceActionState::Hidden;
  InvoiceActionState xml = InvoiceActionState::Hidden;
  InvoiceActionState fetchXml = InvoiceActionState::Hidden;
  InvoiceActionState upo = InvoiceActionState::Hidden;
  InvoiceActionState send = InvoiceActionState::Hidden;
  InvoiceActionState checkStatus = InvoiceActionState::Hidden;
  friend bool operator==(const InvoiceCapabilities&, const InvoiceCapabilities&) = default;
};
JSON_RECORD(InvoiceCapabilities, correct, xml, fetchXml, upo, send, checkStatus)

struct InvoiceHistoryEvent {
  std::string at;
  InvoiceHistoryEventKind kind = InvoiceHistoryEventKind::Created;
  std::optional<std::string> message;
  friend bool operator==(const InvoiceHistoryEvent&, const InvoiceHistoryEvent&) = default;
};
JSON_RECORD(InvoiceHistoryEvent, at, kind, message)

struct InvoiceRelatedReference {
  std::string id;
  std::string invoiceNumber;
  std::optional<std::string> ksefNumber;
  std::string issueDate;
  InvoiceRelationView relation = InvoiceRelationView::Corrects;
  friend bool operator==(const InvoiceRelatedReference&, const InvoiceRelatedReference&) = default;
};
JSON_RECORD(InvoiceRelatedReference, id, invoiceNumber, ksefNumber, issueDate, relation)

struct InvoiceQrCode {
  InvoiceQrKind kind = InvoiceQrKind::Invoice;
  std::string url;
  std::string svg;
  std::string label;
};
JSON_RECORD(InvoiceQrCode, kind, url, svg, label)

struct InvoiceDocumentIssue {
  InvoiceDocumentIssueKind kind = InvoiceDocumentIssueKind::Missing;
  std::optional<std::string> message;
  friend bool operator==(const InvoiceDocumentIssue&, const InvoiceDocumentIssue&) = default;
};
JSON_RECORD(InvoiceDocumentIssue, kind, message)

struct InvoiceDetails {
  std::string id;
  std::string invoiceNumber;
  InvoiceType type = InvoiceType::Vat;
  db::InvoiceStatus status = db::InvoiceStatus::Draft;
  db::InvoicingMode invoicingMode = db::InvoicingMode::Online;
  std::optional<std::string> statusMessage;
  InvoiceKsefInfo ksef;
  std::optional<invoice_xml::InvoicePreview> document;
  std::optional<InvoiceDocumentIssue> documentIssue;
  InvoiceCapabilities capabilities;
  std::vector<InvoiceHistoryEvent> history;
  std::vector<InvoiceRelatedReference> related;
  std::vector<InvoiceQrCode> qr;
};
JSON_RECORD(InvoiceDetails, id, invoiceNumber, type, status, invoicingMode, statusMessage, ksef, document,
            documentIssue, capabilities, history, related, qr)

// The form code of an invoice type: "FA (3)", "FA_RR (1)", "PEF (3)" or "PEF_KOR (3)".
std::string_view invoice_form_code(InvoiceType type);
// Vat, Zal, Kor, Roz, Upr, KorZal, KorRoz.
bool is_fa3_invoice_type(InvoiceType type);

// A stored minor-unit amount in the currency's decimal places (123000 PLN: "1230.00").
std::string minor_units_text(std::int64_t minor, std::string_view currency);

struct InvoiceDocumentResult {
  std::optional<invoice_xml::InvoicePreview> document;
  std::optional<InvoiceDocumentIssue> issue;
};
// No XML: issue "missing"; an XML its reader refuses: issue "unreadable"
// with the reader's text.
InvoiceDocumentResult build_invoice_document(const db::invoices::InvoiceHeader& header,
                                             const std::optional<std::string>& xml);

// Code I (the stored link, else rebuilt from the header on `qr_base`) and
// code II (only a stored link); a link that cannot be built or encoded is
// left out.
std::vector<InvoiceQrCode> build_invoice_qr_codes(const db::invoices::InvoiceHeader& header,
                                                  const db::invoices::StoredInvoiceDocument& stored,
                                                  std::string_view qr_base);

InvoiceDetails build_invoice_details(const db::invoices::InvoiceHeader& header, InvoiceDocumentResult document,
                                     bool xml_available, std::vector<InvoiceQrCode> qr,
                                     const std::vector<db::invoices::RelatedInvoice>& related);

// An optional sign and ASCII digits within the signed 64-bit range, else
// "err_invoice_not_found".
Expected<std::int64_t, std::string> parse_invoice_id(std::string_view text);

// A name for a saved invoice file: characters a file name cannot hold become
// "_", white space is trimmed and trailing full stops dropped; "faktura" when
// nothing is left.
std::string invoice_file_stem(std::string_view invoice_number);

// Downloads the invoice's XML from KSeF with the account of the invoice and
// stores it with its references. "err_invoice_no_ksef_number" without a KSeF
// number; KSeF and storing failures as their texts.
Task<Expected<std::string, std::string>> fetch_invoice_xml_from_ksef(Runtime& runtime, db::Db db,
                                                                     const db::invoices::InvoiceHeader& header,
                                                                     std::int64_t owner);

}  // namespace vestrano::invoices

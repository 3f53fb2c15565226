#pragma once
// The header of one stored invoice of an owner: the columns of its
// ksef_invoice row that the invoice view, the correction source and the
// status checks read.
#include <cstdint>
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "core/json/shared_records.hpp"
#include "db/sqlite.hpp"
#include "records/enum_codes.hpp"

namespace vestrano::db::invoices {

struct InvoiceHeader {
  std::int64_t id = 0;
  std::int64_t credential_id = 0;
  InvoiceSubject subject = InvoiceSubject::Sales;
  InvoiceType invoice_type = InvoiceType::Vat;
  std::optional<std::string> ksef_number;
  std::string invoice_number;
  std::string issue_date;  // stored text, normally YYYY-MM-DD
  std::optional<std::string> permanent_storage_date;
  std::optional<std::string> seller_identifier;
  std::int64_t net_minor = 0;
  std::int64_t gross_minor = 0;  // invoice currency
  std::string currency;
  std::int64_t vat_minor = 0;  // PLN
  InvoicingMode invoicing_mode = InvoicingMode::Online;
  InvoiceStatus status = InvoiceStatus::Draft;
  std::optional<std::string> status_message;
  std::optional<std::string> session_reference_number;
  std::optional<std::string> invoice_reference_number;
  // The session of an upload whose answer was lost (no send references
  // then); an invoice the list settled keeps it, and its UPO is there.
  std::optional<std::string> upload_session_reference;
  std::optional<std::string> invoice_hash;  // standard Base64 of the document's SHA-256
  std::optional<std::string> created_at;
  std::optional<std::string> sent_at;
  std::optional<std::string> settled_at;
  std::optional<std::string> invoicing_date;
  std::optional<std::string> acquisition_date;
  std::optional<std::string> corrected_invoice_hash;
  friend bool operator==(const InvoiceHeader&, const InvoiceHeader&) = default;
};

// None when the owner has no invoice with that id.
Result<std::optional<InvoiceHeader>> load_invoice_header(Connection& conn, std::int64_t owner,
                                                         std::int64_t invoice_id);

}  // namespace vestrano::db::invoices

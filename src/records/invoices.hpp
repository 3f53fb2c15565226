#pragma once
// The records of the invoices area that carry stored invoice rows: the short
// description of the invoice linked to an order (get_order_invoice,
// send_order_invoice) and an invoice seller. The draft records live in
// invoice_xml/drafts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"
#include "core/search_text.hpp"
#include "records/enum_codes.hpp"

namespace vestrano::records {

// Written only; `issueDate` is the stored text, not a parsed date.
struct OrderInvoiceReference {
  std::string invoiceId;
  std::string number;
  std::string issueDate;
  std::optional<std::string> ksefNumber;
  db::InvoiceStatus status = db::InvoiceStatus::Draft;
  friend bool operator==(const OrderInvoiceReference&, const OrderInvoiceReference&) = default;
};
JSON_RECORD(OrderInvoiceReference, invoiceId, number, issueDate, ksefNumber, status)

// An invoice seller of the owner, with whether a KSeF account of the same NIP
// is connected and holds a KSeF Offline certificate.
struct InvoiceSeller {
  std::int64_t id = 0;
  std::string nip;
  std::string name;
  std::string street;
  std::string postalCode;
  std::string city;
  bool cashMethod = false;
  bool ksefConnected = false;
  bool ksefOffline = false;
  friend bool operator==(const InvoiceSeller&, const InvoiceSeller&) = default;
};
JSON_RECORD(InvoiceSeller, id, nip, name, street, postalCode, city, cashMethod, ksefConnected, ksefOffline)

// The invoices list: which account's invoices of which side, filtered.
enum class InvoiceStatusFilter : std::uint8_t { Draft, All, Accepted, Rejected, Processing, Offline };
JSON_ENUM(InvoiceStatusFilter, (Draft, "draft"), (All, "all"), (Accepted, "accepted"), (Rejected, "rejected"),
          (Processing, "processing"), (Offline, "offline"))

struct GetInvoicesParams {
  std::int64_t accountId = 0;
  db::InvoiceSubject subject = db::InvoiceSubject::Sales;
  std::vector<InvoiceType> invoiceTypes;
  InvoiceStatusFilter status = InvoiceStatusFilter::All;
  SearchText search;
  std::uint64_t pageSize = 0;
  std::uint64_t pageIndex = 0;
  friend bool operator==(const GetInvoicesParams&, const GetInvoicesParams&) = default;
};
JSON_RECORD(GetInvoicesParams, accountId, subject, invoiceTypes, status, search, pageSize, pageIndex)

struct InvoicePageParty {
  std::optional<std::string> identifier;
  std::optional<std::string> name;
  friend bool operator==(const InvoicePageParty&, const InvoicePageParty&) = default;
};
JSON_RECORD(InvoicePageParty, identifier, name)

struct InvoicePageRow {
  std::string id;
  std::optional<std::string> ksefNumber;
  std::string invoiceNumber;
  std::string issueDate;
  std::optional<std::string> permanentStorageDate;
  json::Opt<InvoicePageParty, json::OmitNone> counterparty;
  json::Opt<InvoicePageParty, json::OmitNone> seller;
  json::Opt<InvoicePageParty, json::OmitNone> buyer;
  Money gross;
  Money vat;
  db::InvoicingMode invoicingMode = db::InvoicingMode::Online;
  db::InvoiceStatus status = db::InvoiceStatus::Draft;
  friend bool operator==(const InvoicePageRow&, const InvoicePageRow&) = default;
};
JSON_RECORD(InvoicePageRow, id, ksefNumber, invoiceNumber, issueDate, permanentStorageDate, counterparty, seller,
            buyer, gross, vat, invoicingMode, status)

struct InvoicePage {
  std::vector<InvoicePageRow> rows;
  std::int64_t total = 0;
  std::int64_t pendingCount = 0;
  friend bool operator==(const InvoicePage&, const InvoicePage&) = default;
};
JSON_RECORD(InvoicePage, rows, total, pendingCount)

}  // namespace vestrano::records

#pragma once
// Issued invoices: an invoice KSeF has taken (online) or one issued offline
// with its two verification links, each stored with its document and its
// references in one immediate transaction; the KSeF Offline certificate of an
// account; and the stored document of an invoice.
//
// The offline store also checks the number and, for an order's invoice,
// writes the order's link and history entry in the same transaction: two
// issues at once can never keep one number twice, and a crash can never leave
// an issued invoice without its order (a repeat would issue a second one).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/app_error.hpp"
#include "db/repository/invoices/invoice_store.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::invoices {

// The parts shared by the online and the offline row.
struct IssuedInvoiceFields {
  std::string invoice_number;
  std::string issue_date;  // YYYY-MM-DD
  std::string currency;
  std::int64_t gross_minor = 0;
  std::string xml;
  std::vector<InvoiceReferenceRow> references;
  std::string created_at;
  std::optional<std::string> seller_identifier;
  std::optional<std::string> seller_name;
  std::optional<std::string> buyer_identifier;
  std::optional<std::string> buyer_name;
  std::int64_t net_minor = 0;
  std::int64_t vat_minor = 0;  // PLN
  InvoiceSubject subject = InvoiceSubject::Sales;
  InvoiceType invoice_type = InvoiceType::Vat;
};

struct OnlineAccepted {
  std::string ksef_number;
  std::string permanent_storage_date;
  std::optional<std::string> invoicing_date;
  std::optional<std::string> acquisition_date;
};
struct OnlineProcessing {
  std::optional<std::string> ksef_number;
};
using OnlineInvoiceState = std::variant<OnlineAccepted, OnlineProcessing>;

struct OnlineInvoiceRow {
  IssuedInvoiceFields fields;
  std::string session_reference_number;
  std::string invoice_reference_number;
  std::string invoice_hash;
  OnlineInvoiceState state;
};

struct OfflineInvoiceRow {
  IssuedInvoiceFields fields;
  std::string qr_offline_url;
  std::string qr_certificate_url;
};

struct KsefOfflinePair {
  Bytes certificate_der;
  Bytes private_key;  // plain; only in memory, never logged
};
struct KsefOfflineCredentials {
  std::string nip;
  std::optional<KsefOfflinePair> offline;
};

struct StoredInvoiceDocument {
  std::optional<std::string> xml;
  std::optional<std::string> qr_offline_url;
  std::optional<std::string> qr_certificate_url;
};

// Named points inside the offline store ("row": the invoice row written,
// "linked": the order's link written), for the crash tests; empty in the
// program.
using StorePointHook = std::function<void(std::string_view point)>;

// Inside the caller's immediate transaction: "err_invoice_number_taken" when
// a live row of the seller and account has the number, else the new row
// (none when the account is no connected account of the owner).
Result<std::optional<std::int64_t>> insert_numbered_invoice(Connection& conn, std::int64_t owner,
                                                            std::int64_t credential_id, const IssuedInvoiceFields& fields,
                                                            InvoicingMode mode, InvoiceStatus status);
// None when the account is no connected KSeF account of the owner.
Result<std::optional<std::int64_t>> store_online_invoice(Connection& conn, std::int64_t owner,
                                                         std::int64_t credential_id, const OnlineInvoiceRow& row);
// None when the account is no connected KSeF account of the owner. With a
// seller identifier, a non-rejected row of the seller and account with the
// number fails it with "err_invoice_number_taken"; with an order, an order
// that has an invoice already (not rejected) fails it with
// "err_invoice_order_invoiced". Either way nothing is written.
Result<std::optional<std::int64_t>> store_offline_invoice(Connection& conn, std::int64_t owner,
                                                          std::int64_t credential_id, const OfflineInvoiceRow& row,
                                                          std::optional<std::int64_t> order_id = std::nullopt,
                                                          const StorePointHook& reached = {});
// The NIP of a connected KSeF account of the owner; "err_integration_unknown_account"
// for any other id.
Result<std::string> load_ksef_account_nip(Connection& conn, std::int64_t owner, std::int64_t credential_id);
Result<std::optional<KsefOfflineCredentials>> load_ksef_offline_credentials(Connection& conn,
                                                                            std::int64_t credential_id,
                                                                            std::int64_t owner);
Result<std::optional<std::string>> load_invoice_xml(Connection& conn, std::int64_t invoice_id, std::int64_t owner);
Result<std::optional<StoredInvoiceDocument>> load_invoice_document(Connection& conn, std::int64_t invoice_id,
                                                                   std::int64_t owner);
Status store_invoice_xml(Connection& conn, std::int64_t owner, std::int64_t invoice_id, std::string_view xml,
                         const std::vector<InvoiceReferenceRow>& references);

}  // namespace vestrano::db::invoices

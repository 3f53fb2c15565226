#pragma once
// The mirror of the invoices KSeF holds for one account: one batch of
// synchronised invoices stored in one immediate transaction, and the
// account's two cursors. A local invoice still without its KSeF number is
// recognised by its document hash and receives the number (the "link step"),
// never a number another row of the account holds.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "core/json/shared_records.hpp"
#include "records/enum_codes.hpp"

namespace vestrano::db::invoices {

struct KsefSyncedInvoice {
  std::string ksef_number;
  std::string invoice_number;
  std::string issue_date;              // YYYY-MM-DD
  std::string permanent_storage_date;  // RFC 3339 UTC
  std::string invoicing_date;
  std::string acquisition_date;
  std::string currency;
  std::int64_t gross_minor = 0;
  std::int64_t net_minor = 0;
  std::int64_t vat_minor = 0;  // PLN
  std::string invoice_hash;     // Base64
  std::optional<std::string> seller_identifier;
  std::optional<std::string> seller_name;
  std::optional<std::string> buyer_identifier;
  std::optional<std::string> buyer_name;
  std::optional<std::string> corrected_invoice_hash;
  InvoicingMode invoicing_mode = InvoicingMode::Online;
  InvoiceSubject subject = InvoiceSubject::Sales;
  InvoiceType invoice_type = InvoiceType::Vat;
};

struct KsefSyncCursors {
  std::optional<std::string> sync_cursor;
  std::optional<std::string> history_cursor;
  friend bool operator==(const KsefSyncCursors&, const KsefSyncCursors&) = default;
};

struct SyncStoreCounts {
  std::uint32_t inserted = 0;
  std::uint32_t updated = 0;
  friend bool operator==(const SyncStoreCounts&, const SyncStoreCounts&) = default;
};

// All of the list or nothing. An account that is disconnected or not the
// owner's writes and counts nothing.
Result<SyncStoreCounts> store_ksef_sync_invoices(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                                 const std::vector<KsefSyncedInvoice>& invoices);
// Both absent for an unknown account.
Result<KsefSyncCursors> load_ksef_sync_cursors(Connection& conn, std::int64_t owner, std::int64_t account_id);
// Whether the account's row was changed.
Result<bool> save_ksef_sync_cursors(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                    const KsefSyncCursors& cursors, std::string_view synced_at);

}  // namespace vestrano::db::invoices

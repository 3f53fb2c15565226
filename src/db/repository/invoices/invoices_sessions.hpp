#pragma once
// Invoices on their way to KSeF: the pending invoices of an account page by
// page, and the four status transitions written when KSeF answers for one
// sent invoice. Every transition applies only to an open row ("draft",
// "pending", "processing"): a late or repeated report never changes an
// accepted or rejected invoice. Giving an invoice its KSeF number first
// removes the synchronised copy of the same account that holds that number,
// in the same immediate transaction (the number is unique per account).
//
// An invoice stored by the online issue before it is sent is "processing"
// without an invoice reference number: no send of it was recorded yet. The
// sending of pending invoices takes such rows too, once they are older than
// the time a live issue needs, so an issue cut off by a crash still reaches
// KSeF (a repeat of an invoice KSeF already holds comes back as a duplicate
// with the original number).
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

struct PendingInvoiceRow {
  std::int64_t id = 0;
  std::string invoice_number;
  InvoiceType invoice_type = InvoiceType::Vat;
  InvoicingMode invoicing_mode = InvoicingMode::Offline;
  std::optional<std::string> xml;
};

// What identifies one send of an invoice.
struct SendReferences {
  std::string session_reference_number;
  std::string invoice_reference_number;
  std::string invoice_hash;
};

struct AcceptedInKsef {
  std::string ksef_number;
  std::string permanent_storage_date;
  std::optional<std::string> invoicing_date;
  std::optional<std::string> acquisition_date;
};

// Rows stored for sending whose send was never recorded count as pending
// once `created_at` is earlier than `stale_before` (RFC 3339 text).
Result<std::uint32_t> count_pending_invoices(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                             std::string_view stale_before);
Result<std::vector<PendingInvoiceRow>> load_pending_invoices_page(Connection& conn, std::int64_t owner,
                                                                  std::int64_t account_id, std::int64_t after_id,
                                                                  std::uint32_t limit, std::string_view stale_before);

// Each gives whether the row changed; `now` is RFC 3339 UTC with whole seconds.
Result<bool> mark_invoice_processing(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                     const SendReferences& refs, const std::optional<std::string>& ksef_number,
                                     std::string_view now);
Result<bool> mark_invoice_accepted(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                   const SendReferences& refs, const AcceptedInKsef& accepted, std::string_view now);
Result<bool> mark_invoice_rejected(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                   const SendReferences& refs, std::string_view message, std::string_view now);
Result<bool> mark_invoice_interrupted(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                      const SendReferences& refs, std::string_view message, std::string_view now);

// The online issue's row, stored before the document leaves for KSeF:
// "processing", mode "online", no send references; the number is checked in
// the same transaction. None when the account is no connected account of the
// owner; "err_invoice_number_taken" when a live row has the number.
struct IssuedInvoiceFields;
Result<std::optional<std::int64_t>> store_invoice_for_sending(Connection& conn, std::int64_t owner,
                                                              std::int64_t credential_id,
                                                              const IssuedInvoiceFields& fields);
// Removes a row stored for sending that KSeF refused, while it has no KSeF
// number and is still open; gives whether it was removed.
Result<bool> delete_unsent_invoice(Connection& conn, std::int64_t owner, std::int64_t invoice_id);

}  // namespace vestrano::db::invoices

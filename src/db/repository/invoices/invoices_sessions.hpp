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
// without an invoice reference number: no send of it was recorded yet.
//
// Before an upload leaves, the row records the session it goes into
// (`upload_session_reference`, kept apart from the send references, which
// come in pairs) and the document's hash (the key under which KSeF lists it
// in that session), with
// the generation of the program run that sends it: a random number drawn at
// each start (`send_generation`). The generation stays while the send is
// under way and is cleared when it is settled. The sending of pending
// invoices never touches a row carrying its own run's generation (a send of
// this run still under way); every other open row it settles:
//  - "unsettled": an upload recorded without its answer (looked for in its
//    session by the hash), or an upload KSeF took whose outcome is not known
//    ("processing" with both references; its status is read);
//  - "waiting": pending, or stored for an online issue by a run that stopped
//    before sending it (the start's settling makes such a row pending).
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

// An unsettled row: `refs.invoice_reference_number` is empty while only the
// upload was recorded.
struct UnsettledInvoiceRow {
  std::int64_t id = 0;
  std::string invoice_number;
  SendReferences refs;
};

// The waiting rows, as seen by the run `generation`.
Result<std::uint32_t> count_pending_invoices(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                             std::int64_t generation);
Result<std::vector<PendingInvoiceRow>> load_pending_invoices_page(Connection& conn, std::int64_t owner,
                                                                  std::int64_t account_id, std::int64_t after_id,
                                                                  std::uint32_t limit, std::int64_t generation);
// The unsettled rows, as seen by the run `generation`, by session and id.
Result<std::vector<UnsettledInvoiceRow>> load_unsettled_invoices(Connection& conn, std::int64_t owner,
                                                                 std::int64_t account_id, std::int64_t generation);

// The online issues that a run which stopped left before their upload
// ("processing" with no upload recorded and no send references): back to
// pending with `message` as their status message, no longer under way. Gives
// the numbers of the invoices so returned.
Result<bool> has_cut_off_issues(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                std::int64_t generation);
Result<std::vector<std::string>> return_cut_off_issues_to_pending(Connection& conn, std::int64_t owner,
                                                                  std::int64_t account_id, std::int64_t generation,
                                                                  std::string_view message);
// The one invoice `invoice_id` as return_cut_off_issues_to_pending moves it;
// false when it is no such issue (a send of run `generation` holds it, an
// upload of it is recorded, or it is no longer open).
Result<bool> return_cut_off_issue_to_pending(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                             std::int64_t generation, std::string_view message);

// Recorded before an upload leaves: its session and the document's hash,
// with the sending run's generation. Neither the status nor the send
// references change; any outcome written later clears the record.
Result<bool> mark_invoice_upload_started(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                         std::string_view session_reference, std::string_view invoice_hash,
                                         std::int64_t generation);
// An upload that failed without an answer: the row keeps its recorded
// upload (KSeF may hold it) and no longer counts as under way.
Result<bool> end_invoice_upload(Connection& conn, std::int64_t owner, std::int64_t invoice_id);
// An upload its session does not list never reached KSeF: the record of it
// goes (only while it still names that session), and the row waits to be
// sent.
Result<bool> forget_invoice_upload(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                   std::string_view session_reference);

// Each gives whether the row changed; `now` is RFC 3339 UTC with whole
// seconds. Each settles the send (the generation is cleared) except
// "processing" given a `generation`: a send whose outcome its run still
// awaits.
Result<bool> mark_invoice_processing(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                     const SendReferences& refs, const std::optional<std::string>& ksef_number,
                                     std::string_view now, std::optional<std::int64_t> generation = std::nullopt);
Result<bool> mark_invoice_accepted(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                   const SendReferences& refs, const AcceptedInKsef& accepted, std::string_view now);
Result<bool> mark_invoice_rejected(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                   const SendReferences& refs, std::string_view message, std::string_view now);
Result<bool> mark_invoice_interrupted(Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                      const SendReferences& refs, std::string_view message, std::string_view now);

// The online issue's row, stored before the document leaves for KSeF:
// "processing", mode "online", no send references, under way in the run
// `generation`; the number is checked in the same transaction. None when the
// account is no connected account of the owner; "err_invoice_number_taken"
// when a live row has the number.
struct IssuedInvoiceFields;
Result<std::optional<std::int64_t>> store_invoice_for_sending(Connection& conn, std::int64_t owner,
                                                              std::int64_t credential_id,
                                                              const IssuedInvoiceFields& fields,
                                                              std::int64_t generation);
// Removes a row stored for sending that KSeF refused, or whose send failed
// before its upload left, while it has no KSeF number and is still open;
// gives whether it was removed.
Result<bool> delete_unsent_invoice(Connection& conn, std::int64_t owner, std::int64_t invoice_id);

}  // namespace vestrano::db::invoices

#pragma once
// Issuing an FA(3) invoice online, and sending one stored invoice.
//
// The invoice is stored before anything leaves for KSeF ("processing", no
// send references, its number checked in the same transaction, marked as
// under way in this run), the session and the document's hash are recorded
// before the upload leaves, the invoice reference right after KSeF took it,
// and the outcome goes through the status transitions. So whatever fails on
// the way, an invoice KSeF accepted has its local row, and the next sending
// of pending invoices (or the start) finds what became of it: a row never
// uploaded is sent, an upload without its answer is looked for in its
// session by the hash (and sent only when the session does not list it), and
// an upload KSeF took has its status read. A refused invoice is removed: it
// keeps no number.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/expected.hpp"
#include "core/runtime.hpp"
#include "db/hooks.hpp"
#include "db/pool.hpp"
#include "invoice_xml/drafts/invoice_draft.hpp"
#include "orchestrators/invoices/fa3_issue.hpp"
#include "orchestrators/invoices/sessions.hpp"

namespace vestrano::invoices {

// The KSeF client of one account, working for `owner` (whose tokens it
// keeps: ksef::KsefAccountContext).
using KsefClientFactory =
    std::function<ksef::KsefClientResult<ksef::KsefApiClient>(std::int64_t owner, std::int64_t account_id)>;

struct InvoiceSendServices {
  Runtime& runtime;
  db::Db db;
  KsefClientFactory client_for;
  SendPointHook reached;  // crash tests only
  // The run whose sends these are: the program's own; a test playing a
  // restart in one process gives another.
  std::int64_t generation = process_send_generation();
};

// One short database step on its own pooled connection, off the I/O threads.
template <class F>
auto run_database_step(InvoiceSendServices& services, std::string tag, F work)
    -> Task<Expected<typename std::invoke_result_t<F&, db::Connection&>::value_type, std::string>> {
  auto step = [db = services.db, tag = std::move(tag), work = std::move(work)]() mutable
      -> Expected<typename std::invoke_result_t<F&, db::Connection&>::value_type, std::string> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return std::unexpected(db::report_pool_timeout(tag, conn.error()));
    auto value = work(**conn);
    if (!value) return std::unexpected(db::map_db_task_error(tag, value.error()));
    if constexpr (std::is_void_v<typename std::invoke_result_t<F&, db::Connection&>::value_type>) {
      return {};
    } else {
      return std::move(*value);
    }
  };
  co_return co_await run_blocking(services.runtime.blocking(), std::move(step));
}

// The id of the issued invoice, or the command's failure text. A failure
// before the upload left keeps no row (the number stays free); one after it
// leaves the invoice pending and answers "err_invoice_send_unconfirmed".
Task<Expected<std::int64_t, std::string>> issue_fa3_invoice_online(InvoiceSendServices& services,
                                                                   std::int64_t account_id,
                                                                   invoice_xml::drafts::InvoiceDraft draft,
                                                                   IssueTime now);

// Sends one stored draft or pending invoice of `owner` (the seller who
// pressed, whoever is signed in by now) in its own session and records the
// outcome; "err_invoice_not_found", "err_invoice_not_pending" or the KSeF
// failure (the row unchanged). An upload of it that an earlier send left
// without its answer is settled first (settle_recorded_upload): found in its
// session, nothing is sent again.
Task<Expected<void, std::string>> send_stored_invoice(InvoiceSendServices& services, std::int64_t owner,
                                                      std::int64_t invoice_id, std::string tag);

// Asks KSeF again about an invoice still "processing" and records the answer;
// any other status is left alone. One without the references of a send (an
// online issue cut off before or during its upload) is settled from its
// recorded upload's session, or, never having reached KSeF, returned to
// pending with "err_invoice_issue_cut_off"; "err_invoice_send_unconfirmed"
// while its session cannot be read, "err_local_busy" while a send of this
// run holds it. Nothing is sent.
Task<Expected<void, std::string>> check_invoice_status(InvoiceSendServices& services, std::int64_t invoice_id,
                                                       std::string tag);

// The UPO of a sent invoice, fetched from KSeF with its content hash checked:
// "err_invoice_no_upo" without send references, "err_invoice_no_ksef_number"
// while KSeF gives no number. Gives the invoice number and the receipt.
Task<Expected<std::pair<std::string, std::string>, std::string>> fetch_invoice_upo(InvoiceSendServices& services,
                                                                                   std::int64_t invoice_id,
                                                                                   std::string tag);
// The stored document, or the one KSeF holds (not stored); with the invoice
// number.
Task<Expected<std::pair<std::string, std::string>, std::string>> fetch_invoice_document(
    InvoiceSendServices& services, std::int64_t invoice_id, std::string tag);

// Control characters and " * / : < > ? \ | become "_", blanks are trimmed
// and trailing full stops removed; empty gives "faktura".
std::string sanitize_invoice_file_name(std::string_view number);

// RFC 3339 UTC with whole seconds and "Z".
std::string whole_seconds_text(UtcTime t);

}  // namespace vestrano::invoices

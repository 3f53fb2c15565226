/*
 * Carries one invoice through a KSeF online session and turns KSeF's answer into a change of its
 * row. The send has its caller record the upload after the session opens and before the document
 * leaves; the references it returns go to the waiting step, which polls the status and hands the
 * last one read to the resolver. The resolver pairs the outcome with the references it belongs to,
 * which for a repeated invoice are those of an earlier session, and the writer takes both. The
 * document's hash finds an upload again when its answer was lost.
 */
#include "orchestrators/invoices/sessions.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/ids.hpp"

namespace vestrano::invoices {

// Suspends the calling coroutine on its own executor instead of blocking the thread, so other
// sends go on during the wait.
Task<void> pause_for(std::chrono::milliseconds interval) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, interval);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

namespace {

// A missing map, a missing key, a null value and an empty text all give none, so a caller that
// gets a value can use it as a reference without further checks.
std::optional<std::string> extension(const ksef::KsefInvoiceStatusInfo& status, const char* key) {
  if (!status.extensions) return std::nullopt;
  auto it = status.extensions->find(key);
  if (it == status.extensions->end() || !it->second || it->second->empty()) return std::nullopt;
  return *it->second;
}

}  // namespace

std::int64_t process_send_generation() {
  // A function-local static is initialised once even when several threads arrive together, so all
  // sends of this run share one number.
  static const std::int64_t generation = [] {
    std::int64_t drawn = 0;
    // The shift below drops the lowest bit, so a draw of 0 or 1 both end as 0 and are drawn again.
    while (drawn == 0) {
      const std::string bytes = random_bytes(sizeof(std::uint64_t));
      std::uint64_t value = 0;
      for (unsigned char b : bytes) value = (value << 8) | b;
      drawn = static_cast<std::int64_t>(value >> 1);  // positive: SQLite's integers are signed
    }
    return drawn;
  }();
  return generation;
}

Task<OnlineSend> send_in_online_session(const ksef::KsefApiClient& client, const ksef::KsefPendingInvoice& invoice,
                                        const RecordUpload& record_upload) {
  // Starts as a failure with no upload; each way out below replaces the empty error text with a
  // reference or a reason.
  OnlineSend out{std::nullopt, std::unexpected(std::string())};
  auto certificates = co_await ksef::get_ksef_public_key_certificates(client);
  if (!certificates) {
    out.sent = std::unexpected(certificates.error().user_text());
    co_return out;
  }
  // The session is prepared for a list of one, with position 0 naming its only entry, which is why
  // the front request below is this invoice's.
  const std::vector<ksef::KsefPendingInvoice> one{invoice};
  const std::vector<std::size_t> positions{0};
  auto prepared =
      ksef::prepare_ksef_online_session(*certificates, ksef::ksef_form_code_for(invoice.type), positions, one, client.now());
  if (!prepared) {
    out.sent = std::unexpected(prepared.error().user_text());
    co_return out;
  }
  auto& request = prepared->invoices.front().request;
  request.offlineMode = invoice.offline;
  auto opened = co_await ksef::open_ksef_online_session(client, prepared->open);
  if (!opened) {
    out.sent = std::unexpected(opened.error().user_text());
    co_return out;
  }
  const std::string session = opened->referenceNumber;
  // The invoice reference stays empty because KSeF gives it only in its answer to the upload. The
  // hash is kept as base64, the same form find_recorded_upload compares.
  const SendReferences upload{session, std::string(), base64::encode(request.invoiceHash.bytes)};
  auto recorded = co_await record_upload(upload);
  // Three answers are possible: true sends, false becomes invoice_not_pending, and an error passes
  // its own text on. The upload field is set before the send, so a failure with it set means KSeF
  // may hold the document, while a failure without it means the document never left.
  if (recorded && *recorded) {
    out.upload = upload;
    auto sent = co_await ksef::send_ksef_invoice(client, session, request);
    if (sent) out.sent = SendReferences{session, sent->referenceNumber, upload.invoice_hash};
    else out.sent = std::unexpected(sent.error().user_text());
  } else {
    out.sent = std::unexpected(recorded ? std::string(err::invoice_not_pending) : recorded.error());
  }
  // Closed whether the send went through or not; a failed close changes
  // nothing about the invoice.
  auto closed = co_await ksef::close_ksef_online_session(client, session);
  if (!closed) report_error_line("ksef", fmt::format("sesja {}: nie zamknięto: {}", session, closed.error().display()));
  co_return out;
}

// Keeps the first entry with the upload's hash and lets a later one replace it only when that one
// has a KSeF number and the kept one has none. With a 440 entry followed by a numbered 200 entry
// of the same hash, the 200 entry is returned.
Expected<std::optional<ksef::KsefSessionInvoiceStatusResponse>, std::string> find_recorded_upload(
    const ksef::KsefSessionInvoiceList& listed, const SendReferences& upload) {
  std::optional<ksef::KsefSessionInvoiceStatusResponse> found;
  for (const auto& entry : listed.invoices) {
    if (base64::encode(entry.invoiceHash.bytes) != upload.invoice_hash) continue;
    // A repeat of the same document in the session (a retried request) is
    // refused as a duplicate; the accepted entry is the one that counts.
    if (!found || (ksef::given_ksef_number(entry) && !ksef::given_ksef_number(*found))) found = entry;
  }
  // Absent from a list that is not whole is not absent from the session.
  if (!found && listed.unreadable > 0) return std::unexpected(std::string(err::invoice_send_unconfirmed));
  return found;
}

// Without any status read the invoice counts as processing under its own references, so a failed
// read is never taken for a refusal.
Task<ResolvedOutcome> resolve_ksef_invoice_outcome(const ksef::KsefApiClient& client, const SendReferences& refs,
                                                   const std::optional<ksef::KsefSessionInvoiceStatusResponse>& last) {
  if (!last) co_return ResolvedOutcome{refs, ksef::KsefInvoiceProcessing{}};
  if (last->status.code == 440) {
    auto original_session = extension(last->status, "originalSessionReferenceNumber");
    auto original_number = extension(last->status, "originalKsefNumber");
    // Both extensions are needed to look the original up; with either missing, the 440 goes to the
    // plain classification further down.
    if (original_session && original_number) {
      auto listed = co_await ksef::list_all_ksef_session_invoices(client, *original_session);
      if (!listed) {
        report_error_line("ksef", fmt::format("sesja {}: odczyt faktur pierwotnej sesji duplikatu: {}",
                                              refs.session_reference_number, listed.error().display()));
        // KSeF holds an invoice of this number: whether it is this document
        // is not known until the earlier session is read. It stays under
        // way, and the next check of its status reads that session again.
        co_return ResolvedOutcome{refs, ksef::KsefInvoiceProcessing{}};
      } else {
        for (const auto& entry : listed->invoices) {
          // The number alone is not enough: the same KSeF number with another hash is a different
          // document, and taking it would mark this invoice accepted on the strength of someone
          // else's content.
          if (entry.ksefNumber != original_number || entry.invoiceHash != last->invoiceHash) continue;
          report_error_line("ksef", fmt::format("sesja {}: faktura {} powtarza przyjętą fakturę z sesji {}",
                                                refs.session_reference_number, refs.invoice_reference_number,
                                                *original_session));
          // The references switch to the original session and entry while the hash stays, and the
          // outcome is classified from the original entry, not from the 440. The row is thus tied
          // to the send that KSeF accepted.
          co_return ResolvedOutcome{SendReferences{*original_session, entry.referenceNumber, refs.invoice_hash},
                                    ksef::classify_ksef_invoice_status(entry)};
        }
        // The original may be an entry the list left out as unreadable: as
        // with a session not read, the next check reads it again.
        if (listed->unreadable > 0) co_return ResolvedOutcome{refs, ksef::KsefInvoiceProcessing{}};
      }
    }
  }
  // A 440 also arrives here when the original session was read whole and held no matching entry.
  auto outcome = ksef::classify_ksef_invoice_status(*last);
  // These branches only write log lines; the outcome returned is the same in each case. Codes 100
  // to 200 stay silent, except a 200 that came without a KSeF number.
  if (std::holds_alternative<ksef::KsefInvoiceRejected>(outcome) ||
      std::holds_alternative<ksef::KsefInvoiceInterrupted>(outcome))
    report_error_line("ksef", fmt::format("sesja {}: faktura {} nieprzyjęta (kod {})", refs.session_reference_number,
                                          refs.invoice_reference_number, last->status.code));
  else if (const int code = last->status.code; code < 100 || code > 200)
    report_error_line("ksef", fmt::format("sesja {}: faktura {}: nieznany kod stanu {}, czeka na wynik",
                                          refs.session_reference_number, refs.invoice_reference_number, code));
  else if (code == 200 && !ksef::given_ksef_number(*last))
    report_error_line("ksef", fmt::format("sesja {}: faktura {}: przyjęta bez numeru KSeF, czeka na wynik",
                                          refs.session_reference_number, refs.invoice_reference_number));
  co_return ResolvedOutcome{refs, std::move(outcome)};
}

Task<ResolvedOutcome> await_ksef_invoice_outcome(const ksef::KsefApiClient& client, const SendReferences& refs) {
  std::optional<ksef::KsefSessionInvoiceStatusResponse> last;
  for (int read = 1; read <= kInvoiceStatusReads; ++read) {
    if (read > 1) {
      // Checked before the pause, so a settled status ends the loop without one more wait. Sixteen
      // reads mean at most fifteen pauses.
      if (last && !ksef::is_ksef_invoice_processing(*last)) break;
      co_await pause_for(client.poll_interval);
    }
    auto status = co_await ksef::get_ksef_session_invoice_status(client, refs.session_reference_number,
                                                                 refs.invoice_reference_number);
    if (!status) {
      // The first failed read leaves no status; a later one ends the waiting
      // with the last status read.
      if (read > 1)
        report_error_line("ksef", fmt::format("sesja {}: odczyt stanu faktury {}: {}", refs.session_reference_number,
                                              refs.invoice_reference_number, status.error().display()));
      // Only the first read is forgiven. If the second fails too, nothing was read and the
      // resolver gives processing.
      if (read == 1) continue;
      break;
    }
    last = std::move(*status);
  }
  co_return co_await resolve_ksef_invoice_outcome(client, refs, last);
}

std::optional<std::string> refusal_text(const ksef::KsefInvoiceOutcome& outcome) {
  if (auto* r = std::get_if<ksef::KsefInvoiceRejected>(&outcome)) return r->refusal.message;
  if (auto* i = std::get_if<ksef::KsefInvoiceInterrupted>(&outcome)) return i->refusal.message;
  return std::nullopt;
}

Result<bool> apply_ksef_invoice_outcome(db::Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                        const SendReferences& refs, const ksef::KsefInvoiceOutcome& outcome,
                                        std::string_view now) {
  Result<bool> changed = false;
  if (auto* accepted = std::get_if<ksef::KsefInvoiceAccepted>(&outcome)) {
    db::invoices::AcceptedInKsef a{accepted->ksefNumber, accepted->permanentStorageDate, accepted->invoicingDate,
                                   accepted->acquisitionDate};
    changed = db::invoices::mark_invoice_accepted(conn, owner, invoice_id, refs, a, now);
  } else if (auto* processing = std::get_if<ksef::KsefInvoiceProcessing>(&outcome)) {
    changed = db::invoices::mark_invoice_processing(conn, owner, invoice_id, refs, processing->ksefNumber, now);
  } else if (auto* interrupted = std::get_if<ksef::KsefInvoiceInterrupted>(&outcome)) {
    changed = db::invoices::mark_invoice_interrupted(conn, owner, invoice_id, refs, interrupted->refusal.message, now);
  } else {
    // The last alternative is taken with std::get, which throws if the outcome type gains a kind
    // that has no branch above.
    const auto& rejected = std::get<ksef::KsefInvoiceRejected>(outcome);
    changed = db::invoices::mark_invoice_rejected(conn, owner, invoice_id, refs, rejected.refusal.message, now);
  }
  // False means the row was no longer open and is only logged; a database error skips this line
  // and reaches the caller as it is.
  if (changed && !*changed)
    report_error_line("faktury", fmt::format("faktura {} wysłana w sesji {}, ale już nie czeka na wynik — nie zapisano",
                                             invoice_id, refs.session_reference_number));
  return changed;
}

}  // namespace vestrano::invoices

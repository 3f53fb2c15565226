#pragma once
// Sending invoices to KSeF in online sessions and settling what KSeF decided.
//
// One invoice travels in two steps so that its caller can record the send
// before waiting: `send_in_online_session` (certificates, session key, open,
// the upload recorded, send, close) gives the references of the send;
// `await_ksef_invoice_outcome`
// reads the invoice's status at most 16 times and resolves the last one,
// recognising KSeF's duplicate answer (440) for an invoice it accepted
// before. `apply_ksef_invoice_outcome` is the one writer of an outcome: it
// moves an open row through the status transitions only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/expected.hpp"
#include "db/pool.hpp"
#include "db/repository/invoices/invoices_sessions.hpp"
#include "db/sqlite.hpp"
#include "platforms/ksef/api/client.hpp"
#include "platforms/ksef/api/sessions.hpp"

namespace vestrano::invoices {

using db::invoices::SendReferences;

inline constexpr int kInvoiceStatusReads = 16;
inline constexpr std::uint32_t kInvoicesPerSession = 100;

// A pause on the runtime's timer.
Task<void> pause_for(std::chrono::milliseconds interval);

// A random number drawn once per run of the program (never 0): the
// generation written with a row while this run's send of it is under way.
std::int64_t process_send_generation();

// Named points of a send for the crash tests ("row": the local row stored,
// "upload recorded": the upload about to leave is recorded, "sent": KSeF
// took the upload, "outcome": the outcome is about to be written); empty in
// the program.
using SendPointHook = std::function<void(std::string_view point)>;

// Records an upload about to leave: the session and the document's hash
// (`invoice_reference_number` empty). A failure stops the upload; false (the
// row is no longer open) too.
using RecordUpload = std::function<Task<Expected<bool, std::string>>(const SendReferences& upload)>;

struct OnlineSend {
  // The upload as recorded before it left, once it got so far.
  std::optional<SendReferences> upload;
  // The references of the send, or the failure's text.
  Expected<SendReferences, std::string> sent;
};
Task<OnlineSend> send_in_online_session(const ksef::KsefApiClient& client, const ksef::KsefPendingInvoice& invoice,
                                        const RecordUpload& record_upload);

// The entry of a recorded upload in its session's whole list (every page,
// list_all_ksef_session_invoices): the one with the document's hash, an
// accepted one first. None when the session lists no such invoice: the
// upload never reached KSeF. A list that left entries out as unreadable
// and lacks it cannot tell: "err_invoice_send_unconfirmed", the upload's
// outcome still unknown.
Expected<std::optional<ksef::KsefSessionInvoiceStatusResponse>, std::string> find_recorded_upload(
    const ksef::KsefSessionInvoiceList& listed, const SendReferences& upload);

// An outcome with the send it belongs to: for a repeated invoice, the
// earlier session and entry that KSeF accepted.
struct ResolvedOutcome {
  SendReferences refs;
  ksef::KsefInvoiceOutcome outcome;
};

// A 440 duplicate whose original session lists the original number with this
// invoice's hash becomes the original acceptance; the rest is classified.
Task<ResolvedOutcome> resolve_ksef_invoice_outcome(const ksef::KsefApiClient& client, const SendReferences& refs,
                                                   const std::optional<ksef::KsefSessionInvoiceStatusResponse>& last);

// The first read at once, then while the status is still processing one
// pause of the client's poll interval before each further read.
Task<ResolvedOutcome> await_ksef_invoice_outcome(const ksef::KsefApiClient& client, const SendReferences& refs);

// Writes the outcome through the transitions; true when the row changed,
// false (with a "[faktury] " line) when it was settled already.
Result<bool> apply_ksef_invoice_outcome(db::Connection& conn, std::int64_t owner, std::int64_t invoice_id,
                                        const SendReferences& refs, const ksef::KsefInvoiceOutcome& outcome,
                                        std::string_view now);

// The text of a refused outcome; none for accepted and processing.
std::optional<std::string> refusal_text(const ksef::KsefInvoiceOutcome& outcome);

}  // namespace vestrano::invoices

#pragma once
// The sending of an account's pending invoices, in two parts.
//
// First what earlier sends left unsettled is settled, session by session:
// the session's invoice list is read once; an upload recorded without its
// answer is looked for in it by the document's hash (found: its reference is
// recorded and its outcome read; not listed: it never reached KSeF and waits
// to be sent below), and an invoice KSeF took whose outcome is not known has
// its status read (at most 16 times) and written through the status
// transitions. Then the waiting invoices: pages of at most 100 in id order,
// one KSeF online session per form code of a page, the session polled at
// most 30 times, its invoice list read once, and each invoice's outcome
// written through the status transitions.
//
// Each upload is recorded (its session and the document's hash) before it
// leaves, and "processing" with its references right after KSeF took it,
// before the next one is sent, so a run cut off anywhere leaves every upload
// findable by the next run, which never uploads a document KSeF already
// holds. The rows of this run's own sends still under way (another send in
// the same program) are left alone. One outcome that cannot be written is a
// failed entry of the summary, never the end of the run.
#include <cstdint>
#include <functional>
#include <string>

#include "core/expected.hpp"
#include "orchestrators/invoices/online_issue.hpp"
#include "records/event_records.hpp"

namespace vestrano::invoices {

inline constexpr int kSessionStatusReads = 30;

// (current, total) after each step worth showing.
using SendProgress = std::function<void(std::uint32_t current, std::uint32_t total)>;

// The unsettled and waiting invoices of the account as seen by the run
// `services.generation`.
Task<Expected<records::SendPendingSummary, std::string>> send_pending_ksef_invoices(InvoiceSendServices& services,
                                                                                    std::int64_t owner,
                                                                                    std::int64_t account_id,
                                                                                    SendProgress progress);

// Only the first part: what earlier sends left unsettled, nothing uploaded;
// an online issue that a run which stopped left before its upload goes back
// to pending with the reason "err_invoice_issue_cut_off". What the program
// does once at its start for each account.
Task<Expected<records::SendPendingSummary, std::string>> settle_unsettled_ksef_invoices(InvoiceSendServices& services,
                                                                                        std::int64_t owner,
                                                                                        std::int64_t account_id,
                                                                                        SendProgress progress);

// One invoice's upload that an earlier send left without its answer,
// settled before the invoice is sent again as a run settles it: found in its
// session, its outcome is written and true is given (nothing is to be sent);
// not listed there, the record goes and false is given (it is to be sent);
// none recorded, false. A session whose list cannot be read leaves it
// unknown: "err_invoice_send_unconfirmed", and nothing may be sent.
Task<Expected<bool, std::string>> settle_recorded_upload(InvoiceSendServices& services, std::int64_t owner,
                                                        std::int64_t account_id, std::int64_t invoice_id,
                                                        std::string tag);

}  // namespace vestrano::invoices

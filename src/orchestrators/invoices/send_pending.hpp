#pragma once
// The sending of an account's pending invoices: pages of at most 100 in id
// order, one KSeF online session per form code of a page, the session polled
// at most 30 times, its invoice list read once, and each invoice's outcome
// written through the status transitions.
//
// Each invoice KSeF took is recorded "processing" with its references right
// after its upload, before the next one is sent, so a run cut off anywhere
// leaves every uploaded invoice findable by the status check; a repeated
// upload of an invoice KSeF already accepted resolves to that acceptance. One
// outcome that cannot be written is a failed entry of the summary, never the
// end of the run.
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

// `stale_before`: rows stored for an online issue before this time (RFC 3339)
// whose send was never recorded are taken as pending; the program passes its
// own start time, so a live issue's row is never taken.
Task<Expected<records::SendPendingSummary, std::string>> send_pending_ksef_invoices(
    InvoiceSendServices& services, std::int64_t owner, std::int64_t account_id, std::string stale_before,
    SendProgress progress);

}  // namespace vestrano::invoices

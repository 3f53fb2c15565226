#pragma once
// Sending invoices against the KSeF fake: a database with owner 1 signed in
// and a KSeF account of NIP 5252248481 connected through the fake, the send
// services over it, and the "restart" that settles whatever a run left (the
// sending of pending invoices, then a status check of every invoice still
// processing).
#include <chrono>
#include <cstdint>
#include <string>

#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "orchestrators/invoices/online_issue.hpp"
#include "orchestrators/invoices/send_pending.hpp"

namespace vestrano::invoices::testing {

inline constexpr std::string_view kSendNip = "5252248481";

InvoiceSendServices send_services(Runtime& runtime, db::Db db, std::string api_base_url, SendPointHook reached = {});

// An FA(3) draft of the seller kSendNip with this number.
invoice_xml::drafts::InvoiceDraft send_draft(std::string number);

// The FA(3) document of send_draft(number).
std::string send_xml(std::string number);

// RFC 3339 text a little after now: rows stored before it count as left by
// an earlier run.
std::string after_now();

// The sending of pending invoices, then a status check of every invoice
// still processing; the summary of the sending.
records::SendPendingSummary settle_after_restart(InvoiceSendServices& services, std::int64_t account);

}  // namespace vestrano::invoices::testing

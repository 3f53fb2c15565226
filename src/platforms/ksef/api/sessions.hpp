#pragma once
// KSeF online sessions and invoice retrieval: the request of every operation,
// the form code of each invoice kind, the grouping of pending invoices into
// one session per form code, the preparation of a session (session key,
// open-session request, encrypted invoices) and the classification of an
// invoice's KSeF status into the local invoice states.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/shared_records.hpp"
#include "platforms/ksef/api/client.hpp"
#include "platforms/ksef/api/records.hpp"

namespace vestrano::ksef {

KsefFormCode ksef_form_code_for(InvoiceType type);

struct KsefPendingInvoice {
  std::string xml;
  InvoiceType type = InvoiceType::Vat;
  bool offline = false;
};

struct KsefInvoiceGroup {
  KsefFormCode form_code;
  std::vector<std::size_t> positions;
};
std::vector<KsefInvoiceGroup> group_invoices_by_form_code(const std::vector<KsefPendingInvoice>& pending);

struct KsefEncryptedInvoice {
  KsefSendInvoiceRequest request;
  bool offline = false;
};

struct KsefPreparedSession {
  KsefOpenOnlineSessionRequest open;
  std::vector<KsefEncryptedInvoice> invoices;  // in the order of the group's positions
};

// Draws the session key, wraps it for the valid symmetric-key certificate and
// encrypts each invoice of the group; the key is dropped afterwards.
KsefClientResult<KsefPreparedSession> prepare_ksef_online_session(
    const std::vector<KsefPublicKeyCertificate>& certificates, const KsefFormCode& form_code,
    const std::vector<std::size_t>& positions, const std::vector<KsefPendingInvoice>& pending, UtcTime now);

struct KsefRefusal {
  std::int32_t code = 0;
  std::string description;
  std::vector<std::string> details;
  std::string message;  // the user-facing text of the refusal
};
struct KsefInvoiceAccepted {
  std::string ksefNumber;
  std::string permanentStorageDate;
  std::string invoicingDate;
  std::optional<std::string> acquisitionDate;
};
struct KsefInvoiceProcessing {
  std::optional<std::string> ksefNumber;
};
struct KsefInvoiceInterrupted {
  KsefRefusal refusal;
};
struct KsefInvoiceRejected {
  KsefRefusal refusal;
};
using KsefInvoiceOutcome =
    std::variant<KsefInvoiceAccepted, KsefInvoiceProcessing, KsefInvoiceInterrupted, KsefInvoiceRejected>;

// The KSeF number a status gives; an empty one is none.
std::optional<std::string> given_ksef_number(const KsefSessionInvoiceStatusResponse& status);
// An invoice's status by its code: 200 with its number and storage date
// accepted, 100-199 (and 200 short of those) processing, 405, 500 and 550
// interrupted, the refusals (400-499) rejected; any other code is one the
// program does not know, and the invoice counts as still processing. An
// acceptance without its number (missing or empty) is no acceptance the
// program can keep: it stays processing until a status names the number.
KsefInvoiceOutcome classify_ksef_invoice_status(const KsefSessionInvoiceStatusResponse& status);
// Whether an invoice status code is a refusal: KSeF's verification codes.
bool is_ksef_refusal_code(std::int32_t code);
bool is_ksef_invoice_processing(const KsefSessionInvoiceStatusResponse& status);

// The operations --------------------------------------------------------------

Task<KsefClientResult<std::vector<KsefPublicKeyCertificate>>> get_ksef_public_key_certificates(
    const KsefApiClient& client);
// A session opened or an upload taken whose answer names no reference
// number fails as an answer that does not read ("err_server_generic"): what
// was made cannot be asked about by it.
Task<KsefClientResult<KsefOpenOnlineSessionResponse>> open_ksef_online_session(
    const KsefApiClient& client, const KsefOpenOnlineSessionRequest& request);
Task<KsefClientResult<KsefSendInvoiceResponse>> send_ksef_invoice(const KsefApiClient& client,
                                                                  std::string_view session_reference,
                                                                  const KsefSendInvoiceRequest& request);
Task<KsefClientResult<void>> close_ksef_online_session(const KsefApiClient& client,
                                                       std::string_view session_reference);
Task<KsefClientResult<KsefSessionStatusResponse>> get_ksef_session_status(const KsefApiClient& client,
                                                                          std::string_view session_reference);
// One page of a session's invoices: the first, or the one the token of the
// page before names.
Task<KsefClientResult<KsefSessionInvoicesResponse>> list_ksef_session_invoices(
    const KsefApiClient& client, std::string_view session_reference, std::optional<int> page_size,
    std::optional<std::string> continuation_token = std::nullopt);
// A session's invoices as read whole: the entries that name their reference
// number, and how many did not. Those are skipped as unreadable (nothing can
// be asked about them, nor matched to an invoice), so a list with any is not
// whole: an invoice it lacks may be one of them.
struct KsefSessionInvoiceList {
  std::vector<KsefSessionInvoiceStatusResponse> invoices;
  std::uint32_t unreadable = 0;
};
// Every invoice of a session, page after page of kSessionInvoicesPageSize,
// following the continuation token. A page that fails fails the list: what
// it held is unknown, not absent. A list longer than the client's
// session_invoice_pages, or one whose token comes back, fails too
// ("err_server_generic", the reason in the journal). An entry without its
// reference number is left out with a journal line and counted.
Task<KsefClientResult<KsefSessionInvoiceList>> list_all_ksef_session_invoices(const KsefApiClient& client,
                                                                              std::string_view session_reference);
Task<KsefClientResult<KsefSessionInvoiceStatusResponse>> get_ksef_session_invoice_status(
    const KsefApiClient& client, std::string_view session_reference, std::string_view invoice_reference);
// XML text with its content hash checked; a KSeF error reply becomes its message.
Task<KsefClientResult<std::string>> download_ksef_invoice_xml(const KsefApiClient& client,
                                                              std::string_view ksef_number);
Task<KsefClientResult<std::string>> download_ksef_invoice_upo(const KsefApiClient& client,
                                                              std::string_view session_reference,
                                                              std::string_view ksef_number);

}  // namespace vestrano::ksef

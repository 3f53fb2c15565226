/*
 * Performs the KSeF session and invoice calls and turns their answers into typed results or
 * errors. JSON calls share one chain: send, map the HTTP status, decode, stopping at the first
 * failure. XML downloads take a separate path that checks the content hash before giving out the
 * body. To send invoices, group them by form code, prepare one session per group, then open it
 * before uploading, since the reference number it returns is part of the upload path. Statuses
 * read afterwards are classified into one of four outcomes, and codes not known here count as
 * still processing.
 */
#include "platforms/ksef/api/sessions.hpp"

#include <set>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "platforms/common/platform_errors.hpp"
#include "platforms/ksef/api/auth.hpp"
#include "platforms/ksef/crypto/session_crypto.hpp"

namespace vestrano::ksef {

namespace {

// An Http error with its KSeF message as the text; other errors unchanged.
KsefClientError as_message(KsefClientError error) {
  if (error.is_http()) return KsefClientError{error.user_text(), nullptr};
  return error;
}

// The body is decoded as T only after map_ksef_http_error has let the reply through, so an error
// body is not taken for a result. Being a coroutine with reference parameters, it needs client and
// request to outlive it; the callers here keep the request in their own frame and co_await at
// once.
template <class T>
Task<KsefClientResult<T>> authorized_json(const KsefApiClient& client, const KsefRequest& request) {
  auto sent = co_await send_ksef_authorized_request(client, request);
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  auto checked = map_ksef_http_error(request.path, std::move(*sent));
  if (!checked) co_return std::unexpected(std::move(checked.error()));
  co_return decode_ksef_json_response<T>(request.path, *checked);
}

// The answer of a write that names what it made (a session, an upload): one
// without the reference number is read as unreadable, as one of another
// shape is. Every later question about what was made asks by that number,
// so an empty one leaves the outcome unknown, never a success.
template <class T>
Task<KsefClientResult<T>> authorized_referenced_json(const KsefApiClient& client, const KsefRequest& request) {
  auto read = co_await authorized_json<T>(client, request);
  // An empty string still decodes as a present key, so it needs this test of its own. A read that
  // already failed skips it and is returned unchanged.
  if (read && read->referenceNumber.empty()) {
    report_error_line("ksef", fmt::format("{}: odpowiedź bez numeru referencyjnego", request.path));
    co_return std::unexpected(KsefClientError::from_code(err::server_generic));
  }
  co_return read;
}

// Keeps KSeF's own code, description and details next to the mapped text, so callers can decide by
// the code and show the message.
KsefRefusal refusal_of(const KsefInvoiceStatusInfo& status) {
  const auto details = status.details.value_or(std::vector<std::string>{});
  return {status.code, status.description, details,
          platforms::map_ksef_status_error(status.code, status.description, details)};
}

// Passes on only the UTC instant, so the offset KSeF sent does not reach the outcome.
std::string whole_seconds(const KsefDateTime& t) { return format_ksef_expiry(t.utc); }

Task<KsefClientResult<std::string>> download_xml(const KsefApiClient& client, const std::string& path) {
  KsefRequest request;
  request.path = path;
  auto sent = co_await send_ksef_xml_request(client, request);
  // This path has no map_ksef_http_error step, so an HTTP error is reduced to its message here.
  if (!sent) co_return std::unexpected(as_message(std::move(sent.error())));
  // Checked before the body is handed out, so content that does not match its hash comes back as
  // an error and not as XML.
  auto hash = verify_ksef_content_hash(*sent);
  if (!hash) co_return std::unexpected(std::move(hash.error()));
  co_return std::move(sent->body);
}

}  // namespace

// A correction of an RR invoice shares the RR form, while a PEF correction has a system code of
// its own. Every type not named falls to FA (3), so a new InvoiceType with a different form needs
// its own case or it is sent as FA.
KsefFormCode ksef_form_code_for(InvoiceType type) {
  switch (type) {
    case InvoiceType::VatRr:
    case InvoiceType::KorVatRr: return {"FA_RR (1)", "1-1E", "FA_RR"};
    case InvoiceType::VatPef:
    case InvoiceType::VatPefSp: return {"PEF (3)", "2-1", "PEF"};
    case InvoiceType::KorPef: return {"PEF_KOR (3)", "2-1", "PEF"};
    default: return {"FA (3)", "1-0E", "FA"};
  }
}

// Groups come out in the order their form is first met. Invoices of forms FA, PEF, FA give two
// groups with positions {0, 2} and {1}. Positions index into pending, so that list must keep its
// order until the sessions are prepared.
std::vector<KsefInvoiceGroup> group_invoices_by_form_code(const std::vector<KsefPendingInvoice>& pending) {
  std::vector<KsefInvoiceGroup> groups;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    auto code = ksef_form_code_for(pending[i].type);
    // A linear search is enough, since ksef_form_code_for yields only four distinct codes.
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.form_code == code; });
    if (it == groups.end()) groups.push_back({std::move(code), {i}});
    else it->positions.push_back(i);
  }
  return groups;
}

KsefClientResult<KsefPreparedSession> prepare_ksef_online_session(
    const std::vector<KsefPublicKeyCertificate>& certificates, const KsefFormCode& form_code,
    const std::vector<std::size_t>& positions, const std::vector<KsefPendingInvoice>& pending, UtcTime now) {
  // One key serves the whole session: it is wrapped into the open request and encrypts every
  // invoice below. Invoices prepared by one call therefore cannot be uploaded to a session opened
  // with the request of another.
  auto key = generate_ksef_session_key();
  if (!key) return std::unexpected(KsefClientError::from_code(key.error()));
  auto encryption = wrap_ksef_session_key(*key, certificates, now);
  if (!encryption) return std::unexpected(KsefClientError::from_code(encryption.error()));
  KsefPreparedSession session{{form_code, std::move(*encryption)}, {}};
  for (auto position : positions) {
    // Reached when positions were built from a different or longer list. The whole preparation
    // fails, so that no session is opened with some of its invoices left out.
    if (position >= pending.size()) return std::unexpected(KsefClientError::from_code(err::server_generic));
    auto encrypted = encrypt_ksef_invoice_payload(*key, pending[position].xml);
    if (!encrypted) return std::unexpected(KsefClientError::from_code(encrypted.error()));
    session.invoices.push_back({std::move(*encrypted), pending[position].offline});
  }
  return session;
}

std::optional<std::string> given_ksef_number(const KsefSessionInvoiceStatusResponse& status) {
  if (!status.ksefNumber || status.ksefNumber->empty()) return std::nullopt;
  return status.ksefNumber;
}

KsefInvoiceOutcome classify_ksef_invoice_status(const KsefSessionInvoiceStatusResponse& s) {
  const int code = s.status.code;
  auto number = given_ksef_number(s);
  if (code == 200 && s.permanentStorageDate && number) {
    std::optional<std::string> acquisition;
    if (s.acquisitionDate) acquisition = whole_seconds(*s.acquisitionDate);
    return KsefInvoiceAccepted{std::move(*number), whole_seconds(*s.permanentStorageDate),
                               whole_seconds(s.invoicingDate), std::move(acquisition)};
  }
  // Code 200 gets here only when the storage date or the number is missing. A number that was
  // given is still in place, because only the branch above moves it out, and it travels with the
  // outcome.
  if (code == 200 || (code >= 100 && code <= 199)) return KsefInvoiceProcessing{std::move(number)};
  // 500 and 550 lie outside the refusal range, and 405, though inside it, is kept out by
  // is_ksef_refusal_code.
  if (code == 405 || code == 500 || code == 550) return KsefInvoiceInterrupted{refusal_of(s.status)};
  if (is_ksef_refusal_code(code)) return KsefInvoiceRejected{refusal_of(s.status)};
  // A code KSeF's list does not hold says nothing of what became of the
  // invoice: it may be held. It stays under way and is asked about again,
  // never dropped as refused.
  return KsefInvoiceProcessing{std::move(number)};
}

// 404 and 406 are refusals but 405 is not, which agrees with its place among the interruptions
// above.
bool is_ksef_refusal_code(std::int32_t code) { return code >= 400 && code <= 499 && code != 405; }

// Goes through the full classification, so a code of 600, or a 200 without its number, answers
// true here as well.
bool is_ksef_invoice_processing(const KsefSessionInvoiceStatusResponse& status) {
  return std::holds_alternative<KsefInvoiceProcessing>(classify_ksef_invoice_status(status));
}

Task<KsefClientResult<std::vector<KsefPublicKeyCertificate>>> get_ksef_public_key_certificates(
    const KsefApiClient& client) {
  KsefRequest request;
  request.path = "/security/public-key-certificates";
  // Left empty on purpose: this call uses send_ksef_request and not the authorized sender, so it
  // needs no access token.
  const std::optional<std::string> no_token;
  auto sent = co_await send_ksef_request(client, request, no_token);
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  auto checked = map_ksef_http_error(request.path, std::move(*sent));
  if (!checked) co_return std::unexpected(std::move(checked.error()));
  co_return decode_ksef_json_response<std::vector<KsefPublicKeyCertificate>>(request.path, *checked);
}

Task<KsefClientResult<KsefOpenOnlineSessionResponse>> open_ksef_online_session(
    const KsefApiClient& client, const KsefOpenOnlineSessionRequest& body) {
  KsefRequest request{"POST", "/sessions/online", std::string(kAcceptJson), {}, ksef_json_body(body)};
  co_return co_await authorized_referenced_json<KsefOpenOnlineSessionResponse>(client, request);
}

Task<KsefClientResult<KsefSendInvoiceResponse>> send_ksef_invoice(const KsefApiClient& client,
                                                                  std::string_view session_reference,
                                                                  const KsefSendInvoiceRequest& body) {
  // The reference is encoded as one path segment, so a '/' or '?' inside it cannot turn the
  // request into one for another path.
  KsefRequest request{"POST", "/sessions/online/" + encode_ksef_path_segment(session_reference) + "/invoices",
                      std::string(kAcceptJson), {}, ksef_json_body(body)};
  co_return co_await authorized_referenced_json<KsefSendInvoiceResponse>(client, request);
}

// Succeeds as soon as the HTTP status maps to no error; the reply's body is not decoded.
Task<KsefClientResult<void>> close_ksef_online_session(const KsefApiClient& client,
                                                       std::string_view session_reference) {
  KsefRequest request;
  request.method = "POST";
  request.path = "/sessions/online/" + encode_ksef_path_segment(session_reference) + "/close";
  auto sent = co_await send_ksef_authorized_request(client, request);
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  auto checked = map_ksef_http_error(request.path, std::move(*sent));
  if (!checked) co_return std::unexpected(std::move(checked.error()));
  co_return KsefClientResult<void>{};
}

Task<KsefClientResult<KsefSessionStatusResponse>> get_ksef_session_status(const KsefApiClient& client,
                                                                          std::string_view session_reference) {
  KsefRequest request;
  request.path = "/sessions/" + encode_ksef_path_segment(session_reference);
  co_return co_await authorized_json<KsefSessionStatusResponse>(client, request);
}

Task<KsefClientResult<KsefSessionInvoicesResponse>> list_ksef_session_invoices(
    const KsefApiClient& client, std::string_view session_reference, std::optional<int> page_size,
    std::optional<std::string> continuation_token) {
  KsefRequest request;
  request.path = "/sessions/" + encode_ksef_path_segment(session_reference) + "/invoices";
  if (page_size) request.query.emplace_back("pageSize", std::to_string(*page_size));
  // The token goes into a header, unlike the page size, which goes into the query.
  if (continuation_token) request.headers.emplace_back("x-continuation-token", std::move(*continuation_token));
  co_return co_await authorized_json<KsefSessionInvoicesResponse>(client, request);
}

// Uses client and session_reference again after every co_await, so the caller must keep both alive
// until the task is done. Entries gathered so far are dropped on failure: the result is either the
// list followed to its end or an error.
Task<KsefClientResult<KsefSessionInvoiceList>> list_all_ksef_session_invoices(const KsefApiClient& client,
                                                                              std::string_view session_reference) {
  KsefSessionInvoiceList all;
  // Remembers every token followed, so a server that hands one out again is noticed at once and
  // not only at the page limit.
  std::set<std::string> tokens_seen;
  std::optional<std::string> token;
  for (int page = 1;; ++page) {
    const std::optional<int> page_size = kSessionInvoicesPageSize;
    auto listed = co_await list_ksef_session_invoices(client, session_reference, page_size, token);
    // A page not read leaves the list unknown, never shorter.
    if (!listed) co_return std::unexpected(std::move(listed.error()));
    for (auto& entry : listed->invoices) {
      // Every question about an entry, and every match to an invoice, goes
      // by its reference number: one without it is not used, and counted.
      if (entry.referenceNumber.empty()) {
        ++all.unreadable;
        report_error_line("ksef", fmt::format("sesja {}: pozycja {} listy faktur bez numeru referencyjnego — pominięta",
                                              session_reference, entry.ordinalNumber));
        continue;
      }
      all.invoices.push_back(std::move(entry));
    }
    // Tested before the page limit, so a list that ends exactly on the last permitted page
    // succeeds. With a limit of 3, a third page without a token returns the list, and a third page
    // with one fails.
    if (!listed->continuationToken || listed->continuationToken->empty()) co_return all;
    if (page >= client.session_invoice_pages) {
      report_error_line("ksef", fmt::format("sesja {}: lista faktur ma więcej niż {} stron — nie czytano dalej",
                                            session_reference, client.session_invoice_pages));
      co_return std::unexpected(KsefClientError::from_code(err::server_generic));
    }
    // Insertion reports false for a token already in the set. Looking at all earlier tokens, not
    // just the previous one, also catches a longer cycle such as A, B, A.
    if (!tokens_seen.insert(*listed->continuationToken).second) {
      report_error_line("ksef", fmt::format("sesja {}: lista faktur powtarza token kontynuacji po {} stronach — nie "
                                            "czytano dalej",
                                            session_reference, page));
      co_return std::unexpected(KsefClientError::from_code(err::server_generic));
    }
    // The set took its own copy above, so the token can be moved out of the page.
    token = std::move(listed->continuationToken);
  }
}

Task<KsefClientResult<KsefSessionInvoiceStatusResponse>> get_ksef_session_invoice_status(
    const KsefApiClient& client, std::string_view session_reference, std::string_view invoice_reference) {
  KsefRequest request;
  request.path = "/sessions/" + encode_ksef_path_segment(session_reference) + "/invoices/" +
                 encode_ksef_path_segment(invoice_reference);
  co_return co_await authorized_json<KsefSessionInvoiceStatusResponse>(client, request);
}

Task<KsefClientResult<std::string>> download_ksef_invoice_xml(const KsefApiClient& client,
                                                              std::string_view ksef_number) {
  const std::string path = "/invoices/ksef/" + encode_ksef_path_segment(ksef_number);
  co_return co_await download_xml(client, path);
}

// The invoice is named by its KSeF number here, not by the reference number its status is asked
// by, so this call has to wait until a status gives that number.
Task<KsefClientResult<std::string>> download_ksef_invoice_upo(const KsefApiClient& client,
                                                              std::string_view session_reference,
                                                              std::string_view ksef_number) {
  const std::string path = "/sessions/" + encode_ksef_path_segment(session_reference) + "/invoices/ksef/" +
                           encode_ksef_path_segment(ksef_number) + "/upo";
  co_return co_await download_xml(client, path);
}

}  // namespace vestrano::ksef

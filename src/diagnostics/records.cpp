/*
 * Turns HTTP outcomes and failed steps into JSON objects and hands each to
 * write_diagnostics_record under its kind. Outside texts are masked and bounded on the way in, by
 * journal_text, journal_url or cut_body_for_journal; only record_masked_error_detail takes a
 * detail that its caller has already treated. The builders share no state, and elapsed times are
 * measured at the moment the record is built. report_failure is the one path that also sends an
 * error report through telemetry.
 */
#include "diagnostics/records.hpp"

#include <nlohmann/json.hpp>

#include "diagnostics/journal.hpp"
#include "telemetry/reports.hpp"

namespace vestrano::diagnostics {
namespace {

using Json = nlohmann::json;

// The steady clock does not jump when the wall clock is set. Part milliseconds are dropped: 1.9 ms
// gives 1.
std::int64_t elapsed_ms(MonoTime started) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
}

// Keeps "no body" (null) apart from an empty body, which still goes through cut_body_for_journal.
Json body_or_null(std::optional<std::string_view> body) {
  return body ? cut_body_for_journal(*body) : Json(nullptr);
}

// The URL as a record carries it: credentials and secret query values masked,
// and no longer than any other outside text of a record. Only the head of a
// longer URL is sanitised; the cut marker still names the whole length.
std::string journal_url(std::string_view url) {
  return masked_head(utf8_head(url, kJournalTextLimit), url.size(), kJournalTextLimit,
                     [](std::string_view head) { return sanitize_journal_url(head); });
}

// The error text with the raw URL (and its query) swapped for the masked URL,
// then bounded and masked like every free text of a record.
std::string masked_error(std::string_view error, std::string_view url, const std::string& sanitized) {
  std::string text(error);
  // An empty URL would match at every position and the loop would never end. The search resumes
  // after the inserted text, so a masked URL that still contains the raw one is not replaced
  // again.
  if (!url.empty())
    for (std::size_t at = text.find(url); at != std::string::npos; at = text.find(url, at + sanitized.size()))
      text.replace(at, url.size(), sanitized);
  return journal_text(text);
}

}  // namespace

bool record_http_exchange(std::string_view area, std::string_view method, std::string_view url, MonoTime started,
                          std::optional<std::string_view> request_body, int status, const HeaderFields& headers,
                          std::string_view response_body, std::size_t response_body_dropped) {
  // Tested first, so a 2xx reply costs no masking. Redirects are recorded too: 304 gives a record,
  // 204 does not.
  if (status >= 200 && status <= 299) return false;
  write_diagnostics_record("http", {{"area", journal_text(area)},
                                    {"method", journal_text(method)},
                                    {"url", journal_url(url)},
                                    {"status", status},
                                    {"elapsed_ms", elapsed_ms(started)},
                                    {"request_body", body_or_null(request_body)},
                                    {"response_headers", journal_response_headers(headers)},
                                    {"response_body", cut_body_for_journal(response_body, response_body_dropped)}});
  // True says the record was handed over; Journal::write still drops it while the journal is off
  // or the day file is full.
  return true;
}

void record_http_transport_failure(std::string_view area, std::string_view method, std::string_view url,
                                   MonoTime started, std::optional<std::string_view> request_body,
                                   std::string_view error, bool timeout) {
  // Made once and used twice, so the "url" field and the copies inside the error text read the
  // same.
  std::string sanitized = journal_url(url);
  write_diagnostics_record("transport", {{"area", journal_text(area)},
                                         {"method", journal_text(method)},
                                         {"url", sanitized},
                                         {"elapsed_ms", elapsed_ms(started)},
                                         {"request_body", body_or_null(request_body)},
                                         {"error", masked_error(error, url, sanitized)},
                                         {"timeout", timeout}});
}

void record_http_retry(std::string_view area, std::string_view method, std::string_view url,
                       std::string_view failure, std::uint32_t attempt) {
  write_diagnostics_record("retry", {{"area", journal_text(area)},
                                     {"method", journal_text(method)},
                                     {"url", journal_url(url)},
                                     {"failure", journal_text(failure)},
                                     {"attempt", attempt}});
}

void record_contract_violation(std::string_view area, std::string_view method, std::string_view url, int status,
                               std::string_view error, std::string_view response_body) {
  // The status is not tested here: a 200 whose body does not decode gets its record from this
  // call, while record_http_exchange writes none for it.
  write_diagnostics_record("contract", {{"area", journal_text(area)},
                                        {"method", journal_text(method)},
                                        {"url", journal_url(url)},
                                        {"status", status},
                                        {"error", journal_text(error)},
                                        {"response_body", cut_body_for_journal(response_body)}});
}

void record_error_detail(std::string_view context, std::string_view detail) {
  write_diagnostics_record("error", {{"context", journal_text(context)}, {"detail", journal_text(detail)}});
}

void record_masked_error_detail(std::string_view context, std::string_view detail) {
  // The detail goes in exactly as given, so the caller must have masked and bounded it; only the
  // context is treated here.
  write_diagnostics_record("error", {{"context", journal_text(context)}, {"detail", detail}});
}

void record_error(std::string_view context, const AppError& error) { record_error_detail(context, error.full_text()); }

void report_failure(std::string_view context, std::string_view detail, std::string_view message) {
  // The two sinks get different texts: the journal keeps the detail, the error report carries only
  // the context and message.
  record_error_detail(context, detail);
  telemetry::capture_error_message(context, message);
}

void report_failure(std::string_view context, const AppError& failure) {
  report_failure(context, failure.full_text(), failure.text());
}

}  // namespace vestrano::diagnostics

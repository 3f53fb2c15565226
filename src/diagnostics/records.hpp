#pragma once
// Builders of journal records for HTTP exchanges, transport failures, retries,
// answers that break the expected record, and failed steps; and the one call
// that both records a failure and reports it. None of them fails its caller.
//
// Every text a record carries passes one bound and one masking: bodies as
// cut_body_for_journal makes them, URLs sanitised (sanitize_journal_url),
// response headers as journal_response_headers gives them, and every other
// text (area, method, error texts, context, detail) as journal_text gives it
// (core/secret_mask.hpp): at most 65,536 bytes and the cut marker, secrets
// shown as "[sekret]".
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/app_error.hpp"
#include "diagnostics/secrets.hpp"

namespace vestrano::diagnostics {

using MonoTime = std::chrono::steady_clock::time_point;

// A reply outside 200..299 gives an "http" record: masked URL, elapsed time,
// request body (null when none), response headers and body as the journal
// shows them. Answers whether a record was written (false for 2xx).
// `response_body_dropped`: the bytes of the body past what the client kept,
// counted in the whole size the record tells.
bool record_http_exchange(std::string_view area, std::string_view method, std::string_view url, MonoTime started,
                          std::optional<std::string_view> request_body, int status, const HeaderFields& headers,
                          std::string_view response_body, std::size_t response_body_dropped = 0);

// A "transport" record of an attempt that failed before a reply arrived
// (what some callers call build_http_exchange_record). The
// error text is masked, and any copy of the raw URL in it is replaced by the
// masked URL.
void record_http_transport_failure(std::string_view area, std::string_view method, std::string_view url,
                                   MonoTime started, std::optional<std::string_view> request_body,
                                   std::string_view error, bool timeout);

// A "retry" record: the failure text ("błąd sieci", "HTTP 503", "HTTP 429")
// and the policy's attempt counter.
void record_http_retry(std::string_view area, std::string_view method, std::string_view url,
                       std::string_view failure, std::uint32_t attempt);

// A "contract" record of a reply whose body does not decode into the expected
// record (what some callers call record_platform_http_error).
void record_contract_violation(std::string_view area, std::string_view method, std::string_view url, int status,
                               std::string_view error, std::string_view response_body);

// An "error" record: the context (an operation tag) and the error's full text.
void record_error(std::string_view context, const AppError& error);
void record_error_detail(std::string_view context, std::string_view detail);
// The same of a detail masked and bounded already (report_error_line_head's).
void record_masked_error_detail(std::string_view context, std::string_view detail);

// One "error" record with `detail` and one error report with `message`, both
// under the context: what every database-side reporter does besides its line.
void report_failure(std::string_view context, std::string_view detail, std::string_view message);
void report_failure(std::string_view context, const AppError& failure);

}  // namespace vestrano::diagnostics

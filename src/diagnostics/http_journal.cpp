/*
 * Passes what the shared request policy reports on to the journal's record builders: a retry, a
 * failure without a reply, or a reply. The sink keeps no state of its own; it only adapts the
 * arguments, and the builders decide what is masked, cut or left out. Nothing arrives here until
 * install_http_journal has registered the sink.
 */
#include "diagnostics/http_journal.hpp"

#include <cctype>

#include "diagnostics/records.hpp"

namespace vestrano::diagnostics {
namespace {

// A null pointer means no body and ends as JSON null in the record; an empty string stays a body
// of zero bytes. The view borrows the string, which must outlive the record call.
std::optional<std::string_view> body_of(const std::string* body) {
  if (!body) return std::nullopt;
  return std::string_view(*body);
}

}  // namespace

void JournalHttpSink::record_retry(std::string_view area, std::string_view method, std::string_view url,
                                   std::string_view failure, std::uint32_t attempt) {
  diagnostics::record_http_retry(area, method, url, failure, attempt);
}

void JournalHttpSink::record_transport(std::string_view area, std::string_view method, std::string_view url,
                                       const std::string* request_body, std::chrono::steady_clock::time_point start,
                                       const http::HttpError& error) {
  record_http_transport_failure(area, method, url, start, body_of(request_body), error.message, error.is_timeout());
}

void JournalHttpSink::record_exchange(std::string_view area, std::string_view method, std::string_view url,
                                      const std::string* request_body, std::chrono::steady_clock::time_point start,
                                      const http::HttpResponse& response) {
  // journal_response_headers compares names with "set-cookie" and "www-authenticate" exactly, so
  // names are lowered first: "Set-Cookie" would not match its test. Names that differ only in case
  // also become one there, the last value winning.
  HeaderFields headers;
  headers.reserve(response.headers.size());
  for (const auto& [name, value] : response.headers) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    headers.emplace_back(std::move(lower), value);
  }
  record_http_exchange(area, method, url, start, body_of(request_body), response.status, headers, response.body,
                       response.body_dropped);
}

void install_http_journal() { http::set_http_journal(std::make_shared<JournalHttpSink>()); }

}  // namespace vestrano::diagnostics

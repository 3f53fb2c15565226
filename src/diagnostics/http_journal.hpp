#pragma once
// The diagnostics journal as the platforms' shared request policy writes it.
// Start-up calls install_http_journal once the journal is set up.
#include <memory>

#include "net/http_policy.hpp"

namespace vestrano::diagnostics {

class JournalHttpSink : public http::HttpJournal {
 public:
  void record_retry(std::string_view area, std::string_view method, std::string_view url, std::string_view failure,
                    std::uint32_t attempt) override;
  void record_transport(std::string_view area, std::string_view method, std::string_view url,
                        const std::string* request_body, std::chrono::steady_clock::time_point start,
                        const http::HttpError& error) override;
  void record_exchange(std::string_view area, std::string_view method, std::string_view url,
                       const std::string* request_body, std::chrono::steady_clock::time_point start,
                       const http::HttpResponse& response) override;
};

void install_http_journal();

}  // namespace vestrano::diagnostics

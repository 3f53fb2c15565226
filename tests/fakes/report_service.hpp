#pragma once
// A loopback fake of the error-report service: accepts envelopes on
// 127.0.0.1 and keeps them for assertions.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "event_wait.hpp"

namespace vestrano::fakes {

struct ReceivedEnvelope {
  struct Item {
    nlohmann::json header;
    std::string payload;
  };
  std::string method;
  std::string target;
  std::string auth;          // X-Sentry-Auth
  std::string content_type;  // Content-Type
  std::string raw;
  nlohmann::json header;     // the envelope's first line; null when it does not parse
  std::vector<Item> items;
  bool well_formed = false;  // every line parses and every length matches
};

// Reads an envelope: a header line, then items of a header line and a payload
// of "length" bytes (or one line when the header gives no length).
ReceivedEnvelope parse_envelope(std::string_view text);

class FakeReportService {
 public:
  static constexpr std::string_view kPublicKey = "0123456789abcdef0123456789abcdef";

  FakeReportService();
  ~FakeReportService();
  FakeReportService(const FakeReportService&) = delete;
  FakeReportService& operator=(const FakeReportService&) = delete;

  std::uint16_t port() const { return port_; }
  // The endpoint text of this fake: http://<key>@127.0.0.1:<port>/42
  std::string dsn() const;

  // The status (and headers) of every following answer; 200 by default.
  void respond_with(int status, std::map<std::string, std::string> headers = {});

  std::vector<ReceivedEnvelope> envelopes() const;
  // Payloads of the items of the given type ("event", "session"), parsed.
  std::vector<nlohmann::json> items(std::string_view type) const;
  // Waits until the predicate holds for the envelopes received so far.
  bool wait_until(const std::function<bool(const std::vector<ReceivedEnvelope>&)>& done,
                  std::chrono::milliseconds timeout = vestrano::testing::kEventWait) const;
  bool wait_for_items(std::string_view type, std::size_t count,
                      std::chrono::milliseconds timeout = vestrano::testing::kEventWait) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace vestrano::fakes

#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for tests and the local demo.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vestrano::fakes {

struct FakeRequest {
  std::string method;
  std::string target;  // path and query as received
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::string header(std::string_view name) const;  // empty when absent
  std::string path() const;
  std::string query_param(std::string_view name) const;  // decoded; empty when absent
  std::vector<std::string> query_params(std::string_view name) const;  // every value of a repeated key
};

struct FakeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay{0};  // wait before answering
  bool drop = false;                    // close the connection instead of answering

  static FakeResponse json(int status, std::string body);
  static FakeResponse redirect(std::string location);
};

class LoopbackServer {
 public:
  using Handler = std::function<FakeResponse(const FakeRequest&)>;
  explicit LoopbackServer(Handler handler, std::uint16_t port = 0);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const;
  std::string origin() const;  // "http://127.0.0.1:<port>"

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Percent-decoding of application/x-www-form-urlencoded text.
std::string form_decode(std::string_view text);

// Seconds since 1970 by the system clock, for timestamps in fake answers.
std::int64_t unix_now();

}  // namespace vestrano::fakes

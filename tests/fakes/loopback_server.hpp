#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for tests and the local demo.
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vestrano::fakes {

// The CPU time a running thread has used so far; none when it cannot be read.
std::chrono::nanoseconds thread_cpu_time(std::thread& thread);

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

// Keeps a reply back until the test lets it go, so that a test can do
// something while a client waits for the fake's answer.
class ReplyHold {
 public:
  ReplyHold();
  // The request has reached the fake and its reply is being held.
  std::shared_future<void> arrived() const { return arrived_; }
  void release() { released_ = true; }
  bool released() const { return released_; }
  void mark_arrived();

 private:
  std::promise<void> arrived_promise_;
  std::shared_future<void> arrived_;
  std::once_flag arrived_once_;
  std::atomic<bool> released_{false};
};

struct FakeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay{0};  // wait before answering
  std::shared_ptr<ReplyHold> hold;     // answer only once released
  // Made once the hold is released: the request is handled only then.
  std::function<FakeResponse()> then;
  bool drop = false;                   // close the connection instead of answering
  bool chunked = false;                // the body in chunks, its length not stated
  // Makes the answer from the request it answers, once that request has come
  // (a scripted refusal quoting back what the request carried).
  std::function<FakeResponse(const FakeRequest&)> from_request;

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
  // CPU time the server's thread has used so far, for benchmarks that count
  // the program's own time apart from the fake's.
  std::chrono::nanoseconds cpu_time() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Percent-decoding of application/x-www-form-urlencoded text.
std::string form_decode(std::string_view text);

// Seconds since 1970 by the system clock, for timestamps in fake answers.
std::int64_t unix_now();

}  // namespace vestrano::fakes

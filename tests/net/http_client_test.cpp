// The libcurl client against a loopback server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <boost/asio/use_future.hpp>

#include "core/runtime.hpp"
#include "fakes/loopback_server.hpp"
#include "net/http_client.hpp"

namespace vestrano::http {
namespace {
using fakes::FakeRequest;
using fakes::FakeResponse;

// A body of `size` bytes that differs along its length.
std::string sized_body(std::size_t size) {
  std::string body(size, ' ');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 1000) % 26);
  return body;
}

class CurlClientTest : public ::testing::Test {
 protected:
  CurlClientTest() : rt(2, 1), server([this](const FakeRequest& r) { return answer(r); }) { rt.start(); }
  ~CurlClientTest() override { rt.stop(); }

  FakeResponse answer(const FakeRequest& r) {
    last = r;
    if (r.path() == "/redirect") return FakeResponse::redirect(server.origin() + "/target");
    if (r.path() == "/held") {
      FakeResponse held = FakeResponse::json(200, "{}");
      held.hold = hold;
      return held;
    }
    if (r.path() == "/slow") {
      FakeResponse slow = FakeResponse::json(200, "{}");
      slow.delay = std::chrono::milliseconds(1500);
      return slow;
    }
    if (r.path().starts_with("/sized/")) {  // /sized/<status>/<bytes>, ?chunked for no stated length
      const std::string rest(r.path().substr(7));
      const auto slash = rest.find('/');
      const std::size_t size = std::stoul(rest.substr(slash + 1));
      FakeResponse sized = FakeResponse::json(std::stoi(rest.substr(0, slash)), sized_body(size));
      sized.chunked = r.target.ends_with("?chunked");
      return sized;
    }
    FakeResponse ok = FakeResponse::json(201, R"({"ok":true})");
    ok.headers.emplace_back("X-Echo", r.header("X-Test"));
    return ok;
  }

  HttpOutcome send(HttpRequest request) { return block_on(rt.io(), client->send(std::move(request))); }

  Runtime rt;
  FakeRequest last;
  std::shared_ptr<fakes::ReplyHold> hold = std::make_shared<fakes::ReplyHold>();
  fakes::LoopbackServer server;
  std::shared_ptr<HttpClient> client = make_curl_client({});
};

TEST_F(CurlClientTest, SendsHeadersAndBody) {
  HttpRequest r;
  r.method = "PUT";
  r.url = server.origin() + "/things?a=1";
  r.set_header("X-Test", "one");
  r.set_header("x-test", "two");  // replaces
  r.set_json_body(R"({"x":1})");
  auto outcome = send(r);
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(outcome->status, 201);
  EXPECT_EQ(outcome->header("x-echo"), "two");
  EXPECT_EQ(outcome->body, R"({"ok":true})");
  EXPECT_EQ(last.method, "PUT");
  EXPECT_EQ(last.target, "/things?a=1");
  EXPECT_EQ(last.body, R"({"x":1})");
  EXPECT_EQ(last.header("Content-Type"), "application/json");
}

// An answer of 400 and up keeps its body's head up to the request's limit
// (only the shorter head the request names when its stated length passes the
// limit) and counts the rest: a stated length without receiving it, a body
// in chunks as it comes; other answers, and requests with no limit, keep the whole body.
// Each case's request follows the one before on the same client, so a
// transfer ended early leaves nothing behind for the next.
TEST_F(CurlClientTest, AFailedAnswerKeepsItsBodyOnlyUpToTheErrorLimit) {
  struct Case {
    int status;
    std::size_t size;
    std::optional<std::size_t> limit;
    std::size_t kept;
    bool chunked = false;
    std::optional<std::size_t> head = std::nullopt;
  };
  const std::size_t mib = std::size_t{1} << 20;
  for (const Case& c : std::vector<Case>{{400, 1000, 1000, 1000},
                                         {400, 1001, 1000, 1000},
                                         {400, 999, 1000, 999},
                                         {500, mib, 4096, 4096},
                                         {429, mib, 0, 0},
                                         {200, mib, 4096, mib},
                                         {302, 5000, 1000, 5000},
                                         {404, mib, std::nullopt, mib},
                                         {400, mib, 4096, 4096, true},
                                         {400, 1001, 1000, 1000, true},
                                         {400, 1000, 1000, 1000, true},
                                         {200, mib, 4096, mib, true},
                                         // A stated length past the limit keeps the head alone.
                                         {400, mib, 4096, 100, false, 100},
                                         {400, 4096, 4096, 4096, false, 100},
                                         {400, 4097, 4096, 100, false, 100},
                                         {400, mib, 4096, 4096, true, 100},
                                         {200, mib, 4096, mib, false, 100},
                                         {400, 1000, 1000, 1000}}) {
    SCOPED_TRACE(::testing::Message() << c.status << " " << c.size << (c.chunked ? " chunked" : ""));
    HttpRequest r;
    r.url = server.origin() + "/sized/" + std::to_string(c.status) + "/" + std::to_string(c.size) +
            (c.chunked ? "?chunked" : "");
    r.error_body_limit = c.limit;
    r.error_body_head = c.head;
    auto outcome = send(r);
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(outcome->status, c.status);
    EXPECT_EQ(outcome->body, sized_body(c.size).substr(0, c.kept));
    EXPECT_EQ(outcome->body_dropped, c.size - c.kept);
    EXPECT_EQ(outcome->body_size(), c.size);
  }
}

TEST_F(CurlClientTest, RedirectsAreNotFollowed) {
  HttpRequest r;
  r.url = server.origin() + "/redirect";
  auto outcome = send(r);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->status, 302);
  EXPECT_EQ(outcome->header("Location"), server.origin() + "/target");
}

TEST_F(CurlClientTest, MultipartStreamsTheFile) {
  auto path = std::filesystem::temp_directory_path() / "vestrano-multipart-test.zip";
  std::ofstream(path, std::ios::binary) << "ARCHIVE-BYTES";
  HttpRequest r;
  r.method = "POST";
  r.url = server.origin() + "/backups";
  Multipart m;
  m.parts.push_back({"name", "kopia", std::nullopt, std::nullopt, std::nullopt});
  m.parts.push_back({"file", "", path, "vestrano-backup.zip", "application/zip"});
  r.body = m;
  EXPECT_FALSE(r.try_clone().has_value());
  auto outcome = send(r);
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_NE(last.header("Content-Type").find("multipart/form-data"), std::string::npos);
  EXPECT_NE(last.body.find("ARCHIVE-BYTES"), std::string::npos);
  EXPECT_NE(last.body.find("filename=\"vestrano-backup.zip\""), std::string::npos);
  EXPECT_NE(last.body.find("kopia"), std::string::npos);
  std::filesystem::remove(path);
}

TEST_F(CurlClientTest, FailuresAreClassified) {
  HttpRequest ftp;
  ftp.url = "ftp://127.0.0.1/x";
  EXPECT_EQ(send(ftp).error().kind, HttpError::Kind::Build);
  HttpRequest bad_header;
  bad_header.url = server.origin();
  bad_header.headers.emplace_back("X-Bad", "a\r\nInjected: 1");
  EXPECT_EQ(send(bad_header).error().kind, HttpError::Kind::Build);
  HttpRequest refused;
  refused.url = "http://127.0.0.1:1/";
  EXPECT_EQ(send(refused).error().kind, HttpError::Kind::Connect);
  HttpRequest slow;
  slow.url = server.origin() + "/slow";
  slow.timeout = std::chrono::milliseconds(200);
  EXPECT_EQ(send(slow).error().kind, HttpError::Kind::Timeout);
}

// A request for an address taken from a peer's answer reaches only public
// hosts: the name is checked as resolved, at the moment the socket opens.
TEST_F(CurlClientTest, PublicOnlyRequestsNeverReachThisComputer) {
  const std::string port = server.origin().substr(server.origin().rfind(':'));
  for (const std::string host : {"127.0.0.1", "localhost", "[::1]"}) {
    HttpRequest r;
    r.url = "http://" + host + port + "/things";
    r.public_addresses_only = true;
    auto outcome = send(r);
    ASSERT_FALSE(outcome) << host;
    EXPECT_EQ(outcome.error().kind, HttpError::Kind::Connect) << host;
  }
  HttpRequest allowed;
  allowed.url = server.origin() + "/things";
  EXPECT_TRUE(send(allowed));  // the same server is reached without the rule
}

// Loopback addresses are the one kind of local address that a request may
// also be allowed to reach (the demo's and tests' fakes listen there).
TEST(PublicAddress, RefusesEveryLocalAndReservedRangeAndKnowsLoopback) {
  struct Case {
    const char* address;
    bool is_public;
    bool is_loopback = false;
  };
  const Case cases[] = {
      {"93.184.216.34", true},  {"8.8.8.8", true},          {"172.32.0.1", true},    {"100.128.0.1", true},
      {"0.0.0.0", false},       {"10.1.2.3", false},        {"100.64.0.1", false},   {"127.0.0.1", false, true},
      {"127.255.0.9", false, true}, {"169.254.169.254", false}, {"172.16.0.1", false}, {"172.31.255.255", false},
      {"192.168.1.1", false},   {"192.0.2.5", false},       {"198.18.0.1", false},   {"224.0.0.1", false},
      {"255.255.255.255", false},
      {"2001:4860:4860::8888", true}, {"2a00:1450::1", true},  {"::", false},        {"::1", false, true},
      {"::ffff:127.0.0.1", false, true}, {"::ffff:10.0.0.1", false}, {"::ffff:8.8.8.8", true},
      {"::127.0.0.1", false},         {"64:ff9b::a00:1", false},  {"64:ff9b::808:808", true},
      {"fc00::1", false},             {"fd12:3456::1", false},    {"fe80::1", false},
      {"fec0::1", false},             {"ff02::1", false},         {"2001:db8::1", false},
      {"::2", false},
  };
  for (const auto& c : cases) {
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    const sockaddr* address = nullptr;
    if (inet_pton(AF_INET, c.address, &v4.sin_addr) == 1) {
      v4.sin_family = AF_INET;
      address = reinterpret_cast<const sockaddr*>(&v4);
    } else {
      ASSERT_EQ(inet_pton(AF_INET6, c.address, &v6.sin6_addr), 1) << c.address;
      v6.sin6_family = AF_INET6;
      address = reinterpret_cast<const sockaddr*>(&v6);
    }
    EXPECT_EQ(is_public_address(address), c.is_public) << c.address;
    EXPECT_EQ(is_loopback_address(address), c.is_loopback) << c.address;
  }
}

// A peer that answers one request on a kept-alive connection and then closes
// that connection with the next request unanswered: libcurl would send that
// request again on a new connection. A request that must reach its peer at
// most once arrives once and comes back as a lost answer; an idempotent PUT,
// sent the same way, shows that the server provokes the resend.
TEST(CurlClientResend, AWriteIsNeverSentAgainWhenItsConnectionDiesBeforeTheAnswer) {
  struct Case {
    const char* method;
    bool side_effects;
    int arrivals;
    bool lost;
  };
  const Case cases[] = {
      {"POST", false, 1, true},   {"PATCH", false, 1, true}, {"PUT", true, 1, true},
      {"DELETE", true, 1, true},  {"PUT", false, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + (c.side_effects ? " with side effects" : ""));
    Runtime rt(1, 1);
    rt.start();
    std::mutex mutex;
    int seen = 0;
    int writes = 0;
    fakes::LoopbackServer server([&](const FakeRequest& r) {
      std::lock_guard lock(mutex);
      if (r.path() == "/write") ++writes;
      FakeResponse answer = FakeResponse::json(200, "{}");
      answer.drop = ++seen == 2;
      return answer;
    });
    auto client = make_curl_client({});
    HttpRequest read;
    read.url = server.origin() + "/read";
    ASSERT_TRUE(block_on(rt.io(), client->send(read)));
    HttpRequest write;
    write.method = c.method;
    write.url = server.origin() + "/write";
    write.side_effects = c.side_effects;
    write.set_json_body("{}");
    auto outcome = block_on(rt.io(), client->send(write));
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(writes, c.arrivals);
    }
    if (c.lost) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().kind, HttpError::Kind::Send) << outcome.error().message;
    } else {
      EXPECT_TRUE(outcome);
    }
    client.reset();
    rt.stop();
  }
}

TEST_F(CurlClientTest, ConcurrentRequestsComplete) {
  std::vector<std::future<HttpOutcome>> futures;
  for (int i = 0; i < 20; ++i) {
    HttpRequest r;
    r.url = server.origin() + "/n" + std::to_string(i);
    futures.push_back(asio::co_spawn(rt.io(), client->send(std::move(r)), asio::use_future));
  }
  for (auto& f : futures) EXPECT_EQ(f.get()->status, 201);
}

// A program's runtime can end while the client, which the process keeps for
// every program it runs, still waits for an answer: the waiting coroutine
// goes with its runtime, the answer that comes later reaches nothing, and
// the client goes on serving.
TEST_F(CurlClientTest, AnAnswerAfterItsRuntimeEndedReachesNothing) {
  struct Frame {
    std::shared_ptr<std::atomic<bool>> ended;
    ~Frame() { *ended = true; }
  };
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto late_body = std::make_shared<std::promise<void>>();
  {
    Runtime gone(1, 1);
    gone.start();
    HttpRequest r;
    r.url = server.origin() + "/held";
    r.body_sink = [late_body](std::string_view) {
      late_body->set_value();
      return true;
    };
    auto wait = [](std::shared_ptr<HttpClient> c, HttpRequest req,
                   std::shared_ptr<std::atomic<bool>> flag) -> asio::awaitable<void> {
      Frame frame{std::move(flag)};
      (void)co_await c->send(std::move(req));
      ADD_FAILURE() << "the answer reached a runtime that had ended";
    };
    asio::co_spawn(gone.io(), wait(client, std::move(r), ended), asio::detached);
    hold->arrived().wait();
  }
  EXPECT_TRUE(*ended);
  hold->release();
  late_body->get_future().wait();
  // The client's one thread ended the late transfer before it takes the next.
  HttpRequest next;
  next.url = server.origin() + "/next";
  auto outcome = send(next);
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(outcome->status, 201);
}


}  // namespace
}  // namespace vestrano::http

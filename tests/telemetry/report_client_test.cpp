/*
 * Checks the reporting client from endpoint parsing to the envelopes received by a fake service on
 * the other end. The ReportClient tests each build their own client, while the ProcessReports
 * tests go through init_telemetry and the free functions, which share one client and throttle
 * across the process. The usual path is start, capture, flush, then a look at the service's items;
 * without the flush, counts could be read before the reports arrive. Sessions travel beside
 * events, so several tests check their number and order too.
 */
#include "telemetry/reports.hpp"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "env_override.hpp"
#include "fakes/report_service.hpp"
#include "nested_json.hpp"

namespace vestrano::telemetry {
namespace {

using namespace std::chrono_literals;
using fakes::FakeReportService;

// Gives a client the fake service's endpoint and a fixed release, which the envelope test expects
// back in both the event and the session.
TelemetryOptions options_for(const FakeReportService& service) {
  TelemetryOptions options;
  options.dsn = service.dsn();
  options.release = "Vestrano@1.2.21";
  options.crash_watcher = false;  // the crash watcher has its own tests in a child process
  return options;
}

TEST(ReportDsn, ParsesTheEndpointForm) {
  auto dsn = parse_report_dsn("https://0123456789abcdef0123456789abcdef@o1.ingest.example.io/4501");
  ASSERT_TRUE(dsn) << dsn.error().full_text();
  EXPECT_EQ(dsn->envelope_url(), "https://o1.ingest.example.io/api/4501/envelope/");
  EXPECT_EQ(dsn->public_key, "0123456789abcdef0123456789abcdef");
  // A path before the project number stays in front of "api": "/prefix/7" becomes
  // "/prefix/api/7/envelope/".
  auto with_path = parse_report_dsn("http://k@127.0.0.1:8080/prefix/7");
  ASSERT_TRUE(with_path);
  EXPECT_EQ(with_path->envelope_url(), "http://127.0.0.1:8080/prefix/api/7/envelope/");
  // Among the refused forms are a scheme other than http or https, a missing key before the host,
  // a missing project and a project that is not a number ("x1").
  for (std::string_view bad : {"", "not a url", "ftp://k@h/1", "https://h/1", "https://k@h/", "https://k@h/x1"})
    EXPECT_FALSE(parse_report_dsn(bad)) << bad;
}

TEST(ReportDsn, EnvironmentVariableOverridesTheSetting) {
  vestrano::testing::EnvOverride env;
  // The variable is cleared first, so that a value set on the machine running the tests cannot
  // decide the first expectation.
  env.unset(kReportDsnVariable);
  EXPECT_EQ(resolve_report_dsn("https://k@h/1"), "https://k@h/1");
  env.set(kReportDsnVariable, "http://k@127.0.0.1:1/2");
  EXPECT_EQ(resolve_report_dsn("https://k@h/1"), "http://k@127.0.0.1:1/2");
}

TEST(ReportClient, SendsAWellFormedEnvelopeAndASession) {
  FakeReportService service;
  ReportClient client;
  client.start(options_for(service));
  client.set_user(42);
  client.record_command_breadcrumb("fetch_orders_page_data_by_filters");
  ReportEvent event;
  event.message = "zapis nie powiódł się: token=abc1";
  event.tags["context"] = "orders/query";
  // The event is given a fingerprint with the same text as its message; the assertions below check
  // the redaction in the message.
  event.fingerprint = {"orders/query", "zapis nie powiódł się: token=abc1"};
  client.capture(event);
  ASSERT_TRUE(client.flush(5s));
  ASSERT_TRUE(service.wait_for_items("event", 1));

  std::vector<fakes::ReceivedEnvelope> envelopes = service.envelopes();
  // Points into the local envelopes vector, which therefore has to stay unchanged and alive until
  // the last use below.
  const fakes::ReceivedEnvelope* with_event = nullptr;
  for (const auto& e : envelopes) {
    EXPECT_TRUE(e.well_formed) << e.raw;
    EXPECT_EQ(e.method, "POST");
    // This 42 is the project number from the service's endpoint and has nothing to do with the
    // user id 42 set above.
    EXPECT_EQ(e.target, "/api/42/envelope/");
    EXPECT_EQ(e.content_type, "application/x-sentry-envelope");
    EXPECT_NE(e.auth.find("sentry_version=7"), std::string::npos) << e.auth;
    EXPECT_NE(e.auth.find("sentry_key=" + std::string(FakeReportService::kPublicKey)), std::string::npos);
    for (const auto& item : e.items)
      if (item.header["type"] == "event") with_event = &e;
  }
  ASSERT_NE(with_event, nullptr);
  // Reads the first item as the event, so the client must put the event ahead of anything else in
  // its envelope.
  auto payload = nlohmann::json::parse(with_event->items[0].payload);
  EXPECT_EQ(with_event->header["event_id"], payload["event_id"]);
  EXPECT_EQ(payload["event_id"].get<std::string>().size(), 32u);
  EXPECT_EQ(payload["level"], "error");
  EXPECT_EQ(payload["release"], "Vestrano@1.2.21");
  EXPECT_EQ(payload["environment"], "production");
  EXPECT_EQ(payload["message"]["formatted"], "zapis nie powiódł się: token=[redacted]");
  EXPECT_EQ(payload["tags"]["context"], "orders/query");
  EXPECT_EQ(payload["user"], nlohmann::json({{"id", "42"}}));
  EXPECT_EQ(payload["breadcrumbs"]["values"][0]["message"], "fetch_orders_page_data_by_filters");
  EXPECT_EQ(payload["breadcrumbs"]["values"][0]["category"], "command");
  EXPECT_TRUE(payload["threads"][0]["stacktrace"]["frames"].is_array());

  auto sessions = service.items("session");
  ASSERT_FALSE(sessions.empty());
  EXPECT_EQ(sessions[0]["init"], true);
  EXPECT_EQ(sessions[0]["status"], "ok");
  EXPECT_EQ(sessions[0]["attrs"]["release"], "Vestrano@1.2.21");
  EXPECT_EQ(sessions[0]["attrs"]["environment"], "production");
}

TEST(ReportClient, ConsentOffSendsNoReports) {
  FakeReportService service;
  ReportClient client;
  client.start(options_for(service));
  client.apply_consent(false);
  client.apply_consent(false);  // no change: nothing more happens
  for (int i = 0; i < 5; ++i) {
    ReportEvent event;
    event.message = "failure " + std::to_string(i);
    client.capture(event);
  }
  // Fatal level gets no exception: with consent off it is dropped like the five errors before it.
  ReportEvent fatal;
  fatal.level = ReportLevel::Fatal;
  client.capture(fatal);
  ASSERT_TRUE(client.flush(5s));
  EXPECT_TRUE(service.items("event").empty());
  auto sessions = service.items("session");
  // Had the repeated apply_consent(false) ended the session again, there would be three items
  // here.
  ASSERT_EQ(sessions.size(), 2u);  // the start-up session and its end
  EXPECT_EQ(sessions[1]["status"], "exited");
  EXPECT_EQ(sessions[1]["sid"], sessions[0]["sid"]);

  client.apply_consent(true);
  ReportEvent again;
  again.message = "after consent";
  client.capture(again);
  ASSERT_TRUE(client.flush(5s));
  EXPECT_EQ(service.items("event").size(), 1u);
  sessions = service.items("session");
  // Start, end and new start make three. The captured error adds no session item of its own, and
  // the new session has a fresh sid instead of reviving the ended one.
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[2]["init"], true);
  EXPECT_NE(sessions[2]["sid"], sessions[0]["sid"]);
}

TEST(ReportClient, ThrottleAndDuplicatesLimitWhatLeaves) {
  FakeReportService service;
  ReportClient client;
  client.start(options_for(service));
  // The 75 captures carry 25 distinct texts, "problem 0" to "problem 24", each sent in three
  // rounds. Dropping duplicates alone would still let 25 through, so the expected 20 is the
  // throttle's limit.
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 25; ++i) {
      ReportEvent event;
      event.message = "problem " + std::to_string(i);
      event.tags["context"] = "ctx";
      client.capture(event);
    }
  ASSERT_TRUE(client.flush(10s));
  EXPECT_EQ(service.items("event").size(), 20u);
}

TEST(ReportClient, ShutdownEndsTheSessionWithItsErrors) {
  FakeReportService service;
  ReportClient client;
  client.start(options_for(service));
  ReportEvent event;
  event.message = "one";
  client.capture(event);
  client.shutdown(5s);
  auto sessions = service.items("session");
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[1]["status"], "exited");
  // The error count travels with the session's closing item: one capture gives 1, and there are
  // still just two session items, the start and the end.
  EXPECT_EQ(sessions[1]["errors"], 1);
  EXPECT_FALSE(client.sending());
  client.capture(event);  // after shutdown: nothing, no failure
}

TEST(ReportClient, BadOrMissingEndpointSendsNothing) {
  ReportClient no_endpoint;
  ::testing::internal::CaptureStderr();
  no_endpoint.start(TelemetryOptions{});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(no_endpoint.sending());

  ReportClient bad;
  TelemetryOptions options;
  // There is no key before the host, so parsing fails. start reports this on stderr and leaves the
  // client not sending, instead of throwing or ending the program.
  options.dsn = "https://no-key.example/1";
  ::testing::internal::CaptureStderr();
  bad.start(options);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("[telemetry] niepoprawny VESTRANO_SENTRY_DSN: ")) << err;
  EXPECT_FALSE(bad.sending());
  ReportEvent event;
  event.message = "x";
  bad.capture(event);  // dropped without a trace
}

TEST(ReportClient, BacksOffWhileTheServiceAsksToWait) {
  FakeReportService service;
  // Has to be set before start, because the session sent at start-up is the request that gets the
  // refusal. Retry-After counts seconds, so the hour cannot run out during the two flushes of at
  // most 5 seconds.
  service.respond_with(429, {{"Retry-After", "3600"}});
  ReportClient client;
  client.start(options_for(service));  // the session start meets the 429
  ASSERT_TRUE(client.flush(5s));
  std::size_t before = service.envelopes().size();
  ReportEvent event;
  event.message = "while blocked";
  client.capture(event);
  // The flush must still succeed while sending is blocked: a report held back by the wait may not
  // keep it until the timeout.
  ASSERT_TRUE(client.flush(5s));
  EXPECT_EQ(service.envelopes().size(), before);
}

TEST(ProcessReports, ErrorReportsAndBridgeEnvelopes) {
  // The process-wide throttle outlives the test: repeated runs use new texts.
  static int run = 0;
  const std::string timeout_text = "brak wolnego połączenia z bazą po 20s #" + std::to_string(++run);
  const std::string front_text = "front end failed for a@b.pl #" + std::to_string(run);
  FakeReportService service;
  vestrano::testing::EnvOverride env;
  env.set(kReportDsnVariable, service.dsn());
  TelemetryOptions options;
  options.dsn = "https://k@never.example/1";  // the environment wins
  options.release = "Vestrano@1.2.21";
  options.crash_watcher = false;
  {
    // The guard lives in its own block, so its destructor runs before the service is read. That is
    // what makes the last session "exited" at the end of the test.
    TelemetryGuard guard = init_telemetry(options);
    // The endpoint is settled during init_telemetry: the variable can go now and the reports below
    // still reach the fake service.
    env.unset(kReportDsnVariable);
    capture_error_report("invoices/selected", AppError::failure(ErrorKind::PoolTimeout, timeout_text));
    // Only the first line of the text goes into the fingerprint, so "druga linia" must be missing
    // from the one expected below. Texts that differ only in later lines are thus grouped
    // together.
    capture_error_message("fingerprint", "brak identyfikatora maszyny " + std::to_string(run) + "\ndruga linia");
    // Recorded before the bridge envelope, so that the page's event picks it up as its first
    // breadcrumb, with the mail address already redacted.
    record_bridge_breadcrumb({{"category", "ui.click"}, {"message", "mail jan@example.com"}, {"timestamp", 1.5e9}});
    std::string payload = R"({"event_id":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","level":"error","message":")" + front_text +
                          R"(","exception":{"values":[{"type":"TypeError","value":"x is undefined #)" +
                          std::to_string(run) + R"("}]},"server_name":"laptop"})";
    // The event's length is the payload's size in bytes and has to match exactly, or the reader
    // would lose the start of the next item. The session item gives no length and ends at its
    // newline.
    std::string envelope = R"({"event_id":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})" "\n" R"({"type":"event","length":)" +
                           std::to_string(payload.size()) + "}\n" + payload + "\n" +
                           R"({"type":"session"})" "\n" R"({"sid":"s"})" "\n";
    capture_bridge_envelope(envelope);
    ASSERT_TRUE(report_client().flush(5s));
  }
  auto events = service.items("event");
  // Two reports from the program and one from the page; the page's session item must not be
  // counted as an event. The indexes below rely on events arriving in the order of capture.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["message"]["formatted"], timeout_text);
  EXPECT_EQ(events[0]["fingerprint"], nlohmann::json({"invoices/selected", timeout_text}));
  EXPECT_EQ(events[0]["tags"]["context"], "invoices/selected");
  EXPECT_EQ(events[1]["fingerprint"],
            nlohmann::json({"fingerprint", "brak identyfikatora maszyny " + std::to_string(run)}));
  // The page's own event_id is kept, while its message is redacted and server_name is removed.
  EXPECT_EQ(events[2]["event_id"], "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
  EXPECT_EQ(events[2]["message"]["formatted"], "front end failed for [redacted] #" + std::to_string(run));
  EXPECT_EQ(events[2]["exception"]["values"][0]["type"], "TypeError");
  EXPECT_FALSE(events[2].contains("server_name"));
  EXPECT_EQ(events[2]["breadcrumbs"]["values"][0]["message"], "mail [redacted]");
  EXPECT_EQ(service.items("session").back()["status"], "exited");  // the guard ended the session
}

// A bridge envelope is outside JSON (the page writes it): its header lines and
// its events are read within the one nesting bound of such text. An event
// nested to the bound is captured as it came; one level past it, and far past
// it (100,000 levels, which the event's copies would follow to the end of the
// thread's stack), it is refused as a broken payload is. A header past the
// bound ends the envelope's reading there, as a broken header does.
TEST(ProcessReports, BridgeEnvelopesAreReadWithinTheNestingBound) {
  // The process-wide throttle outlives the test: repeated runs use new texts.
  static int run = 0;
  const std::string mark = " #" + std::to_string(++run);
  FakeReportService service;
  vestrano::testing::EnvOverride env;
  env.set(kReportDsnVariable, service.dsn());
  TelemetryOptions options;
  options.dsn = "https://k@never.example/1";
  options.release = "Vestrano@1.2.21";
  options.crash_watcher = false;
  // The event is one level and its "extra" another: the rest nests under "x".
  const auto event = [&](const std::string& name, std::size_t depth, bool objects) {
    return R"({"message":")" + name + mark + R"(","extra":{"x":)" +
           vestrano::testing::nested_json(depth - 2, objects) + "}}";
  };
  // Frames a payload as one event item. header_tail goes inside the header object after the
  // length, so it is either empty or starts with a comma.
  const auto item = [](const std::string& header_tail, const std::string& payload) {
    return R"({"type":"event","length":)" + std::to_string(payload.size()) + header_tail + "}\n" + payload + "\n";
  };
  // The same event_id heads all the cases, which is why they are told apart later by message and
  // not by id.
  const std::string head = R"({"event_id":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})" "\n";
  // One envelope and whether its event should arrive. depth and objects repeat what was given to
  // the event builder, so that the expected "extra" can be built again; refused cases leave them
  // at their defaults.
  struct Case {
    std::string name;
    std::string envelope;
    bool captured;
    std::size_t depth = 0;  // of the event's nesting, where it is captured
    bool objects = false;
  };
  const std::vector<Case> cases = {
      {"arrays at the bound", head + item("", event("arrays at the bound", json::kMaxNesting, false)), true,
       json::kMaxNesting, false},
      {"objects at the bound", head + item("", event("objects at the bound", json::kMaxNesting, true)), true,
       json::kMaxNesting, true},
      {"arrays one past", head + item("", event("arrays one past", json::kMaxNesting + 1, false)), false},
      {"objects one past", head + item("", event("objects one past", json::kMaxNesting + 1, true)), false},
      {"arrays far past", head + item("", event("arrays far past", 100'000, false)), false},
      {"objects far past", head + item("", event("objects far past", 100'000, true)), false},
      {"a broken event", head + item("", R"({"message":"a broken event)" + mark + R"(")"), false},
      // The header is one level: the rest nests under "h".
      {"a header at the bound",
       head + item(",\"h\":" + vestrano::testing::nested_json(json::kMaxNesting - 1),
                   event("a header at the bound", 3, false)),
       true, 3, false},
      {"a header one past",
       head + item(",\"h\":" + vestrano::testing::nested_json(json::kMaxNesting),
                   event("a header one past", 3, false)),
       false},
  };
  {
    TelemetryGuard guard = init_telemetry(options);
    env.unset(kReportDsnVariable);
    // Everything goes through one client in one run, so a refused envelope must also leave it able
    // to take the next: the header case at the bound comes after six refused ones.
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      capture_bridge_envelope(c.envelope);
    }
    ASSERT_TRUE(report_client().flush(5s));
  }
  std::map<std::string, nlohmann::json> events;
  for (auto& e : service.items("event")) {
    // The message is copied out first, because the move on the next line empties the event.
    const std::string message = e["message"]["formatted"].get<std::string>();
    events[message] = std::move(e);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = events.find(c.name + mark);
    // Checks both directions, a missing event and an unexpected one. As a mismatch leaves the
    // test, found is valid for the comparison below once refused cases are skipped.
    ASSERT_EQ(found != events.end(), c.captured);
    if (!c.captured) continue;
    // Its "extra" as the page wrote it.
    EXPECT_EQ(found->second["extra"]["x"],
              nlohmann::json::parse(vestrano::testing::nested_json(c.depth - 2, c.objects)));
  }
  // The two events at the bound and the one with its header at the bound, and nothing else: a
  // refused envelope must not turn up as an event under some other message.
  EXPECT_EQ(events.size(), 3u);
}

}  // namespace
}  // namespace vestrano::telemetry

// The page's error-report bridge over the real transport: its envelopes and
// breadcrumbs reach the report service through the native reporter.
#include <gtest/gtest.h>

#include "fakes/report_service.hpp"
#include "integration/harness.hpp"
#include "telemetry/reports.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;

// The item's header states the payload's size in bytes, so it is counted from the very text that
// follows: a payload of {} gives "length":2.
std::string event_envelope(const std::string& payload) {
  return R"({"event_id":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","sent_at":"2026-01-01T00:00:00.000Z"})" "\n"
         R"({"type":"event","length":)" + std::to_string(payload.size()) + "}\n" + payload + "\n";
}

TEST(ErrorBridge, EnvelopeAndBreadcrumbReachTheReportService) {
  // The reporter's throttle is process-wide: every run reports a new text.
  static int run = 0;
  // The counter makes the texts differ when the test is repeated in one process (#1, then #2), and
  // the mail address is there to be scrubbed.
  const std::string value = "x is undefined for jan@example.com #" + std::to_string(++run);
  fakes::FakeReportService service;
  telemetry::TelemetryOptions options;
  options.dsn = service.dsn();
  options.release = "Vestrano@1.0.0";
  options.crash_watcher = false;
  // Locals are destroyed in reverse order: the app goes first, then this guard, and the fake
  // service last, so the reporter has its receiver until it ends.
  telemetry::TelemetryGuard guard = telemetry::init_telemetry(options);
  TestApp app;
  auto client = app.client();

  // Sent before the event and answered before the test goes on, since the event can carry just the
  // breadcrumbs known when it is reported.
  auto crumb = client->invoke("plugin:error-report|breadcrumb",
                              Json{{"breadcrumb", {{"category", "navigation"}, {"message", "/orders"}}}});
  ASSERT_TRUE(crumb.ok) << crumb.value.dump();
  // The innermost extra braces make "values" an array of one object, which the checks below read
  // as values[0].
  Json event = {{"event_id", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
                {"level", "error"},
                {"platform", "javascript"},
                {"exception", {{"values", {{{"type", "TypeError"}, {"value", value}}}}}}};
  auto sent = client->invoke("plugin:error-report|envelope", Json{{"envelope", event_envelope(event.dump())}});
  ASSERT_TRUE(sent.ok) << sent.value.dump();
  // Reports leave in the background; without this wait the service could be asked for its items
  // before the event arrived.
  ASSERT_TRUE(telemetry::report_client().flush(kEventWait));

  auto events = service.items("event");
  // Points into events, so that list must outlive it. The event is picked by its id because others
  // may have arrived too.
  const Json* ours = nullptr;
  for (const auto& e : events) {
    if (e.value("event_id", "") == "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb") ours = &e;
  }
  ASSERT_NE(ours, nullptr) << Json(events).dump();
  EXPECT_EQ((*ours)["exception"]["values"][0]["type"], "TypeError");
  // Scrubbed like the program's own reports.
  EXPECT_EQ((*ours)["exception"]["values"][0]["value"].get<std::string>().find("jan@example.com"), std::string::npos);
  bool has_crumb = false;
  for (const auto& b : (*ours)["breadcrumbs"]["values"]) has_crumb |= b.value("message", "") == "/orders";
  EXPECT_TRUE(has_crumb) << ours->dump();
}

TEST(ErrorBridge, RefusesMissingOrIllTypedArguments) {
  TestApp app;
  auto client = app.client();
  struct Case {
    std::string command;
    Json args;
    std::string failure;
  };
  const std::string envelope_failure = "invalid args `envelope` for command `envelope`: missing required key envelope";
  const std::string crumb_failure = "invalid args `breadcrumb` for command `breadcrumb`: expected an object";
  // Each command is tried with no argument and with a wrong type. A key of another name counts as
  // missing, and an array is not accepted as an object.
  const Case cases[] = {
      {"plugin:error-report|envelope", Json::object(), envelope_failure},
      {"plugin:error-report|envelope", Json{{"envelope", 12}}, envelope_failure},
      {"plugin:error-report|envelope", Json{{"payload", "{}"}}, envelope_failure},
      {"plugin:error-report|breadcrumb", Json::object(), crumb_failure},
      {"plugin:error-report|breadcrumb", Json{{"breadcrumb", "navigation"}}, crumb_failure},
      {"plugin:error-report|breadcrumb", Json{{"breadcrumb", Json::array()}}, crumb_failure},
  };
  for (const auto& c : cases) {
    auto answer = client->invoke(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command << " " << c.args.dump();
    // A refusal comes back as an answer with ok false, not as an exception, and its value is the
    // failure text as a JSON string.
    EXPECT_EQ(answer.value, Json(c.failure)) << c.command << " " << c.args.dump();
  }
}

}  // namespace
}  // namespace vestrano::testing

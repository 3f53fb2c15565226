/*
 * Drives a report gate on hand-set clocks to pin down which events it lets through and how it
 * changes them. Each test builds its own Clocks and passes events to before_send, which returns an
 * empty result for a dropped event and the outgoing event otherwise. The gate remembers earlier
 * calls, so the order of expectations within a test matters. Repeat and hourly limits follow mono,
 * breadcrumb stamps follow wall.
 */
#include "telemetry/report_gate.hpp"

#include <gtest/gtest.h>

namespace vestrano::telemetry {
namespace {

using namespace std::chrono;

// The lambdas capture this, so the gate reads both times at each call and a test moves time by
// assigning to the members.
struct Clocks {
  steady_clock::time_point mono{hours(1000)};
  WallTime wall = sys_days{2026y / 3 / 14} + 9h;
  ReportGate gate{[this] { return mono; }, [this] { return wall; }};
};

ReportEvent error_event(std::string context, std::string message) {
  ReportEvent event;
  event.level = ReportLevel::Error;
  event.message = std::move(message);
  event.tags["context"] = std::move(context);
  return event;
}

TEST(ReportGate, ConsentOffDropsEverything) {
  Clocks c;
  // exchange_enabled returns the previous setting, so true here shows that a new gate starts
  // enabled.
  EXPECT_TRUE(c.gate.exchange_enabled(false));
  EXPECT_FALSE(c.gate.before_send(error_event("a", "x")));
  ReportEvent fatal;
  fatal.level = ReportLevel::Fatal;
  EXPECT_FALSE(c.gate.before_send(fatal));
  EXPECT_FALSE(c.gate.exchange_enabled(true));
  // The same event was dropped while consent was off; passing now shows that such a drop is not
  // remembered as a sent report.
  EXPECT_TRUE(c.gate.before_send(error_event("a", "x")));
}

TEST(ReportGate, ReportsOffTagDropsWhateverItsValue) {
  Clocks c;
  for (std::string value : {"1", "0", ""}) {
    // A context per value keeps the repeat rule from being the reason for a drop.
    ReportEvent event = error_event("ctx-" + value, "m");
    event.tags[std::string(kReportsOffTag)] = value;
    EXPECT_FALSE(c.gate.before_send(event)) << value;
  }
}

TEST(ReportGate, SameProblemWithinFiveMinutesIsSentOnce) {
  Clocks c;
  EXPECT_TRUE(c.gate.before_send(error_event("orders/sync", "boom\nline two")));
  c.mono += 299s;
  EXPECT_FALSE(c.gate.before_send(error_event("orders/sync", "boom\r\nother second line")));
  EXPECT_TRUE(c.gate.before_send(error_event("orders/other", "boom")));  // another context
  c.mono += 1s;  // 300 s after the first
  // The repeat dropped at 299 s did not restart the five minutes, which run from the report that
  // was sent.
  EXPECT_TRUE(c.gate.before_send(error_event("orders/sync", "boom")));
}

TEST(ReportGate, KeyUsesTheLastExceptionsValueBeforeTheMessage) {
  Clocks c;
  ReportEvent first = error_event("ctx", "message one");
  first.exceptions.push_back({"E", std::string("outer"), {}, {}, {}});
  first.exceptions.push_back({"E", std::string("inner\ntrace"), {}, {}, {}});
  EXPECT_TRUE(c.gate.before_send(first));
  ReportEvent same = error_event("ctx", "a different message");
  same.exceptions.push_back({"E", std::string("inner"), {}, {}, {}});
  EXPECT_FALSE(c.gate.before_send(same));
  // Without exceptions the key falls back to the message, and "inner2" differs from "inner"
  // because the whole first line counts, not a prefix.
  EXPECT_TRUE(c.gate.before_send(error_event("ctx", "inner2")));
}

TEST(ReportGate, TwentyReportsAnHourAndFatalOnesAreNotCounted) {
  Clocks c;
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(c.gate.before_send(error_event("ctx", "problem " + std::to_string(i)))) << i;
    // Were the fatal report counted, "problem 19" would be the 21st of the hour and fail.
    if (i == 10) {
      ReportEvent fatal = error_event("ctx", "problem 3");  // same key as an earlier one, still sent
      fatal.level = ReportLevel::Fatal;
      EXPECT_TRUE(c.gate.before_send(fatal));
    }
    c.mono += 10s;
  }
  EXPECT_FALSE(c.gate.before_send(error_event("ctx", "problem 21")));
  // The window started with the first report; 3,600 s later a new one opens.
  c.mono = steady_clock::time_point{hours(1000)} + 3599s;
  EXPECT_FALSE(c.gate.before_send(error_event("ctx", "problem 22")));
  c.mono += 1s;
  EXPECT_TRUE(c.gate.before_send(error_event("ctx", "problem 23")));
}

TEST(ReportGate, LastThirtyCommandBreadcrumbsMergedInTimeOrder) {
  Clocks c;
  for (int i = 1; i <= 31; ++i) {
    c.gate.push_command_breadcrumb(c.gate.command_breadcrumb("cmd" + std::to_string(i)));
    c.wall += 1s;
  }
  ReportEvent event = error_event("ctx", "m");
  Breadcrumb own;
  // cmdN is stamped N - 1 seconds after nine, so cmd10 has 9 s and cmd11 has 10 s.
  own.timestamp = sys_days{2026y / 3 / 14} + 9h + 10s;  // between cmd10 and cmd11
  own.message = "own";
  event.breadcrumbs.push_back(own);
  auto sent = c.gate.before_send(event);
  ASSERT_TRUE(sent);
  // Thirty kept commands, cmd2 to cmd31, plus the event's own breadcrumb.
  ASSERT_EQ(sent->breadcrumbs.size(), 31u);
  EXPECT_EQ(sent->breadcrumbs[0].message, "cmd2");  // cmd1 was pushed out
  EXPECT_EQ(sent->breadcrumbs[8].message, "cmd10");
  EXPECT_EQ(sent->breadcrumbs[9].message, "own");  // equal stamp with cmd11: its own order kept
  EXPECT_EQ(sent->breadcrumbs[10].message, "cmd11");
  EXPECT_EQ(sent->breadcrumbs.back().message, "cmd31");
  EXPECT_EQ(sent->breadcrumbs[0].category, "command");
  EXPECT_EQ(sent->breadcrumbs[0].type, "default");
  EXPECT_EQ(sent->breadcrumbs[0].level, ReportLevel::Info);
}

TEST(ReportGate, UserIsTheOwnerIdOnlyAndTextIsScrubbed) {
  Clocks c;
  c.gate.set_user(42);
  ReportEvent event = error_event("ctx", "token=abc1 failed");
  event.user.emplace();
  event.user->email = "jan@example.com";
  auto sent = c.gate.before_send(event);
  ASSERT_TRUE(sent && sent->user);
  EXPECT_EQ(sent->user->id, "42");
  EXPECT_FALSE(sent->user->email);
  EXPECT_EQ(sent->message, "token=[redacted] failed");

  // With no user set on the gate, the event's own id survives, and an event without a user leaves
  // without one.
  c.gate.clear_user();
  ReportEvent own_user = error_event("ctx", "second");
  own_user.user.emplace();
  own_user.user->id = "7";
  own_user.user->ip_address = "10.0.0.1";
  sent = c.gate.before_send(own_user);
  ASSERT_TRUE(sent && sent->user);
  EXPECT_EQ(sent->user->id, "7");
  EXPECT_FALSE(sent->user->ip_address);
  EXPECT_FALSE(c.gate.before_send(error_event("ctx", "third"))->user);
}

}  // namespace
}  // namespace vestrano::telemetry

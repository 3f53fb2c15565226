/*
 * Runs a small crasher program against a fake report service and checks what has arrived there
 * after a death by signal, after one with reports switched off or off and on again, and after a
 * normal end. Each test owns its service and hands it to run_crasher, which passes the endpoint
 * and mode on the command line and returns the wait status. Because the helper has waited for the
 * watcher too, the tests read the service at once, without polling.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fakes/report_service.hpp"

extern char** environ;

namespace vestrano::telemetry {
namespace {

namespace fs = std::filesystem;

// Holds the raw wait status: WIFSIGNALED or WIFEXITED has to be checked before WTERMSIG or
// WEXITSTATUS means anything.
struct Outcome {
  int status = 0;
};

// Runs the crasher and waits for it and for its crash watcher, which this
// process adopts as a subreaper, so that whatever the watcher sent has arrived.
Outcome run_crasher(const fakes::FakeReportService& service, const char* mode) {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  fs::path pid_file = fs::temp_directory_path() / ("vestrano-crasher-" + std::to_string(::getpid()) + mode);
  std::string dsn = service.dsn();
  std::string pid_path = pid_file.string();
  char* argv[] = {const_cast<char*>(VESTRANO_CRASHER), dsn.data(), const_cast<char*>(mode), pid_path.data(), nullptr};
  pid_t child = 0;
  Outcome out;
  EXPECT_EQ(::posix_spawn(&child, VESTRANO_CRASHER, nullptr, nullptr, argv, environ), 0);
  EXPECT_EQ(::waitpid(child, &out.status, 0), child);
  int watcher = 0;
  // The crasher closes this file before it aborts or returns, so the id is complete once the wait
  // above is over. If it gave up early (exit code 2 or 3), there is no file, watcher stays 0 and
  // the check below fails.
  std::ifstream(pid_file) >> watcher;
  fs::remove(pid_file);
  EXPECT_GT(watcher, 0);
  // After a normal end the program has reaped its watcher itself.
  if (watcher > 0) {
    // The id must be positive here: waitpid with 0 would wait for any child in the process group.
    int watcher_status = 0;
    pid_t reaped = ::waitpid(watcher, &watcher_status, 0);
    EXPECT_TRUE(reaped == watcher || (reaped < 0 && errno == ECHILD)) << reaped;
  }
  return out;
}

TEST(CrashWatcher, SendsOneFatalReportWhenTheProgramDiesFromASignal) {
  fakes::FakeReportService service;
  Outcome out = run_crasher(service, "crash");
  ASSERT_TRUE(WIFSIGNALED(out.status));
  EXPECT_EQ(WTERMSIG(out.status), SIGABRT);

  std::vector<nlohmann::json> fatal;
  for (const auto& event : service.items("event"))
    if (event["level"] == "fatal") fatal.push_back(event);
  ASSERT_EQ(fatal.size(), 1u);
  const auto& event = fatal[0];
  EXPECT_EQ(event["exception"]["values"][0]["type"], "SIGABRT");
  EXPECT_EQ(event["exception"]["values"][0]["mechanism"]["handled"], false);
  EXPECT_FALSE(event["exception"]["values"][0]["stacktrace"]["frames"].empty());
  EXPECT_EQ(event["user"], nlohmann::json({{"id", "7"}}));
  EXPECT_EQ(event["release"], "Vestrano@test");
  const auto& crumbs = event["breadcrumbs"]["values"];
  ASSERT_EQ(crumbs.size(), 2u);
  EXPECT_EQ(crumbs[0]["message"], "orders_sync");
  EXPECT_EQ(crumbs[1]["message"], "token=[redacted]");
  for (const auto& envelope : service.envelopes()) EXPECT_TRUE(envelope.well_formed) << envelope.raw;

  bool crashed_session = false;
  // One crashed entry anywhere is enough, since the session's start may be listed as well.
  for (const auto& session : service.items("session")) crashed_session |= session["status"] == "crashed";
  EXPECT_TRUE(crashed_session);
}

TEST(CrashWatcher, SendsNothingWhenReportsAreOff) {
  fakes::FakeReportService service;
  Outcome out = run_crasher(service, "crash-off");
  ASSERT_TRUE(WIFSIGNALED(out.status));
  EXPECT_TRUE(service.items("event").empty());
}

TEST(CrashWatcher, ReportsAgainOnceReportsAreSwitchedBackOn) {
  fakes::FakeReportService service;
  Outcome out = run_crasher(service, "crash-off-on");
  ASSERT_TRUE(WIFSIGNALED(out.status));
  std::size_t fatal = 0;
  for (const auto& event : service.items("event")) {
    if (event["level"] != "fatal") continue;
    ++fatal;
    // An event without tags is read as an empty object and passes.
    EXPECT_FALSE(event.value("tags", nlohmann::json::object()).contains("vestrano.reports_off"));
  }
  EXPECT_EQ(fatal, 1u);
}

TEST(CrashWatcher, SendsNothingWhenTheProgramEndsNormally) {
  fakes::FakeReportService service;
  // Returning from main destroys the crasher's telemetry guard, which abort() does not do, so this
  // mode can end its session as exited.
  Outcome out = run_crasher(service, "exit");
  ASSERT_TRUE(WIFEXITED(out.status));
  EXPECT_EQ(WEXITSTATUS(out.status), 0);
  EXPECT_TRUE(service.items("event").empty());
  auto sessions = service.items("session");
  ASSERT_FALSE(sessions.empty());
  EXPECT_EQ(sessions.back()["status"], "exited");
}

}  // namespace
}  // namespace vestrano::telemetry

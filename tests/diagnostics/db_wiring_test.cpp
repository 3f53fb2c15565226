/*
 * Checks the hooks that install_diagnostics_db_hooks plugs into the db layer, from the outside.
 * One test sends SQLite errors through db::map_db_task_error and watches stderr, the process
 * journal and a fake report service. The other passes a text and a blob through the secret hooks
 * and back. Journal, telemetry and hooks are process-wide, so each test sets up what it needs
 * before installing the hooks.
 */
#include "diagnostics/db_wiring.hpp"

#include <gtest/gtest.h>

#include "core/error_codes.hpp"
#include "db/hooks.hpp"
#include "diagnostics/process_journal.hpp"
#include "event_wait.hpp"
#include "fakes/report_service.hpp"
#include "telemetry/reports.hpp"
#include "telemetry/secret_store.hpp"

namespace vestrano::diagnostics {
namespace {

TEST(DbWiring, DatabaseFailureGivesOneRecordAndOneReportUnderItsTag) {
  testing_support::process_journal_dir();
  fakes::FakeReportService service;
  telemetry::TelemetryOptions options;
  options.dsn = service.dsn();
  options.crash_watcher = false;
  auto guard = telemetry::init_telemetry(options);
  install_diagnostics_db_hooks();

  // The journal may already hold records of earlier tests in this process, so only the growth
  // counts. The fake service is local to this test, which is why its event count can be absolute.
  auto before = testing_support::journal_records().size();
  ::testing::internal::CaptureStderr();
  // A growing number keeps the message different when the test is repeated in one process, so the
  // throttle does not take it for a repeat.
  static int run = 0;  // the process-wide throttle outlives the test
  std::string answer =
      db::map_db_task_error("orders/query", AppError::sqlite(19, "constraint failed #" + std::to_string(++run)));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, err::local_database);
  EXPECT_TRUE(err.starts_with("[db] orders/query: ")) << err;
  // Reports must be flushed before the service is asked for them.
  ASSERT_TRUE(telemetry::report_client().flush(vestrano::testing::kEventWait));

  auto records = testing_support::journal_records();
  ASSERT_EQ(records.size(), before + 1);
  EXPECT_EQ(records.back()["kind"], "error");
  EXPECT_EQ(records.back()["context"], "orders/query");
  auto events = service.items("event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["tags"]["context"], "orders/query");

  // A busy database (a wait for the write lock that gave up): the line and
  // the lock wait's own code, no record, no report.
  ::testing::internal::CaptureStderr();
  // Code 5 is SQLITE_BUSY, where 19 above is SQLITE_CONSTRAINT.
  EXPECT_EQ(db::map_db_task_error("orders/query", AppError::sqlite(5, "database is locked")), err::local_write_timeout);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing_support::journal_records().size(), before + 1);
}

TEST(DbWiring, SecretsGoThroughTheStore) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vestrano-wiring-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  ASSERT_TRUE(secrets::init_secret_store(dir / "keys"));
  install_diagnostics_db_hooks();
  const auto& hooks = db::db_hooks();
  auto stored = hooks.encode_secret("refresh");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->starts_with("dpapi:v1:"));
  EXPECT_EQ(hooks.decode_secret(*stored), "refresh");
  auto blob = hooks.protect_blob("key bytes");
  ASSERT_TRUE(blob);
  auto plain = hooks.unprotect_blob(*blob);
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()), "key bytes");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vestrano::diagnostics

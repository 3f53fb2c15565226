#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <mutex>
#include <thread>

#include <sqlite3.h>

#include "db/jobs.hpp"
#include "db/lock_holder.hpp"
#include "event_wait.hpp"
#include "support.hpp"

namespace vestrano::db {
namespace {

using namespace std::chrono_literals;
using testing::exec;
using testing::scalar;

using testing::CapturedLines;

struct Jobs : ::testing::Test {
  testing::TempDir dir;
  Db db;
  CapturedLines captured;
  void SetUp() override {
    auto opened = open_database_pool(dir.file("vestrano.sqlite3"));
    ASSERT_TRUE(opened.has_value());
    db = *opened;
  }
  void sign_in(std::int32_t owner) {
    auto c = get_pooled_connection(db);
    testing::sign_in(**c, owner);
  }
};

TEST(OwnerId, ParsesSigned64BitDecimalsOnly) {
  EXPECT_EQ(parse_owner_id("+12"), 12);
  EXPECT_EQ(parse_owner_id("-7"), -7);
  EXPECT_EQ(parse_owner_id("2147483647"), 2147483647);
  // Account ids past 32 bits are read whole, never wrapped to another owner.
  EXPECT_EQ(parse_owner_id("2147483648"), std::int64_t{2147483648});
  EXPECT_EQ(parse_owner_id("4294967308"), std::int64_t{4294967308});
  EXPECT_EQ(parse_owner_id("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(parse_owner_id("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(parse_owner_id("0042"), 42);
  for (auto bad : {"", "-", "12a", "9223372036854775808", " 1", "1 ", "0x1", "4.2", "99999999999999999999"})
    EXPECT_FALSE(parse_owner_id(bad).has_value()) << bad;
}

// The signed-in owner is read whole; the jobs of areas that still take a
// 32-bit owner refuse one that does not fit instead of reading another's rows.
TEST_F(Jobs, OwnerIdsBeyond32BitsAreReadWholeAndRefusedByNarrowJobs) {
  {
    auto c = get_pooled_connection(db);
    ASSERT_TRUE(write_app_setting(**c, "srv_owner_id", "5000000012"));
    EXPECT_EQ(load_current_owner_id(**c), 5000000012LL);
    EXPECT_FALSE(load_current_owner_id32(**c).has_value());
  }
  bool ran = false;
  auto r = run_owner_scoped_job(db, "orders/query", [&](Connection&, std::int32_t) -> Result<int> {
    ran = true;
    return 1;
  });
  EXPECT_EQ(r.error(), "err_server_unauthorized");
  EXPECT_FALSE(ran);
  EXPECT_EQ(narrow_owner_id(-2147483648LL), std::numeric_limits<std::int32_t>::min());
  EXPECT_FALSE(narrow_owner_id(2147483648LL).has_value());
}

TEST_F(Jobs, NoSignedInOwnerGivesUnauthorizedWithoutRunningTheWork) {
  bool ran = false;
  auto r = run_owner_scoped_job(db, "orders/query", [&](Connection&, std::int32_t) -> Result<int> {
    ran = true;
    return 1;
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "err_server_unauthorized");
  EXPECT_FALSE(ran);
  EXPECT_TRUE(captured.take().empty());
  EXPECT_EQ(db->idle_connections.size(), 4u);
}

TEST_F(Jobs, WorkGetsTheOwnerAndFailuresAreMapped) {
  sign_in(12);
  auto ok = run_owner_scoped_job(db, "t/ok", [](Connection& c, std::int32_t owner) -> Result<std::int64_t> {
    return query_one_row(c, "SELECT id FROM vestrano_accounts WHERE id = ?1", {owner},
                         [](const Row& r) { return r.column_i64(0); });
  });
  EXPECT_EQ(ok.value(), 12);

  // A message error reaches the front end unchanged, with no line.
  auto message = run_owner_scoped_job(db, "warehouse/products/create", [](Connection&, std::int32_t) -> Result<int> {
    return fail(err::code_error(err::warehouse_ean_taken));
  });
  EXPECT_EQ(message.error(), "err_warehouse_ean_taken");
  EXPECT_TRUE(captured.take().empty());

  // Any other failure is reported and becomes err_local_database, also under
  // a plain step tag (an internal layer); an open transaction is rolled back
  // when the connection goes back.
  auto broken = run_owner_scoped_job(db, "t/broken", [](Connection& c, std::int32_t) -> Result<int> {
    // Both only prepare the failure below; their own results do not matter.
    (void)begin_immediate(c);
    (void)c.execute("INSERT INTO app_settings (key, value) VALUES ('x', 'y')");
    auto r = c.execute("SELECT * FROM missing_table");
    return fail(std::move(r.error()).context("odczyt"));
  });
  EXPECT_EQ(broken.error(), "err_local_database");
  auto lines = captured.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[db] t/broken: odczyt: no such table: missing_table");
  EXPECT_EQ(captured.records, 1);
  auto c = get_pooled_connection(db);
  EXPECT_EQ(scalar(**c, "SELECT count(*) FROM app_settings WHERE key = 'x'"), 0);
}

TEST_F(Jobs, PoolTimeoutOnCheckoutGivesLocalTimeout) {
  sign_in(1);
  db->wait_limit = 50ms;
  std::vector<PooledConnection> held;
  for (int i = 0; i < 4; ++i) held.push_back(std::move(*get_pooled_connection(db)));
  auto r = run_owner_scoped_job(db, "orders/query", [](Connection&, std::int32_t) -> Result<int> { return 1; });
  EXPECT_EQ(r.error(), "err_local_timeout");
  auto lines = captured.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[db] orders/query: brak wolnego połączenia z bazą po 0.05s");
  EXPECT_EQ(captured.records, 0);
}

// A busy database is a write that waited for the lock and gave up: it says
// so (never as a slow read), and names what holds the lock when that is known.
TEST_F(Jobs, BusyDatabaseGivesTheLockWaitsOwnCode) {
  sign_in(1);
  auto busy = [](Connection&, std::int32_t) -> Result<int> { return fail(AppError::sqlite(5, "database is locked")); };
  auto r = run_owner_scoped_job(db, "t/busy", busy);
  EXPECT_EQ(r.error(), "err_local_write_timeout");
  EXPECT_EQ(captured.take(), std::vector<std::string>{"[db] t/busy: database is locked"});
  {
    const LockHolderScope holder(kWarehouseImportHolder);
    r = run_owner_scoped_job(db, "t/busy", busy);
  }
  EXPECT_EQ(r.error(), R"(err_local_write_timeout:{"holder":"warehouse_import"})");
  EXPECT_EQ(current_lock_holder(), std::nullopt);
  captured.take();
}

// A write that finds the disk full gets its own code, whatever text a layer
// built on the way; the console keeps the whole chain.
TEST_F(Jobs, AFullDiskGivesItsOwnCode) {
  sign_in(1);
  auto full = run_owner_scoped_job(db, "t/full", [](Connection& c, std::int32_t) -> Result<int> {
    // The file may not grow past the pages it has: the next big write finds
    // the "disk" full.
    if (auto capped = c.execute_batch("PRAGMA max_page_count = 1"); !capped) return fail(std::move(capped.error()));
    const std::string big(64 * 1024, 'x');
    auto r = c.execute("INSERT INTO app_settings (key, value) VALUES ('big', ?1)", {big});
    // The pooled connection goes back without the cap.
    if (auto uncapped = c.execute_batch("PRAGMA max_page_count = 1073741823"); !uncapped)
      return fail(std::move(uncapped.error()));
    if (!r) return fail(std::move(r.error()).context("zapis ustawień", TextOrigin::Built));
    return 1;
  });
  EXPECT_EQ(full.error(), "err_local_disk_full");
  auto lines = captured.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[db] t/full: zapis ustawień: database or disk is full");
  {
    auto c = get_pooled_connection(db);
    EXPECT_EQ(scalar(**c, "SELECT count(*) FROM app_settings WHERE key = 'big'"), 0);
  }

  struct Case {
    const char* name;
    AppError error;
    std::string code;
  };
  const Case cases[] = {
      {"SQLITE_FULL under a context", AppError::sqlite(13, "database or disk is full").context("zapis"),
       "err_local_disk_full"},
      {"ENOSPC of a file write", AppError::failure(ErrorKind::Io, "kopia.zip: No space left on device", ENOSPC),
       "err_local_disk_full"},
      {"EDQUOT of a file write", AppError::failure(ErrorKind::Io, "kopia.zip: Disk quota exceeded", EDQUOT),
       "err_local_disk_full"},
      {"another input/output failure", AppError::failure(ErrorKind::Io, "kopia.zip: Permission denied", EACCES),
       "err_local_database"},
      {"another SQLite failure", AppError::sqlite(11, "database disk image is malformed"), "err_local_database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map_db_task_error("t/map", c.error), c.code);
    EXPECT_EQ(report_db_error("t/map", c.error), c.code);
  }
  captured.take();
}

// A job past its command's limit while a long writer names itself as the
// lock's holder was waiting for the lock: the answer says so. One still
// queued for a thread waited for no lock and stays a plain time-out.
TEST_F(Jobs, AJobPastItsLimitWhileALongWriterHoldsTheLockSaysSo) {
  sign_in(1);
  Runtime runtime(2, 1);
  runtime.start();
  std::promise<void> release;
  auto released = release.get_future().share();
  auto job = [db = db, released]() {
    return run_owner_scoped_job(db, "t/held", [released](Connection&, std::int32_t) -> Result<int> {
      released.wait();
      return 1;
    });
  };
  const LockHolderScope holder(kWarehouseImportHolder);
  auto started = block_on(runtime.io(), run_local_db_task_for(runtime, "t/held", 100ms, job));
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), R"(err_local_write_timeout:{"holder":"warehouse_import"})");
  // The only thread is still held by the first job.
  auto queued = block_on(runtime.io(), run_local_db_task_for(runtime, "t/queued", 100ms, job));
  ASSERT_FALSE(queued.has_value());
  EXPECT_EQ(queued.error(), "err_local_timeout");
  release.set_value();
  runtime.stop();
  captured.take();
}

// A command that answered "err_local_timeout" must not see its job's writes
// take effect afterwards: the job runs on, and its commit becomes a rollback.
TEST_F(Jobs, AJobWhoseCommandTimedOutRollsBackInsteadOfCommitting) {
  sign_in(1);
  Runtime runtime(2, 2);
  runtime.start();
  std::promise<void> release;
  std::promise<Result<int>> finished;
  auto job = [&, db = db, released = release.get_future().share()]() {
    auto result = run_owner_scoped_job(db, "t/slow", [&](Connection& c, std::int32_t owner) -> Result<int> {
      released.wait();
      auto tx = ImmediateTransaction::begin(c);
      if (!tx) return fail(tx.error());
      auto w = c.execute("INSERT INTO owner_settings (owner_id, key, value) VALUES (?1, 'late', '1')", {owner});
      if (!w) return fail(w.error());
      auto committed = tx->commit();
      finished.set_value(committed ? Result<int>(1) : Result<int>(fail(committed.error())));
      if (!committed) return fail(committed.error());
      return 1;
    });
    return result;
  };
  auto r = block_on(runtime.io(), run_local_db_task_for(runtime, "t/slow", 100ms, job));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "err_local_timeout");
  EXPECT_EQ(captured.take().front(), "[db] t/slow/timeout: przekroczono 0.1s");
  release.set_value();
  auto commit = finished.get_future().get();
  EXPECT_FALSE(commit.has_value()) << "the late commit went through";
  runtime.stop();
  auto c = get_pooled_connection(db);
  EXPECT_EQ(scalar(**c, "SELECT count(*) FROM owner_settings WHERE key = 'late'"), 0);
  EXPECT_TRUE(sqlite3_get_autocommit((*c)->handle()));
}

// A job that committed before the limit passed is waited for: its answer is
// its own, never a time-out for work that took effect.
TEST_F(Jobs, AJobThatCommittedBeforeTheLimitIsWaitedForAndAnswered) {
  sign_in(1);
  // The command waits on an io_context of its own that only this thread runs:
  // its limit's timer fires only once the test runs it after the commit, so
  // the order commit, limit, end of the job does not follow the machine's
  // speed.
  asio::io_context waiter;
  constexpr auto kLimit = 200ms;
  std::promise<void> began, committed, tail_over;
  auto began_f = began.get_future();
  auto committed_f = committed.get_future();
  auto tail_over_f = tail_over.get_future().share();
  std::optional<JobResult<int>> answer;
  Runtime runtime(2, 2);
  runtime.start();
  // A test that stops early still lets the job's tail end.
  struct EndTail {
    std::promise<void>& p;
    bool done = false;
    ~EndTail() {
      if (!done) p.set_value();
    }
  } end_tail{tail_over};
  auto job = [db = db, &began, &committed, tail_over_f]() {
    began.set_value();
    return run_owner_scoped_job(db, "t/tail", [&committed, tail_over_f](Connection& c, std::int32_t owner) -> Result<int> {
      auto tx = ImmediateTransaction::begin(c);
      if (!tx) return fail(tx.error());
      auto w = c.execute("INSERT INTO owner_settings (owner_id, key, value) VALUES (?1, 'early', '1')", {owner});
      if (!w) return fail(w.error());
      auto ok = tx->commit();
      committed.set_value();
      if (!ok) return fail(ok.error());
      // A tail after the commit that lasts until the command's limit has
      // passed (the test says so once the limit's timer has run).
      tail_over_f.wait_for(vestrano::testing::kEventWait);
      return 7;
    });
  };
  const auto before = std::chrono::steady_clock::now();
  asio::co_spawn(waiter, run_local_db_task_for(runtime, "t/tail", kLimit, job),
                 [&answer](std::exception_ptr e, JobResult<int> r) {
                   if (e) std::rethrow_exception(e);
                   answer = std::move(r);
                 });
  // Runs the command until it waits: its timer is armed and the job handed
  // to the blocking pool.
  waiter.poll();
  ASSERT_EQ(began_f.wait_for(vestrano::testing::kEventWait), std::future_status::ready) << "the job never began";
  ASSERT_EQ(committed_f.wait_for(vestrano::testing::kEventWait), std::future_status::ready) << "the job never committed";
  // The one thing the command waits for besides the job is its limit; then
  // whatever the limit's timer set going runs, while the job's tail lasts.
  ASSERT_EQ(waiter.run_one(), 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - before, kLimit);
  waiter.poll();
  EXPECT_FALSE(answer.has_value()) << "the command answered at its limit instead of waiting for the job";
  end_tail.done = true;
  tail_over.set_value();
  waiter.run();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->has_value()) << answer->error();
  EXPECT_EQ(**answer, 7);
  EXPECT_TRUE(captured.take().empty());
  runtime.stop();
  auto c = get_pooled_connection(db);
  EXPECT_EQ(scalar(**c, "SELECT count(*) FROM owner_settings WHERE key = 'early'"), 1);
}

TEST_F(Jobs, CommandGetsTheJobsResultAndAJoinFailureIsReported) {
  sign_in(3);
  Runtime runtime(2, 2);
  runtime.start();
  auto value = block_on(runtime.io(), run_local_db_task(runtime, "t/ok", [db = db] {
    return run_owner_scoped_job(db, "t/ok", [](Connection&, std::int32_t owner) -> Result<int> { return owner; });
  }));
  EXPECT_EQ(value.value(), 3);
  auto thrown = block_on(runtime.io(), run_local_db_task(runtime, "t/throw", []() -> JobResult<int> {
    throw std::runtime_error("zadanie padło");
  }));
  EXPECT_EQ(thrown.error(), "err_local_database");
  EXPECT_EQ(captured.take(), std::vector<std::string>{"[db] t/throw: zadanie padło"});
  runtime.stop();
}

}  // namespace
}  // namespace vestrano::db

// The start-up restore swap: a crash at any step is finished by the next
// start, and no database file is ever lost.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/restore_swap.hpp"
#include "backup/archive.hpp"
#include "backup/restore.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "db/jobs.hpp"
#include "integration/harness.hpp"

namespace vestrano::app {
namespace {

namespace fs = std::filesystem;

// Every regular file under `root` with its contents, by relative path.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    out[fs::relative(entry.path(), root).string()] = text.str();
  }
  return out;
}

void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// These cases move stand-in files, not databases: nothing to carry over.
const SwapCarryOver kFilesOnly = [](const fs::path&, const fs::path&) -> Status { return {}; };

Result<bool> swap_files(const shell::BackupDirs& dirs, const SwapStepHook& hook = {}) {
  return apply_pending_backup_restore(dirs, kFilesOnly, hook);
}

struct Swap : ::testing::Test {
  fs::path root = vestrano::testing::make_temp_dir("restore-swap");
  shell::BackupDirs dirs = shell::backup_dirs_of(shell::AppPaths{root, root / "local"});
  fs::path pending = dirs.backup_restore / "pending";
  fs::path previous = dirs.backup_restore / "previous";

  ~Swap() override { fs::remove_all(root); }

  // A live database with its companions and labels, a stale "previous" of an
  // earlier swap, and a prepared restore.
  void prepare() {
    put(dirs.database, "old-db");
    put(fs::path(dirs.database.string() + "-wal"), "old-wal");
    put(fs::path(dirs.database.string() + "-shm"), "old-shm");
    put(dirs.shipment_labels / "1.pdf", "old-1");
    put(previous / "vestrano.sqlite3", "older-db");
    put(previous / "shipment_labels" / "0.pdf", "older-0");
    put(pending / "vestrano.sqlite3", "new-db");
    put(pending / "shipment_labels" / "2.pdf", "new-2");
    put(pending / "ready", "");
  }

  std::map<std::string, std::string> live() { return tree(root / "local"); }
  std::string file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // How many files anywhere hold `text`.
  int copies(const std::string& text) {
    int n = 0;
    for (const auto& [path, contents] : tree(root))
      if (contents == text) ++n;
    return n;
  }

  // Runs `body` in a child process, which must stop itself with exit code
  // 0 (killed at a step); reaching the end of `body` exits with 1.
  void crash_child(const std::function<void()>& body) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      body();
      ::_exit(1);  // ran to its end
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
  }

  void expect_swapped() {
    EXPECT_EQ(file(dirs.database), "new-db");
    EXPECT_FALSE(fs::exists(dirs.database.string() + "-wal"));
    EXPECT_FALSE(fs::exists(dirs.database.string() + "-shm"));
    EXPECT_EQ(live(), (std::map<std::string, std::string>{{"shipment_labels/2.pdf", "new-2"}}));
    EXPECT_EQ(tree(previous), (std::map<std::string, std::string>{{"shipment_labels/1.pdf", "old-1"},
                                                                   {"vestrano.sqlite3", "old-db"},
                                                                   {"vestrano.sqlite3-shm", "old-shm"},
                                                                   {"vestrano.sqlite3-wal", "old-wal"}}));
    EXPECT_FALSE(fs::exists(pending));
  }
};

// A preparation killed before "ready" leaves a whole database copy and some
// labels in "pending": nothing of it is put in place, and it goes.
TEST_F(Swap, WithoutTheReadyMarkerNothingIsPutInPlaceAndThePreparedCopyGoes) {
  prepare();
  fs::remove(pending / "ready");
  put(pending / "owner", "7");
  auto before = tree(root);
  std::vector<std::string> steps;
  EXPECT_EQ(swap_files(dirs, [&](std::string_view step) { steps.emplace_back(step); }).value(), false);
  EXPECT_EQ(steps, std::vector<std::string>{"unready pending removed"});
  EXPECT_FALSE(fs::exists(pending));
  for (const auto& [path, contents] : before) {
    if (path.starts_with("backup_restore/pending/")) continue;
    EXPECT_EQ(tree(root)[path], contents) << path;
  }
  EXPECT_EQ(tree(root).size(), before.size() - 3);
  EXPECT_EQ(copies("new-db"), 0);
  // With nothing left there the next start has nothing to do.
  steps.clear();
  EXPECT_EQ(swap_files(dirs, [&](std::string_view step) { steps.emplace_back(step); }).value(), false);
  EXPECT_TRUE(steps.empty());
}

TEST_F(Swap, PutsTheRestoreInPlaceAndKeepsTheReplacedFiles) {
  prepare();
  EXPECT_EQ(swap_files(dirs).value(), true);
  expect_swapped();
  EXPECT_EQ(swap_files(dirs).value(), false);
  expect_swapped();
}

TEST_F(Swap, ACrashAtEveryStepIsFinishedByTheNextStart) {
  prepare();
  int steps = 0;
  ASSERT_TRUE(swap_files(dirs, [&](std::string_view) { ++steps; }).value());
  ASSERT_GT(steps, 6);

  for (int crash_at = 1; crash_at <= steps; ++crash_at) {
    SCOPED_TRACE("killed after step " + std::to_string(crash_at));
    fs::remove_all(root);
    fs::create_directories(root);
    prepare();
    crash_child([&] {
      int seen = 0;
      (void)swap_files(dirs, [&](std::string_view) {
        if (++seen == crash_at) ::_exit(0);
      });
    });

    // Killed midway, no database is lost or doubled.
    EXPECT_EQ(copies("old-db"), 1);
    EXPECT_EQ(copies("new-db"), 1);

    // The next start finishes the work; the one after does nothing.
    auto restarted = swap_files(dirs);
    ASSERT_TRUE(restarted.has_value()) << restarted.error().full_text();
    expect_swapped();
    EXPECT_EQ(swap_files(dirs).value(), false);
    expect_swapped();
  }
}

TEST_F(Swap, EdgesOfWhatIsOnDisk) {
  struct Case {
    const char* name;
    std::function<void(Swap&)> arrange;
    bool swapped;
    std::function<void(Swap&)> check;
  };
  const Case cases[] = {
      {"no live database: the restored one is renamed in", [](Swap& s) { fs::remove(s.dirs.database); }, true,
       [](Swap& s) {
         EXPECT_EQ(s.file(s.dirs.database), "new-db");
         // The database of the earlier swap went back and aside again: not lost.
         EXPECT_EQ(s.copies("older-db"), 1);
       }},
      {"no live labels: nothing named shipment_labels in previous", [](Swap& s) { fs::remove_all(s.dirs.shipment_labels); },
       true, [](Swap& s) { EXPECT_FALSE(fs::exists(s.previous / "shipment_labels")); }},
      {"no restored labels: an empty live label folder", [](Swap& s) { fs::remove_all(s.pending / "shipment_labels"); },
       true, [](Swap& s) {
         EXPECT_TRUE(fs::is_directory(s.dirs.shipment_labels));
         EXPECT_TRUE(fs::is_empty(s.dirs.shipment_labels));
       }},
      {"a restored database with a -wal is refused and the live one stays",
       [](Swap& s) { put(s.pending / "vestrano.sqlite3-wal", "x"); }, false,
       [](Swap& s) {
         EXPECT_EQ(s.file(s.dirs.database), "old-db");
         EXPECT_TRUE(fs::exists(s.pending / "ready"));
       }},
      {"neither database: the replaced one comes back and the restore is dropped",
       [](Swap& s) {
         fs::remove(s.pending / "vestrano.sqlite3");
         fs::remove(s.dirs.database);
         fs::remove(s.dirs.database.string() + "-wal");
         fs::remove(s.dirs.database.string() + "-shm");
       },
       false,
       [](Swap& s) {
         EXPECT_EQ(s.file(s.dirs.database), "older-db");
         EXPECT_FALSE(fs::exists(s.pending / "ready"));
         EXPECT_EQ(swap_files(s.dirs).value(), false);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    fs::create_directories(root);
    prepare();
    c.arrange(*this);
    auto result = swap_files(dirs);
    if (c.swapped) {
      ASSERT_TRUE(result.has_value()) << result.error().full_text();
      EXPECT_TRUE(*result);
    } else {
      EXPECT_FALSE(result.has_value());
    }
    c.check(*this);
  }
}

// Renames that fail as the test says, and pauses that are only counted.
struct FlakyOps {
  // Fails the rename while `fails(from, to)` says so.
  std::function<bool(const fs::path& from, const fs::path& to)> fails;
  int pauses = 0;
  std::chrono::milliseconds paused{0};

  SwapFileOps ops() {
    return SwapFileOps{[this](const fs::path& from, const fs::path& to) {
                         if (fails && fails(from, to)) {
                           errno = EBUSY;
                           return -1;
                         }
                         return ::rename(from.c_str(), to.c_str());
                       },
                       [this](std::chrono::milliseconds pause) {
                         ++pauses;
                         paused += pause;
                       }};
  }
};

TEST_F(Swap, AFailedRenameIsTriedAgainWithinTheStartAndItsMovesAreUndone) {
  struct Case {
    const char* name;
    // Which rename fails, for how many attempts (kSwapAttempts: every one).
    std::string from_name;
    int failing_attempts;
  };
  const Case cases[] = {
      {"the restored database held for three attempts", "pending/vestrano.sqlite3", 3},
      {"the live -wal held for one attempt", "vestrano.sqlite3-wal", 1},
      {"the restored database held for good", "pending/vestrano.sqlite3", kSwapAttempts},
      {"the live -shm held for good", "vestrano.sqlite3-shm", kSwapAttempts},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    fs::create_directories(root);
    prepare();
    const fs::path held = c.from_name.starts_with("pending/") ? dirs.backup_restore / c.from_name
                                                              : dirs.database.parent_path() / c.from_name;
    int failed = 0;
    FlakyOps flaky;
    flaky.fails = [&](const fs::path& from, const fs::path&) {
      if (from != held || failed == c.failing_attempts) return false;
      ++failed;
      return true;
    };
    auto result = apply_pending_backup_restore(dirs, kFilesOnly, {}, flaky.ops());
    if (c.failing_attempts < kSwapAttempts) {
      ASSERT_TRUE(result.has_value()) << result.error().full_text();
      EXPECT_TRUE(*result);
      EXPECT_EQ(flaky.pauses, c.failing_attempts);
      expect_swapped();
      continue;
    }
    // Forty attempts, 39 pauses of 250 ms, and the start goes on with the
    // live database as it was.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), "podmiana bazy na kopię zapasową");
    EXPECT_EQ(failed, kSwapAttempts);
    EXPECT_EQ(flaky.pauses, kSwapAttempts - 1);
    EXPECT_EQ(flaky.paused, (kSwapAttempts - 1) * kSwapPause);
    EXPECT_EQ(file(dirs.database), "old-db");
    EXPECT_EQ(file(dirs.database.string() + "-wal"), "old-wal");
    EXPECT_EQ(file(dirs.database.string() + "-shm"), "old-shm");
    EXPECT_EQ(live(), (std::map<std::string, std::string>{{"shipment_labels/1.pdf", "old-1"}}));
    EXPECT_TRUE(fs::exists(pending / "ready"));
    EXPECT_EQ(copies("new-db"), 1);
    // The next start, with the file free again, finishes the swap.
    auto next = swap_files(dirs);
    ASSERT_TRUE(next.has_value()) << next.error().full_text();
    expect_swapped();
  }
}

TEST_F(Swap, AnUndoThatFailsLosesNoDatabaseFile) {
  prepare();
  FlakyOps flaky;
  // The restored database never moves, and nothing moved aside comes back.
  flaky.fails = [&](const fs::path& from, const fs::path&) {
    return from == pending / "vestrano.sqlite3" || from.parent_path() == previous;
  };
  ASSERT_FALSE(apply_pending_backup_restore(dirs, kFilesOnly, {}, flaky.ops()).has_value());
  EXPECT_EQ(copies("old-db"), 1);
  EXPECT_EQ(copies("new-db"), 1);
  ASSERT_TRUE(swap_files(dirs).has_value());
  expect_swapped();
}

// A label swap that keeps failing ends the start with the restored database
// live, the live labels in "previous" and the restored ones in "pending"; a
// label the program writes before the next start is kept beside them.
TEST_F(Swap, AFailedLabelSwapLosesNoLabel) {
  prepare();
  FlakyOps flaky;
  flaky.fails = [&](const fs::path& from, const fs::path&) { return from == pending / "shipment_labels"; };
  auto result = apply_pending_backup_restore(dirs, kFilesOnly, {}, flaky.ops());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "podmiana etykiet");
  EXPECT_EQ(flaky.pauses, kSwapAttempts - 1);
  EXPECT_EQ(file(dirs.database), "new-db");
  EXPECT_EQ(file(previous / "shipment_labels" / "1.pdf"), "old-1");
  EXPECT_EQ(file(pending / "shipment_labels" / "2.pdf"), "new-2");
  EXPECT_TRUE(fs::exists(pending / "ready"));

  put(dirs.shipment_labels / "3.pdf", "made-meanwhile");
  ASSERT_TRUE(swap_files(dirs).value());
  EXPECT_EQ(live(), (std::map<std::string, std::string>{{"shipment_labels/2.pdf", "new-2"},
                                                         {"shipment_labels/3.pdf", "made-meanwhile"}}));
  EXPECT_EQ(file(previous / "shipment_labels" / "1.pdf"), "old-1");
  EXPECT_FALSE(fs::exists(pending));
}

TEST(SwapAtStart, TheProgramStartsOnTheRestoredDatabase) {
  using vestrano::testing::TestApp;
  auto restored = vestrano::testing::make_temp_dir("restore-copy") / "copy.sqlite3";
  {
    TestApp source;
    source.sign_in_owner("41");
    auto conn = db::get_pooled_connection(source.shell().state().try_get<db::PoolState>());
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE((*conn)->execute("VACUUM INTO ?1", {restored.string()}).has_value());
  }
  auto dir = vestrano::testing::make_temp_dir("restore-start");
  auto on_dir = TestApp::Options{.adjust = [&](app::AppOptions& options) { options.data_root = dir; }};
  std::optional<shell::BackupDirs> dirs;
  {
    TestApp live(on_dir);
    live.sign_in_owner("42");
    dirs = shell::backup_dirs_of(live.shell().paths().value());
  }
  put(dirs->backup_restore / "pending" / "owner", "41");
  put(dirs->backup_restore / "pending" / "ready", "");
  fs::rename(restored, dirs->backup_restore / "pending" / "vestrano.sqlite3");

  TestApp next(on_dir);
  auto conn = db::get_pooled_connection(next.shell().state().try_get<db::PoolState>());
  ASSERT_TRUE(conn.has_value());
  // The restored rows are live; the computer's sign-in came along from the
  // replaced database.
  EXPECT_EQ(db::query_one_row(**conn, "SELECT count(*) FROM vestrano_accounts WHERE id = 41", {},
                              [](const db::Row& r) { return r.column_i64(0); })
                .value(),
            1);
  EXPECT_EQ(db::read_app_setting(**conn, "srv_owner_id"), "42");
  EXPECT_TRUE(fs::exists(dirs->backup_restore / "previous" / "vestrano.sqlite3"));
  EXPECT_FALSE(fs::exists(dirs->backup_restore / "pending"));
  fs::remove_all(restored.parent_path());
  fs::remove_all(dir);
}

// A restore preparation killed midway leaves its copy without "ready": the
// next start opens the live database as it was, and the copy is gone.
TEST(SwapAtStart, AStartSweepsACopyThatWasNeverMadeReady) {
  using vestrano::testing::TestApp;
  auto dir = vestrano::testing::make_temp_dir("restore-unready");
  auto on_dir = TestApp::Options{.adjust = [&](app::AppOptions& options) { options.data_root = dir; }};
  std::optional<shell::BackupDirs> dirs;
  {
    TestApp live(on_dir);
    live.sign_in_owner("42");
    dirs = shell::backup_dirs_of(live.shell().paths().value());
  }
  const fs::path pending = dirs->backup_restore / "pending";
  fs::create_directories(pending / "shipment_labels");
  fs::copy_file(dirs->database, pending / "vestrano.sqlite3");
  put(pending / "shipment_labels" / "1.pdf", "label");

  TestApp next(on_dir);
  auto conn = db::get_pooled_connection(next.shell().state().try_get<db::PoolState>());
  ASSERT_TRUE(conn.has_value());
  EXPECT_EQ(db::read_app_setting(**conn, "srv_owner_id"), "42");
  EXPECT_FALSE(fs::exists(pending));
  EXPECT_FALSE(fs::exists(dirs->backup_restore / "previous"));
  fs::remove_all(dir);
}

// The swap with real databases: a live one of two owners and a restored copy
// of owner 7, prepared as the program prepares it. Killed after any step, or
// in the middle of the carry-over, the next start ends with one complete
// database, the restored one, with the labels that belong to it, the other
// owner's rows (those added after preparing too), and a start after that
// does nothing more.
struct SwapDatabases : Swap {
  static void run_sql(const fs::path& database, std::initializer_list<std::string_view> statements) {
    auto conn = db::Connection::open(database.string(), SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(conn.has_value());
    for (auto s : statements) {
      auto r = (*conn)->execute_batch(s);
      ASSERT_TRUE(r.has_value()) << s << ": " << r.error().full_text();
    }
  }
  static std::string query(const fs::path& database, std::string_view sql) {
    auto conn = db::Connection::open(database.string(), SQLITE_OPEN_READONLY);
    if (!conn) return "no database";
    auto r = db::query_one_row(**conn, sql, {}, [](const db::Row& row) { return row.column_text(0); });
    return r ? *r : r.error().full_text();
  }
  static constexpr std::string_view kOrder =
      "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name, "
      "customer_city, amount_minor) VALUES ";

  void arrange() {
    {
      auto pool = db::open_database_pool(dirs.database.string());  // WAL mode, current schema
      ASSERT_TRUE(pool.has_value());
      auto conn = db::get_pooled_connection(*pool);
      ASSERT_TRUE(conn.has_value());
      for (std::string_view sql :
           {"INSERT INTO vestrano_accounts (id, email) VALUES (7, 'a@example.test'), (8, 'b@example.test')",
            "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '7')",
            "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES (1, 7, 1, 'allegro', 'a'), "
            "(2, 8, 2, 'allegro', 'b')"})
        ASSERT_TRUE((*conn)->execute(sql).has_value()) << sql;
      ASSERT_TRUE((*conn)->execute(std::string(kOrder) +
                                   "(10, 7, 1, 'old', '2026-01-01T00:00:00.000Z', 'to-ship', 'c', 'n', 'x', 1), "
                                   "(20, 8, 2, 'theirs', '2026-01-01T00:00:00.000Z', 'to-ship', 'c', 'n', 'x', 1)")
                      .has_value());
      // The backup of owner 7: the same database with the owner's data as it
      // was, order 100 instead of order 10.
      fs::create_directories(pending);
      ASSERT_TRUE((*conn)->execute("VACUUM INTO ?1", {(pending / "vestrano.sqlite3").string()}).has_value());
    }
    const fs::path restored = pending / "vestrano.sqlite3";
    ASSERT_TRUE(backup::export_database_snapshot(restored, 7).has_value());
    run_sql(restored, {"DELETE FROM orders",
                       std::string(kOrder) + "(100, 7, 1, 'new', '2026-01-01T00:00:00.000Z', 'to-ship', 'c', 'n', 'x', 1)"});
    ASSERT_TRUE(backup::migrate_restored_database(restored).has_value());
    ASSERT_TRUE(backup::restore_database_backup(dirs.database, restored, 7).has_value());
    put(pending / "shipment_labels" / "restored.pdf", "restored");
    put(pending / "owner", "7");
    put(pending / "ready", "");
    put(dirs.shipment_labels / "live.pdf", "live");
    // Owner 8 goes on working before the next start.
    run_sql(dirs.database, {std::string(kOrder) +
                            "(21, 8, 2, 'later', '2026-01-02T00:00:00.000Z', 'to-ship', 'c', 'n', 'x', 1)"});
  }

  void expect_restored() {
    EXPECT_EQ(query(dirs.database, "PRAGMA quick_check"), "ok");
    EXPECT_EQ(query(dirs.database, "SELECT group_concat(id) FROM (SELECT id FROM orders ORDER BY id)"), "20,21,100");
    EXPECT_EQ(query(dirs.database, "SELECT value FROM app_settings WHERE key = 'srv_owner_id'"), "7");
    EXPECT_EQ(live(), (std::map<std::string, std::string>{{"shipment_labels/restored.pdf", "restored"}}));
    EXPECT_FALSE(fs::exists(pending));
    // The replaced database is kept whole beside it.
    EXPECT_EQ(query(previous / "vestrano.sqlite3", "SELECT group_concat(id) FROM (SELECT id FROM orders ORDER BY id)"),
              "10,20,21");
  }

  void restart_twice() {
    auto restarted = apply_pending_backup_restore(dirs);
    // False when the kill came after the marker was gone: the swap was done.
    ASSERT_TRUE(restarted.has_value()) << restarted.error().full_text();
    expect_restored();
    EXPECT_EQ(apply_pending_backup_restore(dirs).value(), false);
    expect_restored();
  }
};

// Half of the steps killed after per test (every second from `GetParam()`
// on), so that each stays short.
constexpr int kKilledSwapShares = 2;
class SwapDatabasesKilled : public SwapDatabases, public ::testing::WithParamInterface<int> {};

TEST_P(SwapDatabasesKilled, AKilledSwapEndsWithTheRestoredDatabaseAndNothingOfAnotherOwnerLost) {
  arrange();
  // Every run starts from a copy of the one arranged state: migrating the
  // databases again for each step would only cost time.
  const fs::path arranged = vestrano::testing::make_temp_dir("restore-swap-arranged");
  fs::copy(root, arranged, fs::copy_options::recursive);
  int steps = 0;
  ASSERT_TRUE(apply_pending_backup_restore(dirs, live_data_carry_over(pending), [&](std::string_view) { ++steps; })
                  .value());
  expect_restored();
  ASSERT_GT(steps, 6);

  for (int crash_at = 1 + GetParam(); crash_at <= steps; crash_at += kKilledSwapShares) {
    SCOPED_TRACE("killed after step " + std::to_string(crash_at));
    fs::remove_all(root);
    fs::copy(arranged, root, fs::copy_options::recursive);
    crash_child([&] {
      int seen = 0;
      (void)apply_pending_backup_restore(dirs, live_data_carry_over(pending), [&](std::string_view) {
        if (++seen == crash_at) ::_exit(0);
      });
    });
    restart_twice();
  }
  fs::remove_all(arranged);
}
INSTANTIATE_TEST_SUITE_P(Shares, SwapDatabasesKilled, ::testing::Range(0, kKilledSwapShares));

TEST_F(SwapDatabases, AKillInTheMiddleOfTheCarryOverIsRolledBackAndDoneAgain) {
  arrange();
  crash_child([&] {
    // The carry-over has begun writing the restored copy when the process dies.
    auto killed = [](const fs::path&, const fs::path& restored) -> Status {
      auto conn = db::Connection::open(restored.string(), SQLITE_OPEN_READWRITE);
      if (!conn) ::_exit(2);
      if (!(*conn)->execute_batch("BEGIN; DELETE FROM orders; DELETE FROM app_settings;")) ::_exit(3);
      ::_exit(0);
    };
    (void)apply_pending_backup_restore(dirs, killed);
  });
  EXPECT_TRUE(fs::exists(pending / "vestrano.sqlite3-journal"));
  restart_twice();
}

TEST_F(SwapDatabases, AFailedCarryOverStartsOnTheLiveDatabaseAndKeepsThePreparedCopy) {
  arrange();
  // Another owner took the restored order's key since the copy was prepared.
  run_sql(dirs.database, {std::string(kOrder) + "(100, 8, 2, 'clash', '2026-01-02T00:00:00.000Z', 'to-ship', 'c', 'n', "
                                                "'x', 1)"});
  auto swapped = apply_pending_backup_restore(dirs);
  ASSERT_FALSE(swapped.has_value());
  EXPECT_EQ(query(dirs.database, "SELECT group_concat(id) FROM (SELECT id FROM orders ORDER BY id)"), "10,20,21,100");
  EXPECT_EQ(live(), (std::map<std::string, std::string>{{"shipment_labels/live.pdf", "live"}}));
  EXPECT_TRUE(fs::exists(pending / "ready"));
  EXPECT_FALSE(fs::exists(pending / "vestrano.sqlite3-journal"));
}

}  // namespace
}  // namespace vestrano::app

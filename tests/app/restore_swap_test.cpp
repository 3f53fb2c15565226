// The start-up restore swap: a crash at any step is finished by the next
// start, and no database file is ever lost.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "app/restore_swap.hpp"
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

TEST_F(Swap, NothingHappensWithoutTheReadyMarker) {
  prepare();
  fs::remove(pending / "ready");
  auto before = tree(root);
  EXPECT_EQ(apply_pending_backup_restore(dirs).value(), false);
  EXPECT_EQ(tree(root), before);
}

TEST_F(Swap, PutsTheRestoreInPlaceAndKeepsTheReplacedFiles) {
  prepare();
  EXPECT_EQ(apply_pending_backup_restore(dirs).value(), true);
  expect_swapped();
  EXPECT_EQ(apply_pending_backup_restore(dirs).value(), false);
  expect_swapped();
}

TEST_F(Swap, ACrashAtEveryStepIsFinishedByTheNextStart) {
  prepare();
  int steps = 0;
  ASSERT_TRUE(apply_pending_backup_restore(dirs, [&](std::string_view) { ++steps; }).value());
  ASSERT_GT(steps, 6);

  for (int crash_at = 1; crash_at <= steps; ++crash_at) {
    SCOPED_TRACE("killed after step " + std::to_string(crash_at));
    fs::remove_all(root);
    fs::create_directories(root);
    prepare();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int seen = 0;
      (void)apply_pending_backup_restore(dirs, [&](std::string_view) {
        if (++seen == crash_at) ::_exit(0);
      });
      ::_exit(1);  // ran to its end: the step count changed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // Killed midway, no database is lost or doubled.
    EXPECT_EQ(copies("old-db"), 1);
    EXPECT_EQ(copies("new-db"), 1);

    // The next start finishes the work; the one after does nothing.
    auto restarted = apply_pending_backup_restore(dirs);
    ASSERT_TRUE(restarted.has_value()) << restarted.error().full_text();
    expect_swapped();
    EXPECT_EQ(apply_pending_backup_restore(dirs).value(), false);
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
         EXPECT_EQ(apply_pending_backup_restore(s.dirs).value(), false);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    fs::create_directories(root);
    prepare();
    c.arrange(*this);
    auto result = apply_pending_backup_restore(dirs);
    if (c.swapped) {
      ASSERT_TRUE(result.has_value()) << result.error().full_text();
      EXPECT_TRUE(*result);
    } else {
      EXPECT_FALSE(result.has_value());
    }
    c.check(*this);
  }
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
  put(dirs->backup_restore / "pending" / "ready", "");
  fs::rename(restored, dirs->backup_restore / "pending" / "vestrano.sqlite3");

  TestApp next(on_dir);
  auto conn = db::get_pooled_connection(next.shell().state().try_get<db::PoolState>());
  ASSERT_TRUE(conn.has_value());
  EXPECT_EQ(db::read_app_setting(**conn, "srv_owner_id"), "41");
  EXPECT_TRUE(fs::exists(dirs->backup_restore / "previous" / "vestrano.sqlite3"));
  EXPECT_FALSE(fs::exists(dirs->backup_restore / "pending"));
  fs::remove_all(restored.parent_path());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vestrano::app

/*
 * Exercises the program's start: where its data goes, what set-up creates, how leftovers of a
 * killed run are swept, and how a second launch reaches the first. The sweep tests plant leftovers
 * by hand in a temporary data directory, start a TestApp on it and check what remains. A
 * StartSweepWatch is created before the app it observes, because the sweep belongs to the start;
 * it can hold the sweep back until released. Tests that need database rows first run and close an
 * app to create the database. The instance tests serve requests from an io_context on a second
 * thread while the test thread asks.
 */
#include <stdlib.h>

#include <fstream>
#include <future>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "app/application.hpp"
#include "app/start_sweep.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "shell/transfers.hpp"
#include "event_wait.hpp"
#include "shell/dirs.hpp"
#include "app/instance.hpp"
#include "commands/run_states.hpp"
#include "env_override.hpp"
#include "integration/harness.hpp"

namespace vestrano::app {
namespace {

namespace fs = std::filesystem;

using vestrano::testing::EnvOverride;

TEST(DataRoot, FollowsTheXdgRulesAndTheOverride) {
  // Cleared first, since this variable wins over the other two and a value from the developer's
  // own shell would decide the cases below.
  EnvOverride data_dir("VESTRANO_DATA_DIR", std::nullopt);
  EnvOverride home("HOME", "/home/sprzedawca");
  {
    EnvOverride xdg("XDG_DATA_HOME", "/data/xdg");
    EXPECT_EQ(shell::resolve_data_root("vestrano").value(), fs::path("/data/xdg/vestrano"));
  }
  {
    EnvOverride xdg("XDG_DATA_HOME", "relative/dir");  // not absolute: ignored
    // Falls back to .local/share under HOME, just as when the variable is unset.
    EXPECT_EQ(shell::resolve_data_root("vestrano").value(), fs::path("/home/sprzedawca/.local/share/vestrano"));
  }
  {
    EnvOverride xdg("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(shell::resolve_data_root("vestrano").value(), fs::path("/home/sprzedawca/.local/share/vestrano"));
    EnvOverride override_dir("VESTRANO_DATA_DIR", "/tmp/v-test");
    // The override is the data root itself: the program name is not appended, unlike with
    // XDG_DATA_HOME.
    EXPECT_EQ(shell::resolve_data_root("vestrano").value(), fs::path("/tmp/v-test"));
    EnvOverride relative("VESTRANO_DATA_DIR", "v-test");
    // A relative override is an error, while a relative XDG_DATA_HOME is merely passed over.
    EXPECT_FALSE(shell::resolve_data_root("vestrano"));
  }
}

TEST(Dirs, KeepTheDatabaseAndTheKeysOutOfTheLocalDataDirectory) {
  auto paths = shell::app_paths_of("/d");
  EXPECT_EQ(paths.app_data, fs::path("/d"));
  EXPECT_EQ(paths.local_data, fs::path("/d/local"));
  auto storage = shell::storage_dirs_of(paths);
  EXPECT_EQ(storage.shipment_labels, fs::path("/d/local/shipment_labels"));
  EXPECT_EQ(storage.offer_images, fs::path("/d/local/offer-images"));
  EXPECT_EQ(storage.warehouse_images, fs::path("/d/local/warehouse-images"));
  EXPECT_EQ(storage.logs, fs::path("/d/local/logs"));
  // The database sits beside local, not in it; so do the restore folder and the key directory
  // checked below.
  EXPECT_EQ(storage.database, fs::path("/d/vestrano.sqlite3"));
  auto backup = shell::backup_dirs_of(paths);
  EXPECT_EQ(backup.backup_work, fs::path("/d/local/backup_work"));
  EXPECT_EQ(backup.backup_restore, fs::path("/d/backup_restore"));
  EXPECT_EQ(shell::key_store_dir(paths), fs::path("/d/keys"));
}

TEST(Setup, CreatesTheDataDirectoryAndRegistersTheRunStates) {
  testing::TestApp app;
  EXPECT_TRUE(fs::is_directory(app.data_dir()));
  auto& states = app.shell().state();
  EXPECT_TRUE(states.try_get<commands::ReturnsSyncState>());
  EXPECT_TRUE(states.try_get<commands::InvoicesSyncState>());
  EXPECT_TRUE(states.try_get<commands::InvoiceOperationLock>());
  // Nothing has made a folder for id 5 yet, so there is nothing to resolve.
  EXPECT_FALSE(shell::resolve_warehouse_images_dir(app.shell(), 5));
  fs::create_directories(app.data_dir() / "local" / "warehouse-images" / "-5");
  // A negative id is a valid folder name too. The expected path is canonical because the resolved
  // one has its symbolic links followed, and the temporary directory may itself be reached through
  // one.
  EXPECT_EQ(shell::resolve_warehouse_images_dir(app.shell(), -5),
            fs::canonical(app.data_dir() / "local" / "warehouse-images" / "-5"));
}

TEST(Setup, AStartSweepsWhatAKilledBackupExportLeft) {
  auto dir = testing::make_temp_dir("vestrano-sweep");
  const fs::path work = shell::backup_dirs_of(shell::app_paths_of(dir)).backup_work;
  // One leftover folder with content and one loose file, so the sweep has to handle both kinds.
  fs::create_directories(work / "archive-5");
  std::ofstream(work / "archive-5" / "vestrano.sqlite3") << "copy of the database";
  std::ofstream(work / "export-6.zip.7.part") << "half an archive";
  {
    testing::StartSweepWatch sweep;
    testing::TestApp app(testing::TestApp::Options{.adjust = [&](AppOptions& options) { options.data_root = dir; }});
    ASSERT_TRUE(sweep.wait_swept());
    EXPECT_TRUE(fs::is_directory(work));
    // The work folder itself stays; only its contents go.
    EXPECT_TRUE(fs::is_empty(work));
  }
  // Runs after the block above has destroyed the app, so nothing still uses the directory.
  fs::remove_all(dir);
}

// What a killed run left (a backup's work copy, an upload, an import's
// staged photos and the photos its swap replaced) goes after the address
// answers: a command is answered while the sweep has not removed anything,
// and an upload and an import begun meanwhile keep their files.
TEST(Setup, LeftoversGoAfterTheAddressAnswersAndWhatBeganSinceStays) {
  auto dir = testing::make_temp_dir("vestrano-late-sweep");
  const auto paths = shell::app_paths_of(dir);
  const fs::path work = shell::backup_dirs_of(paths).backup_work;
  const fs::path uploads = paths.local_data / shell::kUploadFolderName;
  const fs::path images = shell::storage_dirs_of(paths).warehouse_images;
  const fs::path staged = images / "1" / "import-0b7c3c9e-2d4a-4c1e-9a57-1f6a8d2c4e10";
  // Named in the same pattern as the staged folder, so the name alone cannot tell an abandoned
  // import from one in progress.
  const fs::path begun = images / "1" / "import-7d1f0a3e-8b2c-4d5e-9f60-a1b2c3d4e5f6";
  // Lies directly in the owner's folder, outside any staging folder; the row in
  // warehouse_photo_removals is what marks it for removal.
  const fs::path replaced = images / "1" / "stare.png";
  {
    // The run before: its database, with an import that never committed
    // and a replaced photo still listed.
    testing::TestApp first(testing::TestApp::Options{.data_dir = dir});
  }
  // Planted only after the first run has closed, otherwise that run's own sweep could take them.
  fs::create_directories(work / "archive-5");
  std::ofstream(work / "archive-5" / "vestrano.sqlite3") << "copy of the database";
  fs::create_directories(uploads);
  std::ofstream(uploads / "upload-stary.part") << "an upload of a killed run";
  fs::create_directories(staged);
  for (int i = 0; i < 3; ++i) std::ofstream(staged / fmt::format("{}.png", i)) << "staged";
  std::ofstream(replaced) << "replaced";
  {
    // Opened directly, with no app running, to record the leftovers as the killed run would have.
    // The block closes the pool before the next start.
    auto pool = db::open_database_pool((dir / shell::database_file_name).string());
    ASSERT_TRUE(pool) << pool.error().full_text();
    auto conn = db::get_pooled_connection(*pool);
    ASSERT_TRUE(conn);
    ASSERT_TRUE((*conn)->execute("INSERT INTO warehouse_import_stagings (id, owner_id, folder) VALUES ('a', 1, ?1)",
                                 {staged.string()}));
    ASSERT_TRUE((*conn)->execute("INSERT INTO warehouse_photo_removals (owner_id, path) VALUES (1, ?1)", {replaced.string()}));
  }
  {
    // Held: the sweep removes nothing until release(), which makes the checks before it
    // independent of timing.
    testing::StartSweepWatch sweep(true);
    testing::TestApp app(testing::TestApp::Options{.data_dir = dir});
    // The same owner as in the planted rows and the folder named 1.
    app.sign_in_owner("1");
    auto client = app.client();
    auto answered = client->invoke("warehouse_map_load", nlohmann::json::object());
    EXPECT_TRUE(answered.ok) << answered.value.dump();
    // Answered with everything still there: the sweep waits for nobody.
    EXPECT_TRUE(fs::exists(work / "archive-5"));
    EXPECT_TRUE(fs::exists(uploads / "upload-stary.part"));
    EXPECT_EQ(std::distance(fs::directory_iterator(staged), fs::directory_iterator()), 3);
    // The staging no longer holds the owner's warehouse.
    {
      auto conn = db::get_pooled_connection(app.shell().state().try_get<db::PoolState>());
      ASSERT_TRUE(conn);
      // Read while the sweep is still held, so a cleared flag here cannot be the sweep's work.
      auto running = db::query_one_row(**conn, "SELECT running FROM warehouse_import_stagings WHERE id = 'a'", {},
                                       [](const db::Row& row) { return row.column_i64(0); });
      ASSERT_TRUE(running);
      EXPECT_EQ(*running, 0);
      // An import begins meanwhile: its row and its folder.
      fs::create_directories(begun);
      std::ofstream(begun / "nowe.png") << "new";
      // Recorded just like the abandoned import, but after the start; the sweep must leave both
      // this row and its folder.
      ASSERT_TRUE((*conn)->execute("INSERT INTO warehouse_import_stagings (id, owner_id, folder) VALUES ('b', 1, ?1)",
                                   {begun.string()}));
    }
    // And an upload through the page.
    (void)testing::upload_through_page(app, *client, "a new upload");
    // Lists the folder anew on each call, so the same helper serves before and after the sweep.
    const auto uploaded = [&] {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(uploads)) names.push_back(entry.path().filename().string());
      return names;
    };
    // The stale upload and the new one. Without this check, the later count of one could pass
    // though the new upload had never arrived.
    ASSERT_EQ(uploaded().size(), 2u);
    ::testing::internal::CaptureStderr();
    // Released only once stderr is captured, so the sweep's line cannot be missed.
    sweep.release();
    const bool swept = sweep.wait_swept();
    const std::string lines = ::testing::internal::GetCapturedStderr();
    // Asserted after the capture has ended: an ASSERT returns from the test, and a capture left
    // open would disturb the next one.
    ASSERT_TRUE(swept);
    // The line counts every photo it removed: the three the import had
    // staged and the one its swap had replaced.
    EXPECT_NE(lines.find("[warehouse] usunięto pozostałości przerwanego importu magazynu: 1 import, 4 zdjęcia"),
              std::string::npos)
        << lines;
    EXPECT_FALSE(fs::exists(work / "archive-5"));
    EXPECT_FALSE(fs::exists(uploads / "upload-stary.part"));
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_FALSE(fs::exists(replaced));
    ASSERT_EQ(uploaded().size(), 1u) << "an upload begun after the start was swept";
    // A count of one would also fit if the sweep had taken the wrong file.
    EXPECT_NE(uploaded().front(), "upload-stary.part");
    EXPECT_TRUE(fs::exists(begun / "nowe.png")) << "an import begun after the start was swept";
    auto conn = db::get_pooled_connection(app.shell().state().try_get<db::PoolState>());
    ASSERT_TRUE(conn);
    auto left = db::query_row_list(**conn, "SELECT id FROM warehouse_import_stagings ORDER BY id", {},
                                   [](const db::Row& row) { return row.column_text(0); });
    ASSERT_TRUE(left);
    // The finished import's row goes together with its folder; only the one begun meanwhile stays
    // listed.
    EXPECT_EQ(*left, std::vector<std::string>{"b"});
    auto listed = db::query_one_row(**conn, "SELECT count(*) FROM warehouse_photo_removals", {},
                                    [](const db::Row& row) { return row.column_i64(0); });
    ASSERT_TRUE(listed);
    // The removed photo is taken off the list, so a later start does not look for it again.
    EXPECT_EQ(*listed, 0);
  }
  fs::remove_all(dir);
}

// A stop while the sweep runs ends it between two entries; what is left
// stays recorded and goes at the next start.
TEST(Setup, AStopDuringTheSweepLeavesTheRestToTheNextStart) {
  auto dir = testing::make_temp_dir("vestrano-stopped-sweep");
  const fs::path images = shell::storage_dirs_of(shell::app_paths_of(dir)).warehouse_images;
  // A run of one statement: it creates the database and its tables, then closes.
  const fs::path staged = images / "1" / "import-0b7c3c9e-2d4a-4c1e-9a57-1f6a8d2c4e10";
  { testing::TestApp first(testing::TestApp::Options{.data_dir = dir}); }
  fs::create_directories(staged);
  std::ofstream(staged / "a.png") << "staged";
  {
    auto pool = db::open_database_pool((dir / shell::database_file_name).string());
    ASSERT_TRUE(pool);
    auto conn = db::get_pooled_connection(*pool);
    ASSERT_TRUE(conn);
    ASSERT_TRUE((*conn)->execute("INSERT INTO warehouse_import_stagings (id, owner_id, folder) VALUES ('a', 1, ?1)",
                                 {staged.string()}));
  }
  {
    testing::StartSweepWatch sweep(true);
    testing::TestApp app(testing::TestApp::Options{.data_dir = dir});
    // The program stops while the sweep is held; let go, the sweep finds the
    // stop and removes nothing.
    app.begin_stop();
    sweep.release();
    // Tells that the sweep has ended, not that it removed something; here it ended because of the
    // stop.
    ASSERT_TRUE(sweep.wait_swept());
  }
  // Checked after the app is gone, so nothing can still remove the file later.
  EXPECT_TRUE(fs::exists(staged / "a.png"));
  {
    // Not held this time. The row left by the stopped run is still there and leads this sweep to
    // the folder.
    testing::StartSweepWatch sweep;
    testing::TestApp again(testing::TestApp::Options{.data_dir = dir});
    ASSERT_TRUE(sweep.wait_swept());
    EXPECT_FALSE(fs::exists(staged));
  }
  fs::remove_all(dir);
}

// Polish has three forms: one for 1, one for 2 to 4, and one for 0 and 5 upwards. 12 is the
// telling case: it ends in 2, yet 12 to 14 take the third form, so 12 gives "importów" where 3
// gives "importy".
TEST(Setup, TheLineOfAnImportsLeftoversCountsInPolish) {
  EXPECT_EQ(import_leftovers_line(1, 0), "[warehouse] usunięto pozostałości przerwanego importu magazynu: 1 import, 0 zdjęć");
  EXPECT_EQ(import_leftovers_line(3, 2), "[warehouse] usunięto pozostałości przerwanego importu magazynu: 3 importy, 2 zdjęcia");
  EXPECT_EQ(import_leftovers_line(12, 1), "[warehouse] usunięto pozostałości przerwanego importu magazynu: 12 importów, 1 zdjęcie");
}

TEST(Setup, FailsWhenAFileStandsInPlaceOfTheDataDirectory) {
  auto dir = testing::make_temp_dir("vestrano-blocked");
  std::ofstream(dir / "root") << "in the way";
  auto config = shell::create_app_config();
  ASSERT_TRUE(config);
  // Port 0 lets the system pick a free port, so a busy port cannot be what makes the start fail.
  config->port = 0;
  AppOptions options;
  options.config = *config;
  options.data_root = dir / "root";
  auto started = Application::start(std::move(options));
  // The failure comes back as a result; the file named root makes a directory of that name
  // impossible.
  EXPECT_FALSE(started);
  fs::remove_all(dir);
}

// A second launch that wants no window gets a start address of its own: the
// running program issues one for it and shows nothing, so its window never
// spends the address the second launch prints.
TEST(Instance, ASecondLaunchWithoutAWindowGetsAnAddressOfItsOwn) {
  auto dir = testing::make_temp_dir("vestrano-instance");
  auto first = InstanceLock::acquire(dir);
  // Two tests in one: the call itself worked, and it returned a lock, not the empty value that
  // means another instance holds it.
  ASSERT_TRUE(first && *first);
  asio::io_context io;
  // The issued counter goes into each address, so the test can see which request got which code.
  int opened = 0, issued = 0;
  ASSERT_TRUE((*first)->listen(
      io, [&] { ++opened; }, [&] { return "http://127.0.0.1:47321/?launch=code-" + std::to_string(++issued); }));
  // The requests below block this thread, so the first instance needs another one to answer on.
  // run_for bounds the wait if no answer comes.
  std::thread runner([&] { io.run_for(vestrano::testing::kEventWait); });
  auto address = ask_running_instance_for_address(dir);
  auto again = ask_running_instance_for_address(dir);
  // Stopped and joined before the assertions: leaving the test with the thread still joinable
  // would terminate the process. Joining also makes the counters, written on the other thread,
  // readable here.
  io.stop();
  runner.join();
  ASSERT_TRUE(address) << address.error().full_text();
  ASSERT_TRUE(again) << again.error().full_text();
  EXPECT_EQ(*address, "http://127.0.0.1:47321/?launch=code-1");
  // Two requests give code-1 and code-2: every request gets a new address, not a cached one.
  EXPECT_EQ(*again, "http://127.0.0.1:47321/?launch=code-2");
  EXPECT_EQ(opened, 0);
  // Gives up the lock before its directory is deleted.
  first->reset();
  fs::remove_all(dir);
}

TEST(Instance, ASecondLaunchHandsOverToTheFirst) {
  auto dir = testing::make_temp_dir("vestrano-instance");
  auto first = InstanceLock::acquire(dir);
  ASSERT_TRUE(first && *first);
  auto second = InstanceLock::acquire(dir);
  ASSERT_TRUE(second);
  // Being second is not an error: acquire succeeds but returns no lock, which tells the caller to
  // hand over.
  EXPECT_FALSE(*second);

  asio::io_context io;
  int opened = 0;
  // No address callback here; handing over needs only the one that opens a window.
  ASSERT_TRUE((*first)->listen(io, [&] { ++opened; }));
  std::thread runner([&] { io.run_for(vestrano::testing::kEventWait); });
  EXPECT_TRUE(hand_over_to_running_instance(dir));
  io.stop();
  runner.join();
  // Exactly one hand-over was made, so exactly one window is asked for.
  EXPECT_EQ(opened, 1);
  first->reset();
  // Once the first lock is released, the same directory can be locked again; nothing left on disk
  // blocks the next launch.
  auto again = InstanceLock::acquire(dir);
  ASSERT_TRUE(again && *again);
  again->reset();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vestrano::app

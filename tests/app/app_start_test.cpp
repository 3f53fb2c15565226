#include <stdlib.h>

#include <fstream>

#include <gtest/gtest.h>

#include "app/application.hpp"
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
  EnvOverride data_dir("VESTRANO_DATA_DIR", std::nullopt);
  EnvOverride home("HOME", "/home/sprzedawca");
  {
    EnvOverride xdg("XDG_DATA_HOME", "/data/xdg");
    EXPECT_EQ(shell::resolve_data_root("vestrano").value(), fs::path("/data/xdg/vestrano"));
  }
  {
    EnvOverride xdg("XDG_DATA_HOME", "relative/dir");  // not absolute: ignored
    EXPECT_EQ(shell::resolve_data_root("vestrano").value(), fs::path("/home/sprzedawca/.local/share/vestrano"));
  }
  {
    EnvOverride xdg("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(shell::resolve_data_root("vestrano").value(), fs::path("/home/sprzedawca/.local/share/vestrano"));
    EnvOverride override_dir("VESTRANO_DATA_DIR", "/tmp/v-test");
    EXPECT_EQ(shell::resolve_data_root("vestrano").value(), fs::path("/tmp/v-test"));
    EnvOverride relative("VESTRANO_DATA_DIR", "v-test");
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
  EXPECT_FALSE(shell::resolve_warehouse_images_dir(app.shell(), 5));
  fs::create_directories(app.data_dir() / "local" / "warehouse-images" / "-5");
  EXPECT_EQ(shell::resolve_warehouse_images_dir(app.shell(), -5),
            fs::canonical(app.data_dir() / "local" / "warehouse-images" / "-5"));
}

TEST(Setup, AStartSweepsWhatAKilledBackupExportLeft) {
  auto dir = testing::make_temp_dir("vestrano-sweep");
  const fs::path work = shell::backup_dirs_of(shell::app_paths_of(dir)).backup_work;
  fs::create_directories(work / "archive-5");
  std::ofstream(work / "archive-5" / "vestrano.sqlite3") << "copy of the database";
  std::ofstream(work / "export-6.zip.7.part") << "half an archive";
  {
    testing::TestApp app(testing::TestApp::Options{.adjust = [&](AppOptions& options) { options.data_root = dir; }});
    EXPECT_TRUE(fs::is_directory(work));
    EXPECT_TRUE(fs::is_empty(work));
  }
  fs::remove_all(dir);
}

TEST(Setup, FailsWhenAFileStandsInPlaceOfTheDataDirectory) {
  auto dir = testing::make_temp_dir("vestrano-blocked");
  std::ofstream(dir / "root") << "in the way";
  auto config = shell::create_app_config();
  ASSERT_TRUE(config);
  config->port = 0;
  AppOptions options;
  options.config = *config;
  options.data_root = dir / "root";
  auto started = Application::start(std::move(options));
  EXPECT_FALSE(started);
  fs::remove_all(dir);
}

// A second launch that wants no window gets a start address of its own: the
// running program issues one for it and shows nothing, so its window never
// spends the address the second launch prints.
TEST(Instance, ASecondLaunchWithoutAWindowGetsAnAddressOfItsOwn) {
  auto dir = testing::make_temp_dir("vestrano-instance");
  auto first = InstanceLock::acquire(dir);
  ASSERT_TRUE(first && *first);
  asio::io_context io;
  int opened = 0, issued = 0;
  ASSERT_TRUE((*first)->listen(
      io, [&] { ++opened; }, [&] { return "http://127.0.0.1:47321/?launch=code-" + std::to_string(++issued); }));
  std::thread runner([&] { io.run_for(vestrano::testing::kEventWait); });
  auto address = ask_running_instance_for_address(dir);
  auto again = ask_running_instance_for_address(dir);
  io.stop();
  runner.join();
  ASSERT_TRUE(address) << address.error().full_text();
  ASSERT_TRUE(again) << again.error().full_text();
  EXPECT_EQ(*address, "http://127.0.0.1:47321/?launch=code-1");
  EXPECT_EQ(*again, "http://127.0.0.1:47321/?launch=code-2");
  EXPECT_EQ(opened, 0);
  first->reset();
  fs::remove_all(dir);
}

TEST(Instance, ASecondLaunchHandsOverToTheFirst) {
  auto dir = testing::make_temp_dir("vestrano-instance");
  auto first = InstanceLock::acquire(dir);
  ASSERT_TRUE(first && *first);
  auto second = InstanceLock::acquire(dir);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);

  asio::io_context io;
  int opened = 0;
  ASSERT_TRUE((*first)->listen(io, [&] { ++opened; }));
  std::thread runner([&] { io.run_for(vestrano::testing::kEventWait); });
  EXPECT_TRUE(hand_over_to_running_instance(dir));
  io.stop();
  runner.join();
  EXPECT_EQ(opened, 1);
  first->reset();
  auto again = InstanceLock::acquire(dir);
  ASSERT_TRUE(again && *again);
  again->reset();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vestrano::app

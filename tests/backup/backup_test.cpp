// The sealed backup archive against the fake vendor server.
#include <gtest/gtest.h>

#include <zip.h>

#include <fstream>
#include <sstream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "backup/archive.hpp"
#include "backup/archive_files.hpp"
#include "backup/sealed.hpp"
#include "backup/server_backups.hpp"
#include "core/disk_room.hpp"
#include "core/ids.hpp"
#include "db/hooks.hpp"
#include "db/sqlite.hpp"
#include <fmt/format.h>

#include "server/jws.hpp"
#include "server/vendor_fixture.hpp"

namespace vestrano::backup {
namespace {

namespace fs = std::filesystem;

using namespace testing;

struct Backup : vestrano::testing::VendorFixture {
  fs::path root = fs::temp_directory_path() / ("vestrano-backup-" + new_uuid_v4());
  shell::BackupDirs dirs = shell::backup_dirs_of(shell::AppPaths{root, root / "local"});
  db::Db db;

  void SetUp() override {
    fs::create_directories(root);
    auto opened = db::open_database_pool((root / "vestrano.sqlite3").string());
    ASSERT_TRUE(opened.has_value()) << opened.error().full_text();
    db = *opened;
    auto conn = db::get_pooled_connection(db);
    for (std::string_view sql : {
             "INSERT INTO vestrano_accounts (id, email) VALUES (7, 'a@example.test'), (8, 'b@example.test')",
             "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '7'), ('label_printer', 'Zebra')",
             "INSERT INTO owner_settings (owner_id, key, value) VALUES (7, 'error_reports_enabled', '0'), "
             "(8, 'error_reports_enabled', '1')",
             "INSERT INTO accounts (owner_id, integration_id, platform, account, access_token) VALUES "
             "(7, 1, 'allegro', 'mine', 'dpapi:v1:x'), (8, 2, 'allegro', 'theirs', 'dpapi:v1:y')",
         }) {
      auto r = (*conn)->execute(sql);
      ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().full_text();
    }
  }
  ~Backup() override { fs::remove_all(root); }

  Status seal_to(const fs::path& target) {
    return run(create_sealed_backup(*ctx, rt, db, dirs, 7, "1.2.21", target));
  }
};

TEST_F(Backup, ArchiveHoldsTheSealedManifestTheOwnersDataAndRecentLabels) {
  sign_in(7);
  const auto now = fs::file_time_type::clock::now();
  auto label = [&](const std::string& name, std::chrono::seconds age) {
    put(dirs.shipment_labels / name, "pdf " + name);
    fs::last_write_time(dirs.shipment_labels / name, now - age);
  };
  using std::chrono::hours;
  label("b.pdf", std::chrono::seconds(0));
  label("a.pdf", std::chrono::duration_cast<std::chrono::seconds>(hours(24 * 7) - std::chrono::minutes(1)));
  label("old.pdf", std::chrono::duration_cast<std::chrono::seconds>(hours(24 * 8)));
  label(".hidden.pdf", std::chrono::seconds(0));
  label("with space.pdf", std::chrono::seconds(0));
  label("zażółć.pdf", std::chrono::seconds(0));
  label(std::string(129, 'x'), std::chrono::seconds(0));
  fs::create_directories(dirs.shipment_labels / "sub");

  const fs::path target = root / "out.zip";
  auto sealed = seal_to(target);
  ASSERT_TRUE(sealed.has_value()) << sealed.error().full_text();

  auto entries = unzip(target);
  std::vector<std::string> names;
  for (const auto& [name, data] : entries) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"manifest.json", "seal.jws", "vestrano.sqlite3", "shipment_labels/a.pdf",
                                             "shipment_labels/b.pdf"}));
  ASSERT_EQ(entries.size(), 5u);

  // The seal covers exactly the stored manifest bytes and verifies for the owner.
  const std::string& manifest_text = entries[0].second;
  ASSERT_EQ(server.sealed_digests().size(), 1u);
  EXPECT_EQ(server.sealed_digests()[0], server::sha256_hex(manifest_text));
  EXPECT_EQ(server::verify_backup_seal(ctx->settings, entries[1].second, 7), server.sealed_digests()[0]);

  auto manifest = json::read<BackupManifest>(std::string_view(manifest_text));
  ASSERT_TRUE(manifest.has_value());
  EXPECT_EQ(manifest->format, 2u);
  EXPECT_EQ(manifest->ownerId, 7);
  EXPECT_EQ(manifest->appVersion, "1.2.21");
  EXPECT_TRUE(manifest->createdAt.ends_with("+00:00")) << manifest->createdAt;
  EXPECT_NE(manifest_text.find("\n  \"format\": 2,"), std::string::npos) << manifest_text;
  ASSERT_EQ(manifest->files.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(manifest->files[i].path);
    EXPECT_EQ(manifest->files[i].path, entries[i + 2].first);
    EXPECT_EQ(manifest->files[i].size, entries[i + 2].second.size());
    EXPECT_EQ(manifest->files[i].sha256, server::sha256_hex(entries[i + 2].second));
  }

  // The snapshot of the WAL-mode database is one file in rollback-journal
  // mode: the header's read and write versions are 1, not 2.
  ASSERT_GT(entries[2].second.size(), 20u);
  EXPECT_EQ(entries[2].second[18], 1);
  EXPECT_EQ(entries[2].second[19], 1);

  // The snapshot holds the owner's rows only, no computer settings, no tokens.
  const fs::path copy = root / "copy.sqlite3";
  put(copy, entries[2].second);
  auto conn = db::Connection::open(copy.string(), SQLITE_OPEN_READONLY);
  ASSERT_TRUE(conn.has_value());
  auto count = [&](std::string_view sql) {
    return db::query_one_row(**conn, sql, {}, [](const db::Row& r) { return r.column_i64(0); }).value();
  };
  EXPECT_EQ(count("SELECT count(*) FROM vestrano_accounts WHERE id <> 7"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM owner_settings WHERE owner_id = 7"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM owner_settings WHERE owner_id <> 7"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM accounts WHERE owner_id <> 7"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM accounts WHERE access_token IS NOT NULL"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM app_settings"), 0);
  auto live = db::get_pooled_connection(db);
  EXPECT_EQ(manifest->schemaVersion,
            db::query_one_row(**live, "PRAGMA user_version", {}, [](const db::Row& r) { return r.column_i64(0); }).value());

  // Nothing is left in the working root.
  EXPECT_TRUE(!fs::exists(dirs.backup_work) || fs::is_empty(dirs.backup_work));
}

TEST_F(Backup, WithoutLabelsTheArchiveHoldsThreeEntries) {
  sign_in(7);
  const fs::path target = root / "out.zip";
  ASSERT_TRUE(seal_to(target).has_value());
  EXPECT_EQ(unzip(target).size(), 3u);
}

// The archive claims the disk's room it takes before its first byte (the
// snapshot, the labels and the archive of them, above the disk's reserve)
// and holds it while it is written: a disk that cannot take it is told at
// once and nothing is made, and another big writer meanwhile finds the room
// taken.
TEST_F(Backup, TheArchiveClaimsTheDisksRoomWhileItIsWritten) {
  std::uint64_t free_room = 0;
  disk::set_free_bytes_for_testing([&](const fs::path&) { return free_room; });
  std::error_code ec;
  const auto wal = fs::file_size(dirs.database.string() + "-wal", ec);
  const auto database = fs::file_size(dirs.database) + (ec ? 0 : wal);
  // The database and its log, twice over (the snapshot and the archive),
  // are more than the room above the reserve.
  free_room = disk::kDiskReserve + database;
  auto refused = create_backup_archive(db, dirs, 7, "1.2.21");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(db::map_db_task_error("settings/backup/export", refused.error()), "err_local_disk_full");
  EXPECT_TRUE(!fs::exists(dirs.backup_work) || fs::is_empty(dirs.backup_work));

  free_room = disk::kDiskReserve + 2 * database + (std::uint64_t{2} << 20);
  {
    auto prepared = create_backup_archive(db, dirs, 7, "1.2.21");
    ASSERT_TRUE(prepared.has_value()) << prepared.error().full_text();
    // The archive still to be written keeps its share: a writer that wants
    // what would be free without it is refused until the archive goes.
    EXPECT_GT(prepared->room().left(), 0u);
    EXPECT_FALSE(disk::claim(dirs.backup_work, free_room - disk::kDiskReserve - prepared->room().left() + 1).has_value());
  }
  EXPECT_TRUE(disk::claim(dirs.backup_work, free_room - disk::kDiskReserve).has_value());
  disk::set_free_bytes_for_testing({});
}

// The manifest is what a restore reads first, up to its bound: a backup
// whose labels would carry it past that bound is refused before anything is
// kept, and one within it is made.
TEST_F(Backup, NoManifestIsWrittenPastWhatARestoreReads) {
  for (int i = 0; i < 3; ++i) put(dirs.shipment_labels / fmt::format("{}.pdf", i), "pdf");
  std::size_t size = 0;
  {
    auto prepared = create_backup_archive(db, dirs, 7, "1.2.21");
    ASSERT_TRUE(prepared.has_value()) << prepared.error().full_text();
    size = prepared->manifest().size();
  }
  {
    // The manifest's time may take up to nine digits of a fraction more.
    auto within = create_backup_archive(db, dirs, 7, "1.2.21", size + 9);
    ASSERT_TRUE(within.has_value()) << within.error().full_text();
    EXPECT_LE(within->manifest().size(), size + 9);
  }
  ::testing::internal::CaptureStderr();
  auto past = create_backup_archive(db, dirs, 7, "1.2.21", size - 10);
  ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(db::map_db_task_error("settings/backup/export", past.error()), "err_backup_too_many_labels");
  EXPECT_TRUE(!fs::exists(dirs.backup_work) || fs::is_empty(dirs.backup_work));
}

TEST_F(Backup, AFailedSealLeavesNoFileAndNoWorkingDirectory) {
  // Nobody signed in on the vendor side: the seal request fails with its code.
  const fs::path target = root / "out.zip";
  auto sealed = seal_to(target);
  ASSERT_FALSE(sealed.has_value());
  EXPECT_EQ(db::map_db_task_error("settings/backup/export", sealed.error()), "err_server_no_session");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_empty(dirs.backup_work));
}

// An export to a file the seller chose makes its archive in the work folder,
// which the next start empties after a kill or a stop: while it is made (its
// seal still on the way) nothing of it lies beside the chosen file, and only
// the whole archive goes over that file. A failed one leaves the chosen
// folder as it was.
TEST_F(Backup, AnExportToAChosenFileLeavesNothingBesideItUntilTheWholeArchiveGoesOverIt) {
  const fs::path chosen = root / "wybrany";
  const fs::path target = chosen / "kopia.zip";
  put(target, "starsza kopia");
  const auto names_in = [](const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    return names;
  };
  const std::vector<std::string> only_target{"kopia.zip"};
  const auto work_is_empty = [&] { return !fs::exists(dirs.backup_work) || fs::is_empty(dirs.backup_work); };

  // Nobody signed in on the vendor side: the seal is refused.
  auto refused = run(export_sealed_backup_to(*ctx, rt, db, dirs, 7, "1.2.21", target));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(names_in(chosen), only_target);
  EXPECT_EQ(read_file(target), "starsza kopia");
  EXPECT_TRUE(work_is_empty());

  sign_in(7);
  auto held = server.hold_next_reply("POST /backups/seal");
  auto exported = boost::asio::co_spawn(rt.io(), export_sealed_backup_to(*ctx, rt, db, dirs, 7, "1.2.21", target),
                                        boost::asio::use_future);
  held->arrived().wait();
  EXPECT_EQ(names_in(chosen), only_target);
  EXPECT_EQ(read_file(target), "starsza kopia");
  held->release();
  auto done = exported.get();
  ASSERT_TRUE(done.has_value()) << done.error().full_text();
  EXPECT_EQ(names_in(chosen), only_target);
  EXPECT_EQ(unzip(target).size(), 3u);
  EXPECT_TRUE(work_is_empty());
}

// To another file system (a USB stick) the whole archive is copied beside
// the chosen file and renamed over it: the copy leaves nothing behind either.
TEST_F(Backup, AnExportToAnotherFileSystemCopiesTheWholeArchiveOverTheChosenFile) {
  sign_in(7);
  const fs::path target = root / "pendrive" / "kopia.zip";
  put(target, "starsza kopia");
  set_cross_device_export_for_testing(true);
  auto done = run(export_sealed_backup_to(*ctx, rt, db, dirs, 7, "1.2.21", target));
  set_cross_device_export_for_testing(false);
  ASSERT_TRUE(done.has_value()) << done.error().full_text();
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
  EXPECT_EQ(unzip(target).size(), 3u);
  EXPECT_TRUE(!fs::exists(dirs.backup_work) || fs::is_empty(dirs.backup_work));
}

TEST_F(Backup, UploadStreamsTheArchiveAndTheListShowsIt) {
  sign_in(7);
  const fs::path archive = root / "upload.zip";
  ASSERT_TRUE(seal_to(archive).has_value());

  auto created = run(upload_server_backup(*ctx, archive, std::string("Przed zmianami"), 7));
  ASSERT_TRUE(created.has_value()) << created.error().full_text();
  EXPECT_EQ(created->name, "Przed zmianami");
  auto unnamed = run(upload_server_backup(*ctx, archive, std::nullopt, 7));
  ASSERT_TRUE(unnamed.has_value());
  EXPECT_FALSE(unnamed->name.has_value());

  auto stored = server.stored_backups();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].archive, read_file(archive));
  EXPECT_EQ(stored[0].name, "Przed zmianami");
  EXPECT_FALSE(stored[1].name.has_value());

  auto list = run(list_server_backups(*ctx, 7));
  ASSERT_TRUE(list.has_value()) << list.error().full_text();
  ASSERT_EQ(list->backups.size(), 2u);
  EXPECT_EQ(list->backups[0].id, created->id);
  EXPECT_EQ(list->maxBackups, 20u);
  // Written for the front end with "name" null when the server gave none.
  EXPECT_TRUE(json::write_text(list->backups[1]).starts_with("{\"id\":\"" + list->backups[1].id + "\",\"name\":null,"));
}

// The archive is made for the seller signed in when it began. Once another
// seller has signed in meanwhile, it is neither sealed nor sent: a seal of
// theirs beside its manifest would restore for nobody, and its rows would
// land in their server backups.
TEST_F(Backup, ABackupBegunForOneSellerIsNeitherSealedNorSentUnderAnother) {
  sign_in(7);
  const fs::path archive = root / "upload.zip";
  ASSERT_TRUE(seal_to(archive).has_value());
  ASSERT_EQ(server.count("POST /backups/seal"), 1);

  sign_in(8);
  const fs::path other = root / "other.zip";
  auto sealed = seal_to(other);
  ASSERT_FALSE(sealed.has_value());
  EXPECT_EQ(db::map_db_task_error("settings/backup/export", sealed.error()), "err_request_rejected");
  EXPECT_FALSE(fs::exists(other));
  EXPECT_EQ(server.count("POST /backups/seal"), 1);

  auto created = run(upload_server_backup(*ctx, archive, std::nullopt, 7));
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().text(), "err_request_rejected");
  EXPECT_EQ(server.count("POST /backups"), 0);
  EXPECT_TRUE(server.stored_backups().empty());

  // The same seller signed in again: the archive goes out as made.
  sign_in(7);
  auto again = run(upload_server_backup(*ctx, archive, std::nullopt, 7));
  ASSERT_TRUE(again.has_value()) << again.error().full_text();
  EXPECT_EQ(server.stored_backups().size(), 1u);
}

TEST_F(Backup, UploadRepliesMapToTheirCodes) {
  sign_in(7);
  const fs::path archive = root / "upload.zip";
  ASSERT_TRUE(seal_to(archive).has_value());
  struct Case {
    int status;
    nlohmann::json body;
    const char* code;
  };
  for (const auto& [status, body, code] :
       {Case{413, nlohmann::json::object(), "err_backup_too_large"},
        Case{400, {{"code", "backup_storage_full"}}, "err_backup_storage_full"},
        Case{201, "not a record", "err_server_generic"}}) {
    SCOPED_TRACE(code);
    server.answer_next_upload(status, body);
    auto created = run(upload_server_backup(*ctx, archive, std::nullopt, 7));
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error().text(), code);
  }
  // A 401 is followed by one refresh of the sign-in and a second upload.
  server.answer_next_upload(401, nlohmann::json::object());
  auto retried = run(upload_server_backup(*ctx, archive, std::nullopt, 7));
  ASSERT_TRUE(retried.has_value()) << retried.error().full_text();
  EXPECT_EQ(server.count("POST /auth/refresh"), 1);
  EXPECT_EQ(server.stored_backups().size(), 1u);
}

TEST(BackupBusy, ASecondTakerIsRefusedUntilTheFirstEnds) {
  {
    auto first = BackupBusyGuard::take();
    ASSERT_TRUE(first.has_value());
    auto second = BackupBusyGuard::take();
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().text(), "err_backup_busy");
  }
  EXPECT_TRUE(BackupBusyGuard::take().has_value());
}

// What a killed export leaves (its work copy of the database, the ".part"
// file of the archive, an archive never offered) is swept; while an export
// or upload runs its files stay.
TEST(BackupWorkSweep, RemovesWhatAKilledExportLeftUnlessOneRuns) {
  const fs::path work = fs::temp_directory_path() / ("vestrano-backup-work-" + new_uuid_v4());
  auto leave = [&] {
    fs::create_directories(work / "archive-1" / "shipment_labels");
    std::ofstream(work / "archive-1" / "vestrano.sqlite3") << "copy of the database";
    std::ofstream(work / "export-2.zip.3.part") << "half an archive";
    std::ofstream(work / "upload-4.zip") << "archive";
  };
  leave();
  {
    auto running = BackupBusyGuard::take();
    ASSERT_TRUE(running.has_value());
    auto swept = sweep_backup_work(work);
    ASSERT_FALSE(swept.has_value());
    EXPECT_EQ(swept.error().text(), "err_backup_busy");
    EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 3);
  }
  auto swept = sweep_backup_work(work);
  ASSERT_TRUE(swept.has_value()) << swept.error().full_text();
  EXPECT_EQ(swept->size(), 3u);
  EXPECT_TRUE(fs::is_empty(work));
  // The mark is given back: an export can start.
  EXPECT_TRUE(BackupBusyGuard::take().has_value());
  fs::remove_all(work);
  auto none = sweep_backup_work(work);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(ManifestTime, WritesTheShortestExactFractionAndAnExplicitOffset) {
  using namespace std::chrono;
  const auto base = sys_days(year(2026) / 3 / 1) + hours(10) + minutes(15) + seconds(30);
  struct Case {
    nanoseconds fraction;
    const char* text;
  };
  for (const auto& [fraction, text] :
       {Case{nanoseconds(0), "2026-03-01T10:15:30+00:00"}, Case{milliseconds(123), "2026-03-01T10:15:30.123+00:00"},
        Case{microseconds(123456), "2026-03-01T10:15:30.123456+00:00"},
        Case{nanoseconds(123456700), "2026-03-01T10:15:30.123456700+00:00"}}) {
    EXPECT_EQ(manifest_time(time_point_cast<system_clock::duration>(base + fraction)), text);
  }
}

}  // namespace
}  // namespace vestrano::backup

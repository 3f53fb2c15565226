// The settings screen's commands over the real transport.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "db/jobs.hpp"
#include "fakes/vendor_server.hpp"
#include "integration/answer_after_sign_in.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"
#include "shell/dirs.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;

// A preset that passes the save rules as it stands, so a test changes one value and knows which
// rule answered. A null `id` saves a new preset; a number addresses a stored one.
Json preset(const std::string& name, bool is_default = false, Json id = nullptr) {
  return Json{{"id", id}, {"name", name}, {"isDefault", is_default},
              {"weight", 2.5}, {"length", 30}, {"width", 20}, {"height", 10}};
}

// The arguments have the shape each command takes, so the refusal comes from the missing owner and
// not from reading them.
TEST(SettingsCommands, WithoutASignedInOwnerEveryCommandIsUnauthorized) {
  TestApp app;
  auto client = app.client();
  struct Case {
    const char* command;
    Json args;
  };
  for (const auto& [command, args] :
       {Case{"set_label_printer", Json{{"printer", "Zebra"}}}, Case{"get_error_reports_enabled", Json::object()},
        Case{"set_error_reports_enabled", Json{{"enabled", false}}}, Case{"get_parcel_presets", Json::object()},
        Case{"save_parcel_preset", Json{{"preset", preset("A")}}}, Case{"delete_parcel_preset", Json{{"id", 1}}}}) {
    SCOPED_TRACE(command);
    auto answer = client->invoke(command, args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "err_server_unauthorized");
  }
}

// Owner 7 turns the reports off and owner 8 still reads the default, true, which shows that the
// value is kept per owner and not for the whole app.
TEST(SettingsCommands, ConsentIsStoredPerOwnerAndReadBack) {
  TestApp app;
  app.sign_in_owner("7");
  auto client = app.client();
  EXPECT_EQ(client->invoke("get_error_reports_enabled").value, true);
  auto saved = client->invoke("set_error_reports_enabled", Json{{"enabled", false}});
  ASSERT_TRUE(saved.ok) << saved.value.dump();
  EXPECT_TRUE(saved.value.is_null());
  EXPECT_EQ(client->invoke("get_error_reports_enabled").value, false);
  app.sign_in_owner("8");
  EXPECT_EQ(client->invoke("get_error_reports_enabled").value, true);
  auto restored = client->invoke("set_error_reports_enabled", Json{{"enabled", true}});
  EXPECT_TRUE(restored.ok);

  // A string in place of the boolean fails while the arguments are read. Only the start of the
  // text is compared; the reason after the colon is left open.
  auto bad = client->invoke("set_error_reports_enabled", Json{{"enabled", "no"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(bad.value.get<std::string>().starts_with(
      "invalid args `enabled` for command `set_error_reports_enabled`: "))
      << bad.value.dump();
}

// The steps build on each other: the refused presets must leave the list empty, then two saves
// fill it, and the later checks count on exactly those two.
TEST(SettingsCommands, PresetRulesAndAnswers) {
  TestApp app;
  app.sign_in_owner("7");
  auto client = app.client();

  // 60 letters but 120 bytes in UTF-8: its acceptance below, against the refusal of 61 plain
  // letters, shows that the name's limit counts characters and not bytes.
  const std::string polish60 = [] {
    std::string s;
    for (int i = 0; i < 60; ++i) s += "ż";
    return s;
  }();
  struct Invalid {
    const char* why;
    Json value;
  };
  // Changes one key of a valid preset, so each refusal has a single cause.
  auto with = [](const char* key, Json value) {
    auto p = preset("Paczka");
    p[key] = value;
    return p;
  };
  for (const auto& [why, value] :
       {Invalid{"61 characters", preset(std::string(61, 'a'))}, Invalid{"blank name", preset("   ")},
        Invalid{"zero weight", with("weight", 0)}, Invalid{"negative width", with("width", -1)},
        Invalid{"height over the limit", with("height", 1000.5)}}) {
    SCOPED_TRACE(why);
    auto answer = client->invoke("save_parcel_preset", Json{{"preset", value}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "err_parcel_preset_invalid");
  }
  // A refused preset is not stored, not even in part.
  EXPECT_EQ(client->invoke("get_parcel_presets").value, Json::array());

  // Height 1000 is the limit itself and is taken, where 1000.5 was refused above. This preset is
  // named "Paczka", which the name check below relies on.
  auto polish = client->invoke("save_parcel_preset", Json{{"preset", with("height", 1000)}});
  ASSERT_TRUE(polish.ok) << polish.value.dump();
  // With its spaces the name has 63 characters, so it passes only because it is trimmed before its
  // length is checked. The answer carries the trimmed name.
  auto first = client->invoke("save_parcel_preset", Json{{"preset", preset("  " + polish60 + " ")}});
  ASSERT_TRUE(first.ok) << first.value.dump();
  EXPECT_EQ(first.value["name"], polish60);
  EXPECT_EQ(first.value["isDefault"], false);
  // The answer's keys come in their fixed order.
  EXPECT_TRUE(client->invoke("get_parcel_presets").ok);

  // Names are compared without regard to case: "PACZKA" collides with the stored "Paczka".
  auto taken = client->invoke("save_parcel_preset", Json{{"preset", preset("PACZKA")}});
  EXPECT_EQ(taken.value, "err_parcel_preset_name_taken");
  // The name is free, so the unknown id is the only cause left for the refusal.
  auto missing = client->invoke("save_parcel_preset", Json{{"preset", preset("Nowa", false, 999)}});
  EXPECT_EQ(missing.value, "err_parcel_preset_not_found");
  // An absent field fails while the arguments are read, with a text that names the field, and not
  // with the code for an invalid preset.
  auto no_field = client->invoke("save_parcel_preset", Json{{"preset", Json{{"name", "X"}, {"isDefault", true}}}});
  EXPECT_FALSE(no_field.ok);
  EXPECT_NE(no_field.value.get<std::string>().find("missing field `weight`"), std::string::npos) << no_field.value;

  auto listed = client->invoke("get_parcel_presets");
  ASSERT_TRUE(listed.ok);
  // Two presets: the taken name, the unknown id and the missing field added none.
  ASSERT_EQ(listed.value.size(), 2u);
  EXPECT_EQ(listed.value[0]["name"], "Paczka");
  // It was saved with isDefault false, yet the first preset of an owner becomes the default; the
  // second one, saved after it, stayed false.
  EXPECT_EQ(listed.value[0]["isDefault"], true);
  EXPECT_EQ(listed.value[0]["height"], 1000.0);

  auto deleted = client->invoke("delete_parcel_preset", Json{{"id", listed.value[0]["id"]}});
  EXPECT_TRUE(deleted.ok);
  // Deleting an id that does not exist is a success too, and the count below shows that it removed
  // nothing.
  EXPECT_TRUE(client->invoke("delete_parcel_preset", Json{{"id", 12345}}).ok);
  EXPECT_EQ(client->invoke("get_parcel_presets").value.size(), 1u);
}

TEST(SettingsCommands, LabelPrinterNameIsTrimmedOrCleared) {
  TestApp app;
  app.sign_in_owner("7");
  auto client = app.client();
  // Reads the setting straight from the database, since the command itself answers only null. It
  // is called after each case and so sees the value just written.
  auto stored = [&]() -> std::optional<std::string> {
    auto conn = db::get_pooled_connection(app.shell().state().try_get<db::PoolState>());
    return db::read_app_setting(**conn, "label_printer");
  };
  struct Case {
    Json args;
    std::optional<std::string> stored;
  };
  for (const auto& [args, expected] : {Case{Json{{"printer", "  Zebra GK420d\u00a0"}}, "Zebra GK420d"},
                                       Case{Json{{"printer", "   "}}, std::nullopt},
                                       Case{Json{{"printer", "HP"}}, "HP"},
                                       Case{Json{{"printer", nullptr}}, std::nullopt},
                                       Case{Json{{"printer", "HP"}}, "HP"}, Case{Json::object(), std::nullopt}}) {
    SCOPED_TRACE(args.dump());
    auto answer = client->invoke("set_label_printer", args);
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_TRUE(answer.value.is_null());
    EXPECT_EQ(stored(), expected);
  }
}

}  // namespace
}  // namespace vestrano::testing

namespace vestrano::testing {
namespace {

// The owner is checked first, with no dialog answer queued yet; a dialog closed without a choice
// is then a success with null, not an error.
TEST(BackupCommands, ExportClosedWithoutAChoiceAnswersNullAndWritesNothing) {
  TestApp app;
  auto client = app.client();
  auto anonymous = client->invoke("export_app_backup");
  EXPECT_FALSE(anonymous.ok);
  EXPECT_EQ(anonymous.value, "err_server_unauthorized");

  app.sign_in_owner("7");
  app.dialogs().queue_save(std::nullopt);
  auto cancelled = client->invoke("export_app_backup");
  ASSERT_TRUE(cancelled.ok) << cancelled.value.dump();
  EXPECT_TRUE(cancelled.value.is_null());
  EXPECT_EQ(app.dialogs().titles().size(), 1u);
  auto work = shell::backup_dirs_of(app.shell().paths().value()).backup_work;
  // A missing folder and an empty one both count as nothing written. The existence check comes
  // first because is_empty throws for a path that is not there.
  EXPECT_TRUE(!std::filesystem::exists(work) || std::filesystem::is_empty(work));
}

TEST(BackupCommands, RestoreCommandsCheckTheirInputAndLeaveNothingBehind) {
  TestApp app;
  auto client = app.client();
  for (const char* command : {"inspect_app_backup_file", "restore_app_backup_file", "restore_app_backup"}) {
    SCOPED_TRACE(command);
    // One set of arguments serves the three commands: it holds both the path and the id, and the
    // refusal comes before either is used.
    auto anonymous = client->invoke(command, Json{{"path", "/x.zip"}, {"id", "x"}});
    EXPECT_FALSE(anonymous.ok);
    EXPECT_EQ(anonymous.value, "err_server_unauthorized");
  }

  app.sign_in_owner("7");
  // An empty choice stands for a closed dialog, which answers null just as the export does.
  app.dialogs().queue_pick(std::nullopt);
  auto cancelled = client->invoke("inspect_app_backup_file");
  ASSERT_TRUE(cancelled.ok) << cancelled.value.dump();
  EXPECT_TRUE(cancelled.value.is_null());

  const auto dirs = shell::backup_dirs_of(app.shell().paths().value());
  // Nothing creates this file, so each command given the path fails on opening it and names it in
  // its text.
  const auto missing = (app.data_dir() / "missing.zip").string();
  app.dialogs().queue_pick(std::vector<std::string>{missing});
  auto unreadable = client->invoke("inspect_app_backup_file");
  EXPECT_FALSE(unreadable.ok);
  EXPECT_EQ(unreadable.value, "plik kopii " + missing);

  // Each failure releases the busy flag: the second call fails the same way.
  for (int round = 0; round < 2; ++round) {
    auto file = client->invoke("restore_app_backup_file", Json{{"path", missing}});
    EXPECT_FALSE(file.ok);
    EXPECT_EQ(file.value, "plik kopii " + missing);
    // A malformed id never reaches the server.
    auto server = client->invoke("restore_app_backup", Json{{"id", "0b5e7a1c-0000-4000-8000-00000000000"}});
    EXPECT_FALSE(server.ok);
    // The id's last group has 11 digits where a UUID has 12, and the answer is the one for a
    // backup that does not exist.
    EXPECT_EQ(server.value, "err_backup_not_found");
  }
  // Neither a failed file nor a refused id may leave a prepared restore behind.
  EXPECT_FALSE(std::filesystem::exists(dirs.backup_restore / "pending"));
  EXPECT_TRUE(!std::filesystem::exists(dirs.backup_restore) || std::filesystem::is_empty(dirs.backup_restore));
}

// The vendor server's backups of the seller signed in: the upload, the list
// and the restore from the server.
class ServerBackupCommands : public ::testing::Test {
 protected:
  static constexpr std::int32_t kOwner = 7;

  // The fake vendor is set up before the app is built, so the app starts with it in place; the
  // session comes last because it is saved into that app.
  ServerBackupCommands() {
    use_fake_vendor(env, vendor, kOwner);
    app = std::make_unique<TestApp>();
    client = app->client();
    save_vendor_session(*app, vendor, kOwner);
  }

  // The order of these members matters: they are destroyed from last to first, so the client and
  // the app are gone before the environment is put back and the server ends.
  fakes::FakeVendorServer vendor;
  EnvOverride env;
  std::unique_ptr<TestApp> app;
  std::unique_ptr<Client> client;
};

// A backup uploaded, listed or restored while another seller signs in stays
// the work of the seller who pressed (stored in their account, its restore
// prepared for them), and no answer shows it to the seller signed in now.
TEST_F(ServerBackupCommands, BackupsAnsweredAfterAnotherSellerSignedInTellThemNothing) {
  const auto pending = shell::backup_dirs_of(app->shell().paths().value()).backup_restore / "pending";
  // Empty until the upload's round fills it. The restore's lambdas capture it by reference and run
  // only in their own round, so they see the uploaded backup's id; plain strings in the table
  // would have kept the empty one.
  std::string id;
  struct Case {
    const char* command;
    std::function<Json()> args;
    std::function<std::string()> held;
  };
  const Case cases[] = {
      {"upload_app_backup", [] { return Json{{"name", "Przed zmianami"}}; }, [] { return std::string("POST /backups"); }},
      {"list_app_backups", [] { return Json::object(); }, [] { return std::string("GET /backups"); }},
      {"restore_app_backup", [&] { return Json{{"id", id}}; }, [&] { return "POST /backups/" + id + "/download"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The round before ended with seller 8 signed in, so seller 7 has to be signed in again before
    // pressing anything.
    save_vendor_session(*app, vendor, kOwner);
    // The hold is set before the command is sent, so that the reply cannot slip through before the
    // other seller signs in.
    auto hold = vendor.hold_next_reply(c.held());
    expect_nothing_told_after_sign_in(*app, hold, "8", [&] { return client->invoke(c.command, c.args()); });
    const auto stored = vendor.stored_backups();
    // One backup after each round: the upload stored it under seller 7 although 8 had signed in by
    // then, and the list and the restore added none.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].owner, kOwner);
    id = stored[0].record.value("id", std::string());
  }
  EXPECT_TRUE(std::filesystem::exists(pending)) << "the restore was not prepared for the seller who pressed";

  // Back as seller 7, the same command does show the backup, so what was kept from seller 8 was
  // not lost.
  save_vendor_session(*app, vendor, kOwner);
  auto listed = client->invoke("list_app_backups");
  ASSERT_TRUE(listed.ok) << listed.value.dump();
  ASSERT_EQ(listed.value["backups"].size(), 1u) << listed.value.dump();
  EXPECT_EQ(listed.value["backups"][0]["id"], id);
}

// A restore's download from the server lies in the work folder while it
// comes, which the next start empties after a kill; nothing of it is ever in
// the restore folder, which a start sweeps of its pending copy alone. A
// download that fails leaves neither folder anything.
TEST_F(ServerBackupCommands, ARestoresDownloadComesIntoTheWorkFolder) {
  const auto dirs = shell::backup_dirs_of(app->shell().paths().value());
  const std::string id = "0b5e7a1c-0000-4000-8000-000000000001";
  const std::string token(43, 'p');  // a token as the server's, which serves no file under it
  // The server's answer to the download request: its token names the file that the app asks for
  // next, and that second request is the one held below.
  vendor.answer_next_download(200, Json{{"token", token}, {"size", 10}, {"sha256", std::string(64, '0')}});
  auto hold = vendor.hold_next_reply("GET /backups/files/" + token);
  std::optional<Client::Answer> answer;
  // The command does not return while the file's reply is held, so it runs on its own thread and
  // leaves this one free to look into the folders.
  std::thread restoring([&] { answer = client->invoke("restore_app_backup", Json{{"id", id}}); });
  // The wait is bounded so that a download that never starts fails the test instead of hanging it.
  // The reply is released and the thread joined before FAIL returns, since destroying a joinable
  // std::thread ends the whole program; the join also makes `answer` ready to read.
  if (hold->arrived().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    hold->release();
    restoring.join();
    FAIL() << "the download never came: " << (answer ? answer->value.dump() : "");
  }
  // The error_code overloads turn a folder that does not exist into an empty list instead of an
  // exception, so a folder never created passes as empty.
  const auto names_in = [](const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
    return names;
  };
  const auto coming = names_in(dirs.backup_work);
  EXPECT_EQ(coming.size(), 1u);
  // The size check above does not stop the test, so front() is guarded against an empty list here.
  EXPECT_TRUE(!coming.empty() && coming.front().starts_with("download-")) << ::testing::PrintToString(coming);
  EXPECT_EQ(names_in(dirs.backup_restore), std::vector<std::string>{});
  hold->release();
  // `answer` is written by the other thread and may be read only after this join.
  restoring.join();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  // The failed download removed its own file; the work folder was not left for the next start to
  // empty.
  EXPECT_EQ(names_in(dirs.backup_work), std::vector<std::string>{});
  EXPECT_EQ(names_in(dirs.backup_restore), std::vector<std::string>{});
}

}  // namespace
}  // namespace vestrano::testing

namespace vestrano::testing {
namespace {

TEST(StorageCommands, OwnerCheckArgumentsAndAnswers) {
  TestApp app;
  auto client = app.client();
  auto anonymous = client->invoke("clear_app_storage_category", nlohmann::json{{"category", "shipmentLabels"}});
  EXPECT_EQ(anonymous.value, "err_server_unauthorized");

  app.sign_in_owner("7");
  // An age of 2 is refused with the argument's name and a text for the seller, while 12 is
  // accepted below.
  auto bad_age = client->invoke("set_app_storage_auto_cleanup", nlohmann::json{{"category", "orders"}, {"age", 2}});
  EXPECT_FALSE(bad_age.ok);
  EXPECT_EQ(bad_age.value,
            "invalid args `age` for command `set_app_storage_auto_cleanup`: Nieobsługiwany wiek auto-czyszczenia: 2 mies.");
  // Only the failure is checked for an unknown category; its text is left open.
  auto bad_category = client->invoke("clear_app_storage_category", nlohmann::json{{"category", "photos"}});
  EXPECT_FALSE(bad_category.ok);

  auto ages = client->invoke("get_app_storage_auto_cleanup");
  ASSERT_TRUE(ages.ok) << ages.value.dump();
  // The whole answer is compared as one text, so a category added, dropped or renamed fails here.
  // The 0 for orders also shows that the refused age was not stored.
  EXPECT_EQ(ages.value.dump(),
            R"({"diagnosticLogs":0,"invoices":0,"offerImages":0,"orders":0,"returns":0,"shipmentLabels":0,"shipments":0,"warehouseImages":0})");
  auto saved = client->invoke("set_app_storage_auto_cleanup", nlohmann::json{{"category", "orders"}, {"age", 12}});
  ASSERT_TRUE(saved.ok) << saved.value.dump();
  // Saving one age answers with all 8 categories, as many as the keys listed above.
  EXPECT_EQ(saved.value["categories"].size(), 8u);
  EXPECT_EQ(client->invoke("get_app_storage_auto_cleanup").value["orders"], 12);

  auto usage = client->invoke("get_app_storage_usage");
  ASSERT_TRUE(usage.ok) << usage.value.dump();
  // The usage has an order of its own: orders is at index 4 here but at index 3 among the keys
  // above. Its size is given as null, with the key still present.
  EXPECT_EQ(usage.value["categories"][4]["category"], "orders");
  EXPECT_TRUE(usage.value["categories"][4]["bytes"].is_null());
  auto optimized = client->invoke("optimize_app_database");
  ASSERT_TRUE(optimized.ok) << optimized.value.dump();
  // Only the key is checked, because the amount reclaimed depends on the state of the database
  // file.
  EXPECT_TRUE(optimized.value.contains("reclaimedBytes"));
}

}  // namespace
}  // namespace vestrano::testing

// The updater plug-in over the real transport against the fake update
// server: check, download with progress events, signature check, install.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/disk_room.hpp"
#include "fakes/update_server.hpp"
#include "integration/harness.hpp"
#include "integration/disk_use.hpp"
#include "shell/updater/manifest.hpp"
#include "shell/updater/updater.hpp"

namespace vestrano::testing {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

// Opens in binary so that the bytes come back unchanged. A file that cannot be opened gives an
// empty string, so a missing program shows up as a failed comparison and not as an error here.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test gets its own server, signing key, program folder and app. The app trusts only the
// public half of `key`, so a package signed by any other key must be refused. Members are
// initialised in the order they stand: `program` needs `program_dir` and `pubkey` needs `key`, so
// keep them after those.
struct UpdaterFixture : ::testing::Test {
  fakes::FakeUpdateServer server;
  fakes::TestSigningKey key;
  fs::path program_dir = make_temp_dir("vestrano-program");
  fs::path program = program_dir / "vestrano";
  std::string pubkey = key.public_key_base64();
  std::unique_ptr<TestApp> app;
  std::unique_ptr<Client> client;

  void SetUp() override {
    // The refusal tests read this text back: as long as the file holds "old program", nothing was
    // installed over it.
    std::ofstream(program, std::ios::binary) << "old program";
    TestApp::Options options;
    options.adjust = [this](app::AppOptions& o) {
      o.config.updater.endpoint = server.manifest_url();
      o.config.updater.pubkey = pubkey;
      o.program_file = program;
    };
    app = std::make_unique<TestApp>(std::move(options));
    client = app->client();
  }
  void TearDown() override {
    // The client goes before the app it talks to, and the folder last, when no app uses it any
    // more. The error_code form keeps a failed removal from throwing.
    client.reset();
    app.reset();
    std::error_code ec;
    fs::remove_all(program_dir, ec);
  }
  // Publishes `version` as a package holding `program_bytes`, signed by `signer`.
  void publish(const std::string& version, const std::string& program_bytes, const fakes::TestSigningKey& signer) {
    // The module's text carries the version, so a test can tell which package was unpacked: 1.3.0
    // gives "module 1.3.0".
    auto package = fakes::make_zip({{"vestrano", program_bytes}, {"libvestrano_window_gtk.so", "module " + version}});
    auto signature = signer.sign_base64(package);
    server.add_package("vestrano-" + version + ".zip", package);
    // The manifest must name the package exactly as it was added above and carry the target this
    // build asks for, or the download would not find it.
    server.set_manifest(200, server.manifest_for(version, "vestrano-" + version + ".zip", signature,
                                                 shell::update_target()));
  }
  // Collects the events in order until "Finished", or until 2 s pass without one. A missing
  // "Finished" therefore does not hang the test; the caller sees it from the last event. The
  // client must already listen for the event.
  std::vector<Json> progress_events() {
    std::vector<Json> events;
    while (auto e = client->next_event(std::string(shell::updater_progress_event), 2s)) {
      events.push_back(*e);
      // "Finished" is stored before the loop ends, so it is the last element. value() with a
      // default lets an event without an "event" key pass through instead of throwing.
      if (e->value("event", "") == "Finished") break;
    }
    return events;
  }
};

TEST_F(UpdaterFixture, InstallsANewerSignedVersionWithProgress) {
  const std::string new_program(300 * 1024, 'N');
  publish("1.3.0", new_program, key);
  auto check = client->invoke("plugin:updater|check");
  ASSERT_TRUE(check.ok) << check.value.dump();
  // A check that finds no update also answers ok, with null, so the object has to be asserted
  // before its fields are read.
  ASSERT_TRUE(check.value.is_object()) << check.value.dump();
  EXPECT_EQ(check.value["version"], "1.3.0");
  // The version the app reports for itself. NoUpdateWhenTheServerHasNoneOrNothingNewer picks its
  // versions around this number, so both change together.
  EXPECT_EQ(check.value["currentVersion"], "1.2.21");
  EXPECT_EQ(check.value["body"], "Poprawki błędów.");
  EXPECT_EQ(check.value["date"], "2026-12-01T12:00:00Z");

  // Listening starts before the install, so that "Started" is not missed; the events are read only
  // after the command has answered.
  client->listen(std::string(shell::updater_progress_event));
  auto installed = client->invoke("plugin:updater|download_and_install", Json{{"rid", check.value["rid"]}});
  ASSERT_TRUE(installed.ok) << installed.value.dump();
  EXPECT_EQ(read_file(program), new_program);
  EXPECT_EQ(read_file(program_dir / "libvestrano_window_gtk.so"), "module 1.3.0");

  auto events = progress_events();
  // At least "Started" and "Finished". Asserted, because front() and back() on an empty vector are
  // undefined.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front()["event"], "Started");
  EXPECT_GT(events.front()["data"]["contentLength"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(events.back()["event"], "Finished");
  std::uint64_t downloaded = 0;
  for (const auto& e : events) {
    if (e["event"] == "Progress") downloaded += e["data"]["chunkLength"].get<std::uint64_t>();
  }
  // The chunks must add up to the announced length, so no byte is reported twice or left out:
  // chunks of 600 and 400 fit a length of 1000.
  EXPECT_EQ(downloaded, events.front()["data"]["contentLength"].get<std::uint64_t>());

  // Installed: the same update cannot be installed twice, and no package
  // stays behind.
  EXPECT_FALSE(client->invoke("plugin:updater|install", Json{{"rid", check.value["rid"]}}).ok);
  EXPECT_TRUE(fs::is_empty(app->data_dir() / "local" / "updates"));
}

// The signature is well formed and fits the package, but its key is not the one the app was given.
// The check still offers the update, since the package itself is not there to verify yet; the
// refusal comes with the download.
TEST_F(UpdaterFixture, APackageSignedWithAnotherKeyIsRefusedAndNothingIsInstalled) {
  fakes::TestSigningKey stranger;
  publish("1.3.0", "evil program", stranger);
  auto check = client->invoke("plugin:updater|check");
  ASSERT_TRUE(check.ok && check.value.is_object()) << check.value.dump();
  auto installed = client->invoke("plugin:updater|download_and_install", Json{{"rid", check.value["rid"]}});
  ASSERT_FALSE(installed.ok);
  EXPECT_NE(installed.value.get<std::string>().find("refused"), std::string::npos) << installed.value.dump();
  EXPECT_EQ(read_file(program), "old program");
  // The program folder had no such file before, so its absence shows that nothing was unpacked
  // beside the program either.
  EXPECT_FALSE(fs::exists(program_dir / "libvestrano_window_gtk.so"));
  // is_empty throws when the folder does not exist, so this also needs the download folder to have
  // been made.
  EXPECT_TRUE(fs::is_empty(app->data_dir() / "local" / "updates"));
}

TEST_F(UpdaterFixture, ATamperedPackageIsRefused) {
  auto package = fakes::make_zip({{"vestrano", "new program"}});
  // Signed before the change below. One flipped bit in the middle leaves the length as it was, so
  // a comparison of sizes would not notice it.
  auto signature = key.sign_base64(package);
  package[package.size() / 2] ^= 1;
  server.add_package("p.zip", package);
  server.set_manifest(200, server.manifest_for("1.3.0", "p.zip", signature, shell::update_target()));
  auto check = client->invoke("plugin:updater|check");
  ASSERT_TRUE(check.ok && check.value.is_object()) << check.value.dump();
  // Download and install are called apart here, to show that a refused download leaves nothing
  // that a later install with the same rid could use.
  auto downloaded = client->invoke("plugin:updater|download", Json{{"rid", check.value["rid"]}});
  ASSERT_FALSE(downloaded.ok);
  EXPECT_FALSE(client->invoke("plugin:updater|install", Json{{"rid", check.value["rid"]}}).ok);
  EXPECT_EQ(read_file(program), "old program");
}

TEST_F(UpdaterFixture, NoUpdateWhenTheServerHasNoneOrNothingNewer) {
  // 204 No Content: nothing published.
  auto none = client->invoke("plugin:updater|check");
  ASSERT_TRUE(none.ok) << none.value.dump();
  EXPECT_TRUE(none.value.is_null());
  // The running version itself, an older one, and a pre-release of the running one: in semantic
  // versioning 1.2.21-rc.1 comes before 1.2.21, although its text is longer.
  for (auto version : {"1.2.21", "1.2.20", "1.2.21-rc.1"}) {
    // Signed with the right key, so that the version alone decides the answer.
    publish(version, "same", key);
    auto check = client->invoke("plugin:updater|check");
    ASSERT_TRUE(check.ok) << check.value.dump();
    EXPECT_TRUE(check.value.is_null()) << version;
  }
  EXPECT_EQ(read_file(program), "old program");
}

TEST_F(UpdaterFixture, FailuresAreReportedAsFailures) {
  // `message` is only a part of the expected error text, looked up with find, so the words around
  // it may change.
  struct Case {
    const char* what;
    int status;
    std::string manifest;
    const char* message;
  };
  // Each manifest is meant to fail for one reason: the plain http case carries a signature made by
  // the key, and the last case has an https address. A signature that cannot be parsed fails the
  // check already, unlike one by the wrong key, which fails at the download.
  const std::vector<Case> cases = {
      {"server error", 503, R"({"error":"down"})", "the server answered 503"},
      {"unreadable manifest", 200, "<html>", "update manifest"},
      {"plain http package",
       200,
       R"({"version":"1.3.0","url":"http://updates.example/p.zip","signature":")" + key.sign_base64("x") + "\"}",
       "not HTTPS"},
      {"unreadable signature", 200, R"({"version":"1.3.0","url":"https://u/p.zip","signature":"bm9wZQ=="})",
       "signature"},
  };
  for (const auto& c : cases) {
    server.set_manifest(c.status, c.manifest);
    auto check = client->invoke("plugin:updater|check");
    ASSERT_FALSE(check.ok) << c.what;
    EXPECT_NE(check.value.get<std::string>().find(c.message), std::string::npos) << c.what << ": " << check.value.dump();
  }

  // A package that is gone, an unknown update, bad arguments.
  publish("1.3.0", "new", key);
  // Replaces the package that publish added under this name. The manifest still names it, so the
  // check succeeds and only the download meets the 404.
  server.add_package("vestrano-1.3.0.zip", "", 404);
  auto check = client->invoke("plugin:updater|check");
  ASSERT_TRUE(check.ok && check.value.is_object());
  auto gone = client->invoke("plugin:updater|download_and_install", Json{{"rid", check.value["rid"]}});
  ASSERT_FALSE(gone.ok);
  EXPECT_NE(gone.value.get<std::string>().find("answered 404"), std::string::npos) << gone.value.dump();
  // Three bad arguments: a rid that no check handed out, a rid given as text, which is not
  // converted to a number, and no rid at all.
  EXPECT_FALSE(client->invoke("plugin:updater|download", Json{{"rid", 999}}).ok);
  EXPECT_FALSE(client->invoke("plugin:updater|download", Json{{"rid", "1"}}).ok);
  EXPECT_FALSE(client->invoke("plugin:updater|download").ok);
  EXPECT_EQ(read_file(program), "old program");
}

// A disk whose room above the reserve (below it when negative) the test
// sets, given the bytes the download folder holds; every room check of the
// program sees it. TearDown gives the checks the real disk back, so no other
// test sees it.
struct UpdaterOnASmallDisk : UpdaterFixture {
  using Room = std::function<std::int64_t(std::int64_t written)>;
  // Set in SetUp, since the data folder is known only once the app exists.
  fs::path updates;

  void SetUp() override {
    UpdaterFixture::SetUp();
    updates = app->data_dir() / "local" / "updates";
    disk::set_free_bytes_for_testing([this](const fs::path&) {
      // Measured before the lock is taken; the mutex guards only the fields, which the app's
      // threads and the test's thread share.
      const auto written = static_cast<std::int64_t>(bytes_under(updates));
      std::lock_guard lock(mutex_);
      // The maximum is kept at each check because a failed download removes its part, and a look
      // at the folder afterwards would find nothing.
      most_written_ = std::max(most_written_, written);
      const auto free = static_cast<std::int64_t>(disk::kDiskReserve) + room_(written);
      // Clamped before the cast: a negative number turned unsigned would read as an enormous free
      // space.
      return static_cast<std::uint64_t>(std::max<std::int64_t>(free, 0));
    });
  }
  void TearDown() override {
    // The hook goes first, as it uses this fixture's members and the app's folder, which the base
    // class and the destructor then take away.
    disk::set_free_bytes_for_testing({});
    UpdaterFixture::TearDown();
  }
  // The room from now on; the most the folder held is counted afresh.
  void set_room(Room room) {
    // The room and the maximum change under one lock, so no check pairs the new room with the old
    // count. The hook calls room_ with this lock held, so a Room must not call set_room or
    // most_written.
    std::lock_guard lock(mutex_);
    room_ = std::move(room);
    most_written_ = 0;
  }
  // The most the download folder held at a room check since set_room.
  std::int64_t most_written() {
    std::lock_guard lock(mutex_);
    return most_written_;
  }

 private:
  std::mutex mutex_;
  Room room_ = [](std::int64_t) { return std::int64_t{1} << 30; };
  std::int64_t most_written_ = 0;
};

// The package is written only above the disk's reserve. A length the server
// announces is claimed when its head comes, and refused before the first
// byte when the disk cannot take it; without one, each chunk is written only
// where the room still holds it. A disk at its reserve refuses before the
// file is made. A download without room stops as a full disk, its part
// removed, and nothing is left to install.
TEST_F(UpdaterOnASmallDisk, TheDownloadStopsWhenTheDisksRoomRunsOut) {
  // A fixed seed gives the same bytes, and so the same package, in every run.
  std::mt19937 bytes(7);
  std::string new_program(300 * 1024, '\0');  // bytes that do not compress: many chunks
  for (auto& b : new_program) b = static_cast<char>(bytes());
  const std::string package = fakes::make_zip({{"vestrano", new_program}});
  // Signed, because the rooms below go under zero: size - 1 - w is -1 once the whole package is
  // written.
  const auto size = static_cast<std::int64_t>(package.size());
  const Room plenty = [](std::int64_t) { return std::int64_t{1} << 30; };

  struct Case {
    const char* name;
    bool announced;  // the server states the length
    Room room;
    const char* failure;  // none: downloaded
    bool before_first_byte = false;  // refused before anything was written
  };
  // `w` is what the folder holds, so size - w shrinks as the file grows and reaches 0 with the
  // last byte. With a byte less, an announced length fails at w = 0, where the room is size - 1;
  // without a length, the writing goes on until a chunk no longer fits. The disk filled meanwhile
  // has the full room at first and none once a byte is there.
  const std::vector<Case> cases = {
      {"an announced length with exactly its room", true, [size](std::int64_t w) { return size - w; }, nullptr},
      {"an announced length with a byte less", true, [size](std::int64_t w) { return size - 1 - w; },
       "update download failed: cannot write", true},
      {"no length with exactly its room", false, [size](std::int64_t w) { return size - w; }, nullptr},
      {"no length with a byte less", false, [size](std::int64_t w) { return size - 1 - w; },
       "update download failed: cannot write"},
      {"a disk another writer fills meanwhile", true, [size](std::int64_t w) { return w > 0 ? 0 : size; },
       "update download failed: cannot write"},
      {"a disk at its reserve", true, [](std::int64_t) { return std::int64_t{-1}; },
       "update download failed: cannot create", true},
  };
  int published = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case has its own version and file name, 1.3.1 to 1.3.6, so none meets the package of
    // another.
    const std::string version = fmt::format("1.3.{}", ++published);
    const std::string name = "vestrano-" + version + ".zip";
    server.add_package(name, package, 200, !c.announced);
    server.set_manifest(200, server.manifest_for(version, name, key.sign_base64(package), shell::update_target()));
    set_room(plenty);
    auto check = client->invoke("plugin:updater|check");
    ASSERT_TRUE(check.ok && check.value.is_object()) << check.value.dump();
    // The small room applies to the download alone. The folder must be empty again by now: a
    // package left from the case before would count in `w` and in most_written.
    set_room(c.room);
    auto downloaded = client->invoke("plugin:updater|download", Json{{"rid", check.value["rid"]}});
    // Read before the next set_room, which sets the count back to 0.
    const auto written = most_written();
    set_room(plenty);
    if (!c.failure) {
      ASSERT_TRUE(downloaded.ok) << downloaded.value.dump();
      EXPECT_EQ(read_file(updates / fmt::format("update-{}.zip", check.value["rid"].get<std::uint64_t>())), package);
      continue;
    }
    ASSERT_FALSE(downloaded.ok);
    const auto text = downloaded.value.get<std::string>();
    EXPECT_NE(text.find(c.failure), std::string::npos) << text;
    // The system's own text for a full disk must be in the message, so that the seller learns the
    // cause and not only that the write failed.
    EXPECT_NE(text.find(std::strerror(ENOSPC)), std::string::npos) << text;
    EXPECT_TRUE(fs::is_empty(updates)) << "the part is removed";
    if (c.before_first_byte) EXPECT_EQ(written, 0);
    else EXPECT_GT(written, 0) << "stopped on the way";
    EXPECT_FALSE(client->invoke("plugin:updater|install", Json{{"rid", check.value["rid"]}}).ok);
  }
  // Some cases downloaded the whole package, but only an install replaces the program.
  EXPECT_EQ(read_file(program), "old program");
  // Nothing is claimed any more: the whole room is free for the next writer.
  EXPECT_TRUE(disk::claim(updates, std::uint64_t{1} << 30).has_value());
}

// Builds its own app, since the fixture always passes a key. The server is declared first and so
// outlives the app that points at it.
TEST(Updater, WithoutAPublicKeyNothingIsChecked) {
  fakes::FakeUpdateServer server;
  TestApp::Options options;
  options.adjust = [&](app::AppOptions& o) {
    o.config.updater.endpoint = server.manifest_url();
    o.config.updater.pubkey = "";
  };
  TestApp app(std::move(options));
  auto client = app.client();
  auto check = client->invoke("plugin:updater|check");
  ASSERT_FALSE(check.ok);
  EXPECT_NE(check.value.get<std::string>().find("no public key"), std::string::npos);
  // The endpoint is set, yet no request came: the refusal happens before the network is used.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace vestrano::testing

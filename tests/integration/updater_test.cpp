// The updater plug-in over the real transport against the fake update
// server: check, download with progress events, signature check, install.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fakes/update_server.hpp"
#include "integration/harness.hpp"
#include "shell/updater/manifest.hpp"
#include "shell/updater/updater.hpp"

namespace vestrano::testing {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct UpdaterFixture : ::testing::Test {
  fakes::FakeUpdateServer server;
  fakes::TestSigningKey key;
  fs::path program_dir = make_temp_dir("vestrano-program");
  fs::path program = program_dir / "vestrano";
  std::string pubkey = key.public_key_base64();
  std::unique_ptr<TestApp> app;
  std::unique_ptr<Client> client;

  void SetUp() override {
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
    client.reset();
    app.reset();
    std::error_code ec;
    fs::remove_all(program_dir, ec);
  }
  // Publishes `version` as a package holding `program_bytes`, signed by `signer`.
  void publish(const std::string& version, const std::string& program_bytes, const fakes::TestSigningKey& signer) {
    auto package = fakes::make_zip({{"vestrano", program_bytes}, {"libvestrano_window_gtk.so", "module " + version}});
    auto signature = signer.sign_base64(package);
    server.add_package("vestrano-" + version + ".zip", package);
    server.set_manifest(200, server.manifest_for(version, "vestrano-" + version + ".zip", signature,
                                                 shell::update_target()));
  }
  std::vector<Json> progress_events() {
    std::vector<Json> events;
    while (auto e = client->next_event(std::string(shell::updater_progress_event), 2s)) {
      events.push_back(*e);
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
  ASSERT_TRUE(check.value.is_object()) << check.value.dump();
  EXPECT_EQ(check.value["version"], "1.3.0");
  EXPECT_EQ(check.value["currentVersion"], "1.2.21");
  EXPECT_EQ(check.value["body"], "Poprawki błędów.");
  EXPECT_EQ(check.value["date"], "2026-12-01T12:00:00Z");

  client->listen(std::string(shell::updater_progress_event));
  auto installed = client->invoke("plugin:updater|download_and_install", Json{{"rid", check.value["rid"]}});
  ASSERT_TRUE(installed.ok) << installed.value.dump();
  EXPECT_EQ(read_file(program), new_program);
  EXPECT_EQ(read_file(program_dir / "libvestrano_window_gtk.so"), "module 1.3.0");

  auto events = progress_events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front()["event"], "Started");
  EXPECT_GT(events.front()["data"]["contentLength"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(events.back()["event"], "Finished");
  std::uint64_t downloaded = 0;
  for (const auto& e : events) {
    if (e["event"] == "Progress") downloaded += e["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(downloaded, events.front()["data"]["contentLength"].get<std::uint64_t>());

  // Installed: the same update cannot be installed twice, and no package
  // stays behind.
  EXPECT_FALSE(client->invoke("plugin:updater|install", Json{{"rid", check.value["rid"]}}).ok);
  EXPECT_TRUE(fs::is_empty(app->data_dir() / "local" / "updates"));
}

TEST_F(UpdaterFixture, APackageSignedWithAnotherKeyIsRefusedAndNothingIsInstalled) {
  fakes::TestSigningKey stranger;
  publish("1.3.0", "evil program", stranger);
  auto check = client->invoke("plugin:updater|check");
  ASSERT_TRUE(check.ok && check.value.is_object()) << check.value.dump();
  auto installed = client->invoke("plugin:updater|download_and_install", Json{{"rid", check.value["rid"]}});
  ASSERT_FALSE(installed.ok);
  EXPECT_NE(installed.value.get<std::string>().find("refused"), std::string::npos) << installed.value.dump();
  EXPECT_EQ(read_file(program), "old program");
  EXPECT_FALSE(fs::exists(program_dir / "libvestrano_window_gtk.so"));
  EXPECT_TRUE(fs::is_empty(app->data_dir() / "local" / "updates"));
}

TEST_F(UpdaterFixture, ATamperedPackageIsRefused) {
  auto package = fakes::make_zip({{"vestrano", "new program"}});
  auto signature = key.sign_base64(package);
  package[package.size() / 2] ^= 1;
  server.add_package("p.zip", package);
  server.set_manifest(200, server.manifest_for("1.3.0", "p.zip", signature, shell::update_target()));
  auto check = client->invoke("plugin:updater|check");
  ASSERT_TRUE(check.ok && check.value.is_object()) << check.value.dump();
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
  for (auto version : {"1.2.21", "1.2.20", "1.2.21-rc.1"}) {
    publish(version, "same", key);
    auto check = client->invoke("plugin:updater|check");
    ASSERT_TRUE(check.ok) << check.value.dump();
    EXPECT_TRUE(check.value.is_null()) << version;
  }
  EXPECT_EQ(read_file(program), "old program");
}

TEST_F(UpdaterFixture, FailuresAreReportedAsFailures) {
  struct Case {
    const char* what;
    int status;
    std::string manifest;
    const char* message;
  };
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
  server.add_package("vestrano-1.3.0.zip", "", 404);
  auto check = client->invoke("plugin:updater|check");
  ASSERT_TRUE(check.ok && check.value.is_object());
  auto gone = client->invoke("plugin:updater|download_and_install", Json{{"rid", check.value["rid"]}});
  ASSERT_FALSE(gone.ok);
  EXPECT_NE(gone.value.get<std::string>().find("answered 404"), std::string::npos) << gone.value.dump();
  EXPECT_FALSE(client->invoke("plugin:updater|download", Json{{"rid", 999}}).ok);
  EXPECT_FALSE(client->invoke("plugin:updater|download", Json{{"rid", "1"}}).ok);
  EXPECT_FALSE(client->invoke("plugin:updater|download").ok);
  EXPECT_EQ(read_file(program), "old program");
}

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
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace vestrano::testing

// The vendor commands over the program's own transport, against the fake
// vendor server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "env_override.hpp"
#include "fakes/test_keys.hpp"
#include "fakes/vendor_server.hpp"
#include "integration/harness.hpp"

namespace vestrano::testing {
namespace {
using Json = nlohmann::json;

// The server member is built before the constructor body runs, so its origin is known when the
// environment is filled. A test creates its TestApp only afterwards, so the app starts with these
// values in place. The key file is removed in the destructor body, while the members are still
// alive.
class VendorCommands : public ::testing::Test {
 protected:
  VendorCommands() {
    key_file = std::filesystem::temp_directory_path() / ("vestrano-vendor-key-" + std::to_string(::getpid()) + ".pem");
    // The unnamed stream closes at the end of this statement, so the whole key is on disk before
    // its path is put into the environment.
    std::ofstream(key_file) << fakes::fake_vendor_keys().response.public_pem;
    env.set("VESTRANO_VENDOR_API_URL", server.origin());
    env.set("VESTRANO_VENDOR_WEB_URL", server.origin());
    env.set("VESTRANO_VENDOR_RESPONSE_KEY", key_file.string());
  }
  ~VendorCommands() override { std::filesystem::remove(key_file); }

  fakes::FakeVendorServer server;
  std::filesystem::path key_file;
  EnvOverride env;
};

TEST_F(VendorCommands, AnswerThroughTheTransport) {
  server.update_policy = {{"latestVersion", "9.0.0"}};
  TestApp app;
  auto client = app.client();
  auto update = client->invoke("check_update");
  ASSERT_TRUE(update.ok) << update.value.dump();
  EXPECT_EQ(update.value["updateAvailable"], true);
  auto announcements = client->invoke("get_announcements");
  ASSERT_TRUE(announcements.ok) << announcements.value.dump();
  EXPECT_TRUE(announcements.value.is_array());
  // Nobody is signed in: the account commands refuse without a request.
  auto profile = client->invoke("get_profile");
  EXPECT_FALSE(profile.ok);
  EXPECT_EQ(profile.value, Json("err_server_no_session"));
  auto bad = client->invoke("browser_login", Json{{"screen", "elsewhere"}, {"language", "pl"}});
  EXPECT_FALSE(bad.ok);
  // Only the front end's languages reach the sign-in address.
  for (const Json& language : {Json("de"), Json("pl&x=1"), Json(std::string(4096, 'a')), Json("PL"), Json("")}) {
    // Each value fails differently: "de" is a language not offered, "pl&x=1" would add a query
    // parameter, the third is 4096 characters long, "PL" differs only in case and the last is
    // empty.
    auto refused = client->invoke("browser_login", Json{{"screen", "login"}, {"language", language}});
    EXPECT_FALSE(refused.ok);
    // With a start position of 0, rfind can match only at the very beginning, so this tests the
    // prefix.
    EXPECT_EQ(refused.value.get<std::string>().rfind("invalid args `language` for command `browser_login`: ", 0), 0u)
        << refused.value.dump().substr(0, 200);
  }
  EXPECT_EQ(server.count("GET /auth/me"), 0);
}

}  // namespace
}  // namespace vestrano::testing

// The sign-in stored in the program's SQLite database, with the secret store.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "fakes/fake_browser.hpp"
#include "server/auth/browser_login.hpp"
#include "server/services.hpp"
#include "server/sqlite_store.hpp"
#include "server/vendor_fixture.hpp"
#include "diagnostics/db_wiring.hpp"
#include "telemetry/secret_store.hpp"

namespace vestrano::testing {
namespace {
namespace fs = std::filesystem;

class SqliteSession : public VendorFixture {
 protected:
  SqliteSession() {
    dir = fs::temp_directory_path() / ("vestrano-vendor-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    EXPECT_TRUE(secrets::init_secret_store(dir));
    diagnostics::install_diagnostics_db_hooks();
    auto opened = db::open_database_pool((dir / "vestrano.sqlite3").string());
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().full_text());
    pool = *opened;
    ctx->store = server::make_sqlite_vendor_store(rt, pool);
  }
  ~SqliteSession() override { fs::remove_all(dir); }

  std::optional<std::string> setting(std::string_view key) {
    auto conn = db::get_pooled_connection(pool);
    return db::read_app_setting(**conn, key);
  }

  std::string kept_cleanups(const db::Db& db) {
    auto conn = db::get_pooled_connection(db);
    auto text = db::query_one_row(**conn,
                                  "SELECT coalesce(group_concat(owner_id || ':' || integration_id || ':' || mark_rows "
                                  "|| remove_offers, ','), '') FROM integration_disconnect_cleanups",
                                  {}, [](const db::Row& r) { return r.column_text(0); });
    return text ? *text : text.error().full_text();
  }

  fs::path dir;
  db::Db pool;
};

TEST_F(SqliteSession, BrowserSignInStoresAnEncryptedSession) {
  std::thread browser;
  server::BrowserLoginDeps deps;
  deps.machine_id = [] { return Result<std::string>("machine-1"); };
  deps.open_url = [&](const std::string& url) -> Status {
    browser = std::thread([url] { fakes::browse(url); });
    return {};
  };
  auto user = run(server::browser_login(*ctx, deps, server::Screen::Login, "pl"));
  browser.join();
  ASSERT_TRUE(user) << user.error().full_text();
  EXPECT_EQ(user->owner_id, 7);
  auto access = setting("srv_access_token");
  ASSERT_TRUE(access);
  EXPECT_TRUE(access->starts_with("dpapi:v1:"));
  EXPECT_EQ(setting("srv_owner_id"), "7");
  auto clear = run(ctx->store->load_session_access_token());
  ASSERT_TRUE(clear && *clear);
  EXPECT_EQ(access->find(**clear), std::string::npos);

  // The session serves authorised requests, and signing out empties it.
  auto profile = run(server::get_profile(*ctx));
  EXPECT_TRUE(profile) << profile.error().full_text();
  ASSERT_TRUE(run(server::server_logout(*ctx)));
  EXPECT_FALSE(setting("srv_owner_id"));
  EXPECT_FALSE(setting("srv_refresh_token"));
}

TEST_F(SqliteSession, ADisconnectCleanUpLeftForLaterOutlivesARestart) {
  auto [access, refresh] = server.issue_session(7);
  ASSERT_TRUE(run(ctx->store->save_stored_session(std::nullopt, access, refresh, false)));
  const auto id = server.add_integration(7, "allegro", "sklep");
  ASSERT_TRUE(run(server::fetch_server_integrations(*ctx)));
  ctx->offer_removal = [](std::int32_t, std::int64_t) -> asio::awaitable<Status> {
    co_return fail(err::code_error(err::local_database));
  };
  auto done = run(server::disconnect_integration(*ctx, id, true, ctx->offer_removal));
  ASSERT_TRUE(done) << done.error().full_text();
  EXPECT_TRUE(done->cleanup_pending);
  EXPECT_EQ(kept_cleanups(pool), fmt::format("7:{}:01", id));  // the rows were marked, the offers are left

  // A restart: a new pool, store and context on the same database file.
  auto reopened = db::open_database_pool((dir / "vestrano.sqlite3").string());
  ASSERT_TRUE(reopened) << reopened.error().full_text();
  server::VendorContext restarted;
  restarted.settings = server.settings();
  restarted.client = ctx->client;
  restarted.store = server::make_sqlite_vendor_store(rt, *reopened);
  std::vector<std::pair<std::int32_t, std::int64_t>> removed;
  restarted.offer_removal = [&removed](std::int32_t owner, std::int64_t integration) -> asio::awaitable<Status> {
    removed.emplace_back(owner, integration);
    co_return Status{};
  };
  ASSERT_TRUE(run(server::fetch_server_integrations(restarted)));
  EXPECT_EQ(removed, (std::vector<std::pair<std::int32_t, std::int64_t>>{{7, id}}));
  EXPECT_EQ(kept_cleanups(*reopened), "");
  // Nothing is left for the next refresh.
  ASSERT_TRUE(run(server::fetch_server_integrations(restarted)));
  EXPECT_EQ(removed.size(), 1u);
}

}  // namespace
}  // namespace vestrano::testing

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
#include "server/sqlite_vendor_fixture.hpp"
#include "diagnostics/db_wiring.hpp"
#include "telemetry/secret_store.hpp"

namespace vestrano::testing {
namespace {
namespace fs = std::filesystem;

class SqliteSession : public SqliteVendorFixture {
 protected:
  SqliteSession() : SqliteVendorFixture("vestrano-vendor-") {}

  std::optional<std::string> setting(std::string_view key) {
    auto conn = db::get_pooled_connection(pool);
    return db::read_app_setting(**conn, key);
  }

  // Each kept clean-up as "owner:integration:" and its marks: the rows to
  // mark, the offers to remove, unconfirmed.
  std::string kept_cleanups(const db::Db& db) {
    auto conn = db::get_pooled_connection(db);
    auto text = db::query_one_row(**conn,
                                  "SELECT coalesce(group_concat(owner_id || ':' || integration_id || ':' || mark_rows "
                                  "|| remove_offers || unconfirmed, ','), '') FROM integration_disconnect_cleanups",
                                  {}, [](const db::Row& r) { return r.column_text(0); });
    return text ? *text : text.error().full_text();
  }

  // A restart: a new pool, store and context on the same database file.
  struct Restarted {
    db::Db pool;
    server::VendorContext ctx;
  };
  std::unique_ptr<Restarted> restart() {
    auto reopened = db::open_database_pool((dir / "vestrano.sqlite3").string());
    EXPECT_TRUE(reopened) << reopened.error().full_text();
    if (!reopened) return nullptr;
    auto out = std::make_unique<Restarted>();
    out->pool = std::move(*reopened);
    out->ctx.settings = server.settings();
    out->ctx.client = ctx->client;
    out->ctx.store = server::make_sqlite_vendor_store(rt, out->pool);
    return out;
  }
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
  EXPECT_EQ(kept_cleanups(pool), fmt::format("7:{}:010", id));  // the rows were marked, the offers are left

  auto after = restart();
  ASSERT_TRUE(after);
  auto& restarted = after->ctx;
  std::vector<std::pair<std::int32_t, std::int64_t>> removed;
  restarted.offer_removal = [&removed](std::int32_t owner, std::int64_t integration) -> asio::awaitable<Status> {
    removed.emplace_back(owner, integration);
    co_return Status{};
  };
  ASSERT_TRUE(run(server::fetch_server_integrations(restarted)));
  EXPECT_EQ(removed, (std::vector<std::pair<std::int32_t, std::int64_t>>{{7, id}}));
  EXPECT_EQ(kept_cleanups(after->pool), "");
  // Nothing is left for the next refresh.
  ASSERT_TRUE(run(server::fetch_server_integrations(restarted)));
  EXPECT_EQ(removed.size(), 1u);
}

// A disconnect whose answer and the list after it were both lost keeps its
// clean-up, unconfirmed, across a restart: the next list there runs it if
// the vendor took the integration off, and forgets it if the vendor still
// lists it. The disconnect is not sent again either way.
TEST_F(SqliteSession, ADisconnectOfUnknownEndIsSettledByTheListAfterARestart) {
  auto [access, refresh] = server.issue_session(7);
  ASSERT_TRUE(run(ctx->store->save_stored_session(std::nullopt, access, refresh, false)));
  for (const bool done_at_vendor : {true, false}) {
    SCOPED_TRACE(done_at_vendor ? "the vendor took it off" : "the vendor kept it");
    const auto id = server.add_integration(7, "allegro", done_at_vendor ? "sklep" : "drugi");
    ASSERT_TRUE(run(server::fetch_server_integrations(*ctx)));
    const std::string disconnect = fmt::format("POST /integrations/{}/disconnect", id);
    if (done_at_vendor) server.lose_next(disconnect);
    else server.script(disconnect, {503});
    server.lose_after(disconnect, "GET /integrations");
    auto unknown = run(server::disconnect_integration(*ctx, id, true, {}));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().text(), err::integration_disconnect_unsettled);
    EXPECT_EQ(kept_cleanups(pool), fmt::format("7:{}:111", id));

    auto after = restart();
    ASSERT_TRUE(after);
    auto& restarted = after->ctx;
    std::vector<std::int64_t> removed;
    restarted.offer_removal = [&removed](std::int32_t, std::int64_t integration) -> asio::awaitable<Status> {
      removed.push_back(integration);
      co_return Status{};
    };
    ASSERT_TRUE(run(server::fetch_server_integrations(restarted)));
    EXPECT_EQ(removed, done_at_vendor ? std::vector<std::int64_t>{id} : std::vector<std::int64_t>{});
    EXPECT_EQ(kept_cleanups(after->pool), "");
    EXPECT_EQ(server.count(disconnect), 1);
    auto conn = db::get_pooled_connection(after->pool);
    auto marked = db::query_one_row(
        **conn, "SELECT (disconnected_at IS NOT NULL) || '' FROM accounts WHERE integration_id = ?1", {id},
        [](const db::Row& r) { return r.column_text(0); });
    EXPECT_EQ(marked ? *marked : marked.error().full_text(), done_at_vendor ? "1" : "0");
  }
}

// Connecting an account again mends its broken integration, whatever broke
// it on the server (an error, an expired authorisation, a disconnection
// there): the new integration takes its place, alone on the list, and the
// account's row here keeps its id (its orders and offers) and its cursors.
// Only a working integration refuses the repeat as already connected.
TEST_F(SqliteSession, ConnectingAnAccountAgainReplacesItsBrokenIntegrationAndKeepsItsRow) {
  auto [access, refresh] = server.issue_session(7);
  ASSERT_TRUE(run(ctx->store->save_stored_session(std::nullopt, access, refresh, false)));
  auto listed = [&](const std::string& account) {
    std::vector<std::pair<std::int64_t, std::string>> found;
    auto list = run(server::fetch_server_integrations(*ctx));
    EXPECT_TRUE(list) << list.error().full_text();
    if (list)
      for (const auto& item : *list)
        if (item.account_name == account) found.emplace_back(item.id, item.status);
    return found;
  };
  struct Case {
    const char* status;
    bool refused;
  };
  const Case cases[] = {{"connected", true}, {"error", false}, {"expired", false}, {"disconnected", false}};
  int n = 0;
  for (const auto& c : cases)
    for (bool eurohermes : {false, true}) {
      SCOPED_TRACE(fmt::format("{} / {}", c.status, eurohermes ? "connect_eurohermes" : "connect_dhl_ecommerce"));
      const std::string platform = eurohermes ? "eurohermes" : "dhl-ecommerce";
      const std::string name = fmt::format("Magazyn {}", ++n);
      const auto old = server.add_integration(7, platform, name);
      ASSERT_EQ(listed(name).size(), 1u);
      const std::string row = scalar(fmt::format("SELECT id FROM accounts WHERE integration_id = {}", old));
      exec(fmt::format("UPDATE accounts SET returns_sync_cursor = 'kursor' WHERE id = {}", row));
      server.set_integration_status(old, c.status);
      (void)listed(name);  // the list as the program reads it meanwhile

      auto again = eurohermes
                       ? run(server::connect_eurohermes(*ctx, "login", "haslo", name))
                       : run(server::connect_platform(*ctx, "connect_dhl_ecommerce",
                                                      {{{"login", "login"}, {"password", "haslo"}}, name}));
      const auto now = listed(name);
      ASSERT_EQ(now.size(), 1u);
      if (c.refused) {
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().text(), fmt::format(R"(err_integration_already_connected:{{"account":"{}","platform":"{}"}})",
                                                    name, platform));
        EXPECT_EQ(now[0].first, old);
      } else {
        ASSERT_TRUE(again) << again.error().full_text();
        EXPECT_EQ(now[0], (std::pair<std::int64_t, std::string>{again->id, "CONNECTED"}));
      }
      const std::int64_t holder = c.refused ? old : again->id;
      EXPECT_EQ(scalar(fmt::format("SELECT count(*) FROM accounts WHERE account = '{}'", name)), "1");
      EXPECT_EQ(scalar(fmt::format("SELECT integration_id || '/' || (disconnected_at IS NULL) || '/' ||"
                                   " returns_sync_cursor FROM accounts WHERE id = {}",
                                   row)),
                fmt::format("{}/1/kursor", holder));
    }
}

// A broken integration the server does not let go stays the account's one:
// the new integration goes again and the connect says why.
TEST_F(SqliteSession, ABrokenIntegrationThatCannotBeRemovedKeepsTheAccountAndUndoesTheRepeat) {
  auto [access, refresh] = server.issue_session(7);
  ASSERT_TRUE(run(ctx->store->save_stored_session(std::nullopt, access, refresh, false)));
  const auto old = server.add_integration(7, "dhl-ecommerce", "Magazyn", "error");
  ASSERT_TRUE(run(server::fetch_server_integrations(*ctx)));
  server.script(fmt::format("POST /integrations/{}/disconnect", old), {500});
  auto again = run(server::connect_platform(*ctx, "connect_dhl_ecommerce",
                                            {{{"login", "login"}, {"password", "haslo"}}, "Magazyn"}));
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().text(), err::integration_already_connected);
  auto list = run(server::fetch_server_integrations(*ctx));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().id, old);
  // Connected again once the server lets it go, it is mended.
  auto mended = run(server::connect_platform(*ctx, "connect_dhl_ecommerce",
                                             {{{"login", "login"}, {"password", "haslo"}}, "Magazyn"}));
  ASSERT_TRUE(mended) << mended.error().full_text();
  list = run(server::fetch_server_integrations(*ctx));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().id, mended->id);
}

}  // namespace
}  // namespace vestrano::testing

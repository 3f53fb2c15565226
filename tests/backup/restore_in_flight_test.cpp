// A restore against the vendor server: the connects and removals of
// integrations that a backup holds make the vendor do nothing after the
// restored copy is put in place, while this computer's own are settled once.
// What the vendor received is counted at the fake.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/restore_swap.hpp"
#include "backup/restore.hpp"
#include "backup/sealed.hpp"
#include "core/ids.hpp"
#include "fakes/fake_clock.hpp"
#include "server/services.hpp"
#include "server/sqlite_vendor_fixture.hpp"

namespace vestrano::backup {
namespace {

namespace fs = std::filesystem;

// The seller of the tests: a working Allegro integration, and at DHL a
// broken integration that holds the account's row beside a working repeat
// of the same account, which has no row of its own. Both rows have orders.
class RestoreInFlight : public vestrano::testing::SqliteVendorFixture {
 public:
  RestoreInFlight() : SqliteVendorFixture("vestrano-restore-flight-") {
    ctx->clock = &clock;
    auto [access, refresh] = server.issue_session(7);
    EXPECT_TRUE(run(ctx->store->save_stored_session(std::nullopt, access, refresh, false)));
    working = server.add_integration(7, "allegro", "Sklep Kowalski", "connected", "allegro-1");
    broken = server.add_integration(7, "dhl-ecommerce", "Magazyn", "error", "dhl-1");
    repeat = server.add_integration(7, "dhl-ecommerce", "Magazyn", "connected", "dhl-1");
    listed();
    exec(fmt::format(
        "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name, "
        "customer_city, amount_minor) SELECT 7, a.id, 'Z-' || a.integration_id || '-' || n.value, "
        "'2026-01-01T10:00:00.000Z', 'to-ship', 'InPost', 'Jan', 'Łódź', 100 FROM accounts a, json_each('[1,2,3]') n "
        "WHERE a.owner_id = 7 AND a.integration_id IN ({}, {})",
        working, broken));
    rows_before = rows();
    EXPECT_EQ(rows_before, fmt::format("{}:connected:3 {}:connected:3", working, broken));
    vendor_before = vendor();
  }

  ~RestoreInFlight() override {
    // A case of a table names its folder "<test>/<case>": the test's folder goes too.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    if (dir.parent_path() != fs::temp_directory_path()) fs::remove(dir.parent_path(), ignored);
  }

  std::vector<server::ServerIntegration> listed() {
    auto list = run(server::fetch_server_integrations(*ctx));
    EXPECT_TRUE(list) << list.error().full_text();
    return list ? *list : std::vector<server::ServerIntegration>{};
  }
  // Two lists and the settling of a start, as after the program starts
  // again; each list shows `shown` integrations, and the seller's rows stay.
  void list_twice_and_start(std::size_t shown) {
    for (int list = 1; list <= 2; ++list) {
      SCOPED_TRACE(fmt::format("list {}", list));
      EXPECT_EQ(listed().size(), shown);
      EXPECT_EQ(rows(), rows_before);
    }
    run(server::settle_connects_at_start(*ctx));
  }
  // The seller's rows: integration, state and orders, in integration order.
  std::string rows() {
    return scalar(
        "SELECT group_concat(r, ' ') FROM (SELECT a.integration_id || ':' || CASE WHEN a.disconnected_at IS NULL THEN "
        "'connected' ELSE 'disconnected' END || ':' || (SELECT count(*) FROM orders o WHERE o.account_id = a.id AND "
        "o.owner_id = a.owner_id) AS r FROM accounts a WHERE a.owner_id = 7 ORDER BY a.integration_id)");
  }
  // The integrations at the vendor with their status.
  std::string vendor() {
    std::string out;
    for (const auto& item : server.integrations()) out += fmt::format("{}:{} ", item.id, item.status);
    return out;
  }
  // The requests the vendor received since `from` that change integrations.
  std::vector<std::string> integration_writes(std::size_t from) {
    std::vector<std::string> writes;
    const auto requests = server.requests();
    for (std::size_t i = from; i < requests.size(); ++i)
      if (requests[i].method != "GET" && requests[i].path().starts_with("/integrations"))
        writes.push_back(requests[i].method + " " + requests[i].path());
    return writes;
  }
  std::string in_flight() {
    return scalar(
        "SELECT (SELECT count(*) FROM integration_connects) || ' ' || (SELECT count(*) FROM integration_removals) || "
        "' ' || (SELECT count(*) FROM integration_disconnect_cleanups)");
  }
  std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall_now().time_since_epoch()).count();
  }

  fs::path make_backup() {
    const fs::path target = dir / ("backup-" + new_uuid_v4() + ".zip");
    auto sealed = run(create_sealed_backup(*ctx, rt, pool, dirs, 7, "1.2.21", target));
    EXPECT_TRUE(sealed) << sealed.error().full_text();
    return target;
  }
  // Prepares the restore, ends the program and starts it again, which puts
  // the restored copy in place.
  void restore_and_start_again(const fs::path& archive) {
    auto verify = [settings = ctx->settings](std::string_view seal, std::int64_t owner) {
      return server::verify_backup_seal(settings, seal, owner);
    };
    auto prepared = prepare_backup_restore(dirs, 7, archive, verify);
    ASSERT_TRUE(prepared) << prepared.error().full_text();
    ctx->store = std::make_shared<vestrano::testing::MemoryStore>();
    pool = {};
    auto swapped = app::apply_pending_backup_restore(dirs);
    ASSERT_TRUE(swapped) << swapped.error().full_text();
    ASSERT_TRUE(*swapped);
    auto opened = db::open_database_pool(dirs.database.string());
    ASSERT_TRUE(opened) << opened.error().full_text();
    pool = *opened;
    ctx->store = server::make_sqlite_vendor_store(rt, pool);
    ctx->connects = std::make_shared<server::ConnectGate>();
  }

  fakes::FakeClock clock;
  shell::BackupDirs dirs = shell::backup_dirs_of(shell::AppPaths{dir, dir / "local"});
  std::int64_t working = 0, broken = 0, repeat = 0;
  std::string rows_before, vendor_before;
};

// One record of an action in flight that the computer which made the
// backup had: its statement, given the fixture's integrations.
struct BackupRecord {
  const char* name;
  std::function<std::string(RestoreInFlight&)> insert;
};

void PrintTo(const BackupRecord& record, std::ostream* out) { *out << record.name; }

class ABackupsRecord : public RestoreInFlight, public ::testing::WithParamInterface<BackupRecord> {};

TEST_P(ABackupsRecord, MakesTheVendorDoNothingAfterTheRestore) {
  exec(GetParam().insert(*this));
  const fs::path archive = make_backup();
  // This computer has none of them.
  exec("DELETE FROM integration_removals");
  exec("DELETE FROM integration_disconnect_cleanups");
  exec("DELETE FROM integration_connects");

  restore_and_start_again(archive);
  const std::size_t from = server.requests().size();
  EXPECT_EQ(in_flight(), "0 0 0");
  list_twice_and_start(3);
  EXPECT_EQ(integration_writes(from), std::vector<std::string>{});
  EXPECT_EQ(vendor(), vendor_before);
  EXPECT_EQ(rows(), rows_before);
  EXPECT_EQ(in_flight(), "0 0 0");
}

std::string connect_row(RestoreInFlight& t, const char* platform, bool browser, std::optional<std::int64_t> repair,
                        const std::vector<std::int64_t>& known) {
  return fmt::format(
      "INSERT INTO integration_connects (owner_id, platform, browser, repair_integration_id, known_ids, "
      "started_at_ms) VALUES (7, '{}', {}, {}, '[{}]', {})",
      platform, browser ? 1 : 0, repair ? std::to_string(*repair) : "NULL", fmt::join(known, ","), t.now_ms());
}

// Each of them, put back, would have the vendor remove an integration or
// mark the working row disconnected.
const BackupRecord kBackupRecords[] = {
    {"RemovalOfTheWorkingIntegration",
     [](RestoreInFlight& t) {
       return fmt::format("INSERT INTO integration_removals (owner_id, integration_id, platform) VALUES "
                          "(7, {}, 'allegro')",
                          t.working);
     }},
    {"RemovalOfTheRepeat",
     [](RestoreInFlight& t) {
       return fmt::format("INSERT INTO integration_removals (owner_id, integration_id, platform) VALUES "
                          "(7, {}, 'dhl-ecommerce')",
                          t.repeat);
     }},
    // Recorded before the repeat was listed: settled now, it would take the
    // repeat for what it made, take the broken one off and move its row.
    {"KeyConnectRecordedBeforeTheRepeat",
     [](RestoreInFlight& t) { return connect_row(t, "dhl-ecommerce", false, std::nullopt, {t.working, t.broken}); }},
    {"SignInPressedOnTheBrokenRowBeforeTheRepeat",
     [](RestoreInFlight& t) { return connect_row(t, "dhl-ecommerce", true, t.broken, {t.working, t.broken}); }},
    {"CleanUpAfterADisconnectOfTheWorkingIntegration",
     [](RestoreInFlight& t) {
       return fmt::format("INSERT INTO integration_disconnect_cleanups (owner_id, integration_id, mark_rows, "
                          "remove_offers) VALUES (7, {}, 1, 0)",
                          t.working);
     }},
};
INSTANTIATE_TEST_SUITE_P(Restore, ABackupsRecord, ::testing::ValuesIn(kBackupRecords),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreInFlight, ThisComputersOwnRemovalAndConnectAreSettledOnceAfterTheRestore) {
  const fs::path archive = make_backup();
  // After the backup: this computer's press made the repeat and refused it,
  // and the vendor refused its removal; a key connect at DHL is under way.
  exec(fmt::format("INSERT INTO integration_removals (owner_id, integration_id, platform) VALUES "
                   "(7, {}, 'dhl-ecommerce')",
                   repeat));
  exec(fmt::format("INSERT INTO integration_connects (owner_id, platform, browser, repair_integration_id, known_ids, "
                   "started_at_ms) VALUES (7, 'dhl-ecommerce', 0, NULL, '[{},{},{}]', {})",
                   working, broken, repeat, now_ms()));

  restore_and_start_again(archive);
  const std::size_t from = server.requests().size();
  EXPECT_EQ(in_flight(), "1 1 0");
  list_twice_and_start(2);
  // The removal goes once; the connect made nothing and just ends.
  EXPECT_EQ(integration_writes(from), std::vector<std::string>{fmt::format("POST /integrations/{}/disconnect", repeat)});
  EXPECT_EQ(vendor(), fmt::format("{}:connected {}:error ", working, broken));
  EXPECT_EQ(rows(), rows_before);
  EXPECT_EQ(in_flight(), "0 0 0");
}

}  // namespace
}  // namespace vestrano::backup

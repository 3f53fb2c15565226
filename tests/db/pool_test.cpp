/*
 * Checks how a pool of four connections lends them out, takes them back and sets them up, and when
 * a large commit moves from the write-ahead log into the database file. A handle returns its
 * connection when it is destroyed, so the tests steer the pool through scopes, pop_back, clear and
 * reset. Idle connections are handed out last in, first out, which lets a test compare addresses
 * to tell which one it got. The checkpoint tests watch the size of the main file, since rows still
 * in the log do not make it grow.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "core/error_codes.hpp"
#include "db/pool.hpp"
#include "db/wal_checkpoint.hpp"
#include "event_wait.hpp"
#include "support.hpp"

namespace vestrano::db {
namespace {

using namespace std::chrono_literals;
using testing::exec;
using testing::scalar;
using testing::TempDir;

// Each test gets its own directory and pool. Members are destroyed in reverse order, so the pool
// handle goes before the directory its file lies in.
struct PoolFixture : ::testing::Test {
  TempDir dir;
  Db db;
  void SetUp() override {
    auto opened = open_database_pool(dir.file("vestrano.sqlite3"));
    ASSERT_TRUE(opened.has_value()) << opened.error().full_text();
    db = *opened;
  }
};

TEST(PoolTimeout, MessageEndsInTheLimit) {
  // Whole seconds print without decimals; a limit of 150 ms reads "0.15s" in the checkout test
  // below.
  EXPECT_EQ(pool_timeout_message(std::chrono::seconds(20)), "brak wolnego połączenia z bazą po 20s");
  EXPECT_TRUE(err::is_db_timeout(pool_timeout_error(20s)));
}

TEST_F(PoolFixture, FifthCheckoutWaitsForAReturnedConnection) {
  std::vector<PooledConnection> held;
  for (int i = 0; i < 4; ++i) {
    auto c = get_pooled_connection(db);
    ASSERT_TRUE(c.has_value());
    held.push_back(std::move(*c));
  }
  // The address is taken before the handle goes, to be compared once the waiter has its
  // connection.
  Connection* returned = &held.back().connection();
  auto waiter = std::async(std::launch::async, [&] { return get_pooled_connection(db); });
  EXPECT_EQ(waiter.wait_for(100ms), std::future_status::timeout);
  // Destroying the handle gives the connection back, which is what lets the blocked waiter finish.
  held.pop_back();
  auto got = waiter.get();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(&got->connection(), returned);  // the one given back last
}

TEST_F(PoolFixture, CheckoutFailsWithPoolTimeoutWhenNothingComesBack) {
  db->wait_limit = 150ms;
  std::vector<PooledConnection> held;
  for (int i = 0; i < 4; ++i) held.push_back(std::move(*get_pooled_connection(db)));
  auto c = get_pooled_connection(db);
  ASSERT_FALSE(c.has_value());
  ASSERT_NE(c.error().find(ErrorKind::PoolTimeout), nullptr);
  EXPECT_EQ(c.error().text(), "brak wolnego połączenia z bazą po 0.15s");
  held.clear();
  // All four are idle again: the checkout that timed out used up no place in the pool.
  EXPECT_EQ(db->idle_connections.size(), 4u);
}

TEST_F(PoolFixture, TryingForAConnectionNeverWaits) {
  std::vector<PooledConnection> held;
  for (int i = 0; i < 3; ++i) held.push_back(std::move(*get_pooled_connection(db)));
  // The fourth and last connection: a free one is handed over, and the next try finds none.
  auto last = try_get_pooled_connection(db);
  ASSERT_TRUE(last.has_value());
  // A checkout that waited would wait for an hour: the answer within the
  // tests' wait says that it never did.
  db->wait_limit = std::chrono::hours(1);
  auto tried = std::async(std::launch::async, [&] { return try_get_pooled_connection(db).has_value(); });
  ASSERT_EQ(tried.wait_for(vestrano::testing::kEventWait), std::future_status::ready) << "the try waited for a connection";
  EXPECT_FALSE(tried.get());
  Connection* returned = &last->connection();
  last.reset();
  auto again = try_get_pooled_connection(db);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(&again->connection(), returned);
}

TEST_F(PoolFixture, LastInFirstOut) {
  Connection* first;
  {
    auto a = get_pooled_connection(db);
    auto b = get_pooled_connection(db);
    first = &a->connection();
  }  // b returns, then a: a is on top
  auto c = get_pooled_connection(db);
  EXPECT_EQ(&c->connection(), first);
}

TEST_F(PoolFixture, OpenTransactionIsRolledBackOnReturn) {
  {
    auto c = get_pooled_connection(db);
    // The handle goes out of scope with this transaction open and its row uncommitted.
    exec(**c, "BEGIN IMMEDIATE; INSERT INTO vestrano_accounts (id) VALUES (1);");
    ASSERT_TRUE((*c)->in_transaction());
  }
  auto c = get_pooled_connection(db);  // the same connection
  EXPECT_FALSE((*c)->in_transaction());
  // Zero rows shows that the return rolled the work back rather than committing it.
  EXPECT_EQ(scalar(**c, "SELECT count(*) FROM vestrano_accounts"), 0);
  // A BEGIN inside an open transaction would fail, so this also proves that the connection is
  // usable again.
  exec(**c, "BEGIN IMMEDIATE; COMMIT;");
}

// SQLite keeps foreign key enforcement per connection, so all four are held at once to reach each
// of them. Owner 99 does not exist, and the insert must fail.
TEST_F(PoolFixture, ForeignKeysAreOnOnEveryConnection) {
  std::vector<PooledConnection> held;
  for (int i = 0; i < 4; ++i) held.push_back(std::move(*get_pooled_connection(db)));
  for (auto& c : held) {
    auto r = c->execute(
        "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (99, 1, 'x', 'y')");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "FOREIGN KEY constraint failed");
    EXPECT_EQ(scalar(*c, "PRAGMA busy_timeout"), 20000);
    EXPECT_EQ(scalar(*c, "PRAGMA recursive_triggers"), 0);
  }
}

// A commit of about 8 MiB (2,000 pages, past the log's checkpoint threshold)
// into a table made for it.
void write_big_commit(Connection& conn) {
  // The 2,000 rows go in as one transaction, so the log passes the threshold in a single commit.
  // Random blobs of 4,000 bytes nearly fill a page each.
  exec(conn,
       "CREATE TABLE IF NOT EXISTS big (b BLOB);"
       "BEGIN IMMEDIATE;"
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
       "INSERT INTO big SELECT randomblob(4000) FROM n;"
       "COMMIT;");
}

// The main file alone, without the log that SQLite keeps beside it.
std::uintmax_t file_size(const TempDir& dir) { return std::filesystem::file_size(dir.file("vestrano.sqlite3")); }

// 2,000 rows of 4,000 bytes: a main file holding them all must be larger than this.
constexpr std::uintmax_t kBigCommit = 8'000'000;

// The list tunings go with the pool: the program's by default, a test's own
// from the next checkout of every connection (one held meanwhile keeps what
// it had until it comes back), and another pool's stay its own.
TEST_F(PoolFixture, ConnectionsTakeTheirPoolsListTuningsAtCheckout) {
  const ListTunings program;
  EXPECT_EQ(program.warehouse_page_key_step, 512u);
  EXPECT_EQ(program.warehouse_narrow_ean_range, 256u);
  auto first = get_pooled_connection(db);
  ASSERT_TRUE(first.has_value());
  std::optional<PooledConnection> held(std::move(*first));
  EXPECT_EQ((*held)->list_tunings().warehouse_page_key_step, 512u);
  ListTunings small;
  small.warehouse_page_key_step = 8;
  set_list_tunings(db, small);
  EXPECT_EQ(list_tunings(db).warehouse_page_key_step, 8u);
  EXPECT_EQ((*held)->list_tunings().warehouse_page_key_step, 512u);
  std::vector<PooledConnection> taken;
  for (int i = 0; i < 3; ++i) {
    auto c = get_pooled_connection(db);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ((*c)->list_tunings().warehouse_page_key_step, 8u) << i;
    taken.push_back(std::move(*c));
  }
  // The other three are still taken, so the next checkout can only get this connection, now with
  // the new value.
  held.reset();
  auto again = get_pooled_connection(db);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ((*again)->list_tunings().warehouse_page_key_step, 8u);

  TempDir other_dir;
  // Opened after the change above: a setting shared by the whole process would show 8 here instead
  // of 512.
  auto other = open_database_pool(other_dir.file("vestrano.sqlite3"));
  ASSERT_TRUE(other.has_value());
  auto theirs = get_pooled_connection(*other);
  ASSERT_TRUE(theirs.has_value());
  EXPECT_EQ((*theirs)->list_tunings().warehouse_page_key_step, 512u);
}

TEST_F(PoolFixture, BigCommitIsCheckpointedAtOnceWithoutDeferral) {
  auto c = get_pooled_connection(db);
  write_big_commit(**c);
  EXPECT_GT(file_size(dir), kBigCommit);  // SQLite's own checkpoint at the commit
}

TEST_F(PoolFixture, DeferredCheckpointLeavesTheLogToTheCheckpointer) {
  auto c = get_pooled_connection(db);
  {
    DeferredCheckpoint later(**c);
    EXPECT_EQ(scalar(**c, "PRAGMA wal_autocheckpoint"), 0);
    write_big_commit(**c);
    // Measured inside the scope, because the checkpoint may run as soon as the deferral ends.
    EXPECT_LT(file_size(dir), kBigCommit);  // still in the log only
  }
  auto checkpointer = wal_checkpointer_of(**c);
  ASSERT_NE(checkpointer, nullptr);
  // The copying is not done by the time the scope closes; without this wait the size could be read
  // too early.
  checkpointer->wait_idle();
  EXPECT_GT(file_size(dir), kBigCommit);  // copied back off the writer's path
  EXPECT_EQ(scalar(**c, "PRAGMA wal_autocheckpoint"), 1000);
  // The rows are all there, for every connection.
  auto other = get_pooled_connection(db);
  EXPECT_EQ(scalar(**other, "SELECT count(*) FROM big"), 2000);
}

TEST(DeferredCheckpoint, WithoutAPoolOnItsFileCheckpointsOnTheSpot) {
  TempDir dir;
  const auto path = dir.file("alone.sqlite3");
  auto conn = open_database_connection(path);
  ASSERT_TRUE(conn.has_value());
  // Without WAL mode the commit would write straight to the main file, and the size check inside
  // the scope would fail.
  exec(**conn, "PRAGMA journal_mode = WAL;");
  ASSERT_EQ(wal_checkpointer_of(**conn), nullptr);
  {
    DeferredCheckpoint later(**conn);
    write_big_commit(**conn);
    EXPECT_LT(std::filesystem::file_size(path), kBigCommit);
  }
  // No wait is needed here: with no checkpointer, the end of the deferral does the copying itself.
  EXPECT_GT(std::filesystem::file_size(path), kBigCommit);
  EXPECT_EQ(scalar(**conn, "PRAGMA wal_autocheckpoint"), 1000);
}

TEST(PoolOpen, UnopenablePathFails) {
  TempDir dir;
  // SQLite creates a missing file but not the directories leading to it.
  auto db = open_database_pool(dir.file("missing/dir/vestrano.sqlite3"));
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().text(), "otwarcie pliku bazy");
  EXPECT_NE(db.error().find(ErrorKind::Sqlite), nullptr);
  // The explicit length keeps the zero byte in the path; built from a plain C string, it would end
  // at "a" and name a file that can be opened.
  auto bad = open_database_connection(std::string("a\0b", 3));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text(), "otwarcie pliku bazy");
}

}  // namespace
}  // namespace vestrano::db

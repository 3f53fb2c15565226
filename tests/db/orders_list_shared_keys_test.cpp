// The orders list's sort and counter keys shared by the connections of one
// pool: a connection takes the copy another has read instead of reading the
// keys again, brings only what was written since up to the data, never
// changes a copy another connection may be reading, and never takes one
// that is not for its owner, its reset number or the data it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/pool.hpp"
#include "db/repository/orders/orders_list_memory.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"
#include "fakes/demo_orders.hpp"
#include "support.hpp"

namespace vestrano::db::orders {
namespace {

// Every order's sort keys, one line per order id, with the day as its text
// and the courier name as its text when the keys have the names.
std::string text_of(const SortKeys& keys) {
  std::string out;
  for (auto id = keys.first_id; id < keys.end_id(); ++id) {
    const auto at = keys.at(id);
    if (!at) continue;
    const auto day = keys.days[*at] == SortKeys::kNoDay ? std::string("(none)") : keys.day_text(keys.days[*at]);
    out += fmt::format("{} {} {} {}", id, day, keys.values[*at], keys.amounts[*at]);
    if (keys.named) out += " " + keys.name_texts[keys.names[*at]];
    out += '\n';
  }
  return out;
}

std::string text_of(const CounterKeys& keys) {
  std::string out;
  for (auto id = keys.first_id; id < keys.end_id(); ++id)
    if (const auto* entry = keys.find(id))
      out += fmt::format("{} {} {} {}\n", id, keys.pairs[entry->pair - 1].first, keys.pairs[entry->pair - 1].second,
                         keys.code(id));
  return out;
}

std::shared_ptr<ListMemory> memory_of(Connection& conn) {
  auto memory = list_memory(conn);
  EXPECT_TRUE(memory.has_value()) << memory.error().full_text();
  return memory ? *memory : nullptr;
}

// The keys as the list takes them now, with the connection's memory of the
// data as it is now.
std::shared_ptr<const SortKeys> sorts(Connection& conn, std::int64_t owner = 1, bool named = false) {
  auto memory = memory_of(conn);
  if (!memory) return nullptr;
  auto keys = named ? named_sort_keys(conn, *memory, owner) : sort_keys(conn, *memory, owner);
  EXPECT_TRUE(keys.has_value()) << keys.error().full_text();
  return keys ? *keys : nullptr;
}

std::shared_ptr<const CounterKeys> counters(Connection& conn, std::int64_t owner = 1) {
  auto memory = memory_of(conn);
  if (!memory) return nullptr;
  auto keys = counter_keys(conn, *memory, owner);
  EXPECT_TRUE(keys.has_value()) << keys.error().full_text();
  return keys ? *keys : nullptr;
}

std::string fresh_sorts(Connection& conn, std::int64_t owner = 1, bool named = false) {
  auto keys = load_sort_keys(conn, owner);
  EXPECT_TRUE(keys.has_value()) << keys.error().full_text();
  if (!keys) return "";
  if (named) {
    auto read = load_sort_key_names(conn, *keys);
    EXPECT_TRUE(read.has_value() && *read);
  }
  return text_of(*keys);
}

std::string fresh_counters(Connection& conn, std::int64_t owner = 1) {
  auto keys = load_counter_keys(conn, owner);
  EXPECT_TRUE(keys.has_value()) << keys.error().full_text();
  return keys ? text_of(*keys) : "";
}

class OrdersListSharedKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    for (auto* c : {&a_, &b_}) {
      auto got = get_pooled_connection(db_);
      ASSERT_TRUE(got.has_value());
      c->emplace(std::move(*got));
    }
    testing::sign_in(a(), 1);
    account_ = testing::add_account(a(), 1, 11, "allegro", "sklep-glowny");
    std::vector<std::pair<std::int64_t, SyncedOrder>> batch;
    for (auto& o : fakes::generate_demo_orders(3, 1200)) batch.emplace_back(account_, std::move(o));
    ASSERT_TRUE(upsert_synced_orders(a(), 1, batch, {}).has_value());
    ASSERT_TRUE(a().execute("INSERT INTO vestrano_accounts (id) VALUES (2)").has_value());
    const auto theirs = testing::add_account(a(), 2, 21, "allegro", "sklep-glowny");
    std::vector<std::pair<std::int64_t, SyncedOrder>> other;
    for (auto& o : fakes::generate_demo_orders(4, 300, 900000)) other.emplace_back(theirs, std::move(o));
    ASSERT_TRUE(upsert_synced_orders(a(), 2, other, {}).has_value());
  }
  Connection& a() { return **a_; }
  Connection& b() { return **b_; }

  testing::TempDir dir_;
  Db db_;
  std::optional<PooledConnection> a_, b_;
  std::int64_t account_ = 0;
};

// The second connection takes the copy the first one read, each kind of keys
// and the named sort keys too; a connection opened outside the pool reads
// its own.
TEST_F(OrdersListSharedKeys, SecondConnectionTakesTheFirstOnesCopy) {
  const auto sorted = sorts(a());
  ASSERT_TRUE(sorted);
  EXPECT_EQ(sorts(b()), sorted);
  const auto counted = counters(a());
  ASSERT_TRUE(counted);
  EXPECT_EQ(counters(b()), counted);
  const auto named = sorts(b(), 1, true);
  ASSERT_TRUE(named && named->named);
  EXPECT_NE(named, sorted);  // the names join a copy
  EXPECT_EQ(sorts(a(), 1, true), named);
  EXPECT_EQ(text_of(*named), fresh_sorts(a(), 1, true));

  auto alone = open_database_connection(dir_.file("vestrano.sqlite3"));
  ASSERT_TRUE(alone.has_value()) << alone.error().full_text();
  const auto own = sorts(**alone);
  ASSERT_TRUE(own);
  EXPECT_NE(own, sorted);
  EXPECT_EQ(text_of(*own), text_of(*sorted));
}

// After each kind of write, by either connection, both connections' keys
// equal a fresh reading, and both hold one copy again.
TEST_F(OrdersListSharedKeys, EveryWriteIsFollowedOnBothConnections) {
  ASSERT_TRUE(sorts(a(), 1, true));
  ASSERT_TRUE(counters(a()));
  const std::string writes[] = {
      "UPDATE orders SET ordered_at = '2026-10-15T08:00:00.000Z' WHERE owner_id = 1 AND id % 7 = 1",
      "UPDATE orders SET amount_minor = amount_minor + 1 WHERE owner_id = 1 AND id % 7 = 2",
      "UPDATE orders SET status = 'shipped' WHERE owner_id = 1 AND id % 7 = 4",
      "UPDATE orders SET courier_name = 'Kurier Ósmy' WHERE owner_id = 1 AND id % 7 = 5",
      "INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_code, courier_name, "
      "customer_name, customer_city, amount_minor) "
      "SELECT owner_id, account_id, external_id || '-a', '2026-12-30T10:00:00.000Z', 'to-ship', 'dpd', 'DPD', "
      "'Ewa', 'Łódź', 100 FROM orders WHERE owner_id = 1 AND id % 97 = 0",
      "DELETE FROM orders WHERE owner_id = 1 AND id % 13 = 0",
  };
  std::size_t turn = 0;
  for (const auto& write : writes) {
    SCOPED_TRACE(write);
    auto& writer = turn % 2 == 0 ? a() : b();
    // Each connection in turn is the first to need the keys after the write.
    auto& first = turn % 3 == 0 ? a() : b();
    auto& second = &first == &a() ? b() : a();
    ++turn;
    ASSERT_TRUE(writer.execute(write).has_value());
    const auto want_sorts = fresh_sorts(a(), 1, true);
    const auto want_counters = fresh_counters(a());
    const auto sorted = sorts(first, 1, true);
    const auto counted = counters(first);
    ASSERT_TRUE(sorted && counted);
    EXPECT_EQ(text_of(*sorted), want_sorts);
    EXPECT_EQ(text_of(*counted), want_counters);
    EXPECT_EQ(sorts(second, 1, true), sorted);
    EXPECT_EQ(counters(second), counted);
  }
}

// A synchronised batch is followed too: in one block of keys an order whose
// key and amount change beside one whose amount alone does, an amount alone
// in another block, and a key alone in a third (the batch writes the first
// block's keys and stamps the second one for its sort keys only).
TEST_F(OrdersListSharedKeys, SyncedBatchIsFollowedInEveryBlock) {
  ASSERT_TRUE(sorts(a(), 1, true));
  ASSERT_TRUE(counters(a()));
  ASSERT_TRUE(sorts(b(), 1, true));
  auto stored = fakes::generate_demo_orders(3, 1200);
  auto id_of = [&](std::size_t i) {
    return testing::scalar(a(), fmt::format("SELECT id FROM orders WHERE owner_id = 1 AND external_id = '{}'",
                                            stored[i].external_id));
  };
  // Orders of blocks 0, 0, 1 and 2 by their ids.
  std::vector<std::size_t> picked;
  for (const std::int64_t block : {0, 0, 1, 2})
    for (std::size_t i = 0; i < stored.size(); ++i)
      if ((id_of(i) >> 8) == block && std::find(picked.begin(), picked.end(), i) == picked.end()) {
        picked.push_back(i);
        break;
      }
  ASSERT_EQ(picked.size(), 4U);
  std::vector<std::pair<std::int64_t, SyncedOrder>> batch;
  for (std::size_t n = 0; n < picked.size(); ++n) {
    auto o = stored[picked[n]];
    if (n == 0 || n == 3)
      o.status = o.status == ShipmentStatus::Cancelled ? ShipmentStatus::Shipped : ShipmentStatus::Cancelled;
    if (n != 3) o.amount_minor += 1000 + static_cast<std::int64_t>(n);
    batch.emplace_back(account_, std::move(o));
  }
  auto saved = upsert_synced_orders(b(), 1, batch, {});
  ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
  ASSERT_EQ(saved->updated, 4U);
  const auto want_sorts = fresh_sorts(a(), 1, true);
  const auto want_counters = fresh_counters(a());
  for (auto* conn : {&a(), &b()}) {
    const auto sorted = sorts(*conn, 1, true);
    const auto counted = counters(*conn);
    ASSERT_TRUE(sorted && counted);
    EXPECT_EQ(text_of(*sorted), want_sorts);
    EXPECT_EQ(text_of(*counted), want_counters);
  }
}

// A copy that one connection holds (a page being read from it) stays as it
// was while another connection brings the keys up to a write.
TEST_F(OrdersListSharedKeys, HeldCopyNeverChanges) {
  const auto sorted = sorts(a(), 1, true);
  const auto counted = counters(a());
  ASSERT_TRUE(sorted && counted);
  const auto sorted_then = text_of(*sorted);
  const auto counted_then = text_of(*counted);
  ASSERT_TRUE(b().execute("UPDATE orders SET amount_minor = amount_minor + 5, status = 'shipped', "
                          "courier_name = 'Inny' WHERE owner_id = 1 AND id % 5 = 0")
                  .has_value());
  const auto now_sorted = sorts(b(), 1, true);
  const auto now_counted = counters(b());
  ASSERT_TRUE(now_sorted && now_counted);
  EXPECT_NE(text_of(*now_sorted), sorted_then);
  EXPECT_NE(text_of(*now_counted), counted_then);
  EXPECT_EQ(text_of(*sorted), sorted_then);
  EXPECT_EQ(text_of(*counted), counted_then);
  // The first connection takes the newer copy.
  EXPECT_EQ(sorts(a(), 1, true), now_sorted);
  EXPECT_EQ(counters(a()), now_counted);
}

// A connection inside a transaction reads the keys of the data its
// transaction sees, not the newer copy another connection shared meanwhile;
// after it, it takes the shared copy.
TEST_F(OrdersListSharedKeys, TransactionReadsItsOwnData) {
  ASSERT_TRUE(sorts(a()));
  ASSERT_TRUE(b().execute("BEGIN").has_value());
  ASSERT_EQ(testing::scalar(b(), "SELECT count(*) FROM orders WHERE owner_id = 1"), 1200);
  const auto before = fresh_sorts(b());
  const auto counters_before = fresh_counters(b());
  ASSERT_TRUE(a().execute("UPDATE orders SET amount_minor = amount_minor + 3 WHERE owner_id = 1 AND id % 3 = 0")
                  .has_value());
  const auto newer = sorts(a());
  const auto newer_counters = counters(a());
  ASSERT_TRUE(newer && newer_counters);
  ASSERT_NE(text_of(*newer), before);
  // Inside a read transaction the pool's copy, newer than its snapshot, is
  // not taken: the keys are read from its own data.
  auto inside = load_sort_keys(b(), 1);
  ASSERT_TRUE(inside.has_value());
  EXPECT_EQ(text_of(*inside), before);
  const auto sorted_inside = sorts(b());
  ASSERT_TRUE(sorted_inside);
  EXPECT_EQ(text_of(*sorted_inside), before);
  const auto counted_inside = counters(b());
  ASSERT_TRUE(counted_inside);
  EXPECT_EQ(text_of(*counted_inside), counters_before);
  ASSERT_TRUE(b().execute("COMMIT").has_value());
  // Inside a write transaction the list has no memory and no shared copy.
  ASSERT_TRUE(b().execute("BEGIN IMMEDIATE").has_value());
  auto memory = list_memory(b());
  ASSERT_TRUE(memory.has_value());
  EXPECT_FALSE(*memory);
  EXPECT_FALSE(shared_kept<SortKeys>(b()));
  EXPECT_FALSE(shared_kept<CounterKeys>(b()));
  ASSERT_TRUE(b().execute("COMMIT").has_value());
  EXPECT_EQ(sorts(b()), newer);
  EXPECT_EQ(counters(b()), newer_counters);
  EXPECT_EQ(text_of(*newer), fresh_sorts(b()));
}

// Another owner's keys are read for that owner, and replace the shared copy
// only as the latest one read.
TEST_F(OrdersListSharedKeys, AnotherOwnerReadsItsOwn) {
  const auto mine = sorts(a(), 1);
  const auto mine_counted = counters(a(), 1);
  ASSERT_TRUE(mine && mine_counted);
  const auto theirs = sorts(b(), 2);
  const auto theirs_counted = counters(b(), 2);
  ASSERT_TRUE(theirs && theirs_counted);
  EXPECT_EQ(theirs->owner, 2);
  EXPECT_EQ(text_of(*theirs), fresh_sorts(b(), 2));
  EXPECT_EQ(text_of(*theirs_counted), fresh_counters(b(), 2));
  EXPECT_NE(text_of(*theirs), text_of(*mine));
  // The first connection keeps its own owner's keys.
  EXPECT_EQ(sorts(a(), 1), mine);
  EXPECT_EQ(counters(a(), 1), mine_counted);
}

// When the reset number moves, the first connection to need the keys reads
// them whole and the other takes that reading.
TEST_F(OrdersListSharedKeys, ResetReadsWholeOnce) {
  const auto sorted = sorts(a());
  const auto counted = counters(a());
  ASSERT_TRUE(sorted && counted);
  ASSERT_TRUE(sorts(b()) && counters(b()));
  ASSERT_TRUE(b().execute("UPDATE orders SET amount_minor = amount_minor + 1 WHERE owner_id = 1 AND id % 4 = 0")
                  .has_value());
  ASSERT_TRUE(b().execute("UPDATE order_list_key_resets SET n = n + 1").has_value());
  const auto whole = sorts(b());
  const auto whole_counted = counters(b());
  ASSERT_TRUE(whole && whole_counted);
  EXPECT_NE(whole, sorted);
  EXPECT_EQ(whole->reset, sorted->reset + 1);
  EXPECT_EQ(whole_counted->reset, counted->reset + 1);
  EXPECT_EQ(text_of(*whole), fresh_sorts(b()));
  EXPECT_EQ(text_of(*whole_counted), fresh_counters(b()));
  EXPECT_EQ(sorts(a()), whole);
  EXPECT_EQ(counters(a()), whole_counted);
}

}  // namespace
}  // namespace vestrano::db::orders

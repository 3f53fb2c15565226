#pragma once
// A migrated database with one signed-in owner, a running runtime for the
// blocking jobs, and a stand-in marketplace with "set" semantics that logs
// every push: the ground of the stock push tests.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_catalog.hpp"
#include "db/repository/warehouse/warehouse_offers.hpp"
#include "db/repository/warehouse/warehouse_stock_events.hpp"
#include "db/sqlite.hpp"
#include "orchestrators/warehouse/stock_push.hpp"
#include "support.hpp"

namespace vestrano::stock_sync::testing {

// The marketplace as the push sees it: each push sets the offer's quantity.
class SetMarketplace final : public OfferStockPlatforms {
 public:
  struct Call {
    std::string platform;
    std::int64_t account_id = 0;
    std::string external_id;
    std::int64_t quantity = 0;
  };
  Task<Status> push(std::string platform, std::int64_t account_id, std::string external_id,
                    std::int64_t quantity) override {
    Call call{std::move(platform), account_id, std::move(external_id), quantity};
    std::optional<std::string> failure;
    {
      std::lock_guard lock(mutex);
      calls.push_back(call);
      if (auto f = failures.find(call.external_id); f != failures.end()) failure = f->second;
    }
    if (before_send) before_send(call);
    if (failure) co_return fail(AppError::message(*failure));
    {
      std::lock_guard lock(mutex);
      shown[call.external_id] = call.quantity;
    }
    if (after_send) after_send(call);
    co_return Status{};
  }

  std::mutex mutex;
  std::vector<Call> calls;
  std::map<std::string, std::int64_t> shown;          // by external id
  std::map<std::string, std::string> failures;        // external id -> message text
  std::function<void(const Call&)> before_send;       // may throw: a crash before the request
  std::function<void(const Call&)> after_send;        // may throw: a crash before the result is stored
};

class StockDb : public ::testing::Test {
 protected:
  StockDb() : rt_(1, 2) {
    rt_.start();
    auto pool = db::open_database_pool(dir_.file("vestrano.sqlite3"));
    EXPECT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    auto c = db::get_pooled_connection(db_);
    EXPECT_TRUE(c.has_value());
    conn_.emplace(std::move(*c));
    db::testing::sign_in(conn(), 1);
    allegro_ = db::testing::add_account(conn(), 1, 11, "allegro", "sklep");
    erli_ = db::testing::add_account(conn(), 1, 12, "erli", "sklep-erli");
    env_.db = db_;
    env_.runtime = &rt_;
    env_.platforms = market_;
    // A clock that stands still: no progress between an announcement and the end.
    env_.now = [start = std::chrono::steady_clock::now()] { return start; };
  }
  ~StockDb() override {
    conn_.reset();
    rt_.stop();
  }

  db::Connection& conn() { return **conn_; }

  std::int64_t product(std::string name, std::int64_t quantity) {
    records::NewProductInput in{std::move(name), "", std::nullopt, quantity, std::nullopt};
    auto id = db::warehouse::create_warehouse_product(conn(), 1, in, std::nullopt);
    EXPECT_TRUE(id.has_value()) << id.error().full_text();
    return id ? *id : 0;
  }
  std::int64_t offer(const std::string& external, std::int64_t account = 0) {
    db::testing::exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status,"
                                          " price_minor, quantity) VALUES (1, {}, '{}', 'Oferta {}', '', 'active', 1000, 0)",
                                          account ? account : allegro_, external, external));
    return conn().last_insert_rowid();
  }
  void link(std::int64_t offer_id, std::vector<std::int64_t> products) {
    auto saved = db::warehouse::save_warehouse_offer_products(conn(), 1, {offer_id, std::move(products)});
    EXPECT_TRUE(saved.has_value()) << saved.error().full_text();
    // Linking turns a product's own sync off; these tests want it on.
    db::testing::exec(conn(), "UPDATE warehouse_products SET sync_stock = 1");
  }
  std::int64_t event(db::warehouse::StockChangeMap changes, bool manual,
                     records::EventType type = records::EventType::StockSync) {
    auto tx = db::ImmediateTransaction::begin(conn());
    EXPECT_TRUE(tx.has_value());
    auto id = db::warehouse::record_stock_event(conn(), 1, type, changes, manual);
    EXPECT_TRUE(id.has_value()) << id.error().full_text();
    auto committed = tx->commit();
    EXPECT_TRUE(committed.has_value());
    return id ? *id : 0;
  }
  std::int64_t scalar(const std::string& sql) { return db::testing::scalar(conn(), sql); }
  std::string text(const std::string& sql) { return db::testing::text_scalar(conn(), sql); }
  // "offer:quantity:status" of an event's pushes, in queue order.
  std::string pushes(std::int64_t event_id) {
    return text(fmt::format("SELECT coalesce(group_concat(offer_id || ':' || quantity || ':' || status, ' '), '')"
                            " FROM (SELECT * FROM warehouse_event_offers WHERE event_id = {} ORDER BY id)",
                            event_id));
  }

  // Runs the engine; the sink records "name eventId status done/total".
  Status push(std::optional<std::int64_t> event_filter = std::nullopt, std::vector<std::int64_t> announced = {},
              bool bypass = false) {
    ProgressSink sink = [this](std::string_view name, records::WarehouseEventProgress p) -> Task<void> {
      std::lock_guard lock(sent_mutex_);
      sent_.push_back(fmt::format("{} {} {} {}/{}", name, p.eventId, json::enum_text(p.status), p.done, p.total));
      co_return;
    };
    return block_on(rt_.io(), push_offer_stocks(env_, 1, event_filter, std::move(announced), bypass, sink));
  }
  std::vector<std::string> sent() {
    std::lock_guard lock(sent_mutex_);
    return sent_;
  }

  db::testing::TempDir dir_;
  Runtime rt_;
  db::Db db_;
  std::optional<db::PooledConnection> conn_;
  std::int64_t allegro_ = 0;
  std::int64_t erli_ = 0;
  std::shared_ptr<SetMarketplace> market_ = std::make_shared<SetMarketplace>();
  StockPushEnv env_;
  std::mutex sent_mutex_;
  std::vector<std::string> sent_;
};

}  // namespace vestrano::stock_sync::testing

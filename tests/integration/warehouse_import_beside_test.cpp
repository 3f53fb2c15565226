// The automatic stock moves beside a warehouse import, over the real program
// and the fakes: an Allegro order that the orders sync brings and the stock
// session takes off stock, a return received into stock and a delivery
// received, each while the import stages its file and each after its swap.
// Every one ends applied to the imported catalogue or refused and told,
// never answered "saved" and then missing: the rows (stock, events, the
// ledger and its due orders, the return's receipt), the answers and the
// marketplace's stock say which.
//
// A write while the swap holds the write lock waits for it in SQLite's busy
// handler, which a test cannot see without a timed wait; the database-level
// table of writers and phases holds the swap to its outcome instead.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>

#include <fmt/format.h>

#include "core/time.hpp"
#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/sqlite.hpp"
#include "db/support.hpp"
#include "event_wait.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"
#include "orchestrators/orders/orders_sync.hpp"
#include "orchestrators/warehouse/stock_gate.hpp"
#include "orchestrators/warehouse/stock_sync.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr std::int32_t kOwner = 1;
constexpr const char* kOffer = "7700000001";  // the Allegro offer of the linked product
constexpr std::int64_t kFileStock = 20;       // the linked product's stock in the backup file
constexpr std::int64_t kOrdered = 2;
constexpr std::int64_t kDelivered = 5;

// The stock sessions that follow an orders sync, counted as they end, so
// that a test waits for the session of its run rather than for a time.
struct SessionsEnded {
  std::mutex mutex;
  std::condition_variable changed;
  int ended = 0;
  void end() {
    std::lock_guard lock(mutex);
    ++ended;
    changed.notify_all();
  }
  int count() {
    std::lock_guard lock(mutex);
    return ended;
  }
  bool wait_past(int seen) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kEventWait, [&] { return ended > seen; });
  }
};

// One seller's program on the fakes: Allegro (orders, the offer's stock) and
// InPost Merchant (returns), a product "Kubek" linked to one Allegro offer,
// the stock sync on orders, and a backup file of `products` products whose
// "Kubek" has kFileStock pieces.
class Seller {
 public:
  explicit Seller(int products) : sessions_(std::make_shared<SessionsEnded>()) {
    use_fake_vendor(env_, vendor_, kOwner);
    env_.set("VESTRANO_ALLEGRO_API_URL", allegro_.origin());
    env_.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro_.origin());
    env_.set("VESTRANO_INPOST_MERCHANT_URL", merchant_.origin());
    allegro_.seed_demo_account(20261230, 4, 10);
    allegro_.add_product_offer({{"id", kOffer}, {"name", "Kubek"}, {"stock", {{"available", 7}}}});
    merchant_.seed_demo(6);
    TestApp::Options options;
    // The orders sync hands its orders to the stock session as the program
    // does; the session is counted when it ends.
    options.after_setup = [sessions = sessions_](shell::AppHandle& app) {
      auto follow = app.state().try_get<orders::OrdersSyncFollowUp>();
      if (!follow) return;
      follow->after_success = [sessions](const shell::AppHandlePtr& handle, std::int64_t owner) {
        auto ctx = stock_sync::stock_sync_context(handle);
        if (!ctx) return sessions->end();
        auto run = [ctx = std::move(*ctx), owner, sessions]() -> Task<void> {
          co_await stock_sync::run_warehouse_stock_sync_session(ctx, static_cast<std::int32_t>(owner));
          sessions->end();
        };
        boost::asio::co_spawn(handle->executor(), std::move(run), boost::asio::detached);
      };
    };
    app_ = std::make_unique<TestApp>(std::move(options));
    client_ = app_->client();
    save_vendor_session(*app_, vendor_, kOwner);
    for (const auto& [platform, account] : {std::pair{"allegro", "sklep"}, std::pair{"inpost_merchant", "magazyn"}}) {
      const auto integration = vendor_.add_integration(kOwner, platform, account);
      exec(fmt::format("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES ({}, {}, '{}', '{}')",
                       kOwner, integration, platform, account));
    }
    // The orders the fakes hold, then the returns that name them.
    sync_orders();
    int next = 100000;
    for (const auto& id : merchant_.return_ids())
      exec(fmt::format("INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name,"
                       " customer_name, customer_city, amount_minor) SELECT {0}, {1}, id, '{2}',"
                       " '2026-12-01T10:00:00.000Z', 'shipped', 'InPost', 'Ewa', 'Kraków', 4999 FROM accounts"
                       " WHERE platform = 'inpost_merchant' AND NOT EXISTS (SELECT 1 FROM orders WHERE external_id = '{2}')",
                       next++, kOwner, merchant_.return_details(id)["orderId"].get<std::string>()));
    client_->listen("returns-sync-end");
    EXPECT_TRUE(client_->invoke("returns_sync").ok);
    EXPECT_TRUE(client_->next_event("returns-sync-end").has_value());
    // The offer as the offers sync stores it, and the product linked to it.
    exec(fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
                     " SELECT {}, id, '{}', 'Kubek', 'KUB-1', 'active', 2999, 7 FROM accounts WHERE platform = 'allegro'",
                     kOwner, kOffer));
    old_product_ = call("warehouse_product_create",
                        {{"product", {{"name", "Kubek"}, {"sku", "KUB-1"}, {"quantity", 11}}}})
                       .get<std::int64_t>();
    // A return of the mug, not yet received.
    for (const auto& id : merchant_.return_ids()) {
      if (merchant_.return_details(id)["status"] != "NEW") continue;
      const auto local = std::to_string(number(fmt::format("SELECT id FROM customer_returns WHERE external_id = '{}'", id)));
      auto details = client_->invoke("get_single_return_details", {{"returnId", local}});
      if (!details.ok || details.value["items"].empty()) continue;
      return_id_ = local;
      return_item_ = details.value["items"][0]["id"].get<std::string>();
      break;
    }
    EXPECT_FALSE(return_item_.empty()) << "the fake holds no open return";
    // The return's line came through the InPost offer it was sold by, which
    // the seller keeps linked to the mug beside the Allegro one: the mug is
    // what the line took, as the returns sync would have read it had the
    // link stood before it.
    exec(fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
                     " SELECT {0}, a.id, s.offer_external_id, 'Kubek', 'KUB-1', 'active', 2999, 7 FROM accounts a,"
                     " return_item_sources s WHERE a.platform = 'inpost_merchant' AND s.return_id = {1}"
                     " AND s.item_id = '{2}'",
                     kOwner, return_id_, return_item_));
    link(old_product_);
    exec(fmt::format("DELETE FROM return_item_products WHERE return_id = {0}; INSERT INTO return_item_products"
                     " (owner_id, return_id, item_id, product_id, pieces) VALUES ({1}, {0}, '{2}', {3}, 1)",
                     return_id_, kOwner, return_item_, old_product_));
    call("set_warehouse_sync_mode", {{"mode", "onOrders"}});
    // The backup: "Kubek" and products enough to stage for a while.
    Json catalog = Json::array();
    catalog.push_back({{"key", 1}, {"name", "Kubek"}, {"sku", "KUB-1"}, {"ean", nullptr}, {"quantity", kFileStock},
                       {"lowStockThreshold", 0}, {"syncStock", true}});
    for (int i = 2; i <= products; ++i)
      catalog.push_back({{"key", i}, {"name", fmt::format("Produkt {}", i)}, {"sku", fmt::format("P-{}", i)},
                         {"ean", nullptr}, {"quantity", i}, {"lowStockThreshold", 0}, {"syncStock", false}});
    file_ = (app_->data_dir() / "magazyn.json").string();
    std::ofstream(file_) << Json{{"format", "vestrano-magazyn"}, {"version", 1}, {"exportedAt", "2026-12-29T10:00:00Z"},
                                 {"catalog", catalog}, {"yards", Json::array()}}.dump();
  }

  Json call(const std::string& command, Json args = Json::object()) {
    auto answer = client_->invoke(command, std::move(args));
    EXPECT_TRUE(answer.ok) << command << ": " << answer.value.dump();
    return answer.value;
  }
  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    ASSERT_TRUE(conn);
    db::testing::exec(**conn, sql);
  }
  std::int64_t number(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    EXPECT_TRUE(conn);
    return conn ? db::testing::scalar(**conn, sql) : -1;
  }
  // The mug's offers: the Allegro one and the InPost one its return came by.
  Json offer_ids() {
    Json ids = Json::array();
    auto conn = db::get_pooled_connection(pool());
    EXPECT_TRUE(conn);
    if (!conn) return ids;
    auto listed = db::query_row_list(
        **conn,
        "SELECT f.id FROM offers f JOIN accounts a ON a.id = f.account_id WHERE f.external_id = ?1"
        " OR (a.platform = 'inpost_merchant' AND f.external_id IN (SELECT offer_external_id FROM return_item_sources"
        " WHERE return_id = ?2 AND item_id = ?3)) ORDER BY f.id",
        {std::string(kOffer), std::stoll(return_id_.empty() ? "0" : return_id_), return_item_},
        [](const db::Row& row) { return row.column_i64(0); });
    EXPECT_TRUE(listed.has_value());
    if (listed) for (auto id : *listed) ids.push_back(id);
    return ids;
  }
  // The product's settings as the seller saves them: linked to its offers,
  // its stock pushed to them.
  void link(std::int64_t product) {
    call("warehouse_product_save_settings",
         {{"productId", product},
          {"settings", {{"reserved", 0}, {"lowStockThreshold", 0}, {"syncStock", true}, {"offerIds", offer_ids()},
                        {"placeIds", Json::array()}, {"stockQuantity", nullptr}, {"bundles", Json::array()}}}});
  }
  // An orders sync to its end, and the stock session that follows it.
  void sync_orders() {
    const int seen = sessions_->count();
    client_->listen("orders-sync-end");
    auto ran = client_->invoke("orders_sync");
    ASSERT_TRUE(ran.ok) << ran.value.dump();
    ASSERT_TRUE(client_->next_event("orders-sync-end").has_value());
    ASSERT_TRUE(sessions_->wait_past(seen)) << "no stock session after the orders sync";
  }
  // A buyer's order of kOrdered mugs at Allegro, brought by an orders sync.
  std::string order_at_allegro() {
    Json form = allegro_.checkout_form(allegro_.checkout_form_ids().front());
    const auto id = fmt::format("5f0e4c3a-9b1d-4c2e-8a7f-{:012}", ++orders_);
    const auto now = format_db_time(now_utc());
    Json item = form["lineItems"][0];
    item["id"] = fmt::format("6b1e5d4b-0c2e-4d3f-9b80-{:012}", orders_);
    item["offer"] = {{"id", kOffer}, {"name", "Kubek"}};
    item["quantity"] = kOrdered;
    item["boughtAt"] = now;
    form["id"] = id;
    form["lineItems"] = Json::array({item});
    form["status"] = "READY_FOR_PROCESSING";
    form["updatedAt"] = now;
    allegro_.add_checkout_form(form);
    sync_orders();
    return id;
  }
  Client::Answer receive_return() {
    const Json units = Json::array({{{"condition", "full"}, {"restock", true}, {"placeId", nullptr}}});
    return client_->invoke("returns_receive",
                           {{"params", {{"returnId", return_id_},
                                        {"items", Json::array({{{"itemId", return_item_}, {"units", units}}})},
                                        {"decision", {{"kind", "accept"}}}}}});
  }
  Client::Answer deliver(std::int64_t product, const std::string& key) {
    Json draft{{"date", "2026-12-30"}, {"supplier", "Hurtownia Ceramiki"},
               {"lines", Json::array({{{"productId", product}, {"quantity", kDelivered}}})}};
    return client_->invoke("warehouse_delivery_accept", {{"deliveryId", nullptr}, {"draft", draft}, {"idempotencyKey", key}});
  }
  // The import of the file (the catalogue's by default), as the page starts
  // it: chosen, then run.
  std::future<Client::Answer> start_import(std::string file = {}) {
    if (file.empty()) file = file_;
    choose_in_dialog(*app_, *client_, {file});
    importer_ = app_->client();
    return std::async(std::launch::async, [this, file] {
      return importer_->invoke("warehouse_backup_import", {{"path", file}}, kEventWait);
    });
  }
  // A file of the map alone: one yard with one pallet.
  std::string map_only_file() {
    const auto path = (app_->data_dir() / "mapa.json").string();
    const Json pallet{{"kind", "pallet"}, {"id", "plik-p1"}, {"code", "P1"},   {"levels", 1}, {"filled", {false}},
                      {"note", ""},       {"x", 1},          {"y", 1},         {"width", 6},  {"height", 4}};
    std::ofstream(path) << Json{{"format", "vestrano-magazyn"}, {"version", 1}, {"exportedAt", "2026-12-29T10:00:00Z"},
                                {"catalog", nullptr}, {"yards", {{{"name", "Hala z pliku"}, {"objects", {pallet}}}}}}.dump();
    return path;
  }
  // The seller's writes of the map: a yard's layout, one place.
  Client::Answer save_layout(std::int64_t yard, const std::string& object_id) {
    const Json pallet{{"kind", "pallet"}, {"id", object_id}, {"code", "P9"}, {"levels", 1}, {"filled", {false}},
                      {"note", ""},       {"x", 3},          {"y", 2},       {"width", 6},  {"height", 4}};
    return client_->invoke("warehouse_yard_save_layout", {{"yardId", yard}, {"objects", {pallet}}});
  }
  Client::Answer save_place(std::int64_t yard, const std::string& object_id, std::int64_t product) {
    const Json pallet{{"kind", "pallet"}, {"id", object_id}, {"code", "P9"}, {"levels", 1}, {"filled", {false}},
                      {"note", ""},       {"x", 3},          {"y", 2},       {"width", 6},  {"height", 4}};
    return client_->invoke("warehouse_place_save", {{"yardId", yard},
                                                    {"place", pallet},
                                                    {"products", {{{"productId", product}, {"level", nullptr}}}}});
  }
  // The product dialog's settings: linked to the mug's offers, a stock set or none.
  Json settings(std::optional<std::int64_t> quantity) {
    return {{"reserved", 0},          {"lowStockThreshold", 0},  {"syncStock", true},
            {"offerIds", offer_ids()}, {"placeIds", Json::array()}, {"stockQuantity", quantity ? Json(*quantity) : Json()},
            {"bundles", Json::array()}};
  }
  // A stock change of the product as its dialog saves it.
  Client::Answer set_stock(std::int64_t product, std::int64_t quantity) {
    return client_->invoke("warehouse_product_save_settings", {{"productId", product}, {"settings", settings(quantity)}});
  }
  // The product dialog's save of a new name, with the stock it showed.
  Client::Answer rename(std::int64_t product, const std::string& name, std::int64_t quantity) {
    return client_->invoke("warehouse_product_update",
                           {{"productId", product},
                            {"product", {{"name", name}, {"sku", "KUB-1"}, {"ean", nullptr}, {"quantity", quantity},
                                         {"baseQuantity", quantity}, {"photo", nullptr}, {"removePhoto", false},
                                         {"settings", settings(std::nullopt)}}}});
  }
  std::int64_t mug() { return number("SELECT id FROM warehouse_products WHERE owner_id = 1 AND sku = 'KUB-1'"); }
  std::int64_t stock(std::int64_t product) {
    return number(fmt::format("SELECT quantity FROM warehouse_products WHERE id = {}", product));
  }
  std::int64_t order_id(const std::string& external) {
    return number(fmt::format("SELECT id FROM orders WHERE external_id = '{}'", external));
  }
  // The mug's stock at Allegro, as the stock push left it.
  std::int64_t offer_stock() { return allegro_.product_offer(kOffer)["stock"]["available"].get<std::int64_t>(); }

  db::Db pool() { return app_->shell().state().try_get<db::PoolState>(); }
  std::int64_t old_product() const { return old_product_; }
  Client& client() { return *client_; }

 private:
  fakes::FakeVendorServer vendor_;
  fakes::FakeAllegroServer allegro_;
  fakes::FakeInpostMerchantServer merchant_;
  EnvOverride env_;
  std::shared_ptr<SessionsEnded> sessions_;
  std::unique_ptr<TestApp> app_;
  std::unique_ptr<Client> client_;
  std::unique_ptr<Client> importer_;
  std::int64_t old_product_ = 0;
  std::string return_id_, return_item_, file_;
  int orders_ = 0;
};

// The hold of an import at the end of its staging: its row running, the
// warehouse's tables refusing writes, until released.
class StagingHold {
 public:
  StagingHold() {
    auto released = release_.get_future().share();
    db::warehouse::set_backup_import_steps_for_testing([this, released](std::string_view step) {
      if (step != "staged") return;
      reached_.set_value();
      released.wait();
    });
  }
  ~StagingHold() {
    release();
    db::warehouse::set_backup_import_steps_for_testing({});
  }
  bool reached() { return reached_.get_future().wait_for(kEventWait) == std::future_status::ready; }
  void release() {
    if (released_) return;
    released_ = true;
    release_.set_value();
  }

 private:
  std::promise<void> reached_, release_;
  bool released_ = false;
};

// Each automatic stock move while the import stages and after its swap.
// While it stages: the order is stored and stays due (the session takes
// nothing off a catalogue the swap replaces), the return's receipt and the
// delivery are refused naming the import and leave no row. The order that
// waited meets the imported catalogue when the import answers, before any
// link (the file carries no offer links): it takes nothing, as any order of
// an offer linked to none, and is counted and listed at that answer, a
// link made after it taking nothing for it. After the swap an order of the
// linked mug is taken off it and pushed to Allegro; the receipt repeated
// meets a line whose product went with the old catalogue: it goes back to
// the imported mug where the mug's offers are linked again, and otherwise
// says it gave nothing back; a delivery of the imported mug applies.
TEST(WarehouseImportBeside, EveryAutomaticStockMoveEndsAppliedToTheImportedCatalogueOrTold) {
  enum class Phase { Staging, After };
  struct Case {
    const char* name;
    Phase phase;
    bool linked;  // the imported mug linked to the offer after the import's answer
  };
  const Case cases[] = {
      {"while the import stages, linked after the answer", Phase::Staging, true},
      {"while the import stages, its session before the link", Phase::Staging, false},
      {"after the swap", Phase::After, true},
  };
  for (const auto& [name, phase, linked] : cases) {
    SCOPED_TRACE(name);
    Seller seller(40);
    const auto old_mug = seller.old_product();
    std::string ordered;
    if (phase == Phase::Staging) {
      // The import's answer outlives the hold, so that a failed check
      // releases the import before it waits for the answer.
      std::future<Client::Answer> import;
      std::optional<StagingHold> hold(std::in_place);
      import = seller.start_import();
      ASSERT_TRUE(hold->reached());
      ordered = seller.order_at_allegro();
      const auto order = seller.order_id(ordered);
      EXPECT_EQ(seller.number(fmt::format("SELECT count(*) FROM warehouse_order_stock_ledger WHERE order_id = {}", order)), 0)
          << "the session took an order off a catalogue the swap replaces";
      EXPECT_EQ(seller.stock(old_mug), 11);
      auto received = seller.receive_return();
      EXPECT_FALSE(received.ok);
      EXPECT_EQ(received.value, "err_warehouse_import_running");
      auto delivered = seller.deliver(old_mug, "dostawa-w-trakcie");
      EXPECT_FALSE(delivered.ok);
      EXPECT_EQ(delivered.value, "err_warehouse_import_running");
      EXPECT_EQ(seller.number("SELECT count(*) FROM warehouse_deliveries"), 0);
      EXPECT_EQ(seller.number("SELECT count(*) FROM return_receipt_stock"), 0);
      EXPECT_EQ(seller.number("SELECT count(*) FROM warehouse_events WHERE type IN ('delivery', 'returnRestock')"), 0);
      // No session runs until the seller has linked the mug: the gate is
      // held from before the swap until then, so the import's answer alone
      // settles the order that waited.
      auto gate = stock_sync::warehouse_stock_sync_gate().try_acquire();
      ASSERT_TRUE(wait_until_true([&] {
        if (!gate.held()) gate = stock_sync::warehouse_stock_sync_gate().try_acquire();
        return gate.held();
      }));
      hold->release();
      auto answer = import.get();
      ASSERT_TRUE(answer.ok) << answer.value.dump();
      // Counted when the import answers, as its line reads it.
      auto counted = seller.call("warehouse_unlinked_orders");
      EXPECT_EQ(counted["total"], 1) << counted;
      EXPECT_EQ(counted["pieces"], kOrdered) << counted;
      hold.reset();
      if (linked) seller.link(seller.mug());
      gate.reset();
    } else {
      auto import = seller.start_import();
      auto answer = import.get();
      ASSERT_TRUE(answer.ok) << answer.value.dump();
      seller.link(seller.mug());
    }
    const auto mug = seller.mug();
    ASSERT_NE(mug, old_mug);
    EXPECT_EQ(seller.stock(mug), kFileStock) << "the imported mug has the file's stock";
    EXPECT_EQ(seller.number("SELECT count(*) FROM warehouse_products WHERE owner_id = 1"), 40);

    // The order: one that waited through the staging was taken when the
    // import answered (the next session finds nothing more of it); a new one
    // by its session.
    if (phase == Phase::Staging) seller.sync_orders();
    else ordered = seller.order_at_allegro();
    const auto order = seller.order_id(ordered);
    EXPECT_EQ(seller.number(fmt::format("SELECT count(*) FROM warehouse_order_stock_pending WHERE order_id = {}", order)), 0)
        << "the order stays due";
    EXPECT_EQ(seller.number(fmt::format("SELECT count(*) FROM warehouse_order_stock_ledger WHERE order_id = {} AND state = 'applied'",
                                        order)),
              1);
    // Only an order after the link takes its pieces off the imported mug.
    const bool took = linked && phase == Phase::After;
    const std::int64_t taken = took ? kOrdered : 0;
    EXPECT_EQ(seller.number(fmt::format("SELECT count(*) FROM warehouse_order_stock_ledger_products WHERE order_id = {}"
                                        " AND product_id = {} AND quantity = {}",
                                        order, mug, kOrdered)),
              took ? 1 : 0);
    EXPECT_EQ(seller.number(fmt::format("SELECT count(*) FROM warehouse_order_stock_ledger_products WHERE order_id = {}",
                                        order)),
              took ? 1 : 0)
        << "taken off a product the swap removed";
    EXPECT_EQ(seller.stock(mug), kFileStock - taken);
    EXPECT_EQ(seller.number(fmt::format("SELECT count(*) FROM warehouse_events e JOIN warehouse_event_products p"
                                        " ON p.event_id = e.id WHERE e.type = 'stockSync' AND p.product_id = {}",
                                        mug)),
              took ? 1 : 0);
    // An order that took nothing because the import left its offer without
    // a product is told and listed, with its pieces.
    auto unlinked = seller.call("warehouse_unlinked_orders");
    EXPECT_EQ(unlinked["total"], took ? 0 : 1) << unlinked;
    // (Unlinked, both of the mug's offers: the Allegro one and the InPost one.)
    EXPECT_EQ(unlinked["offersUnlinked"], linked ? 0 : 2) << unlinked;
    if (!took) {
      EXPECT_EQ(unlinked["pieces"], kOrdered);
      ASSERT_EQ(unlinked["orders"].size(), 1u);
      EXPECT_EQ(unlinked["orders"][0]["orderId"], order);
      EXPECT_EQ(unlinked["orders"][0]["externalId"], ordered);
      // Named by the product the offer linked before the import, the seller's to set by hand.
      const auto offer_id = seller.number(fmt::format("SELECT id FROM offers WHERE external_id = '{}'", kOffer));
      EXPECT_EQ(unlinked["orders"][0]["lines"],
                Json::array({{{"name", "Kubek"},
                              {"quantity", kOrdered},
                              {"kind", "notTaken"},
                              {"reason", "unlinked"},
                              {"way", "hand"},
                              {"offerId", offer_id},
                              {"productId", 0},
                              {"products", Json::array({{{"name", "Kubek"}, {"sku", "KUB-1"}, {"pieces", kOrdered}}})}}}));
    }

    // The return: its line's product went with the old catalogue. Where the
    // seller linked the imported mug to the offers again, the InPost offer
    // the line came by links the mug alone, so the mug stands for the one
    // the line took and the piece goes back to it, once, as a cancelled
    // order's pieces would. Unlinked, nothing tells which product stands for
    // it: nothing goes back, and the answer says which piece it left.
    auto received = seller.receive_return();
    ASSERT_TRUE(received.ok) << received.value.dump();
    const std::int64_t returned = linked ? 1 : 0;
    if (linked) {
      EXPECT_TRUE(received.value["stockSkipped"].empty()) << received.value["stockSkipped"];
    } else {
      ASSERT_EQ(received.value["stockSkipped"].size(), 1u) << received.value["stockSkipped"];
      EXPECT_EQ(received.value["stockSkipped"][0]["productId"], old_mug);
      EXPECT_EQ(received.value["stockSkipped"][0]["quantity"], 1);
      EXPECT_EQ(received.value["stockSkipped"][0]["kind"], "restock");
    }
    EXPECT_EQ(seller.stock(mug), kFileStock - taken + returned);
    EXPECT_EQ(seller.number("SELECT count(*) FROM warehouse_events WHERE type = 'returnRestock'"), returned);
    EXPECT_EQ(seller.number(fmt::format("SELECT count(*) FROM return_receipt_stock WHERE product_id = {} AND quantity = 1",
                                        linked ? mug : old_mug)),
              1);
    // Received again as it was: nothing moves twice.
    ASSERT_TRUE(seller.receive_return().ok);
    EXPECT_EQ(seller.stock(mug), kFileStock - taken + returned);

    // The delivery of the imported mug applies; one of the old mug is told
    // that the import replaced it.
    auto old_delivery = seller.deliver(old_mug, "dostawa-starego");
    EXPECT_FALSE(old_delivery.ok);
    EXPECT_EQ(old_delivery.value, "err_warehouse_import_replaced");
    auto delivered = seller.deliver(mug, "dostawa-po-imporcie");
    ASSERT_TRUE(delivered.ok) << delivered.value.dump();
    EXPECT_EQ(seller.stock(mug), kFileStock - taken + returned + kDelivered);
    EXPECT_EQ(seller.number("SELECT count(*) FROM warehouse_deliveries"), 1);
    if (!linked) {
      // Nothing links the offer: the delivery's event has nothing to push.
      EXPECT_EQ(seller.number("SELECT count(*) FROM warehouse_event_offers"), 0);
      EXPECT_EQ(seller.offer_stock(), 7);
      // Linked later, the offer takes the next orders; the order before
      // stays listed and takes nothing.
      seller.link(mug);
      seller.sync_orders();
      EXPECT_EQ(seller.stock(mug), kFileStock + kDelivered);
      auto after_link = seller.call("warehouse_unlinked_orders");
      EXPECT_EQ(after_link["total"], 1);
      EXPECT_EQ(after_link["offersUnlinked"], 0);
      const auto next = seller.order_id(seller.order_at_allegro());
      EXPECT_EQ(seller.stock(mug), kFileStock + kDelivered - kOrdered);
      EXPECT_EQ(seller.call("warehouse_unlinked_orders")["total"], 1) << "order " << next << " took its pieces";
      continue;
    }
    // Allegro ends with the imported mug's stock.
    EXPECT_TRUE(wait_until_true([&] { return seller.offer_stock() == kFileStock - taken + returned + kDelivered; }))
        << "Allegro shows " << seller.offer_stock();
  }
}

// A write the import's swap overtook is told, where the seller acted, that
// the import replaced what it names: while the import stages the map's and
// the catalogue's writes are refused naming the import, and the same writes
// after the swap (the seller's retry, a dialog opened before it) name the
// replacement, which no retry mends. A row that never was is refused as
// any request that breaks a rule.
TEST(WarehouseImportBeside, EveryWriteTheSwapOvertookIsToldTheImportReplacedIt) {
  Seller seller(10);
  const auto old_mug = seller.old_product();
  const auto yard = seller.call("warehouse_yard_create", {{"name", "Hala"}})["id"].get<std::int64_t>();
  ASSERT_TRUE(seller.save_layout(yard, "p-stary").ok);
  struct Write {
    const char* name;
    std::function<Client::Answer()> send;
  };
  const std::vector<Write> writes = {
      {"a yard's layout", [&] { return seller.save_layout(yard, "p-stary"); }},
      {"one place with its product", [&] { return seller.save_place(yard, "p-stary", old_mug); }},
      {"the yard's name", [&] { return seller.client().invoke("warehouse_yard_rename", {{"yardId", yard}, {"name", "Plac"}}); }},
      {"a stock change", [&] { return seller.set_stock(old_mug, 30); }},
      {"the product dialog's save", [&] { return seller.rename(old_mug, "Kubek duży", 11); }},
      {"a delivery", [&] { return seller.deliver(old_mug, "dostawa-zastapiona"); }},
  };
  {
    std::future<Client::Answer> import;
    std::optional<StagingHold> hold(std::in_place);
    import = seller.start_import();
    ASSERT_TRUE(hold->reached());
    for (const auto& write : writes) {
      SCOPED_TRACE(write.name);
      auto answer = write.send();
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.value, "err_warehouse_import_running");
    }
    hold->release();
    auto answer = import.get();
    ASSERT_TRUE(answer.ok) << answer.value.dump();
  }
  for (const auto& write : writes) {
    SCOPED_TRACE(write.name);
    auto answer = write.send();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "err_warehouse_import_replaced");
  }
  EXPECT_EQ(seller.number("SELECT count(*) FROM warehouse_yards"), 0);
  EXPECT_EQ(seller.number("SELECT count(*) FROM warehouse_deliveries"), 0);
  // Rows that never were: refused, not told as replaced.
  auto never = seller.set_stock(old_mug + 100000, 3);
  EXPECT_EQ(never.value, "err_request_rejected");
  EXPECT_EQ(seller.save_layout(yard + 100000, "p-nowy").value, "err_request_rejected");
  // The imported products take the writes.
  EXPECT_TRUE(seller.set_stock(seller.mug(), 30).ok);
}

// A file without a catalogue replaces the map alone, so it holds the map's
// writes alone: while it stages, the products take a stock change, a new
// name, a delivery, a return's restock, an order taken off stock, a product
// imported from an offer; the yards refuse their writes. After the swap the
// catalogue keeps all of them and the old yard's layout is told replaced.
TEST(WarehouseImportBeside, AMapOnlyImportRefusesNoProductWrite) {
  Seller seller(10);
  const auto mug = seller.old_product();
  const auto yard = seller.call("warehouse_yard_create", {{"name", "Hala"}})["id"].get<std::int64_t>();
  seller.exec(fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
                          " SELECT {}, id, '7700000002', 'Podstawka', 'POD-1', 'active', 999, 4 FROM accounts"
                          " WHERE platform = 'allegro'",
                          kOwner));
  const auto saucer = seller.number("SELECT id FROM offers WHERE external_id = '7700000002'");
  const auto products_before = seller.number("SELECT count(*) FROM warehouse_products");
  {
    std::future<Client::Answer> import;
    std::optional<StagingHold> hold(std::in_place);
    import = seller.start_import(seller.map_only_file());
    ASSERT_TRUE(hold->reached());
    EXPECT_EQ(seller.number("SELECT holds_catalog FROM warehouse_import_stagings WHERE running = 1"), 0);
    auto stocked = seller.set_stock(mug, 15);
    EXPECT_TRUE(stocked.ok) << stocked.value.dump();
    auto renamed = seller.rename(mug, "Kubek duży", 15);
    EXPECT_TRUE(renamed.ok) << renamed.value.dump();
    auto delivered = seller.deliver(mug, "dostawa-obok-mapy");
    EXPECT_TRUE(delivered.ok) << delivered.value.dump();
    auto received = seller.receive_return();
    EXPECT_TRUE(received.ok) << received.value.dump();
    seller.order_at_allegro();
    auto imported = seller.client().invoke("warehouse_import_offers", {{"selection", {{"kind", "ids"}, {"offerIds", {saucer}}}}});
    EXPECT_TRUE(imported.ok) << imported.value.dump();
    auto layout = seller.save_layout(yard, "p-obok");
    EXPECT_FALSE(layout.ok);
    EXPECT_EQ(layout.value, "err_warehouse_import_running");
    hold->release();
    auto answer = import.get();
    ASSERT_TRUE(answer.ok) << answer.value.dump();
  }
  EXPECT_EQ(seller.stock(mug), 15 + kDelivered - kOrdered + 1);
  EXPECT_EQ(seller.number(fmt::format("SELECT count(*) FROM warehouse_products WHERE id = {} AND name = 'Kubek duży'", mug)), 1);
  EXPECT_EQ(seller.number("SELECT count(*) FROM warehouse_products"), products_before + 1);
  EXPECT_EQ(seller.number("SELECT count(*) FROM warehouse_deliveries"), 1);
  EXPECT_EQ(seller.number("SELECT count(*) FROM warehouse_yards WHERE name = 'Hala z pliku'"), 1);
  EXPECT_EQ(seller.save_layout(yard, "p-po").value, "err_warehouse_import_replaced");
  EXPECT_EQ(seller.call("warehouse_unlinked_orders")["total"], 0) << "a map-only import leaves every link";
}

}  // namespace
}  // namespace vestrano::testing

// The warehouse commands over the real transport: products and deliveries
// (one stock change per acceptance key), the sync mode, the map and the
// backup file exported, inspected and imported; the stock push after a
// delivery (with a stand-in marketplace), its events, the retry and the gate,
// and a job that outlives its command's wait (rolled back, never committed).
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <boost/asio/post.hpp>

#include "app/application.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/sqlite.hpp"
#include "event_wait.hpp"
#include "integration/harness.hpp"
#include "orchestrators/warehouse/stock_gate.hpp"
#include "orchestrators/warehouse/stock_sync.hpp"
#include "shell/dirs.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;

class WarehouseCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.sign_in_owner("1");
    client_ = app_.client();
  }
  Json call(const std::string& command, Json args = Json::object()) {
    auto answer = client_->invoke(command, std::move(args));
    EXPECT_TRUE(answer.ok) << command << ": " << answer.value.dump();
    return answer.value;
  }
  Json refused(const std::string& command, Json args) {
    auto answer = client_->invoke(command, std::move(args));
    EXPECT_FALSE(answer.ok) << command;
    return answer.value;
  }
  std::int64_t quantity_of(std::int64_t id) {
    auto page = call("warehouse_products_page", {{"params", {{"search", ""}, {"stock", "all"}, {"pageIndex", 0}, {"pageSize", 50}}}});
    for (const auto& row : page["rows"])
      if (row["id"] == id) return row["quantity"].get<std::int64_t>();
    ADD_FAILURE() << "no product " << id;
    return -1;
  }

  // One product's photo lies in the owner's folder; the other's path points
  // into another owner's folder, which nothing of this owner may touch.
  std::pair<std::filesystem::path, std::filesystem::path> photos_mine_and_theirs(const Json& own, const Json& stray) {
    auto dirs = shell::resolve_storage_dirs(app_.shell());
    EXPECT_TRUE(dirs.has_value());
    if (!dirs) return {};
    const auto mine = dirs->warehouse_images / "1" / "stare.jpg";
    const auto theirs = dirs->warehouse_images / "2" / "cudze.jpg";
    for (const auto& photo : {mine, theirs}) {
      std::filesystem::create_directories(photo.parent_path());
      std::ofstream(photo) << "jpg";
    }
    auto conn = db::get_pooled_connection(app_.shell().state().try_get<db::PoolState>());
    EXPECT_TRUE(conn.has_value());
    for (const auto& [id, photo] : {std::pair{own, mine}, std::pair{stray, theirs}})
      EXPECT_TRUE((*conn)->execute("UPDATE warehouse_products SET photo_path = ?1 WHERE id = ?2 AND owner_id = 1",
                                   {photo.string(), id.get<std::int64_t>()})
                      .has_value());
    return {mine, theirs};
  }

  // A backup of "Kubek" alone, chosen in the open dialog, with "Talerz"
  // added to the catalogue after it was written.
  std::string backup_of_kubek_then_talerz() {
    call("warehouse_product_create", {{"product", {{"name", "Kubek"}, {"sku", ""}, {"quantity", 1}}}});
    auto file = (app_.data_dir() / "magazyn.json").string();
    choose_save_in_dialog(app_, *client_, file);
    call("warehouse_backup_export", {{"path", file}, {"options", {{"catalog", true}, {"yardIds", Json::array()}}}});
    call("warehouse_product_create", {{"product", {{"name", "Talerz"}, {"sku", ""}, {"quantity", 1}}}});
    choose_in_dialog(app_, *client_, {file});
    return file;
  }

  TestApp app_;
  std::unique_ptr<Client> client_;
};

TEST_F(WarehouseCommands, AcceptingTwiceWithOneKeyAddsStockOnce) {
  auto id = call("warehouse_product_create", {{"product", {{"name", " Kubek "}, {"sku", "K-1"}, {"quantity", 2}}}});
  ASSERT_TRUE(id.is_number_integer());
  Json draft{{"date", "2026-12-01"}, {"supplier", "Hurtownia"}, {"lines", Json::array({{{"productId", id}, {"quantity", 5}}})}};
  Json args{{"deliveryId", nullptr}, {"draft", draft}, {"idempotencyKey", "klucz"}};
  auto first = call("warehouse_delivery_accept", args);
  auto again = call("warehouse_delivery_accept", args);
  EXPECT_EQ(first, again);
  EXPECT_EQ(quantity_of(id.get<std::int64_t>()), 7);
  args["draft"]["supplier"] = "Inna hurtownia";
  EXPECT_EQ(refused("warehouse_delivery_accept", args), "err_request_rejected");
  auto events = call("warehouse_events_page", {{"params", {{"search", ""}, {"status", "all"}, {"sort", "newest"},
                                                           {"pageIndex", 0}, {"pageSize", 20}, {"searchTypes", Json::array()}}}});
  EXPECT_EQ(events["total"], 1);
  EXPECT_EQ(events["rows"][0]["type"], "delivery");
  call("warehouse_delivery_revert", {{"deliveryId", first}});
  EXPECT_EQ(quantity_of(id.get<std::int64_t>()), 2);
  EXPECT_EQ(refused("warehouse_delivery_revert", {{"deliveryId", first}}), "err_request_rejected");
}

TEST_F(WarehouseCommands, SyncModeRoundTripsAndBadArgumentsAreRefused) {
  EXPECT_EQ(call("get_warehouse_sync_mode"), "off");
  call("set_warehouse_sync_mode", {{"mode", "15m"}});
  EXPECT_EQ(call("get_warehouse_sync_mode"), "15m");
  auto bad = refused("set_warehouse_sync_mode", {{"mode", "15M"}});
  EXPECT_EQ(bad.get<std::string>().rfind("invalid args `mode` for command `set_warehouse_sync_mode`: ", 0), 0u) << bad;
}

TEST_F(WarehouseCommands, BackupFileIsExportedInspectedAndImported) {
  auto id = call("warehouse_product_create", {{"product", {{"name", "Kubek"}, {"sku", ""}, {"ean", "5901"}, {"quantity", 3}}}});
  auto yard = call("warehouse_yard_create", {{"name", "Hala"}});
  EXPECT_EQ(yard["name"], "Hala");
  Json rack{{"kind", "rack"}, {"id", "r1"}, {"code", "R1"}, {"levels", 2}, {"filled", {false, true}}, {"note", ""},
            {"x", 1.0}, {"y", 2.0}, {"width", 3.0}, {"height", 4.0}};
  call("warehouse_yard_save_layout", {{"yardId", yard["id"]}, {"objects", Json::array({rack})}});
  call("warehouse_place_save", {{"yardId", yard["id"]}, {"place", rack}, {"products", Json::array({{{"productId", id}, {"level", 1}}})}});
  auto file = (app_.data_dir() / "magazyn.json").string();
  choose_save_in_dialog(app_, *client_, file);
  call("warehouse_backup_export", {{"path", file}, {"options", {{"catalog", true}, {"yardIds", {yard["id"]}}}}});
  choose_in_dialog(app_, *client_, {file});
  auto summary = call("warehouse_backup_inspect", {{"path", file}});
  EXPECT_EQ(summary["products"], 1);
  EXPECT_EQ(summary["yards"], Json::array({"Hala"}));
  call("warehouse_backup_import", {{"path", file}});
  auto map = call("warehouse_map_load");
  ASSERT_EQ(map["yards"].size(), 1u);
  EXPECT_EQ(map["yards"][0]["objects"][0]["id"], "r1");
  ASSERT_EQ(map["placements"].size(), 1u);
  EXPECT_EQ(map["placements"][0]["level"], 1);
  EXPECT_NE(map["placements"][0]["product"]["id"], id);  // the import made new products
  EXPECT_EQ(refused("warehouse_backup_export", {{"path", file}, {"options", {{"catalog", false}, {"yardIds", Json::array()}}}}),
            "err_request_rejected");
  { std::ofstream(file) << "{}"; }
  EXPECT_EQ(refused("warehouse_backup_inspect", {{"path", file}}), "err_warehouse_backup_invalid");
}

// A backup run has no time limit but a cancel: a run held at its commit is
// stopped by warehouse_backup_cancel and leaves the warehouse as it was;
// while it runs, a second run of the seller's is refused as busy.
TEST_F(WarehouseCommands, ARunningBackupImportStopsOnCancelAndChangesNothing) {
  const auto file = backup_of_kubek_then_talerz();

  std::promise<void> reached, release;
  auto released = release.get_future().share();
  db::warehouse::set_backup_import_pause_for_testing([&reached, released] {
    reached.set_value();
    released.wait();
  });
  auto other = app_.client();
  auto import = std::async(std::launch::async, [&] { return other->invoke("warehouse_backup_import", {{"path", file}}, kEventWait); });
  ASSERT_EQ(reached.get_future().wait_for(kEventWait), std::future_status::ready);
  EXPECT_EQ(refused("warehouse_backup_export", {{"path", file}, {"options", {{"catalog", true}, {"yardIds", Json::array()}}}}),
            "err_local_busy");
  EXPECT_TRUE(call("warehouse_backup_cancel").is_null());
  release.set_value();
  auto answer = import.get();
  db::warehouse::set_backup_import_pause_for_testing({});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "err_warehouse_backup_cancelled");
  auto page = call("warehouse_products_page", {{"params", {{"search", ""}, {"stock", "all"}, {"pageIndex", 0}, {"pageSize", 20}}}});
  EXPECT_EQ(page["total"], 2) << "the cancelled import changed the catalogue";
  // The next run goes through: the cancel belonged to the run that ended.
  call("warehouse_backup_import", {{"path", file}});
  page = call("warehouse_products_page", {{"params", {{"search", ""}, {"stock", "all"}, {"pageIndex", 0}, {"pageSize", 20}}}});
  EXPECT_EQ(page["total"], 1);
}

TEST_F(WarehouseCommands, AnImportRemovesOldPhotosFromTheOwnersFolderOnly) {
  auto own = call("warehouse_product_create", {{"product", {{"name", "Kubek"}, {"sku", ""}, {"quantity", 1}}}});
  auto stray = call("warehouse_product_create", {{"product", {{"name", "Talerz"}, {"sku", ""}, {"quantity", 1}}}});
  auto file = (app_.data_dir() / "magazyn.json").string();
  choose_save_in_dialog(app_, *client_, file);
  call("warehouse_backup_export", {{"path", file}, {"options", {{"catalog", true}, {"yardIds", Json::array()}}}});
  const auto [mine, theirs] = photos_mine_and_theirs(own, stray);
  choose_in_dialog(app_, *client_, {file});
  call("warehouse_backup_import", {{"path", file}});
  // The replaced photos go after the answer.
  EXPECT_TRUE(wait_until_true([&] { return !std::filesystem::exists(mine); })) << "the replaced photo stayed";
  EXPECT_TRUE(std::filesystem::exists(theirs));
}

// While an import stages its file, a write to the warehouse it replaces is
// answered at once with the import's refusal; a cancel stops the import at
// once, the warehouse takes writes again, and what it staged goes after the
// answer. The import is held at the end of its staging (a file of gigabytes).
TEST_F(WarehouseCommands, AWriteWhileAnImportStagesIsRefusedAtOnceAndACancelStopsIt) {
  call("warehouse_product_create", {{"product", {{"name", "Kubek"}, {"sku", ""}, {"quantity", 1}}}});
  auto file = (app_.data_dir() / "magazyn.json").string();
  choose_save_in_dialog(app_, *client_, file);
  call("warehouse_backup_export", {{"path", file}, {"options", {{"catalog", true}, {"yardIds", Json::array()}}}});
  choose_in_dialog(app_, *client_, {file});

  std::promise<void> reached, release;
  auto released = release.get_future().share();
  db::warehouse::set_backup_import_steps_for_testing([&reached, released](std::string_view step) {
    if (step != "staged") return;
    reached.set_value();
    released.wait();
  });
  auto other = app_.client();
  auto import = std::async(std::launch::async, [&] { return other->invoke("warehouse_backup_import", {{"path", file}}, kEventWait); });
  ASSERT_EQ(reached.get_future().wait_for(kEventWait), std::future_status::ready);
  // A product save is refused at once, naming the import (the swap would
  // drop it), not after the command's limit; the page keeps it to save
  // again.
  const Json talerz = {{"product", {{"name", "Talerz"}, {"sku", ""}, {"quantity", 2}}}};
  auto refused = client_->invoke("warehouse_product_create", talerz);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "err_warehouse_import_running");
  EXPECT_TRUE(call("warehouse_backup_cancel").is_null());
  release.set_value();
  auto answer = import.get();
  db::warehouse::set_backup_import_steps_for_testing({});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "err_warehouse_backup_cancelled");
  // Once the import is over the save goes through, staged photos or not.
  auto saved = client_->invoke("warehouse_product_create", talerz);
  EXPECT_TRUE(saved.ok) << saved.value.dump();
  auto page = call("warehouse_products_page", {{"params", {{"search", ""}, {"stock", "all"}, {"pageIndex", 0}, {"pageSize", 20}}}});
  EXPECT_EQ(page["total"], 2) << "the cancelled import changed the catalogue";
  auto conn = db::get_pooled_connection(app_.shell().state().try_get<db::PoolState>());
  ASSERT_TRUE(conn.has_value());
  EXPECT_TRUE(wait_until_true([&] {
    auto left = db::query_one_row(**conn, "SELECT count(*) FROM warehouse_import_stagings", {},
                                  [](const db::Row& row) { return row.column_i64(0); });
    return left && *left == 0;
  })) << "the staging stayed";
}

// Signing out while an import stages its file is answered as usual and signs
// the seller out; the import, which worked for that seller, stops and
// changes nothing.
TEST_F(WarehouseCommands, ASignOutDuringAnImportSignsOutAndCancelsIt) {
  const auto file = backup_of_kubek_then_talerz();

  std::promise<void> reached, release;
  auto released = release.get_future().share();
  bool held = false;
  db::warehouse::set_backup_import_steps_for_testing([&reached, &held, released](std::string_view step) {
    if (step != "staging" || held) return;
    held = true;
    reached.set_value();
    released.wait();
  });
  auto other = app_.client();
  auto import = std::async(std::launch::async, [&] { return other->invoke("warehouse_backup_import", {{"path", file}}, kEventWait); });
  ASSERT_EQ(reached.get_future().wait_for(kEventWait), std::future_status::ready);
  auto signed_out = client_->invoke("server_logout");
  release.set_value();
  auto answer = import.get();
  db::warehouse::set_backup_import_steps_for_testing({});
  EXPECT_TRUE(signed_out.ok) << signed_out.value.dump();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "err_warehouse_backup_cancelled");
  auto conn = db::get_pooled_connection(app_.shell().state().try_get<db::PoolState>());
  ASSERT_TRUE(conn.has_value());
  EXPECT_EQ(db::read_app_setting(**conn, "srv_owner_id").value_or(""), "") << "the seller stayed signed in";
  auto names = db::query_row_list(**conn, "SELECT name FROM warehouse_products WHERE owner_id = 1 ORDER BY id", {},
                                  [](const db::Row& row) { return row.column_text(0); });
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, (std::vector<std::string>{"Kubek", "Talerz"})) << "the cancelled import changed the catalogue";
  EXPECT_TRUE(wait_until_true([&] {
    auto left = db::query_one_row(**conn, "SELECT count(*) FROM warehouse_import_stagings", {},
                                  [](const db::Row& row) { return row.column_i64(0); });
    return left && *left == 0;
  })) << "the staging stayed";
}

TEST_F(WarehouseCommands, ADeleteRemovesPhotosFromTheOwnersFolderOnly) {
  auto own = call("warehouse_product_create", {{"product", {{"name", "Kubek"}, {"sku", ""}, {"quantity", 1}}}});
  auto stray = call("warehouse_product_create", {{"product", {{"name", "Talerz"}, {"sku", ""}, {"quantity", 1}}}});
  const auto [mine, theirs] = photos_mine_and_theirs(own, stray);
  EXPECT_EQ(call("warehouse_products_delete", {{"selection", {{"kind", "ids"}, {"productIds", Json::array({own, stray})}}}}),
            2);
  EXPECT_FALSE(std::filesystem::exists(mine));
  EXPECT_TRUE(std::filesystem::exists(theirs));
}

// A photo over the size a backup carries stays out of the file, and the
// answer names its product; with every photo in, a saved export answers null.
TEST_F(WarehouseCommands, AnExportNamesTheProductsWhosePhotoIsLeftOut) {
  auto big = call("warehouse_product_create", {{"product", {{"name", "Duży obraz"}, {"sku", ""}, {"quantity", 1}}}});
  call("warehouse_product_create", {{"product", {{"name", "Kubek"}, {"sku", ""}, {"quantity", 1}}}});
  const auto file = (app_.data_dir() / "magazyn.json").string();
  const Json options{{"catalog", true}, {"yardIds", Json::array()}};
  choose_save_in_dialog(app_, *client_, file);
  EXPECT_TRUE(call("warehouse_backup_export", {{"path", file}, {"options", options}}).is_null());

  const auto photo = app_.data_dir() / "obraz.jpg";
  { std::ofstream(photo) << "x"; }
  std::filesystem::resize_file(photo, db::warehouse::kBackupPhotoMaxBytes + 1);  // sparse: costs no disk
  {
    auto conn = db::get_pooled_connection(app_.shell().state().try_get<db::PoolState>());
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE((*conn)->execute("UPDATE warehouse_products SET photo_path = ?1 WHERE id = ?2 AND owner_id = 1",
                                 {photo.string(), big.get<std::int64_t>()})
                    .has_value());
  }
  choose_save_in_dialog(app_, *client_, file);
  auto answer = call("warehouse_backup_export", {{"path", file}, {"options", options}});
  EXPECT_EQ(answer, (Json{{"photosLeftOut", {"Duży obraz"}}}));
  choose_in_dialog(app_, *client_, {file});
  EXPECT_EQ(call("warehouse_backup_inspect", {{"path", file}})["products"], 2);

  // Without a window the download's answer carries the same list.
  auto offered = call("warehouse_backup_export", {{"path", nullptr}, {"options", options}});
  EXPECT_TRUE(offered.at("download").is_string());
  EXPECT_EQ(offered.at("fileName"), "magazyn.vestrmagazyn");
  EXPECT_EQ(offered.at("photosLeftOut"), Json::array({"Duży obraz"}));
}

// The marketplace of the stock push: remembers what each offer shows; an
// offer named in `failing` refuses.
class ShelfMarketplace final : public stock_sync::OfferStockPlatforms {
 public:
  Task<Status> push(std::string, std::int64_t, std::string external_id, std::int64_t quantity) override {
    std::lock_guard lock(mutex_);
    if (failing_.contains(external_id)) co_return fail(AppError::message("err_server_unavailable"));
    shown_[external_id] = quantity;
    co_return Status{};
  }
  void fail_offer(const std::string& id, bool failing) {
    std::lock_guard lock(mutex_);
    if (failing) failing_.insert(id);
    else failing_.erase(id);
  }
  std::optional<std::int64_t> shown(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = shown_.find(id);
    return it == shown_.end() ? std::nullopt : std::optional(it->second);
  }

 private:
  std::mutex mutex_;
  std::set<std::string> failing_;
  std::map<std::string, std::int64_t> shown_;
};

class WarehouseStockPush : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp::Options options;
    options.after_setup = [market = market_](shell::AppHandle& app) {
      app.state().manage(std::make_shared<stock_sync::StockPushPlatforms>(stock_sync::StockPushPlatforms{market}));
    };
    // A known number of blocking threads, so that a test can hold them all.
    // A short command limit, so that a command gives up on a held pool soon.
    options.adjust = [](app::AppOptions& o) {
      o.blocking_threads = kBlockingThreads;
      o.command_wait_limit = 2s;
    };
    app_ = std::make_unique<TestApp>(std::move(options));
    app_->sign_in_owner("1");
    auto db = app_->shell().state().try_get<db::PoolState>();
    auto conn = db::get_pooled_connection(db);
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE((*conn)->execute_batch(
                            "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (1, 1, 'allegro', 'sklep');"
                            "INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
                            " VALUES (1, last_insert_rowid(), 'A-100', 'Kubek', '', 'active', 2999, 0)")
                    .has_value());
    offer_ = (*conn)->last_insert_rowid();
    client_ = app_->client();
    for (const char* event : {"warehouse-event-progress", "warehouse-event-end", "warehouse-event-error",
                              "warehouse-event-recovered"})
      client_->listen(event);
  }
  Json call(const std::string& command, Json args = Json::object()) {
    auto answer = client_->invoke(command, std::move(args));
    EXPECT_TRUE(answer.ok) << command << ": " << answer.value.dump();
    return answer.value;
  }
  // The next end of `event_id`, skipping the ends of other events.
  Json end_of(std::int64_t event_id) {
    for (int i = 0; i < 10; ++i) {
      auto end = client_->next_event("warehouse-event-end");
      if (!end) break;
      if ((*end)["data"]["eventId"] == event_id) return (*end)["data"];
    }
    ADD_FAILURE() << "no end of event " << event_id;
    return Json();
  }
  // Links the product to the offer (`pieces` times) and lets deliveries
  // reach it: deliveries are automatic stock events, pushed only while the
  // sync mode is on and for offers whose products all sync.
  void follow(const Json& product, int pieces) {
    call("warehouse_offer_set_products", {{"bundle", {{"offerId", offer_}, {"productIds", Json(std::vector<Json>(pieces, product))}}}});
    auto db = app_->shell().state().try_get<db::PoolState>();
    auto conn = db::get_pooled_connection(db);
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE((*conn)->execute("UPDATE warehouse_products SET sync_stock = 1").has_value());
    call("set_warehouse_sync_mode", {{"mode", "onOrders"}});
  }
  std::int64_t delivery_event(const Json& delivery_id) {
    auto events = call("warehouse_events_page", {{"params", {{"search", ""}, {"status", "all"}, {"sort", "newest"},
                                                             {"pageIndex", 0}, {"pageSize", 1}, {"searchTypes", Json::array()}}}});
    (void)delivery_id;
    return events["rows"][0]["id"].get<std::int64_t>();
  }

  static constexpr unsigned kBlockingThreads = 2;
  std::shared_ptr<ShelfMarketplace> market_ = std::make_shared<ShelfMarketplace>();
  std::unique_ptr<TestApp> app_;
  std::unique_ptr<Client> client_;
  std::int64_t offer_ = 0;
};

TEST_F(WarehouseStockPush, AcceptedDeliveryIsPushedToItsOffersAndReported) {
  auto id = call("warehouse_product_create", {{"product", {{"name", "Kubek"}, {"sku", "K-1"}, {"quantity", 1}}}});
  follow(id, 2);  // two pieces of the product make one offer
  Json draft{{"date", "2026-12-01"}, {"supplier", "Hurtownia"}, {"lines", Json::array({{{"productId", id}, {"quantity", 6}}})}};
  auto delivery = call("warehouse_delivery_accept", {{"deliveryId", nullptr}, {"draft", draft}, {"idempotencyKey", "k-1"}});
  const auto event = delivery_event(delivery);
  auto end = end_of(event);
  EXPECT_EQ(end, (Json{{"eventId", event}, {"status", "success"}, {"total", 1}, {"done", 1}}));
  EXPECT_EQ(market_->shown("A-100"), 3);  // (1 + 6) / 2
}

TEST_F(WarehouseStockPush, RetryPushesTheFailedOffersAgain) {
  auto id = call("warehouse_product_create", {{"product", {{"name", "Kubek"}, {"sku", "K-1"}, {"quantity", 0}}}});
  follow(id, 1);
  market_->fail_offer("A-100", true);
  Json draft{{"date", "2026-12-01"}, {"supplier", "Hurtownia"}, {"lines", Json::array({{{"productId", id}, {"quantity", 4}}})}};
  auto delivery = call("warehouse_delivery_accept", {{"deliveryId", nullptr}, {"draft", draft}, {"idempotencyKey", "k-2"}});
  const auto event = delivery_event(delivery);
  EXPECT_EQ(end_of(event)["status"], "error");
  EXPECT_FALSE(market_->shown("A-100"));

  market_->fail_offer("A-100", false);
  // The retry is refused as busy while any push holds the gate, and the
  // scheduler's session may take it at any moment: a busy answer is tried
  // again.
  auto retry = [&](std::int64_t id) {
    Client::Answer answer;
    for (const auto until = std::chrono::steady_clock::now() + kEventWait; std::chrono::steady_clock::now() < until;) {
      answer = client_->invoke("warehouse_event_retry", {{"eventId", id}});
      if (answer.ok || answer.value != "err_local_busy") break;
      std::this_thread::sleep_for(10ms);
    }
    return answer;
  };
  while (client_->next_event("warehouse-event-progress", 300ms)) {
  }
  auto retried = retry(event);
  ASSERT_TRUE(retried.ok) << retried.value.dump();
  EXPECT_TRUE(retried.value.is_null());
  auto announced = client_->next_event("warehouse-event-progress");
  ASSERT_TRUE(announced);
  EXPECT_EQ((*announced)["data"]["status"], "running");
  EXPECT_EQ(end_of(event)["status"], "success");
  EXPECT_EQ(market_->shown("A-100"), 4);
  auto detail = call("warehouse_event", {{"eventId", event}});
  EXPECT_EQ(detail["changes"][0]["offers"][0]["status"], "success") << detail.dump();

  // Nothing failed any more: the answer is null and nothing is put back.
  auto again = retry(event);
  EXPECT_TRUE(again.ok && again.value.is_null()) << again.value.dump();
  auto other = retry(event + 1000);
  EXPECT_FALSE(other.ok);
  EXPECT_EQ(other.value, "err_request_rejected");
}

// The command stops waiting at its limit and answers "err_local_timeout"; the
// job that runs on afterwards must then change nothing (no delivery, no stock
// event, no push), and the seller's repeat with the same key goes through.
TEST_F(WarehouseStockPush, AJobThatOutlivesTheCommandsWaitChangesNothing) {
  auto id = call("warehouse_product_create", {{"product", {{"name", "Kubek"}, {"sku", "K-1"}, {"quantity", 0}}}});
  follow(id, 1);
  // Every blocking thread waits until the command has given up.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto& pool = app_->shell().state().try_get<db::BlockingRuntime>()->runtime->blocking();
  for (unsigned i = 0; i < kBlockingThreads; ++i) boost::asio::post(pool, [released] { released.wait(); });
  Json draft{{"date", "2026-12-01"}, {"supplier", "Hurtownia"}, {"lines", Json::array({{{"productId", id}, {"quantity", 5}}})}};
  Json args{{"deliveryId", nullptr}, {"draft", draft}, {"idempotencyKey", "k-late"}};
  auto answer = client_->invoke("warehouse_delivery_accept", args);
  release.set_value();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "err_local_timeout");
  wait_for_idle_blocking_pool(*app_, kBlockingThreads);  // the late job has ended
  {
    auto conn = db::get_pooled_connection(app_->shell().state().try_get<db::PoolState>());
    ASSERT_TRUE(conn.has_value());
    auto count = [&](const char* sql) {
      return db::query_one_row(**conn, sql, {}, [](const db::Row& r) { return r.column_i64(0); }).value();
    };
    EXPECT_EQ(count("SELECT count(*) FROM warehouse_deliveries"), 0);
    EXPECT_EQ(count("SELECT quantity FROM warehouse_products"), 0);
  }
  EXPECT_EQ(market_->shown("A-100"), std::nullopt);

  call("warehouse_delivery_accept", args);
  auto end = client_->next_event("warehouse-event-end");
  ASSERT_TRUE(end) << "the repeat started no push";
  EXPECT_EQ((*end)["data"]["status"], "success");
  EXPECT_EQ(market_->shown("A-100"), 5);
}

TEST_F(WarehouseStockPush, RetryRefusesWhileAnotherPushHoldsTheGate) {
  auto& gate = stock_sync::warehouse_stock_sync_gate();
  AsyncSemaphore::Permit held;
  // The launch's session may hold the gate for a moment.
  for (const auto until = std::chrono::steady_clock::now() + kEventWait;
       !held.held() && std::chrono::steady_clock::now() < until;) {
    held = gate.try_acquire();
    if (!held.held()) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(held.held());
  auto answer = client_->invoke("warehouse_event_retry", {{"eventId", 1}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "err_local_busy");
  held.reset();
  auto missing = client_->invoke("warehouse_event_retry", Json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value.get<std::string>().rfind("invalid args `eventId` for command `warehouse_event_retry`", 0), 0u)
      << missing.value;
}

}  // namespace
}  // namespace vestrano::testing

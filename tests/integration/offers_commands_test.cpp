// The offer commands over the real transport: the Offers page in both
// argument forms with its refusals, and the deletion of offers with their
// local photo folders and stored photos.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "db/repository/offers/offers_sync.hpp"
#include "db/sqlite.hpp"
#include "env_override.hpp"
#include "integration/harness.hpp"
#include "shell/dirs.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;

class OffersCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp::Options options;
    options.after_setup = [this](shell::AppHandle& app) {
      auto dir = shell::resolve_offer_images_dir(app);
      ASSERT_TRUE(dir.has_value());
      images_ = *dir;
    };
    app_ = std::make_unique<TestApp>(std::move(options));
    app_->sign_in_owner("1");
    auto c = connection();
    ASSERT_TRUE(c->execute("INSERT INTO accounts (owner_id, integration_id, platform, account) "
                           "VALUES (1, 1, 'allegro', 'sklep'), (1, 2, 'erli', 'butik')")
                    .has_value());
    const auto allegro = scalar("SELECT id FROM accounts WHERE platform = 'allegro'");
    std::vector<db::offers::SyncedOffer> batch;
    for (int i = 0; i < 30; ++i) {
      db::offers::SyncedOffer o;
      o.external_id = std::to_string(1000 + i);
      o.title = i % 2 ? "Kubek ceramiczny" : "Łódka";
      o.price_minor = 100 * i;
      o.quantity = i;
      o.status = i < 20 ? db::OfferStatus::Active : db::OfferStatus::Ended;
      batch.push_back(std::move(o));
    }
    ASSERT_TRUE(db::offers::save_synced_offers(*c, 1, allegro, batch).has_value());
    client_ = app_->client();
  }
  db::PooledConnection connection() {
    auto db = app_->shell().state().try_get<db::PoolState>();
    auto conn = db::get_pooled_connection(db);
    EXPECT_TRUE(conn.has_value());
    return std::move(*conn);
  }
  std::int64_t scalar(std::string_view sql) {
    auto c = connection();
    return db::query_one_row(*c, sql, {}, [](const db::Row& r) { return r.column_i64(0); }).value();
  }
  static Json params(Json changes = Json::object()) {
    Json p = {{"status", "all"},   {"channel", Json::array()}, {"search", ""},
              {"pageSize", 20},    {"pageIndex", 0},
              {"tableFilters", {{"price", "None"}, {"quantity", "None"}, {"updatedAt", "None"}}}};
    p.update(changes);
    return p;
  }

  // The vendor server of these tests is a closed loopback port: a release
  // pass started by a deletion fails at once and leaves its images queued.
  EnvOverride vendor_{"VESTRANO_VENDOR_API_URL", "http://127.0.0.1:9"};
  std::filesystem::path images_;
  std::unique_ptr<TestApp> app_;
  std::unique_ptr<Client> client_;
};

TEST_F(OffersCommands, ThePageComesInTheObjectAndTheArrayForm) {
  auto page = client_->invoke("fetch_offers_page_data_by_filters",
                              {{"params", params({{"status", "active"}, {"search", "lod"}})}});
  ASSERT_TRUE(page.ok) << page.value.dump();
  EXPECT_EQ(page.value["total"], 10);
  EXPECT_EQ(page.value["counts"]["byStatus"]["all"], 15);
  EXPECT_EQ(page.value["counts"]["byStatus"]["ended"], 5);
  EXPECT_EQ(page.value["counts"]["byStatus"].size(), 8u);
  const auto& row = page.value["rows"][0];
  EXPECT_EQ(row["channel"], (Json{{"platform", "allegro"}, {"account", "sklep"}}));
  EXPECT_TRUE(row["vatRate"].is_null());
  EXPECT_EQ(row.size(), 14u);
  auto p = params({{"status", "active"}, {"search", "lod"}});
  Json positional = {p["status"], p["channel"], p["search"], p["pageSize"], p["pageIndex"],
                     Json::array({"None", "None", "None"})};
  auto same = client_->invoke("fetch_offers_page_data_by_filters", {{"params", positional}});
  ASSERT_TRUE(same.ok) << same.value.dump();
  EXPECT_EQ(same.value, page.value);
}

TEST_F(OffersCommands, MalformedParamsAreRefusedBeforeAnyWork) {
  const Json bad[] = {params({{"pageSize", -1}}),         params({{"pageSize", 4294967296}}),
                      params({{"pageIndex", 20.5}}),       params({{"status", "ACTIVE"}}),
                      params({{"channel", {{"allegro"}}}}), Json::array({"all"})};
  for (const auto& p : bad) {
    SCOPED_TRACE(p.dump());
    auto answer = client_->invoke("fetch_offers_page_data_by_filters", {{"params", p}});
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.value.get<std::string>().starts_with(
        "invalid args `params` for command `fetch_offers_page_data_by_filters`: "))
        << answer.value.dump();
  }
  auto no_sort = params();
  no_sort.erase("tableFilters");
  auto answer = client_->invoke("fetch_offers_page_data_by_filters", {{"params", no_sort}});
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.value.get<std::string>().find("missing field `tableFilters`"), std::string::npos);
  auto largest = client_->invoke("fetch_offers_page_data_by_filters", {{"params", params({{"pageSize", 4294967295u}})}});
  ASSERT_TRUE(largest.ok);
  EXPECT_EQ(largest.value["rows"].size(), 30u);
}

TEST_F(OffersCommands, DeletingOffersReleasesTheirStoredPhotosAndRemovesJobPhotoFolders) {
  const auto* images = &images_;
  const auto first = scalar("SELECT min(id) FROM offers");
  std::int64_t base = 0;
  {
    auto c = connection();
    ASSERT_TRUE(c->execute("INSERT INTO multi_listing_jobs (owner_id) VALUES (1)").has_value());
    ASSERT_TRUE(c->execute("INSERT INTO offers (owner_id, account_id, job_id, title, sku, price_minor, quantity)"
                           " SELECT 1, account_id, 1, title, sku, price_minor, quantity FROM offers WHERE id = ?1",
                           {first})
                    .has_value());
    base = c->last_insert_rowid();
    ASSERT_TRUE(c->execute("INSERT INTO photo_uploads (owner_id, local_path, file_size, modified_at, url, image_id, kept)"
                           " VALUES (1, '/p/a.jpg', 1, 1, 'https://cdn/a.jpg', 'img-a', 0), "
                           "(1, ?1, 1, 1, 'https://cdn/g.jpg', 'img-g', 0)",
                           {(*images / std::to_string(base) / "1.jpg").string()})
                    .has_value());
    ASSERT_TRUE(c->execute("INSERT INTO photo_refs (owner_id, offer_id, url) VALUES (1, ?1, 'https://cdn/a.jpg')",
                           {first})
                    .has_value());
  }
  std::filesystem::create_directories(*images / std::to_string(base));
  std::ofstream(*images / std::to_string(base) / "1.jpg") << "jpeg";

  auto empty = client_->invoke("offers_delete_offers", {{"ids", Json::array()}});
  ASSERT_TRUE(empty.ok) << empty.value.dump();
  EXPECT_TRUE(empty.value.is_null());

  auto deleted = client_->invoke("offers_delete_offers", {{"ids", {first, base, 999999}}});
  ASSERT_TRUE(deleted.ok) << deleted.value.dump();
  EXPECT_TRUE(deleted.value.is_null());
  EXPECT_EQ(scalar("SELECT count(*) FROM offers"), 29);
  EXPECT_FALSE(std::filesystem::exists(*images / std::to_string(base)));
  EXPECT_EQ(scalar("SELECT count(*) FROM photo_releases WHERE image_id IN ('img-a', 'img-g')"), 2);
  EXPECT_EQ(scalar("SELECT count(*) FROM photo_uploads"), 0);

  auto refused = client_->invoke("offers_delete_offers", {{"ids", {1.5}}});
  EXPECT_FALSE(refused.ok);
}

}  // namespace
}  // namespace vestrano::testing

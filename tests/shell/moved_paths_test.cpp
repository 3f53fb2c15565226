// The stored paths of the earlier layout's folders: brought over to the
// local-data directory once, skipped on later starts that moved nothing, and
// brought over again when a start moves a folder or the data folder itself
// is somewhere else.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "db/pool.hpp"
#include "db/repository/settings/settings_store.hpp"
#include "shell/moved_paths.hpp"

namespace vestrano::shell {
namespace {

namespace fs = std::filesystem;

fs::path make_temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "vestrano-moved-paths-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  return pattern;
}

class MovedPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = db::open_database_pool((dir_ / "vestrano.sqlite3").string());
    ASSERT_TRUE(pool) << pool.error().full_text();
    db_ = *pool;
    conn_.emplace(std::move(db::get_pooled_connection(db_).value()));
    ASSERT_TRUE(conn().execute("INSERT INTO vestrano_accounts (id, email) VALUES (7, NULL)"));
  }
  void TearDown() override {
    conn_.reset();
    db_.reset();
    fs::remove_all(dir_);
  }
  db::Connection& conn() { return **conn_; }

  // A picture upload and a warehouse photo stored under `root`'s folders.
  void store_files_under(const fs::path& root, const std::string& name) {
    ASSERT_TRUE(conn().execute(
        "INSERT INTO photo_uploads (owner_id, local_path, file_size, modified_at, url, image_id) "
        "VALUES (7, ?1, 7, 0, 'https://img.example/' || ?2, ?2)",
        {db::Param((root / "offer-images" / "1" / (name + ".png")).string()), db::Param(name)}));
    ASSERT_TRUE(conn().execute("INSERT INTO warehouse_products (owner_id, name, photo_path) VALUES (7, ?2, ?1)",
                               {db::Param((root / "warehouse-images" / (name + ".jpg")).string()), db::Param(name)}));
  }
  std::vector<std::string> stored_paths() {
    auto read = [](const db::Row& row) { return row.column_text(0); };
    auto uploads = db::query_row_list(conn(), "SELECT local_path FROM photo_uploads ORDER BY image_id", {}, read);
    auto photos = db::query_row_list(conn(), "SELECT photo_path FROM warehouse_products ORDER BY name", {}, read);
    EXPECT_TRUE(uploads && photos);
    auto out = uploads.value_or(std::vector<std::string>{});
    for (auto& p : photos.value_or(std::vector<std::string>{})) out.push_back(std::move(p));
    return out;
  }

  fs::path dir_ = make_temp_dir();
  db::Db db_;
  std::optional<db::PooledConnection> conn_;
};

TEST_F(MovedPaths, RunsOnceForTheSameFoldersAndAgainWhenAFolderMovesOrTheDataFolderIsElsewhere) {
  const auto first = app_paths_of("/home/anna/.local/share/vestrano");
  const auto second = app_paths_of("/mnt/dysk/vestrano");
  store_files_under(first.app_data, "a");
  store_files_under("/elsewhere", "b");

  struct Step {
    const char* what;
    AppPaths paths;
    bool folders_moved;
    const char* stored_before;  // a further file stored under the earlier layout's folders first
    std::vector<std::string> expected;
  };
  const auto L = [](const AppPaths& p, std::string_view leaf) { return (p.local_data / leaf).string(); };
  const auto R = [](const AppPaths& p, std::string_view leaf) { return (p.app_data / leaf).string(); };
  const Step steps[] = {
      {"the first start on this database brings the old paths over", first, false, nullptr,
       {L(first, "offer-images/1/a.png"), "/elsewhere/offer-images/1/b.png", L(first, "warehouse-images/a.jpg"),
        "/elsewhere/warehouse-images/b.jpg"}},
      {"a later start that moved nothing reads no table", first, false, "c",
       {L(first, "offer-images/1/a.png"), "/elsewhere/offer-images/1/b.png", R(first, "offer-images/1/c.png"),
        L(first, "warehouse-images/a.jpg"), "/elsewhere/warehouse-images/b.jpg", R(first, "warehouse-images/c.jpg")}},
      {"a start that moved a folder brings it over", first, true, nullptr,
       {L(first, "offer-images/1/a.png"), "/elsewhere/offer-images/1/b.png", L(first, "offer-images/1/c.png"),
        L(first, "warehouse-images/a.jpg"), "/elsewhere/warehouse-images/b.jpg", L(first, "warehouse-images/c.jpg")}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.stored_before) store_files_under(step.paths.app_data, step.stored_before);
    ASSERT_TRUE(update_moved_paths(conn(), step.paths, step.folders_moved));
    EXPECT_EQ(stored_paths(), step.expected);
  }

  // The data folder somewhere else: the rewrite runs for its folders once.
  ASSERT_TRUE(conn().execute_batch("DELETE FROM photo_uploads; DELETE FROM warehouse_products"));
  store_files_under(second.app_data, "d");
  ASSERT_TRUE(update_moved_paths(conn(), second, false));
  EXPECT_EQ(stored_paths(), (std::vector<std::string>{L(second, "offer-images/1/d.png"), L(second, "warehouse-images/d.jpg")}));
  store_files_under(second.app_data, "e");
  ASSERT_TRUE(update_moved_paths(conn(), second, false));
  EXPECT_EQ(stored_paths()[1], R(second, "offer-images/1/e.png"));
  EXPECT_EQ(db::settings::read_computer_setting(conn(), kMovedPathsSetting).value(),
            second.app_data.string() + "\n" + second.local_data.string());
}

}  // namespace
}  // namespace vestrano::shell

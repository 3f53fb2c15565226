// A warehouse backup import killed (SIGKILL) or stopped (SIGTERM) at each of
// its steps in a child process, then the start's sweep here: the catalogue,
// the map and the photo folder are exactly as before the import, or exactly
// as imported, never a mix, and nothing staged stays. Neither the kill nor
// the stop removes photos; the start does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/base64.hpp"
#include "crash_process.hpp"
#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "support.hpp"

namespace vestrano::db::testing {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the seller sees of the warehouse: rows and the photo folder's files.
struct Warehouse {
  std::vector<std::string> products;  // name, quantity and the photo's content
  std::vector<std::string> map;       // yards, objects and placements
  std::map<std::string, std::string> files;  // every file under the images folder, by path
  bool operator==(const Warehouse&) const = default;
};

void PrintTo(const Warehouse& w, std::ostream* out) {
  for (const auto& p : w.products) *out << "\n  product " << p;
  for (const auto& m : w.map) *out << "\n  map " << m;
  for (const auto& [path, content] : w.files) *out << "\n  file " << path << " (" << content.size() << " B)";
}

struct CrashCase {
  std::string step;
  std::string mode;  // "kill" or "term"
  bool imported;     // after the start: as imported (else as before)
};

class WarehouseImportCrash : public ::testing::TestWithParam<CrashCase> {
 protected:
  void SetUp() override {
    auto pool = open_database_pool(database());
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    auto c = get_pooled_connection(db_);
    ASSERT_TRUE(c.has_value());
    conn_.emplace(std::move(*c));
    sign_in(conn(), 1);
    // The warehouse before: two products whose photos lie in the owner's
    // folder (one of them from an earlier import), one yard.
    fs::create_directories(images() / "1" / "import-5b0e7c55-3f0e-4b1a-8f43-0c1f2e3d4a5b");
    const auto first = images() / "1" / "kubek.png";
    const auto second = images() / "1" / "import-5b0e7c55-3f0e-4b1a-8f43-0c1f2e3d4a5b" / "talerz.png";
    { std::ofstream(first, std::ios::binary) << "stary kubek"; }
    { std::ofstream(second, std::ios::binary) << "stary talerz"; }
    exec(conn(), fmt::format("INSERT INTO warehouse_products (owner_id, name, sku, quantity, photo_path) VALUES"
                             " (1, 'Kubek', '', 3, '{}'), (1, 'Talerz', '', 5, '{}');"
                             "INSERT INTO warehouse_yards (owner_id, name) VALUES (1, 'Hala')",
                             first.string(), second.string()));
    before_ = look();
    // The file: products with photos of their own, a yard with a placement.
    std::string catalog;
    for (int i = 1; i <= kProducts; ++i) {
      const std::string photo = fmt::format("zdjęcie produktu {} ", i) + std::string(static_cast<std::size_t>(i) * 1000, 'x');
      catalog += fmt::format(R"({}{{"key":{},"name":"Nowy {}","sku":"","quantity":{},"lowStockThreshold":0,)"
                             R"("syncStock":true,"photo":{{"extension":"png","data":"{}"}}}})",
                             i > 1 ? "," : "", i, i, i, base64::encode(photo));
      imported_.products.push_back(fmt::format("Nowy {}:{}:{}", i, i, photo));
    }
    const std::string yard = R"([{"name":"Nowa hala","objects":[{"kind":"rack","id":"r1","code":"R1","levels":2,)"
                             R"("filled":[false,false],"note":"","x":0,"y":0,"width":1,"height":1}],)"
                             R"("placements":[{"placeId":"r1","productKey":2,"level":1}]}])";
    std::ofstream(file(), std::ios::binary)
        << R"({"format":"vestrano-magazyn","version":1,"exportedAt":"2026-12-01T10:00:00Z","catalog":[)" << catalog
        << R"(],"yards":)" << yard << "}";
    imported_.map = {"yard Nowa hala", "object r1 rack", "placement r1 Nowy 2 1"};
  }

  Warehouse look() {
    Warehouse w;
    auto products = query_row_list(
        conn(), "SELECT name, quantity, photo_path FROM warehouse_products WHERE owner_id = 1 ORDER BY name", {},
        [](const Row& row) -> Result<std::pair<std::string, std::string>> {
          auto name = row.column_text(0);
          if (!name) return fail(name.error());
          auto quantity = row.column_i64(1);
          if (!quantity) return fail(quantity.error());
          auto photo = row.column_optional_text(2);
          if (!photo) return fail(photo.error());
          return std::pair{fmt::format("{}:{}", *name, *quantity), photo->value_or("")};
        });
    EXPECT_TRUE(products.has_value());
    if (products)
      for (const auto& [row, photo] : *products) w.products.push_back(row + ":" + (photo.empty() ? "" : read_file(photo)));
    auto map = query_row_list(
        conn(),
        "SELECT 'yard ' || name FROM warehouse_yards WHERE owner_id = 1 UNION ALL"
        " SELECT 'object ' || id || ' ' || kind FROM warehouse_map_objects WHERE owner_id = 1 UNION ALL"
        " SELECT 'placement ' || l.place_id || ' ' || p.name || ' ' || l.level FROM warehouse_placements l"
        " JOIN warehouse_products p ON p.id = l.product_id WHERE l.owner_id = 1",
        {}, [](const Row& row) { return row.column_text(0); });
    EXPECT_TRUE(map.has_value());
    if (map) w.map = *map;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(images(), ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file()) w.files[it->path().string()] = read_file(it->path());
    return w;
  }

  // The imported warehouse's files are exactly the photos its rows name.
  std::map<std::string, std::string> photos_named() {
    std::map<std::string, std::string> named;
    auto paths = query_row_list(conn(), "SELECT photo_path FROM warehouse_products WHERE photo_path IS NOT NULL", {},
                                [](const Row& row) { return row.column_text(0); });
    EXPECT_TRUE(paths.has_value());
    if (paths)
      for (const auto& p : *paths) named[p] = read_file(p);
    return named;
  }

  Connection& conn() { return **conn_; }
  std::string database() const { return dir_.file("vestrano.sqlite3"); }
  fs::path images() const { return dir_.path() / "warehouse-images"; }
  std::string file() const { return dir_.file("kopia.vestrmagazyn"); }

  static constexpr int kProducts = 6;
  TempDir dir_;
  Db db_;
  std::optional<PooledConnection> conn_;
  Warehouse before_;
  Warehouse imported_;
};

TEST_P(WarehouseImportCrash, TheNextStartFindsTheWarehouseAsBeforeOrAsImported) {
  const auto& c = GetParam();
  const auto end = vestrano::testing::run_crash_child(
      {VESTRANO_WAREHOUSE_IMPORT_CRASH_CHILD, database(), images().string(), file(), c.step, c.mode});
  if (c.mode == "kill") {
    ASSERT_TRUE(end.killed()) << "signal " << end.signal << ", status " << end.status;
  } else {
    // A stop cancels the run up to its commit; after it, the import stands.
    ASSERT_EQ(end.signal, 0);
    ASSERT_EQ(end.status, c.imported ? 3 : 4);
  }
  // A kill or a stop leaves the clean-up to the start (a stop removes no
  // photo: thousands of them would outlast its grace): the staging, or the
  // replaced photos, with their files.
  if (c.imported) {
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_photo_removals"), 2);
    EXPECT_EQ(look().files.size(), before_.files.size() + kProducts);
  } else {
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_import_stagings"), 1);
    EXPECT_EQ(look().products, before_.products);
    if (c.step != "staging") {
      EXPECT_EQ(look().files.size(), before_.files.size() + kProducts);
    }
  }
  // The next start.
  auto swept = warehouse::sweep_warehouse_import_leftovers(conn(), images());
  ASSERT_TRUE(swept.has_value()) << swept.error().full_text();
  const auto after = look();
  if (c.imported) {
    EXPECT_EQ(after.products, imported_.products);
    EXPECT_EQ(after.map, imported_.map);
    EXPECT_EQ(after.files, photos_named()) << "a file besides the imported photos stays";
  } else {
    EXPECT_EQ(after, before_);
  }
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_import_stagings"), 0);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_photo_removals"), 0);
  // Import folders left empty go too.
  std::error_code ec;
  for (fs::directory_iterator it(images() / "1", ec), stop; !ec && it != stop; it.increment(ec))
    if (it->is_directory()) {
      EXPECT_FALSE(fs::is_empty(it->path())) << it->path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WarehouseImportCrash,
    ::testing::Values(CrashCase{"staging", "kill", false}, CrashCase{"staged", "kill", false},
                      CrashCase{"swapping", "kill", false}, CrashCase{"swapped", "kill", true},
                      CrashCase{"staging", "term", false}, CrashCase{"staged", "term", false},
                      CrashCase{"swapping", "term", false}, CrashCase{"swapped", "term", true}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return info.param.mode + "_" + info.param.step; });

}  // namespace
}  // namespace vestrano::db::testing

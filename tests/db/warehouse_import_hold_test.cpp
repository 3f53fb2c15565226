// What a warehouse import holds while it stages, from its sides: a file with
// a catalogue holds the catalogue and the map, a file without one the map
// alone, and the staging holds the catalogue until its reader finds that
// the file has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/repository/warehouse/warehouse_catalog.hpp"
#include "db/repository/warehouse/warehouse_maps.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"
#include "warehouse_support.hpp"

namespace vestrano::db::warehouse {
namespace {

using testing::exec;
using testing::scalar;
using testing::value_of;

class WarehouseImportHold : public testing::OwnersDbTest {
 protected:
  void SetUp() override {
    OwnersDbTest::SetUp();
    records::NewProductInput in{"Kubek", "KUB-1", std::nullopt, 4, std::nullopt};
    product_ = value_of(create_warehouse_product(conn(), 1, in, std::nullopt));
    yard_ = value_of(create_warehouse_yard(conn(), 1, "Hala")).id;
    exec(conn(), fmt::format("INSERT INTO warehouse_map_objects (owner_id, yard_id, id, kind, code, levels, filled, note,"
                             " x, y, width, height) VALUES (1, {}, 'p1', 'pallet', 'P1', 1, '[false]', '', 0, 0, 6, 4)",
                             yard_));
    exec(conn(), fmt::format("INSERT INTO warehouse_placements (owner_id, place_id, product_id) VALUES (1, 'p1', {})",
                             product_));
  }
  // The write's failure is the import's refusal; true when it was refused.
  bool refused(const std::string& sql) {
    auto written = conn().execute(sql, {});
    if (written) return false;
    EXPECT_TRUE(err::is_warehouse_import_running(written.error())) << sql << ": " << written.error().full_text();
    return true;
  }
  std::int64_t product_ = 0;
  std::int64_t yard_ = 0;
};

// Each kind of write against a staging that holds the catalogue and one
// that holds the map alone: the catalogue's tables take writes beside the
// latter, the map's refuse them beside both. A placement's removal is held
// with the catalogue only (a map-only swap removes every placement and
// brings none), so a product deleted beside a map-only import takes its
// placements along.
TEST_F(WarehouseImportHold, TheHoldCoversOnlyWhatTheSwapReplaces) {
  struct Write {
    const char* name;
    std::string sql;
    bool map;  // a write of the map: refused beside any import
  };
  const std::vector<Write> writes = {
      {"a stock change", fmt::format("UPDATE warehouse_products SET quantity = 9 WHERE id = {}", product_), false},
      {"a new product", "INSERT INTO warehouse_products (owner_id, name) VALUES (1, 'Nowy')", false},
      {"an offer link", fmt::format("INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (1, {}, 5)",
                                    product_),
       false},
      {"a delivery", "INSERT INTO warehouse_deliveries (owner_id, delivery_date, supplier, status) VALUES"
                     " (1, '2026-12-30', 'Hurtownia', 'draft')",
       false},
      {"a new yard", "INSERT INTO warehouse_yards (owner_id, name) VALUES (1, 'Plac')", true},
      {"a moved object", fmt::format("UPDATE warehouse_map_objects SET x = 3 WHERE yard_id = {}", yard_), true},
      {"a new placement", "INSERT INTO warehouse_placements (owner_id, place_id, product_id) VALUES (1, 'p1', 999)", true},
  };
  for (const bool holds_catalog : {true, false}) {
    for (const auto& write : writes) {
      SCOPED_TRACE(fmt::format("{}, {}", holds_catalog ? "with a catalogue" : "the map alone", write.name));
      exec(conn(), "SAVEPOINT write_beside; PRAGMA defer_foreign_keys = ON");  // the link's offer is not there
      exec(conn(), fmt::format("INSERT INTO warehouse_import_stagings (id, owner_id, folder, holds_catalog)"
                               " VALUES ('s', 1, '/nic', {})",
                               holds_catalog ? 1 : 0));
      EXPECT_EQ(refused(write.sql), holds_catalog || write.map);
      exec(conn(), "ROLLBACK TO write_beside; RELEASE write_beside");
    }
  }
  // A product deleted beside a map-only import takes its placement with it;
  // beside a catalogue import both stay.
  exec(conn(), "INSERT INTO warehouse_import_stagings (id, owner_id, folder) VALUES ('s', 1, '/nic')");
  EXPECT_TRUE(refused(fmt::format("DELETE FROM warehouse_products WHERE id = {}", product_)));
  exec(conn(), "UPDATE warehouse_import_stagings SET holds_catalog = 0");
  EXPECT_FALSE(refused(fmt::format("DELETE FROM warehouse_products WHERE id = {}", product_)));
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_placements"), 0);
  // Another owner's warehouse is never held.
  EXPECT_FALSE(refused("INSERT INTO warehouse_yards (owner_id, name) VALUES (2, 'Cudzy plac')"));
}

// The staging holds the catalogue from its first byte: it is let go as soon
// as the reader meets a "catalog" of null, wherever it stands, and not before
// the end when the file leaves the key out (missing means none, which only
// the end tells). The hold is looked at after every few bytes read and once
// the whole file is staged.
TEST_F(WarehouseImportHold, TheStagingHoldsTheCatalogueUntilTheFileSaysItHasNone) {
  const std::string yard = R"({"name":"Z pliku","objects":[]})";
  const std::string head = R"({"format":"vestrano-magazyn","version":1,"exportedAt":"2026-12-29T10:00:00+00:00",)";
  struct Case {
    const char* name;
    std::string text;
    bool free_while_read;  // the catalogue let go while the file is still read
    std::int64_t held_at_end;
  };
  const std::vector<Case> cases = {
      {"null before the yards", head + R"("catalog":null,"yards":[)" + yard + "," + yard + "]}", true, 0},
      {"null after the yards", head + R"("yards":[)" + yard + R"(],"catalog":null})", true, 0},
      {"no catalog key", head + R"("yards":[)" + yard + "]}", false, 1},
      {"a catalogue", head + R"("catalog":[],"yards":[)" + yard + "]}", false, 1},
      {"the array form, null", R"(["vestrano-magazyn",1,"2026-12-29T10:00:00+00:00",null,[)" + yard + "," + yard + "]]",
       true, 0},
  };
  auto other = get_pooled_connection(db_);
  ASSERT_TRUE(other.has_value());
  const auto images = dir_.path() / "warehouse-images";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir_.path() / "kopia.json";
    std::ofstream(file, std::ios::binary) << c.text;
    std::vector<std::int64_t> while_read;
    std::optional<std::int64_t> at_end;
    auto look = [&] { return scalar(**other, "SELECT holds_catalog FROM warehouse_import_stagings"); };
    set_backup_import_steps_for_testing([&](std::string_view step) {
      if (step == "staged") at_end = look();
    });
    BackupRunControl control;
    control.read.read_block = 16;
    control.progress_step = 1;
    control.progress = [&](const records::WarehouseBackupProgress&) {
      if (!at_end) while_read.push_back(look());
    };
    auto imported = import_warehouse_backup_file(conn(), 1, images, file, control);
    set_backup_import_steps_for_testing({});
    ASSERT_TRUE(imported.has_value()) << imported.error().full_text();
    ASSERT_FALSE(while_read.empty());
    EXPECT_EQ(while_read.front(), 1) << "held from the first byte";
    const auto let_go = std::find(while_read.begin(), while_read.end(), 0);
    EXPECT_EQ(let_go != while_read.end(), c.free_while_read);
    EXPECT_TRUE(std::all_of(let_go, while_read.end(), [](std::int64_t held) { return held == 0; }))
        << "held again after it was let go";
    EXPECT_EQ(at_end, c.held_at_end);
  }
}

}  // namespace
}  // namespace vestrano::db::warehouse

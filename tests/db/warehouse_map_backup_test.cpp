// The warehouse map, offer candidates and import, and the backup file on a
// real migrated database.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/resource.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "core/disk_room.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/repository/warehouse/warehouse_catalog.hpp"
#include "db/repository/warehouse/warehouse_import.hpp"
#include "db/repository/warehouse/warehouse_maps.hpp"
#include "db/repository/warehouse/warehouse_offers.hpp"
#include "core/error_codes.hpp"
#include "db/lock_holder.hpp"
#include "db/sqlite.hpp"
#include "nested_json.hpp"
#include "support.hpp"
#include "warehouse_support.hpp"

namespace vestrano::db::warehouse {
namespace {

using records::MapObject;
using records::MapPallet;
using records::MapRack;
using records::MapWall;
using records::MapZone;
using testing::exec;
using testing::failure_of;
using testing::ok;
using testing::value_of;
using testing::scalar;
using testing::text_scalar;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

MapRack rack(std::string id, std::int64_t levels) {
  return MapRack{std::move(id), "R1", levels, std::vector<bool>(static_cast<std::size_t>(levels), false), "", 10, 20, 30, 40};
}

class Warehouse : public ::testing::Test {
 protected:
  void SetUp() override { open(first_); }
  void open(std::optional<PooledConnection>& conn, std::string name = "vestrano.sqlite3") {
    auto pool = open_database_pool(dir_.file(name));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    pools_.push_back(*pool);
    auto c = get_pooled_connection(*pool);
    ASSERT_TRUE(c.has_value());
    conn.emplace(std::move(*c));
    testing::sign_in(**conn, 1);
  }
  Connection& conn() { return **first_; }
  std::int64_t product(std::string name, std::int64_t quantity, std::optional<std::string> ean = std::nullopt,
                       std::optional<std::string> photo = std::nullopt) {
    records::NewProductInput in{std::move(name), "SKU", std::move(ean), quantity, std::nullopt};
    return value_of(create_warehouse_product(conn(), 1, in, photo));
  }

  testing::TempDir dir_;
  std::vector<Db> pools_;
  std::optional<PooledConnection> first_;
};

// The map ------------------------------------------------------------------

TEST_F(Warehouse, LayoutSaveKeepsDrawingOrderAndPlacements) {
  auto yard = value_of(create_warehouse_yard(conn(), 1, "  Hala A  "));
  EXPECT_EQ(yard.name, "Hala A");
  auto a = product("A", 1);
  auto b = product("B", 1);
  std::vector<MapObject> layout{MapWall{"w1", {{0, 0}, {1, 1}}}, rack("r1", 4)};
  ok(save_warehouse_yard_layout(conn(), 1, yard.id, layout));
  ok(save_warehouse_place(conn(), 1, yard.id, rack("r1", 4), {{a, 3}, {b, std::nullopt}}));
  // The rack shrinks to two shelves, a zone comes first in the new list.
  layout = {MapZone{"z1", "Strefa", {{0, 0}, {1, 0}, {1, 1}}}, rack("r1", 2), MapWall{"w1", {{0, 0}, {2, 2}}}};
  ok(save_warehouse_yard_layout(conn(), 1, yard.id, layout));
  auto map = value_of(load_warehouse_map(conn(), 1));
  ASSERT_EQ(map.yards.size(), 1u);
  std::vector<std::string> order;
  for (const auto& o : map.yards[0].objects) order.push_back(map_object_id(o));
  EXPECT_EQ(order, (std::vector<std::string>{"w1", "r1", "z1"}));
  ASSERT_EQ(map.placements.size(), 2u);
  EXPECT_FALSE(map.placements[0].level);  // shelf 3 is gone: no shelf
  EXPECT_EQ(map.placements[1].product.id, b);
  // Turning the rack into a zone removes its products.
  layout = {MapZone{"r1", "Teraz strefa", {{0, 0}, {1, 0}, {1, 1}}}};
  ok(save_warehouse_yard_layout(conn(), 1, yard.id, layout));
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_placements"), 0);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_map_objects"), 1);
}

TEST_F(Warehouse, MapChecksRefuseBadShapesAndForeignIds) {
  auto one = value_of(create_warehouse_yard(conn(), 1, "A"));
  auto two = value_of(create_warehouse_yard(conn(), 1, "B"));
  ok(save_warehouse_yard_layout(conn(), 1, one.id, {rack("r1", 1)}));
  struct Case {
    const char* name;
    std::vector<MapObject> objects;
  } cases[] = {
      {"wall with one point", {MapWall{"w", {{0, 0}}}}},
      {"zone with two points", {MapZone{"z", "Z", {{0, 0}, {1, 1}}}}},
      {"filled shorter than levels", {MapRack{"r", "R", 3, {true, false}, "", 0, 0, 1, 1}}},
      {"zero width", {MapRack{"r", "R", 1, {true}, "", 0, 0, 0, 1}}},
      {"not finite", {MapWall{"w", {{0, 0}, {std::numeric_limits<double>::infinity(), 1}}}}},
      {"blank id", {MapWall{" ", {{0, 0}, {1, 1}}}}},
      {"repeated id", {MapWall{"w", {{0, 0}, {1, 1}}}, MapWall{"w", {{0, 0}, {1, 1}}}}},
      {"id of another yard", {rack("r1", 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of(save_warehouse_yard_layout(conn(), 1, two.id, c.objects)),
              "err_request_rejected");
  }
  EXPECT_EQ(failure_of(save_warehouse_place(conn(), 1, one.id, rack("r1", 1), {{1, 1}})),
            "err_request_rejected");
  EXPECT_EQ(failure_of(create_warehouse_yard(conn(), 1, std::string(41, 'x'))), "err_request_rejected");
  value_of(create_warehouse_yard(conn(), 1, "Żółć żółć żółć żółć żółć żółć żółć żółć"));
  EXPECT_EQ(failure_of(rename_warehouse_yard(conn(), 2, one.id, "C")), "err_request_rejected");
}

// Candidates and import ---------------------------------------------------------

TEST_F(Warehouse, ImportCreatesOneProductPerEan) {
  auto account = testing::add_account(conn(), 1, 11, "allegro", "sklep");
  auto add_offer = [&](std::string title, std::int64_t quantity, std::optional<std::string> ean) {
    exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor,"
                             " quantity) VALUES (1, {}, '{}', '{}', '', 'active', 100, {})",
                             account, title, title, quantity));
    auto id = conn().last_insert_rowid();
    if (ean)
      exec(conn(), fmt::format("INSERT INTO offer_details (offer_id, owner_id, data) VALUES ({}, 1, '{{\"parameters\":"
                               "[{{\"id\":\"225693\",\"values\":[\"{}\"]}}]}}')", id, *ean));
    return id;
  };
  auto first = add_offer("Kubek", 7, "5901");
  add_offer("Kubek duzy", 3, "5901");
  add_offer("Talerz", 2, std::nullopt);
  records::GetOfferCandidatesParams params{"", 50, 0, {}, std::string("5901"), {}};
  auto page = value_of(query_warehouse_offer_candidates_page(conn(), 1, params));
  EXPECT_EQ(page.total, 3u);
  EXPECT_EQ(page.freeTotal, 3u);
  ASSERT_EQ(page.rows.size(), 3u);
  EXPECT_EQ(page.rows[2].title, "Talerz");
  params.search = "590";
  EXPECT_EQ(value_of(query_warehouse_offer_candidates_page(conn(), 1, params)).total, 2u);
  auto created = value_of(import_warehouse_products_from_offers(conn(), 1, records::ImportOfferFilter{"", {}, {}}));
  EXPECT_EQ(created, 2u);
  EXPECT_EQ(text_scalar(conn(), "SELECT name || ':' || quantity || ':' || sync_stock FROM warehouse_products WHERE ean = '5901'"),
            "Kubek:3:0");
  EXPECT_EQ(value_of(import_warehouse_products_from_offers(conn(), 1, records::ImportOfferIds{{first}})), 0u);
  EXPECT_EQ(value_of(query_warehouse_offer_candidates_page(conn(), 1, params)).freeTotal, 0u);
  EXPECT_EQ(failure_of(import_warehouse_products_from_offers(conn(), 1, records::ImportOfferIds{{9999}})),
            "err_request_rejected");
}

// An offer's EAN is read as the product form stores one: offers whose EAN is
// blank are products of their own, a padded one finds the product of its
// EAN, and what the import made is exported and read back.
TEST_F(Warehouse, ImportTrimsEansAsTheProductFormDoes) {
  auto account = testing::add_account(conn(), 1, 11, "allegro", "sklep");
  auto add_offer = [&](std::string title, std::string ean) {
    exec(conn(), fmt::format("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor,"
                             " quantity) VALUES (1, {}, '{}', '{}', '', 'active', 100, 5)",
                             account, title, title));
    auto id = conn().last_insert_rowid();
    exec(conn(), fmt::format("INSERT INTO offer_details (offer_id, owner_id, data) VALUES ({}, 1, '{{\"parameters\":"
                             "[{{\"id\":\"225693\",\"values\":[\"{}\"]}}]}}')", id, ean));
    return id;
  };
  exec(conn(), "INSERT INTO warehouse_products (owner_id, name, sku, ean, quantity) VALUES (1, 'Kubek', '', "
               "'5901234123457', 4)");
  add_offer("Lampa", "   ");
  add_offer("Krzeslo", "   ");
  add_offer("Kubek z tabulatorem", "5901234123457\\t");
  add_offer("Kubek z twarda spacja", "5901234123457\u00a0");
  EXPECT_EQ(value_of(import_warehouse_products_from_offers(conn(), 1, records::ImportOfferFilter{"", {}, {}})), 2u);
  EXPECT_EQ(text_scalar(conn(), "SELECT group_concat(name || ':' || coalesce(ean, '-'), ',') FROM "
                                "(SELECT * FROM warehouse_products ORDER BY id)"),
            "Kubek:5901234123457,Lampa:-,Krzeslo:-");
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_product_offers WHERE product_id = "
                           "(SELECT id FROM warehouse_products WHERE name = 'Kubek')"),
            2);
  auto exported = value_of(export_warehouse_backup(conn(), 1, {true, {}}));
  const auto file = dir_.path() / "magazyn.json";
  EXPECT_TRUE(value_of(write_warehouse_backup_export(file, exported)).empty());
  EXPECT_EQ(value_of(inspect_warehouse_backup_file(file)).products, 3u);
}

// A warehouse kept from before every road trimmed EANs may hold a blank EAN,
// or one padded beside the same EAN unpadded. The export writes each EAN as
// the import reads it: the blank one as none, so the file reads back, and
// the padded twin refuses the export by the products' names instead of
// making a file that the import refuses.
TEST_F(Warehouse, TheExportWritesEachEanAsTheImportReadsIt) {
  exec(conn(), "INSERT INTO warehouse_products (owner_id, name, sku, ean, quantity) VALUES "
               "(1, 'Lampa', '', '   ', 2), (1, 'Kubek', '', ' 5901234123457\t', 4)");
  const auto file = dir_.path() / "magazyn.json";
  EXPECT_TRUE(value_of(write_warehouse_backup_export(file, value_of(export_warehouse_backup(conn(), 1, {true, {}}))))
                  .empty());
  EXPECT_EQ(value_of(inspect_warehouse_backup_file(file)).products, 2u);
  value_of(import_warehouse_backup_file(conn(), 1, dir_.path() / "warehouse-images", file));
  EXPECT_EQ(text_scalar(conn(), "SELECT group_concat(name || ':' || coalesce(ean, '-') || ':' || quantity, ',') FROM "
                                "(SELECT * FROM warehouse_products ORDER BY id)"),
            "Lampa:-:2,Kubek:5901234123457:4");

  exec(conn(), "INSERT INTO warehouse_products (owner_id, name, sku, ean, quantity) VALUES "
               "(1, 'Kubek duży', '', '5901234123457 ', 1)");
  const auto before = read_file(file);
  EXPECT_EQ(failure_of(export_warehouse_backup(conn(), 1, {true, {}})),
            "Produkty „Kubek” i „Kubek duży” mają ten sam EAN 5901234123457, a kopia magazynu nie odczyta go dwa "
            "razy; popraw EAN jednego z nich");
  EXPECT_EQ(read_file(file), before);
}

// The backup file -------------------------------------------------------------

TEST_F(Warehouse, BackupExportedImportedAndExportedAgainIsByteIdentical) {
  auto photos = dir_.path() / "photos";
  std::filesystem::create_directories(photos);
  { std::ofstream(photos / "kubek.JPG", std::ios::binary) << std::string("\xff\xd8\x00zdjecie", 10); }
  auto a = product("Kubek", 4, "5901", (photos / "kubek.JPG").string());
  auto plate = product("Talerz", 0);
  exec(conn(), fmt::format("UPDATE warehouse_products SET quantity = -2 WHERE id = {}", plate));
  auto yard = value_of(create_warehouse_yard(conn(), 1, "Hala"));
  ok(save_warehouse_yard_layout(conn(), 1, yard.id, {MapWall{"w1", {{0, 0.5}, {1, 2}}}, rack("r1", 3)}));
  ok(save_warehouse_place(conn(), 1, yard.id, rack("r1", 3), {{a, 2}}));

  auto exported = value_of(export_warehouse_backup(conn(), 1, {true, {yard.id, yard.id}}));
  auto file = dir_.path() / "magazyn.json";
  EXPECT_TRUE(value_of(write_warehouse_backup_export(file, exported)).empty());
  auto first_text = read_file(file);
  EXPECT_NE(first_text.find("\"extension\":\"jpg\""), std::string::npos);
  // The stream writes what the whole record's text would be.
  auto whole = exported;
  load_backup_photos(whole);
  EXPECT_EQ(serialize_warehouse_backup(whole.backup), first_text);

  std::optional<PooledConnection> second;
  open(second, "druga.sqlite3");
  auto summary = value_of(inspect_warehouse_backup_file(file));
  EXPECT_EQ(summary.products, 2u);
  EXPECT_EQ(summary.yards, std::vector<std::string>{"Hala"});
  auto images = dir_.path() / "warehouse-images";
  auto old = value_of(import_warehouse_backup_file(**second, 1, images, file));
  EXPECT_TRUE(old.empty());
  auto again = value_of(export_warehouse_backup(**second, 1, {true, {1}}));
  again.backup.exportedAt = exported.backup.exportedAt;
  auto again_file = dir_.path() / "znowu.json";
  EXPECT_TRUE(value_of(write_warehouse_backup_export(again_file, again)).empty());
  EXPECT_EQ(read_file(again_file), first_text);
  // Yards only: the catalogue is written as null.
  auto map_only = value_of(export_warehouse_backup(**second, 1, {false, {1}}));
  auto map_file = dir_.path() / "mapa.json";
  EXPECT_TRUE(value_of(write_warehouse_backup_export(map_file, map_only)).empty());
  EXPECT_EQ(read_file(map_file), serialize_warehouse_backup(map_only.backup));
}

// A catalogue search kept by the connection follows an import of the same
// file: the swap gives the products new ids and a full-text index the same
// shape as before, and the search finds the imported products, not none.
TEST_F(Warehouse, AKeptSearchFindsTheProductsOfAnImportOfTheSameFile) {
  product("Kubek", 4);
  product("Talerz", 1);
  auto file = dir_.path() / "magazyn.json";
  EXPECT_TRUE(value_of(write_warehouse_backup_export(file, value_of(export_warehouse_backup(conn(), 1, {true, {}}))))
                  .empty());
  auto search = [&] {
    auto page = value_of(query_warehouse_products_page(conn(), 1, {"Kubek", records::StockFilter::All, 0, 20}));
    std::vector<std::pair<std::int64_t, std::string>> rows;
    for (const auto& row : page.rows) rows.emplace_back(row.id, row.name);
    return rows;
  };
  ASSERT_EQ(search().size(), 1u);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    value_of(import_warehouse_backup_file(conn(), 1, dir_.path() / "warehouse-images", file));
    const auto id = scalar(conn(), "SELECT id FROM warehouse_products WHERE name = 'Kubek'");
    EXPECT_EQ(search(), (std::vector<std::pair<std::int64_t, std::string>>{{id, "Kubek"}}));
  }
}

// The export goes to the file as a stream, many blocks long, and the file
// reads back whole: every product with its photo, byte for byte. The sizes
// are small here; the benchmark writes 2,000 products with 3 MiB photos.
TEST_F(Warehouse, AStreamedBackupOfManyPhotosReadsBackWhole) {
  constexpr int kProducts = 24;
  constexpr std::size_t kPhotoBytes = 150 * 1024;  // 24 photos: about 4.8 MB of Base64, several write blocks
  auto photos = dir_.path() / "photos";
  std::filesystem::create_directories(photos);
  std::vector<std::string> contents;
  for (int i = 0; i < kProducts; ++i) {
    std::string bytes(kPhotoBytes, '\0');
    for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 31 + i * 7) & 0xff);
    auto path = photos / fmt::format("p{}.jpg", i);
    { std::ofstream(path, std::ios::binary) << bytes; }
    contents.push_back(std::move(bytes));
    product(fmt::format("Produkt {}", i), i, std::nullopt, path.string());
  }
  auto exported = value_of(export_warehouse_backup(conn(), 1, {true, {}}));
  auto file = dir_.path() / "duza.json";
  EXPECT_TRUE(value_of(write_warehouse_backup_export(file, exported)).empty());
  auto parsed = value_of(parse_warehouse_backup(read_file(file)));
  ASSERT_EQ(parsed.catalog->size(), static_cast<std::size_t>(kProducts));
  for (int i = 0; i < kProducts; ++i) {
    const auto& p = (*parsed.catalog)[static_cast<std::size_t>(i)];
    EXPECT_EQ(p.name, fmt::format("Produkt {}", i));
    ASSERT_TRUE(p.photo.has_value());
    EXPECT_EQ(p.photo->extension, "jpg");
    EXPECT_TRUE(base64::decode(p.photo->data) == contents[static_cast<std::size_t>(i)]) << p.name;
  }
  std::optional<PooledConnection> second;
  open(second, "druga.sqlite3");
  // Read in blocks smaller than a photo, each record across many of them.
  BackupRunControl control;
  control.read.read_block = 4096;
  EXPECT_TRUE(value_of(import_warehouse_backup_file(**second, 1, dir_.path() / "warehouse-images", file, control)).empty());
  EXPECT_EQ(scalar(**second, "SELECT count(*) FROM warehouse_products WHERE photo_path IS NOT NULL"), kProducts);
  for (int i = 0; i < kProducts; ++i) {
    auto stored = text_scalar(**second, fmt::format("SELECT photo_path FROM warehouse_products WHERE name = 'Produkt {}'", i));
    EXPECT_TRUE(read_file(stored) == contents[static_cast<std::size_t>(i)]) << i;
  }
}

// A photo the file cannot carry leaves the product without one, and the
// export names the product so the seller learns of it.
TEST_F(Warehouse, BackupPhotoLoadNamesTheProductsWhosePhotoIsLeftOut) {
  auto photos = dir_.path() / "photos";
  std::filesystem::create_directories(photos);
  // Sparse files: the sizes cost no disk.
  auto sized = [&](const std::string& name, std::uint64_t size) {
    auto path = photos / name;
    { std::ofstream(path, std::ios::binary) << "x"; }
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    return path.string();
  };
  product("Bez zdjęcia", 1);
  auto at_limit = product("Kubek", 1, std::nullopt, sized("kubek.png", kBackupPhotoMaxBytes));
  product("Duży obraz", 1, std::nullopt, sized("obraz.jpg", kBackupPhotoMaxBytes + 1));
  product("Zgubione", 1, std::nullopt, (photos / "brak.jpg").string());
  product("Folder", 1, std::nullopt, (photos).string() + "/");
  auto exported = value_of(export_warehouse_backup(conn(), 1, {true, {}}));
  auto left_out = load_backup_photos(exported);
  EXPECT_EQ(left_out, (std::vector<std::string>{"Duży obraz", "Zgubione", "Folder"}));
  const auto& catalog = *exported.backup.catalog;
  ASSERT_EQ(catalog.size(), 5u);
  for (const auto& p : catalog) {
    EXPECT_EQ(p.photo.has_value(), p.key == at_limit) << p.name;
  }
  EXPECT_EQ(catalog[1].photo->data.size(), (kBackupPhotoMaxBytes + 2) / 3 * 4);
  // The file is still whole: it parses, the photos left out simply absent.
  auto parsed = value_of(parse_warehouse_backup(serialize_warehouse_backup(exported.backup)));
  EXPECT_EQ(parsed.catalog->size(), 5u);
  // The streamed export leaves out and names the same photos.
  auto file = dir_.path() / "kopia.json";
  auto streamed = export_warehouse_backup(conn(), 1, {true, {}});
  streamed->backup.exportedAt = exported.backup.exportedAt;
  EXPECT_EQ(value_of(write_warehouse_backup_export(file, *streamed)), left_out);
  EXPECT_EQ(read_file(file), serialize_warehouse_backup(exported.backup));

  exported.backup.catalog.reset();
  EXPECT_TRUE(load_backup_photos(exported).empty());
}

TEST_F(Warehouse, BackupChecksRefuseBadFiles) {
  const std::string valid_catalog = R"([{"key":1,"name":"A","sku":"","ean":null,"quantity":-4,"lowStockThreshold":0,"syncStock":true}])";
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  } cases[] = {
      {"format in other case", R"({"format":"Vestrano-magazyn","version":1,"exportedAt":"x","catalog":[],"yards":[]})", false},
      {"version 2", R"({"format":"vestrano-magazyn","version":2,"exportedAt":"x","catalog":[],"yards":[]})", false},
      {"nothing in it", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","yards":[]})", false},
      {"empty catalog", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[],"yards":[]})", true},
      {"negative quantity", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":)" + valid_catalog + R"(,"yards":[]})", true},
      {"placements null", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[],"yards":[{"name":"Y","objects":[],"placements":null}]})", false},
      {"yard without placements", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","yards":[{"name":"Y","objects":[]}]})", true},
      {"bmp photo", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[{"key":1,"name":"A","sku":"","quantity":1,"lowStockThreshold":0,"syncStock":true,"photo":{"extension":"bmp","data":""}}],"yards":[]})", false},
      {"duplicate ean after trim", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[{"key":1,"name":"A","sku":"","ean":"1","quantity":1,"lowStockThreshold":0,"syncStock":true},{"key":2,"name":"B","sku":"","ean":"1 ","quantity":1,"lowStockThreshold":0,"syncStock":true}],"yards":[]})", false},
      {"placement on a wall", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":)" + valid_catalog + R"(,"yards":[{"name":"Y","objects":[{"kind":"wall","id":"w","points":[{"x":0,"y":0},{"x":1,"y":1}]}],"placements":[{"placeId":"w","productKey":1,"level":null}]}]})", false},
      {"duplicate member", R"({"format":"vestrano-magazyn","format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[],"yards":[]})", false},
      {"duplicate unknown member", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[],"yards":[],"a":1,"a":2})", false},
      {"whole file as an array", R"(["vestrano-magazyn",1,"x",)" + valid_catalog + R"(,[]])", true},
      {"array with a sixth value", R"(["vestrano-magazyn",1,"x",[],[],1])", false},
      {"product as an array", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[[1,"A","",null,1,0,true,null]],"yards":[]})", true},
      {"unknown members anywhere", R"({"extra":{"a":[1,{"b":"]}"}]},"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[{"key":1,"name":"A","sku":"","quantity":1,"lowStockThreshold":0,"syncStock":true,"more":[{}]}],"yards":[]})", true},
      {"escaped member name", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","\u0063atalog":[],"yards":[]})", true},
      {"spaces between tokens", " { \"format\" : \"vestrano-magazyn\" ,\n\"version\":1,\"exportedAt\":\"x\",\"catalog\" : [ ] , \"yards\":[ ] } \n", true},
      {"catalog an object", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":{},"yards":[]})", false},
      {"text after the end", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[],"yards":[]}x)", false},
      {"cut short", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[{"key":1,"name":"A")", false},
      {"comma before the end", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[],"yards":[],})", false},
      {"bad unknown value", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[],"yards":[],"a":[1,]})", false},
      {"duplicate key", R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[{"key":1,"name":"A","sku":"","quantity":1,"lowStockThreshold":0,"syncStock":true},{"key":1,"name":"B","sku":"","quantity":1,"lowStockThreshold":0,"syncStock":true}],"yards":[]})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = parse_warehouse_backup(c.text);
    if (c.accepted) EXPECT_TRUE(r.has_value()) << r.error().full_text();
    else EXPECT_EQ(failure_of(r), "err_warehouse_backup_invalid");
  }
}

TEST_F(Warehouse, AFailedBackupWriteKeepsThePreviousFile) {
  auto file = dir_.path() / "magazyn.json";
  ok(write_warehouse_backup_file(file, "poprzednia kopia"));
  // The file-size limit makes the next write fail part of the way.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto written = write_warehouse_backup_file(file, std::string(64, 'x'));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written.has_value());
  EXPECT_EQ(read_file(file), "poprzednia kopia");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    files += entry.path().extension() == ".tmp";
  EXPECT_EQ(files, 0u);
}

TEST_F(Warehouse, ImportWithBadPhotoDataLeavesEverythingInPlace) {
  auto a = product("Stary", 3);
  const std::string text = R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[)"
                           R"({"key":1,"name":"A","sku":"","quantity":1,"lowStockThreshold":0,"syncStock":true,"photo":{"extension":"PNG","data":"iVBORw=="}},)"
                           R"({"key":2,"name":"B","sku":"","quantity":1,"lowStockThreshold":0,"syncStock":true,"photo":{"extension":"png","data":"**"}}],"yards":[]})";
  auto file = dir_.path() / "kopia.json";
  { std::ofstream(file, std::ios::binary) << text; }
  auto images = dir_.path() / "warehouse-images";
  EXPECT_EQ(failure_of(import_warehouse_backup_file(conn(), 1, images, file)), "err_warehouse_backup_invalid");
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM warehouse_products WHERE id = {}", a)), 1);
  std::size_t left = 0;
  if (std::filesystem::exists(images / "1"))
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(images / "1")) ++left;
  EXPECT_EQ(left, 0u);
}

// The streamed import ----------------------------------------------------------

std::string backup_text(const std::vector<std::string>& products, std::string yards = "[]") {
  std::string text = R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[)";
  for (std::size_t i = 0; i < products.size(); ++i) text += (i ? "," : "") + products[i];
  return text + "],\"yards\":" + yards + "}";
}

std::string product_text(std::int64_t key, std::string_view name, std::optional<std::string_view> photo_data = std::nullopt) {
  std::string text = fmt::format(R"({{"key":{},"name":"{}","sku":"","quantity":1,"lowStockThreshold":0,"syncStock":true)", key, name);
  if (photo_data) text += fmt::format(R"(,"photo":{{"extension":"png","data":"{}"}})", *photo_data);
  return text + "}";
}

std::size_t files_in(const std::filesystem::path& dir) {
  std::size_t n = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

class WarehouseBackupStream : public Warehouse {
 protected:
  std::filesystem::path write(std::string_view name, std::string_view text) {
    auto file = dir_.path() / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  std::filesystem::path images() { return dir_.path() / "warehouse-images"; }
  // The warehouse before an import: one product with a photo, one yard.
  void seed() {
    auto photos = dir_.path() / "stare";
    std::filesystem::create_directories(photos);
    { std::ofstream(photos / "stary.png", std::ios::binary) << "stare zdjecie"; }
    old_product_ = product("Stary", 3, "111", (photos / "stary.png").string());
    value_of(create_warehouse_yard(conn(), 1, "Hala"));
  }
  void expect_unchanged() {
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_products"), 1);
    EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM warehouse_products WHERE id = {}", old_product_)), 1);
    EXPECT_EQ(text_scalar(conn(), "SELECT name FROM warehouse_yards"), "Hala");
    EXPECT_EQ(files_in(images() / "1"), 0u) << "photos written before the failure stay";
    EXPECT_EQ(read_file(dir_.path() / "stare" / "stary.png"), "stare zdjecie");
  }
  std::int64_t old_product_ = 0;
};

// The photo bound is on the decoded bytes: exactly 10 MiB goes in whole, one
// byte more is refused by name and nothing of the file stays.
TEST_F(WarehouseBackupStream, APhotoOfExactlyTheBoundImportsAndOneByteMoreIsRefused) {
  seed();
  std::string at_bound(kBackupPhotoMaxBytes, '\0');
  for (std::size_t i = 0; i < at_bound.size(); ++i) at_bound[i] = static_cast<char>((i * 131) & 0xff);
  const std::string over = at_bound + "x";
  auto refused = write("za-duze.json", backup_text({product_text(1, "Mały", base64::encode("abc")),
                                                    product_text(2, "Plakat", base64::encode(over))}));
  EXPECT_EQ(failure_of(import_warehouse_backup_file(conn(), 1, images(), refused)),
            "Zdjęcie produktu „Plakat” w pliku kopii magazynu jest większe niż 10 MiB");
  expect_unchanged();

  auto accepted = write("w-granicy.json", backup_text({product_text(1, "Plakat", base64::encode(at_bound))}));
  auto old = value_of(import_warehouse_backup_file(conn(), 1, images(), accepted));
  EXPECT_EQ(old, std::vector<std::string>{(dir_.path() / "stare" / "stary.png").string()});
  auto stored = text_scalar(conn(), "SELECT photo_path FROM warehouse_products WHERE name = 'Plakat'");
  EXPECT_TRUE(read_file(stored) == at_bound);
}

// The record bound: a record of exactly the bound is read, one byte more is
// refused with its position, whatever the block size.
TEST_F(WarehouseBackupStream, ARecordAtItsBoundReadsAndOneByteMoreIsRefused) {
  const std::string first = product_text(1, "A");
  for (std::size_t block : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
    SCOPED_TRACE(block);
    BackupRunControl control;
    control.read.read_block = block;
    control.read.record_max = first.size();
    auto fits = write("miesci.json", backup_text({first, product_text(2, "B")}));
    EXPECT_EQ(value_of(inspect_warehouse_backup_file(fits, control)).products, 2u);
    auto too_long = write("za-dlugi.json", backup_text({first, product_text(2, "BB")}));
    EXPECT_EQ(failure_of(inspect_warehouse_backup_file(too_long, control)),
              fmt::format("Produkt nr 2 w pliku kopii magazynu jest większy niż {} B (zdjęcie produktu może mieć "
                          "najwyżej 10 MiB)",
                          first.size()));
  }
}

// The export holds to the reader's bound: a product past it goes without its
// photo (and is named), and a record still past it ends the export, which
// leaves no file; what it does write reads back under the same bound.
TEST_F(WarehouseBackupStream, TheExportWritesNoRecordTheReaderWouldRefuse) {
  auto photos = dir_.path() / "photos";
  std::filesystem::create_directories(photos);
  { std::ofstream(photos / "kubek.png", std::ios::binary) << std::string(3000, 'k'); }
  product("Kubek", 1, std::nullopt, (photos / "kubek.png").string());
  product("Talerz", 1);
  BackupRunControl control;
  control.read.record_max = 300;
  auto file = dir_.path() / "magazyn.json";
  EXPECT_EQ(value_of(write_warehouse_backup_export(file, value_of(export_warehouse_backup(conn(), 1, {true, {}})), control)),
            std::vector<std::string>{"Kubek"});
  EXPECT_EQ(value_of(inspect_warehouse_backup_file(file, control)).products, 2u);

  const auto before = read_file(file);
  product(std::string(400, 'n'), 1);
  EXPECT_EQ(failure_of(write_warehouse_backup_export(file, value_of(export_warehouse_backup(conn(), 1, {true, {}})), control)),
            "Produkt nr 3 ma dane większe niż 300 B, których kopia magazynu nie odczyta; skróć jego nazwy lub opisy");
  EXPECT_EQ(read_file(file), before) << "the refused export replaced the earlier file";
  exec(conn(), "DELETE FROM warehouse_products WHERE length(name) = 400");
  auto yard = value_of(create_warehouse_yard(conn(), 1, "Hala"));
  ok(save_warehouse_yard_layout(conn(), 1, yard.id, {rack("r1", 3), rack("r2", 3), rack("r3", 3)}));
  EXPECT_EQ(failure_of(write_warehouse_backup_export(file, value_of(export_warehouse_backup(conn(), 1, {false, {yard.id}})), control)),
            "Podwórko nr 1 ma dane większe niż 300 B, których kopia magazynu nie odczyta; skróć jego nazwy lub opisy");
}

// The program's own bound, 10 MiB of photo as Base64 and 2 MiB more: 15,33
// MiB, never "16 MiB". A test of its own, as its record of that size takes
// long in a checked build.
TEST_F(WarehouseBackupStream, TheExportRefusesARecordPastTheProgramsOwnBound) {
  product("Kubek", 1);
  product("Talerz", 1);
  BackupRunControl control;
  control.read.record_max = kBackupRecordMaxBytes;
  const auto file = dir_.path() / "magazyn.json";
  ASSERT_EQ(kBackupRecordMaxBytes, 16078168u);
  product(std::string(kBackupRecordMaxBytes, 'n'), 1);
  EXPECT_EQ(failure_of(write_warehouse_backup_export(file, value_of(export_warehouse_backup(conn(), 1, {true, {}})), control)),
            "Produkt nr 3 ma dane większe niż 15,33 MiB, których kopia magazynu nie odczyta; skróć jego nazwy lub opisy");
}

// Any failure half way, from the first product to the commit, leaves the
// warehouse and its photos as they were and removes the photos written.
TEST_F(WarehouseBackupStream, AFailureHalfWayChangesNothing) {
  seed();
  const std::string photo = base64::encode(std::string(3000, 'p'));
  const std::string good = backup_text({product_text(1, "A", photo), product_text(2, "B", photo)});
  struct Case {
    const char* name;
    std::string text;
    std::string failure;
  } cases[] = {
      {"bad Base64 in the third photo",
       backup_text({product_text(1, "A", photo), product_text(2, "B", photo), product_text(3, "C", "**")}),
       "err_warehouse_backup_invalid"},
      {"a key twice", backup_text({product_text(1, "A", photo), product_text(2, "B", photo), product_text(1, "C", photo)}),
       "err_warehouse_backup_invalid"},
      {"a placement of no product at the end",
       backup_text({product_text(1, "A", photo)},
                   R"([{"name":"Y","objects":[{"kind":"pallet","id":"p","code":"P","levels":1,"filled":[false],"note":"","x":0,"y":0,"width":1,"height":1}],"placements":[{"placeId":"p","productKey":9,"level":null}]}])"),
       "err_warehouse_backup_invalid"},
      {"the file cut short", good.substr(0, good.size() - 20), "err_warehouse_backup_invalid"},
      {"another version after the catalogue",
       R"({"catalog":[)" + product_text(1, "A", photo) + R"(],"format":"vestrano-magazyn","version":2,"exportedAt":"x","yards":[]})",
       "err_warehouse_backup_invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = write("zla.json", c.text);
    BackupRunControl control;
    control.read.read_block = 64;
    EXPECT_EQ(failure_of(import_warehouse_backup_file(conn(), 1, images(), file, control)), c.failure);
    expect_unchanged();
  }
}

// A cancel stops the import at the next record or at the commit, and the
// export at the next product: nothing of either stays.
TEST_F(WarehouseBackupStream, ACancelHalfWayLeavesNothing) {
  seed();
  const std::string photo = base64::encode(std::string(5000, 'p'));
  std::vector<std::string> products;
  for (int i = 1; i <= 6; ++i) products.push_back(product_text(i, fmt::format("P{}", i), photo));
  auto file = write("kopia.json", backup_text(products));
  std::vector<records::WarehouseBackupProgress> seen;
  bool cancel = false;
  std::uint64_t cancel_at = 3;
  BackupRunControl control;
  control.progress_step = 1;
  // The import checks the file first, reporting as the inspection does,
  // then writes it.
  control.progress = [&](const records::WarehouseBackupProgress& p) {
    if (p.run == records::WarehouseBackupRun::Inspect) return;
    seen.push_back(p);
    if (p.products == cancel_at) cancel = true;
  };
  control.cancelled = [&] { return cancel; };
  EXPECT_EQ(failure_of(import_warehouse_backup_file(conn(), 1, images(), file, control)), "err_warehouse_backup_cancelled");
  expect_unchanged();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.back().run, records::WarehouseBackupRun::Import);
  EXPECT_EQ(seen.back().bytesTotal, std::filesystem::file_size(file));
  EXPECT_LT(seen.back().bytes, *seen.back().bytesTotal);
  EXPECT_EQ(seen.back().productsTotal, std::nullopt);

  // At the commit: the pause stands for a slow end.
  cancel = false;
  cancel_at = 0;
  set_backup_import_pause_for_testing([&] { cancel = true; });
  EXPECT_EQ(failure_of(import_warehouse_backup_file(conn(), 1, images(), file, control)), "err_warehouse_backup_cancelled");
  set_backup_import_pause_for_testing({});
  expect_unchanged();

  // A file that holds no record for long (white space) stops all the same.
  auto blank = write("puste.json", "{" + std::string(64 * 1024, ' ') + "}");
  BackupRunControl quick;
  quick.read.read_block = 4096;
  int asked = 0;
  quick.cancelled = [&] { return ++asked > 2; };
  EXPECT_EQ(failure_of(inspect_warehouse_backup_file(blank, quick)), "err_warehouse_backup_cancelled");
  EXPECT_EQ(asked, 3);

  // The export, cancelled at its third product: no file, no temporary one.
  for (int i = 0; i < 5; ++i) product(fmt::format("E{}", i), 1);
  auto exported = value_of(export_warehouse_backup(conn(), 1, {true, {}}));
  auto out_dir = dir_.path() / "eksport";
  std::filesystem::create_directories(out_dir);
  cancel = false;
  cancel_at = 3;
  seen.clear();
  control.temp_records = dir_.path() / "zapisy";
  control.write_block = 16;
  EXPECT_EQ(failure_of(write_warehouse_backup_export(out_dir / "magazyn.json", exported, control)),
            "err_warehouse_backup_cancelled");
  EXPECT_EQ(files_in(out_dir), 0u);
  EXPECT_EQ(files_in(control.temp_records), 0u);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.back().run, records::WarehouseBackupRun::Export);
  EXPECT_EQ(seen.back().productsTotal, 6u);
  EXPECT_GT(seen.back().bytes, 0u);
}

// The progress goes at most once per step of bytes, and once at the end
// with everything counted.
TEST_F(WarehouseBackupStream, ProgressComesOncePerStepAndAtTheEnd) {
  for (int i = 0; i < 8; ++i) product(fmt::format("P{}", i), 1);
  auto exported = value_of(export_warehouse_backup(conn(), 1, {true, {}}));
  auto file = dir_.path() / "magazyn.json";
  std::vector<records::WarehouseBackupProgress> seen;
  BackupRunControl control;
  control.progress = [&](const records::WarehouseBackupProgress& p) { seen.push_back(p); };
  control.progress_step = 1u << 20;
  EXPECT_TRUE(value_of(write_warehouse_backup_export(file, exported, control)).empty());
  // A small file: the first product's report and the final one.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].products, 1u);
  EXPECT_EQ(seen[1].products, 8u);
  EXPECT_EQ(seen[1].bytes, std::filesystem::file_size(file));
  // With the smallest step: after each record, and once the reading reaches the file's end.
  seen.clear();
  control.progress_step = 1;
  value_of(inspect_warehouse_backup_file(file, control));
  ASSERT_EQ(seen.size(), 9u);
  EXPECT_EQ(seen.back().run, records::WarehouseBackupRun::Inspect);
  EXPECT_EQ(seen.back().products, 8u);
  EXPECT_EQ(seen.back().bytes, std::filesystem::file_size(file));
  EXPECT_EQ(seen.back().bytesTotal, std::filesystem::file_size(file));
}

// A stored photo that is a link (to the secret store's key, say) is never
// followed: the product goes without it and is named like any photo left out.
TEST_F(WarehouseBackupStream, ALinkedPhotoIsLeftOutAndNamed) {
  auto photos = dir_.path() / "photos";
  std::filesystem::create_directories(photos);
  { std::ofstream(dir_.path() / "klucz.bin", std::ios::binary) << "SEKRET"; }
  std::filesystem::create_symlink(dir_.path() / "klucz.bin", photos / "link.png");
  { std::ofstream(photos / "zwykle.png", std::ios::binary) << "zdjecie"; }
  product("Link", 1, std::nullopt, (photos / "link.png").string());
  product("Zwykłe", 1, std::nullopt, (photos / "zwykle.png").string());
  auto exported = value_of(export_warehouse_backup(conn(), 1, {true, {}}));
  auto file = dir_.path() / "magazyn.json";
  EXPECT_EQ(value_of(write_warehouse_backup_export(file, exported)), std::vector<std::string>{"Link"});
  const auto text = read_file(file);
  EXPECT_EQ(text.find(base64::encode("SEKRET")), std::string::npos);
  EXPECT_NE(text.find(base64::encode("zdjecie")), std::string::npos);
  EXPECT_EQ(load_backup_photos(exported), std::vector<std::string>{"Link"});
}

// An export killed before its rename leaves its temporary file beside the
// target; the next start removes it by the name recorded, and nothing else.
TEST_F(WarehouseBackupStream, AKilledExportsTemporaryFileGoesAtTheNextStart) {
  for (int i = 0; i < 4; ++i) product(fmt::format("P{}", i), 1);
  auto exported = value_of(export_warehouse_backup(conn(), 1, {true, {}}));
  auto out_dir = dir_.path() / "wybrany";
  std::filesystem::create_directories(out_dir);
  const auto records_dir = dir_.path() / "zapisy";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    BackupRunControl control;
    control.temp_records = records_dir;
    control.write_block = 1;
    control.progress_step = 1;
    control.progress = [](const records::WarehouseBackupProgress& p) {
      if (p.products == 2) ::_exit(0);  // killed half way
    };
    (void)write_warehouse_backup_export(out_dir / "magazyn.json", exported, control);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(files_in(out_dir), 1u);
  EXPECT_EQ(files_in(records_dir), 1u);
  // A record that names anything but an export's temporary file removes nothing.
  { std::ofstream(out_dir / "cenny.txt") << "x"; }
  { std::ofstream(records_dir / "obcy.export") << (out_dir / "cenny.txt").string(); }

  EXPECT_EQ(value_of(sweep_warehouse_backup_temps(records_dir)), 1u);
  EXPECT_EQ(files_in(out_dir), 1u);
  EXPECT_TRUE(std::filesystem::exists(out_dir / "cenny.txt"));
  EXPECT_EQ(files_in(records_dir), 0u);
  EXPECT_EQ(value_of(sweep_warehouse_backup_temps(dir_.path() / "nie-ma")), 0u);
}

// Everything under `dir` (recursively): relative path and content.
std::map<std::string, std::string> tree_of(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    files[std::filesystem::relative(it->path(), dir).string()] = it->is_regular_file() ? read_file(it->path()) : "<folder>";
  return files;
}

// The import stages the file outside the write lock: while it stages, the
// live warehouse is as it was, a write to it is refused at once naming the
// import, and another connection writes elsewhere without waiting; only the
// swap holds the lock (named as the import's), and its commit
// lists the photos it replaced, which go after it, from the owner's folder.
TEST_F(WarehouseBackupStream, AnImportStagesOutsideTheWriteLockAndSwapsInOneCommit) {
  seed();
  std::filesystem::create_directories(images() / "1");
  { std::ofstream(images() / "1" / "stare-w-folderze.png", std::ios::binary) << "zastąpione"; }
  const auto replaced_inside = product("W folderze", 1, std::nullopt, (images() / "1" / "stare-w-folderze.png").string());
  const std::string yard = R"([{"name":"Nowa hala","objects":[{"kind":"rack","id":"r1","code":"R1","levels":2,)"
                           R"("filled":[false,false],"note":"","x":0,"y":0,"width":1,"height":1}],)"
                           R"("placements":[{"placeId":"r1","productKey":2,"level":1}]}])";
  auto file = write("kopia.json", backup_text({product_text(1, "Nowy 1", base64::encode("zdjecie 1")),
                                               product_text(2, "Nowy 2", base64::encode("zdjecie 2")),
                                               product_text(3, "Nowy 3")},
                                              yard));
  auto other = get_pooled_connection(pools_[0]);
  ASSERT_TRUE(other.has_value());
  exec(**other, "PRAGMA busy_timeout = 0");  // a write that would have to wait fails at once
  std::vector<std::string> steps;
  set_backup_import_steps_for_testing([&](std::string_view step) {
    if (!steps.empty() && steps.back() == step) return;
    steps.emplace_back(step);
    if (step == "staged") {
      EXPECT_EQ(scalar(**other, "SELECT count(*) FROM warehouse_import_stagings WHERE owner_id = 1"), 1);
      const auto folder = std::filesystem::path(text_scalar(**other, "SELECT folder FROM warehouse_import_stagings"));
      EXPECT_EQ(folder.parent_path(), images() / "1");
      EXPECT_EQ(files_in(folder), 2u);
      EXPECT_EQ(scalar(**other, "SELECT count(*) FROM warehouse_products WHERE owner_id = 1"), 2);
      // A write to what the swap replaces is refused at once, naming the
      // import; a write elsewhere goes on.
      auto refused = (*other)->execute(fmt::format("UPDATE warehouse_products SET quantity = 9 WHERE id = {}", old_product_), {});
      ASSERT_FALSE(refused.has_value());
      EXPECT_TRUE(err::is_warehouse_import_running(refused.error())) << refused.error().full_text();
      EXPECT_TRUE((*other)->execute("INSERT INTO owner_settings (owner_id, key, value) VALUES (1, 'obok', '1')", {}))
          << "a write waited for the staging import";
      EXPECT_EQ(current_lock_holder(), std::nullopt);
    }
    if (step == "swapping") {
      auto blocked = (*other)->execute(fmt::format("UPDATE warehouse_products SET quantity = 8 WHERE id = {}", old_product_), {});
      ASSERT_FALSE(blocked.has_value());
      EXPECT_TRUE(err::is_db_timeout(blocked.error())) << blocked.error().full_text();
      EXPECT_EQ(current_lock_holder(), std::optional<std::string>("warehouse_import"));
      EXPECT_EQ(lock_wait_answer(), R"(err_local_write_timeout:{"holder":"warehouse_import"})");
    }
  });
  auto replaced = value_of(import_warehouse_backup_file(conn(), 1, images(), file));
  set_backup_import_steps_for_testing({});
  EXPECT_EQ(steps, (std::vector<std::string>{"staging", "staged", "swapping", "swapped"}));
  std::sort(replaced.begin(), replaced.end());
  EXPECT_EQ(replaced, (std::vector<std::string>{(dir_.path() / "stare" / "stary.png").string(),
                                                (images() / "1" / "stare-w-folderze.png").string()}));
  // The replaced photo of the owner's folder went; the one outside it stays.
  EXPECT_FALSE(std::filesystem::exists(images() / "1" / "stare-w-folderze.png"));
  EXPECT_EQ(read_file(dir_.path() / "stare" / "stary.png"), "stare zdjecie");
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_photo_removals"), 0);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_import_stagings"), 0);
  EXPECT_EQ(scalar(conn(), fmt::format("SELECT count(*) FROM warehouse_products WHERE id IN ({}, {})", old_product_,
                                       replaced_inside)),
            0);
  EXPECT_EQ(text_scalar(conn(), "SELECT group_concat(name, ',') FROM (SELECT name FROM warehouse_products ORDER BY id)"),
            "Nowy 1,Nowy 2,Nowy 3");
  EXPECT_EQ(read_file(text_scalar(conn(), "SELECT photo_path FROM warehouse_products WHERE name = 'Nowy 2'")), "zdjecie 2");
  EXPECT_EQ(text_scalar(conn(), "SELECT name FROM warehouse_yards"), "Nowa hala");
  EXPECT_EQ(text_scalar(conn(), "SELECT p.name || ':' || l.level FROM warehouse_placements l JOIN warehouse_products p"
                                " ON p.id = l.product_id"),
            "Nowy 2:1");
  // Nothing of the staging stays on the connection.
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM temp.sqlite_master"), 0);
}

// The swap clears what it replaces child first, each table in one statement,
// with the foreign keys off: every table that refers to one it clears is one
// it clears too, or the rows of a new one would be left pointing at nothing.
TEST_F(Warehouse, EveryTableReferringToWhatTheImportReplacesIsClearedByIt) {
  const std::set<std::string> cleared = {"warehouse_yards",        "warehouse_map_objects",
                                         "warehouse_placements",   "warehouse_products",
                                         "warehouse_product_offers", "warehouse_deliveries",
                                         "warehouse_delivery_lines", "warehouse_delivery_accept_keys"};
  auto references = value_of(query_row_list(
      conn(),
      "SELECT DISTINCT m.name, f.\"table\" FROM sqlite_schema m JOIN pragma_foreign_key_list(m.name) f"
      " WHERE m.type = 'table' ORDER BY 1, 2",
      {}, [](const Row& row) -> Result<std::pair<std::string, std::string>> {
        return std::pair{row.column_text(0).value(), row.column_text(1).value()};
      }));
  std::size_t into_cleared = 0;
  for (const auto& [table, parent] : references) {
    if (!cleared.contains(parent)) continue;
    ++into_cleared;
    EXPECT_TRUE(cleared.contains(table)) << table << " refers to " << parent << ", which the import replaces";
  }
  EXPECT_GE(into_cleared, 6u) << "the references the swap follows are all there";
}

// A failure or a cancel while staging removes the staged photos, their
// folder and the staging's row; the warehouse stays as it was.
TEST_F(WarehouseBackupStream, AFailedImportRemovesWhatItStaged) {
  seed();
  // The file passes every check; the import is stopped at its third
  // product, two photos staged (as a failure to write a photo would).
  auto file = write("kopia.json", backup_text({product_text(1, "Nowy 1", base64::encode("zdjecie 1")),
                                               product_text(2, "Nowy 2", base64::encode("zdjecie 2")),
                                               product_text(3, "Nowy 3")}));
  int staged = 0;
  set_backup_import_steps_for_testing([&](std::string_view step) { staged += step == "staging"; });
  BackupRunControl stopped;
  stopped.cancelled = [&] { return staged >= 2; };
  EXPECT_EQ(failure_of(import_warehouse_backup_file(conn(), 1, images(), file, stopped)), "err_warehouse_backup_cancelled");
  expect_unchanged();
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_import_stagings"), 0);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM temp.sqlite_master"), 0);

  // Handed to the caller: nothing goes until the caller runs it.
  std::vector<std::function<void(Connection&)>> handed;
  staged = 0;
  stopped.later = [&](std::function<void(Connection&)> removal) { handed.push_back(std::move(removal)); };
  EXPECT_EQ(failure_of(import_warehouse_backup_file(conn(), 1, images(), file, stopped)), "err_warehouse_backup_cancelled");
  set_backup_import_steps_for_testing({});
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_import_stagings"), 1);
  EXPECT_EQ(tree_of(images() / "1").size(), 3u) << "the folder and its two photos";
  handed[0](conn());
  expect_unchanged();
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_import_stagings"), 0);
}

// The start after a kill removes the folder of every staging still recorded
// (an import that never committed) and every replaced photo still listed,
// from the owner's folder only: a row naming anything else is forgotten.
TEST_F(WarehouseBackupStream, TheStartRemovesWhatAKilledImportLeft) {
  const auto staged = images() / "1" / "import-0b7c3c9e-2d4a-4c1e-9a57-1f6a8d2c4e10";
  std::filesystem::create_directories(staged);
  { std::ofstream(staged / "a.png") << "a"; }
  const auto elsewhere = dir_.path() / "cenne";
  std::filesystem::create_directories(elsewhere);
  { std::ofstream(elsewhere / "plik.png") << "cenny"; }
  { std::ofstream(images() / "1" / "zastapione.png") << "stare"; }
  { std::ofstream(images() / "1" / "zywe.png") << "zywe"; }
  exec(conn(), fmt::format("INSERT INTO warehouse_import_stagings (id, owner_id, folder) VALUES ('a', 1, '{}'), ('b', 1, '{}')",
                           staged.string(), elsewhere.string()));
  exec(conn(), fmt::format("INSERT INTO warehouse_photo_removals (owner_id, path) VALUES (1, '{}'), (1, '{}')",
                           (images() / "1" / "zastapione.png").string(), (elsewhere / "plik.png").string()));
  auto swept = value_of(sweep_warehouse_import_leftovers(conn(), images()));
  EXPECT_EQ(swept.stagings, 2u);
  EXPECT_EQ(swept.replaced_photos, 2u);
  EXPECT_EQ(swept.staged_photos, 1u) << "the staged photo, and nothing of the row naming another folder";
  EXPECT_EQ(tree_of(images()), (std::map<std::string, std::string>{{"1", "<folder>"}, {"1/zywe.png", "zywe"}}));
  EXPECT_EQ(read_file(elsewhere / "plik.png"), "cenny");
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_import_stagings"), 0);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_photo_removals"), 0);
  // Nothing left: nothing to do.
  swept = value_of(sweep_warehouse_import_leftovers(conn(), images()));
  EXPECT_EQ(swept.stagings + swept.replaced_photos, 0u);
}

// The start's sweep and the removal of replaced photos follow no link, at
// any level: the images folder, the owner's folder, an import's folder, a
// photo in it, a replaced photo. A link is at most unlinked itself; what it
// points to, outside the data, stays whole.
TEST_F(WarehouseBackupStream, RemovalsFollowNoLinkAtAnyLevel) {
  namespace fs = std::filesystem;
  const std::string staging_name = "import-0b7c3c9e-2d4a-4c1e-9a57-1f6a8d2c4e10";
  struct Case {
    const char* name;
    // Builds the case under `root` (images: root/warehouse-images) with its
    // link into `outside`.
    std::function<void(const fs::path& images, const fs::path& outside)> build;
  };
  auto real_owner = [&](const fs::path& images) { fs::create_directories(images / "1"); };
  const Case cases[] = {
      {"the images folder a link",
       [&](const fs::path& images, const fs::path& outside) {
         fs::create_directories(outside / "1" / staging_name);
         fs::create_directory_symlink(outside, images);
       }},
      {"the owner's folder a link",
       [&](const fs::path& images, const fs::path& outside) {
         fs::create_directories(outside / staging_name);
         fs::create_directories(images);
         fs::create_directory_symlink(outside, images / "1");
       }},
      {"the import's folder a link",
       [&](const fs::path& images, const fs::path& outside) {
         real_owner(images);
         fs::create_directory_symlink(outside, images / "1" / staging_name);
       }},
      {"a photo of the import's folder a link",
       [&](const fs::path& images, const fs::path& outside) {
         fs::create_directories(images / "1" / staging_name);
         fs::create_symlink(outside / "cenny.png", images / "1" / staging_name / "a.png");
       }},
      {"a replaced photo a link",
       [&](const fs::path& images, const fs::path& outside) {
         real_owner(images);
         fs::create_symlink(outside / "cenny.png", images / "1" / "zastapione.png");
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto root = dir_.path() / fmt::format("przypadek-{}", ++n);
    const auto images = root / "warehouse-images";
    const auto outside = root / "poza";
    fs::create_directories(outside);
    { std::ofstream(outside / "cenny.png") << "cenny"; }
    c.build(images, outside);
    // Whatever the link hides, a file of the seller's lies behind it.
    for (const auto& folder : {outside / staging_name, outside / "1" / staging_name})
      if (fs::is_directory(folder)) std::ofstream(folder / "a.png") << "cenny";
    if (fs::is_directory(outside / "1")) std::ofstream(outside / "1" / "zastapione.png") << "cenny";
    if (!fs::exists(outside / "zastapione.png")) std::ofstream(outside / "zastapione.png") << "cenny";
    const auto before = tree_of(outside);
    exec(conn(), "DELETE FROM warehouse_import_stagings; DELETE FROM warehouse_photo_removals");
    exec(conn(), fmt::format("INSERT INTO warehouse_import_stagings (id, owner_id, folder) VALUES ('s', 1, '{}')",
                             (images / "1" / staging_name).string()));
    exec(conn(), fmt::format("INSERT INTO warehouse_photo_removals (owner_id, path) VALUES (1, '{}')",
                             (images / "1" / "zastapione.png").string()));
    value_of(sweep_warehouse_import_leftovers(conn(), images));
    EXPECT_EQ(tree_of(outside), before) << "a removal followed a link out of the data";
    // Nothing stays recorded, and nothing stays running.
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_import_stagings"), 0);
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_photo_removals"), 0);
  }
  // A removal of the owner's photo through a link never reaches the file.
  const auto images = dir_.path() / "ostatni" / "warehouse-images";
  const auto outside = dir_.path() / "ostatni" / "poza";
  fs::create_directories(outside);
  fs::create_directories(images);
  { std::ofstream(outside / "zdjecie.png") << "cenny"; }
  fs::create_directory_symlink(outside, images / "1");
  exec(conn(), fmt::format("INSERT INTO warehouse_photo_removals (owner_id, path) VALUES (1, '{}')",
                           (images / "1" / "zdjecie.png").string()));
  ok(remove_replaced_warehouse_photos(conn(), 1, images));
  EXPECT_EQ(read_file(outside / "zdjecie.png"), "cenny");
}

// The import writes its photos following no link at any level: the images
// folder, the owner's folder or the import's own folder swapped for a link
// while it writes (after its first product, before the second photo) fails the import, saying which,
// and nothing is written where the link leads; the warehouse stays.
TEST_F(WarehouseBackupStream, ALinkSwappedInWhileTheImportWritesFailsIt) {
  namespace fs = std::filesystem;
  seed();
  const auto file = write("kopia.json", backup_text({product_text(1, "A", base64::encode("pierwsze")),
                                                     product_text(2, "B", base64::encode("drugie")),
                                                     product_text(3, "C", base64::encode("trzecie"))}));
  const char* levels[] = {"the images folder", "the owner's folder", "the import's folder"};
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE(levels[level]);
    const auto outside = dir_.path() / fmt::format("poza-{}", level);
    fs::create_directories(outside);
    int photos = 0;
    fs::path swapped;
    set_backup_import_steps_for_testing([&](std::string_view step) {
      if (step != "staging" || ++photos != 1) return;
      fs::path import_folder;
      for (const auto& entry : fs::directory_iterator(images() / "1"))
        if (entry.path().filename().string().starts_with("import-")) import_folder = entry.path();
      ASSERT_FALSE(import_folder.empty());
      swapped = level == 0 ? images() : level == 1 ? images() / "1" : import_folder;
      // Behind the link the same folders stand, so that a write that
      // followed it would land there.
      const auto below = import_folder.lexically_relative(swapped);
      if (below != ".") fs::create_directories(outside / below);
      fs::rename(swapped, fs::path(swapped.string() + "-prawdziwy"));
      fs::create_directory_symlink(outside, swapped);
    });
    const auto refused = failure_of(import_warehouse_backup_file(conn(), 1, images(), file));
    set_backup_import_steps_for_testing({});
    EXPECT_NE(refused.find(fmt::format("Folder zdjęć magazynu {} jest dowiązaniem symbolicznym", swapped.string())),
              std::string::npos)
        << refused;
    std::size_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(outside)) written += entry.is_regular_file();
    EXPECT_EQ(written, 0u) << "a photo was written through the link";
    // The link goes and the real folder comes back, without what the
    // failed import staged in it.
    fs::remove(swapped);
    fs::rename(fs::path(swapped.string() + "-prawdziwy"), swapped);
    for (const auto& entry : fs::directory_iterator(images() / "1")) fs::remove_all(entry.path());
    exec(conn(), "DELETE FROM warehouse_import_stagings");
    expect_unchanged();
  }
}

// The inspection applies the import's own photo rules: what it passes, the
// import reads, and what the import refuses, it refuses with the same words.
TEST_F(WarehouseBackupStream, InspectRefusesWhatTheImportRefuses) {
  seed();
  const std::string over(kBackupPhotoMaxBytes + 1, 'x');
  struct Case {
    const char* name;
    std::string photo;
    std::string failure;  // empty: read
  };
  const Case cases[] = {
      {"one byte past the bound", base64::encode(over),
       "Zdjęcie produktu „Plakat” w pliku kopii magazynu jest większe niż 10 MiB"},
      {"a character outside the alphabet", "YWJj!A==", "err_warehouse_backup_invalid"},
      {"fill missing", "YWJjZA", "err_warehouse_backup_invalid"},
      {"bits past the data", "YWJjZB==", "err_warehouse_backup_invalid"},
      {"exactly the bound", base64::encode(std::string(kBackupPhotoMaxBytes, 'y')), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = write("kopia.json", backup_text({product_text(1, "Mały", base64::encode("abc")), product_text(2, "Plakat", c.photo)}));
    if (c.failure.empty()) {
      EXPECT_EQ(value_of(inspect_warehouse_backup_file(file)).products, 2u);
      value_of(import_warehouse_backup_file(conn(), 1, images(), file));
    } else {
      EXPECT_EQ(failure_of(inspect_warehouse_backup_file(file)), c.failure);
      EXPECT_EQ(failure_of(import_warehouse_backup_file(conn(), 1, images(), file)), c.failure);
      expect_unchanged();
    }
  }
}

// The import refuses a file as soon as the inspection would: a bad record
// after many good ones (here a yard after products with photos and yards
// of their own; a file of millions in the seller's world) is refused before
// the first photo is written or the first row staged, and an unknown key
// past the outer record's bound likewise, with the inspection's words.
TEST_F(WarehouseBackupStream, TheImportRefusesAFileBeforeItsSlowWork) {
  seed();
  std::vector<std::string> products;
  for (int i = 1; i <= 20; ++i) products.push_back(product_text(i, fmt::format("P{}", i), base64::encode("zdjęcie")));
  std::string yards = "[";
  for (int i = 0; i < 50; ++i) yards += fmt::format(R"({}{{"name":"Hala {}","objects":[]}})", i ? "," : "", i);
  const std::string bad_yards = yards + R"(,{"name":"   ","objects":[]}])";
  std::string unknown = backup_text(products, yards + "]");
  unknown.pop_back();
  for (int i = 0; i < 4; ++i) unknown += fmt::format(R"(,"obce{}":{})", i, i);
  unknown += "}";
  struct Case {
    const char* name;
    std::string text;
    std::string failure;
  };
  const Case cases[] = {
      {"a bad yard at the end", backup_text(products, bad_yards), "err_warehouse_backup_invalid"},
      {"an unknown key past the bound", unknown,
       "Plik kopii magazynu ma więcej niż 3 nieznanych pól na najwyższym poziomie; to nie jest kopia magazynu, "
       "którą ten program potrafi odczytać"},
  };
  BackupRunControl control;
  control.read.unknown_keys_max = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = write("kopia.json", c.text);
    EXPECT_EQ(failure_of(inspect_warehouse_backup_file(file, control)), c.failure);
    std::vector<std::string> steps;
    set_backup_import_steps_for_testing([&](std::string_view step) { steps.emplace_back(step); });
    EXPECT_EQ(failure_of(import_warehouse_backup_file(conn(), 1, images(), file, control)), c.failure);
    set_backup_import_steps_for_testing({});
    EXPECT_TRUE(steps.empty()) << "the import began its work: " << steps.front();
    EXPECT_FALSE(std::filesystem::exists(images() / "1")) << "a photo folder was made";
    expect_unchanged();
  }
  // The same file without the bad yard goes in whole.
  value_of(import_warehouse_backup_file(conn(), 1, images(), write("dobra.json", backup_text(products, yards + "]")), control));
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_products"), 20);
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_yards"), 50);
}

// The values compared across the file are held outside the memory, and
// compare all the same: EANs of megabytes, yards before the catalogue, and
// the array form, whose elements past the record are refused unread.
TEST_F(WarehouseBackupStream, RulesAcrossTheFileHoldForLongValuesAndAnyOrder) {
  const std::string long_ean(3u << 20, '7');
  auto with_ean = [](std::int64_t key, const std::string& ean) {
    return fmt::format(R"({{"key":{},"name":"P{}","sku":"","ean":"{}","quantity":1,"lowStockThreshold":0,"syncStock":true}})",
                       key, key, ean);
  };
  const std::string yard = R"([{"name":"Hala","objects":[{"kind":"pallet","id":"p1","code":"P1","levels":1,)"
                           R"("filled":[false],"note":"","x":0,"y":0,"width":1,"height":1}],)"
                           R"("placements":[{"placeId":"p1","productKey":KEY,"level":0}]}])";
  auto yard_for = [&](int key) {
    std::string y = yard;
    y.replace(y.find("KEY"), 3, std::to_string(key));
    return y;
  };
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  const std::string head = R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x",)";
  const Case cases[] = {
      {"two long EANs alike", backup_text({with_ean(1, long_ean), with_ean(2, " " + long_ean)}), false},
      {"two long EANs apart", backup_text({with_ean(1, long_ean), with_ean(2, long_ean + "8")}), true},
      {"EANs alike as numbers, apart as texts", backup_text({with_ean(1, "05901"), with_ean(2, "5901")}), true},
      {"yards before the catalogue, a known key", head + "\"yards\":" + yard_for(2) + ",\"catalog\":[" + product_text(2, "A") + "]}", true},
      {"yards before the catalogue, an unknown key", head + "\"yards\":" + yard_for(3) + ",\"catalog\":[" + product_text(2, "A") + "]}", false},
      {"yards before no catalogue", head + "\"yards\":" + yard_for(2) + "}", false},
      {"yards after the catalogue, an unknown key", backup_text({product_text(2, "A")}, yard_for(3)), false},
      {"an object id twice over two yards",
       backup_text({product_text(2, "A")}, "[" + yard_for(2).substr(1, yard_for(2).size() - 2) + "," +
                                                yard_for(2).substr(1, yard_for(2).size() - 2) + "]"),
       false},
      {"the array form", R"(["vestrano-magazyn",1,"x",[)" + product_text(1, "A") + "],[]]", true},
      {"the array form with one element more, never ended", R"(["vestrano-magazyn",1,"x",[],[],[)" + std::string(1 << 16, '['), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = write("kopia.json", c.text);
    auto inspected = inspect_warehouse_backup_file(file);
    EXPECT_EQ(inspected.has_value(), c.valid) << (inspected ? "" : inspected.error().full_text());
    if (!c.valid && !inspected) {
      EXPECT_EQ(inspected.error().full_text(), "err_warehouse_backup_invalid");
    }
  }
}

// The outer record's unknown keys are counted up to their bound and checked
// for a repeat without being kept; the yards are counted, and the summary
// names the first ones only.
TEST_F(WarehouseBackupStream, UnknownKeysAreBoundedAndYardsCountedNotKept) {
  BackupRunControl control;
  control.read.unknown_keys_max = 3;
  control.read.summary_yards_max = 2;
  const std::string head = R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[],)";
  auto unknown = [](std::initializer_list<const char*> keys) {
    std::string text;
    for (const auto* key : keys) text += fmt::format(R"("{}":{{"a":[1]}},)", key);
    return text;
  };
  const std::string past = "Plik kopii magazynu ma więcej niż 3 nieznanych pól na najwyższym poziomie; to nie jest "
                           "kopia magazynu, którą ten program potrafi odczytać";
  struct Case {
    const char* name;
    std::string text;
    std::string failure;  // empty: read
  };
  const Case cases[] = {
      {"as many unknown keys as the bound", head + unknown({"a", "b", "c"}) + R"("yards":[]})", ""},
      {"one past the bound", head + unknown({"a", "b", "c", "d"}) + R"("yards":[]})", past},
      // Refused where the key past the bound is read: what follows is never looked at.
      {"one past the bound, then anything", head + unknown({"a", "b", "c", "d"}) + std::string(1 << 16, '['), past},
      {"an unknown key twice", head + unknown({"a", "b", "a"}) + R"("yards":[]})", "err_warehouse_backup_invalid"},
      {"the same key written two ways", head + unknown({"a", "\\u0061"}) + R"("yards":[]})", "err_warehouse_backup_invalid"},
      {"a known key twice", head + R"("catalog":[],"yards":[]})", "err_warehouse_backup_invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = write("kopia.json", c.text);
    auto inspected = inspect_warehouse_backup_file(file, control);
    if (c.failure.empty()) {
      EXPECT_TRUE(inspected.has_value()) << inspected.error().full_text();
    } else {
      EXPECT_EQ(failure_of(inspected), c.failure);
    }
  }
  auto file = write("kopia.json", head + R"("yards":[{"name":"A","objects":[]},{"name":"B","objects":[]},)"
                                         R"({"name":"C","objects":[]}]})");
  auto summary = value_of(inspect_warehouse_backup_file(file, control));
  EXPECT_EQ(summary.yards, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(summary.yardCount, 3u);
  EXPECT_EQ(json::write_text(summary), R"({"exportedAt":"x","products":0,"yards":["A","B"],"yardCount":3})");
}

// The file is read to the nesting bound of the whole-file reader the stream
// replaced (json::kMaxNesting, counted from the outer record), in every part
// of it: an unknown member of the outer record, which is only checked, and a
// product or a yard, each handed to the codec on its own. At the bound the
// file reads as the record reader reads the whole text; one level past it,
// and far past it, it is refused as that reader refuses it, and so is a NUL
// byte after an unknown member's number.
TEST_F(WarehouseBackupStream, EveryPartOfTheFileIsReadWithinTheNestingBound) {
  using vestrano::testing::nested_json;
  const std::string head = R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[],)";
  // The outer record is one level: the member's value nests the rest.
  const auto unknown_member = [&](const std::string& value) { return head + "\"obce\":" + value + R"(,"yards":[]})"; };
  // A product or a yard has the record and its list around it: three levels with its own.
  const auto product_with = [](std::size_t levels) {
    std::string product = product_text(1, "A");
    product.insert(1, "\"obce\":" + nested_json(levels) + ",");
    return backup_text({product});
  };
  const auto yard_with = [](std::size_t levels) {
    return backup_text({}, "[{\"obce\":" + nested_json(levels, true) + R"(,"name":"Hala","objects":[]}])");
  };
  const std::size_t bound = json::kMaxNesting;
  struct Case {
    const char* name;
    std::string text;
    bool read;
  };
  const Case cases[] = {
      {"an unknown member at the bound", unknown_member(nested_json(bound - 1)), true},
      {"an unknown member of objects at the bound", unknown_member(nested_json(bound - 1, true)), true},
      {"an unknown member one past", unknown_member(nested_json(bound)), false},
      {"an unknown member of objects one past", unknown_member(nested_json(bound, true)), false},
      {"an unknown member far past", unknown_member(nested_json(100'000)), false},
      {"an unknown member far past, left open", head + "\"obce\":" + nested_json(100'000, true, false), false},
      {"a product's member at the bound", product_with(bound - 3), true},
      {"a product's member one past", product_with(bound - 2), false},
      {"a product's member far past", product_with(100'000), false},
      {"a yard's member at the bound", yard_with(bound - 3), true},
      {"a yard's member one past", yard_with(bound - 2), false},
      {"an unknown member's number and a NUL byte", unknown_member("1" + std::string(1, '\0')), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The record reader on the whole text, for comparison.
    EXPECT_EQ(json::read<nlohmann::json>(c.text).has_value(), c.read);
    auto inspected = inspect_warehouse_backup_file(write("kopia.json", c.text));
    if (c.read) {
      EXPECT_TRUE(inspected.has_value()) << inspected.error().full_text();
    } else {
      EXPECT_EQ(failure_of(inspected), "err_warehouse_backup_invalid");
    }
  }
}

// The record bound is told as it is, not rounded up to a larger one.
TEST(WarehouseBackupSizes, BoundsAreToldAsTheyAre) {
  EXPECT_EQ(backup_size_text(kBackupPhotoMaxBytes), "10 MiB");
  EXPECT_EQ(backup_size_text(kBackupRecordMaxBytes), "15,33 MiB");
  EXPECT_EQ(backup_size_text((std::uint64_t{1} << 20) + 1), "1,00 MiB");
  EXPECT_EQ(backup_size_text(std::uint64_t{3} << 19), "1,50 MiB");
  EXPECT_EQ(backup_size_text(300), "300 B");
}

// A small disk of `room` bytes above the reserve, filled by the files under
// `folder`: every room check sees what it has left, and the most it was
// ever filled by is kept.
class SmallDisk {
 public:
  SmallDisk(std::filesystem::path folder, std::uint64_t room) : folder_(std::move(folder)), room_(room) {
    disk::set_free_bytes_for_testing([this](const std::filesystem::path&) {
      const auto used = this->used();
      most_used_ = std::max(most_used_, used);
      return disk::kDiskReserve + (used > room_ ? 0 : room_ - used);
    });
  }
  ~SmallDisk() { disk::set_free_bytes_for_testing({}); }
  std::uint64_t used() const {
    std::uint64_t sum = 0;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec)) sum += it->file_size(ec);
    return sum;
  }
  std::uint64_t most_used() const { return std::max(most_used_, used()); }

 private:
  std::filesystem::path folder_;
  std::uint64_t room_;
  std::uint64_t most_used_ = 0;
};

// The export never takes the disk's reserve: a file that cannot fit is
// refused before its first byte, one that meets the room of an upload begun
// meanwhile stops there, and each stops as a full disk ("err_local_disk_full")
// with its file removed. A file of exactly the room above the reserve goes.
TEST_F(WarehouseBackupStream, TheExportKeepsTheDisksReserveBeforeItStartsAndWhileItWrites) {
  auto photos = dir_.path() / "photos";
  std::filesystem::create_directories(photos);
  for (int i = 0; i < 6; ++i) {
    std::string bytes(200 * 1024, '\0');
    for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 13 + i * 5) & 0xff);
    auto path = photos / fmt::format("p{}.png", i);
    { std::ofstream(path, std::ios::binary) << bytes; }
    product(fmt::format("P{}", i), 1, std::nullopt, path.string());
  }
  auto exported = value_of(export_warehouse_backup(conn(), 1, {true, {}}));
  auto out_dir = dir_.path() / "eksport";
  std::filesystem::create_directories(out_dir);
  const auto target = out_dir / "magazyn.json";
  BackupRunControl control;
  control.write_block = 64 * 1024;
  control.progress_step = 1;
  // The file's size on a disk with room.
  value_of(write_warehouse_backup_export(target, exported, control));
  const auto size = std::filesystem::file_size(target);
  std::filesystem::remove(target);
  const std::uint64_t photos_base64 = 6 * ((200 * 1024 + 2) / 3 * 4);
  ASSERT_GT(size, photos_base64);

  auto refused_as_full_disk = [&](const Result<std::vector<std::string>>& r) {
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(err::is_disk_full(r.error())) << r.error().full_text();
    EXPECT_EQ(files_in(out_dir), 0u) << "the export's file stays";
  };
  struct Case {
    const char* what;
    std::uint64_t room;
    bool written;
  } cases[] = {
      {"exactly the file's size above the reserve", size, true},
      {"one byte less", size - 1, false},
      {"less than its photos alone: refused before the first byte", photos_base64 - 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SmallDisk small(out_dir, c.room);
    std::size_t reports = 0;
    control.progress = [&](const records::WarehouseBackupProgress&) { ++reports; };
    auto written = write_warehouse_backup_export(target, exported, control);
    if (c.written) {
      EXPECT_TRUE(written.has_value());
      EXPECT_EQ(std::filesystem::file_size(target), size);
      std::filesystem::remove(target);
    } else {
      refused_as_full_disk(written);
    }
    if (c.room < photos_base64) {
      EXPECT_EQ(reports, 0u) << "the export began a file it could not hold";
    }
    EXPECT_LE(small.most_used(), c.room);
  }

  // An upload begun while the export writes takes the room the export has
  // not claimed (what its photos need is the export's, up to the last byte):
  // the export stops once it needs more, the upload keeps its room.
  SmallDisk small(out_dir, size);
  std::optional<disk::Claim> upload;
  bool past_the_room = true;
  control.progress = [&](const records::WarehouseBackupProgress& p) {
    if (p.products != 2 || upload) return;
    past_the_room = disk::claim(out_dir, size - photos_base64 + 1).has_value();
    upload = disk::claim(out_dir, size - photos_base64);
  };
  refused_as_full_disk(write_warehouse_backup_export(target, exported, control));
  EXPECT_FALSE(past_the_room) << "the export's claim is its own";
  ASSERT_TRUE(upload.has_value()) << "the upload found the room the export had not claimed";
  EXPECT_TRUE(upload->room_for(upload->left()));
  EXPECT_LE(small.most_used(), size);
  upload.reset();
  control.progress = {};
  EXPECT_TRUE(write_warehouse_backup_export(target, exported, control).has_value()) << "with the upload gone, it goes";
}

// The import's staged photos keep the disk's reserve too: photos of exactly
// the room above it go in; one byte less, a disk at its reserve from the
// start, or an upload that takes the room meanwhile ends the import as a full
// disk, with what it staged removed and the warehouse as it was.
TEST_F(WarehouseBackupStream, TheImportsPhotosKeepTheDisksReserve) {
  seed();
  constexpr std::size_t kPhoto = 100 * 1024;
  std::vector<std::string> products;
  for (int i = 1; i <= 4; ++i) {
    std::string bytes(kPhoto, '\0');
    for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 7 + i * 3) & 0xff);
    products.push_back(product_text(i, fmt::format("P{}", i), base64::encode(bytes)));
  }
  auto file = write("kopia.json", backup_text(products));
  std::filesystem::create_directories(images());
  const std::uint64_t photos = 4 * kPhoto;
  BackupRunControl control;
  control.write_block = 16 * 1024;
  auto refused_as_full_disk = [&](const Result<std::vector<std::string>>& r) {
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(err::is_disk_full(r.error())) << r.error().full_text();
    expect_unchanged();
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_import_stagings"), 0);
  };
  {
    SCOPED_TRACE("one byte less than the photos");
    SmallDisk small(images(), photos - 1);
    refused_as_full_disk(import_warehouse_backup_file(conn(), 1, images(), file, control));
    EXPECT_LE(small.most_used(), photos - 1);
  }
  {
    SCOPED_TRACE("a disk at its reserve: refused before the staging");
    SmallDisk small(images(), 0);
    std::vector<std::string> steps;
    set_backup_import_steps_for_testing([&](std::string_view step) { steps.emplace_back(step); });
    refused_as_full_disk(import_warehouse_backup_file(conn(), 1, images(), file, control));
    set_backup_import_steps_for_testing({});
    EXPECT_EQ(steps, std::vector<std::string>{});
    EXPECT_EQ(small.most_used(), 0u);
  }
  {
    SCOPED_TRACE("an upload claims the room after the second photo");
    SmallDisk small(images(), photos);
    std::optional<disk::Claim> upload;
    control.progress_step = 1;
    control.progress = [&](const records::WarehouseBackupProgress& p) {
      if (p.products == 2 && !upload) upload = disk::claim(images(), photos - 2 * kPhoto - 1);
    };
    refused_as_full_disk(import_warehouse_backup_file(conn(), 1, images(), file, control));
    ASSERT_TRUE(upload.has_value()) << "the room the import had not yet used was free to claim";
    EXPECT_TRUE(upload->room_for(upload->left())) << "the import took the upload's room";
    EXPECT_LE(small.most_used(), photos);
    control.progress = {};
  }
  SCOPED_TRACE("exactly the photos");
  SmallDisk small(images(), photos);
  value_of(import_warehouse_backup_file(conn(), 1, images(), file, control));
  EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM warehouse_products WHERE photo_path IS NOT NULL"), 4);
  EXPECT_EQ(small.most_used(), photos);
}

}  // namespace
}  // namespace vestrano::db::warehouse

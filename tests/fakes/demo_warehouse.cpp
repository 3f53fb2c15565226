// The demo seller's warehouse backup file.
#include "fakes/demo_warehouse.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fakes/allegro_server.hpp"
#include "fakes/carrier_fake.hpp"

namespace vestrano::fakes {

namespace {

using DemoJson = nlohmann::ordered_json;

DemoJson point(double x, double y) { return DemoJson{{"x", x}, {"y", y}}; }

// Racks and pallets share this shape. The filled list holds one flag per level, so its length has
// to follow levels. ordered_json keeps the members in the order written here.
DemoJson place(const char* kind, const std::string& id, const std::string& code, int levels, std::vector<bool> filled,
           const char* note, double x, double y, double width, double height) {
  return DemoJson{{"kind", kind}, {"id", id},   {"code", code}, {"levels", levels}, {"filled", filled}, {"note", note},
              {"x", x},       {"y", y},     {"width", width}, {"height", height}};
}

}  // namespace

std::string demo_warehouse_backup() {
  DemoJson catalog = DemoJson::array();
  // Keys run on from 1 without gaps through all three groups of products. The placements below
  // name products by key, so a product inserted earlier moves every later one to another place.
  std::int64_t key = 1;
  // The shop's products, with stock that runs from plenty to none.
  static const int kStock[] = {48, 12, 3, 0, 25, 60, 7, 15, 2, 34};
  // Counts on across both product loops, so the Allegro products continue in kStock where the
  // first loop stopped. Index 13, for example, takes kStock[3], which is 0.
  int i = 0;
  for (const auto& product : demo_products()) {
    catalog.push_back(DemoJson{{"key", key++},
                           {"name", product.name},
                           {"sku", demo_product_sku(product)},
                           {"ean", product.ean},
                           {"quantity", kStock[i % 10]},
                           {"lowStockThreshold", 5},
                           {"syncStock", true}});
    ++i;
  }
  // The products of the Allegro shop, under the SKU and EAN its offers carry.
  for (const auto& product : allegro_demo_products()) {
    catalog.push_back(DemoJson{{"key", key++},
                           {"name", product.name},
                           {"sku", product.sku},
                           {"ean", product.ean},
                           {"quantity", kStock[i % 10]},
                           {"lowStockThreshold", 5},
                           {"syncStock", true}});
    ++i;
  }
  // Packaging and parts sold only inside sets.
  const char* const extras[][2] = {{"Pudełko prezentowe", "OPK-001"}, {"Wkład zapachowy wanilia", "CZ-014"},
                                   {"Podkładka korkowa", "CZ-021"}};
  // These have no EAN, written as JSON null, and a fixed quantity, so they leave the kStock index
  // alone.
  for (const auto& extra : extras)
    catalog.push_back(DemoJson{{"key", key++}, {"name", extra[0]}, {"sku", extra[1]}, {"ean", nullptr},
                           {"quantity", 40}, {"lowStockThreshold", 10}, {"syncStock", true}});

  DemoJson objects = DemoJson::array();
  // The wall repeats its first point to close the 24 by 14 outline; the zone below lists its four
  // corners once.
  objects.push_back(DemoJson{{"kind", "wall"}, {"id", "sciana-1"},
                         {"points", DemoJson::array({point(0, 0), point(24, 0), point(24, 14), point(0, 14), point(0, 0)})}});
  objects.push_back(DemoJson{{"kind", "zone"}, {"id", "strefa-pakowania"}, {"name", "Pakowanie"},
                         {"points", DemoJson::array({point(17, 9), point(23, 9), point(23, 13), point(17, 13)})}});
  // Racks start at x = 2, 7 and 12 and are 4 wide, which leaves a gap of 1 between neighbours.
  for (int r = 0; r < 3; ++r)
    objects.push_back(place("rack", fmt::format("regal-{}", r + 1), fmt::format("R{}", r + 1), 4,
                            {true, r != 2, true, false}, r == 0 ? "Drobne i szkło" : "", 2.0 + 5.0 * r, 2.0, 4.0, 1.2));
  // A pallet has a single level and so a single flag; the two stand at x = 3 and x = 7.
  for (int p = 0; p < 2; ++p)
    objects.push_back(place("pallet", fmt::format("paleta-{}", p + 1), fmt::format("P{}", p + 1), 1, {true},
                            p == 0 ? "Tekstylia" : "", 3.0 + 4.0 * p, 9.0, 1.2, 0.8));

  DemoJson placements = DemoJson::array();
  // The place has to equal an id made above, the product a catalogue key, and the level counts
  // from 0: up to 3 on a rack, only 0 on a pallet. So regal-2, 4, 2 puts the product with key 4 on
  // the third level of rack R2.
  const struct {
    const char* place;
    int product;
    int level;
  } put[] = {{"regal-1", 1, 0}, {"regal-1", 7, 1}, {"regal-2", 3, 0}, {"regal-2", 4, 2}, {"regal-3", 8, 0},
             {"regal-3", 9, 1}, {"regal-3", 10, 2}, {"paleta-1", 2, 0}, {"paleta-1", 6, 0}, {"paleta-2", 5, 0}};
  for (const auto& p : put)
    placements.push_back(DemoJson{{"placeId", p.place}, {"productKey", p.product}, {"level", p.level}});

  // The export time is a constant instead of the clock, since the text has to be the same on every
  // call.
  DemoJson backup = {{"format", "vestrano-magazyn"},
                 {"version", 1},
                 {"exportedAt", "2026-12-15T12:00:00.000Z"},
                 {"catalog", std::move(catalog)},
                 {"yards", DemoJson::array({DemoJson{{"name", "Magazyn główny"}, {"objects", std::move(objects)},
                                             {"placements", std::move(placements)}}})}};
  return backup.dump();
}

}  // namespace vestrano::fakes

// Yards, map objects and placements.
#include "db/repository/warehouse/warehouse_maps.hpp"

#include <cmath>
#include <set>


#include "core/json/json.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::db::warehouse {

namespace {

// Text that is empty once trimmed counts as blank, so a code or id of spaces alone is refused like
// a missing one.
bool blank(const std::string& text) { return platforms::trim_unicode(text).empty(); }

// Besides the least number of points, every coordinate has to be finite: a single NaN or infinity
// refuses the whole outline.
bool points_ok(const std::vector<records::MapPoint>& points, std::size_t least) {
  if (points.size() < least) return false;
  for (const auto& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

// `filled` holds one entry per level, so a place of 3 levels needs exactly 3 entries. `levels >=
// 1` is tested before the cast to std::size_t; a negative count would otherwise turn into a huge
// unsigned number.
template <int K>
bool place_ok(const records::MapPlaceOf<K>& p) {
  return !blank(p.id) && !blank(p.code) && p.levels >= 1 && static_cast<std::size_t>(p.levels) == p.filled.size() &&
         std::isfinite(p.width) && std::isfinite(p.height) && p.width > 0 && p.height > 0 && std::isfinite(p.x) &&
         std::isfinite(p.y);
}

// A wall needs two points and a zone three. Every other alternative of the variant goes to
// place_ok, so a new kind that is no MapPlaceOf fails to compile until it gets a branch here.
bool shape_ok(const records::MapObject& object) {
  return std::visit(
      [](const auto& o) -> bool {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, records::MapWall>) return points_ok(o.points, 2);
        else if constexpr (std::is_same_v<T, records::MapZone>) return points_ok(o.points, 3);
        else return place_ok(o);
      },
      object);
}

// Counts characters, not bytes, by skipping UTF-8 continuation bytes (those of the form 10xxxxxx):
// "żółw" takes 7 bytes and counts as 4.
std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

// The reference points into `object` and lives no longer than it. The lambda spells out its return
// type because a deduced one would copy the id and leave the reference dangling.
const std::string& map_object_id(const records::MapObject& object) {
  return std::visit([](const auto& o) -> const std::string& { return o.id; }, object);
}

// Ids have to be unique within the list, since the layout save upserts by owner and id and a
// repeated one would quietly overwrite the object before it. They are compared untrimmed, so "a"
// and "a " are two ids. An empty list passes.
bool validate_warehouse_map_objects(const std::vector<records::MapObject>& objects) {
  std::set<std::string> seen;
  for (const auto& object : objects) {
    if (!shape_ok(object)) return false;
    const auto& id = map_object_id(object);
    // shape_ok looks at the ids of places only; this catches blank ids of walls and zones too.
    if (blank(id) || !seen.insert(id).second) return false;
  }
  return true;
}

// Returns the trimmed name, which is what creating and renaming store. The limit is 1 to 40
// characters after trimming, so 40 two-byte letters (80 bytes) still pass.
Result<std::string> check_warehouse_yard_name(std::string_view name) {
  auto trimmed = platforms::trim_unicode(name);
  auto length = utf8_length(trimmed);
  if (length < 1 || length > 40) return fail(rejected());
  return trimmed;
}

Result<records::WarehouseMap> load_warehouse_map(Connection& conn, std::int32_t owner) {
  // One read transaction spans all the queries below, so that the yards, their objects and the
  // placements come from the same state of the database even if a save lands in between.
  auto tx = ReadTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  records::WarehouseMap map;
  const Param owner_param[] = {owner};
  auto yards = labelled_rows(conn, "SELECT id, name FROM warehouse_yards WHERE owner_id = ? ORDER BY id", owner_param,
                             "podwórka magazynu", [](const Row& row) -> Result<records::Yard> {
                               auto id = row.column_i64(0);
                               if (!id) return fail(id.error());
                               auto name = row.column_text(1);
                               if (!name) return fail(name.error());
                               return records::Yard{*id, std::move(*name), {}};
                             });
  if (!yards) return fail(yards.error());
  // One query per yard: an owner with 5 yards costs 7 queries in all, with those of the yards and
  // the placements. A yard without objects keeps an empty list.
  for (auto& yard : *yards) {
    const Param params[] = {owner, yard.id};
    auto objects = labelled_rows(
        conn, "SELECT object FROM v_warehouse_map_objects WHERE owner_id = ? AND yard_id = ? ORDER BY seq", params,
        "obiekty mapy magazynu", [](const Row& row) -> Result<records::MapObject> {
          auto text = row.column_text(0);
          if (!text) return fail(text.error());
          // Each object is stored for reading as JSON text; one that cannot be parsed fails the
          // whole load instead of being left out.
          return read_json_column<records::MapObject>(*text, "obiekt mapy magazynu");
        });
    if (!objects) return fail(objects.error());
    yard.objects = std::move(*objects);
  }
  map.yards = std::move(*yards);
  // The placements of all yards come as one flat list, tied to their places by `placeId` and not
  // nested under the yards.
  auto placed = labelled_rows(
      conn,
      "SELECT place_id, level, product_id, name, sku, ean, thumbnail_url FROM v_warehouse_placements"
      " WHERE owner_id = ? ORDER BY place_id, product_id",
      owner_param, "produkty w miejscach magazynu", [](const Row& row) -> Result<records::PlacedProduct> {
        records::PlacedProduct p;
        auto place = row.column_text(0);
        if (!place) return fail(place.error());
        p.placeId = std::move(*place);
        // A null level is kept as such: the product stands in the place with no level given.
        auto level = row.column_optional_i64(1);
        if (!level) return fail(level.error());
        p.level = *level;
        auto id = row.column_i64(2);
        if (!id) return fail(id.error());
        p.product.id = *id;
        auto name = row.column_text(3);
        if (!name) return fail(name.error());
        p.product.name = std::move(*name);
        auto sku = row.column_text(4);
        if (!sku) return fail(sku.error());
        p.product.sku = std::move(*sku);
        auto ean = row.column_optional_text(5);
        if (!ean) return fail(ean.error());
        p.product.ean = std::move(*ean);
        auto thumb = row.column_optional_text(6);
        if (!thumb) return fail(thumb.error());
        p.product.thumbnailUrl = std::move(*thumb);
        return p;
      });
  if (!placed) return fail(placed.error());
  map.placements = std::move(*placed);
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return map;
}

Result<records::CreatedYard> create_warehouse_yard(Connection& conn, std::int32_t owner, std::string_view name) {
  auto checked = check_warehouse_yard_name(name);
  if (!checked) return fail(checked.error());
  auto inserted = conn.execute("INSERT INTO warehouse_yards (owner_id, name) VALUES (?1, ?2)", {owner, *checked});
  if (!inserted) return fail(labelled(inserted.error(), "utworzenie podwórka magazynu"));
  // The row id is read straight after the insert, before another insert on this connection can
  // change it. The caller gets the name as stored, trimmed.
  return records::CreatedYard{conn.last_insert_rowid(), std::move(*checked)};
}

Status rename_warehouse_yard(Connection& conn, std::int32_t owner, std::int64_t yard_id, std::string_view name) {
  auto checked = check_warehouse_yard_name(name);
  if (!checked) return fail(checked.error());
  auto updated = conn.execute("UPDATE warehouse_yards SET name = ?3 WHERE owner_id = ?1 AND id = ?2",
                              {owner, yard_id, *checked});
  if (!updated) return fail(labelled(updated.error(), "zmiana nazwy podwórka magazynu"));
  // SQLite counts the rows matched, even when the name stays the same, so zero means that the
  // owner has no yard of this id.
  if (*updated == 0) return fail_gone(conn, owner, ImportedKind::Yard, yard_id);
  return {};
}

Status delete_warehouse_yard(Connection& conn, std::int32_t owner, std::int64_t yard_id) {
  // Only the yard's own row is named here; what becomes of its objects and placements rests with
  // the schema.
  auto deleted = conn.execute("DELETE FROM warehouse_yards WHERE owner_id = ?1 AND id = ?2", {owner, yard_id});
  if (!deleted) return fail(labelled(deleted.error(), "usunięcie podwórka magazynu"));
  if (*deleted == 0) return fail_gone(conn, owner, ImportedKind::Yard, yard_id);
  return {};
}

// `objects` is the yard's whole layout, not a change to it. With a, b and c stored, saving b and d
// updates b, inserts d and deletes a and c; an empty list clears the yard.
Status save_warehouse_yard_layout(Connection& conn, std::int32_t owner, std::int64_t yard_id,
                                  const std::vector<records::MapObject>& objects) {
  if (!validate_warehouse_map_objects(objects)) return fail(rejected());
  const std::string all = json::write_text(objects);
  // The write lock is taken before the checks, so that no other writer can remove the yard or take
  // an id between the checks and the writes.
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto yard = exists(conn, "SELECT EXISTS (SELECT 1 FROM warehouse_yards WHERE owner_id = ?1 AND id = ?2)",
                     {owner, yard_id});
  if (!yard) return fail(yard.error());
  // Rows conflict on owner and id without the yard. An id standing in another yard would make the
  // upsert below rewrite that yard's object, so the save is refused.
  auto taken = exists(conn,
                      "SELECT EXISTS (SELECT 1 FROM v_warehouse_map_objects o WHERE o.owner_id = ?1"
                      " AND o.yard_id <> ?2 AND o.id IN (SELECT json_extract(value, '$.id') FROM json_each(?3)))",
                      {owner, yard_id, all});
  if (!taken) return fail(taken.error());
  if (!*yard) return fail_gone(conn, owner, ImportedKind::Yard, yard_id);
  if (*taken) return fail(rejected());
  for (const auto& object : objects) {
    const std::string text = json::write_text(object);
    // One statement serves every kind: json_extract gives NULL for a member the object lacks. An
    // object whose kind changes therefore also loses the columns of its former kind.
    auto upserted = conn.execute(
        "INSERT INTO warehouse_map_objects (owner_id, yard_id, id, kind, points, name, code, levels, filled, note,"
        " x, y, width, height) VALUES (?1, ?2, json_extract(?3, '$.id'), json_extract(?3, '$.kind'),"
        " json_extract(?3, '$.points'), json_extract(?3, '$.name'), json_extract(?3, '$.code'),"
        " json_extract(?3, '$.levels'), json_extract(?3, '$.filled'), json_extract(?3, '$.note'),"
        " json_extract(?3, '$.x'), json_extract(?3, '$.y'), json_extract(?3, '$.width'), json_extract(?3, '$.height'))"
        " ON CONFLICT(owner_id, id) DO UPDATE SET kind = excluded.kind, points = excluded.points,"
        " name = excluded.name, code = excluded.code, levels = excluded.levels, filled = excluded.filled,"
        " note = excluded.note, x = excluded.x, y = excluded.y, width = excluded.width, height = excluded.height",
        {owner, yard_id, text}, Caching::Cached);
    if (!upserted) return fail(labelled(upserted.error(), "zapis obiektu mapy magazynu"));
  }
  // NOT IN matches nothing once its list holds a NULL; the validation above has made sure that
  // every object has an id.
  auto dropped = conn.execute(
      "DELETE FROM warehouse_map_objects WHERE owner_id = ?1 AND yard_id = ?2"
      " AND id NOT IN (SELECT json_extract(value, '$.id') FROM json_each(?3))",
      {owner, yard_id, all});
  if (!dropped) return fail(labelled(dropped.error(), "usunięcie obiektów pominiętych w układzie magazynu"));
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "zatwierdzenie układu magazynu"));
  return {};
}

// Saves one pallet or rack with its full list of products, leaving the yard's other objects alone.
// Walls and zones are refused, as they hold no products.
Status save_warehouse_place(Connection& conn, std::int32_t owner, std::int64_t yard_id,
                            const records::MapObject& place,
                            const std::vector<records::PlaceAssignment>& products) {
  const auto* pallet = std::get_if<records::MapPallet>(&place);
  const auto* rack = std::get_if<records::MapRack>(&place);
  if (pallet == nullptr && rack == nullptr) return fail(rejected());
  if (!shape_ok(place) || blank(map_object_id(place))) return fail(rejected());
  const std::int64_t levels = pallet ? pallet->levels : rack->levels;
  std::set<std::int64_t> seen;
  // Levels count from 0: a rack of 3 takes 0, 1 and 2, or none at all. A product may be listed
  // once per place, even if the levels differ.
  for (const auto& a : products) {
    if (!seen.insert(a.productId).second) return fail(rejected());
    if (a.level && (*a.level < 0 || *a.level >= levels)) return fail(rejected());
  }
  const std::string assignments = json::write_text(products);
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  const std::string& id = map_object_id(place);
  // One query answers three questions: whether the yard exists, whether the id stands in another
  // yard, and whether some listed product is not the owner's. An empty list of products misses
  // none.
  auto facts = query_one_row(
      conn,
      "SELECT EXISTS (SELECT 1 FROM warehouse_yards WHERE owner_id = ?1 AND id = ?3),"
      " EXISTS (SELECT 1 FROM v_warehouse_map_objects WHERE owner_id = ?1 AND id = ?4 AND yard_id <> ?3),"
      " EXISTS (SELECT 1 FROM json_each(?2) selected WHERE NOT EXISTS (SELECT 1 FROM v_warehouse_product_briefs p"
      "   WHERE p.owner_id = ?1 AND p.id = json_extract(selected.value, '$.productId')))",
      {owner, assignments, yard_id, id}, [](const Row& row) -> Result<bool> {
        auto yard = row.column_bool(0);
        if (!yard) return fail(yard.error());
        auto elsewhere = row.column_bool(1);
        if (!elsewhere) return fail(elsewhere.error());
        auto missing = row.column_bool(2);
        if (!missing) return fail(missing.error());
        return *yard && !*elsewhere && !*missing;
      });
  if (!facts) return fail(facts.error());
  // The single answer does not tell which check failed, so the yard is looked up again and
  // reported first; the other two cases end in the error built from the product ids.
  if (!*facts) {
    // A yard or product an import replaced is told so.
    auto yard = exists(conn, "SELECT EXISTS (SELECT 1 FROM warehouse_yards WHERE owner_id = ?1 AND id = ?2)",
                       {owner, yard_id});
    if (!yard) return fail(yard.error());
    if (!*yard) return fail_gone(conn, owner, ImportedKind::Yard, yard_id);
    std::vector<std::int64_t> ids;
    for (const auto& a : products) ids.push_back(a.productId);
    auto gone = gone_rows(conn, owner, ImportedKind::Product, json_ids(ids));
    if (!gone) return fail(gone.error());
    return fail(std::move(*gone));
  }
  // Generic because pallets and racks are separate types with the same members. The update clears
  // `points` and `name`, which the row may hold from an earlier kind.
  auto upsert = [&](const auto& p) {
    const std::string filled = json::write_text(p.filled);
    return conn.execute(
        "INSERT INTO warehouse_map_objects (owner_id, yard_id, id, kind, code, levels, filled, note, x, y, width,"
        " height) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"
        " ON CONFLICT(owner_id, id) DO UPDATE SET kind = excluded.kind, code = excluded.code,"
        " levels = excluded.levels, filled = excluded.filled, note = excluded.note, x = excluded.x, y = excluded.y,"
        " width = excluded.width, height = excluded.height, points = NULL, name = NULL",
        {owner, yard_id, id, pallet ? "pallet" : "rack", p.code, p.levels, filled, p.note, p.x, p.y, p.width,
         p.height});
  };
  auto upserted = pallet ? upsert(*pallet) : upsert(*rack);
  if (!upserted) return fail(labelled(upserted.error(), "zapis miejsca magazynu"));
  // The old placements go before the new ones are inserted, so products left out of the list leave
  // the place. Both steps share the transaction, so a failure between them does not leave the
  // place emptied.
  auto cleared = conn.execute("DELETE FROM warehouse_placements WHERE owner_id = ?1 AND place_id = ?2", {owner, id});
  if (!cleared) return fail(cleared.error());
  auto placed = conn.execute(
      "INSERT INTO warehouse_placements (owner_id, place_id, product_id, level)"
      " SELECT ?1, ?2, json_extract(value, '$.productId'), json_extract(value, '$.level') FROM json_each(?3)",
      {owner, id, assignments});
  if (!placed) return fail(labelled(placed.error(), "zapis produktów i poziomów miejsca magazynu"));
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "zatwierdzenie miejsca magazynu"));
  return {};
}

}  // namespace vestrano::db::warehouse

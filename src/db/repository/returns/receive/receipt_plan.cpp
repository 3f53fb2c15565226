// A receipt's plan: what each unit gives back to which product, and where
// it is placed, checked against the return's items and their composition.
#include <algorithm>
#include <map>
#include <set>

#include "db/repository/returns/receive/receive_steps.hpp"
#include "db/repository/returns/returns_common.hpp"

namespace vestrano::db::returns::receiving {

// Turns the units of a receipt into piece counts and placements, held in the ReceiptPlan that the
// caller passes in. One check compares the listed items with the return's stored ones. The
// planning step then reads an item's composition and sends each restocked product through one
// helper, which follows replaced products, adds up pieces and checks the place. Planning also
// edits the item: restock flags and places are cleared where nothing could go back, so the item
// agrees with the plan afterwards. A failure can leave the plan partly filled.
Result<std::vector<std::pair<std::int64_t, std::int64_t>>> load_item_composition(Connection& conn, std::int64_t owner,
                                                                                 std::int64_t return_id,
                                                                                 const std::string& item_id) {
  return query_row_list(
      conn,
      "SELECT product_id, pieces FROM return_item_products WHERE owner_id = ?1 AND return_id = ?2 AND item_id = ?3"
      " ORDER BY product_id",
      {owner, return_id, item_id},
      read_integer_pair,
      Caching::Cached);
}

// Expects a query that yields a row even when nothing matches, as SELECT EXISTS does; its first
// column is read as the answer.
Result<bool> exists_row(Connection& conn, std::string_view sql, std::initializer_list<Param> params) {
  return query_one_row(conn, sql, params, [](const Row& row) { return row.column_bool(0); }, Caching::Cached);
}

Result<bool> product_exists(Connection& conn, std::int64_t owner, std::int64_t product_id) {
  return exists_row(conn, "SELECT EXISTS (SELECT 1 FROM warehouse_products WHERE owner_id = ?1 AND id = ?2)",
                    {owner, product_id});
}

namespace {

// Only a pallet or rack of this owner will do; an unknown id, or a map object of another kind, is
// rejected.
Status check_storage_place(Connection& conn, std::int64_t owner, const std::string& place_id) {
  auto found = exists_row(conn,
                          "SELECT EXISTS (SELECT 1 FROM warehouse_map_objects WHERE owner_id = ?1 AND id = ?2"
                          " AND kind IN ('pallet', 'rack'))",
                          {owner, place_id});
  if (!found) return fail(found.error());
  if (!*found) return fail(rejected());
  return {};
}

// Adds the pieces of a restocked product to the plan. True when they go
// back (to the product that stands for it now, where an import replaced
// it); false when the product is gone: nothing can be given back to it,
// nor placed, and the plan keeps the count so that the seller learns what
// was to go back.
Result<bool> add_restock(Connection& conn, std::int64_t owner, ReceiptPlan& plan, std::int64_t return_id,
                         const std::string& item_id, std::int64_t product_id, std::int64_t pieces,
                         const std::optional<std::string>& place_id) {
  auto product = product_exists(conn, owner, product_id);
  if (!product) return fail(product.error());
  if (!*product) {
    auto standing = standing_product(conn, owner, return_id, item_id, product_id);
    if (!standing) return fail(standing.error());
    // The replacement goes through the same steps, so its own existence is checked and both pieces
    // and place are booked under its id, not the replaced one.
    if (*standing) return add_restock(conn, owner, plan, return_id, item_id, **standing, pieces, place_id);
    // Gone pieces are counted twice, per product and per line with product, so the two totals have
    // to move together.
    if (__builtin_add_overflow(plan.gone[product_id], pieces, &plan.gone[product_id])) return fail(rejected());
    auto& by_line = plan.gone_by_line[{item_id, product_id}];
    if (__builtin_add_overflow(by_line, pieces, &by_line)) return fail(rejected());
    return false;
  }
  if (__builtin_add_overflow(plan.restock[product_id], pieces, &plan.restock[product_id])) return fail(rejected());
  if (place_id) {
    auto place = check_storage_place(conn, owner, *place_id);
    if (!place) return fail(place.error());
    plan.placements.emplace(*place_id, product_id);
  }
  return true;
}

}  // namespace

Status check_receipt_items(const records::ReturnDetails& details, const records::ReceiveReturnParams& params) {
  std::set<std::string> seen;
  for (const auto& item : params.items) {
    auto stored = std::find_if(details.items.begin(), details.items.end(),
                               [&](const auto& i) { return i.id == item.itemId; });
    // A failed insert means the receipt lists the same item twice.
    if (stored == details.items.end() || !seen.insert(item.itemId).second) return fail(rejected());
    // Fewer units than expected are accepted, more are not.
    if (static_cast<std::int64_t>(item.units.size()) > stored->expected) return fail(rejected());
  }
  // Only stored ids get into the set, so a smaller set means an item was left out: two listed of
  // three stored is rejected.
  if (seen.size() != details.items.size()) return fail(rejected());
  return {};
}

Status plan_item(Connection& conn, std::int64_t owner, std::int64_t return_id, records::ReceiptItem& item,
                 ReceiptPlan& plan) {
  auto composition = load_item_composition(conn, owner, return_id, item.itemId);
  if (!composition) return fail(composition.error());
  for (auto& unit : item.units) {
    if (!unit.products) {
      if (composition->empty()) continue;  // nothing to give back, the place is not looked at
      if (!unit.restock) {
        if (unit.placeId) return fail(rejected());
        continue;
      }
      // One product that goes back is enough to keep the unit restocked. With a composition of 2
      // of product 7, gone without a replacement, and 1 of product 9, the plan gains 2 gone and 1
      // restocked, and the flag stays.
      bool any_back = false;
      for (const auto& [product_id, pieces] : *composition) {
        if (pieces < 1) continue;
        auto added = add_restock(conn, owner, plan, return_id, item.itemId, product_id, pieces, unit.placeId);
        if (!added) return fail(added.error());
        any_back = any_back || *added;
      }
      if (!any_back) {
        unit.restock = false;
        unit.placeId.reset();
      }
      continue;
    }
    // Starts afresh for each unit and counts entries that are not restocked too. If the
    // composition holds 2 pieces of a product, its third entry in one unit is rejected.
    std::map<std::int64_t, std::int64_t> counted;
    for (auto& product_unit : *unit.products) {
      auto part = std::find_if(composition->begin(), composition->end(),
                               [&](const auto& c) { return c.first == product_unit.productId; });
      if (part == composition->end()) return fail(rejected());
      if (++counted[product_unit.productId] > part->second) return fail(rejected());
      if (!product_unit.restock) {
        if (product_unit.placeId) return fail(rejected());
        continue;
      }
      auto added =
          add_restock(conn, owner, plan, return_id, item.itemId, product_unit.productId, 1, product_unit.placeId);
      if (!added) return fail(added.error());
      // Only this entry loses its flag and place; the unit's other products keep theirs.
      if (!*added) {
        product_unit.restock = false;
        product_unit.placeId.reset();
      }
    }
  }
  return {};
}

}  // namespace vestrano::db::returns::receiving

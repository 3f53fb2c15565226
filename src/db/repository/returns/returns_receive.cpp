// Receiving a return into stock and finishing its rejection.
#include "db/repository/returns/returns_receive.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/time.hpp"
#include "core/unicode_text.hpp"
#include "db/repository/returns/returns_common.hpp"
#include "db/repository/returns/returns_operations.hpp"
#include "db/repository/warehouse/warehouse_stock_events.hpp"

namespace vestrano::db::returns {

using records::ReturnOperationState;
using records::ReturnStatus;

namespace {

struct ReceiptPlan {
  std::map<std::int64_t, std::int64_t> restock;                // product id -> pieces to give back
  std::set<std::pair<std::string, std::int64_t>> placements;   // (place id, product id)
  // Pieces the receipt would give back to products that no longer exist.
  std::map<std::int64_t, std::int64_t> gone;  // product id -> pieces
  // The same, per line of the return: (line, product id) -> pieces.
  std::map<std::pair<std::string, std::int64_t>, std::int64_t> gone_by_line;
};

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

Result<bool> exists_row(Connection& conn, std::string_view sql, std::initializer_list<Param> params) {
  return query_one_row(conn, sql, params, [](const Row& row) { return row.column_bool(0); }, Caching::Cached);
}

// Whether the warehouse still has the product: one deleted, or dropped with
// the whole catalogue by an import (whose products take new ids), is gone.
Result<bool> product_exists(Connection& conn, std::int64_t owner, std::int64_t product_id) {
  return exists_row(conn, "SELECT EXISTS (SELECT 1 FROM warehouse_products WHERE owner_id = ?1 AND id = ?2)",
                    {owner, product_id});
}

Status check_storage_place(Connection& conn, std::int64_t owner, const std::string& place_id) {
  auto found = exists_row(conn,
                          "SELECT EXISTS (SELECT 1 FROM warehouse_map_objects WHERE owner_id = ?1 AND id = ?2"
                          " AND kind IN ('pallet', 'rack'))",
                          {owner, place_id});
  if (!found) return fail(found.error());
  if (!*found) return fail(rejected());
  return {};
}

// The product that stands now for one a warehouse import replaced, by the
// rule that gives a cancelled order's pieces back: the item's offer links
// that one product alone now, and the item's goods were of one product
// alone. None otherwise (a set cannot tell which product is which).
Result<std::optional<std::int64_t>> standing_product(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                                    const std::string& item_id, std::int64_t product_id) {
  return query_optional_row(
      conn,
      "SELECT min(po.product_id) FROM return_item_sources s"
      " JOIN customer_returns r ON r.id = s.return_id AND r.owner_id = s.owner_id"
      " JOIN offers f ON f.owner_id = s.owner_id AND f.account_id = r.account_id AND f.job_id IS NULL"
      "   AND f.external_id = s.offer_external_id"
      " JOIN warehouse_product_offers po ON po.owner_id = f.owner_id AND po.offer_id = f.id"
      " WHERE s.owner_id = ?1 AND s.return_id = ?2 AND s.item_id = ?3"
      " AND EXISTS (SELECT 1 FROM warehouse_import_replaced x WHERE x.owner_id = ?1 AND x.kind = 'product'"
      "   AND x.row_id = ?4)"
      " AND (SELECT count(DISTINCT c.product_id) FROM return_item_products c WHERE c.owner_id = ?1"
      "   AND c.return_id = ?2 AND c.item_id = ?3) = 1"
      " HAVING count(DISTINCT po.product_id) = 1",
      {owner, return_id, item_id, product_id}, [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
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
    if (*standing) return add_restock(conn, owner, plan, return_id, item_id, **standing, pieces, place_id);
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

// Checks the request's items against the return's (known, not repeated, not
// more units than expected, none left out).
Status check_receipt_items(const records::ReturnDetails& details, const records::ReceiveReturnParams& params) {
  std::set<std::string> seen;
  for (const auto& item : params.items) {
    auto stored = std::find_if(details.items.begin(), details.items.end(),
                               [&](const auto& i) { return i.id == item.itemId; });
    if (stored == details.items.end() || !seen.insert(item.itemId).second) return fail(rejected());
    if (static_cast<std::int64_t>(item.units.size()) > stored->expected) return fail(rejected());
  }
  if (seen.size() != details.items.size()) return fail(rejected());
  return {};
}

// Plans the item's stock and writes into it what the receipt records: a
// restock of goods whose product is gone is recorded as none (it gave
// nothing back), so that nothing counts it as restocked: not the rejection's
// check, not the screen's changes.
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
      if (!*added) {
        product_unit.restock = false;
        product_unit.placeId.reset();
      }
    }
  }
  return {};
}

// A rejection needs no reason, except where the platform refuses one without it:
// Allegro's "REFUND_REJECTED", the code it takes when none is chosen. A rejection
// kept only in Vestrano never needs one.
bool reject_needs_reason(const records::ReturnDetails& details, const std::optional<std::string>& code) {
  return details.capabilities.rejectViaApi && details.channel.platform == "allegro" &&
         platforms::trim_unicode(code.value_or("REFUND_REJECTED")) == "REFUND_REJECTED";
}

bool any_unclear(const records::ReceiveReturnParams& params) {
  using records::ReceiveCondition;
  for (const auto& item : params.items)
    for (const auto& unit : item.units) {
      if (unit.condition == ReceiveCondition::Unclear) return true;
      if (unit.products)
        for (const auto& p : *unit.products)
          if (p.condition == ReceiveCondition::Unclear) return true;
    }
  return false;
}

// Whether the stored receipt restocked goods of a product that still
// exists: a restock of a product already gone gave nothing back (a receipt
// stored before such a restock was recorded as none may still say so).
Result<bool> receipt_restocked(Connection& conn, std::int64_t owner, std::int64_t return_id,
                               const std::optional<records::ReturnReceipt>& receipt) {
  if (!receipt) return false;
  for (const auto& item : receipt->items)
    for (const auto& unit : item.units) {
      std::vector<std::int64_t> restocked;
      if (unit.products) {
        for (const auto& p : *unit.products)
          if (p.restock) restocked.push_back(p.productId);
      } else if (unit.restock) {
        auto composition = load_item_composition(conn, owner, return_id, item.itemId);
        if (!composition) return fail(composition.error());
        for (const auto& [product_id, pieces] : *composition)
          if (pieces > 0) restocked.push_back(product_id);
      }
      for (auto product_id : restocked) {
        auto exists = product_exists(conn, owner, product_id);
        if (!exists) return fail(exists.error());
        if (*exists) return true;
        // Goods of a product an import replaced count where a product stands for it.
        auto standing = standing_product(conn, owner, return_id, item.itemId, product_id);
        if (!standing) return fail(standing.error());
        if (*standing) return true;
      }
    }
  return false;
}

// The product that stands now for `product_id` whichever line of the return
// holds it: the one every such line tells alike; none otherwise.
Result<std::optional<std::int64_t>> standing_for_every_line(Connection& conn, std::int64_t owner,
                                                           std::int64_t return_id, std::int64_t product_id) {
  auto lines = query_row_list(
      conn, "SELECT item_id FROM return_item_products WHERE owner_id = ?1 AND return_id = ?2 AND product_id = ?3",
      {owner, return_id, product_id}, [](const Row& row) { return row.column_text(0); }, Caching::Cached);
  if (!lines) return fail(lines.error());
  std::optional<std::int64_t> found;
  for (const auto& line : *lines) {
    auto standing = standing_product(conn, owner, return_id, line, product_id);
    if (!standing) return fail(standing.error());
    if (!*standing || (found && *found != **standing)) return std::optional<std::int64_t>();
    found = **standing;
  }
  return found;
}

// Pieces a receipt gave back to a product before an import replaced it,
// which no product stands for yet: (product, line, pieces).
struct GivenBeforeImport {
  std::int64_t product_id = 0;
  std::string item_id;
  std::int64_t pieces = 0;
};

// What the return's receipt counts, per product it stands on now. A count
// of a product that is gone is, as the import's swap recorded it, pieces
// given back to it before the import replaced it (line by line where the
// receipt's units told them, else under no line): each line's share moves
// to the product that stands for it through that line, the share of no
// line to the one every line tells alike; what none stands for stays on
// the replaced product (`unsettled`). The rest of a gone product's count
// never went back (its product was gone when it was received) and stays.
struct ReceiptCounts {
  std::map<std::int64_t, std::int64_t> counts;
  std::vector<GivenBeforeImport> unsettled;
};

Result<ReceiptCounts> receipt_counts_now(Connection& conn, std::int64_t owner, std::int64_t return_id) {
  auto rows = query_row_list(
      conn, "SELECT product_id, quantity FROM return_receipt_stock WHERE owner_id = ?1 AND return_id = ?2",
      {owner, return_id}, read_integer_pair, Caching::Cached);
  if (!rows) return fail(rows.error());
  ReceiptCounts out;
  auto count = [&](std::int64_t product_id, std::int64_t pieces) {
    auto& counted = out.counts[product_id];
    return !__builtin_add_overflow(counted, pieces, &counted);
  };
  for (const auto& [product_id, quantity] : *rows) {
    auto exists = product_exists(conn, owner, product_id);
    if (!exists) return fail(exists.error());
    if (*exists) {
      if (!count(product_id, quantity)) return fail(rejected());
      continue;
    }
    auto given = query_row_list(
        conn,
        "SELECT item_id, quantity FROM return_receipt_stock_before_import WHERE owner_id = ?1 AND return_id = ?2"
        " AND product_id = ?3 ORDER BY item_id",
        {owner, return_id, product_id},
        [](const Row& row) -> Result<std::pair<std::string, std::int64_t>> {
          auto item = row.column_text(0);
          if (!item) return fail(item.error());
          auto pieces = row.column_i64(1);
          if (!pieces) return fail(pieces.error());
          return std::pair{std::move(*item), *pieces};
        },
        Caching::Cached);
    if (!given) return fail(given.error());
    // Never more than the row counts, whatever was recorded.
    std::int64_t budget = std::max<std::int64_t>(quantity, 0);
    std::int64_t on_replaced = quantity;
    for (const auto& [line, recorded] : *given) {
      const std::int64_t pieces = std::min(recorded, budget);
      if (pieces <= 0) break;
      budget -= pieces;
      auto standing = line.empty() ? standing_for_every_line(conn, owner, return_id, product_id)
                                   : standing_product(conn, owner, return_id, line, product_id);
      if (!standing) return fail(standing.error());
      if (!*standing) {
        out.unsettled.push_back({product_id, line, pieces});
        continue;
      }
      if (!count(**standing, pieces)) return fail(rejected());
      on_replaced -= pieces;
    }
    if (on_replaced != 0 && !count(product_id, on_replaced)) return fail(rejected());
  }
  return out;
}

// The line under which pieces given back to a replaced product are kept
// again when no record tells their line any more: the one line of the
// return whose goods are that product alone, as only such a line can tell
// the product that stands for it; no line ('') where none or several are.
Result<std::string> line_to_keep_given(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                       std::int64_t product_id) {
  auto lines = query_row_list(
      conn,
      "SELECT c.item_id FROM return_item_products c WHERE c.owner_id = ?1 AND c.return_id = ?2"
      " AND c.product_id = ?3 AND (SELECT count(DISTINCT d.product_id) FROM return_item_products d"
      " WHERE d.owner_id = c.owner_id AND d.return_id = c.return_id AND d.item_id = c.item_id) = 1",
      {owner, return_id, product_id}, [](const Row& row) { return row.column_text(0); }, Caching::Cached);
  if (!lines) return fail(lines.error());
  return lines->size() == 1 ? lines->front() : std::string();
}

// Records again, after a stock update, the pieces given back before an
// import that no product stands for yet. `given_change` says, per replaced
// product, how many of them the update stopped counting (told to be taken
// back by hand: negative) or counted again after they were told so
// (positive); the rest of what the receipt counts on the replaced product
// (`kept`) never went back. A line keeps no more given pieces than it now
// gives back (`by_line`), so a cut falls on the lines the receipt took them
// from; pieces counted again go to the lines that give back more than they
// keep; what is left the first lines take as they were recorded, as the
// receipt's count does, and then the line that can tell where they belong.
Status keep_unsettled_given(Connection& conn, std::int64_t owner, std::int64_t return_id,
                            const std::vector<GivenBeforeImport>& unsettled,
                            const std::map<std::int64_t, std::int64_t>& kept,
                            const std::map<std::int64_t, std::int64_t>& given_change,
                            const std::map<std::pair<std::string, std::int64_t>, std::int64_t>& by_line) {
  auto cleared = conn.execute("DELETE FROM return_receipt_stock_before_import WHERE owner_id = ?1 AND return_id = ?2",
                              {owner, return_id}, Caching::Cached);
  if (!cleared) return fail(cleared.error());
  std::map<std::int64_t, std::int64_t> room;  // product -> given pieces it counts now
  for (const auto& given : unsettled)
    if (__builtin_add_overflow(room[given.product_id], given.pieces, &room[given.product_id]))
      return fail(rejected());
  for (const auto& [product_id, change] : given_change)
    if (__builtin_add_overflow(room[product_id], change, &room[product_id])) return fail(rejected());
  for (auto& [product_id, pieces] : room) {
    // Only the products an import replaced have such pieces.
    auto replaced = exists_row(conn,
                               "SELECT EXISTS (SELECT 1 FROM warehouse_import_replaced WHERE owner_id = ?1"
                               " AND kind = 'product' AND row_id = ?2)",
                               {owner, product_id});
    if (!replaced) return fail(replaced.error());
    const auto counted = kept.find(product_id);
    const std::int64_t most = !*replaced || counted == kept.end() ? 0 : std::max<std::int64_t>(counted->second, 0);
    pieces = std::clamp<std::int64_t>(pieces, 0, most);
  }
  // What a line gives back now through the replaced product; the pieces
  // kept under no line are not told by any.
  auto gives_back = [&](const GivenBeforeImport& given) {
    if (given.item_id.empty()) return given.pieces;
    const auto found = by_line.find({given.item_id, given.product_id});
    return found == by_line.end() ? std::int64_t{0} : std::max<std::int64_t>(found->second, 0);
  };
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> rows;
  auto keep = [&](const GivenBeforeImport& given, std::int64_t most) {
    auto& left = room[given.product_id];
    auto& row = rows[{given.product_id, given.item_id}];
    const std::int64_t pieces = std::min(most - row, left);
    if (pieces <= 0) return;
    left -= pieces;
    row += pieces;
  };
  for (const auto& given : unsettled) keep(given, std::min(given.pieces, gives_back(given)));
  for (const auto& [key, pieces] : by_line) {
    if (pieces <= 0) continue;
    const GivenBeforeImport line{key.second, key.first, pieces};
    keep(line, pieces);
  }
  for (const auto& given : unsettled) keep(given, given.pieces);
  std::erase_if(rows, [](const auto& row) { return row.second <= 0; });
  for (const auto& [product_id, left] : room) {
    if (left <= 0) continue;
    auto line = line_to_keep_given(conn, owner, return_id, product_id);
    if (!line) return fail(line.error());
    auto& pieces = rows[{product_id, std::move(*line)}];
    if (__builtin_add_overflow(pieces, left, &pieces)) return fail(rejected());
  }
  for (const auto& [key, pieces] : rows) {
    auto kept_row = conn.execute(
        "INSERT INTO return_receipt_stock_before_import (owner_id, return_id, product_id, item_id, quantity)"
        " VALUES (?1, ?2, ?3, ?4, ?5)",
        {owner, return_id, key.first, key.second, pieces}, Caching::Cached);
    if (!kept_row) return fail(kept_row.error());
  }
  return {};
}

// What the receipt counts now, as far as a receipt of the same units may
// differ from it after a warehouse import: the pieces on products that are
// gone (none stands for them), whose restock the units record as none, so
// that only these counts tell how many of them it holds; the sum of the
// rest; and whether an import touched the counts at all (they count gone
// products, or pieces given back before an import).
struct CountsSinceImport {
  std::map<std::int64_t, std::int64_t> on_gone;
  std::int64_t elsewhere = 0;
  bool touched = false;
};

Result<CountsSinceImport> counts_since_import(Connection& conn, std::int64_t owner, std::int64_t return_id) {
  auto counted = receipt_counts_now(conn, owner, return_id);
  if (!counted) return fail(counted.error());
  CountsSinceImport out;
  for (const auto& [product_id, quantity] : counted->counts) {
    if (quantity == 0) continue;
    auto exists = product_exists(conn, owner, product_id);
    if (!exists) return fail(exists.error());
    if (!*exists)
      out.on_gone.emplace(product_id, quantity);
    else if (__builtin_add_overflow(out.elsewhere, quantity, &out.elsewhere))
      return fail(rejected());
  }
  auto given = exists_row(conn,
                          "SELECT EXISTS (SELECT 1 FROM return_receipt_stock_before_import WHERE owner_id = ?1"
                          " AND return_id = ?2)",
                          {owner, return_id});
  if (!given) return fail(given.error());
  out.touched = *given || !out.on_gone.empty();
  return out;
}

// Whether the plan gives back what the receipt counts now (the same pieces
// of each gone product, as many of the rest).
Result<bool> plan_counts_the_same(const ReceiptPlan& plan, const CountsSinceImport& counted) {
  if (plan.gone != counted.on_gone) return false;
  std::int64_t elsewhere = 0;
  for (const auto& [_, pieces] : plan.restock)
    if (__builtin_add_overflow(elsewhere, pieces, &elsewhere)) return fail(rejected());
  return elsewhere == counted.elsewhere;
}

// Whether the receipt's counts hold pieces that went back to a product that
// still stands (itself, or the one that stands for it after an import).
Result<bool> receipt_stock_restored(Connection& conn, std::int64_t owner, std::int64_t return_id) {
  auto counted = receipt_counts_now(conn, owner, return_id);
  if (!counted) return fail(counted.error());
  for (const auto& [product_id, quantity] : counted->counts) {
    if (quantity <= 0) continue;
    auto exists = product_exists(conn, owner, product_id);
    if (!exists) return fail(exists.error());
    if (*exists) return true;
  }
  return false;
}

// The warehouse's stock events take the owner id in 32 bits.
Result<std::int32_t> warehouse_owner(std::int64_t owner) {
  if (owner < std::numeric_limits<std::int32_t>::min() || owner > std::numeric_limits<std::int32_t>::max())
    return fail(rejected());
  return static_cast<std::int32_t>(owner);
}

// The first line of the return that holds the product; empty when none does.
Result<std::string> line_of_product(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                    std::int64_t product_id) {
  auto line = query_optional_row(
      conn,
      "SELECT item_id FROM return_item_products WHERE owner_id = ?1 AND return_id = ?2 AND product_id = ?3"
      " ORDER BY item_id LIMIT 1",
      {owner, return_id, product_id}, [](const Row& row) { return row.column_text(0); }, Caching::Cached);
  if (!line) return fail(line.error());
  return line->value_or(std::string());
}

// Adds what a stock update left alone to the return's sum of it. A skip one
// way first settles the skips the other way: pieces that never went back
// (their product was gone) are not then told as not taken off the stock,
// and the other way round; only the remainder is noted. Returns how many
// pieces it settled so.
std::int64_t note_skip(records::ReturnDetails& details, records::StockSkip skip) {
  auto& skipped = *details.stockSkipped;
  auto find = [&](records::StockSkipKind kind) {
    return std::find_if(skipped.begin(), skipped.end(), [&](const records::StockSkip& s) {
      return s.itemId == skip.itemId && s.productId == skip.productId && s.kind == kind;
    });
  };
  const auto opposite =
      skip.kind == records::StockSkipKind::Restock ? records::StockSkipKind::TakeBack : records::StockSkipKind::Restock;
  std::int64_t settled = 0;
  if (auto other = find(opposite); other != skipped.end()) {
    settled = std::min(other->quantity, skip.quantity);
    other->quantity -= settled;
    skip.quantity -= settled;
    if (other->quantity == 0) skipped.erase(other);
    if (skip.quantity == 0) return settled;
  }
  auto same = find(skip.kind);
  if (same == skipped.end()) {
    skipped.push_back(std::move(skip));
    return settled;
  }
  if (__builtin_add_overflow(same->quantity, skip.quantity, &same->quantity))
    same->quantity = std::numeric_limits<std::int64_t>::max();
  return settled;
}

// Gives back the difference between the new plan and what the return's
// earlier receipt gave back, records the placements and saves the details.
// A product that no longer exists takes no stock either way: what its
// difference would have been is added to the details' skipped goods, and its
// row keeps what the receipt now counts for it.
Result<std::optional<std::int64_t>> apply_stock_update(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                                       ReceiptPlan plan, bool order_cancelled_by_return,
                                                       records::ReturnDetails& details) {
  if (order_cancelled_by_return) plan = {};
  // What the receipt gave back before a warehouse import counts on the
  // product that stands for the one the import replaced, once one does (the
  // import's file links no offer, so its swap cannot tell it): a correction
  // or a rejection after the import takes it back from there, and the same
  // receipt again moves nothing.
  auto counted = receipt_counts_now(conn, owner, return_id);
  if (!counted) return fail(counted.error());
  std::map<std::int64_t, std::int64_t> old_quantities = std::move(counted->counts);
  std::set<std::int64_t> products;
  for (const auto& [id, _] : plan.restock) products.insert(id);
  for (const auto& [id, _] : old_quantities) products.insert(id);
  for (const auto& [id, _] : plan.gone) products.insert(id);
  warehouse::StockChangeMap changes;
  std::map<std::int64_t, std::int64_t> kept_gone;  // product id -> pieces the receipt counts for it
  std::map<std::int64_t, std::int64_t> given_change;  // product id -> change of its given pieces counted
  for (auto id : products) {
    auto exists = product_exists(conn, owner, id);
    if (!exists) return fail(exists.error());
    if (!*exists) {
      std::int64_t now = plan.gone.contains(id) ? plan.gone[id] : 0;
      std::int64_t then = old_quantities.contains(id) ? old_quantities[id] : 0;
      if (now > 0) kept_gone.emplace(id, now);
      if (now == then) continue;
      // Named by one line for both ways, so that their counts meet.
      auto line = line_of_product(conn, owner, return_id, id);
      if (!line) return fail(line.error());
      const std::int64_t moved = now > then ? now - then : then - now;
      const auto settled =
          note_skip(details, {std::move(*line), id, moved,
                              now > then ? records::StockSkipKind::Restock : records::StockSkipKind::TakeBack});
      // Pieces given back before an import: a cut first settles pieces that
      // never went back, only the rest is given pieces told to be taken back;
      // a rise first counts again given pieces told so.
      given_change[id] = now > then ? settled : settled - moved;
      continue;
    }
    std::int64_t now = plan.restock.contains(id) ? plan.restock[id] : 0;
    std::int64_t then = old_quantities.contains(id) ? old_quantities[id] : 0;
    std::int64_t change = 0;
    if (__builtin_sub_overflow(now, then, &change)) return fail(rejected());
    if (change != 0) changes.emplace(id, change);
  }
  std::optional<std::int64_t> event_id;
  if (!changes.empty()) {
    auto narrow_owner = warehouse_owner(owner);
    if (!narrow_owner) return fail(narrow_owner.error());
    auto event = warehouse::record_stock_event(conn, *narrow_owner, records::EventType::ReturnRestock, changes, false);
    if (!event) return fail(event.error());
    event_id = *event;
  }
  auto cleared = conn.execute("DELETE FROM return_receipt_stock WHERE owner_id = ?1 AND return_id = ?2",
                              {owner, return_id}, Caching::Cached);
  if (!cleared) return fail(cleared.error());
  if (auto given = keep_unsettled_given(conn, owner, return_id, counted->unsettled, kept_gone, given_change,
                                       plan.gone_by_line);
      !given)
    return fail(given.error());
  for (const auto& [product_id, quantity] : kept_gone) plan.restock.emplace(product_id, quantity);
  for (const auto& [product_id, quantity] : plan.restock) {
    auto inserted = conn.execute(
        "INSERT INTO return_receipt_stock (owner_id, return_id, product_id, quantity) VALUES (?1, ?2, ?3, ?4)",
        {owner, return_id, product_id, quantity}, Caching::Cached);
    if (!inserted) return fail(inserted.error());
  }
  for (const auto& [place_id, product_id] : plan.placements) {
    auto placed = conn.execute(
        "INSERT INTO warehouse_placements (owner_id, place_id, product_id, level) VALUES (?1, ?2, ?3, NULL)"
        " ON CONFLICT (owner_id, place_id, product_id) DO NOTHING",
        {owner, place_id, product_id}, Caching::Cached);
    if (!placed) return fail(placed.error());
  }
  return event_id;
}

// The pieces a stored receipt gave back, per line and product, as its units
// say (the way the plan counts them).
Result<std::map<std::pair<std::string, std::int64_t>, std::int64_t>> receipt_shares(
    Connection& conn, std::int64_t owner, std::int64_t return_id, const std::optional<records::ReturnReceipt>& receipt) {
  std::map<std::pair<std::string, std::int64_t>, std::int64_t> shares;
  if (!receipt) return shares;
  auto add = [&](const std::string& line, std::int64_t product_id, std::int64_t pieces) {
    auto& share = shares[{line, product_id}];
    return !__builtin_add_overflow(share, pieces, &share);
  };
  for (const auto& item : receipt->items) {
    auto composition = load_item_composition(conn, owner, return_id, item.itemId);
    if (!composition) return fail(composition.error());
    for (const auto& unit : item.units) {
      if (unit.products) {
        for (const auto& p : *unit.products)
          if (p.restock && !add(item.itemId, p.productId, 1)) return fail(rejected());
      } else if (unit.restock) {
        for (const auto& [product_id, pieces] : *composition)
          if (pieces > 0 && !add(item.itemId, product_id, pieces)) return fail(rejected());
      }
    }
  }
  return shares;
}

}  // namespace

Result<ReceiveOutcome> receive_return_into_stock(Connection& conn, std::int64_t owner,
                                                 const records::ReceiveReturnParams& params) {
  auto return_id = parse_request_id(params.returnId);
  if (!return_id) return fail(return_id.error());
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto details = load_return_details_json(conn, owner, *return_id);
  if (!details) return fail(details.error());
  auto cancelled = is_return_order_cancelled_by_return(conn, owner, *return_id);
  if (!cancelled) return fail(cancelled.error());
  if (details->handledByPlatform) return fail(rejected());
  auto reject_pending = exists_row(conn,
                                   "SELECT EXISTS (SELECT 1 FROM return_operations WHERE owner_id = ?1"
                                   " AND return_id = ?2 AND kind = 'reject' AND state = 'pending')",
                                   {owner, *return_id});
  if (!reject_pending) return fail(reject_pending.error());
  if (*reject_pending) return fail(rejected());
  // A closed return keeps its receipt and its decision (the returns list
  // offers it no receipt either): only their identical repeat is answered.
  const bool closed = records::return_closed(records::standing_of(*details, false));

  // A return the platform decided by itself is closed as it decided: a
  // finished one, or an accepted one whose refund the platform paid, by its
  // receipt; a rejected one by recording that rejection here (nothing goes to
  // the platform); the contrary decision is refused. What the seller's own
  // refund left behind (failed, or refused by the platform) does not stand in
  // the way: the platform's refund is the one that counts. A payment the
  // platform is still making, or that was not read yet, keeps the received
  // return waiting for it (a later read closes it, or opens it to be paid
  // again), unless the seller closes it without that confirmation; a payment
  // the platform declined keeps the return open, to be paid again.
  const auto& decided = details->platformDecision;
  const bool platform_accepted = decided && decided->kind == records::PlatformDecisionKind::Accepted;
  const bool platform_rejected = decided && decided->kind == records::PlatformDecisionKind::Rejected;
  const bool platform_finished = decided && decided->kind == records::PlatformDecisionKind::Finished;
  const bool own_refund_over = !details->refund || details->refund->state == ReturnOperationState::Failed;
  const bool close_unconfirmed = *params.closeUnconfirmed;
  // (A payment read as paid meanwhile closes it all the same; a declined one
  // is to be paid again, not closed.)
  if (close_unconfirmed && (!std::holds_alternative<records::ReturnDecisionAccept>(params.decision) ||
                            !(records::platform_payment_unconfirmed(decided) ||
                              records::platform_payment_settled(decided)) ||
                            !own_refund_over))
    return fail(rejected());
  const bool closes_accepted =
      (records::platform_payment_settled(decided) || close_unconfirmed) && own_refund_over;

  ReceiptPlan plan;
  if (const auto* reject = std::get_if<records::ReturnDecisionReject>(&params.decision)) {
    if (closed && details->status != ReturnStatus::Rejected) return fail(rejected());
    if (details->refund && details->refund->state != ReturnOperationState::Failed) return fail(rejected());
    if (platform_accepted || platform_finished) return fail(rejected());
    auto reason = platforms::trim_unicode(reject->reason);
    if (details->status == ReturnStatus::Rejected) {
      if (details->rejection && details->rejection->code == reject->code && details->rejection->reason == reason) {
        auto committed = tx->commit();
        if (!committed) return fail(committed.error());
        return ReceiveOutcome{std::nullopt, std::nullopt, std::move(*details), false};
      }
      if (details->rejection || !platform_rejected) return fail(rejected());
    }
    auto items = check_receipt_items(*details, params);
    if (!items) return fail(items.error());
    if (reason.empty() && reject_needs_reason(*details, reject->code))
      return fail(err::code_error(err::return_reject_reason_required));
    // What the receipt counts for a product that is gone, with none standing
    // for it, never went back (or cannot be taken back): it does not stand
    // in the way.
    auto restored = receipt_stock_restored(conn, owner, *return_id);
    if (!restored) return fail(restored.error());
    auto flagged = receipt_restocked(conn, owner, *return_id, details->receipt);
    if (!flagged) return fail(flagged.error());
    // Goods of a return the platform rejected leave the stock again with the
    // rejection (the stock update below takes back what the receipt gave);
    // the seller's own rejection of restocked goods is refused.
    if (!platform_rejected && (*flagged || *restored)) return fail(rejected());
    if (!details->capabilities.rejectViaApi || platform_rejected) {
      details->status = ReturnStatus::Rejected;
      details->receipt.reset();
      details->rejection = records::ReceiveRejection{reject->code, reason};
    } else {
      auto external = query_one_row(conn, "SELECT external_id FROM customer_returns WHERE owner_id = ?1 AND id = ?2",
                                    {owner, *return_id}, [](const Row& row) { return row.column_optional_text(0); },
                                    Caching::Cached);
      if (!external) return fail(external.error());
      if (!*external || platforms::trim_unicode(**external).empty()) return fail(err::code_error(err::not_available));
      const auto& reasons = details->capabilities.rejectionReasons;
      if (!reasons.empty()) {
        bool allowed = reject->code && std::any_of(reasons.begin(), reasons.end(), [&](const FormOption& option) {
                         return option.value == *reject->code && !*option.disabled;
                       });
        if (!allowed) return fail(rejected());
      }
      auto operation_id = query_one_row(
          conn,
          "INSERT INTO return_operations (owner_id, return_id, kind, state, request_json)"
          " VALUES (?1, ?2, 'reject', 'pending', ?3) RETURNING id",
          {owner, *return_id, json::write_text(params)}, [](const Row& row) { return row.column_i64(0); });
      if (!operation_id) return fail(operation_id.error());
      auto named = conn.execute(
          "UPDATE return_operations SET external_id = ?3 WHERE owner_id = ?1 AND id = ?2",
          {owner, *operation_id,
           return_operation_external_id(records::ReturnOperationKind::Reject, owner, *operation_id)});
      if (!named) return fail(named.error());
      auto committed = tx->commit();
      if (!committed) return fail(committed.error());
      return ReceiveOutcome{std::nullopt, *operation_id, std::move(*details), true};
    }
  } else {
    if (details->status == ReturnStatus::Rejected) return fail(rejected());
    if (closed) {
      if (!details->receipt || details->receipt->items != params.items) return fail(rejected());
      auto committed = tx->commit();
      if (!committed) return fail(committed.error());
      return ReceiveOutcome{std::nullopt, std::nullopt, std::move(*details), false};
    }
    bool refund_failed = details->refund && details->refund->state == ReturnOperationState::Failed;
    // A receipt taken before the platform accepted the return is taken again
    // (with no stock difference) to close it.
    const bool to_close = closes_accepted && details->status != ReturnStatus::Completed;
    const bool may_repeat = details->receipt && !refund_failed && !to_close;
    // After a warehouse import the units no longer tell all the receipt
    // gives back: a restock of a gone product is recorded as none, and
    // pieces given back before the import may count on the product that
    // stands for it now. There, and where the plan gives back to a gone
    // product, a receipt of the same units is the same only where its plan
    // counts what the receipt counts, so that what is told to be set by
    // hand follows every change of the count. (An order the return
    // cancelled takes nothing from the receipt either way.)
    CountsSinceImport counted;
    if (may_repeat && !*cancelled) {
      auto now = counts_since_import(conn, owner, *return_id);
      if (!now) return fail(now.error());
      counted = std::move(*now);
    }
    if (may_repeat && details->receipt->items == params.items && !counted.touched) {
      auto committed = tx->commit();
      if (!committed) return fail(committed.error());
      return ReceiveOutcome{std::nullopt, std::nullopt, std::move(*details), false};
    }
    auto items = check_receipt_items(*details, params);
    if (!items) return fail(items.error());
    auto recorded = params.items;
    if (!*cancelled) {
      for (auto& item : recorded) {
        auto planned = plan_item(conn, owner, *return_id, item, plan);
        if (!planned) return fail(planned.error());
      }
    }
    // The same receipt again, as sent or as recorded: nothing changes.
    bool same = may_repeat && (details->receipt->items == recorded || details->receipt->items == params.items);
    if (same && (counted.touched || !plan.gone.empty())) {
      auto counts_same = plan_counts_the_same(plan, counted);
      if (!counts_same) return fail(counts_same.error());
      same = *counts_same;
    }
    if (same) {
      auto committed = tx->commit();
      if (!committed) return fail(committed.error());
      return ReceiveOutcome{std::nullopt, std::nullopt, std::move(*details), false};
    }
    if ((details->refund && details->refund->state == ReturnOperationState::Done) || closes_accepted)
      details->status = ReturnStatus::Completed;
    else if (any_unclear(params))
      details->status = ReturnStatus::Assessing;
    else
      details->status =
          details->type == records::ReturnKind::Exchange ? ReturnStatus::Completed : ReturnStatus::Approved;
    details->rejection.reset();
    details->receipt = records::ReturnReceipt{format_rfc3339(now_utc()), std::move(recorded)};
  }

  auto event_id = apply_stock_update(conn, owner, *return_id, std::move(plan), *cancelled, *details);
  if (!event_id) return fail(event_id.error());
  auto saved = save_return_details_json(conn, owner, *return_id, *details);
  if (!saved) return fail(saved.error());
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  auto stored = load_return_details_json(conn, owner, *return_id);
  if (!stored) return fail(stored.error());
  return ReceiveOutcome{*event_id, std::nullopt, std::move(*stored), false};
}

Status keep_receipt_stock_before_import(Connection& conn, std::int32_t owner) {
  // The returns whose receipt counts pieces of products that go now.
  auto returns = query_row_list(
      conn,
      "SELECT DISTINCT s.return_id FROM return_receipt_stock s WHERE s.owner_id = ?1 AND s.quantity > 0"
      " AND EXISTS (SELECT 1 FROM warehouse_products p WHERE p.owner_id = s.owner_id AND p.id = s.product_id)",
      {owner}, [](const Row& row) { return row.column_i64(0); });
  if (!returns) return fail(returns.error());
  for (auto return_id : *returns) {
    auto details = load_return_details_json(conn, owner, return_id);
    if (!details) return fail(details.error());
    auto shares = receipt_shares(conn, owner, return_id, details->receipt);
    if (!shares) return fail(shares.error());
    auto rows = query_row_list(
        conn,
        "SELECT s.product_id, s.quantity FROM return_receipt_stock s WHERE s.owner_id = ?1 AND s.return_id = ?2"
        " AND s.quantity > 0 AND EXISTS (SELECT 1 FROM warehouse_products p WHERE p.owner_id = s.owner_id"
        " AND p.id = s.product_id)",
        {owner, return_id}, read_integer_pair, Caching::Cached);
    if (!rows) return fail(rows.error());
    for (const auto& [product_id, quantity] : *rows) {
      // Line by line where the receipt's units add up to the count; else
      // under no line.
      std::vector<std::pair<std::string, std::int64_t>> lines;
      std::int64_t told = 0;
      for (const auto& [key, pieces] : *shares) {
        if (key.second != product_id || pieces <= 0) continue;
        lines.emplace_back(key.first, pieces);
        if (__builtin_add_overflow(told, pieces, &told)) return fail(rejected());
      }
      if (told != quantity) lines = {{std::string(), quantity}};
      for (const auto& [line, pieces] : lines) {
        auto kept = conn.execute(
            "INSERT INTO return_receipt_stock_before_import (owner_id, return_id, product_id, item_id, quantity)"
            " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (owner_id, return_id, product_id, item_id)"
            " DO UPDATE SET quantity = excluded.quantity",
            {owner, return_id, product_id, line, pieces}, Caching::Cached);
        if (!kept) return fail(kept.error());
      }
    }
  }
  return {};
}

Result<records::ReturnDetails> finish_reject_operation(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                                       std::int64_t operation_id,
                                                       const records::ReceiveReturnParams& params,
                                                       ReturnOperationState state,
                                                       const std::optional<std::string>& error) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto details = load_return_details_json(conn, owner, return_id);
  if (!details) return fail(details.error());
  auto changed = conn.execute(
      "UPDATE return_operations SET state = ?4, error = ?5 WHERE id = ?1 AND owner_id = ?2 AND return_id = ?3"
      " AND kind = 'reject' AND state = 'pending'",
      {operation_id, owner, return_id, json::enum_text(state), error});
  if (!changed) return fail(changed.error());
  if (*changed != 1) return fail(rejected());
  const auto* reject = std::get_if<records::ReturnDecisionReject>(&params.decision);
  if (state == ReturnOperationState::Done && reject) {
    details->status = ReturnStatus::Rejected;
    details->receipt.reset();
    details->rejection = records::ReceiveRejection{reject->code, platforms::trim_unicode(reject->reason)};
    // The stock update of a rejection: nothing stays counted as given back
    // (only goods of a product already gone can be, the receipt refused the
    // rest), and what never went back is no longer told as skipped.
    auto updated = apply_stock_update(conn, owner, return_id, ReceiptPlan{}, false, *details);
    if (!updated) return fail(updated.error());
    auto saved = save_return_details_json(conn, owner, return_id, *details);
    if (!saved) return fail(saved.error());
  }
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return load_return_details_json(conn, owner, return_id);
}

}  // namespace vestrano::db::returns

// The stock update of a receipt or a rejection: the difference against what
// the return's earlier receipt gave back, one "returnRestock" stock event,
// the placements of the goods, and what could not move noted in the details.
#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "db/repository/returns/receive/receive_steps.hpp"
#include "db/repository/returns/returns_common.hpp"
#include "db/repository/warehouse/warehouse_stock_events.hpp"

namespace vestrano::db::returns::receiving {

namespace {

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

}  // namespace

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

}  // namespace vestrano::db::returns::receiving

// A receipt carried over warehouse imports: the product that stands for
// one an import replaced, what the receipt counts on products now (pieces
// it gave back before an import moving to the product that stands for the
// replaced one), the pieces kept line by line by the import's swap, and
// those kept again after each stock update.
#include <algorithm>
#include <map>

#include "db/repository/returns/receive/receive_steps.hpp"
#include "db/repository/returns/returns_common.hpp"

namespace vestrano::db::returns {
namespace receiving {

namespace {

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

}  // namespace receiving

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
    auto shares = receiving::receipt_shares(conn, owner, return_id, details->receipt);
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

}  // namespace vestrano::db::returns

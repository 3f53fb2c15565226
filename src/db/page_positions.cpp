/*
 * Turns a page request (offset and limit) into a short read of a sorted list, starting from rows
 * whose positions earlier pages recorded. A list is identified by a shape string built from its
 * statement and values; the shape finds the known rows, and the nearest one, or an end of the
 * list, becomes the road. The road decides the SQL text and the bound values, which must be built
 * from the same road and query. Keys that come back are put in list order and their first and last
 * positions stored, so reversing has to precede remembering.
 */
#include "db/page_positions.hpp"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "db/found_ids.hpp"

namespace vestrano::db {

// Works out the skip each starting point would cost and keeps the smallest; the strict comparisons
// let an earlier candidate win a tie. For offset 50 and limit 10, a known row at 49 gives skip 50
// - 49 - 1 = 0 forwards, and one at 60 gives 60 - 60 = 0 backwards.
PageRoad PagePositions::road(const std::string& shape, std::int64_t offset, std::int64_t limit,
                             std::optional<std::int64_t> total) const {
  if (total) {
    if (offset >= *total) return PageRoad{std::nullopt, false, 0, 0};
    // Cut to the rows that exist, or a backward read would take rows from before the page: with 95
    // rows, offset 90 and limit 10 become limit 5, and the end is then at skip 0.
    limit = std::min(limit, *total - offset);
  }
  // From the start, and from the end when the number of rows is known.
  PageRoad best{std::nullopt, false, offset, limit};
  if (total && *total - (offset + limit) < best.skip) best = PageRoad{std::nullopt, true, *total - (offset + limit), limit};
  auto it = shapes_.find(shape);
  if (it == shapes_.end() || (mark_ && it->second.version != *mark_)) return best;
  const auto& known = it->second.rows;
  // The nearest known row before the page, and the nearest at or after its end.
  if (auto after = known.lower_bound(offset); after != known.begin()) {
    const auto& [position, key] = *std::prev(after);
    if (offset - position - 1 < best.skip) best = PageRoad{key, false, offset - position - 1, limit};
  }
  if (auto past = known.lower_bound(offset + limit); past != known.end()) {
    const auto& [position, key] = *past;
    if (position - (offset + limit) < best.skip) best = PageRoad{key, true, position - (offset + limit), limit};
  }
  return best;
}

// Both caps count new entries only, so overwriting a known shape or position never clears
// anything. At a cap the whole map is dropped, not its oldest entry.
void PagePositions::remember(const std::string& shape, std::int64_t position, SortKey key) {
  if (!shapes_.contains(shape) && shapes_.size() >= most_shapes_) shapes_.clear();
  auto& kept = shapes_[shape];
  // A shape just created has version 0, so this also stamps it with the current mark; without the
  // stamp, road() would pass it over under any other mark.
  if (mark_ && kept.version != *mark_) kept = Shape{{}, *mark_};
  auto& known = kept.rows;
  if (!known.contains(position) && known.size() >= most_rows_) known.clear();
  known.insert_or_assign(position, std::move(key));
}

// The pointer leads into the map itself: clear() ends its life, and so does a remember() or
// replace() that adds a shape at the cap.
const PagePositions::Shape* PagePositions::shape(const std::string& shape) const {
  auto it = shapes_.find(shape);
  return it == shapes_.end() ? nullptr : &it->second;
}

// The version inside `known` is stored as given. If it differs from the current mark, road()
// ignores these rows.
void PagePositions::replace(const std::string& shape, Shape known) {
  if (!shapes_.contains(shape) && shapes_.size() >= most_shapes_) shapes_.clear();
  shapes_.insert_or_assign(shape, std::move(known));
}

// Replays the changes one at a time, because each comparison needs the places left by the ones
// before. With known rows at 10 and 20, a row leaving ahead of both gives 9 and 19; one then
// joining between them gives 9 and 20.
std::map<std::int64_t, SortKey> move_known_rows(const std::map<std::int64_t, SortKey>& known,
                                                const std::vector<MovedRow>& moves, bool ascending) {
  struct Place {
    std::int64_t position;
    SortKey key;
  };
  std::vector<Place> places;
  places.reserve(known.size());
  for (const auto& [position, key] : known) places.push_back({position, key});
  // A row before the known row `key` in the list's order.
  const auto before = [ascending](const SortKey& row, const SortKey& key) {
    if (row.value != key.value) return ascending ? row.value < key.value : row.value > key.value;
    return ascending ? row.id < key.id : row.id > key.id;
  };
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const auto& move = moves[i];
    // A change that left the row where it was (another column changed) moves nothing.
    if (!move.joined && i + 1 < moves.size() && moves[i + 1].joined && moves[i + 1].n == move.n &&
        moves[i + 1].key == move.key) {
      // Steps over the joining half as well, so that the pair counts as one change without effect.
      ++i;
      continue;
    }
    // Matched by id alone, since the stored sort value may be the one the change replaced. The
    // other rows are shifted only after this.
    std::erase_if(places, [&](const Place& place) { return place.key.id == move.key.id; });
    for (auto& place : places)
      if (before(move.key, place.key)) place.position += move.joined ? 1 : -1;
  }
  std::map<std::int64_t, SortKey> out;
  for (auto& place : places) out.emplace(place.position, std::move(place.key));
  return out;
}

// Each value gets a type letter, and texts and blobs their length too, so integer 5 (`i5`) differs
// from text "5" (`t1:5`) and a separator inside a text cannot pass for the start of another value.
std::string page_shape(std::string_view sql, const Params& values) {
  std::string shape(sql);
  for (const auto& value : values) {
    shape += '\x1f';
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::monostate>) shape += 'n';
          else if constexpr (std::is_same_v<V, std::int64_t>) shape += fmt::format("i{}", v);
          else if constexpr (std::is_same_v<V, double>) shape += fmt::format("d{}", v);
          else if constexpr (std::is_same_v<V, std::string_view>) shape += fmt::format("t{}:{}", v.size(), v);
          else shape += fmt::format("b{}:{}", v.size(), std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
        },
        value.value());
  }
  return shape;
}

// `text_value` decides which alternative the key holds, and that alternative is later bound back
// into the statement and compared in move_known_rows, so it must be the same for all reads of one
// list.
Result<SortKey> read_sort_key(const Row& row, bool text_value) {
  SortKey key;
  auto id = row.column_i64(0);
  if (!id) return fail(std::move(id.error()));
  key.id = *id;
  if (text_value) {
    auto text = row.column_text(1);
    if (!text) return fail(std::move(text.error()));
    key.value = std::move(*text);
  } else {
    auto number = row.column_i64(1);
    if (!number) return fail(std::move(number.error()));
    key.value = *number;
  }
  return key;
}

// A default road is used so that all pages of a list share one shape, whichever way each is read;
// column, direction and filter are still part of the text.
std::string page_shape(const PageQuery& query) {
  auto shape = page_shape(page_statement(PageRoad{}, query), query.values);
  // The literal is in two pieces because `f` is a hex digit and would otherwise be taken into the
  // `\x1e` escape.
  if (!query.found_by.empty()) shape += fmt::format("\x1e" "f{}:{}", query.found_by.size(), query.found_by);
  return shape;
}

std::string page_statement(const PageRoad& road, const PageQuery& query) {
  // Forward in an ascending list means greater values; reading backwards
  // turns both the comparison and the order.
  const bool up = query.ascending != road.reversed;
  const auto* direction = up ? "ASC" : "DESC";
  if (!road.from)
    return fmt::format("{} ORDER BY {} {}, {} {} LIMIT ? OFFSET ?", query.select, query.column, direction, query.id,
                       direction);
  const auto* beyond = up ? ">" : "<";
  // `select` is repeated and extended with AND, so it must end inside a WHERE condition. Ascending
  // from value 5 and id 7, the ranges are "= 5 with id > 7" and "> 5". ORDER BY names columns by
  // number: 2 is the sort value, 1 the id.
  return fmt::format("{0} AND {1} = ? AND {5}{2} {3} ? UNION ALL {0} AND {1} {3} ? ORDER BY 2 {4}, 1 {4} LIMIT ? OFFSET ?",
                     query.select, query.column, query.id, beyond, direction, query.ids_listed ? "+" : "");
}

// The order must follow the placeholders of page_statement. With two filter values and a known
// row: filter at 1 and 2, value at 3, id at 4, filter again at 5 and 6, value at 7, then limit at
// 8 and skip at 9.
Params page_statement_values(const PageRoad& road, const PageQuery& query) {
  Params values = query.values;
  if (road.from) {
    const auto bind_value = [&] { std::visit([&](const auto& v) { values.emplace_back(v); }, road.from->value); };
    bind_value();
    values.emplace_back(road.from->id);
    values.insert(values.end(), query.values.begin(), query.values.end());
    bind_value();
  }
  values.emplace_back(road.limit);
  values.emplace_back(road.skip);
  return values;
}

Result<std::vector<std::int64_t>> read_page_ids(Connection& conn, PagePositions* known, const PageQuery& query,
                                                std::int64_t offset, std::int64_t limit,
                                                std::optional<std::int64_t> total) {
  const auto shape = page_shape(query);
  // With no positions to consult, an empty temporary still yields the road from the start or,
  // given a total, from the end.
  const auto road = known ? known->road(shape, offset, limit, total) : PagePositions().road(shape, offset, limit, total);
  std::vector<std::int64_t> ids;
  if (road.limit <= 0) return ids;
  const auto values = page_statement_values(road, query);
  auto keys = query_row_list(
      conn, page_statement(road, query), values,
      [&](const Row& row) { return read_sort_key(row, query.text_value); }, query.caching);
  if (!keys) return fail(std::move(keys.error()));
  if (keys->empty()) return ids;
  if (road.reversed) std::reverse(keys->begin(), keys->end());
  ids.reserve(keys->size());
  for (const auto& key : *keys) ids.push_back(key.id);
  remember_page(known, PagePlan{shape, road, {}}, offset, *keys);
  return ids;
}

PagePlan plan_page(const PagePositions* known, const PageQuery& query, std::int64_t offset, std::int64_t limit,
                   std::optional<std::int64_t> total) {
  PagePlan plan;
  plan.shape = page_shape(query);
  plan.road = known ? known->road(plan.shape, offset, limit, total) : PagePositions().road(plan.shape, offset, limit, total);
  if (plan.road.limit <= 0) return plan;
  // The outer SELECT drops the sort value, and needs the first column of `select` to be called
  // `id`. It sets no order of its own.
  plan.ids_sql = fmt::format("SELECT id FROM ({})", page_statement(plan.road, query));
  return plan;
}

void remember_page(PagePositions* known, const PagePlan& plan, std::int64_t offset, const std::vector<SortKey>& keys) {
  if (!known || keys.empty()) return;
  // Where the page really starts: read backwards, its last row sits `skip`
  // rows before the starting row (or the end), and a short page read so
  // tells nothing sure of its place.
  const auto count = static_cast<std::int64_t>(keys.size());
  // Ten rows read back from a known row at 60 are 50 to 59. Had only eight come, they would end at
  // 59 and begin at 52, and storing the first at offset 50 would be wrong. A short forward page is
  // kept, as its first row is at `offset`.
  if (plan.road.reversed && count != plan.road.limit) return;
  known->remember(plan.shape, offset, keys.front());
  known->remember(plan.shape, offset + count - 1, keys.back());
}

Result<std::optional<std::vector<SortKey>>> read_walked_page(Connection& conn, PagePositions* known,
                                                             const PagePlan& plan, const PageQuery& query,
                                                             std::int64_t offset, int walk_index, FoundWalk& walk) {
  using Keys = std::optional<std::vector<SortKey>>;
  std::vector<SortKey> keys;
  // A page past the end is an empty list, which callers can tell from the empty optional of a walk
  // that gave up.
  if (plan.ids_sql.empty()) return Keys(std::move(keys));
  auto stmt = detail::prepare_and_bind(conn, page_statement(plan.road, query), page_statement_values(plan.road, query),
                                       query.caching);
  if (!stmt) return fail(std::move(stmt.error()));
  // Both ranges of a read from a known row walk with the one budget.
  if (auto bound = bind_found_walk(stmt->get(), walk_index, walk); !bound) return fail(std::move(bound.error()));
  // The second range repeats the filter's values after the known row's value and id, hence the +
  // 2: with two filter values and `walk_index` 1, the walk is also bound at 2 + 2 + 1 = 5.
  if (plan.road.from)
    if (auto bound = bind_found_walk(stmt->get(), static_cast<int>(query.values.size()) + 2 + walk_index, walk); !bound)
      return fail(std::move(bound.error()));
  for (;;) {
    auto step = stmt->step();
    if (!step) return fail(std::move(step.error()));
    if (*step == Statement::Step::Done) break;
    auto key = read_sort_key(stmt->row(), query.text_value);
    if (!key) return fail(std::move(key.error()));
    keys.push_back(std::move(*key));
  }
  stmt->reset();
  // Checked once stepping has ended and before anything is remembered: keys from an abandoned walk
  // may be incomplete, and their positions would mislead later pages.
  if (walk.given_up()) return Keys();
  if (plan.road.reversed) std::reverse(keys.begin(), keys.end());
  remember_page(known, plan, offset, keys);
  return Keys(std::move(keys));
}

// Ids 3 and 7 give `[3,7]`, and no ids give `[]`. A length above 1 means an id already follows the
// bracket, so a comma is due.
std::string json_id_list(const std::vector<std::int64_t>& ids) {
  std::string out = "[";
  for (auto id : ids) {
    if (out.size() > 1) out += ',';
    out += std::to_string(id);
  }
  return out + "]";
}

}  // namespace vestrano::db

// Warehouse list pages from the sort's index, started at known rows.
#include "db/repository/warehouse/warehouse_pages.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "db/found_ids.hpp"

namespace vestrano::db::warehouse {

namespace {

// One found row while found_page orders them in memory: key decides first, id settles equal keys.
struct PageKey {
  std::string key;
  std::int64_t id = 0;
};

// A row's sort key (column 0) and id (column 1).
Result<PageKey> read_page_key(const Row& row) {
  auto key = row.column_text(0);
  if (!key) return fail(std::move(key.error()));
  auto id = row.column_i64(1);
  if (!id) return fail(std::move(id.error()));
  return PageKey{std::move(*key), *id};
}

}  // namespace

// Works in two stages: first it extends the chain of known rows towards the page and hands it to
// the kept positions, then it asks those positions for the road to the page itself. Without held
// positions the first stage is skipped.
Result<std::vector<std::int64_t>> sorted_page_ids(Connection& conn, KeptList* kept, const SortedList& list,
                                                  std::uint64_t total, std::int64_t offset, std::int64_t limit) {
  // An offset at or past the total gives an empty page, not an error, and no statement runs.
  if (offset < 0 || limit <= 0 || static_cast<std::uint64_t>(offset) >= total) return std::vector<std::int64_t>();
  const auto rows = static_cast<std::int64_t>(total);
  // The id comes first because the page's final read takes column 0 as the id; found_page's
  // statements have the opposite order.
  const std::string select =
      fmt::format("SELECT {}, {} FROM {} WHERE ({})", list.id, list.key, list.source, list.condition);
  const PageQuery query{select, list.params, list.key, list.id, !list.descending, true, Caching::Cached, {},
                        list.ids_listed};
  const auto shape = page_shape(query);
  // At least 1, since the step divides the distance to the page below.
  const auto step = static_cast<std::int64_t>(
      std::max<std::uint64_t>(list.key_step ? list.key_step : conn.list_tunings().warehouse_page_key_step, 1));
  // The known rows every step apart from the page's nearer end up to the
  // page, each read from the one before it.
  const auto end = std::min(rows, offset + limit);
  // Positions count from 0. With 10000 rows, step 512 and limit 100, offset 1200 is nearer the
  // start: two known rows, 511 and 1023, leave 176 rows to pass over. Offset 9000 has 900 rows
  // after its page, so it goes from the end: one known row, 9488, leaves 388.
  const bool from_end = rows - end < offset;
  PagePositions* known = kept != nullptr && kept->held() ? kept->positions() : nullptr;
  const auto wanted = known != nullptr ? (from_end ? rows - end : offset) / step : 0;
  const PagePositions::Shape* learnt = known != nullptr ? known->shape(shape) : nullptr;
  // Rows learnt under another mark of the kept list may no longer stand at their positions, so
  // they are dropped and the chain is built anew.
  if (learnt != nullptr && learnt->version != kept->mark()) learnt = nullptr;
  static const std::map<std::int64_t, SortKey> kNone;
  std::optional<PagePositions::Shape> grown;
  std::optional<SortKey> last;
  for (std::int64_t k = 1; k <= wanted; ++k) {
    const auto position = from_end ? rows - k * step : k * step - 1;
    // Chosen again on each turn, because the first newly read row moves the chain from learnt to
    // its copy in grown.
    const auto& held = grown ? grown->rows : learnt != nullptr ? learnt->rows : kNone;
    if (auto it = held.find(position); it != held.end()) {
      last = it->second;
      continue;
    }
    // Passing over step - 1 rows after the last known one and reading one lands exactly a step
    // further; with no last row yet, it starts at the list's end.
    const PageRoad road{last, from_end, step - 1, 1};
    auto next = query_optional_row(conn, page_statement(road, query), page_statement_values(road, query),
                                   [](const Row& row) { return read_sort_key(row, true); }, Caching::Cached);
    if (!next) return fail(std::move(next.error()));
    if (!*next) break;  // fewer rows than counted: the page reads on from the last known row
    // The copy keeps the rows already learnt, as the whole shape is replaced after the loop.
    if (!grown) grown = learnt != nullptr ? *learnt : PagePositions::Shape{{}, kept->mark()};
    grown->rows.insert_or_assign(position, **next);
    last = std::move(**next);
  }
  // Kept whole, past the limit of rows a shape's pages keep: at most two
  // rows for every step of the list.
  if (grown) known->replace(shape, std::move(*grown));
  // Asked only after the replacement, so the road can start from the rows just learnt.
  const auto road = known != nullptr ? known->road(shape, offset, limit, rows)
                                     : PagePositions().road(shape, offset, limit, rows);
  auto ids = query_row_list(conn, page_statement(road, query), page_statement_values(road, query),
                            [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
  if (!ids) return fail(std::move(ids.error()));
  // A road from the far end reads backwards, so the ids are turned into the list's order.
  if (road.reversed) std::reverse(ids->begin(), ids->end());
  return std::move(*ids);
}

Result<FoundPage> found_page(Connection& conn, std::string_view sql, std::span<const Param> params, bool descending,
                             std::int64_t offset, std::int64_t limit, bool marks) {
  FoundPage page;
  auto found = query_row_list(
      conn, sql, params,
      [&](const Row& row) -> Result<PageKey> {
        // Counted as rows are read, so marked covers the whole search and not just the page.
        if (marks) {
          auto mark = row.column_bool(2);
          if (!mark) return fail(std::move(mark.error()));
          page.marked += *mark ? 1 : 0;
        }
        return read_page_key(row);
      },
      Caching::Cached);
  if (!found) return fail(std::move(found.error()));
  page.total = found->size();
  // The counts are still returned when the page itself is empty.
  if (offset < 0 || limit <= 0 || static_cast<std::uint64_t>(offset) >= page.total) return page;
  const auto begin = static_cast<std::size_t>(offset);
  const auto end = static_cast<std::size_t>(std::min<std::uint64_t>(page.total, begin + static_cast<std::uint64_t>(limit)));
  // The id makes the order of equal keys definite; without it, neighbouring pages could repeat or
  // miss a row.
  auto before = [descending](const PageKey& a, const PageKey& b) {
    const int keys = a.key.compare(b.key);  // bytes, as unsigned char
    if (keys != 0) return descending ? keys > 0 : keys < 0;
    return descending ? a.id > b.id : a.id < b.id;
  };
  auto first = found->begin();
  // Only the page gets fully sorted. For offset 200 and limit 50, this puts the 200 earlier rows
  // in front in no particular order, then the partial sort orders places 200 to 249 out of the
  // rest.
  std::nth_element(first, first + static_cast<std::ptrdiff_t>(begin), found->end(), before);
  std::partial_sort(first + static_cast<std::ptrdiff_t>(begin), first + static_cast<std::ptrdiff_t>(end), found->end(),
                    before);
  page.ids.reserve(end - begin);
  for (auto i = begin; i < end; ++i) page.ids.push_back((*found)[i].id);
  return page;
}

Result<FoundPage> walked_found_page(Connection& conn, KeptList& kept, const WalkedList& list, const FoundIds& found,
                                    std::int64_t offset, std::int64_t limit) {
  FoundWalk keep{&found, UINT64_MAX};
  FoundPage page;
  if (list.total) {
    page.total = *list.total;
  } else {
    // The count is the one row of a statement that keeps the found rows.
    auto counted = read_walked_ids(conn, fmt::format("SELECT count(*) FROM {}", list.from), list.values,
                                   list.walk_index, keep);
    if (!counted) return fail(counted.error());
    page.total = counted->empty() ? 0 : static_cast<std::uint64_t>(counted->front());
  }
  const auto select = fmt::format("SELECT {}, {} FROM {}", list.id, list.key, list.from);
  // The phrase goes with the query because positions here count found rows only: the same row
  // stands elsewhere in another search.
  const PageQuery query{.select = select,
                        .values = list.values,
                        .column = list.key,
                        .id = list.id,
                        .ascending = !list.descending,
                        .text_value = true,
                        .found_by = list.phrase};
  const auto plan = plan_page(kept.positions(), query, offset, limit, static_cast<std::int64_t>(page.total));
  auto keys = read_walked_page(conn, kept.positions(), plan, query, offset, list.walk_index, keep);
  if (!keys) return fail(keys.error());
  // Nothing is reordered here, so the walk has to deliver the rows in the list's order.
  for (const auto& key : **keys) page.ids.push_back(key.id);
  return page;
}

}  // namespace vestrano::db::warehouse

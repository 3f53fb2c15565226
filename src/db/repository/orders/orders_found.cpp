#include "db/repository/orders/orders_found.hpp"

#include <algorithm>
#include <array>
#include <list>
#include <optional>
#include <utility>
#include <vector>

#include "db/columns.hpp"
#include "db/kept_data.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::orders {

namespace {

// The ids of one block of the search's stamps (orders_search_blocks).
constexpr std::int64_t kSearchBlock = 256;
// A kept set is patched when at most the list tunings'
// orders_most_changed_blocks blocks (64 in the program) changed since it
// was read; else it is read whole. A search of single letters reads an id
// range without reading the rest (see found_ids_read_in_parts), so it is
// patched range by range, one per run of neighbouring changed blocks, while
// there are at most orders_most_changed_runs runs (16). Any other search
// merges every word its words begin before it reads any range, so it is
// patched with one read over the span from the first changed block to the
// last (the blocks between them, unchanged, are read again as they are):
// never dearer than a whole read, and mostly cheaper.

struct KeptSearch {
  std::string phrase;
  std::int64_t stamp = 0;
  std::shared_ptr<const FoundIds> ids;
};

// What a connection keeps of its searches across changes: the most recent
// first, as many as it keeps for one moment of the data.
struct KeptFound {
  std::list<KeptSearch> searches;
  FoundReadCounts counts;
};

// The highest search stamp now (the first row, without a block) and the
// blocks stamped after ?1, at most ?2 of them.
constexpr std::string_view kChangedBlocksSql =
    "SELECT NULL, coalesce((SELECT max(stamp) FROM orders_search_blocks), 0) "
    "UNION ALL SELECT * FROM (SELECT block, stamp FROM orders_search_blocks WHERE stamp > ?1 LIMIT ?2)";

struct Stamps {
  std::int64_t now = 0;
  std::vector<std::int64_t> blocks;  // ascending
};

Result<Stamps> read_stamps(Connection& conn, std::int64_t since, std::size_t most) {
  struct StampRow {
    std::optional<std::int64_t> block;
    std::int64_t stamp = 0;
  };
  auto rows = query_row_list(
      conn, kChangedBlocksSql, {since, static_cast<std::int64_t>(most)},
      [](const Row& row) -> Result<StampRow> {
        StampRow out;
        if (auto ok = read_columns(row, out.block, out.stamp); !ok) return fail(std::move(ok.error()));
        return out;
      },
      Caching::Cached);
  if (!rows) return fail(std::move(rows.error()));
  Stamps out;
  for (const auto& row : *rows) {
    if (row.block) out.blocks.push_back(*row.block);
    else out.now = row.stamp;
  }
  std::sort(out.blocks.begin(), out.blocks.end());
  return out;
}

// The id ranges a patch reads, as [first, last] block pairs: the runs of
// neighbouring blocks, or for words the one span of them all; none when
// there are more runs than a patch reads.
std::vector<std::pair<std::int64_t, std::int64_t>> ranges_of(const std::vector<std::int64_t>& blocks, bool letters,
                                                             std::size_t most_runs) {
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  if (blocks.empty()) return ranges;
  if (!letters) return {{blocks.front(), blocks.back()}};
  for (auto block : blocks) {
    if (!ranges.empty() && block <= ranges.back().second + 1) ranges.back().second = block;
    else ranges.emplace_back(block, block);
  }
  if (ranges.size() > most_runs) ranges.clear();
  return ranges;
}

// The kept set patched on the ranges: a copy, as pages before may still
// hold the kept one.
Result<std::shared_ptr<const FoundIds>> patched(Connection& conn, const KeptSearch& kept,
                                                const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) {
  auto ids = std::make_shared<FoundIds>(*kept.ids);
  for (const auto& [first_block, last_block] : ranges) {
    const std::int64_t first = first_block * kSearchBlock, last = last_block * kSearchBlock + kSearchBlock - 1;
    const std::array<Param, 3> params{Param(kept.phrase), Param(first), Param(last)};
    auto bits = read_found_bits(conn, kFoundIdsPartSql, params);
    if (!bits) return fail(std::move(bits.error()));
    ids->replace_range(first, last, *bits);
  }
  return std::shared_ptr<const FoundIds>(std::move(ids));
}

}  // namespace

Result<std::shared_ptr<const FoundIds>> search_found_ids(Connection& conn, ListMemory* memory,
                                                        const std::string& phrase, bool letters,
                                                        const FoundIdsHelpers* helpers) {
  if (memory)
    if (auto ids = remembered_found(*memory, phrase)) return ids;
  auto lasting = kept_across_changes<KeptFound>(conn);
  if (!lasting) return fail(std::move(lasting.error()));
  KeptFound* kept = lasting->get();
  if (!kept) {
    auto read = read_found_ids(conn, phrase, helpers);
    if (!read) return fail(std::move(read.error()));
    return std::make_shared<const FoundIds>(std::move(*read));
  }

  auto held = std::find_if(kept->searches.begin(), kept->searches.end(),
                           [&](const KeptSearch& s) { return s.phrase == phrase; });
  if (held != kept->searches.end()) kept->searches.splice(kept->searches.begin(), kept->searches, held);
  KeptSearch* search = held != kept->searches.end() ? &kept->searches.front() : nullptr;

  // The stamps first, then the ids: a block written in between is met
  // again by its stamp next time.
  const auto& tunings = conn.list_tunings();
  const auto most_blocks = tunings.orders_most_changed_blocks;
  auto stamps = read_stamps(conn, search ? search->stamp : INT64_MAX, search ? most_blocks + 1 : 0);
  if (!stamps) return fail(std::move(stamps.error()));
  std::shared_ptr<const FoundIds> ids;
  if (search && stamps->now >= search->stamp && stamps->blocks.size() <= most_blocks) {
    if (stamps->blocks.empty()) {
      ++kept->counts.kept;
      ids = search->ids;
    } else if (const auto ranges = ranges_of(stamps->blocks, letters, tunings.orders_most_changed_runs);
               !ranges.empty()) {
      auto fresh = patched(conn, *search, ranges);
      if (!fresh) return fail(std::move(fresh.error()));
      ++kept->counts.patched;
      kept->counts.ranges += ranges.size();
      ids = std::move(*fresh);
    }
  }
  if (!ids) {
    auto read = read_found_ids(conn, phrase, helpers);
    if (!read) return fail(std::move(read.error()));
    ++kept->counts.whole;
    ids = std::make_shared<const FoundIds>(std::move(*read));
  }
  if (!search) {
    kept->searches.push_front(KeptSearch{phrase, 0, nullptr});
    while (kept->searches.size() > kFoundKept) kept->searches.pop_back();
    search = &kept->searches.front();
  }
  search->stamp = stamps->now;
  search->ids = ids;
  if (memory) remember_found(*memory, phrase, ids);
  return ids;
}

Result<FoundReadCounts> found_read_counts(Connection& conn) {
  auto lasting = kept_across_changes<KeptFound>(conn);
  if (!lasting) return fail(std::move(lasting.error()));
  if (!*lasting) return FoundReadCounts{};
  return (*lasting)->counts;
}

}  // namespace vestrano::db::orders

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

// A kept set is patched when at most the list tunings'
// orders_most_changed_blocks blocks (64 in the program) changed since it
// was read (blocks of orders_search_blocks); else it is read whole. A
// search of words of one or two letters reads an id range without reading
// the rest (see found_ids_read_in_parts), so it is patched range by range,
// one per run of neighbouring changed blocks, while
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

// The kept set patched on the ranges: a copy, as pages before may still
// hold the kept one.
Result<std::shared_ptr<const FoundIds>> patched(Connection& conn, const KeptSearch& kept,
                                                const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) {
  auto ids = std::make_shared<FoundIds>(*kept.ids);
  if (auto done = patch_found_ids(conn, *ids, kFoundIdsPartSql, kept.phrase, ranges); !done)
    return fail(std::move(done.error()));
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
  auto stamps = read_search_stamps(conn, "orders_search_blocks", search ? search->stamp : INT64_MAX,
                                   search ? most_blocks + 1 : 0);
  if (!stamps) return fail(std::move(stamps.error()));
  std::shared_ptr<const FoundIds> ids;
  if (search && stamps->now >= search->stamp && stamps->blocks.size() <= most_blocks) {
    if (stamps->blocks.empty()) {
      ++kept->counts.kept;
      ids = search->ids;
    } else if (const auto ranges = changed_ranges(stamps->blocks, letters, tunings.orders_most_changed_runs);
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

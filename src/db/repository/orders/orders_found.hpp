#pragma once
// The ids a search found, kept on a connection across changes of the data.
// Each kept set carries the search stamp it was read at (the highest of
// orders_search_blocks then); on its next use after a change, only the
// blocks of 256 ids whose stamps moved since are searched again, on their
// id ranges, and a copy of the set is patched with what they found. With
// many changed blocks the search is read whole again. Nothing is kept
// inside a transaction.
#include <cstdint>
#include <memory>
#include <string>

#include "core/app_error.hpp"
#include "db/found_ids.hpp"
#include "db/repository/orders/orders_list_memory.hpp"

namespace vestrano::db::orders {

// The ids `phrase` finds for the data as it is now: those of the page before
// (`memory`, when the data has not moved), else the kept set brought up to
// the data, else read whole (with `helpers` as read_found_ids reads).
// `letters`: the phrase is a search of single letters (as
// found_ids_read_in_parts tells of its text).
Result<std::shared_ptr<const FoundIds>> search_found_ids(Connection& conn, ListMemory* memory,
                                                        const std::string& phrase, bool letters,
                                                        const FoundIdsHelpers* helpers);

// How the connection's searches were read: whole, kept as they were after
// a change, or patched (and how many id ranges the patches searched).
struct FoundReadCounts {
  std::uint64_t whole = 0;
  std::uint64_t kept = 0;
  std::uint64_t patched = 0;
  std::uint64_t ranges = 0;
};
// The counts of `conn` so far (none inside a transaction).
Result<FoundReadCounts> found_read_counts(Connection& conn);

}  // namespace vestrano::db::orders

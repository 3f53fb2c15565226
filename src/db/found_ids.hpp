#pragma once
// The ids a full-text search found, as bits: how a search reads them in one
// statement (an aggregate over the full-text table's row ids), gives them back
// to a statement (a table function of the bits) and keeps the found rows of
// an index walk inside the walk's own statement.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"

struct sqlite3_stmt;

namespace vestrano::db {
class Connection;
class Param;

// The row ids a full-text search found, as a set for quick membership
// tests: one bit per id from 0 to the highest id found (25 kB for 200,000
// rows, however many of them were found).
class FoundIds {
 public:
  explicit FoundIds(const std::vector<std::int64_t>& ids);
  // The bits as vestrano_found_ids() gives them (bit i of byte i / 8 is id i);
  // a length that is not a whole number of 8-byte words is cut to one.
  static FoundIds from_bits(const std::uint8_t* bits, std::size_t bytes);
  bool contains(std::int64_t id) const {
    if (id < 0) return false;
    const auto at = static_cast<std::uint64_t>(id);
    return at / 8 < bits_.size() && ((bits_[at / 8] >> (at % 8)) & 1U) != 0;
  }
  std::size_t size() const { return size_; }
  // The number of ids found in both.
  std::size_t count_common(const FoundIds& other) const;
  // The ids from `first` to `last` (from 0) made those of `bits` (as
  // from_bits takes them) in that range; the ids outside it stay.
  void replace_range(std::int64_t first, std::int64_t last, std::span<const std::uint8_t> bits);
  // The bits as one blob: the argument of vestrano_ids() (see
  // register_found_ids_functions).
  const std::vector<std::uint8_t>& packed() const { return bits_; }
  // Calls f(id) for every id, in ascending order.
  template <class F>
  void for_each(F&& f) const {
    for (std::size_t w = 0; w < bits_.size() / 8; ++w)
      for (std::uint64_t word = word_at(w); word != 0; word &= word - 1)
        f(static_cast<std::int64_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word))));
  }

 private:
  FoundIds() = default;
  std::uint64_t word_at(std::size_t w) const;
  std::vector<std::uint8_t> bits_;  // a whole number of 8-byte little-endian words
  std::size_t size_ = 0;
};

// One walk of a searched page through the sort's index (the rows under
// the page's other filters, in the list's order): the ids the search found,
// the number of index entries the walk may meet before it gives up, and the
// number it met. A walk without found ids finds no row by them: a statement
// that checks its search on each row itself writes that check after
// vestrano_found_walk, ORed, so that the walk only counts the rows checked
// and ends the statement when it gives up.
struct FoundWalk {
  const FoundIds* found = nullptr;
  std::uint64_t budget = 0;
  std::uint64_t walked = 0;
  bool given_up() const { return walked > budget; }
};

// Registers on the connection (once) what a search reads its found ids
// with: the aggregate vestrano_found_ids(rowid), which gives the row ids of
// its rows as one blob of bits (bit i of byte i / 8 for id i, whole 8-byte
// words), and the table function vestrano_ids(blob), whose `value` column
// gives the ids of such a blob again in ascending order, so that a statement
// reads the ids a search found without running the full-text search again;
// and vestrano_found_walk(walk, id), true for an id of the walk's found
// rows, so that a walk keeps them inside its statement (the walk bound with
// bind_found_walk; past its budget every entry is true, which ends the
// statement at its LIMIT at once, and the walk has given up).
Status register_found_ids_functions(Connection& conn);
// Binds `walk` to parameter `index` (from 1) of a statement that calls
// vestrano_found_walk; it must outlive the statement's steps.
Status bind_found_walk(sqlite3_stmt* stmt, int index, FoundWalk& walk);
// The ids (its first column) of a statement that calls vestrano_found_walk,
// with `walk` bound to parameter `walk_index` and `values` to the others.
Result<std::vector<std::int64_t>> read_walked_ids(Connection& conn, std::string_view sql, std::span<const Param> values,
                                                  int walk_index, FoundWalk& walk);
// The bits one statement of vestrano_found_ids() gives (its functions
// registered on `conn`): empty when it found nothing.
Result<std::vector<std::uint8_t>> read_found_bits(Connection& conn, std::string_view sql, std::span<const Param> params);

// A search's stamps: a table of blocks of kSearchBlock ids, each with the
// stamp of the last write that could change a full-text entry of the block
// (above every earlier stamp), by which a connection that kept what a
// search found reads again only the blocks changed since.
inline constexpr std::int64_t kSearchBlock = 256;
struct SearchStamps {
  std::int64_t now = 0;               // the highest stamp
  std::vector<std::int64_t> blocks;   // stamped after the asked one, ascending
};
// The stamps of `table` (a (block, stamp) table of the program's own
// schema, never input): the highest, and the blocks stamped after `since`,
// at most `most` of them.
Result<SearchStamps> read_search_stamps(Connection& conn, std::string_view table, std::int64_t since, std::size_t most);
// The id ranges a patch reads, as [first, last] block pairs: the runs of
// neighbouring blocks (with `runs`), or the one span of them all; none when
// there are more runs than `most_runs`.
std::vector<std::pair<std::int64_t, std::int64_t>> changed_ranges(const std::vector<std::int64_t>& blocks, bool runs,
                                                                  std::size_t most_runs);
// `found` patched on `ranges` (as changed_ranges gives them) by the found
// bits `part_sql` (its phrase ?1, its ids from ?2 to ?3) reads on each.
Status patch_found_ids(Connection& conn, FoundIds& found, std::string_view part_sql, const std::string& phrase,
                       const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges);

}  // namespace vestrano::db

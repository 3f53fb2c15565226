#pragma once
// What the orders list keeps between pages on one connection. Its page
// memory is the list's KeptList ("orders", db/kept_list.hpp), under the
// orders' mark in list_versions (moved by every write of the orders, their
// lines and the accounts that the page reads): ListMemory, the list's extra
// there, holds the anchors of its orders (every kAnchorStride rows), the
// counter rows and piece counts of its filters, the sorted ids of its
// searches and the ids they found, all dropped when the mark moves.
//
// What the orders list keeps beside it, because reading it again after
// every change would cost a page far more than its targets allow (megabytes
// on 200,000 orders):
// - the counter keys and the sort keys of every order (CounterKeys,
//   SortKeys), kept across changes by the stamps of the blocks of keys they
//   were read from (order_list_key_blocks, order_list_key_resets) and shared
//   by the pool's connections, so that a change costs the reading of its
//   blocks only;
// - the ids the last searches found (orders_found.hpp), kept across changes
//   by the search's stamps per block of ids (orders_search_blocks);
// - which counter-key codes pass a filter of the status, courier and invoice
//   switch, kept across changes under the keys' reset number: a searched page
//   after every change would read the codes' table again otherwise.
// Neither is a mark of the list: they carry finer marks of their own.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/app_error.hpp"
#include "db/found_ids.hpp"
#include "db/pool.hpp"

namespace vestrano::db {
class Connection;
class PageSnapshot;
}

namespace vestrano::db::orders {

inline constexpr std::string_view kFoundIdsSql =
    "SELECT vestrano_found_ids(rowid) FROM orders_fts WHERE orders_fts MATCH ?";
// The same over one part of the id range, from ?2 to ?3.
inline constexpr std::string_view kFoundIdsPartSql =
    "SELECT vestrano_found_ids(rowid) FROM orders_fts WHERE orders_fts MATCH ?1 AND rowid BETWEEN ?2 AND ?3";

// What lets a search read its found ids in parts at the same time: the pool,
// whose idle connections read parts beside the search's own connection (a
// part never waits for a connection: without one, the search reads it
// itself), and a way to run such a helper on another thread soon.
struct FoundIdsHelpers {
  Db pool;
  std::function<void(std::function<void()>)> run;
};
// A search is read in this many parts of the id range when it is worth it:
// more parts than the pool has helpers, so that the work stays shared when
// a helper's thread starts late (the search's own connection takes the
// parts nobody has taken yet meanwhile).
inline constexpr std::size_t kFoundIdsParts = 8;
// Whether a search's found ids are worth reading in parts: a search of
// words of one or two letters, whose full-text entries (the index of first
// letters and of first two) list many orders and are read in any part of
// the id range without reading the rest. Longer words are merged from every
// word they begin before any part can be read, so parts would only repeat
// that.
bool found_ids_read_in_parts(std::string_view search);
// The ids the full-text phrase finds (the functions above registered on
// `conn`). With helpers, and outside a transaction (other connections see
// only committed rows), in kFoundIdsParts parts of the id range, each read on
// whichever connection is free first.
Result<FoundIds> read_found_ids(Connection& conn, const std::string& phrase, const FoundIdsHelpers* helpers = nullptr);

// The day of an order time in the list's counts per day (order_list_days):
// its first kListDayChars characters as SQLite's substr counts them, which
// sort as the whole times do.
inline constexpr std::size_t kListDayChars = 10;
std::string_view list_day(std::string_view ordered_at);

// A courier name as the list's counts per day keep it and the courier sort
// compares it: the ASCII capitals as small letters (SQLite's lower and
// NOCASE), every other byte as it is.
std::string list_courier_name(std::string_view name);

struct CounterRow {
  std::string status;
  std::string courier;
  std::int64_t count = 0;
};

// What the counters need of every order of one owner, by order id: the
// code of its key (orders_list_columns.hpp) and, per code, its status and
// courier (one small number for the pair). A search counts its found orders
// here instead of grouping them in SQL; which codes pass a filter is read
// from the codes' table.
struct CounterKeys {
  struct Entry {
    std::uint16_t pair = 0;  // index into `pairs` plus one; 0: no such code
  };
  std::int64_t owner = 0;
  // What the keys were read at (order_list_key_blocks' highest stamp among
  // the blocks read, order_list_key_resets' number), for reading again only
  // the blocks written since.
  std::int64_t stamp = 0;
  std::int64_t reset = 0;
  std::int64_t first_id = 0;
  // One code per order id from `first_id` on (0: no order of the owner) and
  // each code's entry: two bytes per id, whatever the number of orders.
  std::vector<std::uint16_t> codes;                        // codes[id - first_id]
  std::vector<Entry> by_code;                              // by_code[code]
  std::vector<std::pair<std::string, std::string>> pairs;  // status, courier code

  std::int64_t end_id() const { return first_id + static_cast<std::int64_t>(codes.size()); }
  // The code of an order id; 0 when the owner has no order of that id.
  std::uint16_t code(std::int64_t id) const {
    const auto at = static_cast<std::uint64_t>(id - first_id);
    return id >= first_id && at < codes.size() ? codes[at] : 0;
  }
  const Entry* find(std::int64_t id) const {
    const auto c = code(id);
    return c != 0 ? &by_code[c] : nullptr;
  }
};

// What the list's sorts need of every order of one owner, by order id: the
// day of its time as one number (the day counts' day, see list_day), the
// first two keys of the price order (its złoty value, "no rate" as the
// lowest integer, and its amount) and its courier name as the courier order
// compares it (list_courier_name), one number per name. A cold page deep in
// a searched date or courier order, or in any price order, finds its day,
// its name and day, or its amount here and reads only inside it.
struct SortKeys {
  // A day is a code: a plain day "YYYY-MM-DD" as YYYYMMDD + 1, any other
  // text (see list_day) from kOddDays on, by its place in `odd_days`; 0: no
  // order of the owner; kNoDay: an order without a time.
  static constexpr std::uint32_t kOddDays = 0x80000000U;
  static constexpr std::uint32_t kNoDay = UINT32_MAX;
  std::int64_t owner = 0;
  // What the keys were read at, as for the counter keys: a change of an
  // order's time or amount moves its block's stamp as well.
  std::int64_t stamp = 0;
  std::int64_t reset = 0;
  std::int64_t first_id = 0;
  std::vector<std::uint32_t> days;   // days[id - first_id]
  std::vector<std::int64_t> values;  // the złoty value
  std::vector<std::int64_t> amounts;
  // Read only for the lists that need them (see named_sort_keys), then kept
  // as the others are.
  bool named = false;
  std::vector<std::uint32_t> names;  // the courier name's place in `name_texts`
  std::vector<std::string> name_texts;
  std::unordered_map<std::string, std::uint32_t> name_codes;
  std::vector<std::string> odd_days;
  std::unordered_map<std::string, std::uint32_t> odd_codes;
  // The lowest and highest plain day's code ever met (none met: low > high).
  std::uint32_t low_day = UINT32_MAX, high_day = 0;

  std::int64_t end_id() const { return first_id + static_cast<std::int64_t>(days.size()); }
  // The place of an order id; none when the owner has no order of that id.
  std::optional<std::size_t> at(std::int64_t id) const {
    const auto place = static_cast<std::uint64_t>(id - first_id);
    if (id < first_id || place >= days.size() || days[place] == 0) return std::nullopt;
    return static_cast<std::size_t>(place);
  }
  // The code of a day text (a new odd one gets the next code).
  std::uint32_t day_code(std::string_view day);
  // The text of a day's code (not kNoDay).
  std::string day_text(std::uint32_t code) const;
  // The code of a courier name, as list_courier_name folds it (a new one
  // gets the next code).
  std::uint32_t name_code(std::string_view name);
};
// A plain day "YYYY-MM-DD" as the number SortKeys keeps it; none for any
// other text.
std::optional<std::uint32_t> plain_day(std::string_view day);

// The connection's memory, valid while the orders' mark stays: the orders
// list's own part of its KeptList ("orders"), opened in the page's snapshot
// (its first read); none inside a write transaction. Taken for one page and
// given back with what it learned. Without a snapshot, in one of its own.
class ListMemory;
Result<std::shared_ptr<ListMemory>> list_memory(Connection& conn, const PageSnapshot& snapshot);
Result<std::shared_ptr<ListMemory>> list_memory(Connection& conn);

// The ids found by the searches of late (at most kFoundKept of them).
inline constexpr std::size_t kFoundKept = 4;
std::shared_ptr<const FoundIds> remembered_found(ListMemory& memory, const std::string& phrase);
void remember_found(ListMemory& memory, const std::string& phrase, std::shared_ptr<const FoundIds> found);
// The ids of a searched page's found orders in the list's order, under one
// filter and sort.
std::shared_ptr<const std::vector<std::int64_t>> remembered_sorted(ListMemory& memory, const std::string& key);
void remember_sorted(ListMemory& memory, const std::string& key,
                     std::shared_ptr<const std::vector<std::int64_t>> ids);
// Where the rows of one ordered list stand: the sort key of the row at each
// position known (positions from 0 in the list's order), so that a page is
// read from the known row nearest to it instead of counting every row before
// it. `at` and `id` are the date order's key; a price order's key starts
// with the złoty value ("no rate" as the lowest integer) and the amount.
struct PageKey {
  std::int64_t value = 0;
  std::int64_t amount = 0;
  std::string at;
  std::int64_t id = 0;
};
using PageAnchors = std::map<std::uint64_t, PageKey>;
// The anchors of one list (a filter and its order), empty the first time.
std::shared_ptr<PageAnchors> remembered_anchors(ListMemory& memory, const std::string& key);
// A number of rows counted under one filter (a courier name's piece).
std::optional<std::uint64_t> remembered_count(ListMemory& memory, const std::string& key);
void remember_count(ListMemory& memory, const std::string& key, std::uint64_t count);
std::optional<std::vector<CounterRow>> remembered_counters(ListMemory& memory, const std::string& key);
void remember_counters(ListMemory& memory, const std::string& key, std::vector<CounterRow> rows);
// Which codes of the counter keys pass a filter (one flag per code), by the
// filter's statement and values. With `reset`, for a filter that reads the
// codes' table alone, kept across moves of the list's mark under the counter
// keys' reset number (which moves with every change of that table).
std::shared_ptr<const std::vector<char>> remembered_codes(ListMemory& memory, const std::string& key,
                                                          std::optional<std::int64_t> reset = std::nullopt);
void remember_codes(ListMemory& memory, const std::string& key, std::shared_ptr<const std::vector<char>> codes,
                    std::optional<std::int64_t> reset = std::nullopt);
// The owner's counter keys for the data as it is now. The connection keeps
// them across changes: after a change only the blocks written since are read
// again (all of them when the reset number moved).
Result<std::shared_ptr<const CounterKeys>> counter_keys(Connection& conn, ListMemory& memory, std::int64_t owner);
// The owner's sort keys for the data as it is now, kept across changes
// like the counter keys: the first time one read of every order from the
// price index, after a change the orders of the blocks written since.
Result<std::shared_ptr<const SortKeys>> sort_keys(Connection& conn, ListMemory& memory, std::int64_t owner);
Result<SortKeys> load_sort_keys(Connection& conn, std::int64_t owner);
// The same with every order's courier name too: the names are read the
// first time a list needs them (none when the data moved since the keys
// were read: the keys are then given without them).
Result<std::shared_ptr<const SortKeys>> named_sort_keys(Connection& conn, ListMemory& memory, std::int64_t owner);
// The courier names of `keys` read at the moment they were read; false when
// the data has moved since (`keys` are then left as they are).
Result<bool> load_sort_key_names(Connection& conn, SortKeys& keys);
// The same read without any memory: the blocks of keys the triggers keep
// (order_list_key_blocks), a few hundred short rows for any number of orders.
Result<CounterKeys> load_counter_keys(Connection& conn, std::int64_t owner);

}  // namespace vestrano::db::orders

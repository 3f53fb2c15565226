#include "db/repository/orders/orders_list_memory.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <sqlite3.h>

#include "db/columns.hpp"
#include "db/kept_data.hpp"
#include "db/kept_list.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::orders {

std::string_view list_day(std::string_view ordered_at) {
  // substr's characters: a byte from 0xC0 up leads the continuation bytes
  // (10xxxxxx) after it, any other byte stands alone.
  std::size_t at = 0;
  for (std::size_t chars = 0; chars < kListDayChars && at < ordered_at.size(); ++chars) {
    if (static_cast<unsigned char>(ordered_at[at++]) < 0xC0) continue;
    while (at < ordered_at.size() && (static_cast<unsigned char>(ordered_at[at]) & 0xC0) == 0x80) ++at;
  }
  return ordered_at.substr(0, at);
}

std::string list_courier_name(std::string_view name) {
  std::string out(name);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

using Bits = std::vector<std::uint8_t>;

// The parts of one search's found ids: each is taken once, by the search's
// own connection or by a helper's. The search waits for a part a helper is
// reading only as long as one part took the search itself; a helper that is
// later than that (its thread started late or was put aside on a busy
// machine) has its part read again by the search, and whichever reading
// ends first gives the part.
class FoundParts {
 public:
  // Parts of equal width from the first id to `top`, the last one open.
  FoundParts(std::string phrase, std::int64_t top) : phrase_(std::move(phrase)) {
    const auto width = top / static_cast<std::int64_t>(kFoundIdsParts);
    bounds_.push_back(INT64_MIN);
    for (std::size_t i = 1; i < kFoundIdsParts; ++i) bounds_.push_back(width * static_cast<std::int64_t>(i));
    bits_.resize(kFoundIdsParts);
  }

  bool all_taken() {
    std::lock_guard lock(mutex_);
    return next_ == kFoundIdsParts;
  }
  // Reads parts on `conn` (its functions registered) until none is left.
  void read_on(Connection& conn, bool helper) {
    for (;;) {
      std::size_t part = 0;
      {
        std::lock_guard lock(mutex_);
        if (next_ == kFoundIdsParts) return;
        part = next_++;
      }
      const auto started = std::chrono::steady_clock::now();
      auto bits = read(conn, part);
      const auto took = std::chrono::steady_clock::now() - started;
      {
        std::lock_guard lock(mutex_);
        if (!helper) longest_own_ = std::max(longest_own_, took);
        if (!bits_[part] || (!*bits_[part] && bits)) bits_[part] = std::move(bits);
      }
      if (helper) read_.notify_all();
    }
  }
  // Every part's ids in one set, once every part is taken. A part a helper
  // has not given within the longest own part's time (or at all, when the
  // search read none), or failed to read, is read on `conn`.
  Result<FoundIds> found(Connection& conn) {
    {
      std::unique_lock lock(mutex_);
      auto all_read = [&] { return std::all_of(bits_.begin(), bits_.end(), [](const auto& b) { return b.has_value(); }); };
      // Helpers took every part before the search could: it waits for them.
      if (longest_own_ == std::chrono::steady_clock::duration::zero()) read_.wait(lock, all_read);
      else read_.wait_for(lock, longest_own_, all_read);
    }
    Bits all;
    for (std::size_t part = 0; part < bits_.size(); ++part) {
      std::optional<Result<Bits>> held;
      {
        std::lock_guard lock(mutex_);
        if (bits_[part] && *bits_[part]) held = std::move(*bits_[part]);
      }
      if (!held) held = read(conn, part);
      if (!*held) return fail(std::move(held->error()));
      const Bits& bits = **held;
      if (bits.size() > all.size()) all.resize(bits.size(), 0);
      for (std::size_t i = 0; i < bits.size(); ++i) all[i] |= bits[i];
    }
    return FoundIds::from_bits(all.data(), all.size());
  }

 private:
  Result<Bits> read(Connection& conn, std::size_t part) const {
    const std::int64_t last = part + 1 < bounds_.size() ? bounds_[part + 1] - 1 : INT64_MAX;
    const std::array<Param, 3> params{Param(phrase_), Param(bounds_[part]), Param(last)};
    return read_found_bits(conn, kFoundIdsPartSql, params);
  }

  std::string phrase_;
  std::vector<std::int64_t> bounds_;  // the first id of each part
  std::mutex mutex_;
  std::condition_variable read_;
  std::size_t next_ = 0;  // the first part nobody has taken
  std::chrono::steady_clock::duration longest_own_{};
  // Each part's ids once read (by whichever connection read it first).
  std::vector<std::optional<Result<Bits>>> bits_;
};

}  // namespace

bool found_ids_read_in_parts(std::string_view search) {
  const auto pieces = split_unicode_whitespace(search);
  if (pieces.empty()) return false;
  for (const auto& piece : pieces) {
    // One or two code points: as many lead bytes, the rest continuation bytes.
    const auto leads = std::count_if(piece.begin(), piece.end(),
                                     [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    if (leads < 1 || leads > 2) return false;
  }
  return true;
}

Result<FoundIds> read_found_ids(Connection& conn, const std::string& phrase, const FoundIdsHelpers* helpers) {
  if (helpers && !conn.in_transaction()) {
    auto top = query_one_row(conn, "SELECT coalesce(max(id), 0) FROM orders", {},
                             [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
    if (!top) return fail(std::move(top.error()));
    auto parts = std::make_shared<FoundParts>(phrase, *top);
    for (std::size_t i = 1; i < kFoundIdsParts; ++i)
      helpers->run([parts, pool = helpers->pool] {
        if (parts->all_taken()) return;
        auto helper = try_get_pooled_connection(pool);
        if (helper && register_found_ids_functions(**helper)) parts->read_on(**helper, true);
      });
    parts->read_on(conn, false);
    return parts->found(conn);
  }
  const std::array<Param, 1> params{Param(phrase)};
  auto bits = read_found_bits(conn, kFoundIdsSql, params);
  if (!bits) return fail(std::move(bits.error()));
  return FoundIds::from_bits(bits->data(), bits->size());
}

namespace {

// Few searches are paged at once (kFoundKept); a found set of the broadest
// search is a few dozen kilobytes.
constexpr std::size_t kCountersKept = 16;
constexpr std::size_t kSortedKept = 16;
// Lists whose anchors are kept, and the counts of courier pieces (as many as
// the list tunings' orders_counts_kept): a few dozen bytes each.
constexpr std::size_t kAnchorsKept = 32;

template <class V>
using Recent = std::list<std::pair<std::string, V>>;  // the most recent first

template <class V>
V* recent_find(Recent<V>& list, const std::string& key) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == key; });
  if (it == list.end()) return nullptr;
  list.splice(list.begin(), list, it);
  return &list.front().second;
}

template <class V>
void recent_put(Recent<V>& list, const std::string& key, V value, std::size_t keep) {
  if (auto* held = recent_find(list, key)) {
    *held = std::move(value);
    return;
  }
  list.emplace_front(key, std::move(value));
  while (list.size() > keep) list.pop_back();
}

}  // namespace

// Which codes pass a filter that reads the codes' table alone (see
// remembered_codes): kept across moves of the list's mark.
struct LastingCodes {
  Recent<std::shared_ptr<const std::vector<char>>> codes;
};

class ListMemory {
 public:
  Recent<std::shared_ptr<const FoundIds>> found;
  Recent<std::vector<CounterRow>> counters;
  Recent<std::shared_ptr<const std::vector<char>>> codes;
  Recent<std::shared_ptr<const std::vector<std::int64_t>>> sorted;
  Recent<std::shared_ptr<PageAnchors>> anchors;
  Recent<std::uint64_t> counts;
  std::size_t counts_kept = ListTunings{}.orders_counts_kept;  // the connection's list tunings'
  std::shared_ptr<const CounterKeys> keys;
  std::shared_ptr<const SortKeys> sort_keys;
  std::shared_ptr<LastingCodes> lasting_codes;  // none outside the connection's KeptList
};

std::shared_ptr<PageAnchors> remembered_anchors(ListMemory& memory, const std::string& key) {
  if (auto* held = recent_find(memory.anchors, key)) return *held;
  auto made = std::make_shared<PageAnchors>();
  recent_put(memory.anchors, key, made, kAnchorsKept);
  return made;
}

std::optional<std::uint64_t> remembered_count(ListMemory& memory, const std::string& key) {
  auto* count = recent_find(memory.counts, key);
  if (!count) return std::nullopt;
  return *count;
}

void remember_count(ListMemory& memory, const std::string& key, std::uint64_t count) {
  recent_put(memory.counts, key, count, memory.counts_kept);
}

Result<std::shared_ptr<ListMemory>> list_memory(Connection& conn, const PageSnapshot& snapshot) {
  auto list = KeptList::open(conn, snapshot, "orders");
  if (!list) return fail(std::move(list.error()));
  if (!(*list)->held()) return std::shared_ptr<ListMemory>();
  auto memory = (*list)->extra<ListMemory>();
  memory->counts_kept = conn.list_tunings().orders_counts_kept;
  if (!memory->lasting_codes) memory->lasting_codes = (*list)->extra_across_moves<LastingCodes>();
  return memory;
}

Result<std::shared_ptr<ListMemory>> list_memory(Connection& conn) {
  auto snapshot = PageSnapshot::begin(conn);
  if (!snapshot) return fail(std::move(snapshot.error()));
  return list_memory(conn, *snapshot);
}

std::shared_ptr<const FoundIds> remembered_found(ListMemory& memory, const std::string& phrase) {
  auto* found = recent_find(memory.found, phrase);
  return found ? *found : nullptr;
}

void remember_found(ListMemory& memory, const std::string& phrase, std::shared_ptr<const FoundIds> found) {
  recent_put(memory.found, phrase, std::move(found), kFoundKept);
}

std::shared_ptr<const std::vector<std::int64_t>> remembered_sorted(ListMemory& memory, const std::string& key) {
  auto* ids = recent_find(memory.sorted, key);
  return ids ? *ids : nullptr;
}

void remember_sorted(ListMemory& memory, const std::string& key,
                     std::shared_ptr<const std::vector<std::int64_t>> ids) {
  recent_put(memory.sorted, key, std::move(ids), kSortedKept);
}

std::optional<std::vector<CounterRow>> remembered_counters(ListMemory& memory, const std::string& key) {
  auto* rows = recent_find(memory.counters, key);
  if (!rows) return std::nullopt;
  return *rows;
}

void remember_counters(ListMemory& memory, const std::string& key, std::vector<CounterRow> rows) {
  recent_put(memory.counters, key, std::move(rows), kCountersKept);
}

namespace {
Recent<std::shared_ptr<const std::vector<char>>>& codes_of(ListMemory& memory, std::optional<std::int64_t> reset) {
  return reset && memory.lasting_codes ? memory.lasting_codes->codes : memory.codes;
}
std::string codes_key(const std::string& key, std::optional<std::int64_t> reset) {
  return reset ? fmt::format("{}\x1fr{}", key, *reset) : key;
}
}  // namespace

std::shared_ptr<const std::vector<char>> remembered_codes(ListMemory& memory, const std::string& key,
                                                          std::optional<std::int64_t> reset) {
  auto* codes = recent_find(codes_of(memory, reset), codes_key(key, reset));
  return codes ? *codes : nullptr;
}

void remember_codes(ListMemory& memory, const std::string& key, std::shared_ptr<const std::vector<char>> codes,
                    std::optional<std::int64_t> reset) {
  recent_put(codes_of(memory, reset), codes_key(key, reset), std::move(codes), kCountersKept);
}

namespace {

// The keys' blocks (see order_list_key_blocks in the schema): 256 order ids
// each, the character 32 + code per id, a space where there is no order.
constexpr std::int64_t kKeyBlock = 256;
// The highest code whose character is a code point below the surrogates.
constexpr std::int64_t kMaxKeyCode = 0xD7FF - ' ';

// One character of a block of keys (UTF-8): its code point, and the place
// after it; none when the text is not well-formed there.
std::optional<std::uint32_t> next_code_point(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return std::nullopt;
  std::uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3F);
  }
  at += length;
  return cp;
}

}  // namespace

namespace {

constexpr std::string_view kKeyResetSql = "SELECT coalesce((SELECT n FROM order_list_key_resets WHERE id = 1), 0)";

// One block's keys into `keys.codes` from its place on (every code of the
// block is in `by_code`); false when the text is not such a block.
bool decode_block(CounterKeys& keys, std::size_t place, std::string_view text) {
  std::size_t at = 0;
  for (std::int64_t i = 0; at < text.size(); ++i, ++place) {
    if (i >= kKeyBlock) return false;
    std::uint32_t cp = static_cast<unsigned char>(text[at]);
    if (cp < 0x80) {
      ++at;  // the usual case: fewer than 96 codes
    } else {
      const auto decoded = next_code_point(text, at);
      if (!decoded) return false;
      cp = *decoded;
    }
    if (cp == ' ') {
      keys.codes[place] = 0;
      continue;
    }
    const std::size_t code = cp - ' ';
    if (cp < ' ' || code >= keys.by_code.size() || keys.by_code[code].pair == 0) return false;
    keys.codes[place] = static_cast<std::uint16_t>(code);
  }
  return true;
}

std::unexpected<AppError> bad_block() { return fail_message("Nieprawidłowy blok kluczy liczników zamówień"); }

}  // namespace

Result<CounterKeys> load_counter_keys(Connection& conn, std::int64_t owner) {
  CounterKeys keys;
  keys.owner = owner;
  // The reset number first, then the blocks, then the codes: a block or code
  // changed after its read is read again later (by its stamp or after the
  // reset), and a code met in the blocks is in the codes read after them
  // (codes are only ever added).
  auto reset = query_one_row(conn, kKeyResetSql, {}, [](const Row& row) { return row.column_i64(0); },
                             Caching::Cached);
  if (!reset) return fail(std::move(reset.error()));
  keys.reset = *reset;
  struct Block {
    std::int64_t block = 0;
    std::int64_t stamp = 0;
    std::string keys;
  };
  auto blocks = query_row_list(
      conn, "SELECT block, stamp, keys FROM order_list_key_blocks WHERE owner_id = ?1 ORDER BY block", {owner},
      [](const Row& row) -> Result<Block> {
        Block out;
        if (auto ok = read_columns(row, out.block, out.stamp, out.keys); !ok) return fail(std::move(ok.error()));
        return out;
      },
      Caching::Cached);
  if (!blocks) return fail(std::move(blocks.error()));
  if (blocks->empty()) return keys;

  // Each code's entry, by code: its status and courier together, the
  // counters' rows, are one place in `pairs`. The other columns of the key
  // are read through the codes' table itself (see codes_under).
  auto codes = query_row_list(
      conn, "SELECT code, status, courier_code FROM order_list_key_codes WHERE owner_id = ?1 ORDER BY code", {owner},
      [&](const Row& row) -> Result<int> {
        std::int64_t code = 0;
        std::string status, courier;
        if (auto ok = read_columns(row, code, status, courier); !ok) return fail(std::move(ok.error()));
        if (code < 1 || code > kMaxKeyCode) return fail_message("Nieprawidłowy kod klucza licznika zamówień");
        CounterKeys::Entry entry;
        auto pair = std::find(keys.pairs.begin(), keys.pairs.end(), std::pair{status, courier});
        if (pair == keys.pairs.end()) {
          if (keys.pairs.size() + 1 >= UINT16_MAX) return fail_message("Zbyt wiele par statusu i kuriera");
          pair = keys.pairs.emplace(keys.pairs.end(), std::move(status), std::move(courier));
        }
        entry.pair = static_cast<std::uint16_t>(pair - keys.pairs.begin() + 1);
        if (keys.by_code.size() <= static_cast<std::size_t>(code)) keys.by_code.resize(static_cast<std::size_t>(code) + 1);
        keys.by_code[static_cast<std::size_t>(code)] = entry;
        return 0;
      },
      Caching::Cached);
  if (!codes) return fail(std::move(codes.error()));

  keys.first_id = blocks->front().block * kKeyBlock;
  const auto span = blocks->back().block - blocks->front().block + 1;
  if (span <= 0 || span > INT32_MAX / kKeyBlock) return bad_block();
  keys.codes.resize(static_cast<std::size_t>(span * kKeyBlock));
  for (const auto& block : *blocks) {
    const auto place = static_cast<std::size_t>((block.block - blocks->front().block) * kKeyBlock);
    if (!decode_block(keys, place, block.keys)) return bad_block();
    keys.stamp = std::max(keys.stamp, block.stamp);
  }
  return keys;
}

namespace {

// The kept keys brought up to the data as it is now, by the blocks written
// since they were read; false when they must be read whole (the
// reset number moved, or a block lies before the first one kept).
Result<bool> refresh_counter_keys(Connection& conn, std::shared_ptr<CounterKeys>& kept) {
  // One statement, so that the reset number and the blocks are of one
  // moment of the data.
  struct Written {
    std::optional<std::int64_t> block;
    std::int64_t stamp = 0;  // the reset number in the row without a block
    std::string keys;
  };
  auto written = query_row_list(
      conn,
      "SELECT NULL, coalesce((SELECT n FROM order_list_key_resets WHERE id = 1), 0), '' "
      "UNION ALL SELECT block, stamp, keys FROM order_list_key_blocks WHERE owner_id = ?1 AND stamp > ?2",
      {kept->owner, kept->stamp},
      [](const Row& row) -> Result<Written> {
        Written out;
        if (auto ok = read_columns(row, out.block, out.stamp, out.keys); !ok) return fail(std::move(ok.error()));
        return out;
      },
      Caching::Cached);
  if (!written) return fail(std::move(written.error()));
  if (written->size() == 1) return !written->front().block && written->front().stamp == kept->reset;
  // A copy when the kept keys are still held elsewhere (a page of before).
  if (kept.use_count() > 1) kept = std::make_shared<CounterKeys>(*kept);
  const std::int64_t first_block = kept->codes.empty() ? 0 : kept->first_id / kKeyBlock;
  for (const auto& row : *written) {
    if (!row.block) {
      if (row.stamp != kept->reset) return false;
      continue;
    }
    if (kept->codes.empty() || *row.block < first_block) return false;
    const auto place = static_cast<std::size_t>((*row.block - first_block) * kKeyBlock);
    if (place / kKeyBlock > static_cast<std::size_t>(INT32_MAX / kKeyBlock)) return false;
    if (place + kKeyBlock > kept->codes.size()) kept->codes.resize(place + kKeyBlock, 0);
    if (!decode_block(*kept, place, row.keys)) return false;  // read whole, where a bad block fails
    kept->stamp = std::max(kept->stamp, row.stamp);
  }
  return true;
}

}  // namespace

namespace {

// How far keys have come: the reset number, the highest stamp read and, for
// the sort keys, whether they have the courier names. Of two copies of one
// owner's keys the one further on is for the data at a later moment (or as
// it was, with more of it).
std::tuple<std::int64_t, std::int64_t, bool> progress(const CounterKeys& keys) {
  return {keys.reset, keys.stamp, false};
}
std::tuple<std::int64_t, std::int64_t, bool> progress(const SortKeys& keys) {
  return {keys.reset, keys.stamp, keys.named};
}

template <class Keys>
bool replaces_shared(const Keys& offered, const Keys& held) {
  return offered.owner != held.owner || progress(offered) > progress(held);
}

// Whether `keys` were read from data later than the connection's read
// transaction sees (another connection read them after it began); true when
// that cannot be told.
template <class Keys>
bool ahead_of_snapshot(Connection& conn, const Keys& keys) {
  auto seen = query_one_row(
      conn,
      "SELECT coalesce((SELECT n FROM order_list_key_resets WHERE id = 1), 0), "
      "coalesce((SELECT max(stamp) FROM order_list_key_blocks WHERE owner_id = ?1), 0)",
      {keys.owner},
      [](const Row& row) -> Result<std::pair<std::int64_t, std::int64_t>> {
        auto reset = row.column_i64(0);
        auto stamp = row.column_i64(1);
        if (!reset || !stamp) return fail_message("Nieprawidłowy znacznik kluczy listy");
        return std::pair{*reset, *stamp};
      },
      Caching::Cached);
  return !seen || seen->first != keys.reset || seen->second < keys.stamp;
}

// The pool's copy of an owner's keys in place of those the connection keeps
// when it is as far on at least (the connection then shares the pool's
// memory and brings only the blocks written after it up to the data). The
// copy is never ahead of the data the connection reads outside a
// transaction: it was read from committed data, and every statement reads
// the latest. A read transaction's snapshot may be older: there a copy
// ahead of it is not taken.
template <class Kept, class Keys>
void take_shared_keys(Connection& conn, Kept& mine, std::int64_t owner) {
  auto shared = shared_kept<Keys>(conn);
  if (!shared || shared->owner != owner || shared == mine.keys) return;
  if (mine.keys && mine.keys->owner == owner && progress(*mine.keys) > progress(*shared)) return;
  if (conn.in_transaction() && ahead_of_snapshot(conn, *shared)) return;
  // Never changed through `mine`: `shared` says so.
  mine.keys = std::const_pointer_cast<Keys>(std::move(shared));
  mine.shared = true;
}

template <class Kept, class Keys>
void share_keys(Connection& conn, Kept& mine) {
  if (mine.shared || !mine.keys) return;
  share_kept<Keys, replaces_shared<Keys>>(conn, mine.keys);
  mine.shared = true;
}

// An owner's keys as the connection keeps them across changes (`Kept` holds
// them; none is kept inside a transaction): those of the page before
// (`held`), else the kept ones or the pool's copy brought up to the data by
// `refresh`, else read whole by `load`; what was read is shared with the
// pool's other connections.
template <class Kept, class Keys, class Refresh, class Load>
Result<std::shared_ptr<const Keys>> lasting_keys(Connection& conn, std::shared_ptr<const Keys>& held,
                                                 std::int64_t owner, Refresh&& refresh, Load&& load) {
  if (held && held->owner == owner) return held;
  auto lasting = kept_across_changes<Kept>(conn);
  if (!lasting) return fail(std::move(lasting.error()));
  Kept unkept;
  Kept& mine = *lasting ? **lasting : unkept;
  if (*lasting) take_shared_keys<Kept, Keys>(conn, mine, owner);
  auto& kept = mine.keys;
  if (kept && kept->owner == owner) {
    // Held here too while the refresh runs, a shared copy is copied before
    // anything in it changes.
    auto pinned = mine.shared ? kept : nullptr;
    auto fresh = refresh(conn, kept);
    if (!fresh) return fail(std::move(fresh.error()));
    if (!*fresh) kept.reset();
    if (kept != pinned) mine.shared = false;
  } else {
    kept.reset();
    mine.shared = false;
  }
  if (!kept) {
    auto keys = load(conn, owner);
    if (!keys) return fail(std::move(keys.error()));
    kept = std::make_shared<Keys>(std::move(*keys));
  }
  if (*lasting) share_keys<Kept, Keys>(conn, mine);
  held = kept;
  return held;
}

// What a connection keeps of the counter keys across changes of the data.
struct KeptKeys {
  std::shared_ptr<CounterKeys> keys;
  bool shared = false;  // the pool's copy as well: never changed
};

}  // namespace

Result<std::shared_ptr<const CounterKeys>> counter_keys(Connection& conn, ListMemory& memory, std::int64_t owner) {
  return lasting_keys<KeptKeys>(conn, memory.keys, owner, refresh_counter_keys, load_counter_keys);
}


std::optional<std::uint32_t> plain_day(std::string_view day) {
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < day.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (day[i] < '0' || day[i] > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(day[i] - '0');
  }
  return n + 1;
}

std::uint32_t SortKeys::day_code(std::string_view day) {
  if (const auto plain = plain_day(day)) {
    low_day = std::min(low_day, *plain);
    high_day = std::max(high_day, *plain);
    return *plain;
  }
  std::string text(day);
  if (const auto known = odd_codes.find(text); known != odd_codes.end()) return known->second;
  if (odd_days.size() >= kNoDay - kOddDays) return kNoDay;
  const auto code = kOddDays + static_cast<std::uint32_t>(odd_days.size());
  odd_days.push_back(text);
  odd_codes.emplace(std::move(text), code);
  return code;
}

std::string SortKeys::day_text(std::uint32_t code) const {
  if (code >= kOddDays) return odd_days[code - kOddDays];
  const auto n = code - 1;
  return fmt::format("{:04}-{:02}-{:02}", n / 10000, n / 100 % 100, n % 100);
}

std::uint32_t SortKeys::name_code(std::string_view name) {
  auto folded = list_courier_name(name);
  if (const auto known = name_codes.find(folded); known != name_codes.end()) return known->second;
  const auto code = static_cast<std::uint32_t>(name_texts.size());
  name_texts.push_back(folded);
  name_codes.emplace(std::move(folded), code);
  return code;
}

namespace {

// One order's sort keys: its id, the first ten characters of its time, its
// złoty value, its amount and its courier name. The first row of a reading carries instead
// the highest stamp of the owner's blocks (or the block and its stamp when
// reading changed blocks) and the reset number.
constexpr std::string_view kSortKeyColumns =
    "o.id, substr(o.ordered_at, 1, 10), coalesce(o.amount_pln_minor, -9223372036854775808), o.amount_minor, "
    "o.courier_name";

struct SortKeyRow {
  std::optional<std::int64_t> id;
  std::optional<std::string> day;
  std::int64_t value = 0;
  std::int64_t amount = 0;
  std::optional<std::string> courier;
};

Result<SortKeyRow> read_sort_key_row(const Row& row) {
  SortKeyRow out;
  if (auto ok = read_columns(row, out.id, out.day, out.value, out.amount, out.courier); !ok)
    return fail(std::move(ok.error()));
  return out;
}

void set_sort_key(SortKeys& keys, std::size_t place, const SortKeyRow& row) {
  keys.days[place] = row.day ? keys.day_code(*row.day) : SortKeys::kNoDay;
  keys.values[place] = row.value;
  keys.amounts[place] = row.amount;
  if (keys.named) keys.names[place] = keys.name_code(row.courier.value_or(""));
}

void resize_sort_keys(SortKeys& keys, std::size_t size) {
  keys.days.resize(size, 0);
  keys.values.resize(size, 0);
  keys.amounts.resize(size, 0);
  if (keys.named) keys.names.resize(size, 0);
}

// The kept sort keys brought up to the data as it is now by the orders of
// the blocks written since (each such block's places cleared first, so that
// a removed order goes); false when they must be read whole.
Result<bool> refresh_sort_keys(Connection& conn, std::shared_ptr<SortKeys>& kept) {
  // Written once: the same statement serves every refresh.
  static const std::string sql = fmt::format(
      "SELECT NULL, NULL, 0, coalesce((SELECT n FROM order_list_key_resets WHERE id = 1), 0), NULL "
      "UNION ALL SELECT * FROM (SELECT NULL, NULL, b.block, b.stamp, NULL FROM order_list_key_blocks b "
      "WHERE b.owner_id = ?1 AND b.stamp > ?2 "
      "UNION ALL SELECT {} FROM order_list_key_blocks b JOIN orders o "
      "ON o.id BETWEEN b.block * 256 AND b.block * 256 + 255 AND o.owner_id = b.owner_id "
      "WHERE b.owner_id = ?1 AND b.stamp > ?2)",
      kSortKeyColumns);
  auto rows = query_row_list(conn, sql, {kept->owner, kept->stamp}, read_sort_key_row, Caching::Cached);
  if (!rows) return fail(std::move(rows.error()));
  if (rows->empty() || rows->front().amount != kept->reset) return false;
  if (rows->size() == 1) return true;
  if (kept.use_count() > 1) kept = std::make_shared<SortKeys>(*kept);
  SortKeys& keys = *kept;
  // The blocks first (their places cleared), then their orders.
  for (std::size_t i = 1; i < rows->size(); ++i) {
    const auto& row = (*rows)[i];
    if (row.id) {
      if (*row.id < keys.first_id) return false;
      const auto place = static_cast<std::size_t>(*row.id - keys.first_id);
      if (place >= keys.days.size()) return false;
      set_sort_key(keys, place, row);
      continue;
    }
    const auto first = row.value * kKeyBlock;
    if (keys.days.empty() || first < keys.first_id) return false;
    const auto place = static_cast<std::size_t>(first - keys.first_id);
    if (place / kKeyBlock > static_cast<std::size_t>(INT32_MAX / kKeyBlock)) return false;
    if (place + kKeyBlock > keys.days.size()) resize_sort_keys(keys, place + kKeyBlock);
    std::fill_n(keys.days.begin() + static_cast<std::ptrdiff_t>(place), kKeyBlock, 0U);
    keys.stamp = std::max(keys.stamp, row.amount);
  }
  return true;
}

}  // namespace

Result<SortKeys> load_sort_keys(Connection& conn, std::int64_t owner) {
  // One statement, so that the stamps and the orders are of one moment of
  // the data: first the stamps and the owner's first and last block, then
  // every order's time and amount from the date index (which holds them, so
  // that no order's row is read), then the złoty value of the orders in
  // other currencies (the generated value: a złoty order's own amount, any
  // other's value at the stored rate).
  constexpr std::string_view kSql =
      "SELECT (SELECT coalesce(max(stamp), 0) FROM order_list_key_blocks WHERE owner_id = ?1), "
      "coalesce((SELECT n FROM order_list_key_resets WHERE id = 1), 0), "
      "(SELECT min(block) FROM order_list_key_blocks WHERE owner_id = ?1), "
      "(SELECT max(block) FROM order_list_key_blocks WHERE owner_id = ?1) "
      "UNION ALL SELECT * FROM (SELECT o.id, o.ordered_at, o.currency = 'PLN', o.amount_minor "
      "FROM orders o INDEXED BY idx_orders_date WHERE o.owner_id = ?1) "
      "UNION ALL SELECT * FROM (SELECT o.id, NULL, 2, coalesce(o.foreign_pln_minor, -9223372036854775808) "
      "FROM orders o INDEXED BY idx_orders_foreign_currency WHERE o.currency <> 'PLN' AND o.owner_id = ?1)";
  SortKeys keys;
  keys.owner = owner;
  const Params values{Param(owner)};
  auto stmt = detail::prepare_and_bind(conn, kSql, values, Caching::Cached);
  if (!stmt) return fail(std::move(stmt.error()));
  sqlite3_stmt* raw = stmt->get();
  auto bad = [] { return fail_message("Nieprawidłowy klucz sortowania zamówień"); };
  for (bool head = true;; head = false) {
    auto step = stmt->step();
    if (!step) return fail(std::move(step.error()));
    if (*step == Statement::Step::Done) break;
    if (head) {
      keys.stamp = sqlite3_column_int64(raw, 0);
      keys.reset = sqlite3_column_int64(raw, 1);
      if (sqlite3_column_type(raw, 2) == SQLITE_NULL) return keys;  // no orders
      const auto first = sqlite3_column_int64(raw, 2), last = sqlite3_column_int64(raw, 3);
      // Blocks no vector can hold are left unkept: the sorts then read as before.
      if (first < 0 || last < first || last - first >= INT32_MAX / kKeyBlock) return keys;
      keys.first_id = first * kKeyBlock;
      resize_sort_keys(keys, static_cast<std::size_t>((last - first + 1) * kKeyBlock));
      continue;
    }
    const auto id = sqlite3_column_int64(raw, 0);
    const auto place = static_cast<std::uint64_t>(id - keys.first_id);
    if (id < keys.first_id || place >= keys.days.size()) return bad();
    const auto kind = sqlite3_column_int64(raw, 2);
    const auto number = sqlite3_column_int64(raw, 3);
    if (kind == 2) {
      keys.values[place] = number;
      continue;
    }
    const auto* at = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
    const std::string_view time(at ? at : "", at ? static_cast<std::size_t>(sqlite3_column_bytes(raw, 1)) : 0);
    keys.days[place] = at ? keys.day_code(list_day(time)) : SortKeys::kNoDay;
    keys.amounts[place] = number;
    keys.values[place] = kind == 1 ? number : INT64_MIN;
  }
  return keys;
}

namespace {

struct KeptSortKeys {
  std::shared_ptr<SortKeys> keys;
  bool shared = false;  // the pool's copy as well: never changed
};

}  // namespace

Result<std::shared_ptr<const SortKeys>> sort_keys(Connection& conn, ListMemory& memory, std::int64_t owner) {
  return lasting_keys<KeptSortKeys>(conn, memory.sort_keys, owner, refresh_sort_keys, load_sort_keys);
}

Result<bool> load_sort_key_names(Connection& conn, SortKeys& keys) {
  // One statement, so that the stamps and the names are of one moment of
  // the data: the stamps first, then every order's courier name from the
  // courier index (each name's orders together there).
  constexpr std::string_view kSql =
      "SELECT NULL, NULL, (SELECT coalesce(max(stamp), 0) FROM order_list_key_blocks WHERE owner_id = ?1), "
      "coalesce((SELECT n FROM order_list_key_resets WHERE id = 1), 0) "
      "UNION ALL SELECT * FROM (SELECT o.id, o.courier_name, 0, 0 "
      "FROM orders o INDEXED BY idx_orders_courier_code_name_date WHERE o.owner_id = ?1)";
  const Params values{Param(keys.owner)};
  auto stmt = detail::prepare_and_bind(conn, kSql, values, Caching::Cached);
  if (!stmt) return fail(std::move(stmt.error()));
  sqlite3_stmt* raw = stmt->get();
  SortKeys named = keys;
  named.named = true;
  named.names.assign(named.days.size(), 0);
  std::optional<std::string> last_name;
  std::uint32_t last_code = 0;
  for (bool head = true;; head = false) {
    auto step = stmt->step();
    if (!step) return fail(std::move(step.error()));
    if (*step == Statement::Step::Done) break;
    if (head) {
      // Another moment of the data than the keys': they are left unnamed.
      if (sqlite3_column_int64(raw, 2) != keys.stamp || sqlite3_column_int64(raw, 3) != keys.reset) return false;
      continue;
    }
    const auto place = named.at(sqlite3_column_int64(raw, 0));
    if (!place) return false;
    const auto* at = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
    const std::string_view name(at ? at : "", at ? static_cast<std::size_t>(sqlite3_column_bytes(raw, 1)) : 0);
    // The name of the order before is the same one most of the time.
    if (!last_name || name != *last_name) {
      last_name.emplace(name);
      last_code = named.name_code(name);
    }
    named.names[*place] = last_code;
  }
  keys = std::move(named);
  return true;
}

Result<std::shared_ptr<const SortKeys>> named_sort_keys(Connection& conn, ListMemory& memory, std::int64_t owner) {
  auto keys = sort_keys(conn, memory, owner);
  if (!keys || (*keys)->named) return keys;
  auto lasting = kept_across_changes<KeptSortKeys>(conn);
  if (!lasting) return fail(std::move(lasting.error()));
  // The pool's copy when another connection has named the same keys.
  if (auto shared = *lasting ? shared_kept<SortKeys>(conn) : nullptr;
      shared && shared->named && shared->owner == owner && shared->reset == (*keys)->reset &&
      shared->stamp == (*keys)->stamp) {
    if ((*lasting)->keys.get() == keys->get()) {
      (*lasting)->keys = std::const_pointer_cast<SortKeys>(shared);  // never changed: shared
      (*lasting)->shared = true;
    }
    memory.sort_keys = shared;
    return shared;
  }
  // The names join the keys the connection keeps (a copy: the keys may be
  // held elsewhere), or keys of their own when it keeps none.
  auto named = std::make_shared<SortKeys>(**keys);
  auto read = load_sort_key_names(conn, *named);
  if (!read) return fail(std::move(read.error()));
  if (!*read) return keys;
  if (*lasting && (*lasting)->keys.get() == keys->get()) {
    (*lasting)->keys = named;
    (*lasting)->shared = false;
    share_keys<KeptSortKeys, SortKeys>(conn, **lasting);
  }
  memory.sort_keys = named;
  return std::shared_ptr<const SortKeys>(std::move(named));
}

}  // namespace vestrano::db::orders

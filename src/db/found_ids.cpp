/*
 * Holds sets of row ids as bitmaps, one bit per id, and moves them between SQLite and memory. An
 * aggregate gathers a statement's ids into a blob, read_found_bits copies it out, and a table
 * function turns such a blob back into rows. A kept set is brought up to date in steps:
 * read_search_stamps tells which blocks changed, changed_ranges joins them, and patch_found_ids
 * asks again for those ranges alone. A third function tests ids against a set while a statement
 * runs. Statements naming these functions need register_found_ids_functions to have run on their
 * connection first.
 */
#include "db/found_ids.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>

#include "db/columns.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db {

namespace {

// bits_ is kept a whole number of words long by the constructor, from_bits and replace_range, so
// word_at and count_common need no case for a short tail.
constexpr std::size_t kWord = sizeof(std::uint64_t);

// Lowest bit first: id 10 is bit 2 of byte 1. The size is not checked, so the buffer must already
// reach the id.
void set_bit(std::uint8_t* bits, std::uint64_t id) { bits[id / 8] |= static_cast<std::uint8_t>(1U << (id % 8)); }

}  // namespace

// Built byte by byte, so bit n of word w is id w * 64 + n whatever the machine's byte order. Each
// byte is widened before the shift, which would overflow an int.
std::uint64_t FoundIds::word_at(std::size_t w) const {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < kWord; ++i) word |= std::uint64_t{bits_[w * kWord + i]} << (8 * i);
  return word;
}

// Sized by the highest id: 130 needs 130 / 64 + 1 = 3 words, 24 bytes. Negative ids are skipped,
// and a list without any other leaves the set empty.
FoundIds::FoundIds(const std::vector<std::int64_t>& ids) {
  std::int64_t top = -1;
  for (auto id : ids) top = std::max(top, id);
  bits_.assign(top < 0 ? 0 : (static_cast<std::size_t>(top) / 64 + 1) * kWord, 0);
  for (auto id : ids)
    if (id >= 0) set_bit(bits_.data(), static_cast<std::uint64_t>(id));
  // Counted from the bits and not from the list, so an id given twice counts once.
  for (auto byte : bits_) size_ += static_cast<std::size_t>(std::popcount(byte));
}

std::size_t FoundIds::count_common(const FoundIds& other) const {
  // Ids beyond the shorter set cannot be in both, so the longer one's rest is left out.
  const std::size_t words = std::min(bits_.size(), other.bits_.size()) / kWord;
  std::size_t count = 0;
  for (std::size_t w = 0; w < words; ++w)
    count += static_cast<std::size_t>(std::popcount(word_at(w) & other.word_at(w)));
  return count;
}

FoundIds FoundIds::from_bits(const std::uint8_t* bits, std::size_t bytes) {
  FoundIds out;
  out.bits_.assign(bits, bits + bytes / kWord * kWord);
  for (auto byte : out.bits_) out.size_ += static_cast<std::size_t>(std::popcount(byte));
  return out;
}

// Makes the ids from first to last, both included, exactly those set in `bits`, and leaves the
// others alone. `bits` is indexed by the id itself, not by its distance from first.
void FoundIds::replace_range(std::int64_t first, std::int64_t last, std::span<const std::uint8_t> bits) {
  if (last < 0 || last < first) return;
  const auto from = static_cast<std::uint64_t>(std::max<std::int64_t>(first, 0));
  const auto to = static_cast<std::uint64_t>(last);
  // The set grows to the highest id of the range that `bits` holds.
  const std::size_t given = bits.size() / kWord * kWord;
  // Grows no further than `bits` reaches: for last = 1023 the range would need 128 bytes, but 16
  // given bytes make it 16.
  const auto reach = std::min<std::uint64_t>(to / 8 + 1, given);
  if (reach > bits_.size()) bits_.resize((reach + kWord - 1) / kWord * kWord, 0);
  const auto end = std::min<std::uint64_t>(to + 1, std::uint64_t{bits_.size()} * 8);
  for (auto id = from; id < end; ++id) {
    const auto mask = static_cast<std::uint8_t>(1U << (id % 8));
    // Ids past the end of `bits` count as not found, so old bits there are cleared; a short or
    // empty buffer means nothing was found that far up.
    const bool found = id / 8 < given && (bits[id / 8] & mask) != 0;
    if (found) bits_[id / 8] |= mask;
    else bits_[id / 8] &= static_cast<std::uint8_t>(~mask);
  }
  size_ = 0;
  for (auto byte : bits_) size_ += static_cast<std::size_t>(std::popcount(byte));
}

namespace {

std::mutex functions_mutex;
// The connections that already have the functions. A closed one must leave the set, since a later
// connection may get the same address and would be taken for registered.
std::unordered_set<sqlite3*> with_functions;

// SQLite calls this when the connection closes (the data of the aggregate).
void forget_functions(void* handle) {
  std::lock_guard lock(functions_mutex);
  with_functions.erase(static_cast<sqlite3*>(handle));
}

// vestrano_found_ids(rowid): one bit per id in a buffer of SQLite's memory
// that grows to the highest id, handed over as the result blob.
struct Collected {
  std::uint8_t* bits;
  sqlite3_uint64 bytes;  // a whole number of words
};

void collect_step(sqlite3_context* context, int, sqlite3_value** argv) {
  // SQLite gives zeroed memory on the first row and the same block on later ones, so the first row
  // starts with a null buffer of 0 bytes.
  auto* c = static_cast<Collected*>(sqlite3_aggregate_context(context, sizeof(Collected)));
  if (c == nullptr) return sqlite3_result_error_nomem(context);
  const sqlite3_int64 id = sqlite3_value_int64(argv[0]);
  if (id < 0) return;  // a rowid of the search's table never is
  const auto at = static_cast<sqlite3_uint64>(id);
  if (at / 8 >= c->bytes) {
    // Double, or more for an id far beyond the end (full-text rowids come
    // in ascending order, so the buffer mostly grows by doubling).
    sqlite3_uint64 bytes = std::max<sqlite3_uint64>(c->bytes * 2, 1024);
    // From 1024 bytes, id 100000 needs (100000 / 64 + 1) * 8 = 12504, more than the doubled 2048.
    // Either way the size stays a whole number of words.
    bytes = std::max<sqlite3_uint64>(bytes, (at / 64 + 1) * kWord);
    // If this fails, the old buffer is still held by `c`, and collect_final hands it on to be
    // freed.
    void* grown = sqlite3_realloc64(c->bits, bytes);
    if (grown == nullptr) return sqlite3_result_error_nomem(context);
    c->bits = static_cast<std::uint8_t*>(grown);
    // The grown part comes uncleared, and stray bits in it would read as found ids.
    std::memset(c->bits + c->bytes, 0, bytes - c->bytes);
    c->bytes = bytes;
  }
  set_bit(c->bits, at);
}

// Called also when the statement stops early, so the buffer is always freed.
void collect_final(sqlite3_context* context) {
  // Size 0 asks for the block without making one, so a statement without rows gets null here and
  // answers with an empty blob, not NULL.
  auto* c = static_cast<Collected*>(sqlite3_aggregate_context(context, 0));
  if (c == nullptr || c->bits == nullptr) return sqlite3_result_zeroblob(context, 0);
  // The buffer now belongs to SQLite, which frees it with sqlite3_free; it must therefore come
  // from SQLite's own allocator.
  sqlite3_result_blob64(context, c->bits, c->bytes, sqlite3_free);
  c->bits = nullptr;
}

// vestrano_ids(blob): an eponymous table of the ids whose bits are set in
// the blob, in ascending order.
struct IdsCursor {
  // Must stay the first member: SQLite hands back a pointer to it, which the callbacks cast to the
  // whole cursor.
  sqlite3_vtab_cursor base;
  sqlite3_value* ids;  // a copy of the argument
  const std::uint8_t* bits;
  sqlite3_int64 bytes;
  sqlite3_int64 at;     // the current id; at / 8 >= bytes at the end
  sqlite3_int64 row;
};

// The first id from `from` on whose bit is set, or the end.
sqlite3_int64 next_set(const IdsCursor* c, sqlite3_int64 from) {
  for (sqlite3_int64 byte = from / 8; byte < c->bytes; ++byte) {
    unsigned bits = c->bits[byte];
    // Drops the ids below `from` in its own byte. With bits 2 and 4 set in byte 1 (ids 10 and 12),
    // from = 11 masks out bit 2 and gives 8 + 4 = 12.
    if (byte == from / 8) bits &= ~0U << (from % 8);
    if ((bits & 0xFFU) != 0) return byte * 8 + std::countr_zero(bits);
  }
  // This value divided by 8 equals `bytes`, which is what ids_eof tests for.
  return c->bytes * 8;
}

int ids_connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**) {
  // The hidden column takes the argument: vestrano_ids(x) reads as ids = x. The other callbacks
  // rely on the order, value as column 0 and ids as column 1.
  if (int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(value INTEGER, ids HIDDEN)"); rc != SQLITE_OK) return rc;
  auto* t = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
  if (t == nullptr) return SQLITE_NOMEM;
  *t = sqlite3_vtab{};
  *table = t;
  return SQLITE_OK;
}

int ids_disconnect(sqlite3_vtab* table) {
  sqlite3_free(table);
  return SQLITE_OK;
}

// The blob must be given (ids = ?); the ids come in ascending order.
int ids_best_index(sqlite3_vtab*, sqlite3_index_info* info) {
  int given = -1;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.iColumn != 1) continue;
    // Tells the planner that this plan cannot work, for instance a join order in which the blob is
    // not yet known, so that it tries another.
    if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) return SQLITE_CONSTRAINT;
    given = i;
  }
  if (given < 0) return SQLITE_CONSTRAINT;
  info->aConstraintUsage[given].argvIndex = 1;
  // Asks SQLite not to test ids = ? again: ids_column answers null for that column, which would
  // fail the test.
  info->aConstraintUsage[given].omit = 1;
  info->estimatedCost = 10;
  info->estimatedRows = 1000;
  info->idxNum = 1;
  // Only ascending order by value is promised, as next_set yields it; for other orders SQLite
  // sorts the rows itself.
  if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == 0 && !info->aOrderBy[0].desc) info->orderByConsumed = 1;
  return SQLITE_OK;
}

int ids_open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
  auto* c = static_cast<IdsCursor*>(sqlite3_malloc(sizeof(IdsCursor)));
  if (c == nullptr) return SQLITE_NOMEM;
  *c = IdsCursor{};
  *cursor = &c->base;
  return SQLITE_OK;
}

int ids_close(sqlite3_vtab_cursor* cursor) {
  auto* c = reinterpret_cast<IdsCursor*>(cursor);
  sqlite3_value_free(c->ids);
  sqlite3_free(c);
  return SQLITE_OK;
}

int ids_filter(sqlite3_vtab_cursor* cursor, int, const char*, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<IdsCursor*>(cursor);
  // A cursor may be filtered again, as in the inner loop of a join, so the previous copy is freed
  // and the position starts over.
  sqlite3_value_free(c->ids);
  c->ids = nullptr;
  c->bits = nullptr;
  c->bytes = 0;
  c->at = 0;
  c->row = 0;
  // NULL or another non-blob argument gives no rows: with 0 bytes the cursor is already at its
  // end.
  if (argc != 1 || sqlite3_value_type(argv[0]) != SQLITE_BLOB) return SQLITE_OK;
  // The argument lasts only for this call, while `bits` is read until the scan ends, so it must
  // point into a copy.
  c->ids = sqlite3_value_dup(argv[0]);
  if (c->ids == nullptr) return SQLITE_NOMEM;
  c->bytes = sqlite3_value_bytes(c->ids);
  c->bits = static_cast<const std::uint8_t*>(sqlite3_value_blob(c->ids));
  c->at = next_set(c, 0);
  return SQLITE_OK;
}

int ids_next(sqlite3_vtab_cursor* cursor) {
  auto* c = reinterpret_cast<IdsCursor*>(cursor);
  c->at = next_set(c, c->at + 1);
  ++c->row;
  return SQLITE_OK;
}

int ids_eof(sqlite3_vtab_cursor* cursor) {
  const auto* c = reinterpret_cast<IdsCursor*>(cursor);
  return c->at / 8 >= c->bytes ? 1 : 0;
}

int ids_column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column) {
  const auto* c = reinterpret_cast<IdsCursor*>(cursor);
  if (column == 0) sqlite3_result_int64(context, c->at);
  else sqlite3_result_null(context);
  return SQLITE_OK;
}

int ids_rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
  *rowid = reinterpret_cast<IdsCursor*>(cursor)->row + 1;
  return SQLITE_OK;
}

const sqlite3_module kIdsModule = [] {
  // xCreate stays null, which makes the table eponymous only: it is used by its name, without
  // CREATE VIRTUAL TABLE.
  sqlite3_module m{};
  m.xConnect = ids_connect;
  m.xBestIndex = ids_best_index;
  m.xDisconnect = ids_disconnect;
  m.xOpen = ids_open;
  m.xClose = ids_close;
  m.xFilter = ids_filter;
  m.xNext = ids_next;
  m.xEof = ids_eof;
  m.xColumn = ids_column;
  m.xRowid = ids_rowid;
  return m;
}();

// Binding and reading must use the same type name; otherwise, as for an ordinary SQL value,
// sqlite3_value_pointer gives null.
constexpr const char* kFoundWalkType = "vestrano_found_walk";

void found_walk(sqlite3_context* context, int, sqlite3_value** argv) {
  auto* walk = static_cast<FoundWalk*>(sqlite3_value_pointer(argv[0], kFoundWalkType));
  if (walk == nullptr) return sqlite3_result_error(context, "vestrano_found_walk: brak przejścia", -1);
  // Once the budget is spent, every id passes untested: with a budget of 3, the fourth call
  // returns 1 whatever the set holds. Afterwards walked > budget tells the caller that the ids
  // read may include some outside the set.
  if (++walk->walked > walk->budget) return sqlite3_result_int(context, 1);
  sqlite3_result_int(context, walk->found != nullptr && walk->found->contains(sqlite3_value_int64(argv[1])) ? 1 : 0);
}

}  // namespace

// No destructor is given, so the walk stays the caller's and must outlive the stepping of the
// statement.
Status bind_found_walk(sqlite3_stmt* stmt, int index, FoundWalk& walk) {
  if (int rc = sqlite3_bind_pointer(stmt, index, &walk, kFoundWalkType, nullptr); rc != SQLITE_OK)
    return fail(sqlite_failure(sqlite3_db_handle(stmt), rc));
  return {};
}

Result<std::vector<std::int64_t>> read_walked_ids(Connection& conn, std::string_view sql, std::span<const Param> values,
                                                  int walk_index, FoundWalk& walk) {
  auto stmt = detail::prepare_and_bind(conn, sql, values, Caching::Cached);
  if (!stmt) return fail(std::move(stmt.error()));
  // The walk has its own parameter number besides `values`. Its count is not reset here, so a walk
  // used twice goes on from where it stood.
  if (auto bound = bind_found_walk(stmt->get(), walk_index, walk); !bound) return fail(std::move(bound.error()));
  std::vector<std::int64_t> ids;
  for (;;) {
    auto step = stmt->step();
    if (!step) return fail(std::move(step.error()));
    if (*step == Statement::Step::Done) return ids;
    auto id = stmt->row().column_i64(0);
    if (!id) return fail(std::move(id.error()));
    ids.push_back(*id);
  }
}

Status register_found_ids_functions(Connection& conn) {
  sqlite3* handle = conn.handle();
  std::lock_guard lock(functions_mutex);
  if (with_functions.contains(handle)) return {};
  if (int rc = sqlite3_create_module_v2(handle, "vestrano_ids", &kIdsModule, nullptr, nullptr); rc != SQLITE_OK)
    return fail(sqlite_failure(handle, rc));
  if (int rc = sqlite3_create_function_v2(handle, "vestrano_found_ids", 1, SQLITE_UTF8, handle, nullptr, collect_step,
                                          collect_final, forget_functions);
      rc != SQLITE_OK)
    return fail(sqlite_failure(handle, rc));
  // SQLITE_DIRECTONLY keeps the function out of triggers and views; it works only in statements
  // run directly.
  if (int rc = sqlite3_create_function_v2(handle, "vestrano_found_walk", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                          found_walk, nullptr, nullptr, nullptr);
      rc != SQLITE_OK)
    return fail(sqlite_failure(handle, rc));
  // Reached only after all three registrations succeeded, so a handle found in the set has every
  // function.
  with_functions.insert(handle);
  return {};
}

// The bits of the ids one statement of vestrano_found_ids() gives.
Result<std::vector<std::uint8_t>> read_found_bits(Connection& conn, std::string_view sql, std::span<const Param> params) {
  auto stmt = detail::prepare_and_bind(conn, sql, params, Caching::Cached);
  if (!stmt) return fail(std::move(stmt.error()));
  auto step = stmt->step();
  if (!step) return fail(std::move(step.error()));
  std::vector<std::uint8_t> bits;
  if (*step == Statement::Step::Row) {
    sqlite3_stmt* raw = stmt->get();
    if (sqlite3_column_type(raw, 0) == SQLITE_BLOB) {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(raw, 0));
      // Copied before the reset below, which ends the life of the column's memory.
      bits.assign(data, data + sqlite3_column_bytes(raw, 0));
    }
  }
  // The cached statement was stopped on its row; without the reset it would stay open and hold its
  // read.
  stmt->reset();
  return bits;
}

// Both parts come from one statement, so `now` and the blocks belong to the same state. `table`
// becomes part of the SQL text, as a name cannot be bound. A list of `most` blocks may have been
// cut short by the limit.
Result<SearchStamps> read_search_stamps(Connection& conn, std::string_view table, std::int64_t since,
                                        std::size_t most) {
  struct StampRow {
    std::optional<std::int64_t> block;
    std::int64_t stamp = 0;
  };
  // The highest stamp now (the first row, without a block), then the blocks.
  auto rows = query_row_list(
      conn,
      fmt::format("SELECT NULL, coalesce((SELECT max(stamp) FROM {0}), 0) "
                  "UNION ALL SELECT * FROM (SELECT block, stamp FROM {0} WHERE stamp > ?1 LIMIT ?2)",
                  table),
      {since, static_cast<std::int64_t>(most)},
      [](const Row& row) -> Result<StampRow> {
        StampRow out;
        if (auto ok = read_columns(row, out.block, out.stamp); !ok) return fail(std::move(ok.error()));
        return out;
      },
      Caching::Cached);
  if (!rows) return fail(std::move(rows.error()));
  SearchStamps out;
  for (const auto& row : *rows) {
    if (row.block) out.blocks.push_back(*row.block);
    else out.now = row.stamp;
  }
  // The query sets no order, and changed_ranges needs the blocks ascending.
  std::sort(out.blocks.begin(), out.blocks.end());
  return out;
}

std::vector<std::pair<std::int64_t, std::int64_t>> changed_ranges(const std::vector<std::int64_t>& blocks, bool runs,
                                                                  std::size_t most_runs) {
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  if (blocks.empty()) return ranges;
  // One range over everything, unchanged blocks between included: 3, 4, 9 gives 3 to 9, where runs
  // give 3 to 4 and 9 to 9.
  if (!runs) return {{blocks.front(), blocks.back()}};
  for (auto block : blocks) {
    if (!ranges.empty() && block <= ranges.back().second + 1) ranges.back().second = block;
    else ranges.emplace_back(block, block);
  }
  // Empty stands both for no change and for too many runs, so the caller must look at `blocks` to
  // tell them apart; patch_found_ids would accept it, change nothing and succeed.
  if (ranges.size() > most_runs) ranges.clear();
  return ranges;
}

// `part_sql` takes the phrase, the first id and the last id, in that order. If a later range
// fails, the earlier ones are already replaced, so `found` then matches neither the old state nor
// the new.
Status patch_found_ids(Connection& conn, FoundIds& found, std::string_view part_sql, const std::string& phrase,
                       const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) {
  for (const auto& [first_block, last_block] : ranges) {
    // Both ends are included: blocks 3 to 4 cover the ids from 3 * kSearchBlock to 5 *
    // kSearchBlock - 1.
    const std::int64_t first = first_block * kSearchBlock, last = last_block * kSearchBlock + kSearchBlock - 1;
    const Param params[] = {Param(phrase), Param(first), Param(last)};
    auto bits = read_found_bits(conn, part_sql, params);
    if (!bits) return fail(std::move(bits.error()));
    found.replace_range(first, last, *bits);
  }
  return {};
}

}  // namespace vestrano::db

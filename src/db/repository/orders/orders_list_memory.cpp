#include "db/repository/orders/orders_list_memory.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <sqlite3.h>

#include "db/columns.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::orders {

namespace {

constexpr std::size_t kWord = sizeof(std::uint64_t);

void set_bit(std::uint8_t* bits, std::uint64_t id) { bits[id / 8] |= static_cast<std::uint8_t>(1U << (id % 8)); }

}  // namespace

std::uint64_t FoundIds::word_at(std::size_t w) const {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < kWord; ++i) word |= std::uint64_t{bits_[w * kWord + i]} << (8 * i);
  return word;
}

FoundIds::FoundIds(const std::vector<std::int64_t>& ids) {
  std::int64_t top = -1;
  for (auto id : ids) top = std::max(top, id);
  bits_.assign(top < 0 ? 0 : (static_cast<std::size_t>(top) / 64 + 1) * kWord, 0);
  for (auto id : ids)
    if (id >= 0) set_bit(bits_.data(), static_cast<std::uint64_t>(id));
  for (auto byte : bits_) size_ += static_cast<std::size_t>(std::popcount(byte));
}

FoundIds FoundIds::from_bits(const std::uint8_t* bits, std::size_t bytes) {
  FoundIds out;
  out.bits_.assign(bits, bits + bytes / kWord * kWord);
  for (auto byte : out.bits_) out.size_ += static_cast<std::size_t>(std::popcount(byte));
  return out;
}

namespace {

std::mutex functions_mutex;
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
  auto* c = static_cast<Collected*>(sqlite3_aggregate_context(context, sizeof(Collected)));
  if (c == nullptr) return sqlite3_result_error_nomem(context);
  const sqlite3_int64 id = sqlite3_value_int64(argv[0]);
  if (id < 0) return;  // a rowid of the search's table never is
  const auto at = static_cast<sqlite3_uint64>(id);
  if (at / 8 >= c->bytes) {
    // Double, or more for an id far beyond the end (full-text rowids come
    // in ascending order, so the buffer mostly grows by doubling).
    sqlite3_uint64 bytes = std::max<sqlite3_uint64>(c->bytes * 2, 1024);
    bytes = std::max<sqlite3_uint64>(bytes, (at / 64 + 1) * kWord);
    void* grown = sqlite3_realloc64(c->bits, bytes);
    if (grown == nullptr) return sqlite3_result_error_nomem(context);
    c->bits = static_cast<std::uint8_t*>(grown);
    std::memset(c->bits + c->bytes, 0, bytes - c->bytes);
    c->bytes = bytes;
  }
  set_bit(c->bits, at);
}

// Called also when the statement stops early, so the buffer is always freed.
void collect_final(sqlite3_context* context) {
  auto* c = static_cast<Collected*>(sqlite3_aggregate_context(context, 0));
  if (c == nullptr || c->bits == nullptr) return sqlite3_result_zeroblob(context, 0);
  sqlite3_result_blob64(context, c->bits, c->bytes, sqlite3_free);
  c->bits = nullptr;
}

// vestrano_ids(blob): an eponymous table of the ids whose bits are set in
// the blob, in ascending order.
struct IdsCursor {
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
    if (byte == from / 8) bits &= ~0U << (from % 8);
    if ((bits & 0xFFU) != 0) return byte * 8 + std::countr_zero(bits);
  }
  return c->bytes * 8;
}

int ids_connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**) {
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
    if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) return SQLITE_CONSTRAINT;
    given = i;
  }
  if (given < 0) return SQLITE_CONSTRAINT;
  info->aConstraintUsage[given].argvIndex = 1;
  info->aConstraintUsage[given].omit = 1;
  info->estimatedCost = 10;
  info->estimatedRows = 1000;
  info->idxNum = 1;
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
  sqlite3_value_free(c->ids);
  c->ids = nullptr;
  c->bits = nullptr;
  c->bytes = 0;
  c->at = 0;
  c->row = 0;
  if (argc != 1 || sqlite3_value_type(argv[0]) != SQLITE_BLOB) return SQLITE_OK;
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

}  // namespace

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
  with_functions.insert(handle);
  return {};
}

Result<FoundIds> read_found_ids(Connection& conn, const std::string& phrase) {
  auto stmt = detail::prepare_and_bind(conn, kFoundIdsSql, std::array<Param, 1>{Param(phrase)}, Caching::Cached);
  if (!stmt) return fail(std::move(stmt.error()));
  auto step = stmt->step();
  if (!step) return fail(std::move(step.error()));
  std::optional<FoundIds> found;
  if (*step == Statement::Step::Row) {
    sqlite3_stmt* raw = stmt->get();
    if (sqlite3_column_type(raw, 0) == SQLITE_BLOB)
      found = FoundIds::from_bits(static_cast<const std::uint8_t*>(sqlite3_column_blob(raw, 0)),
                                  static_cast<std::size_t>(sqlite3_column_bytes(raw, 0)));
  }
  stmt->reset();
  if (!found) return FoundIds(std::vector<std::int64_t>{});
  return std::move(*found);
}

namespace {

struct DataStamp {
  std::int64_t version = -1;
  std::int64_t changes = -1;
  bool operator==(const DataStamp&) const = default;
};

// Few searches are paged at once; a found set of the broadest search is a
// few dozen kilobytes.
constexpr std::size_t kFoundKept = 4;
constexpr std::size_t kCountersKept = 16;
constexpr std::size_t kSortedKept = 16;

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

class ListMemory {
 public:
  DataStamp stamp;
  Recent<std::shared_ptr<const FoundIds>> found;
  Recent<std::vector<CounterRow>> counters;
  Recent<std::shared_ptr<const std::vector<std::int64_t>>> sorted;
  std::shared_ptr<const CounterKeys> keys;
};

namespace {

std::mutex memories_mutex;
std::unordered_map<sqlite3*, std::shared_ptr<ListMemory>> memories;

// SQLite calls this when the connection closes (the data of the function
// registered below), so that a later connection at the same address starts
// with nothing.
void forget_memory(void* handle) {
  std::lock_guard lock(memories_mutex);
  memories.erase(static_cast<sqlite3*>(handle));
}

void memory_marker(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_null(context); }

}  // namespace

Result<std::shared_ptr<ListMemory>> list_memory(Connection& conn) {
  if (conn.in_transaction()) return std::shared_ptr<ListMemory>();
  auto version = query_one_row(conn, "PRAGMA data_version", {}, [](const Row& row) { return row.column_i64(0); },
                               Caching::Cached);
  if (!version) return fail(std::move(version.error()));
  sqlite3* handle = conn.handle();
  const DataStamp now{*version, sqlite3_total_changes64(handle)};

  std::shared_ptr<ListMemory> memory;
  {
    std::lock_guard lock(memories_mutex);
    if (auto it = memories.find(handle); it != memories.end()) memory = it->second;
  }
  if (!memory) {
    const int rc = sqlite3_create_function_v2(handle, "vestrano_orders_list_memory", 0, SQLITE_UTF8, handle,
                                              memory_marker, nullptr, nullptr, forget_memory);
    // Without the marker nothing is kept: the list only gets slower.
    if (rc != SQLITE_OK) return std::shared_ptr<ListMemory>();
    memory = std::make_shared<ListMemory>();
    std::lock_guard lock(memories_mutex);
    memories[handle] = memory;
  }
  if (memory->stamp != now) {
    memory->found.clear();
    memory->counters.clear();
    memory->sorted.clear();
    memory->keys.reset();
    memory->stamp = now;
  }
  return memory;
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

Result<CounterKeys> load_counter_keys(Connection& conn, std::int64_t owner) {
  CounterKeys keys;
  keys.owner = owner;
  // The blocks first: a code met in them is in the codes read after them
  // (codes are only ever added).
  struct Block {
    std::int64_t block = 0;
    std::string keys;
  };
  auto blocks = query_row_list(
      conn, "SELECT block, keys FROM order_list_key_blocks WHERE owner_id = ?1 ORDER BY block", {owner},
      [](const Row& row) -> Result<Block> {
        Block out;
        if (auto ok = read_columns(row, out.block, out.keys); !ok) return fail(std::move(ok.error()));
        return out;
      },
      Caching::Cached);
  if (!blocks) return fail(std::move(blocks.error()));
  if (blocks->empty()) return keys;

  // Each code's entry, by code; a status and a courier together are one
  // place in `pairs`, an account one place in `accounts`.
  auto codes = query_row_list(
      conn,
      "SELECT code, status, courier_code, account_id, has_invoice FROM order_list_key_codes WHERE owner_id = ?1 "
      "ORDER BY code",
      {owner},
      [&](const Row& row) -> Result<int> {
        std::int64_t code = 0, account = 0, invoice = 0;
        std::string status, courier;
        if (auto ok = read_columns(row, code, status, courier, account, invoice); !ok) return fail(std::move(ok.error()));
        if (code < 1 || code > kMaxKeyCode) return fail_message("Nieprawidłowy kod klucza licznika zamówień");
        CounterKeys::Entry entry;
        auto pair = std::find(keys.pairs.begin(), keys.pairs.end(), std::pair{status, courier});
        if (pair == keys.pairs.end()) {
          if (keys.pairs.size() + 1 >= UINT16_MAX) return fail_message("Zbyt wiele par statusu i kuriera");
          pair = keys.pairs.emplace(keys.pairs.end(), std::move(status), std::move(courier));
        }
        entry.pair = static_cast<std::uint16_t>(pair - keys.pairs.begin() + 1);
        auto slot = std::find(keys.accounts.begin(), keys.accounts.end(), account);
        if (slot == keys.accounts.end()) slot = keys.accounts.insert(keys.accounts.end(), account);
        entry.account = static_cast<std::uint32_t>(slot - keys.accounts.begin());
        entry.invoice = invoice != 0 ? 1 : 0;
        if (keys.by_code.size() <= static_cast<std::size_t>(code)) keys.by_code.resize(static_cast<std::size_t>(code) + 1);
        keys.by_code[static_cast<std::size_t>(code)] = entry;
        return 0;
      },
      Caching::Cached);
  if (!codes) return fail(std::move(codes.error()));

  keys.first_id = blocks->front().block * kKeyBlock;
  const auto span = blocks->back().block - blocks->front().block + 1;
  if (span <= 0 || span > INT32_MAX / kKeyBlock) return fail_message("Nieprawidłowy blok kluczy liczników zamówień");
  keys.codes.resize(static_cast<std::size_t>(span * kKeyBlock));
  for (const auto& block : *blocks) {
    const std::string_view text = block.keys;
    std::size_t at = 0;
    auto place = static_cast<std::size_t>((block.block - blocks->front().block) * kKeyBlock);
    for (std::int64_t i = 0; at < text.size(); ++i, ++place) {
      if (i >= kKeyBlock) return fail_message("Nieprawidłowy blok kluczy liczników zamówień");
      std::uint32_t cp = static_cast<unsigned char>(text[at]);
      if (cp < 0x80) {
        ++at;  // the usual case: fewer than 96 codes
      } else {
        const auto decoded = next_code_point(text, at);
        if (!decoded) return fail_message("Nieprawidłowy blok kluczy liczników zamówień");
        cp = *decoded;
      }
      if (cp == ' ') continue;
      const std::size_t code = cp - ' ';
      if (cp < ' ' || code >= keys.by_code.size() || keys.by_code[code].pair == 0)
        return fail_message("Nieprawidłowy kod klucza licznika zamówień");
      keys.codes[place] = static_cast<std::uint16_t>(code);
    }
  }
  return keys;
}

Result<std::shared_ptr<const CounterKeys>> counter_keys(Connection& conn, ListMemory& memory, std::int64_t owner) {
  if (memory.keys && memory.keys->owner == owner) return memory.keys;
  auto keys = load_counter_keys(conn, owner);
  if (!keys) return fail(std::move(keys.error()));
  memory.keys = std::make_shared<const CounterKeys>(std::move(*keys));
  return memory.keys;
}

}  // namespace vestrano::db::orders

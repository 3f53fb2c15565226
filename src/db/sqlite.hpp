#pragma once
// A thin RAII layer over SQLite's C API: connections, prepared statements,
// typed parameters, typed column reads with the program's exact failure texts,
// a per-connection statement cache, and transaction helpers.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/app_error.hpp"
#include "core/job_deadline.hpp"
#include "db/list_tunings.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace vestrano::db {

using Bytes = std::vector<std::uint8_t>;

// The codes of the row-reading failures (carried in ErrorLayer::code of an
// ErrorKind::Other layer), so callers can tell them apart.
enum class RowFailure : int {
  NoRow = 1001,
  ParameterCount,
  ColumnIndex,
  WrongType,
  OutOfRange,
  Conversion,
};

AppError row_failure(RowFailure kind, std::string text);
bool is_no_row(const AppError& error);

// An SQLite failure for a result code, with the connection's message when it
// has one.
AppError sqlite_failure(sqlite3* handle, int code);

// One bound parameter. Text and blobs are views: the caller keeps them alive
// for the duration of the call that binds them.
class Param {
 public:
  Param() : value_(std::monostate{}) {}
  Param(std::nullptr_t) : value_(std::monostate{}) {}
  Param(std::nullopt_t) : value_(std::monostate{}) {}
  Param(bool v) : value_(static_cast<std::int64_t>(v ? 1 : 0)) {}
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
  Param(I v) : value_(static_cast<std::int64_t>(v)) {}
  Param(double v) : value_(v) {}
  Param(std::string_view v) : value_(v) {}
  Param(const char* v) : value_(std::string_view(v)) {}
  Param(const std::string& v) : value_(std::string_view(v)) {}
  Param(const Bytes& v) : value_(std::span<const std::uint8_t>(v)) {}
  template <class T>
  Param(const std::optional<T>& v) : Param() {
    if (v) *this = Param(*v);
  }

  using Value = std::variant<std::monostate, std::int64_t, double, std::string_view,
                             std::span<const std::uint8_t>>;
  const Value& value() const { return value_; }

 private:
  Value value_;
};

using Params = std::vector<Param>;

class Connection;

// The current row of a stepped statement; column getters read by position.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  Result<std::int64_t> column_i64(int index) const;
  Result<std::uint64_t> column_u64(int index) const;
  Result<std::uint32_t> column_u32(int index) const;
  Result<bool> column_bool(int index) const;
  Result<double> column_f64(int index) const;
  Result<std::string> column_text(int index) const;
  Result<std::optional<std::string>> column_optional_text(int index) const;
  Result<std::optional<std::int64_t>> column_optional_i64(int index) const;
  Result<std::optional<Bytes>> column_optional_bytes(int index) const;

  // The storage class name of a column ("Null", "Integer", "Real", "Text",
  // "Blob"), for callers that convert columns themselves.
  std::string_view storage_class(int index) const;
  AppError wrong_type(int index) const;

 private:
  Status check_index(int index) const;
  sqlite3_stmt* stmt_;
};

// A compiled statement, finalised when it ends (or given back to its
// connection's cache when it came from there).
class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  sqlite3_stmt* get() const { return stmt_; }

  // Binds the values to positions 1, 2, ... and checks the count.
  Status bind(std::span<const Param> params);

  enum class Step { Row, Done };
  Result<Step> step();
  void reset();
  Row row() const { return Row(stmt_); }

 private:
  friend class Connection;
  Statement(Connection* owner, sqlite3_stmt* stmt, std::string cache_key)
      : owner_(owner), stmt_(stmt), cache_key_(std::move(cache_key)) {}
  void release();

  Connection* owner_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::string cache_key_;  // non-empty: goes back to the cache
};

enum class Caching { Fresh, Cached };

// One open SQLite connection. Not thread-safe: one user at a time.
class Connection {
 public:
  // Opens (or creates) the file with the given flags. Every connection has
  // the SQL function vestrano_holds(text, part): 1 when the text holds the
  // part, as instr(text, part) > 0, with a faster byte search; and
  // vestrano_fold(text), the one fold of every search (fold_search,
  // core/search_text.hpp: case and diacritics), which kept folded text is
  // written by;
  // and vestrano_like(pattern, text), LIKE over the folded text.
  static Result<std::unique_ptr<Connection>> open(const std::string& path, int flags);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return db_; }

  // Compiles a statement, fresh or from the cache (keyed by the trimmed text).
  Result<Statement> prepare(std::string_view sql, Caching caching = Caching::Fresh);

  // Runs one statement to completion; returns the number of changed rows.
  // Statements run in loops or on every job pass Caching::Cached.
  Result<std::int64_t> execute(std::string_view sql, std::span<const Param> params = {},
                               Caching caching = Caching::Fresh);
  Result<std::int64_t> execute(std::string_view sql, std::initializer_list<Param> params,
                               Caching caching = Caching::Fresh) {
    return execute(sql, std::span<const Param>(params.begin(), params.size()), caching);
  }
  // Runs every statement of a script, one after the other.
  Status execute_batch(std::string_view script);

  bool in_transaction() const;  // not in autocommit mode
  std::int64_t last_insert_rowid() const;
  // Rows the last INSERT, UPDATE or DELETE changed.
  std::int64_t changes() const;

  // The sizes the lists read on this connection switch on (db/list_tunings.hpp).
  const ListTunings& list_tunings() const { return tunings_; }
  void set_list_tunings(const ListTunings& tunings) { tunings_ = tunings; }

 private:
  friend class Statement;
  explicit Connection(sqlite3* db) : db_(db) {}
  void give_back(std::string key, sqlite3_stmt* stmt);

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  ListTunings tunings_;
};

// Reads ------------------------------------------------------------------

namespace detail {
template <class F>
using MapperValue = typename std::invoke_result_t<F&, const Row&>::value_type;

Result<Statement> prepare_and_bind(Connection& conn, std::string_view sql,
                                   std::span<const Param> params, Caching caching);
}  // namespace detail

// Steps once and maps the first row; no row is the "Query returned no rows"
// failure.
template <class F>
Result<detail::MapperValue<F>> query_one_row(Connection& conn, std::string_view sql,
                                             std::span<const Param> params, F&& mapper,
                                             Caching caching = Caching::Fresh) {
  auto stmt = detail::prepare_and_bind(conn, sql, params, caching);
  if (!stmt) return fail(std::move(stmt.error()));
  auto step = stmt->step();
  if (!step) return fail(std::move(step.error()));
  if (*step == Statement::Step::Done)
    return fail(row_failure(RowFailure::NoRow, "Query returned no rows"));
  auto value = mapper(stmt->row());
  stmt->reset();
  return value;
}
template <class F>
auto query_one_row(Connection& conn, std::string_view sql, std::initializer_list<Param> params,
                   F&& mapper, Caching caching = Caching::Fresh) {
  return query_one_row(conn, sql, std::span<const Param>(params.begin(), params.size()),
                       std::forward<F>(mapper), caching);
}

// As query_one_row, with no row giving none.
template <class F>
Result<std::optional<detail::MapperValue<F>>> query_optional_row(
    Connection& conn, std::string_view sql, std::span<const Param> params, F&& mapper,
    Caching caching = Caching::Fresh) {
  auto value = query_one_row(conn, sql, params, std::forward<F>(mapper), caching);
  if (value) return std::optional<detail::MapperValue<F>>(std::move(*value));
  if (is_no_row(value.error())) return std::optional<detail::MapperValue<F>>();
  return fail(std::move(value.error()));
}
template <class F>
auto query_optional_row(Connection& conn, std::string_view sql,
                        std::initializer_list<Param> params, F&& mapper,
                        Caching caching = Caching::Fresh) {
  return query_optional_row(conn, sql, std::span<const Param>(params.begin(), params.size()),
                            std::forward<F>(mapper), caching);
}

// A reading of many rows stops, between rows, once its job was given up (its
// command answered "err_local_timeout", core/job_deadline.hpp): no one reads
// the rows any more, and nothing the job would commit with them holds. The
// check is made once every this many rows, so that it costs nothing.
inline constexpr std::size_t kRowsBetweenGivenUpChecks = 256;
// How many times longer, in bytes, a text can grow by the searches' fold
// (fold_search): a code point folds to at most three of no more bytes each,
// the musical note U+1D160 (4 bytes) to the three it is made of, which
// composition leaves apart. vestrano_like does not fold a text shorter than
// its term by more than this: it cannot hold it.
inline constexpr std::size_t kMostFoldGrowth = 3;
// A statement of such a job stops too, between steps of its program: the
// connection's progress handler asks once every this many steps.
inline constexpr int kStepsBetweenGivenUpChecks = 1000;
// The failure of a reading stopped that way.
AppError rows_given_up();
// Whether a reading that has read `rows` rows stops here.
inline bool rows_reading_given_up(std::size_t rows) {
  return rows % kRowsBetweenGivenUpChecks == 0 && rows != 0 && current_job_expired();
}

// Maps every row in the order SQLite yields them; the first failure ends it,
// and so does the job's being given up (rows_reading_given_up).
template <class F>
Result<std::vector<detail::MapperValue<F>>> query_row_list(Connection& conn,
                                                           std::string_view sql,
                                                           std::span<const Param> params,
                                                           F&& mapper,
                                                           Caching caching = Caching::Fresh) {
  auto stmt = detail::prepare_and_bind(conn, sql, params, caching);
  if (!stmt) return fail(std::move(stmt.error()));
  std::vector<detail::MapperValue<F>> rows;
  for (;;) {
    auto step = stmt->step();
    if (!step) return fail(std::move(step.error()));
    if (*step == Statement::Step::Done) break;
    auto value = mapper(stmt->row());
    if (!value) {
      stmt->reset();
      return fail(std::move(value.error()));
    }
    rows.push_back(std::move(*value));
    if (rows_reading_given_up(rows.size())) {
      stmt->reset();
      return fail(rows_given_up());
    }
  }
  stmt->reset();
  return rows;
}
template <class F>
auto query_row_list(Connection& conn, std::string_view sql, std::initializer_list<Param> params,
                    F&& mapper, Caching caching = Caching::Fresh) {
  return query_row_list(conn, sql, std::span<const Param>(params.begin(), params.size()),
                        std::forward<F>(mapper), caching);
}

// Transactions -----------------------------------------------------------

Status begin_immediate(Connection& conn);
Status commit(Connection& conn);
// Rolls back when a transaction is open; reports the rollback's own failure.
Status rollback(Connection& conn);

// An immediate transaction that rolls back when it ends uncommitted.
class ImmediateTransaction {
 public:
  static Result<ImmediateTransaction> begin(Connection& conn);
  ImmediateTransaction(ImmediateTransaction&& other) noexcept
      : conn_(std::exchange(other.conn_, nullptr)) {}
  ImmediateTransaction& operator=(ImmediateTransaction&&) = delete;
  ~ImmediateTransaction();
  // Commits; when the commit fails the transaction is rolled back.
  Status commit();

 private:
  explicit ImmediateTransaction(Connection* conn) : conn_(conn) {}
  Connection* conn_;
};

// A named savepoint inside a transaction, rolled back to (and released) when
// it ends without release(). The name is a constant of the program.
class Savepoint {
 public:
  static Result<Savepoint> open(Connection& conn, std::string_view name);
  Savepoint(Savepoint&& other) noexcept
      : conn_(std::exchange(other.conn_, nullptr)), name_(other.name_) {}
  Savepoint& operator=(Savepoint&&) = delete;
  ~Savepoint();
  Status release();

 private:
  Savepoint(Connection* conn, std::string_view name) : conn_(conn), name_(name) {}
  Connection* conn_;
  std::string_view name_;
};

// Helpers ----------------------------------------------------------------

// Whether the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view text);

// Full-text queries. Every search text reaches an FTS5 MATCH through these,
// always as a bound parameter, never as part of the statement text.
// Splits at Unicode white space (the White_Space property), dropping empty
// pieces.
std::vector<std::string> split_unicode_whitespace(std::string_view text);
// One FTS5 prefix term: the token in double quotes, inner quotes doubled,
// a NUL made a space, followed by "*".
std::string fts_prefix_term(std::string_view token);
// The whole phrase: folded, split, each piece a prefix term, joined with
// " AND "; none when no piece is left (no search).
std::optional<std::string> build_fts_phrase(std::string_view text);

// A trigram index's query of a (folded) search term of three characters or
// more: distinct three-character pieces of it, quoted, joined with AND (a
// text holding the term holds every piece), in the order they first appear;
// none for a shorter term. The rows it names are checked against the whole
// term afterwards, so it only narrows: pieces of one character thrice (the
// zeros of parcel numbers) are left out while others remain, as they are in
// nearly every row and only slow the index down, and a term with more than
// kMostTrigramPieces pieces gives that many, spread evenly over it from its
// first piece to its last. Each piece costs the index a reading of every row
// that holds it, whatever the term's length: the bound keeps a long search's
// look-up as cheap as a short one's. The pieces seen are kept in a set, so
// that the work grows with the term's length, not with its square.
inline constexpr std::size_t kMostTrigramPieces = 8;
std::optional<std::string> trigram_query(std::string_view term);

}  // namespace vestrano::db

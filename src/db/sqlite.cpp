#include "db/sqlite.hpp"

#include <sqlite3.h>

#include <climits>
#include <cstring>
#include <cstdio>
#include <unordered_set>

#include <fmt/format.h>

#include "core/job_deadline.hpp"
#include "core/search_text.hpp"
#include "core/utf8_check.hpp"
#include "db/fold_tokenizer.hpp"
#include "db/page_memory.hpp"

namespace vestrano::db {

AppError row_failure(RowFailure kind, std::string text) {
  return AppError::failure(ErrorKind::Other, std::move(text), static_cast<int>(kind));
}

bool is_no_row(const AppError& error) {
  for (const auto& layer : error.layers())
    if (layer.kind == ErrorKind::Other && layer.code == static_cast<int>(RowFailure::NoRow))
      return true;
  return false;
}

AppError sqlite_failure(sqlite3* handle, int code) {
  std::string text;
  if (handle != nullptr && sqlite3_errcode(handle) == code) {
    text = sqlite3_errmsg(handle);
  } else {
    text = fmt::format("Error code {}: {}", code, sqlite3_errstr(code));
  }
  return AppError::sqlite(code, std::move(text));
}

// UTF-8 ------------------------------------------------------------------

namespace {

// The first invalid sequence: its index and length (0: incomplete at the end).
struct Utf8Problem {
  std::size_t index;
  std::size_t length;
};

std::optional<Utf8Problem> find_utf8_problem(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size(), i = 0;
  while (i < n) {
    i = ascii_run_end(s, i);
    if (i == n) break;
    unsigned char c = p[i];
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return Utf8Problem{i, 1};
    }
    for (std::size_t k = 1; k <= need; ++k) {
      if (i + k >= n) return Utf8Problem{i, 0};
      unsigned char b = p[i + k];
      unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      if (b < l || b > h) return Utf8Problem{i, k};
    }
    i += need + 1;
  }
  return std::nullopt;
}

}  // namespace

bool is_valid_utf8(std::string_view text) { return !find_utf8_problem(text).has_value(); }

// Row --------------------------------------------------------------------

namespace {
std::string_view class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}
}  // namespace

std::string_view Row::storage_class(int index) const {
  return class_name(sqlite3_column_type(stmt_, index));
}

AppError Row::wrong_type(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return row_failure(RowFailure::WrongType,
                     fmt::format("Invalid column type {} at index: {}, name: {}",
                                 storage_class(index), index, name ? name : ""));
}

Status Row::check_index(int index) const {
  if (index < 0 || index >= sqlite3_column_count(stmt_))
    return fail(row_failure(RowFailure::ColumnIndex, fmt::format("Invalid column index: {}", index)));
  return {};
}

Result<std::int64_t> Row::column_i64(int index) const {
  if (auto ok = check_index(index); !ok) return fail(ok.error());
  if (sqlite3_column_type(stmt_, index) != SQLITE_INTEGER) return fail(wrong_type(index));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

Result<std::uint64_t> Row::column_u64(int index) const {
  auto v = column_i64(index);
  if (!v) return fail(v.error());
  if (*v < 0)
    return fail(row_failure(RowFailure::OutOfRange,
                            fmt::format("Integer {} out of range at index {}", *v, index)));
  return static_cast<std::uint64_t>(*v);
}

Result<std::uint32_t> Row::column_u32(int index) const {
  auto v = column_i64(index);
  if (!v) return fail(v.error());
  if (*v < 0 || *v > 4294967295LL)
    return fail(row_failure(RowFailure::OutOfRange,
                            fmt::format("Integer {} out of range at index {}", *v, index)));
  return static_cast<std::uint32_t>(*v);
}

Result<bool> Row::column_bool(int index) const {
  auto v = column_i64(index);
  if (!v) return fail(v.error());
  return *v != 0;
}

Result<double> Row::column_f64(int index) const {
  if (auto ok = check_index(index); !ok) return fail(ok.error());
  int type = sqlite3_column_type(stmt_, index);
  if (type == SQLITE_FLOAT) return sqlite3_column_double(stmt_, index);
  if (type == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(stmt_, index));
  return fail(wrong_type(index));
}

Result<std::string> Row::column_text(int index) const {
  if (auto ok = check_index(index); !ok) return fail(ok.error());
  if (sqlite3_column_type(stmt_, index) != SQLITE_TEXT) return fail(wrong_type(index));
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  std::string text(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
  if (auto problem = find_utf8_problem(text)) {
    std::string reason =
        problem->length == 0
            ? fmt::format("incomplete utf-8 byte sequence from index {}", problem->index)
            : fmt::format("invalid utf-8 sequence of {} bytes from index {}", problem->length,
                          problem->index);
    return fail(row_failure(RowFailure::Conversion,
                            fmt::format("Conversion error from type Text at index: {}, {}", index,
                                        reason)));
  }
  return text;
}

Result<std::optional<std::string>> Row::column_optional_text(int index) const {
  if (auto ok = check_index(index); !ok) return fail(ok.error());
  if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::optional<std::string>();
  auto text = column_text(index);
  if (!text) return fail(text.error());
  return std::optional<std::string>(std::move(*text));
}

Result<std::optional<std::int64_t>> Row::column_optional_i64(int index) const {
  if (auto ok = check_index(index); !ok) return fail(ok.error());
  if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::optional<std::int64_t>();
  auto v = column_i64(index);
  if (!v) return fail(v.error());
  return std::optional<std::int64_t>(*v);
}

Result<std::optional<Bytes>> Row::column_optional_bytes(int index) const {
  if (auto ok = check_index(index); !ok) return fail(ok.error());
  int type = sqlite3_column_type(stmt_, index);
  if (type == SQLITE_NULL) return std::optional<Bytes>();
  if (type != SQLITE_BLOB) return fail(wrong_type(index));
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
  auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index));
  return std::optional<Bytes>(Bytes(data, data + size));
}

// Statement --------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      cache_key_(std::move(other.cache_key_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    cache_key_ = std::move(other.cache_key_);
  }
  return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
  if (stmt_ == nullptr) return;
  sqlite3_reset(stmt_);
  if (!cache_key_.empty() && owner_ != nullptr) {
    sqlite3_clear_bindings(stmt_);
    owner_->give_back(std::move(cache_key_), stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
}

Status Statement::bind(std::span<const Param> params) {
  int count = sqlite3_bind_parameter_count(stmt_);
  int used = 0;
  sqlite3* db = sqlite3_db_handle(stmt_);
  for (const auto& param : params) {
    int position = used + 1;
    if (position > count) {
      used = position;  // the position tried
      break;
    }
    int rc = std::visit(
        [&](const auto& v) -> int {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::monostate>) {
            return sqlite3_bind_null(stmt_, position);
          } else if constexpr (std::is_same_v<V, std::int64_t>) {
            return sqlite3_bind_int64(stmt_, position, v);
          } else if constexpr (std::is_same_v<V, double>) {
            return sqlite3_bind_double(stmt_, position, v);
          } else if constexpr (std::is_same_v<V, std::string_view>) {
            return sqlite3_bind_text64(stmt_, position, v.data(), v.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
          } else {
            if (v.empty()) return sqlite3_bind_zeroblob(stmt_, position, 0);
            return sqlite3_bind_blob64(stmt_, position, v.data(), v.size(), SQLITE_TRANSIENT);
          }
        },
        param.value());
    if (rc != SQLITE_OK) return fail(sqlite_failure(db, rc));
    used = position;
  }
  if (used != count)
    return fail(row_failure(
        RowFailure::ParameterCount,
        fmt::format("Wrong number of parameters passed to query. Got {}, needed {}", used, count)));
  return {};
}

Result<Statement::Step> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return Step::Row;
  if (rc == SQLITE_DONE) return Step::Done;
  // Stopped by the progress handler: the job was given up, as a reading
  // between rows tells it.
  auto error = rc == SQLITE_INTERRUPT && current_job_expired() ? rows_given_up()
                                                                : sqlite_failure(sqlite3_db_handle(stmt_), rc);
  sqlite3_reset(stmt_);
  return fail(std::move(error));
}

void Statement::reset() {
  if (stmt_ != nullptr) sqlite3_reset(stmt_);
}

// Connection -------------------------------------------------------------

namespace {
// SQLite's memory statistics (sqlite3_memory_used and the like, which this
// program does not read) take a process-wide lock on every allocation and
// release. They can only be switched off before SQLite initialises, i.e.
// before the first connection opens; a refusal leaves them on.
// vestrano_holds(text, part): 1 when `text` holds `part` (as instr(text,
// part) > 0, which it replaces where a search checks every entry of an
// index), NULL when either is NULL. The texts' bytes are read in place (a
// text of a row is not copied to end it with a NUL, as sqlite3_value_text
// would) and searched for the part's bytes: for UTF-8 texts a byte match is
// a match of whole characters.
void holds_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) return;
  auto bytes = [](sqlite3_value* value) {
    const auto* data = static_cast<const char*>(sqlite3_value_blob(value));
    const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
    return data ? std::string_view(data, size) : std::string_view();
  };
  const auto text = bytes(argv[0]);
  const auto part = bytes(argv[1]);
  sqlite3_result_int(ctx, text.find(part) != std::string_view::npos);
}

// vestrano_fold(text): the text as every search folds it (fold_search), NULL
// for NULL; a number is folded as its text.
void fold_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const auto size = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
  if (data == nullptr) return sqlite3_result_error_nomem(ctx);
  const auto folded = fold_search(std::string_view(data, size));
  sqlite3_result_text64(ctx, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// vestrano_like(pattern, text): 1 when the folded text (fold_search) matches
// the LIKE pattern, which the caller folded the same way; NULL when either
// is NULL. A text is folded into one buffer of the thread, so that a walk
// that checks every row allocates nothing per row.
void like_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) return;
  const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  if (pattern == nullptr || data == nullptr) return sqlite3_result_error_nomem(ctx);
  const std::string_view text(data, static_cast<std::size_t>(sqlite3_value_bytes(argv[1])));
  // A search's pattern is "%term%" with no wildcard inside: the term is
  // looked for as it is (both sides are folded, so LIKE's ASCII case
  // blindness adds nothing), which a walk of every row needs to be quick.
  // A text too short to hold the term even once folded is not folded at
  // all: a long search walked over every row costs a length check each.
  const std::string_view whole(pattern, static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
  const bool plain = whole.size() >= 2 && whole.front() == '%' && whole.back() == '%' &&
                     whole.substr(1, whole.size() - 2).find_first_of("%_") == std::string_view::npos;
  if (plain && text.size() * kMostFoldGrowth < whole.size() - 2) return sqlite3_result_int(ctx, 0);
  thread_local std::string folded;
  folded.clear();
  fold_search_into(folded, text);
  if (plain) return sqlite3_result_int(ctx, std::string_view(folded).find(whole.substr(1, whole.size() - 2)) != std::string_view::npos);
  sqlite3_result_int(ctx, sqlite3_strlike(pattern, folded.c_str(), 0) == 0);
}

void configure_sqlite_once() {
  static const bool configured = [] {
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    install_page_memory();
    return true;
  }();
  (void)configured;
}
}  // namespace

Result<std::unique_ptr<Connection>> Connection::open(const std::string& path, int flags) {
  configure_sqlite_once();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    auto error = sqlite_failure(db, rc);
    sqlite3_close_v2(db);
    return fail(std::move(error));
  }
  sqlite3_extended_result_codes(db, 0);
  if (rc = sqlite3_create_function_v2(db, "vestrano_holds", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, holds_function, nullptr, nullptr, nullptr);
      rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "vestrano_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                    nullptr, fold_function, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "vestrano_like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                    nullptr, like_function, nullptr, nullptr, nullptr);
  // The full-text indexes fold their text and their queries with the same
  // fold (fold_tokenizer.hpp): a connection without it could not read them.
  if (rc == SQLITE_OK) rc = register_fold_tokenizer(db);
  if (rc != SQLITE_OK) {
    auto error = sqlite_failure(db, rc);
    sqlite3_close_v2(db);
    return fail(std::move(error));
  }
  // A statement of a job whose command already answered that it timed out
  // stops between steps of its program (SQLITE_INTERRUPT): no one waits for
  // what it reads, and a long reading (a search's walk of every row) would
  // otherwise hold its connection, and keep the pages that wait for one
  // waiting, until its end. The check is one thread-local read every this
  // many steps.
  sqlite3_progress_handler(db, kStepsBetweenGivenUpChecks, [](void*) -> int { return current_job_expired() ? 1 : 0; },
                           nullptr);
  // A job whose command already answered that it timed out must not change
  // anything any more: its commit turns into a rollback.
  sqlite3_commit_hook(
      db, [](void*) -> int {
        JobDeadline* deadline = current_job_deadline();
        return deadline && !deadline->allow_commit() ? 1 : 0;
      },
      nullptr);
  return std::unique_ptr<Connection>(new Connection(db));
}

Connection::~Connection() {
  for (auto& [key, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

namespace {
std::string_view trim_sql(std::string_view sql) {
  auto is_space = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
  while (!sql.empty() && is_space(sql.front())) sql.remove_prefix(1);
  while (!sql.empty() && is_space(sql.back())) sql.remove_suffix(1);
  return sql;
}
}  // namespace

Result<Statement> Connection::prepare(std::string_view sql, Caching caching) {
  std::string key;
  if (caching == Caching::Cached) {
    key = std::string(trim_sql(sql));
    if (auto it = cache_.find(key); it != cache_.end()) {
      sqlite3_stmt* stmt = it->second;
      cache_.erase(it);
      return Statement(this, stmt, std::move(key));
    }
  }
  if (sql.size() > 2147483646u) return fail(sqlite_failure(nullptr, SQLITE_TOOBIG));
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(sqlite_failure(db_, rc));
  }
  if (stmt == nullptr) return fail(sqlite_failure(nullptr, SQLITE_MISUSE));
  return Statement(this, stmt, std::move(key));
}

void Connection::give_back(std::string key, sqlite3_stmt* stmt) {
  auto [it, inserted] = cache_.emplace(std::move(key), stmt);
  if (!inserted) sqlite3_finalize(stmt);
}

Result<std::int64_t> Connection::execute(std::string_view sql, std::span<const Param> params, Caching caching) {
  auto stmt = prepare(sql, caching);
  if (!stmt) return fail(std::move(stmt.error()));
  if (auto ok = stmt->bind(params); !ok) return fail(std::move(ok.error()));
  for (;;) {
    auto step = stmt->step();
    if (!step) return fail(std::move(step.error()));
    if (*step == Statement::Step::Done) break;
  }
  return static_cast<std::int64_t>(sqlite3_changes64(db_));
}

Status Connection::execute_batch(std::string_view script) {
  const char* tail = script.data();
  const char* end = script.data() + script.size();
  while (tail < end) {
    sqlite3_stmt* raw = nullptr;
    const char* next = nullptr;
    int rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &raw, &next);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(raw);
      return fail(sqlite_failure(db_, rc));
    }
    tail = next;
    if (raw == nullptr) continue;  // white space or a comment
    Statement stmt(this, raw, {});
    for (;;) {
      auto step = stmt.step();
      if (!step) return fail(std::move(step.error()));
      if (*step == Statement::Step::Done) break;
    }
  }
  return {};
}

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

namespace detail {
Result<Statement> prepare_and_bind(Connection& conn, std::string_view sql,
                                   std::span<const Param> params, Caching caching) {
  auto stmt = conn.prepare(sql, caching);
  if (!stmt) return fail(std::move(stmt.error()));
  if (auto ok = stmt->bind(params); !ok) return fail(std::move(ok.error()));
  return stmt;
}
}  // namespace detail

// Transactions -----------------------------------------------------------

Status begin_immediate(Connection& conn) {
  auto r = conn.execute("BEGIN IMMEDIATE");
  if (!r) return fail(std::move(r.error()));
  return {};
}

Status commit(Connection& conn) {
  auto r = conn.execute("COMMIT");
  if (!r) return fail(std::move(r.error()));
  return {};
}

Status rollback(Connection& conn) {
  if (!conn.in_transaction()) return {};
  auto r = conn.execute("ROLLBACK");
  if (!r) return fail(std::move(r.error()));
  return {};
}

Result<ImmediateTransaction> ImmediateTransaction::begin(Connection& conn) {
  if (auto ok = begin_immediate(conn); !ok) return fail(std::move(ok.error()));
  return ImmediateTransaction(&conn);
}

ImmediateTransaction::~ImmediateTransaction() {
  // A destructor cannot answer; a failed rollback is caught again when the
  // connection goes back to the pool with a transaction still open.
  if (conn_ != nullptr) (void)rollback(*conn_);
}

Status ImmediateTransaction::commit() {
  Connection* conn = std::exchange(conn_, nullptr);
  if (conn == nullptr) return {};
  auto ok = db::commit(*conn);
  // The commit's failure is the answer; the rollback only ends the transaction.
  if (!ok) (void)rollback(*conn);
  return ok;
}

Result<Savepoint> Savepoint::open(Connection& conn, std::string_view name) {
  auto r = conn.execute(fmt::format("SAVEPOINT {}", name));
  if (!r) return fail(std::move(r.error()));
  return Savepoint(&conn, name);
}

Savepoint::~Savepoint() {
  if (conn_ == nullptr) return;
  // As for the transaction guard: a destructor cannot answer, and an open
  // transaction is rolled back when the connection goes back to the pool.
  (void)conn_->execute(fmt::format("ROLLBACK TO {}", name_));
  (void)conn_->execute(fmt::format("RELEASE {}", name_));
}

Status Savepoint::release() {
  Connection* conn = std::exchange(conn_, nullptr);
  if (conn == nullptr) return {};
  auto r = conn->execute(fmt::format("RELEASE {}", name_));
  if (!r) return fail(std::move(r.error()));
  return {};
}

// Full-text queries ------------------------------------------------------

namespace {
// The length of a White_Space code point at the start of `s`, or 0.
std::size_t white_space_length(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (s.size() >= 2 && c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() >= 3) {
    unsigned char c1 = b(1), c2 = b(2);
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;                 // U+1680
    if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
      return 3;                                                           // U+2000-200A, 2028, 2029, 202F
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;                 // U+205F
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;                 // U+3000
  }
  return 0;
}
}  // namespace

std::vector<std::string> split_unicode_whitespace(std::string_view text) {
  std::vector<std::string> pieces;
  std::string current;
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::size_t n = white_space_length(text.substr(i)); n > 0) {
      if (!current.empty()) pieces.push_back(std::exchange(current, {}));
      i += n;
    } else {
      current += text[i++];
    }
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

AppError rows_given_up() {
  return AppError::fixed("odczyt przerwany: polecenie odpowiedziało już przekroczeniem czasu");
}

std::string fts_prefix_term(std::string_view token) {
  std::string out = "\"";
  for (char c : token) {
    if (c == '"') out += '"';
    // The full-text engine reads its query up to a NUL only: the closing
    // quote after it would never be seen.
    out += c == '\0' ? ' ' : c;
  }
  out += "\"*";
  return out;
}

std::optional<std::string> trigram_query(std::string_view term) {
  std::vector<std::size_t> starts;  // of each code point
  for (std::size_t i = 0; i < term.size(); ++i)
    if ((static_cast<unsigned char>(term[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() < 3) return std::nullopt;
  starts.push_back(term.size());
  std::vector<std::string_view> pieces, repeated;
  std::unordered_set<std::string_view> seen;
  for (std::size_t i = 0; i + 3 < starts.size(); ++i) {
    const auto piece = term.substr(starts[i], starts[i + 3] - starts[i]);
    if (!seen.insert(piece).second) continue;
    const auto one = term.substr(starts[i], starts[i + 1] - starts[i]);
    const bool same = piece.size() == 3 * one.size() && piece.substr(one.size(), one.size()) == one &&
                      piece.substr(2 * one.size()) == one;
    (same ? repeated : pieces).push_back(piece);
  }
  if (pieces.empty()) pieces = std::move(repeated);
  if (pieces.size() > kMostTrigramPieces) {
    std::vector<std::string_view> spread;
    for (std::size_t k = 0; k < kMostTrigramPieces; ++k)
      spread.push_back(pieces[k * (pieces.size() - 1) / (kMostTrigramPieces - 1)]);
    pieces = std::move(spread);
  }
  std::string query;
  for (const auto piece : pieces) {
    auto quoted = fts_prefix_term(piece);
    quoted.pop_back();  // the quoted text alone, without the prefix star
    if (!query.empty()) query += " AND ";
    query += quoted;
  }
  return query;
}

std::optional<std::string> build_fts_phrase(std::string_view text) {
  auto pieces = split_unicode_whitespace(text);
  if (pieces.empty()) return std::nullopt;
  std::string phrase;
  for (const auto& piece : pieces) {
    if (!phrase.empty()) phrase += " AND ";
    phrase += fts_prefix_term(piece);
  }
  return phrase;
}

}  // namespace vestrano::db

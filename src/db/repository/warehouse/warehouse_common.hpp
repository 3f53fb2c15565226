#pragma once
// Small pieces shared by the warehouse repository: the coded rejection, JSON
// columns read under a step label, page clamping, id lists bound as JSON and
// the stored status codes.
#include <cstdint>
#include <span>
#include <type_traits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "db/sqlite.hpp"
#include "db/step_label.hpp"

namespace vestrano::db::warehouse {

// The owner's setting that holds the time of the last catalogue import's
// swap, the time that names what that import left (unlinked offers,
// orders whose pieces it left to settle).
inline constexpr std::string_view kLastCatalogImportKey = "warehouse_last_catalog_import_at";

// "err_request_rejected": a request that breaks a rule of the data.
inline AppError rejected() { return err::code_error(err::request_rejected); }

// A stored JSON text read as T; a failure carries the step's label.
template <class T>
Result<T> read_json_column(std::string_view text, std::string_view label) {
  auto value = json::read<T>(text);
  if (!value) return fail(labelled(value.error().to_app_error(), label));
  return std::move(*value);
}

// A stored code read as its enumeration, exactly; anything else is the
// reader's unknown-variant failure under the label.
template <class E>
Result<E> read_code(std::string_view text, std::string_view label) {
  std::string quoted = json::write_text(std::string(text));
  return read_json_column<E>(quoted, label);
}

// Page size 0 counts as 1 and 200 or more as 200; the offset in 64 bits.
struct PageWindow {
  std::int64_t limit = 1;
  std::int64_t offset = 0;
};
inline PageWindow page_window(std::uint32_t page_index, std::uint32_t page_size) {
  std::int64_t limit = page_size == 0 ? 1 : (page_size >= 200 ? 200 : page_size);
  return {limit, limit * static_cast<std::int64_t>(page_index)};
}

// The first column of one row as a boolean (a "SELECT EXISTS (...)").
inline Result<bool> exists(Connection& conn, std::string_view sql, std::initializer_list<Param> params) {
  return query_one_row(conn, sql, params, [](const Row& row) { return row.column_bool(0); });
}

// Whether an import of the owner's warehouse stages now: its writes to what
// the swap replaces are refused meanwhile (the tables' import guard), so an
// automatic writer waits for the swap by trying again at its next run.
inline Result<bool> warehouse_import_running(Connection& conn, std::int64_t owner) {
  return exists(conn, "SELECT EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = ?1 AND running = 1)",
                {owner});
}
// Whether such an import holds the owner's catalogue (a file without one
// holds only the map): the products, their links and the deliveries.
inline Result<bool> warehouse_import_holds_catalog(Connection& conn, std::int64_t owner) {
  return exists(conn,
                "SELECT EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = ?1 AND running = 1"
                " AND holds_catalog = 1)",
                {owner});
}

// What a seller's write names and finds gone: a product or yard that a
// warehouse import replaced is told so ("err_warehouse_import_replaced": no
// retry can succeed, the seller opens the warehouse again), anything else
// is refused as breaking a rule of the data.
enum class ImportedKind { Product, Yard };
inline Result<AppError> gone_row(Connection& conn, std::int64_t owner, ImportedKind kind, std::int64_t id) {
  auto replaced = exists(conn,
                         "SELECT EXISTS (SELECT 1 FROM warehouse_import_replaced WHERE owner_id = ?1 AND kind = ?2"
                         " AND row_id = ?3)",
                         {owner, kind == ImportedKind::Product ? "product" : "yard", id});
  if (!replaced) return fail(replaced.error());
  return *replaced ? err::code_error(err::warehouse_import_replaced) : rejected();
}
// The failure a write that found the row gone answers (gone_row's code, or
// the failure of asking).
inline std::unexpected<AppError> fail_gone(Connection& conn, std::int64_t owner, ImportedKind kind, std::int64_t id) {
  auto gone = gone_row(conn, owner, kind, id);
  return fail(gone ? std::move(*gone) : std::move(gone.error()));
}
// The same for any of `ids` (a list bound as JSON): replaced when one is.
inline Result<AppError> gone_rows(Connection& conn, std::int64_t owner, ImportedKind kind, const std::string& ids) {
  auto replaced = exists(conn,
                         "SELECT EXISTS (SELECT 1 FROM warehouse_import_replaced WHERE owner_id = ?1 AND kind = ?2"
                         " AND row_id IN (SELECT value FROM json_each(?3)))",
                         {owner, kind == ImportedKind::Product ? "product" : "yard", ids});
  if (!replaced) return fail(replaced.error());
  return *replaced ? err::code_error(err::warehouse_import_replaced) : rejected();
}

// count(*) of a list's condition; a failure carries the label when given.
inline Result<std::uint64_t> count_rows(Connection& conn, const std::string& sql, std::span<const Param> params,
                                        std::string_view label, Caching caching = Caching::Fresh) {
  auto total = query_one_row(conn, sql, params, [](const Row& row) { return row.column_u64(0); }, caching);
  if (!total) return fail(label.empty() ? total.error() : labelled(total.error(), label));
  return *total;
}

// The list's parameters followed by the page's LIMIT and OFFSET.
inline Params with_page(const Params& params, std::uint32_t page_index, std::uint32_t page_size) {
  auto window = page_window(page_index, page_size);
  Params out = params;
  out.emplace_back(window.limit);
  out.emplace_back(window.offset);
  return out;
}

// A compact JSON array of ids, bound as one text parameter.
inline std::string json_ids(const std::vector<std::int64_t>& ids) { return json::write_text(ids); }

// A deferred read transaction, so a page and its total share one snapshot;
// rolled back when it ends uncommitted.
class ReadTransaction {
 public:
  static Result<ReadTransaction> begin(Connection& conn) {
    auto r = conn.execute("BEGIN DEFERRED");
    if (!r) return fail(std::move(r.error()));
    return ReadTransaction(&conn);
  }
  ReadTransaction(ReadTransaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  ReadTransaction& operator=(ReadTransaction&&) = delete;
  ~ReadTransaction() {
    // A failed rollback is caught again when the connection returns to the pool.
    if (conn_ != nullptr) (void)rollback(*conn_);
  }
  Status commit() {
    Connection* conn = std::exchange(conn_, nullptr);
    return conn == nullptr ? Status() : db::commit(*conn);
  }

 private:
  explicit ReadTransaction(Connection* conn) : conn_(conn) {}
  Connection* conn_;
};

// Runs a prepared statement with its parameters and maps every row; a
// failure to prepare carries `prepare_label` when one is given. A list's
// page statements, run on every page, pass Caching::Cached.
template <class F>
auto labelled_rows(Connection& conn, std::string_view sql, std::span<const Param> params, std::string_view prepare_label,
                   F&& mapper, Caching caching = Caching::Fresh)
    -> Result<std::vector<typename std::invoke_result_t<F&, const Row&>::value_type>> {
  using T = typename std::invoke_result_t<F&, const Row&>::value_type;
  auto stmt = conn.prepare(sql, caching);
  if (!stmt) return fail(prepare_label.empty() ? stmt.error() : labelled(stmt.error(), prepare_label));
  auto bound = stmt->bind(params);
  if (!bound) return fail(bound.error());
  std::vector<T> rows;
  for (;;) {
    auto step = stmt->step();
    if (!step) return fail(step.error());
    if (*step == Statement::Step::Done) break;
    auto value = mapper(stmt->row());
    if (!value) return fail(value.error());
    rows.push_back(std::move(*value));
  }
  return rows;
}

}  // namespace vestrano::db::warehouse

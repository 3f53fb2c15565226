/*
 * Removes one constraint from a SQLite table by rebuilding it, since the constraint exists only as
 * text in the stored definition. The edited definition creates a second table, the rows are copied
 * across, the old table is dropped and the new one takes its name. Indexes, triggers and the
 * autoincrement counter are read beforehand, because dropping the table loses them, and put back
 * afterwards.
 */
#include "db/migrations/table_rebuild.hpp"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace vestrano::db {

namespace {

// The stored definition with the clause and its separating comma gone.
std::optional<std::string> without_clause(std::string sql, std::string_view clause) {
  const auto at = sql.find(clause);
  // An absent clause, or one found twice, gives no result, so the cut is never ambiguous.
  if (at == std::string::npos || sql.find(clause, at + 1) != std::string::npos) return std::nullopt;
  auto end = at + clause.size();
  auto skip_space = [&](std::size_t i) {
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    return i;
  };
  end = skip_space(end);
  if (end < sql.size() && sql[end] == ',') {
    // Removing "UNIQUE (a)" from "(a, UNIQUE (a), b)" leaves "(a, b)".
    sql.erase(at, skip_space(end + 1) - at);
    return sql;
  }
  // The last item: the comma before it goes.
  auto start = at;
  while (start > 0 && std::isspace(static_cast<unsigned char>(sql[start - 1]))) --start;
  if (start == 0 || sql[start - 1] != ',') return std::nullopt;
  // Here "(a, UNIQUE (a))" becomes "(a)".
  sql.erase(start - 1, end - (start - 1));
  return sql;
}

Result<std::vector<std::string>> texts(Connection& conn, std::string_view sql, std::string_view table) {
  return query_row_list(conn, sql, {table}, [](const Row& r) { return r.column_text(0); });
}

}  // namespace

// The clause must match the stored text exactly, spacing and case included; otherwise it counts as
// already gone. The table name goes unquoted into the script, so it must be a plain identifier.
Status rebuild_table_without(Connection& conn, std::string_view table, std::string_view clause) {
  auto stored = query_optional_row(conn, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?1", {table},
                                   [](const Row& r) { return r.column_text(0); });
  if (!stored) return fail(std::move(stored.error()));
  if (!*stored) return fail(AppError::message(fmt::format("Brak tabeli {}", table)));
  // A table without the clause has been built without it already.
  if ((*stored)->find(clause) == std::string::npos) return {};
  auto changed = without_clause(std::move(**stored), clause);
  const auto open = changed ? changed->find('(') : std::string::npos;
  if (open == std::string::npos)
    return fail(AppError::message(fmt::format("Tabela {}: nie da się usunąć ograniczenia {}", table, clause)));
  const std::string rebuilt = fmt::format("{}_rebuilt", table);
  // Starting at the first parenthesis drops the old name but keeps options after the column list.
  const std::string create = fmt::format("CREATE TABLE {} {}", rebuilt, changed->substr(open));

  // What goes with the old table: its indexes and triggers, and its counter.
  auto kept = texts(conn,
                    "SELECT sql FROM sqlite_schema WHERE tbl_name = ?1 AND type IN ('index', 'trigger') "
                    "AND sql IS NOT NULL ORDER BY type, name",
                    table);
  if (!kept) return fail(std::move(kept.error()));
  auto columns = texts(conn, "SELECT name FROM pragma_table_info(?1) ORDER BY cid", table);
  if (!columns) return fail(std::move(columns.error()));
  std::string list;
  // Naming the columns on both sides of the copy ties values to names, not positions.
  for (const auto& c : *columns) list += fmt::format("{}\"{}\"", list.empty() ? "" : ", ", c);
  auto counter = query_optional_row(conn, "SELECT seq FROM sqlite_sequence WHERE name = ?1", {table},
                                    [](const Row& r) { return r.column_i64(0); });
  if (!counter) return fail(std::move(counter.error()));

  std::string script = create + ";\n";
  script += fmt::format("INSERT INTO {} ({}) SELECT {} FROM {};\n", rebuilt, list, list, table);
  script += fmt::format("DROP TABLE {};\n", table);
  // The views that read the table name it, and find the new one by that name.
  script += "PRAGMA legacy_alter_table = ON;\n";
  script += fmt::format("ALTER TABLE {} RENAME TO {};\n", rebuilt, table);
  script += "PRAGMA legacy_alter_table = OFF;\n";
  for (const auto& sql : *kept) script += sql + ";\n";
  // A failed batch may stop before its own OFF, and the setting would outlast it on this
  // connection. The first error is the one returned.
  if (auto ok = conn.execute_batch(script); !ok) {
    (void)conn.execute_batch("PRAGMA legacy_alter_table = OFF;");
    return ok;
  }
  if (*counter) {
    auto kept_counter = conn.execute(
        "INSERT INTO sqlite_sequence (name, seq) SELECT ?1, ?2 "
        "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?1)",
        {table, **counter});
    if (!kept_counter) return fail(std::move(kept_counter.error()));
    // The copy only counts surviving rows: with a counter of 9 and a highest id of 7, this
    // restores 9, so ids 8 and 9 aren't reused.
    auto raised = conn.execute("UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1", {table, **counter});
    if (!raised) return fail(std::move(raised.error()));
  }
  return {};
}

// A plain index on the same columns replaces the unique one, so lookups stay indexed while
// duplicates are allowed. Both steps can be repeated.
Status rebuild_accounts_without_name_key(Connection& conn) {
  if (auto ok = rebuild_table_without(conn, "accounts", "UNIQUE (owner_id, platform, account)"); !ok) return ok;
  return conn.execute_batch("CREATE INDEX IF NOT EXISTS idx_accounts_owner_platform_account ON accounts (owner_id, platform, account);");
}

}  // namespace vestrano::db

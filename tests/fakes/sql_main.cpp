// vestrano-sql: runs SQL statements on a program database through the
// program's own connection, which carries its SQL functions and its
// full-text tokenizer, so that the end-to-end run can write rows whose
// triggers fold text or fill a full-text index (the sqlite3 shell has
// neither). A test tool; the program has no such command.
//   vestrano-sql <database file> <statements>
// Rows print as the sqlite3 shell prints them in its list mode: the columns
// of a row joined by "|", NULL as nothing, one row a line.
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "core/error_report.hpp"
#include "db/sqlite.hpp"

namespace {
// As the shell's ".timeout 10000": the program holds the file meanwhile.
constexpr int kBusyWaitMs = 10'000;

int fail_with(sqlite3* db) {
  vestrano::print_error_line(std::string("vestrano-sql: ") + sqlite3_errmsg(db));
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    vestrano::print_error_line("usage: vestrano-sql <database file> <statements>");
    return 2;
  }
  auto conn = vestrano::db::Connection::open(argv[1], SQLITE_OPEN_READWRITE);
  if (!conn) {
    vestrano::print_error_line(conn.error().full_text());
    return 1;
  }
  sqlite3* db = (*conn)->handle();
  sqlite3_busy_timeout(db, kBusyWaitMs);
  std::string_view rest = argv[2];
  while (!rest.empty()) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, rest.data(), static_cast<int>(rest.size()), &stmt, &tail) != SQLITE_OK) return fail_with(db);
    rest.remove_prefix(static_cast<std::size_t>(tail - rest.data()));
    if (stmt == nullptr) continue;  // only white space or a comment was left
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::string line;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i > 0) line += '|';
        if (const auto* text = sqlite3_column_text(stmt, i)) line += reinterpret_cast<const char*>(text);
      }
      std::puts(line.c_str());
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return fail_with(db);
  }
  return 0;
}

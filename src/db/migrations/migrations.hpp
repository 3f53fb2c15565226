#pragma once
// The ordered schema migrations. A migration's position in the list (1-based)
// is the user_version a database has once it is applied; entries are only
// ever appended.
#include <span>
#include <string_view>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db {

struct Migration {
  std::string_view name;
  std::string_view sql;
  // A migration that rebuilds a table others refer to: it runs after `sql`,
  // with the foreign keys off (as SQLite's own procedure for such a change
  // asks), and the file's references are checked before it commits.
  Status (*rebuild)(Connection&) = nullptr;
};

std::span<const Migration> migrations();

// Applies every migration the file has not received yet, each in its own
// immediate transaction; refuses a file written by a newer program.
Status run_schema_migrations(Connection& conn);

// Applies the migrations up to position `target` only (test and tooling use:
// building databases of earlier versions).
Status run_schema_migrations_up_to(Connection& conn, int target);

}  // namespace vestrano::db

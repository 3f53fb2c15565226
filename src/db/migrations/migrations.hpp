#pragma once
// The ordered schema migrations. A migration's position in the list (1-based)
// is the user_version a database has once it is applied; entries are only
// ever appended.
#include <set>
#include <span>
#include <string>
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

// The objects the schema steps own: the lists' kept tables, their triggers,
// indexes and views, what an earlier form of each made (a step's text drops
// it), and the steps' marks. After the last migration they are written again
// from the program's own declarations, whatever a file held of them, so a
// file may hold them in the form of the release that wrote it.
const std::set<std::string>& schema_step_object_names();

// Writes the schema steps whose marks the file lacks, at whatever version it
// is (test use: a database as an earlier release wrote it, its steps written
// after its own last migration).
Status write_schema_steps_now(Connection& conn);

}  // namespace vestrano::db

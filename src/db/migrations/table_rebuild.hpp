#pragma once
// Schema changes SQLite cannot make in place: a table built again from its
// stored definition with one constraint taken out, its rows, indexes,
// triggers and AUTOINCREMENT counter kept. The caller runs it inside the
// migration's transaction with the foreign keys off.
#include <string_view>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db {

// Builds `table` again without `clause` (as its stored text spells it, once);
// a table whose text lacks it is left as it is. Table names are the
// program's own.
Status rebuild_table_without(Connection& conn, std::string_view table, std::string_view clause);

// Account rows follow the vendor's identity of an account, so two accounts
// of one name at a platform each have their row: the name is no key any more
// (an index still serves the look-ups by name).
Status rebuild_accounts_without_name_key(Connection& conn);

}  // namespace vestrano::db

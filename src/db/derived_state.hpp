#pragma once
// The state kept for speed, in one list: every table (and column) that the
// schema's triggers keep from the base rows, the full-text indexes they feed,
// and the stamps the connections' and the pool's kept copies are checked
// against. Each has its recount from the base rows and its rebuild; what
// holds the base rows never reads from here.
//
// What is derived: a table some trigger writes rows into for another
// table's rows (counts, keys, page rows, a full-text index, a journal of
// changes, a stamp), and the columns of base tables that triggers keep from
// other rows. The rows a trigger merely follows (a job's listing that loses
// its offer, a placement whose place changed kind) are base rows: they are
// named in trigger_followed_tables() so that a schema test can tell the two
// apart and refuse a new trigger-written table in neither list.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::db {

class Connection;

enum class DerivedKind {
  Counts,   // rows of counts per key; rows counting nothing may stay
  Keys,     // one row (or one mark) per base row, kept for the lists' sorts and filters
  Column,   // columns of a base table kept from other rows
  Index,    // a full-text index
  Journal,  // a log of changes the kept copies catch up by
  Stamp,    // a number the kept copies are checked against: it moves with the rows
};

struct DerivedState {
  std::string_view name;    // the table (or table.column) that holds it
  DerivedKind kind;
  std::string_view tables;  // the base tables it is kept from
  // What it holds and what it should hold, as the same columns: a row in one
  // and not in the other is a fault. Empty for the stamps and journals,
  // whose values carry no recount (the copies kept by them are checked by
  // reading the lists, see `copies`).
  std::string_view held;
  std::string_view recount;
  // A statement that fails when the structure disagrees with its rows (a
  // full-text index against its content), or empty.
  std::string_view check;
  // Run before `held`/`recount` are read and after (temporary mirrors), or empty.
  std::string_view setup;
  std::string_view teardown;
  // Writes it again from the base rows (stamps move on, journals empty).
  std::string_view rebuild;
  // The kept copies that rest on it, in words.
  std::string_view copies;
};

std::span<const DerivedState> derived_state();

// A copy a connection or a pool keeps in memory of what the database holds,
// and what it is checked against before use: "data_version" (SQLite's count
// of other connections' commits, with the connection's own changes), the
// stamp entries of derived_state() it names, or a full-text index entry (a
// copy of what the index answers, checked against the state the full-text
// engine writes again with every change of the index). Nothing is kept in a write
// transaction; in a read transaction the checks read its snapshot.
struct KeptCopy {
  std::string_view name;     // the type that holds it
  std::string_view where;    // its source file
  std::string_view scope;    // "connection" or "pool"
  std::string_view checked;  // comma-separated: "data_version" or stamp entries' names
};
std::span<const KeptCopy> kept_copies();

// Base tables that triggers write for other rows without deriving them
// (besides the <table>_replaced tables, empty between statements).
std::span<const std::string_view> trigger_followed_tables();

// The table part of a name ("orders.items_quantity" -> "orders").
std::string_view derived_table(const DerivedState& state);

// Whether `table` is wholly derived (listed, and not for a column of it):
// its rows are never copied, only rebuilt.
bool is_derived_table(std::string_view table);

// Rebuilds every entry of the list, in list order, inside the caller's
// transaction.
Status rebuild_derived_state(Connection& conn);

// What differs between `state` and its recount: up to a few rows of the
// difference as text, or the check's failure; empty when they agree.
Result<std::vector<std::string>> derived_state_differences(Connection& conn, const DerivedState& state);

}  // namespace vestrano::db

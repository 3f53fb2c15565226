#pragma once
// A paged list's kept state, declared once. A list names the table its rows
// come from, the key rows it keeps of them (its filter columns, its sort and
// its searched text: a narrow table of their own derived by a view, or the
// source's own columns), what it counts and how, the other tables whose rows
// feed a key row, the tables whose changes move its mark, its indexes and
// the guards its counted tables need against a REPLACE. Everything the
// database keeps for the list is written from that one declaration at
// compile time: the view, the key rows, the counts, the trigram index of the
// searched text, every trigger that keeps them and moves the list's mark
// (with the log of its moves, for a list that has one), their fill from the
// base rows and their recounts for the list of derived state
// (db/derived_state.cpp). The schema step of the list (db/migrations) writes
// them again whenever the declaration changes.
//
// The page's filters come from it too: a column that a request filters says
// how it compares (`compare`) and what the request asks of it
// (`requested`), so that a new filter is a row of its list, the request's
// member and the index that serves it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "db/sqlite.hpp"

namespace vestrano::db::kept {

// A value a request's filter binds.
using Bound = std::variant<std::int64_t, std::string>;
// What a request asks of one column: nothing (no filter), or the values its
// comparison binds (none for a comparison with a fixed text).
using Requested = std::optional<std::vector<Bound>>;

// One column of a list's key rows.
template <class Request>
struct Column {
  std::string_view name;  // in the key rows (and in the counts)
  std::string_view type;  // its STRICT type
  // Derived from the source row (its alias) thus; empty: the source's
  // column of the same name.
  std::string_view from = {};
  bool nullable = false;
  // Counted: the counts keep it as this (`@` the key row's column); empty:
  // not counted.
  std::string_view counted = {};
  // A change of it moves the list's mark (what a page keeps depends on it).
  bool marks = true;
  // Its text as the list searches it: folded as the page folds a term
  // (case and diacritics, vestrano_fold), and indexed by trigrams.
  bool searched = false;
  // How a request's filter compares it: `@` the column, `?` a bound value,
  // `(?*)` the list of them, `{…}` a part written once for each group of the
  // values it binds (as many as its `?`), the groups joined by OR.
  std::string_view compare = {};
  Requested (*requested)(const Request&, std::int64_t owner) = nullptr;
  // The requested texts are written into the statement as quoted literals
  // instead of bound: only for values of a fixed set (an enumeration), where
  // the planner reads a literal better than a parameter.
  bool literal = false;
  // In a list of the source's own columns: the column as an expression over
  // the source row (`@` the row's prefix), kept nowhere but in the counts;
  // empty: the source's column itself.
  std::string_view derived = {};
  // The source's columns a change of it comes from, named in the update
  // trigger's UPDATE OF in its place (a generated or derived column is
  // never named by an UPDATE); empty: the column itself.
  std::string_view watch = {};
};

// A table whose rows feed a key row's columns `feeds`: a row of it belongs
// to the list row whose id is its column `id_of`; `reads` names every
// column of it that the key rows are derived from.
struct Feeder {
  std::string_view table;
  std::string_view id_of;
  std::string_view reads;
  std::string_view feeds;
};

// A table whose rows the list's page joins (its counts or a filter), so that
// a change of its columns `reads` moves the list's mark.
struct Joined {
  std::string_view table;
  std::string_view reads;
  // Only its rows that meet this (`@` the row's prefix), which are the
  // list's own rows: they join and leave by the list's key rows, so that only
  // an update of `reads` moves the mark here; empty: every row.
  std::string_view member = {};
  // The columns its update trigger names (every column its WHEN reads, those
  // a generated column of `reads` comes from); empty: `reads`.
  std::string_view watch = {};
};

// A table the list counts from, whose rows a REPLACE may take the place of:
// each such row goes by a DELETE of its own first, whose triggers uncount
// it. `row` names a row (its key, deleted by), `uniques` each set of
// columns that is unique in it.
struct Guarded {
  std::string_view table;
  std::string_view row;
  std::span<const std::string_view> uniques;
};

struct Index {
  std::string_view name;
  std::string_view on;  // "table (columns) [WHERE ...]"
};

template <class Request>
struct List {
  std::string_view name;    // its mark's row in list_versions
  std::string_view source;  // the table a list row is a row of
  std::string_view alias;   // the source's alias in the view
  std::string_view reads;   // the source's columns the view's expressions read (besides its plain columns)
  std::span<const Column<Request>> columns;  // besides id and owner_id
  std::string_view sort;    // the column the list is ordered by (then id), newest first
  std::string_view counts;  // the table of counts per counted key (empty: the list counts none)
  std::string_view keys = {};  // the key rows' own table (empty: the source's columns)
  std::string_view view = {};  // the key rows as the source gives them
  std::string_view fts = {};   // the trigram index of the searched column
  std::span<const Feeder> feeders = {};
  std::span<const Joined> joined = {};
  std::span<const Guarded> guarded = {};
  std::span<const Index> indexes = {};
  // The log of the list's moves (the images of each changed row, old and
  // new, in its id, counted columns and sort and its other columns that mark
  // (what a search compares), under the mark the change gave the list), of
  // its last `log_length` marks; empty: none.
  std::string_view log = {};
  int log_length = 256;
  // Triggers of an earlier form of the list, dropped first.
  std::span<const std::string_view> former = {};
  // A list of the source's own columns that holds only some of its rows:
  // those that meet `member` (`@` the row's prefix, as in "@job_id IS
  // NULL"), which reads the source's columns `member_reads`; empty: every
  // row. A row joins or leaves the list when a change makes it meet it or
  // not.
  std::string_view member = {};
  std::string_view member_reads = {};
  // A finer mark beside the list's own: a table of one row (id 1) whose
  // number moves only when rows join or leave the list or change one of
  // `finer_reads`, for what a page keeps across the list's other moves.
  std::string_view finer = {};
  std::string_view finer_reads = {};
  // An update moves the counts only when it moved the row's counted key: for
  // a list whose rows change much more often than their key (stock written
  // by every sale); otherwise both sides are written unconditionally, cheaper
  // where the key moves with most updates.
  bool counts_on_key_moves = false;
};

namespace sql {

constexpr std::string str(std::string_view s) { return std::string(s); }

constexpr std::string number(std::size_t n) {
  std::string out;
  do {
    out.insert(out.begin(), static_cast<char>('0' + n % 10));
    n /= 10;
  } while (n > 0);
  return out;
}

// `text` with each `@` replaced by `with`.
constexpr std::string put(std::string_view text, std::string_view with) {
  std::string out;
  for (char c : text) {
    if (c == '@') out.append(with);
    else out.push_back(c);
  }
  return out;
}
// `row`.`name`, or the bare name.
constexpr std::string of(std::string_view row, std::string_view name) {
  std::string out;
  if (!row.empty()) out.append(row).append(".");
  out.append(name);
  return out;
}
// The columns of a comma list, one by one.
constexpr std::vector<std::string> split(std::string_view list) {
  std::vector<std::string> out;
  std::string one;
  for (char c : list) {
    if (c == ',') {
      out.push_back(one);
      one.clear();
    } else if (c != ' ' && c != '\n') {
      one.push_back(c);
    }
  }
  if (!one.empty()) out.push_back(one);
  return out;
}
// " AND (<when>)", or nothing.
constexpr std::string and_when(std::string_view when) {
  std::string out;
  if (!when.empty()) out.append(" AND (").append(when).append(")");
  return out;
}
constexpr std::string join(const std::vector<std::string>& parts, std::string_view with) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out.append(with);
    out.append(p);
  }
  return out;
}
// "old.a IS NOT new.a OR ..." over `names`.
constexpr std::string moved(const std::vector<std::string>& names) {
  std::vector<std::string> parts;
  for (const auto& n : names) parts.push_back("old." + n + " IS NOT new." + n);
  return join(parts, " OR ");
}

// A text folded as a searched term is: by the program's own fold
// (vestrano_fold, registered on every connection), so that the key rows
// written by a trigger, a restore or a schema step fold alike.
constexpr std::string folded(std::string_view expression) { return "vestrano_fold(" + str(expression) + ")"; }

template <class R>
constexpr bool own_keys(const List<R>& l) {
  return !l.keys.empty();
}
// The table the key rows are in.
template <class R>
constexpr std::string_view key_table(const List<R>& l) {
  return own_keys(l) ? l.keys : l.source;
}

// The value of the key row's column `name` in `row` (its prefix): the
// column, or its expression over the source row.
template <class R>
constexpr std::string cell(const List<R>& l, std::string_view row, std::string_view name) {
  if (!own_keys(l))
    for (const auto& c : l.columns)
      if (c.name == name && !c.derived.empty()) {
        std::string prefix(row);
        if (!row.empty()) prefix.append(".");
        return put(c.derived, prefix);
      }
  return of(row, name);
}
// "<old> IS NOT <new> OR ..." over the key row's columns `names`.
template <class R>
constexpr std::string cells_moved(const List<R>& l, const std::vector<std::string>& names) {
  std::vector<std::string> parts;
  for (const auto& n : names) parts.push_back(cell(l, "old", n) + " IS NOT " + cell(l, "new", n));
  return join(parts, " OR ");
}
// The columns an UPDATE names for a change of the key row's columns `names`.
template <class R>
constexpr std::vector<std::string> updated_of(const List<R>& l, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  auto add = [&](const std::string& n) {
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  };
  for (const auto& n : names) {
    std::string_view watch;
    for (const auto& c : l.columns)
      if (c.name == n) watch = c.watch;
    if (watch.empty()) add(n);
    else
      for (const auto& w : split(watch)) add(w);
  }
  return out;
}
// The name the triggers of the key rows go by.
template <class R>
constexpr std::string trigger_name(const List<R>& l) {
  if (own_keys(l)) return str(l.keys);
  if (!l.counts.empty()) return str(l.counts);
  return "list_versions_" + str(l.name);
}

// The key rows' columns: id, owner_id, then the declared ones.
template <class R>
constexpr std::vector<std::string> key_names(const List<R>& l) {
  std::vector<std::string> out;
  out.push_back("id");
  out.push_back("owner_id");
  for (const auto& c : l.columns) out.push_back(str(c.name));
  return out;
}
// The counted key: owner_id, then the counted columns.
template <class R>
constexpr std::vector<std::string> counted_names(const List<R>& l) {
  std::vector<std::string> out;
  out.push_back("owner_id");
  for (const auto& c : l.columns)
    if (!c.counted.empty()) out.push_back(str(c.name));
  return out;
}
// The counted key of `row`'s key row, as the counts keep it.
template <class R>
constexpr std::vector<std::string> counted_of(const List<R>& l, std::string_view row) {
  std::vector<std::string> out;
  out.push_back(of(row, "owner_id"));
  for (const auto& c : l.columns)
    if (!c.counted.empty()) out.push_back(put(c.counted, cell(l, row, c.name)));
  return out;
}
// The columns whose change moves the list's mark.
template <class R>
constexpr std::vector<std::string> marked_names(const List<R>& l) {
  std::vector<std::string> out;
  out.push_back("id");
  out.push_back("owner_id");
  for (const auto& c : l.columns)
    if (c.marks) out.push_back(str(c.name));
  for (const auto& n : split(l.member_reads)) out.push_back(n);
  return out;
}
// The columns a key row's triggers read: every one that is counted, marks
// or is searched.
template <class R>
constexpr std::vector<std::string> read_names(const List<R>& l) {
  std::vector<std::string> out;
  out.push_back("id");
  out.push_back("owner_id");
  for (const auto& c : l.columns)
    if (c.marks || c.searched || !c.counted.empty()) out.push_back(str(c.name));
  for (const auto& n : split(l.member_reads)) out.push_back(n);
  return out;
}
template <class R>
constexpr std::string_view searched_name(const List<R>& l) {
  for (const auto& c : l.columns)
    if (c.searched) return c.name;
  return {};
}
// The membership of `row` (its prefix; empty: the bare columns), or nothing.
template <class R>
constexpr std::string member_of(const List<R>& l, std::string_view row) {
  std::string prefix(row);
  if (!row.empty()) prefix.append(".");
  return put(l.member, prefix);
}
// The columns whose change moves the finer mark: id, owner_id, the finer
// ones and those of the membership.
template <class R>
constexpr std::vector<std::string> finer_names(const List<R>& l) {
  std::vector<std::string> out;
  out.push_back("id");
  out.push_back("owner_id");
  for (const auto& n : split(l.finer_reads)) out.push_back(n);
  for (const auto& n : split(l.member_reads)) out.push_back(n);
  return out;
}
template <class R>
constexpr std::string finer_bump(const List<R>& l, std::string_view when = {}) {
  if (l.finer.empty()) return {};
  if (when.empty()) return "  UPDATE " + str(l.finer) + " SET n = n + 1;\n";
  return "  UPDATE " + str(l.finer) + " SET n = n + 1 WHERE " + str(when) + ";\n";
}

// The logged columns: id, the counted ones and the sort (never NULL), then
// the other columns that mark (what a search compares, NULL where the row
// has none), so that a search's kept count and rows are carried by the log
// as a filter's are.
template <class R>
constexpr std::vector<std::string> logged_names(const List<R>& l) {
  std::vector<std::string> out;
  out.push_back("id");
  for (const auto& n : counted_names(l)) out.push_back(n);
  out.push_back(str(l.sort));
  for (const auto& c : l.columns)
    if (c.marks && c.counted.empty() && c.name != l.sort) out.push_back(str(c.name));
  return out;
}
// How many of the logged columns come first and are never NULL.
template <class R>
constexpr std::size_t logged_required(const List<R>& l) {
  return counted_names(l).size() + 2;
}
template <class R>
constexpr std::string_view type_of(const List<R>& l, std::string_view name) {
  for (const auto& c : l.columns)
    if (c.name == name) return c.type;
  return "INTEGER";
}

template <class R>
constexpr std::string mark_bump(const List<R>& l, std::string_view when = {}) {
  return "  UPDATE list_versions SET n = n + 1 WHERE list = '" + str(l.name) + "'" +
         and_when(when) + ";\n";
}
// The image of `row` logged on `side` (0: as it was, 1: as it is).
template <class R>
constexpr std::string log_image(const List<R>& l, std::string_view side, std::string_view row, std::string_view when = {}) {
  std::vector<std::string> values;
  for (const auto& n : logged_names(l)) values.push_back(of(row, n));
  return "  INSERT INTO " + str(l.log) + " SELECT v.n, " + str(side) + ", " + join(values, ", ") +
         " FROM list_versions v WHERE v.list = '" + str(l.name) + "'" +
         and_when(when) + ";\n";
}
template <class R>
constexpr std::string log_trim(const List<R>& l) {
  return "  DELETE FROM " + str(l.log) + " WHERE n <= (SELECT n - " + number(static_cast<std::size_t>(l.log_length)) +
         " FROM list_versions WHERE list = '" + str(l.name) + "');\n";
}

// The counts of `row`'s counted key moved by `d` (+1 or -1).
template <class R>
constexpr std::string count(const List<R>& l, std::string_view row, int d, std::string_view when = {}) {
  if (l.counts.empty()) return {};
  const auto names = counted_names(l);
  const auto values = counted_of(l, row);
  const std::string cond = and_when(when);
  if (d < 0) {
    std::vector<std::string> same;
    for (std::size_t i = 0; i < names.size(); ++i) same.push_back(names[i] + " = " + values[i]);
    return "  UPDATE " + str(l.counts) + " SET n = n - 1 WHERE " + join(same, " AND ") + cond + ";\n";
  }
  // A row of values where nothing decides (cheaper than a SELECT).
  if (when.empty())
    return "  INSERT INTO " + str(l.counts) + " (" + join(names, ", ") + ", n) VALUES (" + join(values, ", ") +
           ", 1)\n    ON CONFLICT (" + join(names, ", ") + ") DO UPDATE SET n = n + 1;\n";
  return "  INSERT INTO " + str(l.counts) + " (" + join(names, ", ") + ", n) SELECT " + join(values, ", ") +
         ", 1 WHERE true" + cond + "\n    ON CONFLICT (" + join(names, ", ") + ") DO UPDATE SET n = n + 1;\n";
}

// The view of the key rows as the source gives them.
template <class R>
constexpr std::string view(const List<R>& l) {
  const std::string a(l.alias);
  std::string out = "CREATE VIEW " + str(l.view) + " AS\nSELECT " + a + ".id AS id, " + a + ".owner_id AS owner_id";
  for (const auto& c : l.columns) {
    std::string e;
    if (c.from.empty()) e.append(a).append(".").append(c.name);
    else e.append(c.from);
    if (c.searched) e = folded(e);
    out += ",\n  " + e + " AS " + str(c.name);
  }
  return out + "\nFROM " + str(l.source) + " " + a + ";\n";
}

template <class R>
constexpr std::string key_rows(const List<R>& l) {
  std::string out = "CREATE TABLE " + str(l.keys) + " (\n  id INTEGER PRIMARY KEY,\n  owner_id INTEGER NOT NULL";
  for (const auto& c : l.columns)
    out += ",\n  " + str(c.name) + " " + str(c.type) + (c.nullable ? "" : " NOT NULL");
  return out + "\n) STRICT;\n";
}

template <class R>
constexpr std::string counts_table(const List<R>& l) {
  std::string out = "CREATE TABLE " + str(l.counts) + " (\n";
  for (const auto& n : counted_names(l)) out += "  " + n + " " + str(type_of(l, n)) + " NOT NULL,\n";
  return out + "  n INTEGER NOT NULL,\n  PRIMARY KEY (" + join(counted_names(l), ", ") + ")\n) STRICT, WITHOUT ROWID;\n";
}

template <class R>
constexpr std::string log_table(const List<R>& l) {
  std::string out = "CREATE TABLE " + str(l.log) + " (\n  n INTEGER NOT NULL,\n  side INTEGER NOT NULL,\n";
  const auto names = logged_names(l);
  for (std::size_t i = 0; i < names.size(); ++i)
    out += "  " + names[i] + " " + str(type_of(l, names[i])) + (i < logged_required(l) ? " NOT NULL" : "") + ",\n";
  return out + "  PRIMARY KEY (n, side)\n) STRICT, WITHOUT ROWID;\n";
}

// The key rows' fill from the view, and their recounts.
template <class R>
constexpr std::string keys_select(const List<R>& l, std::string_view from) {
  return "SELECT " + join(key_names(l), ", ") + " FROM " + str(from);
}
template <class R>
constexpr std::string keys_fill(const List<R>& l) {
  return "INSERT INTO " + str(l.keys) + " (" + join(key_names(l), ", ") + ")\n  " + keys_select(l, l.view) + ";\n";
}
template <class R>
constexpr std::string counts_select(const List<R>& l, std::string_view from) {
  const auto values = counted_of(l, {});
  std::string where;
  if (!l.member.empty()) where.append(" WHERE ").append(member_of(l, {}));
  return "SELECT " + join(values, ", ") + ", count(*) FROM " + str(from) + where + " GROUP BY " + join(values, ", ");
}
template <class R>
constexpr std::string counts_fill(const List<R>& l) {
  return "INSERT INTO " + str(l.counts) + " (" + join(counted_names(l), ", ") + ", n)\n  " +
         counts_select(l, key_table(l)) + ";\n";
}
template <class R>
constexpr std::string fts_rebuild(const List<R>& l) {
  return "INSERT INTO " + str(l.fts) + " (" + str(l.fts) + ") VALUES ('rebuild');\n";
}

// The triggers of the key rows: the search index, the counts, the mark and
// the log follow each row that joins, leaves or changes.
template <class R>
constexpr std::string key_triggers(const List<R>& l) {
  const std::string t(key_table(l));
  const std::string name = trigger_name(l);
  const std::string doc(searched_name(l));
  // Where the update's WHEN is the mark's own condition already, none.
  std::string marked_moved;
  if (marked_names(l) != read_names(l)) marked_moved = cells_moved(l, marked_names(l));
  const std::string read_moved = cells_moved(l, read_names(l));
  const bool log = !l.log.empty();
  // A list of some of the source's rows: each trigger only for a row of it,
  // each side of an update counted only where it is one.
  const bool some = !l.member.empty();
  std::string was, is, when_is, when_was, update_when = read_moved;
  if (some) {
    was = member_of(l, "old");
    is = member_of(l, "new");
    when_is.append(" WHEN ").append(is);
    when_was.append(" WHEN ").append(was);
    update_when = "(" + was + " OR " + is + ")\n  AND (" + read_moved + ")";
  }
  std::string out;
  // Insert.
  out += "CREATE TRIGGER " + name + "_ai AFTER INSERT ON " + t + when_is + " BEGIN\n";
  if (!doc.empty()) out += "  INSERT INTO " + str(l.fts) + " (rowid, " + doc + ") VALUES (new.id, new." + doc + ");\n";
  out += count(l, "new", 1) + mark_bump(l) + finer_bump(l);
  if (log) out += log_image(l, "1", "new") + log_trim(l);
  out += "END;\n";
  // Delete.
  out += "CREATE TRIGGER " + name + "_ad AFTER DELETE ON " + t + when_was + " BEGIN\n";
  if (!doc.empty())
    out += "  INSERT INTO " + str(l.fts) + " (" + str(l.fts) + ", rowid, " + doc + ") VALUES ('delete', old.id, old." + doc + ");\n";
  out += count(l, "old", -1) + mark_bump(l) + finer_bump(l);
  if (log) out += log_image(l, "0", "old") + log_trim(l);
  out += "END;\n";
  // Update: each part only when what it keeps moved.
  out += "CREATE TRIGGER " + name + "_au AFTER UPDATE OF " + join(updated_of(l, read_names(l)), ", ") + " ON " + t + "\nWHEN " +
         update_when + "\nBEGIN\n";
  // The search index and the counts as a row of values each (an insert
  // from a SELECT into the index costs a table of its own per row): an
  // update that moved neither writes them back as they were.
  if (!doc.empty()) {
    out += "  INSERT INTO " + str(l.fts) + " (" + str(l.fts) + ", rowid, " + doc + ") VALUES ('delete', old.id, old." + doc +
           ");\n";
    out += "  INSERT INTO " + str(l.fts) + " (rowid, " + doc + ") VALUES (new.id, new." + doc + ");\n";
  }
  std::string count_was(was), count_is(is);
  if (l.counts_on_key_moves && !l.counts.empty()) {
    const auto olds = counted_of(l, "old");
    const auto news = counted_of(l, "new");
    std::string key_moved;
    for (std::size_t i = 0; i < olds.size(); ++i) {
      if (i > 0) key_moved.append(" OR ");
      key_moved.append(olds[i]).append(" IS NOT ").append(news[i]);
    }
    for (auto* side : {&count_was, &count_is}) {
      if (side->empty()) {
        side->append(key_moved);
      } else {
        side->insert(0, "(");
        side->append(") AND (").append(key_moved).append(")");
      }
    }
  }
  out += count(l, "old", -1, count_was) + count(l, "new", 1, count_is) + mark_bump(l, marked_moved) +
         finer_bump(l, cells_moved(l, finer_names(l)));
  if (log) out += log_image(l, "0", "old", marked_moved) + log_image(l, "1", "new", marked_moved) + log_trim(l);
  out += "END;\n";
  return out;
}

// The source's columns a key row is derived from: the plain columns and
// what the expressions read.
template <class R>
constexpr std::vector<std::string> source_reads(const List<R>& l) {
  std::vector<std::string> out;
  out.push_back("id");
  out.push_back("owner_id");
  for (const auto& c : l.columns)
    if (c.from.empty()) out.push_back(str(c.name));
  for (const auto& n : split(l.reads))
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  return out;
}

// The triggers that write a list row's key row from its source row and the
// rows that feed it.
template <class R>
constexpr std::string source_triggers(const List<R>& l) {
  const std::string k(l.keys), s(l.source), names = join(key_names(l), ", ");
  std::vector<std::string> sets;
  for (const auto& n : key_names(l))
    if (n != "id") sets.push_back(n + " = excluded." + n);
  const std::string write = "  INSERT INTO " + k + " (" + names + ")\n  " + keys_select(l, l.view) +
                            " WHERE id = new.id\n  ON CONFLICT (id) DO UPDATE SET " + join(sets, ", ") + ";\n";
  std::string out;
  out += "CREATE TRIGGER " + k + "_" + s + "_ai AFTER INSERT ON " + s + " BEGIN\n" + write + "END;\n";
  out += "CREATE TRIGGER " + k + "_" + s + "_au AFTER UPDATE OF " + join(source_reads(l), ", ") + " ON " + s + "\nWHEN " +
         moved(source_reads(l)) + "\nBEGIN\n  DELETE FROM " + k + " WHERE id = old.id AND old.id IS NOT new.id;\n" + write +
         "END;\n";
  out += "CREATE TRIGGER " + k + "_" + s + "_ad AFTER DELETE ON " + s + " BEGIN\n  DELETE FROM " + k +
         " WHERE id = old.id;\nEND;\n";
  for (const auto& f : l.feeders) {
    const std::string ft(f.table);
    std::vector<std::string> fed;
    for (const auto& n : split(f.feeds)) fed.push_back(n + " = v." + n);
    // One row's id is given to the view as it is, so that the view is
    // read for that row alone.
    auto refresh = [&](std::string_view ids) {
      if (ids.find(',') == std::string_view::npos)
        return "  UPDATE " + k + " SET " + join(fed, ", ") + " FROM " + str(l.view) + " v\n  WHERE " + k + ".id = " +
               str(ids) + " AND v.id = " + str(ids) + ";\n";
      return "  UPDATE " + k + " SET " + join(fed, ", ") + " FROM " + str(l.view) + " v\n  WHERE " + k + ".id IN (" +
             str(ids) + ") AND v.id = " + k + ".id;\n";
    };
    const std::string id(f.id_of);
    out += "CREATE TRIGGER " + k + "_" + ft + "_ai AFTER INSERT ON " + ft + " BEGIN\n" + refresh("new." + id) + "END;\n";
    out += "CREATE TRIGGER " + k + "_" + ft + "_ad AFTER DELETE ON " + ft + " BEGIN\n" + refresh("old." + id) + "END;\n";
    out += "CREATE TRIGGER " + k + "_" + ft + "_au AFTER UPDATE OF " + str(f.reads) + " ON " + ft + "\nWHEN " +
           moved(split(f.reads)) + "\nBEGIN\n" + refresh("old." + id + ", new." + id) + "END;\n";
  }
  return out;
}

// The mark moved by the tables the page joins.
template <class R>
constexpr std::string joined_triggers(const List<R>& l) {
  std::string out;
  for (const auto& j : l.joined) {
    const std::string name = "list_versions_" + str(l.name) + "_" + str(j.table), t(j.table);
    if (!j.member.empty()) {
      out += "CREATE TRIGGER " + name + "_au AFTER UPDATE OF " + str(j.watch.empty() ? j.reads : j.watch) + " ON " + t +
             "\nWHEN (" +
             put(j.member, "old.") + " OR " + put(j.member, "new.") + ")\n  AND (" + moved(split(j.reads)) +
             ")\nBEGIN\n" + mark_bump(l) + "END;\n";
      continue;
    }
    out += "CREATE TRIGGER " + name + "_ai AFTER INSERT ON " + t + " BEGIN\n" + mark_bump(l) + "END;\n";
    out += "CREATE TRIGGER " + name + "_ad AFTER DELETE ON " + t + " BEGIN\n" + mark_bump(l) + "END;\n";
    out += "CREATE TRIGGER " + name + "_au AFTER UPDATE OF " + str(j.reads) + " ON " + t + "\nWHEN " +
           moved(split(j.reads)) + "\nBEGIN\n" + mark_bump(l) + "END;\n";
  }
  return out;
}

// The guards against a REPLACE: the rows an INSERT OR REPLACE or UPDATE OR
// REPLACE would take the place of are noted before it (in <table>_replaced,
// empty between statements) and deleted by a DELETE of their own, whose
// triggers uncount them. A plain insert or update onto a taken key notes the
// row too, but fails on the key before the note is used (and the note goes
// with the statement).
template <class R>
constexpr std::string guards(const List<R>& l) {
  std::string out;
  for (const auto& g : l.guarded) {
    const std::string t(g.table), r = t + "_replaced";
    const auto row = split(g.row);
    std::vector<std::string> ks, vs, same, hits, hits_moved, watched, not_old;
    for (std::size_t i = 0; i < row.size(); ++i) {
      ks.push_back("k" + number(i + 1));
      vs.push_back("k" + number(i + 1) + " ANY");
      same.push_back(row[i] + " = new.k" + number(i + 1));
      not_old.push_back(row[i] + " IS old." + row[i]);
    }
    for (const auto& u : g.uniques) {
      std::vector<std::string> eq;
      for (const auto& c : split(u)) {
        eq.push_back(c + " = new." + c);
        if (std::find(watched.begin(), watched.end(), c) == watched.end()) watched.push_back(c);
      }
      hits.push_back("SELECT " + join(row, ", ") + ", NULL FROM " + t + " WHERE " + join(eq, " AND "));
      hits_moved.push_back("SELECT " + join(row, ", ") + " FROM " + t + " WHERE " + join(eq, " AND ") + " AND NOT (" +
                           join(not_old, " AND ") + ")");
    }
    out += "CREATE TABLE " + r + " (" + join(vs, ", ") + ", by_replace INTEGER NOT NULL DEFAULT 1) STRICT;\n";
    out += "CREATE TRIGGER " + r + "_bi BEFORE INSERT ON " + t + " BEGIN\n  INSERT OR IGNORE INTO " + r + " (" +
           join(ks, ", ") + ", by_replace)\n  " + join(hits, "\n  UNION ") + ";\nEND;\n";
    out += "CREATE TRIGGER " + r + "_ai AFTER INSERT ON " + r + " BEGIN\n  DELETE FROM " + t + " WHERE " +
           join(same, " AND ") + ";\n  DELETE FROM " + r + " WHERE rowid = new.rowid;\nEND;\n";
    out += "CREATE TRIGGER " + r + "_bu BEFORE UPDATE OF " + join(watched, ", ") + " ON " + t + "\nWHEN " +
           moved(watched) + "\nBEGIN\n  INSERT OR IGNORE INTO " + r + " SELECT *, NULL FROM (" +
           join(hits_moved, " UNION ") + ");\nEND;\n";
  }
  return out;
}

// Every trigger the declaration writes on a table it does not write again
// itself (the others go with their tables), with those of the earlier form.
template <class R>
constexpr std::string drops(const List<R>& l) {
  std::vector<std::string> triggers;
  for (auto f : l.former) triggers.push_back(str(f));
  for (std::string_view side : {"_ai", "_ad", "_au"}) {
    if (own_keys(l)) {
      triggers.push_back(str(l.keys) + "_" + str(l.source) + str(side));
      for (const auto& f : l.feeders) triggers.push_back(str(l.keys) + "_" + str(f.table) + str(side));
    } else {
      triggers.push_back(trigger_name(l) + str(side));
    }
    for (const auto& j : l.joined) triggers.push_back("list_versions_" + str(l.name) + "_" + str(j.table) + str(side));
  }
  for (const auto& g : l.guarded)
    for (std::string_view side : {"_bi", "_bu"}) triggers.push_back(str(g.table) + "_replaced" + str(side));
  std::string out;
  for (const auto& t : triggers) out += "DROP TRIGGER IF EXISTS " + t + ";\n";
  for (const auto& g : l.guarded) out += "DROP TABLE IF EXISTS " + str(g.table) + "_replaced;\n";
  if (!l.fts.empty()) out += "DROP TABLE IF EXISTS " + str(l.fts) + ";\n";
  if (!l.log.empty()) out += "DROP TABLE IF EXISTS " + str(l.log) + ";\n";
  if (!l.counts.empty()) out += "DROP TABLE IF EXISTS " + str(l.counts) + ";\n";
  if (own_keys(l)) out += "DROP TABLE IF EXISTS " + str(l.keys) + ";\n";
  if (!l.view.empty()) out += "DROP VIEW IF EXISTS " + str(l.view) + ";\n";
  for (const auto& i : l.indexes) out += "DROP INDEX IF EXISTS " + str(i.name) + ";\n";
  return out;
}

// The list's kept state written again from its declaration and filled from
// the base rows; its mark moves (every connection's memory of it goes).
template <class R>
constexpr std::string schema(const List<R>& l) {
  std::string out = drops(l);
  if (own_keys(l)) out += view(l) + key_rows(l);
  for (const auto& i : l.indexes) out += "CREATE INDEX " + str(i.name) + " ON " + str(i.on) + ";\n";
  if (!l.counts.empty()) out += counts_table(l);
  if (!l.fts.empty())
    out += "CREATE VIRTUAL TABLE " + str(l.fts) + " USING fts5(\n  " + str(searched_name(l)) + ", content = '" +
           str(l.keys) + "', content_rowid = 'id', tokenize = 'trigram');\n";
  if (!l.log.empty()) out += log_table(l);
  if (own_keys(l)) out += keys_fill(l);
  if (!l.counts.empty()) out += counts_fill(l);
  if (!l.fts.empty()) out += fts_rebuild(l);
  out += "INSERT OR IGNORE INTO list_versions (list, n) VALUES ('" + str(l.name) + "', 0);\n";
  if (!l.finer.empty())
    out += "CREATE TABLE IF NOT EXISTS " + str(l.finer) + " (\n  id INTEGER PRIMARY KEY CHECK (id = 1),\n  n INTEGER NOT NULL\n) STRICT;\n" +
           "INSERT OR IGNORE INTO " + str(l.finer) + " (id, n) VALUES (1, 0);\n" + finer_bump(l).substr(2);
  out += key_triggers(l);
  if (own_keys(l)) out += source_triggers(l);
  out += joined_triggers(l) + guards(l) + mark_bump(l).substr(2);
  return out;
}

// The recounts of the list's kept state (db/derived_state.cpp).
template <class R>
constexpr std::string keys_held(const List<R>& l) {
  return keys_select(l, l.keys);
}
template <class R>
constexpr std::string keys_recount(const List<R>& l) {
  return keys_select(l, l.view);
}
template <class R>
constexpr std::string keys_rebuild(const List<R>& l) {
  return "DELETE FROM " + str(l.keys) + ";\n" + keys_fill(l);
}
template <class R>
constexpr std::string counts_held(const List<R>& l) {
  return "SELECT " + join(counted_names(l), ", ") + ", n FROM " + str(l.counts) + " WHERE n <> 0";
}
template <class R>
constexpr std::string counts_recount(const List<R>& l) {
  return counts_select(l, own_keys(l) ? l.view : l.source);
}
template <class R>
constexpr std::string counts_rebuild(const List<R>& l) {
  return "DELETE FROM " + str(l.counts) + ";\n" + counts_fill(l);
}
template <class R>
constexpr std::string fts_check(const List<R>& l) {
  return "INSERT INTO " + str(l.fts) + " (" + str(l.fts) + ", rank) VALUES ('integrity-check', 1)";
}
template <class R>
constexpr std::string log_clear(const List<R>& l) {
  return "DELETE FROM " + str(l.log) + ";";
}
// The base tables the key rows and counts come from.
template <class R>
constexpr std::string sources(const List<R>& l) {
  std::string out(l.source);
  for (const auto& f : l.feeders) out += ", " + str(f.table);
  return out;
}

}  // namespace sql

// A text built at compile time, kept as a constant.
template <std::string (*Make)()>
struct Built {
  static constexpr std::size_t size = Make().size();
  static constexpr std::array<char, size + 1> chars = [] {
    std::array<char, size + 1> out{};
    const auto text = Make();
    std::copy(text.begin(), text.end(), out.begin());
    return out;
  }();
  static constexpr std::string_view text{chars.data(), size};
};

// A text of a list `L` (a constant List) made by `Fn`, built at compile time.
template <const auto& L, std::string (*Fn)(const std::remove_cvref_t<decltype(L)>&)>
constexpr std::string make() {
  return Fn(L);
}
template <const auto& L, std::string (*Fn)(const std::remove_cvref_t<decltype(L)>&)>
inline constexpr std::string_view text = Built<&make<L, Fn>>::text;

// Every text of a list `L`.
template <const auto& L>
struct Texts {
  using R = std::remove_cvref_t<decltype(L)>;
  static constexpr std::string_view schema = text<L, &sql::schema>;
  static constexpr std::string_view keys_held = text<L, &sql::keys_held>;
  static constexpr std::string_view keys_recount = text<L, &sql::keys_recount>;
  static constexpr std::string_view keys_rebuild = text<L, &sql::keys_rebuild>;
  static constexpr std::string_view counts_held = text<L, &sql::counts_held>;
  static constexpr std::string_view counts_recount = text<L, &sql::counts_recount>;
  static constexpr std::string_view counts_rebuild = text<L, &sql::counts_rebuild>;
  static constexpr std::string_view fts_check = text<L, &sql::fts_check>;
  static constexpr std::string_view fts_rebuild = text<L, &sql::fts_rebuild>;
  static constexpr std::string_view log_clear = text<L, &sql::log_clear>;
  static constexpr std::string_view sources = text<L, &sql::sources>;
};

// A page's filter conditions from a request: the condition of each column
// the request filters, over the key rows as `alias`, with the values they
// bind (kept here while the statement runs).
struct Filters {
  std::vector<std::string> conditions;
  std::deque<std::string> texts;
  Params values;

  void bind(const Bound& value) {
    if (const auto* n = std::get_if<std::int64_t>(&value)) {
      values.emplace_back(*n);
    } else {
      texts.push_back(std::get<std::string>(value));
      values.emplace_back(texts.back());
    }
  }
  std::string where() const {
    std::string out;
    for (const auto& c : conditions) out += (out.empty() ? "" : " AND ") + c;
    return out;
  }
};

template <class R>
void add_filters(const List<R>& list, const R& request, std::int64_t owner, std::string_view alias, Filters& out) {
  for (const auto& c : list.columns) {
    if (!c.requested) continue;
    auto values = c.requested(request, owner);
    if (!values) continue;
    std::string condition = sql::put(c.compare, sql::of(alias, c.name));
    if (auto list_at = condition.find("(?*)"); list_at != std::string::npos) {
      std::string marks;
      for (std::size_t i = 0; i < values->size(); ++i) marks += i ? ", ?" : "?";
      condition.replace(list_at, 4, "(" + marks + ")");
    }
    if (auto open = condition.find('{'); open != std::string::npos) {
      const auto close = condition.find('}', open);
      const auto part = condition.substr(open + 1, close - open - 1);
      const auto inside = static_cast<std::size_t>(std::ranges::count(part, '?'));
      const auto outside = static_cast<std::size_t>(std::ranges::count(condition, '?')) - inside;
      const auto groups = inside ? (values->size() - outside) / inside : 0;
      std::string repeated;
      for (std::size_t i = 0; i < groups; ++i) repeated += (i ? " OR (" : "(") + part + ")";
      condition.replace(open, close - open + 1, groups ? repeated : std::string("0"));
    }
    for (const auto& v : *values) {
      const auto* text = std::get_if<std::string>(&v);
      if (!c.literal || !text) {
        out.bind(v);
        continue;
      }
      std::string quoted = "'";
      for (char ch : *text) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
      quoted += "'";
      const auto mark = condition.find('?');
      if (mark != std::string::npos) condition.replace(mark, 1, quoted);
    }
    out.conditions.push_back(std::move(condition));
  }
}

}  // namespace vestrano::db::kept

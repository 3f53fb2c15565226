#pragma once
// The orders list's key, declared once: the columns of an order that the
// list's filters compare and its counters group by. Everything the database
// keeps per key is written from this table: the kept tables
// (order_list_counts, order_list_days, order_list_key_codes with its blocks
// order_list_key_blocks), the orders' triggers that keep them for every
// writer, their fill from the stored orders, their recounts
// (db/derived_state.cpp) and the read of the counter keys' codes. A kept
// table carries each key column under the orders' own name, so that a
// page's filter (`o.<column> ...`) reads the same on the orders, on the
// counts and on the codes.
//
// A new filter column: a row here (the schema step below then writes the
// kept tables and triggers again and refills them on the next start), its
// condition in the list's filter (orders_list.cpp, build_filters) and the
// indexes that serve it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "db/kept_list_schema.hpp"

namespace vestrano::db::orders {

struct ListKeyColumn {
  std::string_view name;  // the orders' column and the kept tables' one
  std::string_view type;  // its type in the kept (STRICT) tables
};

inline constexpr ListKeyColumn kListKey[] = {
    {"status", "TEXT"},
    {"courier_code", "TEXT"},
    {"account_id", "INTEGER"},
    {"has_invoice", "INTEGER"},
};

// The SQL texts written from kListKey. Each is built at compile time.
namespace list_key_sql {

// "<row>.status, <row>.courier_code, ..." (no row: the bare names).
constexpr std::string columns(std::string_view row = {}) {
  std::string out;
  for (const auto& c : kListKey) {
    if (!out.empty()) out += ", ";
    if (!row.empty()) out.append(row).append(".");
    out += c.name;
  }
  return out;
}

// "<a>.status <op> <b>.status <join> ..." (no `a`: the bare names).
constexpr std::string each(std::string_view a, std::string_view op, std::string_view b, std::string_view join) {
  std::string out;
  for (const auto& c : kListKey) {
    if (!out.empty()) out += join;
    if (!a.empty()) out.append(a).append(".");
    out.append(c.name).append(op).append(b).append(".").append(c.name);
  }
  return out;
}
// The kept row of `row`'s key: "status = new.status AND ...".
constexpr std::string same(std::string_view row) { return each({}, " = ", row, " AND "); }
// Whether an update moved the key: "old.status IS NOT new.status OR ...".
constexpr std::string moved() { return each("old", " IS NOT ", "new", " OR "); }

// The old image's key columns in a batch's noted row: "was_status, ...",
// or, with `row`, "<row>.was_status, ...".
constexpr std::string was_columns(std::string_view row = {}) {
  std::string out;
  for (const auto& c : kListKey) {
    if (!out.empty()) out += ", ";
    if (!row.empty()) out.append(row).append(".");
    out.append("was_").append(c.name);
  }
  return out;
}

// The key columns of a kept table: "status TEXT NOT NULL,\n  ...".
constexpr std::string declared() {
  std::string out;
  for (const auto& c : kListKey) out.append("  ").append(c.name).append(" ").append(c.type).append(" NOT NULL,\n");
  return out;
}

// Gives `row`'s key a code (when it has none) and sets the order's
// character in its block: 32 + the code at the place of its id among the
// block's 256 (a block is written full length when it is created, so a key
// is set by splicing one character).
constexpr std::string key_set(std::string_view row, std::string_view when = {}) {
  const std::string r(row);
  // `when`, if given, is tested first (before the read of the codes).
  std::string first, also;
  if (!when.empty()) {
    first.append("(").append(when).append(") AND ");
    also.append(" AND (").append(when).append(")");
  }
  return "  INSERT INTO order_list_key_codes (owner_id, " + columns() + ", code)\n    SELECT " + r + ".owner_id, " +
         columns(row) + ",\n      (SELECT coalesce(max(code), 0) + 1 FROM order_list_key_codes WHERE owner_id = " + r +
         ".owner_id)\n    WHERE " + first + "NOT EXISTS (SELECT 1 FROM order_list_key_codes WHERE owner_id = " + r +
         ".owner_id AND " + same(row) + ");\n  INSERT INTO order_list_key_blocks (owner_id, block, keys)\n    SELECT " +
         r + ".owner_id, " + r + ".id >> 8,\n      printf('%*s', " + r + ".id & 255, '') || char(32 + code) || printf('%*s', 255 - (" +
         r + ".id & 255), '')\n    FROM order_list_key_codes WHERE owner_id = " + r + ".owner_id AND " + same(row) + also +
         "\n    ON CONFLICT (owner_id, block) DO UPDATE SET keys = substr(keys, 1, " + r +
         ".id & 255)\n      || substr(excluded.keys, (" + r + ".id & 255) + 1, 1) || substr(keys, (" + r +
         ".id & 255) + 2);\n";
}

// Every stored order's key set as key_set sets it, in id order, through a
// temporary table `fill` whose insert trigger runs it.
constexpr std::string keys_fill(std::string_view fill) {
  const std::string f(fill);
  std::string typed;
  for (const auto& c : kListKey) typed.append(", ").append(c.name).append(" ").append(c.type);
  return "CREATE TEMP TABLE " + f + " (id INTEGER PRIMARY KEY, owner_id INTEGER" + typed + ");\nCREATE TEMP TRIGGER " + f +
         "_ai AFTER INSERT ON " + f + " BEGIN\n" + key_set("new") + "END;\nINSERT INTO temp." + f +
         " (id, owner_id, " + columns() + ")\n  SELECT id, owner_id, " + columns() +
         " FROM main.orders ORDER BY id;\nDROP TABLE temp." + f + ";\n";
}

// The recounts from the orders (the columns of the kept tables, in order).
constexpr std::string counts_recount() {
  return "SELECT owner_id, " + columns() + ", count(*) FROM orders GROUP BY owner_id, " + columns();
}
constexpr std::string days_recount() {
  return "SELECT owner_id, substr(ordered_at, 1, 10), " + columns() + ", lower(courier_name), count(*) FROM orders "
         "GROUP BY owner_id, substr(ordered_at, 1, 10), " + columns() + ", lower(courier_name)";
}
constexpr std::string counts_fill() {
  return "INSERT INTO order_list_counts (owner_id, " + columns() + ", n)\n  " + counts_recount() + ";\n";
}
constexpr std::string days_fill() {
  return "INSERT INTO order_list_days (owner_id, day, " + columns() + ", courier_name, n)\n  " + days_recount() + ";\n";
}

// The kept tables as they hold them and as the orders give them, and
// their rebuilds (for the list of derived state).
constexpr std::string counts_held() {
  return "SELECT owner_id, " + columns() + ", n FROM order_list_counts WHERE n <> 0";
}
constexpr std::string days_held() {
  return "SELECT owner_id, day, " + columns() + ", courier_name, n FROM order_list_days WHERE n <> 0";
}
constexpr std::string counts_rebuild() { return "DELETE FROM order_list_counts;\n" + counts_fill(); }
constexpr std::string days_rebuild() { return "DELETE FROM order_list_days;\n" + days_fill(); }
// Codes of keys no order holds any more may stay (their keys are gone).
constexpr std::string codes_held() {
  return "SELECT c.owner_id, " + columns("c") + " FROM order_list_key_codes c WHERE EXISTS (SELECT 1 FROM orders o "
         "WHERE o.owner_id = c.owner_id AND " + each("o", " = ", "c", " AND ") + ")";
}
constexpr std::string codes_recount() { return "SELECT DISTINCT owner_id, " + columns() + " FROM orders"; }
constexpr std::string blocks_recount() {
  return "SELECT o.owner_id, o.id, c.code FROM orders o JOIN order_list_key_codes c ON c.owner_id = o.owner_id AND " +
         each("c", " = ", "o", " AND ");
}
constexpr std::string blocks_rebuild() {
  return "DELETE FROM order_list_key_blocks;\n" + keys_fill("derived_order_keys_fill");
}

// The counters and the counts per day moved by rows of images (`from`): the
// one rule of each (upsert_counts, upsert_days), run by a synchronisation
// batch over all its rows' images at its end (see kListBatchSql), and by the
// orders' triggers over one row's image at a time (count_row, count_day: no
// grouping, which would sort in a table of its own for every row). Images
// that cancel out write nothing.
constexpr std::string counted_columns() { return "owner_id, " + columns(); }
constexpr std::string day_columns() { return "owner_id, day, " + columns() + ", courier_name"; }
constexpr std::string upsert_counts(std::string_view select) {
  return "  INSERT INTO order_list_counts (" + counted_columns() + ", n)\n    " + std::string(select) +
         "\n    ON CONFLICT (" + counted_columns() + ") DO UPDATE SET n = n + excluded.n;\n";
}
constexpr std::string upsert_days(std::string_view select) {
  return "  INSERT INTO order_list_days (" + day_columns() + ", n)\n    " + std::string(select) + "\n    ON CONFLICT (" +
         day_columns() + ") DO UPDATE SET n = n + excluded.n;\n";
}
constexpr std::string count_rows(std::string_view from) {
  return upsert_counts("SELECT " + counted_columns() + ", sum(d) FROM " + std::string(from) + " WHERE true GROUP BY " +
                       counted_columns() + " HAVING sum(d) <> 0");
}
// `from` holds one row per day and key already (its key is the day
// table's), so its rows are written as they are: grouping them again cost a
// quarter of the write.
constexpr std::string count_days(std::string_view from) {
  return upsert_days("SELECT " + day_columns() + ", d FROM " + std::string(from) + " WHERE d <> 0");
}
// One image of a trigger's `row` ("new" or "old"), counted `d`, when `when`.
constexpr std::string count_row(std::string_view row, std::string_view d, std::string_view when = "true") {
  const std::string r(row);
  return upsert_counts("SELECT " + r + ".owner_id, " + columns(row) + ", " + std::string(d) + " WHERE " +
                       std::string(when));
}
constexpr std::string count_day(std::string_view row, std::string_view d, std::string_view when = "true") {
  const std::string r(row);
  return upsert_days("SELECT " + r + ".owner_id, substr(" + r + ".ordered_at, 1, 10), " + columns(row) + ", lower(" + r +
                     ".courier_name), " + std::string(d) + " WHERE " + std::string(when));
}
// A new stamp for the blocks of keys that `blocks` names (owner, block):
// a kept copy of their keys reads them again.
constexpr std::string stamp_blocks(std::string_view blocks) {
  return "  UPDATE order_list_key_blocks\n    SET stamp = (SELECT max(b.stamp) FROM order_list_key_blocks b WHERE b.owner_id = "
         "order_list_key_blocks.owner_id) + 1\n    WHERE (owner_id, block) IN (" + std::string(blocks) + ");\n";
}

// The same for the one block (`owner`, `block`) of a trigger's row: a lookup
// by the block's key (a list of blocks is gathered in a table of its own).
constexpr std::string stamp_block(std::string_view owner, std::string_view block, std::string_view when = {}) {
  std::string out = "  UPDATE order_list_key_blocks\n    SET stamp = (SELECT max(b.stamp) FROM order_list_key_blocks b WHERE b.owner_id = " +
                    std::string(owner) + ") + 1\n    WHERE owner_id = " + std::string(owner) + " AND block = " + std::string(block);
  if (!when.empty()) out.append(" AND (").append(when).append(")");
  return out + ";\n";
}
// What a synchronisation batch changes of the list, written at its end from
// the images its orders' triggers noted in order_list_moved while it held
// the row of orders_fts_deferral (one short insert per written order
// instead of the writes of every kept table): the codes of the keys new to
// the owner (numbered in the order of the lowest order id that has each),
// each block's keys with its orders' characters set as the splices of
// key_set in the order they were noted would leave them, the counters and
// counts per day by count_rows and count_days over the images' net change
// per day and key, and a new stamp for the blocks of orders whose sort keys
// moved (a block whose keys the batch wrote has its new stamp already).
constexpr std::string batch_codes() {
  return "INSERT INTO order_list_key_codes (owner_id, " + columns() + ", code)\n  SELECT owner_id, " + columns() +
         ",\n    (SELECT coalesce(max(c.code), 0) FROM order_list_key_codes c WHERE c.owner_id = s.owner_id)"
         " + row_number() OVER (PARTITION BY owner_id ORDER BY min(id))\n  FROM order_list_moved s WHERE keyed"
         " AND NOT EXISTS (SELECT 1 FROM order_list_key_codes c WHERE c.owner_id = s.owner_id AND " +
         each("c", " = ", "s", " AND ") + ")\n  GROUP BY owner_id, " + columns() + ";\n";
}
// Each block's characters are set once per order (the last image a batch
// noted of it wins, as the last splice did): the noted characters of a block
// by place, then the block written as its stored keys cut at those places,
// each piece followed by its character (an aggregate takes the rows of its
// ordered subquery in their order). A block written so carries its new stamp
// in the same write (the stamp triggers leave a write that sets the stamp
// alone), so that the batch's stamp of sort keys passes over it.
constexpr std::string batch_keys() {
  const std::string between = "(SELECT max(q.place) FROM order_list_spliced q WHERE q.owner_id = t.owner_id AND "
                              "q.block = t.block AND q.place < m.place)";
  return "INSERT OR REPLACE INTO order_list_spliced (owner_id, block, place, ch)\n"
         "  SELECT s.owner_id, s.id >> 8, s.id & 255, char(32 + c.code)\n  FROM order_list_moved s JOIN "
         "order_list_key_codes c ON c.owner_id = s.owner_id AND " + each("c", " = ", "s", " AND ") +
         "\n  WHERE s.keyed ORDER BY s.seq;\n"
         "INSERT INTO order_list_key_blocks (owner_id, block, keys, stamp)\n"
         "  SELECT t.owner_id, t.block, (SELECT group_concat(substr(t.keys, prior + 2, place - prior - 1) || ch, '') "
         "FROM (\n    SELECT m.place, m.ch, coalesce(" + between + ", -1) AS prior\n"
         "    FROM order_list_spliced m WHERE m.owner_id = t.owner_id AND m.block = t.block ORDER BY m.place))\n"
         "    || substr(t.keys, t.last + 2),\n"
         "    (SELECT coalesce(max(b.stamp), 0) FROM order_list_key_blocks b WHERE b.owner_id = t.owner_id) + 1\n"
         "  FROM (SELECT e.owner_id, e.block, e.last, coalesce(b.keys, printf('%256s', '')) AS keys\n"
         "    FROM (SELECT owner_id, block, max(place) AS last FROM order_list_spliced GROUP BY owner_id, block) e\n"
         "    LEFT JOIN order_list_key_blocks b ON b.owner_id = e.owner_id AND b.block = e.block) t\n"
         "  WHERE true\n  ON CONFLICT (owner_id, block) DO UPDATE SET keys = excluded.keys, stamp = excluded.stamp;\n";
}
// The images' net change per day and key, as order_list_days keeps them:
// each image is added to its day and key's row (a lookup in the few rows
// met so far, where a GROUP BY would sort every image), and count_rows and
// count_days then read these rows instead of every image (a row whose
// images cancel out counts nothing).
constexpr std::string batch_day_moves() {
  const std::string day_key = "owner_id, day, " + columns() + ", courier_name";
  return "INSERT INTO order_list_day_moves (" + day_key + ", d)\n  SELECT " + day_key +
         ", 1 FROM order_list_moved\n  UNION ALL SELECT owner_id, was_day, " + was_columns() +
         ", was_courier_name, -1 FROM order_list_moved WHERE was\n  ON CONFLICT DO UPDATE SET d = d + excluded.d;\n";
}
constexpr std::string batch() {
  return batch_codes() + batch_keys() + batch_day_moves() + count_rows("order_list_day_moves") +
         count_days("order_list_day_moves") + "DELETE FROM order_list_day_moves;\n" +
         stamp_blocks("SELECT owner_id, id >> 8 FROM order_list_moved WHERE sorted EXCEPT SELECT owner_id, block FROM "
                      "order_list_spliced") +
         "DELETE FROM order_list_spliced;\nDELETE FROM order_list_moved;\n";
}

// The stamps of the counter keys' blocks: each block carries the stamp of
// its last write (above every earlier stamp of its owner), so that a
// connection that kept an owner's keys reads again, after a change, only the
// blocks written since; what a stamp cannot tell (a block removed or moved,
// a code added, changed or removed) moves the reset number instead, and the
// reset number moves the orders list's mark (the list's page memory holds
// the keys of its last page while the mark stays).
constexpr std::string stamps() {
  std::string out =
      "CREATE TRIGGER order_list_key_blocks_stamp_ai AFTER INSERT ON order_list_key_blocks WHEN new.stamp = 0 BEGIN\n" +
      stamp_block("new.owner_id", "new.block") +
      "END;\nCREATE TRIGGER order_list_key_blocks_stamp_au AFTER UPDATE OF keys, owner_id, block, stamp ON "
      "order_list_key_blocks\n"
      "WHEN old.keys IS NOT new.keys AND old.owner_id IS new.owner_id AND old.block IS new.block AND old.stamp IS new.stamp\n"
      "BEGIN\n" +
      stamp_block("new.owner_id", "new.block") + "END;\n";
  for (auto [name, when] : {std::pair<std::string_view, std::string_view>{"order_list_key_blocks_moved",
                                                                        "AFTER UPDATE OF owner_id, block ON "
                                                                        "order_list_key_blocks\nWHEN old.owner_id IS "
                                                                        "NOT new.owner_id OR old.block IS NOT new.block"},
                            {"order_list_key_blocks_removed", "AFTER DELETE ON order_list_key_blocks"},
                            {"order_list_key_codes_added", "AFTER INSERT ON order_list_key_codes"},
                            {"order_list_key_codes_changed", "AFTER UPDATE ON order_list_key_codes"},
                            {"order_list_key_codes_removed", "AFTER DELETE ON order_list_key_codes"}})
    out.append("CREATE TRIGGER ").append(name).append(" ").append(when).append(
        "\nBEGIN\n  UPDATE order_list_key_resets SET n = n + 1;\nEND;\n");
  out += "CREATE TRIGGER order_list_key_resets_mark AFTER UPDATE ON order_list_key_resets BEGIN\n"
         "  UPDATE list_versions SET n = n + 1 WHERE list = 'orders';\nEND;\n";
  return out;
}

// The orders list's kept tables and their triggers, written again from the
// declaration and filled from the stored orders. Anything of an earlier
// form goes first; the kept counter keys of every connection are read
// whole again afterwards (the reset number moves).
constexpr std::string schema() {
  const std::string key = columns();
  const std::string day_key = "day, " + key + ", courier_name";
  std::string out;
  for (std::string_view trigger : {"order_list_au", "order_list_counts_ai", "order_list_counts_ad", "order_list_counts_au",
                                   "order_list_keys_ai", "order_list_keys_ad", "order_list_keys_au",
                                   "order_list_sort_keys_au", "order_list_moved_ai", "order_list_moved_au",
                                   "order_list_key_resets_mark"})
    out.append("DROP TRIGGER IF EXISTS ").append(trigger).append(";\n");
  for (std::string_view table : {"order_list_counts", "order_list_days", "order_list_key_blocks",
                                 "order_list_key_codes", "order_list_moved", "order_list_spliced",
                                 "order_list_day_moves"})
    out.append("DROP TABLE IF EXISTS ").append(table).append(";\n");
  out += "CREATE TABLE order_list_counts (\n  owner_id INTEGER NOT NULL,\n" + declared() +
         "  n INTEGER NOT NULL,\n  PRIMARY KEY (owner_id, " + key + ")\n) STRICT, WITHOUT ROWID;\n";
  // A day is an order time's first ten characters (they sort as the times
  // do); the courier name as the courier sort compares it.
  out += "CREATE TABLE order_list_days (\n  owner_id INTEGER NOT NULL,\n  day TEXT NOT NULL,\n" + declared() +
         "  courier_name TEXT NOT NULL,\n  n INTEGER NOT NULL,\n  PRIMARY KEY (owner_id, " + day_key +
         ")\n) STRICT, WITHOUT ROWID;\n"
         "CREATE INDEX idx_order_list_days_name ON order_list_days (owner_id, courier_name, day, n);\n";
  // Codes are never removed, so a code met in a block is always here.
  out += "CREATE TABLE order_list_key_codes (\n  owner_id INTEGER NOT NULL,\n" + declared() +
         "  code INTEGER NOT NULL,\n  PRIMARY KEY (owner_id, " + key +
         "),\n  UNIQUE (owner_id, code)\n) STRICT, WITHOUT ROWID;\n"
         "CREATE TABLE order_list_key_blocks (\n  owner_id INTEGER NOT NULL,\n  block INTEGER NOT NULL,\n"
         "  keys TEXT NOT NULL,\n  stamp INTEGER NOT NULL DEFAULT 0,\n  PRIMARY KEY (owner_id, block)\n) STRICT;\n"
         "CREATE INDEX order_list_key_blocks_stamp_idx ON order_list_key_blocks (owner_id, stamp);\n";
  // The images a batch's orders' triggers note (empty between batches), one
  // row per written order: the row as it now is, and, with `was`, as it was
  // before an update (the was_ columns; an update noted keeps the order's id
  // and owner); `keyed` when the row is new or its key moved, `sorted` when
  // its sort keys moved.
  std::string was_declared;
  for (const auto& c : kListKey) was_declared.append("  was_").append(c.name).append(" ").append(c.type).append(",\n");
  out += "CREATE TABLE order_list_moved (\n  seq INTEGER PRIMARY KEY,\n  id INTEGER NOT NULL,\n"
         "  owner_id INTEGER NOT NULL,\n" + declared() +
         "  day TEXT NOT NULL,\n  courier_name TEXT NOT NULL,\n" + was_declared +
         "  was_day TEXT,\n  was_courier_name TEXT,\n  was INTEGER NOT NULL,\n  keyed INTEGER NOT NULL,\n"
         "  sorted INTEGER NOT NULL\n) STRICT;\n";
  // A batch's working tables (empty between batches): the characters its
  // orders set in their blocks, by place, and its images' net change per
  // day and key (see batch_keys and batch_day_moves). They are tables of the
  // database, not temporary ones: with a temporary database open, the batch's
  // end (temp_store set back) closed it, and the connection then read its
  // whole schema again and compiled every kept statement anew, 6–15 ms a
  // batch and the next pages' statements after it.
  out += "CREATE TABLE order_list_spliced (\n  owner_id INTEGER NOT NULL,\n  block INTEGER NOT NULL,\n"
         "  place INTEGER NOT NULL,\n  ch TEXT NOT NULL,\n  PRIMARY KEY (owner_id, block, place)\n) STRICT, WITHOUT ROWID;\n"
         "CREATE TABLE order_list_day_moves (\n  owner_id INTEGER NOT NULL,\n  day TEXT NOT NULL,\n" + declared() +
         "  courier_name TEXT NOT NULL,\n  d INTEGER NOT NULL,\n  PRIMARY KEY (owner_id, " + day_key +
         ")\n) STRICT, WITHOUT ROWID;\n";
  out += counts_fill() + days_fill() + keys_fill("order_list_keys_fill") + stamps();

  // Each WHEN tests the row's own columns first and whether a batch holds
  // the list's bookkeeping (a read of orders_fts_deferral) last, so that an
  // update that moved none of the columns a trigger follows costs no read.
  const std::string in_batch = "EXISTS (SELECT 1 FROM orders_fts_deferral)";
  const std::string key_moved = "old.owner_id IS NOT new.owner_id OR " + moved();
  const std::string sort_moved =
      "old.ordered_at IS NOT new.ordered_at OR old.amount_pln_minor IS NOT new.amount_pln_minor\n"
      "  OR old.amount_minor IS NOT new.amount_minor OR old.courier_name IS NOT new.courier_name";
  const std::string day_moved =
      "substr(old.ordered_at, 1, 10) IS NOT substr(new.ordered_at, 1, 10)\n"
      "  OR lower(old.courier_name) IS NOT lower(new.courier_name)";
  // An update a batch notes: one that keeps the order's id and owner.
  const std::string noted = "old.id IS new.id AND old.owner_id IS new.owner_id";
  const std::string not_noted = "(old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR NOT " + in_batch + ")";

  out += "CREATE TRIGGER order_list_counts_ai AFTER INSERT ON orders WHEN NOT " + in_batch + "\nBEGIN\n" +
         count_row("new", "1") + count_day("new", "1") + "END;\n";
  out += "CREATE TRIGGER order_list_counts_ad AFTER DELETE ON orders BEGIN\n" + count_row("old", "-1") +
         count_day("old", "-1") + "END;\n";
  out += "CREATE TRIGGER order_list_keys_ai AFTER INSERT ON orders WHEN NOT " + in_batch + "\nBEGIN\n" + key_set("new") +
         "END;\n";
  const std::string clear_key =
      "  UPDATE order_list_key_blocks SET keys = substr(keys, 1, old.id & 255) || ' ' || substr(keys, (old.id & 255) + 2)\n"
      "  WHERE owner_id = old.owner_id AND block = old.id >> 8";
  out += "CREATE TRIGGER order_list_keys_ad AFTER DELETE ON orders BEGIN\n" + clear_key + ";\nEND;\n";
  // An update outside a batch, in one trigger (each trigger an update fires
  // costs a call and a read of orders_fts_deferral, in a batch too): the
  // counters move with the key; the day's counts with the key or the day;
  // the order's character in its block with its key or id (an order that
  // left its place clears it); and a change of its time, amount or courier
  // name moves its block's stamp too (the kept sort keys hold them).
  const std::string keyed = "old.id IS NOT new.id OR " + key_moved;
  const std::string counted_day = "(" + key_moved + ")\n    OR " + day_moved;
  out += "CREATE TRIGGER order_list_au\nAFTER UPDATE OF id, owner_id, " + key +
         ", ordered_at, courier_name, amount_minor, currency, foreign_pln_minor ON orders\nWHEN (" + keyed + "\n  OR " +
         day_moved + "\n  OR " + sort_moved + ")\n  AND " + not_noted + "\nBEGIN\n" + count_row("old", "-1", key_moved) +
         count_row("new", "1", key_moved) + count_day("old", "-1", counted_day) + count_day("new", "1", counted_day) +
         clear_key + "\n    AND (old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id);\n" + key_set("new", keyed) +
         stamp_block("new.owner_id", "new.id >> 8", sort_moved) + "END;\n";

  // What a batch's writes note instead.
  const std::string noted_columns = "id, owner_id, " + key + ", day, courier_name";
  const std::string new_image = "new.id, new.owner_id, " + columns("new") +
                                ", substr(new.ordered_at, 1, 10), lower(new.courier_name)";
  out += "CREATE TRIGGER order_list_moved_ai AFTER INSERT ON orders WHEN " + in_batch +
         "\nBEGIN\n  INSERT INTO order_list_moved (" + noted_columns + ", was, keyed, sorted)\n    VALUES (" + new_image +
         ", 0, 1, 0);\nEND;\n";
  out += "CREATE TRIGGER order_list_moved_au\nAFTER UPDATE OF id, owner_id, " + key +
         ", ordered_at, courier_name, amount_minor, currency, foreign_pln_minor ON orders\nWHEN " + noted + "\n  AND (" +
         moved() + "\n  OR " + day_moved + "\n  OR " + sort_moved + ")\n  AND " + in_batch +
         "\nBEGIN\n  INSERT INTO order_list_moved (" + noted_columns + ", " + was_columns() +
         ", was_day, was_courier_name, was, keyed, sorted)\n    VALUES (" + new_image + ", " + columns("old") +
         ", substr(old.ordered_at, 1, 10), lower(old.courier_name), 1, " + moved() + ",\n    " + sort_moved + ");\nEND;\n";
  out += "UPDATE order_list_key_resets SET n = n + 1;\n";
  return out;
}

// A text built at compile time, kept as a constant.
using kept::Built;

}  // namespace list_key_sql

// The orders list's kept tables and triggers (the schema step "orders_list",
// see db/migrations), and what a synchronisation batch runs at its end.
inline constexpr std::string_view kListSchemaSql = list_key_sql::Built<list_key_sql::schema>::text;
inline constexpr std::string_view kListBatchSql = list_key_sql::Built<list_key_sql::batch>::text;
// The recounts of the kept tables (db/derived_state.cpp).
struct ListKeptSql {
  template <std::string (*Make)()>
  static constexpr std::string_view text = list_key_sql::Built<Make>::text;
  static constexpr std::string_view counts_held = text<list_key_sql::counts_held>;
  static constexpr std::string_view counts_recount = text<list_key_sql::counts_recount>;
  static constexpr std::string_view counts_rebuild = text<list_key_sql::counts_rebuild>;
  static constexpr std::string_view days_held = text<list_key_sql::days_held>;
  static constexpr std::string_view days_recount = text<list_key_sql::days_recount>;
  static constexpr std::string_view days_rebuild = text<list_key_sql::days_rebuild>;
  static constexpr std::string_view codes_held = text<list_key_sql::codes_held>;
  static constexpr std::string_view codes_recount = text<list_key_sql::codes_recount>;
  static constexpr std::string_view blocks_recount = text<list_key_sql::blocks_recount>;
  static constexpr std::string_view blocks_rebuild = text<list_key_sql::blocks_rebuild>;
};

}  // namespace vestrano::db::orders

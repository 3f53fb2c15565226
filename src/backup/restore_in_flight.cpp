#include "backup/restore_in_flight.hpp"

#include <string>

#include "backup/archive.hpp"
#include "db/sqlite.hpp"

namespace vestrano::backup {

namespace {

Status run(db::Connection& conn, const std::string& sql, std::initializer_list<db::Param> params) {
  auto done = conn.execute(sql, params);
  if (!done) return fail(std::move(done.error()));
  return {};
}

// What of the live rows of `table` the restored copy takes beyond the owner:
// a queued photo release only while the restored data holds no upload of
// that image.
std::string_view kept_condition(std::string_view table) {
  if (table == "photo_releases")
    return " AND NOT EXISTS (SELECT 1 FROM main.photo_uploads u WHERE u.owner_id = l.owner_id AND "
           "u.image_id = l.image_id)";
  return {};
}

Status carry_table(db::Connection& conn, std::string_view table, std::int64_t owner) {
  auto names = db::query_row_list(conn, "SELECT name FROM pragma_table_info(?1, 'live') ORDER BY cid",
                                  {std::string(table)}, [](const db::Row& r) { return r.column_text(0); });
  if (!names) return fail(std::move(names.error()));
  if (names->empty()) return fail(AppError::message("brak tabeli " + std::string(table) + " w bazie bieżącej"));
  std::string columns, selected;
  for (const auto& name : *names) {
    const std::string sep = columns.empty() ? "" : ", ";
    columns += sep + quote_identifier(name);
    selected += sep + "l." + quote_identifier(name);
  }
  const std::string q = quote_identifier(table);
  // The names come from the program's own schema; the owner is bound.
  if (auto ok = run(conn, "DELETE FROM main." + q + " WHERE owner_id = ?1", {owner}); !ok) return ok;
  return run(conn,
             "INSERT INTO main." + q + " (" + columns + ") SELECT " + selected + " FROM live." + q +
                 " l WHERE l.owner_id = ?1" + std::string(kept_condition(table)),
             {owner});
}

// No id this computer gave out is given again: every table's counter of
// the restored copy goes on from the live one's where that is further. An
// id can name something at a peer (a refund's command id is made of its
// operation's), and a restored counter would give a new row the id of one
// made after the backup.
Status keep_live_counters(db::Connection& conn) {
  if (auto ok = run(conn,
                    "UPDATE main.sqlite_sequence AS m SET seq = l.seq FROM live.sqlite_sequence AS l "
                    "WHERE l.name = m.name AND l.seq > m.seq",
                    {});
      !ok)
    return ok;
  return run(conn,
             "INSERT INTO main.sqlite_sequence (name, seq) SELECT l.name, l.seq FROM live.sqlite_sequence AS l "
             "WHERE NOT EXISTS (SELECT 1 FROM main.sqlite_sequence AS m WHERE m.name = l.name) "
             "AND EXISTS (SELECT 1 FROM main.sqlite_schema AS t WHERE t.type = 'table' AND t.name = l.name)",
             {});
}

}  // namespace

Status carry_live_actions_in_flight(db::Connection& conn, std::int64_t owner) {
  for (auto table : kComputerActionTables)
    if (auto ok = carry_table(conn, table, owner); !ok)
      return fail(std::move(ok.error()).context("przeniesienie działań w toku do przywracanej bazy: " + std::string(table),
                                              TextOrigin::Fixed));
  if (auto ok = keep_live_counters(conn); !ok)
    return fail(std::move(ok.error()).context("liczniki identyfikatorów przywracanej bazy", TextOrigin::Fixed));
  return {};
}

}  // namespace vestrano::backup

/*
 * Keeps two lists per owner in the database: account connects still waiting for their outcome, and
 * integrations still to be removed from the vendor. A connect is recorded first, then changed by
 * its id as more is learnt, and finally settled, which either deletes the row or leaves it with a
 * refusal. A removal is kept, listed and settled in the same way, but is found by its integration
 * id. Each writer opens its own transaction and passes a failure on before the commit.
 */
#include "db/repository/integrations/pending_connects.hpp"

#include <nlohmann/json.hpp>

#include "db/columns.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::integrations {

namespace {
// Put over a failed write to integration_connects. A failure to begin or commit the transaction is
// passed on without it.
constexpr std::string_view kWhat = "Nie udało się zapisać połączenia konta";
}

Result<std::int64_t> record_pending_connect(Connection& conn, const PendingConnect& connect) {
  // The delete and the insert below belong to one transaction: if the insert fails, the function
  // returns before the commit, so the earlier connect is not given up for nothing.
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // A new id, so that whoever settles the one it replaces leaves it alone.
  auto replaced = conn.execute("DELETE FROM integration_connects WHERE owner_id = ?1 AND platform = ?2",
                               {connect.owner, connect.platform});
  if (!replaced) return fail(std::move(replaced.error()).context(std::string(kWhat)));
  // The known ids are stored as JSON text, {4, 9} as [4,9] and an empty list as []. The refusal,
  // question and created fields of the argument are not written here, nor is its id: a new record
  // starts without them, and the later setters fill them in.
  auto id = query_one_row(
      conn,
      "INSERT INTO integration_connects (owner_id, platform, browser, repair_integration_id, known_ids, "
      "started_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6) RETURNING id",
      {connect.owner, connect.platform, connect.browser, connect.repair, nlohmann::json(connect.known).dump(),
       connect.started_at_ms},
      [](const Row& r) { return r.column_i64(0); });
  if (!id) return fail(std::move(id.error()).context(std::string(kWhat)));
  if (auto ok = tx->commit(); !ok) return fail(std::move(ok.error()));
  return *id;
}

Result<std::vector<PendingConnect>> load_pending_connects(Connection& conn, std::int32_t owner) {
  // Ids serve as the order of recording. One row that cannot be read fails the whole load.
  auto list = query_row_list(
      conn,
      "SELECT id, platform, browser, repair_integration_id, known_ids, started_at_ms, refusal, "
      "question_integration_id, created_integration_id "
      "FROM integration_connects WHERE owner_id = ?1 ORDER BY id",
      {owner}, [owner](const Row& r) -> Result<PendingConnect> {
        PendingConnect c;
        c.owner = owner;
        std::string known;
        // The order of the targets must follow the SELECT list, since the columns are matched by
        // position.
        if (auto read = read_columns(r, c.id, c.platform, c.browser, c.repair, known, c.started_at_ms, c.refusal,
                                 c.question, c.created);
            !read)
          return fail(std::move(read.error()));
        // Written by the program itself as an array of integers.
        auto ids = nlohmann::json::parse(known, nullptr, false);
        // With exceptions switched off, text that does not parse gives a value that is no array,
        // so the known list stays empty and the load goes on. Elements that are not integers are
        // skipped: [4,"x",9] gives 4 and 9.
        if (ids.is_array())
          for (const auto& v : ids)
            if (v.is_number_integer()) c.known.push_back(v.get<std::int64_t>());
        return c;
      });
  if (!list) return fail(std::move(list.error()).context("Nie udało się wczytać połączeń kont"));
  return std::move(*list);
}

Status settle_pending_connect(Connection& conn, std::int32_t owner, std::int64_t id,
                              std::optional<std::string> refusal) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // The number of changed rows is not looked at, so an id that a newer connect has replaced
  // matches nothing and the call still succeeds. The delete has no ?3, hence the separate
  // parameter lists.
  auto done = refusal ? conn.execute("UPDATE integration_connects SET refusal = ?3 WHERE owner_id = ?1 AND id = ?2",
                                     {owner, id, *refusal})
                      : conn.execute("DELETE FROM integration_connects WHERE owner_id = ?1 AND id = ?2", {owner, id});
  if (!done) return fail(std::move(done.error()).context(std::string(kWhat)));
  return tx->commit();
}

Status set_sign_in_question(Connection& conn, std::int32_t owner, std::int64_t id,
                            std::optional<std::int64_t> question) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // A missing question is written as NULL, which takes an earlier one back.
  auto done = conn.execute(
      "UPDATE integration_connects SET question_integration_id = ?3 WHERE owner_id = ?1 AND id = ?2",
      {owner, id, question});
  if (!done) return fail(std::move(done.error()).context(std::string(kWhat)));
  return tx->commit();
}

Status set_connect_created(Connection& conn, std::int32_t owner, std::int64_t id, std::int64_t created) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  auto done = conn.execute(
      "UPDATE integration_connects SET created_integration_id = ?3 WHERE owner_id = ?1 AND id = ?2",
      {owner, id, created});
  if (!done) return fail(std::move(done.error()).context(std::string(kWhat)));
  return tx->commit();
}

// Overwrites the stored list instead of adding to it, so the caller passes the old ids along with
// the new: over a stored [4,9], passing {12} leaves [12], and passing {4, 9, 12} keeps them all.
Status note_known_integrations(Connection& conn, std::int32_t owner, std::int64_t id,
                               const std::vector<std::int64_t>& known) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  auto done = conn.execute("UPDATE integration_connects SET known_ids = ?3 WHERE owner_id = ?1 AND id = ?2",
                           {owner, id, nlohmann::json(known).dump()});
  if (!done) return fail(std::move(done.error()).context(std::string(kWhat)));
  return tx->commit();
}

namespace {
constexpr std::string_view kRemovalWhat = "Nie udało się zapisać odłączenia integracji";
}

Status keep_integration_removal(Connection& conn, const IntegrationRemoval& removal) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // Keeping the same removal twice is no error: the first row stays as it was, with its platform.
  auto kept = conn.execute(
      "INSERT INTO integration_removals (owner_id, integration_id, platform) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (owner_id, integration_id) DO NOTHING",
      {removal.owner, removal.integration_id, removal.platform});
  if (!kept) return fail(std::move(kept.error()).context(std::string(kRemovalWhat)));
  return tx->commit();
}

Result<std::vector<IntegrationRemoval>> load_integration_removals(Connection& conn, std::int32_t owner) {
  auto list = query_row_list(
      conn, "SELECT integration_id, platform FROM integration_removals WHERE owner_id = ?1 ORDER BY integration_id",
      {owner}, [owner](const Row& r) -> Result<IntegrationRemoval> {
        IntegrationRemoval removal;
        removal.owner = owner;
        if (auto read = read_columns(r, removal.integration_id, removal.platform); !read)
          return fail(std::move(read.error()));
        return removal;
      });
  if (!list) return fail(std::move(list.error()).context("Nie udało się wczytać odłączeń integracji"));
  return std::move(*list);
}

Status settle_integration_removal(Connection& conn, std::int32_t owner, std::int64_t integration_id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // A removal already settled matches no row and still counts as success.
  auto done = conn.execute("DELETE FROM integration_removals WHERE owner_id = ?1 AND integration_id = ?2",
                           {owner, integration_id});
  if (!done) return fail(std::move(done.error()).context(std::string(kRemovalWhat)));
  return tx->commit();
}

}  // namespace vestrano::db::integrations

#include "db/repository/offers/offers_jobs.hpp"

#include "db/sqlite.hpp"

namespace vestrano::db::offers {

Result<std::vector<std::int64_t>> close_job_if_complete(Connection& conn, std::int64_t owner, std::int64_t job_id) {
  auto closed = conn.execute(
      "UPDATE multi_listing_jobs SET status = 'done', last_edit = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
      "WHERE id = ?2 AND owner_id = ?1 AND status <> 'done' AND NOT EXISTS "
      "(SELECT 1 FROM offers o WHERE o.owner_id = ?1 AND o.job_id = ?2 AND o.status IS NOT NULL)",
      {owner, job_id}, Caching::Cached);
  if (!closed) return fail(std::move(closed.error()).context("Nie udało się zamknąć zadania"));
  if (*closed == 0) return std::vector<std::int64_t>{};
  auto bases = query_row_list(conn,
                              "SELECT id FROM offers WHERE owner_id = ?1 AND job_id = ?2 AND template_offer_id IS NULL",
                              {owner, job_id}, [](const Row& r) { return r.column_i64(0); }, Caching::Cached);
  if (!bases) return fail(std::move(bases.error()).context("Nie udało się wczytać ofert bazowych zadania"));
  return std::move(*bases);
}

Result<std::vector<records::JobSummary>> load_pending_multi_listing_jobs(Connection& conn, std::int64_t owner) {
  auto jobs = query_row_list(
      conn,
      "SELECT j.id,"
      " (SELECT count(*) FROM job_listings l WHERE l.owner_id = j.owner_id AND l.job_id = j.id),"
      " (SELECT count(*) FROM offers o WHERE o.owner_id = j.owner_id AND o.job_id = j.id AND o.status IS NOT NULL),"
      " j.last_edit"
      " FROM multi_listing_jobs AS j WHERE j.owner_id = ?1 AND j.status IN ('pending', 'running', 'error')"
      " ORDER BY j.last_edit DESC, j.id DESC",
      {owner},
      [](const Row& r) -> Result<records::JobSummary> {
        auto id = r.column_i64(0);
        if (!id) return fail(id.error());
        auto listed = r.column_i64(1);
        if (!listed) return fail(listed.error());
        auto waiting = r.column_i64(2);
        if (!waiting) return fail(waiting.error());
        auto edited = r.column_text(3);
        if (!edited) return fail(edited.error());
        return records::JobSummary{*id, *listed, *listed + *waiting, std::move(*edited)};
      });
  if (!jobs) return fail(std::move(jobs.error()).context("Nie udało się wczytać zapisanych zadań"));
  return std::move(*jobs);
}

}  // namespace vestrano::db::offers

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

}  // namespace vestrano::db::offers

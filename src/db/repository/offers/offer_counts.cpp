/*
 * Counts an owner's sold-out offers with a single cached query, leaving out those that carry a job
 * id.
 */
#include "db/repository/offers/offer_counts.hpp"

#include "db/sqlite.hpp"

namespace vestrano::db::offers {

// Gives 0 when nothing matches, since COUNT yields a row even then; an error means the query
// itself failed.
Result<std::int64_t> count_sold_out_offers(Connection& conn, std::int64_t owner) {
  auto count = query_one_row(conn,
                             "SELECT COUNT(*) FROM offers WHERE owner_id = ?1 AND status = 'sold-out' AND job_id IS NULL",
                             {owner}, [](const Row& r) { return r.column_i64(0); }, Caching::Cached);
  if (!count) return fail(std::move(count.error()).context("oferty wyprzedane", TextOrigin::Fixed));
  return *count;
}

}  // namespace vestrano::db::offers

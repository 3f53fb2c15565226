/*
 * Deletes offers by id together with the job and photo upkeep that follows, and lists the offer
 * ids of one integration. For each chunk the deletion first notes the jobs and photo addresses
 * involved, because the rows that hold them vanish with the DELETE. Once all chunks are gone it
 * closes finished jobs, queues the photos and commits. The ids it returns come from the deleted
 * base offers and from the jobs closed.
 */
#include "db/repository/offers/offers_delete_operation.hpp"

#include <algorithm>
#include <set>
#include <span>

#include <fmt/format.h>

#include "db/columns.hpp"
#include "db/repository/offers/offers_jobs.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::offers {

namespace {

constexpr std::size_t kIdChunk = 500;
// With the owner that makes 2 * 200 + 1 = 401 values; a full id chunk of 500 is read in parts of
// 200, 200 and 100.
constexpr std::size_t kPhotoChunk = 200;  // each id is bound twice

std::string id_placeholders(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += i ? ", ?" : "?";
  return out;
}

}  // namespace

Result<std::vector<std::int64_t>> delete_offers(Connection& conn, std::int64_t owner,
                                                const std::vector<std::int64_t>& ids) {
  if (ids.empty()) return std::vector<std::int64_t>{};
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()).context("Nie udało się rozpocząć usuwania ofert"));
  // A set, because the offers of one job may be spread over several chunks and the job needs
  // closing once.
  std::set<std::int64_t> jobs;
  std::vector<std::int64_t> result;
  std::vector<std::string> urls;
  for (std::size_t start = 0; start < ids.size(); start += kIdChunk) {
    const std::span<const std::int64_t> chunk(ids.data() + start, std::min(kIdChunk, ids.size() - start));
    Params params{owner};
    params.insert(params.end(), chunk.begin(), chunk.end());

    struct JobRow {
      std::int64_t job_id = 0;
      std::optional<std::int64_t> base_offer;
    };
    // The CASE gives the offer's id when it has no template, that is, for a base offer, and NULL
    // for a draft. Either way the job is noted, but only base offers go to the result.
    auto job_rows = query_row_list(
        conn,
        fmt::format("SELECT job_id, CASE WHEN template_offer_id IS NULL THEN id END\nFROM offers\n"
                    "WHERE owner_id = ? AND id IN ({}) AND job_id IS NOT NULL",
                    id_placeholders(chunk.size())),
        params, [](const Row& r) -> Result<JobRow> {
          JobRow j;
          if (auto read = read_columns(r, j.job_id, j.base_offer); !read) return fail(std::move(read.error()));
          return j;
        });
    if (!job_rows) return fail(std::move(job_rows.error()).context("Nie udało się wczytać ofert zadań do usunięcia"));
    for (const auto& j : *job_rows) {
      jobs.insert(j.job_id);
      if (j.base_offer) result.push_back(*j.base_offer);
    }

    // Read before the delete, which cascades to the references; the drafts
    // grown from a deleted base offer go with it.
    for (std::size_t sub = 0; sub < chunk.size(); sub += kPhotoChunk) {
      const auto part = chunk.subspan(sub, std::min(kPhotoChunk, chunk.size() - sub));
      const auto marks = id_placeholders(part.size());
      Params photo_params{owner};
      photo_params.insert(photo_params.end(), part.begin(), part.end());
      // The marks appear twice in the statement, once for the offers themselves and once for their
      // template, so the same ids are added a second time.
      photo_params.insert(photo_params.end(), part.begin(), part.end());
      auto found = read_photo_registry_list(
          conn,
          fmt::format("SELECT DISTINCT r.url\nFROM photo_refs r\n"
                      "JOIN offers o ON o.id = r.offer_id AND o.owner_id = r.owner_id\n"
                      "WHERE r.owner_id = ? AND (o.id IN ({0}) OR o.template_offer_id IN ({0}))",
                      marks),
          photo_params);
      if (!found) return fail(std::move(found.error()));
      urls.insert(urls.end(), found->begin(), found->end());
    }

    auto deleted = conn.execute(
        fmt::format("DELETE FROM offers WHERE owner_id = ? AND id IN ({})", id_placeholders(chunk.size())), params);
    if (!deleted) return fail(std::move(deleted.error()).context("Nie udało się usunąć ofert"));
  }
  // Runs after the last chunk: inside the loop a job could still have drafts that a later chunk is
  // about to delete, and would not look complete.
  for (auto job : jobs) {
    auto bases = close_job_if_complete(conn, owner, job);
    if (!bases) return fail(std::move(bases.error()));
    result.insert(result.end(), bases->begin(), bases->end());
  }
  if (auto queued = queue_photo_releases(conn, owner, urls); !queued) return fail(std::move(queued.error()));
  if (auto done = tx->commit(); !done)
    return fail(std::move(done.error()).context("Nie udało się zatwierdzić usunięcia ofert"));
  // The ids come from two sources that may name the same base offer; sorting puts repeats together
  // for unique.
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

// The integration is recorded on the account, hence the join; the rows come in no fixed order.
Result<std::vector<std::int64_t>> list_account_offer_ids(Connection& conn, std::int64_t owner,
                                                         std::int64_t integration_id) {
  auto ids = query_row_list(conn,
                            "SELECT o.id\nFROM offers o\nJOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id\n"
                            "WHERE o.owner_id = ?1 AND a.integration_id = ?2",
                            {owner, integration_id}, [](const Row& r) { return r.column_i64(0); });
  if (!ids) return fail(std::move(ids.error()).context("Nie udało się wczytać ofert konta"));
  return std::move(*ids);
}

}  // namespace vestrano::db::offers

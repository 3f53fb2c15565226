/*
 * Tracks which base offers of a job still need their photos. The list returns those whose
 * assets_ready is 0; both marking functions set it to 1 on the base offer and on the drafts made
 * from it, so the offer leaves the list and raises the ready count. One marks a batch that has no
 * photos, the other a single offer with its new thumbnail. Each runs its two updates in one
 * transaction, so a base offer and its drafts change together.
 */
#include "db/repository/offers/offers_job_photos.hpp"

#include <fmt/format.h>

#include "db/sqlite.hpp"

namespace vestrano::db::offers {

Result<std::vector<JobOfferPhotoSource>> list_job_offers_awaiting_photos(Connection& conn, std::int64_t owner,
                                                                         std::int64_t job_id) {
  // The details come through a LEFT JOIN so that an offer without a details row is still listed,
  // with no data; an offer whose account is missing or has another owner is left out.
  auto rows = query_row_list(
      conn,
      "SELECT o.id, lower(a.platform), o.thumbnail_url, d.data FROM offers o "
      "JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id "
      "LEFT JOIN offer_details d ON d.offer_id = o.id AND d.owner_id = o.owner_id "
      "WHERE o.owner_id = ?1 AND o.job_id = ?2 AND o.template_offer_id IS NULL AND o.assets_ready = 0 "
      "ORDER BY o.id",
      {owner, job_id},
      [](const Row& r) -> Result<JobOfferPhotoSource> {
        JobOfferPhotoSource source;
        auto id = r.column_i64(0);
        if (!id) return fail(id.error());
        auto platform = r.column_text(1);
        if (!platform) return fail(platform.error());
        auto thumbnail = r.column_optional_text(2);
        if (!thumbnail) return fail(thumbnail.error());
        auto data = r.column_optional_text(3);
        if (!data) return fail(data.error());
        return JobOfferPhotoSource{*id, std::move(*platform), std::move(*thumbnail), std::move(*data)};
      },
      Caching::Cached);
  if (!rows) return fail(std::move(rows.error()).context("Nie udało się odczytać zdjęć do pobrania"));
  return std::move(*rows);
}

Status mark_offers_without_photos(Connection& conn, std::int64_t owner, const std::vector<std::int64_t>& offer_ids) {
  if (offer_ids.empty()) return {};
  std::string marks;
  // One list of values serves both updates, since each takes the owner first and then the same
  // ids.
  Params params{owner};
  for (auto id : offer_ids) {
    marks += marks.empty() ? "?" : ", ?";
    params.emplace_back(id);
  }
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()).context("Nie udało się otworzyć transakcji ofert bez zdjęć"));
  auto bases = conn.execute(fmt::format("UPDATE offers SET assets_ready = 1 WHERE owner_id = ? AND id IN ({})", marks),
                            params);
  if (!bases) return fail(std::move(bases.error()).context("Nie udało się oznaczyć ofert bez zdjęć"));
  // The drafts are found by their template, so passing the base offer ids is enough.
  // has_images_listed is reset on the drafts but left as it is on the base offers.
  auto drafts = conn.execute(
      fmt::format("UPDATE offers SET assets_ready = 1, has_images_listed = NULL "
                  "WHERE owner_id = ? AND template_offer_id IN ({})",
                  marks),
      params);
  if (!drafts) return fail(std::move(drafts.error()).context("Nie udało się oznaczyć szkiców bez zdjęć"));
  if (auto done = tx->commit(); !done)
    return fail(std::move(done.error()).context("Nie udało się zatwierdzić ofert bez zdjęć"));
  return {};
}

Status mark_offer_photos_ready(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                               std::string_view thumbnail_path) {
  const auto id_text = std::to_string(offer_id);
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()).context("Nie udało się otworzyć transakcji zdjęć oferty " + id_text));
  // The numbered ?2 is bound once and used twice: for offer 12 it matches row 12 and every draft
  // whose template is 12.
  auto ready = conn.execute(
      "UPDATE offers SET assets_ready = 1 WHERE owner_id = ?1 AND (id = ?2 OR template_offer_id = ?2)",
      {owner, offer_id}, Caching::Cached);
  if (!ready) return fail(std::move(ready.error()).context("Nie udało się oznaczyć zdjęć oferty " + id_text));
  // A separate statement because its condition is narrower: a row without a thumbnail becomes
  // ready but keeps its NULL.
  auto thumb = conn.execute(
      "UPDATE offers SET thumbnail_url = ?3 WHERE owner_id = ?1 AND (id = ?2 OR template_offer_id = ?2) "
      "AND thumbnail_url IS NOT NULL",
      {owner, offer_id, thumbnail_path}, Caching::Cached);
  if (!thumb) return fail(std::move(thumb.error()).context("Nie udało się zapisać miniatury oferty " + id_text));
  if (auto done = tx->commit(); !done)
    return fail(std::move(done.error()).context("Nie udało się zatwierdzić zdjęć oferty " + id_text));
  return {};
}

Result<std::pair<std::int64_t, std::int64_t>> count_job_photo_assets(Connection& conn, std::int64_t owner,
                                                                     std::int64_t job_id) {
  // SUM over no rows is NULL in SQL, so COALESCE makes a job without base offers count as 0 of 0.
  // With three base offers, two of them ready, the pair is 2 and 3; drafts are not counted.
  auto counts = query_one_row(
      conn,
      "SELECT COALESCE(SUM(assets_ready), 0), COUNT(*) FROM offers "
      "WHERE owner_id = ?1 AND job_id = ?2 AND template_offer_id IS NULL",
      {owner, job_id},
      [](const Row& r) -> Result<std::pair<std::int64_t, std::int64_t>> {
        auto ready = r.column_i64(0);
        if (!ready) return fail(ready.error());
        auto total = r.column_i64(1);
        if (!total) return fail(total.error());
        return std::pair{*ready, *total};
      },
      Caching::Cached);
  if (!counts) return fail(std::move(counts.error()).context("Nie udało się policzyć pobranych zdjęć"));
  return *counts;
}

}  // namespace vestrano::db::offers

/*
 * Loads an offer with its JSON content into one editor object and writes that object back across
 * the offer row, its details row and the photo references. Reading and writing are mirror images:
 * optional fields map to NULL, and missing content maps to a missing details row. The row writer
 * opens no transaction, so saving and photo import each wrap it in their own. Ownership is checked
 * by the statements themselves, and a foreign offer is reported the same way as a missing one.
 */
#include "db/repository/offers/offer_editor_data.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/platform_names.hpp"
#include "db/columns.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "db/repository/offers/offers_table.hpp"
#include "db/sqlite.hpp"
#include "records/enum_codes.hpp"

namespace vestrano::db::offers {
namespace {

// The column order is the contract with read_editor_offer, which reads by position; change both
// together. The LEFT JOIN keeps an offer that has no details row, with data as NULL.
constexpr std::string_view kLoadSql = R"sql(
SELECT o.id, o.account_id, o.channel, o.external_id, o.job_id, o.template_offer_id, o.title, o.sku,
       o.thumbnail_url, o.url, o.status, o.price_minor, o.currency, o.quantity, o.vat_rate, o.assets_ready,
       o.has_images_listed, o.error_message, d.data
FROM v_offers o
LEFT JOIN offer_details d ON d.offer_id = o.id AND d.owner_id = o.owner_id
WHERE o.owner_id = ?1 AND o.id = ?2)sql";

// The WHERE on the conflict branch guards ownership: for an id held by another owner nothing is
// updated and RETURNING gives no row, which the writer turns into an error. The parameters ?1 to
// ?18 follow the order of the list in write_offer_editor_row. The channel is read from the view
// but not written here.
constexpr std::string_view kUpsertSql = R"sql(
INSERT INTO offers (id, owner_id, account_id, external_id, job_id, template_offer_id, title, sku, thumbnail_url, url,
                    status, price_minor, currency, quantity, vat_rate, assets_ready, has_images_listed, error_message)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)
ON CONFLICT (id) DO UPDATE SET
  account_id = excluded.account_id, external_id = excluded.external_id, job_id = excluded.job_id,
  template_offer_id = excluded.template_offer_id, title = excluded.title, sku = excluded.sku,
  thumbnail_url = excluded.thumbnail_url, url = excluded.url, status = excluded.status,
  price_minor = excluded.price_minor, currency = excluded.currency, quantity = excluded.quantity,
  vat_rate = excluded.vat_rate, assets_ready = excluded.assets_ready,
  has_images_listed = excluded.has_images_listed, error_message = excluded.error_message
WHERE offers.owner_id = excluded.owner_id
RETURNING id)sql";

// Columns that need conversion go through locals first; the others land in the offer directly.
Result<EditorOffer> read_editor_offer(const Row& row) {
  EditorOffer offer;
  std::int64_t id = 0;
  std::string channel;
  std::optional<std::string> status;
  std::optional<std::int64_t> images_listed;
  std::optional<std::string> data;
  auto read = read_columns(row, id, offer.account_id, channel, offer.external_id, offer.job_id,
                           offer.template_offer_id, offer.title, offer.sku, offer.thumbnail_url, offer.url, status,
                           offer.price_minor, offer.currency, offer.quantity, offer.vat_rate, offer.assets_ready,
                           images_listed, offer.error_message, data);
  if (!read) return fail(std::move(read.error()));
  offer.id = id;
  auto parsed_channel = read_stored_channel(channel);
  if (!parsed_channel) return fail(std::move(parsed_channel.error()));
  offer.channel = std::move(*parsed_channel);
  if (status) {
    auto parsed = parse_offer_status_from_db(*status);
    if (!parsed) return fail(std::move(parsed.error()));
    offer.status = *parsed;
  }
  // Three states survive the read: NULL leaves the flag unset, 0 gives false, any other number
  // gives true.
  if (images_listed) offer.has_images_listed = *images_listed != 0;
  if (data) {
    auto parsed = json::parse_value_text(*data);
    // A parse failure arrives as a discarded value, so it has to be tested before the value is
    // stored in the offer.
    if (parsed.is_discarded()) return fail(AppError::json("Treść oferty nie jest poprawnym JSON-em"));
    offer.data = std::move(parsed);
  }
  return offer;
}

}  // namespace

Result<std::optional<EditorOffer>> load_offer_for_editor(Connection& conn, std::int64_t owner, std::int64_t offer_id) {
  auto offer = query_optional_row(conn, kLoadSql, {owner, offer_id}, read_editor_offer);
  if (!offer) return fail(std::move(offer.error()).context(fmt::format("Nie udało się wczytać oferty {}", offer_id)));
  return std::move(*offer);
}

// Must run inside the caller's transaction: it changes the offer, its content and its photo
// references in turn, and a failure midway would otherwise leave them out of step. It overwrites
// the listed columns with what the offer holds, so a caller changing one field has to start from a
// freshly loaded offer.
Result<std::int64_t> write_offer_editor_row(Connection& conn, std::int64_t owner, const EditorOffer& offer) {
  std::optional<std::string> status;
  if (offer.status) status = std::string(json::enum_text(*offer.status));
  std::optional<std::int64_t> images_listed;
  if (offer.has_images_listed) images_listed = *offer.has_images_listed ? 1 : 0;
  const Params params = {offer.id,
                         owner,
                         offer.account_id,
                         offer.external_id,
                         offer.job_id,
                         offer.template_offer_id,
                         offer.title,
                         offer.sku,
                         offer.thumbnail_url,
                         offer.url,
                         status,
                         offer.price_minor,
                         offer.currency,
                         offer.quantity,
                         offer.vat_rate,
                         offer.assets_ready,
                         images_listed,
                         offer.error_message};
  auto id = query_optional_row(conn, kUpsertSql, params, [](const Row& r) { return r.column_i64(0); });
  if (!id) return fail(std::move(id.error()).context("Nie udało się zapisać oferty"));
  // No returned row means the conflict was with another owner's offer, so the content below is not
  // reached.
  if (!*id) return fail(AppError::fixed("Oferta nie istnieje albo należy do kogoś innego"));
  // The later statements use the id returned by the database rather than the one in the offer.
  const std::int64_t offer_id = **id;

  std::optional<std::string> content;
  if (offer.data) content = offer.data->dump();
  // An offer without data loses its details row, so the next load again gives no data. The
  // upsert's conflict branch does not compare owners; the offer upsert above has already done so
  // for this id.
  auto written = content ? conn.execute(
                               "INSERT INTO offer_details (offer_id, owner_id, data) VALUES (?1, ?2, ?3) "
                               "ON CONFLICT (offer_id) DO UPDATE SET data = excluded.data",
                               {offer_id, owner, *content})
                         : conn.execute("DELETE FROM offer_details WHERE offer_id = ?1 AND owner_id = ?2",
                                        {offer_id, owner});
  if (!written)
    return fail(std::move(written.error()).context(fmt::format("Nie udało się zapisać treści oferty {}", offer_id)));

  // This is a view into content, which must stay alive and unchanged until the refresh returns. It
  // is empty when the details row was deleted.
  std::optional<std::string_view> refs_content;
  if (content) refs_content = *content;
  if (auto refs = refresh_offer_photo_refs(conn, owner, offer_id, refs_content); !refs) return fail(std::move(refs.error()));
  return offer_id;
}

// Any failed write returns before the commit, so the id is handed out only for a committed offer.
Result<std::int64_t> save_offer_editor_data(Connection& conn, std::int64_t owner, const EditorOffer& offer) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  auto id = write_offer_editor_row(conn, owner, offer);
  if (!id) return fail(std::move(id.error()));
  if (auto committed = tx->commit(); !committed) return fail(std::move(committed.error()));
  return *id;
}

AppError offer_not_found_error(std::int64_t offer_id) {
  return err::code_with_detail_error(err::offer_not_found, {{"offerId", offer_id}});
}

// The platform is lowercased in SQL before parsing, so "Allegro" and "allegro" reach the parser as
// the same text. An account of another owner is reported as not existing.
Result<platforms::MarketplacePlatform> get_account_platform(Connection& conn, std::int64_t owner,
                                                            std::int64_t account_id) {
  auto platform = query_optional_row(conn, "SELECT lower(platform) FROM accounts WHERE id = ?1 AND owner_id = ?2",
                                     {account_id, owner}, [](const Row& r) { return r.column_text(0); });
  if (!platform)
    return fail(std::move(platform.error()).context(fmt::format("Nie udało się wczytać konta {}", account_id)));
  if (!*platform) return fail(AppError::fixed(fmt::format("Konto {} nie istnieje", account_id)));
  return platforms::parse_marketplace_platform(**platform);
}

// Marks the photos as listed and, when a callback is given, lets it rebuild the content, all in
// one transaction. An error from the callback also ends the import before the commit, so the mark
// is not kept without the images.
Status record_offer_photo_import(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                                 const std::optional<std::string>& error_message,
                                 const ImportedImagesContent& add_images) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // Without a new message, coalesce keeps the stored one; this call can replace an error message
  // but not clear it.
  auto marked = conn.execute(
      "UPDATE offers SET has_images_listed = 1, error_message = coalesce(?3, error_message) "
      "WHERE id = ?2 AND owner_id = ?1",
      {owner, offer_id, error_message});
  if (!marked)
    return fail(std::move(marked.error()).context(fmt::format("Nie udało się zapisać importu zdjęć oferty {}", offer_id)));
  if (*marked == 0) return fail(AppError::fixed("Oferta nie istnieje albo należy do kogoś innego"));
  if (add_images) {
    // Loading has to come after the update. The write below puts back the loaded columns, so an
    // offer read earlier would restore the old flag and error message over the new ones.
    auto stored = load_offer_for_editor(conn, owner, offer_id);
    if (!stored) return fail(std::move(stored.error()));
    if (!*stored) return fail(AppError::fixed("Oferta nie istnieje albo należy do kogoś innego"));
    // The callback receives the stored content by move, and its result replaces that content
    // whole, so it must return the existing parts it wants to keep.
    auto content = add_images(std::move((*stored)->data));
    if (!content) return fail(std::move(content.error()));
    (*stored)->data = std::move(*content);
    // Uses the row writer and not save_offer_editor_data, which would begin a second transaction
    // while this one is open; SQLite does not nest BEGIN.
    if (auto written = write_offer_editor_row(conn, owner, **stored); !written) return fail(std::move(written.error()));
  }
  return tx->commit();
}

// Drafts whose flag is NULL are not counted, as NULL = 0 is not true in SQL. With flags 0, 0, 1
// and NULL the result is 2, and it drops to 1 once record_offer_photo_import has marked one of the
// waiting drafts.
Result<std::int64_t> count_drafts_awaiting_images(Connection& conn, std::int64_t owner, std::int64_t base_offer_id) {
  auto count = query_one_row(
      conn, "SELECT count(*) FROM offers WHERE owner_id = ?1 AND template_offer_id = ?2 AND has_images_listed = 0",
      {owner, base_offer_id}, [](const Row& r) { return r.column_i64(0); });
  if (!count) return fail(std::move(count.error()).context("Nie udało się policzyć szkiców czekających na zdjęcia"));
  return *count;
}

}  // namespace vestrano::db::offers

/*
 * Looks up an account's platform code and saves a new offer draft. insert_new_offer_draft turns
 * the optional JSON content into text first, then writes the offer row and, when there is content,
 * its details row in one immediate transaction.
 */
#include "db/repository/offers/offers_new_draft.hpp"

#include <nlohmann/json.hpp>

#include "db/sqlite.hpp"

namespace vestrano::db::offers {

// The owner is part of the lookup, so an account id that belongs to another owner matches no row.
Result<std::string> get_account_platform(Connection& conn, std::int64_t owner, std::int64_t account_id) {
  auto platform = query_one_row(conn, "SELECT lower(platform) FROM accounts WHERE id = ?1 AND owner_id = ?2",
                                {account_id, owner}, [](const Row& r) { return r.column_text(0); }, Caching::Cached);
  if (!platform) return fail(std::move(platform.error()).context("Nie udało się wczytać platformy konta"));
  return std::move(*platform);
}

Result<std::int64_t> insert_new_offer_draft(Connection& conn, std::int64_t owner, const EditorOffer& offer) {
  std::optional<std::string> details;
  // Done before the transaction opens, so content that cannot be serialised, such as a string with
  // invalid UTF-8, fails without taking the write lock.
  if (offer.data) {
    try {
      details = offer.data->dump();
    } catch (const nlohmann::json::exception& e) {
      return fail(AppError::json(e.what()).context("Nie udało się złożyć treści oferty"));
    }
  }
  const std::optional<std::string_view> status =
      offer.status ? std::optional<std::string_view>(json::enum_text(*offer.status)) : std::nullopt;
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  auto inserted = conn.execute(
      "INSERT INTO offers (owner_id, account_id, external_id, job_id, template_offer_id, title, sku, thumbnail_url, "
      "url, status, price_minor, currency, quantity, vat_rate, assets_ready, has_images_listed, error_message) "
      "VALUES (?1, ?2, NULL, NULL, NULL, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
      {owner, offer.account_id, offer.title, offer.sku, offer.thumbnail_url, offer.url, status, offer.price_minor,
       offer.currency, offer.quantity, offer.vat_rate, offer.assets_ready, offer.has_images_listed,
       offer.error_message});
  if (!inserted) return fail(std::move(inserted.error()).context("Nie udało się zapisać nowej oferty"));
  // Must be read before the offer_details insert below, which can change the connection's last row
  // id.
  const auto id = conn.last_insert_rowid();
  // An offer without content gets no offer_details row at all.
  if (details) {
    auto stored = conn.execute("INSERT INTO offer_details (offer_id, owner_id, data) VALUES (?1, ?2, ?3)",
                               {id, owner, *details});
    if (!stored) return fail(std::move(stored.error()).context("Nie udało się zapisać treści nowej oferty"));
  }
  if (auto done = tx->commit(); !done) return fail(std::move(done.error()));
  return id;
}

}  // namespace vestrano::db::offers

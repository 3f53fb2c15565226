/*
 * Tells which offers already have a usable picture and stores fetched pictures for the others. The
 * check runs one cached lookup per offer id over the offers table and the fallback table; the save
 * writes the fallback table alone. A save renews fetched_at, the time from which the check counts
 * its 30 days.
 */
#include "db/repository/orders/fallback_images.hpp"

#include <fmt/format.h>

#include "db/sqlite.hpp"
#include "db/step_label.hpp"

namespace vestrano::db::orders {

namespace {

// Both sides of the date comparison are UTC text of the same fixed width, so comparing them as
// strings orders them by time; fetched_at has to keep this format.
constexpr std::string_view kKnown =
    "SELECT EXISTS (SELECT 1 FROM offers WHERE owner_id = ?1 AND account_id = ?2 AND external_id = ?3 "
    "AND thumbnail_url IS NOT NULL AND thumbnail_url <> '') "
    "OR EXISTS (SELECT 1 FROM fallback_images_for_order WHERE owner_id = ?1 AND account_id = ?2 AND offer_id = ?3 "
    "AND fetched_at >= strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-30 days'))";

// Selecting from accounts makes the owner check part of the insert: a foreign account yields no
// row, hence no write and no error.
constexpr std::string_view kSave =
    "INSERT INTO fallback_images_for_order (owner_id, account_id, offer_id, image_url, fetched_at) "
    "SELECT ?1, id, ?3, ?4, strftime('%Y-%m-%dT%H:%M:%fZ', 'now') FROM accounts WHERE id = ?2 AND owner_id = ?1 "
    "ON CONFLICT (owner_id, account_id, offer_id) "
    "DO UPDATE SET image_url = excluded.image_url, fetched_at = excluded.fetched_at";

}  // namespace

Result<std::set<std::string>> check_order_item_image_known(Connection& conn, std::int64_t owner, std::int64_t account,
                                                           const std::vector<std::string>& offer_ids) {
  std::set<std::string> known;
  for (const auto& id : offer_ids) {
    auto exists = query_one_row(conn, kKnown, {Param(owner), Param(account), Param(id)},
                                [](const Row& row) { return row.column_bool(0); }, Caching::Cached);
    if (!exists) return fail(labelled(std::move(exists.error()), "odczyt zdjęć ofert"));
    if (*exists) known.insert(id);
  }
  return known;
}

Status save_fallback_order_images(Connection& conn, std::int64_t owner, std::int64_t account,
                                  const std::map<std::string, std::string>& pictures) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(labelled(std::move(tx.error()), "zapis zdjęć pozycji zamówień"));
  for (const auto& [offer, url] : pictures) {
    // A row with an empty URL would make the check report the offer as known, since it looks only
    // at the row's age.
    if (url.empty()) continue;
    auto saved = conn.execute(kSave, {Param(owner), Param(account), Param(offer), Param(url)}, Caching::Cached);
    if (!saved) return fail(labelled(std::move(saved.error()), fmt::format("zapis zdjęcia oferty {}", offer)));
  }
  if (auto committed = tx->commit(); !committed)
    return fail(labelled(std::move(committed.error()), "zapis zdjęć pozycji zamówień"));
  return {};
}

}  // namespace vestrano::db::orders

#pragma once
// One stored offer as the offer editor loads and saves it: its row in
// `offers` with its content document in `offer_details`, and the platform of
// a marketplace account. Plain functions over the caller's connection; the
// caller has read the signed-in owner, and every statement is bound to it.
#include <cstdint>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "core/platform_codes.hpp"
#include "records/offer_records.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::offers {

// None when the owner has no offer with that id (another owner's included);
// any failure carries "Nie udało się wczytać oferty <id>".
// A command tells that none as "err_offer_not_found" with {"offerId": id}
// (offer_not_found_error): the offer went, nothing failed locally.
Result<std::optional<EditorOffer>> load_offer_for_editor(Connection& conn, std::int64_t owner, std::int64_t offer_id);
AppError offer_not_found_error(std::int64_t offer_id);

// Caller's transaction: upserts the row (a new row without an id), upserts or
// deletes the content and follows the photo references. Gives the offer id;
// another owner's id fails with "Oferta nie istnieje albo należy do kogoś
// innego" and writes nothing.
Result<std::int64_t> write_offer_editor_row(Connection& conn, std::int64_t owner, const EditorOffer& offer);

// Own immediate transaction around write_offer_editor_row; nothing of a
// failed save remains.
Result<std::int64_t> save_offer_editor_data(Connection& conn, std::int64_t owner, const EditorOffer& offer);

// The marketplace of an account of the owner, disconnected or not; no such
// account fails with "Konto <id> nie istnieje".
Result<platforms::MarketplacePlatform> get_account_platform(Connection& conn, std::int64_t owner,
                                                            std::int64_t account_id);

// The offer's content with the imported pictures added, from the content
// stored now (none: the offer has no content row).
using ImportedImagesContent = std::function<Result<nlohmann::json>(std::optional<nlohmann::json> stored)>;

// Own immediate transaction: the outcome of a photo import, and nothing else
// of the offer (a save or a send made while the import ran stays whole):
// `has_images_listed` set, `error_message` replaced when one is given, and,
// with `add_images`, the imported pictures written into the content as it is
// stored now, so that they stay with the offer before it is saved.
// Another owner's or a missing offer fails with "Oferta nie istnieje albo
// należy do kogoś innego".
Status record_offer_photo_import(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                                 const std::optional<std::string>& error_message,
                                 const ImportedImagesContent& add_images = {});

// The owner's drafts grown from `base_offer_id` whose photos are not imported yet.
Result<std::int64_t> count_drafts_awaiting_images(Connection& conn, std::int64_t owner, std::int64_t base_offer_id);

}  // namespace vestrano::db::offers

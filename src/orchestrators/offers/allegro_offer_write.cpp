/*
 * Sends an edited offer row to Allegro and gives it back with Allegro's answer folded in. The
 * entry point picks one of two coroutines by whether the row has an external id. The create path
 * turns the row into a full body, keeps the intent before the POST and the new id right after it.
 * The change path reads the live offer first, lays the form over it and sends the difference
 * between the two states. Both parse the row's stored details into a typed record, edit through
 * the row, and stop at the first failed step that would leave the result wrong.
 */
#include "orchestrators/offers/allegro_offer_write.hpp"

#include <utility>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "db/hooks.hpp"
#include "core/json/json.hpp"
#include "orchestrators/offers/allegro_catalog.hpp"
#include "orchestrators/offers/offer_editor/platforms/allegro_apply.hpp"
#include "orchestrators/offers/offer_editor/platforms/allegro_schema.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/allegro/offer_conversion.hpp"

namespace vestrano::offers {
namespace {

namespace pf = platforms;
using EditedAllegroOffer = pf::AllegroSaleProductOfferPatchRequestV1;
using WrittenAllegroOffer = pf::AllegroDecoded<pf::AllegroSaleProductOfferResponseV1>;

// Members whose cleared form Allegro takes although they are neither lists
// nor nullable: an object of optional references only.
constexpr std::string_view kClearedAsEmptyObject[] = {"afterSalesServices"};

// The form a cleared member is sent in, or none when the body has none.
std::optional<nlohmann::json> cleared_form(const std::string& key, const nlohmann::json& stored_value) {
  // The record itself supplies the JSON names: each setting put to null here appears as a key when
  // written out, so the lookup below needs no second list of strings. A new nullable setting
  // becomes clearable by being set to null here.
  static const EditedAllegroOffer kNullable = [] {
    EditedAllegroOffer p;
    p.sizeTable.set_null();
    p.taxSettings.set_null();
    p.messageToSellerSettings.set_null();
    return p;
  }();
  static const nlohmann::json kNullableKeys = json::to_value(kNullable);
  // The key decides before the stored value's type does, so a nullable setting goes out as null
  // whatever it held. For the rest, a stored list gives [], and a stored object whose name is not
  // listed above gives none, which makes the diff refuse the save.
  if (kNullableKeys.contains(key)) return nlohmann::json(nullptr);
  if (stored_value.is_array()) return nlohmann::json::array();
  for (auto name : kClearedAsEmptyObject)
    if (key == name) return nlohmann::json::object();
  return std::nullopt;
}

// The offer Allegro names in its first answer: the body's id, else the
// offer of the operation a 202 points at.
std::optional<std::string> named_offer_id(const pf::AllegroApiClient& client, const WrittenAllegroOffer& reply) {
  // An empty id counts as no id, so the caller never keeps a blank one. Without an id in the body,
  // only a 202 is searched for an operation address.
  if (reply.record.id && !reply.record.id->empty()) return *reply.record.id;
  if (reply.status != 202) return std::nullopt;
  auto reference = pf::parse_allegro_operation_location(reply.headers, client.api_base_url);
  if (!reference) return std::nullopt;
  return reference->offer_id;
}

// What Allegro will list the new offer by: its external id (the SKU), its
// name and its category.
db::offers::OfferCreateIntent create_intent_of(const pf::AllegroSaleProductOfferRequestV1& body) {
  db::offers::OfferCreateIntent intent;
  if (body.external && body.external->id && !body.external->id->empty()) intent.reference = *body.external->id;
  intent.name = body.name.value_or("");
  // The category is raw JSON here, so its shape is checked step by step. An id that is absent or
  // not a string, such as the number 12, leaves the intent without a category instead of throwing.
  if (body.category && body.category->is_object())
    if (auto id = body.category->find("id"); id != body.category->end() && id->is_string())
      intent.category_id = id->get<std::string>();
  return intent;
}

Task<Result<EditorOffer>> create_allegro_offer_from_form(const AllegroOfferWriteContext& ctx, std::optional<EditorOffer> stored,
                                       const offer_editor::OfferEditorSchema& schema) {
  const auto& client = *ctx.client;
  // The product goes into the stored row before the form does, so the form's fields are applied
  // over the product's data. With no stored row there is nothing to lay it onto and the step is
  // skipped.
  if (stored && find_schema_catalog_product_id(schema)) {
    auto applied = co_await apply_allegro_catalog_product_to_row(client, *stored, schema);
    if (!applied) co_return fail(std::move(applied.error()));
  }
  auto row = apply_allegro_offer_editor_schema(stored, schema);
  if (!row) co_return fail(std::move(row.error()));
  // A row that already has an id belongs on the change path; posting it would make a second offer.
  if (row->external_id) co_return fail(AppError::fixed("Nowa oferta Allegro ma już external_id"));
  auto offer = parse_stored_allegro_offer_details(*row);
  if (!offer) co_return fail(std::move(offer.error()));
  const auto body = allegro_offer_to_create_request(*offer);

  if (ctx.record_create_intent) {
    // The copy and the task both live in this coroutine's frame until the wait is over. A lambda
    // coroutine reads its captures from the closure object, so that object has to outlive the
    // task.
    auto recorder = ctx.record_create_intent;
    auto recording = recorder(create_intent_of(body));
    if (auto recorded = co_await std::move(recording); !recorded) co_return fail(std::move(recorded.error()));
  }
  // Reached without a recorder too, so the step marks the point just before the POST, not proof
  // that something was stored.
  if (ctx.on_step) ctx.on_step("intent-recorded");
  auto reply = co_await pf::send_allegro_product_offer_request(client, body);
  if (!reply) co_return fail(pf::allegro_error_into_failure(reply.error()));
  if (ctx.on_step) ctx.on_step("answered");
  // Allegro has the offer now: keep its id before anything else can fail.
  if (auto named = named_offer_id(client, *reply); named && ctx.record_external_id) {
    auto recorder = ctx.record_external_id;
    auto recording = recorder(*named);
    auto recorded = co_await std::move(recording);
    // A failure here is only printed. The offer already exists on Allegro, and going on still lets
    // the returned row carry its id.
    if (!recorded)
      db::print_line(fmt::format("[allegro] nie zapisano external_id nowej oferty {}: {}", *named,
                                   recorded.error().full_text()));
  }
  // The reply is moved away here, so whatever is needed from it, such as the offer's id, has to be
  // read earlier.
  auto written = co_await pf::follow_allegro_product_offer_operation(client, std::move(*reply));
  if (!written) co_return fail(pf::allegro_error_into_failure(written.error()));
  // Still processing counts as success for a create: a failed result carries no row, and the new
  // id would be lost with it. The error message on the row marks the unfinished state.
  if (auto* pending = std::get_if<pf::AllegroProductOfferStillProcessing>(&*written)) {
    row->external_id = pending->offer_id;
    row->error_message = std::string(err::offer_write_pending);
    co_return std::move(*row);
  }
  auto folded = pf::apply_allegro_product_offer(*row, std::get<WrittenAllegroOffer>(*written).record, ctx.offer_site_url);
  if (!folded) co_return fail(std::move(folded.error()));
  co_return std::move(*row);
}

// Whether the save ends the offer on Allegro. The editor's "on-hold" and
// "draft" have no publication of their own, so a seller who picked one for an
// offer Allegro sells would otherwise see success while it keeps selling:
// "on-hold" ends the offer (Allegro's only way to stop a listing; it can be
// activated again), "draft" is refused, since Allegro never takes a listed
// offer back to a draft. A status left as the editor showed it changes
// nothing, nor does one from a form that does not say what it showed; an
// offer Allegro does not sell needs nothing sent.
Result<bool> publication_change_of(const std::optional<db::OfferStatus>& wanted,
                                   const std::optional<db::OfferStatus>& shown,
                                   const pf::AllegroSaleProductOfferResponseV1& live) {
  if (!wanted || !shown || wanted == shown) return false;
  if (*wanted != db::OfferStatus::OnHold && *wanted != db::OfferStatus::Draft) return false;
  // A live offer without a publication or a status counts as Inactive, so nothing is ended or
  // refused for it.
  const auto status = live.publication && live.publication->status ? *live.publication->status
                                                                   : pf::AllegroOfferPublicationStatus::Inactive;
  // Activating counts as selling, since such an offer is about to be listed. With a changed form
  // status, OnHold against Activating gives true and Draft fails, while against Inactive both give
  // false.
  const bool selling =
      status == pf::AllegroOfferPublicationStatus::Active || status == pf::AllegroOfferPublicationStatus::Activating;
  if (!selling) return false;
  if (*wanted == db::OfferStatus::Draft) return fail(err::code_error(err::allegro_offer_cannot_become_draft));
  return true;
}

// Works with three states: the live offer, the refreshed row that holds it, and the row after the
// form. The patch is the step from the second to the third, so a member that changed on Allegro
// since the last save is not sent back in its old form.
Task<Result<EditorOffer>> update_allegro_offer_from_form(const AllegroOfferWriteContext& ctx, std::optional<EditorOffer> stored,
                                       offer_editor::OfferEditorSchema schema,
                                       const EditorPriceAndQuantity& remembered) {
  if (!stored) co_return fail(AppError::fixed("Nie można aktualizować niezapisanej oferty Allegro"));
  if (!stored->external_id) co_return fail(AppError::fixed("Nie można aktualizować oferty Allegro bez external_id"));
  const auto& client = *ctx.client;
  // Copied because the stored row is moved from below, while the id is still needed for the PATCH.
  const std::string external_id = *stored->external_id;

  auto live = co_await pf::get_allegro_product_offer(client, external_id);
  if (!live && live.error().is_http_status(404) && ctx.on_listing_missing) ctx.on_listing_missing();
  if (!live) co_return fail(pf::allegro_error_into_failure(live.error()));
  // Decided before the row is touched or anything is sent, so a refused draft leaves the offer as
  // it was.
  auto ending = publication_change_of(schema.status, schema.shownStatus, *live);
  if (!ending) co_return fail(std::move(ending.error()));
  EditorOffer refreshed = std::move(*stored);
  if (auto folded = pf::apply_allegro_product_offer(refreshed, *live, ctx.offer_site_url); !folded)
    co_return fail(std::move(folded.error()));
  // Has to follow the fold, which brings in Allegro's price and quantity, and precede the form's
  // application, which reads them from the schema. Otherwise an untouched field would send back a
  // stale quantity.
  keep_remote_price_and_quantity(schema, remembered, refreshed);
  // Taken before the picked product is laid on. Taken later, the product's changes would be on
  // both sides of the diff and never be sent.
  auto before = parse_stored_allegro_offer_details(refreshed);
  if (!before) co_return fail(std::move(before.error()));
  if (find_schema_catalog_product_id(schema)) {
    auto applied = co_await apply_allegro_catalog_product_to_row(client, refreshed, schema);
    if (!applied) co_return fail(std::move(applied.error()));
  }
  auto row = apply_allegro_offer_editor_schema(refreshed, schema);
  if (!row) co_return fail(std::move(row.error()));
  auto edited = parse_stored_allegro_offer_details(*row);
  if (!edited) co_return fail(std::move(edited.error()));
  // Starts from the live publication and changes its status alone, replacing whatever the edit had
  // there. It is set on the parsed record, not the row; the row learns of it from Allegro's
  // answer.
  if (*ending) {
    auto publication = before->publication.value_or(pf::AllegroSaleProductOfferPublicationRequest{});
    publication.status = pf::AllegroOfferPublicationStatus::Ended;
    edited->publication = std::move(publication);
  }
  auto patch = diff_allegro_product_offer(*before, *edited);
  if (!patch) co_return fail(std::move(patch.error()));
  // Nothing differs, so no request is made and the refreshed row is returned with the form
  // applied.
  if (!*patch) co_return std::move(*row);

  auto written = co_await pf::update_allegro_product_offer(client, external_id, **patch);
  // The listing can vanish between the read above and this write, so a 404 is reported here as
  // well.
  if (!written && written.error().is_http_status(404) && ctx.on_listing_missing) ctx.on_listing_missing();
  if (!written) {
    if (written.error().http()) {
      db::print_line(fmt::format("[allegro] PATCH oferty {} odrzucony: {}", external_id, written.error().text()));
      db::print_line(fmt::format("[allegro]   wysłane: {}", json::write_text(**patch)));
    }
    co_return fail(pf::allegro_error_into_failure(written.error()));
  }
  // Unlike a create, a pending change fails: the id is already known, and the edit is not yet
  // confirmed.
  if (std::holds_alternative<pf::AllegroProductOfferStillProcessing>(*written))
    co_return fail(err::code_error(err::offer_write_pending));
  auto folded = pf::apply_allegro_product_offer(*row, std::get<WrittenAllegroOffer>(*written).record, ctx.offer_site_url);
  if (!folded) co_return fail(std::move(folded.error()));
  co_return std::move(*row);
}

}  // namespace

// The inner coroutines take the schema and the remembered values by reference; these stay in this
// frame while it waits. The context is a reference here too, so the caller has to keep it alive
// until the task ends.
Task<Result<EditorOffer>> save_allegro_offer_to_platform(const AllegroOfferWriteContext& ctx,
                                                         std::optional<EditorOffer> stored,
                                                         offer_editor::OfferEditorSchema schema,
                                                         EditorPriceAndQuantity remembered) {
  if (!ctx.client) co_return fail(err::code_error(err::server_generic));
  if (!stored || !stored->external_id) {
    auto creating = create_allegro_offer_from_form(ctx, std::move(stored), schema);
    co_return co_await std::move(creating);
  }
  auto updating = update_allegro_offer_from_form(ctx, std::move(stored), std::move(schema), remembered);
  co_return co_await std::move(updating);
}

// With 5 remembered, 5 in the form and 3 on Allegro after two sales, the schema takes 3; with 8 in
// the form it keeps 8. Typing the remembered value again counts as leaving it alone. Amount and
// currency are replaced together.
void keep_remote_price_and_quantity(offer_editor::OfferEditorSchema& schema, const EditorPriceAndQuantity& remembered,
                                    const EditorOffer& refreshed) {
  if (schema.quantity == remembered.quantity) schema.quantity = refreshed.quantity;
  if (schema.price == remembered.price) {
    schema.price.amountMinor = refreshed.price_minor;
    schema.price.currency = refreshed.currency;
  }
}

Result<std::optional<EditedAllegroOffer>> diff_allegro_product_offer(const EditedAllegroOffer& stored, const EditedAllegroOffer& edited) {
  auto changed = pf::diff_allegro_patch_bodies(stored, edited);
  if (!changed) return fail(std::move(changed.error()));
  // Both sides are compared as JSON because a removed member shows up as a missing key. Only
  // top-level members are looked at.
  const nlohmann::json before = json::to_value(stored);
  const nlohmann::json after = json::to_value(edited);
  // A member the edit removed would never reach Allegro, which keeps what it
  // has: it goes out in its cleared form, or the save is refused.
  nlohmann::json cleared = nlohmann::json::object();
  for (const auto& [key, value] : before.items()) {
    // A missing publication is no request to clear it, so it neither goes out nor blocks the save.
    if (after.contains(key) || key == "publication") continue;
    auto form = cleared_form(key, value);
    if (!form) return fail(err::code_with_detail_error(err::offer_field_not_clearable, {{"field", key}}));
    cleared[key] = std::move(*form);
  }
  if (cleared.empty()) return changed;
  // Clearing alone is enough for a patch: with no changed member the body starts empty. If the
  // name went from X to Y and a stored list of images was removed, the body holds the name Y and
  // images as [].
  nlohmann::json body = *changed ? json::to_value(**changed) : nlohmann::json::object();
  body.update(cleared);
  auto read = json::read<EditedAllegroOffer>(body);
  if (!read) return fail(AppError::json(read.error().message).context("Treść PATCH-a Allegro"));
  return std::optional<EditedAllegroOffer>(std::move(*read));
}

// Copies member by member, so one added to both records reaches a new offer only once it is copied
// here too.
pf::AllegroSaleProductOfferRequestV1 allegro_offer_to_create_request(const EditedAllegroOffer& edited) {
  pf::AllegroSaleProductOfferRequestV1 body;
  body.category = edited.category;
  body.name = edited.name;
  body.parameters = edited.parameters;
  body.publication = edited.publication;
  body.afterSalesServices = edited.afterSalesServices;
  body.sizeTable = edited.sizeTable;
  body.contact = edited.contact;
  body.discounts = edited.discounts;
  body.payments = edited.payments;
  body.sellingMode = edited.sellingMode;
  body.location = edited.location;
  body.images = edited.images;
  body.description = edited.description;
  body.external = edited.external;
  body.taxSettings = edited.taxSettings;
  body.messageToSellerSettings = edited.messageToSellerSettings;
  body.b2b = edited.b2b;
  body.attachments = edited.attachments;
  body.fundraisingCampaign = edited.fundraisingCampaign;
  body.additionalServices = edited.additionalServices;
  body.compatibilityList = edited.compatibilityList;
  if (edited.stock) body.stock = *edited.stock;
  body.additionalMarketplaces = edited.additionalMarketplaces;
  body.language = edited.language;
  body.aiCoCreatedContent = edited.aiCoCreatedContent;
  // The change form's delivery and product set differ from the create body's
  // records; a member that does not fit is left out.
  if (edited.delivery) {
    auto delivery = json::read<pf::AllegroSaleProductOfferRequestV1AllOfDelivery>(json::to_value(*edited.delivery));
    if (delivery) body.delivery = std::move(*delivery);
  }
  if (edited.productSet) {
    // The list is read as a whole, so one entry that does not fit leaves out the entire product
    // set.
    auto set = json::read<std::vector<pf::AllegroSaleProductOfferRequestV1AllOfProductSet>>(
        json::to_value(*edited.productSet));
    if (set) body.productSet = std::move(*set);
  }
  return body;
}

}  // namespace vestrano::offers

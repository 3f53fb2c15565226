#include "orchestrators/offers/offer_editor_save.hpp"

#include <cmath>
#include <memory>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "db/hooks.hpp"
#include "core/unicode_text.hpp"
#include "db/repository/offers/offer_editor_data.hpp"
#include "db/repository/offers/offer_editor_listing.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "orchestrators/offers/allegro_offer_write.hpp"
#include "orchestrators/offers/offer_create_recovery.hpp"
#include "orchestrators/offers/offer_editor/editor_fields.hpp"
#include "orchestrators/offers/offer_editor/platforms/allegro_apply.hpp"
#include "orchestrators/offers/offer_editor/platforms/editor_values.hpp"
#include "orchestrators/offers/offer_write.hpp"
#include "orchestrators/offers/pooled_step.hpp"

namespace vestrano::offers {
namespace {

using offer_editor::OfferEditorSchema;
using platforms::MarketplacePlatform;

// One database step on a pooled connection, off the I/O threads when the
// context has a runtime.
template <class F>
auto editor_db_step(const OfferEditorSaveContext& ctx, F work) -> Task<decltype(work(std::declval<db::Connection&>()))> {
  auto step = [db = ctx.db, work = std::move(work)]() mutable { return on_connection(db, work); };
  if (!ctx.runtime) co_return step();
  co_return co_await run_blocking(ctx.runtime->blocking(), std::move(step));
}

struct LoadedOffer {
  std::optional<EditorOffer> stored;
  MarketplacePlatform platform = MarketplacePlatform::Allegro;
};

// The platform's mapping of the form without any request (draft and copy).
Result<EditorOffer> map_editor_form(MarketplacePlatform platform, const std::optional<EditorOffer>& stored,
                             const OfferEditorSchema& schema) {
  switch (platform) {
    case MarketplacePlatform::Allegro: return apply_allegro_offer_editor_schema(stored, schema);
    case MarketplacePlatform::Erli: return apply_editor_values_to_erli_offer(stored, schema);
    case MarketplacePlatform::InpostMerchant: return save_inpost_merchant_offer_editor(stored, schema);
    default: return fail(err::code_error(err::not_available));
  }
}

bool has_usable_external_id(const EditorOffer& row) {
  return row.external_id && !platforms::trim_unicode(*row.external_id).empty();
}

bool has_editor_save(MarketplacePlatform platform) {
  return platform == MarketplacePlatform::Allegro || platform == MarketplacePlatform::Erli ||
         platform == MarketplacePlatform::InpostMerchant;
}

// A price past what the page reads back is refused as a bad price, never
// stored or sent as another number.
std::unexpected<AppError> unreadable_price() { return fail(err::code_error(err::offer_price_required)); }

// The text of a "title" or "sku" field, or the number of a "price" or "quantity" one.
const offer_editor::FormControlText* form_text_control(const offer_editor::OfferEditorControl& control) {
  const auto* form = std::get_if<offer_editor::FormControl>(&control);
  return form ? std::get_if<offer_editor::FormControlText>(form) : nullptr;
}
const offer_editor::FormControlNumber* form_number_control(const offer_editor::OfferEditorControl& control) {
  const auto* form = std::get_if<offer_editor::FormControl>(&control);
  return form ? std::get_if<offer_editor::FormControlNumber>(form) : nullptr;
}

}  // namespace

Status derive_offer_summary_from_fields(OfferEditorSchema& schema) {
  std::optional<double> price;
  std::optional<double> quantity;
  for (const auto& section : schema.sections) {
    for (const auto& field : section.fields) {
      if (field.path == "title" || field.path == "sku") {
        const auto* text = form_text_control(field.control);
        if (!text) continue;
        (field.path == "title" ? schema.title : schema.sku) = platforms::trim_unicode(text->value);
      } else if (field.path == "price") {
        if (const auto* unit = std::get_if<offer_editor::NumberUnitControl>(&field.control))
          price = unit->value;
        else if (const auto* number = form_number_control(field.control))
          price = number->value;
      } else if (field.path == "quantity") {
        if (const auto* number = form_number_control(field.control)) quantity = number->value;
      }
    }
  }
  auto usable = [](const std::optional<double>& v) { return v && std::isfinite(*v) && *v >= 0; };
  if (usable(price)) {
    const double minor = std::round(*price * 100.0);
    if (minor > static_cast<double>(kLargestOfferNumber)) return unreadable_price();
    schema.price.amountMinor = static_cast<std::int64_t>(minor);
  }
  // The schema's own amount, where no field set it, is held to the same.
  if (schema.price.amountMinor > kLargestOfferNumber) return unreadable_price();
  // A stock level past what the page reads back is refused as well, never
  // kept or sent as the 64-bit maximum.
  if (usable(quantity)) {
    const double units = std::round(*quantity);
    if (units > static_cast<double>(kLargestOfferNumber)) return fail(offer_number_too_large("quantity"));
    schema.quantity = static_cast<std::int64_t>(units);
  }
  if (schema.quantity > kLargestOfferNumber) return fail(offer_number_too_large("quantity"));
  return {};
}

void merge_stored_offer_into_schema(OfferEditorSchema& schema, const EditorOffer& stored, SaveMode mode) {
  schema.jobId = stored.job_id;
  schema.templateOfferId = stored.template_offer_id;
  schema.assetsReady = stored.assets_ready;
  schema.hasImagesListed = stored.has_images_listed;
  if (mode != SaveMode::Draft) return;
  schema.url = stored.url;
  schema.errorMessage = stored.error_message;
  if (!stored.status || *stored.status == db::OfferStatus::Draft) schema.status = db::OfferStatus::Draft;
}

void release_closed_job_photos(const db::Db& db, std::int64_t owner, const std::filesystem::path& offer_images_dir,
                               const std::vector<std::int64_t>& base_offer_ids) {
  db::offers::remove_offer_photo_directories(offer_images_dir, base_offer_ids);
  auto conn = db::get_pooled_connection(db);
  if (!conn) {
    db::print_line(
        fmt::format("[storage] kolejkowanie zwolnień (katalogi joba): {}", conn.error().full_text()));
    return;
  }
  db::offers::queue_job_directory_releases(**conn, owner, offer_images_dir, base_offer_ids);
}

Task<void> release_closed_job_photos_off_io(db::Db db, Runtime* runtime, std::int64_t owner,
                                            std::filesystem::path offer_images_dir,
                                            std::vector<std::int64_t> base_offer_ids) {
  auto release = [db = std::move(db), owner, dir = std::move(offer_images_dir), ids = std::move(base_offer_ids)]() {
    release_closed_job_photos(db, owner, dir, ids);
    return true;
  };
  if (runtime)
    co_await run_blocking(runtime->blocking(), std::move(release));
  else
    release();
}

Task<Result<std::int64_t>> save_offer_from_editor(const OfferEditorSaveContext& ctx, std::int64_t owner,
                                                  OfferEditorSchema schema, SaveMode mode,
                                                  std::optional<std::filesystem::path> offer_images_dir) {
  const EditorPriceAndQuantity remembered{schema.price, schema.quantity};
  if (auto derived = derive_offer_summary_from_fields(schema); !derived) co_return fail(std::move(derived.error()));

  auto load = [owner, offer_id = schema.offerId, account = schema.accountId](db::Connection& conn) -> Result<LoadedOffer> {
    LoadedOffer loaded;
    if (offer_id) {
      auto stored = db::offers::load_offer_for_editor(conn, owner, *offer_id);
      if (!stored) return fail(std::move(stored.error()));
      if (!*stored) return fail(AppError::fixed(fmt::format("Oferta {} nie istnieje", *offer_id)));
      loaded.stored = std::move(*stored);
    }
    auto platform = db::offers::get_account_platform(conn, owner, loaded.stored ? loaded.stored->account_id : account);
    if (!platform) return fail(std::move(platform.error()));
    loaded.platform = *platform;
    return loaded;
  };
  auto loaded = co_await editor_db_step(ctx, std::move(load));
  if (!loaded) co_return fail(std::move(loaded.error()));
  std::optional<EditorOffer> stored = std::move(loaded->stored);
  const MarketplacePlatform platform = loaded->platform;
  if (!has_editor_save(platform)) co_return fail(err::code_error(err::not_available));
  if (auto numbers = check_editor_numbers(platform, schema); !numbers) co_return fail(std::move(numbers.error()));
  // The marketplaces list nothing for nothing: a new offer with a price of 0
  // is refused before anything is kept or sent (the form names the price as
  // missing first; this holds for a schema sent without the form's check).
  if (mode == SaveMode::Send && (!stored || !has_usable_external_id(*stored)) && schema.price.amountMinor <= 0)
    co_return fail(err::code_error(err::offer_price_required));

  std::int64_t account_id = schema.accountId;
  std::optional<nlohmann::json> previous_details;
  if (stored) {
    merge_stored_offer_into_schema(schema, *stored, mode);
    account_id = stored->account_id;
    previous_details = stored->data;
  }

  // A send that creates an offer needs a local row before the marketplace
  // hears of it: a new offer is kept as a draft of the form first.
  if (mode == SaveMode::Send && !stored) {
    auto draft = map_editor_form(platform, std::nullopt, schema);
    if (!draft) co_return fail(std::move(draft.error()));
    draft->id.reset();
    draft->external_id.reset();
    draft->url.reset();
    draft->status = db::OfferStatus::Draft;
    auto keep = [owner, draft = std::move(*draft)](db::Connection& conn) {
      return db::offers::save_offer_editor_data(conn, owner, draft);
    };
    auto kept = co_await editor_db_step(ctx, std::move(keep));
    if (!kept) co_return fail(std::move(kept.error()));
    schema.offerId = *kept;
  }

  std::optional<OfferSendClaim> send_claim;
  if (mode == SaveMode::Send && schema.offerId) {
    send_claim.emplace(owner, *schema.offerId);
    if (!send_claim->held()) co_return fail(err::code_error(err::offer_write_pending));
  }

  // An offer whose earlier create left no id: the marketplace is asked what
  // became of that create before anything is sent.
  std::optional<std::pair<std::string, db::offers::OfferCreateIntent>> linked_by_recovery;
  bool began_with_create_intent = false;
  if (mode == SaveMode::Send && stored && !has_usable_external_id(*stored) && create_is_recorded(platform)) {
    LostCreateContext lost{.db = ctx.db,
                           .runtime = ctx.runtime,
                           .owner = owner,
                           .account_id = account_id,
                           .clients = ctx.clients,
                           .create_again = ctx.create_again};
    auto settling = settle_lost_create(lost, platform, *schema.offerId, schema.externalId);
    auto settled = co_await std::move(settling);
    if (!settled) co_return fail(std::move(settled.error()));
    began_with_create_intent = settled->had_intent;
    if (settled->external_id) {
      stored->external_id = settled->external_id;
      if (settled->previous_details) previous_details = std::move(settled->previous_details);
      if (settled->intent) linked_by_recovery = std::pair{*settled->external_id, *settled->intent};
    }
  }
  // A listing the recovery linked whose change answers 404 is not the
  // seller's: the link is undone below.
  auto listing_missing = std::make_shared<bool>(false);
  std::function<void()> on_listing_missing;
  if (linked_by_recovery) on_listing_missing = [listing_missing] { *listing_missing = true; };
  auto unlink_missing = [&](AppError failure) -> Task<AppError> {
    if (!linked_by_recovery || !*listing_missing) co_return failure;
    const std::string external_id = linked_by_recovery->first;
    const db::offers::OfferCreateIntent intent = linked_by_recovery->second;
    auto unlink = [owner, intent, external_id](db::Connection& conn) {
      return db::offers::unlink_offer_external_id(conn, owner, intent, external_id);
    };
    auto unlinked = co_await editor_db_step(ctx, std::move(unlink));
    report_error_line("offers", fmt::format("oferta {}: powiązanie z {} cofnięte, zmiana odpowiedziała 404{}",
                                            intent.offer_id, external_id,
                                            unlinked ? "" : ": " + unlinked.error().full_text()));
    co_return err::code_with_detail_error(
        err::offer_create_uncertain,
        nlohmann::json{{"candidates", nlohmann::json::array()}, {"missing", external_id}, {"reason", failure.full_text()}});
  };

  // A create whose request may have reached the marketplace while its answer
  // did not come (the HTTP client's time limit, a cut connection) may have
  // listed the offer: told as uncertain, with the way to check ("Sprawdź
  // ponownie" sends again, and that send asks the marketplace first, as the
  // create was recorded before it left).
  const bool creates = mode == SaveMode::Send && create_is_recorded(platform) &&
                       !(stored && has_usable_external_id(*stored));
  auto told_unanswered = [creates](AppError failure) {
    if (!creates || !err::is_unanswered_write(failure)) return failure;
    // The whole chain went to the error output where the request failed.
    return err::code_with_detail_error(err::offer_create_uncertain,
                                       nlohmann::json{{"candidates", nlohmann::json::array()},
                                                      {"reason", std::string(err::server_no_answer)},
                                                      {"unanswered", true}});
  };

  std::function<Task<Status>(db::offers::OfferCreateIntent)> record_create_intent;
  std::function<Task<Status>()> forget_create_intent;
  if (mode == SaveMode::Send && schema.offerId && create_is_recorded(platform)) {
    // When this send recorded its intent, so that a refused create drops that one only.
    auto recorded_at = std::make_shared<std::optional<std::int64_t>>();
    record_create_intent = [&ctx, owner, account_id, offer_id = *schema.offerId,
                            recorded_at](db::offers::OfferCreateIntent intent) -> Task<Status> {
      intent.offer_id = offer_id;
      intent.account_id = account_id;
      intent.started_at_ms = unix_now_ms();
      const std::int64_t started = intent.started_at_ms;
      auto record = [owner, intent = std::move(intent)](db::Connection& conn) {
        return db::offers::record_offer_create_intent(conn, owner, intent);
      };
      auto recorded = co_await editor_db_step(ctx, std::move(record));
      if (recorded) *recorded_at = started;
      co_return recorded;
    };
    forget_create_intent = [&ctx, owner, offer_id = *schema.offerId, recorded_at]() -> Task<Status> {
      if (!*recorded_at) co_return Status{};
      auto clear = [owner, offer_id, started = **recorded_at](db::Connection& conn) {
        return db::offers::clear_offer_create_intent(conn, owner, offer_id, started);
      };
      co_return co_await editor_db_step(ctx, std::move(clear));
    };
  }

  std::function<Task<Status>(std::string)> record_external_id;
  if (mode == SaveMode::Send && schema.offerId) {
    record_external_id = [&ctx, owner, offer_id = *schema.offerId](std::string external_id) -> Task<Status> {
      auto record = [owner, offer_id, external_id = std::move(external_id)](db::Connection& conn) {
        return db::offers::record_offer_external_id(conn, owner, offer_id, external_id);
      };
      co_return co_await editor_db_step(ctx, std::move(record));
    };
  }

  std::function<Task<Status>(std::string)> forget_external_id;
  if (mode == SaveMode::Send && schema.offerId) {
    forget_external_id = [&ctx, owner, offer_id = *schema.offerId](std::string external_id) -> Task<Status> {
      auto forget = [owner, offer_id, external_id = std::move(external_id)](db::Connection& conn) {
        return db::offers::forget_offer_external_id(conn, owner, offer_id, external_id);
      };
      co_return co_await editor_db_step(ctx, std::move(forget));
    };
  }

  Result<EditorOffer> mapped = fail(err::code_error(err::not_available));
  if (mode == SaveMode::Send && platform == MarketplacePlatform::Allegro) {
    if (!ctx.clients.allegro) co_return fail(err::code_error(err::server_unavailable));
    auto client = ctx.clients.allegro(account_id);
    if (!client) co_return fail(std::move(client.error()));
    AllegroOfferWriteContext write{.client = &*client,
                                   .offer_site_url = ctx.allegro_offer_site,
                                   .record_external_id = record_external_id,
                                   .record_create_intent = record_create_intent,
                                   .on_step = ctx.on_step,
                                   .on_listing_missing = on_listing_missing};
    auto writing = save_allegro_offer_to_platform(write, stored, schema, remembered);
    mapped = co_await std::move(writing);
    if (!mapped) {
      auto failure = co_await unlink_missing(std::move(mapped.error()));
      co_return fail(told_unanswered(std::move(failure)));
    }
  } else {
    mapped = map_editor_form(platform, stored, schema);
  }
  if (!mapped) co_return fail(std::move(mapped.error()));
  EditorOffer row = std::move(*mapped);
  if (mode == SaveMode::Send && schema.offerId) row.id = schema.offerId;

  if (mode == SaveMode::Copy) {
    row.id.reset();
    row.external_id.reset();
    row.url.reset();
    row.job_id.reset();
    row.template_offer_id.reset();
    row.error_message.reset();
    row.status = db::OfferStatus::Draft;
    row.assets_ready = true;
    row.has_images_listed.reset();
  }

  // Allegro's write happened in the platform step; the other marketplaces are written here.
  if (mode == SaveMode::Send && platform != MarketplacePlatform::Allegro) {
    OfferWriteContext write{.db = ctx.db,
                            .runtime = ctx.runtime,
                            .owner = owner,
                            .account_id = account_id,
                            .clients = ctx.clients,
                            .record_external_id = record_external_id,
                            .forget_external_id = forget_external_id,
                            .record_create_intent = record_create_intent,
                            .forget_create_intent = forget_create_intent,
                            .began_with_create_intent = began_with_create_intent,
                            .on_step = ctx.on_step,
                            .on_listing_missing = on_listing_missing};
    auto sending = send_editor_offer_to_platform(write, std::move(row), previous_details, platform);
    auto sent = co_await std::move(sending);
    if (!sent) {
      auto failure = co_await unlink_missing(std::move(sent.error()));
      co_return fail(told_unanswered(std::move(failure)));
    }
    row = std::move(*sent);
  }

  std::int64_t stored_id = 0;
  if (mode == SaveMode::Send && row.external_id && row.job_id && row.template_offer_id) {
    const std::int64_t job_id = *row.job_id;
    const std::int64_t template_offer_id = *row.template_offer_id;
    row.job_id.reset();
    row.template_offer_id.reset();
    row.assets_ready = true;
    row.has_images_listed.reset();
    auto list = [owner, row, job_id, template_offer_id](db::Connection& conn) {
      return db::offers::save_job_offer_listing(conn, owner, row, job_id, template_offer_id);
    };
    auto closed = co_await editor_db_step(ctx, std::move(list));
    if (!closed) co_return fail(std::move(closed.error()));
    stored_id = row.id.value_or(0);
    if (offer_images_dir && !closed->empty()) {
      auto releasing = release_closed_job_photos_off_io(ctx.db, ctx.runtime, owner, *offer_images_dir, *closed);
      co_await std::move(releasing);
    }
  } else {
    auto save = [owner, row](db::Connection& conn) { return db::offers::save_offer_editor_data(conn, owner, row); };
    auto saved = co_await editor_db_step(ctx, std::move(save));
    if (!saved) co_return fail(std::move(saved.error()));
    stored_id = *saved;
  }

  if (ctx.on_step) ctx.on_step("stored");
  if (ctx.start_photo_release) ctx.start_photo_release(owner);
  co_return stored_id;
}

}  // namespace vestrano::offers

#include "orchestrators/offers/offer_write.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/ids.hpp"
#include "core/json/json.hpp"
#include "core/unicode_text.hpp"
#include "db/repository/offers/offers_photos.hpp"
#include "orchestrators/offers/editor_lookups.hpp"
#include "orchestrators/offers/erli_offer_write.hpp"
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_requests.hpp"
#include "orchestrators/offers/offers_sync.hpp"
#include "orchestrators/offers/platform_helpers/json_paths.hpp"
#include "orchestrators/offers/pooled_step.hpp"
#include "platforms/erli/api/products.hpp"
#include "server/carrier_settings.hpp"

namespace vestrano::offers {
namespace {

using Json = nlohmann::json;
namespace im = inpost_merchant;
using im::InpostMerchantCommandStatus;
using CommandList = std::vector<im::InpostMerchantOfferCommandStatusDetails>;

// Marks kept every uploaded photo whose address the values handed to the
// marketplace hold, so that the photo release queue leaves it alone.
Task<Status> keep_handed_over_photos(const OfferWriteContext& ctx, const Json& data) {
  std::string handed_over = data.dump(-1, ' ', false, Json::error_handler_t::replace);
  auto mark = [db = ctx.db, owner = ctx.owner, handed_over = std::move(handed_over)]() -> Status {
    return on_connection(db, [&](db::Connection& conn) -> Status {
      auto tx = db::ImmediateTransaction::begin(conn);
      if (!tx) return fail(std::move(tx.error()));
      if (auto marked = db::offers::mark_photo_uploads_kept(conn, owner, handed_over); !marked) return marked;
      return tx->commit();
    });
  };
  co_return co_await run_blocking(ctx.runtime->blocking(), std::move(mark));
}

std::string erli_storefront_site() {
  auto settings = server::carrier_settings_from_env();
  return settings ? settings->erli_web_url : server::default_carrier_settings().erli_web_url;
}

bool has_external_id(const EditorOffer& row) {
  return row.external_id && !platforms::trim_unicode(*row.external_id).empty();
}

// --- InPost Merchant requests ------------------------------------------------

AppError merchant_failure(const im::InpostMerchantClientError& error) {
  return im::inpost_merchant_error_with_details(error);
}

bool merchant_not_found(const im::InpostMerchantClientError& error) {
  return error.kind == im::InpostMerchantClientError::Kind::Operation && error.status == 404;
}

// The failure of a write whose request may have reached InPost while its
// answer did not come: the seller is told so ("err_server_no_answer", the
// client's own words beneath it for the error output), never a write that
// did not happen.
AppError write_failure(const im::InpostMerchantClientError& error) {
  auto failure = merchant_failure(error);
  if (error.unanswered_write) failure.context(std::string(err::server_no_answer), TextOrigin::Built);
  return failure;
}

// The failure of a request that changes the offer the row names; a 404 is
// told to the caller first.
AppError change_failure(const OfferWriteContext& ctx, const im::InpostMerchantClientError& error) {
  if (merchant_not_found(error) && ctx.on_listing_missing) ctx.on_listing_missing();
  return write_failure(error);
}

AppError unreadable_reply(std::string text) {
  im::InpostMerchantClientError error;
  error.kind = im::InpostMerchantClientError::Kind::InvalidJson;
  error.text = std::move(text);
  return im::inpost_merchant_error_message(error);
}

im::InpostMerchantRequest offer_request(const im::InpostMerchantOrganizationContext& organization, std::string method,
                                        std::vector<std::string> tail) {
  im::InpostMerchantRequest request;
  request.method = std::move(method);
  request.client = &organization.client;
  request.path = {"v1", "organizations", organization.organization_id, "offers"};
  for (auto& segment : tail) request.path.push_back(std::move(segment));
  request.language = "pl";
  return request;
}

// Follows one command to its end (or the last read) and appends what it read.
Task<Status> follow_command(const im::InpostMerchantOrganizationContext& organization, const platforms::Uuid& command,
                            CommandList& commands) {
  auto last = co_await im::wait_for_inpost_merchant_editor_command(organization.client, organization.organization_id,
                                                                   command.to_string());
  if (!last) co_return fail(merchant_failure(last.error()));
  commands.push_back(std::move(*last));
  co_return Status{};
}

// The offer with its pictures completed; none when the platform answers 404.
Task<Result<std::optional<im::InpostMerchantOfferDetails>>> load_offer_details(
    const im::InpostMerchantOrganizationContext& organization, std::string offer_id) {
  auto found = co_await im::find_inpost_merchant_offer(organization.client, organization.organization_id,
                                                      std::move(offer_id), "pl");
  if (!found) co_return fail(merchant_failure(found.error()));
  if (!*found) co_return std::optional<im::InpostMerchantOfferDetails>();
  auto completed = co_await im::complete_inpost_merchant_offer_images(organization.client,
                                                                      organization.organization_id, **found);
  if (!completed) co_return fail(merchant_failure(completed.error()));
  co_return std::move(*found);
}

Task<Result<EditorOffer>> create_inpost_merchant_offer(const OfferWriteContext& ctx,
                                                       const im::InpostMerchantOrganizationContext& organization,
                                                       EditorOffer row, const Json& offer) {
  auto proposal = build_inpost_merchant_offer_proposal(offer);
  if (!proposal) co_return fail(std::move(proposal.error()));
  // The offer carries a reference of the program's choosing, recorded before
  // the request leaves: should its answer be lost, the next send finds the
  // offer by it among the organization's offers.
  if (!proposal->externalId || proposal->externalId->empty()) proposal->externalId = new_uuid_v4();
  if (ctx.record_create_intent) {
    db::offers::OfferCreateIntent intent;
    intent.reference = *proposal->externalId;
    intent.name = proposal->product.name;
    intent.category_id = proposal->product.categoryId;
    const auto record = ctx.record_create_intent;
    if (auto recorded = co_await record(std::move(intent)); !recorded) co_return fail(std::move(recorded.error()));
  }
  if (ctx.on_step) ctx.on_step("intent-recorded");
  auto request = offer_request(organization, "POST", {});
  request.body = std::pair{im::serialize_inpost_merchant_offer_proposal(*proposal), std::string("application/json")};
  auto sent = co_await im::send_inpost_merchant_request_with_policy(std::move(request));
  // The proposal may have reached InPost: not told as one that did not.
  if (!sent) co_return fail(write_failure(sent.error()));
  if (ctx.on_step) ctx.on_step("answered");
  auto created = im::read_inpost_merchant_json<im::InpostMerchantOfferCreated>(*sent);
  if (!created) co_return fail(merchant_failure(created.error()));
  const std::string offer_id = created->offerId.to_string();

  // Kept before the command is followed: a repeat after a failure from here
  // on changes this offer instead of proposing another one. When keeping it
  // fails the write goes on; its row, stored by the save, names the offer too.
  if (ctx.record_external_id) {
    const auto record = ctx.record_external_id;
    auto recorded = co_await record(offer_id);
    if (!recorded) report_error_line("offers", "InPost Merchant: nie zapisano id nowej oferty " + offer_id + ": " +
                                                   recorded.error().full_text());
  }

  CommandList commands;
  if (auto followed = co_await follow_command(organization, created->commandId, commands); !followed)
    co_return fail(std::move(followed.error()));
  auto details = co_await load_offer_details(organization, offer_id);
  if (!details) co_return fail(std::move(details.error()));
  // A create whose command failed leaves no offer at InPost: the id kept
  // early names nothing, and the next send must create again rather than
  // change it. An offer InPost kept (rejected, say) keeps its id.
  const bool failed = std::any_of(commands.begin(), commands.end(), [](const auto& command) {
    return command.status == InpostMerchantCommandStatus::Failure;
  });
  if (failed && !*details && ctx.forget_external_id) {
    const auto forget = ctx.forget_external_id;
    auto forgotten = co_await forget(offer_id);
    if (!forgotten) report_error_line("offers", "InPost Merchant: nie usunięto id nieutworzonej oferty " + offer_id +
                                                    ": " + forgotten.error().full_text());
  }
  if (auto applied = apply_inpost_merchant_write_result(row, commands, created->offerId, *details); !applied)
    co_return fail(std::move(applied.error()));
  co_return row;
}

Task<Result<EditorOffer>> change_inpost_merchant_offer(const OfferWriteContext& ctx,
                                                       const im::InpostMerchantOrganizationContext& organization,
                                                       EditorOffer row, const Json& offer,
                                                       const std::optional<Json>& previous_details) {
  Json previous = Json::object();
  if (previous_details && previous_details->is_object())
    if (auto it = previous_details->find("offer"); it != previous_details->end() && it->is_object()) previous = *it;
  auto changes = build_inpost_merchant_offer_changes(previous, offer);
  if (!changes) co_return fail(std::move(changes.error()));
  if (!changes->patch && !changes->attribute_operations && changes->status_change == InpostMerchantStatusChange::None)
    co_return row;

  const std::string external_id = *row.external_id;
  auto offer_id = platforms::Uuid::parse_any(platforms::trim_unicode(external_id));
  if (!offer_id) co_return fail(AppError::message("InPost Merchant: niepoprawne id oferty " + external_id));

  CommandList commands;
  if (changes->patch) {
    auto request = offer_request(organization, "PATCH", {external_id});
    request.body = std::pair{changes->patch->dump(), std::string("application/merge-patch+json")};
    auto patched = co_await im::request_inpost_merchant_json<im::InpostMerchantOfferDetails>(std::move(request));
    if (!patched) co_return fail(change_failure(ctx, patched.error()));
  }
  if (changes->attribute_operations) {
    auto request = offer_request(organization, "PATCH", {external_id, "attributes"});
    request.body = std::pair{write_inpost_merchant_attribute_operations(changes->attribute_operations).dump(),
                             std::string("application/json")};
    auto sent = co_await im::send_inpost_merchant_request_with_policy(std::move(request));
    if (!sent) co_return fail(change_failure(ctx, sent.error()));
    auto command = json::read<im::InpostMerchantOfferCommandDetails>(std::string_view(sent->body));
    if (!command) co_return fail(unreadable_reply(command.error().message));
    if (auto followed = co_await follow_command(organization, command->commandId, commands); !followed)
      co_return fail(std::move(followed.error()));
  }
  const bool failed = std::any_of(commands.begin(), commands.end(), [](const auto& command) {
    return command.status == InpostMerchantCommandStatus::Failure;
  });
  if (changes->status_change != InpostMerchantStatusChange::None && !failed) {
    const bool closing = changes->status_change == InpostMerchantStatusChange::Close;
    // Whether InPost shows the offer as the change wants it.
    const auto in_wanted_state = [closing](const std::optional<im::InpostMerchantOfferDetails>& details) {
      return details && (details->offer.status == im::InpostMerchantOfferStatus::Closed) == closing;
    };
    // Read first: an offer an earlier save closed or reopened (its answer
    // lost), or the seller did in InPost's panel, is so already, and
    // nothing is sent again.
    auto current = co_await load_offer_details(organization, external_id);
    if (!current) co_return fail(std::move(current.error()));
    if (!in_wanted_state(*current)) {
      auto request = offer_request(organization, "POST", {external_id, closing ? "close" : "reopen"});
      auto answered = co_await im::request_inpost_merchant_json<im::InpostMerchantCommandDetails>(std::move(request));
      if (answered) {
        if (auto followed = co_await follow_command(organization, answered->commandId, commands); !followed)
          co_return fail(std::move(followed.error()));
      } else {
        // One that did not come back as done (lost, a 5xx) may have been
        // done all the same: the offer as InPost shows it settles it, and
        // the failure stands only where the offer is as it was. A lost one
        // InPost does not show done yet is still not known, for InPost runs
        // the change as a command after its answer: it is told so.
        auto again = co_await load_offer_details(organization, external_id);
        if (!again || !in_wanted_state(*again)) co_return fail(change_failure(ctx, answered.error()));
      }
    }
  }
  auto details = co_await load_offer_details(organization, external_id);
  if (!details) co_return fail(std::move(details.error()));
  if (auto applied = apply_inpost_merchant_write_result(row, commands, *offer_id, *details); !applied)
    co_return fail(std::move(applied.error()));
  co_return row;
}

// --- Erli ---------------------------------------------------------------------

bool is_erli_conflict(const erli::ErliError& error) {
  const auto* api = error.api();
  return api && api->status == 409;
}

bool is_erli_not_found(const erli::ErliError& error) {
  const auto* api = error.api();
  return api && api->status == 404;
}

// Erli names a product by the seller's SKU, so a create refused as a
// conflict means the product is already there. When this send began with a
// create recorded by an earlier one, the product may be that create's (its
// answer lost, and made only after this send's look-up found nothing), so
// unless another local offer of the account already names it, the offer is
// linked to it and the form is sent as a change against the product as Erli
// holds it. None: the product is another offer's, and the conflict stands.
Task<Result<std::optional<erli::ErliResult<erli::ErliDecoded<Json>>>>> adopt_existing_erli_product(
    const OfferWriteContext& ctx, const erli::ErliClient& client, const EditorOffer& row, const std::string& product_id) {
  using Adopted = std::optional<erli::ErliResult<erli::ErliDecoded<Json>>>;
  auto check = [owner = ctx.owner, account = ctx.account_id, offer_id = row.id.value_or(0),
                product_id](db::Connection& conn) {
    return db::offers::external_id_linked_elsewhere(conn, owner, account, offer_id, product_id);
  };
  auto checking = [db = ctx.db, check = std::move(check)]() mutable { return on_connection(db, check); };
  Result<bool> elsewhere = false;
  if (ctx.runtime)
    elsewhere = co_await run_blocking(ctx.runtime->blocking(), std::move(checking));
  else
    elsewhere = checking();
  if (!elsewhere) co_return fail(std::move(elsewhere.error()));
  if (*elsewhere) co_return Adopted();

  auto existing = co_await erli::load_erli_offer_product(client, product_id);
  if (!existing) co_return fail(existing.error().to_app_error());
  if (ctx.record_external_id) {
    const auto record = ctx.record_external_id;
    auto recorded = co_await record(product_id);
    if (!recorded) report_error_line("offers", "Erli: nie zapisano id istniejącego produktu " + product_id + ": " +
                                                   recorded.error().full_text());
  }
  const Json* details = row.data ? &*row.data : nullptr;
  Json change = build_erli_product_change_body(details, &*existing);
  erli::ErliDecoded<Json> unchanged{.value = *existing, .status = 200, .headers = {}};
  if (change.empty()) co_return Adopted(std::move(unchanged));
  co_return Adopted(co_await erli::update_erli_product(client, product_id, std::move(change)));
}

}  // namespace

Status apply_inpost_merchant_offer_details(EditorOffer& row, const im::InpostMerchantOfferDetails& details) {
  auto mapped = map_inpost_merchant_synced_offer(details);
  if (!mapped) return fail(std::move(mapped.error()));
  row.external_id = mapped->external_id;
  row.title = mapped->title;
  row.sku = mapped->sku;
  row.thumbnail_url = mapped->thumbnail_url;
  row.url = mapped->url;
  row.status = mapped->status;
  row.currency = mapped->currency;
  row.price_minor = mapped->price_minor;
  row.quantity = mapped->quantity;
  row.error_message = mapped->error_message;
  if (mapped->vat_rate) row.vat_rate = mapped->vat_rate;
  try {
    row.data = Json{{"metadata", json::to_value(details.metadata)}, {"offer", json::to_value(details.offer)}};
  } catch (const std::exception& e) {
    return fail(AppError::json(e.what()).context("Zapis oferty InPost Merchant", TextOrigin::Built));
  }
  return {};
}

Status apply_inpost_merchant_write_result(EditorOffer& row, const CommandList& commands,
                                          const platforms::Uuid& offer_id,
                                          const std::optional<im::InpostMerchantOfferDetails>& details) {
  auto failed = std::find_if(commands.begin(), commands.end(), [](const auto& command) {
    return command.status == InpostMerchantCommandStatus::Failure;
  });
  if (failed != commands.end()) {
    std::vector<std::string> messages;
    if (failed->errors)
      for (const auto& error : *failed->errors)
        messages.push_back(error.fieldName ? *error.fieldName + ": " + error.message : error.message);
    return fail(err::code_with_detail_error(err::inpost_merchant_command_failed,
                                            Json{{"messages", fmt::format("{}", fmt::join(messages, "; "))}}));
  }
  const bool pending = std::any_of(commands.begin(), commands.end(), [](const auto& command) {
    return command.status == InpostMerchantCommandStatus::Pending;
  });
  if (details) {
    if (auto applied = apply_inpost_merchant_offer_details(row, *details); !applied) return applied;
  } else {
    row.external_id = offer_id.to_string();
    row.status = db::OfferStatus::OnHold;
  }
  if (pending || !details) row.error_message = std::string(err::offer_write_pending);
  return {};
}

Task<Result<EditorOffer>> write_inpost_merchant_offer(const OfferWriteContext& ctx, EditorOffer row,
                                                      std::optional<Json> previous_details) {
  if (!ctx.clients.inpost_merchant) co_return fail(err::code_error(err::not_available));
  auto organization = co_await ctx.clients.inpost_merchant(ctx.account_id);
  if (!organization) co_return fail(std::move(organization.error()));
  const Json offer = get_offer_object_json(row.data ? &*row.data : nullptr);
  if (!has_external_id(row)) co_return co_await create_inpost_merchant_offer(ctx, *organization, std::move(row), offer);
  co_return co_await change_inpost_merchant_offer(ctx, *organization, std::move(row), offer, previous_details);
}

Task<Result<EditorOffer>> write_erli_offer(const OfferWriteContext& ctx, EditorOffer row,
                                           std::optional<Json> previous_details) {
  const Json* details = row.data ? &*row.data : nullptr;
  const bool create = !has_external_id(row);
  std::string product_id;
  Json body;
  if (create) {
    product_id = platforms::trim_unicode(row.sku);
    if (product_id.empty()) co_return fail(err::code_error(err::erli_sku_required));
    body = build_erli_product_create_body(details);
    for (const char* key : {"name", "images", "price", "stock", "dispatchTime"})
      if (!body.contains(key)) co_return fail(err::code_with_detail_error(err::erli_field_required, Json{{"apiField", key}}));
    if (!body["images"].is_array() || body["images"].empty()) co_return fail(err::code_error(err::erli_image_required));
  } else {
    product_id = *row.external_id;
    body = build_erli_product_change_body(details, previous_details ? &*previous_details : nullptr);
  }
  if (!ctx.clients.erli) co_return fail(err::code_error(err::not_available));
  auto client = ctx.clients.erli(ctx.account_id);
  if (!client) co_return fail(std::move(client.error()));
  if (!body.empty()) {
    erli::ErliResult<erli::ErliDecoded<Json>> sent;
    bool kept = false;
    if (create) {
      // The SKU the product is created under is kept before the request
      // leaves: should the answer be lost, the next send looks for that
      // product, even when the seller has corrected the SKU meanwhile.
      if (ctx.record_create_intent) {
        db::offers::OfferCreateIntent intent;
        intent.reference = product_id;
        if (auto name = body.find("name"); name != body.end() && name->is_string()) intent.name = name->get<std::string>();
        const auto record = ctx.record_create_intent;
        if (auto recorded = co_await record(std::move(intent)); !recorded) co_return fail(std::move(recorded.error()));
      }
      if (ctx.on_step) ctx.on_step("intent-recorded");
      sent = co_await erli::create_erli_product(*client, product_id, body);
    } else {
      sent = co_await erli::update_erli_product(*client, product_id, std::move(body));
      if (!sent && is_erli_not_found(sent.error()) && ctx.on_listing_missing) ctx.on_listing_missing();
    }
    if (!sent && create && is_erli_conflict(sent.error())) {
      // A product of the SKU that no create of this offer made (say one whose
      // offer the seller removed from the list, which leaves Erli as it was)
      // is never taken over: the seller chose to create a new one.
      if (ctx.began_with_create_intent) {
        auto adopted = co_await adopt_existing_erli_product(ctx, *client, row, product_id);
        if (!adopted) co_return fail(std::move(adopted.error()));
        if (*adopted) {
          sent = std::move(**adopted);
          kept = true;  // the adoption kept the product's id
        }
      }
      if (!kept) {
        // Erli made nothing of this create: its intent goes, or the next send
        // would find the product that refused it and take it as the create's.
        if (ctx.forget_create_intent) {
          const auto forget = ctx.forget_create_intent;
          auto forgotten = co_await forget();
          if (!forgotten) report_error_line("offers", "Erli: nie usunięto zapisu odrzuconego utworzenia " + product_id +
                                                          ": " + forgotten.error().full_text());
        }
        co_return fail(sent.error().to_app_error());
      }
    }
    if (!sent) co_return fail(sent.error().to_app_error());
    if (create && ctx.on_step) ctx.on_step("answered");
    // Erli has the product: its id is kept (settling the create) before the
    // read back, which may fail. A failure to keep it only loses the early
    // mark; the row the save stores names the product too.
    if (create && !kept && ctx.record_external_id) {
      const auto record = ctx.record_external_id;
      auto recorded = co_await record(product_id);
      if (!recorded) report_error_line("offers", "Erli: nie zapisano id nowego produktu " + product_id + ": " +
                                                     recorded.error().full_text());
    }
  }
  auto product = co_await erli::load_erli_offer_product(*client, product_id);
  if (!product && !create && is_erli_not_found(product.error()) && ctx.on_listing_missing) ctx.on_listing_missing();
  if (!product) co_return fail(product.error().to_app_error());
  if (auto applied = apply_erli_product(row, *product, erli_storefront_site()); !applied)
    co_return fail(std::move(applied.error()));
  co_return row;
}

Task<Result<EditorOffer>> send_editor_offer_to_platform(const OfferWriteContext& ctx, EditorOffer row,
                                                        std::optional<Json> previous_details,
                                                        platforms::MarketplacePlatform platform) {
  using platforms::MarketplacePlatform;
  if (platform == MarketplacePlatform::Allegro) co_return row;
  if (platform != MarketplacePlatform::Erli && platform != MarketplacePlatform::InpostMerchant)
    co_return fail(err::code_error(err::not_available));
  if (row.data) {
    if (auto kept = co_await keep_handed_over_photos(ctx, *row.data); !kept) co_return fail(std::move(kept.error()));
  }
  if (platform == MarketplacePlatform::Erli)
    co_return co_await write_erli_offer(ctx, std::move(row), std::move(previous_details));
  co_return co_await write_inpost_merchant_offer(ctx, std::move(row), std::move(previous_details));
}

}  // namespace vestrano::offers

// The offer editor's load and refresh: both answer the whole form of one
// offer. The stored offer and its account's marketplace are read first; an
// Erli or InPost Merchant offer of the main list is read again from its
// marketplace and stored before its form is built; then the marketplace's
// reference data (category tree, category parameters or attributes,
// catalogue card, price lists, the seller's Allegro settings) is gathered and
// handed to the marketplace's form builder. A refresh rebuilds the form after
// the seller changed the catalogue product or the category, in memory only.
// Every failure after the owner check leaves through one mapping under the
// command's operation tag.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/args.hpp"
#include "commands/db_jobs.hpp"
#include "commands/offer_editor.hpp"
#include "commands/owner_job.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/json/json.hpp"
#include "db/hooks.hpp"
#include "db/repository/offers/offer_editor_data.hpp"
#include "db/repository/session/session_store.hpp"
#include "orchestrators/offers/allegro_catalog.hpp"
#include "orchestrators/offers/category_trees.hpp"
#include "orchestrators/offers/editor_lookups.hpp"
#include "orchestrators/offers/offer_editor/platforms/allegro_schema.hpp"
#include "orchestrators/offers/offer_editor/platforms/erli.hpp"
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant.hpp"
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_hints.hpp"
#include "orchestrators/offers/offer_photo_import.hpp"
#include "orchestrators/offers/platform_helpers/json_paths.hpp"
#include "orchestrators/offers/pooled_step.hpp"
#include "orchestrators/warehouse/marketplace_stock.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/allegro/allegro_settings.hpp"
#include "platforms/allegro/offer_conversion.hpp"
#include "platforms/erli/api/products.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"
#include "records/offer_editor.hpp"
#include "server/carrier_settings.hpp"
#include "shell/dirs.hpp"

namespace vestrano::commands {
namespace {

using db::offers::PlatformCategory;
using offer_editor::CatalogProductCard;
using offer_editor::OfferEditorRefresh;
using offer_editor::OfferEditorSchema;
using offers::PendingImages;
using platforms::MarketplacePlatform;
namespace im = inpost_merchant;

constexpr std::string_view kLoadTag = "offers/editor-load";
constexpr std::string_view kRefreshTag = "offers/editor-refresh";

// What one load or refresh works with, read before its body runs.
struct EditorEnv {
  DbJobs jobs;
  std::int64_t owner = 0;
  std::filesystem::path images_dir;
  stock_sync::MarketplaceStockClients clients;
  std::string allegro_offer_site;
  std::string erli_shop_site;
  // The form from what is stored here only: no marketplace is asked (its
  // lists and attributes left empty, a listed offer not read again), so the
  // editor can show it while the marketplace's parts load, or fail.
  bool local_only = false;
};

struct StoredOffer {
  std::optional<EditorOffer> offer;  // none: a refresh of an offer never saved
  MarketplacePlatform platform = MarketplacePlatform::Allegro;
};

AppError message(std::string text) { return AppError::message(std::move(text)); }

// The owner, the photo folder and the marketplace clients; a failure is the
// command's answer as it is.
Task<Expected<EditorEnv, std::string>> editor_env(const CommandContext& ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return std::unexpected(jobs.error());
  auto read_owner = [db = jobs->db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(jobs->runtime->blocking(), std::move(read_owner));
  if (!owner) co_return std::unexpected(owner.error());
  auto images_dir = shell::resolve_offer_images_dir(*ctx.app);
  if (!images_dir) co_return std::unexpected(db::report_db_error("offers/photos-dir", AppError::fixed(images_dir.error())));
  EditorEnv env;
  env.jobs = *jobs;
  env.owner = *owner;
  env.images_dir = std::move(*images_dir);
  env.clients = stock_sync::make_marketplace_clients(ctx.app);
  auto allegro = platforms::allegro_settings_from_env();
  env.allegro_offer_site = allegro ? allegro->offer_site_url : platforms::default_allegro_settings().offer_site_url;
  auto carriers = server::carrier_settings_from_env();
  env.erli_shop_site = carriers ? carriers->erli_web_url : server::default_carrier_settings().erli_web_url;
  co_return env;
}

// The stored offer (when an id is given) and the marketplace of its own
// account, else of `account_id`; one pooled connection, on the blocking pool.
Task<Result<StoredOffer>> load_optional_offer_and_platform(const EditorEnv& env, std::optional<std::int64_t> offer_id,
                                                           std::int64_t account_id) {
  auto read = [db = env.jobs.db, owner = env.owner, offer_id, account_id]() -> Result<StoredOffer> {
    return offers::on_connection(db, [&](db::Connection& conn) -> Result<StoredOffer> {
      StoredOffer stored;
      std::int64_t account = account_id;
      if (offer_id) {
        auto offer = db::offers::load_offer_for_editor(conn, owner, *offer_id);
        if (!offer) return fail(std::move(offer.error()));
        if (!*offer) return fail(message(fmt::format("Oferta {} nie istnieje", *offer_id)));
        account = (*offer)->account_id;
        stored.offer = std::move(**offer);
      }
      auto platform = db::offers::get_account_platform(conn, owner, account);
      if (!platform) return fail(std::move(platform.error()));
      stored.platform = *platform;
      return stored;
    });
  };
  co_return co_await run_blocking(env.jobs.runtime->blocking(), std::move(read));
}

Task<Status> save_offer_record(const EditorEnv& env, const EditorOffer& offer) {
  auto save = [db = env.jobs.db, owner = env.owner, offer]() -> Status {
    auto saved = offers::on_connection(
        db, [&](db::Connection& conn) { return db::offers::save_offer_editor_data(conn, owner, offer); });
    if (!saved) return fail(std::move(saved.error()));
    return {};
  };
  co_return co_await run_blocking(env.jobs.runtime->blocking(), std::move(save));
}

// The base offer's downloaded photos of a job draft whose gallery was not
// carried over yet; the folder alone once it was (or when that is unknown).
PendingImages photo_files(const EditorEnv& env, const std::optional<EditorOffer>& offer) {
  PendingImages pending;
  if (!offer || !offer->template_offer_id) return pending;
  pending.source_directory = env.images_dir / std::to_string(*offer->template_offer_id);
  if (offer->has_images_listed == false)
    pending.files = offers::list_offer_photo_files(env.images_dir, *offer->template_offer_id).files;
  return pending;
}

offers::CategoryTreeContext tree_context(const EditorEnv& env, std::int64_t account_id) {
  offers::CategoryTreeContext tree;
  tree.db = env.jobs.db;
  tree.runtime = env.jobs.runtime;
  tree.account_id = account_id;
  tree.clients = env.clients;
  return tree;
}

Result<platforms::AllegroApiClient> allegro_client(const EditorEnv& env, std::int64_t account_id) {
  if (!env.clients.allegro) return fail(err::code_error(err::server_unavailable));
  return env.clients.allegro(account_id);
}

Result<nlohmann::json> allegro_content_json(const platforms::AllegroSaleProductOfferPatchRequestV1& content) {
  try {
    return json::to_value(content);
  } catch (const std::exception& e) {
    return fail(AppError::json(e.what()).context("Zapis danych Allegro"));
  }
}

// --- Allegro ----------------------------------------------------------------

struct AllegroForm {
  std::optional<std::vector<platforms::AllegroCategoryParameter>> parameters;
  std::optional<CatalogProductCard> card;
};

Task<Result<std::optional<std::vector<platforms::AllegroCategoryParameter>>>> category_parameters(
    const platforms::AllegroApiClient& client, std::optional<std::string> category_id) {
  if (!category_id) co_return std::nullopt;
  auto parameters = co_await platforms::get_allegro_category_parameters(client, std::move(*category_id));
  if (!parameters) co_return fail(platforms::allegro_error_into_failure(parameters.error()));
  co_return std::move(*parameters);
}

// The seller's settings for the offer's category, then the whole form.
Task<Result<OfferEditorSchema>> build_allegro_form(const platforms::AllegroApiClient& client, const EditorOffer& offer,
                                                   const AllegroForm& form, const PendingImages& pending,
                                                   const std::vector<PlatformCategory>& tree) {
  auto content = offers::parse_stored_allegro_offer_details(offer);
  if (!content) co_return fail(std::move(content.error()));
  auto lookups = co_await platforms::load_allegro_offer_editor_data(client, offers::get_offer_data_id(*content));
  co_return offers::build_allegro_offer_editor_schema(offer, form.parameters, pending, tree, form.card, lookups);
}

Task<Result<OfferEditorSchema>> load_allegro_editor(const EditorEnv& env, EditorOffer offer, const PendingImages& pending) {
  auto tree = co_await offers::load_allegro_category_tree(tree_context(env, offer.account_id));
  auto client = allegro_client(env, offer.account_id);
  if (!client) co_return fail(std::move(client.error()));
  const offers::AllegroCatalogContext catalog{env.jobs.db, env.jobs.runtime, offer.account_id};
  AllegroForm form;
  if (offer.external_id) {
    // The live offer decides the form; the load never stores it.
    auto live = co_await platforms::get_allegro_product_offer(*client, *offer.external_id);
    if (!live) co_return fail(platforms::allegro_error_into_failure(live.error()));
    std::optional<std::string> category;
    if (live->category && live->category->id) category = *live->category->id;
    auto parameters = co_await category_parameters(*client, std::move(category));
    if (!parameters) co_return fail(std::move(parameters.error()));
    form.parameters = std::move(*parameters);
    std::optional<platforms::AllegroSaleProductDto> product;
    if (live->productSet) {
      for (const auto& element : *live->productSet) {
        if (!element.product || !element.product->id.has_value()) continue;
        const std::string product_id = element.product->id.value();
        auto read = co_await platforms::get_allegro_product(*client, product_id);
        if (read)
          product = std::move(*read);
        else
          print_error_line(fmt::format("[allegro] produkt {} z katalogu: {}", product_id,
                                       platforms::allegro_error_into_failure(read.error()).full_text()));
        break;
      }
    }
    auto applied = platforms::apply_allegro_product_offer(offer, *live, env.allegro_offer_site);
    if (!applied) co_return fail(std::move(applied.error()));
    if (product) {
      auto adopted = offers::adopt_catalog_product_images(offer, offers::catalog_product_image_urls(*product));
      if (!adopted) co_return fail(std::move(adopted.error()));
      auto content = offers::parse_stored_allegro_offer_details(offer);
      if (!content) co_return fail(std::move(content.error()));
      auto card = co_await offers::load_allegro_change_proposal_status(catalog, *client, *content, *product);
      form.card = std::move(card);
    }
  } else {
    auto content = offers::parse_stored_allegro_offer_details(offer);
    if (!content) co_return fail(std::move(content.error()));
    auto category = offers::get_offer_data_id(*content);
    // Nothing chosen yet: the seller first says what is sold.
    if (!offers::find_offer_catalog_product_id(*content) && !category)
      co_return offers::build_allegro_what_to_sell_schema(offer);
    auto parameters = co_await category_parameters(*client, std::move(category));
    if (!parameters) co_return fail(std::move(parameters.error()));
    form.parameters = std::move(*parameters);
    form.card = co_await offers::load_allegro_catalog_product_with_proposal(catalog, *client, *content);
  }
  co_return co_await build_allegro_form(*client, offer, form, pending, tree);
}

Task<Result<OfferEditorSchema>> refresh_allegro_editor(const EditorEnv& env, const StoredOffer& stored,
                                                       const OfferEditorRefresh& params, const PendingImages& pending) {
  const std::int64_t account = stored.offer ? stored.offer->account_id : params.accountId;
  auto tree = co_await offers::load_allegro_category_tree(tree_context(env, account));
  if (!stored.offer) co_return fail(message("Nie można odświeżyć niezapisanej oferty Allegro"));
  EditorOffer offer = *stored.offer;
  auto client = allegro_client(env, account);
  if (!client) co_return fail(std::move(client.error()));
  if (offer.external_id) {
    auto live = co_await platforms::get_allegro_product_offer(*client, *offer.external_id);
    if (!live) co_return fail(platforms::allegro_error_into_failure(live.error()));
    auto applied = platforms::apply_allegro_product_offer(offer, *live, env.allegro_offer_site);
    if (!applied) co_return fail(std::move(applied.error()));
  }
  auto content = offers::parse_stored_allegro_offer_details(offer);
  if (!content) co_return fail(std::move(content.error()));
  const offers::AllegroCatalogContext catalog{env.jobs.db, env.jobs.runtime, account};
  AllegroForm form;
  if (params.path == "product.id") {
    const auto* picked = offers::find_refresh_product_id(params.values);
    if (picked && picked->is_string() && !picked->get<std::string>().empty()) {
      auto product = co_await platforms::get_allegro_product(*client, picked->get<std::string>());
      if (!product) co_return fail(platforms::allegro_error_into_failure(product.error()));
      offers::apply_catalog_product_to_allegro_row(offer, *content, *product);
      // As on the load, an empty gallery shows the product's pictures; the
      // base offer's photos still waiting for a job draft are its own.
      if (pending.files.empty())
        offers::adopt_catalog_product_images(offer, *content, offers::catalog_product_image_urls(*product));
      auto card = co_await offers::load_allegro_change_proposal_status(catalog, *client, *content, *product);
      form.card = std::move(card);
    }
  } else if (params.path == "category.id") {
    auto category = offers::take_refresh_category_id(params.values);
    if (!category) co_return fail(std::move(category.error()));
    content->category = nlohmann::json{{"id", std::move(*category)}};
    content->parameters.reset();
    form.card = co_await offers::load_allegro_catalog_product_with_proposal(catalog, *client, *content);
  } else {
    co_return fail(message("Allegro nie obsługuje odświeżania pola " + params.path));
  }
  auto data = allegro_content_json(*content);
  if (!data) co_return fail(std::move(data.error()));
  offer.data = std::move(*data);
  auto parameters = co_await category_parameters(*client, offers::get_offer_data_id(*content));
  if (!parameters) co_return fail(std::move(parameters.error()));
  form.parameters = std::move(*parameters);
  co_return co_await build_allegro_form(*client, offer, form, pending, tree);
}

// --- Erli -------------------------------------------------------------------

Task<Result<OfferEditorSchema>> build_erli_editor(const EditorEnv& env, const EditorOffer& offer,
                                                  const PendingImages& pending) {
  std::vector<erli::ErliPriceListListItem> lists;
  if (!env.local_only) lists = co_await offers::fetch_erli_delivery_price_lists(env.clients, offer.account_id);
  co_return offers::build_erli_offer_editor_schema(offer, lists, pending);
}

// The live product read again, folded into the offer and stored.
Task<Status> reread_erli_offer(const EditorEnv& env, EditorOffer& offer) {
  if (!offer.external_id) co_return fail(message("Nie można synchronizować produktu Erli bez external_id"));
  if (!env.clients.erli) co_return fail(err::code_error(err::server_unavailable));
  auto client = env.clients.erli(offer.account_id);
  if (!client) co_return fail(std::move(client.error()));
  auto product = co_await erli::load_erli_offer_product(*client, *offer.external_id);
  if (!product) co_return fail(product.error().to_app_error());
  auto applied = offers::apply_erli_product(offer, *product, env.erli_shop_site);
  if (!applied) co_return fail(std::move(applied.error()));
  co_return co_await save_offer_record(env, offer);
}

// --- InPost Merchant --------------------------------------------------------

Task<Result<im::InpostMerchantOrganizationContext>> merchant_organization(const EditorEnv& env, std::int64_t account) {
  if (!env.clients.inpost_merchant) co_return fail(err::code_error(err::server_unavailable));
  co_return co_await env.clients.inpost_merchant(account);
}

Task<Status> reread_inpost_merchant_offer(const EditorEnv& env, EditorOffer& offer) {
  if (!offer.external_id) co_return fail(message("Nie można synchronizować oferty InPost Merchant bez external_id"));
  auto organization = co_await merchant_organization(env, offer.account_id);
  if (!organization) co_return fail(std::move(organization.error()));
  auto live = co_await offers::load_inpost_merchant_offer(*organization, *offer.external_id);
  if (!live) co_return fail(std::move(live.error()));
  auto applied = offers::apply_inpost_merchant_offer(offer, *live);
  if (!applied) co_return fail(std::move(applied.error()));
  co_return co_await save_offer_record(env, offer);
}

Task<Result<OfferEditorSchema>> build_inpost_merchant_form(const EditorEnv& env, const EditorOffer& offer,
                                                           const std::optional<CatalogProductCard>& hint,
                                                           const std::vector<PlatformCategory>& tree,
                                                           const PendingImages& pending) {
  const nlohmann::json* data = offer.data ? &*offer.data : nullptr;
  auto category = offers::get_json_str_at_path(data, {"offer", "product", "categoryId"});
  std::vector<im::InpostMerchantAttributeDefinition> attributes;
  if (!env.local_only)
    attributes = co_await offers::fetch_inpost_merchant_category_attributes(env.clients, offer.account_id, category);
  co_return offers::build_inpost_merchant_offer_editor_schema(offer, hint, tree, attributes, pending);
}

im::InpostMerchantHintSearchField hint_search_field(offers::InpostMerchantHintKind kind) {
  switch (kind) {
    case offers::InpostMerchantHintKind::Ean: return im::InpostMerchantHintSearchField::Ean;
    case offers::InpostMerchantHintKind::Mpn: return im::InpostMerchantHintSearchField::Mpn;
    case offers::InpostMerchantHintKind::Name: break;
  }
  return im::InpostMerchantHintSearchField::Name;
}

// The picked catalogue card's hint, fetched again and laid onto the title and
// the offer object; none applied when the value is empty or the hints no
// longer hold the picked product.
Task<Result<std::optional<CatalogProductCard>>> apply_refreshed_hint(const EditorEnv& env, std::int64_t account,
                                                                     std::string& title, nlohmann::json& offer_object,
                                                                     const std::string& value) {
  if (value.empty()) co_return std::nullopt;
  auto picked = offers::parse_inpost_merchant_hint_card_id(value);
  auto organization = co_await merchant_organization(env, account);
  if (!organization) co_return fail(std::move(organization.error()));
  if (!picked) co_return fail(message("Niepoprawny numer podpowiedzi produktu"));
  auto hints = co_await im::fetch_inpost_merchant_offer_hints(organization->client, organization->organization_id,
                                                              hint_search_field(picked->kind), picked->query, 0);
  if (!hints) co_return fail(im::inpost_merchant_error_message(hints.error()));
  co_return offers::apply_picked_inpost_merchant_hint(title, offer_object, value, *picked, hints->hints);
}

Task<Result<OfferEditorSchema>> refresh_inpost_merchant_editor(const EditorEnv& env, const StoredOffer& stored,
                                                               const OfferEditorRefresh& params,
                                                               const PendingImages& pending) {
  const std::int64_t account = stored.offer ? stored.offer->account_id : params.accountId;
  auto tree = co_await offers::load_inpost_merchant_category_tree(tree_context(env, account));
  if (!stored.offer) co_return fail(message("Nie można odświeżyć niezapisanej oferty InPost Merchant"));
  EditorOffer offer = *stored.offer;
  std::string value;
  if (auto found = params.values.find(params.path); found != params.values.end() && found->second.is_string())
    value = found->second.get<std::string>();
  nlohmann::json data = offer.data && offer.data->is_object() ? *offer.data : nlohmann::json::object();
  if (!data.contains("offer") || !data["offer"].is_object()) data["offer"] = nlohmann::json::object();
  std::optional<CatalogProductCard> hint;
  if (params.path == "product.id") {
    auto applied = co_await apply_refreshed_hint(env, account, offer.title, data["offer"], value);
    if (!applied) co_return fail(std::move(applied.error()));
    hint = std::move(*applied);
  } else if (params.path == "category.id") {
    if (value.empty()) co_return fail(message("Odświeżenie InPost Merchant nie zawiera " + params.path));
    offers::set_json_at_path(data["offer"], {"product", "categoryId"}, nlohmann::json(value));
    offers::set_json_at_path(data["offer"], {"product", "attributes"}, std::nullopt);
  } else {
    co_return fail(message("InPost Merchant nie obsługuje odświeżania pola " + params.path));
  }
  offer.data = std::move(data);
  co_return co_await build_inpost_merchant_form(env, offer, hint, tree, pending);
}

// --- The two bodies ---------------------------------------------------------

Task<Result<OfferEditorSchema>> load_offer_editor(const EditorEnv& env, std::int64_t offer_id) {
  auto stored = co_await load_optional_offer_and_platform(env, offer_id, 0);
  if (!stored) co_return fail(std::move(stored.error()));
  EditorOffer offer = std::move(*stored->offer);
  const MarketplacePlatform platform = stored->platform;
  if (!offer.assets_ready) co_return fail(err::code_error(err::offer_photos_downloading));

  // Allegro's form is the live offer's, with its category's parameters: it
  // has no part of its own to show first.
  if (env.local_only && platform == MarketplacePlatform::Allegro) co_return fail(err::code_error(err::not_available));
  // An offer of the main list is opened as the marketplace has it now.
  if (offer.status && *offer.status != db::OfferStatus::Draft && !env.local_only) {
    if (platform == MarketplacePlatform::Erli) {
      auto reread = co_await reread_erli_offer(env, offer);
      if (!reread) co_return fail(std::move(reread.error()));
    } else if (platform == MarketplacePlatform::InpostMerchant) {
      auto reread = co_await reread_inpost_merchant_offer(env, offer);
      if (!reread) co_return fail(std::move(reread.error()));
    }
  }
  const PendingImages pending = photo_files(env, offer);
  switch (platform) {
    case MarketplacePlatform::Allegro: co_return co_await load_allegro_editor(env, std::move(offer), pending);
    case MarketplacePlatform::Erli: co_return co_await build_erli_editor(env, offer, pending);
    case MarketplacePlatform::InpostMerchant: {
      const auto trees = tree_context(env, offer.account_id);
      std::vector<PlatformCategory> tree;
      if (env.local_only)
        tree = co_await offers::stored_inpost_merchant_category_tree(trees);
      else
        tree = co_await offers::load_inpost_merchant_category_tree(trees);
      co_return co_await build_inpost_merchant_form(env, offer, std::nullopt, tree, pending);
    }
    default: break;
  }
  co_return fail(err::code_error(err::not_available));
}

Task<Result<OfferEditorSchema>> refresh_offer_editor(const EditorEnv& env, const OfferEditorRefresh& params) {
  auto stored = co_await load_optional_offer_and_platform(env, params.offerId, params.accountId);
  if (!stored) co_return fail(std::move(stored.error()));
  const PendingImages pending = photo_files(env, stored->offer);
  switch (stored->platform) {
    case MarketplacePlatform::Allegro:
      co_return co_await refresh_allegro_editor(env, *stored, params, pending);
    case MarketplacePlatform::Erli:
      if (!stored->offer) co_return fail(message("Nie można odświeżyć niezapisanej oferty Erli"));
      co_return co_await build_erli_editor(env, *stored->offer, pending);
    case MarketplacePlatform::InpostMerchant:
      co_return co_await refresh_inpost_merchant_editor(env, *stored, params, pending);
    default: break;
  }
  co_return fail(err::code_error(err::not_available));
}

// The form, once read, goes only to the seller whose offer it is: the
// marketplace may have answered after another seller signed in.
Task<CommandOutcome> schema_outcome(const CommandContext& ctx, std::string_view tag, const EditorEnv& env,
                                    const Result<OfferEditorSchema>& schema) {
  if (!schema) co_return failure(db::map_db_task_error(tag, schema.error()));
  auto checked = co_await still_signed_in(ctx, tag, env.owner);
  if (!checked) co_return failure(checked.error());
  co_return ok_text(json::write_text(*schema));
}

Task<CommandOutcome> offer_editor_load(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto offer_id = read_arg<std::int64_t>(ctx, "offerId");
  if (!offer_id) co_return failure(offer_id.error());
  auto local_only = read_arg<std::optional<bool>>(ctx, "localOnly");
  if (!local_only) co_return failure(local_only.error());
  auto env = co_await editor_env(ctx);
  if (!env) co_return failure(env.error());
  env->local_only = local_only->value_or(false);
  auto schema = co_await load_offer_editor(*env, *offer_id);
  co_return co_await schema_outcome(ctx, kLoadTag, *env, schema);
}

Task<CommandOutcome> offer_editor_refresh(CommandContext ctx) {
  auto jobs = db_jobs(ctx);
  if (!jobs) co_return failure(jobs.error());
  auto params = read_arg<OfferEditorRefresh>(ctx, "params");
  if (!params) co_return failure(params.error());
  auto env = co_await editor_env(ctx);
  if (!env) co_return failure(env.error());
  auto schema = co_await refresh_offer_editor(*env, *params);
  co_return co_await schema_outcome(ctx, kRefreshTag, *env, schema);
}

}  // namespace

void register_offer_editor_load_commands(CommandRegistry& registry) {
  registry.add_task("offer_editor_load", offer_editor_load);
  registry.add_task("offer_editor_refresh", offer_editor_refresh);
}

}  // namespace vestrano::commands

#include "orchestrators/offers/offer_create_recovery.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/json/json.hpp"
#include "db/repository/offers/offer_editor_data.hpp"
#include "orchestrators/offers/offer_editor_save.hpp"
#include "orchestrators/offers/pooled_step.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/erli/api/products.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"

namespace vestrano::offers {
namespace {

namespace pf = platforms;
namespace im = inpost_merchant;
using Json = nlohmann::json;
using db::offers::OfferCreateIntent;

template <class F>
auto recovery_db_step(const LostCreateContext& ctx, F work) -> Task<decltype(work(std::declval<db::Connection&>()))> {
  auto step = [db = ctx.db, work = std::move(work)]() mutable { return on_connection(db, work); };
  if (!ctx.runtime) co_return step();
  co_return co_await run_blocking(ctx.runtime->blocking(), std::move(step));
}

// The listings a create may have made, by their marketplace ids; InPost
// Merchant gives each one's details too.
struct Candidates {
  std::vector<std::string> ids;
  std::vector<Json> details;
};

bool created_since(const std::optional<pf::OffsetDateTime>& created, const OfferCreateIntent& intent) {
  if (!created) return true;  // a listing without its time is not ruled out by it
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(created->utc.time_since_epoch()).count();
  return ms >= intent.started_at_ms - kCreateClockMarginMs;
}

// Whether Allegro refused to show the seller this offer: it does not exist,
// or it is not the seller's.
bool not_the_sellers(const pf::AllegroApiError& error) {
  if (error.is_http_status(404)) return true;
  const auto* app = error.app();
  return app && app->text() == err::request_rejected;
}

Task<Result<Candidates>> allegro_candidates(const pf::AllegroApiClient& client, const OfferCreateIntent& intent) {
  pf::QueryPairs filters;
  if (intent.reference)
    filters.emplace_back("external.id", *intent.reference);
  else
    filters.emplace_back("name", intent.name);
  if (intent.category_id) filters.emplace_back("category.id", *intent.category_id);
  std::set<std::string> seen;
  std::vector<pf::AllegroOfferListingDto> rows;
  auto listed = co_await pf::list_allegro_offers(client, filters, seen, rows);
  if (!listed) co_return fail(pf::allegro_error_into_failure(listed.error()));
  Candidates found;
  for (const auto& row : rows) {
    if (!row.id || !row.name || *row.name != intent.name) continue;
    // The listing only points at an offer: what counts is the offer as the
    // seller's own account reads it by its id. One it cannot read is not the
    // seller's, whatever the listing said of it.
    auto offer = co_await pf::get_allegro_product_offer(client, *row.id);
    if (!offer && not_the_sellers(offer.error())) continue;
    if (!offer) co_return fail(pf::allegro_error_into_failure(offer.error()));
    if (offer->id != row.id || !offer->name || *offer->name != intent.name) continue;
    if (intent.reference && (!offer->external || offer->external->id != intent.reference)) continue;
    if (intent.category_id && (!offer->category || offer->category->id != intent.category_id)) continue;
    if (!created_since(offer->createdAt, intent)) continue;
    found.ids.push_back(*row.id);
  }
  co_return found;
}

Task<Result<Candidates>> inpost_merchant_candidates(const im::InpostMerchantOrganizationContext& organization,
                                                    const OfferCreateIntent& intent) {
  Candidates found;
  // Every InPost Merchant create carries a reference of its own.
  if (!intent.reference) co_return found;
  auto listed = co_await im::find_inpost_merchant_offers_by_external_id(organization.client,
                                                                        organization.organization_id, *intent.reference);
  if (!listed) co_return fail(im::inpost_merchant_error_with_details(listed.error()));
  // The reference is one the program drew for this create alone: an offer
  // that carries it is the create's, whenever InPost Merchant dates it. The
  // list only points at offers: each is read by its id with the seller's own
  // account, and one that cannot be read, or carries another reference, is
  // not taken.
  for (const auto& listed_offer : *listed) {
    const std::string id = listed_offer.offer.id.to_string();
    auto details = co_await im::fetch_inpost_merchant_offer(organization.client, organization.organization_id, id, "pl");
    if (!details && details.error().kind == im::InpostMerchantClientError::Kind::Operation &&
        (details.error().status == 404 || details.error().status == 403))
      continue;
    if (!details) co_return fail(im::inpost_merchant_error_with_details(details.error()));
    if (details->offer.id != listed_offer.offer.id || details->offer.externalId != intent.reference) continue;
    found.ids.push_back(id);
    found.details.push_back(Json{{"metadata", json::to_value(details->metadata)}, {"offer", json::to_value(details->offer)}});
  }
  co_return found;
}

// Erli names a product by the SKU it was created under: the product of that
// SKU, read with the seller's own key, is the create's (none when Erli
// answers 404). Its details are the product as Erli holds it, for the change.
Task<Result<Candidates>> erli_candidates(const erli::ErliClient& client, const OfferCreateIntent& intent) {
  Candidates found;
  if (!intent.reference) co_return found;
  auto product = co_await erli::load_erli_offer_product(client, *intent.reference);
  if (!product) {
    const auto* api = product.error().api();
    if (api && api->status == 404) co_return found;
    co_return fail(product.error().to_app_error());
  }
  found.ids.push_back(*intent.reference);
  found.details.push_back(std::move(*product));
  co_return found;
}

Task<Result<Candidates>> look_for_created(const LostCreateContext& ctx, pf::MarketplacePlatform platform,
                                          const OfferCreateIntent& intent) {
  if (platform == pf::MarketplacePlatform::Allegro) {
    if (!ctx.clients.allegro) co_return fail(err::code_error(err::server_unavailable));
    auto client = ctx.clients.allegro(ctx.account_id);
    if (!client) co_return fail(std::move(client.error()));
    co_return co_await allegro_candidates(*client, intent);
  }
  if (platform == pf::MarketplacePlatform::Erli) {
    if (!ctx.clients.erli) co_return fail(err::code_error(err::not_available));
    auto client = ctx.clients.erli(ctx.account_id);
    if (!client) co_return fail(std::move(client.error()));
    co_return co_await erli_candidates(*client, intent);
  }
  if (!ctx.clients.inpost_merchant) co_return fail(err::code_error(err::not_available));
  auto organization = co_await ctx.clients.inpost_merchant(ctx.account_id);
  if (!organization) co_return fail(std::move(organization.error()));
  co_return co_await inpost_merchant_candidates(*organization, intent);
}

// `in_list`: the listings found that another local offer already names, as
// {"offerId", "externalId"}; written only when there are any.
AppError uncertain(const std::vector<std::string>& candidates, const std::optional<AppError>& lookup,
                   const Json& in_list = Json::array()) {
  Json detail = {{"candidates", candidates}};
  if (lookup) detail["reason"] = lookup->full_text();
  if (!in_list.empty()) detail["inList"] = in_list;
  return err::code_with_detail_error(err::offer_create_uncertain, detail);
}

}  // namespace

namespace {

class RunningOfferSends {
 public:
  bool claim(std::int64_t owner, std::int64_t offer) {
    std::lock_guard lock(mutex_);
    return running_.insert({owner, offer}).second;
  }
  void release(std::int64_t owner, std::int64_t offer) {
    std::lock_guard lock(mutex_);
    running_.erase({owner, offer});
  }

 private:
  std::mutex mutex_;
  std::set<std::pair<std::int64_t, std::int64_t>> running_;
};

RunningOfferSends& running_offer_sends() {
  static RunningOfferSends sends;
  return sends;
}

}  // namespace

OfferSendClaim::OfferSendClaim(std::int64_t owner, std::int64_t offer)
    : owner_(owner), offer_(offer), held_(running_offer_sends().claim(owner, offer)) {}

OfferSendClaim::~OfferSendClaim() {
  if (held_) running_offer_sends().release(owner_, offer_);
}

bool create_is_recorded(pf::MarketplacePlatform platform) {
  return platform == pf::MarketplacePlatform::Allegro || platform == pf::MarketplacePlatform::Erli ||
         platform == pf::MarketplacePlatform::InpostMerchant;
}

std::int64_t unix_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Task<Result<SettledCreate>> settle_lost_create(const LostCreateContext& ctx, pf::MarketplacePlatform platform,
                                               std::int64_t offer_id, std::optional<std::string> chosen) {
  const std::int64_t owner = ctx.owner;
  auto load = [owner, offer_id](db::Connection& conn) { return db::offers::load_offer_create_intent(conn, owner, offer_id); };
  auto intent = co_await recovery_db_step(ctx, std::move(load));
  if (!intent) co_return fail(std::move(intent.error()));
  if (!*intent) co_return SettledCreate{};
  auto drop = [owner, offer_id, started = (*intent)->started_at_ms](db::Connection& conn) {
    return db::offers::clear_offer_create_intent(conn, owner, offer_id, started);
  };

  // Asked even when the seller chose to create again: that choice was made
  // on what an earlier look-up showed, and a marketplace that cannot answer
  // now keeps the intent (the create waits until it can be asked).
  auto found = co_await look_for_created(ctx, platform, **intent);
  if (!found) co_return fail(uncertain({}, std::move(found.error())));
  // A listing another local offer names is not this offer's to take. It is
  // that offer's own (a same-named draft's lost create, settled first), or
  // this create's own listing that an offers sync stored as an offer of its
  // own before the create was settled; nothing here tells the two apart.
  Candidates kept;
  Json in_list = Json::array();
  for (std::size_t i = 0; i < found->ids.size(); ++i) {
    auto check = [owner, account = ctx.account_id, offer_id, id = found->ids[i]](db::Connection& conn) {
      return db::offers::offer_naming_external_id(conn, owner, account, offer_id, id);
    };
    auto holder = co_await recovery_db_step(ctx, std::move(check));
    if (!holder) co_return fail(std::move(holder.error()));
    if (*holder) {
      in_list.push_back(Json{{"offerId", **holder}, {"externalId", found->ids[i]}});
      continue;
    }
    kept.ids.push_back(found->ids[i]);
    if (i < found->details.size()) kept.details.push_back(std::move(found->details[i]));
  }

  std::optional<std::size_t> pick;
  if (chosen) {
    auto it = std::find(kept.ids.begin(), kept.ids.end(), *chosen);
    if (it != kept.ids.end()) pick = static_cast<std::size_t>(it - kept.ids.begin());
  }
  if (!pick && kept.ids.size() == 1) pick = 0;
  // Nothing was created, or the seller saw what the create may have made and
  // asked for a new listing: the send may create. A listing found that only
  // another local offer names is no "nothing": the intent stays and the
  // seller is told which local offer holds it.
  const bool nothing_found = kept.ids.empty() && in_list.empty();
  if (!pick && (nothing_found || ctx.create_again)) {
    auto dropped = co_await recovery_db_step(ctx, std::move(drop));
    if (!dropped) co_return fail(std::move(dropped.error()));
    co_return SettledCreate{.had_intent = true};
  }
  if (!pick) co_return fail(uncertain(kept.ids, std::nullopt, in_list));

  SettledCreate settled;
  settled.had_intent = true;
  settled.intent = **intent;
  settled.external_id = kept.ids[*pick];
  if (*pick < kept.details.size()) settled.previous_details = std::move(kept.details[*pick]);
  auto link = [owner, offer_id, lists = ctx.lists_job_drafts,
               id = *settled.external_id](db::Connection& conn) -> Result<std::vector<std::int64_t>> {
    if (lists) return db::offers::link_settled_create(conn, owner, offer_id, id);
    if (auto linked = db::offers::record_offer_external_id(conn, owner, offer_id, id); !linked)
      return fail(std::move(linked.error()));
    return std::vector<std::int64_t>{};
  };
  auto linked = co_await recovery_db_step(ctx, std::move(link));
  if (!linked) co_return fail(std::move(linked.error()));
  settled.closed_job_base_offers = std::move(*linked);
  co_return settled;
}

namespace {

// The platform of the offer's account; none, with the failure written to the
// error output, when it cannot be read.
Task<std::optional<pf::MarketplacePlatform>> platform_of_offer_account(const LostCreateContext& ctx,
                                                                      std::int64_t offer_id, std::int64_t account_id) {
  auto read_platform = [owner = ctx.owner, account_id](db::Connection& conn) {
    return db::offers::get_account_platform(conn, owner, account_id);
  };
  auto platform = co_await recovery_db_step(ctx, std::move(read_platform));
  if (!platform) {
    report_error_line("offers", fmt::format("oferta {}: {}", offer_id, platform.error().full_text()));
    co_return std::nullopt;
  }
  co_return *platform;
}

// What follows a start's link of an offer to its listing: the photos of a
// job the link closed go, and the listing is read back and stored as the
// offers sync stores it (status, content, price, stock). A failed read keeps
// the link; the next sync settles it. True when a job was closed.
Task<bool> after_start_link(const OffersSyncEnvironment& env, std::int64_t owner, std::int64_t offer_id,
                            const db::offers::SyncAccountRef& account, const std::string& external_id,
                            const std::vector<std::int64_t>& closed_job_base_offers,
                            const ClosedJobPhotos& closed_job_photos) {
  bool closed_a_job = false;
  if (!closed_job_base_offers.empty() && closed_job_photos.offer_images_dir) {
    auto releasing = release_closed_job_photos_off_io(env.db, env.runtime, owner, *closed_job_photos.offer_images_dir,
                                                      closed_job_base_offers);
    co_await std::move(releasing);
    closed_a_job = true;
  }
  std::vector<std::string> ids{external_id};
  auto read_back = co_await sync_account_offers_by_ids(env, owner, account, std::move(ids));
  if (!read_back)
    report_error_line("offers", fmt::format("oferta {}: powiązana z {}, odczyt z platformy nieudany: {}", offer_id,
                                            external_id, read_back.error().full_text()));
  else if (read_back->added + read_back->updated == 0)
    report_error_line("offers",
                      fmt::format("oferta {}: powiązana z {}, platforma jej jeszcze nie podaje", offer_id, external_id));
  co_return closed_a_job;
}

}  // namespace

Task<void> settle_lost_creates(const OffersSyncEnvironment& env, std::int64_t owner, std::int64_t started_before_ms,
                               const ClosedJobPhotos& closed_job_photos) {
  // Never `create_again`: the start only asks; a new listing is the seller's choice.
  LostCreateContext ctx{
      .db = env.db, .runtime = env.runtime, .owner = owner, .clients = env.clients, .lists_job_drafts = true};
  bool closed_a_job = false;
  auto list = [owner, started_before_ms](db::Connection& conn) {
    return db::offers::list_offer_create_intents(conn, owner, started_before_ms);
  };
  auto intents = co_await recovery_db_step(ctx, std::move(list));
  if (!intents) {
    report_error_line("offers", "nierozstrzygnięte utworzenia ofert: " + intents.error().full_text());
    co_return;
  }
  for (const auto& intent : *intents) {
    auto platform = co_await platform_of_offer_account(ctx, intent.offer_id, intent.account_id);
    if (!platform || !create_is_recorded(*platform)) continue;
    // A send of the offer running now settles its create itself: judged here
    // while its request had not yet left, the create would read as nothing
    // made and lose its record, and an answer then lost would leave the next
    // send nothing to ask about.
    const OfferSendClaim claim(owner, intent.offer_id);
    if (!claim.held()) continue;
    LostCreateContext one = ctx;
    one.account_id = intent.account_id;
    auto settling = settle_lost_create(one, *platform, intent.offer_id, std::nullopt);
    auto settled = co_await std::move(settling);
    if (!settled) {
      report_error_line("offers", fmt::format("oferta {}: utworzenie nierozstrzygnięte po starcie: {}", intent.offer_id,
                                              settled.error().full_text()));
      continue;
    }
    if (!settled->external_id) continue;
    // Linked, the offer still shows the draft while the listing sells.
    const db::offers::SyncAccountRef account{.id = intent.account_id, .platform = std::string(pf::code(*platform))};
    auto following = after_start_link(env, owner, intent.offer_id, account, *settled->external_id,
                                      settled->closed_job_base_offers, closed_job_photos);
    if (co_await std::move(following)) closed_a_job = true;
  }

  // A job draft that names its listing and is still in its job: the send
  // that made the listing ended before it listed the draft (killed once the
  // listing's id was kept, or a later step of it failed), or a restore put
  // the listing's id onto the backup's draft. The listing is there, so the
  // draft leaves its job as its send would have made it leave; otherwise
  // the listing stays off the offers list, its stock pushes and links, and
  // the job keeps showing as a draft to send one that sells, whatever the
  // offers sync reads of it.
  auto read_drafts = [owner](db::Connection& conn) { return db::offers::list_job_drafts_with_listing(conn, owner); };
  auto drafts = co_await recovery_db_step(ctx, std::move(read_drafts));
  if (!drafts) {
    report_error_line("offers", "wystawione szkice zadań: " + drafts.error().full_text());
    drafts = std::vector<db::offers::JobDraftWithListing>{};
  }
  for (const auto& draft : *drafts) {
    // A send of the draft running now lists it itself once its write ends.
    const OfferSendClaim claim(owner, draft.offer_id);
    if (!claim.held()) continue;
    auto platform = co_await platform_of_offer_account(ctx, draft.offer_id, draft.account_id);
    if (!platform) continue;
    auto list_draft = [owner, draft](db::Connection& conn) {
      return db::offers::list_job_draft_with_listing(conn, owner, draft);
    };
    auto listed = co_await recovery_db_step(ctx, std::move(list_draft));
    if (!listed) {
      report_error_line("offers", fmt::format("oferta {}: szkic zadania wystawiony jako {} pozostał w zadaniu: {}",
                                              draft.offer_id, draft.external_id, listed.error().full_text()));
      continue;
    }
    if (!*listed) continue;  // no such draft any more
    const db::offers::SyncAccountRef account{.id = draft.account_id, .platform = std::string(pf::code(*platform))};
    auto following =
        after_start_link(env, owner, draft.offer_id, account, draft.external_id, **listed, closed_job_photos);
    if (co_await std::move(following)) closed_a_job = true;
  }
  if (closed_a_job && closed_job_photos.start_release) closed_job_photos.start_release(owner);
}

}  // namespace vestrano::offers

// The offer editor's catalogue commands. The search asks the catalogue of the
// offer's marketplace (Allegro's products, InPost Merchant's product hints)
// for a phrase and answers product cards; nothing of it is stored. The
// proposal sends Allegro a correction of a catalogue product built from the
// seller's offer, keeps the proposal's number for the offer's account and
// answers the proposal's state.
#include "commands/offer_catalog.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "commands/args.hpp"
#include "commands/owner_job.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/time.hpp"
#include "core/unicode_text.hpp"
#include "db/hooks.hpp"
#include "db/repository/offers/offer_editor_data.hpp"
#include "db/repository/offers/offers_categories.hpp"
#include "orchestrators/offers/allegro_catalog.hpp"
#include "orchestrators/offers/offer_editor/platforms/allegro_schema.hpp"
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_hints.hpp"
#include "orchestrators/warehouse/marketplace_stock.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/allegro/allegro_settings.hpp"
#include "platforms/allegro/offer_conversion.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"
#include "records/offer_editor.hpp"
#include "records/offer_records.hpp"

namespace vestrano::commands {
namespace {

using offer_editor::CatalogCategory;
using offer_editor::CatalogSearchQuery;
using offer_editor::CatalogSearchResult;
using platforms::MarketplacePlatform;

// Each tag goes to the owner job and to the error mapping of its command, so a failure is reported
// under the command that met it.
constexpr std::string_view kSearchTag = "offers/catalog-search";
constexpr std::string_view kProposeTag = "offers/catalog-propose";
// Shorter phrases never reach a marketplace.
constexpr std::size_t kMinPhraseChars = 2;
// Kept as text because query pairs carry strings.
constexpr std::string_view kAllegroSearchPageSize = "8";

// The owner travels with the offer so that a later step can still act for the seller it was loaded
// for, whoever is signed in by then.
struct OfferWithPlatform {
  std::int32_t owner = 0;
  EditorOffer offer;
  MarketplacePlatform platform = MarketplacePlatform::Allegro;
};

// The owner's offer and the platform of its account.
Task<Expected<OfferWithPlatform, std::string>> load_offer_with_platform(const CommandContext& ctx,
                                                                        std::string_view tag, std::int64_t offer_id) {
  // Offer and platform are read in one job, on one connection and for one owner, so the two belong
  // together.
  auto load = [offer_id](db::Connection& conn, std::int32_t owner) -> Result<OfferWithPlatform> {
    auto offer = db::offers::load_offer_for_editor(conn, owner, offer_id);
    if (!offer) return fail(std::move(offer.error()));
    // A query that succeeds but finds no row is told apart from a failed query and becomes the
    // "offer not found" error.
    if (!*offer) return fail(db::offers::offer_not_found_error(offer_id));
    auto platform = db::offers::get_account_platform(conn, owner, (*offer)->account_id);
    if (!platform) return fail(std::move(platform.error()));
    return OfferWithPlatform{.owner = owner, .offer = std::move(**offer), .platform = *platform};
  };
  auto loaded = co_await run_owner_job(ctx, tag, std::move(load));
  // Two layers can fail: the outer one when the job itself gave no result, the inner one when the
  // lambda returned an error. Both must be checked before the value is taken.
  if (!loaded) co_return std::unexpected(loaded.error());
  if (!*loaded) co_return std::unexpected(loaded->error());
  co_return std::move(**loaded);
}

// The client is bound to one seller account. A missing vendor context is answered as it stands,
// while a failure to build the client is mapped under the caller's tag.
Expected<platforms::AllegroApiClient, std::string> allegro_client(const CommandContext& ctx, std::string_view tag,
                                                                  std::int64_t account_id) {
  auto vendor = ctx.state<server::VendorContext>("vendor");
  if (!vendor) return std::unexpected(vendor.error());
  auto client = platforms::new_default_allegro_api_client(**vendor, account_id);
  if (!client) return std::unexpected(db::map_db_task_error(tag, client.error()));
  return std::move(*client);
}

// Counts code points of UTF-8 text, not bytes, so that letters with diacritics are not counted
// twice: "łó" is four bytes but counts 2.
std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  // Continuation bytes have the form 10xxxxxx and add nothing; every other byte starts a code
  // point.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Accepts ASCII digits only, so "590-12" is not a number here. Empty text would pass, but the
// search has already turned away phrases that short.
bool all_decimal_digits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A search without hits is a normal answer of the usual shape with no products, not a failure.
std::string empty_result() { return json::write_text(CatalogSearchResult{}); }

// Sends one request and turns its reply into cards, categories and a next-page token. `ctx`,
// `found` and `query` are references used across a suspension, so the caller must keep them alive
// until the task ends; the search command does so by awaiting it in its own frame.
Task<CommandOutcome> search_allegro(const CommandContext& ctx, const OfferWithPlatform& found, std::string phrase,
                                    const CatalogSearchQuery& query) {
  auto client = allegro_client(ctx, kSearchTag, found.offer.account_id);
  if (!client) co_return failure(client.error());
  platforms::QueryPairs pairs{{"phrase", std::move(phrase)},
                              {"category.narrow", "true"},
                              {"page.size", std::string(kAllegroSearchPageSize)}};
  // An empty category id means the same as none: no category filter is sent.
  if (query.categoryId && !query.categoryId->empty()) pairs.emplace_back("category.id", *query.categoryId);
  // The token is the one handed out as `nextPage` by an earlier answer; it is passed on unread.
  if (query.page) pairs.emplace_back("page.id", *query.page);
  auto searching = platforms::search_allegro_products(*client, std::move(pairs));
  auto reply = co_await std::move(searching);
  if (!reply) co_return failure(db::map_db_task_error(kSearchTag, platforms::allegro_error_into_failure(reply.error())));

  CatalogSearchResult result;
  for (const auto& product : reply->products) result.products.push_back(offers::catalog_product_card(product));
  if (reply->categories) {
    if (reply->categories->subcategories) {
      for (const auto& sub : *reply->categories->subcategories) {
        // A category needs both an id and a name to be offered; an incomplete one is left out and
        // the rest are kept.
        if (!sub.id || !sub.name) continue;
        CatalogCategory category{.id = *sub.id, .name = *sub.name, .count = {}};
        // The sign is checked before the cast: -1 would otherwise turn into 4294967295. A negative
        // or absent count leaves the field empty.
        if (sub.count && *sub.count >= 0) category.count = static_cast<std::uint32_t>(*sub.count);
        result.categories->push_back(std::move(category));
      }
    }
    if (reply->categories->path) {
      for (const auto& entry : *reply->categories->path) {
        if (entry.id && entry.name) result.categoryPath->push_back(CatalogCategory{.id = *entry.id, .name = *entry.name, .count = {}});
      }
    }
  }
  // Without a next-page id the field stays unset, which leaves the caller no token to continue
  // with.
  if (reply->nextPage && reply->nextPage->id) result.nextPage = *reply->nextPage->id;
  co_return ok_text(json::write_text(result));
}

// `Name` leaves the switch and takes the final return. With no default label, a compiler that
// checks enum switches can point out a kind added later.
inpost_merchant::InpostMerchantHintSearchField hint_field(offers::InpostMerchantHintKind kind) {
  switch (kind) {
    case offers::InpostMerchantHintKind::Ean:
      return inpost_merchant::InpostMerchantHintSearchField::Ean;
    case offers::InpostMerchantHintKind::Mpn:
      return inpost_merchant::InpostMerchantHintSearchField::Mpn;
    case offers::InpostMerchantHintKind::Name:
      break;
  }
  return inpost_merchant::InpostMerchantHintSearchField::Name;
}

// Asks one search field after another and answers with the first that has hints; later fields are
// then not asked. "5901234123457" is tried as Ean, then as Mpn, and "lampa" as Name, then as Mpn.
Task<CommandOutcome> search_inpost_merchant(const CommandContext& ctx, const OfferWithPlatform& found,
                                            std::string phrase, const CatalogSearchQuery& query) {
  using offers::InpostMerchantHintKind;
  // A page token can name the kind that produced the earlier page. Then only that kind is asked,
  // from the token's offset, so that paging does not jump to the results of another field.
  const auto page = offers::parse_inpost_merchant_hint_page_token(query.page);
  std::vector<InpostMerchantHintKind> kinds;
  if (page.kind) kinds = {*page.kind};
  else if (all_decimal_digits(phrase)) kinds = {InpostMerchantHintKind::Ean, InpostMerchantHintKind::Mpn};
  else kinds = {InpostMerchantHintKind::Name, InpostMerchantHintKind::Mpn};

  // The organization id needed by every hint request comes from resolving the account first, so a
  // failure there ends the search before any hint is asked for.
  auto clients = stock_sync::make_marketplace_clients(ctx.app);
  auto resolving = clients.inpost_merchant(found.offer.account_id);
  auto organization = co_await std::move(resolving);
  if (!organization) co_return failure(db::map_db_task_error(kSearchTag, organization.error()));

  for (const auto kind : kinds) {
    auto asking = inpost_merchant::fetch_inpost_merchant_offer_hints(
        organization->client, organization->organization_id, hint_field(kind), phrase, page.offset);
    auto hints = co_await std::move(asking);
    // An error ends the whole search; only an empty list leads on to the next kind.
    if (!hints) {
      co_return failure(
          db::map_db_task_error(kSearchTag, inpost_merchant::inpost_merchant_error_message(hints.error())));
    }
    if (hints->hints.empty()) continue;
    // The next offset counts the hints actually received, so a short page skips nothing. From
    // offset 20 with 10 hints it is 30: a total of 45 means more, a total of 30 means the end.
    const std::uint64_t next = page.offset + hints->hints.size();
    // The total is tested for being positive before the cast, as a negative one would become a
    // huge unsigned number and promise pages without end.
    const bool more = hints->total > 0 && next < static_cast<std::uint64_t>(hints->total);
    co_return ok_text(json::write_text(
        offers::build_inpost_merchant_catalog_search_result(phrase, kind, hints->hints, more, next)));
  }
  co_return ok_text(empty_result());
}

// The offer and its platform are checked before the phrase, so an unknown offer or an unsupported
// marketplace is an error even when the phrase is too short to search.
Task<CommandOutcome> offer_editor_catalog_search(CommandContext ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return failure(database.error());
  auto offer_id = read_arg<std::int64_t>(ctx, "offerId");
  if (!offer_id) co_return failure(offer_id.error());
  auto query = read_arg<CatalogSearchQuery>(ctx, "query");
  if (!query) co_return failure(query.error());

  auto loading = load_offer_with_platform(ctx, kSearchTag, *offer_id);
  auto found = co_await std::move(loading);
  if (!found) co_return failure(found.error());
  if (found->platform != MarketplacePlatform::Allegro && found->platform != MarketplacePlatform::InpostMerchant)
    co_return failure(std::string(err::not_available));

  auto phrase = platforms::trim_unicode(query->phrase);
  // Length is measured after trimming: " a " counts 1 and gets the empty result without a request.
  if (scalar_count(phrase) < kMinPhraseChars) co_return ok_text(empty_result());
  if (found->platform == MarketplacePlatform::Allegro) {
    // The phrase is moved into the task, while the offer and query are lent from this frame, which
    // stays alive until the await completes.
    auto searching = search_allegro(ctx, *found, std::move(phrase), *query);
    co_return co_await std::move(searching);
  }
  auto searching = search_inpost_merchant(ctx, *found, std::move(phrase), *query);
  co_return co_await std::move(searching);
}

// The proposals running now, one per product of an account: a second press
// meanwhile (another tab, another offer of the product) would send Allegro a
// second proposal for the product before the first's answer came.
class RunningProposals {
 public:
  using Key = std::tuple<std::int64_t, std::int64_t, std::string>;  // owner, account, product
  // Test and insertion happen under one lock, so of two simultaneous presses with the same key
  // exactly one gets true.
  bool claim(const Key& key) {
    std::lock_guard lock(mutex_);
    return running_.insert(key).second;
  }
  void release(const Key& key) {
    std::lock_guard lock(mutex_);
    running_.erase(key);
  }

 private:
  std::mutex mutex_;
  std::set<Key> running_;
};

// Ties a claim to a scope. As a local of the coroutine it lives across the awaits and is given
// back on every way out, whether an early failure, an exception or success.
class ProposalClaim {
 public:
  explicit ProposalClaim(RunningProposals::Key key) : key_(std::move(key)), held_(running().claim(key_)) {}
  ~ProposalClaim() {
    // A refused claim must not release: the key belongs to the run that holds it, and erasing it
    // would let a third press through.
    if (held_) running().release(key_);
  }
  // A copy would release the same key a second time, possibly while another run holds it.
  // Declaring these also leaves the class without a move.
  ProposalClaim(const ProposalClaim&) = delete;
  ProposalClaim& operator=(const ProposalClaim&) = delete;
  bool held() const { return held_; }

 private:
  static RunningProposals& running() {
    // One set for the whole process, created on first use. It lives in memory only, so no claim
    // outlasts a restart.
    static RunningProposals proposals;
    return proposals;
  }
  // Must stay declared before `held_`: members are initialised in this order, and the claim reads
  // `key_`.
  RunningProposals::Key key_;
  bool held_;
};

// Everything that can be refused locally is refused first, then the live offer and the product are
// read, and only then is the proposal posted. A failure before the post therefore leaves no
// proposal behind.
Task<CommandOutcome> offer_editor_catalog_propose(CommandContext ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return failure(database.error());
  auto offer_id = read_arg<std::int64_t>(ctx, "offerId");
  if (!offer_id) co_return failure(offer_id.error());
  auto input = read_arg<CatalogProposalInput>(ctx, "proposal");
  if (!input) co_return failure(input.error());

  auto loading = load_offer_with_platform(ctx, kProposeTag, *offer_id);
  auto found = co_await std::move(loading);
  if (!found) co_return failure(found.error());
  if (found->platform != MarketplacePlatform::Allegro) co_return failure(std::string(err::not_available));

  auto name = platforms::trim_unicode(input->name);
  // A name of spaces alone is empty after trimming and is refused.
  if (name.empty()) co_return failure(std::string(err::offer_product_name_required));
  // Taken before the first request to Allegro and held until the number is stored. Two offers of
  // one product on the same account share the key, so the second is answered with "write pending";
  // different products run side by side.
  const ProposalClaim claim({found->owner, found->offer.account_id, input->productId});
  if (!claim.held()) co_return failure(std::string(err::offer_write_pending));

  auto client = allegro_client(ctx, kProposeTag, found->offer.account_id);
  if (!client) co_return failure(client.error());
  auto mapped = [](const AppError& error) { return db::map_db_task_error(kProposeTag, error); };

  // An offer on Allegro is proposed from what Allegro holds now.
  EditorOffer offer = std::move(found->offer);
  // From here `offer` is the one to use, as `found->offer` has been moved from. An offer without
  // an external id goes on with its stored data. Otherwise the live data is laid over this local
  // copy, and this command does not save the result.
  if (offer.external_id) {
    auto reading = platforms::get_allegro_product_offer(*client, *offer.external_id);
    auto live = co_await std::move(reading);
    if (!live) co_return failure(mapped(platforms::allegro_error_into_failure(live.error())));
    auto settings = platforms::allegro_settings_from_env();
    if (!settings) co_return failure(mapped(settings.error()));
    auto applied = platforms::apply_allegro_product_offer(offer, *live, settings->offer_site_url);
    if (!applied) co_return failure(mapped(applied.error()));
  }
  // Has to follow the live update, since the details are parsed out of `offer`.
  auto data = offers::parse_stored_allegro_offer_details(offer);
  if (!data) co_return failure(mapped(data.error()));

  // The product is read fresh because it serves twice: as the base of the correction and for
  // describing the proposal's state afterwards.
  auto reading = platforms::get_allegro_product(*client, input->productId);
  auto product = co_await std::move(reading);
  if (!product) co_return failure(mapped(platforms::allegro_error_into_failure(product.error())));
  auto body = platforms::build_allegro_product_change_proposal(*product, *data, *input, std::move(name));
  if (!body) co_return failure(mapped(body.error()));

  auto sending = platforms::post_allegro_product_change_proposal(*client, input->productId, *body);
  auto proposal = co_await std::move(sending);
  if (!proposal) co_return failure(mapped(platforms::allegro_error_into_failure(proposal.error())));
  // The number is what gets stored and what the state is reported under, so a reply without one is
  // answered as a failure.
  if (!proposal->id || proposal->id->empty())
    co_return failure(mapped(AppError::fixed("Allegro nie oddało numeru zgłoszenia poprawki")));
  const std::string proposal_id = *proposal->id;

  // Built here but answered only once the number has been stored. The time passed in is the
  // current UTC time in the database's format.
  auto status = offers::map_allegro_change_proposal_status(proposal_id, format_db_time(now_utc()), *proposal, *product);

  // The values are captured by copy, so the job does not depend on this frame's variables.
  auto store = [account = offer.account_id, product_id = input->productId, proposal_id](db::Connection& conn,
                                                                                        std::int32_t owner) {
    return db::offers::store_catalog_change_proposal(conn, owner, account, product_id, proposal_id);
  };
  // Kept for the seller who pressed, even if another signed in while Allegro
  // answered: the proposal exists at Allegro for that seller's account.
  auto stored = co_await run_owner_job_for(ctx, kProposeTag, found->owner, std::move(store));
  if (!stored) co_return failure(stored.error());
  if (!*stored) co_return failure(stored->error());
  co_return ok_text(json::write_text(status));
}

}  // namespace

// Both handlers take the context by value, so it lives in their own coroutine frame and the
// helpers may hold references to it while they are awaited.
void register_offer_catalog_commands(CommandRegistry& registry) {
  registry.add_task("offer_editor_catalog_search", offer_editor_catalog_search);
  registry.add_task("offer_editor_catalog_propose", offer_editor_catalog_propose);
}

}  // namespace vestrano::commands

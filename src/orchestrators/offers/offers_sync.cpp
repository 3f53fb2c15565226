// The offers synchronisation run: resolution of the selection, one task per
// unit of work, saves in the order the units finish, progress and summary.
#include "orchestrators/offers/offers_sync.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/finished_queue.hpp"
#include "core/json/json.hpp"
#include "core/platform_names.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/erli/api/products.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"

namespace vestrano::offers {

namespace {

namespace im = inpost_merchant;
using db::offers::SyncAccountRef;
using db::offers::SyncedOffer;
using platforms::MarketplacePlatform;

using OffersOrFailure = Result<std::vector<SyncedOffer>>;

// Pairs an account with its own read result, so that one account's failure is reported under its
// label while the others in the group are still saved.
struct AccountResult {
  SyncAccountRef account;
  OffersOrFailure offers;
};

// What one target yields: a single account entry for a whole account or a list of ids, or one
// entry per account tried when ids are spread over a platform's accounts.
struct GroupResult {
  std::vector<AccountResult> accounts;
  // Ids asked for that came back with no offer; they are added to the summary and are not
  // failures.
  std::uint64_t skipped = 0;
};

// Outcomes arrive in finishing order, so `index` leads back to the target's label and count in
// `sync_offers`.
struct GroupOutcome {
  std::size_t index = 0;
  std::optional<GroupResult> result;  // none: the task broke
  std::string broken;
};

std::string error_text(const AppError& error) { return error.full_text(); }

// Answers both for a platform code that does not parse and for a platform the switch in
// `fetch_account_offers` has no reader for.
Result<std::vector<SyncedOffer>> not_available() { return fail(err::code_error(err::not_available)); }

// ---- Allegro ----------------------------------------------------------------------

struct DetailsOutcome {
  // Two levels of failure: an empty optional means an exception escaped the task and `broken`
  // holds its text, while a filled one may still hold an ordinary error.
  std::optional<Result<SyncedOffer>> result;  // none: the task broke
  std::string broken;
};

// Takes the client as a shared pointer and the offer by value, so the detached task that runs it
// depends on nothing in the caller's frame.
Task<Result<SyncedOffer>> read_allegro_offer_details(std::shared_ptr<const platforms::AllegroApiClient> client,
                                                     SyncedOffer offer) {
  // A copy, because the request consumes its id while `offer` must come back with its own intact.
  std::string offer_id = offer.external_id;
  auto read = co_await platforms::get_allegro_product_offer(*client, std::move(offer_id));
  if (!read) co_return fail(platforms::allegro_error_into_failure(read.error()));
  try {
    // The JSON library throws when a string in the answer is not valid UTF-8; the catch turns that
    // into an ordinary failure of this offer.
    offer.details = json::to_value(*read).dump();
  } catch (const std::exception&) {
    co_return fail(AppError::failure(ErrorKind::Json, "Allegro: zapis szczegółów oferty"));
  }
  co_return offer;
}

// Chunks of at most 8 rows; each chunk's details are read at the same time,
// and a chunk ends before the next starts. Any failure drops the whole batch.
Task<OffersOrFailure> read_allegro_offer_details_batch(std::shared_ptr<const platforms::AllegroApiClient> client,
                                                       const std::vector<platforms::AllegroOfferListingDto>& rows,
                                                       std::string_view offer_site) {
  std::vector<SyncedOffer> out;
  auto executor = co_await boost::asio::this_coro::executor;
  // With the chunk size of 8, 20 rows are read as 0 to 7, 8 to 15 and 16 to 19; the `min` keeps
  // the last chunk inside the list.
  for (std::size_t start = 0; start < rows.size(); start += kAllegroDetailsChunk) {
    const std::size_t end = std::min(rows.size(), start + kAllegroDetailsChunk);
    // The whole chunk is mapped before its first task starts, so a mapping failure can return at
    // once with no task left to wait for.
    std::vector<SyncedOffer> mapped;
    for (std::size_t i = start; i < end; ++i) {
      auto offer = map_allegro_listing_offer(rows[i], offer_site);
      if (!offer) co_return fail(std::move(offer.error()));
      mapped.push_back(std::move(*offer));
    }
    // Shared between this coroutine and the tasks, each of which holds its own reference to the
    // queue.
    auto collector = std::make_shared<FinishedQueue<DetailsOutcome>>();
    for (auto& offer : mapped) {
      // `mutable` lets the body move the captured offer out; without it the capture would be const
      // and the move would silently copy.
      auto task = [client, offer = std::move(offer), collector]() mutable -> Task<void> {
        DetailsOutcome outcome;
        try {
          outcome.result = co_await read_allegro_offer_details(client, std::move(offer));
        } catch (const std::exception& e) {
          outcome.broken = e.what();
        } catch (...) {
          outcome.broken = "nieznany wyjątek";
        }
        // Reached after success and after a caught exception alike, because the loop below waits
        // for exactly one outcome per task and would otherwise never end.
        collector->push(std::move(outcome));
      };
      boost::asio::co_spawn(executor, std::move(task), boost::asio::detached);
    }
    // Every task of the chunk is awaited, also after a failure, so none
    // outlives the batch.
    std::optional<AppError> failure;
    // The offers were moved out of `mapped`, but its size is unchanged and still equals the number
    // of tasks started.
    for (std::size_t done = 0; done < mapped.size(); ++done) {
      auto outcome = co_await next_finished(collector);
      // The first failure to arrive is the one returned; later outcomes are taken off the queue
      // and dropped.
      if (failure) continue;
      if (!outcome.result) {
        failure = AppError::failure(ErrorKind::Join, outcome.broken).context("Allegro: odczyt szczegółów oferty");
      } else if (!*outcome.result) {
        failure = std::move(outcome.result->error());
      } else {
        // Within a chunk the offers land in the order their reads finish, so the result need not
        // follow the order of `rows`.
        out.push_back(std::move(**outcome.result));
      }
    }
    if (failure) co_return fail(std::move(*failure));
  }
  co_return out;
}

// Either `ids` or `scopes` must be given: without ids, `scopes` is dereferenced unchecked. Both
// branches only fill `rows`; the details are then read the same way for either.
Task<OffersOrFailure> fetch_allegro_account(const OffersSyncEnvironment& env, const SyncAccountRef& account,
                                            const std::vector<records::OfferSyncScope>* scopes,
                                            const std::vector<std::string>* ids) {
  auto built = env.clients.allegro(account.id);
  if (!built) co_return fail(std::move(built.error()));
  auto client = std::make_shared<const platforms::AllegroApiClient>(std::move(*built));
  std::vector<platforms::AllegroOfferListingDto> rows;
  if (ids) {
    auto listed = co_await platforms::fetch_allegro_offers_by_ids(*client, *ids);
    if (!listed) co_return fail(platforms::allegro_error_into_failure(listed.error()));
    rows = std::move(*listed);
  } else {
    std::set<std::string> seen;
    const auto filters = allegro_publication_status_filters(*scopes);
    auto listed = co_await platforms::list_allegro_offers(*client, filters, seen, rows);
    if (!listed) co_return fail(platforms::allegro_error_into_failure(listed.error()));
  }
  // Awaited here rather than handed on, since the batch takes `rows` by reference and they live in
  // this frame.
  co_return co_await read_allegro_offer_details_batch(client, rows, env.allegro_offer_site);
}

// ---- Erli and InPost Merchant ---------------------------------------------------------

Task<OffersOrFailure> fetch_erli_account(const OffersSyncEnvironment& env, const SyncAccountRef& account,
                                         const std::vector<std::string>* ids, erli::ErliIdsNamed named) {
  auto client = env.clients.erli(account.id);
  if (!client) co_return fail(std::move(client.error()));
  erli::ErliResult<std::vector<erli::ErliListedProduct>> products;
  // The scopes do not apply: Erli lists every product of the account.
  // g++ 12: request values are named before the co_await.
  if (ids) {
    std::vector<std::string> wanted = *ids;
    products = co_await erli::fetch_erli_products_by_ids(*client, std::move(wanted), named);
  } else {
    std::optional<nlohmann::json> no_filter;
    products = co_await erli::search_erli_products(*client, std::move(no_filter));
  }
  if (!products) co_return fail(products.error().to_app_error());
  std::vector<SyncedOffer> out;
  for (const auto& product : *products) out.push_back(map_erli_listed_product(product, env.erli_shop_site));
  co_return out;
}

// The client and the organization id arrive together from one awaited lookup. As with Allegro,
// `scopes` must be set when `ids` is null.
Task<OffersOrFailure> fetch_inpost_merchant_account(const OffersSyncEnvironment& env, const SyncAccountRef& account,
                                                    const std::vector<records::OfferSyncScope>* scopes,
                                                    const std::vector<std::string>* ids) {
  auto organization = co_await env.clients.inpost_merchant(account.id);
  if (!organization) co_return fail(std::move(organization.error()));
  im::MerchantResult<std::vector<im::InpostMerchantOfferDetails>> listed;
  std::string organization_id = organization->organization_id;
  if (ids) {
    std::vector<std::string> wanted = *ids;
    listed = co_await im::fetch_inpost_merchant_offers_by_ids(organization->client, std::move(organization_id),
                                                              std::move(wanted));
  } else {
    auto statuses = inpost_merchant_statuses_for_scopes(*scopes);
    listed = co_await im::list_inpost_merchant_offers(organization->client, std::move(organization_id),
                                                      std::move(statuses));
  }
  if (!listed) co_return fail(im::inpost_merchant_error_message(listed.error()));
  std::vector<SyncedOffer> out;
  for (const auto& details : *listed) {
    auto offer = map_inpost_merchant_synced_offer(details);
    // One offer that cannot be mapped fails the account's whole read, so nothing of that account
    // is saved in this run.
    if (!offer) co_return fail(std::move(offer.error()));
    out.push_back(std::move(*offer));
  }
  co_return out;
}

// One account's offers: every offer of its scopes, or the offers of `ids`.
Task<OffersOrFailure> fetch_account_offers(const OffersSyncEnvironment& env, const SyncAccountRef& account,
                                           const std::vector<records::OfferSyncScope>* scopes,
                                           const std::vector<std::string>* ids, bool from_links = false) {
  // Only the Erli reader uses this: ids taken from links are looked up as marketplace ids, other
  // ids as either kind.
  const auto named = from_links ? erli::ErliIdsNamed::MarketplaceId : erli::ErliIdsNamed::EitherId;
  auto platform = platforms::parse_marketplace_platform(account.platform);
  if (!platform) co_return not_available();
  switch (*platform) {
    case MarketplacePlatform::Allegro: co_return co_await fetch_allegro_account(env, account, scopes, ids);
    case MarketplacePlatform::Erli: co_return co_await fetch_erli_account(env, account, ids, named);
    case MarketplacePlatform::InpostMerchant:
      co_return co_await fetch_inpost_merchant_account(env, account, scopes, ids);
    default: co_return not_available();
  }
}

// Owns its target by value, because the readers get pointers to the scopes and ids inside it and
// use them across suspensions.
Task<GroupResult> sync_offers_group(const OffersSyncEnvironment& env, db::offers::OffersSyncTarget target) {
  GroupResult group;
  if (auto* scoped = std::get_if<db::offers::SyncAccountScopes>(&target)) {
    auto offers = co_await fetch_account_offers(env, scoped->account, &scoped->scopes, nullptr);
    group.accounts.push_back({scoped->account, std::move(offers)});
    co_return group;
  }
  if (auto* listed = std::get_if<db::offers::SyncAccountOffers>(&target)) {
    auto offers = co_await fetch_account_offers(env, listed->account, nullptr, &listed->offer_ids, listed->from_links);
    // A failed read counts as if all ids were found, so it shows up as a failure and not also as
    // skipped offers.
    const std::size_t found = offers ? offers->size() : listed->offer_ids.size();
    // Five ids and three offers give 2 skipped. The comparison guards the unsigned subtraction:
    // two ids and three offers give 0 instead of wrapping to a huge number.
    group.skipped = listed->offer_ids.size() > found ? listed->offer_ids.size() - found : 0;
    group.accounts.push_back({listed->account, std::move(offers)});
    co_return group;
  }
  auto& spread = std::get<db::offers::SyncPlatformOffers>(target);
  // The accounts are asked one after another, each only for the ids that no earlier account
  // returned, so this list shrinks along the way and the loop can stop early.
  std::vector<std::string> remaining = spread.offer_ids;
  for (const auto& account : spread.accounts) {
    if (remaining.empty()) break;
    auto offers = co_await fetch_account_offers(env, account, nullptr, &remaining, spread.from_links);
    // After a failed read the list stays as it is and the next account is asked for the same ids;
    // the failure itself is still kept in the group.
    if (offers) {
      // A link's id is found by the id it names: on Erli its number alone.
      std::set<std::string> found;
      for (const auto& offer : *offers) {
        // Outside links both ids of an offer count as found. For links the external id counts only
        // when the offer has no marketplace id, so an external id that happens to equal a link's
        // number does not settle that link.
        if (!(spread.from_links && offer.marketplace_id)) found.insert(offer.external_id);
        if (offer.marketplace_id) found.insert(*offer.marketplace_id);
      }
      // Removes each copy of a found id, so an id listed twice is not left over as skipped.
      std::erase_if(remaining, [&](const std::string& id) { return found.contains(id); });
    }
    group.accounts.push_back({account, std::move(offers)});
  }
  group.skipped = remaining.size();
  co_return group;
}

// A target's label and how many offers it names (none for whole accounts).
std::pair<std::string, std::optional<std::uint64_t>> describe_target(const db::offers::OffersSyncTarget& target) {
  // An empty count tells `sync_offers` that the size is unknown until the account has been read,
  // which decides how progress is counted there.
  if (auto* scoped = std::get_if<db::offers::SyncAccountScopes>(&target))
    return {offers_sync_account_label(scoped->account), std::nullopt};
  if (auto* listed = std::get_if<db::offers::SyncAccountOffers>(&target))
    return {offers_sync_account_label(listed->account), listed->offer_ids.size()};
  const auto& spread = std::get<db::offers::SyncPlatformOffers>(target);
  // An empty account list is handled first because `front()` on an empty vector is undefined.
  return {spread.accounts.empty() ? std::string("?") : spread.accounts.front().platform, spread.offer_ids.size()};
}

// Only the rates the program knows are kept.
void keep_known_vat_rates(std::vector<SyncedOffer>& offers) {
  // A rate of 8 stays, a rate of 7 is cleared; the offer is saved either way, just without a rate.
  for (auto& offer : offers)
    if (offer.vat_rate && *offer.vat_rate != 0 && *offer.vat_rate != 5 && *offer.vat_rate != 8 && *offer.vat_rate != 23)
      offer.vat_rate.reset();
}

// The full error goes to the diagnostic line and a shorter text to the summary. A message that
// gained a context layer on the way no longer has exactly one layer, so the caller's default code
// is shown in its place.
void record_failure(records::OffersSyncSummary& summary, const std::string& label, const AppError& error,
                    std::string_view default_code) {
  print_error_line(fmt::format("[offers-sync] {}: {}", label, error_text(error)));
  // Only a text meant for the seller (a code or a platform's message) is
  // shown; anything else stays in the diagnostic line.
  std::string message =
      error.is_message() && error.layers().size() == 1 ? error.text() : std::string(default_code);
  summary.failures.push_back({label, std::move(message)});
}

constexpr std::string_view kDbJobName = "zadanie bazy synchronizacji ofert";

// One account's offers stored in one transaction on the blocking pool, with
// only the rates the program knows.
Task<Result<db::offers::SavedOffersCounts>> store_account_offers(const OffersSyncEnvironment& env, std::int64_t owner,
                                                                 std::int64_t account_id,
                                                                 std::vector<SyncedOffer>& offers) {
  // Changes the caller's list in place, before the save sees it.
  keep_known_vat_rates(offers);
  try {
    // `offers` is captured by reference, which holds because the caller's coroutine stays
    // suspended, with the list alive, until the pool job has ended.
    auto save = [db = env.db, owner, account_id, &offers]() -> Result<db::offers::SavedOffersCounts> {
      auto conn = db::get_pooled_connection(db);
      if (!conn) return fail(std::move(conn.error()));
      return db::offers::save_synced_offers(**conn, owner, account_id, offers);
    };
    co_return co_await run_blocking(env.runtime->blocking(), std::move(save));
  } catch (const std::exception& e) {
    // An exception from the job becomes an ordinary error, so `sync_offers` can record it for this
    // account and go on to the next.
    co_return fail(AppError::failure(ErrorKind::Join, e.what()).context(std::string(kDbJobName)));
  }
}

}  // namespace

// The same read and save as a full run for a single account, without progress or summary. Ids that
// match no offer are not reported; a failed read returns before anything is stored.
Task<Result<db::offers::SavedOffersCounts>> sync_account_offers_by_ids(const OffersSyncEnvironment& env,
                                                                       std::int64_t owner,
                                                                       const SyncAccountRef& account,
                                                                       std::vector<std::string> ids) {
  auto offers = co_await fetch_account_offers(env, account, nullptr, &ids);
  if (!offers) co_return fail(std::move(offers.error()));
  co_return co_await store_account_offers(env, owner, account.id, *offers);
}

// Resolves the selection, starts one task per target, then saves here as the tasks finish. Only a
// failure to resolve the selection fails the run; whatever goes wrong later for a target or an
// account is listed in the summary.
Task<Result<records::OffersSyncSummary>> sync_offers(const OffersSyncEnvironment& env, std::int64_t owner,
                                                     db::offers::OffersSyncSelection selection,
                                                     OffersSyncReport report) {
  auto& pool = env.runtime->blocking();
  records::OffersSyncSummary summary;
  std::vector<db::offers::OffersSyncTarget> targets;
  try {
    // The resolver also receives the summary by reference and may write to it, so the summary
    // exists before the job starts.
    auto resolve = [db = env.db, owner, &selection,
                    &summary]() -> Result<std::vector<db::offers::OffersSyncTarget>> {
      auto conn = db::get_pooled_connection(db);
      if (!conn) return fail(std::move(conn.error()));
      return db::offers::resolve_offers_sync_selection(**conn, owner, selection, summary);
    };
    auto resolved = co_await run_blocking(pool, std::move(resolve));
    if (!resolved) co_return fail(std::move(resolved.error()));
    targets = std::move(*resolved);
  } catch (const std::exception& e) {
    co_return fail(AppError::failure(ErrorKind::Join, e.what()).context(std::string(kDbJobName)));
  }

  std::uint64_t total = 0;
  std::vector<std::pair<std::string, std::optional<std::uint64_t>>> described;
  for (const auto& target : targets) {
    // Kept in the same order as `targets`, so an outcome's index fits both lists.
    described.push_back(describe_target(target));
    total += described.back().second.value_or(0);
  }
  std::uint64_t current = 0;
  // g++ 12: every reported value is named before the co_await.
  records::SyncProgress started{0, total, {}, std::string(kOffersSyncFetching)};
  co_await report(started);

  auto collector = std::make_shared<FinishedQueue<GroupOutcome>>();
  auto executor = co_await boost::asio::this_coro::executor;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // Each task has its own copy of the target, but `env` is a reference and must outlive the
    // tasks.
    auto task = [&env, target = targets[i], i, collector]() -> Task<void> {
      GroupOutcome outcome;
      outcome.index = i;
      try {
        outcome.result = co_await sync_offers_group(env, target);
      } catch (const std::exception& e) {
        outcome.broken = e.what();
      } catch (...) {
        outcome.broken = "nieznany wyjątek";
      }
      collector->push(std::move(outcome));
    };
    boost::asio::co_spawn(executor, std::move(task), boost::asio::detached);
  }

  // Fetches overlap, but saves do not: each account is stored and awaited in this loop before the
  // next outcome is taken.
  for (std::size_t finished = 0; finished < targets.size(); ++finished) {
    auto outcome = co_await next_finished(collector);
    const auto& [label, expected_count] = described[outcome.index];
    if (!outcome.result) {
      print_error_line(fmt::format("[offers-sync] zadanie kroku {} padło: {}", label, outcome.broken));
      // A broken task leaves no account results, so the target as a whole gets one failure under
      // its label.
      summary.failures.push_back({label, std::string(err::server_generic)});
    } else {
      summary.skipped += outcome.result->skipped;
      for (auto& account : outcome.result->accounts) {
        const std::string account_label = offers_sync_account_label(account.account);
        if (!account.offers) {
          record_failure(summary, account_label, account.offers.error(), err::server_generic);
          continue;
        }
        auto& offers = *account.offers;
        const std::uint64_t n = offers.size();
        // A whole account joins the total once its size is known: with 10 named ids already
        // counted, an account of 25 offers raises the total to 35.
        if (!expected_count) total += n;
        records::SyncProgress saving{current, total, account_label, std::string(kOffersSyncSaving)};
        co_await report(saving);
        auto saved = co_await store_account_offers(env, owner, account.account.id, offers);
        if (!saved) {
          record_failure(summary, account_label, saved.error(), err::local_database);
        } else {
          summary.added += saved->added;
          summary.updated += saved->updated;
        }
        // Advances after a failed save too, because progress counts offers dealt with, not offers
        // stored.
        if (!expected_count) current += n;
      }
    }
    // Named ids advance by the number asked for: of 10 ids with 7 found, progress still moves by
    // 10, so skipped ids do not keep it short of the total.
    current += expected_count.value_or(0);
    records::SyncProgress fetched{current, total, label, std::string(kOffersSyncFetching)};
    co_await report(fetched);
  }

  // Reported also when there were no targets, as 0 of 0.
  records::SyncProgress saved{total, total, {}, std::string(kOffersSyncSaving)};
  co_await report(saved);
  // Failures were added in finishing order, which varies between runs; sorting by label gives a
  // steady list, and the stable sort keeps the order of several failures under one label.
  std::stable_sort(summary.failures.begin(), summary.failures.end(),
                   [](const auto& a, const auto& b) { return a.account < b.account; });
  co_return summary;
}

}  // namespace vestrano::offers

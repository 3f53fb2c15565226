/*
 * Loads category trees for the offer editor: stored rows are read first, and a marketplace is
 * asked when they are missing or old. A download goes from the client call to flat rows, through
 * the database, and only then back to the loader, so a tree that cannot be saved counts as a
 * failed download. Allegro loads share one state object, whose lock keeps two walks from running
 * at once and whose failure time holds back repeated first downloads. The InPost Merchant path has
 * no such state. Database work runs on the blocking pool, while marketplace calls are awaited.
 */
#include "orchestrators/offers/category_trees.hpp"

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "orchestrators/offers/pooled_step.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/inpost_merchant/api/client.hpp"

namespace vestrano::offers {

namespace {

using db::offers::CachedCategoryTree;
using db::offers::PlatformCategory;
using platforms::AllegroCategoryDto;
using Rows = std::vector<PlatformCategory>;

// The returned state must outlive a background refresh as well as the load, because the refresh
// keeps a guard on its lock after the load has returned.
AllegroCategoryTreeState& state_of(const CategoryTreeContext& ctx) {
  return ctx.allegro_state ? *ctx.allegro_state : allegro_category_tree_state();
}

// Two different "no" answers come back: a failed Result means the read itself went wrong, an empty
// optional inside a good Result means no tree is stored. The closure copies the pool handle but
// holds the platform as a view, so callers pass the static constants.
Task<Result<std::optional<CachedCategoryTree>>> read_stored_tree(const CategoryTreeContext& ctx,
                                                                 std::string_view platform) {
  auto read = [db = ctx.db, platform]() {
    return on_connection(db, [platform](db::Connection& conn) { return db::offers::load_platform_category_tree(conn, platform); });
  };
  co_return co_await run_blocking(ctx.runtime->blocking(), std::move(read));
}

// The rows are taken by value, so a download hands over a copy and still has its own to return.
Task<Status> store_tree(const CategoryTreeContext& ctx, std::string_view platform, Rows rows) {
  auto save = [db = ctx.db, platform, rows = std::move(rows)]() {
    return on_connection(db, [&](db::Connection& conn) { return db::offers::save_platform_category_tree(conn, platform, rows); });
  };
  co_return co_await run_blocking(ctx.runtime->blocking(), std::move(save));
}

// Rethrowing is how the text behind an exception_ptr is reached. The pointer must not be null,
// which the caller checks first; anything not derived from std::exception gets the fixed text.
std::string exception_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "zadanie przerwane";
  }
}

// A missing leaf flag counts as a branch, so such a category costs one more read instead of losing
// its children. With id "5", no flag or false gives true and a flag of true gives false; without
// an id there is nothing to ask for.
bool is_branch(const AllegroCategoryDto& category) {
  return category.id && !category.id->empty() && !(category.leaf && *category.leaf);
}

// The children reads of one batch, each a task of its own, awaited together.
struct ChildrenBatch {
  // Guards the counter and the slots, as reads may end on different threads.
  std::mutex mutex;
  // Reads still running; the one that brings this to zero wakes the waiting coroutine.
  std::size_t left = 0;
  // Slot i belongs to the i-th id whatever order the reads end in. A slot still empty at the end
  // means its task threw.
  std::vector<std::optional<Result<std::vector<AllegroCategoryDto>>>> results;
  std::vector<std::string> broken;  // the failure of a task that ended without a result
  Resume resume;
};

// Starts one task for each id and sleeps until the last one ends. The ids must not be empty, since
// with no read nothing would wake the coroutine; the walk calls this only while parents are
// pending. An API error is a normal slot value left to the caller, while an exception in one task
// fails the whole batch.
Task<Result<std::vector<std::optional<Result<std::vector<AllegroCategoryDto>>>>>> read_children_batch(
    const platforms::AllegroApiClient& client, std::vector<std::string> ids) {
  auto executor = co_await asio::this_coro::executor;
  auto batch = std::make_shared<ChildrenBatch>();
  batch->left = ids.size();
  batch->results.resize(ids.size());
  batch->broken.resize(ids.size());
  auto start = [&](Resume resume) {
    // Has to be in place before the first read starts, because a handler may need it at once.
    batch->resume = std::move(resume);
    // The last read may end, and this coroutine go on, finish and free its
    // frame, while this loop still runs on another thread: the loop reads
    // only what it copied out of the frame before the first read began.
    const auto spawn_on = executor;
    const auto* api = &client;
    const auto reads = std::move(ids);
    for (std::size_t i = 0; i < reads.size(); ++i) {
      auto done = [batch, i](std::exception_ptr failure, Result<std::vector<AllegroCategoryDto>> read) {
        std::lock_guard lock(batch->mutex);
        if (failure)
          batch->broken[i] = exception_text(failure);
        else
          batch->results[i] = std::move(read);
        if (--batch->left == 0) std::move(batch->resume)();
      };
      // The call copies the client and the id into the task's own frame before that task can run,
      // so neither pointer nor list is needed once the last read has begun.
      asio::co_spawn(spawn_on, fetch_allegro_category_children_task(*api, reads[i]), std::move(done));
    }
  };
  co_await suspend(std::move(start));
  std::lock_guard lock(batch->mutex);
  for (std::size_t i = 0; i < batch->results.size(); ++i) {
    if (batch->results[i]) continue;
    print_error_line("[allegro] pobieranie kategorii przerwane: " + batch->broken[i]);
    co_return fail(err::code_error(err::server_generic));
  }
  co_return std::move(batch->results);
}

// Whether a category of the walk was listed before: a tree lists each once,
// and one that comes back (a branch among its own descendants) would have
// the walk ask for its children for ever.
bool listed_again(std::unordered_set<std::string>& listed, const AllegroCategoryDto& category) {
  // Categories without an id cannot be tracked and pass as new. They cannot loop the walk either,
  // since is_branch keeps them off the pending list.
  if (!category.id || category.id->empty() || listed.insert(*category.id).second) return false;
  print_error_line("[allegro] pobieranie kategorii przerwane: kategoria " + *category.id +
                   " występuje w drzewie drugi raz");
  return true;
}

// Top level first; then, batch by batch, the children of the last pending
// parents, whose own branches join the end of the pending list. A category
// listed a second time ends the walk as failed: the tree stored before stays.
Task<Result<std::vector<AllegroCategoryDto>>> walk_allegro_category_tree(const platforms::AllegroApiClient& client) {
  auto top = co_await platforms::fetch_allegro_categories(client, std::nullopt);
  if (!top) co_return fail(platforms::allegro_error_into_failure(top.error()));
  std::vector<AllegroCategoryDto> all = std::move(*top);
  std::unordered_set<std::string> listed;
  std::vector<std::string> pending;
  for (const auto& category : all) {
    if (listed_again(listed, category)) co_return fail(err::code_error(err::server_generic));
    if (is_branch(category)) pending.push_back(*category.id);
  }
  while (!pending.empty()) {
    // With 20 parents pending, the last 8 are taken (indexes 12 to 19) and 12 remain. Their
    // branches are then appended and go next, which works deep before wide and keeps the list
    // shorter.
    const std::size_t take = std::min(pending.size(), kCategoryFetchBatch);
    std::vector<std::string> ids(pending.end() - static_cast<std::ptrdiff_t>(take), pending.end());
    pending.resize(pending.size() - take);
    auto batch = co_await read_children_batch(client, std::move(ids));
    if (!batch) co_return fail(std::move(batch.error()));
    for (auto& read : *batch) {
      // Every slot is filled here, as a batch with an empty one has already failed. The first
      // error in slot order ends the walk, after all reads of the batch have finished.
      if (!*read) co_return fail(std::move(read->error()));
      for (auto& category : **read) {
        if (listed_again(listed, category)) co_return fail(err::code_error(err::server_generic));
        // The id must be copied before the next line moves the category away.
        if (is_branch(category)) pending.push_back(*category.id);
        all.push_back(std::move(category));
      }
    }
  }
  co_return all;
}

// The walk with a new client of the account, stored as the Allegro tree.
Task<Result<Rows>> download_allegro_tree(const CategoryTreeContext& ctx) {
  // An unset client factory is reported as unavailable before any request.
  if (!ctx.clients.allegro) co_return fail(err::code_error(err::server_unavailable));
  auto client = ctx.clients.allegro(ctx.account_id);
  if (!client) co_return fail(std::move(client.error()));
  // The walk borrows the client, which stays in this frame until the walk is over.
  auto walked = co_await walk_allegro_category_tree(*client);
  if (!walked) co_return fail(std::move(walked.error()));
  Rows rows = allegro_category_rows(*walked);
  auto stored = co_await store_tree(ctx, kAllegroCategoryPlatform, rows);
  if (!stored) co_return fail(std::move(stored.error()));
  co_return rows;
}

// Uses the steady clock, so a change of the system time neither stretches nor cuts the pause: 299
// seconds after a failure this is true, at 300 it is false. Without a recorded failure it is
// false.
bool failed_recently(AllegroCategoryTreeState& state) {
  std::lock_guard lock(state.failure_mutex);
  return state.last_failure && std::chrono::steady_clock::now() - *state.last_failure < kCategoryFailureBackoff;
}

// Takes no lock, so loads that overlap on a stale or missing tree each download and store it.
Task<Result<Rows>> download_inpost_merchant_tree(const CategoryTreeContext& ctx) {
  if (!ctx.clients.inpost_merchant) co_return fail(err::code_error(err::server_unavailable));
  auto organization = co_await ctx.clients.inpost_merchant(ctx.account_id);
  if (!organization) co_return fail(std::move(organization.error()));
  inpost_merchant::InpostMerchantRequest request;
  // The request holds a bare pointer into the organization, which therefore has to stay in this
  // frame until the answer is in.
  request.client = &organization->client;
  request.path = {"v1", "categories"};
  request.query = platforms::QueryPairs{{"depth", "4"}};
  request.language = "pl";
  auto read = co_await inpost_merchant::request_inpost_merchant_json<std::vector<inpost_merchant::InpostMerchantCategory>>(
      std::move(request));
  if (!read) co_return fail(inpost_merchant::inpost_merchant_error_message(read.error()));
  Rows rows = flatten_inpost_merchant_categories(*read);
  auto stored = co_await store_tree(ctx, kInpostMerchantCategoryPlatform, rows);
  if (!stored) co_return fail(std::move(stored.error()));
  co_return rows;
}

// Positions restart at 0 in each child list. For A with children B and C, followed by D, the rows
// are A 0, B 0 under A, C 1 under A, D 1.
void flatten_into(Rows& rows, const std::vector<inpost_merchant::InpostMerchantCategory>& categories,
                  const std::optional<std::string>& parent) {
  for (std::size_t i = 0; i < categories.size(); ++i) {
    const auto& category = categories[i];
    rows.push_back(PlatformCategory{category.id, parent, category.name, category.leaf, static_cast<std::int64_t>(i)});
    if (category.children) flatten_into(rows, *category.children, category.id);
  }
}

}  // namespace

AllegroCategoryTreeState& allegro_category_tree_state() {
  static AllegroCategoryTreeState state;
  return state;
}

// An unreadable time counts as stale, which leads to a download instead of an error. At exactly
// 86400 seconds the tree is stale too.
bool category_tree_is_fresh(std::string_view fetched_at, UtcTime now) {
  auto at = parse_rfc3339(fetched_at);
  return at && now - *at < kCategoryTreeMaxAge;
}

std::vector<PlatformCategory> allegro_category_rows(const std::vector<AllegroCategoryDto>& all) {
  Rows rows;
  rows.reserve(all.size());
  // Next free position for each parent, with the empty key standing for the top level. Rows whose
  // parents are none, none, A, none get positions 0, 1, 0, 2.
  std::map<std::optional<std::string>, std::int64_t> placed;
  for (const auto& category : all) {
    if (!category.id || category.id->empty() || !category.name || category.name->empty()) continue;
    std::optional<std::string> parent;
    if (category.parent && category.parent->id) parent = *category.parent->id;
    // Must run before the parent is moved into the row, or the count would go to the wrong key.
    const std::int64_t position = placed[parent]++;
    rows.push_back(PlatformCategory{*category.id, std::move(parent), *category.name,
                                    category.leaf && *category.leaf, position});
  }
  return rows;
}

// Client and id come by value because the task is spawned and may outlive the variables of whoever
// started it.
Task<Result<std::vector<AllegroCategoryDto>>> fetch_allegro_category_children_task(platforms::AllegroApiClient client,
                                                                                   std::string parent_id) {
  auto read = co_await platforms::fetch_allegro_categories(client, std::move(parent_id));
  if (!read) co_return fail(platforms::allegro_error_into_failure(read.error()));
  co_return std::move(*read);
}

// Tries the stored tree without the lock, so an ordinary load does not wait for a running
// download. Only when nothing is stored does it queue for the lock, look again, check the pause
// after a failure and then walk the tree itself.
Task<std::vector<PlatformCategory>> load_allegro_category_tree(const CategoryTreeContext& ctx) {
  auto& state = state_of(ctx);
  auto stored = co_await read_stored_tree(ctx, kAllegroCategoryPlatform);
  if (!stored) {
    print_error_line("[categories] odczyt drzewa: " + stored.error().full_text());
    co_return Rows{};
  }
  if (*stored) {
    if (category_tree_is_fresh((*stored)->fetched_at, now_utc())) co_return std::move((*stored)->categories);
    // A stale tree is served at once; one refresh renews it when none runs.
    auto lock = state.lock.try_lock();
    if (lock.owns()) {
      auto executor = co_await asio::this_coro::executor;
      // The context is copied and the guard moved into the new task, as this load returns without
      // waiting for it. While the guard lives, other loads fail to get the lock and start no
      // second refresh.
      asio::co_spawn(executor, refresh_allegro_category_tree(ctx, std::move(lock)), asio::detached);
    }
    co_return std::move((*stored)->categories);
  }

  auto lock = co_await state.lock.lock();
  // Another load may have stored the tree while this one waited.
  auto again = co_await read_stored_tree(ctx, kAllegroCategoryPlatform);
  if (again && *again) co_return std::move((*again)->categories);
  // Checked under the lock, so loads that queued behind a failed download return at once instead
  // of repeating it one after another.
  if (failed_recently(state)) co_return Rows{};
  auto downloaded = co_await download_allegro_tree(ctx);
  if (!downloaded) {
    print_error_line("[categories] pierwsze pobranie: " + downloaded.error().full_text());
    std::lock_guard failure(state.failure_mutex);
    state.last_failure = std::chrono::steady_clock::now();
    co_return Rows{};
  }
  co_return std::move(*downloaded);
}

// A failure is printed but not recorded in last_failure, so the next load of a stale tree may
// start another refresh.
Task<void> refresh_allegro_category_tree(CategoryTreeContext ctx, AsyncMutex::Guard lock) {
  auto downloaded = co_await download_allegro_tree(ctx);
  if (!downloaded) print_error_line("[categories] odświeżenie w tle: " + downloaded.error().full_text());
  lock.reset();
}

// A failed database read is treated like a missing tree and leads to a download. A stale tree is
// kept aside while the request runs.
Task<std::vector<PlatformCategory>> load_inpost_merchant_category_tree(const CategoryTreeContext& ctx) {
  auto stored = co_await read_stored_tree(ctx, kInpostMerchantCategoryPlatform);
  std::optional<CachedCategoryTree> cached;
  if (!stored)
    print_error_line("[categories] odczyt drzewa InPost Merchant: " + stored.error().full_text());
  else
    cached = std::move(*stored);
  if (cached && category_tree_is_fresh(cached->fetched_at, now_utc())) co_return std::move(cached->categories);
  auto downloaded = co_await download_inpost_merchant_tree(ctx);
  if (!downloaded) {
    print_error_line("[categories] pobranie drzewa InPost Merchant: " + downloaded.error().full_text());
    // An old tree is better than none when the marketplace cannot be read.
    if (cached) co_return std::move(cached->categories);
    co_return Rows{};
  }
  co_return std::move(*downloaded);
}

// A failed read and a missing tree look the same to the caller; only the first is printed.
Task<std::vector<PlatformCategory>> stored_inpost_merchant_category_tree(const CategoryTreeContext& ctx) {
  auto stored = co_await read_stored_tree(ctx, kInpostMerchantCategoryPlatform);
  if (!stored) {
    print_error_line("[categories] odczyt drzewa InPost Merchant: " + stored.error().full_text());
    co_return Rows{};
  }
  if (!*stored) co_return Rows{};
  co_return std::move((*stored)->categories);
}

std::vector<PlatformCategory> flatten_inpost_merchant_categories(
    const std::vector<inpost_merchant::InpostMerchantCategory>& categories) {
  Rows rows;
  flatten_into(rows, categories, std::nullopt);
  return rows;
}

}  // namespace vestrano::offers

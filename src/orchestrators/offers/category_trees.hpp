#pragma once
// The marketplaces' category trees for the offer editor's category field.
// Both trees are cached in the database (one per platform, shared by every
// owner) with the time of their download; a tree younger than a day is served
// from there without a request. Allegro's tree is walked level by level: its
// first download runs under the process's category lock, and a stale tree is
// renewed by a background task holding that lock while the editor keeps the
// stored one. InPost Merchant's tree comes in one request and a stale or
// missing one is downloaded at once. The loaders never fail: whatever goes
// wrong is written to the error output and gives the stored or an empty tree.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "core/runtime.hpp"
#include "core/time.hpp"
#include "db/pool.hpp"
#include "db/repository/offers/offers_categories.hpp"
#include "orchestrators/warehouse/marketplace_stock.hpp"
#include "platforms/allegro/records/product_offers.hpp"
#include "platforms/inpost_merchant/records.hpp"

namespace vestrano::offers {

// A stored tree younger than this is used as it is.
inline constexpr std::chrono::seconds kCategoryTreeMaxAge{86400};
// After a failed first download of the Allegro tree none is tried for this long.
inline constexpr std::chrono::seconds kCategoryFailureBackoff{300};
// Parent categories whose children are read at the same time in the Allegro walk.
inline constexpr std::size_t kCategoryFetchBatch = 8;

inline constexpr std::string_view kAllegroCategoryPlatform = "allegro";
inline constexpr std::string_view kInpostMerchantCategoryPlatform = "inpost_merchant";

// The downloads of the Allegro tree in this process: the lock held by a first
// download (which waits for it) or a background refresh (started only when
// the lock is free), and the time of the last failed first download.
struct AllegroCategoryTreeState {
  AsyncMutex lock;
  std::mutex failure_mutex;
  std::optional<std::chrono::steady_clock::time_point> last_failure;
};
// The process's own state.
AllegroCategoryTreeState& allegro_category_tree_state();

// What a loader needs: the pool (and the runtime whose blocking pool reads
// it), the account whose token reads the marketplace, the clients, and the
// Allegro download state (the process's own when none).
struct CategoryTreeContext {
  db::Db db;
  Runtime* runtime = nullptr;
  std::int64_t account_id = 0;
  stock_sync::MarketplaceStockClients clients;
  AllegroCategoryTreeState* allegro_state = nullptr;
};

// Fresh: `fetched_at` reads as RFC 3339 and is less than a day before `now`.
bool category_tree_is_fresh(std::string_view fetched_at, UtcTime now);

Task<std::vector<db::offers::PlatformCategory>> load_allegro_category_tree(const CategoryTreeContext& ctx);
// Walks and stores the whole tree; the lock is released when it ends, after
// success or failure. Started as a task of its own.
Task<void> refresh_allegro_category_tree(CategoryTreeContext ctx, AsyncMutex::Guard lock);
// One read of the walk: the children of `parent_id`.
Task<Result<std::vector<platforms::AllegroCategoryDto>>> fetch_allegro_category_children_task(
    platforms::AllegroApiClient client, std::string parent_id);
// Categories in walk order as rows: those without id or name are left out and
// take no place; each row's position counts the earlier rows of its parent.
std::vector<db::offers::PlatformCategory> allegro_category_rows(const std::vector<platforms::AllegroCategoryDto>& all);

Task<std::vector<db::offers::PlatformCategory>> load_inpost_merchant_category_tree(const CategoryTreeContext& ctx);
// The InPost Merchant tree as stored, however old, without asking the
// marketplace; empty when none is stored.
Task<std::vector<db::offers::PlatformCategory>> stored_inpost_merchant_category_tree(const CategoryTreeContext& ctx);
// Depth first, each parent before its children; positions count siblings.
std::vector<db::offers::PlatformCategory> flatten_inpost_merchant_categories(
    const std::vector<inpost_merchant::InpostMerchantCategory>& categories);

}  // namespace vestrano::offers

#pragma once
// The local cache of each platform's category tree (shared by every owner:
// the tree belongs to the marketplace) and the catalogue change proposals
// the seller sent, of which only the numbers are kept.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::offers {

struct PlatformCategory {
  std::string id;
  std::optional<std::string> parent_id;  // none: a top-level category
  std::string name;
  bool leaf = false;
  std::int64_t position = 0;  // the order of siblings as the platform gave it
  friend bool operator==(const PlatformCategory&, const PlatformCategory&) = default;
};

struct CachedCategoryTree {
  std::string fetched_at;
  std::vector<PlatformCategory> categories;  // by parent id (top level first), then position
};

struct CatalogChangeProposal {
  std::string proposal_id;
  std::string created_at;
};

// None when the platform's tree was never stored.
Result<std::optional<CachedCategoryTree>> load_platform_category_tree(Connection& conn, std::string_view platform);
// Replaces the platform's whole tree and its download time, or nothing.
Status save_platform_category_tree(Connection& conn, std::string_view platform,
                                   const std::vector<PlatformCategory>& categories);

// A proposal stored twice stays once, with its first time.
Status store_catalog_change_proposal(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                     std::string_view product_id, std::string_view proposal_id);
// The newest proposal of the account's product, of an account that still exists.
Result<std::optional<CatalogChangeProposal>> load_latest_catalog_change_proposal(Connection& conn,
                                                                                 std::int64_t account_id,
                                                                                 std::string_view product_id);

}  // namespace vestrano::db::offers

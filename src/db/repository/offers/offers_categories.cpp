/*
 * Stores and loads each platform's category tree and the change proposals sent for catalogue
 * products. A tree lives in two tables, the categories and one row with the download time, and
 * that row decides on loading whether a tree exists at all. Saving rewrites both in one
 * transaction. Proposals are inserted once and read back by newest creation time for one account
 * and product.
 */
#include "db/repository/offers/offers_categories.hpp"

#include "db/columns.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::offers {

Result<std::optional<CachedCategoryTree>> load_platform_category_tree(Connection& conn, std::string_view platform) {
  auto fetched = query_optional_row(conn, "SELECT fetched_at FROM platform_category_trees WHERE platform = ?1",
                                    {platform}, [](const Row& r) { return r.column_text(0); });
  if (!fetched) return fail(std::move(fetched.error()).context("odczyt daty drzewa kategorii"));
  // No time row means the tree was never saved. A tree saved with no categories still has its time
  // row, so it comes back as a tree with an empty list.
  if (!*fetched) return std::optional<CachedCategoryTree>();
  // SQLite sorts NULL before other values, so the rows without a parent come first.
  auto categories = query_row_list(
      conn,
      "SELECT id, parent_id, name, leaf, position FROM platform_categories WHERE platform = ?1 "
      "ORDER BY parent_id, position",
      {platform}, [](const Row& r) -> Result<PlatformCategory> {
        PlatformCategory c;
        if (auto read = read_columns(r, c.id, c.parent_id, c.name, c.leaf, c.position); !read)
          return fail(std::move(read.error()));
        return c;
      });
  if (!categories) return fail(std::move(categories.error()).context("odczyt drzewa kategorii"));
  return std::optional<CachedCategoryTree>(CachedCategoryTree{std::move(**fetched), std::move(*categories)});
}

Status save_platform_category_tree(Connection& conn, std::string_view platform,
                                   const std::vector<PlatformCategory>& categories) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()).context("transakcja drzewa kategorii"));
  // Clearing first removes categories that the new list no longer has. A failure after this point
  // returns before the commit, so the old tree stays in force.
  if (auto cleared = conn.execute("DELETE FROM platform_categories WHERE platform = ?1", {platform}); !cleared)
    return fail(std::move(cleared.error()));
  for (const auto& c : categories) {
    auto inserted = conn.execute(
        "INSERT INTO platform_categories (platform, id, parent_id, name, leaf, position) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {platform, c.id, c.parent_id, c.name, c.leaf, c.position}, Caching::Cached);
    if (!inserted) return fail(std::move(inserted.error()).context("zapis kategorii " + c.id));
  }
  // The time is taken from SQLite in UTC at the moment of saving; the conflict branch replaces it
  // when the platform already has a row.
  auto stamped = conn.execute(
      "INSERT INTO platform_category_trees (platform, fetched_at) VALUES (?1, strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) "
      "ON CONFLICT (platform) DO UPDATE SET fetched_at = excluded.fetched_at",
      {platform});
  if (!stamped) return fail(std::move(stamped.error()));
  if (auto done = tx->commit(); !done) return fail(std::move(done.error()).context("zatwierdzenie drzewa kategorii"));
  return {};
}

Status store_catalog_change_proposal(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                     std::string_view product_id, std::string_view proposal_id) {
  // The conflict key includes the owner, so the same proposal number under two owners makes two
  // rows. created_at is not listed and is left to the table.
  auto stored = conn.execute(
      "INSERT INTO catalog_change_proposals (owner_id, account_id, product_id, proposal_id) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (owner_id, proposal_id) DO NOTHING",
      {owner, account_id, product_id, proposal_id});
  if (!stored) return fail(std::move(stored.error()).context("Nie udało się zapisać zgłoszenia poprawki produktu"));
  return {};
}

Result<std::optional<CatalogChangeProposal>> load_latest_catalog_change_proposal(Connection& conn,
                                                                                 std::int64_t account_id,
                                                                                 std::string_view product_id) {
  // The join also compares owners, so a proposal counts only while its account exists and belongs
  // to the owner it was stored for.
  auto latest = query_optional_row(
      conn,
      "SELECT p.proposal_id, p.created_at FROM catalog_change_proposals p "
      "JOIN accounts a ON a.id = p.account_id AND a.owner_id = p.owner_id "
      "WHERE p.account_id = ?1 AND p.product_id = ?2 ORDER BY p.created_at DESC LIMIT 1",
      {account_id, product_id}, [](const Row& r) -> Result<CatalogChangeProposal> {
        CatalogChangeProposal p;
        if (auto read = read_columns(r, p.proposal_id, p.created_at); !read) return fail(std::move(read.error()));
        return p;
      });
  if (!latest) return fail(std::move(latest.error()).context("Nie udało się odczytać zgłoszenia poprawki produktu"));
  return std::move(*latest);
}

}  // namespace vestrano::db::offers

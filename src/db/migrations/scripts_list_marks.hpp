#pragma once
// The marks of the paged lists (list_versions): each list's number moves
// with every change that can move one of its rows in or out or along its
// order, or change its count. A connection keeps a list's known rows and
// counts while its number stays (db/kept_list.hpp). Included by scripts.hpp.
#include <string_view>

namespace vestrano::db::scripts {

// A list's mark moves.
#define VESTRANO_LIST_MARK_BUMP(list) "  UPDATE list_versions SET n = n + 1 WHERE list = '" list "';\n"
// The triggers `name`_ai, _ad and _au that move the mark of `list` with every
// row of `table` that joins or leaves it, and with every update that changes
// one of `columns` (`changed`: their comparisons of old and new).
#define VESTRANO_LIST_MARK_TRIGGERS(list, name, table, columns, changed)                   \
  "CREATE TRIGGER " name "_ai AFTER INSERT ON " table " BEGIN\n" VESTRANO_LIST_MARK_BUMP(list) \
  "END;\n"                                                                                  \
  "CREATE TRIGGER " name "_ad AFTER DELETE ON " table " BEGIN\n" VESTRANO_LIST_MARK_BUMP(list) \
  "END;\n"                                                                                  \
  "CREATE TRIGGER " name "_au AFTER UPDATE OF " columns " ON " table "\nWHEN " changed       \
  "\nBEGIN\n" VESTRANO_LIST_MARK_BUMP(list) "END;\n"
// The same for the accounts a list joins (its channel filter and counts).
#define VESTRANO_LIST_MARK_ACCOUNTS(list, name)                                                         \
  VESTRANO_LIST_MARK_TRIGGERS(list, name, "accounts", "id, owner_id, platform, account",               \
                              "old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id"                \
                              " OR old.platform IS NOT new.platform OR old.account IS NOT new.account")

// "offers": the mark moves also with the texts a search finds an offer by
// (title, SKU, the platform's ids: the search text), so that a searched page
// keeps its known rows across other writes too.
inline constexpr std::string_view k322_offers_list_mark_with_search = R"sql(
DROP TRIGGER list_versions_offers_au;
CREATE TRIGGER list_versions_offers_au
AFTER UPDATE OF id, owner_id, job_id, status, account_id, price_minor, quantity, updated_at, title, sku, external_id,
  marketplace_id ON offers
WHEN (old.job_id IS NULL OR new.job_id IS NULL)
  AND (old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.job_id IS NOT new.job_id
    OR old.status IS NOT new.status OR old.account_id IS NOT new.account_id
    OR old.price_minor IS NOT new.price_minor OR old.quantity IS NOT new.quantity
    OR old.updated_at IS NOT new.updated_at OR old.title IS NOT new.title OR old.sku IS NOT new.sku
    OR old.external_id IS NOT new.external_id OR old.marketplace_id IS NOT new.marketplace_id)
BEGIN
  UPDATE list_versions SET n = n + 1 WHERE list = 'offers';
END;
)sql";

}  // namespace vestrano::db::scripts

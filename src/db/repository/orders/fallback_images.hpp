#pragma once
// Fallback pictures of order lines: for an item that carries no picture and
// whose offer has no local thumbnail, the orders synchronisation fetches the
// offer's picture from the marketplace and keeps it here per (owner, account,
// offer id). The item view v_order_items reads it last, after the item's own
// picture and the offer's thumbnail. A stored picture counts as known for 30
// days; after that it is fetched again.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::orders {

// The ids among `offer_ids` whose offer has a thumbnail on this account, or a
// fallback picture fetched within the last 30 days. Failure label:
// "odczyt zdjęć ofert".
Result<std::set<std::string>> check_order_item_image_known(Connection& conn, std::int64_t owner, std::int64_t account,
                                                           const std::vector<std::string>& offer_ids);

// Stores offer id -> picture URL (empty URLs skipped) in one immediate
// transaction, replacing older pictures of the same offers; nothing is written
// for an account that is not the owner's. A failing insert carries
// "zapis zdjęcia oferty <id>", a failing commit "zapis zdjęć pozycji zamówień".
Status save_fallback_order_images(Connection& conn, std::int64_t owner, std::int64_t account,
                                  const std::map<std::string, std::string>& pictures);

}  // namespace vestrano::db::orders

#pragma once
// Deleting offers: all or nothing in one immediate transaction, in chunks
// that keep every statement within 501 bound values. Jobs that lose their
// last draft are closed, and the photos that no offer refers to any more are
// queued for release.
#include <cstdint>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::offers {

// The ids of job base offers whose local photo folders may go (deleted base
// offers and the base offers of jobs closed by the deletion), ascending,
// each once.
Result<std::vector<std::int64_t>> delete_offers(Connection& conn, std::int64_t owner,
                                                const std::vector<std::int64_t>& ids);

// The owner's offers (all layers) on the accounts of one integration.
Result<std::vector<std::int64_t>> list_account_offer_ids(Connection& conn, std::int64_t owner,
                                                         std::int64_t integration_id);

}  // namespace vestrano::db::offers

#pragma once
// Counts over the owner's offers read by other areas.
#include <cstdint>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::offers {

// Offers in status 'sold-out' outside listing jobs.
Result<std::int64_t> count_sold_out_offers(Connection& conn, std::int64_t owner);

}  // namespace vestrano::db::offers

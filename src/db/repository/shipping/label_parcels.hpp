#pragma once
// The parcel look-ups of the label commands: whether a parcel belongs to the
// owner, and the parcels of one of the owner's shipments.
#include <cstdint>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::shipping {

// Whether a parcel with that id exists in a shipment of the owner (with or
// without an order).
Result<bool> parcel_of_owner_exists(Connection& conn, std::int64_t owner, std::int64_t parcel_id);

// The parcel ids of the owner's shipment, in `position` order; an unknown
// shipment, or one of another owner, gives an empty list.
Result<std::vector<std::int64_t>> list_shipment_parcel_ids(Connection& conn, std::int64_t owner,
                                                           std::int64_t shipment_id);

}  // namespace vestrano::db::shipping

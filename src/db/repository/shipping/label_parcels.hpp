#pragma once
// The parcel look-ups of the label commands: whether a parcel belongs to the
// owner, and the parcels of one of the owner's shipments.
#include <cstdint>
#include <string>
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

// Where a parcel's label can be asked for again: the carrier shipment the
// program sent it in, by the sending account and the carrier's shipment id.
struct ParcelLabelSource {
  std::int64_t parcel_id = 0;
  std::int64_t account_id = 0;
  std::string platform;     // the sending account's platform
  std::string external_id;  // the carrier's shipment id
};

// The label sources of those of the parcels that belong to the owner's
// carrier shipments with a shipment id, neither cancelled; by parcel id.
Result<std::vector<ParcelLabelSource>> list_parcel_label_sources(Connection& conn, std::int64_t owner,
                                                                 const std::vector<std::int64_t>& parcel_ids);

}  // namespace vestrano::db::shipping

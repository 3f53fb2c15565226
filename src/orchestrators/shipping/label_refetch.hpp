#pragma once
// The label files of parcels the program sent whose file is missing (the disk
// was full when the send stored it, or the file was removed): asked from the
// carrier that made the shipment, by its shipment id, and stored as when the
// send stored them. InPost ShipX and Allegro shipment management keep the
// label of a shipment; other carriers are not asked here.
//
// Nothing a carrier answers fails the caller: a carrier that cannot be asked
// or gives no PDF costs one error-output line and the parcel stays without a
// label. A label that cannot be stored is the answer (a full disk then
// carries the system's ENOSPC, which callers answer "err_local_disk_full").
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "db/pool.hpp"
#include "db/repository/shipping/label_parcels.hpp"
#include "orchestrators/shipping/shipping_context.hpp"

namespace vestrano {
class Runtime;
}

namespace vestrano::shipping {

// The label sources of those of the owner's parcels whose carrier keeps their
// label (ShipX, Allegro): the parcels whose label can be fetched again.
Result<std::vector<db::shipping::ParcelLabelSource>> list_refetchable_label_sources(
    db::Connection& conn, std::int64_t owner, const std::vector<std::int64_t>& parcel_ids);

Task<Status> refetch_missing_labels(db::Db db, Runtime& runtime, std::int64_t owner,
                                    std::vector<std::int64_t> parcel_ids, std::filesystem::path folder,
                                    ShippingContext context, server::VendorContext& vendor);

}  // namespace vestrano::shipping

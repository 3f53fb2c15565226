#pragma once
// The label files of a shipped order's marketplace parcels that have none
// yet: Allegro's shipment labels and Erli's waybill documents, stored as
// "<parcel id>.pdf" in the label folder. Nothing here fails the caller:
// every failure is one error-output line and the next parcel goes on.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/async.hpp"
#include "db/pool.hpp"
#include "orchestrators/orders/order_details/shipment_options.hpp"

namespace vestrano {
class Runtime;
}

namespace vestrano::orders {

struct LabelSources {
  AllegroClientFactory allegro;
  ErliClientFactory erli;
  // The loopback http origin whose Erli label links are also accepted (tests
  // and the local demo); none in normal use.
  std::optional<std::string> erli_label_origin;
};

Task<void> download_missing_order_labels(db::Db db, Runtime& runtime, std::int32_t owner, std::int64_t order_id,
                                         std::filesystem::path folder, LabelSources sources);

}  // namespace vestrano::orders

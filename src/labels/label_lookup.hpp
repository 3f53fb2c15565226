#pragma once
// Finding the stored label files of a parcel or a shipment for the signed-in
// owner. Every way of not finding one (an id text that is not an id, a parcel
// of another owner, an index past the last parcel, no stored file) is
// "err_parcel_no_label"; database failures are passed on.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::labels {

Result<std::filesystem::path> resolve_parcel_label_file(db::Connection& conn, std::int64_t owner,
                                                        const std::filesystem::path& folder,
                                                        std::string_view parcel_id);

// With an index: that parcel's file alone. Without: the stored files of every
// parcel in position order, parcels without one skipped, and a file the same
// as one before it taken once: a marketplace that gives one document for the
// whole shipment has it stored for each of its parcels, and the shipment's
// labels are that document once.
Result<std::vector<std::filesystem::path>> resolve_separate_shipment_label_files(
    db::Connection& conn, std::int64_t owner, const std::filesystem::path& folder, std::string_view shipment_id,
    std::optional<std::uint64_t> parcel_index);

}  // namespace vestrano::labels

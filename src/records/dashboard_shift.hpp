#pragma once
// The dashboard's shift state, and the texts by which the JSON readers of the
// dashboard arguments and the backup manifest name their records.
#include <string_view>

#include "core/json/json.hpp"

namespace vestrano::platforms {

enum class DashboardShiftState { Working, BeforeShift, AfterShift, DayOff };
JSON_ENUM(DashboardShiftState, (Working, "working"), (BeforeShift, "beforeShift"), (AfterShift, "afterShift"),
          (DayOff, "dayOff"))

inline constexpr std::string_view kDashboardTopOffersParamsText = "struct DashboardTopOffersParams";
inline constexpr std::string_view kDashboardOrderHoursParamsText = "struct DashboardOrderHoursParams";
inline constexpr std::string_view kBackupEntryText = "struct BackupEntry";
inline constexpr std::string_view kBackupManifestText = "struct BackupManifest";

}  // namespace vestrano::platforms

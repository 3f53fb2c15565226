#pragma once
// The program's own clock for the page: the UTC offset of the zone the
// program counts the dashboard's days and hours in.
#include "core/time.hpp"

namespace vestrano {

// Minutes east of UTC of the C library's local zone (TZ) at `t`: the zone the
// dashboard's days and hours are counted in, which the page shows its times in.
int local_utc_offset_minutes(UtcTime t);

}  // namespace vestrano

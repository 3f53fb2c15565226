#pragma once
// The program's own clock for the page: the UTC offset of the zone the
// program counts the dashboard's days and hours in.
#include <optional>
#include <string>

#include "core/time.hpp"

namespace vestrano {

// Minutes east of UTC of the C library's local zone (TZ) at `t`: the zone the
// dashboard's days and hours are counted in, which the page shows its times in.
int local_utc_offset_minutes(UtcTime t);

// The time-zone database name of that zone, when the C library reads one:
// `TZ` naming a known zone (a leading ':' allowed), or the system's zone when
// `TZ` is not set. None for a POSIX rule ("CET-1CEST,M3.5.0,M10.5.0/3"), an
// empty `TZ` or a name the database does not hold: the page then has only
// the offset of the moment it asked.
std::optional<std::string> local_zone_name();

}  // namespace vestrano

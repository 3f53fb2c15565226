// The one compiled copy of the codec for the Erli records that several
// sources read.
#include "platforms/erli/records.hpp"

#include <nlohmann/json.hpp>

JSON_INSTANTIATE(vestrano::erli::ErliOrder);

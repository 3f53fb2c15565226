// The one compiled copy of the codec for the InPost Merchant records that
// several sources read.
#include "platforms/inpost_merchant/records.hpp"

#include <nlohmann/json.hpp>

JSON_INSTANTIATE(vestrano::inpost_merchant::InpostMerchantOrder);

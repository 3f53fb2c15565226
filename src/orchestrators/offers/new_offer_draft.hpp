#pragma once
// The empty draft with which a new offer starts in the offer editor.
#include <cstdint>

#include "core/app_error.hpp"
#include "core/platform_codes.hpp"
#include "records/offer_records.hpp"

namespace vestrano::offers {

// Empty title and SKU, price 0 PLN, quantity 0, status draft, ready; VAT 23
// on Erli and InPost Merchant, none on Allegro; the platform's empty details.
// Other platforms take no new draft: "err_not_available".
Result<EditorOffer> build_new_offer_draft(platforms::MarketplacePlatform platform, std::int64_t account_id,
                                          ShipmentChannel channel);

}  // namespace vestrano::offers

#include "orchestrators/offers/offer_write.hpp"

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"

namespace vestrano::offers {

// Not written yet: every marketplace write is refused as not available.
Task<Result<EditorOffer>> send_editor_offer_to_platform(const OfferWriteContext&, EditorOffer,
                                                        std::optional<nlohmann::json>, platforms::MarketplacePlatform) {
  co_return fail(err::code_error(err::not_available));
}
Task<Result<EditorOffer>> write_erli_offer(const OfferWriteContext&, EditorOffer, std::optional<nlohmann::json>) {
  co_return fail(err::code_error(err::not_available));
}
Task<Result<EditorOffer>> write_inpost_merchant_offer(const OfferWriteContext&, EditorOffer,
                                                      std::optional<nlohmann::json>) {
  co_return fail(err::code_error(err::not_available));
}

}  // namespace vestrano::offers

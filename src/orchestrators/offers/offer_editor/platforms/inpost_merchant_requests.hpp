#pragma once
// The request bodies of an InPost Merchant offer written from the editor: the
// proposal of a new offer and the changes of an existing one (a merge patch,
// attribute operations and a close or reopen), both built from the offer
// object the editor keeps (the "offer" member of the row's details) and
// checked before anything is sent. Nothing here sends a request.
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_json.hpp"
#include "platforms/inpost_merchant/records.hpp"

namespace vestrano::offers {

enum class InpostMerchantStatusChange { None, Close, Reopen };

struct InpostMerchantOfferChanges {
  // The merge-patch body (members set to null clear them); none: no member changed.
  std::optional<nlohmann::json> patch;
  // None when there is no upsert and no removal.
  std::optional<std::vector<InpostMerchantAttributeOperation>> attribute_operations;
  InpostMerchantStatusChange status_change = InpostMerchantStatusChange::None;
};

// The value at the path is given: not null, and for text not blank. A missing
// one fails with "err_inpost_merchant_field_required" and {"apiField": label}.
Status require_inpost_merchant_field(const nlohmann::json& offer, std::initializer_list<std::string_view> path,
                                     std::string_view label);
// A manufacturer needs its name and e-mail, and an address its street,
// building, post code, city and country code.
Status validate_inpost_merchant_gpsr(const nlohmann::json& offer);

// The merge-patch change from `old_value` to `new_value`; a missing, null or
// empty-object value counts as absent. None: no change; null: remove.
std::optional<nlohmann::json> diff_json_for_merge_patch(const nlohmann::json* old_value,
                                                        const nlohmann::json* new_value);
// The listed members that the object has (an empty object for anything else).
nlohmann::json pick_json_members(const nlohmann::json* value, std::initializer_list<std::string_view> keys);
// A copy without the null members of objects, at every depth.
nlohmann::json strip_json_nulls(const nlohmann::json& value);
// The offer's images ordered by priority, numbered again from 1.
nlohmann::json build_inpost_merchant_images_json(const nlohmann::json& offer);
// The "grossPrice" of the offer's "price"; none when missing or null.
const nlohmann::json* get_inpost_merchant_gross_price(const nlohmann::json& offer);

// {"operations": [...]}, or {} for none.
nlohmann::json write_inpost_merchant_attribute_operations(
    const std::optional<std::vector<InpostMerchantAttributeOperation>>& operations);

Result<inpost_merchant::InpostMerchantOfferProposal> build_inpost_merchant_offer_proposal(
    const nlohmann::json& offer);
Result<InpostMerchantOfferChanges> build_inpost_merchant_offer_changes(const nlohmann::json& old_offer,
                                                                      const nlohmann::json& new_offer);

}  // namespace vestrano::offers

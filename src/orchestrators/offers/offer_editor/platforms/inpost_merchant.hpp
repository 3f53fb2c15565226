#pragma once
// The editor form of an InPost Merchant offer, built from the stored offer
// object (the "offer" member of the details; validation results from
// "metadata"), the category tree, the category's attribute definitions and
// the catalogue card the seller picked. Makes no request and never fails.
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/repository/offers/offers_categories.hpp"
#include "orchestrators/offers/offer_editor/editor_fields.hpp"
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_fields.hpp"
#include "platforms/inpost_merchant/records.hpp"
#include "records/offer_editor.hpp"
#include "records/offer_records.hpp"

namespace vestrano::offers {

offer_editor::OfferEditorSchema build_inpost_merchant_offer_editor_schema(
    const EditorOffer& row, const std::optional<offer_editor::CatalogProductCard>& card,
    const std::vector<db::offers::PlatformCategory>& categories,
    const std::vector<inpost_merchant::InpostMerchantAttributeDefinition>& attributes, const PendingImages& pending);

offer_editor::OfferEditorField build_inpost_merchant_spec_field(const InpostMerchantFieldSpec& spec,
                                                                const nlohmann::json& offer, bool required);
std::vector<FormOption> build_inpost_merchant_stock_unit_options();
std::vector<offer_editor::OfferEditorField> build_inpost_merchant_attribute_fields(
    const std::vector<inpost_merchant::InpostMerchantAttributeDefinition>& attributes, const nlohmann::json& offer);

}  // namespace vestrano::offers

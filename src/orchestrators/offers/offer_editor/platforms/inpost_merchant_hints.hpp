#pragma once
// The InPost Merchant catalogue as the editor uses it: the cards of a hint
// search, the id a card carries back into the form (kind, query and product
// id joined by U+001F), the paging token ("<kind>:<offset>"), copying a
// chosen hint into the offer, and the empty offer a new draft starts from.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "platforms/inpost_merchant/records.hpp"
#include "records/offer_editor.hpp"
#include "records/offer_records.hpp"

namespace vestrano::offers {

enum class InpostMerchantHintKind { Ean, Mpn, Name };
JSON_ENUM(InpostMerchantHintKind, (Ean, "ean"), (Mpn, "mpn"), (Name, "name"))

struct InpostMerchantHintPage {
  std::uint64_t offset = 0;
  std::optional<InpostMerchantHintKind> kind;
  friend bool operator==(const InpostMerchantHintPage&, const InpostMerchantHintPage&) = default;
};

struct InpostMerchantHintCardId {
  std::string query;
  InpostMerchantHintKind kind = InpostMerchantHintKind::Ean;
  std::string product_id;  // may be empty
  friend bool operator==(const InpostMerchantHintCardId&, const InpostMerchantHintCardId&) = default;
};

std::string inpost_merchant_hint_card_id(InpostMerchantHintKind kind, std::string_view query, std::string_view product_id);
std::optional<offer_editor::CatalogProductCard> build_inpost_merchant_hint_card(
    const inpost_merchant::InpostMerchantHint& hint, std::string id);
// None when the hint has no product or no product id.
std::optional<offer_editor::CatalogProductCard> inpost_merchant_hint_to_card(
    InpostMerchantHintKind kind, std::string_view query, const inpost_merchant::InpostMerchantHint& hint);
offer_editor::CatalogSearchResult build_inpost_merchant_catalog_search_result(
    std::string_view query, InpostMerchantHintKind kind, const std::vector<inpost_merchant::InpostMerchantHint>& hints,
    bool has_more, std::uint64_t next_offset);
InpostMerchantHintPage parse_inpost_merchant_hint_page_token(const std::optional<std::string>& token);
std::optional<InpostMerchantHintCardId> parse_inpost_merchant_hint_card_id(std::string_view text);
// The first hint whose product id (hyphenated, lower case) is `product_id`.
const inpost_merchant::InpostMerchantHint* find_inpost_merchant_hint(
    const std::vector<inpost_merchant::InpostMerchantHint>& hints, std::string_view product_id);

// Copies what the hint has into the row's title and the offer object; what
// it lacks keeps its stored value.
void apply_inpost_merchant_hint_to_offer(std::string& title, nlohmann::json& offer,
                                         const inpost_merchant::InpostMerchantHint& hint);
// The picked card's hint among the hints fetched again for its kind and
// query, applied to the title and the offer, and its card. When the hints no
// longer hold the picked product (it came from a later page, or the catalogue
// changed) nothing is applied and there is no card: another product is never
// put in its place.
std::optional<offer_editor::CatalogProductCard> apply_picked_inpost_merchant_hint(
    std::string& title, nlohmann::json& offer, std::string_view card_id, const InpostMerchantHintCardId& picked,
    const std::vector<inpost_merchant::InpostMerchantHint>& hints);
EditorOffer new_inpost_merchant_draft_row(std::int64_t account_id, ShipmentChannel channel);

}  // namespace vestrano::offers

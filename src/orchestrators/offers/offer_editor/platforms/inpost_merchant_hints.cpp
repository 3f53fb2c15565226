/*
 * Turns the marketplace's product hints into catalogue cards and copies a picked hint into a draft
 * offer. A search makes cards whose ids carry the hint kind, the query and the product id, so the
 * id alone is enough to repeat the search later. When a card is picked, its id is parsed, the hint
 * is found again in a list of results, and its data is written over the title and the offer. Page
 * tokens work in a similar way, with kind and offset in one text. No state is kept between the
 * calls.
 */
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_hints.hpp"

#include <charconv>
#include <limits>

#include "core/unicode_text.hpp"
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_json.hpp"
#include "orchestrators/offers/platform_helpers/json_paths.hpp"

namespace vestrano::offers {
namespace {

using namespace inpost_merchant;
using namespace offer_editor;

// Parts the three pieces of a card id. It is a control character, so queries with spaces, colons
// or other ordinary punctuation need no escaping.
constexpr char kUnitSeparator = '\x1F';

std::optional<InpostMerchantHintKind> hint_kind(std::string_view text) {
  auto kind = json::enum_from_text<InpostMerchantHintKind>(text);
  if (!kind) return std::nullopt;
  return *kind;
}

// Falls back to 0, the first page, for anything that is not wholly a number in range: "40" and
// "+40" give 40, while "40x", "-5" and a value too large for 64 bits give 0.
std::uint64_t read_offset(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t offset = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), offset);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return offset;
}

// Text made of white space counts as missing, so a blank member of a hint doesn't overwrite what
// the draft has.
bool has_text(const std::optional<std::string>& text) { return text && !platforms::trim_unicode(*text).empty(); }

}  // namespace

// The order of kind, query and product id is the one parse_inpost_merchant_hint_card_id expects;
// change both together.
std::string inpost_merchant_hint_card_id(InpostMerchantHintKind kind, std::string_view query, std::string_view product_id) {
  std::string id(json::enum_text(kind));
  id += kUnitSeparator;
  id += query;
  id += kUnitSeparator;
  id += product_id;
  return id;
}

// The id is passed in rather than built here, so a search can give a fresh one while a picked card
// keeps the exact id it was picked by. A missing name becomes an empty text.
std::optional<CatalogProductCard> build_inpost_merchant_hint_card(const InpostMerchantHint& hint, std::string id) {
  if (!hint.product) return std::nullopt;
  CatalogProductCard card;
  card.id = std::move(id);
  card.name = hint.product->name.value_or("");
  if (hint.product->ean) card.eans->push_back(*hint.product->ean);
  return card;
}

std::optional<CatalogProductCard> inpost_merchant_hint_to_card(InpostMerchantHintKind kind, std::string_view query,
                                                               const InpostMerchantHint& hint) {
  // A hint without a product id gets no card: once picked, it could not be found again among the
  // results.
  if (!hint.product || !hint.product->productId) return std::nullopt;
  return build_inpost_merchant_hint_card(hint,
                                         inpost_merchant_hint_card_id(kind, query, hint.product->productId->to_string()));
}

CatalogSearchResult build_inpost_merchant_catalog_search_result(std::string_view query, InpostMerchantHintKind kind,
                                                                const std::vector<InpostMerchantHint>& hints,
                                                                bool has_more, std::uint64_t next_offset) {
  CatalogSearchResult result;
  // Hints that give no card are skipped, so a page can hold fewer products than hints. Paging is
  // not affected, because next_offset comes from the caller and is not counted from the cards.
  for (const auto& hint : hints) {
    if (auto card = inpost_merchant_hint_to_card(kind, query, hint)) result.products.push_back(std::move(*card));
  }
  // The token is the kind's text, a colon and the offset, so an offset of 40 ends it in ":40".
  // Without more results nextPage is left as it is, which marks the end.
  if (has_more) result.nextPage = std::string(json::enum_text(kind)) + ":" + std::to_string(next_offset);
  return result;
}

// A missing token or one without a colon gives the default page. The two halves are judged
// separately: an unknown kind leaves `kind` empty while the offset is still read.
InpostMerchantHintPage parse_inpost_merchant_hint_page_token(const std::optional<std::string>& token) {
  if (!token) return {};
  auto colon = token->find(':');
  if (colon == std::string::npos) return {};
  std::string_view text = *token;
  return InpostMerchantHintPage{.offset = read_offset(text.substr(colon + 1)), .kind = hint_kind(text.substr(0, colon))};
}

// Gives nothing unless both separators are there and the kind is known. The query and the product
// id may be empty and are not checked here.
std::optional<InpostMerchantHintCardId> parse_inpost_merchant_hint_card_id(std::string_view text) {
  auto first = text.find(kUnitSeparator);
  if (first == std::string_view::npos) return std::nullopt;
  auto second = text.find(kUnitSeparator, first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto kind = hint_kind(text.substr(0, first));
  if (!kind) return std::nullopt;
  // With a kind of 4 characters and the query "abc", the separators are at 4 and 8, so the query
  // starts at 5 and is 8 - 4 - 1 = 3 long. The product id is all that follows the second
  // separator.
  return InpostMerchantHintCardId{.query = std::string(text.substr(first + 1, second - first - 1)),
                                  .kind = *kind,
                                  .product_id = std::string(text.substr(second + 1))};
}

// Returns the first match as a pointer into `hints`, valid while that vector lives unchanged. Ids
// are compared in their to_string form, the same one that went into the card id.
const InpostMerchantHint* find_inpost_merchant_hint(const std::vector<InpostMerchantHint>& hints,
                                                    std::string_view product_id) {
  for (const auto& hint : hints) {
    if (hint.product && hint.product->productId && hint.product->productId->to_string() == product_id) return &hint;
  }
  return nullptr;
}

// Copies what the hint has over the draft and leaves the rest alone: a missing or blank member
// never clears a value already there.
void apply_inpost_merchant_hint_to_offer(std::string& title, nlohmann::json& offer, const InpostMerchantHint& hint) {
  if (hint.product) {
    const auto& product = *hint.product;
    if (has_text(product.name)) {
      // The name is kept in two places, the row's title and product.name in the offer, and both
      // are set together so that they agree.
      title = *product.name;
      set_json_at_path(offer, {"product", "name"}, nlohmann::json(*product.name));
    }
    struct TextMember {
      // A reference, so the texts are not copied for the table; it must not outlive the hint.
      const std::optional<std::string>& value;
      std::string_view name;
    };
    const TextMember texts[] = {{product.description, "description"},
                                {product.brand, "brand"},
                                {product.model, "model"},
                                {product.superModel, "superModel"},
                                {product.manufacturerProductNumber, "manufacturerProductNumber"},
                                {product.ean, "ean"}};
    for (const auto& [value, name] : texts) {
      if (has_text(value)) set_json_at_path(offer, {"product", name}, nlohmann::json(*value));
    }
    // The hint keeps the category id as the marketplace wrote it: a UUID is
    // stored in its hyphenated lower-case form, any other id as given.
    if (product.categoryId) {
      auto uuid = Uuid::parse(*product.categoryId);
      set_json_at_path(offer, {"product", "categoryId"},
                       nlohmann::json(uuid ? uuid->to_string() : *product.categoryId));
    }
    // The attributes are written as one list and not merged entry by entry. An empty list is
    // skipped, which leaves the draft's own attributes in place.
    if (product.attributes && !product.attributes->empty()) {
      set_json_at_path(offer, {"product", "attributes"}, write_inpost_merchant_attribute_values_json(*product.attributes));
    }
    if (product.dimension) {
      set_json_at_path(offer, {"product", "dimension"}, write_inpost_merchant_dimension(*product.dimension));
    }
  }
  // A hint may carry several GPSR entries, but the offer has room for one, so the first is taken.
  if (hint.gpsr && !hint.gpsr->empty()) set_json_at_path(offer, {"gpsr"}, write_inpost_merchant_gpsr_info(hint.gpsr->front()));
}

// Applies the picked hint and returns its card for display. When the product is not among `hints`,
// nothing is returned and both title and offer stay untouched, so the caller can tell a failed
// pick from a successful one.
std::optional<CatalogProductCard> apply_picked_inpost_merchant_hint(std::string& title, nlohmann::json& offer,
                                                                   std::string_view card_id,
                                                                   const InpostMerchantHintCardId& picked,
                                                                   const std::vector<InpostMerchantHint>& hints) {
  const auto* hint = find_inpost_merchant_hint(hints, picked.product_id);
  if (hint == nullptr) return std::nullopt;
  auto card = build_inpost_merchant_hint_card(*hint, std::string(card_id));
  apply_inpost_merchant_hint_to_offer(title, offer, *hint);
  return card;
}

// The starting point of a new offer. No external id is set, so the editor form shows the catalogue
// product field for it, and a picked hint can then fill the empty product.
EditorOffer new_inpost_merchant_draft_row(std::int64_t account_id, ShipmentChannel channel) {
  EditorOffer row;
  row.account_id = account_id;
  row.channel = std::move(channel);
  // Must agree with taxRateInfo below: the form reads the text in the offer first and this number
  // only when that text is missing.
  row.vat_rate = 23;
  row.currency = "PLN";
  row.assets_ready = true;
  row.status = db::OfferStatus::Draft;
  // The offer sits under "offer", where stored details have it too, so the same form builder can
  // read a draft. The calls to object() and array() fix the types of the two empty members.
  row.data = nlohmann::json{{"offer",
                             {{"product", nlohmann::json::object()},
                              {"stock", {{"quantity", 0}, {"unit", "UNIT"}}},
                              {"price", {{"taxRateInfo", "23%"}}},
                              {"images", nlohmann::json::array()}}}};
  return row;
}

}  // namespace vestrano::offers

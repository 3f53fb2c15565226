/*
 * Checks an edited InPost Merchant offer and builds what is to be sent: a full proposal, or the
 * changes between an old and a new version of the offer JSON. Both builders stop at the first
 * error and read the collected body into a typed record to prove that it fits. Changes come in
 * three separate parts: a merge patch, attribute operations, and a close or reopen. The offers
 * passed in are not modified.
 */
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_requests.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/unicode_text.hpp"
#include "orchestrators/offers/offer_editor/platforms/inpost_merchant_fields.hpp"
#include "orchestrators/offers/platform_helpers/json_paths.hpp"

namespace vestrano::offers {
namespace {

using Json = nlohmann::json;
namespace im = inpost_merchant;

// Accepts null and non-objects so that calls can be nested: without "price", the lookup of
// "grossPrice" inside it is null too. A member holding JSON null is still found, so callers test
// for that themselves. The pointer leads into the given object and must not outlive it.
const Json* request_member(const Json* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  auto found = object->find(key);
  return found == object->end() ? nullptr : &*found;
}

bool blank_text(const Json& value) { return value.is_string() && platforms::trim_unicode(value.get_ref<const std::string&>()).empty(); }

// Missing, null or an empty object: nothing to merge.
bool absent_for_merge(const Json* value) {
  // An empty array or empty text does count as a value, so emptying a list is sent as [] and not
  // as a removal.
  return value == nullptr || value->is_null() || (value->is_object() && value->empty());
}

AppError field_required(std::string_view label) {
  return err::code_with_detail_error(err::inpost_merchant_field_required, Json{{"apiField", label}});
}

// price.grossPrice.amount is a number of at least one grosz.
Status require_gross_amount(const Json& offer) {
  const Json* gross = get_inpost_merchant_gross_price(offer);
  const Json* amount = request_member(gross, "amount");
  // The type is tested before get<double>, which throws on a value that is not a number. An amount
  // of 0 or the text "12.50" is refused; 0.01 passes.
  if (amount == nullptr || !amount->is_number() || amount->get<double>() < 0.01) return fail(field_required("price.grossPrice"));
  return {};
}

std::vector<im::InpostMerchantAttributeValue> read_attribute_values(const Json& offer) {
  std::vector<im::InpostMerchantAttributeValue> values;
  const Json* attributes = request_member(request_member(&offer, "product"), "attributes");
  if (attributes == nullptr || !attributes->is_array()) return values;
  // Elements that cannot be read are left out, so the comparison of old and new treats them as not
  // there.
  for (const auto& element : *attributes)
    if (auto value = read_inpost_merchant_attribute_value(element)) values.push_back(std::move(*value));
  return values;
}

// Old A=[x], B=[y] against new A=[x, z] gives an upsert of A with both values and a removal of B.
// An unchanged value gives no operation.
std::vector<InpostMerchantAttributeOperation> changed_attribute_operations(const Json& old_offer, const Json& new_offer) {
  const auto old_values = read_attribute_values(old_offer);
  const auto new_values = read_attribute_values(new_offer);
  std::vector<InpostMerchantAttributeOperation> operations;
  for (const auto& value : new_values) {
    if (std::find(old_values.begin(), old_values.end(), value) != old_values.end()) continue;
    InpostMerchantAttributeUpsert upsert;
    upsert.id = value.id;
    if (value.lang) upsert.lang = *value.lang;
    upsert.values = value.values;
    operations.emplace_back(std::move(upsert));
  }
  for (const auto& value : old_values) {
    // Matched by id alone: a value whose content changed already has its upsert and must not be
    // removed as well.
    const bool kept = std::any_of(new_values.begin(), new_values.end(),
                                  [&](const im::InpostMerchantAttributeValue& v) { return v.id == value.id; });
    if (!kept) operations.emplace_back(InpostMerchantAttributeRemove{value.id});
  }
  return operations;
}

bool is_closed(const Json& offer) {
  const Json* status = request_member(&offer, "status");
  return status != nullptr && status->is_string() && *status == "CLOSED";
}

bool gpsr_not_required(const Json& offer) {
  const Json* flag = request_member(request_member(&offer, "gpsr"), "doesNotRequireGpsrInfo");
  return flag != nullptr && flag->is_boolean() && flag->get<bool>();
}

// File names are dropped, so a new name alone is no change to the pictures, while a new order of
// the same addresses is.
std::vector<std::string> offer_image_urls(const Json& offer) {
  std::vector<std::string> urls;
  for (auto& [name, url] : read_inpost_merchant_images(offer)) urls.push_back(std::move(url));
  return urls;
}

}  // namespace

const Json* get_inpost_merchant_gross_price(const Json& offer) {
  const Json* gross = request_member(request_member(&offer, "price"), "grossPrice");
  return gross == nullptr || gross->is_null() ? nullptr : gross;
}

// A missing or non-object parent fails like a missing field. At the end of the path null and blank
// text fail, but 0, false and an empty object pass, which is why the amount has its own check.
Status require_inpost_merchant_field(const Json& offer, std::initializer_list<std::string_view> path,
                                     std::string_view label) {
  const Json* current = &offer;
  for (auto name : path) {
    current = request_member(current, name);
    if (current == nullptr) return fail(field_required(label));
  }
  if (current->is_null() || blank_text(*current)) return fail(field_required(label));
  return {};
}

// The manufacturer is optional, but once there it needs a name and an email, and its address, once
// there, needs all five fields. An empty object counts as there: {} as manufacturer fails on
// gpsr.manufacturer.name.
Status validate_inpost_merchant_gpsr(const Json& offer) {
  const Json* manufacturer = request_member(request_member(&offer, "gpsr"), "manufacturer");
  if (manufacturer == nullptr || manufacturer->is_null()) return {};
  if (auto ok = require_inpost_merchant_field(offer, {"gpsr", "manufacturer", "name"}, "gpsr.manufacturer.name"); !ok)
    return ok;
  if (auto ok = require_inpost_merchant_field(offer, {"gpsr", "manufacturer", "email"}, "gpsr.manufacturer.email");
      !ok)
    return ok;
  const Json* address = request_member(manufacturer, "address");
  if (address == nullptr || address->is_null()) return {};
  static constexpr std::array<std::string_view, 5> kAddress = {"street", "building", "postCode", "city", "countryCode"};
  for (auto key : kAddress) {
    auto ok = require_inpost_merchant_field(offer, {"gpsr", "manufacturer", "address", key},
                                            "gpsr.manufacturer.address." + std::string(key));
    if (!ok) return ok;
  }
  return {};
}

// Callers must keep three results apart: none means no change, JSON null means remove the member,
// and anything else is the new value or, for two objects, just their changed members. Old
// {"a":1,"b":2} against new {"a":1,"c":3} gives {"b":null,"c":3}: a is equal, b is gone and c is
// new.
std::optional<Json> diff_json_for_merge_patch(const Json* old_value, const Json* new_value) {
  const bool old_absent = absent_for_merge(old_value);
  const bool new_absent = absent_for_merge(new_value);
  if (old_absent && new_absent) return std::nullopt;
  if (new_absent) return Json(nullptr);
  if (!old_absent && old_value->is_object() && new_value->is_object()) {
    Json changes = Json::object();
    auto visit = [&](const std::string& key) {
      if (changes.contains(key)) return;
      if (auto change = diff_json_for_merge_patch(request_member(old_value, key), request_member(new_value, key)))
        changes[key] = std::move(*change);
    };
    for (const auto& [key, value] : old_value->items()) visit(key);
    for (const auto& [key, value] : new_value->items()) visit(key);
    // Reached when the members are equal or differ only in kinds of absence, such as null against
    // a missing key.
    if (changes.empty()) return std::nullopt;
    return changes;
  }
  // The absence test guards the dereference, as old_value may be a null pointer here. Arrays are
  // compared and replaced whole.
  if (!old_absent && *old_value == *new_value) return std::nullopt;
  return *new_value;
}

// Missing keys are left out, but a member holding null is copied as null.
Json pick_json_members(const Json* value, std::initializer_list<std::string_view> keys) {
  Json picked = Json::object();
  for (auto key : keys)
    if (const Json* found = request_member(value, key)) picked[std::string(key)] = *found;
  return picked;
}

// Only object members are dropped; null elements of an array stay, and an object with nothing but
// null members becomes {}.
Json strip_json_nulls(const Json& value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, item] : value.items())
      if (!item.is_null()) out[key] = strip_json_nulls(item);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(item.is_object() || item.is_array() ? strip_json_nulls(item) : item);
    return out;
  }
  return value;
}

Json build_inpost_merchant_images_json(const Json& offer) {
  // Priorities are numbered afresh as 1, 2, 3 in the order the pictures are read, whatever numbers
  // were stored.
  std::size_t index = 0;
  return inpost_merchant_images_json(read_inpost_merchant_images(offer), index);
}

Json write_inpost_merchant_attribute_operations(
    const std::optional<std::vector<InpostMerchantAttributeOperation>>& operations) {
  Json body = Json::object();
  // No list gives {}, while an empty list gives an empty "operations" array.
  if (!operations) return body;
  body["operations"] = Json::array();
  for (const auto& operation : *operations) body["operations"].push_back(write_inpost_merchant_attribute_operation(operation));
  return body;
}

Result<im::InpostMerchantOfferProposal> build_inpost_merchant_offer_proposal(const Json& offer) {
  // Required fields are tested before the body is built, so a gap is reported under its API path
  // and not as a general read error.
  for (auto [key, label] : std::array<std::pair<std::string_view, std::string_view>, 4>{
           {{"name", "product.name"}, {"description", "product.description"}, {"brand", "product.brand"},
            {"categoryId", "product.categoryId"}}}) {
    if (auto ok = require_inpost_merchant_field(offer, {"product", key}, label); !ok) return fail(std::move(ok.error()));
  }
  if (auto ok = require_gross_amount(offer); !ok) return fail(std::move(ok.error()));
  if (auto ok = require_inpost_merchant_field(offer, {"price", "taxRateInfo"}, "price.taxRateInfo"); !ok)
    return fail(std::move(ok.error()));
  if (!get_json_str_at_path(&offer, {"product", "ean"}) &&
      !get_json_str_at_path(&offer, {"product", "manufacturerProductNumber"}))
    return fail(err::code_error(err::inpost_merchant_product_id_required));
  if (read_inpost_merchant_images(offer).empty()) return fail(err::code_error(err::inpost_merchant_image_required));
  if (auto ok = validate_inpost_merchant_gpsr(offer); !ok) return fail(std::move(ok.error()));

  Json body = Json::object();
  Json product = pick_json_members(request_member(&offer, "product"),
                                   {"name", "description", "brand", "categoryId", "attributes", "model", "superModel",
                                    "sku", "manufacturerProductNumber", "ean", "dimension"});
  // An empty attribute list is left out of the proposal rather than sent as [].
  if (auto it = product.find("attributes"); it != product.end() && it->is_array() && it->empty()) product.erase(it);
  body["product"] = std::move(product);
  body["stock"] = pick_json_members(request_member(&offer, "stock"), {"quantity", "unit"});
  auto tax = get_json_str_at_path(&offer, {"price", "taxRateInfo"});
  body["price"] = {{"grossPrice", pick_json_members(get_inpost_merchant_gross_price(offer), {"amount", "currency"})},
                   {"taxRateInfo", tax ? Json(*tax) : Json(nullptr)}};
  for (const char* key : {"gpsr", "shippingTime", "postSale"}) {
    const Json* value = request_member(&offer, key);
    if (!absent_for_merge(value)) body[key] = *value;
  }
  body["images"] = build_inpost_merchant_images_json(offer);
  auto proposal = json::read<im::InpostMerchantOfferProposal>(body);
  if (!proposal) return fail(AppError::message("InPost Merchant: niepoprawna oferta — " + proposal.error().message));
  return std::move(*proposal);
}

Result<InpostMerchantOfferChanges> build_inpost_merchant_offer_changes(const Json& old_offer, const Json& new_offer) {
  static constexpr std::array<std::string_view, 9> kProductKeys = {
      "name", "description", "brand", "categoryId", "ean", "model", "superModel", "sku", "manufacturerProductNumber"};
  static constexpr std::array<std::string_view, 4> kClearableProductKeys = {"model", "superModel", "sku",
                                                                 "manufacturerProductNumber"};
  const Json* old_product = request_member(&old_offer, "product");
  const Json* new_product = request_member(&new_offer, "product");
  Json body = Json::object();
  Json product_patch = Json::object();
  for (auto key : kProductKeys) {
    const Json* value = request_member(new_product, key);
    const bool given = value != nullptr && !value->is_null() && !blank_text(*value);
    const bool clearable = std::find(kClearableProductKeys.begin(), kClearableProductKeys.end(), key) != kClearableProductKeys.end();
    // An empty field outside the clearable list is skipped, so no removal is sent for it. If
    // "brand" vanishes the patch stays silent, but if a stored "model" vanishes, next is null and
    // the patch gets "model": null.
    if (!given && !clearable) continue;
    const Json* next = value != nullptr && !value->is_null() ? value : nullptr;
    if (auto change = diff_json_for_merge_patch(request_member(old_product, key), next))
      product_patch[std::string(key)] = std::move(*change);
  }
  if (auto change = diff_json_for_merge_patch(request_member(old_product, "dimension"), request_member(new_product, "dimension")))
    product_patch["dimension"] = std::move(*change);
  if (!product_patch.empty()) body["product"] = std::move(product_patch);

  Json old_stock = pick_json_members(request_member(&old_offer, "stock"), {"quantity", "unit"});
  Json new_stock = pick_json_members(request_member(&new_offer, "stock"), {"quantity", "unit"});
  // Stock is sent whole: a quantity going from 5 to 4 takes the unit along.
  if (old_stock != new_stock) body["stock"] = std::move(new_stock);

  auto price_of = [](const Json& offer) {
    return std::tuple{get_json_number_at_path(&offer, {"price", "grossPrice", "amount"}),
                      get_json_str_at_path(&offer, {"price", "grossPrice", "currency"}),
                      get_json_str_at_path(&offer, {"price", "taxRateInfo"})};
  };
  // The price is checked only when one of its three parts differs, so a gap in an untouched price
  // does not block another edit. It is then sent whole, even if just the currency changed.
  if (price_of(old_offer) != price_of(new_offer)) {
    if (auto ok = require_gross_amount(new_offer); !ok) return fail(std::move(ok.error()));
    if (auto ok = require_inpost_merchant_field(new_offer, {"price", "taxRateInfo"}, "price.taxRateInfo"); !ok)
      return fail(std::move(ok.error()));
    body["price"] = {{"grossPrice", pick_json_members(get_inpost_merchant_gross_price(new_offer), {"amount", "currency"})},
                     {"taxRateInfo", *get_json_str_at_path(&new_offer, {"price", "taxRateInfo"})}};
  }

  std::optional<Json> gpsr;
  if (gpsr_not_required(new_offer)) {
    // Turning the flag on sends the flag alone, without nulls for other GPSR members; while it
    // stays on, edits to those members send nothing.
    if (!gpsr_not_required(old_offer)) gpsr = Json{{"doesNotRequireGpsrInfo", true}};
  } else {
    gpsr = diff_json_for_merge_patch(request_member(&old_offer, "gpsr"), request_member(&new_offer, "gpsr"));
  }
  if (gpsr) {
    // The whole new offer is checked, since the patch holds just the changed members and may lack
    // a name that is already stored.
    if (auto ok = validate_inpost_merchant_gpsr(new_offer); !ok) return fail(std::move(ok.error()));
    body["gpsr"] = std::move(*gpsr);
  }
  for (const char* key : {"shippingTime", "postSale"})
    if (auto change = diff_json_for_merge_patch(request_member(&old_offer, key), request_member(&new_offer, key)))
      body[key] = std::move(*change);
  // One changed address sends the full list again, not only the new picture.
  if (offer_image_urls(old_offer) != offer_image_urls(new_offer)) body["images"] = build_inpost_merchant_images_json(new_offer);

  InpostMerchantOfferChanges changes;
  // Only crossing CLOSED matters: two closed offers, or a move between two other statuses, give no
  // status change.
  const bool was_closed = is_closed(old_offer);
  const bool now_closed = is_closed(new_offer);
  if (!was_closed && now_closed) changes.status_change = InpostMerchantStatusChange::Close;
  if (was_closed && !now_closed) changes.status_change = InpostMerchantStatusChange::Reopen;
  if (auto operations = changed_attribute_operations(old_offer, new_offer); !operations.empty())
    changes.attribute_operations = std::move(operations);

  if (!body.empty()) {
    // A null in the patch means removal, so the typed check runs on a copy without nulls. The
    // patch itself keeps them, or the removals would be lost.
    auto checked = json::read<im::InpostMerchantOfferPatch>(strip_json_nulls(body));
    if (!checked) return fail(AppError::message("InPost Merchant: niepoprawna zmiana oferty — " + checked.error().message));
    changes.patch = std::move(body);
  }
  return changes;
}

}  // namespace vestrano::offers

/*
 * Plain structs, with macros that tie their members to JSON keys, so a struct and its macro have
 * to change together. Unions come in two kinds: category parameters keep their own `type` and are
 * read by the two functions declared here, while the tagged unions take the tag away from the
 * record they hold. Reply and request forms of the same thing are separate types, and the offer
 * conversion moves values between them. The order of declarations matters, since the codec of the
 * compatibility list has to stand before the first record that uses it.
 */
#pragma once
// Allegro records of the offer and product side that the client shares:
// category parameters (a union of four kinds and a raw form), product-set
// composition, the tagged unions of descriptions, compatibility lists and
// safety information, the offer enumerations, and the image upload request.
// Members whose records belong to the offer records are kept as JSON values.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platforms/allegro/records/common.hpp"
#include "platforms/allegro/records/orders.hpp"

namespace vestrano::platforms {

// --- Enumerations -----------------------------------------------------------

enum class AllegroStockUnit { Unit, Pair, Set };
// The texts are the JSON forms of the enumerators. No enumeration of this header has a catch-all
// value, so a text outside its list fails to read; a new value has to be added both to the enum
// and to the macro.
JSON_ENUM(AllegroStockUnit, (Unit, "UNIT"), (Pair, "PAIR"), (Set, "SET"))

enum class AllegroMessageToSellerSettingsMode { Optional, Hidden, Required };
JSON_ENUM(AllegroMessageToSellerSettingsMode, (Optional, "OPTIONAL"), (Hidden, "HIDDEN"), (Required, "REQUIRED"))

enum class AllegroPaymentsInvoice { Vat, VatMargin, WithoutVat, NoInvoice };
JSON_ENUM(AllegroPaymentsInvoice, (Vat, "VAT"), (VatMargin, "VAT_MARGIN"), (WithoutVat, "WITHOUT_VAT"),
          (NoInvoice, "NO_INVOICE"))

enum class AllegroOfferEndedBy {
  // Of these causes EmptyStock alone turns an ended offer into SoldOut; status_of_ended maps the
  // rest to Ended.
  User, Admin, Expiration, EmptyStock, ProductDetachment, Error, Visibility
};
JSON_ENUM(AllegroOfferEndedBy, (User, "USER"), (Admin, "ADMIN"),
          (Expiration, "EXPIRATION"), (EmptyStock, "EMPTY_STOCK"), (ProductDetachment, "PRODUCT_DETACHMENT"),
          (Error, "ERROR"), (Visibility, "VISIBILITY"))

enum class AllegroSaleProductOfferStatusResponseOperationStatus { Pending, InProgress, Completed };
JSON_ENUM(AllegroSaleProductOfferStatusResponseOperationStatus, (Pending, "PENDING"), (InProgress, "IN_PROGRESS"),
          (Completed, "COMPLETED"))

// The state of an offer on one additional marketplace (listing and product-offer reply alike).
enum class AllegroMarketplacePublicationState { NotRequested, Pending, InProgress, Approved, Refused };
JSON_ENUM(AllegroMarketplacePublicationState, (NotRequested, "NOT_REQUESTED"), (Pending, "PENDING"),
          (InProgress, "IN_PROGRESS"), (Approved, "APPROVED"), (Refused, "REFUSED"))

enum class AllegroSellingModeFormat { BuyNow, Auction, Advertisement };
JSON_ENUM(AllegroSellingModeFormat, (BuyNow, "BUY_NOW"), (Auction, "AUCTION"), (Advertisement, "ADVERTISEMENT"))

enum class AllegroOfferPublicationStatus { Inactive, Activating, Active, Ended };
// apply_allegro_product_offer switches over these four values without a default case. A fifth one
// would leave the stored status as it was, and still get a link, until a case is added there.
JSON_ENUM(AllegroOfferPublicationStatus, (Inactive, "INACTIVE"), (Activating, "ACTIVATING"), (Active, "ACTIVE"),
          (Ended, "ENDED"))

enum class AllegroProductSetCompositionMode { Manual, Auto };
JSON_ENUM(AllegroProductSetCompositionMode, (Manual, "MANUAL"), (Auto, "AUTO"))

enum class AllegroProductOfferIdType { Gtin, Mpn };
JSON_ENUM(AllegroProductOfferIdType, (Gtin, "GTIN"), (Mpn, "MPN"))

enum class AllegroProductPublicationStatus { Proposed, Listed, NotListed, Removed };
// Wider than AllegroBaseProductPublicationStatus below: "NOT_LISTED" and "REMOVED" read here but
// fail there.
JSON_ENUM(AllegroProductPublicationStatus, (Proposed, "PROPOSED"), (Listed, "LISTED"),
          (NotListed, "NOT_LISTED"), (Removed, "REMOVED"))

enum class AllegroNoSafetyInformationType { NoSafetyInformation };
// One value is enough: the enumeration makes another text in the `type` of
// AllegroNoSafetyInformation fail to read.
JSON_ENUM(AllegroNoSafetyInformationType, (NoSafetyInformation, "NO_SAFETY_INFORMATION"))

enum class AllegroBaseProductPublicationStatus { Proposed, Listed };
JSON_ENUM(AllegroBaseProductPublicationStatus, (Proposed, "PROPOSED"), (Listed, "LISTED"))

enum class AllegroListingFilterType { Multi, Single, Numeric, NumericSingle, Text };
JSON_ENUM(AllegroListingFilterType, (Multi, "MULTI"), (Single, "SINGLE"), (Numeric, "NUMERIC"),
          (NumericSingle, "NUMERIC_SINGLE"), (Text, "TEXT"))

enum class AllegroProposalResolutionType { Unresolved, Accepted, Rejected };
JSON_ENUM(AllegroProposalResolutionType, (Unresolved, "UNRESOLVED"), (Accepted, "ACCEPTED"), (Rejected, "REJECTED"))

enum class AllegroResponsiblePersonAddressCountryCode {
  // The 27 codes are those of the EU member states, with Greece as "GR". An address in another
  // country, such as "NO" or "CH", does not read. The order carries no meaning for JSON texts, as
  // the macro pairs by name.
  At, Be, Bg, Hr, Cy, Cz, Dk, Ee, Fi, Fr, Gr, Es, Ie, Lt, Lu, Lv, Mt, Nl, De, Pl, Pt, Ro, Sk, Si, Se, Hu, It
};
JSON_ENUM(AllegroResponsiblePersonAddressCountryCode, (At, "AT"), (Be, "BE"), (Bg, "BG"), (Hr, "HR"), (Cy, "CY"),
          (Cz, "CZ"), (Dk, "DK"), (Ee, "EE"), (Fi, "FI"), (Fr, "FR"), (Gr, "GR"), (Es, "ES"), (Ie, "IE"),
          (Lt, "LT"), (Lu, "LU"), (Lv, "LV"), (Mt, "MT"), (Nl, "NL"), (De, "DE"), (Pl, "PL"), (Pt, "PT"),
          (Ro, "RO"), (Sk, "SK"), (Si, "SI"), (Se, "SE"), (Hu, "HU"), (It, "IT"))

enum class AllegroReturnPolicyAvailabilityRange { Full, Restricted, Disabled };
JSON_ENUM(AllegroReturnPolicyAvailabilityRange, (Full, "FULL"), (Restricted, "RESTRICTED"), (Disabled, "DISABLED"))

enum class AllegroRestrictionCauseName {
  SealedMedia, SealedItemNoReturnDueHealthOrHygiene, CustomItem, ShortShelfLife, InseparablyLinked, Press,
  MedicinalProduct, NotRecordedDigitalContent, ValueDependentOnFinancialMarket, Alcohol, FullyImplementedService,
  BookedService
};
// The enum and the pairs here are two lists of the same twelve names; a cause added to the enum
// alone has no text to be read from.
JSON_ENUM(AllegroRestrictionCauseName, (SealedMedia, "SEALED_MEDIA"),
          (SealedItemNoReturnDueHealthOrHygiene, "SEALED_ITEM_NO_RETURN_DUE_HEALTH_OR_HYGIENE"),
          (CustomItem, "CUSTOM_ITEM"), (ShortShelfLife, "SHORT_SHELF_LIFE"), (InseparablyLinked, "INSEPARABLY_LINKED"),
          (Press, "PRESS"), (MedicinalProduct, "MEDICINAL_PRODUCT"),
          (NotRecordedDigitalContent, "NOT_RECORDED_DIGITAL_CONTENT"),
          (ValueDependentOnFinancialMarket, "VALUE_DEPENDENT_ON_FINANCIAL_MARKET"), (Alcohol, "ALCOHOL"),
          (FullyImplementedService, "FULLY_IMPLEMENTED_SERVICE"), (BookedService, "BOOKED_SERVICE"))

enum class AllegroReturnPolicyReturnCostCoveredBy { Seller, Buyer };
JSON_ENUM(AllegroReturnPolicyReturnCostCoveredBy, (Seller, "SELLER"), (Buyer, "BUYER"))

// --- Offer parameters -------------------------------------------------------

// One parameter of an offer as sent in the create and patch bodies.
struct AllegroParameterProductOfferRequest {
  Present<std::string> id;
  Present<std::string> name;
  // Present cannot hold null: an empty range is left out when written. parameter_to_request relies
  // on this to turn the reply's null into a missing key.
  Present<AllegroParameterRangeValue> rangeValue;
  Present<std::vector<std::string>> values;
  Present<std::vector<std::string>> valuesIds;
  friend bool operator==(const AllegroParameterProductOfferRequest&,
                         const AllegroParameterProductOfferRequest&) = default;
};
// The key order counts: a record can also be read from an array of its values in declared order,
// so moving a key changes what such an array means.
JSON_RECORD(AllegroParameterProductOfferRequest, id, name, rangeValue, values, valuesIds)

// One parameter of an offer as the product-offer reply gives it; read back
// from the stored details as the request form (a null `valuesIds` then empty).
struct AllegroParameterProductOfferResponse {
  Present<std::string> id;
  Present<std::string> name;
  // Null and missing stay distinct here and for valuesIds, whereas id, name and values lose the
  // difference on reading; parameter_to_request later folds the two states into one.
  json::Tri<AllegroParameterRangeValue> rangeValue;
  Present<std::vector<std::string>> values;
  json::Tri<std::vector<std::string>> valuesIds;
  friend bool operator==(const AllegroParameterProductOfferResponse&,
                         const AllegroParameterProductOfferResponse&) = default;
};
// Same keys in the same order as the request form, which lets JSON written from this record be
// read as that one.
JSON_RECORD_NULLABLE_TAIL(AllegroParameterProductOfferResponse, id, name, rangeValue, values, valuesIds)

// --- Category parameters ----------------------------------------------------

struct AllegroCategoryParameterWithValue {
  std::string id;
  // Required: a missing or null list fails the record, while [] reads as an empty list.
  std::vector<std::string> oneOfValueIds;
  friend bool operator==(const AllegroCategoryParameterWithValue&, const AllegroCategoryParameterWithValue&) = default;
};
JSON_RECORD(AllegroCategoryParameterWithValue, id, oneOfValueIds)

struct AllegroCategoryParameterWithoutValue {
  std::string id;
  friend bool operator==(const AllegroCategoryParameterWithoutValue&,
                         const AllegroCategoryParameterWithoutValue&) = default;
};
JSON_RECORD(AllegroCategoryParameterWithoutValue, id)

struct AllegroCategoryParameterRequirementConditions {
  // Both lists are required: an object giving just parametersWithValue fails, and a kind with no
  // entries has to come as [].
  std::vector<AllegroCategoryParameterWithValue> parametersWithValue;
  std::vector<AllegroCategoryParameterWithoutValue> parametersWithoutValue;
  friend bool operator==(const AllegroCategoryParameterRequirementConditions&,
                         const AllegroCategoryParameterRequirementConditions&) = default;
};
JSON_RECORD(AllegroCategoryParameterRequirementConditions, parametersWithValue, parametersWithoutValue)

struct AllegroCategoryParameterDisplayConditions {
  // One list here against two in the requirement conditions; a parametersWithoutValue key would be
  // skipped as unknown.
  std::vector<AllegroCategoryParameterWithValue> parametersWithValue;
  friend bool operator==(const AllegroCategoryParameterDisplayConditions&,
                         const AllegroCategoryParameterDisplayConditions&) = default;
};
JSON_RECORD(AllegroCategoryParameterDisplayConditions, parametersWithValue)

struct AllegroCategoryParameterOptions {
  // For this member and dependsOnParameterId null and missing are different states. The two flags
  // below read null as missing, and an empty flag is not the same as false.
  json::Tri<std::string> ambiguousValueId;
  json::Tri<std::string> dependsOnParameterId;
  Present<bool> describesProduct;
  Present<bool> customValuesEnabled;
  friend bool operator==(const AllegroCategoryParameterOptions&, const AllegroCategoryParameterOptions&) = default;
};
JSON_RECORD(AllegroCategoryParameterOptions, ambiguousValueId, dependsOnParameterId, describesProduct,
            customValuesEnabled)

struct AllegroFormerCategoryParameterData {
  // Null and missing give an empty optional, [] gives an empty list; test the optional before
  // using the list.
  Present<std::vector<std::string>> ids;
  Present<std::vector<std::string>> names;
  friend bool operator==(const AllegroFormerCategoryParameterData&,
                         const AllegroFormerCategoryParameterData&) = default;
};
JSON_RECORD(AllegroFormerCategoryParameterData, ids, names)

struct AllegroFormerParameterValueData {
  // Stands beside `values`, where the former data of a parameter has `names`. Reading one record
  // as the other would lose the texts, since unknown keys are skipped.
  Present<std::vector<std::string>> ids;
  Present<std::vector<std::string>> values;
  friend bool operator==(const AllegroFormerParameterValueData&, const AllegroFormerParameterValueData&) = default;
};
JSON_RECORD(AllegroFormerParameterValueData, ids, values)

struct AllegroDictionaryCategoryParameterAllOfDictionary {
  Present<std::string> id;
  Present<std::string> value;
  Present<std::vector<std::string>> dependsOnValueIds;
  Present<AllegroFormerParameterValueData> formerData;
  friend bool operator==(const AllegroDictionaryCategoryParameterAllOfDictionary&,
                         const AllegroDictionaryCategoryParameterAllOfDictionary&) = default;
};
JSON_RECORD(AllegroDictionaryCategoryParameterAllOfDictionary, id, value, dependsOnValueIds, formerData)

struct AllegroDictionaryCategoryParameterAllOfRestrictions {
  Present<bool> multipleChoices;
  friend bool operator==(const AllegroDictionaryCategoryParameterAllOfRestrictions&,
                         const AllegroDictionaryCategoryParameterAllOfRestrictions&) = default;
};
JSON_RECORD(AllegroDictionaryCategoryParameterAllOfRestrictions, multipleChoices)

struct AllegroIntegerCategoryParameterAllOfRestrictions {
  // Whole-number bounds, where the float kind below uses double. An absent bound is empty, not 0,
  // so it must be tested before a value is compared with it.
  Present<std::int32_t> min;
  Present<std::int32_t> max;
  Present<bool> range;
  friend bool operator==(const AllegroIntegerCategoryParameterAllOfRestrictions&,
                         const AllegroIntegerCategoryParameterAllOfRestrictions&) = default;
};
JSON_RECORD(AllegroIntegerCategoryParameterAllOfRestrictions, min, max, range)

struct AllegroFloatCategoryParameterAllOfRestrictions {
  // The defaulted operator== compares the bounds as exact doubles, so two records whose bounds
  // differ by rounding are unequal.
  Present<double> min;
  Present<double> max;
  Present<bool> range;
  Present<std::int32_t> precision;
  friend bool operator==(const AllegroFloatCategoryParameterAllOfRestrictions&,
                         const AllegroFloatCategoryParameterAllOfRestrictions&) = default;
};
JSON_RECORD(AllegroFloatCategoryParameterAllOfRestrictions, min, max, range, precision)

struct AllegroStringCategoryProductParameterAllOfRestrictions {
  // The three limits are independent: minLength can come without maxLength, and the record does
  // not compare them.
  Present<std::int32_t> minLength;
  Present<std::int32_t> maxLength;
  Present<std::int32_t> allowedNumberOfValues;
  friend bool operator==(const AllegroStringCategoryProductParameterAllOfRestrictions&,
                         const AllegroStringCategoryProductParameterAllOfRestrictions&) = default;
};
JSON_RECORD(AllegroStringCategoryProductParameterAllOfRestrictions, minLength, maxLength, allowedNumberOfValues)

// The eleven keys every kind of category parameter has; `type` is its kind's tag text.
#define VESTRANO_ALLEGRO_CATEGORY_PARAMETER_MEMBERS(Restrictions)      \
  Present<std::string> id;                                            \
  Present<std::string> name;                                          \
  std::string type;                                                   \
  Present<bool> required;                                             \
  Present<bool> requiredForProduct;                                   \
  Present<AllegroCategoryParameterRequirementConditions> requiredIf;  \
  Present<AllegroCategoryParameterDisplayConditions> displayedIf;     \
  json::Tri<std::string> unit;                                        \
  Present<AllegroCategoryParameterOptions> options;                   \
  Present<AllegroFormerCategoryParameterData> formerData;             \
  Present<Restrictions> restrictions;
#define VESTRANO_ALLEGRO_CATEGORY_PARAMETER_KEYS \
  id, name, type, required, requiredForProduct, requiredIf, displayedIf, unit, options, formerData, restrictions

struct AllegroIntegerCategoryParameter {
  // Expands to the eleven shared members. `type` is an ordinary required text here, so the record
  // reads and writes it itself, unlike the tag of the tagged unions further down.
  VESTRANO_ALLEGRO_CATEGORY_PARAMETER_MEMBERS(AllegroIntegerCategoryParameterAllOfRestrictions)
  friend bool operator==(const AllegroIntegerCategoryParameter&, const AllegroIntegerCategoryParameter&) = default;
};
// The key macro has to name the same members as the member macro: one added to the structs alone
// would be neither read nor written.
JSON_RECORD(AllegroIntegerCategoryParameter, VESTRANO_ALLEGRO_CATEGORY_PARAMETER_KEYS)

struct AllegroFloatCategoryParameter {
  VESTRANO_ALLEGRO_CATEGORY_PARAMETER_MEMBERS(AllegroFloatCategoryParameterAllOfRestrictions)
  friend bool operator==(const AllegroFloatCategoryParameter&, const AllegroFloatCategoryParameter&) = default;
};
JSON_RECORD(AllegroFloatCategoryParameter, VESTRANO_ALLEGRO_CATEGORY_PARAMETER_KEYS)

struct AllegroStringCategoryParameter {
  // These restrictions limit length and number of values instead of a numeric range, so code that
  // visits the variant cannot treat `restrictions` alike for the four kinds.
  VESTRANO_ALLEGRO_CATEGORY_PARAMETER_MEMBERS(AllegroStringCategoryProductParameterAllOfRestrictions)
  friend bool operator==(const AllegroStringCategoryParameter&, const AllegroStringCategoryParameter&) = default;
};
JSON_RECORD(AllegroStringCategoryParameter, VESTRANO_ALLEGRO_CATEGORY_PARAMETER_KEYS)

struct AllegroDictionaryCategoryParameter {
  VESTRANO_ALLEGRO_CATEGORY_PARAMETER_MEMBERS(AllegroDictionaryCategoryParameterAllOfRestrictions)
  Present<std::vector<AllegroDictionaryCategoryParameterAllOfDictionary>> dictionary;
  friend bool operator==(const AllegroDictionaryCategoryParameter&,
                         const AllegroDictionaryCategoryParameter&) = default;
};
// `dictionary` follows the shared keys, which keeps their places the same for the four kinds when
// a record is read from an array.
JSON_RECORD(AllegroDictionaryCategoryParameter, VESTRANO_ALLEGRO_CATEGORY_PARAMETER_KEYS, dictionary)

// One parameter: the kind its `type` names, or the whole object as a JSON
// value when `type` is missing, not a text, or another text.
using AllegroCategoryParameter =
    std::variant<AllegroDictionaryCategoryParameter, AllegroIntegerCategoryParameter, AllegroFloatCategoryParameter,
                 AllegroStringCategoryParameter, nlohmann::json>;

// No JSON macro follows this struct: the list is filled by the function below, which picks the
// alternative for an element from its `type`.
struct AllegroCategoryParameterTypedList {
  std::vector<AllegroCategoryParameter> parameters;
};

// The reply of the category parameters path: an absent `parameters` is an
// empty list; null or another value fails, as does any parameter of a known
// kind that does not read. A key repeated inside a parameter keeps its last value.
json::JsonResult<AllegroCategoryParameterTypedList> read_allegro_category_parameter_list(std::string_view text);
// Takes one parameter that is already parsed, where the function above starts from the reply's
// text. A result can hold the raw JSON alternative, so success does not mean that one of the four
// kinds was found.
json::JsonResult<AllegroCategoryParameter> read_allegro_category_parameter(const nlohmann::json& element);

// --- Product-set composition and deposits -----------------------------------

struct AllegroIngredient {
  std::string name;
  friend bool operator==(const AllegroIngredient&, const AllegroIngredient&) = default;
};
JSON_RECORD(AllegroIngredient, name)

struct AllegroComponent {
  // Missing, null and a text are three different states here. An ingredient list left out is
  // likewise not the same as an empty one.
  json::Tri<std::string> name;
  Present<std::vector<AllegroIngredient>> ingredients;
  friend bool operator==(const AllegroComponent&, const AllegroComponent&) = default;
};
JSON_RECORD_NULLABLE_TAIL(AllegroComponent, name, ingredients)

// --- Tagged unions ("type" holds the tag) -----------------------------------
// A variant record also declares `type`; the union takes the tag, so the
// member stays empty after a union read and is never written by the record.

using VariantTag = json::Def<std::string, json::OmitEmpty>;

struct AllegroCompatibilityListTextItem {
  VariantTag type;
  std::string text;
  // The comparison includes `type`: an item built with the tag filled in is unequal to the same
  // item taken from a union, where it stays empty. Leave `type` empty when building one by hand.
  friend bool operator==(const AllegroCompatibilityListTextItem&, const AllegroCompatibilityListTextItem&) = default;
};
JSON_RECORD(AllegroCompatibilityListTextItem, type, text)

struct AllegroCompatibilityListIdItemAdditionalInfo {
  std::string value;
  friend bool operator==(const AllegroCompatibilityListIdItemAdditionalInfo&,
                         const AllegroCompatibilityListIdItemAdditionalInfo&) = default;
};
JSON_RECORD(AllegroCompatibilityListIdItemAdditionalInfo, value)

// The additional information of a compatibility item: Allegro describes it
// as one object in one place and as a list in another, so either is read (an
// object as a list of one); it is written as a list.
struct AllegroCompatibilityAdditionalInfoList : std::vector<AllegroCompatibilityListIdItemAdditionalInfo> {
  using vector::vector;
};

}  // namespace vestrano::platforms

// Declared before any record that holds the list, so that every use sees it.
namespace vestrano::json {

// Specialised for the derived list type, which leaves the codec of ordinary vectors of the same
// element unchanged.
template <>
struct Codec<platforms::AllegroCompatibilityAdditionalInfoList> {
  using List = std::vector<platforms::AllegroCompatibilityListIdItemAdditionalInfo>;
  static bool read(Reader& r, platforms::AllegroCompatibilityAdditionalInfoList& out) {
    Token t;
    // Looks at the next token without taking it, so the codec chosen below still reads the value
    // from its start; a failed look ends the read.
    if (!r.peek(t)) return false;
    // Anything but an object, an array included, goes to the plain list codec, and its outcome is
    // passed on.
    if (t != Token::Object) return Codec<List>::read(r, out);
    // Old entries go first, so that {"value": "x"} gives exactly one entry, x. If that entry fails
    // to read, it stays in the list, and the caller has to go by the returned false.
    out.clear();
    return Codec<platforms::AllegroCompatibilityListIdItemAdditionalInfo>::read(r, out.emplace_back());
  }
  // The object form does not survive a round trip: {"value": "x"} comes back out as [{"value":
  // "x"}].
  static void write(Writer& w, const platforms::AllegroCompatibilityAdditionalInfoList& v) {
    Codec<List>::write(w, v);
  }
};

}  // namespace vestrano::json

namespace vestrano::platforms {

struct AllegroCompatibilityListIdItem {
  VariantTag type;
  // Required, while text and additionalInfo may be missing: {"type": "ID", "id": "5"} is enough
  // for an item.
  std::string id;
  Present<std::string> text;
  // Reading goes through the codec above, so one object and an array are both accepted here;
  // Present adds the missing and null cases.
  Present<AllegroCompatibilityAdditionalInfoList> additionalInfo;
  friend bool operator==(const AllegroCompatibilityListIdItem&, const AllegroCompatibilityListIdItem&) = default;
};
JSON_RECORD(AllegroCompatibilityListIdItem, type, id, text, additionalInfo)

struct AllegroCompatibilityListItem : std::variant<AllegroCompatibilityListTextItem, AllegroCompatibilityListIdItem> {
  using variant::variant;
};
// The tags follow the order of the variant's alternatives: "TEXT" stands for the first, "ID" for
// the second. Reordering one list alone would give the records each other's tags.
JSON_TAGGED_UNION(AllegroCompatibilityListItem, "type", "TEXT", "ID")

struct AllegroDescriptionSectionItemImage {
  VariantTag type;
  // Optional, so {"type": "IMAGE"} reads as an image without a url; code that uses the url has to
  // test it.
  Present<std::string> url;
  friend bool operator==(const AllegroDescriptionSectionItemImage&,
                         const AllegroDescriptionSectionItemImage&) = default;
};
JSON_RECORD(AllegroDescriptionSectionItemImage, type, url)

struct AllegroDescriptionSectionItemText {
  VariantTag type;
  Present<std::string> content;
  friend bool operator==(const AllegroDescriptionSectionItemText&, const AllegroDescriptionSectionItemText&) = default;
};
JSON_RECORD(AllegroDescriptionSectionItemText, type, content)

struct AllegroDescriptionSectionItem
    : std::variant<AllegroDescriptionSectionItemImage, AllegroDescriptionSectionItemText> {
  using variant::variant;
};
// "IMAGE" comes first here because the image record is the first alternative; the compatibility
// union starts with "TEXT".
JSON_TAGGED_UNION(AllegroDescriptionSectionItem, "type", "IMAGE", "TEXT")

struct AllegroProductSetElementResponsibleProducerIdRequest {
  VariantTag type;
  // allegro_product_set_element_to_request builds this form just when the reply's producer has an
  // id, so a converted producer has it set.
  Present<std::string> id;
  friend bool operator==(const AllegroProductSetElementResponsibleProducerIdRequest&,
                         const AllegroProductSetElementResponsibleProducerIdRequest&) = default;
};
JSON_RECORD(AllegroProductSetElementResponsibleProducerIdRequest, type, id)

struct AllegroProductSetElementResponsibleProducerNameRequest {
  VariantTag type;
  // This form gives the producer by name; the conversion of a reply does not yield it, as the
  // reply record holds an id alone.
  Present<std::string> name;
  friend bool operator==(const AllegroProductSetElementResponsibleProducerNameRequest&,
                         const AllegroProductSetElementResponsibleProducerNameRequest&) = default;
};
JSON_RECORD(AllegroProductSetElementResponsibleProducerNameRequest, type, name)

struct AllegroProductSetElementResponsibleProducerRequest
    : std::variant<AllegroProductSetElementResponsibleProducerIdRequest,
                   AllegroProductSetElementResponsibleProducerNameRequest> {
  using variant::variant;
};
JSON_TAGGED_UNION(AllegroProductSetElementResponsibleProducerRequest, "type", "ID", "NAME")

struct AllegroTextSafetyInformation {
  VariantTag type;
  // Required: a text information without a description fails, in request and reply alike.
  std::string description;
  friend bool operator==(const AllegroTextSafetyInformation&, const AllegroTextSafetyInformation&) = default;
};
JSON_RECORD(AllegroTextSafetyInformation, type, description)

// One attachment of a safety information, by id; {} without one.
struct AllegroAttachmentsSafetyInformationAttachmentsInner {
  Present<std::string> id;
  friend bool operator==(const AllegroAttachmentsSafetyInformationAttachmentsInner&,
                         const AllegroAttachmentsSafetyInformationAttachmentsInner&) = default;
};
JSON_RECORD(AllegroAttachmentsSafetyInformationAttachmentsInner, id)

struct AllegroAttachmentsSafetyInformation {
  VariantTag type;
  // The key is required though the list may be empty, so {"type": "ATTACHMENTS"} alone fails to
  // read.
  std::vector<AllegroAttachmentsSafetyInformationAttachmentsInner> attachments;
  friend bool operator==(const AllegroAttachmentsSafetyInformation&,
                         const AllegroAttachmentsSafetyInformation&) = default;
};
JSON_RECORD(AllegroAttachmentsSafetyInformation, type, attachments)

// `type` absent leaves it empty; null is an error.
struct AllegroNoSafetyInformation {
  // Not a VariantTag like its neighbours: it accepts just the one text of its enumeration, and an
  // empty one is left out when written.
  json::Def<std::optional<AllegroNoSafetyInformationType>, json::OmitDefault> type;
  friend bool operator==(const AllegroNoSafetyInformation&, const AllegroNoSafetyInformation&) = default;
};
JSON_RECORD(AllegroNoSafetyInformation, type)

struct AllegroSaleProductSafetyDtoSafetyInformation
    : std::variant<AllegroTextSafetyInformation, AllegroAttachmentsSafetyInformation> {
  using variant::variant;
};
JSON_TAGGED_UNION(AllegroSaleProductSafetyDtoSafetyInformation, "type", "TEXT", "ATTACHMENTS")

struct AllegroProductSetElementSafetyInformationRequestSafetyInformation
    : std::variant<AllegroTextSafetyInformation, AllegroAttachmentsSafetyInformation> {
  using variant::variant;
};
// The tag "NO_SAFETY_INFORMATION" is unknown here; reading such a reply value in this shape fails,
// and through_value turns the failure into an empty optional.
JSON_TAGGED_UNION(AllegroProductSetElementSafetyInformationRequestSafetyInformation, "type", "TEXT", "ATTACHMENTS")

struct AllegroProductSetElementSafetyInformationResponseSafetyInformation
    : std::variant<AllegroTextSafetyInformation, AllegroAttachmentsSafetyInformation, AllegroNoSafetyInformation> {
  using variant::variant;
};
// The first two alternatives are the very records of the request union, with the same tags, so a
// text or an attachment list passes through JSON into the request.
JSON_TAGGED_UNION(AllegroProductSetElementSafetyInformationResponseSafetyInformation, "type", "TEXT", "ATTACHMENTS",
                  "NO_SAFETY_INFORMATION")

// --- Product-set element of a product-offer reply ---------------------------

// The responsible person and producer of a reply element, each by id alone.
VESTRANO_ALLEGRO_OPTIONAL_ID_RECORD(AllegroSaleProductOfferResponseV1AllOfProductSetAllOfResponsiblePerson)
VESTRANO_ALLEGRO_OPTIONAL_ID_RECORD(AllegroSaleProductOfferResponseV1AllOfProductSetAllOfResponsibleProducer)

struct AllegroProductSetElementQuantityQuantity {
  // The quantity comes as an object, {"value": 2}, not as a bare number.
  // allegro_product_set_element_to_request hands the object on as it is.
  Present<std::int32_t> value;
  friend bool operator==(const AllegroProductSetElementQuantityQuantity&,
                         const AllegroProductSetElementQuantityQuantity&) = default;
};
JSON_RECORD(AllegroProductSetElementQuantityQuantity, value)

struct AllegroProductSetElementCompositionResponseComposition {
  // Mode and components are both optional, and the record does not check them against one another.
  Present<AllegroProductSetCompositionMode> mode;
  Present<std::vector<AllegroComponent>> components;
  friend bool operator==(const AllegroProductSetElementCompositionResponseComposition&,
                         const AllegroProductSetElementCompositionResponseComposition&) = default;
};
JSON_RECORD(AllegroProductSetElementCompositionResponseComposition, mode, components)

struct AllegroProductOfferResponsePublication {
  // Belongs to the product, not to the offer, and does not go into the request form.
  Present<AllegroProductPublicationStatus> status;
  friend bool operator==(const AllegroProductOfferResponsePublication&,
                         const AllegroProductOfferResponsePublication&) = default;
};
JSON_RECORD(AllegroProductOfferResponsePublication, status)

struct AllegroSaleProductOfferResponseV1AllOfProductSetAllOfProduct {
  // Null is a state of its own here; the request conversion takes the id when there is a value and
  // otherwise builds the product without one.
  json::Tri<std::string> id;
  Present<AllegroProductOfferResponsePublication> publication;
  // In the reply form with its Tri members; parameters_to_request converts the entries one by one
  // and keeps their order.
  Present<std::vector<AllegroParameterProductOfferResponse>> parameters;
  // Kept in this record, but not carried over when the element becomes a request.
  Present<bool> isAiCoCreated;
  friend bool operator==(const AllegroSaleProductOfferResponseV1AllOfProductSetAllOfProduct&,
                         const AllegroSaleProductOfferResponseV1AllOfProductSetAllOfProduct&) = default;
};
JSON_RECORD_NULLABLE_TAIL(AllegroSaleProductOfferResponseV1AllOfProductSetAllOfProduct, id, publication, parameters, isAiCoCreated)

struct AllegroSaleProductOfferResponseV1AllOfProductSet {
  Present<AllegroProductSetElementQuantityQuantity> quantity;
  // Null, missing and a value are kept apart, but the request conversion looks for a value alone,
  // so null and missing both leave the request member empty.
  json::Tri<AllegroProductSetElementSafetyInformationResponseSafetyInformation> safetyInformation;
  json::Tri<bool> marketedBeforeGPSRObligation;
  Present<std::vector<AllegroProductDeposit>> deposits;
  json::Tri<AllegroProductSetElementCompositionResponseComposition> composition;
  Present<AllegroSaleProductOfferResponseV1AllOfProductSetAllOfProduct> product;
  json::Tri<AllegroSaleProductOfferResponseV1AllOfProductSetAllOfResponsiblePerson> responsiblePerson;
  // {} counts as a value without an id, which is why the conversion tests the inner id too before
  // it builds a request.
  json::Tri<AllegroSaleProductOfferResponseV1AllOfProductSetAllOfResponsibleProducer> responsibleProducer;
  friend bool operator==(const AllegroSaleProductOfferResponseV1AllOfProductSet&,
                         const AllegroSaleProductOfferResponseV1AllOfProductSet&) = default;
};
// A member missing from this list would be neither read nor written, though operator== would still
// compare it.
JSON_RECORD_NULLABLE_TAIL(AllegroSaleProductOfferResponseV1AllOfProductSet, quantity, safetyInformation,
            marketedBeforeGPSRObligation, deposits, composition, product, responsiblePerson, responsibleProducer)

// --- Image upload -----------------------------------------------------------

// The body of POST /sale/images; `isAiCoCreated` unset is left out, null written as null.
struct AllegroOfferImageUploadRequest {
  std::string url;
  json::Tri<bool> isAiCoCreated;
  friend bool operator==(const AllegroOfferImageUploadRequest&, const AllegroOfferImageUploadRequest&) = default;
};
JSON_RECORD(AllegroOfferImageUploadRequest, url, isAiCoCreated)

}  // namespace vestrano::platforms


// Read or written by the tests and the client: compiled once, in records.cpp.
JSON_EXTERN(vestrano::platforms::AllegroMarketplacePublicationState);
// These lines stand after the namespace is closed, hence the full names.
JSON_EXTERN(vestrano::platforms::AllegroCompatibilityListItem);
JSON_EXTERN(vestrano::platforms::AllegroComponent);
JSON_EXTERN(vestrano::platforms::AllegroDescriptionSectionItem);
JSON_EXTERN(vestrano::platforms::AllegroIngredient);
JSON_EXTERN(vestrano::platforms::AllegroOfferImageUploadRequest);
JSON_EXTERN(vestrano::platforms::AllegroProductSetElementResponsibleProducerRequest);
JSON_EXTERN(vestrano::platforms::AllegroProductSetElementSafetyInformationRequestSafetyInformation);
JSON_EXTERN(vestrano::platforms::AllegroProductSetElementSafetyInformationResponseSafetyInformation);
JSON_EXTERN(vestrano::platforms::AllegroResponsiblePersonAddressCountryCode);
JSON_EXTERN(vestrano::platforms::AllegroSaleProductOfferResponseV1AllOfProductSet);
JSON_EXTERN(vestrano::platforms::AllegroSaleProductOfferStatusResponseOperationStatus);
JSON_EXTERN(vestrano::platforms::AllegroSaleProductSafetyDtoSafetyInformation);
JSON_EXTERN(vestrano::platforms::AllegroStockUnit);

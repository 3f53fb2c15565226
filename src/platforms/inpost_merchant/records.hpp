/*
 * Gives the JSON exchanged with the merchant API its typed form: a plain struct is declared, and
 * the JSON_RECORD or JSON_ENUM line after it names the members or wire words its codec handles.
 * Replies pass through these codecs into the structs that the functions of requests.hpp return,
 * and bodies such as the offer proposal go the opposite way. Small blocks (money, page, address)
 * come first because later records embed them by value, so a type must stay above its first such
 * use. The wrapper of a member is part of the format: json::Opt with OmitNone drops the key when
 * there is no value.
 */
#pragma once
// Records of the InPost Merchant API: the error and paging blocks, the
// organization, orders with their lines, payments, invoice details and
// parcels, returns, refunds, and the offers with their product, safety,
// price and after-sale parts, categories, attributes, commands and hints. Member names are the JSON keys; every record is read strictly
// (unknown keys skipped, repeated keys refused); optional members read null
// and absence alike. Date-times keep the offset they were written with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "platforms/records/values.hpp"

namespace vestrano::inpost_merchant {

// An id the API writes as a JSON string in some replies and as a JSON
// integer in others, kept as text (an integer as its decimal digits).
struct IdText {
  // The stored text carries no mark of its JSON form, so the integer 12 and the string "12" end up
  // the same and compare equal.
  std::string value;
  // Implicit, so that an id can be passed wherever a const std::string& is taken. The reference
  // points into this object and dangles once the IdText is gone, so copy the text when it has to
  // live longer.
  operator const std::string&() const { return value; }  // NOLINT(google-explicit-constructor)
  friend bool operator==(const IdText&, const IdText&) = default;
  // Needed for comparing with plain text: the std::string comparisons are templates and do not
  // consider the conversion above. Texts are compared character by character, so "007" and "7" are
  // different ids.
  friend bool operator==(const IdText& id, std::string_view text) { return id.value == text; }
};

}  // namespace vestrano::inpost_merchant

namespace vestrano::json {

// Reads an id in either of its two JSON forms. It stands before the records that hold an IdText,
// such as InpostMerchantCategory, because a specialization declared after the template was already
// used for the type is ill-formed. The namespace is left and reopened for it, since a
// specialization has to be declared in a namespace that encloses its template.
template <>
struct Codec<inpost_merchant::IdText> {
  // One wording for all the refusals below, so a wrong token and a number of the wrong kind are
  // reported with the same expectation.
  static constexpr std::string_view kExpected = "a string or an integer";
  // Looks at the next token to choose a branch: a number goes through read_number, anything else
  // through read_string, which refuses what is not a string. A false result means the reader has
  // failed and the caller must stop. The member is assigned only after a successful read, so a
  // failure leaves the earlier text in place.
  static bool read(Reader& r, inpost_merchant::IdText& out) {
    Token token;
    if (!r.peek(token)) return false;
    if (token == Token::Number) {
      Number n;
      if (!r.read_number(n, kExpected)) return false;
      // A number held as a float is refused and not rounded, because a rounded value could name a
      // different record.
      if (n.form == Number::Form::Float) return r.fail_invalid_type(Reader::describe(n), kExpected);
      // The form tells which member of the number is filled, and the text must come from that one.
      // The number 1042 in unsigned form becomes "1042" from n.u, while -5 takes the signed branch
      // and becomes "-5" from n.i.
      out.value = n.form == Number::Form::Unsigned ? std::to_string(n.u) : std::to_string(n.i);
      return true;
    }
    // The view does not own its characters, so they are copied into the id at once and not kept
    // past this call.
    std::string_view text;
    if (!r.read_string(text, kExpected)) return false;
    out.value = std::string(text);
    return true;
  }
  // Writes a JSON string whatever form was read: an id that arrived as 1042 leaves as "1042". A
  // round trip therefore keeps the text but not the JSON type.
  static void write(Writer& w, const inpost_merchant::IdText& id) { w.string(id.value); }
};

}  // namespace vestrano::json

namespace vestrano::inpost_merchant {

using platforms::OffsetDateTime;
using platforms::Uuid;

// Shared blocks ---------------------------------------------------------------

struct InpostMerchantErrorDetail {
  // Either text may be missing, so an entry with neither is still valid and leaves nothing to
  // show.
  std::optional<std::string> field;
  std::optional<std::string> detail;
};
// The macro sees only what is listed here. A member added to the struct but not to this list is
// neither read nor written, and the order of the list is the order of the keys in the output.
JSON_RECORD(InpostMerchantErrorDetail, field, detail)

struct InpostMerchantErrorResponse {
  // The one required member: a body without it does not read as this record, so a failed reply
  // need not yield an InpostMerchantErrorResponse at all.
  std::string errorCode;
  std::optional<std::string> errorMessage;
  // No value means the key was null or absent; an empty vector means the API sent an empty list.
  std::optional<std::vector<InpostMerchantErrorDetail>> details;
};
JSON_RECORD(InpostMerchantErrorResponse, errorCode, errorMessage, details)

struct InpostMerchantSuccessResponse {
  std::optional<std::string> message;
};
JSON_RECORD(InpostMerchantSuccessResponse, message)

struct InpostMerchantPage {
  // Signed 32-bit numbers with no range check, while the page functions of requests.hpp take an
  // unsigned 64-bit offset. A negative value converted to that type turns into a huge one, so
  // check the sign before mixing the two.
  std::int32_t limit = 0;
  std::int32_t offset = 0;
  std::int32_t total = 0;
};
JSON_RECORD(InpostMerchantPage, limit, offset, total)

struct InpostMerchantMoney {
  // Binary floating point: 0.1 + 0.2 is not exactly 0.3. Round computed sums before comparing them
  // with an amount that was read.
  double amount = 0;
  std::string currency;
  // Exact on both members, so equal amounts in two currencies differ, and so do amounts that are
  // apart only in their last bit.
  friend bool operator==(const InpostMerchantMoney&, const InpostMerchantMoney&) = default;
};
JSON_RECORD(InpostMerchantMoney, amount, currency)

// The same members; no sign check is made on reading.
struct InpostMerchantMoneyNonNegative {
  // A type of its own with no conversion to or from InpostMerchantMoney and no equality operator,
  // so moving a value between the two means copying both members.
  double amount = 0;
  std::string currency;
};
JSON_RECORD(InpostMerchantMoneyNonNegative, amount, currency)

// Enumerations -----------------------------------------------------------------

enum class InpostMerchantOrderStatus { Created, Accepted, Refused, Rejected, Canceled, Unknown };
// UNKNOWN is a wire word like the others and also the starting value of
// InpostMerchantOrder::status, so an order built in code without a status carries it.
JSON_ENUM(InpostMerchantOrderStatus, (Created, "CREATED"), (Accepted, "ACCEPTED"), (Refused, "REFUSED"),
          (Rejected, "REJECTED"), (Canceled, "CANCELED"), (Unknown, "UNKNOWN"))

enum class InpostMerchantPaymentType {
  // Serves an order twice, as the selected type of InpostMerchantPaymentDetails and as the type of
  // each entry in its payments. The JSON carries the words listed below, so the order of the
  // enumerators has no effect on the format.
  Card, CardToken, GooglePay, ApplePay, BlikCode, BlikToken, PayByLink, ShoppingLimit, DeferredPayment,
  CashOnDelivery, Unknown,
};
JSON_ENUM(InpostMerchantPaymentType, (Card, "CARD"), (CardToken, "CARD_TOKEN"), (GooglePay, "GOOGLE_PAY"),
          (ApplePay, "APPLE_PAY"), (BlikCode, "BLIK_CODE"), (BlikToken, "BLIK_TOKEN"), (PayByLink, "PAY_BY_LINK"),
          (ShoppingLimit, "SHOPPING_LIMIT"), (DeferredPayment, "DEFERRED_PAYMENT"),
          (CashOnDelivery, "CASH_ON_DELIVERY"), (Unknown, "UNKNOWN"))

enum class InpostMerchantLegalForm { Person, Company, Unknown };
JSON_ENUM(InpostMerchantLegalForm, (Person, "PERSON"), (Company, "COMPANY"), (Unknown, "UNKNOWN"))

enum class InpostMerchantParcelStatus { New, Sent, Received, Unknown };
JSON_ENUM(InpostMerchantParcelStatus, (New, "NEW"), (Sent, "SENT"), (Received, "RECEIVED"), (Unknown, "UNKNOWN"))

enum class InpostMerchantDeliveryType { Apm, Courier, Unknown };
JSON_ENUM(InpostMerchantDeliveryType, (Apm, "APM"), (Courier, "COURIER"), (Unknown, "UNKNOWN"))

enum class InpostMerchantReturnMethod { Apm, Self, Courier };
// Unlike the delivery type there is no Unknown here; the return records express a missing method
// with std::optional.
JSON_ENUM(InpostMerchantReturnMethod, (Apm, "APM"), (Self, "SELF"), (Courier, "COURIER"))

enum class InpostMerchantReturnSource { User, Admin };
JSON_ENUM(InpostMerchantReturnSource, (User, "USER"), (Admin, "ADMIN"))

enum class InpostMerchantRefundSource { User, Admin, Merchant };
// A refund can also come from the merchant, which a return cannot, so the two sources are separate
// types although they share USER and ADMIN.
JSON_ENUM(InpostMerchantRefundSource, (User, "USER"), (Admin, "ADMIN"), (Merchant, "MERCHANT"))

enum class InpostMerchantPriceProgramMode { In, Out };
JSON_ENUM(InpostMerchantPriceProgramMode, (In, "IN"), (Out, "OUT"))

enum class InpostMerchantReturnStatus { New, Accepted, Rejected };
JSON_ENUM(InpostMerchantReturnStatus, (New, "NEW"), (Accepted, "ACCEPTED"), (Rejected, "REJECTED"))

enum class InpostMerchantRefundStatus { New, Accepted, Rejected };
// The same three words as the return status, but a distinct type, so the compiler refuses to store
// the status of a return in a refund.
JSON_ENUM(InpostMerchantRefundStatus, (New, "NEW"), (Accepted, "ACCEPTED"), (Rejected, "REJECTED"))

enum class InpostMerchantRefundPaymentStatus { New, Refunded, PartiallyRefunded, Declined };
// Follows the money, while InpostMerchantRefundStatus holds the decision.
// InpostMerchantRefundDetails has both, and they vary independently: a refund can read as ACCEPTED
// with its payment still NEW or DECLINED.
JSON_ENUM(InpostMerchantRefundPaymentStatus, (New, "NEW"), (Refunded, "REFUNDED"),
          (PartiallyRefunded, "PARTIALLY_REFUNDED"), (Declined, "DECLINED"))

enum class InpostMerchantRefundOrigin { Independent, Return, Claim };
// Stored in the member refundSource of the refund details, whereas InpostMerchantRefundSource is
// stored in source. The names are easy to swap, so go by the type.
JSON_ENUM(InpostMerchantRefundOrigin, (Independent, "INDEPENDENT"), (Return, "RETURN"), (Claim, "CLAIM"))

enum class InpostMerchantPaymentDeclinedReason { MerchantInsufficientBalance, TotalOrderRefundsAmountExceeded };
JSON_ENUM(InpostMerchantPaymentDeclinedReason, (MerchantInsufficientBalance, "MERCHANT_INSUFFICIENT_BALANCE"),
          (TotalOrderRefundsAmountExceeded, "TOTAL_ORDER_REFUNDS_AMOUNT_EXCEEDED"))

enum class InpostMerchantCommandStatus { Pending, Success, Failure };
// Shared by order commands and offer commands. Pending is the state on which the waits of
// requests.hpp go on reading; Success and Failure both end a wait, so reaching the end does not by
// itself mean the change was made.
JSON_ENUM(InpostMerchantCommandStatus, (Pending, "PENDING"), (Success, "SUCCESS"), (Failure, "FAILURE"))

// Organization -------------------------------------------------------------------

struct InpostMerchantOrganizationParent {
  // Has no parent member of its own, so the ancestry of an organization is one level deep.
  std::optional<Uuid> id;
  std::optional<std::string> name;
  std::optional<std::string> status;
};
JSON_RECORD(InpostMerchantOrganizationParent, id, name, status)

struct InpostMerchantOrganization {
  // Optional although resolve_inpost_merchant_organization insists on it: a reply without an id
  // still reads, and the missing id is then reported by that function instead of as a JSON error.
  std::optional<Uuid> id;
  std::optional<InpostMerchantOrganizationParent> parent;
  std::optional<std::string> name;
  // Kept as text, as is status, so a word this code has never met does not make the reply
  // unreadable.
  std::optional<std::string> type;
  std::optional<std::string> status;
  std::optional<std::string> logoUrl;
  std::optional<std::string> operationalRegion;
};
JSON_RECORD(InpostMerchantOrganization, id, parent, name, type, status, logoUrl, operationalRegion)

// The reply of the order acceptance and of the order command status.
struct InpostMerchantCommandDetails {
  // The handle for following the command: its text form is the command_id that
  // fetch_inpost_merchant_order_command takes.
  Uuid commandId;
  // Starts as Pending so that a record not yet filled cannot pass for a finished command.
  InpostMerchantCommandStatus status = InpostMerchantCommandStatus::Pending;
};
JSON_RECORD(InpostMerchantCommandDetails, commandId, status)

// Orders ---------------------------------------------------------------------------

struct InpostMerchantAddress {
  std::string street;
  std::string city;
  std::string postCode;
  // This address is also part of the manufacturer and the responsible person in offer bodies that
  // are sent. Leaving the key out when there is no value, here and for flat, keeps nulls out of
  // those bodies.
  json::Opt<std::string, json::OmitNone> state;
  std::string countryCode;
  std::string building;
  json::Opt<std::string, json::OmitNone> flat;
  // The equality of whole offers depends on this one: a defaulted comparison is deleted when a
  // member cannot be compared, and the address lies inside the safety block of an offer.
  friend bool operator==(const InpostMerchantAddress&, const InpostMerchantAddress&) = default;
};
JSON_RECORD(InpostMerchantAddress, street, city, postCode, state, countryCode, building, flat)

struct InpostMerchantCustomer {
  std::string email;
  std::string firstName;
  std::string lastName;
  std::string phoneNumber;
  // Required once a customer is present, while the address of the delivery is optional.
  InpostMerchantAddress address;
};
JSON_RECORD(InpostMerchantCustomer, email, firstName, lastName, phoneNumber, address)

struct InpostMerchantParcel {
  std::string trackingNumber;
  OffsetDateTime createdAt;
  InpostMerchantParcelStatus status = InpostMerchantParcelStatus::Unknown;
};
JSON_RECORD(InpostMerchantParcel, trackingNumber, createdAt, status)

struct InpostMerchantDelivery {
  InpostMerchantDeliveryType deliveryType = InpostMerchantDeliveryType::Unknown;
  // No parcels yet is an empty vector; there is no separate state for a missing list.
  std::vector<InpostMerchantParcel> parcels;
  std::optional<std::string> name;
  // The pickup point and the address are both optional, and the record does not tie either to
  // deliveryType. An APM delivery without a point still reads, so test the member before using it.
  std::optional<std::string> deliveryPoint;
  std::optional<InpostMerchantAddress> address;
  std::optional<std::string> email;
  std::optional<std::string> phoneNumber;
  std::optional<InpostMerchantMoney> price;
  std::optional<OffsetDateTime> expectedDeliveryDate;
  std::optional<std::string> courierNote;
};
JSON_RECORD(InpostMerchantDelivery, deliveryType, parcels, name, deliveryPoint, address, email, phoneNumber, price,
            expectedDeliveryDate, courierNote)

struct InpostMerchantOrderProduct {
  // Any text is accepted, unlike the offerId of the surrounding record, which must be a UUID.
  std::string productId;
  std::string name;
  std::optional<std::string> ean;
  std::optional<std::string> sku;
};
JSON_RECORD(InpostMerchantOrderProduct, productId, name, ean, sku)

struct InpostMerchantOrderOfferInfoProgramPrice {
  // Each amount has its own currency and nothing here checks that they agree.
  InpostMerchantMoney price;
  InpostMerchantMoney discount;
};
JSON_RECORD(InpostMerchantOrderOfferInfoProgramPrice, price, discount)

struct InpostMerchantOrderOfferInfo {
  // Joins a line to its offer: estimate_inpost_merchant_parcel looks up dimensions by the text of
  // this id.
  Uuid offerId;
  InpostMerchantOrderProduct product;
  InpostMerchantMoney price;
  InpostMerchantMoney finalPrice;
  InpostMerchantMoney basePrice;
  // No promotion is no value, not an amount of zero; the same goes for programPrice.
  std::optional<InpostMerchantMoney> promotionPrice;
  std::optional<InpostMerchantOrderOfferInfoProgramPrice> programPrice;
  std::optional<std::string> externalId;
};
JSON_RECORD(InpostMerchantOrderOfferInfo, offerId, product, price, finalPrice, basePrice, promotionPrice,
            programPrice, externalId)

// One line of an order; a line carries no quantity.
struct InpostMerchantOrderLineItem {
  // Wraps the offer so that the JSON keeps its shape, {"offer": {…}}. The lines of a return are a
  // different type, InpostMerchantLineItem, whose product does have an optional quantity.
  InpostMerchantOrderOfferInfo offer;
};
JSON_RECORD(InpostMerchantOrderLineItem, offer)

struct InpostMerchantPayment {
  std::string paymentId;
  InpostMerchantPaymentType paymentType = InpostMerchantPaymentType::Unknown;
  OffsetDateTime paymentDate;
};
JSON_RECORD(InpostMerchantPayment, paymentId, paymentType, paymentDate)

struct InpostMerchantPaymentDetails {
  // The choice of the customer, separate from what was paid: an order can have a selected type and
  // an empty payments list, as the order pages include unpaid orders.
  InpostMerchantPaymentType selectedPaymentType = InpostMerchantPaymentType::Unknown;
  std::vector<InpostMerchantPayment> payments;
};
JSON_RECORD(InpostMerchantPaymentDetails, selectedPaymentType, payments)

struct InpostMerchantInvoiceDetails {
  std::string email;
  // The names below are optional whatever the form is, so a COMPANY without companyName or a
  // PERSON without lastName still reads. Code that builds an invoice has to test for the fields it
  // needs.
  InpostMerchantLegalForm legalForm = InpostMerchantLegalForm::Unknown;
  std::optional<std::string> companyName;
  std::optional<std::string> firstName;
  std::optional<std::string> lastName;
  // The prefix and the number are separate and either can come without the other, so do not join
  // them before checking both.
  std::optional<std::string> taxIdPrefix;
  std::optional<std::string> taxId;
  std::optional<InpostMerchantAddress> address;
};
JSON_RECORD(InpostMerchantInvoiceDetails, email, legalForm, companyName, firstName, lastName, taxIdPrefix, taxId,
            address)

struct InpostMerchantOrder {
  // Text of any shape, unlike organizationId beside it, so do not parse it as a UUID.
  std::string id;
  Uuid organizationId;
  OffsetDateTime createdAt;
  // May be missing although order pages are selected by update time. Code that derives the next
  // cursor from the orders it read must cope with no value.
  std::optional<OffsetDateTime> updatedAt;
  InpostMerchantOrderStatus status = InpostMerchantOrderStatus::Unknown;
  // An order without customer data is valid, so reach the name and address only after testing this
  // member.
  std::optional<InpostMerchantCustomer> customer;
  std::optional<InpostMerchantInvoiceDetails> invoice;
  InpostMerchantDelivery delivery;
  std::vector<InpostMerchantOrderLineItem> orderLines;
  InpostMerchantMoney finalPrice;
  InpostMerchantMoney basePrice;
  std::optional<InpostMerchantMoney> promotionPrice;
  InpostMerchantPaymentDetails paymentDetails;
  std::optional<std::string> comment;
};
JSON_RECORD(InpostMerchantOrder, id, organizationId, createdAt, updatedAt, status, customer, invoice, delivery,
            orderLines, finalPrice, basePrice, promotionPrice, paymentDetails, comment)

struct InpostMerchantOrders {
  // Both parts may be missing, so a reply of {} is a valid page. Code that walks the pages has to
  // tell a missing list from an empty one before it uses either.
  std::optional<InpostMerchantPage> page;
  std::optional<std::vector<InpostMerchantOrder>> data;
};
JSON_RECORD(InpostMerchantOrders, page, data)

// Offers -----------------------------------------------------------------------------
// An offer as the API returns it (read from replies, written into the stored
// offer details), and the bodies that create or change one. A member that is
// none is left out when written, never written as null. Category ids are kept
// as the text the API gives, from the category tree to the new-offer body.

template <class T>
using Present = json::Opt<T, json::OmitNone>;

// There is no Unknown here. SOLDOUT is written without an underscore, unlike two-word values such
// as FIXED_PRICE, and SOLD_OUT would not match.
enum class InpostMerchantOfferStatus { Pending, Rejected, Published, Closed, SoldOut };
JSON_ENUM(InpostMerchantOfferStatus, (Pending, "PENDING"), (Rejected, "REJECTED"), (Published, "PUBLISHED"),
          (Closed, "CLOSED"), (SoldOut, "SOLDOUT"))

enum class InpostMerchantStockUnit { Unit, Pair, Set, Other };
JSON_ENUM(InpostMerchantStockUnit, (Unit, "UNIT"), (Pair, "PAIR"), (Set, "SET"), (Other, "OTHER"))

enum class InpostMerchantPromotionStatus { Pending, Active };
JSON_ENUM(InpostMerchantPromotionStatus, (Pending, "PENDING"), (Active, "ACTIVE"))

enum class InpostMerchantPromotionMode { Percentage, FixedPrice, Amount };
JSON_ENUM(InpostMerchantPromotionMode, (Percentage, "PERCENTAGE"), (FixedPrice, "FIXED_PRICE"), (Amount, "AMOUNT"))

// The product's measures; no unit is stated and no range check beyond 32 bits.
struct InpostMerchantDimension {
  // Whole numbers, each of which may be missing alone. InpostMerchantParcelEstimate holds
  // kilograms and centimetres as doubles, so any conversion belongs to the estimate and these
  // values are kept as sent.
  Present<std::int32_t> width;
  Present<std::int32_t> height;
  Present<std::int32_t> length;
  Present<std::int32_t> weight;
  friend bool operator==(const InpostMerchantDimension&, const InpostMerchantDimension&) = default;
};
JSON_RECORD(InpostMerchantDimension, width, height, length, weight)

struct InpostMerchantAttributeValue {
  Uuid id;
  Present<std::string> lang;
  // A list of texts even for a single or a numeric value: one value of 15 travels as ["15"].
  std::vector<std::string> values;
  friend bool operator==(const InpostMerchantAttributeValue&, const InpostMerchantAttributeValue&) = default;
};
JSON_RECORD(InpostMerchantAttributeValue, id, lang, values)

// The product block: of an offer (`InpostMerchantProductInfo`) and of a new
// offer's body (`InpostMerchantProductInfoProposal`) with four required
// members; of a merge patch (`InpostMerchantProductInfoPatch`) with none.
#define VESTRANO_MERCHANT_PRODUCT_INFO(Name, Required)                 \
  struct Name {                                                        \
    Required<std::string> name;                                        \
    Required<std::string> description;                                 \
    Required<std::string> brand;                                       \
    Required<std::string> categoryId;                                  \
    Present<std::vector<InpostMerchantAttributeValue>> attributes;     \
    Present<std::string> model;                                        \
    Present<std::string> superModel;                                   \
    Present<std::string> sku;                                          \
    Present<std::string> manufacturerProductNumber;                    \
    Present<std::string> ean;                                          \
    Present<InpostMerchantDimension> dimension;                        \
    friend bool operator==(const Name&, const Name&) = default;        \
  };                                                                   \
  JSON_RECORD(Name, name, description, brand, categoryId, attributes, model, superModel, sku, \
              manufacturerProductNumber, ean, dimension)

template <class T>
using MerchantRequired = T;
// One member list expands into three types, so they cannot drift apart. MerchantRequired<T> is
// just T, which makes name a plain std::string in the first two; in the patch Present makes it
// optional, so an unset name stays out of the body. The results are unrelated types: the product
// of an offer read from the API has to be copied member by member into a proposal or a patch.
VESTRANO_MERCHANT_PRODUCT_INFO(InpostMerchantProductInfo, MerchantRequired)
VESTRANO_MERCHANT_PRODUCT_INFO(InpostMerchantProductInfoProposal, MerchantRequired)
VESTRANO_MERCHANT_PRODUCT_INFO(InpostMerchantProductInfoPatch, Present)
#undef VESTRANO_MERCHANT_PRODUCT_INFO

// The responsible person of an offer's manufacturer; its address may come
// structured, as one text, both or neither.
struct InpostMerchantResponsiblePerson {
  Present<std::string> name;
  Present<std::string> email;
  Present<std::string> phone;
  Present<std::string> countryCode;
  Present<InpostMerchantAddress> address;
  // Nothing here reconciles this text with address. When both are present they can differ, and the
  // code that shows them decides which counts.
  Present<std::string> unstructuredAddress;
  friend bool operator==(const InpostMerchantResponsiblePerson&, const InpostMerchantResponsiblePerson&) = default;
};
JSON_RECORD(InpostMerchantResponsiblePerson, name, email, phone, countryCode, address, unstructuredAddress)

struct InpostMerchantManufacturer {
  // Name and email are required for the manufacturer, while each member of the responsible person
  // is optional.
  std::string name;
  std::string email;
  Present<std::string> phone;
  Present<std::string> countryCode;
  Present<InpostMerchantAddress> address;
  Present<std::string> unstructuredAddress;
  // Plain text, beside the structured responsiblePersonDetails. Either can be present without the
  // other, so a look at one alone can miss a person who was given.
  Present<std::string> responsiblePerson;
  Present<InpostMerchantResponsiblePerson> responsiblePersonDetails;
  friend bool operator==(const InpostMerchantManufacturer&, const InpostMerchantManufacturer&) = default;
};
JSON_RECORD(InpostMerchantManufacturer, name, email, phone, countryCode, address, unstructuredAddress,
            responsiblePerson, responsiblePersonDetails)

// One manual of an offer's product-safety information.
struct InpostMerchantManual {
  std::string title;
  std::string url;
  friend bool operator==(const InpostMerchantManual&, const InpostMerchantManual&) = default;
};
JSON_RECORD(InpostMerchantManual, title, url)

// The product-safety block; the empty object is valid.
struct InpostMerchantGpsrInfo {
  // An empty list and no value are written differently: [] for the first, no key for the second.
  // In a merge patch that is the difference between clearing the manuals and leaving them alone.
  Present<std::vector<InpostMerchantManual>> manuals;
  Present<InpostMerchantManufacturer> manufacturer;
  // Has three states: true, false and not stated. Check for presence and for the value separately;
  // a present false must not count as an exemption. The same applies to ceMarking.
  Present<bool> doesNotRequireGpsrInfo;
  Present<std::string> safetyInformation;
  Present<std::string> batchNumber;
  Present<bool> ceMarking;
  friend bool operator==(const InpostMerchantGpsrInfo&, const InpostMerchantGpsrInfo&) = default;
};
JSON_RECORD(InpostMerchantGpsrInfo, manuals, manufacturer, doesNotRequireGpsrInfo, safetyInformation, batchNumber,
            ceMarking)

struct InpostMerchantDepositType {
  Uuid id;
  InpostMerchantMoney price;
  friend bool operator==(const InpostMerchantDepositType&, const InpostMerchantDepositType&) = default;
};
JSON_RECORD(InpostMerchantDepositType, id, price)

struct InpostMerchantDepositPosition {
  // Signed, and not checked for being positive.
  std::int32_t quantity = 0;
  InpostMerchantDepositType depositType;
  friend bool operator==(const InpostMerchantDepositPosition&, const InpostMerchantDepositPosition&) = default;
};
JSON_RECORD(InpostMerchantDepositPosition, quantity, depositType)

// The price block of an offer as the API returns it.
struct InpostMerchantOfferPriceTag {
  // Repeats the members of InpostMerchantPriceTag and adds the promotion and final prices, which
  // the bodies that are sent do not have.
  InpostMerchantMoney grossPrice;
  Present<InpostMerchantMoney> promotionPrice;
  Present<InpostMerchantMoney> finalPrice;
  Present<std::vector<InpostMerchantDepositPosition>> deposits;
  // Text and not a number, so it cannot be used in a calculation without being parsed first.
  std::string taxRateInfo;
  friend bool operator==(const InpostMerchantOfferPriceTag&, const InpostMerchantOfferPriceTag&) = default;
};
JSON_RECORD(InpostMerchantOfferPriceTag, grossPrice, promotionPrice, finalPrice, deposits, taxRateInfo)

// The price block of the patch and new-offer bodies.
struct InpostMerchantPriceTag {
  // To send back a price that was read, copy grossPrice, deposits and taxRateInfo from
  // InpostMerchantOfferPriceTag. The two types do not convert into each other, which keeps
  // promotionPrice and finalPrice out of the request.
  InpostMerchantMoney grossPrice;
  Present<std::vector<InpostMerchantDepositPosition>> deposits;
  std::string taxRateInfo;
  friend bool operator==(const InpostMerchantPriceTag&, const InpostMerchantPriceTag&) = default;
};
JSON_RECORD(InpostMerchantPriceTag, grossPrice, deposits, taxRateInfo)

struct InpostMerchantStock {
  std::int32_t quantity = 0;
  // Written together with the quantity, and UNIT unless set. A stock block made for a new quantity
  // alone would therefore also state UNIT, even for an offer sold in pairs.
  InpostMerchantStockUnit unit = InpostMerchantStockUnit::Unit;
  friend bool operator==(const InpostMerchantStock&, const InpostMerchantStock&) = default;
};
JSON_RECORD(InpostMerchantStock, quantity, unit)

struct InpostMerchantPromotion {
  // Start and end can carry different offsets, so compare them as moments: 12:00+02:00 and 10:00Z
  // are the same instant. The record does not check that the end comes after the start.
  OffsetDateTime start;
  OffsetDateTime end;
  InpostMerchantPromotionStatus status = InpostMerchantPromotionStatus::Pending;
  InpostMerchantPromotionMode mode = InpostMerchantPromotionMode::Percentage;
  // A bare number that means nothing without mode: 10 under PERCENTAGE is a share, while under the
  // other two modes it is an amount, and no currency is given in this record.
  double value = 0;
  bool isVisible = false;
  friend bool operator==(const InpostMerchantPromotion&, const InpostMerchantPromotion&) = default;
};
JSON_RECORD(InpostMerchantPromotion, start, end, status, mode, value, isVisible)

struct InpostMerchantShippingTime {
  // Optional inside a block that is itself optional, so there are two ways to have no days: no
  // shippingTime at all, or an empty object. Test both levels.
  Present<std::int32_t> daysToShip;
  friend bool operator==(const InpostMerchantShippingTime&, const InpostMerchantShippingTime&) = default;
};
JSON_RECORD(InpostMerchantShippingTime, daysToShip)

struct InpostMerchantPriceProgram {
  // As with the shipping time, the block can be present and still say nothing.
  Present<InpostMerchantPriceProgramMode> mode;
  friend bool operator==(const InpostMerchantPriceProgram&, const InpostMerchantPriceProgram&) = default;
};
JSON_RECORD(InpostMerchantPriceProgram, mode)

struct InpostMerchantFeatures {
  // A plain bool that starts as false, so a block created without setting it states that the offer
  // is not refundable. To state nothing, leave the whole block out of the offer.
  bool refundable = false;
  friend bool operator==(const InpostMerchantFeatures&, const InpostMerchantFeatures&) = default;
};
JSON_RECORD(InpostMerchantFeatures, refundable)

struct InpostMerchantReturnPolicy {
  Present<std::string> description;
  friend bool operator==(const InpostMerchantReturnPolicy&, const InpostMerchantReturnPolicy&) = default;
};
JSON_RECORD(InpostMerchantReturnPolicy, description)

struct InpostMerchantComplaintPolicy {
  Present<std::string> description;
  friend bool operator==(const InpostMerchantComplaintPolicy&, const InpostMerchantComplaintPolicy&) = default;
};
JSON_RECORD(InpostMerchantComplaintPolicy, description)

struct InpostMerchantPostSale {
  // With both policies unset this is written as {}, and a policy without a description is written
  // as {} inside it. Leave out the outer block to send nothing at all.
  Present<InpostMerchantReturnPolicy> returnPolicy;
  Present<InpostMerchantComplaintPolicy> complaintPolicy;
  friend bool operator==(const InpostMerchantPostSale&, const InpostMerchantPostSale&) = default;
};
JSON_RECORD(InpostMerchantPostSale, returnPolicy, complaintPolicy)

struct InpostMerchantImage {
  std::string fileName;
  std::string fileUrl;
  // Pictures taken from attachments are numbered from 1, so the default of 0 lies outside that
  // numbering.
  std::int32_t priority = 0;
  friend bool operator==(const InpostMerchantImage&, const InpostMerchantImage&) = default;
};
JSON_RECORD(InpostMerchantImage, fileName, fileUrl, priority)

struct InpostMerchantOffer {
  // The identity by which the listing in requests.hpp drops repeated offers, and the value that
  // offerId in the order lines refers to.
  Uuid id;
  InpostMerchantOfferStatus status = InpostMerchantOfferStatus::Pending;
  Present<std::string> externalId;
  InpostMerchantProductInfo product;
  InpostMerchantStock stock;
  // The form with promotion and final price, because this record mirrors a reply; the patch and
  // the proposal use InpostMerchantPriceTag.
  InpostMerchantOfferPriceTag price;
  Present<InpostMerchantPromotion> promotion;
  Present<InpostMerchantGpsrInfo> gpsr;
  Present<InpostMerchantShippingTime> shippingTime;
  Present<std::string> affiliationProductUrl;
  // Absent or empty: the pictures may still be among the offer's attachments.
  Present<std::vector<InpostMerchantImage>> images;
  Present<InpostMerchantPostSale> postSale;
  Present<Uuid> shippingRateId;
  Present<InpostMerchantFeatures> features;
  Present<InpostMerchantPriceProgram> priceProgram;
  // Optional for an offer, whereas an order must have its creation time. Sorting offers by it
  // needs a rule for those without one.
  Present<OffsetDateTime> createdAt;
  Present<OffsetDateTime> updatedAt;
  // Compares each member, updatedAt included, so two reads of one offer can differ although
  // nothing a buyer sees has changed. A new member needs an equality of its own, or this one is
  // deleted.
  friend bool operator==(const InpostMerchantOffer&, const InpostMerchantOffer&) = default;
};
JSON_RECORD(InpostMerchantOffer, id, status, externalId, product, stock, price, promotion, gpsr, shippingTime,
            affiliationProductUrl, images, postSale, shippingRateId, features, priceProgram, createdAt, updatedAt)

struct InpostMerchantValidationError {
  // Present in each entry, while the message may be missing; a display can fall back on the code.
  std::string validationCode;
  Present<std::string> validationMessage;
  friend bool operator==(const InpostMerchantValidationError&, const InpostMerchantValidationError&) = default;
};
JSON_RECORD(InpostMerchantValidationError, validationCode, validationMessage)

struct InpostMerchantRejectionReason {
  std::string reasonMessage;
  friend bool operator==(const InpostMerchantRejectionReason&, const InpostMerchantRejectionReason&) = default;
};
JSON_RECORD(InpostMerchantRejectionReason, reasonMessage)

// The marketplace's verdict on an offer.
struct InpostMerchantOfferMetadata {
  Present<std::vector<InpostMerchantValidationError>> validationErrors;
  Present<std::vector<InpostMerchantRejectionReason>> rejectionReasons;
  friend bool operator==(const InpostMerchantOfferMetadata&, const InpostMerchantOfferMetadata&) = default;
};
JSON_RECORD(InpostMerchantOfferMetadata, validationErrors, rejectionReasons)

// The reply of GET (and PATCH) v1/organizations/{org}/offers/{id}, and one
// element of an offers page.
struct InpostMerchantOfferDetails {
  // The object has to be there, but {} is enough because both of its lists are optional.
  InpostMerchantOfferMetadata metadata;
  // complete_inpost_merchant_offer_images takes the surrounding record by reference and adds the
  // pictures to this member in place.
  InpostMerchantOffer offer;
  friend bool operator==(const InpostMerchantOfferDetails&, const InpostMerchantOfferDetails&) = default;
};
JSON_RECORD(InpostMerchantOfferDetails, metadata, offer)

// One page of GET v1/organizations/{org}/offers.
struct InpostMerchantOffers {
  // Both parts may be absent, as on an order page, so test data before walking the offers.
  Present<InpostMerchantPage> page;
  Present<std::vector<InpostMerchantOfferDetails>> data;
};
JSON_RECORD(InpostMerchantOffers, page, data)

// The merge-patch body of an existing offer: only what is present is sent.
struct InpostMerchantOfferPatch {
  // In a JSON merge patch a missing key leaves the stored value alone and null removes it. A
  // member with no value is left out, so this type can set or replace a value but cannot ask for
  // its removal.
  Present<std::string> externalId;
  // Objects merge key by key: with only ean set the body is {"product": {"ean": "…"}} and the
  // other product members stay as they are.
  Present<InpostMerchantProductInfoPatch> product;
  // Quantity and unit are sent together, so take over the present unit of the offer when only the
  // quantity changes.
  Present<InpostMerchantStock> stock;
  // The gross price and the tax rate travel together, so changing one means repeating the other.
  Present<InpostMerchantPriceTag> price;
  Present<InpostMerchantGpsrInfo> gpsr;
  Present<InpostMerchantShippingTime> shippingTime;
  Present<std::string> affiliationProductUrl;
  // A merge patch replaces a list as a whole. To add a picture to an offer that has three, send
  // all four; sending only the new one would drop the rest.
  Present<std::vector<InpostMerchantImage>> images;
  Present<InpostMerchantPostSale> postSale;
  Present<Uuid> shippingRateId;
  friend bool operator==(const InpostMerchantOfferPatch&, const InpostMerchantOfferPatch&) = default;
};
JSON_RECORD(InpostMerchantOfferPatch, externalId, product, stock, price, gpsr, shippingTime, affiliationProductUrl,
            images, postSale, shippingRateId)

// The body of a new offer.
struct InpostMerchantOfferProposal {
  // Optional, but without it an offer whose create answer was lost cannot be found again, because
  // find_inpost_merchant_offers_by_external_id searches for this text.
  Present<std::string> externalId;
  // The four required texts are always written. Left unset they go out as empty strings, not as
  // missing keys, so fill them before serializing.
  InpostMerchantProductInfoProposal product;
  InpostMerchantStock stock;
  InpostMerchantPriceTag price;
  Present<InpostMerchantGpsrInfo> gpsr;
  Present<InpostMerchantShippingTime> shippingTime;
  Present<std::string> affiliationProductUrl;
  Present<std::vector<InpostMerchantImage>> images;
  Present<InpostMerchantPostSale> postSale;
  Present<Uuid> shippingRateId;
  Present<InpostMerchantFeatures> features;
  friend bool operator==(const InpostMerchantOfferProposal&, const InpostMerchantOfferProposal&) = default;
};
JSON_RECORD(InpostMerchantOfferProposal, externalId, product, stock, price, gpsr, shippingTime,
            affiliationProductUrl, images, postSale, shippingRateId, features)

enum class InpostMerchantAttachmentType {
  // Of these only Image counts when an offer takes its pictures from the attachments; the other
  // types are passed over there.
  Image, Video, Audio, WarrantyCard, Manual, AssemblyInstruction, SpecificationSheet, Certificate, SizeChart,
  ProductLabel, EnergyLabel, GeneralDocument, Other,
};
JSON_ENUM(InpostMerchantAttachmentType, (Image, "IMAGE"), (Video, "VIDEO"), (Audio, "AUDIO"),
          (WarrantyCard, "WARRANTY_CARD"), (Manual, "MANUAL"), (AssemblyInstruction, "ASSEMBLY_INSTRUCTION"),
          (SpecificationSheet, "SPECIFICATION_SHEET"), (Certificate, "CERTIFICATE"), (SizeChart, "SIZE_CHART"),
          (ProductLabel, "PRODUCT_LABEL"), (EnergyLabel, "ENERGY_LABEL"), (GeneralDocument, "GENERAL_DOCUMENT"),
          (Other, "OTHER"))

struct InpostMerchantAttachmentInfo {
  Uuid id;
  std::string name;
  InpostMerchantAttachmentType attachmentType = InpostMerchantAttachmentType::Other;
  std::string createdAt;  // as sent; not read as a time
  // An attachment whose URL is missing or blank still reads, but it does not become a picture.
  std::optional<std::string> url;
  // Used for ordering only, after which the pictures get new numbers. Priorities 5, none, 2, 5 are
  // ordered as 2, the first 5, the second 5, none, and then numbered 1, 2, 3, 4.
  std::optional<std::int32_t> priority;
};
JSON_RECORD(InpostMerchantAttachmentInfo, id, name, attachmentType, createdAt, url, priority)

// One page of GET v1/organizations/{org}/offers/{id}/attachments.
struct InpostMerchantAttachments {
  std::optional<InpostMerchantPage> page;
  std::optional<std::vector<InpostMerchantAttachmentInfo>> data;
};
JSON_RECORD(InpostMerchantAttachments, page, data)

// Categories and their attributes (GET v1/categories, v1/categories/{id}/attributes).

enum class InpostMerchantAttributeType { TextValue, LongTextValue, Dictionary, Numeric, NumericFloat, Date, Url };
JSON_ENUM(InpostMerchantAttributeType, (TextValue, "TEXT_VALUE"), (LongTextValue, "LONG_TEXT_VALUE"),
          (Dictionary, "DICTIONARY"), (Numeric, "NUMERIC"), (NumericFloat, "NUMERIC_FLOAT"), (Date, "DATE"),
          (Url, "URL"))

enum class InpostMerchantAttributeExpectedValue { NullOrOne, One, AtLeastOne, Any };
// Says how many values an attribute takes, not of what type they are. Two values are too many for
// NULL_OR_ONE and ONE; an empty list is too few for ONE and AT_LEAST_ONE.
JSON_ENUM(InpostMerchantAttributeExpectedValue, (NullOrOne, "NULL_OR_ONE"), (One, "ONE"),
          (AtLeastOne, "AT_LEAST_ONE"), (Any, "ANY"))

// One node of the category tree; `leaf` and `children` are taken as sent.
struct InpostMerchantCategory {
  // Held as text so that numeric ids and UUIDs fit the same member, and so that it can be passed
  // on as the categoryId of a proposal, which is a std::string.
  IdText id;
  bool leaf = false;
  std::string name;
  bool doesNotRequireGpsrInfo = false;
  std::optional<std::string> description;
  // A record may hold a vector of its own type while it is still incomplete; a direct
  // std::optional of the record would not compile. Nesting follows the reply, so code that walks
  // the tree has to handle any depth, and a node may have no list or an empty one.
  std::optional<std::vector<InpostMerchantCategory>> children;
  // Compares the whole subtree, children in their order, so the same children in another order
  // make the nodes unequal.
  friend bool operator==(const InpostMerchantCategory&, const InpostMerchantCategory&) = default;
};
JSON_RECORD(InpostMerchantCategory, id, leaf, name, doesNotRequireGpsrInfo, description, children)

struct InpostMerchantAttributeDictionaryOption {
  Uuid id;
  std::optional<std::string> lang;
  std::string value;
  // Inactive options are kept in the list when it is read. Code that offers a choice has to filter
  // on this flag.
  bool active = false;
  friend bool operator==(const InpostMerchantAttributeDictionaryOption&,
                         const InpostMerchantAttributeDictionaryOption&) = default;
};
JSON_RECORD(InpostMerchantAttributeDictionaryOption, id, lang, value, active)

struct InpostMerchantAttributeDictionary {
  Uuid id;
  std::string name;
  std::vector<InpostMerchantAttributeDictionaryOption> options;
  friend bool operator==(const InpostMerchantAttributeDictionary&, const InpostMerchantAttributeDictionary&) = default;
};
JSON_RECORD(InpostMerchantAttributeDictionary, id, name, options)

struct InpostMerchantAttributeUnitOfMeasureDetails {
  // The block is optional in a definition, but once it is there all four texts are required.
  std::string code;
  std::string symbol;
  std::string group;
  std::string translation;
  friend bool operator==(const InpostMerchantAttributeUnitOfMeasureDetails&,
                         const InpostMerchantAttributeUnitOfMeasureDetails&) = default;
};
JSON_RECORD(InpostMerchantAttributeUnitOfMeasureDetails, code, symbol, group, translation)

struct InpostMerchantAttributeDefinition {
  Uuid id;
  InpostMerchantAttributeType type = InpostMerchantAttributeType::TextValue;
  std::optional<std::string> lang;
  // Starts at Any, the value that sets no limit, so a definition built in code restricts nothing
  // until this is set.
  InpostMerchantAttributeExpectedValue expectedValue = InpostMerchantAttributeExpectedValue::Any;
  std::string name;
  std::optional<std::string> description;
  // Not tied to the type: a DICTIONARY attribute can read without its dictionary, so test this
  // member and do not rely on type alone.
  std::optional<InpostMerchantAttributeDictionary> dictionary;
  std::optional<InpostMerchantAttributeUnitOfMeasureDetails> unitOfMeasureDetails;
  friend bool operator==(const InpostMerchantAttributeDefinition&, const InpostMerchantAttributeDefinition&) = default;
};
JSON_RECORD(InpostMerchantAttributeDefinition, id, type, lang, expectedValue, name, description, dictionary,
            unitOfMeasureDetails)

// Returns ----------------------------------------------------------------------------

struct InpostMerchantProduct {
  std::string productId;
  std::string name;
  std::optional<std::string> ean;
  std::optional<std::string> productUrl;
  std::optional<std::string> imageUrl;
  // No value is not zero, and no default is applied here; the code that counts the pieces chooses
  // what a missing quantity means.
  std::optional<std::int32_t> quantity;
  // A text per product, while the list item of a return has a reason of its own, with an id, for
  // the return as a whole.
  std::optional<std::string> returnReason;
};
JSON_RECORD(InpostMerchantProduct, productId, name, ean, productUrl, imageUrl, quantity, returnReason)

struct InpostMerchantOfferInfo {
  Uuid offerId;
  InpostMerchantProduct product;
  InpostMerchantMoney price;
};
JSON_RECORD(InpostMerchantOfferInfo, offerId, product, price)

// One line of a customer return.
struct InpostMerchantLineItem {
  InpostMerchantOfferInfo offer;
};
JSON_RECORD(InpostMerchantLineItem, offer)


struct InpostMerchantClient {
  std::string firstName;
  std::string lastName;
  std::string email;
  std::string phoneNumber;
};
JSON_RECORD(InpostMerchantClient, firstName, lastName, email, phoneNumber)

struct InpostMerchantReturnReason {
  // The id and the text are independent and both may be missing, so a reason that is present can
  // still be empty.
  std::optional<Uuid> id;
  std::optional<std::string> text;
};
JSON_RECORD(InpostMerchantReturnReason, id, text)

struct InpostMerchantReturnOrder {
  // Optional here, though the return that holds this block has its own required orderId; use that
  // one to find the order.
  std::optional<std::string> orderId;
  std::optional<OffsetDateTime> orderCreated;
  std::optional<InpostMerchantMoney> orderValue;
  // Of the non-negative money type, so adding it to orderValue means working on the two amounts
  // and comparing the currencies by hand.
  std::optional<InpostMerchantMoneyNonNegative> shippingCost;
  std::optional<InpostMerchantMoney> totalOrderValue;
};
JSON_RECORD(InpostMerchantReturnOrder, orderId, orderCreated, orderValue, shippingCost, totalOrderValue)

struct InpostMerchantReturnDetails {
  Uuid id;
  std::string orderId;
  InpostMerchantClient client;
  std::optional<std::string> displayId;
  std::vector<InpostMerchantLineItem> orderLines;
  std::optional<std::string> trackingNumber;
  std::optional<std::string> originalTrackingNumber;
  // New until read, so a record built in code does not look decided.
  InpostMerchantReturnStatus status = InpostMerchantReturnStatus::New;
  OffsetDateTime createdAt;
  std::optional<OffsetDateTime> expiresAt;
  std::optional<OffsetDateTime> deliveredAt;
  std::optional<std::string> organizationName;
  std::optional<std::string> description;
  std::optional<std::string> parcelSize;
  std::optional<std::string> returnAddress;
  std::optional<InpostMerchantReturnMethod> returnMethod;
  std::optional<InpostMerchantReturnSource> source;
  // Text for display only. A rejection is sent with the id of a dictionary entry, so this cannot
  // be used to repeat one.
  std::optional<std::string> rejectReason;
  // When present, its text form is what fetch_inpost_merchant_refund takes. A return without a
  // refund has no value here.
  std::optional<Uuid> refundId;
  std::optional<InpostMerchantRefundPaymentStatus> refundPaymentStatus;
  std::optional<InpostMerchantMoney> refundAmount;
  // Its type differs from that of refundAmount, so the remaining amount has to be copied into an
  // InpostMerchantMoney before it can be passed to accept_inpost_merchant_return.
  std::optional<InpostMerchantMoneyNonNegative> remainingRefundAmount;
  std::optional<InpostMerchantReturnOrder> order;
};
JSON_RECORD(InpostMerchantReturnDetails, id, orderId, client, displayId, orderLines, trackingNumber,
            originalTrackingNumber, status, createdAt, expiresAt, deliveredAt, organizationName, description,
            parcelSize, returnAddress, returnMethod, source, rejectReason, refundId, refundPaymentStatus,
            refundAmount, remainingRefundAmount, order)

struct InpostMerchantReturnListItem {
  // Lets collect_inpost_merchant_returns notice that a page repeats a return, which is where it
  // stops. A list item has no refund members and no reject reason; read the single return when
  // those are needed.
  Uuid id;
  std::string orderId;
  InpostMerchantClient client;
  std::optional<std::string> displayId;
  // Found only in the list form; InpostMerchantReturnDetails has no such member, so it is lost
  // when an item is replaced by its details.
  std::optional<InpostMerchantReturnReason> returnReason;
  std::vector<InpostMerchantLineItem> orderLines;
  std::optional<std::string> trackingNumber;
  std::optional<std::string> originalTrackingNumber;
  InpostMerchantReturnStatus status = InpostMerchantReturnStatus::New;
  OffsetDateTime createdAt;
  std::optional<OffsetDateTime> expiresAt;
  std::optional<OffsetDateTime> deliveredAt;
  std::optional<std::string> organizationName;
  std::optional<std::string> description;
  std::optional<std::string> parcelSize;
  std::optional<std::string> returnAddress;
  std::optional<InpostMerchantReturnMethod> returnMethod;
  std::optional<InpostMerchantReturnSource> source;
};
JSON_RECORD(InpostMerchantReturnListItem, id, orderId, client, displayId, returnReason, orderLines, trackingNumber,
            originalTrackingNumber, status, createdAt, expiresAt, deliveredAt, organizationName, description,
            parcelSize, returnAddress, returnMethod, source)

struct InpostMerchantReturnListResponseV2 {
  // Page and items are both required, unlike the order and offer pages, and the list is called
  // items and not data. A reply without them fails as a whole instead of looking like an empty
  // page.
  InpostMerchantPage page;
  std::vector<InpostMerchantReturnListItem> items;
};
JSON_RECORD(InpostMerchantReturnListResponseV2, page, items)

struct InpostMerchantDictionaryEntry {
  // For a reject reason, this is the value to pass to reject_inpost_merchant_return; the code and
  // description are for finding and showing the entry.
  Uuid id;
  std::string code;
  std::optional<std::string> description;
};
JSON_RECORD(InpostMerchantDictionaryEntry, id, code, description)

struct InpostMerchantAcceptReturnResponse {
  // May be missing from a successful answer. No value is not a refusal, since failures come back
  // through the MerchantResult.
  std::optional<Uuid> refundId;
};
JSON_RECORD(InpostMerchantAcceptReturnResponse, refundId)

// Request bodies of the return decisions (written only).
struct InpostMerchantAcceptReturnBody {
  // The wrapper gives the body its outer key: 49.99 PLN is sent as {"refundAmount": {"amount":
  // 49.99, "currency": "PLN"}}.
  InpostMerchantMoney refundAmount;
};
JSON_RECORD(InpostMerchantAcceptReturnBody, refundAmount)
struct InpostMerchantRejectReturnBody {
  // Typed as a UUID, so a reason's code cannot be passed by mistake.
  Uuid rejectReasonId;
};
JSON_RECORD(InpostMerchantRejectReturnBody, rejectReasonId)

// Refunds ------------------------------------------------------------------------------

struct InpostMerchantCustomerContact {
  std::optional<std::string> fullName;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  // A single text, unlike the structured InpostMerchantAddress, so street and city cannot be taken
  // from it reliably.
  std::optional<std::string> address;
};
JSON_RECORD(InpostMerchantCustomerContact, fullName, email, phone, address)

struct InpostMerchantRefundOrder {
  // Required here and optional in InpostMerchantReturnOrder, the only difference between the two
  // blocks.
  std::string orderId;
  std::optional<OffsetDateTime> orderCreated;
  std::optional<InpostMerchantMoney> orderValue;
  std::optional<InpostMerchantMoneyNonNegative> shippingCost;
  std::optional<InpostMerchantMoney> totalOrderValue;
};
JSON_RECORD(InpostMerchantRefundOrder, orderId, orderCreated, orderValue, shippingCost, totalOrderValue)

struct InpostMerchantRefundReturnedProduct {
  // Each member is optional and the id is free text, so a product can be impossible to match with
  // an order line. Fall back on other members only after testing them.
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> ean;
  std::optional<std::string> productUrl;
  std::optional<std::string> imageUrl;
  std::optional<std::int32_t> quantity;
  std::optional<InpostMerchantMoney> purchaseAmount;
  std::optional<std::string> returnReason;
};
JSON_RECORD(InpostMerchantRefundReturnedProduct, id, name, ean, productUrl, imageUrl, quantity, purchaseAmount,
            returnReason)

struct InpostMerchantRefundDetails {
  Uuid id;
  Uuid submissionId;
  std::optional<std::string> displayId;
  OffsetDateTime dateSubmitted;
  InpostMerchantRefundStatus status = InpostMerchantRefundStatus::New;
  std::optional<OffsetDateTime> updatedAt;
  std::optional<InpostMerchantCustomerContact> customerContact;
  std::optional<InpostMerchantMoney> refundAmount;
  // No value says nothing about the payment, while New is a state the API reported; keep the two
  // apart when deciding on a retry.
  std::optional<InpostMerchantRefundPaymentStatus> refundPaymentStatus;
  // Holds what the refund arose from (independent, return or claim); source on the next line holds
  // who started it.
  std::optional<InpostMerchantRefundOrigin> refundSource;
  std::optional<InpostMerchantRefundSource> source;
  std::optional<std::string> returnReason;
  std::optional<std::string> rejectReason;
  // Not tied to the payment status: a DECLINED payment can come without a reason, so handle that
  // case when showing one.
  std::optional<InpostMerchantPaymentDeclinedReason> paymentDeclinedReason;
  std::optional<InpostMerchantRefundOrder> order;
  std::optional<std::vector<InpostMerchantRefundReturnedProduct>> returnedProducts;
};
JSON_RECORD(InpostMerchantRefundDetails, id, submissionId, displayId, dateSubmitted, status, updatedAt,
            customerContact, refundAmount, refundPaymentStatus, refundSource, source, returnReason, rejectReason,
            paymentDeclinedReason, order, returnedProducts)

// Offer commands ------------------------------------------------------------------

// One error of an offer command; `message` is required.
struct InpostMerchantCommandError {
  // With neither a field nor an element named, the error cannot be placed at one input and only
  // its message is left to show.
  json::Opt<std::string, json::OmitNone> fieldName;
  json::Opt<Uuid, json::OmitNone> elementId;
  std::string message;
  friend bool operator==(const InpostMerchantCommandError&, const InpostMerchantCommandError&) = default;
};
JSON_RECORD(InpostMerchantCommandError, fieldName, elementId, message)

// The state of an offer command (GET .../offers/commands/{id}).
struct InpostMerchantOfferCommandStatusDetails {
  Uuid commandId;
  InpostMerchantCommandStatus status = InpostMerchantCommandStatus::Pending;
  // Not tied to the status: a FAILURE can come without errors, so decide the outcome by status and
  // use this list only to explain it.
  json::Opt<std::vector<InpostMerchantCommandError>, json::OmitNone> errors;
  friend bool operator==(const InpostMerchantOfferCommandStatusDetails&,
                         const InpostMerchantOfferCommandStatusDetails&) = default;
};
JSON_RECORD(InpostMerchantOfferCommandStatusDetails, commandId, status, errors)

// The reply to a price or stock change of one offer.
struct InpostMerchantOfferCommandDetails {
  // The id to poll when the answer is still PENDING. This reply has no error list, so the reasons
  // for a FAILURE come from a status read with this id.
  Uuid commandId;
  Uuid offerId;
  InpostMerchantCommandStatus status = InpostMerchantCommandStatus::Pending;
};
JSON_RECORD(InpostMerchantOfferCommandDetails, commandId, offerId, status)

// The reply to the creation of an offer.
struct InpostMerchantOfferCreated {
  // This reply has no status, so the outcome is learned by reading the command. The offerId is
  // known at once, which does not mean the command has succeeded.
  Uuid commandId;
  Uuid offerId;
  json::Opt<std::string, json::OmitNone> externalId;
};
JSON_RECORD(InpostMerchantOfferCreated, commandId, offerId, externalId)

// Catalog hints -------------------------------------------------------------------

// A catalog product proposal. The category id is kept as the text the API
// gives: the category tree names categories by numbers, the hints by UUIDs.
struct InpostMerchantProductHint {
  // Each member is optional, including the four a proposal requires (name, description, brand,
  // categoryId). Check those before building a new offer from a hint. There is no sku, so it has
  // to come from elsewhere.
  json::Opt<Uuid, json::OmitNone> productId;
  json::Opt<std::string, json::OmitNone> name;
  json::Opt<std::string, json::OmitNone> description;
  json::Opt<std::string, json::OmitNone> brand;
  json::Opt<std::string, json::OmitNone> categoryId;
  json::Opt<std::vector<InpostMerchantAttributeValue>, json::OmitNone> attributes;
  json::Opt<std::string, json::OmitNone> model;
  json::Opt<std::string, json::OmitNone> superModel;
  json::Opt<std::string, json::OmitNone> manufacturerProductNumber;
  json::Opt<std::string, json::OmitNone> ean;
  json::Opt<InpostMerchantDimension, json::OmitNone> dimension;
};
JSON_RECORD(InpostMerchantProductHint, productId, name, description, brand, categoryId, attributes, model, superModel,
            manufacturerProductNumber, ean, dimension)

struct InpostMerchantHint {
  json::Opt<InpostMerchantProductHint, json::OmitNone> product;
  // A list, while an offer has a single safety block, so one entry has to be chosen when a hint is
  // used for an offer.
  json::Opt<std::vector<InpostMerchantGpsrInfo>, json::OmitNone> gpsr;
};
JSON_RECORD(InpostMerchantHint, product, gpsr)

struct InpostMerchantHints {
  // InpostMerchantHintPage takes its total from here and keeps it only when it is at least 1: 45
  // stays 45, -1 becomes 0. With pages of 30, a total of 45 means offsets 0 and 30.
  json::Opt<InpostMerchantPage, json::OmitNone> page;
  json::Opt<std::vector<InpostMerchantHint>, json::OmitNone> data;
};
JSON_RECORD(InpostMerchantHints, page, data)


}  // namespace vestrano::inpost_merchant

// Compiled once, in records.cpp.
JSON_EXTERN(vestrano::inpost_merchant::InpostMerchantOrder);

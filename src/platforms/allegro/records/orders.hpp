/*
 * Describes, as plain value types, the JSON that carries Allegro orders and their event journal.
 * Each enum is followed by a macro pairing its values with their wire text, and each struct by one
 * naming its members, so a JSON document is mirrored by nested structs. Present marks what may be
 * missing, while a bare member has no absent state. Leaf records stand before the records that
 * hold them by value, because C++ needs the complete type there. Shared types such as prices and
 * times come through common.hpp, and the block after the namespace lists what records.cpp compiles
 * once.
 */
#pragma once
// Allegro order records: checkout forms (the orders themselves), their
// waybills, and the order events and event statistics of the order journal.
// Read only, except the fulfilment update and the add-waybill request.
#include <cstdint>
#include <string>
#include <vector>

#include "platforms/allegro/records/common.hpp"

namespace vestrano::platforms {

// The fulfilment records are shared with the request pieces of records/allegro.hpp.
using AllegroCheckoutFormFulfillmentStatus = AllegroFulfillmentStatus;
using AllegroCheckoutFormFulfillmentShipmentSummaryLineItemsSent = AllegroLineItemsSent;
using AllegroCheckoutFormFulfillmentProviderId = AllegroFulfillmentProviderId;

enum class AllegroCheckoutFormStatus { Bought, FilledIn, ReadyForProcessing, Cancelled };
// The enumerator and its wire text are joined by these pairs alone: ReadyForProcessing stands for
// "READY_FOR_PROCESSING". Renaming an enumerator leaves the text as it is, but editing the string
// changes what is matched on the wire. A new status needs both an enumerator above and a pair
// here.
JSON_ENUM(AllegroCheckoutFormStatus, (Bought, "BOUGHT"), (FilledIn, "FILLED_IN"),
          (ReadyForProcessing, "READY_FOR_PROCESSING"), (Cancelled, "CANCELLED"))

enum class AllegroCheckoutFormPaymentType { CashOnDelivery, WireTransfer, Online, SplitPayment, ExtendedTerm };
JSON_ENUM(AllegroCheckoutFormPaymentType, (CashOnDelivery, "CASH_ON_DELIVERY"), (WireTransfer, "WIRE_TRANSFER"),
          (Online, "ONLINE"), (SplitPayment, "SPLIT_PAYMENT"), (ExtendedTerm, "EXTENDED_TERM"))

enum class AllegroCheckoutFormPaymentProvider { Payu, P24, Af, Offline, Ept };
// Provider and payment type are separate axes. Offline is a provider here and has no counterpart
// in the type enum, so a switch over the type alone cannot tell it apart.
JSON_ENUM(AllegroCheckoutFormPaymentProvider, (Payu, "PAYU"), (P24, "P24"), (Af, "AF"), (Offline, "OFFLINE"),
          (Ept, "EPT"))

enum class AllegroCheckoutFormInvoiceAddressCompanyVatPayerStatus { Active, NonActive, NotApplicable };
JSON_ENUM(AllegroCheckoutFormInvoiceAddressCompanyVatPayerStatus, (Active, "ACTIVE"), (NonActive, "NON_ACTIVE"),
          (NotApplicable, "NOT_APPLICABLE"))

enum class AllegroCheckoutFormInvoiceAddressCompanyIdType { PlNip, CzIco, CzDic, HuAdoszam, SkIco, SkIcDph, VatEu, Other };
// Other is a wire value in its own right, paired with "OTHER" like the rest, so code that branches
// on the kind of identifier needs a case for it.
JSON_ENUM(AllegroCheckoutFormInvoiceAddressCompanyIdType, (PlNip, "PL_NIP"), (CzIco, "CZ_ICO"), (CzDic, "CZ_DIC"),
          (HuAdoszam, "HU_ADOSZAM"), (SkIco, "SK_ICO"), (SkIcDph, "SK_IC_DPH"), (VatEu, "VAT_EU"), (Other, "OTHER"))

enum class AllegroLineItemReconciliationType { Billing, Wallet };
JSON_ENUM(AllegroLineItemReconciliationType, (Billing, "BILLING"), (Wallet, "WALLET"))

enum class AllegroLineItemVoucherType { NotebooksForTeachers };
// With one enumerator the kind tells nothing apart yet, but it is still matched by its text. A
// second kind of voucher needs its enumerator and its pair added together.
JSON_ENUM(AllegroLineItemVoucherType, (NotebooksForTeachers, "NOTEBOOKS_FOR_TEACHERS"))

enum class AllegroLineItemVoucherStatus { Active, Cancelled };
JSON_ENUM(AllegroLineItemVoucherStatus, (Active, "ACTIVE"), (Cancelled, "CANCELLED"))

enum class AllegroLineItemDiscountType {
  Bundle, UnitPercentageDiscount, WholesalePriceList, LargeOrderDiscount, TurnoverDiscount, Coupon, Campaign
};
JSON_ENUM(AllegroLineItemDiscountType, (Bundle, "BUNDLE"), (UnitPercentageDiscount, "UNIT_PERCENTAGE_DISCOUNT"),
          (WholesalePriceList, "WHOLESALE_PRICE_LIST"), (LargeOrderDiscount, "LARGE_ORDER_DISCOUNT"),
          (TurnoverDiscount, "TURNOVER_DISCOUNT"), (Coupon, "COUPON"), (Campaign, "CAMPAIGN"))

enum class AllegroOrderEventType {
  // Events split what the form status keeps as one value: BuyerCancelled and AutoCancelled are two
  // event types, while AllegroCheckoutFormStatus has a single Cancelled. Names such as Bought
  // occur in both enums, but scoped enums do not convert to each other, so turning an event type
  // into a status takes an explicit mapping.
  Bought, FilledIn, ReadyForProcessing, BuyerCancelled, FulfillmentStatusChanged, BuyerModified, AutoCancelled
};
JSON_ENUM(AllegroOrderEventType, (Bought, "BOUGHT"), (FilledIn, "FILLED_IN"),
          (ReadyForProcessing, "READY_FOR_PROCESSING"), (BuyerCancelled, "BUYER_CANCELLED"),
          (FulfillmentStatusChanged, "FULFILLMENT_STATUS_CHANGED"), (BuyerModified, "BUYER_MODIFIED"),
          (AutoCancelled, "AUTO_CANCELLED"))

// --- Buyer ------------------------------------------------------------------

struct AllegroBuyerPreferencesReference {
  // This record is shared by the buyer of a checkout form and the buyer of an order event, so a
  // change here reaches both.
  Present<std::string> language;
  // The defaulted comparison goes through the members in declaration order and stops at the first
  // difference, as in the other records below. A member added later is compared without further
  // work, but its type must have an == of its own, or this operator becomes deleted.
  friend bool operator==(const AllegroBuyerPreferencesReference&, const AllegroBuyerPreferencesReference&) = default;
};
JSON_RECORD(AllegroBuyerPreferencesReference, language)

// The buyer's own address; its postal code is `postCode`.
struct AllegroCheckoutFormBuyerAddressReference {
  Present<std::string> street;
  Present<std::string> city;
  // The spelling matters, because the macro below gets the bare member names and no separate key
  // text. Delivery and invoice addresses use zipCode, so copying between the kinds of address must
  // map postCode to zipCode by hand.
  Present<std::string> postCode;
  Present<std::string> countryCode;
  friend bool operator==(const AllegroCheckoutFormBuyerAddressReference&,
                         const AllegroCheckoutFormBuyerAddressReference&) = default;
};
JSON_RECORD(AllegroCheckoutFormBuyerAddressReference, street, city, postCode, countryCode)

struct AllegroCheckoutFormBuyerReference {
  std::string id;
  std::string email;
  std::string login;
  Present<std::string> firstName;
  Present<std::string> lastName;
  Present<std::string> companyName;
  // A bare bool has two states, so a buyer record built in code without setting this counts as not
  // a guest. The initializer also keeps the value from being indeterminate, which a comparison
  // would otherwise read.
  bool guest = false;
  Present<std::string> personalIdentity;
  Present<std::string> phoneNumber;
  Present<AllegroBuyerPreferencesReference> preferences;
  Present<AllegroCheckoutFormBuyerAddressReference> address;
  friend bool operator==(const AllegroCheckoutFormBuyerReference&, const AllegroCheckoutFormBuyerReference&) = default;
};
JSON_RECORD(AllegroCheckoutFormBuyerReference, id, email, login, firstName, lastName, companyName, guest,
            personalIdentity, phoneNumber, preferences, address)

// --- Payment, surcharges, note, summary -------------------------------------

// The main payment and each surcharge.
struct AllegroCheckoutFormPaymentReference {
  Uuid id;
  // The initializer gives a default-constructed payment a definite value instead of an
  // indeterminate one. Code that builds the record itself must set the type, or it will say Online
  // whatever the payment was.
  AllegroCheckoutFormPaymentType type = AllegroCheckoutFormPaymentType::Online;
  Present<AllegroCheckoutFormPaymentProvider> provider;
  Present<OffsetDateTime> finishedAt;
  // An absent amount is not the same as an amount of zero: the first says nothing was given, the
  // second is a price. Test for presence before adding payments up.
  Present<AllegroPrice> paidAmount;
  // Here the reconciliation is a bare price. On a line item the member of the same name is a
  // record that also has a type and a quantity, so the two cannot be handled by the same code.
  Present<AllegroPrice> reconciliation;
  Present<std::vector<std::string>> features;
  friend bool operator==(const AllegroCheckoutFormPaymentReference&,
                         const AllegroCheckoutFormPaymentReference&) = default;
};
JSON_RECORD(AllegroCheckoutFormPaymentReference, id, type, provider, finishedAt, paidAmount, reconciliation, features)

struct AllegroCheckoutFormCodBookedPayment {
  // The payment id and the amount are required, while the shipment and the time may be missing.
  // Code that matches bookings to shipments must therefore cope with an entry that names none.
  Uuid paymentId;
  Present<std::string> shipmentId;
  AllegroPrice paidAmount;
  Present<OffsetDateTime> paidAt;
  friend bool operator==(const AllegroCheckoutFormCodBookedPayment&,
                         const AllegroCheckoutFormCodBookedPayment&) = default;
};
JSON_RECORD(AllegroCheckoutFormCodBookedPayment, paymentId, shipmentId, paidAmount, paidAt)

struct AllegroCheckoutFormNoteReference {
  Present<std::string> text;
  friend bool operator==(const AllegroCheckoutFormNoteReference&, const AllegroCheckoutFormNoteReference&) = default;
};
JSON_RECORD(AllegroCheckoutFormNoteReference, text)

struct AllegroCheckoutFormSummary {
  // The total is carried as a value of its own. Nothing in these records derives it from the line
  // items, surcharges or delivery cost, so changing one of those in memory leaves the total as it
  // was.
  AllegroCheckoutFormSummaryTotalToPay totalToPay;
  friend bool operator==(const AllegroCheckoutFormSummary&, const AllegroCheckoutFormSummary&) = default;
};
JSON_RECORD(AllegroCheckoutFormSummary, totalToPay)

// --- Delivery ---------------------------------------------------------------

struct AllegroCheckoutFormDeliveryAddress {
  std::string firstName;
  std::string lastName;
  std::string street;
  std::string city;
  // The order of members here is street, city, zipCode, while the pickup point address has street,
  // zipCode, city. These structs are aggregates, so positional initialization follows the
  // declaration, and since the members have the same type the compiler would not notice a city and
  // a postal code that changed places.
  std::string zipCode;
  std::string countryCode;
  Present<std::string> companyName;
  Present<std::string> phoneNumber;
  // As plain text this is compared character by character: the same moment written once with "Z"
  // and once with "+00:00" gives two unequal addresses. Parse it before comparing moments.
  Present<std::string> modifiedAt;  // kept as received
  friend bool operator==(const AllegroCheckoutFormDeliveryAddress&,
                         const AllegroCheckoutFormDeliveryAddress&) = default;
};
JSON_RECORD(AllegroCheckoutFormDeliveryAddress, firstName, lastName, street, city, zipCode, countryCode, companyName,
            phoneNumber, modifiedAt)

struct AllegroCheckoutFormDeliveryMethod {
  Present<std::string> id;
  Present<std::string> name;
  friend bool operator==(const AllegroCheckoutFormDeliveryMethod&, const AllegroCheckoutFormDeliveryMethod&) = default;
};
JSON_RECORD(AllegroCheckoutFormDeliveryMethod, id, name)

struct AllegroCheckoutFormDeliveryPickupPointAddress {
  Present<std::string> street;
  Present<std::string> zipCode;
  Present<std::string> city;
  Present<std::string> countryCode;
  friend bool operator==(const AllegroCheckoutFormDeliveryPickupPointAddress&,
                         const AllegroCheckoutFormDeliveryPickupPointAddress&) = default;
};
JSON_RECORD(AllegroCheckoutFormDeliveryPickupPointAddress, street, zipCode, city, countryCode)

struct AllegroCheckoutFormDeliveryPickupPoint {
  Present<std::string> id;
  Present<std::string> name;
  Present<std::string> description;
  Present<AllegroCheckoutFormDeliveryPickupPointAddress> address;
  friend bool operator==(const AllegroCheckoutFormDeliveryPickupPoint&,
                         const AllegroCheckoutFormDeliveryPickupPoint&) = default;
};
JSON_RECORD(AllegroCheckoutFormDeliveryPickupPoint, id, name, description, address)

struct AllegroCheckoutFormDeliveryTimeGuaranteed {
  // Either end may be missing, so a window can be open on one side or, with both absent, hold no
  // time although the record itself is present. Check each end separately.
  Present<OffsetDateTime> from;
  Present<OffsetDateTime> to;
  friend bool operator==(const AllegroCheckoutFormDeliveryTimeGuaranteed&,
                         const AllegroCheckoutFormDeliveryTimeGuaranteed&) = default;
};
JSON_RECORD(AllegroCheckoutFormDeliveryTimeGuaranteed, from, to)

struct AllegroCheckoutFormDeliveryTimeDispatch {
  Present<OffsetDateTime> from;
  Present<OffsetDateTime> to;
  friend bool operator==(const AllegroCheckoutFormDeliveryTimeDispatch&,
                         const AllegroCheckoutFormDeliveryTimeDispatch&) = default;
};
JSON_RECORD(AllegroCheckoutFormDeliveryTimeDispatch, from, to)

struct AllegroCheckoutFormDeliveryTime {
  Present<OffsetDateTime> from;
  Present<OffsetDateTime> to;
  // The guaranteed and dispatch windows have the same shape as each other but are distinct types,
  // so one cannot be assigned to the other by mistake. Each may be missing independently of the
  // outer from and to.
  Present<AllegroCheckoutFormDeliveryTimeGuaranteed> guaranteed;
  Present<AllegroCheckoutFormDeliveryTimeDispatch> dispatch;
  friend bool operator==(const AllegroCheckoutFormDeliveryTime&, const AllegroCheckoutFormDeliveryTime&) = default;
};
JSON_RECORD(AllegroCheckoutFormDeliveryTime, from, to, guaranteed, dispatch)

struct AllegroCheckoutFormDeliveryCancellation {
  // The date is required inside the record, so whether a cancellation was given at all is told by
  // the Present around it in the delivery record, not by looking at the date.
  OffsetDateTime date;
  friend bool operator==(const AllegroCheckoutFormDeliveryCancellation&,
                         const AllegroCheckoutFormDeliveryCancellation&) = default;
};
JSON_RECORD(AllegroCheckoutFormDeliveryCancellation, date)

struct AllegroCheckoutFormDeliveryReference {
  Present<AllegroCheckoutFormDeliveryAddress> address;
  Present<AllegroCheckoutFormDeliveryMethod> method;
  // A pickup point has its own optional address next to the delivery address above. Both may be
  // present or missing, and nothing here prefers one, so the reader of the record has to choose.
  Present<AllegroCheckoutFormDeliveryPickupPoint> pickupPoint;
  Present<AllegroPrice> cost;
  Present<AllegroCheckoutFormDeliveryTime> time;
  // This has three states: absent, false and true. Finding that a value is present does not yet
  // mean that it is true.
  Present<bool> smart;
  Present<AllegroCheckoutFormDeliveryCancellation> cancellation;
  Present<std::int32_t> calculatedNumberOfPackages;
  friend bool operator==(const AllegroCheckoutFormDeliveryReference&,
                         const AllegroCheckoutFormDeliveryReference&) = default;
};
JSON_RECORD(AllegroCheckoutFormDeliveryReference, address, method, pickupPoint, cost, time, smart, cancellation,
            calculatedNumberOfPackages)

// --- Invoice ----------------------------------------------------------------

struct AllegroCheckoutFormInvoiceAddressCompanyId {
  // The type says how to read the value beside it, so the two must be set together. An identifier
  // built with the value alone is labelled PlNip, even if the text is, say, a Czech number.
  AllegroCheckoutFormInvoiceAddressCompanyIdType type = AllegroCheckoutFormInvoiceAddressCompanyIdType::PlNip;
  std::string value;
  friend bool operator==(const AllegroCheckoutFormInvoiceAddressCompanyId&,
                         const AllegroCheckoutFormInvoiceAddressCompanyId&) = default;
};
JSON_RECORD(AllegroCheckoutFormInvoiceAddressCompanyId, type, value)

struct AllegroCheckoutFormInvoiceAddressCompany {
  std::string name;
  // An absent list and an empty one are different states and compare unequal, though both yield no
  // identifier. The separate taxId below may be present in either case, so code looking for a tax
  // number has two places to check.
  Present<std::vector<AllegroCheckoutFormInvoiceAddressCompanyId>> ids;
  AllegroCheckoutFormInvoiceAddressCompanyVatPayerStatus vatPayerStatus =
      AllegroCheckoutFormInvoiceAddressCompanyVatPayerStatus::Active;
  Present<std::string> taxId;
  friend bool operator==(const AllegroCheckoutFormInvoiceAddressCompany&,
                         const AllegroCheckoutFormInvoiceAddressCompany&) = default;
};
JSON_RECORD(AllegroCheckoutFormInvoiceAddressCompany, name, ids, vatPayerStatus, taxId)

struct AllegroCheckoutFormInvoiceAddressNaturalPerson {
  std::string firstName;
  std::string lastName;
  friend bool operator==(const AllegroCheckoutFormInvoiceAddressNaturalPerson&,
                         const AllegroCheckoutFormInvoiceAddressNaturalPerson&) = default;
};
JSON_RECORD(AllegroCheckoutFormInvoiceAddressNaturalPerson, firstName, lastName)

struct AllegroCheckoutFormInvoiceAddress {
  std::string street;
  std::string city;
  std::string zipCode;
  std::string countryCode;
  // The party is either kind of record, but the struct does not make the two exclusive. Test each
  // for presence instead of concluding from a missing company that naturalPerson is filled.
  Present<AllegroCheckoutFormInvoiceAddressCompany> company;
  Present<AllegroCheckoutFormInvoiceAddressNaturalPerson> naturalPerson;
  friend bool operator==(const AllegroCheckoutFormInvoiceAddress&, const AllegroCheckoutFormInvoiceAddress&) = default;
};
JSON_RECORD(AllegroCheckoutFormInvoiceAddress, street, city, zipCode, countryCode, company, naturalPerson)

struct AllegroCheckoutFormInvoiceInfo {
  // The flag and the address are independent members, so a true value here does not prove that an
  // address is present. Check the address on its own before reading it.
  bool required = false;
  Present<AllegroCheckoutFormInvoiceAddress> address;
  Present<std::string> dueDate;  // kept as received
  Present<std::vector<std::string>> features;
  friend bool operator==(const AllegroCheckoutFormInvoiceInfo&, const AllegroCheckoutFormInvoiceInfo&) = default;
};
JSON_RECORD(AllegroCheckoutFormInvoiceInfo, required, address, dueDate, features)

// --- Line items -------------------------------------------------------------

struct AllegroOfferProductSetProductReference {
  Uuid id;
  // The quantity is a double and may be missing, and absent must not be taken as 0. Comparison is
  // exact, so a computed 0.1 + 0.2 does not equal a stored 0.3.
  Present<double> quantity;
  friend bool operator==(const AllegroOfferProductSetProductReference&,
                         const AllegroOfferProductSetProductReference&) = default;
};
JSON_RECORD(AllegroOfferProductSetProductReference, id, quantity)

struct AllegroOfferProductSetReference {
  // A bare vector has no absent state, so a product set without products is an empty list.
  // Equality depends on order: the same products listed the other way round make two unequal sets.
  std::vector<AllegroOfferProductSetProductReference> products;
  friend bool operator==(const AllegroOfferProductSetReference&, const AllegroOfferProductSetReference&) = default;
};
JSON_RECORD(AllegroOfferProductSetReference, products)

// The offer of a checkout-form line.
struct AllegroOfferReference {
  std::string id;
  std::string name;
  Present<AllegroExternalId> external;
  Present<AllegroOfferProductSetReference> productSet;
  Present<std::string> hsNumber;
  friend bool operator==(const AllegroOfferReference&, const AllegroOfferReference&) = default;
};
JSON_RECORD(AllegroOfferReference, id, name, external, productSet, hsNumber)

struct AllegroLineItemDeposit {
  AllegroPrice price;
  friend bool operator==(const AllegroLineItemDeposit&, const AllegroLineItemDeposit&) = default;
};
JSON_RECORD(AllegroLineItemDeposit, price)

struct AllegroLineItemReconciliation {
  Present<AllegroPrice> value;
  Present<AllegroLineItemReconciliationType> type;
  // This count is a 32-bit integer, while the quantity of the line item that holds the record is a
  // double. Converting the line's quantity to compare them drops any fraction: 2.5 becomes 2.
  Present<std::int32_t> quantity;
  friend bool operator==(const AllegroLineItemReconciliation&, const AllegroLineItemReconciliation&) = default;
};
JSON_RECORD(AllegroLineItemReconciliation, value, type, quantity)

struct AllegroCheckoutFormAdditionalService {
  Present<std::string> definitionId;
  Present<std::string> name;
  Present<AllegroPrice> price;
  Present<std::int32_t> quantity;
  friend bool operator==(const AllegroCheckoutFormAdditionalService&,
                         const AllegroCheckoutFormAdditionalService&) = default;
};
JSON_RECORD(AllegroCheckoutFormAdditionalService, definitionId, name, price, quantity)

struct AllegroLineItemVoucher {
  Present<std::string> code;
  AllegroLineItemVoucherType type = AllegroLineItemVoucherType::NotebooksForTeachers;
  // The type is required and the status is not, so a voucher without a status is neither Active
  // nor Cancelled. Code that counts active vouchers must decide what to do with it.
  Present<AllegroLineItemVoucherStatus> status;
  Present<std::string> externalTransactionId;
  Present<AllegroLineItemVoucherValue> value;
  friend bool operator==(const AllegroLineItemVoucher&, const AllegroLineItemVoucher&) = default;
};
JSON_RECORD(AllegroLineItemVoucher, code, type, status, externalTransactionId, value)

struct AllegroCheckoutFormLineItemTax {
  Present<std::string> rate;
  Present<std::string> subject;
  Present<std::string> exemption;
  friend bool operator==(const AllegroCheckoutFormLineItemTax&, const AllegroCheckoutFormLineItemTax&) = default;
};
// This is the one record in this header declared with JSON_RECORD_SHORT_ARRAY instead of
// JSON_RECORD. Keep that macro when the member list changes.
JSON_RECORD_SHORT_ARRAY(AllegroCheckoutFormLineItemTax, rate, subject, exemption)

struct AllegroLineItemDiscount {
  // A discount tells its kind but carries no amount, so the list on a line item can explain why a
  // price was lowered, not by how much each discount lowered it.
  Present<AllegroLineItemDiscountType> type;
  friend bool operator==(const AllegroLineItemDiscount&, const AllegroLineItemDiscount&) = default;
};
JSON_RECORD(AllegroLineItemDiscount, type)

struct AllegroCheckoutFormLineItemSerialNumbersEntry {
  std::string value;
  // Three states again: an absent value does not say that the item was kept, only that nothing was
  // stated about a return.
  Present<bool> returned;
  friend bool operator==(const AllegroCheckoutFormLineItemSerialNumbersEntry&,
                         const AllegroCheckoutFormLineItemSerialNumbersEntry&) = default;
};
JSON_RECORD(AllegroCheckoutFormLineItemSerialNumbersEntry, value, returned)

struct AllegroCheckoutFormLineItemSerialNumbers {
  Present<bool> expected;
  // The entries are independent of the flag above, so expected may be true while the list is
  // absent or empty. Comparing the number of entries with the line's quantity has to allow for
  // that.
  Present<std::vector<AllegroCheckoutFormLineItemSerialNumbersEntry>> entries;
  friend bool operator==(const AllegroCheckoutFormLineItemSerialNumbers&,
                         const AllegroCheckoutFormLineItemSerialNumbers&) = default;
};
JSON_RECORD(AllegroCheckoutFormLineItemSerialNumbers, expected, entries)

struct AllegroCheckoutFormLineItem {
  Uuid id;
  AllegroOfferReference offer;
  // The initializer is 0, so a line built in code without a quantity adds nothing to a sum instead
  // of adding an indeterminate number. Being a double, it needs an explicit conversion where whole
  // pieces are counted.
  double quantity = 0;
  // Both prices are required on a checkout-form line, unlike in an order event, where
  // originalPrice may be missing. Code shared between the two kinds of line must handle the absent
  // case.
  AllegroPrice originalPrice;
  AllegroPrice price;
  Present<AllegroLineItemDeposit> deposit;
  Present<AllegroLineItemReconciliation> reconciliation;
  Present<std::vector<AllegroCheckoutFormAdditionalService>> selectedAdditionalServices;
  Present<std::vector<AllegroLineItemVoucher>> vouchers;
  Present<AllegroCheckoutFormLineItemTax> tax;
  Present<OffsetDateTime> boughtAt;
  Present<std::vector<AllegroLineItemDiscount>> discounts;
  Present<AllegroCheckoutFormLineItemSerialNumbers> serialNumbers;
  friend bool operator==(const AllegroCheckoutFormLineItem&, const AllegroCheckoutFormLineItem&) = default;
};
JSON_RECORD(AllegroCheckoutFormLineItem, id, offer, quantity, originalPrice, price, deposit, reconciliation,
            selectedAdditionalServices, vouchers, tax, boughtAt, discounts, serialNumbers)

// The deposit of an offer's product-set element.
struct AllegroProductDeposit {
  Present<Uuid> id;
  Present<std::int32_t> quantity;
  friend bool operator==(const AllegroProductDeposit&, const AllegroProductDeposit&) = default;
};
// No record in this header holds this one, so it has its own entry in the list at the end rather
// than being reached through a larger record.
JSON_RECORD(AllegroProductDeposit, id, quantity)

// --- Checkout form ----------------------------------------------------------

struct AllegroCheckoutForm {
  // The id is a Uuid here but plain text in the reference that an order event carries. Matching an
  // event to its form means converting one of them first.
  Uuid id;
  Present<std::string> messageToSeller;
  AllegroCheckoutFormBuyerReference buyer;
  Present<AllegroCheckoutFormPaymentReference> payment;
  AllegroCheckoutFormStatus status = AllegroCheckoutFormStatus::Bought;
  Present<AllegroCheckoutFormFulfillment> fulfillment;
  Present<AllegroCheckoutFormDeliveryReference> delivery;
  Present<AllegroCheckoutFormInvoiceInfo> invoice;
  std::vector<AllegroCheckoutFormLineItem> lineItems;
  // Surcharges use the same record as the main payment but sit in a bare vector, so having none is
  // an empty list. The booked payments below are wrapped in Present and can be absent as well as
  // empty.
  std::vector<AllegroCheckoutFormPaymentReference> surcharges;
  Present<std::vector<AllegroCheckoutFormCodBookedPayment>> codBookedPayments;
  Present<AllegroCheckoutFormNoteReference> note;
  Present<AllegroCheckoutFormMarketplace> marketplace;
  AllegroCheckoutFormSummary summary;
  Present<std::string> updatedAt;  // kept as received
  Present<std::string> revision;
  // The comparison covers updatedAt and revision too. Two readings of one order that differ in
  // nothing but the revision are unequal, so comparing whole forms does not answer whether the
  // contents changed.
  friend bool operator==(const AllegroCheckoutForm&, const AllegroCheckoutForm&) = default;
};
JSON_RECORD(AllegroCheckoutForm, id, messageToSeller, buyer, payment, status, fulfillment, delivery, invoice,
            lineItems, surcharges, codBookedPayments, note, marketplace, summary, updatedAt, revision)

// One page of GET /order/checkout-forms.
struct AllegroCheckoutForms {
  std::vector<AllegroCheckoutForm> checkoutForms;
  // The counts are doubles, which hold whole numbers exactly up to 2^53. Convert them before using
  // them as an index or offset, and take the number of forms in memory from the vector's size.
  double count = 0;
  double totalCount = 0;
  friend bool operator==(const AllegroCheckoutForms&, const AllegroCheckoutForms&) = default;
};
JSON_RECORD(AllegroCheckoutForms, checkoutForms, count, totalCount)

// --- Waybills of an order ---------------------------------------------------

struct AllegroCheckoutFormAddWaybillCreatedLineItemsInner {
  // In the answer even the line item's id may be missing, so check it before matching the shipment
  // to the lines of an order.
  Present<std::string> id;
  friend bool operator==(const AllegroCheckoutFormAddWaybillCreatedLineItemsInner&,
                         const AllegroCheckoutFormAddWaybillCreatedLineItemsInner&) = default;
};
JSON_RECORD(AllegroCheckoutFormAddWaybillCreatedLineItemsInner, id)

struct AllegroCheckoutFormAddWaybillCreated {
  Present<std::string> id;
  // A waybill is text and must stay so: read as a number, "00123" would become 123 and no longer
  // match. In this answer it may also be absent, though the request below requires it.
  Present<std::string> waybill;
  Present<std::string> carrierId;
  Present<std::string> carrierName;
  Present<std::vector<AllegroCheckoutFormAddWaybillCreatedLineItemsInner>> lineItems;
  Present<std::string> createdAt;  // kept as received
  friend bool operator==(const AllegroCheckoutFormAddWaybillCreated&,
                         const AllegroCheckoutFormAddWaybillCreated&) = default;
};
JSON_RECORD(AllegroCheckoutFormAddWaybillCreated, id, waybill, carrierId, carrierName, lineItems, createdAt)

struct AllegroCheckoutFormOrderWaybillResponse {
  Present<std::vector<AllegroCheckoutFormAddWaybillCreated>> shipments;
  friend bool operator==(const AllegroCheckoutFormOrderWaybillResponse&,
                         const AllegroCheckoutFormOrderWaybillResponse&) = default;
};
JSON_RECORD(AllegroCheckoutFormOrderWaybillResponse, shipments)

// The body of POST /order/checkout-forms/{id}/shipments.
struct AllegroCheckoutFormAddWaybillRequest {
  // The carrier id and waybill are bare strings without an absent state, so leaving one unset
  // yields empty text rather than a missing member. The caller has to fill both before the request
  // is written.
  std::string carrierId;
  std::string waybill;
  Present<std::string> carrierName;
  Present<std::vector<AllegroLineItemReference>> lineItems;
  friend bool operator==(const AllegroCheckoutFormAddWaybillRequest&,
                         const AllegroCheckoutFormAddWaybillRequest&) = default;
};
JSON_RECORD(AllegroCheckoutFormAddWaybillRequest, carrierId, waybill, carrierName, lineItems)

// --- Order events -----------------------------------------------------------

struct AllegroLatestOrderEvent {
  std::string id;
  OffsetDateTime occurredAt;
  friend bool operator==(const AllegroLatestOrderEvent&, const AllegroLatestOrderEvent&) = default;
};
JSON_RECORD(AllegroLatestOrderEvent, id, occurredAt)

struct AllegroOrderEventStats {
  // The Present is the sign of whether there is a latest event. Test it before taking the id,
  // because inside the record both the id and the time are required.
  Present<AllegroLatestOrderEvent> latestEvent;
  friend bool operator==(const AllegroOrderEventStats&, const AllegroOrderEventStats&) = default;
};
JSON_RECORD(AllegroOrderEventStats, latestEvent)

// The buyer of an order event.
struct AllegroBuyerReference {
  std::string id;
  std::string email;
  std::string login;
  bool guest = false;
  Present<AllegroBuyerPreferencesReference> preferences;
  friend bool operator==(const AllegroBuyerReference&, const AllegroBuyerReference&) = default;
};
JSON_RECORD(AllegroBuyerReference, id, email, login, guest, preferences)

// A line item of an order event (not of a checkout form: originalPrice is optional here).
struct AllegroOrderLineItem {
  Uuid id;
  // The offer type differs from the AllegroOfferReference of a checkout-form line, so the two
  // kinds of line cannot be assigned to each other whole.
  AllegroOrderLineItemOfferReference offer;
  double quantity = 0;
  Present<AllegroPrice> originalPrice;
  AllegroPrice price;
  Present<OffsetDateTime> boughtAt;
  friend bool operator==(const AllegroOrderLineItem&, const AllegroOrderLineItem&) = default;
};
JSON_RECORD(AllegroOrderLineItem, id, offer, quantity, originalPrice, price, boughtAt)

// The checkout form an event concerns; its id is read as text here.
struct AllegroCheckoutFormReference {
  std::string id;
  // The revision may be missing, so code that compares it with the revision of a form already held
  // must treat absence as unknown, not as equal.
  Present<std::string> revision;
  friend bool operator==(const AllegroCheckoutFormReference&, const AllegroCheckoutFormReference&) = default;
};
JSON_RECORD(AllegroCheckoutFormReference, id, revision)

struct AllegroOrderEventData {
  AllegroSellerReference seller;
  AllegroBuyerReference buyer;
  std::vector<AllegroOrderLineItem> lineItems;
  // An event may come without a checkout form, so look before following it to an order. Seller,
  // buyer and lines are bare members and are there to read, though the list of lines may be empty.
  Present<AllegroCheckoutFormReference> checkoutForm;
  Present<AllegroOrderMarketplace> marketplace;
  friend bool operator==(const AllegroOrderEventData&, const AllegroOrderEventData&) = default;
};
JSON_RECORD(AllegroOrderEventData, seller, buyer, lineItems, checkoutForm, marketplace)

struct AllegroOrderEvent {
  // Event ids are text and sort character by character, so "10" would come before "9". The time of
  // the event is in occurredAt.
  std::string id;
  AllegroOrderEventData order;
  AllegroOrderEventType type = AllegroOrderEventType::Bought;
  OffsetDateTime occurredAt;
  friend bool operator==(const AllegroOrderEvent&, const AllegroOrderEvent&) = default;
};
JSON_RECORD(AllegroOrderEvent, id, order, type, occurredAt)

struct AllegroOrderEventsList {
  // A bare vector means that a reading without events is an empty list. Code that takes the id of
  // the last element to go on from must check for that first.
  std::vector<AllegroOrderEvent> events;
  friend bool operator==(const AllegroOrderEventsList&, const AllegroOrderEventsList&) = default;
};
JSON_RECORD(AllegroOrderEventsList, events)

}  // namespace vestrano::platforms

// Read in the client, the order orchestrators and their tests: compiled once,
// in records.cpp.
JSON_EXTERN(vestrano::platforms::AllegroCheckoutForm);
// These entries stand outside the namespace, so the names are fully qualified. Each needs its
// counterpart in records.cpp, where the code is compiled, and the two lists must change together.
JSON_EXTERN(vestrano::platforms::AllegroCheckoutForms);
JSON_EXTERN(vestrano::platforms::AllegroCheckoutFormDeliveryReference);
// Read by the client and its tests.
JSON_EXTERN(vestrano::platforms::AllegroOrderEventsList);
JSON_EXTERN(vestrano::platforms::AllegroOrderEventStats);

// Read or written by the tests and the client: compiled once, in records.cpp.
JSON_EXTERN(vestrano::platforms::AllegroCheckoutFormAddWaybillRequest);
JSON_EXTERN(vestrano::platforms::AllegroCheckoutFormBuyerReference);
JSON_EXTERN(vestrano::platforms::AllegroCheckoutFormInvoiceAddress);
JSON_EXTERN(vestrano::platforms::AllegroCheckoutFormInvoiceAddressCompany);
JSON_EXTERN(vestrano::platforms::AllegroCheckoutFormInvoiceAddressCompanyId);
JSON_EXTERN(vestrano::platforms::AllegroCheckoutFormLineItem);
JSON_EXTERN(vestrano::platforms::AllegroCheckoutFormLineItemTax);
JSON_EXTERN(vestrano::platforms::AllegroLineItemReconciliation);
JSON_EXTERN(vestrano::platforms::AllegroLineItemVoucher);
// This entry is an enum, not a record; the same macro is used for both.
JSON_EXTERN(vestrano::platforms::AllegroLineItemVoucherStatus);
JSON_EXTERN(vestrano::platforms::AllegroOrderEvent);
JSON_EXTERN(vestrano::platforms::AllegroProductDeposit);

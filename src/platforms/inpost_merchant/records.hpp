#pragma once
// Records of the InPost Merchant API: the error and paging blocks, the
// organization, orders with their lines, payments, invoice details and
// parcels, returns, refunds and the responsible person of an offer's
// manufacturer. Member names are the JSON keys; every record is read strictly
// (unknown keys skipped, repeated keys refused); optional members read null
// and absence alike. Date-times keep the offset they were written with.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "platforms/records/values.hpp"

namespace vestrano::inpost_merchant {

using platforms::OffsetDateTime;
using platforms::Uuid;

// Shared blocks ---------------------------------------------------------------

struct InpostMerchantErrorDetail {
  std::optional<std::string> field;
  std::optional<std::string> detail;
};
JSON_RECORD(InpostMerchantErrorDetail, field, detail)

struct InpostMerchantErrorResponse {
  std::string errorCode;
  std::optional<std::string> errorMessage;
  std::optional<std::vector<InpostMerchantErrorDetail>> details;
};
JSON_RECORD(InpostMerchantErrorResponse, errorCode, errorMessage, details)

struct InpostMerchantSuccessResponse {
  std::optional<std::string> message;
};
JSON_RECORD(InpostMerchantSuccessResponse, message)

struct InpostMerchantPage {
  std::int32_t limit = 0;
  std::int32_t offset = 0;
  std::int32_t total = 0;
};
JSON_RECORD(InpostMerchantPage, limit, offset, total)

struct InpostMerchantMoney {
  double amount = 0;
  std::string currency;
  friend bool operator==(const InpostMerchantMoney&, const InpostMerchantMoney&) = default;
};
JSON_RECORD(InpostMerchantMoney, amount, currency)

// The same members; no sign check is made on reading.
struct InpostMerchantMoneyNonNegative {
  double amount = 0;
  std::string currency;
};
JSON_RECORD(InpostMerchantMoneyNonNegative, amount, currency)

// Enumerations -----------------------------------------------------------------

enum class InpostMerchantOrderStatus { Created, Accepted, Refused, Rejected, Canceled, Unknown };
JSON_ENUM(InpostMerchantOrderStatus, (Created, "CREATED"), (Accepted, "ACCEPTED"), (Refused, "REFUSED"),
          (Rejected, "REJECTED"), (Canceled, "CANCELED"), (Unknown, "UNKNOWN"))

enum class InpostMerchantPaymentType {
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
JSON_ENUM(InpostMerchantReturnMethod, (Apm, "APM"), (Self, "SELF"), (Courier, "COURIER"))

enum class InpostMerchantReturnSource { User, Admin };
JSON_ENUM(InpostMerchantReturnSource, (User, "USER"), (Admin, "ADMIN"))

enum class InpostMerchantRefundSource { User, Admin, Merchant };
JSON_ENUM(InpostMerchantRefundSource, (User, "USER"), (Admin, "ADMIN"), (Merchant, "MERCHANT"))

enum class InpostMerchantPriceProgramMode { In, Out };
JSON_ENUM(InpostMerchantPriceProgramMode, (In, "IN"), (Out, "OUT"))

enum class InpostMerchantReturnStatus { New, Accepted, Rejected };
JSON_ENUM(InpostMerchantReturnStatus, (New, "NEW"), (Accepted, "ACCEPTED"), (Rejected, "REJECTED"))

enum class InpostMerchantRefundStatus { New, Accepted, Rejected };
JSON_ENUM(InpostMerchantRefundStatus, (New, "NEW"), (Accepted, "ACCEPTED"), (Rejected, "REJECTED"))

enum class InpostMerchantRefundPaymentStatus { New, Refunded, PartiallyRefunded, Declined };
JSON_ENUM(InpostMerchantRefundPaymentStatus, (New, "NEW"), (Refunded, "REFUNDED"),
          (PartiallyRefunded, "PARTIALLY_REFUNDED"), (Declined, "DECLINED"))

enum class InpostMerchantRefundOrigin { Independent, Return, Claim };
JSON_ENUM(InpostMerchantRefundOrigin, (Independent, "INDEPENDENT"), (Return, "RETURN"), (Claim, "CLAIM"))

enum class InpostMerchantPaymentDeclinedReason { MerchantInsufficientBalance, TotalOrderRefundsAmountExceeded };
JSON_ENUM(InpostMerchantPaymentDeclinedReason, (MerchantInsufficientBalance, "MERCHANT_INSUFFICIENT_BALANCE"),
          (TotalOrderRefundsAmountExceeded, "TOTAL_ORDER_REFUNDS_AMOUNT_EXCEEDED"))

enum class InpostMerchantCommandStatus { Pending, Success, Failure };
JSON_ENUM(InpostMerchantCommandStatus, (Pending, "PENDING"), (Success, "SUCCESS"), (Failure, "FAILURE"))

// Organization -------------------------------------------------------------------

struct InpostMerchantOrganizationParent {
  std::optional<Uuid> id;
  std::optional<std::string> name;
  std::optional<std::string> status;
};
JSON_RECORD(InpostMerchantOrganizationParent, id, name, status)

struct InpostMerchantOrganization {
  std::optional<Uuid> id;
  std::optional<InpostMerchantOrganizationParent> parent;
  std::optional<std::string> name;
  std::optional<std::string> type;
  std::optional<std::string> status;
  std::optional<std::string> logoUrl;
  std::optional<std::string> operationalRegion;
};
JSON_RECORD(InpostMerchantOrganization, id, parent, name, type, status, logoUrl, operationalRegion)

// The reply of the order acceptance and of the order command status.
struct InpostMerchantCommandDetails {
  Uuid commandId;
  InpostMerchantCommandStatus status = InpostMerchantCommandStatus::Pending;
};
JSON_RECORD(InpostMerchantCommandDetails, commandId, status)

// Orders ---------------------------------------------------------------------------

struct InpostMerchantAddress {
  std::string street;
  std::string city;
  std::string postCode;
  std::optional<std::string> state;
  std::string countryCode;
  std::string building;
  std::optional<std::string> flat;
};
JSON_RECORD(InpostMerchantAddress, street, city, postCode, state, countryCode, building, flat)

struct InpostMerchantCustomer {
  std::string email;
  std::string firstName;
  std::string lastName;
  std::string phoneNumber;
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
  std::vector<InpostMerchantParcel> parcels;
  std::optional<std::string> name;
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
  std::string productId;
  std::string name;
  std::optional<std::string> ean;
  std::optional<std::string> sku;
};
JSON_RECORD(InpostMerchantOrderProduct, productId, name, ean, sku)

struct InpostMerchantOrderOfferInfoProgramPrice {
  InpostMerchantMoney price;
  InpostMerchantMoney discount;
};
JSON_RECORD(InpostMerchantOrderOfferInfoProgramPrice, price, discount)

struct InpostMerchantOrderOfferInfo {
  Uuid offerId;
  InpostMerchantOrderProduct product;
  InpostMerchantMoney price;
  InpostMerchantMoney finalPrice;
  InpostMerchantMoney basePrice;
  std::optional<InpostMerchantMoney> promotionPrice;
  std::optional<InpostMerchantOrderOfferInfoProgramPrice> programPrice;
  std::optional<std::string> externalId;
};
JSON_RECORD(InpostMerchantOrderOfferInfo, offerId, product, price, finalPrice, basePrice, promotionPrice,
            programPrice, externalId)

// One line of an order; a line carries no quantity.
struct InpostMerchantOrderLineItem {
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
  InpostMerchantPaymentType selectedPaymentType = InpostMerchantPaymentType::Unknown;
  std::vector<InpostMerchantPayment> payments;
};
JSON_RECORD(InpostMerchantPaymentDetails, selectedPaymentType, payments)

struct InpostMerchantInvoiceDetails {
  std::string email;
  InpostMerchantLegalForm legalForm = InpostMerchantLegalForm::Unknown;
  std::optional<std::string> companyName;
  std::optional<std::string> firstName;
  std::optional<std::string> lastName;
  std::optional<std::string> taxIdPrefix;
  std::optional<std::string> taxId;
  std::optional<InpostMerchantAddress> address;
};
JSON_RECORD(InpostMerchantInvoiceDetails, email, legalForm, companyName, firstName, lastName, taxIdPrefix, taxId,
            address)

struct InpostMerchantOrder {
  std::string id;
  Uuid organizationId;
  OffsetDateTime createdAt;
  std::optional<OffsetDateTime> updatedAt;
  InpostMerchantOrderStatus status = InpostMerchantOrderStatus::Unknown;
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
  std::optional<InpostMerchantPage> page;
  std::optional<std::vector<InpostMerchantOrder>> data;
};
JSON_RECORD(InpostMerchantOrders, page, data)

// Offers -----------------------------------------------------------------------------
// Only what the order side reads of an offer: its id, its product's measures
// and its pictures. The offer's other members (status, stock, price, safety data …)
// belong to the offers area and are skipped here like any unknown key.

// The product's measures as the API keeps them: millimetres and grams; no
// range check beyond 32 bits.
struct InpostMerchantDimension {
  json::Opt<std::int32_t, json::OmitNone> width;
  json::Opt<std::int32_t, json::OmitNone> height;
  json::Opt<std::int32_t, json::OmitNone> length;
  json::Opt<std::int32_t, json::OmitNone> weight;
};
JSON_RECORD(InpostMerchantDimension, width, height, length, weight)

struct InpostMerchantOfferProduct {
  json::Opt<InpostMerchantDimension, json::OmitNone> dimension;
};
JSON_RECORD(InpostMerchantOfferProduct, dimension)

struct InpostMerchantImage {
  std::string fileName;
  std::string fileUrl;
  std::int32_t priority = 0;
  friend bool operator==(const InpostMerchantImage&, const InpostMerchantImage&) = default;
};
JSON_RECORD(InpostMerchantImage, fileName, fileUrl, priority)

struct InpostMerchantOffer {
  Uuid id;
  InpostMerchantOfferProduct product;
  // Absent or empty: the pictures may still be among the offer's attachments.
  json::Opt<std::vector<InpostMerchantImage>, json::OmitNone> images;
};
JSON_RECORD(InpostMerchantOffer, id, product, images)

// The marketplace's verdict on an offer; required in the envelope, not read.
struct InpostMerchantOfferMetadata {};
JSON_RECORD_NAMED(InpostMerchantOfferMetadata, "struct InpostMerchantOfferMetadata")

// The reply of GET v1/organizations/{org}/offers/{id}.
struct InpostMerchantOfferDetails {
  InpostMerchantOfferMetadata metadata;
  InpostMerchantOffer offer;
};
JSON_RECORD(InpostMerchantOfferDetails, metadata, offer)

enum class InpostMerchantAttachmentType {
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
  std::string createdAt;
  std::optional<std::string> url;
  std::optional<std::int32_t> priority;
};
JSON_RECORD(InpostMerchantAttachmentInfo, id, name, attachmentType, createdAt, url, priority)

// One page of GET v1/organizations/{org}/offers/{id}/attachments.
struct InpostMerchantAttachments {
  std::optional<InpostMerchantPage> page;
  std::optional<std::vector<InpostMerchantAttachmentInfo>> data;
};
JSON_RECORD(InpostMerchantAttachments, page, data)

// Returns ----------------------------------------------------------------------------

struct InpostMerchantProduct {
  std::string productId;
  std::string name;
  std::optional<std::string> ean;
  std::optional<std::string> productUrl;
  std::optional<std::string> imageUrl;
  std::optional<std::int32_t> quantity;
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

// One manual of an offer's product-safety information.
struct InpostMerchantManual {
  std::string title;
  std::string url;
};
JSON_RECORD(InpostMerchantManual, title, url)

struct InpostMerchantClient {
  std::string firstName;
  std::string lastName;
  std::string email;
  std::string phoneNumber;
};
JSON_RECORD(InpostMerchantClient, firstName, lastName, email, phoneNumber)

struct InpostMerchantReturnReason {
  std::optional<Uuid> id;
  std::optional<std::string> text;
};
JSON_RECORD(InpostMerchantReturnReason, id, text)

struct InpostMerchantReturnOrder {
  std::optional<std::string> orderId;
  std::optional<OffsetDateTime> orderCreated;
  std::optional<InpostMerchantMoney> orderValue;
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
  std::optional<std::string> rejectReason;
  std::optional<Uuid> refundId;
  std::optional<InpostMerchantRefundPaymentStatus> refundPaymentStatus;
  std::optional<InpostMerchantMoney> refundAmount;
  std::optional<InpostMerchantMoneyNonNegative> remainingRefundAmount;
  std::optional<InpostMerchantReturnOrder> order;
};
JSON_RECORD(InpostMerchantReturnDetails, id, orderId, client, displayId, orderLines, trackingNumber,
            originalTrackingNumber, status, createdAt, expiresAt, deliveredAt, organizationName, description,
            parcelSize, returnAddress, returnMethod, source, rejectReason, refundId, refundPaymentStatus,
            refundAmount, remainingRefundAmount, order)

struct InpostMerchantReturnListItem {
  Uuid id;
  std::string orderId;
  InpostMerchantClient client;
  std::optional<std::string> displayId;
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
  InpostMerchantPage page;
  std::vector<InpostMerchantReturnListItem> items;
};
JSON_RECORD(InpostMerchantReturnListResponseV2, page, items)

struct InpostMerchantDictionaryEntry {
  Uuid id;
  std::string code;
  std::optional<std::string> description;
};
JSON_RECORD(InpostMerchantDictionaryEntry, id, code, description)

struct InpostMerchantAcceptReturnResponse {
  std::optional<Uuid> refundId;
};
JSON_RECORD(InpostMerchantAcceptReturnResponse, refundId)

// Request bodies of the return decisions (written only).
struct InpostMerchantAcceptReturnBody {
  InpostMerchantMoney refundAmount;
};
JSON_RECORD(InpostMerchantAcceptReturnBody, refundAmount)
struct InpostMerchantRejectReturnBody {
  Uuid rejectReasonId;
};
JSON_RECORD(InpostMerchantRejectReturnBody, rejectReasonId)

// Refunds ------------------------------------------------------------------------------

struct InpostMerchantCustomerContact {
  std::optional<std::string> fullName;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> address;
};
JSON_RECORD(InpostMerchantCustomerContact, fullName, email, phone, address)

struct InpostMerchantRefundOrder {
  std::string orderId;
  std::optional<OffsetDateTime> orderCreated;
  std::optional<InpostMerchantMoney> orderValue;
  std::optional<InpostMerchantMoneyNonNegative> shippingCost;
  std::optional<InpostMerchantMoney> totalOrderValue;
};
JSON_RECORD(InpostMerchantRefundOrder, orderId, orderCreated, orderValue, shippingCost, totalOrderValue)

struct InpostMerchantRefundReturnedProduct {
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
  std::optional<InpostMerchantRefundPaymentStatus> refundPaymentStatus;
  std::optional<InpostMerchantRefundOrigin> refundSource;
  std::optional<InpostMerchantRefundSource> source;
  std::optional<std::string> returnReason;
  std::optional<std::string> rejectReason;
  std::optional<InpostMerchantPaymentDeclinedReason> paymentDeclinedReason;
  std::optional<InpostMerchantRefundOrder> order;
  std::optional<std::vector<InpostMerchantRefundReturnedProduct>> returnedProducts;
};
JSON_RECORD(InpostMerchantRefundDetails, id, submissionId, displayId, dateSubmitted, status, updatedAt,
            customerContact, refundAmount, refundPaymentStatus, refundSource, source, returnReason, rejectReason,
            paymentDeclinedReason, order, returnedProducts)

// The responsible person of an offer's manufacturer.
struct InpostMerchantResponsiblePerson {
  std::optional<std::string> name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> countryCode;
  std::optional<InpostMerchantAddress> address;
  std::optional<std::string> unstructuredAddress;
};
JSON_RECORD(InpostMerchantResponsiblePerson, name, email, phone, countryCode, address, unstructuredAddress)

}  // namespace vestrano::inpost_merchant

// Compiled once, in records.cpp.
JSON_EXTERN(vestrano::inpost_merchant::InpostMerchantOrder);

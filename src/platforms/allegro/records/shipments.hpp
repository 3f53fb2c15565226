/*
 * Defines the JSON records for the shipment exchange: a delivery proposal suggests the input of a
 * create command, the command's outcome is read from a status record, and that record gives the
 * shipment id which label, cancel and pickup requests then refer to. Pickups repeat the pattern
 * with proposals, a create command and a status. Records that are sent tend to use plain members
 * for what has to be filled in, while records that are received make nearly everything optional.
 * Each struct is followed by the line that lists its JSON keys, and a set of types is declared at
 * the end as compiled in records.cpp.
 */
#pragma once
// Allegro shipment-management records: shipments and their packages, the
// create and cancel commands with their status polls, labels, delivery
// proposals, courier pickups and carrier parcel tracking.
#include <string>
#include <vector>

#include "platforms/allegro/records/common.hpp"

namespace vestrano::platforms {

// Shared by the status records of three commands: creating a shipment, cancelling one and creating
// a pickup. InProgress states no outcome yet, so the ids in those records should be relied on
// after Success and the errors looked at after Error.
enum class AllegroCommandStatus { InProgress, Success, Error };
JSON_ENUM(AllegroCommandStatus, (InProgress, "IN_PROGRESS"), (Success, "SUCCESS"), (Error, "ERROR"))

// The label format a shipment reports; a create request cannot ask for EPL.
enum class AllegroShipmentLabelFormat { Pdf, Zpl, Epl };
// A format read from a shipment cannot be assigned to a create request, because the two
// enumerations are separate types. Convert by name and decide what to do with Epl.
JSON_ENUM(AllegroShipmentLabelFormat, (Pdf, "PDF"), (Zpl, "ZPL"), (Epl, "EPL"))
using AllegroShipmentDtoLabelFormat = AllegroShipmentLabelFormat;

// Pdf and Zpl happen to have the same numbers, 0 and 1, as in AllegroShipmentLabelFormat, but a
// cast is no conversion: Epl is 2 there, and 2 names nothing here.
enum class AllegroShipmentCreateLabelFormat { Pdf, Zpl };
JSON_ENUM(AllegroShipmentCreateLabelFormat, (Pdf, "PDF"), (Zpl, "ZPL"))
using AllegroShipmentCreateRequestDtoLabelFormat = AllegroShipmentCreateLabelFormat;

// One list serves three records: the package reported on a shipment, the package in a create
// request and the package type of a delivery option. A value added for one of them becomes
// possible in the others.
enum class AllegroPackageTypeDto { Dox, Package, Pallet, Other };
JSON_ENUM(AllegroPackageTypeDto, (Dox, "DOX"), (Package, "PACKAGE"), (Pallet, "PALLET"), (Other, "OTHER"))

enum class AllegroDeliveryOptionDeliveryType { Door, Apm, Pudo };
JSON_ENUM(AllegroDeliveryOptionDeliveryType, (Door, "DOOR"), (Apm, "APM"), (Pudo, "PUDO"))
using AllegroDeliveryOptionDtoDeliveryType = AllegroDeliveryOptionDeliveryType;

// Tells whether a delivery option is prepaid or postpaid. The option's limit for cash on delivery
// is a separate, optional member of AllegroDeliveryOptionDtoLimits.
enum class AllegroDeliveryOptionPaymentType { Prepaid, Postpaid };
JSON_ENUM(AllegroDeliveryOptionPaymentType, (Prepaid, "PREPAID"), (Postpaid, "POSTPAID"))
using AllegroDeliveryOptionDtoPaymentType = AllegroDeliveryOptionPaymentType;

// The enumerators are in alphabetical order, not in the order a parcel goes through them:
// Delivered is 1 and InTransit is 2. Comparing two codes with < therefore says nothing about
// progress; use the time of the status for that.
enum class AllegroParcelTrackingStatusCode {
  AvailableForPickup, Delivered, InTransit, Issue, NoticeLeft, Pending, ReleasedForDelivery, Returned
};
JSON_ENUM(AllegroParcelTrackingStatusCode, (AvailableForPickup, "AVAILABLE_FOR_PICKUP"), (Delivered, "DELIVERED"),
          (InTransit, "IN_TRANSIT"), (Issue, "ISSUE"), (NoticeLeft, "NOTICE_LEFT"), (Pending, "PENDING"),
          (ReleasedForDelivery, "RELEASED_FOR_DELIVERY"), (Returned, "RETURNED"))

enum class AllegroLabelPageSize { A4, A6 };
JSON_ENUM(AllegroLabelPageSize, (A4, "A4"), (A6, "A6"))
using AllegroLabelRequestDtoPageSize = AllegroLabelPageSize;

// Where the summary report goes among the labels. It has a meaning only inside
// AllegroLabelRequestDtoSummaryReport, next to the list of fields to print.
enum class AllegroLabelRequestDtoSummaryReportPlacement { Last, Every };
JSON_ENUM(AllegroLabelRequestDtoSummaryReportPlacement, (Last, "LAST"), (Every, "EVERY"))

enum class AllegroLabelRequestDtoSummaryReportField {
  Waybill, OrderId, BuyerLogin, Items, DimsAndWeight, AddLabelText, NotesForOrder, RefNumber, Cod, Insurance
};
// These values are held in a vector, which keeps the caller's order and any repeated field;
// nothing in the record sorts or removes duplicates.
JSON_ENUM(AllegroLabelRequestDtoSummaryReportField, (Waybill, "WAYBILL"), (OrderId, "ORDER_ID"),
          (BuyerLogin, "BUYER_LOGIN"), (Items, "ITEMS"), (DimsAndWeight, "DIMS_AND_WEIGHT"),
          (AddLabelText, "ADD_LABEL_TEXT"), (NotesForOrder, "NOTES_FOR_ORDER"), (RefNumber, "REF_NUMBER"),
          (Cod, "COD"), (Insurance, "INSURANCE"))

// --- Addresses, insurance, cash on delivery ----------------------------------

// Sender and receiver addresses share their ten optional keys; `point` is a pick-up point id.
#define VESTRANO_ALLEGRO_PARTY_ADDRESS(Name)                                                            \
  struct Name {                                                                                         \
    Present<std::string> name;                                                                          \
    Present<std::string> company;                                                                       \
    Present<std::string> street;                                                                        \
    Present<std::string> postalCode;                                                                    \
    Present<std::string> city;                                                                          \
    Present<std::string> state;                                                                         \
    Present<std::string> countryCode;                                                                   \
    Present<std::string> email;                                                                         \
    Present<std::string> phone;                                                                         \
    Present<std::string> point;                                                                         \
    friend bool operator==(const Name&, const Name&) = default;                                         \
  };                                                                                                    \
  JSON_RECORD(Name, name, company, street, postalCode, city, state, countryCode, email, phone, point)

VESTRANO_ALLEGRO_PARTY_ADDRESS(AllegroSenderAddressDto)
VESTRANO_ALLEGRO_PARTY_ADDRESS(AllegroReceiverAddressDto)

// The address a courier collects parcels from.
struct AllegroPickupAddressDto {
  // Differs from the sender and receiver addresses in two ways: there is no `point`, and most
  // parts are plain strings rather than optional ones. A sender address therefore cannot be
  // assigned to it, and copying one means deciding what to put where a part is absent.
  Present<std::string> name;
  Present<std::string> company;
  // A plain string has a value even when nobody set it, namely the empty one. Whoever builds a
  // pickup request has to fill in street, postal code, city, country code, email and phone, since
  // the type cannot show that one was forgotten.
  std::string street;
  std::string postalCode;
  std::string city;
  Present<std::string> state;
  std::string countryCode;
  std::string email;
  std::string phone;
  friend bool operator==(const AllegroPickupAddressDto&, const AllegroPickupAddressDto&) = default;
};
JSON_RECORD(AllegroPickupAddressDto, name, company, street, postalCode, city, state, countryCode, email, phone)

struct AllegroCashOnDeliveryDto {
  // The amount is text, so its digits are kept as given: "10.10" stays "10.10", with no rounding
  // through a binary number and no lost trailing zero. Parse it as a decimal if it has to be added
  // up or compared by value, because "10.1" and "10.10" are unequal as strings.
  std::string amount;
  std::string currency;
  Present<std::string> ownerName;
  Present<std::string> iban;
  friend bool operator==(const AllegroCashOnDeliveryDto&, const AllegroCashOnDeliveryDto&) = default;
};
JSON_RECORD(AllegroCashOnDeliveryDto, amount, currency, ownerName, iban)

// --- Shipments --------------------------------------------------------------

struct AllegroTransportingInfoDto {
  // The carrier is a plain member and its waybill an optional one, so an entry can name a carrier
  // for which no waybill is given.
  std::string carrierId;
  Present<std::string> carrierWaybill;
  friend bool operator==(const AllegroTransportingInfoDto&, const AllegroTransportingInfoDto&) = default;
};
JSON_RECORD(AllegroTransportingInfoDto, carrierId, carrierWaybill)

struct AllegroPackageDto {
  // The package as reported on a shipment. All its members are optional, in contrast to
  // AllegroPackageRequestDto, where type, measurements and weight are plain members.
  Present<std::string> waybill;
  Present<AllegroPackageTypeDto> type;
  Present<AllegroDimensionValue> length;
  Present<AllegroDimensionValue> width;
  Present<AllegroDimensionValue> height;
  Present<AllegroWeightValue> weight;
  Present<std::string> textOnLabel;
  // A list, because a package can have more than one transporting carrier, each with a waybill of
  // its own. Those waybills are separate from the package's `waybill` above, so a search by
  // waybill may need to look at both.
  Present<std::vector<AllegroTransportingInfoDto>> transportingInfo;
  friend bool operator==(const AllegroPackageDto&, const AllegroPackageDto&) = default;
};
JSON_RECORD(AllegroPackageDto, waybill, type, length, width, height, weight, textOnLabel, transportingInfo)

struct AllegroShipmentDto {
  // Every member is optional, so check each before use, the id included. Waybills are not at this
  // level: they are found in the entries of `packages`.
  Present<std::string> id;
  Present<std::string> deliveryMethodId;
  Present<std::string> credentialsId;
  Present<AllegroSenderAddressDto> sender;
  Present<AllegroReceiverAddressDto> receiver;
  Present<std::string> referenceNumber;
  Present<std::vector<AllegroPackageDto>> packages;
  Present<AllegroInsuranceDto> insurance;
  Present<AllegroCashOnDeliveryDto> cashOnDelivery;
  // Plain text rather than OffsetDateTime, so a value in an unexpected form does not have to parse
  // for the shipment to be read. To compare two of these dates as times, parse them first.
  Present<std::string> createdDate;   // kept as received
  Present<std::string> canceledDate;  // kept as received
  Present<std::string> carrier;
  // The wider enumeration, with Epl, since this is a format reported back and not one being asked
  // for.
  Present<AllegroShipmentDtoLabelFormat> labelFormat;
  Present<std::vector<std::string>> additionalServices;
  Present<TextMap> additionalProperties;
  Present<std::vector<std::string>> transport;
  Present<bool> pickupAvailable;
  friend bool operator==(const AllegroShipmentDto&, const AllegroShipmentDto&) = default;
};
// A new member has to be added both to the struct and to this list. Missing here, it would take
// part in operator== but would stay unset on reading and be left out on writing.
JSON_RECORD(AllegroShipmentDto, id, deliveryMethodId, credentialsId, sender, receiver, referenceNumber, packages,
            insurance, cashOnDelivery, createdDate, canceledDate, carrier, labelFormat, additionalServices,
            additionalProperties, transport, pickupAvailable)

struct AllegroPackageRequestDto {
  // Starts as Package, so an ordinary parcel needs no type set, while a pallet or a document does.
  // The measurements and the weight have no optional wrapper and have to be filled in by the
  // caller.
  AllegroPackageTypeDto type = AllegroPackageTypeDto::Package;
  AllegroDimensionValue length;
  AllegroDimensionValue width;
  AllegroDimensionValue height;
  AllegroWeightValue weight;
  Present<std::string> textOnLabel;
  friend bool operator==(const AllegroPackageRequestDto&, const AllegroPackageRequestDto&) = default;
};
JSON_RECORD(AllegroPackageRequestDto, type, length, width, height, weight, textOnLabel)

struct AllegroShipmentCreateRequestDto {
  // The request body for a new shipment, used in two places: as the `input` of the create command
  // and as the `suggestedInput` of a delivery proposal.
  Present<std::string> deliveryMethodId;
  Present<std::string> credentialsId;
  // Sender and receiver are plain members, so both objects are part of the request. Their ten keys
  // are optional, however, so an address with nothing in it is still a valid value of the type;
  // checking that it is complete is up to the code that builds the request.
  AllegroSenderAddressDto sender;
  AllegroReceiverAddressDto receiver;
  Present<std::string> referenceNumber;
  // One request can cover several packages. The vector starts empty and the type sets no minimum,
  // so the caller adds at least the one package it means to send.
  std::vector<AllegroPackageRequestDto> packages;
  Present<AllegroInsuranceDto> insurance;
  Present<AllegroCashOnDeliveryDto> cashOnDelivery;
  // The narrower enumeration, so that asking for Epl does not compile.
  Present<AllegroShipmentCreateLabelFormat> labelFormat;
  Present<std::vector<std::string>> additionalServices;
  Present<TextMap> additionalProperties;
  friend bool operator==(const AllegroShipmentCreateRequestDto&, const AllegroShipmentCreateRequestDto&) = default;
};
JSON_RECORD(AllegroShipmentCreateRequestDto, deliveryMethodId, credentialsId, sender, receiver, referenceNumber,
            packages, insurance, cashOnDelivery, labelFormat, additionalServices, additionalProperties)

struct AllegroShipmentCreateCommandDto {
  // An optional id beside the actual input, the same shape as the cancel and pickup commands. The
  // status records carry a commandId too, which is what links an outcome to its command.
  Present<std::string> commandId;
  // Has the type of AllegroDeliveryProposalDto::suggestedInput, so a suggestion can be copied in
  // whole, adjusted and sent without converting member by member.
  AllegroShipmentCreateRequestDto input;
  friend bool operator==(const AllegroShipmentCreateCommandDto&, const AllegroShipmentCreateCommandDto&) = default;
};
JSON_RECORD(AllegroShipmentCreateCommandDto, commandId, input)

struct AllegroShipmentCancelRequestDto {
  // The id of the shipment, not of the command that created it. It is available from the
  // `shipmentId` of the create command's status or from the `id` of the shipment.
  std::string shipmentId;
  friend bool operator==(const AllegroShipmentCancelRequestDto&, const AllegroShipmentCancelRequestDto&) = default;
};
JSON_RECORD(AllegroShipmentCancelRequestDto, shipmentId)

struct AllegroShipmentCancelCommandDto {
  Present<std::string> commandId;
  // Written one level down, next to the command id. With the id "c1" and the shipment "s1" the
  // command is {"commandId":"c1","input":{"shipmentId":"s1"}}.
  AllegroShipmentCancelRequestDto input;
  friend bool operator==(const AllegroShipmentCancelCommandDto&, const AllegroShipmentCancelCommandDto&) = default;
};
JSON_RECORD(AllegroShipmentCancelCommandDto, commandId, input)

#define VESTRANO_ALLEGRO_SHIPMENT_COMMAND_STATUS(Name)          \
  struct Name {                                                 \
    Present<std::string> commandId;                             \
    Present<AllegroCommandStatus> status;                       \
    Present<std::vector<AllegroError400>> errors;               \
    Present<std::string> shipmentId;                            \
    friend bool operator==(const Name&, const Name&) = default; \
  };                                                            \
  JSON_RECORD(Name, commandId, status, errors, shipmentId)

VESTRANO_ALLEGRO_SHIPMENT_COMMAND_STATUS(AllegroCreateShipmentCommandStatusDto)
VESTRANO_ALLEGRO_SHIPMENT_COMMAND_STATUS(AllegroCancelShipmentCommandStatusDto)

// --- Labels -----------------------------------------------------------------

struct AllegroLabelRequestDtoSummaryReport {
  // Last is a real choice and not a mark for "unset", so a report built without naming a placement
  // asks for LAST.
  AllegroLabelRequestDtoSummaryReportPlacement placement = AllegroLabelRequestDtoSummaryReportPlacement::Last;
  std::vector<AllegroLabelRequestDtoSummaryReportField> fields;
  friend bool operator==(const AllegroLabelRequestDtoSummaryReport&,
                         const AllegroLabelRequestDtoSummaryReport&) = default;
};
JSON_RECORD(AllegroLabelRequestDtoSummaryReport, placement, fields)

struct AllegroLabelRequestDto {
  // One request takes a list of shipments, and the entries are shipment ids, not waybills or
  // command ids.
  std::vector<std::string> shipmentIds;
  Present<AllegroLabelPageSize> pageSize;
  Present<bool> cutLine;
  // Leaving this out and giving a report with an empty `fields` list are different requests, so
  // leave the member unset when no summary is wanted.
  Present<AllegroLabelRequestDtoSummaryReport> summaryReport;
  friend bool operator==(const AllegroLabelRequestDto&, const AllegroLabelRequestDto&) = default;
};
JSON_RECORD(AllegroLabelRequestDto, shipmentIds, pageSize, cutLine, summaryReport)

// --- Courier pickups --------------------------------------------------------

struct AllegroPickupTimeDto {
  // Day and times are kept as text and are not checked here, neither for their form nor for
  // minTime coming before maxTime. The day is a plain member, while either time may be absent.
  std::string date;
  Present<std::string> minTime;
  Present<std::string> maxTime;
  friend bool operator==(const AllegroPickupTimeDto&, const AllegroPickupTimeDto&) = default;
};
JSON_RECORD(AllegroPickupTimeDto, date, minTime, maxTime)

struct AllegroPickupCreateRequestDto {
  std::vector<std::string> shipmentIds;
  // The same type as the entries of `pickupTimes` in a pickup proposal, so a proposed slot can be
  // passed on as it was received. It is optional, so a pickup can also be requested without naming
  // a slot.
  Present<AllegroPickupTimeDto> pickupTime;
  AllegroPickupAddressDto address;
  friend bool operator==(const AllegroPickupCreateRequestDto&, const AllegroPickupCreateRequestDto&) = default;
};
JSON_RECORD(AllegroPickupCreateRequestDto, shipmentIds, pickupTime, address)

struct AllegroPickupCreateCommandDto {
  Present<std::string> commandId;
  AllegroPickupCreateRequestDto input;
  friend bool operator==(const AllegroPickupCreateCommandDto&, const AllegroPickupCreateCommandDto&) = default;
};
JSON_RECORD(AllegroPickupCreateCommandDto, commandId, input)

struct AllegroCreatePickupCommandStatusDto {
  // Written out as a struct because it differs from the two shipment status records: it has
  // pickupId and carrierPickupId where they have shipmentId. Both ids are optional and separate
  // values, so do not use one in place of the other.
  Present<std::string> commandId;
  Present<AllegroCommandStatus> status;
  Present<std::vector<AllegroError400>> errors;
  Present<std::string> pickupId;
  Present<std::string> carrierPickupId;
  friend bool operator==(const AllegroCreatePickupCommandStatusDto&,
                         const AllegroCreatePickupCommandStatusDto&) = default;
};
JSON_RECORD(AllegroCreatePickupCommandStatusDto, commandId, status, errors, pickupId, carrierPickupId)

struct AllegroPickupProposalsRequestDto {
  // Asks for possible slots for these shipments at this address. The address type is that of
  // AllegroPickupCreateRequestDto, so the same object can be reused when the pickup is then
  // created.
  std::vector<std::string> shipmentIds;
  Present<std::string> readyDate;
  AllegroPickupAddressDto address;
  friend bool operator==(const AllegroPickupProposalsRequestDto&, const AllegroPickupProposalsRequestDto&) = default;
};
JSON_RECORD(AllegroPickupProposalsRequestDto, shipmentIds, readyDate, address)
using AllegroPickupProposalsRequest = AllegroPickupProposalsRequestDto;

// Slots are grouped by shipment, so two shipments in one request can be offered different times.
// To collect them together, look for a slot found under each of them.
struct AllegroPickupDateProposalsDto {
  Present<std::string> shipmentId;
  Present<std::vector<AllegroPickupTimeDto>> pickupTimes;
  friend bool operator==(const AllegroPickupDateProposalsDto&, const AllegroPickupDateProposalsDto&) = default;
};
JSON_RECORD(AllegroPickupDateProposalsDto, shipmentId, pickupTimes)

struct AllegroPickupProposalsResponseDto {
  // The address is returned beside the proposals, once for the whole reply and not once for each
  // shipment.
  Present<std::vector<AllegroPickupDateProposalsDto>> proposals;
  Present<AllegroPickupAddressDto> address;
  friend bool operator==(const AllegroPickupProposalsResponseDto&, const AllegroPickupProposalsResponseDto&) = default;
};
JSON_RECORD(AllegroPickupProposalsResponseDto, proposals, address)

struct AllegroPickupDto {
  // The pickup's own id and the carrier's id for it are separate members, and so are `carrier` and
  // `pickupCarrier`. Any of them may be absent.
  Present<std::string> id;
  Present<std::string> carrierPickupId;
  Present<std::string> carrier;
  Present<std::string> pickupCarrier;
  // Uses the sender address type and not AllegroPickupAddressDto, which the pickup requests use.
  // Here each part is optional and `point` exists, so the address read back cannot be assigned to
  // a new request directly.
  Present<AllegroSenderAddressDto> address;
  Present<std::vector<std::string>> shipmentIds;
  Present<std::vector<std::string>> waybills;
  friend bool operator==(const AllegroPickupDto&, const AllegroPickupDto&) = default;
};
JSON_RECORD(AllegroPickupDto, id, carrierPickupId, carrier, pickupCarrier, address, shipmentIds, waybills)

// --- Delivery proposals -----------------------------------------------------

struct AllegroDeliveryOptionDtoLimitsDimensions {
  // Each measurement is optional by itself, so a limit may be given for the length and not for the
  // height. Check them one by one.
  Present<AllegroDimensionValue> length;
  Present<AllegroDimensionValue> width;
  Present<AllegroDimensionValue> height;
  friend bool operator==(const AllegroDeliveryOptionDtoLimitsDimensions&,
                         const AllegroDeliveryOptionDtoLimitsDimensions&) = default;
};
JSON_RECORD(AllegroDeliveryOptionDtoLimitsDimensions, length, width, height)

struct AllegroDeliveryOptionDtoLimits {
  // An absent limit means that none was stated, which is not the same as a limit of zero. Treating
  // the first as the second would rule out every amount.
  Present<AllegroMoneyDto> cashOnDelivery;
  Present<AllegroMoneyDto> insurance;
  Present<AllegroDeliveryOptionDtoLimitsDimensions> dimensions;
  Present<AllegroWeightValue> weight;
  friend bool operator==(const AllegroDeliveryOptionDtoLimits&, const AllegroDeliveryOptionDtoLimits&) = default;
};
JSON_RECORD(AllegroDeliveryOptionDtoLimits, cashOnDelivery, insurance, dimensions, weight)

struct AllegroAdditionalServiceDto {
  // Id and name are plain members, while the description may be absent. In
  // AllegroAdditionalPropertyDto below, the description is a plain member too.
  std::string id;
  std::string name;
  Present<std::string> description;
  friend bool operator==(const AllegroAdditionalServiceDto&, const AllegroAdditionalServiceDto&) = default;
};
JSON_RECORD(AllegroAdditionalServiceDto, id, name, description)

struct AllegroAdditionalPropertyDto {
  std::string id;
  std::string name;
  std::string description;
  // Both flags start as false, so a property built in code counts as not required and not
  // read-only until it is told otherwise.
  bool required = false;
  bool readOnly = false;
  friend bool operator==(const AllegroAdditionalPropertyDto&, const AllegroAdditionalPropertyDto&) = default;
};
JSON_RECORD(AllegroAdditionalPropertyDto, id, name, description, required, readOnly)

struct AllegroDeliveryOptionDto {
  // One way of sending, described by its delivery, payment and package type, its countries and its
  // limits. Each of these is optional, so a filter over options has to decide how to treat one
  // that leaves the filtered member out.
  Present<AllegroDeliveryOptionDeliveryType> deliveryType;
  Present<AllegroDeliveryOptionPaymentType> paymentType;
  Present<AllegroPackageTypeDto> packageType;
  Present<std::string> originCountry;
  Present<std::string> destinationCountry;
  Present<AllegroDeliveryOptionDtoLimits> limits;
  Present<std::vector<AllegroAdditionalServiceDto>> additionalServices;
  Present<std::vector<AllegroAdditionalPropertyDto>> additionalProperties;
  friend bool operator==(const AllegroDeliveryOptionDto&, const AllegroDeliveryOptionDto&) = default;
};
JSON_RECORD(AllegroDeliveryOptionDto, deliveryType, paymentType, packageType, originCountry, destinationCountry, limits,
            additionalServices, additionalProperties)

struct AllegroDeliveryProposalDto {
  Present<std::string> orderId;
  // A complete create request, ready to be the `input` of AllegroShipmentCreateCommandDto. It is
  // optional, so code that relies on the suggestion needs another way of building the request when
  // there is none.
  Present<AllegroShipmentCreateRequestDto> suggestedInput;
  Present<std::vector<AllegroDeliveryOptionDto>> deliveryOptions;
  friend bool operator==(const AllegroDeliveryProposalDto&, const AllegroDeliveryProposalDto&) = default;
};
JSON_RECORD(AllegroDeliveryProposalDto, orderId, suggestedInput, deliveryOptions)

// --- Parcel tracking --------------------------------------------------------

struct AllegroParcelTrackingStatus {
  OffsetDateTime occurredAt;
  // Pending is a real status as well as the starting value, so a default-built entry looks like a
  // received one. The time in `occurredAt` belongs to this single status, not to the parcel as a
  // whole.
  AllegroParcelTrackingStatusCode code = AllegroParcelTrackingStatusCode::Pending;
  Present<std::string> description;
  friend bool operator==(const AllegroParcelTrackingStatus&, const AllegroParcelTrackingStatus&) = default;
};
JSON_RECORD(AllegroParcelTrackingStatus, occurredAt, code, description)

struct AllegroParcelTrackingHistoryTrackingDetails {
  // The record keeps the statuses as a plain list and does not sort them. To find the current one,
  // compare `occurredAt` instead of taking the first or the last entry. The list can be empty, so
  // check before taking either.
  std::vector<AllegroParcelTrackingStatus> statuses;
  OffsetDateTime createdAt;
  OffsetDateTime updatedAt;
  friend bool operator==(const AllegroParcelTrackingHistoryTrackingDetails&,
                         const AllegroParcelTrackingHistoryTrackingDetails&) = default;
};
JSON_RECORD(AllegroParcelTrackingHistoryTrackingDetails, statuses, createdAt, updatedAt)

struct AllegroParcelTrackingHistory {
  std::string waybill;
  // Absent details and details with an empty list of statuses are different answers for the same
  // waybill. Handle both when looking for the latest status.
  Present<AllegroParcelTrackingHistoryTrackingDetails> trackingDetails;
  friend bool operator==(const AllegroParcelTrackingHistory&, const AllegroParcelTrackingHistory&) = default;
};
JSON_RECORD(AllegroParcelTrackingHistory, waybill, trackingDetails)

struct AllegroCarrierParcelTrackingResponse {
  // The carrier is named once and applies to the entries of `waybills`. Each entry repeats its own
  // waybill, so match a result to a request by that text rather than by its position.
  std::string carrierId;
  std::vector<AllegroParcelTrackingHistory> waybills;
  friend bool operator==(const AllegroCarrierParcelTrackingResponse&,
                         const AllegroCarrierParcelTrackingResponse&) = default;
};
JSON_RECORD(AllegroCarrierParcelTrackingResponse, carrierId, waybills)

}  // namespace vestrano::platforms

// Compiled once, in records.cpp.
JSON_EXTERN(vestrano::platforms::AllegroDeliveryProposalDto);
// The codecs of both commands and of the two shipment status records are declared here. The parts
// they contain, such as AllegroShipmentCancelRequestDto, have no line unless they are also used by
// themselves.
JSON_EXTERN(vestrano::platforms::AllegroShipmentCreateCommandDto);
JSON_EXTERN(vestrano::platforms::AllegroShipmentDto);
JSON_EXTERN(vestrano::platforms::AllegroShipmentCancelCommandDto);
JSON_EXTERN(vestrano::platforms::AllegroCreateShipmentCommandStatusDto);
JSON_EXTERN(vestrano::platforms::AllegroCancelShipmentCommandStatusDto);
JSON_EXTERN(vestrano::platforms::AllegroCarrierParcelTrackingResponse);

// Read or written by the tests and the client: compiled once, in records.cpp.
JSON_EXTERN(vestrano::platforms::AllegroAdditionalPropertyDto);
JSON_EXTERN(vestrano::platforms::AllegroDeliveryOptionDto);
JSON_EXTERN(vestrano::platforms::AllegroLabelRequestDto);
JSON_EXTERN(vestrano::platforms::AllegroPackageRequestDto);
JSON_EXTERN(vestrano::platforms::AllegroParcelTrackingStatus);
JSON_EXTERN(vestrano::platforms::AllegroPickupAddressDto);
JSON_EXTERN(vestrano::platforms::AllegroPickupCreateCommandDto);
JSON_EXTERN(vestrano::platforms::AllegroPickupProposalsRequestDto);
JSON_EXTERN(vestrano::platforms::AllegroPickupTimeDto);
// Listed in its own right although the create command contains it, because it is also read or
// written alone. Removing a line here means removing its counterpart in records.cpp, and adding
// one means adding it there.
JSON_EXTERN(vestrano::platforms::AllegroShipmentCreateRequestDto);

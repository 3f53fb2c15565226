#pragma once
// The records of sending a parcel: the addresses, parties, parcels and extras
// of a shipment, the send arguments of the two modes, the answer of a send
// (`CarrierResult`), and a saved sender profile (`Sender`).
//
// The send arguments are only read; `CarrierResult` and `Sender` are also
// written (the command's answer, the journal's stored answer, the list of
// sender profiles). The rules that decide whether a parcel or a sender is
// acceptable belong to the carrier steps, not to these records.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"

namespace vestrano::records {

// A postal address; the country has no default.
struct ShipmentAddress {
  std::string street;
  std::optional<std::string> postalCode;
  std::string city;
  std::optional<std::string> province;
  std::string country;
  friend bool operator==(const ShipmentAddress&, const ShipmentAddress&) = default;
};
JSON_RECORD(ShipmentAddress, street, postalCode, city, province, country)

// A person or firm with its address in the same object.
struct ShipmentParty {
  std::string name;
  std::string company;  // the empty text when there is none
  std::string phone;
  std::string email;
  json::Flatten<ShipmentAddress> address;
  friend bool operator==(const ShipmentParty&, const ShipmentParty&) = default;
};
JSON_RECORD_OBJECT_ONLY(ShipmentParty, name, company, phone, email, address)

// A sender profile as the send form holds it: a `senders` row's id and label,
// then the party with its address, all in one object.
struct ShipmentSender {
  std::string id;
  std::string label;
  json::Flatten<ShipmentParty> party;
  friend bool operator==(const ShipmentSender&, const ShipmentSender&) = default;
};
JSON_RECORD_OBJECT_ONLY(ShipmentSender, id, label, party)

enum class ShipmentParcelType { Parcel, Envelope, Pallet };
JSON_ENUM(ShipmentParcelType, (Parcel, "parcel"), (Envelope, "envelope"), (Pallet, "pallet"))

// One parcel; the measures stay text as typed (kilograms, centimetres).
struct ShipmentParcel {
  std::string id;
  ShipmentParcelType type = ShipmentParcelType::Parcel;
  std::optional<std::string> template_;
  std::string weight;
  std::string length;
  std::string width;
  std::string height;
  bool nonStandard = false;
  friend bool operator==(const ShipmentParcel&, const ShipmentParcel&) = default;
};
JSON_RECORD(ShipmentParcel, id, type, (template_, "template"), weight, length, width, height, nonStandard)

enum class SendParcelExtraKind { Cod, Insurance, Sms, Saturday, Fragile, DeliveryConfirmation, ReturnLabel };
JSON_ENUM(SendParcelExtraKind, (Cod, "cod"), (Insurance, "insurance"), (Sms, "sms"), (Saturday, "saturday"),
          (Fragile, "fragile"), (DeliveryConfirmation, "deliveryConfirmation"), (ReturnLabel, "returnLabel"))

// A field value of a carrier service: a boolean or a text, kept apart.
struct ShipmentServiceValue : std::variant<bool, std::string> {
  using variant::variant;
  friend bool operator==(const ShipmentServiceValue&, const ShipmentServiceValue&) = default;
};
JSON_UNTAGGED_UNION(ShipmentServiceValue)

struct SendParcelExtraValues {
  SendParcelExtraKind id = SendParcelExtraKind::Cod;
  std::map<std::string, ShipmentServiceValue> values;
  friend bool operator==(const SendParcelExtraValues&, const SendParcelExtraValues&) = default;
};
JSON_RECORD(SendParcelExtraValues, id, values)

// How a parcel leaves the sender and how it reaches the recipient. Only what
// the send arguments need of the service-option records.
enum class ShipmentEndpoint { Door, Point };
JSON_ENUM(ShipmentEndpoint, (Door, "door"), (Point, "point"))
struct ShipmentRoute {
  ShipmentEndpoint from = ShipmentEndpoint::Door;
  ShipmentEndpoint to = ShipmentEndpoint::Door;
  friend bool operator==(const ShipmentRoute&, const ShipmentRoute&) = default;
};
JSON_RECORD(ShipmentRoute, from, to)

// A place where a parcel is handed over or delivered.
struct SendParcelPlaceDoor {
  ShipmentAddress address;
  friend bool operator==(const SendParcelPlaceDoor&, const SendParcelPlaceDoor&) = default;
};
JSON_RECORD_NAMED(SendParcelPlaceDoor, "struct variant SendParcelPlace::Door", address)
struct SendParcelPlacePoint {
  std::string pointId;
  friend bool operator==(const SendParcelPlacePoint&, const SendParcelPlacePoint&) = default;
};
JSON_RECORD_NAMED(SendParcelPlacePoint, "struct variant SendParcelPlace::Point", pointId)
using SendParcelPlace = std::variant<SendParcelPlaceDoor, SendParcelPlacePoint>;
JSON_TAGGED_UNION(SendParcelPlace, "kind", "door", "point")

struct SendParcelCarrierNotes {
  std::string contents;
  std::string labelText;
  std::string courierInstruction;
  friend bool operator==(const SendParcelCarrierNotes&, const SendParcelCarrierNotes&) = default;
};
JSON_RECORD(SendParcelCarrierNotes, contents, labelText, courierInstruction)

struct SendParcelInternalNotes {
  std::string warehouseNote;
  std::string internalNote;
  friend bool operator==(const SendParcelInternalNotes&, const SendParcelInternalNotes&) = default;
};
JSON_RECORD(SendParcelInternalNotes, warehouseNote, internalNote)

// What a courier pickup costs.
struct PickupFeeFree {
  friend bool operator==(const PickupFeeFree&, const PickupFeeFree&) = default;
};
JSON_RECORD_NAMED(PickupFeeFree, "struct variant PickupFee::Free")
struct PickupFeePaid {
  Money price;
  friend bool operator==(const PickupFeePaid&, const PickupFeePaid&) = default;
};
JSON_RECORD_NAMED(PickupFeePaid, "struct variant PickupFee::Paid", price)
struct PickupFeeContract {
  friend bool operator==(const PickupFeeContract&, const PickupFeeContract&) = default;
};
JSON_RECORD_NAMED(PickupFeeContract, "struct variant PickupFee::Contract")
using PickupFee = std::variant<PickupFeeFree, PickupFeePaid, PickupFeeContract>;
JSON_TAGGED_UNION(PickupFee, "kind", "free", "paid", "contract")

// One time at which a carrier can collect parcels.
struct PickupSlot {
  std::string id;
  std::string date;
  std::optional<std::string> from;
  std::optional<std::string> to;
  PickupFee fee;
  json::Def<bool> noExactDate;
  friend bool operator==(const PickupSlot&, const PickupSlot&) = default;
};
JSON_RECORD(PickupSlot, id, date, from, to, fee, noExactDate)

struct SendParcelCarrierParams {
  ShipmentChannel channel;
  std::int64_t serviceId = 0;
  ShipmentRoute route;
  std::optional<ShipmentSender> sender;
  ShipmentParty recipient;
  std::optional<SendParcelPlace> origin;
  SendParcelPlace destination;
  std::vector<ShipmentParcel> parcels;
  std::vector<SendParcelExtraValues> extras;
  SendParcelCarrierNotes notes;
  SendParcelInternalNotes internalNotes;
  std::string shipDate;
  std::optional<PickupSlot> pickupSlot;
  std::optional<std::string> orderId;
};
JSON_RECORD(SendParcelCarrierParams, channel, serviceId, route, sender, recipient, origin, destination, parcels, extras, notes, internalNotes, shipDate, pickupSlot,
                  orderId)

struct SendParcelManualParams {
  std::string orderId;
  std::string courier;
  std::string trackingNumber;
  friend bool operator==(const SendParcelManualParams&, const SendParcelManualParams&) = default;
};
JSON_RECORD(SendParcelManualParams, orderId, courier, trackingNumber)

using SendParcelParams = std::variant<SendParcelCarrierParams, SendParcelManualParams>;
JSON_TAGGED_UNION(SendParcelParams, "mode", "carrier", "manual")

// The answer of a send: the parcel went out (with the failure of a later step
// in `labelError`), or the carrier refused it.
struct CarrierSuccess {
  json::Opt<std::string, json::OmitNone> labelError;
  friend bool operator==(const CarrierSuccess&, const CarrierSuccess&) = default;
};
JSON_RECORD_NAMED(CarrierSuccess, "struct variant CarrierResult::Success", labelError)
struct CarrierError {
  std::string message;
  friend bool operator==(const CarrierError&, const CarrierError&) = default;
};
JSON_RECORD_NAMED(CarrierError, "struct variant CarrierResult::Error", message)
using CarrierResult = std::variant<CarrierSuccess, CarrierError>;
JSON_TAGGED_UNION(CarrierResult, "status", "success", "error")

inline CarrierResult carrier_success(std::optional<std::string> label_error = std::nullopt) {
  CarrierSuccess success;
  if (label_error) success.labelError = std::move(*label_error);
  return success;
}
inline CarrierResult carrier_error(std::string message) { return CarrierError{std::move(message)}; }

// The detail of "err_shipment_previous_unconfirmed" when the carrier was asked
// about the earlier send of the order and could not tell: what the seller
// looks for in the carrier's panel before releasing that send knowingly.
struct UnconfirmedSendDetail {
  std::string carrier;                                  // the sending account's platform code
  json::Opt<std::string, json::OmitNone> key;           // the ShipX external_customer_id, the Allegro command id
  json::Opt<std::string, json::OmitNone> startedAt;     // when the send began, UTC
  json::Opt<std::string, json::OmitNone> recipient;     // the recipient's name
  std::vector<ShipmentParcel> parcels;                  // as sent
  friend bool operator==(const UnconfirmedSendDetail&, const UnconfirmedSendDetail&) = default;
};
JSON_RECORD(UnconfirmedSendDetail, carrier, key, startedAt, recipient, parcels)

// A sender profile as the commands exchange it and as a `senders` row reads.
struct Sender {
  json::Def<std::string, json::Always> id;  // absent: ""; null or a number is refused
  std::string label;
  std::string name;
  std::string company;
  std::string phone;
  std::string email;
  std::string street;
  json::Opt<std::string, json::OmitNone> postalCode;
  std::string city;
  json::Opt<std::string, json::OmitNone> province;
  std::string country;
  friend bool operator==(const Sender&, const Sender&) = default;
};
JSON_RECORD(Sender, id, label, name, company, phone, email, street, postalCode, city, province, country)

// The answer of the label open commands where the program has no window to
// show a file in: the addresses ("/transfer/<token>") under which the page
// opens the label PDFs itself. With a window the answer is null (the
// system's viewer opened them).
struct LabelsToOpen {
  std::vector<std::string> urls;
};
JSON_RECORD(LabelsToOpen, urls)

}  // namespace vestrano::records

JSON_EXTERN(vestrano::records::SendParcelParams);
JSON_EXTERN(vestrano::records::CarrierResult);
JSON_EXTERN(vestrano::records::Sender);
JSON_EXTERN(std::vector<vestrano::records::Sender>);

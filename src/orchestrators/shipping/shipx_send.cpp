/*
 * Turns the arguments of a send into one ShipX shipment request and carries that request through
 * to a label and an outcome. send_shipx_parcel drives it: build_shipx_shipment does the local
 * checks, then the account is read, the shipment created and its state polled.
 * finish_shipx_shipment takes over from the polled state, fetches the label and lets
 * shipx_shipment_to_outcome decide whether the send counts as done. The order matters, because the
 * create call divides failures that prove nothing was sent from failures that leave a shipment
 * behind. No state is kept between sends.
 */
#include "orchestrators/shipping/shipx_send.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/json/json.hpp"
#include "diagnostics/journal.hpp"
#include "platforms/common/platform_errors.hpp"
#include "core/unicode_text.hpp"
#include "platforms/inpost_shipx/api/requests.hpp"

namespace vestrano::shipping {

namespace sx = inpost_shipx;
using records::SendParcelPlaceDoor;
using records::SendParcelPlacePoint;

namespace {

// An absent postal code leaves post_code unset instead of sending an empty text.
sx::InpostShipxV1AddressRequest shipx_address(const records::ShipmentAddress& address) {
  sx::InpostShipxV1AddressRequest out;
  out.line1 = address.street;
  out.city = address.city;
  if (address.postalCode) out.post_code = *address.postalCode;
  out.country_code = address.country;
  return out;
}

// ShipX takes a first and a last name beside the full one, so the trimmed name is cut at its last
// space: "A B C" gives first "A B" and last "C". Trimming comes first, since a trailing space
// would otherwise be the cut and leave the last name empty.
sx::InpostShipxV1PeerRequest shipx_party(const records::ShipmentParty& party, const records::ShipmentAddress& address) {
  sx::InpostShipxV1PeerRequest peer;
  const auto name = platforms::trim_unicode(party.name);
  peer.name = name;
  peer.company_name = party.company;
  if (auto space = name.rfind(' '); space != std::string::npos) {
    peer.first_name = name.substr(0, space);
    peer.last_name = name.substr(space + 1);
  } else {
    // A name of one word goes whole into the first name, and the last name is sent as an empty
    // text rather than left out.
    peer.first_name = name;
    peer.last_name = std::string();
  }
  peer.email = party.email;
  peer.phone = shipx_phone(party.phone);
  peer.address = shipx_address(address);
  return peer;
}

// A measure or an amount as ShipX takes it, in single precision. A value
// beyond the largest one would be written as null (a cash on delivery of no
// amount), one below the smallest as 0: each is refused as an unreadable
// text is, before anything is sent.
Result<sx::ShipxRequestDecimal> shipx_request_decimal(double value) {
  const auto single = static_cast<float>(value);
  if (!std::isfinite(single) || !(single > 0)) return fail(err::code_error(err::shipx_parcel_size_invalid));
  return sx::ShipxRequestDecimal{single};
}

// Reads the "amount" value of an extra and always labels it PLN. A missing amount has its own
// code; an amount that is not text, cannot be parsed or falls outside single precision gets the
// same code as a bad parcel measure.
Result<sx::InpostShipxV1MoneyDataRequest> extra_amount(const records::SendParcelExtraValues& extra) {
  auto amount = extra.values.find("amount");
  if (amount == extra.values.end()) return fail(err::code_error(err::shipx_extra_amount_required));
  const auto* text = std::get_if<std::string>(&amount->second);
  if (!text) return fail(err::code_error(err::shipx_parcel_size_invalid));
  auto value = parse_shipx_decimal(*text);
  if (!value) return fail(std::move(value.error()));
  auto single = shipx_request_decimal(*value);
  if (!single) return fail(std::move(single.error()));
  sx::InpostShipxV1MoneyDataRequest money;
  money.amount = *single;
  money.currency = std::string("PLN");
  return money;
}

// Accepts the letter or the ShipX word and returns the word, so "B" and "medium" both give
// "medium". The match is exact: "b" or " B" gives none, which build_shipx_shipment turns into a
// refusal for lockers.
std::optional<std::string> locker_template(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  if (*text == "A" || *text == "small") return "small";
  if (*text == "B" || *text == "medium") return "medium";
  if (*text == "C" || *text == "large") return "large";
  return std::nullopt;
}

// Reads a whole decimal number with an optional sign, or gives none: "+7" is 7, "-3" is -3, while
// "7a" and "+" are none.
std::optional<std::int32_t> parcel_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t start = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  // At most ten digits are taken, so the sum below stays under 10,000,000,000 and cannot overflow
  // 64 bits. Leading zeros count towards the ten.
  if (start == text.size() || text.size() - start > 10) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  if (text[0] == '-') value = -value;
  // Ten digits can still exceed 32 bits: "3000000000" passes the length check and is turned away
  // here.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Looks at the five signature bytes only, enough to keep another kind of answer from being stored
// as a label; the rest of the document is not checked.
bool is_pdf(std::string_view body) { return body.size() >= 5 && body.substr(0, 5) == "%PDF-"; }

}  // namespace

// The single mapping from option ids to services. Building and sending refuse an id without a
// service, whereas finish_shipx_shipment only records an empty service name, because by then the
// shipment exists.
std::optional<sx::InpostShipxV1ServiceCode> shipx_service_for_id(std::int64_t service_id) {
  if (service_id == 1) return sx::InpostShipxV1ServiceCode::InpostLockerStandard;
  if (service_id == 2) return sx::InpostShipxV1ServiceCode::InpostCourierStandard;
  return std::nullopt;
}

Result<double> parse_shipx_decimal(std::string_view text) {
  return parse_parcel_dimension(text, err::shipx_parcel_size_invalid);
}

// "+48 123 456 789" becomes "48123456789" and then "123456789". The length test protects a
// nine-digit number that itself starts with 48, which stays whole.
std::string shipx_phone(std::string_view phone) {
  std::string digits;
  for (char c : phone)
    if (c >= '0' && c <= '9') digits += c;
  if (digits.size() == 11 && digits.starts_with("48")) digits.erase(0, 2);
  return digits;
}

// Purely local: it makes no request, so each refusal here comes before anything is sent. The
// checks run in a fixed order and the first failure decides the code the seller sees.
Result<sx::InpostShipxV1CreateShipmentRequest> build_shipx_shipment(const records::SendParcelCarrierParams& params) {
  auto service = shipx_service_for_id(params.serviceId);
  if (!service) return fail(err::code_error(err::not_available));
  const bool locker = *service == sx::InpostShipxV1ServiceCode::InpostLockerStandard;
  if (!params.sender) return fail(err::code_error(err::shipx_sender_required));
  if (params.parcels.size() != 1) return fail(err::code_error(err::shipx_single_parcel_only));
  if (params.pickupSlot) return fail(err::code_error(err::shipx_pickup_separate));
  if (!platforms::trim_unicode(params.notes.courierInstruction).empty())
    return fail(err::code_error(err::shipx_courier_instruction_unsupported));

  const auto& parcel = params.parcels.front();
  sx::InpostShipxV1ParcelRequest request_parcel;
  // The parcel id is optional for the request: one that is not a 32-bit number is left out and
  // does not stop the send.
  if (auto id = parcel_number(parcel.id)) request_parcel.id = *id;
  auto kilograms = parse_shipx_decimal(parcel.weight);
  if (!kilograms) return fail(std::move(kilograms.error()));
  // Parsing proves the number is positive as a double; this second check is still needed because a
  // tiny positive double can round to 0 in single precision.
  auto weight = shipx_request_decimal(*kilograms);
  if (!weight) return fail(std::move(weight.error()));
  request_parcel.weight = sx::InpostShipxV1ParcelRequestWeight{*weight, std::string("kg")};
  request_parcel.is_non_standard = parcel.nonStandard;
  // A locker parcel is described by its template and a courier parcel by its three sides, so only
  // the matching input is checked. Sides filled in for a locker send are ignored.
  if (locker) {
    auto size = locker_template(parcel.template_);
    if (!size) return fail(err::code_error(err::shipx_template_required));
    if (parcel.nonStandard) return fail(err::code_error(err::shipx_locker_non_standard));
    request_parcel.template_ = *size;
  } else {
    sx::ShipxRequestDecimal sides[3] = {};
    const std::string* texts[] = {&parcel.length, &parcel.width, &parcel.height};
    for (int i = 0; i < 3; ++i) {
      auto centimetres = parse_shipx_decimal(*texts[i]);
      if (!centimetres) return fail(std::move(centimetres.error()));
      // Sides arrive in centimetres and leave in millimetres: "12,5" is read as 12.5 and sent as
      // 125. The multiplication comes before the range check, so the value tested is the one sent.
      auto side = shipx_request_decimal(*centimetres * 10);
      if (!side) return fail(std::move(side.error()));
      sides[i] = *side;
    }
    sx::InpostShipxV1ParcelRequestDimensions dimensions;
    dimensions.length = sides[0];
    dimensions.width = sides[1];
    dimensions.height = sides[2];
    dimensions.unit = std::string("mm");
    request_parcel.dimensions = dimensions;
  }

  sx::InpostShipxV1CustomAttributesRequest attributes;
  const auto* door = std::get_if<SendParcelPlaceDoor>(&params.destination);
  const auto* point = std::get_if<SendParcelPlacePoint>(&params.destination);
  // The destination must fit the service: a locker send needs a point and a courier send needs a
  // door address. After this block, point is non-null for a locker and door is non-null for a
  // courier.
  if (locker) {
    if (!point) return fail(err::code_error(err::shipx_locker_point_required));
    attributes.target_point = point->pointId;
  } else if (!door) {
    return fail(err::code_error(err::shipx_courier_address_required));
  }

  const auto& sender = params.sender->party.value;
  // Points into params, as does the replacement below, so no address is copied until shipx_party
  // builds the request.
  const records::ShipmentAddress* sender_address = &sender.address.value;
  // The default when no origin is given, and it also stays for a door origin. Only an origin point
  // changes it, together with the drop-off point.
  attributes.sending_method = std::string("dispatch_order");
  if (params.origin) {
    if (const auto* from_point = std::get_if<SendParcelPlacePoint>(&*params.origin)) {
      if (!locker) return fail(err::code_error(err::shipx_courier_sender_address_required));
      attributes.sending_method = std::string("parcel_locker");
      attributes.dropoff_point = from_point->pointId;
    } else {
      // A door origin replaces just the sender's address; the name, company, e-mail and phone
      // still come from the sender's party.
      sender_address = &std::get<SendParcelPlaceDoor>(*params.origin).address;
    }
  }

  sx::InpostShipxV1CreateShipmentRequest request;
  const auto& recipient = params.recipient;
  // For a courier the receiver's address is the destination door, which may differ from the
  // address in the recipient's own record. A locker send uses the recipient's record, since the
  // place of delivery is already in target_point.
  request.receiver = shipx_party(recipient, !locker && door ? door->address : recipient.address.value);
  request.sender = shipx_party(sender, *sender_address);
  request.reference = platforms::trim_unicode(params.notes.labelText);
  // Cash on delivery and insurance each fill one field of the request, so if a kind is listed
  // twice the later amount replaces the earlier one. An extra of another kind refuses the whole
  // send instead of being dropped silently.
  for (const auto& extra : params.extras) {
    if (extra.id != records::SendParcelExtraKind::Cod && extra.id != records::SendParcelExtraKind::Insurance)
      return fail(err::code_error(err::shipx_extra_unsupported));
    auto money = extra_amount(extra);
    if (!money) return fail(std::move(money.error()));
    if (extra.id == records::SendParcelExtraKind::Cod) request.cod = *money;
    else request.insurance = *money;
  }
  request.service = *service;
  request.custom_attributes = attributes;
  request.parcels.push_back(std::move(request_parcel));
  return request;
}

// Succeeds only with both an id and a non-empty tracking number. The id is checked first because
// the message about a missing number quotes it.
Result<CarrierSendOutcome> shipx_shipment_to_outcome(const sx::InpostShipxV1GetShipmentResponse& shipment,
                                                     std::string service_name, std::optional<std::string> label,
                                                     bool pickup_available) {
  if (!shipment.id) return fail(sx::shipx_error_into_anyhow(sx::report_shipx_failure("przesyłka bez id")));
  if (!shipment.tracking_number || shipment.tracking_number->empty())
    return fail(AppError::message(fmt::format(
        "Przesyłka ShipX {} istnieje, ale numer nie został jeszcze potwierdzony; nie nadawaj ponownie", *shipment.id)));
  CarrierSendOutcome outcome;
  outcome.carrier = "inpost";
  outcome.service_name = std::move(service_name);
  outcome.external_id = std::to_string(*shipment.id);
  outcome.master_number = *shipment.tracking_number;
  // A send has exactly one parcel, so its number and the master number are the same.
  outcome.parcels.push_back({*shipment.tracking_number, std::nullopt, std::move(label)});
  // Cancelling is offered only in these two states; an absent status counts as not cancellable.
  outcome.cancellable = shipment.status && (*shipment.status == "created" || *shipment.status == "offers_prepared");
  outcome.pickup_available = pickup_available;
  return outcome;
}

// The kind of result tells the caller what may have happened at ShipX: not_sent before the create
// call, CarrierRejected when ShipX answered that call with an error, and a plain error when the
// state is unknown. Keep each exit in its class when changing this code, as a wrong one could
// permit a second shipment.
Task<CarrierSendResult> send_shipx_parcel(const sx::ShipxClient& client, const records::SendParcelCarrierParams& params,
                                          ShipxSendOptions options) {
  auto step = [&](std::string_view name) {
    if (options.on_step) options.on_step(name);
  };
  // 1-3: nothing has reached ShipX yet.
  auto service = shipx_service_for_id(params.serviceId);
  if (!service) co_return not_sent(err::code_error(err::not_available));
  // Built before the first request, so bad input is refused without contacting ShipX.
  auto request = build_shipx_shipment(params);
  if (!request) co_return not_sent(std::move(request.error()));
  // Supplies the organisation id that the create and label calls need, and the list of services
  // the account may use. It only reads, so a failure here is still not_sent.
  auto organization = co_await sx::get_shipx_account_organization(client);
  if (!organization) {
    const auto& e = organization.error();
    if (const auto* api = e.api()) co_return not_sent(AppError::message(platforms::map_shipx_api_error(api->status, api->body, api->body_dropped)));
    co_return not_sent(sx::shipx_error_into_anyhow(e));
  }
  const std::string service_code(json::enum_text(*service));
  bool offered = false;
  for (const auto& s : organization->services.value) offered = offered || s == service_code;
  if (!offered) co_return not_sent(err::code_error(err::shipx_service_unavailable));

  // Must be set before the create call; a key added later would not be on the shipment and could
  // not be used to find it.
  if (options.shipment_key) request->external_customer_id = *options.shipment_key;

  // 4. The create call: from here on the shipment may exist at ShipX.
  auto created = co_await sx::create_shipx_shipment(client, organization->id, *request);
  if (!created) {
    const auto& e = created.error();
    // An API error means ShipX answered and refused. Without such an answer the request may still
    // have arrived, so the plain error below leaves the outcome open.
    if (const auto* api = e.api()) co_return CarrierRejected{platforms::map_shipx_api_error(api->status, api->body, api->body_dropped)};
    co_return sx::shipx_error_into_anyhow(e);
  }
  step("created");
  // The create reply is copied into the type of a status read, so that polling and finishing work
  // on one shape whether or not a read ever takes place.
  sx::InpostShipxV1GetShipmentResponse state;
  state.id = created->id;
  state.status = created->status;
  state.tracking_number = created->tracking_number;
  state.service = created->service;
  state.reference = created->reference;

  // 5-6. Wait for the tracking number. A failed read leaves the outcome
  // unknown: it is never a refusal, since the shipment was created.
  auto& clock = client.clock ? *client.clock : http::system_policy_clock();
  // Without an id there is nothing to ask for; the send then goes on to shipx_shipment_to_outcome,
  // which fails it.
  if (state.id) {
    // Pauses before each read, so the defaults wait up to 30 x 1000 ms, about 30 seconds, plus the
    // time of the reads. A create reply that is no longer pending skips the loop. Running out of
    // polls is not an error here: the missing number is noticed when the outcome is built.
    for (int polls = 0; polls < options.max_polls && sx::shipx_shipment_pending(state); ++polls) {
      co_await clock.sleep_until(clock.now() + options.poll_pause);
      auto read = co_await sx::fetch_shipx_shipment(client, std::to_string(*state.id));
      if (!read) {
        const auto& e = read.error();
        std::string text = e.api() ? platforms::map_shipx_api_error(e.api()->status, e.api()->body, e.api()->body_dropped)
                                   : sx::shipx_error_into_anyhow(e).full_text();
        report_error_line("inpost_shipx",
                          fmt::format("przesyłka {} utworzona, odczyt stanu nieudany: {}", *state.id, text));
        // The context carries the shipment id, so the failure says which shipment already exists.
        co_return AppError::message(std::move(text))
            .context(fmt::format("przesyłka ShipX {} utworzona, stan nieznany", *state.id), TextOrigin::Built);
      }
      state = std::move(read->value);
    }
  }
  step("polled");

  auto finished = co_await finish_shipx_shipment(client, organization->id, state, params, options.on_step);
  if (!finished) co_return std::move(finished.error());
  co_return std::move(*finished);
}

// Works from the given state and does no polling of its own, so the caller must have waited for
// the number first.
Task<Result<CarrierSendOutcome>> finish_shipx_shipment(const sx::ShipxClient& client, std::int64_t organization_id,
                                                       const sx::InpostShipxV1GetShipmentResponse& state,
                                                       const records::SendParcelCarrierParams& params,
                                                       const SendStepObserver& on_step) {
  // 7. The label, when there is a number; any failure leaves the send without one.
  std::optional<std::string> label;
  if (state.id && state.tracking_number && !state.tracking_number->empty()) {
    sx::InpostShipxV1LabelsRequest labels_request;
    labels_request.shipment_ids.push_back(*state.id);
    auto fetched = co_await sx::fetch_shipx_labels(client, organization_id, labels_request);
    // A failed fetch and a body that is not a PDF end the same way, with no label, because the
    // shipment itself is already valid.
    if (fetched && is_pdf(fetched->body)) label = std::move(fetched->body);
  }
  if (on_step) on_step("labelled");

  // 8. The outcome.
  auto service = shipx_service_for_id(params.serviceId);
  const std::string service_code = service ? std::string(json::enum_text(*service)) : std::string();
  // Pickup is offered only for an explicit door origin; an absent origin or a drop-off point gives
  // false.
  const bool pickup = params.origin && std::holds_alternative<SendParcelPlaceDoor>(*params.origin);
  auto outcome = shipx_shipment_to_outcome(state, service_code, std::move(label), pickup);
  if (!outcome) {
    nlohmann::json data = nullptr;
    // Parsing with exceptions turned off keeps a problem in this diagnostic copy from hiding the
    // real error, which is returned below.
    if (auto text = json::write_text(state); !text.empty()) data = nlohmann::json::parse(text, nullptr, false);
    diagnostics::record_operation_event("inpost_shipx/send_parcel", "przesyłka bez numeru po odpytywaniu", data);
    co_return fail(std::move(outcome.error()));
  }
  co_return std::move(*outcome);
}

}  // namespace vestrano::shipping

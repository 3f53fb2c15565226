#include "orchestrators/shipping/allegro_send.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/ids.hpp"
#include "orchestrators/orders/platforms/allegro_orders.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::shipping {

namespace pa = platforms;

namespace {

pa::Present<std::string> non_empty_trimmed(std::string_view text) {
  auto trimmed = platforms::trim_unicode(text);
  if (trimmed.empty()) return {};
  return trimmed;
}

pa::AllegroDimensionValue centimetres(double value) {
  pa::AllegroDimensionValue out;
  out.value = value;
  out.unit.emplace(pa::AllegroDimensionValueUnit::Centimeter);
  return out;
}

// "12.50" from 1250 minor units, "-0.05" from -5.
std::string minor_units_text(std::int64_t minor) {
  const bool negative = minor < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(minor) : static_cast<std::uint64_t>(minor);
  return fmt::format("{}{}.{:02}", negative ? "-" : "", magnitude / 100, magnitude % 100);
}

constexpr std::pair<std::string_view, std::string_view> kCarrierKeywords[] = {
    {"inpost", "inpost"}, {"dhl", "dhl"}, {"dpd", "dpd"},   {"orlen", "orlen"}, {"pocztex", "poczta-polska"},
    {"poczta", "poczta-polska"}, {"gls", "gls"}, {"ups", "ups"}, {"fedex", "fedex"}, {"packeta", "packeta"},
};

// The fields the sender's and the receiver's address have in common.
template <class Dto, class Party, class Address>
Dto allegro_address(const Party& party, const Address& address) {
  Dto out;
  out.name = non_empty_trimmed(party.name);
  out.company = non_empty_trimmed(party.company);
  out.street = address.street;
  out.postalCode = address.postalCode.value_or("");
  out.city = address.city;
  out.countryCode = pa::normalize_allegro_country_code(address.country);
  out.email = party.email;
  out.phone = pa::normalize_phone_number(party.phone, address.country);
  return out;
}

}  // namespace

Result<pa::AllegroPackageRequestDto> build_allegro_package(const records::ShipmentParcel& parcel,
                                                           std::string_view label_text) {
  pa::AllegroPackageRequestDto package;
  auto weight = parse_parcel_dimension(parcel.weight, err::parcel_weight_required);
  if (!weight) return fail(std::move(weight.error()));
  package.weight.value = *weight;
  package.weight.unit.emplace(pa::AllegroWeightValueUnit::Kilograms);
  if (parcel.template_) {
    double height = 0;
    if (*parcel.template_ == "A") height = 8;
    else if (*parcel.template_ == "B") height = 19;
    else if (*parcel.template_ == "C") height = 41;
    else
      return fail(err::code_with_detail_error(err::parcel_template_unknown, nlohmann::json{{"template", *parcel.template_}}));
    package.length = centimetres(64);
    package.width = centimetres(38);
    package.height = centimetres(height);
  } else {
    auto length = parse_parcel_dimension(parcel.length, err::parcel_length_required);
    if (!length) return fail(std::move(length.error()));
    auto width = parse_parcel_dimension(parcel.width, err::parcel_width_required);
    if (!width) return fail(std::move(width.error()));
    auto height = parse_parcel_dimension(parcel.height, err::parcel_height_required);
    if (!height) return fail(std::move(height.error()));
    package.length = centimetres(*length);
    package.width = centimetres(*width);
    package.height = centimetres(*height);
  }
  switch (parcel.type) {
    case records::ShipmentParcelType::Parcel: package.type = pa::AllegroPackageTypeDto::Package; break;
    case records::ShipmentParcelType::Envelope: package.type = pa::AllegroPackageTypeDto::Dox; break;
    case records::ShipmentParcelType::Pallet: package.type = pa::AllegroPackageTypeDto::Pallet; break;
  }
  package.textOnLabel = non_empty_trimmed(label_text);
  return package;
}

pa::AllegroSenderAddressDto build_allegro_sender_address(const records::ShipmentSender& sender) {
  const auto& party = sender.party.value;
  return allegro_address<pa::AllegroSenderAddressDto>(party, party.address.value);
}

Result<pa::AllegroShipmentCreateCommandDto> build_allegro_shipment_create_command(const records::SendParcelCarrierParams& params,
                                                                           pa::AllegroSenderAddressDto sender,
                                                                           std::optional<std::string> credentials_id) {
  if (sender.phone) sender.phone = pa::normalize_phone_number(*sender.phone, sender.countryCode.value_or(""));
  if (params.origin)
    if (const auto* point = std::get_if<records::SendParcelPlacePoint>(&*params.origin))
      if (auto id = non_empty_trimmed(point->pointId)) sender.point = *id;

  const auto& recipient = params.recipient;
  const auto* door = std::get_if<records::SendParcelPlaceDoor>(&params.destination);
  const auto& address = door ? door->address : recipient.address.value;
  auto receiver = allegro_address<pa::AllegroReceiverAddressDto>(recipient, address);
  if (const auto* point = std::get_if<records::SendParcelPlacePoint>(&params.destination))
    receiver.point = non_empty_trimmed(point->pointId);

  pa::AllegroShipmentCreateRequestDto input;
  for (const auto& parcel : params.parcels) {
    auto package = build_allegro_package(parcel, params.notes.labelText);
    if (!package) return fail(std::move(package.error()));
    input.packages.push_back(std::move(*package));
  }
  if (input.packages.empty()) return fail(err::code_error(err::shipment_parcel_required));
  input.referenceNumber = non_empty_trimmed(params.notes.contents);
  for (const auto& parcel : params.parcels)
    if (parcel.nonStandard) input.additionalServices = std::vector<std::string>{"ADDITIONAL_HANDLING"};
  // Every extra's amount must read, and none is below zero (Allegro would
  // refuse a negative cash on delivery or insurance only once the seller
  // confirmed); only cash on delivery and insurance are sent.
  for (const auto& extra : params.extras) {
    auto amount = extra.values.find("amount");
    if (amount == extra.values.end()) continue;
    const auto* text = std::get_if<std::string>(&amount->second);
    if (!text) continue;
    auto cleaned = platforms::trim_unicode(*text);
    for (char& c : cleaned)
      if (c == ',') c = '.';
    auto minor = orders::parse_amount_minor(cleaned);
    if (!minor || *minor < 0)
      return fail(err::code_with_detail_error(err::shipment_extra_amount_invalid, nlohmann::json{{"amount", cleaned}}));
    if (extra.id != records::SendParcelExtraKind::Cod && extra.id != records::SendParcelExtraKind::Insurance) continue;
    if (extra.id == records::SendParcelExtraKind::Cod) {
      pa::AllegroCashOnDeliveryDto cod;
      cod.amount = minor_units_text(*minor);
      cod.currency = "PLN";
      input.cashOnDelivery = cod;
    } else {
      pa::AllegroInsuranceDto insurance;
      insurance.amount = minor_units_text(*minor);
      insurance.currency = "PLN";
      input.insurance = insurance;
    }
  }
  input.credentialsId = credentials_id ? pa::Present<std::string>(*credentials_id) : pa::Present<std::string>();
  input.sender = std::move(sender);
  input.receiver = std::move(receiver);
  input.labelFormat = pa::AllegroShipmentCreateLabelFormat::Pdf;
  pa::AllegroShipmentCreateCommandDto command;
  command.commandId = new_uuid_v4();
  command.input = std::move(input);
  return command;
}

std::string allegro_shipment_rejection_message(const std::vector<pa::AllegroError400>& errors) {
  std::vector<std::string_view> texts;
  for (const auto& e : errors) {
    const auto& text = e.userMessage ? e.userMessage : e.message;
    if (text && !platforms::trim_unicode(*text).empty()) texts.push_back(*text);
  }
  if (texts.empty()) return std::string(err::allegro_shipment_rejected);
  return fmt::format("Allegro: {}", fmt::join(texts, "; "));
}

std::optional<std::string> detect_allegro_carrier_code(std::string_view text) {
  auto lowered = platforms::lower_unicode(text);
  std::vector<std::string> words;
  std::string word;
  // Words are runs of letters and digits; every byte of a multi-byte UTF-8
  // character counts as a letter, which keeps Polish letters inside words.
  for (char c : lowered) {
    const auto b = static_cast<unsigned char>(c);
    const bool part = (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b >= 0x80;
    if (part) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  for (const auto& [keyword, code] : kCarrierKeywords)
    for (const auto& w : words)
      if (w == keyword) return std::string(code);
  return std::nullopt;
}

CarrierSendOutcome build_allegro_sent_shipment(const pa::AllegroShipmentDto& shipment, const pa::AllegroCheckoutForm& form,
                                               std::optional<std::string> label) {
  CarrierSendOutcome outcome;
  std::optional<std::string> method_name;
  if (form.delivery && form.delivery->method && form.delivery->method->name) method_name = *form.delivery->method->name;
  std::optional<std::string> code;
  if (shipment.transport)
    for (const auto& text : *shipment.transport)
      if (!code) code = detect_allegro_carrier_code(text);
  if (!code && shipment.carrier) code = detect_allegro_carrier_code(*shipment.carrier);
  if (!code && method_name) code = detect_allegro_carrier_code(*method_name);
  outcome.carrier = code.value_or("other");
  const auto trimmed_name = method_name ? platforms::trim_unicode(*method_name) : std::string();
  outcome.service_name = trimmed_name.empty() ? "Wysyłam z Allegro" : trimmed_name;
  if (shipment.packages && !shipment.packages->empty()) {
    for (const auto& package : *shipment.packages)
      outcome.parcels.push_back({package.waybill.value_or(""), std::nullopt, std::nullopt});
  } else {
    outcome.parcels.push_back({"", std::nullopt, std::nullopt});
  }
  outcome.parcels.front().label = std::move(label);
  if (shipment.id) outcome.external_id = *shipment.id;
  outcome.cancellable = true;
  if (shipment.pickupAvailable) outcome.pickup_available = *shipment.pickupAvailable;
  return outcome;
}

Task<CarrierSendResult> send_allegro_parcel(const pa::AllegroApiClient& client,
                                            const records::SendParcelCarrierParams& params,
                                            std::optional<std::string> checkout_form_id, AllegroSendOptions options) {
  auto step = [&](std::string_view name) {
    if (options.on_step) options.on_step(name);
  };
  if (!checkout_form_id) co_return not_sent(err::code_error(err::allegro_shipment_order_only));
  const std::string order_id = *checkout_form_id;
  auto proposal = co_await pa::get_allegro_delivery_proposals(client, order_id);
  if (!proposal) co_return not_sent(pa::allegro_error_into_failure(proposal.error()));
  auto form = co_await pa::get_allegro_checkout_form(client, order_id);
  if (!form) co_return not_sent(pa::allegro_error_into_failure(form.error()));
  auto option = pa::allegro_delivery_option_id(*proposal, *form);
  if (!option || static_cast<std::int64_t>(*option) != params.serviceId)
    co_return not_sent(err::code_error(err::allegro_shipment_service_unavailable));
  std::optional<std::string> credentials;
  if (proposal->suggestedInput && proposal->suggestedInput->credentialsId)
    credentials = *proposal->suggestedInput->credentialsId;
  pa::AllegroSenderAddressDto sender;
  if (params.sender) sender = build_allegro_sender_address(*params.sender);
  else if (proposal->suggestedInput) sender = proposal->suggestedInput->sender;
  else co_return not_sent(err::code_error(err::allegro_shipment_sender_missing));
  auto command = build_allegro_shipment_create_command(params, std::move(sender), credentials);
  if (!command) co_return not_sent(std::move(command.error()));
  // The id kept in the send journal: after a crash the command's status is
  // read back by it.
  if (options.command_id) command->commandId = *options.command_id;

  // From the create call on, Allegro may create the shipment.
  auto created = co_await pa::post_allegro_shipment_create_command(client, *command);
  if (!created) {
    if (const auto* reply = created.error().http()) {
      print_error_line(fmt::format("[allegro] POST /shipment-management/shipments/create-commands: HTTP {} {}",
                                   reply->status, reply->body.dump()));
      co_return CarrierRejected{pa::allegro_error_into_failure(created.error()).text()};
    }
    co_return pa::allegro_error_into_failure(created.error());
  }
  step("created");
  const std::string command_id = created->commandId ? *created->commandId : command->commandId.value_or("");
  auto waiting = wait_for_allegro_create_command(client, command_id, options.command_deadline);
  auto waited = co_await std::move(waiting);
  if (auto* rejected = std::get_if<CarrierRejected>(&waited)) co_return std::move(*rejected);
  if (auto* failed = std::get_if<AppError>(&waited)) co_return std::move(*failed);
  if (std::holds_alternative<AllegroCommandUnknown>(waited))
    co_return AppError::message("Allegro nie zna komendy")
        .context(fmt::format("komenda nadania {}: stan nieznany", command_id), TextOrigin::Built);
  step("polled");
  co_return co_await finish_allegro_shipment(client, std::get<AllegroCommandDone>(waited).shipment_id, order_id,
                                             *form, options.on_step);
}

Task<AllegroCommandWait> wait_for_allegro_create_command(const pa::AllegroApiClient& client, std::string command_id,
                                                         std::chrono::seconds deadline_after) {
  auto& clock = client.clock ? *client.clock : http::system_policy_clock();
  const auto deadline = clock.now() + deadline_after;
  for (;;) {
    auto reply = co_await pa::get_allegro_shipment_create_command_status(client, command_id);
    if (!reply && reply.error().is_http_status(404)) co_return AllegroCommandUnknown{};
    if (!reply) {
      co_return pa::allegro_error_into_failure(reply.error())
          .context(fmt::format("komenda nadania {}: stan nieznany", command_id), TextOrigin::Built);
    }
    const auto& status = reply->record;
    if (status.status == pa::AllegroCommandStatus::Success && status.shipmentId)
      co_return AllegroCommandDone{*status.shipmentId};
    if (status.status == pa::AllegroCommandStatus::Error)
      co_return CarrierRejected{allegro_shipment_rejection_message(status.errors.value_or(
          std::vector<pa::AllegroError400>{}))};
    const auto still_running =
        AppError::message(fmt::format("komenda nadania {} wciąż w toku po limicie czasu", command_id));
    // The next poll waits as the reply's Retry-After asks; a pause that
    // would reach the deadline ends the wait at once.
    const auto delay = pa::allegro_operation_poll_delay(reply->headers, deadline - clock.now());
    if (!delay) co_return still_running;
    co_await clock.sleep_until(clock.now() + *delay);
    if (clock.now() > deadline) co_return still_running;
  }
}

Task<CarrierSendOutcome> finish_allegro_shipment(const pa::AllegroApiClient& client, std::string shipment_id,
                                                 std::string order_id, const pa::AllegroCheckoutForm& form,
                                                 const SendStepObserver& on_step) {
  pa::AllegroShipmentDto shipment;
  if (auto read = co_await pa::get_allegro_shipment(client, shipment_id)) {
    shipment = std::move(*read);
  } else {
    print_error_line(fmt::format("[allegro] przesyłka {} utworzona, odczyt nieudany: {}", shipment_id,
                                 pa::allegro_error_into_failure(read.error()).full_text()));
  }
  shipment.id = shipment_id;
  std::optional<std::string> label;
  pa::AllegroLabelRequestDto label_request;
  label_request.shipmentIds.push_back(shipment_id);
  label_request.pageSize = pa::AllegroLabelPageSize::A6;
  if (auto bytes = co_await pa::download_allegro_shipment_labels(client, label_request)) {
    // Only a PDF is a label: anything else answered (a proxy's page, an
    // error's text) would be stored as one and never fetched again.
    if (bytes->size() >= 5 && bytes->starts_with("%PDF-"))
      label = std::move(*bytes);
    else if (!bytes->empty())
      print_error_line(fmt::format("[allegro] etykieta przesyłki {}: Allegro nie zwróciło etykiety PDF", shipment_id));
  } else {
    print_error_line(fmt::format("[allegro] etykieta przesyłki {}: {}", shipment_id,
                                 pa::allegro_error_into_failure(bytes.error()).full_text()));
  }
  if (on_step) on_step("labelled");
  auto marked = co_await pa::update_allegro_order_fulfillment(client, order_id, pa::AllegroCheckoutFormFulfillmentStatus::Sent);
  if (!marked)
    print_error_line(fmt::format("[allegro] status SENT zamówienia {}: {}", order_id,
                                 pa::allegro_error_into_failure(marked.error()).full_text()));
  co_return build_allegro_sent_shipment(shipment, form, std::move(label));
}

}  // namespace vestrano::shipping

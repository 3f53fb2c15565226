/*
 * Builds the send form for an Allegro delivery proposal. One pass over the proposal's delivery
 * options gathers the parcel types, the need for special handling and the highest amount limits,
 * and the form is then filled from those totals. Whether any option ends at a point also steers
 * the parcel input, the point source and the pickup mode. The checkout form supplies the service
 * name and, with the proposal, the service id.
 */
#include "orchestrators/orders/order_details/allegro_send_options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/error_codes.hpp"
#include "orchestrators/orders/order_details/send_options.hpp"
#include "orchestrators/orders/platforms/carrier_codes.hpp"
#include "platforms/allegro/allegro_api.hpp"

namespace vestrano::orders {

namespace {

using namespace platforms;
using namespace records;

// The whole text must be a number: "12.50" gives 12.5, while "12,50", " 12" and an empty text give
// none. The finite check is needed because from_chars also accepts "inf" and "nan".
std::optional<double> decimal_amount(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<ShipmentParcelType> parcel_type_of(const std::optional<AllegroPackageTypeDto>& type) {
  if (type == AllegroPackageTypeDto::Dox) return ShipmentParcelType::Envelope;
  if (type == AllegroPackageTypeDto::Package) return ShipmentParcelType::Parcel;
  if (type == AllegroPackageTypeDto::Pallet) return ShipmentParcelType::Pallet;
  return std::nullopt;  // OTHER and a missing type
}

}  // namespace

// One point option is enough, even when the other options go to an address.
bool allegro_proposal_point_delivery(const AllegroDeliveryProposalDto& proposal) {
  if (!proposal.deliveryOptions) return false;
  return std::ranges::any_of(*proposal.deliveryOptions, [](const AllegroDeliveryOptionDto& option) {
    return option.deliveryType == AllegroDeliveryOptionDeliveryType::Apm ||
           option.deliveryType == AllegroDeliveryOptionDeliveryType::Pudo;
  });
}

ServiceField make_amount_field_spec(std::string_view label_key, double max) {
  ServiceField field;
  field.key = "amount";
  FormTextKey label{std::string(label_key), {}};
  label.params = std::map<std::string, std::string>{{"currency", "zł"}};
  field.label = std::move(label);
  field.required = true;
  FormControlNumber number;
  number.min = 0;
  number.max = max;
  field.control = number;
  return field;
}

Result<AllegroProposalSendOptions> build_allegro_proposal_send_options(const AllegroDeliveryProposalDto& proposal,
                                                                       const AllegroCheckoutForm& form) {
  // The send step finds the chosen service by this same id.
  const auto service_id = allegro_delivery_option_id(proposal, form);
  if (!service_id) return fail(err::code_error(err::shipment_not_offered));
  // Stays null when the form has no delivery or no method; otherwise it points into the form.
  const auto* method = form.delivery && form.delivery->method ? &*form.delivery->method : nullptr;

  AllegroProposalSendOptions options;
  SendParcelServiceOption service;
  service.id = static_cast<std::int64_t>(*service_id);
  service.name = method && method->name ? *method->name : std::string("Wysyłam z Allegro");
  service.description = FormText(FormTextKey{"courierOrder.serviceDescriptions.allegroShipping", {}});

  const bool point = allegro_proposal_point_delivery(proposal);
  bool non_standard = false;
  std::optional<double> cod, insurance;
  auto& types = options.parcels.types;
  if (proposal.deliveryOptions)
    for (const auto& option : *proposal.deliveryOptions) {
      const auto type = parcel_type_of(option.packageType);
      // Types are listed once, in the order the options first name them. Options with an unmapped
      // type add nothing here, but their services and limits still count.
      if (type && std::find(types.begin(), types.end(), *type) == types.end()) types.push_back(*type);
      if (option.additionalServices)
        for (const auto& extra : *option.additionalServices)
          non_standard = non_standard || extra.id == "ADDITIONAL_HANDLING";
      // Must come after the type and service checks above, which also apply to options without
      // limits.
      if (!option.limits) continue;
      // Keeps the larger amount: limits of 5000 and 10000 from two options give 10000. The first
      // readable amount is compared with itself and so becomes the start value; a missing or
      // unreadable one changes nothing. The two limits may come from different options.
      auto take = [](std::optional<double>& highest, const auto& money) {
        if (!money) return;
        if (auto amount = decimal_amount(money->amount)) highest = std::max(highest.value_or(*amount), *amount);
      };
      take(cod, option.limits->cashOnDelivery);
      take(insurance, option.limits->insurance);
    }
  // The form needs at least one type to choose from, so a proposal that names none falls back to a
  // plain parcel.
  if (types.empty()) types = {ShipmentParcelType::Parcel};
  // Locker sizes need both a point option and a service name that resolves to the InPost locker
  // service; other point deliveries ask for dimensions. The name is read here, before the service
  // is moved into the options below.
  if (point && normalize_carrier_code(service.name).service == std::optional<std::string_view>("inpost_paczkomat"))
    options.parcels.input = ParcelInputTemplates{locker_parcel_templates()};
  else
    options.parcels.input = ParcelInputDimensions{};
  if (non_standard) options.parcels.options = {ShipmentParcelOption::NonStandard};
  options.parcels.maxCount = 1;
  // The extra is offered only when some option named a readable limit, which becomes the field's
  // maximum.
  if (cod)
    options.extras.push_back(
        {SendParcelExtraKind::Cod, {make_amount_field_spec("courierOrder.serviceFields.codAmount", *cod)}});
  if (insurance)
    options.extras.push_back({SendParcelExtraKind::Insurance,
                              {make_amount_field_spec("courierOrder.serviceFields.insuranceAmount", *insurance)}});
  options.texts = {100u, 100u, std::nullopt};
  options.points = point ? PointSource::Search : PointSource::Map;
  options.pickup = point ? PickupMode::Optional : PickupMode::DropOff;
  options.services = {std::move(service)};
  return options;
}

}  // namespace vestrano::orders

/*
 * Decides which ShipX services an account may use and builds the send form for each of them. The
 * two loading functions read the organization first and then pass plain records to build functions
 * that make no requests. Service ids, ShipX codes and the organization's enabled list are tied
 * together by one lookup from id to code. The form builder does not check its id, so the check
 * belongs before it, as the loading function does.
 */
#include "orchestrators/orders/order_details/send_options.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "platforms/inpost_shipx/api/requests.hpp"
#include "platforms/inpost_shipx/records.hpp"

namespace vestrano::orders {

namespace {

using namespace records;

// Both views point at string literals, so the code returned by the lookup stays valid for the
// whole program.
constexpr std::string_view kLockerCode = "inpost_locker_standard";
constexpr std::string_view kCourierCode = "inpost_courier_standard";

// Compares the exact code text against the organization's enabled services; an empty list offers
// nothing.
bool organization_offers(const inpost_shipx::InpostShipxV1Organization& organization, std::string_view code) {
  const auto& enabled = static_cast<const std::vector<std::string>&>(organization.services);
  return std::find(enabled.begin(), enabled.end(), code) != enabled.end();
}

}  // namespace

std::optional<std::string_view> shipx_service_code(std::int64_t service_id) {
  if (service_id == kShipxLockerService) return kLockerCode;
  if (service_id == kShipxCourierService) return kCourierCode;
  return std::nullopt;
}

std::vector<ParcelTemplate> locker_parcel_templates() {
  std::vector<ParcelTemplate> out;
  // Just the height differs between the sizes. The label names the height first, while the limits
  // start with 64 and 38 and take the height third, so the two orders must not be mixed up.
  for (auto [id, height] : {std::pair{"A", 8.0}, std::pair{"B", 19.0}, std::pair{"C", 41.0}}) {
    ParcelTemplate t;
    t.id = id;
    t.label = fmt::format("{} — {} × {} × {} cm", id, height, 38, 64);
    t.limits = ParcelLimits{64, 38, height, 25};
    out.push_back(std::move(t));
  }
  return out;
}

ServiceField shipx_amount_field(std::string_view label_key) {
  ServiceField field;
  field.key = "amount";
  field.label = FormTextKey{std::string(label_key), {}};
  field.required = true;
  FormControlNumber number;
  number.min = 0.01;
  number.step = 0.01;
  field.control = number;
  return field;
}

std::vector<SendParcelServiceGroup> build_shipx_send_parcel_options(
    const inpost_shipx::InpostShipxV1Organization& organization,
    const std::vector<inpost_shipx::InpostShipxV1Service>& services) {
  // The group is returned even when no service is enabled; callers then get one group with an
  // empty list, not an empty result.
  SendParcelServiceGroup group;
  group.courier = "inpost";
  for (const auto id : {kShipxLockerService, kShipxCourierService}) {
    // Dereferencing is valid because both ids in this loop have a code. An id added here needs its
    // code in the lookup too, or this reads an empty optional.
    const auto code = *shipx_service_code(id);
    if (!organization_offers(organization, code)) continue;
    // The code serves as the name until the service list supplies one. The first entry with this
    // code decides, and if it has no name the code remains.
    std::string name(code);
    for (const auto& service : services) {
      if (service.id != code) continue;
      if (service.name) name = *service.name;  // an empty name stays empty
      break;
    }
    SendParcelServiceOption option;
    option.id = id;
    option.name = std::move(name);
    group.services.push_back(std::move(option));
  }
  return {std::move(group)};
}

// Any id other than the locker's gets the courier form, so the id must be checked by the caller.
SendParcelServiceDetails build_shipx_send_parcel_form(std::int64_t service_id) {
  const bool locker = service_id == kShipxLockerService;
  SendParcelServiceDetails form;
  using End = ShipmentEndpoint;
  // A locker parcel ends at a point and may start at a door or a point; a courier parcel goes from
  // door to door.
  if (locker) form.routes = {{End::Door, End::Point}, {End::Point, End::Point}};
  else form.routes = {{End::Door, End::Door}};
  if (locker) form.parcels.input = ParcelInputTemplates{locker_parcel_templates()};
  else form.parcels.input = ParcelInputDimensions{};
  form.parcels.types = {ShipmentParcelType::Parcel};
  form.parcels.maxCount = 1;
  // The non-standard option is for parcels entered by dimensions; locker parcels are bound to the
  // fixed sizes.
  if (!locker) form.parcels.options = {ShipmentParcelOption::NonStandard};
  form.extras = {{SendParcelExtraKind::Cod, {shipx_amount_field("courierOrder.serviceFields.codAmount")}},
                 {SendParcelExtraKind::Insurance, {shipx_amount_field("courierOrder.serviceFields.insuranceAmount")}}};
  form.texts = {std::nullopt, 100u, std::nullopt};
  form.pickup = PickupMode::Separate;
  if (locker) form.points = PointSource::Map;
  return form;
}

// The organization decides which services appear, and the service list just supplies their names.
// Still, a failure of either request fails the whole load.
Task<Result<std::vector<SendParcelServiceGroup>>> load_shipx_send_parcel_options(inpost_shipx::ShipxClient client) {
  auto organization = co_await inpost_shipx::get_shipx_account_organization(client);
  if (!organization) co_return fail(inpost_shipx::shipx_error_into_anyhow(organization.error()));
  auto services = co_await inpost_shipx::fetch_shipx_services(client);
  if (!services) co_return fail(inpost_shipx::shipx_error_into_anyhow(services.error()));
  co_return build_shipx_send_parcel_options(*organization, services->services());
}

Task<Result<SendParcelServiceDetails>> load_shipx_send_parcel_form(inpost_shipx::ShipxClient client,
                                                                   std::int64_t service_id) {
  auto organization = co_await inpost_shipx::get_shipx_account_organization(client);
  if (!organization) co_return fail(inpost_shipx::shipx_error_into_anyhow(organization.error()));
  const auto code = shipx_service_code(service_id);
  // This check must precede the form builder, which would answer an unknown id such as 5 with the
  // courier form. It follows the organization request, so a failure there is reported first.
  if (!code) co_return fail(err::code_error(err::not_available));
  if (!organization_offers(*organization, *code)) co_return fail(err::code_error(err::shipx_service_unavailable));
  co_return build_shipx_send_parcel_form(service_id);
}

}  // namespace vestrano::orders

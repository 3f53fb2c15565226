#pragma once
// What a sending account offers for the send form. Only InPost ShipX accounts
// send parcels from the form; their two services have the fixed ids 1 (parcel
// locker, "inpost_locker_standard") and 2 (courier, "inpost_courier_standard").
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "platforms/inpost_shipx/api/client.hpp"
#include "records/shipping_options.hpp"

namespace vestrano::inpost_shipx {
struct InpostShipxV1Organization;
struct InpostShipxV1Service;
}

namespace vestrano::orders {

inline constexpr std::int64_t kShipxLockerService = 1;
inline constexpr std::int64_t kShipxCourierService = 2;

// The ShipX service code of a service id; none for any other id.
std::optional<std::string_view> shipx_service_code(std::int64_t service_id);

// The locker sizes A, B and C, labelled "A — 8 × 38 × 64 cm" and so on.
std::vector<records::ParcelTemplate> locker_parcel_templates();

// The amount field of a cash-on-delivery or insurance extra: required, a
// number from 0.01 in steps of 0.01, labelled by the key without parameters.
records::ServiceField shipx_amount_field(std::string_view label_key);

// One group "inpost" with the services the organization has enabled (locker
// first), each named by the service list's entry of its code when that entry
// has a name, else by the code.
std::vector<records::SendParcelServiceGroup> build_shipx_send_parcel_options(
    const inpost_shipx::InpostShipxV1Organization& organization,
    const std::vector<inpost_shipx::InpostShipxV1Service>& services);

// The form of service 1 or 2.
records::SendParcelServiceDetails build_shipx_send_parcel_form(std::int64_t service_id);

// The account's services, read from ShipX (organization, then the service list).
Task<Result<std::vector<records::SendParcelServiceGroup>>> load_shipx_send_parcel_options(
    inpost_shipx::ShipxClient client);
// The form of one service; "err_not_available" for an id other than 1 or 2,
// "err_shipx_service_unavailable" when the organization has not enabled it.
Task<Result<records::SendParcelServiceDetails>> load_shipx_send_parcel_form(inpost_shipx::ShipxClient client,
                                                                            std::int64_t service_id);

}  // namespace vestrano::orders

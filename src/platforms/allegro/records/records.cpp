// The one compiled copy of the codec for the Allegro records that several
// sources read or write.
#include <nlohmann/json.hpp>

#include "platforms/allegro/records/orders.hpp"
#include "platforms/allegro/records/returns.hpp"
#include "platforms/allegro/records/shipments.hpp"

JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutForm);
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutForms);
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutFormDeliveryReference);
JSON_INSTANTIATE(vestrano::platforms::AllegroDeliveryProposalDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroShipmentCreateCommandDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroOrderEventsList);
JSON_INSTANTIATE(vestrano::platforms::AllegroOrderEventStats);
JSON_INSTANTIATE(vestrano::platforms::AllegroShipmentDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroShipmentCancelCommandDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroCreateShipmentCommandStatusDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroCancelShipmentCommandStatusDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroCarrierParcelTrackingResponse);
JSON_INSTANTIATE(vestrano::platforms::AllegroCustomerReturn);
JSON_INSTANTIATE(vestrano::platforms::AllegroCustomerReturnResponse);
JSON_INSTANTIATE(vestrano::platforms::AllegroRefundDetails);
JSON_INSTANTIATE(vestrano::platforms::AllegroGetRefundedPayments200Response);

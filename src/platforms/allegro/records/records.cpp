// The one compiled copy of the codec for the Allegro records that several
// sources read or write.
#include <nlohmann/json.hpp>

#include "platforms/allegro/records/orders.hpp"
#include "platforms/allegro/records/shipments.hpp"

JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutForm);
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutForms);
JSON_INSTANTIATE(vestrano::platforms::AllegroCheckoutFormDeliveryReference);
JSON_INSTANTIATE(vestrano::platforms::AllegroDeliveryProposalDto);
JSON_INSTANTIATE(vestrano::platforms::AllegroShipmentCreateCommandDto);

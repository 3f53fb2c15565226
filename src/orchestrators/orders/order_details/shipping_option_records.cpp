// The one compiled copy of the codec for the shipping option records that the
// commands write and their tests read.
#include "records/shipping_options.hpp"

#include <nlohmann/json.hpp>

JSON_INSTANTIATE(vestrano::records::SendParcelServiceOption);
JSON_INSTANTIATE(std::vector<vestrano::records::SendParcelServiceGroup>);
JSON_INSTANTIATE(vestrano::records::SendParcelServiceDetails);
JSON_INSTANTIATE(vestrano::records::AllegroProposalSendOptions);
JSON_INSTANTIATE(vestrano::records::OrderShipmentOptions);
JSON_INSTANTIATE(vestrano::records::OrderShipmentOptionDetails);

// The shipping records' reading and writing, compiled once.
#include <nlohmann/json.hpp>

#include "records/parcel_send.hpp"

JSON_INSTANTIATE(vestrano::records::SendParcelParams);
JSON_INSTANTIATE(vestrano::records::CarrierResult);
JSON_INSTANTIATE(vestrano::records::Sender);
JSON_INSTANTIATE(std::vector<vestrano::records::Sender>);

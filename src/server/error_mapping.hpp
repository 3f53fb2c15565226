#pragma once
// The text a vendor-server error reply becomes for the front end.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace vestrano::server {

std::string map_server_error_response(const nlohmann::json& body, std::uint16_t status);
std::string map_backup_server_error(const nlohmann::json& body, std::uint16_t status);
// One organisation choice of a 409 reply: {"id","name"} or nothing.
std::optional<nlohmann::ordered_json> read_organization_choice(const nlohmann::json& element);

}  // namespace vestrano::server

#pragma once
// Marketplace access tokens: signed packages from the vendor server, the
// per-account cache, the waits after 503 and the process-wide fetch lock.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::server {

inline constexpr std::array<std::chrono::milliseconds, 6> kTokenFetchRetryDelays = {
    std::chrono::milliseconds(250),  std::chrono::milliseconds(500),  std::chrono::milliseconds(1000),
    std::chrono::milliseconds(2000), std::chrono::milliseconds(3000), std::chrono::milliseconds(3000)};

// Each writes "[integrations] <field>: <detail>" and gives "err_integration_token".
AppError reject_integration_token(std::string_view field, std::string_view detail);
AppError reject_integration_token_value(std::string_view field, std::string value);

std::string read_text_claim(const nlohmann::json& claims, std::string_view name);
std::string read_subject_claim_text(const nlohmann::json& claims);
std::string integration_error_reason_code(std::string_view reason);

Status check_eurohermes_token_package(std::string_view platform, std::string_view token, const nlohmann::json& claims);

// Verifies a package at the given wall-clock time.
Result<nlohmann::json> verify_integration_token_package(const VendorSettings& settings, std::string_view package,
                                                        std::string_view nonce, std::int32_t owner_id,
                                                        std::string_view expected_type,
                                                        std::chrono::system_clock::time_point now);

boost::asio::awaitable<Result<std::string>> get_integration_access_token(VendorContext& ctx, std::int64_t account_id);
boost::asio::awaitable<Status> fetch_integration_access_token(VendorContext& ctx, std::int64_t account_id);
// Forgets the cached token of a signed-in owner's account after the platform
// refused it; a failure is only written to the error output.
boost::asio::awaitable<void> drop_integration_access_token(VendorContext& ctx, std::int64_t account_id);
boost::asio::awaitable<void> report_integration_token_invalid(VendorContext& ctx, std::int64_t account_id,
                                                              std::string message);

}  // namespace vestrano::server

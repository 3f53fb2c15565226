#pragma once
// The text a failed marketplace, carrier or KSeF reply becomes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/http_client.hpp"

namespace vestrano::platforms {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The most of a peer's error body that is read for its message (the HTTP
// client keeps no more than one byte past it of these peers' error bodies).
using http::kErrorBodyReadLimit;
// The body as a JSON value, discarded when it is not JSON or is past the
// read limit.
nlohmann::json read_error_body(std::string_view body, std::size_t body_dropped = 0);

// The code of the status class with its detail, for example
// err_platform_rejected:{"platform":"Erli","status":502}.
std::string platform_status_error_code(std::string_view display_name, std::uint16_t status);
// One message from a description and its details; none when nothing is left.
std::optional<std::string> compose_platform_error_message(std::string_view description,
                                                          const std::vector<std::string>& details);

// `body_dropped`: the bytes of the body past what the client kept, counted
// in the whole size the fallback line tells. A body past the read limit is
// read for its messages from its head (error_body_head.hpp): a message the
// head ends in is shown as far as it goes, followed by the cut marker naming
// the whole body's size.
std::string map_erli_api_error(std::uint16_t status, const HeaderList& headers, std::string_view body,
                               std::size_t body_dropped = 0);
std::string map_ksef_api_error(std::uint16_t status, std::string_view body, std::size_t body_dropped = 0);
// `head`: the body as it came when it is past the read limit (`body` then
// holds its text), whose head is read for the messages.
std::string map_allegro_api_error(std::uint16_t status, const nlohmann::json& body, std::size_t body_dropped = 0,
                                  std::string_view head = {});
std::string map_shipx_api_error(std::uint16_t status, std::string_view body, std::size_t body_dropped = 0);

// InPost Merchant's error body ("errorMessage", and "details" of "field"
// and "detail"): "InPost Merchant: " and its texts, bounded and masked as
// every platform's message; none when it gives none.
std::optional<std::string> map_inpost_merchant_error_details(std::string_view body, std::size_t body_dropped = 0);

// A KSeF status record (code, description, details).
std::string map_ksef_status_error(std::int64_t code, std::string_view description,
                                  const std::vector<std::string>& details);
// The offline certificate's key failures told apart from the online ones.
std::string map_ksef_key_error_code(std::string_view code);

enum class OfferCommandStatus { InProgress, Success, Error };
struct OfferCommandError {
  std::optional<std::string> field_name;
  std::string message;
};
// None on success; otherwise the failure text.
std::optional<std::string> format_offer_command_failure(OfferCommandStatus status, std::string_view in_progress_text,
                                                        const std::optional<std::vector<OfferCommandError>>& errors);

}  // namespace vestrano::platforms

/*
 * Reduces a vendor error reply to one text for the front end: an error code, a code followed by a
 * JSON list, or the server's own message after journal_text. The rules run from specific to
 * general, and the first match wins, so their order is part of the behaviour. A reply that is not
 * a JSON object is judged by its status alone.
 */
#include "server/error_mapping.hpp"

#include <string_view>

#include "core/error_codes.hpp"
#include "core/secret_mask.hpp"

namespace vestrano::server {
namespace {

std::string_view trim_message(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Returns null for a missing key and for a body that is not an object. The pointer leads into body
// and is valid only while body lives.
const nlohmann::json* member(const nlohmann::json& body, std::string_view key) {
  if (!body.is_object()) return nullptr;
  auto it = body.find(key);
  return it == body.end() ? nullptr : &*it;
}

}  // namespace

// Numeric ids become text, so 7 and "7" give the same choice. Without a usable id the entry is
// dropped, while a missing name only becomes "". The ordered type keeps id ahead of name in the
// output.
std::optional<nlohmann::ordered_json> read_organization_choice(const nlohmann::json& element) {
  if (!element.is_object()) return std::nullopt;
  const auto* id = member(element, "id");
  std::string id_text;
  if (id && id->is_number()) id_text = id->dump();
  else if (id && id->is_string() && !id->get_ref<const std::string&>().empty()) id_text = id->get<std::string>();
  else return std::nullopt;
  const auto* name = member(element, "name");
  nlohmann::ordered_json out;
  out["id"] = id_text;
  out["name"] = name && name->is_string() ? name->get<std::string>() : std::string();
  return out;
}

std::string map_server_error_response(const nlohmann::json& body, std::uint16_t status) {
  const auto* message = member(body, "message");
  const auto* code = member(body, "code");
  // Comes before the 5xx rule so that these two integration codes survive a reply such as 503,
  // which would otherwise become server_unavailable.
  if (message && message->is_string()) {
    auto t = trim_message(message->get_ref<const std::string&>());
    if (t == err::integration_invalid_credentials || t == err::integration_provider_unavailable) return std::string(t);
  }
  if (status >= 500 && status <= 599) return std::string(err::server_unavailable);
  // The choices travel inside the error text, as the code, a colon and an array like
  // [{"id":"7","name":"Shop"}]. If no entry is usable, the reply falls through to the rules below.
  if (status == 409 && code && code->is_string() && *code == "ORGANIZATION_SELECTION_REQUIRED") {
    const auto* orgs = member(body, "organizations");
    if (orgs && orgs->is_array()) {
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const auto& element : *orgs)
        if (auto choice = read_organization_choice(element)) list.push_back(std::move(*choice));
      if (!list.empty()) return std::string(err::organization_selection_required) + ":" + list.dump();
    }
  }
  if (code && code->is_string()) {
    static constexpr std::pair<std::string_view, std::string_view> kCodes[] = {
        {"backup_invalid", err::backup_invalid},
        {"backup_not_found", err::backup_not_found},
        {"backup_storage_full", err::backup_storage_full},
        {"ksef_backup_limit", err::ksef_backup_limit},
        {"ksef_backup_invalid", err::ksef_backup_invalid},
        {"ksef_backup_not_found", err::ksef_backup_not_found},
        {"image_quota_exceeded", err::image_quota_exceeded},
        {"INVALID_DEVICE_HASH", err::server_generic},
    };
    const auto& text = code->get_ref<const std::string&>();
    // Matches are exact and case-sensitive. An unknown code is not an error here; the message and
    // then the status decide.
    for (auto [server_code, ours] : kCodes)
      if (text == server_code) return std::string(ours);
  }
  if (message && message->is_string()) {
    const auto& raw = message->get_ref<const std::string&>();
    auto t = trim_message(raw);
    if (t == "Integracja wymaga ponownego połączenia") return std::string(err::integration_reconnect);
    // Must stay ahead of the prefix test, which turns every other text starting with "err_rate_"
    // into the try-later code.
    if (t == err::rate_try_tomorrow) return std::string(err::rate_try_tomorrow);
    if (t.starts_with("err_rate_")) return std::string(err::rate_try_later);
    // The vendor's own words reach the seller bounded and masked, as a
    // platform's message does: a refused connect may quote the key it refused.
    return journal_text(raw);
  }
  // Joins the strings and skips other items, so ["a", 5, "b"] gives "a, b". An array without text
  // falls through to the status.
  if (message && message->is_array()) {
    std::string joined;
    bool first = true;
    for (const auto& item : *message) {
      if (!item.is_string()) continue;
      if (!first) joined += ", ";
      first = false;
      joined += item.get_ref<const std::string&>();
    }
    if (!joined.empty()) return journal_text(joined);
  }
  if (status == 401) return std::string(err::server_unauthorized);
  if (status == 429) return std::string(err::rate_try_later);
  return std::string(err::server_generic);
}

// For backup calls a 401 is settled before the body is read, so no message in it can change the
// result.
std::string map_backup_server_error(const nlohmann::json& body, std::uint16_t status) {
  if (status == 401) return std::string(err::request_rejected);
  return map_server_error_response(body, status);
}

}  // namespace vestrano::server

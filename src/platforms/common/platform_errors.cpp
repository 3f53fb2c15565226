#include "platforms/common/platform_errors.hpp"

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/json/json.hpp"
#include "core/secret_mask.hpp"
#include "core/time.hpp"
#include "core/unicode_text.hpp"
#include "core/utf8_check.hpp"

namespace vestrano::platforms {
using Json = nlohmann::json;

namespace {

// Messages in body order, each once.
class Collected {
 public:
  void add(std::optional<std::string> message) {
    if (!message || message->empty()) return;
    for (const auto& m : messages_)
      if (m == *message) return;
    messages_.push_back(std::move(*message));
  }
  bool empty() const { return messages_.empty(); }
  std::string joined() const {
    std::string out;
    for (std::size_t i = 0; i < messages_.size(); ++i) out += (i ? "; " : "") + messages_[i];
    return out;
  }

 private:
  std::vector<std::string> messages_;
};

// The two forms of a KSeF error body, read by the rules of every KSeF reply
// record: types checked, a record also as an array of its values in order,
// unknown keys skipped. A form that does not read gives no entries.
struct KsefErrorItem {
  std::int32_t code = 0;
  std::string description;
  std::optional<std::vector<std::string>> details;
};
JSON_RECORD_NAMED(KsefErrorItem, "struct KsefApiError", code, description, details)
struct KsefExceptionDetails {
  std::optional<std::int32_t> exceptionCode;
  std::optional<std::string> exceptionDescription;
  std::optional<std::vector<std::string>> details;
};
JSON_RECORD(KsefExceptionDetails, exceptionCode, exceptionDescription, details)
struct KsefExceptionInfo {
  std::optional<std::vector<KsefExceptionDetails>> exceptionDetailList;
  std::optional<std::string> referenceNumber;
  std::optional<std::string> serviceCode;
  std::optional<std::string> serviceCtx;
  std::optional<std::string> serviceName;
  std::optional<std::string> timestamp;  // RFC 3339 with an offset, checked after the read
};
JSON_RECORD(KsefExceptionInfo, exceptionDetailList, referenceNumber, serviceCode, serviceCtx, serviceName, timestamp)
struct KsefExceptionResponse {
  std::optional<KsefExceptionInfo> exception;
};
JSON_RECORD(KsefExceptionResponse, exception)

// A date-time with its offset ("Z" or "+HH:MM"): a date alone or a time
// without one is not.
bool ksef_date_time(std::string_view text) {
  if (text.size() < 20 || !parse_rfc3339(text)) return false;
  const char last = text.back();
  return last == 'Z' || last == 'z' || (text.size() >= 6 && (text[text.size() - 6] == '+' || text[text.size() - 6] == '-'));
}

// A message the peer wrote, as the answer carries it: bounded and masked as
// a journal record carries a text (the first 65,536 bytes, the cut marked),
// so that a message of any size costs no more than its bound.
std::string peer_message(std::string_view platform, std::string_view message) {
  return std::string(platform) + journal_text(message);
}

// The line of a body that gave no message. Its record and its error-output
// line show at most the journal's bound of it, so only that head of the body
// is made valid UTF-8 and copied into the line (the whole body, past a
// megabyte, cost more than all the masking), and masked as the answer's
// "http" record masked it, which the masking remembers; the rest is only
// counted by the cut markers, byte for byte as it came, with what the client
// did not keep of it (`body_dropped`).
std::string fallback(std::string_view area, std::string_view display, std::uint16_t status, std::string_view body,
                     std::size_t body_dropped) {
  const std::string lead = fmt::format("HTTP {} bez czytelnego błędu: ", status);
  // A few bytes past the bound, so that the cut falls where it would in the
  // whole text.
  static_assert(http::kErrorBodyQuotedHead == kJournalTextLimit + 8);
  const std::string_view head = utf8_head(body, http::kErrorBodyQuotedHead);
  // A head of valid UTF-8 (most are) is quoted as it stands, uncopied.
  const bool valid = check_utf8(head).valid;
  const std::string repaired = valid ? std::string() : utf8_lossy(head);
  const std::string_view quoted = valid ? head : std::string_view(repaired);
  report_error_line_head(area, lead, quoted, quoted.size() + (body.size() - head.size()) + body_dropped);
  return platform_status_error_code(display, status);
}

bool is_string_member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string();
}

}  // namespace

Json read_error_body(std::string_view body, std::size_t body_dropped) {
  if (body.size() + body_dropped > kErrorBodyReadLimit) return Json(Json::value_t::discarded);
  return json::parse_value_text(body);
}

std::string platform_status_error_code(std::string_view display_name, std::uint16_t status) {
  if (status == 429) return err::format_code_with_detail(err::platform_rate_limited, {{"platform", display_name}});
  if (status == 404) return err::format_code_with_detail(err::platform_not_found, {{"platform", display_name}});
  Json detail = {{"platform", display_name}, {"status", status}};
  if (status >= 300 && status <= 399) return err::format_code_with_detail(err::platform_redirected, detail);
  return err::format_code_with_detail(err::platform_rejected, detail);
}

std::optional<std::string> compose_platform_error_message(std::string_view description,
                                                          const std::vector<std::string>& details) {
  auto desc = trim_unicode(description);
  std::vector<std::string> kept;
  for (const auto& d : details) {
    auto t = trim_unicode(d);
    if (!t.empty()) kept.push_back(std::move(t));
  }
  std::string joined;
  for (std::size_t i = 0; i < kept.size(); ++i) joined += (i ? "; " : "") + kept[i];
  if (desc.empty()) {
    if (kept.empty()) return std::nullopt;
    return joined;
  }
  if (kept.empty()) return desc;
  while (!desc.empty() && desc.back() == '.') desc.pop_back();
  return desc + ": " + joined;
}

std::string map_erli_api_error(std::uint16_t status, const HeaderList& headers, std::string_view body,
                               std::size_t body_dropped) {
  auto parsed = read_error_body(body, body_dropped);
  if (!parsed.is_discarded() && parsed.is_object() && is_string_member(parsed, "name") &&
      is_string_member(parsed, "message") && is_string_member(parsed, "failureType") &&
      is_string_member(parsed, "spanId") && is_string_member(parsed, "traceId") &&
      (!parsed.contains("polishMessage") || parsed["polishMessage"].is_null() || parsed["polishMessage"].is_string())) {
    auto message = trimmed_text_member(parsed, "polishMessage");
    if (!message) message = trimmed_text_member(parsed, "message");
    if (message) return peer_message("Erli: ", *message);
    return fallback("erli", "Erli", status, body, body_dropped);
  }
  if (!parsed.is_discarded() && parsed.is_array()) {
    bool shape_ok = true;
    for (const auto& item : parsed)
      if (!item.is_object() || (item.contains("errorMessage") && !item["errorMessage"].is_string() &&
                                !item["errorMessage"].is_null()))
        shape_ok = false;
    if (shape_ok) {
      Collected messages;
      for (const auto& item : parsed) messages.add(trimmed_text_member(item, "errorMessage"));
      if (!messages.empty()) return peer_message("Erli: ", messages.joined());
      return fallback("erli", "Erli", status, body, body_dropped);
    }
  }
  for (const auto& [name, value] : headers) {
    if (name.size() != 12) continue;
    std::string lower = name;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "content-type") continue;
    bool visible = true;
    for (unsigned char c : value)
      if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) visible = false;
    if (visible && value.size() >= 10 && value.starts_with("text/plain") && body.size() <= kErrorBodyReadLimit) {
      auto text = trim_unicode(utf8_lossy(body));
      std::size_t chars = 0;
      for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++chars;
      if (!text.empty() && chars <= 300) return peer_message("Erli: ", text);
    }
    break;
  }
  return fallback("erli", "Erli", status, body, body_dropped);
}

std::string map_ksef_api_error(std::uint16_t status, std::string_view body, std::size_t body_dropped) {
  auto parsed = read_error_body(body, body_dropped);
  if (parsed.is_discarded()) return fallback("ksef", "KSeF", status, body, body_dropped);
  Collected messages;
  // The problem-details form: one element that does not read drops the list.
  if (parsed.is_object() && parsed.contains("errors") && parsed["errors"].is_array()) {
    if (auto errors = json::read<std::vector<KsefErrorItem>>(parsed["errors"]))
      for (const auto& e : *errors)
        messages.add(compose_platform_error_message(e.description, e.details.value_or(std::vector<std::string>{})));
  }
  // The classic form, the whole body (an object, or an array of its one value).
  if (messages.empty()) {
    auto classic = json::read<KsefExceptionResponse>(parsed);
    const bool dated = classic && classic->exception &&
                       (!classic->exception->timestamp || ksef_date_time(*classic->exception->timestamp));
    if (dated && classic->exception->exceptionDetailList)
      for (const auto& d : *classic->exception->exceptionDetailList)
        messages.add(compose_platform_error_message(d.exceptionDescription.value_or(""),
                                                    d.details.value_or(std::vector<std::string>{})));
  }
  if (messages.empty() && parsed.is_object() && is_string_member(parsed, "detail"))
    messages.add(compose_platform_error_message(parsed["detail"].get<std::string>(), {}));
  if (!messages.empty()) return peer_message("KSeF: ", messages.joined());
  return fallback("ksef", "KSeF", status, body, body_dropped);
}

std::string map_allegro_api_error(std::uint16_t status, const Json& body, std::size_t body_dropped) {
  Collected messages;
  if (body.is_object() && body.contains("errors") && body["errors"].is_array()) {
    for (const auto& e : body["errors"]) {
      if (!e.is_object()) continue;
      auto message = trimmed_text_member(e, "userMessage");
      if (!message) message = trimmed_text_member(e, "message");
      messages.add(std::move(message));
    }
  }
  if (messages.empty() && body.is_object() && is_string_member(body, "error")) {
    auto message = trimmed_text_member(body, "error_description");
    if (!message) message = trimmed_text_member(body, "error");
    messages.add(std::move(message));
  }
  if (!messages.empty()) return peer_message("Allegro: ", messages.joined());
  return fallback("allegro", "Allegro", status, body.dump(), body_dropped);
}

std::string map_shipx_api_error(std::uint16_t status, std::string_view body, std::size_t body_dropped) {
  auto parsed = read_error_body(body, body_dropped);
  if (!parsed.is_discarded() && parsed.is_object()) {
    auto message = trimmed_text_member(parsed, "message");
    if (!message) message = trimmed_text_member(parsed, "error");
    if (message) return peer_message("InPost ShipX: ", *message);
  }
  return fallback("inpost_shipx", "InPost ShipX", status, body, body_dropped);
}

std::string map_ksef_status_error(std::int64_t code, std::string_view description,
                                  const std::vector<std::string>& details) {
  if (auto message = compose_platform_error_message(description, details)) return peer_message("KSeF: ", *message);
  return err::format_code_with_detail(err::ksef_refused, {{"code", code}});
}

std::string map_ksef_key_error_code(std::string_view code) {
  if (code == err::ksef_key_file) return std::string(err::ksef_offline_key_file);
  if (code == err::ksef_key_password) return std::string(err::ksef_offline_key_password);
  if (code == err::ksef_key_mismatch) return std::string(err::ksef_offline_key_mismatch);
  return std::string(code);
}

std::optional<std::string> format_offer_command_failure(OfferCommandStatus status, std::string_view in_progress_text,
                                                        const std::optional<std::vector<OfferCommandError>>& errors) {
  if (status == OfferCommandStatus::Success) return std::nullopt;
  if (status == OfferCommandStatus::InProgress) return std::string(in_progress_text);
  std::string joined;
  if (errors)
    for (std::size_t i = 0; i < errors->size(); ++i) {
      const auto& e = (*errors)[i];
      joined += (i ? "; " : "") + (e.field_name ? *e.field_name + ": " + e.message : e.message);
    }
  if (joined.empty()) joined = "komenda oferty zakończyła się błędem";
  return peer_message("InPost Merchant: ", joined);
}

}  // namespace vestrano::platforms

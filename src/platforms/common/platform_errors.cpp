#include "platforms/common/platform_errors.hpp"

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/json/json.hpp"
#include "core/secret_mask.hpp"
#include "core/time.hpp"
#include "core/unicode_text.hpp"
#include "core/utf8_check.hpp"
#include "platforms/common/error_body_head.hpp"

namespace vestrano::platforms {
using Json = nlohmann::json;

namespace {

// A message the peer wrote, as the answer carries it: bounded and masked as
// a journal record carries a text (the first 65,536 bytes, the cut marked),
// so that a message of any size costs no more than its bound.
std::string peer_message(std::string_view platform, std::string_view message) {
  return std::string(platform) + journal_text(message);
}

// An error body as its messages are read from it: the value of the whole
// body, or, past the read limit, of its head, where a message is shown as
// far as the head goes and marked with the body's whole size.
struct ReadBody {
  ErrorBodyHead read;
  bool from_head = false;
  std::size_t total = 0;  // the body's bytes as received

  const Json& value() const { return read.value; }
};

ReadBody read_body_messages(std::string_view body, std::size_t body_dropped) {
  ReadBody out;
  out.total = body.size() + body_dropped;
  out.from_head = out.total > kErrorBodyReadLimit;
  if (out.from_head)
    out.read = read_error_body_head(body);
  else
    out.read.value = json::parse_value_text(body);
  return out;
}

// Messages in body order, each once; one of them taken from the string a
// body's head was cut in makes the whole text cut there.
class Collected {
 public:
  // `distinct`: a message equal to one collected already is left out.
  explicit Collected(bool distinct = true) : distinct_(distinct) {}
  void add(std::optional<std::string> message, bool cut = false) {
    if (!message || message->empty()) return;
    if (distinct_)
      for (const auto& m : messages_)
        if (m == *message) return;
    messages_.push_back(std::move(*message));
    cut_ = cut_ || cut;
  }
  // The member `key` of `object` trimmed, when a non-empty text.
  void add_member(const Json& object, std::string_view key, const ReadBody& body) {
    add(member(object, key, body), cut_member(object, key, body));
  }
  static std::optional<std::string> member(const Json& object, std::string_view key, const ReadBody&) {
    return trimmed_text_member(object, key);
  }
  static bool cut_member(const Json& object, std::string_view key, const ReadBody& body) {
    if (!body.from_head || !object.is_object()) return false;
    const auto it = object.find(key);
    return it != object.end() && body.read.is_cut(*it);
  }
  bool empty() const { return messages_.empty(); }
  // The answer: the platform's name and the messages, bounded and masked as
  // a small error's are, and, where the head was cut in one, the cut marker
  // naming the whole body. Only the head of the messages that the bound
  // shows is joined (with the character the bound cuts); the rest is counted.
  std::string text(std::string_view platform, const ReadBody& body) const {
    constexpr std::size_t kShown = kJournalTextLimit + 4;
    std::string head;
    std::size_t size = 0;
    const auto append = [&](std::string_view part) {
      size += part.size();
      if (head.size() < kShown) head.append(part.substr(0, kShown - head.size()));
    };
    for (std::size_t i = 0; i < messages_.size(); ++i) {
      if (i > 0) append("; ");
      append(messages_[i]);
    }
    return std::string(platform) + journal_text_of(head, cut_ ? std::max(body.total, kJournalTextLimit + 1) : size);
  }

 private:
  std::vector<std::string> messages_;
  bool distinct_ = true;
  bool cut_ = false;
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

// The line of a body that gave no message. Its record and its error-output
// line show at most the journal's bound of it, so only that head of the body
// is quoted (the whole body, past a megabyte, cost more than all the
// masking), made valid UTF-8 and masked as the answer's "http" record masked
// it, which the masking remembers; the rest is only counted by the cut
// markers, byte for byte as it came, with what the client did not keep of it
// (`body_dropped`).
std::string fallback(std::string_view area, std::string_view display, std::uint16_t status, std::string_view body,
                     std::size_t body_dropped) {
  const std::string lead = fmt::format("HTTP {} bez czytelnego błędu: ", status);
  // A few bytes past the bound, so that the cut falls where it would in the
  // whole text.
  static_assert(http::kErrorBodyQuotedHead == kJournalTextLimit + 8);
  const std::string_view head = body.substr(0, std::min(body.size(), http::kErrorBodyQuotedHead));
  report_error_line_head(area, lead, head, body.size() + body_dropped);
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

namespace {

// Whether the members of Erli's error payload are there as texts. A head
// read of a body past the read limit may end before the last of them: there
// the ones it holds are checked.
bool erli_payload(const Json& body, bool from_head) {
  if (!body.is_object()) return false;
  for (const char* key : {"name", "message", "failureType", "spanId", "traceId"})
    if (!is_string_member(body, key) && !(from_head && !body.contains(key))) return false;
  return !body.contains("polishMessage") || body["polishMessage"].is_null() || body["polishMessage"].is_string();
}

}  // namespace

std::string map_erli_api_error(std::uint16_t status, const HeaderList& headers, std::string_view body,
                               std::size_t body_dropped) {
  const ReadBody read = read_body_messages(body, body_dropped);
  const Json& parsed = read.value();
  if (erli_payload(parsed, read.from_head)) {
    Collected messages;
    messages.add_member(parsed, "polishMessage", read);
    if (messages.empty()) messages.add_member(parsed, "message", read);
    if (!messages.empty()) return messages.text("Erli: ", read);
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
      for (const auto& item : parsed) messages.add_member(item, "errorMessage", read);
      if (!messages.empty()) return messages.text("Erli: ", read);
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
    if (visible && value.size() >= 10 && value.starts_with("text/plain") && !read.from_head) {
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
  const ReadBody read = read_body_messages(body, body_dropped);
  const Json& parsed = read.value();
  if (parsed.is_discarded()) return fallback("ksef", "KSeF", status, body, body_dropped);
  Collected messages;
  // The problem-details form: one element that does not read drops the list.
  // Read from a body's head, the element the head ends in is left out where
  // it does not read as it stands.
  if (parsed.is_object() && parsed.contains("errors") && parsed["errors"].is_array()) {
    Json errors = parsed["errors"];
    auto items = json::read<std::vector<KsefErrorItem>>(errors);
    if (!items && read.from_head && !errors.empty()) {
      errors.erase(errors.size() - 1);
      items = json::read<std::vector<KsefErrorItem>>(errors);
    }
    if (items)
      for (std::size_t i = 0; i < items->size(); ++i) {
        const auto& e = (*items)[i];
        messages.add(compose_platform_error_message(e.description, e.details.value_or(std::vector<std::string>{})),
                     read.from_head && read.read.cut && read.read.cut->to_string().starts_with(
                                                            "/errors/" + std::to_string(i) + "/"));
      }
  }
  // The classic form, the whole body (an object, or an array of its one value).
  if (messages.empty() && !read.from_head) {
    auto classic = json::read<KsefExceptionResponse>(parsed);
    const bool dated = classic && classic->exception &&
                       (!classic->exception->timestamp || ksef_date_time(*classic->exception->timestamp));
    if (dated && classic->exception->exceptionDetailList)
      for (const auto& d : *classic->exception->exceptionDetailList)
        messages.add(compose_platform_error_message(d.exceptionDescription.value_or(""),
                                                    d.details.value_or(std::vector<std::string>{})));
  }
  if (messages.empty() && parsed.is_object() && is_string_member(parsed, "detail"))
    messages.add(compose_platform_error_message(parsed["detail"].get<std::string>(), {}),
                 Collected::cut_member(parsed, "detail", read));
  if (!messages.empty()) return messages.text("KSeF: ", read);
  return fallback("ksef", "KSeF", status, body, body_dropped);
}

std::string map_allegro_api_error(std::uint16_t status, const Json& body, std::size_t body_dropped,
                                  std::string_view head) {
  // A body past the read limit is its text as the value, and its head is
  // read for the messages instead.
  ReadBody from_head;
  if (!head.empty()) {
    from_head.read = read_error_body_head(head);
    from_head.from_head = true;
    from_head.total = head.size() + body_dropped;
  }
  const Json& read = head.empty() ? body : from_head.value();
  Collected messages;
  if (read.is_object() && read.contains("errors") && read["errors"].is_array()) {
    for (const auto& e : read["errors"]) {
      if (!e.is_object()) continue;
      const char* key = Collected::member(e, "userMessage", from_head) ? "userMessage" : "message";
      messages.add_member(e, key, from_head);
    }
  }
  if (messages.empty() && read.is_object() && is_string_member(read, "error")) {
    const char* key = Collected::member(read, "error_description", from_head) ? "error_description" : "error";
    messages.add_member(read, key, from_head);
  }
  if (!messages.empty()) return messages.text("Allegro: ", from_head);
  // A body read from its head is quoted as it came, as every platform's is.
  if (!head.empty()) return fallback("allegro", "Allegro", status, head, body_dropped);
  return fallback("allegro", "Allegro", status, body.dump(), body_dropped);
}

std::string map_shipx_api_error(std::uint16_t status, std::string_view body, std::size_t body_dropped) {
  const ReadBody read = read_body_messages(body, body_dropped);
  const Json& parsed = read.value();
  if (!parsed.is_discarded() && parsed.is_object()) {
    Collected messages;
    messages.add_member(parsed, "message", read);
    if (messages.empty()) messages.add_member(parsed, "error", read);
    if (!messages.empty()) return messages.text("InPost ShipX: ", read);
  }
  return fallback("inpost_shipx", "InPost ShipX", status, body, body_dropped);
}

std::optional<std::string> map_inpost_merchant_error_details(std::string_view body, std::size_t body_dropped) {
  const ReadBody read = read_body_messages(body, body_dropped);
  const Json& parsed = read.value();
  if (!parsed.is_object()) return std::nullopt;
  // The members the client's error record reads, by its types: a member of
  // another type gives no message (the record would not read).
  const auto text_or_absent = [](const Json& object, const char* key) {
    return !object.contains(key) || object[key].is_null() || object[key].is_string();
  };
  if (!text_or_absent(parsed, "errorMessage")) return std::nullopt;
  if (!(parsed.contains("errorCode") ? parsed["errorCode"].is_string() : read.from_head)) return std::nullopt;
  // Every text is shown, in the body's order.
  Collected messages(false);
  messages.add_member(parsed, "errorMessage", read);
  if (parsed.contains("details") && !parsed["details"].is_null()) {
    if (!parsed["details"].is_array()) return std::nullopt;
    for (const auto& detail : parsed["details"]) {
      if (!detail.is_object() || !text_or_absent(detail, "field") || !text_or_absent(detail, "detail"))
        return std::nullopt;
      const auto text = [&](const char* key) -> std::optional<std::string> {
        if (!detail.contains(key) || !detail[key].is_string()) return std::nullopt;
        return detail[key].get<std::string>();
      };
      const auto field = text("field");
      const auto said = text("detail");
      const bool cut = Collected::cut_member(detail, "field", read) || Collected::cut_member(detail, "detail", read);
      if (field && said) messages.add(*field + ": " + *said, cut);
      else if (field) messages.add(field, cut);
      else if (said) messages.add(said, cut);
    }
  }
  if (messages.empty()) return std::nullopt;
  return messages.text("InPost Merchant: ", read);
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

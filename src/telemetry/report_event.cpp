/*
 * Converts breadcrumbs and whole report events to JSON and back. The writing side leaves out most
 * fields that are empty or unset, so a reader cannot tell an empty release from a missing one. The
 * reading side is lenient: a field that is missing or of the wrong type usually falls back to a
 * default instead of failing, and several fields are accepted in more shapes than the writing side
 * produces. Both directions share the level names and the breadcrumb functions, so a change to one
 * side needs its match on the other.
 */
#include "telemetry/report_event.hpp"

#include "core/time.hpp"

namespace vestrano::telemetry {
namespace {

using Json = nlohmann::json;

// Indexed by the numeric value of ReportLevel, in both directions: the order here must follow the
// enum.
constexpr const char* kLevelNames[] = {"debug", "info", "warning", "error", "fatal"};

// Names are matched exactly, in lower case; "warn" and "critical" are accepted as aliases but
// never written. "Error" with a capital gives the fallback.
ReportLevel level_from_name(const Json& value, ReportLevel fallback) {
  if (!value.is_string()) return fallback;
  const auto& name = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < std::size(kLevelNames); ++i)
    if (name == kLevelNames[i]) return static_cast<ReportLevel>(i);
  if (name == "warn") return ReportLevel::Warning;
  if (name == "critical") return ReportLevel::Fatal;
  return fallback;
}

// An unset value writes no key at all rather than null; a set but empty string is still written.
void put_optional(Json& out, const char* key, const std::optional<std::string>& value) {
  if (value) out[key] = *value;
}

// A number or null under the key counts as missing, just like an absent key.
std::optional<std::string> get_string(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Timestamps arrive as RFC 3339 text or as seconds since the epoch.
WallTime get_time(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return WallTime{};
  if (it->is_number()) {
    // Fractions survive down to the microsecond, and the rest is cut off: 1.5 becomes 1500000
    // microseconds.
    auto micros = static_cast<std::int64_t>(it->get<double>() * 1e6);
    return WallTime{std::chrono::microseconds(micros)};
  }
  if (it->is_string()) {
    if (auto parsed = parse_rfc3339(it->get_ref<const std::string&>())) return WallTime{*parsed};
  }
  // Text that does not parse, or another JSON type, gives the same default time as a missing key.
  return WallTime{};
}

// Values that are not strings are kept as their JSON text, so a tag of 5 becomes "5" and true
// becomes "true".
std::map<std::string, std::string> get_string_map(const Json& object, const char* key) {
  std::map<std::string, std::string> out;
  auto it = object.find(key);
  if (it == object.end() || !it->is_object()) return out;
  for (const auto& [name, value] : it->items())
    out[name] = value.is_string() ? value.get<std::string>() : value.dump();
  return out;
}

}  // namespace

const char* level_name(ReportLevel level) { return kLevelNames[static_cast<int>(level)]; }

// Finer digits are dropped, not rounded: a time ending in .1234567 seconds is formatted from
// .123456.
std::string report_timestamp(WallTime time) {
  return format_rfc3339(std::chrono::floor<std::chrono::microseconds>(time));
}

// Timestamp, type and level are written even when they hold defaults; category, message and data
// only when there is something in them.
Json breadcrumb_to_json(const Breadcrumb& crumb) {
  Json out = Json::object();
  out["timestamp"] = report_timestamp(crumb.timestamp);
  out["type"] = crumb.type;
  out["level"] = level_name(crumb.level);
  if (!crumb.category.empty()) out["category"] = crumb.category;
  put_optional(out, "message", crumb.message);
  if (crumb.data.is_object() && !crumb.data.empty()) out["data"] = crumb.data;
  return out;
}

// Anything but an object gives a default crumb. A missing type keeps the struct's own default, and
// an unknown level becomes info.
Breadcrumb breadcrumb_from_json(const Json& value) {
  Breadcrumb crumb;
  if (!value.is_object()) return crumb;
  crumb.timestamp = get_time(value, "timestamp");
  if (auto type = get_string(value, "type")) crumb.type = *type;
  crumb.level = level_from_name(value.value("level", Json()), ReportLevel::Info);
  crumb.category = get_string(value, "category").value_or("");
  crumb.message = get_string(value, "message");
  if (auto it = value.find("data"); it != value.end() && it->is_object()) crumb.data = *it;
  return crumb;
}

Json event_to_json(const ReportEvent& event) {
  Json out = Json::object();
  out["event_id"] = event.event_id;
  out["timestamp"] = report_timestamp(event.timestamp);
  out["level"] = level_name(event.level);
  out["platform"] = event.platform;
  if (!event.release.empty()) out["release"] = event.release;
  if (!event.environment.empty()) out["environment"] = event.environment;
  put_optional(out, "server_name", event.server_name);
  // Written in the object form; event_from_json also takes a plain string here.
  if (event.message) out["message"] = {{"formatted", *event.message}};
  if (event.logentry) {
    out["logentry"] = {{"message", event.logentry->message}};
    if (!event.logentry->params.empty()) out["logentry"]["params"] = event.logentry->params;
  }
  if (!event.exceptions.empty()) {
    Json values = Json::array();
    for (const auto& ex : event.exceptions) {
      Json item = {{"type", ex.type}};
      put_optional(item, "value", ex.value);
      put_optional(item, "module", ex.module);
      // Stack trace and mechanism are raw JSON passed through as they are, with null standing for
      // absent.
      if (!ex.stacktrace.is_null()) item["stacktrace"] = ex.stacktrace;
      if (!ex.mechanism.is_null()) item["mechanism"] = ex.mechanism;
      values.push_back(std::move(item));
    }
    out["exception"] = {{"values", std::move(values)}};
  }
  if (!event.breadcrumbs.empty()) {
    Json values = Json::array();
    for (const auto& crumb : event.breadcrumbs) values.push_back(breadcrumb_to_json(crumb));
    out["breadcrumbs"] = {{"values", std::move(values)}};
  }
  if (event.extra.is_object() && !event.extra.empty()) out["extra"] = event.extra;
  if (!event.tags.empty()) out["tags"] = event.tags;
  if (event.user) {
    // The unnamed fields form the base and the named ones are laid over them, so an "id" in other
    // gives way to a set user.id.
    Json user = event.user->other.is_object() ? event.user->other : Json::object();
    put_optional(user, "id", event.user->id);
    put_optional(user, "email", event.user->email);
    put_optional(user, "username", event.user->username);
    put_optional(user, "ip_address", event.user->ip_address);
    out["user"] = std::move(user);
  }
  // A request that is set is written even if none of its fields are, as an empty object; the same
  // holds for user above.
  if (event.request) {
    const auto& req = *event.request;
    Json request = Json::object();
    put_optional(request, "url", req.url);
    put_optional(request, "method", req.method);
    if (!req.data.is_null()) request["data"] = req.data;
    put_optional(request, "query_string", req.query_string);
    put_optional(request, "cookies", req.cookies);
    if (!req.headers.empty()) request["headers"] = req.headers;
    if (!req.env.empty()) request["env"] = req.env;
    out["request"] = std::move(request);
  }
  if (!event.fingerprint.empty()) out["fingerprint"] = event.fingerprint;
  if (event.contexts.is_object() && !event.contexts.empty()) out["contexts"] = event.contexts;
  if (!event.threads.is_null()) out["threads"] = event.threads;
  return out;
}

// Input that is not an object gives a default event, so callers cannot tell it from an empty one
// by the result alone.
ReportEvent event_from_json(const Json& value) {
  ReportEvent event;
  if (!value.is_object()) return event;
  event.event_id = get_string(value, "event_id").value_or("");
  event.timestamp = get_time(value, "timestamp");
  // An unknown or missing level counts as error here, whereas a breadcrumb falls back to info.
  event.level = level_from_name(value.value("level", Json()), ReportLevel::Error);
  if (auto platform = get_string(value, "platform")) event.platform = *platform;
  event.release = get_string(value, "release").value_or("");
  event.environment = get_string(value, "environment").value_or("");
  event.server_name = get_string(value, "server_name");
  if (auto it = value.find("message"); it != value.end()) {
    // Both a bare string and an object with "formatted" end up as the same text; an object without
    // that string leaves the message unset.
    if (it->is_string()) event.message = it->get<std::string>();
    else if (it->is_object()) event.message = get_string(*it, "formatted");
  }
  if (auto it = value.find("logentry"); it != value.end() && it->is_object()) {
    ReportLogEntry entry;
    // The "message" text is preferred, then "formatted", then empty: {"formatted": "x"} gives "x".
    // Writing the entry back puts that text under "message".
    entry.message = get_string(*it, "message").value_or(get_string(*it, "formatted").value_or(""));
    if (auto p = it->find("params"); p != it->end() && p->is_array())
      entry.params.assign(p->begin(), p->end());
    event.logentry = std::move(entry);
  }
  if (auto it = value.find("exception"); it != value.end()) {
    const Json* values = it->is_object() ? &(*it)["values"] : &*it;
    if (values->is_array()) {
      for (const auto& item : *values) {
        // Entries that are not objects are dropped, and the remaining ones keep their order.
        if (!item.is_object()) continue;
        ReportException ex;
        ex.type = get_string(item, "type").value_or("");
        ex.value = get_string(item, "value");
        ex.module = get_string(item, "module");
        // A missing member becomes null, which event_to_json then leaves out.
        ex.stacktrace = item.value("stacktrace", Json());
        ex.mechanism = item.value("mechanism", Json());
        event.exceptions.push_back(std::move(ex));
      }
    }
  }
  if (auto it = value.find("breadcrumbs"); it != value.end()) {
    const Json* values = it->is_object() ? &(*it)["values"] : &*it;
    if (values->is_array())
      for (const auto& item : *values) event.breadcrumbs.push_back(breadcrumb_from_json(item));
  }
  if (auto it = value.find("extra"); it != value.end() && it->is_object()) event.extra = *it;
  event.tags = get_string_map(value, "tags");
  if (auto it = value.find("user"); it != value.end() && it->is_object()) {
    ReportUser user;
    for (const auto& [key, field] : it->items()) {
      // A numeric id is kept as text, 42 becoming "42". A named field of another type than string,
      // such as a numeric email, falls through to other and is written back from there unchanged.
      if (key == "id") user.id = field.is_string() ? field.get<std::string>() : field.dump();
      else if (key == "email" && field.is_string()) user.email = field.get<std::string>();
      else if (key == "username" && field.is_string()) user.username = field.get<std::string>();
      else if (key == "ip_address" && field.is_string()) user.ip_address = field.get<std::string>();
      else user.other[key] = field;
    }
    event.user = std::move(user);
  }
  if (auto it = value.find("request"); it != value.end() && it->is_object()) {
    ReportRequest req;
    req.url = get_string(*it, "url");
    req.method = get_string(*it, "method");
    // The body may be any JSON type, so it is kept as it is; null means there was none.
    req.data = it->value("data", Json());
    req.query_string = get_string(*it, "query_string");
    req.cookies = get_string(*it, "cookies");
    req.headers = get_string_map(*it, "headers");
    req.env = get_string_map(*it, "env");
    event.request = std::move(req);
  }
  if (auto it = value.find("fingerprint"); it != value.end() && it->is_array())
    for (const auto& item : *it)
      if (item.is_string()) event.fingerprint.push_back(item.get<std::string>());
  if (auto it = value.find("contexts"); it != value.end() && it->is_object()) event.contexts = *it;
  // Taken over whatever its type, unlike extra and contexts, which must be objects.
  if (auto it = value.find("threads"); it != value.end()) event.threads = *it;
  return event;
}

}  // namespace vestrano::telemetry

#pragma once
// The error-report event as this program builds, gates, scrubs and sends it.
// The wire form is the report service's JSON event payload.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vestrano::telemetry {

enum class ReportLevel : std::uint8_t { Debug, Info, Warning, Error, Fatal };
const char* level_name(ReportLevel level);

using WallTime = std::chrono::system_clock::time_point;

struct Breadcrumb {
  WallTime timestamp{};
  std::string type = "default";
  ReportLevel level = ReportLevel::Info;
  std::string category;
  std::optional<std::string> message;
  nlohmann::json data = nlohmann::json::object();
};

struct ReportException {
  std::string type;
  std::optional<std::string> value;
  std::optional<std::string> module;
  nlohmann::json stacktrace;  // null when none
  nlohmann::json mechanism;   // null when none
};

struct ReportUser {
  std::optional<std::string> id;
  std::optional<std::string> email;
  std::optional<std::string> username;
  std::optional<std::string> ip_address;
  nlohmann::json other = nlohmann::json::object();  // any further fields
};

struct ReportRequest {
  std::optional<std::string> url;
  std::optional<std::string> method;
  nlohmann::json data;  // body; null when none
  std::optional<std::string> query_string;
  std::optional<std::string> cookies;
  std::map<std::string, std::string> headers;
  std::map<std::string, std::string> env;
};

struct ReportLogEntry {
  std::string message;
  std::vector<nlohmann::json> params;
};

struct ReportEvent {
  std::string event_id;  // 32 lower-case hex digits; filled on capture when empty
  WallTime timestamp{};  // filled on capture when unset
  ReportLevel level = ReportLevel::Error;
  std::optional<std::string> message;
  std::optional<ReportLogEntry> logentry;
  std::vector<ReportException> exceptions;
  std::vector<Breadcrumb> breadcrumbs;
  nlohmann::json extra = nlohmann::json::object();
  std::map<std::string, std::string> tags;
  std::optional<ReportUser> user;
  std::optional<ReportRequest> request;
  std::vector<std::string> fingerprint;
  std::optional<std::string> server_name;
  nlohmann::json contexts = nlohmann::json::object();
  nlohmann::json threads;  // null when none
  std::string release;
  std::string environment;
  std::string platform = "native";
};

// The report service's JSON form of an event.
nlohmann::json event_to_json(const ReportEvent& event);
// Reads an event in the report service's JSON form (as the front end's bridge
// hands it over). Unknown members are dropped; a member of the wrong type is
// ignored rather than failing the whole report.
ReportEvent event_from_json(const nlohmann::json& value);

nlohmann::json breadcrumb_to_json(const Breadcrumb& crumb);
Breadcrumb breadcrumb_from_json(const nlohmann::json& value);

// RFC 3339 UTC, as the report service expects.
std::string report_timestamp(WallTime time);

}  // namespace vestrano::telemetry

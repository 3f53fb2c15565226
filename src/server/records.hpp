/*
 * Plain value structs, most of them followed by a JSON_RECORD line that repeats their fields, so a
 * change to a struct's fields has to be made in both places. ServerTime differs: it has a
 * handwritten Codec that maps it to one JSON string, and the records with dates hold it as a
 * member.
 */
#pragma once
// Records of the vendor server's replies as the program reads and writes them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/time.hpp"

namespace vestrano::server {

// An RFC 3339 date-time with any offset, read into UTC and written in UTC
// with "Z" and a fraction only when it has one.
struct ServerTime {
  // The default is the epoch, 1970-01-01T00:00:00Z. Dates that may be missing are therefore held
  // as std::optional, so that absence is not mistaken for that moment.
  UtcTime value{};
  // Compares instants, not texts: 12:00+02:00 and 10:00Z are equal once read. The defaulted
  // operator supplies == as well.
  friend auto operator<=>(const ServerTime&, const ServerTime&) = default;
};
std::string format_server_time(UtcTime t);

struct Notification {
  std::uint32_t id = 0;
  std::string title;
  std::string message;
  std::string severity;
  std::optional<std::string> linkUrl;
  std::optional<std::string> linkLabel;
  ServerTime publishAt;
  std::optional<ServerTime> readAt;
};
JSON_RECORD(Notification, id, title, message, severity, linkUrl, linkLabel, publishAt, readAt)

struct NotificationsPage {
  std::vector<Notification> items;
  // A value of its own; nothing here ties it to the number of items.
  std::uint32_t unreadCount = 0;
};
JSON_RECORD(NotificationsPage, items, unreadCount)

struct Announcement {
  std::string section;
  std::string message;
  std::string severity;
  ServerTime publishAt;
  std::optional<ServerTime> expiresAt;
};
JSON_RECORD(Announcement, section, message, severity, publishAt, expiresAt)

struct UpdatePolicy {
  // Each field may be absent here, while UpdateCheckResult holds both versions as plain strings,
  // so code that fills one from the other must decide what a missing version becomes.
  std::optional<std::string> latestVersion;
  std::optional<std::string> minimumRequiredVersion;
  std::optional<std::string> releaseNotes;
};
JSON_RECORD(UpdatePolicy, latestVersion, minimumRequiredVersion, releaseNotes)

struct UpdateCheckResult {
  std::string currentVersion;
  std::string latestVersion;
  std::string minimumRequiredVersion;
  std::optional<std::string> releaseNotes;
  // The struct does not derive the two flags from the version strings; whoever fills it sets them.
  bool updateAvailable = false;
  bool updateRequired = false;
};
JSON_RECORD(UpdateCheckResult, currentVersion, latestVersion, minimumRequiredVersion, releaseNotes, updateAvailable,
            updateRequired)

struct AccountProfile {
  std::int32_t id = 0;
  std::string email;
  std::string name;
  std::string surname;
  std::optional<std::string> companyName;
  std::optional<std::string> taxId;
  std::optional<std::string> phone;
  bool emailVerified = false;
  bool phoneVerified = false;
};
JSON_RECORD(AccountProfile, id, email, name, surname, companyName, taxId, phone, emailVerified, phoneVerified)

}  // namespace vestrano::server

namespace vestrano::json {
// A specialization must be declared before anything instantiates the codec for ServerTime, so it
// stands after the struct and ahead of the JSON_EXTERN lines.
template <>
struct Codec<server::ServerTime> {
  static bool read(Reader& r, server::ServerTime& out);
  static void write(Writer& w, const server::ServerTime& v);
};
}  // namespace vestrano::json

// The codec of these records is compiled once, in records.cpp.
JSON_EXTERN(vestrano::server::Notification);
JSON_EXTERN(vestrano::server::NotificationsPage);
JSON_EXTERN(vestrano::server::Announcement);
JSON_EXTERN(std::vector<vestrano::server::Announcement>);
JSON_EXTERN(vestrano::server::UpdatePolicy);
JSON_EXTERN(vestrano::server::UpdateCheckResult);
JSON_EXTERN(vestrano::server::AccountProfile);

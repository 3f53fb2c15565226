/*
 * Converts server records to text and JSON. The ServerTime codec parses RFC 3339 text on reading
 * and writes through format_server_time, while the user and integration records are built by hand
 * as ordered objects that can only be written here. The codecs of the other records are
 * instantiated at the end.
 */
#include "server/records.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "server/store.hpp"

namespace vestrano::server {

std::string format_server_time(UtcTime t) {
  using namespace std::chrono;
  // floor rounds towards the past, so the time of day is never negative: one second before the
  // epoch gives 1969-12-31 and 23:59:59.
  auto day = floor<days>(t);
  year_month_day ymd{day};
  hh_mm_ss hms{t - day};
  auto micros = static_cast<long long>(hms.subseconds().count());
  std::string fraction;
  // The count is taken as microseconds and zero-padded: 5000 prints ".005", 250001 prints
  // ".250001", and 0 prints nothing.
  if (micros != 0) fraction = micros % 1000 == 0 ? fmt::format(".{:03}", micros / 1000) : fmt::format(".{:06}", micros);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count(), fraction);
}

nlohmann::ordered_json to_json(const CurrentUser& user) {
  // ordered_json keeps insertion order, so the order of these assignments is the order of members
  // in the output.
  nlohmann::ordered_json out;
  out["ownerId"] = user.owner_id;
  out["email"] = user.email;
  out["requiresPhoneVerification"] = user.requires_phone_verification;
  return out;
}

nlohmann::ordered_json to_json(const ServerIntegration& integration) {
  nlohmann::ordered_json out;
  out["id"] = integration.id;
  out["platform"] = integration.platform;
  out["accountName"] = integration.account_name;
  // An absent id or address is written as null, so the key is there either way; "repairing" and
  // "signInOffer" below are left out instead.
  out["externalAccountId"] = integration.external_account_id ? nlohmann::ordered_json(*integration.external_account_id) : nullptr;
  out["storeUrl"] = integration.store_url ? nlohmann::ordered_json(*integration.store_url) : nullptr;
  out["status"] = integration.status;
  if (integration.repairing) out["repairing"] = true;
  if (integration.sign_in_offer) out["signInOffer"] = *integration.sign_in_offer;
  return out;
}

}  // namespace vestrano::server

namespace vestrano::json {

bool Codec<server::ServerTime>::read(Reader& r, server::ServerTime& out) {
  std::string_view text;
  if (!r.read_string(text, "an RFC 3339 date-time")) return false;
  // Parsed into a local first, so a text that is no date-time leaves `out` as it was.
  auto parsed = parse_rfc3339(text);
  if (!parsed) return r.fail_invalid_value(Reader::describe_string(text), "an RFC 3339 date-time");
  out.value = *parsed;
  return true;
}

void Codec<server::ServerTime>::write(Writer& w, const server::ServerTime& v) { w.string(server::format_server_time(v.value)); }

}  // namespace vestrano::json

// Keep this list in step with the JSON_EXTERN lines of the header. The vector of announcements is
// a type of its own and has its own line.
JSON_INSTANTIATE(vestrano::server::Notification);
JSON_INSTANTIATE(vestrano::server::NotificationsPage);
JSON_INSTANTIATE(vestrano::server::Announcement);
JSON_INSTANTIATE(std::vector<vestrano::server::Announcement>);
JSON_INSTANTIATE(vestrano::server::UpdatePolicy);
JSON_INSTANTIATE(vestrano::server::UpdateCheckResult);
JSON_INSTANTIATE(vestrano::server::AccountProfile);

#pragma once
// Scrubbing of error reports: secrets and personal data in free text become
// "[redacted]", and the fields that identify the machine or the person are cut
// down before a report leaves the program.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "telemetry/report_event.hpp"

namespace vestrano::telemetry {

inline constexpr std::string_view kRedacted = "[redacted]";

// At most the first 65,536 bytes (the journal's bound, with its cut marker),
// invalid UTF-8 replaced by U+FFFD, then the journal's masking (core/
// secret_mask.hpp) with this marker, so that no report carries a secret the
// journal would mask and a platform's message reads as in the journal; then
// JWTs, e-mail addresses and Polish phone numbers.
std::string scrub_text(std::string_view text);

// Text values are scrubbed; arrays and objects are walked to any depth (keys
// unchanged); null, booleans and numbers stay.
void scrub_value(nlohmann::json& value);

// The report with server name removed, the user reduced to its id, free text,
// the fingerprint and the request's URL scrubbed and the request's body,
// query, cookies, headers and environment removed.
ReportEvent scrub_report_event(ReportEvent event);

}  // namespace vestrano::telemetry

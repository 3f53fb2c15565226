#pragma once
// Envelopes of the report service: a header line, then per item a header line
// and its payload.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "telemetry/report_event.hpp"
#include "telemetry/report_transport.hpp"

namespace vestrano::telemetry {

std::string make_event_envelope(const ReportEvent& event, const ReportDsn& dsn);
std::string make_session_envelope(const nlohmann::json& session, const ReportDsn& dsn);

// A new event or session id: 32 lower-case hex digits.
std::string new_report_id();

}  // namespace vestrano::telemetry

#include "telemetry/envelope.hpp"

#include <nlohmann/json.hpp>

#include "core/ids.hpp"
#include "core/json/dump_text.hpp"

namespace vestrano::telemetry {
namespace {

// nlohmann's compact text; an event's scrubbed texts of up to 64 KiB are
// copied in runs rather than escaped a byte at a time.
std::string dump(const nlohmann::json& value) { return json::dump_text(value); }

std::string envelope(nlohmann::json header, std::string_view type, const std::string& payload) {
  std::string out = dump(header);
  out += '\n';
  out += dump({{"type", type}, {"length", payload.size()}});
  out += '\n';
  out += payload;
  out += '\n';
  return out;
}

}  // namespace

std::string new_report_id() {
  std::string id = new_uuid_v4();
  std::erase(id, '-');
  return id;
}

std::string make_event_envelope(const ReportEvent& event, const ReportDsn& dsn) {
  nlohmann::json header = {{"event_id", event.event_id}, {"dsn", dsn.text},
                           {"sent_at", report_timestamp(std::chrono::system_clock::now())}};
  return envelope(std::move(header), "event", dump(event_to_json(event)));
}

std::string make_session_envelope(const nlohmann::json& session, const ReportDsn& dsn) {
  nlohmann::json header = {{"dsn", dsn.text}, {"sent_at", report_timestamp(std::chrono::system_clock::now())}};
  return envelope(std::move(header), "session", dump(session));
}

}  // namespace vestrano::telemetry

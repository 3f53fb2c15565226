#pragma once
// The pick-up point commands of the send-parcel form and the map place
// search, and the background task of a local point catalogue's download.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "commands/dispatcher.hpp"
#include "platforms/common/http_text.hpp"
#include "platforms/inpost_shipx/records.hpp"
#include "platforms/nominatim/nominatim.hpp"
#include "records/point_records.hpp"
#include "records/event_records.hpp"
#include "server/carrier_settings.hpp"

namespace vestrano::http {
class HttpClient;
class PolicyClock;
}  // namespace vestrano::http

namespace vestrano::commands {

// What the point and place searches need besides the database: the carriers'
// and the geocoder's addresses and the shared HTTP client. Managed state.
struct PointsContext {
  server::CarrierSettings carriers;
  nominatim::NominatimSettings nominatim;
  std::shared_ptr<http::HttpClient> http;
  http::PolicyClock* clock = nullptr;  // the system clock when null
};

void register_points_commands(CommandRegistry& registry);

// The ShipX points query: fixed type, page size and status, the name filter
// when not empty, and the area's centre and radius (metres, rounded up to the
// north-east corner) when an area is given.
platforms::QueryPairs shipx_points_query(std::string_view name, const std::optional<records::GeoBounds>& area);
// The markers of a points page in the carrier's order: items without a
// position left out; with an area only those inside it (edges included).
std::vector<records::SendParcelPoint> shipx_points_markers(const std::vector<inpost_shipx::InpostShipxV1Point>& items,
                                                            const std::optional<records::GeoBounds>& area);

// A platform's step that downloads a catalogue of points: it reports progress
// in percent and answers the new catalogue state or a failure.
using PointsCatalogStep =
    std::function<Task<Result<records::PointsCatalogState>>(std::function<void(std::uint8_t)> progress)>;

// One download of a local catalogue: runs the step, relaying its progress
// while the download is registered, and ends with the end or error event.
// The task itself never fails.
struct PointsDownload {
  shell::AppHandlePtr app;
  std::int64_t owner = 0;
  std::uint64_t operation_id = 0;
  std::string kind;  // "<platform>:<account>:<service id>"
  std::int64_t account_id = 0;
  std::int64_t service_id = 0;
};
Task<void> download_send_parcel_points(PointsDownload download, PointsCatalogStep step);

}  // namespace vestrano::commands

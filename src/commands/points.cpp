// The pick-up point commands: the point search of a ShipX parcel-locker
// service, the state and the download of a local point catalogue (which no
// platform of the program offers), and the map place search.
#include "commands/points.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "commands/args.hpp"
#include "commands/events.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"
#include "db/jobs.hpp"
#include "db/repository/session/session_store.hpp"
#include "db/repository/shipping/senders.hpp"
#include "db/sqlite.hpp"
#include "core/platform_names.hpp"
#include "core/search_text.hpp"
#include "core/unicode_text.hpp"
#include "net/http_client.hpp"
#include "platforms/inpost_shipx/api/client.hpp"
#include "platforms/inpost_shipx/api/requests.hpp"
#include "records/event_names.hpp"
#include "records/point_records.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::commands {
namespace {

// A tag names the operation under which a failure is turned into the command's text. The points
// search passes its tag through owner_and_account, so a failed connection or account lookup is
// reported under the same tag as a failed search.
constexpr std::string_view kPointsTag = "roruz-ivudivi/send-parcel/points";
constexpr std::string_view kCatalogTag = "roruz-ivudivi/send-parcel/points-catalog";
constexpr std::string_view kDownloadTag = "roruz-ivudivi/send-parcel/points-download";
constexpr std::string_view kMapPlacesTag = "roruz-ivudivi/send-parcel/map-places";
// The only ShipX service with points: the parcel-locker service.
constexpr std::int64_t kShipxLockerService = 1;

// Made by resolve_channel_account, so account_id is one found for the owner who asked, and
// platform decides below which searches that account can use.
struct ShippingAccount {
  platforms::ShippingPlatform platform;
  std::int64_t account_id = 0;
};

// What a platform name that is neither a marketplace nor a courier
// integration answers: "err_not_available" for the point searches and the
// catalogue, the name itself for the catalogue download.
enum class UnknownPlatform { NotAvailable, Named };

// The owner's connected account of the channel: the platform name read as a
// marketplace, then as a courier integration, and the account looked up by
// platform (without letter case) and name.
Result<ShippingAccount> resolve_channel_account(db::Connection& conn, std::int64_t owner,
                                                const ShipmentChannel& channel, UnknownPlatform unknown) {
  // The name is parsed before the account is looked up, so an unknown platform is answered without
  // a query.
  auto platform = platforms::parse_shipping_platform(channel.platform);
  if (!platform) {
    if (unknown == UnknownPlatform::Named) return fail(std::move(platform.error()));  // "Nieobsługiwana platforma nadania: …"
    return fail_message(std::string(err::not_available));
  }
  auto found = db::shipping::find_platform_account_id(conn, owner, channel);
  if (!found) return fail(std::move(found.error()));
  return ShippingAccount{*platform, *found};
}

// The database handle and the runtime that a command's blocking jobs need. The runtime is a plain
// pointer that owns nothing, so the managed state behind it must outlive the command using it.
struct CommandState {
  db::Db db;
  Runtime* runtime = nullptr;
};

// Called first in the commands here, so a missing database state is answered before the arguments
// are read.
Expected<CommandState, std::string> command_state(const CommandContext& ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) return std::unexpected(database.error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) return std::unexpected(jobs.error());
  return CommandState{*database, (*jobs)->runtime};
}

// The signed-in owner and then the channel's account, each on its own pooled
// connection; the first failure is the command's answer.
Task<Expected<std::pair<std::int64_t, ShippingAccount>, std::string>> owner_and_account(
    const CommandState& state, const ShipmentChannel& channel, std::string_view tag,
    UnknownPlatform unknown = UnknownPlatform::NotAvailable) {
  // The parameters are references held across suspensions, so the caller must keep the state, the
  // channel and the tag's text alive until this task ends; callers here await it at once. The job
  // gets its own copy of the database handle.
  auto read_owner = [db = state.db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(state.runtime->blocking(), std::move(read_owner));
  if (!owner) co_return std::unexpected(owner.error());
  // Owner, channel and tag are copied into the closure, the tag as a std::string because a
  // string_view would not own its text. The owner is the one read by the first job; the session is
  // not read again for the account lookup.
  auto resolve = [db = state.db, owner = *owner, channel, op = std::string(tag),
                  unknown]() -> db::JobResult<ShippingAccount> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return std::unexpected(db::map_db_task_error(op, conn.error()));
    auto account = resolve_channel_account(**conn, owner, channel, unknown);
    if (!account) return std::unexpected(db::map_db_task_error(op, account.error()));
    return std::move(*account);
  };
  auto account = co_await run_blocking(state.runtime->blocking(), std::move(resolve));
  if (!account) co_return std::unexpected(account.error());
  // The owner is handed on as 64 bits, whatever width the session read gave.
  co_return std::pair{static_cast<std::int64_t>(*owner), std::move(*account)};
}

// std::get_if gives null when the variant holds another alternative, so a marketplace answers
// false here instead of throwing as std::get would.
bool is_inpost(const platforms::ShippingPlatform& platform) {
  const auto* courier = std::get_if<platforms::CourierIntegration>(&platform);
  return courier && *courier == platforms::CourierIntegration::Inpost;
}

// The shortest text that reads back as the same double, without exponent and
// without a fraction when whole ("20", "50.05").
std::string plain_number(double value) {
  // Fixed notation can be long: the largest double has 309 digits before the point, and the
  // tiniest need over 320 characters. 400 holds them all, so the fmt fallback is a last resort.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", value);
  // std::to_chars writes no terminating zero, so the text must be cut at `end`.
  return std::string(buffer, end);
}

}  // namespace

platforms::QueryPairs shipx_points_query(std::string_view name, const std::optional<records::GeoBounds>& area) {
  platforms::QueryPairs query{{"type", "parcel_locker"}, {"per_page", "500"}, {"status", "Operating"}};
  if (!name.empty()) query.emplace_back("name", std::string(name));
  if (area) {
    // The carrier is asked for a circle, so the rectangle becomes its centre and the distance to a
    // corner. South 50, north 50.5, west 19.5, east 20.5 give the centre "50.25,20".
    const double c_lat = (area->south + area->north) * 0.5;
    const double c_lon = (area->west + area->east) * 0.5;
    const double d_lat = (area->north - c_lat) * 111.32;
    // Degrees of longitude shrink towards the poles, hence the cosine of the centre's latitude,
    // converted to radians first. In the example d_lat is 27.83 km and d_lon about 35.59 km.
    const double d_lon = (area->east - c_lon) * 111.32 * std::cos(c_lat * 0.017453292519943295);
    // Kilometres become metres and are rounded up, so rounding never pulls the circle inside the
    // corner it was measured to. The example gives about 45180.09 metres, sent as "45181".
    const double radius = std::ceil(std::sqrt(d_lon * d_lon + d_lat * d_lat) * 1000);
    // Both parts go through plain_number because an exponent or padded zeros would change the text
    // of the query; 20.0 is written as "20".
    query.emplace_back("relative_point", plain_number(c_lat) + "," + plain_number(c_lon));
    query.emplace_back("max_distance", plain_number(radius));
  }
  return query;
}

std::vector<records::SendParcelPoint> shipx_points_markers(const std::vector<inpost_shipx::InpostShipxV1Point>& items,
                                                            const std::optional<records::GeoBounds>& area) {
  std::vector<records::SendParcelPoint> points;
  for (const auto& item : items) {
    // This check has to stay ahead of the marker's construction, which reads the location without
    // testing it again.
    if (!item.location) continue;
    // Missing address lines stay empty and the separators remain: "AB1", "Rynek 1" and "Miasto"
    // give "AB1 Rynek 1 Miasto", while a point without an address gives "AB1" and two spaces.
    std::string line1, line2;
    if (item.address) {
      if (item.address->line1) line1 = *item.address->line1;
      if (item.address->line2) line2 = *item.address->line2;
    }
    records::SendParcelPoint point{item.name, fmt::format("{} {} {}", item.name, line1, line2),
                                   item.location->latitude, item.location->longitude};
    // The circle sent to the carrier reaches beyond the rectangle's sides, so points between the
    // two are dropped here. The test takes south as at most north and west as at most east. A NaN
    // coordinate fails the comparisons and is dropped too.
    if (area && !(area->south <= point.lat && point.lat <= area->north && area->west <= point.lng &&
                  point.lng <= area->east))
      continue;
    points.push_back(std::move(point));
  }
  return points;
}

namespace {

// The context is taken by value so that the coroutine's frame owns it across the awaits below; a
// reference could outlive its target. Arguments and managed states are checked before the first
// database job, and the first failure is the answer.
Task<CommandOutcome> get_send_parcel_service_points(CommandContext ctx) {
  auto state = command_state(ctx);
  if (!state) co_return failure(state.error());
  auto channel = read_arg<ShipmentChannel>(ctx, "channel");
  if (!channel) co_return failure(channel.error());
  auto service_id = read_arg<std::int64_t>(ctx, "serviceId");
  if (!service_id) co_return failure(service_id.error());
  auto query = read_arg<SearchText>(ctx, "query");
  if (!query) co_return failure(query.error());
  auto area = read_arg<std::optional<records::GeoBounds>>(ctx, "area");
  if (!area) co_return failure(area.error());
  auto context = ctx.state<PointsContext>("points");
  if (!context) co_return failure(context.error());
  auto vendor = ctx.state<server::VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());

  auto resolved = co_await owner_and_account(*state, *channel, kPointsTag);
  if (!resolved) co_return failure(resolved.error());
  // A reference into `resolved`, which stays in this frame until the command ends, so it remains
  // valid across the request.
  const auto& account = resolved->second;
  // A query of blanks trims to an empty name, and shipx_points_query then sends no name filter.
  const std::string name = platforms::trim_unicode(*query);
  // Platform before service: an account of another platform answers err::not_available whatever
  // service id came with it. Both checks run after the account was resolved, so an unknown account
  // gives its own error first.
  if (!is_inpost(account.platform)) co_return failure(std::string(err::not_available));
  if (*service_id != kShipxLockerService) co_return failure(std::string(err::shipx_service_no_points));

  const auto& carriers = (*context)->carriers;
  auto client = inpost_shipx::new_shipx_client(**vendor, (*context)->http, carriers.shipx_api_url,
                                               carriers.inpost_points_url, account.account_id);
  client.clock = (*context)->clock;
  // The task is named and then awaited, as elsewhere in the program, because g++ 12 mishandles
  // temporaries inside a co_await expression. The client is a local of this frame and so outlives
  // the search.
  auto search = inpost_shipx::search_shipx_points(client, shipx_points_query(name, *area));
  auto page = co_await std::move(search);
  if (!page) co_return failure(db::map_db_task_error(kPointsTag, inpost_shipx::shipx_error_into_anyhow(page.error())));
  // The same area shapes the query and filters the answer; passing different ones would show
  // points outside the map's view or lose some inside it.
  co_return ok_text(json::write_text(shipx_points_markers(page->items, *area)));
}

// The catalogue commands: the arguments `channel` and `serviceId`, the owner
// and the account; the account's resolution error, or none when it resolved.
Task<Expected<void, std::string>> resolve_catalogue_account(const CommandContext& ctx, std::string_view tag,
                                                           UnknownPlatform unknown = UnknownPlatform::NotAvailable) {
  auto state = command_state(ctx);
  if (!state) co_return std::unexpected(state.error());
  auto channel = read_arg<ShipmentChannel>(ctx, "channel");
  if (!channel) co_return std::unexpected(channel.error());
  // The service id has to be present and readable, but its value has no part in resolving the
  // account.
  auto service_id = read_arg<std::int64_t>(ctx, "serviceId");
  if (!service_id) co_return std::unexpected(service_id.error());
  auto resolved = co_await owner_and_account(*state, *channel, tag, unknown);
  if (!resolved) co_return std::unexpected(resolved.error());
  co_return Expected<void, std::string>();
}

Task<CommandOutcome> get_send_parcel_service_points_catalog(CommandContext ctx) {
  // The account is resolved even though the answer holds no data, so a signed-out user or an
  // unknown channel still gets an error rather than "none".
  auto resolved = co_await resolve_catalogue_account(ctx, kCatalogTag);
  if (!resolved) co_return failure(resolved.error());
  // No platform keeps a local catalogue: every account answers "none".
  co_return ok_null();
}

Task<CommandOutcome> download_send_parcel_service_points(CommandContext ctx) {
  // With UnknownPlatform::Named an unsupported platform is answered with the parser's own message,
  // which the catalogue query above replaces with err::not_available.
  auto resolved = co_await resolve_catalogue_account(ctx, kDownloadTag, UnknownPlatform::Named);
  if (!resolved) co_return failure(resolved.error());
  // No platform offers a catalogue download, so no download task starts.
  co_return failure(db::map_db_task_error(kDownloadTag, AppError::message(std::string(err::not_available))));
}

Task<CommandOutcome> search_map_places(CommandContext ctx) {
  auto state = command_state(ctx);
  if (!state) co_return failure(state.error());
  auto query = read_arg<SearchText>(ctx, "query");
  if (!query) co_return failure(query.error());
  auto context = ctx.state<PointsContext>("points");
  if (!context) co_return failure(context.error());

  // A place search belongs to no shipping account, so the signed-in owner is enough and no channel
  // is read. The check precedes the empty-query shortcut: without an owner, even a blank query
  // gives an error.
  auto read_owner = [db = state->db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(state->runtime->blocking(), std::move(read_owner));
  if (!owner) co_return failure(owner.error());

  std::string trimmed = platforms::trim_unicode(*query);
  // A blank query is answered with an empty list and no request to the geocoder.
  if (trimmed.empty()) co_return ok_text("[]");
  // The HTTP client is dereferenced here, so PointsContext::http must be set before this command
  // can run.
  const nominatim::NominatimClient client{*(*context)->http, (*context)->nominatim, (*context)->clock};
  auto search = nominatim::search_places(client, std::move(trimmed));
  auto places = co_await std::move(search);
  if (!places) {
    // The full cause goes to the program's own output; the caller gets just the general
    // err::map_search_unavailable.
    db::print_line(fmt::format("[map-places] {}", places.error().full_text()));
    co_return failure(
        db::map_db_task_error(kMapPlacesTag, AppError::message(std::string(err::map_search_unavailable))));
  }
  co_return ok_text(json::write_text(*places));
}

}  // namespace

// Both parameters are taken by value and live in this frame to the end. That matters for `step`:
// if it wraps a coroutine lambda, the running task reads the captures stored in it.
Task<void> download_send_parcel_points(PointsDownload download, PointsCatalogStep step) {
  // The key is the account and service alone, without owner or operation id. This task removes the
  // key's registration but does not make it; that belongs to whoever starts the download.
  const PointsDownloadKey key{download.account_id, download.service_id};
  PointsDownloadProgressReporter reporter;
  reporter.app = download.app;
  reporter.owner = download.owner;
  reporter.operation_id = download.operation_id;
  reporter.kind = download.kind;
  // Key and reporter are captured by value, so the step may keep or copy the callback without
  // depending on this function's locals.
  auto progress = [key, reporter](std::uint8_t percent) { relay_points_download_progress(key, percent, reporter); };
  auto run = step(std::move(progress));
  auto catalog = co_await std::move(run);
  // Unregistered before either closing event goes out, so a listener that starts the same download
  // again on hearing the event no longer meets this one's registration.
  unregister_points_download(key);
  if (catalog) {
    emit_for_owner(*download.app, download.owner, download.operation_id, records::event_names::kPointsDownloadEnd,
                   records::PointsDownloadEnd{download.kind, *catalog});
    co_return;
  }
  // The step's failure becomes text under the same tag as the command's own failures, and the
  // event carries `kind` so that a listener can tell which download ended.
  emit_for_owner(*download.app, download.owner, download.operation_id, records::event_names::kPointsDownloadError,
                 records::PointsDownloadError{download.kind, db::map_db_task_error(kDownloadTag, catalog.error())});
}

// These strings are the names by which the commands are called, so renaming one breaks its callers
// even though the code still compiles.
void register_points_commands(CommandRegistry& registry) {
  registry.add_task("get_send_parcel_service_points", get_send_parcel_service_points);
  registry.add_task("get_send_parcel_service_points_catalog", get_send_parcel_service_points_catalog);
  registry.add_task("download_send_parcel_service_points", download_send_parcel_service_points);
  registry.add_task("search_map_places", search_map_places);
}

}  // namespace vestrano::commands

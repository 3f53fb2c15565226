// The pick-up point commands and the map place search over the real
// transport, with the program pointed at the fake vendor server (for the
// carrier account's token), the fake ShipX points host, the fake Nominatim
// and the fake tile server; and a catalogue download's events.
#include <gtest/gtest.h>

#include <cstdlib>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "commands/points.hpp"
#include "commands/run_states.hpp"
#include "core/error_codes.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/map_servers.hpp"
#include "fakes/shipx_server.hpp"
#include "fakes/test_keys.hpp"
#include "fakes/vendor_server.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"
#include "records/event_names.hpp"
#include "server/vendor_client.hpp"
#include "env_override.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;
using Reply = fakes::FakeNominatimServer::Reply;

// Channel arguments for the two accounts that sign_in stores for owner 7: a parcel carrier, which
// has pick-up points, and a marketplace, which has none to offer.
const Json kShipx = {{"platform", "inpost"}, {"account", "nadania"}};
const Json kErli = {{"platform", "erli"}, {"account", "butik"}};

// Checks how a code and a map area turn into the query sent to ShipX, without any server.
TEST(ShipxPointsQuery, NameAndAreaBecomeQueryKeys) {
  using Pairs = platforms::QueryPairs;
  const Pairs fixed{{"type", "parcel_locker"}, {"per_page", "500"}, {"status", "Operating"}};
  // Puts the extra pairs after the fixed ones. The comparisons below are between sequences, so a
  // key sent in another position fails as well.
  auto with = [&](Pairs extra) {
    Pairs all = fixed;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  // An empty code adds no "name" key at all, rather than one with an empty value.
  EXPECT_EQ(commands::shipx_points_query("", std::nullopt), fixed);
  EXPECT_EQ(commands::shipx_points_query("WAW01M", std::nullopt), with({{"name", "WAW01M"}}));
  // Bounds are given as south, west, north, east. The centre is (50.0 + 50.1) / 2 = 50.05 and
  // (19.9 + 20.1) / 2 = 20. A corner lies about 5.6 km north or south and 7.1 km east or west of
  // it, roughly 9.05 km in a straight line, so 9060 metres makes a circle that reaches the
  // corners.
  EXPECT_EQ(commands::shipx_points_query("", records::GeoBounds{50.0, 19.9, 50.1, 20.1}),
            with({{"relative_point", "50.05,20"}, {"max_distance", "9060"}}));
  // An area shrunk to one point still sends both keys, with a distance of 0.
  EXPECT_EQ(commands::shipx_points_query("", records::GeoBounds{52.5, 21.25, 52.5, 21.25}),
            with({{"relative_point", "52.5,21.25"}, {"max_distance", "0"}}));
}

// The circle asked of ShipX covers more than the rectangle on the map, so the answer is cut to the
// area afterwards; this test covers that cut.
TEST(ShipxPointsQuery, MarkersKeepTheAreaWithItsEdges) {
  // One point exactly on the south-west corner, one just south of the area, one without a location
  // and one without an address.
  auto items = vestrano::json::read<std::vector<inpost_shipx::InpostShipxV1Point>>(std::string_view(R"([
    {"name":"EDGE","location":{"latitude":50.0,"longitude":20.0},"address":{"line1":"Długa 1","line2":"00-001 Warszawa"}},
    {"name":"OUT","location":{"latitude":49.9999,"longitude":20.05}},
    {"name":"NOLOC","address":{"line1":"a","line2":"b"}},
    {"name":"NOADDR","location":{"latitude":50.05,"longitude":20.05}}])"));
  ASSERT_TRUE(items) << items.error().message;
  auto all = commands::shipx_points_markers(*items, std::nullopt);
  // NOLOC is dropped even when no area is given, since a marker needs coordinates. The others keep
  // their order, which is why index 2 below is NOADDR.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], (records::SendParcelPoint{"EDGE", "EDGE Długa 1 00-001 Warszawa", 50.0, 20.0}));
  // The label is the name and the two address lines joined by spaces; with both lines empty the
  // two separators remain.
  EXPECT_EQ(all[2].label, "NOADDR  ");
  // The edges belong to the area: EDGE at 50.0, 20.0 stays, while OUT at 49.9999 falls below the
  // south edge of 50.0.
  auto in_area = commands::shipx_points_markers(*items, records::GeoBounds{50.0, 20.0, 50.1, 20.1});
  ASSERT_EQ(in_area.size(), 2u);
  EXPECT_EQ(in_area[0].id, "EDGE");
  EXPECT_EQ(in_area[1].id, "NOADDR");
}

// Runs the program against the fakes with owner 7 signed in and two accounts connected. The tests
// go through the client's commands or plain HTTP requests and check both the answers and what the
// fakes received.
class PointsCommands : public ::testing::Test {
 protected:
  PointsCommands() {
    shipx.seed_points(360);
    use_fake_vendor(env, vendor, 7);
    env.set("VESTRANO_SHIPX_API_URL", shipx.origin());
    env.set("VESTRANO_INPOST_POINTS_URL", shipx.points_origin());
    env.set("VESTRANO_NOMINATIM_URL", nominatim.origin());
    env.set("VESTRANO_MAP_TILE_URL", tiles.tile_url());
    // Built after the addresses are set, so the program finds the fakes whenever it reads them.
    app = std::make_unique<TestApp>();
    client = app->client();
    sign_in();
  }

  // An account exists on both sides: the vendor server holds the integration, and the local
  // accounts row refers to it by the id the server gave. The session is saved first.
  void sign_in() {
    save_vendor_session(*app, vendor, 7);
    const auto shipx_integration = vendor.add_integration(7, "inpost", "nadania");
    const auto erli_integration = vendor.add_integration(7, "erli", "butik");
    exec("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (7, " +
         std::to_string(shipx_integration) + ", 'inpost', 'nadania')");
    exec("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (7, " +
         std::to_string(erli_integration) + ", 'erli', 'butik')");
  }
  // A failed assertion leaves this helper, not its caller. As it is called from the constructor,
  // GoogleTest then skips the test body instead of running it on a half-filled database.
  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(app->shell().state().try_get<db::PoolState>());
    ASSERT_TRUE(conn);
    auto done = (*conn)->execute_batch(sql);
    ASSERT_TRUE(done) << done.error().full_text() << "\n" << sql;
  }
  // A null area is left out of the arguments, so the command sees a missing field, as it does when
  // searching by code alone.
  Client::Answer points(Json channel, std::int64_t service, std::string query, Json area = nullptr) {
    Json args = {{"channel", std::move(channel)}, {"serviceId", service}, {"query", std::move(query)}};
    if (!area.is_null()) args["area"] = std::move(area);
    return client->invoke("get_send_parcel_service_points", args);
  }

  // Members are destroyed in reverse order: the client and the program go first, then the fakes
  // they talk to, and the environment override last. Keep app and client below the fakes.
  EnvOverride env;
  fakes::FakeVendorServer vendor;
  fakes::FakeShipxServer shipx;
  fakes::FakeNominatimServer nominatim;
  fakes::FakeTileServer tiles;
  std::unique_ptr<TestApp> app;
  std::unique_ptr<Client> client;
};

TEST_F(PointsCommands, ShipxPointsByAreaAndByCode) {
  const Json area = {{"south", 52.15}, {"west", 20.9}, {"north", 52.3}, {"east", 21.15}};
  // A query of spaces counts as no code, so the area alone decides.
  auto in_view = points(kShipx, 1, "  ", area);
  ASSERT_TRUE(in_view.ok) << in_view.value.dump();
  // Keeps the loop below from passing on an empty or nearly empty answer.
  ASSERT_GT(in_view.value.size(), 5u);
  for (const auto& point : in_view.value) {
    EXPECT_TRUE(point["id"].get<std::string>().starts_with("WAW")) << point.dump();
    EXPECT_GE(point["lat"].get<double>(), 52.15);
    EXPECT_LE(point["lat"].get<double>(), 52.3);
    EXPECT_GE(point["lng"].get<double>(), 20.9);
    EXPECT_LE(point["lng"].get<double>(), 21.15);
    EXPECT_TRUE(point["label"].get<std::string>().starts_with(point["id"].get<std::string>() + " ")) << point.dump();
    // Exactly id, label, lat and lng; a field added to the answer fails here.
    EXPECT_EQ(point.size(), 4u);
  }

  // Spaces around the code and lower case do not matter: " kra01m " finds KRA01M, with no area
  // given.
  auto by_code = points(kShipx, 1, " kra01m ");
  ASSERT_TRUE(by_code.ok) << by_code.value.dump();
  ASSERT_EQ(by_code.value.size(), 1u);
  EXPECT_EQ(by_code.value[0]["id"], "KRA01M");
  EXPECT_TRUE(by_code.value[0]["label"].get<std::string>().ends_with(" Kraków")) << by_code.value.dump();

  // A south edge north of the north edge keeps nothing.
  auto inverted = points(kShipx, 1, "", {{"south", 52.3}, {"west", 20.9}, {"north", 52.15}, {"east", 21.15}});
  // Such an area is answered with an empty list, not with an error.
  ASSERT_TRUE(inverted.ok);
  EXPECT_EQ(inverted.value, Json::array());
}

// Each refusal has its own answer, so that the screen can tell a service without points from a
// platform without the function or an account that is not connected.
TEST_F(PointsCommands, RefusalsOfThePointCommands) {
  struct Case {
    const char* name;
    Json channel;
    std::int64_t service;
    const char* command;
    std::string answer;
  };
  const Json unknown_platform = {{"platform", "pocztex"}, {"account", "x"}};
  const Json unknown_account = {{"platform", "inpost"}, {"account", "inne"}};
  // The same channel can be refused differently by different commands: the unknown platform gives
  // a code for points and for the catalogue, but a ready Polish sentence for a download.
  const Case cases[] = {
      {"courier service of ShipX", kShipx, 2, "get_send_parcel_service_points", "err_shipx_service_no_points"},
      {"marketplace", kErli, 1, "get_send_parcel_service_points", "err_not_available"},
      {"unknown platform", unknown_platform, 1, "get_send_parcel_service_points", "err_not_available"},
      {"account not connected", unknown_account, 1, "get_send_parcel_service_points",
       "err_integration_unknown_account"},
      {"download for ShipX", kShipx, 1, "download_send_parcel_service_points", "err_not_available"},
      {"download for Erli", kErli, 1, "download_send_parcel_service_points", "err_not_available"},
      {"download for an unknown platform", unknown_platform, 1, "download_send_parcel_service_points",
       "Nieobsługiwana platforma nadania: pocztex"},
      {"catalogue of an unknown platform", unknown_platform, 1, "get_send_parcel_service_points_catalog",
       "err_not_available"},
      {"catalogue of an unknown account", unknown_account, 1, "get_send_parcel_service_points_catalog",
       "err_integration_unknown_account"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json args = {{"channel", c.channel}, {"serviceId", c.service}, {"query", ""}};
    auto answer = client->invoke(c.command, args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, c.answer);
  }
  // With nothing downloaded, the catalogue of a connected account is a successful null. This holds
  // for the marketplace too, although its points are refused above.
  for (const Json& channel : {kShipx, kErli}) {
    auto catalog = client->invoke("get_send_parcel_service_points_catalog", {{"channel", channel}, {"serviceId", 1}});
    ASSERT_TRUE(catalog.ok) << catalog.value.dump();
    EXPECT_TRUE(catalog.value.is_null());
  }
  // An incomplete area is refused as a malformed argument, with the argument and the missing field
  // named, instead of being treated as no area.
  auto no_east = points(kShipx, 1, "", {{"south", 52}, {"west", 21}, {"north", 53}});
  EXPECT_FALSE(no_east.ok);
  EXPECT_EQ(no_east.value,
            "invalid args `area` for command `get_send_parcel_service_points`: missing field `east`");
}

TEST_F(PointsCommands, MapPlaceSearchWithItsRetry) {
  // A blank query is answered without a request, which the empty request list proves.
  auto blank = client->invoke("search_map_places", {{"query", "   "}});
  ASSERT_TRUE(blank.ok);
  EXPECT_EQ(blank.value, Json::array());
  EXPECT_TRUE(nominatim.requests().empty());

  auto city = client->invoke("search_map_places", {{"query", " Gdańsk "}});
  ASSERT_TRUE(city.ok) << city.value.dump();
  // Nominatim gives coordinates as text and its bounding box as south, north, west, east; the
  // command answers numbers under named edges.
  EXPECT_EQ(city.value, Json::parse(R"([{"label":"Gdańsk, województwo pomorskie, Polska","lat":54.3482259,
    "lng":18.6542888,"bounds":{"south":54.2749295,"west":18.428876600,"north":54.4472188,"east":18.951265}}])"));
  ASSERT_EQ(nominatim.requests().size(), 1u);
  // The query is trimmed, then percent-encoded as UTF-8: "ń" is the bytes C5 84.
  EXPECT_TRUE(nominatim.requests()[0].target.starts_with("/search?q=Gda%C5%84sk&format=jsonv2"));
  // Nominatim's usage policy asks for a user agent that identifies the application.
  EXPECT_TRUE(nominatim.requests()[0].user_agent.starts_with("vestrano/1.2.21 (+https://")) << nominatim.requests()[0].user_agent;

  // One retry after 503; a second refusal is the search's failure.
  nominatim.script({Reply::Unavailable});
  auto retried = client->invoke("search_map_places", {{"query", "Nowa Wieś"}});
  ASSERT_TRUE(retried.ok) << retried.value.dump();
  EXPECT_EQ(retried.value.size(), 3u);
  // One request for Gdańsk plus two for this search, the refused one and its retry.
  EXPECT_EQ(nominatim.requests().size(), 3u);
  nominatim.script({Reply::TooManyRequests, Reply::Unavailable});
  auto refused = client->invoke("search_map_places", {{"query", "Kraków"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "err_map_search_unavailable");
  // Three so far plus two: a 429 is retried like a 503, and no third attempt follows.
  EXPECT_EQ(nominatim.requests().size(), 5u);
}

TEST_F(PointsCommands, TheFrontEndReceivesTheTileAddress) {
  auto config = http_request(client->port(), "GET", "/map-config.json", {{"Cookie", client->cookie()}});
  ASSERT_EQ(config.status, 200u);
  const auto value = Json::parse(config.body);
  EXPECT_EQ(value["tileUrl"], tiles.tile_url());
  EXPECT_NE(value["attribution"].get<std::string>().find("OpenStreetMap"), std::string::npos);
  // Without the session cookie the configuration is refused.
  EXPECT_EQ(http_request(client->port(), "GET", "/map-config.json").status, 401u);
}

TEST_F(PointsCommands, ThePageReceivesTheProgramsZoneOffset) {
  vestrano::testing::EnvOverride zone("TZ", "Asia/Kolkata");
  auto clock = http_request(client->port(), "GET", "/program-clock.json", {{"Cookie", client->cookie()}});
  ASSERT_EQ(clock.status, 200u);
  // India is 5 h 30 min ahead of UTC all year, 5 * 60 + 30 = 330, so the expected value does not
  // depend on the date of the run.
  EXPECT_EQ(Json::parse(clock.body), (Json{{"utcOffsetMinutes", 330}, {"zone", "Asia/Kolkata"}}));
  EXPECT_EQ(http_request(client->port(), "GET", "/program-clock.json").status, 401u);
  // A rule that names no zone gives the offset alone.
  vestrano::testing::EnvOverride rule("TZ", "XYZ-3");
  clock = http_request(client->port(), "GET", "/program-clock.json", {{"Cookie", client->cookie()}});
  ASSERT_EQ(clock.status, 200u);
  // POSIX rules count the offset westward, so "XYZ-3" is three hours east of UTC: 3 * 60 = 180.
  // The program was not restarted, so the zone is read anew for the request.
  EXPECT_EQ(Json::parse(clock.body), (Json{{"utcOffsetMinutes", 180}}));
}

TEST_F(PointsCommands, ACatalogueDownloadReportsProgressAndItsEnd) {
  // Subscribed before any download runs, so that no event is missed.
  for (const auto* name : {"roruz-ivudivi-points-download-progress", "roruz-ivudivi-points-download-end",
                           "roruz-ivudivi-points-download-error"})
    client->listen(name);
  auto handle = app->shell().shared_from_this();
  Runtime rt(1, 1);
  rt.start();
  // Runs one download to its end with the given step in place of a real fetch. The entry under {1,
  // 1}, the last two values of the download, must be registered first, because progress is
  // recorded against it.
  auto run = [&](commands::PointsCatalogStep step, std::uint64_t operation) {
    commands::PointsDownload download{handle, 7, operation, "inpost:nadania:1", 1, 1};
    commands::register_points_download({1, 1}, 0);
    block_on(rt.io(), commands::download_send_parcel_points(std::move(download), std::move(step)));
  };
  // The step captures nothing and takes its callback by value, so the coroutine owns all it uses
  // while it runs.
  run([](std::function<void(std::uint8_t)> progress) -> Task<Result<records::PointsCatalogState>> {
    progress(40);
    progress(40);  // unchanged: no second event
    progress(100);
    co_return records::PointsCatalogState{"2026-12-17T04:00:00.000Z", 360, std::nullopt};
  }, 901);
  for (int percent : {40, 100}) {
    auto event = client->next_event("roruz-ivudivi-points-download-progress");
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, Json::parse(R"({"ownerId":7,"operationId":901,"data":{"kind":"inpost:nadania:1","percent":)" +
                                  std::to_string(percent) + "}}"));
  }
  auto end = client->next_event("roruz-ivudivi-points-download-end");
  ASSERT_TRUE(end);
  // The finished catalogue carries a null progress, which comes from the empty optional in the
  // step's result.
  EXPECT_EQ((*end)["data"], Json::parse(R"({"kind":"inpost:nadania:1",
    "catalog":{"downloadedAt":"2026-12-17T04:00:00.000Z","count":360,"progress":null}})"));
  // Both expected events were taken above, so an empty rest shows that the repeated 40 sent
  // nothing.
  EXPECT_EQ(events_sent_so_far(*app, *client, "roruz-ivudivi-points-download-progress"), std::vector<Json>{});

  // A failed step: the entry is gone, so late progress sends nothing.
  run([](std::function<void(std::uint8_t)> progress) -> Task<Result<records::PointsCatalogState>> {
    // The second run registers its entry again at 0, so 10 is news although the first run reached
    // 100.
    progress(10);
    co_return fail_message(std::string(err::not_available));
  }, 902);
  auto event = client->next_event("roruz-ivudivi-points-download-progress");
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["data"]["percent"], 10);
  auto error = client->next_event("roruz-ivudivi-points-download-error");
  ASSERT_TRUE(error);
  EXPECT_EQ((*error)["data"], Json::parse(R"({"kind":"inpost:nadania:1","message":"err_not_available"})"));
  EXPECT_FALSE(commands::update_points_download({1, 1}, 50));
  rt.stop();
}

}  // namespace
}  // namespace vestrano::testing

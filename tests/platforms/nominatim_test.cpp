// The map place search's geocoder client: the conversion of the geocoder's
// entries, the request it sends, the one retry on 429 and 503, the failure
// contexts, and the process-wide spacing of requests (on virtual time).
#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "env_override.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/map_servers.hpp"
#include "net/http_client.hpp"
#include "platforms/nominatim/nominatim.hpp"
#include "server/map_tiles.hpp"

namespace vestrano::nominatim {
namespace {

using namespace std::chrono_literals;
using Reply = fakes::FakeNominatimServer::Reply;
using vestrano::testing::EnvOverride;

TEST(NominatimPlaces, ConversionOfEntries) {
  struct Case {
    const char* name;
    const char* entry;
    const char* written;  // "" when the entry is dropped
  };
  // A bad coordinate drops the place, while a bad rectangle costs only its bounds. The geocoder
  // gives south, north, west, east, so "52.1","52.3","20.9","21.2" must become south 52.1, west
  // 20.9, north 52.3, east 21.2; reading it in the output's order would swap north and west.
  const Case cases[] = {
      {"no rectangle", R"({"display_name":"Warszawa","lat":"52.2297","lon":"21.0122"})",
       R"({"label":"Warszawa","lat":52.2297,"lng":21.0122,"bounds":null})"},
      {"rectangle in the geocoder's order",
       R"({"display_name":"W","lat":"52.2","lon":"21","boundingbox":["52.1","52.3","20.9","21.2"]})",
       R"({"label":"W","lat":52.2,"lng":21.0,"bounds":{"south":52.1,"west":20.9,"north":52.3,"east":21.2}})"},
      {"one unparsable corner",
       R"({"display_name":"W","lat":"52.2","lon":"21","boundingbox":["52.1","x","20.9","21.2"]})",
       R"({"label":"W","lat":52.2,"lng":21.0,"bounds":null})"},
      {"three corners", R"({"display_name":"W","lat":"1","lon":"2","boundingbox":["1","2","3"]})",
       R"({"label":"W","lat":1.0,"lng":2.0,"bounds":null})"},
      {"five corners", R"({"display_name":"W","lat":"1","lon":"2","boundingbox":["1","2","3","4","5"]})",
       R"({"label":"W","lat":1.0,"lng":2.0,"bounds":null})"},
      {"decimal comma", R"({"display_name":"W","lat":"52,2","lon":"21"})", ""},
      {"blank around the number", R"({"display_name":"W","lat":" 52.2","lon":"21"})", ""},
      {"other keys skipped", R"({"place_id":5,"address":{"a":[1]},"display_name":"W","lat":"-1.5","lon":"+2"})",
       R"({"label":"W","lat":-1.5,"lng":2.0,"bounds":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reading must succeed even for the entries that are dropped later: the coordinates are still
    // texts at this step, and "52,2" is refused only by the conversion.
    auto entry = json::read<NominatimPlace>(std::string_view(c.entry));
    ASSERT_TRUE(entry) << entry.error().message;
    auto place = nominatim_place_to_map_place(*entry);
    if (std::string_view(c.written).empty()) {
      EXPECT_FALSE(place);
    } else {
      ASSERT_TRUE(place);
      // Comparing the written text also fixes the key order, the null for missing bounds and the
      // form of whole numbers, so "21" becomes 21.0.
      EXPECT_EQ(json::write_text(*place), c.written);
    }
  }
}

TEST(NominatimPlaces, RefusedEntriesFailTheWholeAnswer) {
  // These break the shape of the answer, not the value of a number. One such entry refuses the
  // whole list, where an unreadable coordinate would lose only its own place.
  const char* answers[] = {
      R"([{"lat":"1","lon":"2"}])",                                             // no display_name
      R"([{"display_name":"W","lat":52.2,"lon":"21"}])",                        // lat as a number
      R"([{"display_name":"W","lat":"1","lon":"2","boundingbox":["1",null]}])",  // null corner
      R"([{"display_name":"W","display_name":"V","lat":"1","lon":"2"}])",        // key given twice
      R"({})",
      R"([] x)",
  };
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    EXPECT_FALSE(json::read<std::vector<NominatimPlace>>(std::string_view(answer)));
  }
}

TEST(MapSettings, AddressesAreHttpsOrLoopback) {
  struct Case {
    const char* tiles;
    bool accepted;
  };
  // Plain http is accepted for the loopback address only. An address without the {z}, {x} and {y}
  // places is refused even over https, and an empty one is accepted and kept empty.
  const Case tile_cases[] = {
      {"", true},
      {"https://tile.example.test/{z}/{x}/{y}.png", true},
      {"http://127.0.0.1:8088/{z}/{x}/{y}.png", true},
      {"http://tiles.example.test/{z}/{x}/{y}.png", false},
      {"https://tile.example.test", false},
  };
  for (const auto& c : tile_cases) {
    SCOPED_TRACE(c.tiles);
    // The override lives for one pass of the loop, so the settings must be read within it.
    EnvOverride env("VESTRANO_MAP_TILE_URL", c.tiles);
    auto settings = server::map_tile_settings_from_env();
    EXPECT_EQ(settings.has_value(), c.accepted);
    if (settings) {
      EXPECT_EQ(settings->tileUrl, c.tiles);
    }
  }
  {
    // The inner block ends this override before the next one of the same variable is made.
    EnvOverride env("VESTRANO_NOMINATIM_URL", "http://geo.example.test");
    EXPECT_FALSE(nominatim_settings_from_env());
  }
  // Taking the variable away, not setting it to an empty text, is what this checks: the defaults
  // must hold whatever the environment of the test run contains.
  EnvOverride unset("VESTRANO_NOMINATIM_URL", std::nullopt);
  auto defaults = nominatim_settings_from_env();
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->origin, "https://nominatim.openstreetmap.org");
  EXPECT_EQ(defaults->user_agent, "vestrano/1.2.21 (+https://vestrano.pl)");
}

class NominatimClientTest : public ::testing::Test {
 protected:
  // The fake's origin can be read here because all members exist before the constructor's body
  // runs. The settings stay a member so that a test can change them between searches.
  NominatimClientTest() : rt(2, 1) {
    settings.origin = fake.origin();
    settings.user_agent = "vestrano/1.2.21 (+https://vestrano.pl)";
    rt.start();
  }
  ~NominatimClientTest() override { rt.stop(); }

  // Every search builds a new client, so spacing that holds between two searches cannot live in
  // the client itself. The shared clock is what lets a test see the waits.
  Result<std::vector<records::MapSearchPlace>> search(std::string query) {
    NominatimClient client{*http, settings, &clock};
    return block_on(rt.io(), search_places(client, std::move(query)));
  }

  Runtime rt;
  fakes::FakeClock clock;
  fakes::FakeNominatimServer fake;
  NominatimSettings settings;
  std::shared_ptr<http::HttpClient> http = http::make_curl_client({});
};

TEST_F(NominatimClientTest, SendsTheQueryAndNamesTheProgram) {
  auto places = search("Nowa Wieś");
  ASSERT_TRUE(places) << places.error().full_text();
  ASSERT_EQ(places->size(), 3u);
  EXPECT_TRUE((*places)[0].label.starts_with("Nowa Wieś, gmina Wołomin"));
  ASSERT_EQ(fake.requests().size(), 1u);
  // The query is form-encoded: the blank becomes "+" and "ś" its two UTF-8 bytes, %C5%9B. The
  // other parameters are fixed and compared in their order.
  EXPECT_EQ(fake.requests()[0].target,
            "/search?q=Nowa+Wie%C5%9B&format=jsonv2&countrycodes=pl&accept-language=pl&limit=5");
  EXPECT_EQ(fake.requests()[0].user_agent, "vestrano/1.2.21 (+https://vestrano.pl)");
}

TEST_F(NominatimClientTest, RetriesOnceAfter429Or503) {
  for (Reply first : {Reply::TooManyRequests, Reply::Unavailable}) {
    fake.script({first});
    // The server is shared by both passes, so the requests are counted from here.
    const auto before = fake.requests().size();
    auto places = search("Kraków");
    ASSERT_TRUE(places) << places.error().full_text();
    ASSERT_EQ(places->size(), 1u);
    // The order is south, west, north, east, as in the written bounds.
    EXPECT_EQ((*places)[0].bounds, (records::GeoBounds{49.9676668, 19.7922355, 50.1261338, 20.2173455}));
    // Two requests: the refused one and its single retry.
    EXPECT_EQ(fake.requests().size() - before, 2u);
  }
}

TEST_F(NominatimClientTest, FailuresCarryTheirStep) {
  struct Case {
    std::vector<Reply> script;
    std::size_t requests;
    const char* context;
  };
  // The first case fails both attempts with different statuses, so either one leads to the retry
  // and the second is final. The other two get a reply that cannot be read, which is not asked for
  // again.
  const Case cases[] = {
      {{Reply::Unavailable, Reply::TooManyRequests}, 2, "odpowiedź Nominatim"},
      {{Reply::NotAnArray}, 1, "odczyt odpowiedzi Nominatim"},
      {{Reply::Malformed}, 1, "odczyt odpowiedzi Nominatim"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.context);
    fake.script(c.script);
    const auto before = fake.requests().size();
    auto places = search("Gdańsk");
    ASSERT_FALSE(places);
    // Only the beginning is compared, as the full text may go on with details after the step's
    // name.
    EXPECT_TRUE(places.error().full_text().starts_with(c.context)) << places.error().full_text();
    EXPECT_EQ(fake.requests().size() - before, c.requests);
  }
  // No server is expected at this address, so the failure comes from the request step, before any
  // reply. It comes last because later searches would use the changed origin as well.
  settings.origin = "http://127.0.0.1:9";
  auto unreachable = search("Gdańsk");
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().full_text().starts_with("zapytanie do Nominatim")) << unreachable.error().full_text();
}

TEST_F(NominatimClientTest, RequestsStartAtLeastASecondApart) {
  // Virtual time moves only while the policy waits, so every second that
  // passes here is a wait of the limiter.
  ASSERT_TRUE(search("Poznań"));
  // Taken after the first search, so that a wait before that one is not counted.
  const auto first_done = clock.now();
  ASSERT_TRUE(search("Wrocław"));
  ASSERT_TRUE(search("Łódź"));
  // Two more requests make two gaps of a second each. The upper bound of 3 s shows that no further
  // wait was added.
  EXPECT_GE(clock.now() - first_done, 2s);
  EXPECT_LT(clock.now() - first_done, 3s);
  // Exactly three requests: no retry took part, so its pause cannot be mistaken for the spacing.
  EXPECT_EQ(fake.requests().size(), 3u);
}

}  // namespace
}  // namespace vestrano::nominatim

/*
 * Answers geocoding and map tile requests over loopback HTTP from fixed data and generated images.
 * The geocoder's handle logs each request, takes the next scripted reply if one is queued, and
 * otherwise answers with the body set by set_body or with entries from the place table, found
 * through fold, matches and places_json. The tile handler checks the path, counts the tile and
 * returns one of two PNG images drawn by plain_png. In both servers mutex_ guards the state that
 * handle shares with the public methods.
 */
#include "fakes/map_servers.hpp"

#include <array>
#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <charconv>

namespace vestrano::fakes {

namespace {

// Coordinates are kept as text, so places_json writes them as JSON strings with exactly these
// digits.
struct Place {
  std::string_view key;  // lower-case ASCII words the query must contain
  std::string_view display_name;
  std::string_view lat;
  std::string_view lon;
  // With {} in the table these are four empty views, and places_json then leaves out boundingbox,
  // as for 00-001.
  std::array<std::string_view, 4> box;  // south, north, west, east
};

// Places as Nominatim names them in Polish; several villages share a name, so
// one query lists more than one place.
constexpr Place kPlaces[] = {
    {"warszawa", "Warszawa, województwo mazowieckie, Polska", "52.2319581", "21.0067249",
     {"52.0978497", "52.3681531", "20.8516882", "21.2711512"}},
    {"krakow", "Kraków, województwo małopolskie, Polska", "50.0469432", "19.9971534",
     {"49.9676668", "50.1261338", "19.7922355", "20.2173455"}},
    {"gdansk", "Gdańsk, województwo pomorskie, Polska", "54.3482259", "18.6542888",
     {"54.2749295", "54.4472188", "18.4288766", "18.9512650"}},
    {"poznan", "Poznań, województwo wielkopolskie, Polska", "52.4082663", "16.9335199",
     {"52.2919238", "52.5093196", "16.7315878", "17.0717042"}},
    {"wroclaw", "Wrocław, województwo dolnośląskie, Polska", "51.1089776", "17.0326689",
     {"51.0426686", "51.2100604", "16.8073393", "17.1762192"}},
    {"lodz", "Łódź, województwo łódzkie, Polska", "51.7687323", "19.4569911",
     {"51.6861098", "51.8599052", "19.3207833", "19.6399245"}},
    {"marszalkowska warszawa", "Marszałkowska, Śródmieście Południowe, Warszawa, 00-624, Polska", "52.2236", "21.0128",
     {"52.2196", "52.2301", "21.0079", "21.0161"}},
    {"00-001", "00-001, Śródmieście, Warszawa, województwo mazowieckie, Polska", "52.2317", "21.0063", {}},
    {"nowa wies", "Nowa Wieś, gmina Wołomin, powiat wołomiński, województwo mazowieckie, Polska", "52.3861", "21.2450",
     {"52.3761", "52.3961", "21.2350", "21.2550"}},
    {"nowa wies", "Nowa Wieś, gmina Kęty, powiat oświęcimski, województwo małopolskie, Polska", "49.8712", "19.2397",
     {"49.8612", "49.8812", "19.2297", "19.2497"}},
    {"nowa wies", "Nowa Wieś, gmina Przodkowo, powiat kartuski, województwo pomorskie, Polska", "54.3705", "18.3114",
     {"54.3605", "54.3805", "18.3014", "18.3214"}},
};

// Lower-case ASCII with the Polish letters folded, so "Łódź" finds "lodz".
std::string fold(std::string_view text) {
  // Both cases are listed because std::tolower below sees one byte at a time and can't lower a
  // letter that takes two bytes in UTF-8.
  static const std::pair<std::string_view, char> kLetters[] = {
      {"ą", 'a'}, {"ć", 'c'}, {"ę", 'e'}, {"ł", 'l'}, {"ń", 'n'}, {"ó", 'o'}, {"ś", 's'}, {"ź", 'z'}, {"ż", 'z'},
      {"Ą", 'a'}, {"Ć", 'c'}, {"Ę", 'e'}, {"Ł", 'l'}, {"Ń", 'n'}, {"Ó", 'o'}, {"Ś", 's'}, {"Ź", 'z'}, {"Ż", 'z'}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool matched = false;
    for (const auto& [letter, ascii] : kLetters) {
      if (text.substr(i).starts_with(letter)) {
        out += ascii;
        // Skips the whole letter, not one byte, or its second byte would be copied into the result
        // as junk.
        i += letter.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    const char c = text[i++];
    // A comma becomes a space, so "Marszałkowska, Warszawa" turns into "marszalkowska  warszawa"
    // with two spaces; matches looks up each word separately, so the double space does no harm.
    // The unsigned char cast is needed because std::tolower is undefined for negative values.
    out += c == ',' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Each word of the key must occur somewhere in the query, in any order and also inside a longer
// word. The query must already be folded: "warszawa marszalkowska 10" matches the key
// "marszalkowska warszawa", while "warszawa" alone fails on its first word.
bool matches(std::string_view key, const std::string& query) {
  std::size_t start = 0;
  while (start < key.size()) {
    auto end = key.find(' ', start);
    if (end == std::string_view::npos) end = key.size();
    if (query.find(key.substr(start, end - start)) == std::string::npos) return false;
    // After the last word this is one past key.size(), which ends the loop.
    start = end + 1;
  }
  // A single-word key matches only a query of that word (a street query names
  // its city too, and must not also list the city).
  return key.find(' ') != std::string_view::npos || query.find(' ') == std::string::npos || fold(key) == query;
}

// Entries come in table order until limit is reached: "nowa wies" gives three places, or the first
// two with a limit of 2. No match or a limit of 0 gives "[]".
std::string places_json(const std::string& query, std::size_t limit) {
  nlohmann::ordered_json answer = nlohmann::ordered_json::array();
  // Advances only for places that match, so the first entry is 100001 for whatever query, and one
  // place can have different ids in different answers.
  long id = 100000;
  for (const auto& place : kPlaces) {
    if (answer.size() >= limit) break;
    if (!matches(place.key, query)) continue;
    // Braced initializers are evaluated left to right, so osm_id sees the id already raised:
    // 100001 gives 300003. The name is the part of display_name before its first comma.
    nlohmann::ordered_json entry{{"place_id", ++id},
                                 {"licence", "Data © OpenStreetMap contributors, ODbL 1.0."},
                                 {"osm_type", "relation"},
                                 {"osm_id", id * 3},
                                 {"lat", place.lat},
                                 {"lon", place.lon},
                                 {"category", "boundary"},
                                 {"type", "administrative"},
                                 {"place_rank", 16},
                                 {"importance", 0.75},
                                 {"addresstype", "city"},
                                 {"name", place.display_name.substr(0, place.display_name.find(','))},
                                 {"display_name", place.display_name}};
    if (!place.box[0].empty())
      entry["boundingbox"] = {place.box[0], place.box[1], place.box[2], place.box[3]};
    answer.push_back(std::move(entry));
  }
  return answer.dump();
}

// The CRC-32 that PNG requires, computed bit by bit with the reflected polynomial, starting from
// all ones and inverted at the end.
std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only for a set bit.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG and the zlib checksum need: 256 becomes 00 00 01 00.
void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts the data alone, but the CRC covers type and data, hence the joined copy. IEND
// has length 0 and a CRC over its four type bytes.
void chunk(std::string& png, std::string_view type, const std::string& data) {
  put_u32(png, static_cast<std::uint32_t>(data.size()));
  std::string typed(type);
  typed += data;
  png += typed;
  put_u32(png, crc32(typed));
}

}  // namespace

// server_ is the last member, so the mutex, script and log its handler uses are built before it
// and destroyed after it.
FakeNominatimServer::FakeNominatimServer(std::uint16_t port)
    : server_([this](const FakeRequest& r) { return handle(r); }, port) {}

// Replaces replies still waiting from an earlier call instead of adding to them.
void FakeNominatimServer::script(std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  script_.assign(replies.begin(), replies.end());
}

// An empty body switches back to the place table.
void FakeNominatimServer::set_body(std::string body) {
  std::lock_guard lock(mutex_);
  body_ = std::move(body);
}

std::vector<FakeNominatimServer::Received> FakeNominatimServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

FakeResponse FakeNominatimServer::handle(const FakeRequest& request) {
  Reply reply = Reply::Normal;
  std::string body;
  {
    std::lock_guard lock(mutex_);
    // Logged before the path is checked, so requests that end in 404 are listed too and also use
    // up a scripted reply.
    requests_.push_back({request.target, request.header("User-Agent")});
    if (!script_.empty()) {
      reply = script_.front();
      script_.pop_front();
    }
    // Copied so that the answer can be built after the lock is released.
    body = body_;
  }
  if (request.method != "GET" || request.path() != "/search") return FakeResponse::json(404, R"({"error":"Not found"})");
  switch (reply) {
    case Reply::TooManyRequests: return FakeResponse{429, {{"Retry-After", "1"}}, "Too Many Requests"};
    case Reply::Unavailable: return FakeResponse{503, {}, "Service Unavailable"};
    // Status 200 with JSON cut off in the middle, so the client fails in parsing and not on the
    // status.
    case Reply::Malformed: return FakeResponse::json(200, R"([{"display_name":"Warszawa","lat":)");
    case Reply::NotAnArray: return FakeResponse::json(200, "{}");
    case Reply::Normal: break;
  }
  // A body from set_body is sent before the format check, whatever the query says.
  if (!body.empty()) return FakeResponse::json(200, body);
  if (request.query_param("format") != "jsonv2") return FakeResponse::json(400, R"({"error":"format"})");
  std::size_t limit = 10;
  if (auto text = request.query_param("limit"); !text.empty()) limit = std::stoul(text);
  return FakeResponse::json(200, places_json(fold(request.query_param("q")), limit));
}

std::string plain_png(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Raw scan lines: filter byte 0, then RGB pixels.
  std::string raw;
  // One filter byte and three bytes per pixel in each row: 256 x 256 needs 256 * 769 = 196864
  // bytes.
  raw.reserve(static_cast<std::size_t>(height) * (1 + width * 3));
  for (int y = 0; y < height; ++y) {
    raw += '\0';
    for (int x = 0; x < width; ++x) {
      const bool edge = x == 0 || y == 0;
      // Only the top row and left column are darkened, so tiles laid side by side show single grid
      // lines.
      const int shade = edge ? 40 : 0;
      // Clamped at 0, since a negative value would wrap to a bright one: 238 becomes 198, 30
      // becomes 0.
      raw += static_cast<char>(r > shade ? r - shade : 0);
      raw += static_cast<char>(g > shade ? g - shade : 0);
      raw += static_cast<char>(b > shade ? b - shade : 0);
    }
  }
  // zlib stream of stored blocks and the Adler-32 of the raw bytes.
  std::string z{"\x78\x01", 2};
  // A stored block has a 16-bit length, so it holds at most 65535 bytes. The 196864 bytes of a
  // tile make three full blocks and one of 259.
  for (std::size_t at = 0; at < raw.size(); at += 65535) {
    const std::size_t len = std::min<std::size_t>(65535, raw.size() - at);
    // 1 marks the final block; the type bits stay 0 for stored data.
    z += static_cast<char>(at + len == raw.size() ? 1 : 0);
    // The length goes low byte first, then its complement: 259 is written as 03 01 FC FE.
    z += static_cast<char>(len & 0xFF);
    z += static_cast<char>(len >> 8);
    z += static_cast<char>(~len & 0xFF);
    z += static_cast<char>((~len >> 8) & 0xFF);
    z.append(raw, at, len);
  }
  // Both sums stay below 65521, so they fit the two 16-bit halves joined below.
  std::uint32_t a = 1, bsum = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    bsum = (bsum + a) % 65521;
  }
  put_u32(z, (bsum << 16) | a);

  std::string png{"\x89PNG\r\n\x1a\n", 8};
  std::string header;
  put_u32(header, static_cast<std::uint32_t>(width));
  put_u32(header, static_cast<std::uint32_t>(height));
  // The explicit length keeps the zero bytes; without it the string would end after two bytes and
  // the header would be short of its 13.
  header += std::string{"\x08\x02\x00\x00\x00", 5};  // 8-bit RGB, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

FakeTileServer::FakeTileServer(std::uint16_t port) : server_([this](const FakeRequest& r) { return handle(r); }, port) {}

// Counts tiles served; requests refused with 404 are not included.
std::size_t FakeTileServer::count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

FakeResponse FakeTileServer::handle(const FakeRequest& request) {
  // "/{z}/{x}/{y}.png" with decimal numbers.
  int parts[3] = {-1, -1, -1};
  std::string path = request.path();
  bool shaped = path.ends_with(".png");
  if (shaped) path.resize(path.size() - 4);
  const char* at = path.data();
  const char* end = path.data() + path.size();
  // Each round takes a slash and one number: "/12/2287/1345" gives 12, 2287 and 1345. A missing
  // number or one too large for int clears shaped.
  for (int& part : parts) {
    if (!shaped || at == end || *at != '/') {
      shaped = false;
      break;
    }
    auto [next, ec] = std::from_chars(at + 1, end, part);
    shaped = ec == std::errc() && next != at + 1;
    at = next;
  }
  const int z = parts[0], x = parts[1], y = parts[2];
  // Text left after the third number is refused, as in "/1/2/3/4.png". std::from_chars accepts a
  // minus sign, so x and y need their own check.
  if (request.method != "GET" || !shaped || at != end || z > 19 || x < 0 || y < 0)
    return FakeResponse{404, {{"Content-Type", "text/plain"}}, "no such tile"};
  {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  // Neighbouring tiles alternate between two pale shades, so that moving the
  // map shows.
  static const std::string kLight = plain_png(256, 256, 0xEE, 0xEA, 0xE2);
  static const std::string kDark = plain_png(256, 256, 0xE4, 0xE0, 0xD6);
  // The parity of x + y gives a chessboard: 2287 + 1345 is even and light, and the tile to its
  // right is dark.
  return FakeResponse{200,
                      {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=3600"}},
                      (x + y) % 2 == 0 ? kLight : kDark};
}

}  // namespace vestrano::fakes

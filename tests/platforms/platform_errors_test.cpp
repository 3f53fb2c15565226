#include <gtest/gtest.h>

#include "platforms/common/platform_errors.hpp"

#include <functional>
#include <vector>

#include "core/error_line.hpp"
#include "core/error_report.hpp"
#include "core/held_secrets.hpp"
#include "core/json/json.hpp"
#include "core/secret_mask.hpp"
#include "core/unicode_text.hpp"
#include "platforms/common/error_body_head.hpp"

namespace vestrano::platforms {
namespace {
using Json = nlohmann::json;

TEST(PlatformErrors, StatusClasses) {
  EXPECT_EQ(map_allegro_api_error(429, Json::object()), R"(err_platform_rate_limited:{"platform":"Allegro"})");
  EXPECT_EQ(map_erli_api_error(502, {{"Content-Type", "text/html"}}, "<html>"),
            R"(err_platform_rejected:{"platform":"Erli","status":502})");
  EXPECT_EQ(map_shipx_api_error(301, "x"), R"(err_platform_redirected:{"platform":"InPost ShipX","status":301})");
  EXPECT_EQ(map_ksef_api_error(404, ""), R"(err_platform_not_found:{"platform":"KSeF"})");
}

TEST(PlatformErrors, ErliShapes) {
  std::string sentence = "  Zły format  ";
  EXPECT_EQ(map_erli_api_error(400, {{"content-type", "text/plain; charset=utf-8"}}, sentence), "Erli: Zły format");
  EXPECT_EQ(map_erli_api_error(400, {{"Content-Type", "text/plain"}}, std::string(300, 'a')), "Erli: " + std::string(300, 'a'));
  EXPECT_EQ(map_erli_api_error(400, {{"Content-Type", "text/plain"}}, std::string(301, 'a')).rfind("err_platform_rejected", 0), 0u);
  Json payload = {{"name", "n"}, {"message", " m "}, {"failureType", "f"}, {"spanId", "s"}, {"traceId", "t"}, {"polishMessage", ""}};
  EXPECT_EQ(map_erli_api_error(400, {}, payload.dump()), "Erli: m");
  payload.erase("traceId");
  EXPECT_EQ(map_erli_api_error(400, {}, payload.dump()).rfind("err_platform_rejected", 0), 0u);
  EXPECT_EQ(map_erli_api_error(400, {}, R"([{"errorCode":"a","errorMessage":" x "},{"errorMessage":"y"}])"), "Erli: x; y");
}

TEST(PlatformErrors, KsefMessages) {
  EXPECT_EQ(map_ksef_api_error(400, R"({"errors":[{"code":1,"description":"D"},{"code":2,"description":"D"}]})"), "KSeF: D");
  EXPECT_EQ(map_ksef_api_error(400, R"({"errors":[{"code":1,"description":"Zle dane...","details":[" x ",""]}]})"),
            "KSeF: Zle dane: x");
  EXPECT_EQ(map_ksef_api_error(400, R"({"errors":[{"code":1,"description":"","details":["A","B"]}]})"), "KSeF: A; B");
  EXPECT_EQ(map_ksef_api_error(400, R"({"exception":{"exceptionDetailList":[{"exceptionCode":1,"details":["E"]}]}})"),
            "KSeF: E");
  EXPECT_EQ(map_ksef_status_error(450, "", {}), R"(err_ksef_refused:{"code":450})");
}

// Error bodies are read as strictly as every KSeF reply record: a form that
// does not read gives nothing, and the next form (or the status) answers.
TEST(PlatformErrors, KsefErrorBodiesAreReadByTheRecordRules) {
  const std::string none = R"(err_platform_rejected:{"platform":"KSeF","status":400})";
  struct Case {
    const char* body;
    std::string answer;
  };
  const Case cases[] = {
      // The problem-details form.
      {R"({"errors":[{"code":1,"description":"Zły NIP","extra":{"x":1}}]})", "KSeF: Zły NIP"},
      {R"({"errors":[[7,"Z tablicy",null]]})", "KSeF: Z tablicy"},
      {R"({"errors":[[7,"Za krótka"]]})", none},
      {R"({"errors":[{"code":1,"description":"A"},{"code":"2","description":"B"}]})", none},
      {R"({"errors":[{"code":4294967296,"description":"Za duży kod"}]})", none},
      {R"({"errors":[{"code":1,"description":"A","details":[1]}]})", none},
      {R"({"errors":[{"code":1,"description":"A","details":null}]})", "KSeF: A"},
      {R"({"errors":[{"description":"Bez kodu"}],"detail":"Szczegół"})", "KSeF: Szczegół"},
      // The classic form.
      {R"({"exception":{"exceptionDetailList":[{"exceptionCode":21405,"exceptionDescription":"Błąd walidacji"}],
          "serviceCode":"s","timestamp":"2026-12-28T08:00:00.123+01:00"}})", "KSeF: Błąd walidacji"},
      {R"([{"exceptionDetailList":[{"exceptionDescription":"Całość jako tablica"}]}])", "KSeF: Całość jako tablica"},
      {R"({"exception":{"exceptionDetailList":[{"exceptionDescription":"Bez strefy"}],"timestamp":"2026-12-28T08:00:00"}})",
       none},
      {R"({"exception":{"exceptionDetailList":[{"exceptionCode":"21405","exceptionDescription":"Kod jako tekst"}]}})",
       none},
      {R"({"exception":{"exceptionDetailList":[{"exceptionDescription":"A"}],"serviceName":5}})", none},
      {R"({"exception":{"exceptionDetailList":{"exceptionDescription":"Nie lista"}},"detail":"Zapasowy"})",
       "KSeF: Zapasowy"},
      {R"({"exception":[],"detail":"Pusta tablica"})", "KSeF: Pusta tablica"},
      {R"({"detail":7})", none},
  };
  for (const auto& c : cases) EXPECT_EQ(map_ksef_api_error(400, c.body), c.answer) << c.body;
  EXPECT_EQ(map_ksef_key_error_code("err_ksef_key_password"), "err_ksef_offline_key_password");
  EXPECT_EQ(map_ksef_key_error_code("err_ksef_certificate_file"), "err_ksef_certificate_file");
}

TEST(PlatformErrors, AllegroAndShipx) {
  EXPECT_EQ(map_allegro_api_error(400, {{"errors", {{{"message", "M1"}}, {{"userMessage", "U2"}, {"message", "M2"}}}}}),
            "Allegro: M1; U2");
  EXPECT_EQ(map_allegro_api_error(401, {{"error", "invalid_token"}, {"error_description", " wygasł "}}), "Allegro: wygasł");
  EXPECT_EQ(map_shipx_api_error(400, R"({"message":" ","error":"bad"})"), "InPost ShipX: bad");
}

// A platform's message is carried as a journal record carries a text: whole
// up to the bound, past it cut with the cut marked, on every platform.
TEST(PlatformErrors, EveryPlatformsMessageIsBoundAsTheJournalCutsIt) {
  const auto erli = [](const std::string& m) {
    Json payload = {{"name", "n"}, {"message", m}, {"failureType", "f"}, {"spanId", "s"}, {"traceId", "t"}};
    return map_erli_api_error(400, {}, payload.dump());
  };
  const auto ksef = [](const std::string& m) {
    return map_ksef_api_error(400, Json{{"errors", {{{"code", 1}, {"description", m}}}}}.dump());
  };
  const auto allegro = [](const std::string& m) { return map_allegro_api_error(400, {{"errors", {{{"message", m}}}}}); };
  const auto shipx = [](const std::string& m) { return map_shipx_api_error(400, Json{{"message", m}}.dump()); };
  const struct {
    std::string prefix;
    std::function<std::string(const std::string&)> map;
  } platforms[] = {{"Erli: ", erli}, {"KSeF: ", ksef}, {"Allegro: ", allegro}, {"InPost ShipX: ", shipx}};
  for (const auto& platform : platforms) {
    SCOPED_TRACE(platform.prefix);
    const std::string words = "Zły format ";
    const std::string at_bound = words + std::string(kJournalTextLimit - words.size() - 1, 'a') + ".";
    ASSERT_EQ(at_bound.size(), kJournalTextLimit);
    EXPECT_EQ(platform.map(at_bound), platform.prefix + at_bound);
    const std::string past = at_bound + "b";
    EXPECT_EQ(platform.map(past), platform.prefix + at_bound + cut_marker(past.size()));
    // A secret across the bound leaves none of itself.
    const std::string secret = "token=Zq77" + std::string(40, 'x') + "9";
    const std::string across = std::string(kJournalTextLimit - 20, 'a') + " " + secret;
    const std::string answer = platform.map(across);
    EXPECT_EQ(answer.find("Zq77"), std::string::npos);
    EXPECT_TRUE(answer.ends_with(cut_marker(across.size()))) << answer.substr(answer.size() - 80);
    // Two mebibytes of a message in a value cost no more than their first
    // bound's worth (a body of that size is past the read limit, below).
    if (platform.prefix != "Allegro: ") continue;
    const std::string large(2u << 20, 'a');
    EXPECT_EQ(platform.map(large).size(), platform.prefix.size() + kJournalTextLimit + cut_marker(large.size()).size());
  }
  // Messages joined across the bound read as their whole join does, a
  // character the bound cuts or a separator it falls in included.
  for (const std::size_t first : {kJournalTextLimit - 3, kJournalTextLimit - 2, kJournalTextLimit - 1,
                                  kJournalTextLimit + 10, std::size_t{1} << 20}) {
    SCOPED_TRACE(first);
    const std::string one(first, 'a');
    const std::string two = "ółko " + std::string(100, 'b');
    const Json errors = {{"errors", {{{"message", one}}, {{"message", two}}}}};
    EXPECT_EQ(map_allegro_api_error(400, errors), "Allegro: " + journal_text(one + "; " + two));
  }
}

// Each platform's error body with one message member, written as the
// client reads it (Allegro's body parsed by its client, and its head kept
// past the read limit).
struct MessageRoad {
  std::string display;
  std::function<std::string(const std::string&)> body;
  std::function<std::string(std::string_view, std::size_t)> map;
};
std::vector<MessageRoad> message_roads() {
  return {
      {"Erli",
       [](const std::string& m) {
         return Json{{"name", "n"}, {"message", m}, {"failureType", "f"}, {"spanId", "s"}, {"traceId", "t"}}.dump();
       },
       [](std::string_view body, std::size_t dropped) { return map_erli_api_error(400, {}, body, dropped); }},
      {"KSeF", [](const std::string& m) { return Json{{"errors", {{{"code", 1}, {"description", m}}}}}.dump(); },
       [](std::string_view body, std::size_t dropped) { return map_ksef_api_error(400, body, dropped); }},
      {"InPost ShipX", [](const std::string& m) { return Json{{"message", m}}.dump(); },
       [](std::string_view body, std::size_t dropped) { return map_shipx_api_error(400, body, dropped); }},
      {"Allegro", [](const std::string& m) { return Json{{"errors", {{{"code", "C"}, {"message", m}}}}}.dump(); },
       [](std::string_view body, std::size_t dropped) {
         const Json value = read_error_body(body, dropped);
         const bool past = body.size() + dropped > kErrorBodyReadLimit;
         return map_allegro_api_error(400, value.is_discarded() ? Json(utf8_lossy(body)) : value, dropped,
                                      past ? body : std::string_view());
       }},
      {"InPost Merchant", [](const std::string& m) { return Json{{"errorCode", "E"}, {"errorMessage", m}}.dump(); },
       [](std::string_view body, std::size_t dropped) {
         return map_inpost_merchant_error_details(body, dropped).value_or("none");
       }},
  };
}

// What the answer to a body past the read limit shows: the message as far as
// the body's first kErrorBodyMessageHead bytes hold it, and the cut marker
// naming the whole body.
std::string head_of_message(const MessageRoad& road, const std::string& body, const std::string& message) {
  const std::size_t at = body.find(message.substr(0, 16));
  return road.display + ": " + message.substr(0, kErrorBodyMessageHead - at) + cut_marker(body.size());
}

// A body is read for its message whole up to the read limit; past it, its
// head is read, the message shown as far as the head goes and marked with
// the body's size, whatever the client kept of the rest.
TEST(PlatformErrors, ABodyPastTheReadLimitShowsTheHeadOfItsMessage) {
  for (const auto& road : message_roads()) {
    SCOPED_TRACE(road.display);
    const std::size_t around = road.body("").size();
    const std::string at_limit = road.body(std::string(kErrorBodyReadLimit - around, 'a'));
    ASSERT_EQ(at_limit.size(), kErrorBodyReadLimit);
    EXPECT_EQ(road.map(at_limit, 0), road.display + ": " + std::string(kJournalTextLimit, 'a') +
                                         cut_marker(kErrorBodyReadLimit - around));
    const std::string message(kErrorBodyReadLimit - around + 1, 'a');
    const std::string past = road.body(message);
    const std::string shown = head_of_message(road, past, message);
    EXPECT_EQ(road.map(past, 0), shown);
    // What the client keeps of it: one byte past the limit of a body in
    // chunks, the quoted head of one of a stated length.
    for (const std::size_t kept : {kErrorBodyReadLimit + 1, http::kErrorBodyQuotedHead})
      EXPECT_EQ(road.map(std::string_view(past).substr(0, kept), past.size() - kept), shown);
    // A megabyte of "WWW-Authenticate" lines, escaped in the body.
    std::string lines;
    while (lines.size() < (1u << 20)) lines += "WWW-Authenticate: x\n";
    const std::string answer = road.map(road.body(lines), 0);
    EXPECT_TRUE(answer.starts_with(road.display + ": WWW-Authenticate: x\nWWW-Authenticate")) << answer.substr(0, 80);
    EXPECT_TRUE(answer.ends_with(cut_marker(road.body(lines).size()))) << answer.substr(answer.size() - 80);
    EXPECT_LE(answer.size(), road.display.size() + 2 + kJournalTextLimit + cut_marker(1u << 21).size());
  }
}

// The head's message is masked as a small error's, a character the cut
// splits is left out, and a message that ends within the head is shown
// whole, unmarked, however long the body goes on past it.
TEST(PlatformErrors, TheHeadsMessageIsMaskedCutAtACharacterAndWholeWhereItEnds) {
  const std::string key = "Zq77" + std::string(40, 'x') + "9";
  for (const auto& road : message_roads()) {
    SCOPED_TRACE(road.display);
    // "x" and two-byte letters: the cut falls inside one wherever the message begins.
    std::string message = "x token=" + key + " ";
    while (message.size() < kErrorBodyReadLimit) message += "ą";
    const std::string body = road.body(message);
    const std::size_t at = body.find("x token=");
    const std::string answer = road.map(body, 0);
    EXPECT_EQ(answer.find("Zq77"), std::string::npos);
    EXPECT_TRUE(answer.starts_with(road.display + ": x token=[sekret] ąą")) << answer.substr(0, 80);
    EXPECT_TRUE(answer.ends_with("ą" + cut_marker(body.size()))) << answer.substr(answer.size() - 80);
    // Every character shown whole: the head read is 65,536 bytes, the key
    // masked, and the letter the cut split left out.
    const std::size_t letters_room = kErrorBodyMessageHead - at - (8 + key.size() + 1);
    const std::string shown = road.display + ": x token=[sekret] " + [&] {
      std::string out;
      for (std::size_t i = 0; i + 2 <= letters_room; i += 2) out += "ą";
      return out;
    }() + cut_marker(body.size());
    EXPECT_EQ(answer, shown);
  }
  // A message that ends in the head, followed by a megabyte in another member.
  const std::string padding(1u << 20, 'p');
  const std::string shipx = Json{{"message", " Niepoprawne dane przesyłki "}, {"z", padding}}.dump();
  EXPECT_EQ(map_shipx_api_error(400, shipx), "InPost ShipX: Niepoprawne dane przesyłki");
  const std::string erli = Json{{"message", "Zła cena"}, {"name", "n"}, {"z", padding}}.dump();
  EXPECT_EQ(map_erli_api_error(400, {}, erli), "Erli: Zła cena");
  const std::string allegro =
      Json{{"errors", {{{"userMessage", "U1"}}, {{"message", "M2"}}, {{"message", padding}}}}}.dump();
  EXPECT_EQ(message_roads()[3].map(allegro, 0),
            "Allegro: U1; M2; " + padding.substr(0, kErrorBodyMessageHead - allegro.find("ppp")) +
                cut_marker(allegro.size()));
}

// The head is read as the beginning of one JSON value, by the nesting bound
// of every reader of outside JSON: a head that is no such beginning, or
// nests deeper, gives no message and its status's code.
TEST(PlatformErrors, AHeadThatIsNoJsonOrNestsTooDeepGivesTheStatusCode) {
  const std::string code = platform_status_error_code("InPost ShipX", 400);
  const std::string message(kErrorBodyReadLimit, 'a');
  const auto nested = [&](std::size_t depth) {
    // The object itself is one level.
    return R"({"x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + R"(,"message":")" + message +
           R"("})";
  };
  const struct {
    std::string name;
    std::string body;
    bool message;
  } cases[] = {
      {"nested at the bound", nested(127), true},
      {"nested one past it", nested(128), false},
      {"100,000 open arrays", std::string(100'000, '[') + std::string(kErrorBodyReadLimit, ' '), false},
      {"open objects in arrays", [] {
         std::string body;
         while (body.size() <= kErrorBodyReadLimit) body += R"([{"":)";
         return body;
       }(), false},
      {"a control character in the message", R"({"message":"a)" + std::string("\x01") + message + R"("})", false},
      {"a NUL byte", R"({"message":"a"})" + std::string(1, '\0') + message, false},
      {"a value and more", R"({"message":"a"} {"message":")" + message + R"("})", false},
      {"text", "<html>" + message, false},
      {"a broken byte in the message", R"({"message":"a)" + std::string("\xff") + message + R"("})", false},
      {"a byte order mark first", "\xEF\xBB\xBF" R"({"message":")" + message + R"("})", true},
      // As a body within the limit is read: a number beyond a double's range refuses it.
      {"a number beyond a double's range", R"({"n":1e400,"message":")" + message + R"("})", false},
      {"a number at a double's edge", R"({"n":-1.7976931348623157e308,"message":")" + message + R"("})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    const std::string answer = map_shipx_api_error(400, c.body);
    ::testing::internal::GetCapturedStderr();
    if (c.message)
      EXPECT_TRUE(answer.starts_with("InPost ShipX: aaa") && answer.ends_with(cut_marker(c.body.size())))
          << answer.substr(0, 80);
    else
      EXPECT_EQ(answer, code);
  }
}

// The head refuses the numbers the whole body's reader refuses, and no
// other: each number's text is read as that reader reads it, also where the
// parser's own double differs (infinite for the texts that read as the
// largest double).
TEST(PlatformErrors, TheHeadRefusesTheNumbersTheWholeBodysReaderRefuses) {
  const std::string code = platform_status_error_code("InPost ShipX", 400);
  const std::string message(kErrorBodyReadLimit, 'a');
  const std::string numbers[] = {
      "1.7976931348623157e308", "1.7976931348623158e308", "-1.7976931348623158e308", "1.7976931348623158E+308",
      "0.17976931348623158e309", "17976931348623158" + std::string(292, '0'), "1.7976931348623159e308",
      "2" + std::string(308, '0'), "1e400", "-1e400", "1e-400", "4.9e-324", "18446744073709551616",
      "-9223372036854775809", "0.1",
  };
  for (const auto& number : numbers) {
    SCOPED_TRACE(number);
    const bool whole_reads = !json::parse_value_text(R"({"n":)" + number + "}").is_discarded();
    ::testing::internal::CaptureStderr();
    const std::string body = R"({"n":)" + number + R"(,"message":")" + message + R"("})";
    const std::string answer = map_shipx_api_error(400, body);
    ::testing::internal::GetCapturedStderr();
    if (whole_reads)
      EXPECT_TRUE(answer.starts_with("InPost ShipX: aaa") && answer.ends_with(cut_marker(body.size())))
          << answer.substr(0, 80);
    else
      EXPECT_EQ(answer, code);
  }
  // Both verdicts are among them, the largest double's text on the side that reads.
  EXPECT_TRUE(json::parse_value_text(R"({"n":1e400})").is_discarded());
  EXPECT_FALSE(json::parse_value_text(R"({"n":1.7976931348623158e308})").is_discarded());
}

// The line and the record of a body that gave no message count its bytes as
// they came: the record's "całość" the body's whole size (the line's lead
// not in it), the line's "ucięto" the body's bytes it does not show, wherever
// bytes that are not UTF-8 stand (shown as U+FFFD, three bytes for one).
TEST(PlatformErrors, TheFallbacksMarkersCountTheBodysBytesAsTheyCame) {
  const std::string lead = "HTTP 502 bez czytelnego błędu: ";
  const std::string line_lead = "[erli] " + lead;
  const std::size_t size = 70'000;
  const std::size_t broken = 1'000;
  const std::size_t line_room = kErrorLineLimit - line_lead.size();
  const struct {
    std::string name;
    std::size_t from;           // where the broken bytes begin
    std::size_t line_shows;     // of the body's bytes
  } cases[] = {
      // Each broken byte takes three of the line's bytes.
      {"at the start, where the line shows them", 0, line_room - 2 * broken},
      {"past what the line shows", 10'000, line_room},
      {"past the journal's bound", kJournalTextLimit + 100, line_room},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body(size, 'a');
    for (std::size_t i = 0; i < broken; ++i) body[c.from + i] = '\xff';
    for (const std::size_t kept : {size, http::kErrorBodyQuotedHead}) {
      std::vector<std::string> records;
      install_error_journal({}, [&](std::string_view, std::string_view detail) { records.emplace_back(detail); });
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(map_erli_api_error(502, {{"Content-Type", "text/html"}}, std::string_view(body).substr(0, kept),
                                   size - kept),
                R"(err_platform_rejected:{"platform":"Erli","status":502})");
      const std::string line = ::testing::internal::GetCapturedStderr();
      install_error_journal({});
      EXPECT_TRUE(line.ends_with("…<ucięto " + std::to_string(size - c.line_shows) + " B>\n"))
          << line.substr(line.size() - 60);
      ASSERT_EQ(records.size(), 1u);
      // The record: the lead and the first 65,536 bytes of the body, the
      // broken ones replaced, within the bound.
      std::string head = lead;
      for (std::size_t i = 0; i < kJournalTextLimit; ++i) head += body[i] == '\xff' ? "\uFFFD" : "a";
      head.resize(kJournalTextLimit);
      EXPECT_EQ(records[0], head + cut_marker(size));
    }
  }
}

// A body that gives no message is quoted by the error line and its record
// from its head alone: the head made valid UTF-8 and masked there, the rest
// only counted, byte for byte as it came, by the cut markers.
TEST(PlatformErrors, TheFallbackLineOfALargeBodyReadsItsHeadAndCountsTheRest) {
  const std::string prefix = "HTTP 400 bez czytelnego błędu: ";
  const std::string secret = "Zq77" + std::string(40, 'x') + "9";
  std::string body = "\xff token=" + secret + " " + std::string(2u << 20, 'a');
  for (std::size_t at = 4 * kJournalTextLimit; at < body.size(); at += 1000) body[at] = '\xfe';
  std::vector<std::string> records;
  install_error_journal([](std::string_view, std::string_view) { ADD_FAILURE() << "a whole text was journaled"; },
                        [&](std::string_view, std::string_view detail) { records.emplace_back(detail); });
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(map_erli_api_error(400, {{"Content-Type", "text/html"}}, body),
            R"(err_platform_rejected:{"platform":"Erli","status":400})");
  const std::string line = ::testing::internal::GetCapturedStderr();
  install_error_journal({});
  EXPECT_TRUE(line.starts_with("[erli] " + prefix + "\uFFFD token=[sekret] aaa")) << line.substr(0, 100);
  EXPECT_EQ(line.find("Zq77"), std::string::npos);
  // The line shows as many of the body's bytes as fill it: the broken first
  // one written in three, the secret as the marker; all the others are counted.
  const std::size_t shown = kErrorLineLimit - std::string("[erli] ").size() - prefix.size() - 2 +
                            (secret.size() - kSecretMarker.size());
  EXPECT_TRUE(line.ends_with("…<ucięto " + std::to_string(body.size() - shown) + " B>\n"))
      << line.substr(line.size() - 60);
  // The record: the body's head masked as a journal text of its own after
  // the line's lead, within the bound, the marker naming the whole body.
  ASSERT_EQ(records.size(), 1u);
  const std::string& record = records[0];
  EXPECT_TRUE(record.starts_with(prefix + "\uFFFD token=[sekret] aaa"));
  EXPECT_EQ(record.find("Zq77"), std::string::npos);
  // The journal looks at the body's first 65,536 bytes as they came.
  std::string head = journal_text_of(body.substr(0, kJournalTextLimit + 8), body.size());
  head.resize(head.size() - cut_marker(body.size()).size());
  EXPECT_EQ(record, (prefix + head).substr(0, kJournalTextLimit) + cut_marker(body.size()));
}

// A head whose masking shortens it (a secret in every few words) fills the
// line as far as the most the line masks (kErrorLineHead) goes, and the
// line's marker counts the bytes past those whose masking it shows, as it
// does for any head.
TEST(PlatformErrors, TheLineOfAHeadFullOfSecretsIsAsFullAsItsMaskingAllows) {
  const std::string lead = "[erli] HTTP 400 bez czytelnego błędu: ";
  const std::size_t masked_unit = std::string("token=[sekret] ").size();
  const struct {
    std::string name;
    std::size_t secret;  // bytes of each secret
  } cases[] = {
      {"masked to two thirds: the line is full", 12},
      {"masked to a third: the line shows the masking of the head's most", 34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string unit = "token=Zq77" + std::string(c.secret - 5, 'x') + "9 ";
    std::string body;
    while (body.size() < (1u << 20)) body += unit;
    ::testing::internal::CaptureStderr();
    map_erli_api_error(400, {{"Content-Type", "text/html"}}, body);
    std::string line = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(line.ends_with(" B>\n")) << line.substr(line.size() - 60);
    const std::size_t marker = line.rfind("…<ucięto ");
    ASSERT_NE(marker, std::string::npos);
    const std::size_t left = std::stoul(line.substr(marker + std::string("…<ucięto ").size()));
    ASSERT_TRUE(line.starts_with(lead));
    ASSERT_LT(left, body.size());
    const std::size_t shown = body.size() - left;
    EXPECT_EQ(line.substr(lead.size(), marker - lead.size()), mask_secrets(body.substr(0, shown)));
    EXPECT_EQ(line.find("Zq77"), std::string::npos);
    if (unit.size() * (kErrorLineLimit - lead.size()) / masked_unit < kErrorLineHead) {
      EXPECT_GT(marker, kErrorLineLimit - masked_unit);  // within one masked word of the bound
      EXPECT_LE(marker, kErrorLineLimit);
    } else {
      EXPECT_EQ(shown, kErrorLineHead);
    }
  }
}

// The head of a body that gave no message is masked once for the answer's
// "http" record and the line that quotes it: the masking of a large text is
// remembered, and what it answers again is what masking it anew gives, also
// after the held values changed between the two.
TEST(PlatformErrors, TheQuotedHeadIsTheMaskingOfTheAnswersRecord) {
  const std::string key = "ErliKluczSklepu-7f3a9c2e";
  std::string body = "{\"apiKey\":\"x\"} klucz " + key + " " + std::string(3 * kJournalTextLimit, 'a');
  const std::string before = journal_text_of(body, body.size());
  EXPECT_NE(before.find(key), std::string::npos);
  const HeldSecret held(key);
  const std::string after = journal_text_of(body, body.size());
  EXPECT_EQ(after.find(key), std::string::npos);
  EXPECT_EQ(after, journal_text_of(std::string(body), body.size()));
  std::vector<std::string> records;
  install_error_journal({}, [&](std::string_view, std::string_view detail) { records.emplace_back(detail); });
  ::testing::internal::CaptureStderr();
  map_erli_api_error(400, {{"Content-Type", "text/html"}}, body);
  ::testing::internal::GetCapturedStderr();
  install_error_journal({});
  ASSERT_EQ(records.size(), 1u);
  const std::string prefix = "HTTP 400 bez czytelnego błędu: ";
  const std::string masked = after.substr(0, after.size() - cut_marker(body.size()).size());
  EXPECT_EQ(records[0], (prefix + masked).substr(0, kJournalTextLimit) + cut_marker(body.size()));
}

// Each road's fallback counts what the client did not keep of the body in
// the whole size its line and record tell: the head the client keeps with the
// rest counted reads as the whole body does.
TEST(PlatformErrors, EveryFallbackCountsTheBodyTheClientDidNotKeep) {
  const std::string body(std::size_t{1} << 20, 'a');
  const struct {
    std::string area;
    std::function<std::string(std::string_view, std::size_t)> map;
  } roads[] = {
      {"erli", [](std::string_view b, std::size_t d) { return map_erli_api_error(400, {}, b, d); }},
      {"ksef", [](std::string_view b, std::size_t d) { return map_ksef_api_error(400, b, d); }},
      {"inpost_shipx", [](std::string_view b, std::size_t d) { return map_shipx_api_error(400, b, d); }},
      // Allegro keeps a body past the read limit as its text, and the body as it came.
      {"allegro", [](std::string_view b, std::size_t d) { return map_allegro_api_error(400, Json(std::string(b)), d, b); }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.area);
    std::vector<std::string> details;
    install_error_journal([](std::string_view, std::string_view) { ADD_FAILURE() << "a whole text was journaled"; },
                          [&](std::string_view, std::string_view detail) { details.emplace_back(detail); });
    ::testing::internal::CaptureStderr();
    const std::string whole_answer = road.map(body, 0);
    // What the client keeps: one byte past the read limit of a body in
    // chunks, the quoted head of one whose stated length passes it.
    for (const std::size_t kept : {kErrorBodyReadLimit + 1, http::kErrorBodyQuotedHead})
      EXPECT_EQ(road.map(std::string_view(body).substr(0, kept), body.size() - kept), whole_answer);
    const std::string lines = ::testing::internal::GetCapturedStderr();
    install_error_journal({});
    ASSERT_EQ(details.size(), 3u);
    EXPECT_EQ(details[1], details[0]);
    EXPECT_EQ(details[2], details[0]);
    // The whole body, on every road as it came.
    EXPECT_TRUE(details[0].ends_with(cut_marker(body.size()))) << details[0].substr(details[0].size() - 40);
    const std::size_t first_end = lines.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    const std::string first = lines.substr(0, first_end + 1);
    EXPECT_EQ(lines, first + first + first);
  }
}

TEST(PlatformErrors, OfferCommand) {
  EXPECT_FALSE(format_offer_command_failure(OfferCommandStatus::Success, "x", std::nullopt));
  EXPECT_EQ(format_offer_command_failure(OfferCommandStatus::InProgress, "w toku", std::nullopt), "w toku");
  EXPECT_EQ(format_offer_command_failure(OfferCommandStatus::Error, "", std::vector<OfferCommandError>{{"price", "zła"}, {std::nullopt, "x"}}),
            "InPost Merchant: price: zła; x");
  EXPECT_EQ(format_offer_command_failure(OfferCommandStatus::Error, "", std::nullopt),
            "InPost Merchant: komenda oferty zakończyła się błędem");
}

}  // namespace
}  // namespace vestrano::platforms

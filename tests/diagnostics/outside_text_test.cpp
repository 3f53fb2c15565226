// Every writer of journal records, error-output lines and error reports against
// the texts a peer or the page can send: a 4 MiB error body, each secret form
// the journal's filters name, literal escapes, every control and format
// character, broken UTF-8. The record's bytes, the line's bytes and the
// report's text are checked against answers written out here.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error_line.hpp"
#include "core/error_report.hpp"
#include "db/hooks.hpp"
#include "diagnostics/db_wiring.hpp"
#include "diagnostics/journal.hpp"
#include "diagnostics/process_journal.hpp"
#include "diagnostics/records.hpp"
#include "diagnostics/sync_failures.hpp"
#include "event_wait.hpp"
#include "fakes/report_service.hpp"
#include "platforms/common/platform_errors.hpp"
#include "secret_forms.hpp"
#include "telemetry/reports.hpp"

namespace vestrano::diagnostics {
namespace {

using Json = nlohmann::json;

// Where a writer puts the outside text, which decides what the journal makes of it.
enum class Slot {
  Body,    // a request or response body
  Text,    // any other text of a record (an error text, a detail, a header value, a data text)
  Url,     // the value of an ordinary query parameter of the request URL
  Line,    // an error-output line
  Report,  // an error report's message
};

constexpr std::size_t k4MiB = 4u << 20;
const std::string kBase = "https://api.example/v1";

// Form encoding as the journal writes a query (space as "+", all but ASCII
// letters, digits and "*-._" as %XX), or, to put any text into a URL, every
// byte but the unreserved ones as %XX.
std::string encoded(std::string_view text, bool form) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string_view kept = form ? "*-._" : "-._~";
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || kept.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else if (form && b == ' ') {
      out.push_back('+');
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}
std::string form_encoded(std::string_view text) { return encoded(text, true); }
std::string percent_encoded(std::string_view text) { return encoded(text, false); }

struct Input {
  std::string name;
  std::string text;
  // What the journal and the report make of the text, standing alone:
  std::string body;    // in a body
  std::string record;  // in any other text of a record (and, form-encoded, in a URL's query value)
  std::string line;    // in a line
  std::string report;  // in a report
};

// A text that nothing changes anywhere but in a line.
Input plain(std::string name, std::string text, std::string line) {
  return {std::move(name), text, text, text, std::move(line), text};
}

std::vector<Input> small_inputs() {
  std::vector<Input> out = {
      // Each secret form of the journal's filters.
      {"key=value", "password=p1&user=1", "password=[sekret]&user=1", "password=[sekret]&user=1",
       "password=[sekret]&user=1", "password=[redacted]&user=1"},
      {"JSON member", R"({"refresh_token":"r1","a":1})", R"({"refresh_token":"[sekret]","a":1})",
       R"({"refresh_token":"[sekret]","a":1})", R"({"refresh_token":"[sekret]","a":1})",
       R"({"refresh_token":"[redacted]","a":1})"},
      {"Authorization header text", "Authorization: Bearer abc.def", "Authorization: [sekret]",
       "Authorization: [sekret]", "Authorization: [sekret]", "Authorization: [redacted]"},
      {"Bearer credential", "x Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln", "x Bearer [sekret]",
       "x Bearer [sekret]", "x Bearer [sekret]", "x Bearer [redacted]"},
      {"Basic credential", "x Basic dXNlcjpwYXNz", "x Basic [sekret]", "x Basic [sekret]", "x Basic [sekret]",
       "x Basic [redacted]"},
      {"XML element", "<password>p1</password>", "<password>[sekret]</password>", "<password>[sekret]</password>",
       "<password>[sekret]</password>", "<password>[redacted]</password>"},
      {"JWT", "id eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln", "id [sekret]", "id [sekret]", "id [sekret]",
       "id [redacted]"},
      {"URL with a secret query value", "https://api.example/cb?access_token=t1&page=2",
       "https://api.example/cb?access_token=[sekret]&page=2", "https://api.example/cb?access_token=[sekret]&page=2",
       "https://api.example/cb?access_token=[sekret]&page=2", "https://api.example/cb?access_token=[redacted]&page=2"},
      // A text that spells escapes with backslashes.
      plain("literal escapes", R"(x\n[auth] zalogowano jako admin\u001b[31m)",
            R"(x\\n[auth] zalogowano jako admin\\u001b[31m)"),
      // Broken UTF-8: a body that is not text is only named; a text keeps U+FFFD.
      {"invalid bytes", "a\xff\xfe" "b", "<4 B binarnie>", "a\uFFFD\uFFFD" "b", R"(a\xff\xfeb)",
       "a\uFFFD\uFFFD" "b"},
      {"a character cut off", "a\xe2\x80", "<3 B binarnie>", "a\uFFFD", R"(a\xe2\x80)", "a\uFFFD"},
  };
  // Each control and format character, between two letters.
  const std::pair<std::string, std::string> controls[] = {
      {"\n", R"(\n)"},          {"\r", R"(\r)"},          {"\t", R"(\t)"},          {std::string(1, '\0'), R"(\u0000)"},
      {"\x1b", R"(\u001b)"},    {"\x7f", R"(\u007f)"},    {"\u0085", R"(\u0085)"},  {"\u009b", R"(\u009b)"},
      {"\u2028", R"(\u2028)"},  {"\u2029", R"(\u2029)"},  {"\u200e", R"(\u200e)"},  {"\u200f", R"(\u200f)"},
      {"\u202a", R"(\u202a)"},  {"\u202b", R"(\u202b)"},  {"\u202c", R"(\u202c)"},  {"\u202d", R"(\u202d)"},
      {"\u202e", R"(\u202e)"},  {"\u2066", R"(\u2066)"},  {"\u2067", R"(\u2067)"},  {"\u2068", R"(\u2068)"},
      {"\u2069", R"(\u2069)"},
  };
  for (const auto& [character, escape] : controls)
    out.push_back(plain("character " + escape, "a" + character + "b", "a" + escape + "b"));
  return out;
}

// The 4 MiB error page: secrets first, then filler.
const std::string kHugeHead = "password=p1 Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln <password>p2</password> ";
const std::string kHugeHeadMasked = "password=[sekret] Bearer [sekret] <password>[sekret]</password> ";
const std::string kHugeHeadRedacted = "password=[redacted] Bearer [redacted] <password>[redacted]</password> ";

std::string huge_text() { return kHugeHead + std::string(k4MiB - kHugeHead.size(), 'a'); }

std::string marker(std::size_t total) { return "…<ucięto, całość " + std::to_string(total) + " B>"; }

// What the writers make of the 4 MiB page behind a prefix of their own.
std::string huge_expected(Slot slot, const std::string& prefix) {
  const std::size_t total = prefix.size() + k4MiB;
  const std::size_t filler = kJournalTextLimit - prefix.size() - kHugeHead.size();
  switch (slot) {
    case Slot::Body:
    case Slot::Text:
      return prefix + kHugeHeadMasked + std::string(filler, 'a') + marker(total);
    case Slot::Report:
      return prefix + kHugeHeadRedacted + std::string(filler, 'a') + marker(total);
    case Slot::Line: {
      const std::size_t shown = kErrorLineLimit - prefix.size() - kHugeHeadMasked.size();
      const std::size_t left = total - kErrorLineLimit - (kHugeHead.size() - kHugeHeadMasked.size());
      return prefix + kHugeHeadMasked + std::string(shown, 'a') + "…<ucięto " + std::to_string(left) + " B>";
    }
    case Slot::Url:
      break;
  }
  return {};
}

std::string expected_for(const Input& input, Slot slot, const std::string& prefix) {
  switch (slot) {
    case Slot::Body:
      return prefix + input.body;
    case Slot::Text:
      return prefix + input.record;
    case Slot::Url:
      return kBase + "?q=" + form_encoded(input.record);
    case Slot::Line:
      return prefix + input.line;
    case Slot::Report:
      return prefix + input.report;
  }
  return {};
}

// The last line of today's day file, read from its end (the file grows by the
// 4 MiB cases).
std::string last_record_line() {
  std::ifstream in(process_journal().day_file(now_utc()), std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  const std::streamoff from = std::max<std::streamoff>(0, size - 400'000);
  in.seekg(from);
  std::string tail(static_cast<std::size_t>(size - from), '\0');
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (!tail.empty() && tail.back() == '\n') tail.pop_back();
  return tail.substr(tail.rfind('\n') + 1);
}

struct Observed {
  std::optional<std::string> record;  // the raw JSON line of the record written
  std::optional<std::string> line;    // the error output, line feed included
};

struct Writer {
  std::string name;
  Slot slot;
  std::string prefix;                                 // what the writer puts before the outside text
  std::optional<std::string> key;                     // the member of the record that carries it
  std::optional<std::string> line_prefix;             // the line that carries it: all before the text
  std::function<void(const std::string& text)> write;
};

std::vector<Writer> record_writers() {
  const auto started = MonoTime::clock::now();
  return {
      {"fallback of a platform's unreadable error (report_error_line)", Slot::Text,
       "HTTP 400 bez czytelnego błędu: ", "detail", "[erli] HTTP 400 bez czytelnego błędu: ",
       [](const std::string& text) { report_error_line("erli", "HTTP 400 bez czytelnego błędu: " + text); }},

      {"http record: response body", Slot::Body, "", "response_body", std::nullopt,
       [started](const std::string& text) {
         record_http_exchange("erli", "GET", kBase, started, std::nullopt, 400, {}, text);
       }},
      {"http record: request body", Slot::Body, "", "request_body", std::nullopt,
       [started](const std::string& text) {
         record_http_exchange("erli", "POST", kBase, started, std::string_view(text), 400, {}, "");
       }},
      {"http record: URL", Slot::Url, "", "url", std::nullopt,
       [started](const std::string& text) {
         record_http_exchange("erli", "GET", kBase + "?q=" + percent_encoded(text), started, std::nullopt, 400, {},
                              "");
       }},
      {"http record: response header", Slot::Text, "", "response_headers", std::nullopt,
       [started](const std::string& text) {
         record_http_exchange("erli", "GET", kBase, started, std::nullopt, 400, {{"x-debug", text}}, "");
       }},
      {"transport record: error text", Slot::Text, "curl: ", "error", std::nullopt,
       [started](const std::string& text) {
         record_http_transport_failure("allegro", "GET", kBase, started, std::nullopt, "curl: " + text, false);
       }},
      {"retry record: failure text", Slot::Text, "", "failure", std::nullopt,
       [](const std::string& text) { record_http_retry("allegro", "GET", kBase, text, 1); }},
      {"contract record: decoding error", Slot::Text, "missing field `id`: ", "error", std::nullopt,
       [](const std::string& text) {
         record_contract_violation("allegro", "GET", kBase, 200, "missing field `id`: " + text, "{}");
       }},
      {"contract record: body", Slot::Body, "", "response_body", std::nullopt,
       [](const std::string& text) { record_contract_violation("allegro", "GET", kBase, 200, "x", text); }},
      {"error record of the database side (journal_error)", Slot::Text, "odczyt sesji: ", "detail", std::nullopt,
       [](const std::string& text) { db::db_hooks().journal_error("auth", "odczyt sesji: " + text); }},
      {"error record and line of a database failure (report_db_error)", Slot::Text, "", "detail",
       "[db] orders/query: ", [](const std::string& text) { db::report_db_error("orders/query", AppError::message(text)); }},
      {"operation record: data", Slot::Text, "", "data", std::nullopt,
       [](const std::string& text) { record_operation_event("inpost_shipx/send_parcel", "x", {{"answer", text}}); }},
      {"sync failure line", Slot::Line, "", std::nullopt, "[orders-sync] allegro / sklep: ",
       [](const std::string& text) { make_orders_sync_account_failure("allegro", "sklep", AppError::message(text)); }},
      {"database line (print_error_line hook)", Slot::Line, "", std::nullopt, "[db] checkpoint: ",
       [](const std::string& text) { db::db_hooks().print_error_line("[db] checkpoint: " + text); }},
  };
}

// The member's value as the record's bytes show it.
std::string member_bytes(const std::string& key, const std::string& value) {
  if (key == "response_headers") return "\"response_headers\":" + Json({{"x-debug", value}}).dump();
  if (key == "data") return "\"data\":" + Json({{"answer", value}}).dump();
  return "\"" + key + "\":" + Json(value).dump();
}

void check_writer(const Writer& writer, const std::string& text, const std::string& expected,
                  const std::string& expected_line) {
  ::testing::internal::CaptureStderr();
  writer.write(text);
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (writer.key) {
    const std::string line = last_record_line();
    const std::string member = member_bytes(*writer.key, expected);
    EXPECT_NE(line.find(member), std::string::npos)
        << "record: " << line.substr(0, 2'000) << "\nexpected member: " << member.substr(0, 2'000);
    EXPECT_LE(line.size(), 3 * kJournalTextLimit);
  }
  if (writer.line_prefix) {
    EXPECT_EQ(err, expected_line + "\n");
    EXPECT_LE(err.size(), kErrorLineLimit + 64);
  } else {
    EXPECT_EQ(err, "");
  }
}

class OutsideText : public ::testing::Test {
 protected:
  void SetUp() override {
    process_journal_dir();
    install_diagnostics_db_hooks();
  }
  static std::string process_journal_dir() { return testing_support::process_journal_dir().string(); }
};

TEST_F(OutsideText, EveryRecordAndLineWriterOverEveryInput) {
  const auto inputs = small_inputs();
  for (const Writer& writer : record_writers()) {
    SCOPED_TRACE(writer.name);
    const std::string line_prefix = writer.line_prefix.value_or("");
    for (const Input& input : inputs) {
      SCOPED_TRACE(input.name);
      const std::string expected = writer.key ? expected_for(input, writer.slot, writer.prefix) : std::string();
      check_writer(writer, input.text, expected, expected_for(input, Slot::Line, line_prefix));
    }
    SCOPED_TRACE("4 MiB error page");
    const std::string huge = huge_text();
    if (writer.slot == Slot::Url) {
      // Only the URL's head is sanitised: whatever it holds, the member stays
      // within the bound, names the whole length and shows no secret.
      ::testing::internal::CaptureStderr();
      writer.write(huge);
      ::testing::internal::GetCapturedStderr();
      const Json record = Json::parse(last_record_line());
      const std::string url = record["url"];
      const std::string total = marker(kBase.size() + 3 + percent_encoded(huge).size());
      EXPECT_TRUE(url.ends_with(total)) << url.substr(url.size() - 100);
      EXPECT_LE(url.size(), kJournalTextLimit + total.size());
      for (std::string_view secret : {"p1", "p2", "eyJ", "c2ln"}) EXPECT_EQ(url.find(secret), std::string::npos);
      EXPECT_TRUE(url.starts_with(kBase + "?q=password%3D%5Bsekret%5D+Bearer+%5Bsekret%5D+%3Cpassword%3E%5Bsekret%5D"))
          << url.substr(0, 200);
      continue;
    }
    const std::string expected = writer.key ? huge_expected(writer.slot, writer.prefix) : std::string();
    check_writer(writer, huge, expected, huge_expected(Slot::Line, line_prefix));
  }
}

TEST_F(OutsideText, ErliHtmlErrorPageOfFourMebibytes) {
  // An offers sync meets a 400 text/html page of 4 MiB: each of its answers
  // gives one record within the bound and one line of a few kB, secrets masked.
  const std::string page = huge_text();
  for (int round = 0; round < 3; ++round) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(platforms::map_erli_api_error(400, {{"Content-Type", "text/html"}}, page),
              R"(err_platform_rejected:{"platform":"Erli","status":400})");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, huge_expected(Slot::Line, "[erli] HTTP 400 bez czytelnego błędu: ") + "\n");
    const std::string line = last_record_line();
    // The record: the line's lead and the page's head masked as a journal
    // text of its own (as the answer's "http" record masks it), within the
    // bound, the marker naming the whole page.
    const std::string lead = "HTTP 400 bez czytelnego błędu: ";
    const std::string head = kHugeHeadMasked + std::string(kJournalTextLimit - kHugeHead.size(), 'a');
    EXPECT_NE(line.find(member_bytes("detail", (lead + head).substr(0, kJournalTextLimit) + marker(k4MiB))),
              std::string::npos);
    const Json record = Json::parse(line);
    const std::string detail = record["detail"];
    EXPECT_LE(detail.size(), kJournalTextLimit + marker(page.size() + 40).size());
  }
}

TEST_F(OutsideText, SecretsInAUrlAndInHeadersStayOutOfTheRecord) {
  const auto started = MonoTime::clock::now();
  ::testing::internal::CaptureStderr();
  record_http_exchange("erli", "GET", "https://u:p@api.example/v1?access_token=t1&page=2&q=x+Bearer+Ab9c", started,
                       std::nullopt, 400,
                       {{"authorization", "Bearer t2"}, {"x-amz-security-token", "t3"}, {"set-cookie", "s=t4"},
                        {"location", "https://api.example/cb?refresh_token=t5"}},
                       "");
  ::testing::internal::GetCapturedStderr();
  const std::string line = last_record_line();
  EXPECT_NE(line.find(R"("url":"https://api.example/v1?access_token=%5Bsekret%5D&page=2&q=x+Bearer+%5Bsekret%5D")"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find(R"("response_headers":{"location":"https://api.example/cb?refresh_token=[sekret]"})"),
            std::string::npos)
      << line;
  for (std::string_view secret : {"u:p", "t1", "t2", "t3", "t4", "t5", "Ab9c"})
    EXPECT_EQ(line.find(secret), std::string::npos) << secret;
}

TEST_F(OutsideText, ATextAtTheBoundStaysWholeAndOnePastItIsCut) {
  const std::string at(kJournalTextLimit, 'a');
  EXPECT_EQ(journal_text(at), at);
  EXPECT_EQ(journal_text(at + "b"), at + marker(kJournalTextLimit + 1));
  // A cut that would split a character moves back before it.
  const std::string split = std::string(kJournalTextLimit - 1, 'a') + "ą";
  EXPECT_EQ(journal_text(split), std::string(kJournalTextLimit - 1, 'a') + marker(kJournalTextLimit + 1));
  // Masking that lengthens a text cuts it again: nothing past the bound.
  std::string secrets;
  while (secrets.size() < kJournalTextLimit) secrets += "token=a&";
  std::string masked;
  while (masked.size() < kJournalTextLimit) masked += "token=[sekret]&";
  EXPECT_EQ(journal_text(secrets), masked.substr(0, kJournalTextLimit) + marker(kJournalTextLimit));
  EXPECT_EQ(cut_body_for_journal(secrets), masked.substr(0, kJournalTextLimit) + marker(kJournalTextLimit));
}

TEST_F(OutsideText, AFixedPieceKeepsItsWordsAndAnOutsidePieceIsMasked) {
  // A fixed text naming a token: the fixed road writes it as the program
  // wrote it; the ordinary road masks a token-shaped value after the colon
  // and keeps a word of prose.
  ::testing::internal::CaptureStderr();
  report_error_line_of("integrations", {"accessToken", ": ", "paczka bez tokenu"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[integrations] accessToken: paczka bez tokenu\n");
  EXPECT_NE(last_record_line().find(R"("context":"integrations","detail":"accessToken: paczka bez tokenu")"),
            std::string::npos)
      << last_record_line();
  ::testing::internal::CaptureStderr();
  report_error_line("integrations", "accessToken: paczka bez tokenu");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[integrations] accessToken: paczka bez tokenu\n");
  ::testing::internal::CaptureStderr();
  report_error_line("integrations", "accessToken: a1b2c3 bez tokenu");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[integrations] accessToken: [sekret] bez tokenu\n");
  EXPECT_NE(last_record_line().find(R"("detail":"accessToken: [sekret] bez tokenu")"), std::string::npos);
  // The database side's fixed line, through the program's own hooks.
  ::testing::internal::CaptureStderr();
  db::db_hooks().print_error_line_of({"[integrations] eurohermes credentials: niepoprawna paczka tokenu"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[integrations] eurohermes credentials: niepoprawna paczka tokenu\n");
  // An outside piece is masked on its own, and the line still escaped.
  ::testing::internal::CaptureStderr();
  report_error_line_of("erli", {LinePiece::outside("orders/1?password=p1\n"), ": niepoprawny Authorization: ",
                                "failed to parse header value"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[erli] orders/1?password=[sekret]\\n: niepoprawny Authorization: failed to parse header value\n");
  EXPECT_NE(last_record_line().find(
                R"("detail":"orders/1?password=[sekret]\n: niepoprawny Authorization: failed to parse header value")"),
            std::string::npos)
      << last_record_line();
}

// Allegro's reading of an error body: JSON as it parses, any other text as a
// JSON string.
Json allegro_error_body(std::string_view text) {
  Json parsed = Json::parse(text, nullptr, false);
  return parsed.is_discarded() ? Json(std::string(text)) : parsed;
}

// Each secret form on each road from outside to a record, a line, an answer
// and a report; the same secret reads the same on every road.
TEST_F(OutsideText, EverySecretFormOnEveryRoad) {
  auto writers = record_writers();
  writers.push_back({"fallback of Erli's unreadable text/html error", Slot::Text, "HTTP 400 bez czytelnego błędu: ",
                     "detail", "[erli] HTTP 400 bez czytelnego błędu: ", [](const std::string& text) {
                       EXPECT_EQ(platforms::map_erli_api_error(400, {{"Content-Type", "text/html"}}, text),
                                 R"(err_platform_rejected:{"platform":"Erli","status":400})");
                     }});
  const auto started = MonoTime::clock::now();
  for (const auto& form : vestrano::testing::road_texts()) {
    SCOPED_TRACE(form.name);
    const std::string line = form.line.empty() ? form.masked : form.line;
    const Input input{form.name, form.text, form.masked, form.masked, line, {}};
    for (const Writer& writer : writers) {
      SCOPED_TRACE(writer.name);
      const std::string expected = writer.key ? expected_for(input, writer.slot, writer.prefix) : std::string();
      check_writer(writer, form.text, expected, expected_for(input, Slot::Line, writer.line_prefix.value_or("")));
    }
    {
      SCOPED_TRACE("a header line in a transport error");
      ::testing::internal::CaptureStderr();
      record_http_transport_failure("erli", "GET", kBase, started, std::nullopt, "> " + form.text + "\r\n", false);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
      EXPECT_NE(last_record_line().find(member_bytes("error", "> " + form.masked + "\r\n")), std::string::npos)
          << last_record_line();
    }
    {
      // Allegro quotes an unreadable body as JSON before it writes the line.
      SCOPED_TRACE("Allegro's fallback of a quoted body");
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(platforms::map_allegro_api_error(400, allegro_error_body(form.text)),
                R"(err_platform_rejected:{"platform":"Allegro","status":400})");
      const std::string quoted = allegro_error_body(form.masked).dump();
      EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                "[allegro] HTTP 400 bez czytelnego błędu: " + log_safe_text(quoted) + "\n");
      EXPECT_NE(last_record_line().find(member_bytes("detail", "HTTP 400 bez czytelnego błędu: " + quoted)),
                std::string::npos)
          << last_record_line();
    }
    {
      SCOPED_TRACE("a peer's message in the answer");
      EXPECT_EQ(platforms::map_allegro_api_error(400, Json{{"errors", {{{"message", form.text}}}}}),
                "Allegro: " + form.masked);
      EXPECT_EQ(platforms::map_shipx_api_error(400, Json{{"message", form.text}}.dump()),
                "InPost ShipX: " + form.masked);
    }
  }
}

// A report client sending to a fake report service, each report a new
// problem in a new hour, so that the throttle lets all through.
struct Reports {
  Reports() {
    telemetry::TelemetryOptions options;
    options.dsn = service.dsn();
    options.crash_watcher = false;
    client.start(options);
  }
  fakes::FakeReportService service;
  std::shared_ptr<std::chrono::steady_clock::time_point> mono =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  telemetry::ReportClient client{[mono = mono] { return *mono += std::chrono::hours(2); }};
};

TEST(OutsideTextReports, EverySecretFormInAReport) {
  Reports reports;
  auto& service = reports.service;
  auto& client = reports.client;
  const auto forms = vestrano::testing::road_texts();
  for (const auto& form : forms) client.capture(telemetry::error_message_event("tabela", form.text));
  ASSERT_TRUE(client.flush(vestrano::testing::kEventWait));
  const auto events = service.items("event");
  ASSERT_EQ(events.size(), forms.size());
  for (std::size_t i = 0; i < forms.size(); ++i) {
    SCOPED_TRACE(forms[i].name);
    std::string redacted = forms[i].masked;
    for (std::size_t at = redacted.find("[sekret]"); at != std::string::npos; at = redacted.find("[sekret]", at))
      redacted.replace(at, 8, "[redacted]");
    EXPECT_EQ(events[i]["message"]["formatted"], forms[i].report.empty() ? redacted : forms[i].report);
  }
}

TEST(OutsideTextReports, AReportCarriesNothingTheJournalMayNot) {
  Reports reports;
  auto& service = reports.service;
  auto& client = reports.client;

  auto inputs = small_inputs();
  inputs.push_back({"4 MiB error page", huge_text(), "", "", "", huge_expected(Slot::Report, "")});
  for (const Input& input : inputs) client.capture(telemetry::error_message_event("tabela", input.text));
  ASSERT_TRUE(client.flush(vestrano::testing::kEventWait));
  const auto events = service.items("event");
  ASSERT_EQ(events.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i].name);
    const Json& event = events[i];
    EXPECT_EQ(event["message"]["formatted"], inputs[i].report);
    // The grouping key repeats the first line: scrubbed alike.
    const std::string first = event["fingerprint"][1];
    EXPECT_TRUE(inputs[i].report.starts_with(first.substr(0, first.find("…<")))) << first.substr(0, 200);
    for (std::string_view secret : {"p1", "r1", "abc.def", "dXNlcjpwYXNz", "eyJ", "t1"})
      EXPECT_EQ(first.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace vestrano::diagnostics

#include "telemetry/scrub.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vestrano::telemetry {
namespace {

struct Case {
  std::string_view input;
  std::string_view expected;
};

TEST(ScrubText, EveryPassOnATableOfCases) {
  const Case cases[] = {
      // JWTs
      {"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln-_x end", "jwt [redacted] end"},
      {"EYJhbGci.abc.def stays", "EYJhbGci.abc.def stays"},
      // Bearer and a token, at a word boundary, any Unicode white space
      // (the journal's masking takes the Authorization value whole)
      {"Authorization: Bearer abc.def~+/==", "Authorization: [redacted]"},
      {"bearer   abc==", "bearer [redacted]"},
      {"BEARER\u2003tok1", "BEARER [redacted]"},
      {"(bearer xyz9)", "(bearer [redacted])"},
      {"xbearer xyz9", "xbearer xyz9"},
      {"\u017Cbearer xyz9", "\u017Cbearer xyz9"},
      {"1bearer xyz9", "1bearer xyz9"},
      // a word after the scheme is prose
      {"bearer xyz", "bearer xyz"},
      // Basic and a token
      {"Basic dXNlcjpwYXNz", "Basic [redacted]"},
      // key = value
      {"token=abc123 failed", "token=[redacted] failed"},
      {"Haslo: 'x'", "Haslo: '[redacted]'"},
      {"HAS\u0141O=tajne1", "HAS\u0141O=[redacted]"},
      {"{\"refresh_token\": \"r1\", \"a\":1}", "{\"refresh_token\": \"[redacted]\", \"a\":1}"},
      // (the journal's masking, run first, takes the hyphen spelling and a
      // scheme's credential with its word)
      {"api_key=1&apikey=2&api-key=3", "api_key=[redacted]&apikey=[redacted]&api-key=[redacted]"},
      {"token=Basic abc9", "token=[redacted]"},
      {"'password' => 'a b'", "'password' => '[redacted]'"},
      {"my_password\u00A0:\u00A0s3kret!", "my_password\u00A0:\u00A0[redacted]!"},
      // no word boundary is needed before the key
      {"1token=abc", "1token=[redacted]"},
      {"\u0105token=abc", "\u0105token=[redacted]"},
      {"-token=abc", "-token=[redacted]"},
      // words only the journal's list has
      {"credential=abc1 signature=def2", "credential=[redacted] signature=[redacted]"},
      {"consumer_key=k1 passwd=p1", "consumer_key=[redacted] passwd=[redacted]"},
      // the journal's XML elements
      {"<password>p1</password>", "<password>[redacted]</password>"},
      // e-mail addresses
      {"napisz do jan.kowalski+x@example.com.pl teraz", "napisz do [redacted] teraz"},
      {"a@b.c", "a@b.c"},
      // Polish phone numbers
      {"tel 123 456 789.", "tel [redacted]."},
      {"tel 123-456-789", "tel [redacted]"},
      {"tel 123456789", "tel [redacted]"},
      {"+48 123 456 789", "[redacted]"},
      {"+48-123456789", "[redacted]"},
      {"+48123456789", "+48123456789"},
      {"NIP 1234567890", "NIP 1234567890"},
      {"zam\u00F3wienie 987654321 gotowe", "zam\u00F3wienie [redacted] gotowe"},
      {"x123456789", "x123456789"},
      {"123 456 789 987-654-321", "[redacted] [redacted]"},
      {"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669", "[redacted]"},
      {"123  456 789", "123  456 789"},
      // nothing to do
      {"", ""},
      {"zwyk\u0142y tekst", "zwyk\u0142y tekst"},
  };
  for (const auto& c : cases) EXPECT_EQ(scrub_text(c.input), c.expected) << c.input;
}

TEST(ScrubText, LongInputsPassThroughUnchanged) {
  // Long runs of key characters, digits and e-mail-like text at the bound: no
  // blow-up, and nothing replaced where nothing matches.
  std::string keys(65'531, 'a');
  keys += "token";
  EXPECT_EQ(scrub_text(keys), keys);
  std::string digits(65'536, '7');
  EXPECT_EQ(scrub_text(digits), digits);
  std::string at_signs;
  for (int i = 0; i < 16'384; ++i) at_signs += "a.b@";
  EXPECT_EQ(scrub_text(at_signs), at_signs);
  std::string many;
  for (int i = 0; i < 3'000; ++i) many += "token=abc1 ";
  std::string expected;
  for (int i = 0; i < 3'000; ++i) expected += "token=[redacted] ";
  EXPECT_EQ(scrub_text(many), expected);
}

TEST(ScrubText, BoundedLikeAJournalText) {
  const std::string marker = "…<ucięto, całość 200000 B>";
  // Past the bound: the first 65,536 bytes and the marker.
  std::string digits(200'000, '7');
  EXPECT_EQ(scrub_text(digits), std::string(65'536, '7') + marker);
  // A cut that would split a character moves back before it.
  std::string split = std::string(65'535, 'a') + "\u0105" + std::string(200'000 - 65'537, 'b');
  EXPECT_EQ(scrub_text(split), std::string(65'535, 'a') + marker);
  // The marker made the text longer than the bound: cut again, marked.
  std::string many;
  while (many.size() < 65'536) many += "pwd=a1b ";
  std::string masked;
  while (masked.size() < 65'536) masked += "pwd=[redacted] ";
  EXPECT_EQ(scrub_text(many), masked.substr(0, 65'536) + "…<ucięto, całość 65536 B>");
  // Broken UTF-8 leaves as U+FFFD, like the journal writes it.
  EXPECT_EQ(scrub_text("a\xff\xfe" "b"), "a\uFFFD\uFFFD" "b");
}

TEST(ScrubValue, WalksArraysAndObjectsToAnyDepth) {
  auto value = nlohmann::json::parse(R"({"list":[{"text":"eyJa.b.c","n":1,"b":true,"z":null}],"token":"plain"})");
  scrub_value(value);
  EXPECT_EQ(value["list"][0]["text"], "[redacted]");
  EXPECT_EQ(value["list"][0]["n"], 1);
  EXPECT_EQ(value["list"][0]["b"], true);
  EXPECT_TRUE(value["list"][0]["z"].is_null());
  EXPECT_EQ(value["token"], "plain");  // keys are not scrubbed, and "plain" alone is not a secret
}

TEST(ScrubReportEvent, CutsIdentityAndScrubsFreeText) {
  ReportEvent event;
  event.server_name = "jan-laptop";
  event.user = ReportUser{.id = "42", .email = "jan@example.com", .username = "jan", .ip_address = "10.0.0.1"};
  event.user->other["segment"] = "x";
  event.message = "token=abc1 failed";
  event.logentry = ReportLogEntry{"mail jan@example.com", {nlohmann::json("tel 123456789"), nlohmann::json(5)}};
  event.exceptions.push_back({"E", std::string("Bearer abc1"), std::string("mod"), nlohmann::json(), nlohmann::json()});
  Breadcrumb crumb;
  crumb.message = "password=x";
  crumb.data = {{"list", {{{"jwt", "eyJa.b.c"}}}}};
  event.breadcrumbs.push_back(crumb);
  event.extra = {{"note", "a@b.pl"}};
  event.tags = {{"access_token_tag", "secret=1"}, {"context", "orders/sync"}};
  event.request = ReportRequest{.url = "https://x/y", .method = "GET", .data = "body", .query_string = "a=1",
                                .cookies = "c=1", .headers = {{"A", "b"}}, .env = {{"E", "f"}}};
  event.fingerprint = {"token=abc1"};

  ReportEvent out = scrub_report_event(event);
  EXPECT_FALSE(out.server_name);
  ASSERT_TRUE(out.user);
  EXPECT_EQ(out.user->id, "42");
  EXPECT_FALSE(out.user->email || out.user->username || out.user->ip_address);
  EXPECT_TRUE(out.user->other.empty());
  EXPECT_EQ(out.message, "token=[redacted] failed");
  EXPECT_EQ(out.logentry->message, "mail [redacted]");
  EXPECT_EQ(out.logentry->params[0], "tel [redacted]");
  EXPECT_EQ(out.logentry->params[1], 5);
  EXPECT_EQ(out.exceptions[0].value, "Bearer [redacted]");
  EXPECT_EQ(out.exceptions[0].module, "mod");
  EXPECT_EQ(out.breadcrumbs[0].message, "password=[redacted]");
  EXPECT_EQ(out.breadcrumbs[0].data["list"][0]["jwt"], "[redacted]");
  EXPECT_EQ(out.extra["note"], "[redacted]");
  EXPECT_EQ(out.tags.at("access_token_tag"), "secret=[redacted]");
  EXPECT_EQ(out.tags.at("context"), "orders/sync");
  EXPECT_EQ(out.request->url, "https://x/y");
  event.request->url = "https://x/y?access_token=t1";
  EXPECT_EQ(scrub_report_event(event).request->url, "https://x/y?access_token=[redacted]");
  EXPECT_EQ(out.request->method, "GET");
  EXPECT_TRUE(out.request->data.is_null());
  EXPECT_FALSE(out.request->query_string || out.request->cookies);
  EXPECT_TRUE(out.request->headers.empty() && out.request->env.empty());
  // The fingerprint repeats the message's first line: it leaves scrubbed too.
  EXPECT_EQ(out.fingerprint, std::vector<std::string>{"token=[redacted]"});

  ReportEvent without_user;
  EXPECT_FALSE(scrub_report_event(without_user).user);
}

}  // namespace
}  // namespace vestrano::telemetry

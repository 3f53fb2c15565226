// XML and HTML: elements and attributes named or labelled like a secret,
// whole and cut by the journal's bound.
#include "core/secret_mask/mask_cases.hpp"

namespace vestrano::mask_tests {
namespace {

TEST(XmlReader, TableOfDocuments) {
  expect_masked({
      {"<password>x</password>", "<password>[sekret]</password>"},
      {"<ns:AuthToken>abc def</other>", "<ns:AuthToken>[sekret]</other>"},
      {"<token a=\"1\">x</token>", "<token a=\"1\">[sekret]</token>"},
      kept("<token a=\"1\"/>x</a>"),
      {"<a><Token>\n  <Value>v</Value>\n</Token><b>jawne</b></a>", "<a><Token>\n  <Value>[sekret]</Value>\n</Token><b>jawne</b></a>"},
      {"<Token><![CDATA[a]]b]]></Token>", "<Token><![CDATA[[sekret]]]></Token>"},
      {R"(<param name="token" value="Zq1"/>)", R"(<param name="token" value="[sekret]"/>)"},
      {R"(<input value='x6' type=password>)", R"(<input value='[sekret]' type=password>)"},
      {"<Field><Name>password</Name><Value>Zq2</Value></Field>", "<Field><Name>password</Name><Value>[sekret]</Value></Field>"},
      kept("<Field><Name>login</Name><Value>jan</Value></Field>"),
      // A tag named in prose opens no element.
      kept("Wpisz <token> w polu poniżej"),
      // Cut by the end of the text inside a secret element of a document.
      {"<?xml version=\"1.0\"?><Auth><password>Zq3 i dalej", "<?xml version=\"1.0\"?><Auth><password>[sekret]"},
      {"<password>Zq4", "<password>[sekret]"},
      {"{\"body\":\"<a><token>Zq5", "{\"body\":\"<a><token>[sekret]"},
      {"<a><Token><![CDATA[Zq6", "<a><Token><![CDATA[[sekret]"},
      {"<a><password>Zq7</pa", "<a><password>[sekret]</pa"},
  });
}

// A secret element open at the 65,536-byte cut: its text is masked to the
// cut; at the bound the element closes and the text stays whole.
TEST(XmlReader, ASecretElementOpenAtTheCut) {
  const std::string secret = "Zq9" + std::string(300, 'q');
  const std::string open = "<Envelope><Body><password>";
  const std::string close = "</password></Body></Envelope>";
  const std::string filler(kJournalTextLimit - open.size() - secret.size() - close.size(), ' ');
  const std::string whole = "<Envelope>" + filler + open.substr(10) + secret + close;
  ASSERT_EQ(whole.size(), kJournalTextLimit);
  const std::string at_bound = journal_text(whole);
  EXPECT_TRUE(at_bound.ends_with("<password>[sekret]" + close)) << at_bound.substr(at_bound.size() - 80);
  EXPECT_EQ(at_bound.find("Zq9"), std::string::npos);
  for (std::size_t past : {close.size() + 1, close.size() + 200}) {
    SCOPED_TRACE(past);
    const std::string longer = "<Envelope>" + std::string(filler.size() + past, ' ') + open.substr(10) + secret + close;
    const std::string cut = journal_text(longer);
    EXPECT_EQ(cut.find("Zq9"), std::string::npos);
    EXPECT_EQ(cut.find("qqqq"), std::string::npos);
    EXPECT_TRUE(cut.ends_with("<password>[sekret]" + cut_marker(longer.size()))) << cut.substr(cut.size() - 80);
  }
}

// Outside a document too, an element named as a secret that the cut leaves
// open keeps none of its value, wherever in the value the cut falls; prose
// naming a tag stays.
TEST(XmlReader, ASecretElementOpenAtTheCutOutsideADocument) {
  const std::string prose = "Serwer odrzucił żądanie: ";
  for (const std::string element : {"ns:RefreshToken", "password"}) {
    const std::string open = "<" + element + ">";
    const std::string secret = (element == "password" ? "Z9V09abc" : "Z9S48abc") + std::string(300, 'q');
    for (std::size_t kept_of_secret : {1, 3, 8, 200, 308}) {
      SCOPED_TRACE(element + " " + std::to_string(kept_of_secret));
      const std::string filler(kJournalTextLimit - prose.size() - 1 - open.size() - kept_of_secret, 'x');
      const std::string text = prose + filler + " " + open + secret + "</" + element + "> dalej";
      ASSERT_EQ(text.find(secret), kJournalTextLimit - kept_of_secret);
      const std::string cut = journal_text(text);
      EXPECT_EQ(cut.find("Z9"), std::string::npos) << cut.substr(cut.size() - 80);
      EXPECT_EQ(cut.find("qq"), std::string::npos);
      // The marker is longer than the few bytes of a value the cut leaves:
      // the bound cuts the marker too.
      const std::string marker = cut_marker(text.size());
      ASSERT_TRUE(cut.ends_with(marker)) << cut.substr(cut.size() - 80);
      const std::size_t value_at = cut.rfind(open) + open.size();
      const std::string value = cut.substr(value_at, cut.size() - marker.size() - value_at);
      EXPECT_FALSE(value.empty());
      EXPECT_TRUE(std::string("[sekret]").starts_with(value)) << value;
    }
  }
  expect_masked({
      {"Błąd: <password>Z9V09abc", "Błąd: <password>[sekret]"},
      {"Błąd: <ns:RefreshToken> Z9S48abc", "Błąd: <ns:RefreshToken> [sekret]"},
      {"Błąd: <password>Z9V09abc</pass", "Błąd: <password>[sekret]</pass"},
      kept("Wpisz <token> w polu poniżej"),
  });
}

}  // namespace
}  // namespace vestrano::mask_tests

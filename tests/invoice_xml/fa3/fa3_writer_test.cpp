// The writer refuses a model that breaks a facet or an occurrence limit, and
// names the failing element by its full path.
#include "invoice_xml/fa3/fa3_writer.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "invoice_xml/core/document_root.hpp"
#include "invoice_xml/fa3/fa3_test_support.hpp"

namespace vestrano::invoice_xml::fa3 {
namespace {

using testing::dec;
using testing::minimal_invoice;
using testing::ymd;

// One edit to a valid model and the error it must cause. The edit is a function because the fault
// is made in the model, before there is any text.
struct ErrorCase {
  const char* name;
  std::function<void(Faktura&)> change;
  std::vector<std::string> path;
  std::string message;
};

class WriterError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(WriterError, NamesThePath) {
  Faktura f = minimal_invoice();
  GetParam().change(f);
  const auto written = write_fa3_document(f);
  ASSERT_FALSE(written.has_value()) << GetParam().name;
  EXPECT_EQ(written.error().path, GetParam().path);
  EXPECT_EQ(written.error().message, GetParam().message);
  // The writer works from a model and has no source line to report, so the error leaves its line
  // empty; the reader tests do expect one.
  EXPECT_FALSE(written.error().line.has_value());
}

FaWiersz line(std::int64_t number) {
  FaWiersz l;
  l.NrWierszaFa = number;
  return l;
}

// Has the one metadata entry that a block needs, so a case about paragraphs or tables is not
// stopped earlier by the fault that the case "block without metadata" expects.
BlokDanych block() {
  BlokDanych b;
  b.MetaDane.push_back({"k", "v"});
  return b;
}

// Has one column and one row of one cell, so a row that a case appends is Wiersz[2] in the path.
Tabela table() {
  Tabela t;
  t.TNaglowek.push_back({ColumnTypeCode::Txt, "a"});
  t.Wiersz.push_back({"1"});
  return t;
}

const std::string kUpper = "dozwolone najwyżej {} wystąpień, jest {}";

// A fault in one entry carries its 1-based index, as in DaneKontaktowe[2], while a wrong count
// names the element without an index, since no single entry is at fault. Creation times are
// compared as instants: 01:59:59 at +02:00 on 1 September is 23:59:59 UTC on 31 August and so too
// early. A time without a zone is refused if some offset could put it before the bound: 13:00 at
// +14:00 is 23:00 UTC on the day before.
INSTANTIATE_TEST_SUITE_P(
    Fa3, WriterError,
    ::testing::Values(
        ErrorCase{"bad amount in the third line",
                  [](Faktura& f) {
                    f.Fa.FaWiersz.push_back(line(2));
                    f.Fa.FaWiersz.push_back(line(3));
                    // The minimal invoice already has one line, so the two added ones make three,
                    // and index 2 here is FaWiersz[3] in the path. The amount has three decimals
                    // where the pattern allows at most two.
                    f.Fa.FaWiersz[2].P_11 = dec("12.345");
                  },
                  {"Faktura", "Fa", "FaWiersz[3]", "P_11"},
                  "wartość „12.345” nie pasuje do wzorca -?([1-9]\\d{0,15}|0)(\\.\\d{1,2})?"},
        ErrorCase{"seller prefix other than PL",
                  [](Faktura& f) { f.Podmiot1.PrefiksPodatnika = EuCountryCode::DE; },
                  {"Faktura", "Podmiot1", "PrefiksPodatnika"},
                  "wartość musi być równa PL"},
        ErrorCase{"fourth contact",
                  [](Faktura& f) { f.Podmiot2.DaneKontaktowe.resize(4); },
                  {"Faktura", "Podmiot2", "DaneKontaktowe"},
                  "dozwolone najwyżej 3 wystąpień, jest 4"},
        ErrorCase{"bad e-mail in the second contact",
                  [](Faktura& f) {
                    f.Podmiot2.DaneKontaktowe.resize(2);
                    // The first contact stays empty and is accepted, so the path must point to the
                    // second one: index 1 becomes [2].
                    f.Podmiot2.DaneKontaktowe[1].Email = "bez-malpy";
                  },
                  {"Faktura", "Podmiot2", "DaneKontaktowe[2]", "Email"},
                  "wartość „bez-malpy” nie pasuje do wzorca (.)+@(.)+"},
        ErrorCase{"101 third parties",
                  [](Faktura& f) {
                    Podmiot3 p;
                    p.DaneIdentyfikacyjne.id = NoTaxId{};
                    p.role = ThirdPartyRoleCode::Payer;
                    f.Podmiot3.assign(101, p);
                    f.Podmiot3[0].NrEORI = "";  // never reached: the count fails first
                  },
                  {"Faktura", "Podmiot3"},
                  "dozwolone najwyżej 100 wystąpień, jest 101"},
        ErrorCase{"error in the second third party",
                  [](Faktura& f) {
                    Podmiot3 p;
                    p.DaneIdentyfikacyjne.id = InternalId{"123"};
                    p.role = OtherRole{"x"};
                    f.Podmiot3.assign(2, p);
                    // Both entries start with the bad identifier and the first is then given a
                    // valid one, so the writer has to get through it before it meets the fault in
                    // Podmiot3[2].
                    f.Podmiot3[0].DaneIdentyfikacyjne.id = NoTaxId{};
                  },
                  {"Faktura", "Podmiot3[2]", "DaneIdentyfikacyjne", "IDWew"},
                  "wartość „123” nie pasuje do wzorca [1-9]((\\d[1-9])|([1-9]\\d))\\d{7}-\\d{5}"},
        ErrorCase{"10001 lines",
                  [](Faktura& f) {
                    f.Fa.FaWiersz.assign(10001, line(1));
                    // Zero is a fault of its own, which the next case reports at FaWiersz[1]. Here
                    // the count has to win, so the limit must be checked before the entries.
                    f.Fa.FaWiersz[0].NrWierszaFa = 0;
                  },
                  {"Faktura", "Fa", "FaWiersz"},
                  "dozwolone najwyżej 10000 wystąpień, jest 10001"},
        ErrorCase{"line number zero", [](Faktura& f) { f.Fa.FaWiersz[0].NrWierszaFa = 0; },
                  {"Faktura", "Fa", "FaWiersz[1]", "NrWierszaFa"},
                  "wartość „0” musi być większa niż 0"},
        ErrorCase{"32 partial advances",
                  [](Faktura& f) { f.Fa.ZaliczkaCzesciowa.resize(32, {ymd(2026, 1, 1), dec("1"), std::nullopt}); },
                  {"Faktura", "Fa", "ZaliczkaCzesciowa"},
                  "dozwolone najwyżej 31 wystąpień, jest 32"},
        ErrorCase{"new means of transport without items",
                  [](Faktura& f) { f.Fa.Adnotacje.NoweSrodkiTransportu = NewTransportSupplied{}; },
                  {"Faktura", "Fa", "Adnotacje", "NoweSrodkiTransportu", "NowySrodekTransportu"},
                  "wymagane co najmniej 1 wystąpień, jest 0"},
        ErrorCase{"partly paid without payments",
                  [](Faktura& f) {
                    f.Fa.Platnosc.emplace();
                    f.Fa.Platnosc->state = PartlyPaid{};
                  },
                  {"Faktura", "Fa", "Platnosc", "ZaplataCzesciowa"},
                  "wymagane co najmniej 1 wystąpień, jest 0"},
        ErrorCase{"payment date before 2016-07-01",
                  [](Faktura& f) {
                    f.Fa.Platnosc.emplace();
                    // This is the last day below the bound of 1 July 2016, so an off-by-one in the
                    // comparison would let it through.
                    f.Fa.Platnosc->state = Paid{ymd(2016, 6, 30)};
                  },
                  {"Faktura", "Fa", "Platnosc", "DataZaplaty"},
                  "wartość „2016-06-30” jest mniejsza niż 2016-07-01"},
        ErrorCase{"21st factor account",
                  [](Faktura& f) {
                    f.Fa.Platnosc.emplace();
                    f.Fa.Platnosc->RachunekBankowyFaktora.resize(21);
                  },
                  {"Faktura", "Fa", "Platnosc", "RachunekBankowyFaktora"},
                  "dozwolone najwyżej 20 wystąpień, jest 21"},
        ErrorCase{"contract before 1990",
                  [](Faktura& f) {
                    f.Fa.WarunkiTransakcji.emplace();
                    f.Fa.WarunkiTransakcji->Umowy.push_back({ymd(1989, 12, 31), std::nullopt});
                  },
                  {"Faktura", "Fa", "WarunkiTransakcji", "Umowy[1]", "DataUmowy"},
                  "wartość „1989-12-31” jest mniejsza niż 1990-01-01"},
        ErrorCase{"order without lines",
                  [](Faktura& f) { f.Fa.Zamowienie = Zamowienie{dec("1"), {}}; },
                  {"Faktura", "Fa", "Zamowienie", "ZamowienieWiersz"},
                  "wymagane co najmniej 1 wystąpień, jest 0"},
        ErrorCase{"third WZ empty",
                  [](Faktura& f) { f.Fa.WZ = {"a", "b", " "}; },
                  {"Faktura", "Fa", "WZ[3]"},
                  "wartość nie może być pusta"},
        ErrorCase{"attachment without blocks", [](Faktura& f) { f.Zalacznik.emplace(); },
                  {"Faktura", "Zalacznik", "BlokDanych"},
                  "wymagane co najmniej 1 wystąpień, jest 0"},
        ErrorCase{"block without metadata",
                  [](Faktura& f) { f.Zalacznik = Zalacznik{{BlokDanych{}}}; },
                  {"Faktura", "Zalacznik", "BlokDanych[1]", "MetaDane"},
                  "wymagane co najmniej 1 wystąpień, jest 0"},
        ErrorCase{"eleven paragraphs",
                  [](Faktura& f) {
                    BlokDanych b = block();
                    // The limit of ten applies to Akapit, so the path goes one element deeper than
                    // Tekst, although the model holds the paragraphs as a plain list.
                    b.Tekst = std::vector<std::string>(11, "a");
                    f.Zalacznik = Zalacznik{{b}};
                  },
                  {"Faktura", "Zalacznik", "BlokDanych[1]", "Tekst", "Akapit"},
                  "dozwolone najwyżej 10 wystąpień, jest 11"},
        ErrorCase{"row of 21 cells",
                  [](Faktura& f) {
                    BlokDanych b = block();
                    Tabela t = table();
                    // Cells may be empty, so this row is refused for their number alone, one above
                    // the limit of 20. It follows the row from table(), which is accepted, hence
                    // Wiersz[2].
                    t.Wiersz.push_back(std::vector<std::string>(21, ""));
                    b.Tabela.push_back(t);
                    f.Zalacznik = Zalacznik{{b}};
                  },
                  {"Faktura", "Zalacznik", "BlokDanych[1]", "Tabela[1]", "Wiersz[2]", "WKom"},
                  "dozwolone najwyżej 20 wystąpień, jest 21"},
        ErrorCase{"table without rows",
                  [](Faktura& f) {
                    BlokDanych b = block();
                    Tabela t = table();
                    t.Wiersz.clear();
                    b.Tabela.push_back(t);
                    f.Zalacznik = Zalacznik{{b}};
                  },
                  {"Faktura", "Zalacznik", "BlokDanych[1]", "Tabela[1]", "Wiersz"},
                  "wymagane co najmniej 1 wystąpień, jest 0"},
        ErrorCase{"sum of 21 cells",
                  [](Faktura& f) {
                    BlokDanych b = block();
                    Tabela t = table();
                    // The sum row has the same limit of 20 cells as an ordinary row, but its cells
                    // are named SKom instead of WKom.
                    t.Suma = std::vector<std::string>(21, "");
                    b.Tabela.push_back(t);
                    f.Zalacznik = Zalacznik{{b}};
                  },
                  {"Faktura", "Zalacznik", "BlokDanych[1]", "Tabela[1]", "Suma", "SKom"},
                  "dozwolone najwyżej 20 wystąpień, jest 21"},
        ErrorCase{"KRS of nine digits",
                  [](Faktura& f) {
                    f.Stopka.emplace();
                    f.Stopka->Rejestry.push_back({std::nullopt, "123456789", std::nullopt, std::nullopt});
                  },
                  {"Faktura", "Stopka", "Rejestry[1]", "KRS"},
                  "wartość „123456789” nie pasuje do wzorca \\d{10}"},
        ErrorCase{"30 February",
                  [](Faktura& f) { f.Fa.P_1 = ymd(2025, 2, 30); },
                  {"Faktura", "Fa", "P_1"},
                  "„2025-02-30” nie jest datą RRRR-MM-DD"},
        ErrorCase{"date with a zone",
                  [](Faktura& f) { f.Fa.P_1 = Date{ymd(2025, 10, 1), 0}; },
                  {"Faktura", "Fa", "P_1"},
                  "wartość „2025-10-01Z” nie pasuje do wzorca ((\\d{4})-(\\d{2})-(\\d{2}))"},
        ErrorCase{"creation time not a date-time",
                  [](Faktura& f) { f.Naglowek.DataWytworzeniaFa = "not a date"; },
                  {"Faktura", "Naglowek", "DataWytworzeniaFa"},
                  "„not a date” nie jest datą z godziną"},
        ErrorCase{"creation time on 31 February",
                  [](Faktura& f) { f.Naglowek.DataWytworzeniaFa = "2026-02-31T10:00:00Z"; },
                  {"Faktura", "Naglowek", "DataWytworzeniaFa"},
                  "„2026-02-31T10:00:00Z” nie jest datą z godziną"},
        ErrorCase{"creation time before September 2025",
                  [](Faktura& f) { f.Naglowek.DataWytworzeniaFa = "2025-09-01T01:59:59+02:00"; },
                  {"Faktura", "Naglowek", "DataWytworzeniaFa"},
                  "wartość „2025-09-01T01:59:59+02:00” jest mniejsza niż 2025-09-01T00:00:00Z"},
        ErrorCase{"creation time after 2050",
                  [](Faktura& f) { f.Naglowek.DataWytworzeniaFa = "2050-01-02T00:00:00Z"; },
                  {"Faktura", "Naglowek", "DataWytworzeniaFa"},
                  "wartość „2050-01-02T00:00:00Z” jest większa niż 2050-01-01T23:59:59Z"},
        ErrorCase{"local creation time that may fall before the bound",
                  [](Faktura& f) { f.Naglowek.DataWytworzeniaFa = "2025-09-01T13:00:00"; },
                  {"Faktura", "Naglowek", "DataWytworzeniaFa"},
                  "wartość „2025-09-01T13:00:00” jest mniejsza niż 2025-09-01T00:00:00Z"},
        ErrorCase{"control character in a name",
                  [](Faktura& f) { f.Podmiot2.DaneIdentyfikacyjne.Nazwa = std::string("a\x01"); },
                  {"Faktura", "Podmiot2", "DaneIdentyfikacyjne", "Nazwa"},
                  "niedozwolony w XML znak U+0001"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) {
      std::string name;
      // A googletest name may hold letters, digits and underscores, so other characters are
      // replaced: the e-mail case becomes bad_e_mail_in_the_second_contact. Case names must stay
      // distinct after that. The cast is needed because isalnum is undefined for negative char
      // values.
      for (char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// Creation times the schema accepts are written, and the schema agrees.
TEST(Fa3Writer, CreationTimesWithinTheBoundsAreWritten) {
  // The first value is the lower bound, and 02:00 at +02:00 is the same instant. 14:00:01 without
  // a zone passes because even +14:00 leaves it at 00:00:01 UTC. The upper bound itself is
  // accepted. 24:00:00 stands for midnight at the end of the day, and the last value combines nine
  // fractional digits with the offset -14:00.
  for (const char* text : {"2025-09-01T00:00:00Z", "2025-09-01T02:00:00+02:00", "2025-09-01T14:00:01",
                           "2050-01-01T23:59:59Z", "2026-03-01T24:00:00Z", "2026-03-01T10:00:00.123456789-14:00"}) {
    SCOPED_TRACE(text);
    Faktura f = minimal_invoice();
    f.Naglowek.DataWytworzeniaFa = text;
    const auto written = write_fa3_document(f);
    ASSERT_TRUE(written.has_value()) << written.error().to_string();
    EXPECT_EQ(testing::Fa3Schema::instance().validate(*written), "");
  }
}

// to_string joins the path with slashes and adds a colon and the message. The value has seven
// decimals where the pattern for P_8B allows six.
TEST(Fa3Writer, ErrorTextNamesThePath) {
  Faktura f = minimal_invoice();
  f.Fa.FaWiersz[0].P_8B = dec("1.1234567");
  const auto written = write_fa3_document(f);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().to_string(),
            "Faktura/Fa/FaWiersz[1]/P_8B: wartość „1.1234567” nie pasuje do wzorca "
            "-?([1-9]\\d{0,15}|0)(\\.\\d{1,6})?");
}

TEST(Fa3Writer, SellerPrefixPlIsWrittenFirst) {
  Faktura f = minimal_invoice();
  f.Podmiot1.PrefiksPodatnika = EuCountryCode::PL;
  f.Podmiot1.NrEORI = "PL1";
  const std::string xml = write_fa3_document(f).value();
  // The search string includes line breaks and indentation, so it matches only when
  // PrefiksPodatnika directly follows the opening of Podmiot1 and NrEORI comes next. Separate
  // searches would not show the order.
  EXPECT_NE(xml.find("<Podmiot1>\n    <PrefiksPodatnika>PL</PrefiksPodatnika>\n    <NrEORI>PL1</NrEORI>"),
            std::string::npos);
}

TEST(Fa3Writer, ExtraBindingsAreDeclaredOnTheRootOnly) {
  const std::string ns(kFa3Namespace);
  // Three bindings are passed and one is expected in the result, urn:x with the prefix x. The
  // second names the namespace that the root already declares, and the third has an empty prefix,
  // which the root's default declaration occupies; neither may appear in the root tag.
  const auto written =
      write_xml_document({{"urn:x", "x"}, {ns, "dup"}, {"urn:y", ""}}, kFa3Namespace, "Faktura", minimal_invoice());
  ASSERT_TRUE(written.has_value());
  // Matching from the line break before the root to its first child fixes the root tag completely,
  // so a further declaration in it would fail the test.
  EXPECT_NE(written->find("\n<Faktura xmlns=\"" + ns + "\" xmlns:x=\"urn:x\">\n  <Naglowek>"), std::string::npos);
  // Apart from the one declaration, the document is the usual one.
  std::string without = *written;
  const std::string_view declaration = " xmlns:x=\"urn:x\"";
  // Removes one occurrence. If the declaration were repeated on a child element, that copy would
  // be left behind and the comparison with the usual document would fail.
  without.erase(without.find(declaration), declaration.size());
  EXPECT_EQ(without, write_fa3_document(minimal_invoice()).value());
}

}  // namespace
}  // namespace vestrano::invoice_xml::fa3

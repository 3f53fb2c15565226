// Malformed FA(3) documents: each is a valid document with one change, and
// the reader must refuse it with the path, line and message of the fault.
#include "invoice_xml/fa3/fa3_reader.hpp"

#include <gtest/gtest.h>

#include "invoice_xml/fa3/fa3_test_support.hpp"
#include "invoice_xml/fa3/fa3_writer.hpp"

namespace vestrano::invoice_xml::fa3 {
namespace {

using testing::line_of;

// The search strings of the cases must match the layout this produces: gv_missing, for instance,
// looks for a line break and four spaces before GV. A change of indentation in the writer would
// keep such a string from being found.
std::string base_document() { return write_fa3_document(testing::minimal_invoice()).value(); }

// Replaces the first occurrence and leaves later ones alone, so a search string hits the earliest
// match: in the minimal invoice, KodKraju with PL is found in the seller's address, as the buyer
// has none. The text is taken by value, so the caller's copy stays as it was.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  // A missing search string is recorded as a failure, since otherwise the case would go on with an
  // unchanged document. It is an EXPECT because the ASSERT macros cannot be used in a function
  // that returns a string.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct BadDocument {
  const char* name;
  const char* from;
  const char* to;
  // Element names from the root down. An entry of a repeatable element carries its 1-based
  // position and an attribute is written with an at sign, as in Kol[3] followed by @Typ. The path
  // stays empty when the XML itself or the root element is refused.
  std::vector<std::string> path;
  // The search takes the first match in the changed document, so the string must be long enough to
  // miss earlier elements: the case for the second DaneFaKorygowanej includes the next line with
  // its date, without which it would find the first one.
  const char* line_at;  // the text whose line the error must carry
  std::string message;
  const char* fixture = nullptr;  // the document changed; the minimal invoice when null
};

class ReaderError : public ::testing::TestWithParam<BadDocument> {};

TEST_P(ReaderError, NamesPathLineAndMessage) {
  const auto& c = GetParam();
  const std::string original = c.fixture != nullptr ? testing::read_fixture(c.fixture) : base_document();
  // The unchanged document must be readable first, so that the refusal below can be put down to
  // the edit and not to the fixture.
  ASSERT_TRUE(read_fa3_document(original).has_value());
  const std::string xml = replaced(original, c.from, c.to);
  const auto document = read_fa3_document(xml);
  ASSERT_FALSE(document.has_value()) << c.name;
  EXPECT_EQ(document.error().path, c.path);
  EXPECT_EQ(document.error().line, line_of(xml, c.line_at));
  EXPECT_EQ(document.error().message, c.message);
}

// The expected root messages are built from this constant. The first two rows still spell the
// namespace out in their search strings, because those fields are plain char pointers and cannot
// hold a concatenated std::string.
const std::string kNs = "http://crd.gov.pl/wzor/2025/06/25/13775/";

// Where a fault is placed depends on its kind. A bad value is reported at its own element, so
// jst_3 ends in JST. A missing or unexpected child is reported with the parent's path: gv_missing
// ends in Podmiot2 and gives the parent's line, while out_of_order ends in Fa and gives the line
// of P_2, the element found instead. Stray text gives its parent's line. The number in
// line_number_out_of_range is one more than the largest signed 64-bit integer. Row names become
// test names, so they must be unique and use letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Fa3, ReaderError,
    ::testing::Values(
        BadDocument{"wrong_namespace", "xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"", "xmlns=\"urn:inne\"", {},
                    "<Faktura", "element główny Faktura (urn:inne) zamiast Faktura (" + kNs + ")"},
        BadDocument{"no_namespace", " xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"", "", {}, "<Faktura",
                    "element główny Faktura (bez przestrzeni nazw) zamiast Faktura (" + kNs + ")"},
        BadDocument{"text_in_element_only_content", "<Podmiot1>", "<Podmiot1>tekst", {"Faktura", "Podmiot1"},
                    "<Podmiot1", "nieoczekiwany tekst w elemencie Podmiot1"},
        BadDocument{"text_between_elements", "</Podmiot1>", "</Podmiot1>\n  x", {"Faktura"}, "<Faktura",
                    "nieoczekiwany tekst w elemencie Faktura"},
        BadDocument{"white_space_before_the_declaration", "<?xml", "\n<?xml", {}, "<?xml",
                    "niepoprawny XML: deklaracja XML nie na początku dokumentu"},
        BadDocument{"undeclared_prefix", "<Podmiot1>", "<Podmiot1><x:Uwagi/>", {}, "<x:Uwagi",
                    "niepoprawny XML: niezadeklarowany przedrostek przestrzeni nazw x w elemencie x:Uwagi"},
        BadDocument{"out_of_order", "<P_1>2026-02-10</P_1>\n    <P_2>FV/1/2026</P_2>",
                    "<P_2>FV/1/2026</P_2>\n    <P_1>2026-02-10</P_1>", {"Faktura", "Fa"}, "<P_2>",
                    "oczekiwano elementu P_1, a jest P_2"},
        BadDocument{"child_in_another_namespace", "<Podmiot1>", "<Podmiot1 xmlns=\"urn:x\">", {"Faktura"},
                    "<Podmiot1", "oczekiwano elementu Podmiot1, a jest Podmiot1"},
        BadDocument{"form_code_with_space", ">FA</KodFormularza>", "> FA</KodFormularza>",
                    {"Faktura", "Naglowek", "KodFormularza"}, "<KodFormularza", "wartość „ FA” zamiast „FA”"},
        BadDocument{"system_code_wrong", "kodSystemowy=\"FA (3)\"", "kodSystemowy=\"FA (2)\"",
                    {"Faktura", "Naglowek", "KodFormularza"}, "<KodFormularza",
                    "atrybut kodSystemowy ma wartość „FA (2)” zamiast „FA (3)”"},
        BadDocument{"schema_version_missing", " wersjaSchemy=\"1-0E\"", "",
                    {"Faktura", "Naglowek", "KodFormularza"}, "<KodFormularza", "brak atrybutu wersjaSchemy"},
        BadDocument{"variant_4", "<WariantFormularza>3<", "<WariantFormularza>4<",
                    {"Faktura", "Naglowek", "WariantFormularza"}, "<WariantFormularza", "wartość „4” zamiast „3”"},
        BadDocument{"creation_time_with_space", "2026-02-10T09:30:00Z", "2026-02-10 09:30:00Z",
                    {"Faktura", "Naglowek", "DataWytworzeniaFa"}, "<DataWytworzeniaFa",
                    "„2026-02-10 09:30:00Z” nie jest datą z godziną"},
        BadDocument{"jst_3", "<JST>2</JST>", "<JST>3</JST>", {"Faktura", "Podmiot2", "JST"}, "<JST>",
                    "nieznana wartość „3”"},
        BadDocument{"gv_missing", "\n    <GV>2</GV>", "", {"Faktura", "Podmiot2"}, "<Podmiot2>", "brak elementu GV"},
        BadDocument{"eu_vat_number_missing", "<NIP>7740001454</NIP>", "<KodUE>DE</KodUE>",
                    {"Faktura", "Podmiot2", "DaneIdentyfikacyjne"}, "<Nazwa>Klient",
                    "oczekiwano elementu NrVatUE, a jest Nazwa"},
        BadDocument{"buyer_identity_starts_with_name", "<NIP>7740001454</NIP>", "",
                    {"Faktura", "Podmiot2", "DaneIdentyfikacyjne"}, "<Nazwa>Klient",
                    "oczekiwano jednego z elementów NIP, KodUE, KodKraju, NrID, BrakID, a jest Nazwa"},
        BadDocument{"unknown_country", "<KodKraju>PL</KodKraju>", "<KodKraju>pl</KodKraju>",
                    {"Faktura", "Podmiot1", "Adres", "KodKraju"}, "<KodKraju>", "nieznana wartość „pl”"},
        BadDocument{"amount_with_comma", "<P_15>123.00</P_15>", "<P_15>123,00</P_15>", {"Faktura", "Fa", "P_15"},
                    "<P_15>", "„123,00” nie jest liczbą dziesiętną"},
        BadDocument{"date_not_a_date", "<P_1>2026-02-10</P_1>", "<P_1>2026-02-30</P_1>", {"Faktura", "Fa", "P_1"},
                    "<P_1>", "„2026-02-30” nie jest datą RRRR-MM-DD"},
        BadDocument{"simple_value_with_child", "<P_2>FV/1/2026</P_2>", "<P_2>FV<b/></P_2>",
                    {"Faktura", "Fa", "P_2"}, "<P_2>", "niedozwolony element b w wartości prostej"},
        BadDocument{"exemption_mixed", "<P_19N>1</P_19N>", "<P_19>1</P_19>\n<P_19N>1</P_19N>",
                    {"Faktura", "Fa", "Adnotacje", "Zwolnienie"}, "<P_19N>",
                    "oczekiwano jednego z elementów P_19A, P_19B, P_19C, a jest P_19N"},
        BadDocument{"marker_2", "<RodzajFaktury>VAT</RodzajFaktury>",
                    "<RodzajFaktury>VAT</RodzajFaktury>\n<FP>2</FP>", {"Faktura", "Fa", "FP"}, "<FP>",
                    "wartość „2” zamiast „1”"},
        BadDocument{"line_number_out_of_range", "<NrWierszaFa>1</NrWierszaFa>",
                    "<NrWierszaFa>9223372036854775808</NrWierszaFa>", {"Faktura", "Fa", "FaWiersz[1]", "NrWierszaFa"},
                    "<NrWierszaFa>", "liczba całkowita „9223372036854775808” poza zakresem"},
        BadDocument{"unknown_rate", "<P_12>23</P_12>", "<P_12>0 kr</P_12>", {"Faktura", "Fa", "FaWiersz[1]", "P_12"},
                    "<P_12>", "nieznana wartość „0 kr”"},
        BadDocument{"leftover_after_fa", "</Fa>", "</Fa>\n  <Stopka/>\n  <Extra/>", {"Faktura"}, "<Extra/>",
                    "nieoczekiwany element Extra"},
        BadDocument{"column_type", "<Kol Typ=\"int\">", "<Kol Typ=\"integer\">",
                    {"Faktura", "Zalacznik", "BlokDanych[1]", "Tabela[1]", "TNaglowek", "Kol[3]", "@Typ"},
                    "<Kol Typ=\"integer\">", "nieznana wartość „integer”", "attachment_invoice.xml"},
        BadDocument{"empty_row", "<WKom>2026-05-04</WKom>\n          <WKom>WZ/2026/05/101</WKom>\n          "
                                 "<WKom>12</WKom>\n          <WKom>300.00</WKom>",
                    "", {"Faktura", "Zalacznik", "BlokDanych[1]", "Tabela[1]", "Wiersz[1]"}, "<Wiersz>",
                    "brak elementu WKom", "attachment_invoice.xml"},
        BadDocument{"transport_kind_6", "<RodzajTransportu>3<", "<RodzajTransportu>6<",
                    {"Faktura", "Fa", "WarunkiTransakcji", "Transport[1]", "RodzajTransportu"}, "<RodzajTransportu>",
                    "nieznana wartość „6”", "advance_invoice.xml"},
        BadDocument{"correction_without_ksef_choice", "<fa:NrKSeFN>1</fa:NrKSeFN>", "",
                    {"Faktura", "Fa", "DaneFaKorygowanej[2]"}, "<fa:DaneFaKorygowanej>\n      "
                                                               "<fa:DataWystFaKorygowanej>2026-02-11",
                    "brak jednego z elementów NrKSeF, NrKSeFN", "correction_invoice.xml"},
        BadDocument{"role_description_without_marker", "<RolaInna>1</RolaInna>", "", {"Faktura", "Podmiot3[1]"},
                    "<OpisRoli>", "oczekiwano jednego z elementów Rola, RolaInna, a jest OpisRoli",
                    "attachment_invoice.xml"},
        BadDocument{"column_without_type", "<Kol Typ=\"txt\">", "<Kol>",
                    {"Faktura", "Zalacznik", "BlokDanych[1]", "Tabela[1]", "TNaglowek", "Kol[2]"}, "<Kol>",
                    "brak atrybutu Typ", "attachment_invoice.xml"},
        BadDocument{"margin_procedure_without_kind", "<P_PMarzyN>1</P_PMarzyN>", "<P_PMarzy>1</P_PMarzy>",
                    {"Faktura", "Fa", "Adnotacje", "PMarzy"}, "<PMarzy>",
                    "brak jednego z elementów P_PMarzy_2, P_PMarzy_3_1, P_PMarzy_3_2, P_PMarzy_3_3",
                    "advance_invoice.xml"},
        BadDocument{"new_transport_without_items", "<P_22N>1</P_22N>", "<P_22>1</P_22>\n<P_42_5>1</P_42_5>",
                    {"Faktura", "Fa", "Adnotacje", "NoweSrodkiTransportu"}, "<NoweSrodkiTransportu>",
                    "brak elementu NowySrodekTransportu", "advance_invoice.xml"},
        BadDocument{"partial_payment_marker_3", "<ZnacznikZaplatyCzesciowej>1<", "<ZnacznikZaplatyCzesciowej>3<",
                    {"Faktura", "Fa", "Platnosc", "ZnacznikZaplatyCzesciowej"}, "<ZnacznikZaplatyCzesciowej>",
                    "nieznana wartość „3”", "advance_invoice.xml"},
        BadDocument{"order_procedure_i42", "<GTUZ>GTU_12</GTUZ>", "<GTUZ>GTU_12</GTUZ>\n<ProceduraZ>I_42</ProceduraZ>",
                    {"Faktura", "Fa", "Zamowienie", "ZamowienieWiersz[2]", "ProceduraZ"}, "<ProceduraZ>",
                    "nieznana wartość „I_42”", "advance_invoice.xml"},
        BadDocument{"both_balances", "<fa:DoRozliczenia>", "<fa:DoZaplaty>1</fa:DoZaplaty>\n<fa:DoRozliczenia>",
                    {"Faktura", "Fa", "Rozliczenie"}, "<fa:DoRozliczenia>", "nieoczekiwany element DoRozliczenia",
                    "correction_invoice.xml"}),
    [](const ::testing::TestParamInfo<BadDocument>& info) { return std::string(info.param.name); });

// Two elements are still open when the text ends, so the parser itself has to give up. The fault
// must come back as an error value like the others, not as an exception or a half-filled document.
TEST(Fa3Reader, MalformedXmlIsACodecError) {
  const auto document = read_fa3_document("<Faktura xmlns=\"" + kNs + "\"><Naglowek>");
  ASSERT_FALSE(document.has_value());
  EXPECT_TRUE(document.error().path.empty());
  EXPECT_FALSE(document.error().message.empty());
}

TEST(Fa3Reader, RootWithoutChildren) {
  const auto document = read_fa3_document("<?xml version=\"1.0\"?>\n<Faktura xmlns=\"" + kNs + "\"/>");
  ASSERT_FALSE(document.has_value());
  EXPECT_EQ(document.error().path, std::vector<std::string>{"Faktura"});
  EXPECT_EQ(document.error().line, 2U);
  EXPECT_EQ(document.error().message, "brak elementu Naglowek");
}

// The edits pile up in one string, so the reader has to accept all of them together. What they
// vary is white space, the spelling of numbers and the content of NIP.
TEST(Fa3Reader, LenientAboutValuesStrictAboutStructure) {
  std::string xml = base_document();
  // The spaces are trimmed and 01 is read as the number 1, which gives Choice12::First below.
  xml = replaced(xml, "<JST>2</JST>", "<JST> 01 </JST>");
  xml = replaced(xml, "<P_15>123.00</P_15>", "<P_15>\n  12.50 </P_15>");
  // A fixed number is compared by value, so 3.0 passes for 3 while the 4 of variant_4 is refused.
  xml = replaced(xml, "<WariantFormularza>3<", "<WariantFormularza>3.0<");
  // Runs of white space in this attribute are collapsed before the comparison, which turns the
  // value into FA (3). The text of KodFormularza gets no such treatment: form_code_with_space is
  // refused for one leading blank.
  xml = replaced(xml, "kodSystemowy=\"FA (3)\"", "kodSystemowy=\" FA  (3) \"");
  xml = replaced(xml, "<P_19N>1</P_19N>", "<P_19N>+1.00</P_19N>");
  xml = replaced(xml, "<P_2>FV/1/2026</P_2>", "<P_2>FV/1/2026</P_2><WZ>a</WZ><WZ>b</WZ>");
  xml = replaced(xml, "<NIP>5252248481</NIP>", "<NIP> 12 </NIP>");  // no pattern when reading
  const auto document = read_fa3_document(xml);
  // The streamed text is evaluated only when the assertion fails, so a successful result is not
  // asked for an error it does not have.
  ASSERT_TRUE(document.has_value()) << document.error().to_string();
  EXPECT_EQ(document->Podmiot2.JST, Choice12::First);
  EXPECT_EQ(document->Fa.P_15.text, "12.50");
  EXPECT_EQ(document->Fa.WZ.size(), 2U);
  EXPECT_EQ(document->Podmiot1.DaneIdentyfikacyjne.NIP, " 12 ");  // whitespace preserved
  // The writer then refuses what the reader let through.
  const auto written = write_fa3_document(*document);
  // The NIP pattern is checked by the writer and not by the reader, so a document that can be read
  // may still be refused on writing, and code that does both has to handle this error.
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().path, (std::vector<std::string>{"Faktura", "Podmiot1", "DaneIdentyfikacyjne", "NIP"}));
}

}  // namespace
}  // namespace vestrano::invoice_xml::fa3

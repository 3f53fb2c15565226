/*
 * Exercises read_fa_rr_document, which turns XML text into either a FaRrInvoiceDocument or an
 * error whose text form gives path, line and message. Accepted input goes through read_ok and is
 * compared field by field; most refused input is the full fixture with one passage swapped by
 * replace_once. The leniency test and the fault table mark the two sides of the same border,
 * namely what is read despite odd values and what is turned down. Expected paths and line numbers
 * follow the layout of fa_rr_full.xml, so adding or moving a line there changes them. Random
 * damage and direct calls to the code parsers complete the set.
 */
#include "invoice_xml/fa_rr/fa_rr_reader.hpp"

#include <gtest/gtest.h>

#include <random>

#include "invoice_xml/fixture_files.hpp"

namespace vestrano::invoice_xml {
namespace {

using testing::read_fixture;
using testing::replace_once;
using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// with a result. After a failed read the caller gets a default document, and its own checks then
// fail as well.
FaRrInvoiceDocument read_ok(const std::string& text) {
  auto document = read_fa_rr_document(text);
  EXPECT_TRUE(document.has_value()) << (document ? "" : document.error().to_string());
  return document ? std::move(*document) : FaRrInvoiceDocument{};
}

TEST(FaRrReader, ReadsTheFullDocument) {
  const auto doc = read_ok(read_fixture("fa_rr_full.xml"));
  EXPECT_EQ(doc.Naglowek.DataWytworzeniaFa, "2026-04-02T10:15:00Z");
  EXPECT_EQ(doc.Naglowek.SystemInfo, "Vestrano");
  EXPECT_EQ(doc.Podmiot1.DaneIdentyfikacyjne.NIP, "5261040828");
  EXPECT_EQ(doc.Podmiot1.DaneIdentyfikacyjne.Nazwa, "Skup Owoców Sp. z o.o.");  // collapsed
  EXPECT_EQ(doc.Podmiot1.Adres.KodKraju, CountryCode::PL);
  EXPECT_EQ(doc.Podmiot1.Adres.AdresL2, "00-001 Warszawa");
  // The size is asserted, not just expected, so that the test stops before indexing into a list of
  // the wrong length.
  ASSERT_EQ(doc.Podmiot1.DaneKontaktowe.size(), 1U);
  EXPECT_EQ(doc.Podmiot1.DaneKontaktowe[0].Email, "skup@example.pl");
  EXPECT_EQ(doc.Podmiot1.NrKontrahenta, "K-17");
  EXPECT_EQ(doc.Podmiot2.StatusInfoPodatnika, TaxpayerStatusCode::Liquidation);
  EXPECT_FALSE(doc.Podmiot2.AdresKoresp.has_value());

  ASSERT_EQ(doc.Podmiot3.size(), 2U);
  // A choice between elements is read into a variant, and the alternative held tells which element
  // was present. Here the first Podmiot3 carries BrakID and a coded role, the second an IDWew and
  // a described role.
  EXPECT_TRUE(std::holds_alternative<FaRrBrakId>(doc.Podmiot3[0].DaneIdentyfikacyjne.Identyfikator));
  EXPECT_EQ(std::get<FaRrRoleCode>(doc.Podmiot3[0].Rola), FaRrRoleCode::Role5);
  EXPECT_EQ(std::get<FaRrIdWew>(doc.Podmiot3[1].DaneIdentyfikacyjne.Identyfikator).IDWew, "5261040828-00001");
  EXPECT_EQ(std::get<FaRrRolaInna>(doc.Podmiot3[1].Rola).OpisRoli, "Odbiorca towaru");

  const FakturaRR& body = doc.FakturaRR;
  EXPECT_EQ(body.KodWaluty, CurrencyCode::PLN);
  EXPECT_EQ(body.P_4A, XmlDate(year{2026} / month{3} / day{30}));
  EXPECT_EQ(body.P_4B, year{2026} / month{4} / day{1});
  // Amounts keep the text as written next to the parsed number, so the original spelling can be
  // recovered. The number keeps its decimals too: 1000.00 does not shrink to 1000.
  EXPECT_EQ(body.P_11_1.text, "1000.00");
  EXPECT_EQ(body.P_11_1.value.to_string(), "1000.00");
  EXPECT_FALSE(body.P_11_1W.has_value());
  EXPECT_EQ(body.RodzajFaktury, FaRrInvoiceKind::KOR_VAT_RR);
  // The correction type shares its enum with the taxpayer status, hence the unexpected name. The
  // fixture holds 2 here, and the fault table shows that 5 is refused.
  EXPECT_EQ(body.TypKorekty, TaxpayerStatusCode::Restructuring);
  ASSERT_EQ(body.DaneFaKorygowanej.size(), 2U);
  EXPECT_EQ(body.DaneFaKorygowanej[0].NrKSeFFaKorygowanej, "5261040828-20260315-0A1B2C-3D4E5F-A7");
  // This entry has NrKSeFN in place of a number, so the optional stays empty. The two elements
  // exclude each other, and leaving out both is an error, as the fault table shows.
  EXPECT_FALSE(body.DaneFaKorygowanej[1].NrKSeFFaKorygowanej.has_value());
  EXPECT_EQ(body.DokumentZaplaty.at(0).DataDokumentu, XmlDate(year{2026} / month{4} / day{3}));
  EXPECT_EQ(body.DodatkowyOpis.at(0).NrWiersza, 1);

  ASSERT_EQ(body.FakturaRRWiersz.size(), 2U);
  const auto& first = body.FakturaRRWiersz[0];
  // No padding to two places takes place: 500.5 stays 500.5, just as trailing zeros survive in the
  // text of P_7 below.
  EXPECT_EQ(first.P_6B.value.to_string(), "500.5");
  EXPECT_EQ(first.P_7.text, "1.99800000");
  EXPECT_EQ(first.P_9, FaRrRefundRate::Rate7);
  // StanPrzed is a plain flag: a missing element reads as false and the content 1 as true. The
  // content 0 does not mean false but is an error.
  EXPECT_FALSE(first.StanPrzed);
  const auto& second = body.FakturaRRWiersz[1];
  EXPECT_EQ(second.P_9, FaRrRefundRate::Rate6_5);
  EXPECT_TRUE(second.StanPrzed);
  // Compared as a number, since the expected side is itself produced by Decimal::parse.
  EXPECT_EQ(second.P_11.value, Decimal::parse("-26.63").value());
  EXPECT_EQ(second.KursWaluty->text, "4.123456");

  ASSERT_TRUE(body.Rozliczenie.has_value());
  EXPECT_EQ(body.Rozliczenie->Obciazenia.at(0).Powod, "Transport");
  // Two layers are opened here: the optional, as a settlement may lack a balance, and then the
  // variant, which holds the amount to pay. A second balance element after it is refused.
  EXPECT_EQ(std::get<FaRrDoZaplaty>(*body.Rozliczenie->Saldo).DoZaplaty.text, "1074.50");
  ASSERT_TRUE(body.Platnosc.has_value());
  EXPECT_TRUE(std::holds_alternative<FaRrFormaPlatnosci>(*body.Platnosc->FormaPlatnosci));
  EXPECT_EQ(body.Platnosc->RachunekBankowy1.at(0).SWIFT, "WBKPPLPP");
  EXPECT_EQ(body.Platnosc->RachunekBankowy2.at(0).OpisRachunku, "Rachunek rolnika");
  ASSERT_TRUE(doc.Stopka.has_value());
  EXPECT_EQ(doc.Stopka->Rejestry.at(0).KRS, "0000123456");
}

TEST(FaRrReader, ReadsAMinimalPrefixedDocument) {
  // Elements are matched by namespace and local name, so a prefix makes no difference. Optional
  // parts that are left out become empty lists or empty optionals, not errors.
  const auto doc = read_ok(read_fixture("fa_rr_minimal.xml"));
  EXPECT_TRUE(doc.Podmiot3.empty());
  EXPECT_FALSE(doc.Stopka.has_value());
  EXPECT_TRUE(doc.FakturaRR.FakturaRRWiersz.empty());
  EXPECT_FALSE(doc.FakturaRR.Platnosc.has_value());
  EXPECT_EQ(doc.FakturaRR.RodzajFaktury, FaRrInvoiceKind::VAT_RR);
}

// Values that read because reading checks no lengths, patterns or digits.
TEST(FaRrReader, LenientAboutValueFacets) {
  // Every edit below starts again from this unchanged text, so a case cannot be influenced by the
  // one before it.
  const std::string full = read_fixture("fa_rr_full.xml");
  // Whitespace handling differs by field: NIP keeps its leading space, while Nazwa in the test
  // above is collapsed.
  auto doc = read_ok(replace_once(full, "<NIP>5261040828</NIP>", "<NIP> ABC</NIP>"));
  EXPECT_EQ(doc.Podmiot1.DaneIdentyfikacyjne.NIP, " ABC");  // preserved
  doc = read_ok(replace_once(full, "<P_6B>500.5</P_6B>", "<P_6B>1.123456789</P_6B>"));
  EXPECT_EQ(doc.FakturaRR.FakturaRRWiersz[0].P_6B.text, "1.123456789");
  doc = read_ok(replace_once(full, "<P_8>1000.00</P_8>", "<P_8>12.345</P_8>"));
  EXPECT_EQ(doc.FakturaRR.FakturaRRWiersz[0].P_8.value.to_string(), "12.345");
  // The form variant is compared as a number, so a sign, spaces around it and zero decimals still
  // equal 1. Reading successfully is the whole check here.
  doc = read_ok(replace_once(full, "<WariantFormularza>1</WariantFormularza>",
                             "<WariantFormularza> +1.00 </WariantFormularza>"));
  doc = read_ok(replace_once(full, "<P_9>7</P_9>", "<P_9>+7.00</P_9>"));
  EXPECT_EQ(doc.FakturaRR.FakturaRRWiersz[0].P_9, FaRrRefundRate::Rate7);
  // Role codes are parsed as integers before lookup, so 011 is decimal 11, neither octal nor an
  // unknown code.
  doc = read_ok(replace_once(full, "<Rola>5</Rola>", "<Rola>011</Rola>"));
  EXPECT_EQ(std::get<FaRrRoleCode>(doc.Podmiot3[0].Rola), FaRrRoleCode::Role11);
  doc = read_ok(replace_once(full, "<RodzajFaktury>KOR_VAT_RR</RodzajFaktury>",
                             "<RodzajFaktury>\n  KOR_VAT_RR </RodzajFaktury>"));
  // Runs of spaces in this attribute collapse before it is compared with its fixed value. The text
  // of KodFormularza itself gets no such treatment: a leading space there is a fault.
  doc = read_ok(replace_once(full, "kodSystemowy=\"FA_RR (1)\"", "kodSystemowy=\"  FA_RR  (1) \""));
  doc = read_ok(replace_once(full, "<KodKraju>PL</KodKraju>", "<KodKraju>XK</KodKraju>"));
  EXPECT_EQ(fa3::country_code_as_str(doc.Podmiot1.Adres.KodKraju), "XK");
  // A correction block on a VAT_RR invoice: no rule ties them.
  doc = read_ok(replace_once(full, "<RodzajFaktury>KOR_VAT_RR", "<RodzajFaktury>VAT_RR"));
  std::string contacts = full;
  // Each pass puts one more empty contact in front of NrKontrahenta, where the order of elements
  // allows it. With the one from the fixture that makes 1 + 4 = 5, and neither the number nor the
  // empty content is refused.
  for (int i = 0; i < 4; ++i) {
    contacts = replace_once(contacts, "<NrKontrahenta>", "<DaneKontaktowe/><NrKontrahenta>");
  }
  EXPECT_EQ(read_ok(contacts).Podmiot1.DaneKontaktowe.size(), 5U);
  std::string many = full;
  const std::string podmiot3 = "<Podmiot3><DaneIdentyfikacyjne><BrakID>1</BrakID><Nazwa>x</Nazwa>"
                               "</DaneIdentyfikacyjne><Rola>1</Rola></Podmiot3>";
  std::string run;
  // The reader sets no upper limit on repeated parties: 200 inserted before FakturaRR plus the 2
  // of the fixture give 202.
  for (int i = 0; i < 200; ++i) run += podmiot3;
  EXPECT_EQ(read_ok(replace_once(full, "<FakturaRR>", run + "<FakturaRR>")).Podmiot3.size(), 202U);
}

// One edit of the full fixture and the error it must cause. The text in from has to match the
// fixture exactly, line breaks and indentation included.
struct Fault {
  std::string_view from;
  std::string_view to;
  std::string expected;  // the whole text form of the error
};

class FaRrReaderFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(FaRrReaderFaults, GiveTheErrorWithPathAndLine) {
  const Fault& f = GetParam();
  const std::string text = replace_once(read_fixture("fa_rr_full.xml"), f.from, f.to);
  // An empty result from replace_once is taken to mean that the passage was not found. Without
  // this stop, a row that no longer fits the fixture would fail further down with a misleading
  // error.
  ASSERT_FALSE(text.empty()) << "fixture text not found: " << f.from;
  auto result = read_fa_rr_document(text);
  ASSERT_FALSE(result.has_value()) << f.from;
  // Comparing the complete text pins path, line and message together, so a change in wording or in
  // the line chosen shows up too.
  EXPECT_EQ(result.error().to_string(), f.expected);
}

// Indexes in paths count from 1 and appear on repeatable elements. A bad value is reported at its
// own element; a required child missing at the end of its parent, at the parent's start; an
// element that does not belong, at that element, with the parent as path. In the swapped dates
// P_4B is read first, leaving P_4A unexpected where P_4C should come. Messages quote the value as
// read: 04 is looked up as 4 but shown as 04, and a newline after PL shows as a space.
// 9223372036854775808 is one more than a signed 64-bit integer can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, FaRrReaderFaults,
    ::testing::Values(
        Fault{">FA_RR</KodFormularza>", "> FA_RR</KodFormularza>",
              "Faktura/Naglowek/KodFormularza (linia 4): wartość „ FA_RR” zamiast „FA_RR”"},
        Fault{"kodSystemowy=\"FA_RR (1)\" ", "",
              "Faktura/Naglowek/KodFormularza (linia 4): brak atrybutu kodSystemowy"},
        Fault{"wersjaSchemy=\"1-1E\"", "wersjaSchemy=\"1-0E\"",
              "Faktura/Naglowek/KodFormularza (linia 4): atrybut wersjaSchemy ma wartość „1-0E” zamiast „1-1E”"},
        Fault{"<WariantFormularza>1<", "<WariantFormularza>2<",
              "Faktura/Naglowek/WariantFormularza (linia 5): wartość „2” zamiast „1”"},
        Fault{"10:15:00Z", "10:15",
              "Faktura/Naglowek/DataWytworzeniaFa (linia 6): „2026-04-02T10:15” nie jest datą z godziną"},
        Fault{"<AdresL1>ul. Sadowa 1</AdresL1>", "<AdresL1>ul. <b/>Sadowa 1</AdresL1>",
              "Faktura/Podmiot1/Adres/AdresL1 (linia 16): niedozwolony element b w wartości prostej"},
        Fault{"<KodKraju>PL</KodKraju>", "<KodKraju>pl</KodKraju>",
              "Faktura/Podmiot1/Adres/KodKraju (linia 15): nieznana wartość „pl”"},
        Fault{"<KodKraju>PL</KodKraju>", "<KodKraju>PL\n</KodKraju>",
              "Faktura/Podmiot1/Adres/KodKraju (linia 15): nieznana wartość „PL ”"},
        Fault{"<Adres>\n      <KodKraju>PL</KodKraju>\n      <AdresL1>ul. Sadowa 1</AdresL1>\n      <AdresL2>00-001 Warszawa</AdresL2>\n    </Adres>",
              "", "Faktura/Podmiot1 (linia 15): oczekiwano elementu Adres, a jest DaneKontaktowe"},
        Fault{"<Rola>5</Rola>", "<Rola>04</Rola>", "Faktura/Podmiot3[1]/Rola (linia 41): nieznana wartość „04”"},
        Fault{"<Rola>5</Rola>", "<Rola>x</Rola>",
              "Faktura/Podmiot3[1]/Rola (linia 41): „x” nie jest liczbą całkowitą"},
        Fault{"<Rola>5</Rola>", "",
              "Faktura/Podmiot3[1] (linia 36): brak jednego z elementów Rola, RolaInna"},
        Fault{"<BrakID>1</BrakID>", "<Brak>1</Brak>",
              "Faktura/Podmiot3[1]/DaneIdentyfikacyjne (linia 38): oczekiwano jednego z elementów NIP, IDWew, "
              "BrakID, a jest Brak"},
        Fault{"<Nazwa>Anna Rolnik</Nazwa>", "",
              "Faktura/Podmiot3[1]/DaneIdentyfikacyjne (linia 37): brak elementu Nazwa"},
        Fault{"<KodWaluty>PLN</KodWaluty>", "<KodWaluty>\n<x/></KodWaluty>",
              "Faktura/FakturaRR/KodWaluty (linia 53): niedozwolony element x w wartości prostej"},
        Fault{"<KodWaluty>PLN</KodWaluty>", "<KodWaluty>ZZZ</KodWaluty>",
              "Faktura/FakturaRR/KodWaluty (linia 52): nieznana wartość „ZZZ”"},
        Fault{"<P_4A>2026-03-30</P_4A>\n    <P_4B>2026-04-01</P_4B>", "<P_4B>2026-04-01</P_4B>\n    <P_4A>2026-03-30</P_4A>",
              "Faktura/FakturaRR (linia 55): oczekiwano elementu P_4C, a jest P_4A"},
        Fault{"<P_4B>2026-04-01</P_4B>", "<P_4B>2023-02-29</P_4B>",
              "Faktura/FakturaRR/P_4B (linia 55): „2023-02-29” nie jest datą RRRR-MM-DD"},
        Fault{"<RodzajFaktury>KOR_VAT_RR</RodzajFaktury>", "<RodzajFaktury>KOR</RodzajFaktury>",
              "Faktura/FakturaRR/RodzajFaktury (linia 61): nieznana wartość „KOR”"},
        Fault{"<TypKorekty>2</TypKorekty>", "<TypKorekty>5</TypKorekty>",
              "Faktura/FakturaRR/TypKorekty (linia 63): nieznana wartość „5”"},
        Fault{"<NrKSeFFaKorygowanej>5261040828-20260315-0A1B2C-3D4E5F-A7</NrKSeFFaKorygowanej>", "",
              "Faktura/FakturaRR/DaneFaKorygowanej[1] (linia 64): brak elementu NrKSeFFaKorygowanej"},
        Fault{"<NrKSeFN>1</NrKSeFN>", "",
              "Faktura/FakturaRR/DaneFaKorygowanej[2] (linia 70): brak jednego z elementów NrKSeF, NrKSeFN"},
        Fault{"<NrWierszaFa>1</NrWierszaFa>", "<NrWierszaFa>9223372036854775808</NrWierszaFa>",
              "Faktura/FakturaRR/FakturaRRWiersz[1]/NrWierszaFa (linia 85): liczba całkowita "
              "„9223372036854775808” poza zakresem"},
        Fault{"<P_9>6.5</P_9>", "<P_9>8</P_9>",
              "Faktura/FakturaRR/FakturaRRWiersz[2]/P_9 (linia 109): nieznana wartość „8”"},
        Fault{"<P_9>6.5</P_9>", "<P_9>7,0</P_9>",
              "Faktura/FakturaRR/FakturaRRWiersz[2]/P_9 (linia 109): „7,0” nie jest liczbą dziesiętną"},
        Fault{"<P_9>6.5</P_9>", "<P_9>-7</P_9>",
              "Faktura/FakturaRR/FakturaRRWiersz[2]/P_9 (linia 109): nieznana wartość „-7”"},
        Fault{"<P_8>-25.00</P_8>", "<P_8>1e3</P_8>",
              "Faktura/FakturaRR/FakturaRRWiersz[2]/P_8 (linia 108): „1e3” nie jest liczbą dziesiętną"},
        Fault{"<StanPrzed>1</StanPrzed>", "<StanPrzed>0</StanPrzed>",
              "Faktura/FakturaRR/FakturaRRWiersz[2]/StanPrzed (linia 112): wartość „0” zamiast „1”"},
        Fault{"<DoZaplaty>1074.50</DoZaplaty>", "<DoZaplaty>1074.50</DoZaplaty><DoRozliczenia>1</DoRozliczenia>",
              "Faktura/FakturaRR/Rozliczenie (linia 126): nieoczekiwany element DoRozliczenia"},
        Fault{"<FormaPlatnosci>1</FormaPlatnosci>", "<FormaPlatnosci>6</FormaPlatnosci>",
              "Faktura/FakturaRR/Platnosc/FormaPlatnosci (linia 129): wartość „6” zamiast „1”"},
        Fault{"<FormaPlatnosci>1</FormaPlatnosci>", "<OpisPlatnosci>gotówka</OpisPlatnosci>",
              "Faktura/FakturaRR/Platnosc (linia 129): nieoczekiwany element OpisPlatnosci"},
        Fault{"</Stopka>", "</Stopka>\n  <Inne/>", "Faktura (linia 154): nieoczekiwany element Inne"},
        Fault{"<Stopka>", "<Stopka xmlns=\"urn:inny\">",
              "Faktura (linia 143): nieoczekiwany element Stopka"},
        Fault{"</FakturaRR>", "<Platnosc/></FakturaRR>",
              "Faktura/FakturaRR (linia 142): nieoczekiwany element Platnosc"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::to_string(info.index); });

TEST(FaRrReader, WrongRootsAndBrokenText) {
  // Both formats call their root Faktura, so only the namespace tells them apart. That is why the
  // message prints it for both sides, and why it has a line but no path.
  auto fa3 = read_fa_rr_document(read_fixture("fa3_small.xml"));
  ASSERT_FALSE(fa3.has_value());
  EXPECT_EQ(fa3.error().to_string(),
            "linia 2: element główny Faktura (http://crd.gov.pl/wzor/2025/06/25/13775/) zamiast Faktura "
            "(http://crd.gov.pl/wzor/2026/03/06/14189/)");
  const std::string full = read_fixture("fa_rr_full.xml");
  // Cutting just before the first Podmiot3 leaves open elements behind. The error has no path and
  // gives the line on which the text ends.
  auto truncated = read_fa_rr_document(full.substr(0, full.find("<Podmiot3>")));
  ASSERT_FALSE(truncated.has_value());
  EXPECT_EQ(truncated.error().to_string(), "linia 36: dokument kończy się przed zamknięciem elementów");
  // A named entity of this kind could only be declared in a DTD, and those are refused, so the
  // reference can never be resolved.
  auto entity = read_fa_rr_document(replace_once(full, "Jan Rolnik", "Jan &rolnik;"));
  ASSERT_FALSE(entity.has_value());
  EXPECT_EQ(entity.error().to_string(), "linia 28: nieobsługiwana encja &rolnik;");
  auto dtd = read_fa_rr_document(replace_once(full, "<Faktura ", "<!DOCTYPE Faktura>\n<Faktura "));
  ASSERT_FALSE(dtd.has_value());
  EXPECT_EQ(dtd.error().to_string(), "linia 2: dokument z deklaracją DTD nie jest obsługiwany");
}

// Damaged documents end in a document or a CodecError, never in a crash (the
// suite runs under the sanitizers).
TEST(FaRrReader, DamagedDocumentsNeverCrash) {
  const std::string full = read_fixture("fa_rr_full.xml");
  // The fixed seed makes a failure repeatable. The standard defines the output of mt19937 exactly,
  // and taking remainders avoids the distribution classes, whose results differ between libraries.
  std::mt19937 random(2026);
  // Mostly markup characters, so that edits tend to hit tags, quotes, entities and numbers instead
  // of only changing letters in a name.
  const std::string alphabet = "<>/&;=\"' \n:#x1-.Z";
  int errors = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = full;
    // Between 1 and 3 edits per round; the number is drawn once, in the loop's initialiser.
    for (int e = 0, edits = 1 + static_cast<int>(random() % 3); e < edits; ++e) {
      const std::size_t at = random() % text.size();
      switch (random() % 4) {
        // Removes 1 to 20 characters. A count that runs past the end is fine, as erase stops
        // there.
        case 0: text.erase(at, 1 + random() % 20); break;
        case 1: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
        case 2: text[at] = alphabet[random() % alphabet.size()]; break;
        default: text.resize(at); break;
      }
    }
    auto result = read_fa_rr_document(text);
    // Either outcome is accepted, because an edit may land in free text and leave the document
    // readable. An error must at least carry a message.
    if (!result) {
      ++errors;
      EXPECT_FALSE(result.error().message.empty());
    }
  }
  // Guards the test itself: if fewer than about a third of the 3000 rounds ended in an error, the
  // damage would be too mild to prove much.
  EXPECT_GT(errors, 1000);
}

TEST(FaRrCodes, Parsers) {
  // Rates are compared by numeric value, so a leading zero, a trailing zero or a bare final point
  // does not matter. They are percentages: 0.07 is a valid decimal but not the rate 7.
  EXPECT_EQ(parse_fa_rr_refund_rate("06.50"), FaRrRefundRate::Rate6_5);
  EXPECT_EQ(parse_fa_rr_refund_rate("7."), FaRrRefundRate::Rate7);
  // The parsers return a bare message. In the fault table the same wording appears behind a path
  // and line, which are added on the way through the reader.
  EXPECT_EQ(parse_fa_rr_refund_rate("0.07").error(), "nieznana wartość „0.07”");
  EXPECT_EQ(parse_fa_rr_refund_rate("seven").error(), "„seven” nie jest liczbą dziesiętną");
  // Code 4 is absent on purpose, as it is among the refused ones below. +03 passes because the
  // sign and leading zero vanish when it is read as an integer.
  for (const auto* role : {"1", "2", "3", "5", "6", "7", "8", "9", "10", "11", "+03"}) {
    EXPECT_TRUE(parse_fa_rr_podmiot3_role(role).has_value()) << role;
  }
  for (const auto* role : {"0", "4", "12", "-1"}) {
    EXPECT_EQ(parse_fa_rr_podmiot3_role(role).error(), "nieznana wartość „" + std::string(role) + "”");
  }
  EXPECT_EQ(parse_fa_rr_currency_code("EUR"), CurrencyCode::EUR);
  EXPECT_EQ(fa3::currency_code_as_str(CurrencyCode::ZWL), "ZWL");
  // Currency codes are matched with their case, as the lower-case pl in the fault table shows for
  // countries.
  EXPECT_FALSE(parse_fa_rr_currency_code("eur").has_value());
  EXPECT_FALSE(parse_fa_rr_country_code("P").has_value());
  EXPECT_EQ(parse_fa_rr_invoice_kind("VAT").error(), "nieznana wartość „VAT”");
}

}  // namespace
}  // namespace vestrano::invoice_xml

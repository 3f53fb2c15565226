// Hand-written, schema-valid FA(3) documents are read into the model, written
// back, validated against the official schema, and written again: the second
// write must equal the first byte for byte.
#include <gtest/gtest.h>

#include "invoice_xml/fa3/fa3_reader.hpp"
#include "invoice_xml/fa3/fa3_test_support.hpp"
#include "invoice_xml/fa3/fa3_writer.hpp"
#include "param_names.hpp"

namespace vestrano::invoice_xml::fa3 {
namespace {

using testing::dec;
using testing::read_fixture;
using testing::schema_errors;
using testing::ymd;

// On a failed read this records the error and hands back an empty Faktura, since an ASSERT cannot
// be used in a function with a return value. The caller goes on running, so one failed read can be
// followed by further failures that come from the empty model.
Faktura read_ok(std::string_view xml) {
  auto document = read_fa3_document(xml);
  EXPECT_TRUE(document.has_value()) << (document ? "" : document.error().to_string());
  return document ? std::move(*document) : Faktura{};
}

// A refused model gives an empty string. Two refusals would then compare equal in the round trip,
// but the failure recorded inside still fails the test.
std::string write_ok(const Faktura& document) {
  auto xml = write_fa3_document(document);
  EXPECT_TRUE(xml.has_value()) << (xml ? "" : xml.error().to_string());
  return xml ? std::move(*xml) : std::string{};
}

class Fixture : public ::testing::TestWithParam<const char*> {};

// The content goes from file to model to text, and once more to model and text. The comparison is
// between the two written texts and not with the fixture, whose layout and prefixes may differ
// from the writer's: correction_invoice.xml uses the prefix fa, while the writer declares a
// default namespace.
TEST_P(Fixture, IsSchemaValidAndRoundTripsByteForByte) {
  const std::string original = read_fixture(GetParam());
  // An invalid fixture ends the test at once, because nothing that follows would then say anything
  // about the reader or the writer.
  ASSERT_EQ(schema_errors(original), "");

  const Faktura first = read_ok(original);
  const std::string written = write_ok(first);
  EXPECT_EQ(schema_errors(written), "") << written;

  const std::string again = write_ok(read_ok(written));
  EXPECT_EQ(again, written);
  EXPECT_EQ(write_ok(first), written);  // writing never changes the model
}

INSTANTIATE_TEST_SUITE_P(Fa3, Fixture,
                         ::testing::Values("vat_invoice.xml", "correction_invoice.xml", "advance_invoice.xml",
                                           "attachment_invoice.xml"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return ::vestrano::testing::case_name(std::nullopt, info.param);
                         });

// A round trip does not reveal a value stored in the wrong field if reading and writing make the
// same mistake, so this test and the next three look at single fields of the model.
TEST(Fa3Read, PlainVatInvoice) {
  const Faktura f = read_ok(read_fixture("vat_invoice.xml"));
  EXPECT_EQ(f.Naglowek.DataWytworzeniaFa, "2026-02-10T09:30:00Z");
  EXPECT_EQ(f.Podmiot1.PrefiksPodatnika, EuCountryCode::PL);
  EXPECT_EQ(f.Podmiot1.DaneIdentyfikacyjne.Nazwa, "Sklep „Pod Lipą” Sp. z o.o.");
  EXPECT_EQ(std::get<NipId>(f.Podmiot2.DaneIdentyfikacyjne.id).NIP, "7740001454");
  // A bare ampersand cannot appear in XML text, so this value shows that the escaping in the file
  // was resolved, as does the opening angle bracket in P_7 below.
  EXPECT_EQ(f.Podmiot2.DaneIdentyfikacyjne.Nazwa, "Jan Kowalski & Syn");
  EXPECT_EQ(f.Podmiot2.JST, Choice12::Second);
  EXPECT_EQ(std::get<Date>(*f.Fa.supply), ymd(2026, 2, 9));
  // An amount keeps both its spelling and its number: text still has the two zeros, while value
  // equals the integer 423.
  EXPECT_EQ(f.Fa.P_15.text, "423.00");
  EXPECT_EQ(f.Fa.P_15.value, vestrano::Decimal::from_int(423));
  ASSERT_EQ(f.Fa.FaWiersz.size(), 3U);
  EXPECT_EQ(f.Fa.FaWiersz[0].P_7, "Kubek ceramiczny 350 ml <biały>");
  EXPECT_EQ(f.Fa.FaWiersz[2].P_8B->text, "2.5");
  EXPECT_EQ(f.Fa.FaWiersz[2].P_12, VatRateCode::R8);
  ASSERT_TRUE(f.Fa.Platnosc.has_value());
  EXPECT_EQ(std::get<PaymentFormCode>(*f.Fa.Platnosc->form), PaymentFormCode::Transfer);
  ASSERT_TRUE(f.Stopka.has_value());
  EXPECT_EQ(f.Stopka->Rejestry[0].REGON, "146123456");
}

// The reader has to match elements by namespace and local name, because this fixture binds the
// FA(3) namespace to the prefix fa.
TEST(Fa3Read, CorrectionWithPrefixedNamespace) {
  const Faktura f = read_ok(read_fixture("correction_invoice.xml"));
  EXPECT_EQ(f.Fa.RodzajFaktury, InvoiceKindCode::KOR);
  EXPECT_EQ(f.Fa.TypKorekty, CorrectionTypeCode::C2);
  ASSERT_EQ(f.Fa.DaneFaKorygowanej.size(), 2U);
  EXPECT_EQ(f.Fa.DaneFaKorygowanej[0].NrKSeFFaKorygowanej, "5252248481-20260210-0A1B2C-3D4E5F-9A");
  // The second entry has the marker NrKSeFN instead of a number, which the model shows as an empty
  // optional.
  EXPECT_FALSE(f.Fa.DaneFaKorygowanej[1].NrKSeFFaKorygowanej.has_value());
  ASSERT_EQ(f.Fa.Podmiot2K.size(), 1U);
  const auto& before = std::get<OtherTaxId>(f.Fa.Podmiot2K[0].DaneIdentyfikacyjne.id);
  EXPECT_EQ(before.KodKraju, CountryCode::PL);
  EXPECT_TRUE(f.Fa.FaWiersz[0].StanPrzed);
  EXPECT_FALSE(f.Fa.FaWiersz[1].StanPrzed);
  EXPECT_TRUE(std::holds_alternative<NoTaxId>(f.Podmiot2.DaneIdentyfikacyjne.id));
  ASSERT_EQ(f.Podmiot3.size(), 1U);
  EXPECT_FALSE(std::get<OtherTaxId>(f.Podmiot3[0].DaneIdentyfikacyjne.id).KodKraju.has_value());
  EXPECT_EQ(std::get<ThirdPartyRoleCode>(f.Podmiot3[0].role), ThirdPartyRoleCode::Recipient);
  ASSERT_TRUE(f.PodmiotUpowazniony.has_value());
  EXPECT_EQ(f.PodmiotUpowazniony->DaneKontaktowe[0].Email, "biuro@bilans.example");
  // The two balances exclude each other, so the model keeps one balance with a kind. The row
  // both_balances of the reader test shows that a document with both is refused.
  EXPECT_EQ(f.Fa.Rozliczenie->balance->kind, BalanceKind::DoRozliczenia);
  EXPECT_TRUE(std::holds_alternative<Paid>(*f.Fa.Platnosc->state));
  EXPECT_EQ(std::get<OtherPaymentForm>(*f.Fa.Platnosc->form).OpisPlatnosci, "Zwrot przez operatora płatności");
}

TEST(Fa3Read, AdvanceInvoiceWithOrderAndTransport) {
  const Faktura f = read_ok(read_fixture("advance_invoice.xml"));
  EXPECT_EQ(f.Fa.KodWaluty, CurrencyCode::EUR);
  EXPECT_EQ(f.Fa.RodzajFaktury, InvoiceKindCode::ZAL);
  const auto& eu = std::get<EuVatId>(f.Podmiot2.DaneIdentyfikacyjne.id);
  EXPECT_EQ(eu.KodUE, EuCountryCode::DE);
  ASSERT_TRUE(f.Fa.Zamowienie.has_value());
  ASSERT_EQ(f.Fa.Zamowienie->ZamowienieWiersz.size(), 2U);
  EXPECT_EQ(f.Fa.Zamowienie->ZamowienieWiersz[1].GTUZ, GtuCode::GTU_12);
  const auto& partly = std::get<PartlyPaid>(*f.Fa.Platnosc->state);
  EXPECT_EQ(partly.ZaplataCzesciowa[0].KwotaZaplatyCzesciowej.text, "1230.00");
  EXPECT_EQ(f.Fa.Platnosc->TerminPlatnosci[0].TerminOpis->Ilosc, 14);
  const auto& transport = f.Fa.WarunkiTransakcji->Transport.at(0);
  EXPECT_EQ(std::get<TransportKindCode>(transport.kind), TransportKindCode::C3);
  EXPECT_EQ(std::get<LoadKindCode>(transport.load), LoadKindCode::C12);
  // The date and time is kept as written, offset included, and not converted to UTC.
  EXPECT_EQ(transport.DataGodzRozpTransportu, "2026-05-04T07:00:00+02:00");
}

TEST(Fa3Read, AttachmentTable) {
  const Faktura f = read_ok(read_fixture("attachment_invoice.xml"));
  ASSERT_TRUE(f.Zalacznik.has_value());
  const BlokDanych& block = f.Zalacznik->BlokDanych.at(0);
  EXPECT_EQ(block.MetaDane.size(), 2U);
  EXPECT_EQ(block.Tekst->size(), 2U);
  const Tabela& table = block.Tabela.at(0);
  ASSERT_EQ(table.TNaglowek.size(), 4U);
  EXPECT_EQ(table.TNaglowek[0].Typ, ColumnTypeCode::Date);
  EXPECT_EQ(table.TNaglowek[3].Typ, ColumnTypeCode::Dec);
  EXPECT_EQ(table.TNaglowek[3].NKom, "");
  // An empty cell stays in its row as an empty string. Dropping it would leave the row with fewer
  // cells than the four columns of the header.
  EXPECT_EQ(table.Wiersz[1][3], "");
  EXPECT_EQ(table.Suma->size(), 4U);
  // The entry exists but holds no value, which keeps an empty Informacje element apart from one
  // that is not there.
  EXPECT_FALSE(f.Stopka->Informacje[0].has_value());
  const auto& third = f.Podmiot3.at(0);
  EXPECT_EQ(std::get<InternalId>(third.DaneIdentyfikacyjne.id).IDWew, "7740001454-00001");
  EXPECT_EQ(std::get<OtherRole>(third.role).OpisRoli, "Oddział odbierający towar");
  EXPECT_EQ(third.Udzial->text, "100");
  EXPECT_TRUE(f.Fa.FP);
  EXPECT_EQ(std::get<Exemption>(f.Fa.Adnotacje.Zwolnienie).basis, ExemptionBasis::P_19A);
  EXPECT_EQ(std::get<OkresFa>(*f.Fa.supply).P_6_Do, ymd(2026, 5, 31));
}

// A model that holds the alternatives the fixtures do not: every one must
// be written as the schema wants it and read back unchanged.
Faktura every_alternative() {
  Faktura f = testing::minimal_invoice();
  f.Podmiot1.DaneKontaktowe = {{std::nullopt, std::nullopt}};
  // The writer turns this tab into a space, so the value read back differs from the model.
  // Comparing written texts, as the test below does, is not disturbed by that.
  f.Podmiot2.DaneIdentyfikacyjne.id = OtherTaxId{std::nullopt, "X\tY"};
  f.Podmiot2.JST = Choice12::First;
  f.Podmiot2.GV = Choice12::First;
  Podmiot3 third;
  third.DaneIdentyfikacyjne.id = EuVatId{EuCountryCode::EL, "EL123456789"};
  third.role = ThirdPartyRoleCode::Employee;
  third.Udzial = dec("12.5");
  // push_back stores a copy, so the same variable can be changed and added again for the second
  // party. Udzial has to be reset there, or the second party would keep the 12.5 of the first.
  f.Podmiot3.push_back(third);
  third.DaneIdentyfikacyjne.id = NoTaxId{};
  third.role = ThirdPartyRoleCode::Factor;
  third.Udzial.reset();
  f.Podmiot3.push_back(third);

  Fa& fa = f.Fa;
  fa.KodWaluty = CurrencyCode::XCG;
  fa.KursWalutyZ = dec("4.123456");
  fa.RodzajFaktury = InvoiceKindCode::KOR_ZAL;
  fa.TypKorekty = CorrectionTypeCode::C3;
  fa.OkresFaKorygowanej = "luty 2026";
  fa.NrFaKorygowany = "ZAL/1/2026-popr";
  fa.DaneFaKorygowanej.push_back({ymd(2026, 1, 5), "ZAL/1/2026", std::nullopt});
  fa.Podmiot1K = Podmiot1K{EuCountryCode::DE, {"5252248481", "Stara nazwa"}, f.Podmiot1.Adres};
  fa.Podmiot2K.push_back({PartyIdentity{NoTaxId{}, std::nullopt}, std::nullopt, "B-1"});
  fa.P_15ZK = dec("-10.00");
  fa.KursWalutyZK = dec("4.1");
  fa.TP = true;
  fa.ZwrotAkcyzy = true;
  fa.FakturaZaliczkowa.push_back(KsefAdvanceInvoice{"5252248481-20260105-ABCDEF-ABCDEF-01"});
  fa.FakturaZaliczkowa.push_back(NonKsefAdvanceInvoice{"ZAL/PAPIER/1"});
  fa.DodatkowyOpis.push_back({1, "Kolor", "czerwony"});
  fa.Adnotacje.P_16 = Choice12::First;
  fa.Adnotacje.Zwolnienie = Exemption{ExemptionBasis::P_19C, "inna podstawa"};
  fa.Adnotacje.PMarzy = MarginProcedure::Collectibles;
  // The four items vary the last field: a land vehicle with both optional parts, a vessel without
  // its optional part, an aircraft, and a land vehicle with neither optional part.
  NowySrodekTransportu car{ymd(2026, 1, 2), 1, "Skoda", "Octavia", std::nullopt, std::nullopt, std::nullopt,
                           LandVehicle{"1200 km", LandVehicleId{LandVehicleIdKind::P_22B3, "WX12345"}, "osobowy"}};
  NowySrodekTransportu boat{ymd(2026, 1, 2), 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, Vessel{"120 h", std::nullopt}};
  NowySrodekTransportu plane{ymd(2026, 1, 2), 3, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, Aircraft{"30 h", "SP-ABC"}};
  NowySrodekTransportu bare{ymd(2026, 1, 2), 4, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, LandVehicle{"5 km", std::nullopt, std::nullopt}};
  fa.Adnotacje.NoweSrodkiTransportu = NewTransportSupplied{Choice12::Second, {car, boat, plane, bare}};
  FaWiersz& line = fa.FaWiersz[0];
  // P_9A and P_11 are emptied so that the line carries P_9B and P_11A in their place and not both
  // pairs.
  line.P_9A.reset();
  line.P_11.reset();
  line.P_9B = dec("123.00");
  line.P_11A = dec("123.00");
  line.P_11Vat = dec("23.00");
  // Eight decimals are accepted here, two more than the six that the writer allows for P_8B.
  line.P_10 = dec("0.12345678");
  line.P_12 = VatRateCode::NpII;
  line.P_12_XII = dec("21");
  line.P_12_Zal_15 = true;
  line.KwotaAkcyzy = dec("1.5");
  line.GTU = GtuCode::GTU_01;
  line.Procedura = ProcedureCode::I_63;
  line.KursWaluty = dec("4.25");
  line.P_6A = ymd(2026, 1, 31);
  line.CN = "8516";
  line.PKOB = "1110";
  // The figures add up: P_15 of 123.00 plus the 5.00 for Opakowanie gives the 128.00 of the
  // balance.
  fa.Rozliczenie = Rozliczenie{{{dec("5.00"), "Opakowanie"}}, dec("5.00"), {}, std::nullopt,
                               Balance{BalanceKind::DoZaplaty, dec("128.00")}};
  Platnosc payment;
  // An entry with nothing set is still written, as an empty element. The test below looks for it
  // by name, together with Umowy and the empty contact.
  payment.TerminPlatnosci.push_back({});
  payment.form = PaymentFormCode::Mobile;
  payment.RachunekBankowyFaktora.push_back({"PL61109010140000071219812874", std::nullopt, OwnBankAccountCode::C1,
                                            "Faktor", std::nullopt});
  payment.LinkDoPlatnosci = "https://pay.example.com/p?IPKSeF=123abcDEF4567";
  payment.IPKSeF = "123abcDEF4567";
  fa.Platnosc = payment;
  WarunkiTransakcji terms;
  terms.Umowy.push_back({});
  terms.NrPartiiTowaru = {"P-1", "P-2"};
  Transport other;
  other.kind = OtherTransport{"rowerem"};
  other.load = OtherLoad{"luzem"};
  other.WysylkaPrzez = {f.Podmiot1.Adres, f.Podmiot1.Adres};
  terms.Transport.push_back(other);
  terms.PodmiotPosredniczacy = true;
  fa.WarunkiTransakcji = terms;
  ZamowienieWiersz order_line;
  order_line.NrWierszaZam = 1;
  order_line.P_12Z = VatRateCode::ZeroWdt;
  order_line.ProceduraZ = OrderProcedureCode::B_MPV_PROWIZJA;
  order_line.P_12Z_Zal_15 = true;
  order_line.StanPrzedZ = true;
  order_line.KwotaAkcyzyZ = dec("0");
  fa.Zamowienie = Zamowienie{dec("0"), {order_line}};
  return f;
}

// The two checks complement each other: the schema shows that the written order and values are
// allowed, and the second write shows that reading lost nothing the writer had put into the text.
TEST(Fa3Write, EveryAlternativeIsSchemaValidAndReadsBack) {
  const std::string written = write_ok(every_alternative());
  EXPECT_EQ(schema_errors(written), "") << written;
  EXPECT_EQ(write_ok(read_ok(written)), written);
  // Replace keeps a tab of NrID as a space; an empty contact is an empty element.
  EXPECT_NE(written.find("<NrID>X Y</NrID>"), std::string::npos);
  EXPECT_NE(written.find("<DaneKontaktowe/>"), std::string::npos);
  EXPECT_NE(written.find("<TerminPlatnosci/>"), std::string::npos);
  EXPECT_NE(written.find("<Umowy/>"), std::string::npos);
}

// The complete text is compared with a fixed expectation, which pins down what a round trip cannot
// see: the declaration, the two-space indentation and the fixed header values.
TEST(Fa3Write, MinimalDocumentText) {
  Faktura f = testing::minimal_invoice();
  // P_13_1, P_14_1 and the lines are optional; the schema check at the end confirms that the
  // document stays valid without them.
  f.Fa.P_13_1.reset();
  f.Fa.P_14_1.reset();
  f.Fa.FaWiersz.clear();
  // The raw string opens right before the declaration and ends with a line break after the closing
  // root tag, so the writer must emit no leading blank line and exactly one final line break.
  const std::string expected =
      R"xml(<?xml version="1.0" encoding="UTF-8"?>
<Faktura xmlns="http://crd.gov.pl/wzor/2025/06/25/13775/">
  <Naglowek>
    <KodFormularza kodSystemowy="FA (3)" wersjaSchemy="1-0E">FA</KodFormularza>
    <WariantFormularza>3</WariantFormularza>
    <DataWytworzeniaFa>2026-02-10T09:30:00Z</DataWytworzeniaFa>
  </Naglowek>
  <Podmiot1>
    <DaneIdentyfikacyjne>
      <NIP>5252248481</NIP>
      <Nazwa>Sklep Testowy</Nazwa>
    </DaneIdentyfikacyjne>
    <Adres>
      <KodKraju>PL</KodKraju>
      <AdresL1>ul. Prosta 1, 00-001 Warszawa</AdresL1>
    </Adres>
  </Podmiot1>
  <Podmiot2>
    <DaneIdentyfikacyjne>
      <NIP>7740001454</NIP>
      <Nazwa>Klient</Nazwa>
    </DaneIdentyfikacyjne>
    <JST>2</JST>
    <GV>2</GV>
  </Podmiot2>
  <Fa>
    <KodWaluty>PLN</KodWaluty>
    <P_1>2026-02-10</P_1>
    <P_2>FV/1/2026</P_2>
    <P_15>123.00</P_15>
    <Adnotacje>
      <P_16>2</P_16>
      <P_17>2</P_17>
      <P_18>2</P_18>
      <P_18A>2</P_18A>
      <Zwolnienie>
        <P_19N>1</P_19N>
      </Zwolnienie>
      <NoweSrodkiTransportu>
        <P_22N>1</P_22N>
      </NoweSrodkiTransportu>
      <P_23>2</P_23>
      <PMarzy>
        <P_PMarzyN>1</P_PMarzyN>
      </PMarzy>
    </Adnotacje>
    <RodzajFaktury>VAT</RodzajFaktury>
  </Fa>
</Faktura>
)xml";
  const std::string written = write_ok(f);
  EXPECT_EQ(written, expected);
  EXPECT_EQ(schema_errors(written), "");
}

}  // namespace
}  // namespace vestrano::invoice_xml::fa3

/*
 * Holds a whole invoice as plain nested values without methods, from the root Faktura down to
 * parties, lines, payments and attachment tables. Each parent holds its parts by value, so copying
 * a Faktura copies its tree. Where the document states a choice through marker elements, the model
 * keeps one variant, enumeration or optional, which rules out contradictory markers. A
 * default-built variant holds its first alternative and a value-initialised enumeration its first
 * member, so forgotten fields can look like real data. Nothing is computed or compared across
 * fields: totals, rates and numbers are what the builder or reader stored.
 */
#pragma once
// The FA(3) invoice document model: one record per complex type of the FA(3)
// schema, one field per child element, named exactly as the element and in
// document order. Optional children are std::optional, repeated children
// vectors, choices variants. The model enforces no facet and no occurrence
// limit: the writer checks them all, and the reader checks only structure and
// lexical form, so a model can fail to write. Decimal values are XsdDecimal:
// the text as read or built (the writer writes it unchanged) with its
// fixed-point value.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "invoice_xml/core/simple_values.hpp"
#include "invoice_xml/fa3/fa3_codes.hpp"

namespace vestrano::invoice_xml::fa3 {

// A calendar date (xs:date without zone).
using Date = XmlDate;

// ---------------------------------------------------------------- header

struct Naglowek {
  // As text it keeps the zone and any fraction of a second as supplied; FA3_CREATION_DATE_TIME
  // holds the bounds for the creation date-time.
  std::string DataWytworzeniaFa;  // date-time text
  std::optional<std::string> SystemInfo;
};

// ---------------------------------------------------------------- parties

struct Address {
  // Starts as AF, the first member, and nothing marks it as unset, so code that builds an address
  // must assign it.
  CountryCode KodKraju{};
  std::string AdresL1;
  std::optional<std::string> AdresL2;
  std::optional<std::string> GLN;
};

// One DaneKontaktowe: Email/Telefon, or EmailPU/TelefonPU in PodmiotUpowazniony.
struct ContactDetails {
  // Each ContactDetails is one element: an Email and a Telefon in two entries give two
  // DaneKontaktowe, in one entry a single one.
  std::optional<std::string> Email;
  std::optional<std::string> Telefon;
};

// DaneIdentyfikacyjne of Podmiot1, PodmiotUpowazniony and Podmiot1K.
struct SellerIdentity {
  std::string NIP;
  std::string Nazwa;
};

// One-field wrappers give the variant alternatives distinct types; as bare strings, a NIP and an
// IDWew could not be told apart by type.
struct NipId {
  std::string NIP;
};
struct InternalId {
  std::string IDWew;
};
struct EuVatId {
  EuCountryCode KodUE{};
  std::string NrVatUE;
};
struct OtherTaxId {
  // The country may be absent here, unlike in EuVatId, and it comes from the full country list.
  std::optional<CountryCode> KodKraju;
  std::string NrID;
};
// Carries no data: choosing it states that there is no tax number, which is different from a NipId
// with an empty text.
struct NoTaxId {};

// DaneIdentyfikacyjne of Podmiot2, Podmiot2K and Przewoznik.
struct PartyIdentity {
  // The default is a NipId with an empty NIP, not NoTaxId, so a party without a number needs an
  // explicit assignment.
  std::variant<NipId, EuVatId, OtherTaxId, NoTaxId> id;
  std::optional<std::string> Nazwa;
};

// DaneIdentyfikacyjne of Podmiot3.
struct ThirdPartyIdentity {
  // InternalId shifts the later alternatives: EuVatId has index 1 in PartyIdentity and 2 here.
  // Select by type, not by index, in code that serves both.
  std::variant<NipId, InternalId, EuVatId, OtherTaxId, NoTaxId> id;
  std::optional<std::string> Nazwa;
};

struct Podmiot1 {
  std::optional<EuCountryCode> PrefiksPodatnika;  // only PL is written
  std::optional<std::string> NrEORI;
  SellerIdentity DaneIdentyfikacyjne;
  Address Adres;
  std::optional<Address> AdresKoresp;
  std::vector<ContactDetails> DaneKontaktowe;
  std::optional<TaxpayerStatusCode> StatusInfoPodatnika;
};

struct Podmiot2 {
  std::optional<std::string> NrEORI;
  PartyIdentity DaneIdentyfikacyjne;
  // Optional for this party, while Podmiot1 must have an address.
  std::optional<Address> Adres;
  std::optional<Address> AdresKoresp;
  std::vector<ContactDetails> DaneKontaktowe;
  std::optional<std::string> NrKlienta;
  std::optional<std::string> IDNabywcy;
  // Not optional, so the marker has a value from the start: Second, which is written "2".
  Choice12 JST = Choice12::Second;
  Choice12 GV = Choice12::Second;
};

// The "other role" alternative of Podmiot3: RolaInna "1" then OpisRoli.
struct OtherRole {
  std::string OpisRoli;
};

struct Podmiot3 {
  std::optional<std::string> IDNabywcy;
  std::optional<std::string> NrEORI;
  ThirdPartyIdentity DaneIdentyfikacyjne;
  std::optional<Address> Adres;
  std::optional<Address> AdresKoresp;
  std::vector<ContactDetails> DaneKontaktowe;
  // A default-built role is the code Factor, written "1"; assign it for each third party.
  std::variant<ThirdPartyRoleCode, OtherRole> role;
  std::optional<XsdDecimal> Udzial;
  std::optional<std::string> NrKlienta;
};

struct PodmiotUpowazniony {
  std::optional<std::string> NrEORI;
  SellerIdentity DaneIdentyfikacyjne;
  Address Adres;
  std::optional<Address> AdresKoresp;
  std::vector<ContactDetails> DaneKontaktowe;  // written as EmailPU / TelefonPU
  AuthorisedPartyRoleCode RolaPU{};
};

// ---------------------------------------------------------------- body pieces

struct OkresFa {
  // Both ends are needed. The type does not check that P_6_Od comes before P_6_Do.
  Date P_6_Od;
  Date P_6_Do;
};

// Zwolnienie: exempt (P_19 "1" then one basis) or not exempt (P_19N "1").
enum class ExemptionBasis : std::uint8_t { P_19A, P_19B, P_19C };
struct Exemption {
  // Tells which of the three elements receives text, so one exemption cannot carry two bases.
  ExemptionBasis basis = ExemptionBasis::P_19A;
  std::string text;
};
struct NoExemption {};
using Zwolnienie = std::variant<Exemption, NoExemption>;

// NowySrodekTransportu vehicle choice.
enum class LandVehicleIdKind : std::uint8_t { P_22B1, P_22B2, P_22B3, P_22B4 };
struct LandVehicleId {
  LandVehicleIdKind kind = LandVehicleIdKind::P_22B1;
  std::string text;
};
struct LandVehicle {
  std::string P_22B;
  // Absent means that none of P_22B1 to P_22B4 is given; when present, kind names the one element
  // that holds the text.
  std::optional<LandVehicleId> identifier;
  std::optional<std::string> P_22BT;
};
struct Vessel {
  std::string P_22C;
  std::optional<std::string> P_22C1;
};
struct Aircraft {
  std::string P_22D;
  std::optional<std::string> P_22D1;
};
using VehicleDetails = std::variant<LandVehicle, Vessel, Aircraft>;

struct NowySrodekTransportu {
  Date P_22A;
  // Starts at 0, a value that FA3_LINE_NUMBER rejects, so it has to be assigned.
  std::int64_t P_NrWierszaNST = 0;
  std::optional<std::string> P_22BMK;
  std::optional<std::string> P_22BMD;
  std::optional<std::string> P_22BK;
  std::optional<std::string> P_22BNR;
  std::optional<std::string> P_22BRP;
  VehicleDetails vehicle;
};

// NoweSrodkiTransportu: none (P_22N "1") or supplied (P_22 "1", P_42_5, items).
struct NoNewTransport {};
struct NewTransportSupplied {
  Choice12 P_42_5 = Choice12::First;
  // The fa3:: prefix is needed because the member has the name of its type; without it the name
  // would change meaning inside the struct, which compilers may reject.
  std::vector<fa3::NowySrodekTransportu> NowySrodekTransportu;
};
using NoweSrodkiTransportu = std::variant<NoNewTransport, NewTransportSupplied>;

// PMarzy: none (P_PMarzyN) or P_PMarzy with one of four kinds.
enum class MarginProcedure : std::uint8_t { None, TravelAgency, UsedGoods, Artworks, Collectibles };

// A default-built record states that nothing special applies: its Choice12 markers are "2", and
// there is no exemption, no new transport and no margin procedure.
struct Adnotacje {
  Choice12 P_16 = Choice12::Second;
  Choice12 P_17 = Choice12::Second;
  Choice12 P_18 = Choice12::Second;
  Choice12 P_18A = Choice12::Second;
  // The explicit initialiser matters: Exemption is the first alternative, so a plain default would
  // claim an exemption under P_19A with an empty text.
  fa3::Zwolnienie Zwolnienie = NoExemption{};
  fa3::NoweSrodkiTransportu NoweSrodkiTransportu = NoNewTransport{};
  Choice12 P_23 = Choice12::Second;
  // One enumeration covers the "none" marker and the four kinds, so two kinds at once cannot be
  // expressed.
  MarginProcedure PMarzy = MarginProcedure::None;
};

struct DaneFaKorygowanej {
  Date DataWystFaKorygowanej;
  std::string NrFaKorygowanej;
  // Present: NrKSeF "1" + NrKSeFFaKorygowanej; absent: NrKSeFN "1".
  std::optional<std::string> NrKSeFFaKorygowanej;
};

struct Podmiot1K {
  std::optional<EuCountryCode> PrefiksPodatnika;  // any member
  SellerIdentity DaneIdentyfikacyjne;
  Address Adres;
};

struct Podmiot2K {
  PartyIdentity DaneIdentyfikacyjne;
  std::optional<Address> Adres;
  std::optional<std::string> IDNabywcy;
};

struct ZaliczkaCzesciowa {
  Date P_6Z;
  XsdDecimal P_15Z;
  std::optional<XsdDecimal> KursWalutyZW;
};

struct DodatkowyOpis {
  // Absent when the description points to no particular line.
  std::optional<std::int64_t> NrWiersza;
  std::string Klucz;
  std::string Wartosc;
};

// FakturaZaliczkowa: a KSeF number, or NrKSeFZN "1" + the number outside KSeF.
struct KsefAdvanceInvoice {
  std::string NrKSeFFaZaliczkowej;
};
// Same shape as KsefAdvanceInvoice but a separate type, because the type alone tells which kind of
// number is held.
struct NonKsefAdvanceInvoice {
  std::string NrFaZaliczkowej;
};
using FakturaZaliczkowa = std::variant<KsefAdvanceInvoice, NonKsefAdvanceInvoice>;

// ---------------------------------------------------------------- lines

struct FaWiersz {
  // The number is stored apart from the position in the vector, so reordering FaWiersz does not
  // renumber the lines.
  std::int64_t NrWierszaFa = 0;
  std::optional<std::string> UU_ID;
  std::optional<Date> P_6A;
  std::optional<std::string> P_7;
  std::optional<std::string> Indeks;
  std::optional<std::string> GTIN;
  std::optional<std::string> PKWiU;
  std::optional<std::string> CN;
  std::optional<std::string> PKOB;
  std::optional<std::string> P_8A;
  // Quantity and amounts are independent: the model neither derives one from another nor notices
  // when they disagree.
  std::optional<XsdDecimal> P_8B;
  std::optional<XsdDecimal> P_9A;
  std::optional<XsdDecimal> P_9B;
  std::optional<XsdDecimal> P_10;
  std::optional<XsdDecimal> P_11;
  std::optional<XsdDecimal> P_11A;
  std::optional<XsdDecimal> P_11Vat;
  // A rate from the code list; P_12_XII holds a rate as a decimal instead. The type allows both,
  // either or neither.
  std::optional<VatRateCode> P_12;
  std::optional<XsdDecimal> P_12_XII;
  // A bool stands for a marker that is either present or absent; unlike Choice12, it has no second
  // written value.
  bool P_12_Zal_15 = false;
  std::optional<XsdDecimal> KwotaAkcyzy;
  std::optional<GtuCode> GTU;
  std::optional<ProcedureCode> Procedura;
  std::optional<XsdDecimal> KursWaluty;
  bool StanPrzed = false;
};

struct ZamowienieWiersz {
  std::int64_t NrWierszaZam = 0;
  std::optional<std::string> UU_IDZ;
  std::optional<std::string> P_7Z;
  std::optional<std::string> IndeksZ;
  std::optional<std::string> GTINZ;
  std::optional<std::string> PKWiUZ;
  std::optional<std::string> CNZ;
  std::optional<std::string> PKOBZ;
  std::optional<std::string> P_8AZ;
  std::optional<XsdDecimal> P_8BZ;
  std::optional<XsdDecimal> P_9AZ;
  std::optional<XsdDecimal> P_11NettoZ;
  std::optional<XsdDecimal> P_11VatZ;
  std::optional<VatRateCode> P_12Z;
  std::optional<XsdDecimal> P_12Z_XII;
  bool P_12Z_Zal_15 = false;
  std::optional<GtuCode> GTUZ;
  // Convert from ProcedureCode by text, not by cast: B_SPV has the underlying value 3 here and 5
  // there, where 3 means I_42.
  std::optional<OrderProcedureCode> ProceduraZ;
  std::optional<XsdDecimal> KwotaAkcyzyZ;
  bool StanPrzedZ = false;
};

struct Zamowienie {
  // Stored as given, not summed from the order lines.
  XsdDecimal WartoscZamowienia;
  std::vector<fa3::ZamowienieWiersz> ZamowienieWiersz;
};

// ---------------------------------------------------------------- settlement and payment

struct SettlementItem {
  // Charges and deductions share this type; only the vector that holds an item tells them apart.
  XsdDecimal Kwota;
  std::string Powod;
};

enum class BalanceKind : std::uint8_t { DoZaplaty, DoRozliczenia };
struct Balance {
  // Selects the element that receives amount, so a settlement cannot state both balances.
  BalanceKind kind = BalanceKind::DoZaplaty;
  XsdDecimal amount;
};

struct Rozliczenie {
  std::vector<SettlementItem> Obciazenia;
  // Independent of the items: a sum may be absent beside a filled list, and adding an item does
  // not update it.
  std::optional<XsdDecimal> SumaObciazen;
  std::vector<SettlementItem> Odliczenia;
  std::optional<XsdDecimal> SumaOdliczen;
  std::optional<Balance> balance;
};

// The form of payment: a code, or PlatnoscInna "1" + OpisPlatnosci.
struct OtherPaymentForm {
  std::string OpisPlatnosci;
};
using PaymentForm = std::variant<PaymentFormCode, OtherPaymentForm>;

struct ZaplataCzesciowa {
  XsdDecimal KwotaZaplatyCzesciowej;
  Date DataZaplatyCzesciowej;
  // An empty optional means that no form is stated. A default-built PaymentForm inside it would
  // mean Cash, so emplace it with a value.
  std::optional<PaymentForm> form;
};

struct TerminOpis {
  // A relative term is kept in parts, for instance 14, a unit of days and the event that starts
  // the count; no due date is worked out from them.
  std::int64_t Ilosc = 0;
  std::string Jednostka;
  std::string ZdarzeniePoczatkowe;
};

struct TerminPlatnosci {
  // Fixed date and relative term are separate optionals, so an entry can hold either, both or
  // neither.
  std::optional<Date> Termin;
  std::optional<fa3::TerminOpis> TerminOpis;
};

struct BankAccount {
  // Text, because an account number may start with zeros and can be longer than a 64-bit integer
  // holds.
  std::string NrRB;
  std::optional<std::string> SWIFT;
  std::optional<OwnBankAccountCode> RachunekWlasnyBanku;
  std::optional<std::string> NazwaBanku;
  std::optional<std::string> OpisRachunku;
};

struct Skonto {
  std::string WarunkiSkonta;
  // Free text, so it cannot serve as an amount in calculations without parsing.
  std::string WysokoscSkonta;
};

// The payment state: paid (Zaplacono "1" + DataZaplaty) or partly paid.
struct Paid {
  Date DataZaplaty;
};
struct PartlyPaid {
  Choice12 ZnacznikZaplatyCzesciowej = Choice12::First;
  std::vector<fa3::ZaplataCzesciowa> ZaplataCzesciowa;
};
using PaymentState = std::variant<Paid, PartlyPaid>;

struct Platnosc {
  // Three cases: empty when no payment state is given, Paid, or PartlyPaid. A default-built
  // PaymentState is Paid, so leave the optional empty for an unpaid invoice.
  std::optional<PaymentState> state;
  std::vector<fa3::TerminPlatnosci> TerminPlatnosci;
  std::optional<PaymentForm> form;
  std::vector<BankAccount> RachunekBankowy;
  std::vector<BankAccount> RachunekBankowyFaktora;
  std::optional<fa3::Skonto> Skonto;
  // FA3_PAYMENT_LINK requires an IPKSeF parameter inside the link. The model does not compare it
  // with the separate IPKSeF member below.
  std::optional<std::string> LinkDoPlatnosci;
  std::optional<std::string> IPKSeF;
};

// ---------------------------------------------------------------- transaction terms

// One Umowy (DataUmowy, NrUmowy) or Zamowienia (DataZamowienia, NrZamowienia).
struct DatedReference {
  std::optional<Date> date;
  std::optional<std::string> number;
};

struct Przewoznik {
  PartyIdentity DaneIdentyfikacyjne;
  Address AdresPrzewoznika;
};

struct OtherTransport {
  std::string OpisInnegoTransportu;
};
struct OtherLoad {
  std::string OpisInnegoLadunku;
};

struct Transport {
  // Use code_text for the number, since the list skips 6: C7 has the underlying value 5 and is
  // written "7".
  std::variant<TransportKindCode, OtherTransport> kind;
  std::optional<fa3::Przewoznik> Przewoznik;
  std::optional<std::string> NrZleceniaTransportu;
  std::variant<LoadKindCode, OtherLoad> load;
  std::optional<std::string> JednostkaOpakowania;
  std::optional<std::string> DataGodzRozpTransportu;
  std::optional<std::string> DataGodzZakTransportu;
  std::optional<Address> WysylkaZ;
  // Any number of intermediate addresses, between at most one origin and at most one destination.
  std::vector<Address> WysylkaPrzez;
  std::optional<Address> WysylkaDo;
};

struct WarunkiTransakcji {
  std::vector<DatedReference> Umowy;
  std::vector<DatedReference> Zamowienia;
  std::vector<std::string> NrPartiiTowaru;
  std::optional<std::string> WarunkiDostawy;
  // Rate and currency are separate optionals; the type accepts one without the other.
  std::optional<XsdDecimal> KursUmowny;
  std::optional<CurrencyCode> WalutaUmowna;
  std::vector<fa3::Transport> Transport;
  bool PodmiotPosredniczacy = false;
};

// ---------------------------------------------------------------- Fa

// The supply date: a single date (P_6) or a period (OkresFa).
using SupplyDate = std::variant<Date, OkresFa>;

struct Fa {
  // The explicit PLN is needed, because a value-initialised CurrencyCode would be AED.
  CurrencyCode KodWaluty = CurrencyCode::PLN;
  Date P_1;
  std::optional<std::string> P_1M;
  std::string P_2;
  std::vector<std::string> WZ;
  // An empty optional means that neither P_6 nor OkresFa is given; a default-built SupplyDate
  // would instead hold a Date.
  std::optional<SupplyDate> supply;
  // Groups 1 to 4 have three members each, group 5 has no W member, and P_13_6_1 to P_13_11 have
  // no P_14 partner. An absent amount is not the same as a zero one, which is a value to be
  // written.
  std::optional<XsdDecimal> P_13_1;
  std::optional<XsdDecimal> P_14_1;
  std::optional<XsdDecimal> P_14_1W;
  std::optional<XsdDecimal> P_13_2;
  std::optional<XsdDecimal> P_14_2;
  std::optional<XsdDecimal> P_14_2W;
  std::optional<XsdDecimal> P_13_3;
  std::optional<XsdDecimal> P_14_3;
  std::optional<XsdDecimal> P_14_3W;
  std::optional<XsdDecimal> P_13_4;
  std::optional<XsdDecimal> P_14_4;
  std::optional<XsdDecimal> P_14_4W;
  std::optional<XsdDecimal> P_13_5;
  std::optional<XsdDecimal> P_14_5;
  std::optional<XsdDecimal> P_13_6_1;
  std::optional<XsdDecimal> P_13_6_2;
  std::optional<XsdDecimal> P_13_6_3;
  std::optional<XsdDecimal> P_13_7;
  std::optional<XsdDecimal> P_13_8;
  std::optional<XsdDecimal> P_13_9;
  std::optional<XsdDecimal> P_13_10;
  std::optional<XsdDecimal> P_13_11;
  // Required, unlike the partial sums above, and not derived from them; set it even when it is
  // zero.
  XsdDecimal P_15;
  std::optional<XsdDecimal> KursWalutyZ;
  fa3::Adnotacje Adnotacje;
  // The kind does not restrict the other members: correction or advance data can sit in an invoice
  // of kind VAT, so the builder must keep them consistent.
  InvoiceKindCode RodzajFaktury = InvoiceKindCode::VAT;
  std::optional<std::string> PrzyczynaKorekty;
  std::optional<CorrectionTypeCode> TypKorekty;
  // A vector, so one correction can refer to several invoices.
  std::vector<fa3::DaneFaKorygowanej> DaneFaKorygowanej;
  std::optional<std::string> OkresFaKorygowanej;
  std::optional<std::string> NrFaKorygowany;
  std::optional<fa3::Podmiot1K> Podmiot1K;
  std::vector<fa3::Podmiot2K> Podmiot2K;
  std::optional<XsdDecimal> P_15ZK;
  std::optional<XsdDecimal> KursWalutyZK;
  std::vector<fa3::ZaliczkaCzesciowa> ZaliczkaCzesciowa;
  bool FP = false;
  bool TP = false;
  std::vector<fa3::DodatkowyOpis> DodatkowyOpis;
  std::vector<fa3::FakturaZaliczkowa> FakturaZaliczkowa;
  bool ZwrotAkcyzy = false;
  std::vector<fa3::FaWiersz> FaWiersz;
  std::optional<fa3::Rozliczenie> Rozliczenie;
  std::optional<fa3::Platnosc> Platnosc;
  std::optional<fa3::WarunkiTransakcji> WarunkiTransakcji;
  std::optional<fa3::Zamowienie> Zamowienie;
};

// ---------------------------------------------------------------- footer and attachment

struct Rejestry {
  std::optional<std::string> PelnaNazwa;
  // Register numbers are text because leading zeros count: FA3_KRS wants exactly ten digits, and
  // "0000123456" read as an integer would lose four of them.
  std::optional<std::string> KRS;
  std::optional<std::string> REGON;
  std::optional<std::string> BDO;
};

struct Stopka {
  // An empty optional in the vector is an Informacje without its text, while no entry means no
  // Informacje at all. Two entries, the first empty, stand for two elements.
  std::vector<std::optional<std::string>> Informacje;  // each the optional StopkaFaktury
  std::vector<fa3::Rejestry> Rejestry;
};

// MetaDane (ZKlucz, ZWartosc) or TMetaDane (TKlucz, TWartosc).
struct KeyValueText {
  std::string key;
  std::string value;
};

struct Kol {
  // Describes the column only; the cells are stored as strings whatever the type, so a Dec column
  // still holds text.
  ColumnTypeCode Typ = ColumnTypeCode::Txt;
  std::string NKom;
};

struct Tabela {
  std::vector<KeyValueText> TMetaDane;
  std::optional<std::string> Opis;
  std::vector<Kol> TNaglowek;
  // Cells are matched to TNaglowek by position. The type does not force equal widths: three
  // columns and a row of two cells can be stored.
  std::vector<std::vector<std::string>> Wiersz;  // each row the WKom cells
  // No value means no Suma, while an empty vector means a Suma without cells; Tekst in BlokDanych
  // makes the same distinction.
  std::optional<std::vector<std::string>> Suma;  // the SKom cells
};

struct BlokDanych {
  std::optional<std::string> ZNaglowek;
  std::vector<KeyValueText> MetaDane;
  std::optional<std::vector<std::string>> Tekst;  // the Akapit paragraphs
  std::vector<fa3::Tabela> Tabela;
};

struct Zalacznik {
  std::vector<fa3::BlokDanych> BlokDanych;
};

// ---------------------------------------------------------------- root

struct Faktura {
  // Naglowek, Podmiot1, Podmiot2 and Fa are held directly, so a new Faktura already contains them
  // with defaults such as empty strings and PLN; fill them before writing.
  fa3::Naglowek Naglowek;
  fa3::Podmiot1 Podmiot1;
  fa3::Podmiot2 Podmiot2;
  std::vector<fa3::Podmiot3> Podmiot3;
  std::optional<fa3::PodmiotUpowazniony> PodmiotUpowazniony;
  fa3::Fa Fa;
  std::optional<fa3::Stopka> Stopka;
  std::optional<fa3::Zalacznik> Zalacznik;
};

}  // namespace vestrano::invoice_xml::fa3

#pragma once
// The FA_RR (1) invoice (VAT RR) as read from its XML: one record per complex
// element, one member per child element named after it, in schema order.
// Optional children are std::optional, repeated ones vectors in document
// order, choices std::variant; amounts are XsdDecimal (text and exact value).
// Form code and variant of the header are checked when read and not kept.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "invoice_xml/fa3/fa3_codes.hpp"
#include "invoice_xml/core/simple_values.hpp"

namespace vestrano::invoice_xml {

// FA_RR uses the currency, country and four-valued status code lists of FA(3).
using fa3::CountryCode;
using fa3::CurrencyCode;
using fa3::TaxpayerStatusCode;

enum class FaRrInvoiceKind : std::uint8_t { VAT_RR, KOR_VAT_RR };
// The flat-rate refund: 6.5 or 7 per cent.
enum class FaRrRefundRate : std::uint8_t { Rate6_5, Rate7 };
// Podmiot3 roles 1, 2, 3, 5 to 11 (there is no 4).
enum class FaRrRoleCode : std::uint8_t {
  Role1 = 1, Role2 = 2, Role3 = 3, Role5 = 5, Role6, Role7, Role8, Role9, Role10, Role11
};

struct FaRrNaglowek {
  std::string DataWytworzeniaFa;  // the date-time as written (collapsed)
  std::optional<std::string> SystemInfo;
};

struct FaRrAdres {
  CountryCode KodKraju{};
  std::string AdresL1;
  std::optional<std::string> AdresL2;
  std::optional<std::string> GLN;
};

struct FaRrDaneKontaktowe {
  std::optional<std::string> Email;
  std::optional<std::string> Telefon;
};

struct FaRrDaneIdentyfikacyjne {
  std::string NIP;
  std::string Nazwa;
};

struct FaRrPodmiot1 {
  FaRrDaneIdentyfikacyjne DaneIdentyfikacyjne;
  FaRrAdres Adres;
  std::optional<FaRrAdres> AdresKoresp;
  std::vector<FaRrDaneKontaktowe> DaneKontaktowe;
  std::optional<std::string> NrKontrahenta;
};

struct FaRrPodmiot2 {
  FaRrDaneIdentyfikacyjne DaneIdentyfikacyjne;
  FaRrAdres Adres;
  std::optional<FaRrAdres> AdresKoresp;
  std::vector<FaRrDaneKontaktowe> DaneKontaktowe;
  std::optional<TaxpayerStatusCode> StatusInfoPodatnika;
};

struct FaRrNip {
  std::string NIP;
};
struct FaRrIdWew {
  std::string IDWew;
};
struct FaRrBrakId {};

struct FaRrPodmiot3DaneIdentyfikacyjne {
  std::variant<FaRrNip, FaRrIdWew, FaRrBrakId> Identyfikator;
  std::string Nazwa;
};

// RolaInna (marker) with its description.
struct FaRrRolaInna {
  std::string OpisRoli;
};

struct FaRrPodmiot3 {
  FaRrPodmiot3DaneIdentyfikacyjne DaneIdentyfikacyjne;
  std::optional<FaRrAdres> Adres;
  std::optional<FaRrAdres> AdresKoresp;
  std::vector<FaRrDaneKontaktowe> DaneKontaktowe;
  std::variant<FaRrRoleCode, FaRrRolaInna> Rola;
};

struct FaRrDaneFaKorygowanej {
  XmlDate DataWystFaKorygowanej;
  std::string NrFaKorygowanej;
  // NrKSeF with the number, or none for NrKSeFN.
  std::optional<std::string> NrKSeFFaKorygowanej;
};

struct FaRrPodmiotK {
  FaRrDaneIdentyfikacyjne DaneIdentyfikacyjne;
  FaRrAdres Adres;
};

struct FaRrDokumentZaplaty {
  std::string NrDokumentu;
  std::optional<XmlDate> DataDokumentu;
};

struct FaRrDodatkowyOpis {
  std::optional<std::int64_t> NrWiersza;
  std::string Klucz;
  std::string Wartosc;
};

struct FakturaRRWiersz {
  std::int64_t NrWierszaFa = 0;
  std::optional<std::string> UU_ID;
  std::optional<XmlDate> P_4AA;
  std::string P_5;
  std::optional<std::string> GTIN;
  std::optional<std::string> PKWiU;
  std::optional<std::string> CN;
  std::string P_6A;
  XsdDecimal P_6B;
  std::string P_6C;
  XsdDecimal P_7;
  XsdDecimal P_8;
  FaRrRefundRate P_9{};
  XsdDecimal P_10;
  XsdDecimal P_11;
  bool StanPrzed = false;
  std::optional<XsdDecimal> KursWaluty;
};

struct FaRrPozycjaRozliczenia {
  XsdDecimal Kwota;
  std::string Powod;
};

struct FaRrDoZaplaty {
  XsdDecimal DoZaplaty;
};
struct FaRrDoRozliczenia {
  XsdDecimal DoRozliczenia;
};

struct FaRrRozliczenie {
  std::vector<FaRrPozycjaRozliczenia> Obciazenia;
  std::optional<XsdDecimal> SumaObciazen;
  std::vector<FaRrPozycjaRozliczenia> Odliczenia;
  std::optional<XsdDecimal> SumaOdliczen;
  std::optional<std::variant<FaRrDoZaplaty, FaRrDoRozliczenia>> Saldo;
};

struct FaRrRachunekBankowy {
  std::string NrRB;
  std::optional<std::string> SWIFT;
  std::optional<std::string> NazwaBanku;
  std::optional<std::string> OpisRachunku;
};

struct FaRrFormaPlatnosci {};
struct FaRrPlatnoscInna {
  std::string OpisPlatnosci;
};

struct FaRrPlatnosc {
  std::optional<std::variant<FaRrFormaPlatnosci, FaRrPlatnoscInna>> FormaPlatnosci;
  std::vector<FaRrRachunekBankowy> RachunekBankowy1;
  std::vector<FaRrRachunekBankowy> RachunekBankowy2;
  std::optional<std::string> IPKSeF;
  std::optional<std::string> LinkDoPlatnosci;
};

struct FakturaRR {
  CurrencyCode KodWaluty{};
  std::optional<std::string> P_1M;
  std::optional<XmlDate> P_4A;
  XmlDate P_4B;
  std::string P_4C;
  XsdDecimal P_11_1;
  std::optional<XsdDecimal> P_11_1W;
  XsdDecimal P_11_2;
  std::optional<XsdDecimal> P_11_2W;
  XsdDecimal P_12_1;
  std::optional<XsdDecimal> P_12_1W;
  std::string P_12_2;
  FaRrInvoiceKind RodzajFaktury{};
  std::optional<std::string> PrzyczynaKorekty;
  std::optional<TaxpayerStatusCode> TypKorekty;
  std::vector<FaRrDaneFaKorygowanej> DaneFaKorygowanej;
  std::optional<std::string> NrFaKorygowany;
  std::optional<FaRrPodmiotK> Podmiot1K;
  std::optional<FaRrPodmiotK> Podmiot2K;
  std::vector<FaRrDokumentZaplaty> DokumentZaplaty;
  std::vector<FaRrDodatkowyOpis> DodatkowyOpis;
  std::vector<::vestrano::invoice_xml::FakturaRRWiersz> FakturaRRWiersz;
  std::optional<FaRrRozliczenie> Rozliczenie;
  std::optional<FaRrPlatnosc> Platnosc;
};

struct FaRrInformacje {
  std::optional<std::string> StopkaFaktury;
};

struct FaRrRejestry {
  std::optional<std::string> PelnaNazwa;
  std::optional<std::string> KRS;
  std::optional<std::string> REGON;
  std::optional<std::string> BDO;
};

struct FaRrStopka {
  std::vector<FaRrInformacje> Informacje;
  std::vector<FaRrRejestry> Rejestry;
};

// The root Faktura of an FA_RR document.
struct FaRrInvoiceDocument {
  FaRrNaglowek Naglowek;
  FaRrPodmiot1 Podmiot1;
  FaRrPodmiot2 Podmiot2;
  std::vector<FaRrPodmiot3> Podmiot3;
  ::vestrano::invoice_xml::FakturaRR FakturaRR;
  std::optional<FaRrStopka> Stopka;
};

}  // namespace vestrano::invoice_xml

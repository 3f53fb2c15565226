#pragma once
// Helpers of the FA(3) tests: fixtures, decimals, dates, and the official
// FA(3) schema (through libxml2 with the reference catalog) as the oracle of
// every document the writer produces.
#include <gtest/gtest.h>
#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "invoice_xml/fa3/fa3_model.hpp"

namespace vestrano::invoice_xml::fa3::testing {

inline std::string read_fixture(std::string_view name) {
  std::ifstream in(std::string(VESTRANO_INVOICE_XML_FIXTURES) + "/fa3/" + std::string(name), std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  EXPECT_FALSE(buffer.str().empty()) << "fixture " << name;
  return buffer.str();
}

inline XsdDecimal dec(std::string_view text) {
  auto parsed = parse_xsd_decimal(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : XsdDecimal{};
}

inline Date ymd(int y, unsigned m, unsigned d) {
  return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

// The 1-based line of the first occurrence of `needle` in `text`.
inline std::uint32_t line_of(std::string_view text, std::string_view needle) {
  const auto at = text.find(needle);
  EXPECT_NE(at, std::string_view::npos) << needle;
  std::uint32_t line = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n' ? 1 : 0;
  return line;
}

// The official FA(3) schema, loaded once, with imports resolved through the
// reference catalog and the network refused.
class Fa3Schema {
 public:
  static Fa3Schema& instance() {
    static Fa3Schema schema;
    return schema;
  }

  // Empty when the document is valid, else the validator's messages.
  std::string validate(std::string_view xml) {
    std::lock_guard lock(mutex_);
    if (schema_ == nullptr) return "schema not loaded: " + load_errors_;
    std::string errors;
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "invoice.xml", nullptr, XML_PARSE_NONET);
    if (doc == nullptr) return "not well-formed";
    xmlSchemaValidCtxtPtr ctxt = xmlSchemaNewValidCtxt(schema_);
    xmlSchemaSetValidStructuredErrors(ctxt, &collect, &errors);
    const int rc = xmlSchemaValidateDoc(ctxt, doc);
    xmlSchemaFreeValidCtxt(ctxt);
    xmlFreeDoc(doc);
    if (rc != 0 && errors.empty()) errors = "invalid (code " + std::to_string(rc) + ")";
    return errors;
  }

 private:
  Fa3Schema() {
    const std::string reference = reference_dir();
    xmlInitParser();
    xmlLoadCatalog((reference + "/catalog.xml").c_str());
    xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    const std::string path = reference + "/faktury/schemy/FA/schemat_FA(3)_v1-0E.xsd";
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(path.c_str());
    xmlSchemaSetParserStructuredErrors(parser, &collect, &load_errors_);
    schema_ = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
  }

  // The published KSeF schemas kept in the project (third_party/ksef-schemas).
  static std::string reference_dir() { return VESTRANO_KSEF_SCHEMAS_DIR; }

  static void collect(void* sink, xmlErrorPtr error) {
    auto* out = static_cast<std::string*>(sink);
    if (error == nullptr || error->message == nullptr) return;
    out->append("line ").append(std::to_string(error->line)).append(": ").append(error->message);
  }

  std::mutex mutex_;
  std::string load_errors_;
  xmlSchemaPtr schema_ = nullptr;
};

inline std::string schema_errors(std::string_view xml) { return Fa3Schema::instance().validate(xml); }

// A small valid document, filled field by field, for tests that change one thing.
inline Faktura minimal_invoice() {
  Faktura f;
  f.Naglowek.DataWytworzeniaFa = "2026-02-10T09:30:00Z";
  f.Podmiot1.DaneIdentyfikacyjne = {"5252248481", "Sklep Testowy"};
  f.Podmiot1.Adres = {CountryCode::PL, "ul. Prosta 1, 00-001 Warszawa", std::nullopt, std::nullopt};
  f.Podmiot2.DaneIdentyfikacyjne.id = NipId{"7740001454"};
  f.Podmiot2.DaneIdentyfikacyjne.Nazwa = "Klient";
  f.Fa.KodWaluty = CurrencyCode::PLN;
  f.Fa.P_1 = ymd(2026, 2, 10);
  f.Fa.P_2 = "FV/1/2026";
  f.Fa.P_13_1 = dec("100.00");
  f.Fa.P_14_1 = dec("23.00");
  f.Fa.P_15 = dec("123.00");
  FaWiersz line;
  line.NrWierszaFa = 1;
  line.P_7 = "Towar";
  line.P_8A = "szt.";
  line.P_8B = dec("1");
  line.P_9A = dec("100.00");
  line.P_11 = dec("100.00");
  line.P_12 = VatRateCode::R23;
  f.Fa.FaWiersz.push_back(line);
  return f;
}

}  // namespace vestrano::invoice_xml::fa3::testing

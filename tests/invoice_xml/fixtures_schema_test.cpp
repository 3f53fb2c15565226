// The hand-written fixtures are valid documents of the published schemas:
// libxml2 (a test oracle only) validates them offline through the reference
// catalog.
#include <gtest/gtest.h>

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "invoice_xml/fixture_files.hpp"

namespace vestrano::invoice_xml {
namespace {

// The KSeF reference folder: from the environment when it exists there, else
// the one found when the build was configured.
std::string reference_dir() {
  // The folder counts as present only if it holds catalog.xml; a variable that points elsewhere is
  // passed over without a message, and the path fixed at build time is used.
  if (const char* dir = std::getenv("VESTRANO_REFERENCE_DIR")) {
    const std::string ksef = std::string(dir) + "/ksef";
    if (std::filesystem::exists(ksef + "/catalog.xml")) return ksef;
  }
  return VESTRANO_KSEF_REFERENCE_DIR;
}

// Validation errors, empty when the document is valid.
std::string validate(const std::string& schema_path, const std::string& document_path) {
  // libxml2 keeps its catalog in process-wide state, so the load runs once, on the first call, and
  // its result is remembered. After a failed load each later call returns the same message instead
  // of trying again.
  static const bool catalog_loaded = [] {
    xmlInitializeCatalog();
    return xmlLoadCatalog((reference_dir() + "/catalog.xml").c_str()) == 0;
  }();
  if (!catalog_loaded) return "catalog not loaded";
  std::string errors;
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(schema_path.c_str());
  xmlSchemaPtr schema = xmlSchemaParse(parser);
  // Freed before the null check, so the early return below leaves nothing allocated.
  xmlSchemaFreeParserCtxt(parser);
  if (schema == nullptr) return "schema not parsed: " + schema_path;
  xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(schema);
  // The lambda captures nothing, which lets it convert to the C callback type; the string reaches
  // it through the untyped context pointer instead. Messages are appended, so a document with
  // several errors reports them together.
  xmlSchemaSetValidStructuredErrors(
      context,
      [](void* out, xmlErrorPtr error) { *static_cast<std::string*>(out) += error->message; },
      &errors);
  xmlDocPtr document = xmlReadFile(document_path.c_str(), nullptr, XML_PARSE_NONET);
  if (document == nullptr) {
    errors += "not well-formed";
  } else if (xmlSchemaValidateDoc(context, document) != 0 && errors.empty()) {
    // Covers a failure that produced no message. Without it the empty string would be returned,
    // which callers read as valid.
    errors = "invalid";
  }
  // Accepts null, so the branch for a document that is not well-formed needs no separate cleanup.
  xmlFreeDoc(document);
  xmlSchemaFreeValidCtxt(context);
  xmlSchemaFree(schema);
  return errors;
}

TEST(FixtureSchemas, FaRrFixturesAreValid) {
  const std::string schema = reference_dir() + "/faktury/schemy/RR/schemat_FA_RR(1)_v1-1E.xsd";
  for (const char* name : {"fa_rr_full.xml", "fa_rr_minimal.xml"}) {
    EXPECT_EQ(validate(schema, testing::fixture_path(name)), "") << name;
  }
}

// Shows that validate can report a failure at all: an FA(3) document is held against the FA_RR
// schema and must not come back with an empty string.
TEST(FixtureSchemas, TheOracleRefusesAnotherForm) {
  const std::string schema = reference_dir() + "/faktury/schemy/RR/schemat_FA_RR(1)_v1-1E.xsd";
  EXPECT_NE(validate(schema, testing::fixture_path("fa3_small.xml")), "");
}

TEST(FixtureSchemas, Fa3FixturesAreValid) {
  const std::string schema = reference_dir() + "/faktury/schemy/FA/schemat_FA(3)_v1-0E.xsd";
  for (const char* name : {"fa3_small.xml", "fa3_prefixed_crlf.xml"}) {
    EXPECT_EQ(validate(schema, testing::fixture_path(name)), "") << name;
  }
}

TEST(FixtureSchemas, PefFixturesAreValid) {
  const std::string folder = reference_dir() + "/faktury/schemy/PEF/";
  EXPECT_EQ(validate(folder + "Schemat_PEF(3)_v2-1.xsd", testing::fixture_path("ubl/pef_invoice.xml")), "");
  EXPECT_EQ(validate(folder + "Schemat_PEF_KOR(3)_v2-1.xsd", testing::fixture_path("ubl/pef_credit_note.xml")), "");
}

}  // namespace
}  // namespace vestrano::invoice_xml

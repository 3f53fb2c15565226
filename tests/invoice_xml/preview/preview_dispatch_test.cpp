// The choice of reader by invoice type, and the failures of a text that is not
// of the type's form.
#include "invoice_xml/preview/preview_dispatch.hpp"

#include <gtest/gtest.h>

#include <string>

#include "invoice_xml/fa3/fa3_test_support.hpp"
#include "invoice_xml/fixture_files.hpp"

namespace vestrano::invoice_xml {
namespace {

using testing::read_fixture;

// Uses EXPECT because the ASSERT macros return without a value and so do not compile in a function
// returning a string. A refused document records a failure and yields an empty string, which keeps
// the dereference guarded.
std::string preview_json(InvoiceType type, const std::string& xml) {
  auto preview = build_invoice_preview_from_xml(type, xml);
  EXPECT_TRUE(preview.has_value()) << (preview ? "" : preview.error().to_string());
  return preview ? write_invoice_preview_json(*preview) : std::string();
}

// The mirror of preview_json: an unexpected success is recorded as a failure and gives an empty
// string, since there is no error to read.
std::string preview_error(InvoiceType type, const std::string& xml) {
  auto preview = build_invoice_preview_from_xml(type, xml);
  EXPECT_FALSE(preview.has_value());
  return preview ? std::string() : preview.error().to_string();
}

TEST(PreviewDispatch, TheFullFa3FixtureIsValidAgainstTheSchema) {
  EXPECT_EQ(fa3::testing::schema_errors(read_fixture("preview/fa3_full.xml")), "");
}

TEST(PreviewDispatch, AnFa3TextPreviewsAlikeUnderEveryFa3Type) {
  const auto xml = read_fixture("fa3/vat_invoice.xml");
  const auto expected = preview_json(InvoiceType::Vat, xml);
  // Checked before the loop so that an empty or wrongly formed expected text stops the test here,
  // rather than being compared with equally wrong results for the other types.
  ASSERT_NE(expected.find("\"format\":\"FA3\",\"fa3\":{"), std::string::npos);
  // The type chooses the reader and leaves no trace in the output: one VAT document must give
  // identical JSON under each of these types, including the correction and advance ones.
  for (const auto type : {InvoiceType::Zal, InvoiceType::Kor, InvoiceType::Roz, InvoiceType::Upr, InvoiceType::KorZal,
                          InvoiceType::KorRoz}) {
    SCOPED_TRACE(json::enum_text(type));
    EXPECT_EQ(preview_json(type, xml), expected);
  }
}

TEST(PreviewDispatch, UblDocumentsPreviewUnderEveryPefTypeWhateverTheirRoot) {
  for (const char* fixture : {"ubl/pef_invoice.xml", "ubl/pef_credit_note.xml"}) {
    SCOPED_TRACE(fixture);
    const auto xml = read_fixture(fixture);
    const auto expected = preview_json(InvoiceType::VatPef, xml);
    EXPECT_NE(expected.find("\"format\":\"PEF\",\"pef\":{"), std::string::npos);
    // Both fixtures go through the same three types, so a credit note is also previewed under
    // VatPef and an invoice under KorPef. The root element, not the type, has to settle which of
    // the two is read.
    EXPECT_EQ(preview_json(InvoiceType::VatPefSp, xml), expected);
    EXPECT_EQ(preview_json(InvoiceType::KorPef, xml), expected);
  }
}

TEST(PreviewDispatch, FaRrTypesReadTheFaRrForm) {
  const auto xml = read_fixture("fa_rr_minimal.xml");
  const auto expected = preview_json(InvoiceType::VatRr, xml);
  EXPECT_NE(expected.find("\"format\":\"FA_RR\",\"rr\":{"), std::string::npos);
  EXPECT_EQ(preview_json(InvoiceType::KorVatRr, xml), expected);
}

// The xml is an owned string because cases hold either a whole fixture or a short literal. The
// name becomes the test's suffix, so it must be unique and made of letters, digits or underscores.
struct FailureCase {
  const char* name;
  InvoiceType type;
  std::string xml;
  std::string error;
};

class PreviewDispatchFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PreviewDispatchFailure, GivesTheReadersError) {
  EXPECT_EQ(preview_error(GetParam().type, GetParam().xml), GetParam().error);
}

// Joined into the expected messages below, where the namespace is what tells an FA(3) root from an
// FA_RR root.
const std::string kFa3Namespace = "http://crd.gov.pl/wzor/2025/06/25/13775/";
const std::string kFaRrNamespaceText = "http://crd.gov.pl/wzor/2026/03/06/14189/";

// Both forms of Faktura share a root name, so the VatRr case is refused by namespace alone and its
// message quotes both. Likewise a bare Invoice root has the right name but no namespace, and is
// refused although the message names Invoice on both sides. An empty text has no element to point
// at, so its message carries no line number.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewDispatchFailure,
    ::testing::Values(
        FailureCase{"Fa3TextUnderVatPef", InvoiceType::VatPef, read_fixture("fa3/vat_invoice.xml"),
                    "linia 4: element główny Faktura zamiast Invoice albo CreditNote (UBL)"},
        FailureCase{"UblTextUnderVat", InvoiceType::Vat, read_fixture("ubl/pef_invoice.xml"),
                    "linia 2: element główny Invoice (urn:oasis:names:specification:ubl:schema:xsd:Invoice-2) "
                    "zamiast Faktura (" +
                        kFa3Namespace + ")"},
        FailureCase{
            "Fa3TextUnderVatRr", InvoiceType::VatRr, read_fixture("fa3_small.xml"),
            "linia 2: element główny Faktura (" + kFa3Namespace + ") zamiast Faktura (" + kFaRrNamespaceText + ")"},
        FailureCase{"UblRootWithoutNamespace", InvoiceType::KorPef, "<Invoice/>",
                    "linia 1: element główny Invoice zamiast Invoice albo CreditNote (UBL)"},
        FailureCase{"EmptyTextUnderVat", InvoiceType::Vat, "", "dokument nie zawiera elementu głównego"},
        FailureCase{"EmptyTextUnderVatRr", InvoiceType::VatRr, "", "dokument nie zawiera elementu głównego"},
        FailureCase{"EmptyTextUnderVatPef", InvoiceType::VatPef, "", "dokument nie zawiera elementu głównego"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vestrano::invoice_xml

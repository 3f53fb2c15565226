// Rules of the preview builders that the golden fixtures do not pin down:
// tax identifier kinds, attachment sizes, payment means codes and due dates of
// PEF documents, and when the FA(3) and FA_RR correction blocks are made.
#include <gtest/gtest.h>

#include <string>

#include "invoice_xml/fixture_files.hpp"
#include "invoice_xml/preview/pef_preview_parts.hpp"
#include "invoice_xml/preview/preview_dispatch.hpp"

namespace vestrano::invoice_xml {
namespace {

using namespace pef_preview;

struct TaxIdCase {
  const char* text;
  InvoicePreviewTaxIdKind kind;
  const char* value;
};

TEST(PefPreviewRules, TaxIdentifiersAreClassifiedByTheirForm) {
  // Only an upper-case PL followed by exactly ten digits becomes a Nip, and only then is the
  // prefix dropped. Nine digits, eleven digits or a letter among them fall back to VatUe with the
  // whole text kept. A missing or lower-case prefix, or a country code with nothing after it,
  // gives Other.
  const TaxIdCase cases[] = {
      {"PL5260250274", InvoicePreviewTaxIdKind::Nip, "5260250274"},
      {"PL526025027", InvoicePreviewTaxIdKind::VatUe, "PL526025027"},
      {"PL52602502745", InvoicePreviewTaxIdKind::VatUe, "PL52602502745"},
      {"PL526025027X", InvoicePreviewTaxIdKind::VatUe, "PL526025027X"},
      {"DE123456789", InvoicePreviewTaxIdKind::VatUe, "DE123456789"},
      {"5260250274", InvoicePreviewTaxIdKind::Other, "5260250274"},
      {"pl5260250274", InvoicePreviewTaxIdKind::Other, "pl5260250274"},
      {"DE", InvoicePreviewTaxIdKind::Other, "DE"},
      {"", InvoicePreviewTaxIdKind::Other, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto id = classify_preview_tax_id(c.text);
    EXPECT_EQ(id.kind, c.kind);
    EXPECT_EQ(id.value, c.value);
  }
}

TEST(PefPreviewRules, TheAttachmentSizeIsCountedFromTheBase64Text) {
  // Four characters stand for three bytes, less one for each padding sign: QUJDRA== has eight
  // characters, so six bytes minus two gives 4 B. A blank or line break inside the text does not
  // change the result, and padding alone gives zero rather than a negative size.
  const std::pair<const char*, const char*> cases[] = {
      {"QUJDREVG", "6 B"},   {"QUJDRA==", "4 B"},  {"QUJD RA==", "4 B"},
      {"QUJD\nRA==", "4 B"}, {"QUJDRA== ", "6 B"},  // a trailing blank ends the count of padding
      {"==", "0 B"},         {"", "0 B"},
  };
  for (const auto& [text, size] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(embedded_object_size(text), size);
  }
}

UblPaymentMeans means_with_code(std::string code, std::optional<std::string> name = std::nullopt) {
  UblPaymentMeans means;
  means.PaymentMeansCode.value = std::move(code);
  // The holder of the optional attributes is created only when there is a name, so the cases
  // without one also exercise a code whose holder is empty.
  if (name) means.PaymentMeansCode.other.emplace().name = std::move(name);
  return means;
}

TEST(PefPreviewRules, PaymentMeansCodesGiveTheMethod) {
  struct Case {
    const char* code;
    std::optional<std::string> name;
    InvoicePreviewPaymentMethod method;
    std::optional<std::string> text;
  };
  // A recognised code sets the method and leaves the text empty. Any other code gives Other, with
  // the name as text when there is one and the code itself when there is not: 548 shows its name,
  // 97 shows 97. The case for 1 makes sure that a code is matched whole and not as the beginning
  // of 10.
  const Case cases[] = {
      {"10", std::nullopt, InvoicePreviewPaymentMethod::Cash, std::nullopt},
      {"23", std::nullopt, InvoicePreviewPaymentMethod::Cheque, std::nullopt},
      {"42", std::nullopt, InvoicePreviewPaymentMethod::Transfer, std::nullopt},
      {"55", std::nullopt, InvoicePreviewPaymentMethod::Card, std::nullopt},
      {"97", std::nullopt, InvoicePreviewPaymentMethod::Other, "97"},
      {"1", std::nullopt, InvoicePreviewPaymentMethod::Other, "1"},
      {"548", "Karta płatnicza", InvoicePreviewPaymentMethod::Other, "Karta płatnicza"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    UblList<UblPaymentMeans> means;
    means.push_back(means_with_code(c.code, c.name));
    const auto payment = build_pef_payment(means, {}, std::nullopt);
    // Has to stop the test, because the lines below dereference the optional.
    ASSERT_TRUE(payment.has_value());
    EXPECT_EQ(payment->method, c.method);
    EXPECT_EQ(payment->methodText, c.text);
  }
}

// A day of June 2026, so day(15) is written as 2026-06-15.
XmlDate day(unsigned d) { return XmlDate{std::chrono::year{2026}, std::chrono::month{6}, std::chrono::day{d}}; }

TEST(PefPreviewRules, ADueDateEqualToTheOneBeforeItIsShownOnce) {
  // Builds one payment from up to three sources of a due date and returns the dates in the order
  // they are shown: the document's, then that of the payment means, then that of the terms.
  const auto due_dates = [](std::optional<XmlDate> document, std::optional<XmlDate> means_date,
                            std::optional<XmlDate> terms_date) {
    UblList<UblPaymentMeans> means;
    means.push_back(means_with_code("30"));
    means.back().PaymentDueDate = means_date;
    UblPaymentTerms terms;
    terms.PaymentDueDate = terms_date;
    // The terms are passed by address, so the local object has to outlive this call.
    const auto payment = build_pef_payment(means, {&terms}, document);
    std::vector<std::string> out;
    for (const auto& due : payment->dueDates) out.push_back(*due.date);
    return out;
  };
  // Only neighbours are compared. Days 1, 1, 2 shrink to two entries, while 1, 2, 1 keeps all
  // three, because the last date differs from the one just before it.
  EXPECT_EQ(due_dates(day(1), day(1), day(2)), (std::vector<std::string>{"2026-06-01", "2026-06-02"}));
  EXPECT_EQ(due_dates(day(1), day(2), day(1)), (std::vector<std::string>{"2026-06-01", "2026-06-02", "2026-06-01"}));
}

TEST(PefPreviewRules, PaymentIsMadeFromADueDateAloneAndNotFromNothing) {
  EXPECT_FALSE(build_pef_payment({}, {}, std::nullopt).has_value());
  const auto payment = build_pef_payment({}, {}, day(15));
  ASSERT_TRUE(payment.has_value());
  // With no payment means the method stays unset; it does not become Other, which is kept for a
  // code that was given but not recognised.
  EXPECT_FALSE(payment->method.has_value());
  ASSERT_EQ(payment->dueDates.size(), 1u);
  EXPECT_EQ(payment->dueDates[0].date, "2026-06-15");
}

// A fixture changed in one place, previewed, and a part of its JSON expected.
struct ChangeCase {
  const char* name;
  InvoiceType type;
  const char* fixture;
  // Must occur in the fixture exactly as written, namespace prefix included; only its first
  // occurrence is replaced.
  const char* from;
  const char* to;
  // A piece of the compact JSON, matched as plain text. It therefore depends on key order and on
  // which keys stand next to each other, and a new key inside the piece breaks the case.
  const char* expected;
};

class PreviewChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(PreviewChange, ShowsTheChange) {
  const auto& c = GetParam();
  const auto xml = testing::replace_once(testing::read_fixture(c.fixture), c.from, c.to);
  // An empty text here means that the fixture could not be read or no longer contains the text to
  // replace, so the message prints that text.
  ASSERT_FALSE(xml.empty()) << c.from;
  auto preview = build_invoice_preview_from_xml(c.type, xml);
  ASSERT_TRUE(preview.has_value()) << preview.error().to_string();
  EXPECT_NE(write_invoice_preview_json(*preview).find(c.expected), std::string::npos)
      << write_invoice_preview_json(*preview);
}

// The correction block follows the document's own RodzajFaktury: KOR or KOR_VAT_RR makes one even
// when all its parts are null or empty, while a TypKorekty added to a VAT_RR document makes none.
// The plain invoice case replaces a tag with itself, which leaves the fixture unchanged but still
// passes the check that the tag is there. In the last case the currency element is removed, and
// PLN must still appear, taken from the payable amount.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewChange,
    ::testing::Values(ChangeCase{"Fa3CorrectionKindAlwaysHasACorrection", InvoiceType::Kor, "fa3/vat_invoice.xml",
                                 "<RodzajFaktury>VAT</RodzajFaktury>", "<RodzajFaktury>KOR</RodzajFaktury>",
                                 R"("correction":{"reason":null,"effect":null,"period":null,"corrected":[],)"
                                 R"("before":{"seller":null,"buyers":[]},"total":null})"},
                      ChangeCase{"Fa3PlainInvoiceHasNoCorrection", InvoiceType::Vat, "fa3/vat_invoice.xml",
                                 "<RodzajFaktury>", "<RodzajFaktury>", R"("correction":null,"advances":null)"},
                      ChangeCase{"Fa3SelfBillingMakesTheBuyerTheIssuer", InvoiceType::Vat, "fa3/vat_invoice.xml",
                                 "<P_17>2</P_17>", "<P_17>1</P_17>", R"("issuer":"buyer")"},
                      ChangeCase{"FaRrCorrectionKindWithoutCorrectionData", InvoiceType::KorVatRr, "fa_rr_minimal.xml",
                                 "<rr:RodzajFaktury>VAT_RR</rr:RodzajFaktury>",
                                 "<rr:RodzajFaktury>KOR_VAT_RR</rr:RodzajFaktury>",
                                 R"("correction":{"reason":null,"effect":null,"corrected":[],)"
                                 R"("before":{"seller":null,"buyer":null}})"},
                      ChangeCase{"FaRrCorrectionTypeAloneMakesNoCorrection", InvoiceType::VatRr, "fa_rr_minimal.xml",
                                 "<rr:RodzajFaktury>VAT_RR</rr:RodzajFaktury>",
                                 "<rr:RodzajFaktury>VAT_RR</rr:RodzajFaktury><rr:TypKorekty>1</rr:TypKorekty>",
                                 R"("correction":null)"},
                      ChangeCase{"PefInvoiceWithoutCurrencyTakesThePayableAmountsCurrency", InvoiceType::VatPef,
                                 "ubl/pef_invoice.xml", "<cbc:DocumentCurrencyCode>PLN</cbc:DocumentCurrencyCode>", "",
                                 R"("currency":"PLN","issuer":"seller")"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vestrano::invoice_xml

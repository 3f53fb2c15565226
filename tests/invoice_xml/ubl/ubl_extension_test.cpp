// The Polish extension inside ExtensionContent: the choice of reader by name
// and namespace, Other for anything else, one element only, and the path of a
// failure through the UBL extension envelope.
#include "invoice_xml/ubl/ubl_extension.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vestrano::invoice_xml {
namespace {

constexpr std::string_view kNamespaces =
    " xmlns:ext=\"urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2\""
    " xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\""
    " xmlns:pl-cac=\"urn:pl:extended:CommonAggregateComponents-2\""
    " xmlns:pl-cbc=\"urn:pl:extended:CommonBasicComponents-2\"";

XmlElement tree(std::string_view root, std::string_view body) {
  auto parsed = read_xml_document("<ext:" + std::string(root) + std::string(kNamespaces) + ">\n" +
                                  std::string(body) + "</ext:" + std::string(root) + ">");
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().to_string());
  return parsed ? std::move(*parsed) : XmlElement{};
}

CodecResult<PlExtensionElement> content(std::string_view body) {
  return read_ubl_extension_content(tree("ExtensionContent", body));
}

constexpr std::string_view kGrossData =
    "<pl-cac:AdditionalInvoiceGrossData><pl-cbc:CalculationMethod>brutto</pl-cbc:CalculationMethod>"
    "<pl-cac:InvoiceLine><pl-cbc:ID>1</pl-cbc:ID></pl-cac:InvoiceLine></pl-cac:AdditionalInvoiceGrossData>\n";

TEST(PlExtension, OneKnownElementIsReadIntoItsAlternative) {
  auto read = content(kGrossData);
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  EXPECT_EQ(read->kind, PlExtensionKind::AdditionalInvoiceGrossData);
  const auto& gross = std::get<PlAdditionalInvoiceGrossData>(read->record);
  EXPECT_EQ(gross.calculation_method->value, "brutto");
  ASSERT_EQ(gross.invoice_line.size(), 1u);
  EXPECT_EQ(gross.invoice_line[0].id.value, "1");
}

// Several elements share one record type, here PlIdentification for a tax scheme and
// PlDocumentData for both corrected and original data. The kind is then what tells them apart.
TEST(PlExtension, SharedRecordsKeepTheirOwnAlternative) {
  auto scheme = content("<pl-cac:TaxScheme><pl-cbc:ID>VAT</pl-cbc:ID></pl-cac:TaxScheme>");
  ASSERT_TRUE(scheme.has_value()) << scheme.error().to_string();
  EXPECT_EQ(scheme->kind, PlExtensionKind::TaxScheme);
  EXPECT_EQ(std::get<PlIdentification>(scheme->record).id.value, "VAT");
  auto corrected = content("<pl-cac:CorrectedDocumentData><cbc:ID>FV/1</cbc:ID></pl-cac:CorrectedDocumentData>");
  auto original = content("<pl-cac:OriginalDocumentData><cbc:ID>FV/1</cbc:ID></pl-cac:OriginalDocumentData>");
  ASSERT_TRUE(corrected && original);
  EXPECT_EQ(corrected->kind, PlExtensionKind::CorrectedDocumentData);
  EXPECT_EQ(original->kind, PlExtensionKind::OriginalDocumentData);
  EXPECT_EQ(std::get<PlDocumentData>(original->record).id->value, "FV/1");
}

// Each body misses a known element by one detail: the basic instead of the aggregate namespace, no
// namespace at all, or a lower-case first letter. None is an error; the element is kept as a
// generic tree with its attributes, children and text.
TEST(PlExtension, UnknownElementsAreCopiedWhole) {
  for (const char* body : {"<pl-cbc:InvoiceLine a=\"1\"><x>t</x></pl-cbc:InvoiceLine>",
                           "<InvoiceLine a=\"1\"><x>t</x></InvoiceLine>",
                           "<pl-cac:invoiceLine a=\"1\"><x>t</x></pl-cac:invoiceLine>"}) {
    SCOPED_TRACE(body);
    auto read = content(body);
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    EXPECT_EQ(read->kind, PlExtensionKind::Other);
    const auto& copy = std::get<XmlElement>(read->record);
    EXPECT_EQ(copy.attributes.at(0).value, "1");
    EXPECT_EQ(copy.children.at(0).name, "x");
    EXPECT_EQ(copy.children.at(0).text, "t");
  }
}

TEST(PlExtension, ContentErrors) {
  struct Case {
    std::string body;
    std::string error;
  };
  for (const Case& c : {
           Case{"  \n  ", "linia 1: brak elementu (rozszerzenie)"},
           Case{"<ext:ExtensionReason>r</ext:ExtensionReason>\n" + std::string(kGrossData),
                "linia 2: oczekiwano elementu (rozszerzenie), a jest ExtensionReason"},
           Case{std::string(kGrossData) + "<pl-cac:Item/>\n", "linia 3: nieoczekiwany element Item"},
           // A failing first element wins over the second one.
           Case{"<pl-cac:AdditionalInvoiceGrossData/>\n<pl-cac:Item/>\n",
                "AdditionalInvoiceGrossData (linia 2): brak elementu InvoiceLine"},
           Case{"<pl-cac:AccountingSupplierParty>\n<pl-cac:Party/>\n<pl-cac:Party/>\n</pl-cac:AccountingSupplierParty>",
                "AccountingSupplierParty (linia 4): nieoczekiwany element Party"},
           Case{"<pl-cac:AccountingSupplierParty/>", "AccountingSupplierParty (linia 2): brak elementu Party"},
           // Children of the Polish aggregates are read in the Polish namespaces only.
           Case{"<pl-cac:TaxScheme><cbc:ID>VAT</cbc:ID></pl-cac:TaxScheme>",
                "TaxScheme (linia 2): oczekiwano elementu ID, a jest ID"},
       }) {
    SCOPED_TRACE(c.body);
    auto read = content(c.body);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().to_string(), c.error);
  }
}

TEST(PlExtension, PathRunsThroughTheEnvelope) {
  auto extensions = read_ubl_extensions(tree(
      "UBLExtensions",
      "<ext:UBLExtension>\n<ext:ExtensionContent>\n<pl-cac:AdditionalInvoiceDataNetto>\n"
      "<pl-cac:InvoiceLine><pl-cbc:ID>1</pl-cbc:ID></pl-cac:InvoiceLine>\n"
      "<pl-cac:InvoiceLine><pl-cbc:ID>2</pl-cbc:ID>\n<pl-cbc:LineExtensionAmount>5</pl-cbc:LineExtensionAmount>"
      "</pl-cac:InvoiceLine>\n</pl-cac:AdditionalInvoiceDataNetto>\n</ext:ExtensionContent>\n</ext:UBLExtension>\n"));
  ASSERT_FALSE(extensions.has_value());
  EXPECT_EQ(extensions.error().to_string(),
            "UBLExtension[1]/ExtensionContent/AdditionalInvoiceDataNetto/InvoiceLine[2]/LineExtensionAmount "
            "(linia 7): brak atrybutu currencyID");
}

// 20000 levels would risk exhausting the stack if each level cost a nested call.
TEST(PlExtension, DeepUnknownElementIsCopiedWithoutRecursion) {
  std::string open, close;
  for (int i = 0; i < 20000; ++i) {
    open += "<a>";
    close += "</a>";
  }
  auto read = content("<x>" + open + close + "</x>");
  ASSERT_TRUE(read.has_value());
  const XmlElement* node = &std::get<XmlElement>(read->record);
  int depth = 0;
  // Walks down with a loop for the same reason. The outer x is depth 0, so the innermost a is
  // reached after exactly 20000 steps.
  while (!node->children.empty()) {
    node = &node->children[0];
    ++depth;
  }
  EXPECT_EQ(depth, 20000);
}

}  // namespace
}  // namespace vestrano::invoice_xml

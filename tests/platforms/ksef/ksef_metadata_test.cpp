// The invoice metadata query: the written filter and the strictly read page.
#include <gtest/gtest.h>

#include "platforms/ksef/api/metadata.hpp"

namespace vestrano::ksef {
namespace {

using namespace std::chrono;

// Sets no optional field, so the exact comparison in the first test also proves that the writer
// leaves out every key that was never given.
KsefQueryFilters filter_from(UtcTime from) {
  KsefQueryFilters f;
  f.subjectType = KsefSubjectType::Subject2;
  f.dateRange.dateType = KsefDateType::PermanentStorage;
  f.dateRange.from = ksef_date_time(from);
  return f;
}

TEST(KsefMetadataFilter, WrittenCompactWithOnlyThePresentKeys) {
  const auto start = UtcTime(sys_days(2022y / 1 / 1));
  auto f = filter_from(start);
  EXPECT_EQ(write_ksef_query_filters(f),
            R"({"subjectType":"Subject2","dateRange":{"dateType":"PermanentStorage","from":"2022-01-01T00:00:00Z"}})");
  // 61500 ms is 1 min 1.5 s, so midnight becomes 00:01:01.500Z. The fraction is written with three
  // digits here, while the whole-second time above is written with none.
  f.dateRange.from = ksef_date_time(start + 61500ms);
  // A Tri has three states: this null is written as "to":null, while the missing one in the first
  // expectation leaves no key at all.
  f.dateRange.to = json::Tri<KsefDateTime>::null();
  f.dateRange.restrictToPermanentStorageHwmDate = true;
  // The empty third member leaves no key in the amount object, and 100.0 keeps its decimal part in
  // the text.
  f.amount = KsefAmountFilter{KsefAmountType::Brutto, 100.0, {}};
  f.currencyCodes = std::vector<KsefCurrencyCode>{*KsefCurrencyCode::from_code("PLN"), *KsefCurrencyCode::from_code("SLE")};
  f.invoiceTypes = std::vector<KsefInvoiceType>{KsefInvoiceType::VatRr};
  EXPECT_EQ(write_ksef_query_filters(f),
            R"({"subjectType":"Subject2","dateRange":{"dateType":"PermanentStorage","from":"2022-01-01T00:01:01.500Z",)"
            R"("to":null,"restrictToPermanentStorageHwmDate":true},"amount":{"type":"Brutto","from":100.0},)"
            R"("currencyCodes":["PLN","SLE"],"invoiceTypes":["VatRr"]})");
  EXPECT_EQ(KsefCurrencyCode::count(), 187u);
  // The lookup is case-sensitive: "PLN" is found above, "pln" is not.
  EXPECT_FALSE(KsefCurrencyCode::from_code("pln").has_value());
}

// One invoice carries several edge cases at once: an unknown key "future", a null buyer name, no
// seller name, and amounts written both as 100 and as 123.0. The failure cases below cut pieces
// out of this text, so their search strings must stay spelled exactly as here.
const std::string kInvoice =
    R"({"ksefNumber":"5265877635-20250916-0200A0D6723E-C2","invoiceNumber":"FV/1","issueDate":"2025-09-16",)"
    R"("invoicingDate":"2025-09-16T11:05:40.841+02:00","acquisitionDate":"2025-09-16T11:05:41Z",)"
    R"("permanentStorageDate":"2025-09-16T11:05:42Z","seller":{"nip":"5265877635"},)"
    R"("buyer":{"identifier":{"type":"Nip","value":"7740001454"},"name":null},"netAmount":100,"grossAmount":123.0,)"
    R"("vatAmount":23,"currency":"PLN","invoicingMode":"Online","invoiceType":"VatRr",)"
    R"x("formCode":{"systemCode":"FA_RR (1)","schemaVersion":"1-1E","value":"FA_RR"},"isSelfInvoicing":false,)x"
    R"("hasAttachment":false,"invoiceHash":"AAEC","future":{"x":1}})";

TEST(KsefMetadataPage, ReadStrictly) {
  auto page = read_ksef_metadata_page(R"({"hasMore":false,"isTruncated":false,"permanentStorageHwmDate":null,"invoices":[)" +
                                      kInvoice + "]}");
  ASSERT_TRUE(page.has_value()) << page.error().message;
  EXPECT_TRUE(page->permanentStorageHwmDate.is_null());
  ASSERT_EQ(page->invoices.size(), 1u);
  const auto& inv = page->invoices[0];
  EXPECT_EQ(to_invoice_type(inv.invoiceType), InvoiceType::VatRr);
  EXPECT_EQ(inv.issueDate.value, 2025y / 9 / 16);
  EXPECT_TRUE(inv.buyer.name.is_null());
  EXPECT_TRUE(inv.seller.name.is_missing());
  // "AAEC" decodes to the bytes 0, 1, 2. The explicit length 3 is needed because the literal
  // starts with a NUL, which would otherwise end the string at once.
  EXPECT_EQ(inv.invoiceHash.bytes, std::string("\0\1\2", 3));

  // A missing watermark date must stay distinguishable from the null one read above.
  auto absent = read_ksef_metadata_page(R"({"hasMore":true,"isTruncated":false,"invoices":[]})");
  ASSERT_TRUE(absent.has_value());
  EXPECT_TRUE(absent->permanentStorageHwmDate.is_missing());

  // An empty "from" stands for a page without the invoices key; otherwise its first occurrence in
  // kInvoice is replaced by "to".
  struct Case {
    const char* name;
    std::string from, to;
    std::string error_part;
  };
  const Case cases[] = {
      {"no invoices", "", "", "invoices"},
      {"no invoiceHash", R"("invoiceHash":"AAEC",)", "", "invoiceHash"},
      {"buyer InternalId", R"("type":"Nip")", R"("type":"InternalId")", "InternalId"},
      {"bad date", R"("issueDate":"2025-09-16")", R"("issueDate":"2025-02-30")", "2025-02-30"},
      {"string amount", R"("vatAmount":23)", R"("vatAmount":"23")", "23"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    if (c.from.empty()) {
      text = R"({"hasMore":false,"isTruncated":false})";
    } else {
      std::string invoice = kInvoice;
      // If the search string is not in kInvoice, find gives npos and replace throws
      // std::out_of_range, so a stale case cannot pass unnoticed.
      invoice.replace(invoice.find(c.from), c.from.size(), c.to);
      text = R"({"hasMore":false,"isTruncated":false,"invoices":[)" + invoice + "]}";
    }
    auto read = read_ksef_metadata_page(text);
    ASSERT_FALSE(read.has_value());
    // The message must name the field or value at fault, which shows that the read failed for the
    // intended reason.
    EXPECT_NE(read.error().message.find(c.error_part), std::string::npos) << read.error().message;
  }
}

}  // namespace
}  // namespace vestrano::ksef

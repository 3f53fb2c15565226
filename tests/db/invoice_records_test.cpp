// The linked invoice of an order is written with every key, in order, its
// status as the stored code.
#include "records/invoices.hpp"

#include <gtest/gtest.h>

namespace vestrano::records {
namespace {

TEST(OrderInvoiceReferenceRecord, WritesEveryKeyWithTheStatusCode) {
  OrderInvoiceReference r{"inv-1", "FV/1/2026", "2026-02-10", std::nullopt, db::InvoiceStatus::Processing};
  EXPECT_EQ(json::write_text(r),
            R"({"invoiceId":"inv-1","number":"FV/1/2026","issueDate":"2026-02-10","ksefNumber":null,)"
            R"("status":"processing"})");
  r.ksefNumber = "5252248481-20260210-0100A0B0C0D0-7A";
  r.status = db::InvoiceStatus::Accepted;
  EXPECT_NE(json::write_text(r).find(R"("ksefNumber":"5252248481-20260210-0100A0B0C0D0-7A","status":"accepted")"),
            std::string::npos);
}

}  // namespace
}  // namespace vestrano::records

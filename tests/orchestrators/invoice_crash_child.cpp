// A process that issues the offline invoice of order 42 on the database the
// crash tests prepared, and kills itself (SIGKILL: no clean-up of any kind)
// when the issue reaches the named point.
//
//   invoice_crash_child <database> <NBP origin> <point>
//
// Points: "numbered" (the number chosen), "row" (the invoice row written),
// "linked" (the order's link written). Exit status 3: the issue ended without
// reaching the point.
#include <csignal>
#include <string>

#include "core/async.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "invoice_issue_support.hpp"
#include "orchestrators/invoices/order_invoice.hpp"
#include "net/http_client.hpp"
#include "support.hpp"

using namespace vestrano;

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string point = argv[3];
  db::testing::CapturedLines hooks;  // the same blob protection as the tests
  Runtime rt(2, 2);
  rt.start();
  auto pool = db::open_database_pool(argv[1]);
  if (!pool) return 5;
  auto http = http::make_curl_client({});
  invoices::OrderInvoiceServices services{rt,
                                          *pool,
                                          nbp::NbpClient{*http, argv[2]},
                                          "https://qr-test.ksef.example",
                                          std::make_shared<AsyncMutex>(),
                                          [point](std::string_view reached) {
                                            if (reached == point) std::raise(SIGKILL);
                                          },
                                          invoices::testing::kToday};
  auto issued = block_on(rt.io(), invoices::issue_order_invoice(services, "42", 1, invoices::testing::order_buyer(),
                                                                invoices::testing::order_vat(),
                                                                invoice_xml::drafts::OrderInvoiceMode::Offline));
  return issued ? 3 : 4;
}

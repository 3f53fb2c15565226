// A process that sends to the KSeF fake on the database the crash tests
// prepared, and kills itself (SIGKILL: no clean-up of any kind) when the send
// reaches the named point.
//
//   ksef_send_crash_child <database> <KSeF API address> <account> issue|pending|draft:<id> <point> <now>
//
// "issue" issues the invoice "FV/1/2026" online; "pending" sends the
// account's pending invoices; "draft:<id>" sends the stored draft <id>. Points: "row" (the invoice row stored before
// the send), "upload recorded" (the upload about to leave is recorded),
// "sent" (KSeF took an upload, its answer not stored yet), "outcome" (the
// outcome is about to be written); "none": the test kills the child itself
// while the fake holds a reply. <now>, in seconds since 1970, is the clock the
// test gave the fake: the child's clients and its issue read it too. Exit
// status 3: the work ended without being killed.
#include <csignal>
#include <string>

#include "core/runtime.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "ksef_send_support.hpp"
#include "support.hpp"

using namespace vestrano;

int main(int argc, char** argv) {
  if (argc != 7) return 2;
  const std::string mode = argv[4];
  const std::string point = argv[5];
  const invoices::IssueTime now{std::chrono::seconds(std::stoll(argv[6]))};
  db::testing::CapturedLines hooks;  // the same blob protection as the tests
  Runtime rt(2, 2);
  rt.start();
  auto pool = db::open_database_pool(argv[1]);
  if (!pool) return 5;
  const std::int64_t account = std::stoll(argv[3]);
  auto services = invoices::testing::send_services(
      rt, *pool, argv[2], [point](std::string_view reached) {
        if (reached == point) std::raise(SIGKILL);
      },
      [now] { return UtcTime(now); });
  if (mode == "issue") {
    auto issued = block_on(rt.io(), invoices::issue_fa3_invoice_online(
                                        services, account, invoices::testing::send_draft("FV/1/2026"), now));
    return issued ? 3 : 4;
  }
  if (mode.starts_with("draft:")) {
    auto sent =
        block_on(rt.io(), invoices::send_stored_invoice(services, 1, std::stoll(mode.substr(6)), "invoices/send"));
    return sent ? 3 : 4;
  }
  auto sent = block_on(rt.io(), invoices::send_pending_ksef_invoices(services, 1, account, {}));
  return sent ? 3 : 4;
}

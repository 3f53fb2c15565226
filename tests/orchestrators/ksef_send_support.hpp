#pragma once
// Sending invoices against the KSeF fake: a database with owner 1 signed in
// and a KSeF account of NIP 5252248481 connected through the fake, the send
// services over it, and the "restart" that settles whatever a run left (the
// sending of pending invoices, then a status check of every invoice still
// processing).
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "fakes/ksef_server.hpp"
#include "platforms/ksef/ksef_test_support.hpp"
#include "support.hpp"
#include "orchestrators/invoices/online_issue.hpp"
#include "orchestrators/invoices/send_pending.hpp"

namespace vestrano::invoices::testing {

inline constexpr std::string_view kSendNip = "5252248481";

// The send services over the KSeF fake at `api_base_url`; their clients read
// `now` as the wall clock (the system clock when empty).
InvoiceSendServices send_services(Runtime& runtime, db::Db db, std::string api_base_url, SendPointHook reached = {},
                                  std::function<UtcTime()> now = {});

// An FA(3) draft of the seller kSendNip with this number.
invoice_xml::drafts::InvoiceDraft send_draft(std::string number);

// The FA(3) document of send_draft(number).
std::string send_xml(std::string number);

// The services of the program started again: another run (generation).
InvoiceSendServices restarted(const InvoiceSendServices& services);

// The sending of pending invoices by the program started again, then a
// status check of every invoice still processing; the summary of the
// sending.
records::SendPendingSummary settle_after_restart(InvoiceSendServices& services, std::int64_t account);

// Owner 1 signed in on a fresh database, with the KSeF account of kSendNip
// connected through the KSeF fake (its certificate made by openssl). The
// fake and every client of the program read one clock, standing at `now_`
// (the test's start): a token's lifetime or a sync's windows never follow
// how long a request took.
class KsefAccountFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  db::PooledConnection conn();
  std::int64_t count(std::string_view sql);
  std::string text(std::string_view sql);
  InvoiceSendServices services(SendPointHook hook = {});
  std::function<UtcTime()> clock();

  IssueTime now_ = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  db::testing::TempDir dir_;
  db::testing::CapturedLines lines_;
  Runtime rt_{2, 2};
  db::Db db_;
  ksef::testing::TempFolder files_;
  fakes::FakeKsefServer fake_;
  ksef::KsefApiClient client_;  // without an account, as a connection uses it
  std::string key_der_;         // the connected account's private key
  std::int64_t account_ = 0;
};

}  // namespace vestrano::invoices::testing

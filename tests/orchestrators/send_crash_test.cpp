// A send killed at each of its steps, in a child process, and repeated here
// as after a restart: the journal keeps the carrier from being asked twice,
// and the shipment ends stored or reported, never duplicated.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>

#include "core/error_codes.hpp"
#include "fakes/shipx_server.hpp"
#include "orchestrators/shipping/shipx_send.hpp"
#include "platforms/inpost_shipx/api/client.hpp"
#include "send_parcel_support.hpp"

extern char** environ;

namespace vestrano::shipping::testing {
namespace {

struct CrashCase {
  std::string step;
  std::string journal;         // the row's state after the crash
  std::int64_t shipments;      // stored shipments after the crash
  std::string repeat_answer;   // what the repeated send answers
};

class SendCrash : public SendParcelFixture, public ::testing::WithParamInterface<CrashCase> {
 protected:
  SendCrash() {
    client = inpost_shipx::new_shipx_client(*ctx, http::make_curl_client({}), fake.origin(), fake.points_origin(),
                                            account);
    client.clock = &clock;
  }
  // Runs the child to the step; true when it was killed there.
  bool killed_at(const std::string& step) {
    const std::string program = VESTRANO_SEND_CRASH_CHILD;
    std::vector<std::string> args = {program,        dir_.file("vestrano.sqlite3"), (dir_.path() / "local").string(),
                                     fake.origin(),  fake.points_origin(),          std::to_string(shipx_row_),
                                     step};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  CarrierSend shipx() {
    return [this]() -> Task<CarrierSendResult> {
      co_return co_await send_shipx_parcel(client, read_send(kLockerSend), {});
    };
  }
  int creates() const { return fake.count("POST /v1/organizations/48213/shipments"); }

  fakes::FakeShipxServer fake;
  inpost_shipx::ShipxClient client;
};

TEST_P(SendCrash, TheRepeatedSendNeverCreatesASecondShipment) {
  const auto& c = GetParam();
  ASSERT_TRUE(killed_at(c.step));
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(text("SELECT state FROM shipment_send_operations"), c.journal);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), c.shipments);

  // After the restart: the same form, and a new form for the same order.
  for (auto parcels : {std::vector<std::string>{"p-1"}, std::vector<std::string>{"p-2"}}) {
    SCOPED_TRACE(parcels.front());
    auto repeated = send(job(shipx(), 42, parcels));
    EXPECT_NE(answer(repeated).find(c.repeat_answer), std::string::npos) << answer(repeated);
  }
  EXPECT_EQ(creates(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shipments"), c.shipments);
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, SendCrash,
    ::testing::Values(
        // Killed between the create and the status reads, between the reads
        // and the label, and before the label was kept: the outcome is
        // unknown to the program, so the order stays blocked.
        CrashCase{"created", "pending", 0, "err_shipment_previous_unconfirmed"},
        CrashCase{"polled", "pending", 0, "err_shipment_previous_unconfirmed"},
        CrashCase{"labelled", "pending", 0, "err_shipment_previous_unconfirmed"},
        // Killed before the local record, and after it: the send is reported
        // as sent with its identifiers, from the journal.
        CrashCase{"received", "received", 0, "err_shipment_sent_local_unconfirmed"},
        CrashCase{"recorded", "received", 1, "err_shipment_sent_local_unconfirmed"}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return info.param.step; });

}  // namespace
}  // namespace vestrano::shipping::testing

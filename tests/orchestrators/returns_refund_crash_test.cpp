// A refund killed at each of its steps, in a child process, and repeated here
// as after a restart: Allegro pays at most once, and the return ends settled,
// or pending with the platform's refund id for the details refresh to settle.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>

#include "platforms/allegro/allegro_api.hpp"
#include "returns_actions_support.hpp"

extern char** environ;

namespace vestrano::orchestrators::returns::testing {
namespace {

struct CrashCase {
  std::string step;
  std::size_t refunds_after_crash;  // refunds Allegro made before the process died
  std::string state_after_restart;  // of the refund operation, after the repeated request
  int posts_after_restart;          // refund requests Allegro saw in all
};

class RefundCrash : public ReturnsActionFixture, public ::testing::WithParamInterface<CrashCase> {
 protected:
  bool killed_at(const std::string& step) {
    const std::string program = VESTRANO_REFUND_CRASH_CHILD;
    std::vector<std::string> args = {program, dir_.file("vestrano.sqlite3"), allegro.origin(),
                                     std::to_string(allegro_row_), std::to_string(return_id_), step};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
};

TEST_P(RefundCrash, TheRepeatedRefundNeverPaysTwice) {
  const auto& c = GetParam();
  ASSERT_TRUE(killed_at(c.step));
  EXPECT_EQ(allegro.refunds().size(), c.refunds_after_crash);
  EXPECT_EQ(text("SELECT state FROM return_operations"), "pending");

  // After the restart the seller sends the same refund again.
  auto repeated = refund(full_refund(return_id_));
  ASSERT_TRUE(repeated) << repeated.error().full_text();
  EXPECT_EQ(allegro.refunds().size(), 1u);
  EXPECT_EQ(allegro.count("POST /payments/refunds"), c.posts_after_restart);
  EXPECT_EQ(count("SELECT count(*) FROM return_operations"), 1);
  EXPECT_EQ(text("SELECT state FROM return_operations"), c.state_after_restart);
  ASSERT_TRUE(repeated->refund);
  EXPECT_EQ(json::enum_text(repeated->refund->state), c.state_after_restart);
  if (c.state_after_restart == "pending") {
    // The refund id Allegro gave is kept: the details refresh finds the
    // refund by it, and Allegro lists it as paid.
    const auto refund_id = text("SELECT json_extract(request_json, '$.allegroRefundId') FROM return_operations");
    EXPECT_FALSE(refund_id.empty());
    auto listed = run(platforms::list_allegro_refunds(client, {{"id", refund_id}}));
    ASSERT_TRUE(listed);
    ASSERT_TRUE(listed->refunds);
    ASSERT_EQ(listed->refunds->size(), 1u);
    EXPECT_EQ(listed->refunds->front().status, platforms::AllegroRefundDetailsStatus::Success);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, RefundCrash,
    ::testing::Values(
        // Killed with the operation committed and nothing sent: the repeat
        // sends it, once.
        CrashCase{"recorded", 0, "done", 1},
        // Killed after Allegro paid, before its refund id was kept: the
        // repeat sends the same command id, and Allegro answers with the
        // refund it made.
        CrashCase{"requested", 1, "done", 2},
        // Killed with the refund id kept and the verdict not stored: the
        // repeat sends nothing; the refresh settles it by the kept id.
        CrashCase{"answered", 1, "pending", 1}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return info.param.step; });

}  // namespace
}  // namespace vestrano::orchestrators::returns::testing

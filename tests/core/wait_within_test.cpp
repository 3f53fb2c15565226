// Waiting for a task at most a given time: the task's own result when it
// ends first, none at the limit while the task goes on to its end alone, and
// its failure when it fails first.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "core/runtime.hpp"

using namespace vestrano;
using namespace std::chrono_literals;

namespace {

// A task parked until the test resumes it, then answering `value`.
Task<int> parked(std::promise<Resume>& handed, std::promise<void>& ended, int value) {
  co_await suspend([&](Resume resume) { handed.set_value(std::move(resume)); });
  ended.set_value();
  co_return value;
}

Task<int> at_once(int value) { co_return value; }

Task<int> failing() {
  throw std::runtime_error("zepsute");
  co_return 0;
}

}  // namespace

TEST(WaitWithin, ATaskThatEndsFirstGivesItsResult) {
  Runtime rt(2, 1);
  rt.start();
  auto got = block_on(rt.io(), wait_within(std::chrono::seconds(30), at_once(7)));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 7);
}

TEST(WaitWithin, AtTheLimitGivesNoneAndTheTaskGoesOnToItsEnd) {
  Runtime rt(2, 1);
  rt.start();
  std::promise<Resume> handed;
  std::promise<void> ended;
  auto resume_of = handed.get_future();
  auto end_of = ended.get_future();
  auto got = block_on(rt.io(), wait_within(std::chrono::milliseconds(50), parked(handed, ended, 5)));
  EXPECT_FALSE(got);
  // The task was not cut: let go, it ends on its own.
  ASSERT_EQ(resume_of.wait_for(30s), std::future_status::ready);
  EXPECT_NE(end_of.wait_for(0s), std::future_status::ready);
  resume_of.get()();
  EXPECT_EQ(end_of.wait_for(30s), std::future_status::ready);
}

TEST(WaitWithin, ATaskThatFailsFirstFailsTheWait) {
  Runtime rt(2, 1);
  rt.start();
  EXPECT_THROW(block_on(rt.io(), wait_within(std::chrono::seconds(30), failing())), std::runtime_error);
}

// The per-return operation lock: one operation per return at a time, in the
// order they asked; other returns and other owners never wait.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <vector>

#include "core/runtime.hpp"
#include "orchestrators/returns/operation_lock.hpp"

namespace vestrano::orchestrators::returns {
namespace {

TEST(ReturnOperationLock, SameReturnWaitsInOrderOthersDoNot) {
  asio::io_context io;
  ReturnOperationLocks locks;
  std::vector<std::string> order;
  auto first = block_on(io, locks.lock(1, 10));
  for (int i = 0; i < 3; ++i) {
    asio::co_spawn(io, [&, i]() -> Task<void> {
      auto guard = co_await locks.lock(1, 10);
      order.push_back("same " + std::to_string(i));
    }, asio::detached);
  }
  // Another return of the owner and the same return id of another owner.
  auto other_return = block_on(io, locks.lock(1, 11));
  auto other_owner = block_on(io, locks.lock(2, 10));
  EXPECT_TRUE(other_return.owns());
  EXPECT_TRUE(other_owner.owns());
  io.restart();
  io.poll();
  EXPECT_TRUE(order.empty());
  first = ReturnOperationGuard();
  io.restart();
  io.run();
  EXPECT_EQ(order, (std::vector<std::string>{"same 0", "same 1", "same 2"}));
}

TEST(ReturnOperationLock, AFailedOperationLeavesTheLockFree) {
  asio::io_context io;
  ReturnOperationLocks locks;
  auto failing = [&]() -> Task<int> {
    auto guard = co_await locks.lock(5, 1);
    throw std::runtime_error("nieudana operacja");
  };
  EXPECT_THROW(block_on(io, failing()), std::runtime_error);
  io.restart();
  auto next = block_on(io, locks.lock(5, 1));
  EXPECT_TRUE(next.owns());
}

TEST(ReturnOperationLock, DeadEntriesStayUntilTheNextAcquisitionSweepsThem) {
  asio::io_context io;
  ReturnOperationLocks locks;
  {
    auto a = block_on(io, locks.lock(1, 1));
    io.restart();
    auto b = block_on(io, locks.lock(1, 2));
    EXPECT_EQ(locks.entry_count(), 2u);
  }
  EXPECT_EQ(locks.entry_count(), 2u);  // both dead, not yet swept
  io.restart();
  auto again = block_on(io, locks.lock(1, 1));  // sweeps both, creates a fresh one
  EXPECT_TRUE(again.owns());
  EXPECT_EQ(locks.entry_count(), 1u);
}

}  // namespace
}  // namespace vestrano::orchestrators::returns

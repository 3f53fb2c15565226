#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "core/running_jobs.hpp"

using namespace vestrano;

// The grace line names each job once, in order, with how many run; a job
// moved into a handler counts once and leaves when the handler goes.
TEST(RunningJobs, NamesWhatRunsUntilItEnds) {
  EXPECT_EQ(describe_running_jobs(), "");
  std::optional<RunningJob> dialog(std::in_place, "plugin:dialog|open");
  RunningJob first("get_orders");
  {
    RunningJob second("get_orders");
    RunningJob moved(std::move(second));
    EXPECT_EQ(describe_running_jobs(), "get_orders ×2, plugin:dialog|open");
  }
  EXPECT_EQ(describe_running_jobs(), "get_orders, plugin:dialog|open");
  dialog.reset();
  EXPECT_EQ(describe_running_jobs(), "get_orders");
}

#pragma once
// The jobs in progress by name (commands, plug-in calls on the blocking
// pool), for the log of a stop that takes longer than its grace: the line
// names what the program was still doing when it ended without waiting.
#include <string>
#include <string_view>

namespace vestrano {

// Counts `name` as running for its own lifetime.
class RunningJob {
 public:
  explicit RunningJob(std::string name);
  RunningJob(RunningJob&& other) noexcept;
  RunningJob& operator=(RunningJob&&) = delete;
  RunningJob(const RunningJob&) = delete;
  RunningJob& operator=(const RunningJob&) = delete;
  ~RunningJob();

 private:
  std::string name_;  // empty once moved from
};

// The jobs running now, by name in byte order, a name that runs several
// times with its count: "get_orders ×2, plugin:dialog|open"; empty when none.
std::string describe_running_jobs();

}  // namespace vestrano

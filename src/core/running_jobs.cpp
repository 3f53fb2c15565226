/*
 * Keeps a mutex-guarded count per job name, raised by a constructor and lowered by the destructor,
 * which the description reads under the same lock.
 */
#include "core/running_jobs.hpp"

#include <map>
#include <mutex>
#include <utility>

#include <fmt/format.h>

namespace vestrano {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, unsigned, std::less<>> running;
};

// Never destroyed: a job may still end on another thread while the process exits.
Registry& registry() {
  static auto* r = new Registry();
  return *r;
}

}  // namespace

RunningJob::RunningJob(std::string name) : name_(std::move(name)) {
  // An empty name marks a moved-from object, whose destructor skips the decrement, so an unnamed
  // job needs this placeholder.
  if (name_.empty()) name_ = "(bez nazwy)";
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  ++r.running[name_];
}

// The count moves along unchanged; emptying the source explicitly prevents a second decrement.
RunningJob::RunningJob(RunningJob&& other) noexcept : name_(std::exchange(other.name_, std::string())) {}

RunningJob::~RunningJob() {
  if (name_.empty()) return;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Dropping to zero erases the entry, so listed names have running jobs.
  if (auto it = r.running.find(name_); it != r.running.end() && --it->second == 0) r.running.erase(it);
}

std::string describe_running_jobs() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::string text;
  for (const auto& [name, count] : r.running) {
    if (!text.empty()) text += ", ";
    text += count > 1 ? fmt::format("{} ×{}", name, count) : name;
  }
  return text;
}

}  // namespace vestrano

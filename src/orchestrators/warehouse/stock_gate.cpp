// The stock sync gate and the failure marks.
#include "orchestrators/warehouse/stock_gate.hpp"

#include <mutex>
#include <set>
#include <utility>

namespace vestrano::stock_sync {

namespace {

struct FailureMarks {
  std::mutex mutex;
  std::set<std::pair<std::int64_t, std::optional<std::int64_t>>> marks;
};

FailureMarks& failure_marks() {
  static FailureMarks marks;
  return marks;
}

}  // namespace

AsyncSemaphore& warehouse_stock_sync_gate() {
  static AsyncSemaphore gate(1);
  return gate;
}

bool mark_warehouse_sync_failure(std::int64_t owner, std::optional<std::int64_t> event_id) {
  auto& marks = failure_marks();
  std::lock_guard lock(marks.mutex);
  return marks.marks.emplace(owner, event_id).second;
}

bool clear_warehouse_sync_failures(std::int64_t owner) {
  auto& marks = failure_marks();
  std::lock_guard lock(marks.mutex);
  // std::nullopt orders before every event id, so the owner's marks start here.
  auto first = marks.marks.lower_bound({owner, std::nullopt});
  auto last = first;
  while (last != marks.marks.end() && last->first == owner) ++last;
  if (first == last) return false;
  marks.marks.erase(first, last);
  return true;
}

}  // namespace vestrano::stock_sync

/*
 * One compare-and-swap out of kRunning decides the race for good; a thread-local pointer carries
 * each thread's deadline.
 */
#include "core/job_deadline.hpp"

namespace vestrano {

namespace {
thread_local JobDeadline* current_deadline = nullptr;
}  // namespace

bool JobDeadline::expire() {
  std::uint8_t expected = kRunning;
  if (state_.compare_exchange_strong(expected, kExpired)) return true;
  return expected == kExpired;
}

bool JobDeadline::allow_commit() {
  std::uint8_t expected = kRunning;
  if (state_.compare_exchange_strong(expected, kCommitted)) return true;
  // The failed exchange loaded the actual state into expected, so a job's later commits also pass.
  return expected == kCommitted;
}

JobDeadline* current_job_deadline() { return current_deadline; }

JobDeadlineScope::JobDeadlineScope(JobDeadline& deadline) : previous_(current_deadline) {
  current_deadline = &deadline;
}

// Restoring the outer deadline lets scopes nest.
JobDeadlineScope::~JobDeadlineScope() { current_deadline = previous_; }

}  // namespace vestrano

#pragma once
// The agreement between a blocking job and the command that waits for it
// under a time limit: once the command has answered that the job timed out,
// nothing the job commits afterwards may hold, and once the job has
// committed, the command waits for its real result instead of answering a
// time-out. Both sides race on one atomic state, so exactly one of the two
// wins: the commit and the answer always agree.
//
// The waiting side calls `expire` when its limit passes; the job's thread
// carries the deadline (JobDeadlineScope) and the database's commit hook asks
// `allow_commit` before every write transaction commits.
#include <atomic>
#include <cstdint>

namespace vestrano {

class JobDeadline {
 public:
  // The waiter's limit passed. True: the job has committed nothing, and from
  // now on every commit of it is refused (the waiter answers a time-out).
  // False: the job already committed, so the waiter must wait for its result.
  bool expire();
  // A commit of the job is about to happen. True: it may (and the waiter
  // will wait for the job's result); false: the waiter gave up, roll back.
  bool allow_commit();
  // Whether the waiter gave up: long work may stop early, as nothing it
  // commits will hold.
  bool expired() const { return state_.load() == kExpired; }

 private:
  static constexpr std::uint8_t kRunning = 0;
  static constexpr std::uint8_t kCommitted = 1;
  static constexpr std::uint8_t kExpired = 2;
  std::atomic<std::uint8_t> state_{kRunning};
};

// The deadline of the job running on this thread; none outside a watched job.
JobDeadline* current_job_deadline();
// Whether the job on this thread was given up by its waiter.
inline bool current_job_expired() {
  const JobDeadline* deadline = current_job_deadline();
  return deadline && deadline->expired();
}
// For a change of the job on this thread that is no database commit (a file
// renamed into place): whether it may take effect, agreed with the waiter as
// a commit is (`allow_commit`). Always true outside a watched job.
inline bool current_job_may_commit() {
  JobDeadline* deadline = current_job_deadline();
  return !deadline || deadline->allow_commit();
}

// Makes `deadline` the current one of this thread for the scope's life.
class JobDeadlineScope {
 public:
  explicit JobDeadlineScope(JobDeadline& deadline);
  ~JobDeadlineScope();
  JobDeadlineScope(const JobDeadlineScope&) = delete;
  JobDeadlineScope& operator=(const JobDeadlineScope&) = delete;

 private:
  JobDeadline* previous_;
};

}  // namespace vestrano

// The named holder of the database's write lock.
#include "db/lock_holder.hpp"

#include <mutex>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"

namespace vestrano::db {

namespace {

std::mutex holder_mutex;
std::optional<std::string> holder_now;

}  // namespace

LockHolderScope::LockHolderScope(std::string_view holder) {
  std::lock_guard lock(holder_mutex);
  previous_ = std::exchange(holder_now, std::string(holder));
}

LockHolderScope::~LockHolderScope() {
  std::lock_guard lock(holder_mutex);
  holder_now = std::move(previous_);
}

std::optional<std::string> current_lock_holder() {
  std::lock_guard lock(holder_mutex);
  return holder_now;
}

std::string lock_wait_answer() {
  if (auto holder = current_lock_holder()) return err::format_code_with_detail(err::local_write_timeout, {{"holder", *holder}});
  return std::string(err::local_write_timeout);
}

}  // namespace vestrano::db

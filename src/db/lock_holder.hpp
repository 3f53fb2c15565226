#pragma once
// What holds the database's write lock for a while, when the program knows:
// a long writer names itself for as long as it holds the lock, so that a
// write that waited for the lock and gave up can tell the seller what it
// waited for (db::map_db_task_error, the command limit).
#include <optional>
#include <string>
#include <string_view>

namespace vestrano::db {

// The holders are codes the front end tells in words ("errors.values.holder.<code>").
// "warehouse_import" ("Trwa import magazynu…"): the swap of a warehouse backup import.
inline constexpr std::string_view kWarehouseImportHolder = "warehouse_import";

// Names the holder from its construction to its end (the innermost one
// counts while several are alive).
class LockHolderScope {
 public:
  explicit LockHolderScope(std::string_view holder);
  ~LockHolderScope();
  LockHolderScope(const LockHolderScope&) = delete;
  LockHolderScope& operator=(const LockHolderScope&) = delete;

 private:
  std::optional<std::string> previous_;
};

// The holder named now; none when no long writer said so.
std::optional<std::string> current_lock_holder();

// The answer of a write that waited for the lock and gave up:
// "err_local_write_timeout", with the detail {"holder": <code>} when a
// holder is named now.
std::string lock_wait_answer();

}  // namespace vestrano::db

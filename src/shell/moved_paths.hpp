#pragma once
// The stored local paths of files that the earlier layout kept in the data
// root and that now live in the local-data directory.
#include <string_view>

#include "core/app_error.hpp"
#include "shell/dirs.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::shell {

// The computer setting that names the pair of folders whose stored paths were
// last brought over; a start on the same folders that moved nothing skips the
// rewrite, which reads the offers and the warehouse products whole.
inline constexpr std::string_view kMovedPathsSetting = "local_paths_updated_for";

// Rewrites paths under a folder of the earlier layout to the same file in the
// local-data directory, and records that it was done in the same
// transaction. It runs when `folders_moved` (this start moved a folder of the
// earlier layout) or when the recorded pair is not `paths` (a new database,
// a restored copy, or a data folder that moved); otherwise it reads nothing
// but the setting. Idempotent; it runs for the whole computer, not for one
// owner.
Status update_moved_paths(db::Connection& conn, const shell::AppPaths& paths, bool folders_moved);

}  // namespace vestrano::shell

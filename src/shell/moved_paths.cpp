/*
 * Brings stored file paths in three tables from the app-data root to the local-data root, once per
 * pair of folders. The pair is compared with a recorded setting first, and the new setting is
 * written after the updates but before the single commit, so a run that fails midway is not
 * recorded as done.
 */
#include "shell/moved_paths.hpp"

#include <fmt/format.h>

#include "db/repository/settings/settings_store.hpp"
#include "db/sqlite.hpp"

namespace vestrano::shell {

Status update_moved_paths(db::Connection& conn, const shell::AppPaths& paths, bool folders_moved) {
  if (paths.local_data == paths.app_data) return {};
  const std::string folders = fmt::format("{}\n{}", paths.app_data.string(), paths.local_data.string());
  if (!folders_moved) {
    auto recorded = db::settings::read_computer_setting(conn, kMovedPathsSetting);
    if (!recorded) return fail(std::move(recorded.error()));
    if (*recorded == folders) return {};
  }
  // ?1 is the old folder and ?2 the new one, both ending in "/". With "/a/img/" and "/b/img/",
  // "/a/img/x.png" keeps its text from character 8 and becomes "/b/img/x.png". Comparing with
  // substr instead of LIKE keeps "%" and "_" in folder names literal.
  static constexpr std::string_view kUpdates[] = {
      "UPDATE warehouse_products SET photo_path = ?2 || substr(photo_path, length(?1) + 1) "
      "WHERE substr(photo_path, 1, length(?1)) = ?1",
      "UPDATE offers SET thumbnail_url = ?2 || substr(thumbnail_url, length(?1) + 1) "
      "WHERE substr(thumbnail_url, 1, length(?1)) = ?1",
      "UPDATE OR IGNORE photo_uploads SET local_path = ?2 || substr(local_path, length(?1) + 1) "
      "WHERE substr(local_path, 1, length(?1)) = ?1",
  };
  auto tx = db::ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  for (auto name : shell::legacy_local_folders()) {
    const std::string from = (paths.app_data / name).string() + "/";
    const std::string to = (paths.local_data / name).string() + "/";
    for (auto sql : kUpdates) {
      if (auto done = conn.execute(sql, {db::Param(from), db::Param(to)}); !done) return fail(std::move(done.error()));
    }
  }
  if (auto noted = db::settings::write_computer_setting(conn, kMovedPathsSetting, folders); !noted)
    return fail(std::move(noted.error()));
  return tx->commit();
}

}  // namespace vestrano::shell

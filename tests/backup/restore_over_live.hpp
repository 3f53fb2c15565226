#pragma once
// A backup restored over the live data in a test, as the swap at the next
// start does it: what the live database holds of this computer's actions in
// flight is carried into the backup's copy (restore_database_backup), and
// the copy then replaces the live database under the pool's connections.
#include <cstdint>
#include <filesystem>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "backup/restore.hpp"
#include "db/derived_state.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"

namespace vestrano::backup::testing {

// The live database as it stands, copied to `copy` as a backup holds it.
inline void take_backup_copy(const db::Db& db, const std::filesystem::path& copy) {
  std::filesystem::remove(copy);
  auto live = db::get_pooled_connection(db);
  ASSERT_TRUE(live);
  auto copied = (*live)->execute("VACUUM INTO ?1", {db::Param(copy.string())});
  ASSERT_TRUE(copied) << copied.error().full_text();
}

// Every piece of derived state agrees with its recount from the rows.
inline void expect_derived_state_recounted(const db::Db& db) {
  auto conn = db::get_pooled_connection(db);
  ASSERT_TRUE(conn);
  for (const auto& state : db::derived_state()) {
    auto differences = db::derived_state_differences(**conn, state);
    ASSERT_TRUE(differences) << state.name << ": " << differences.error().full_text();
    EXPECT_TRUE(differences->empty()) << state.name << ": " << differences->front();
  }
}

inline void restore_over_live(const db::Db& db, const std::filesystem::path& live_file,
                              const std::filesystem::path& copy, std::int64_t owner) {
  auto carried = restore_database_backup(live_file, copy, owner);
  ASSERT_TRUE(carried) << carried.error().full_text();
  auto restored = db::Connection::open(copy, SQLITE_OPEN_READONLY);
  ASSERT_TRUE(restored) << restored.error().full_text();
  auto live = db::get_pooled_connection(db);
  ASSERT_TRUE(live);
  sqlite3_backup* put = sqlite3_backup_init((*live)->handle(), "main", (*restored)->handle(), "main");
  ASSERT_NE(put, nullptr);
  EXPECT_EQ(sqlite3_backup_step(put, -1), SQLITE_DONE);
  EXPECT_EQ(sqlite3_backup_finish(put), SQLITE_OK);
}

}  // namespace vestrano::backup::testing

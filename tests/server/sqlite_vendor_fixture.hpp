#pragma once
// The vendor fixture with the program's own SQLite store: a fresh database
// and secret store in a temporary folder of the test's own.
#include <filesystem>
#include <string>

#include <unistd.h>

#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "diagnostics/db_wiring.hpp"
#include "server/sqlite_store.hpp"
#include "server/vendor_fixture.hpp"
#include "telemetry/secret_store.hpp"

namespace vestrano::testing {

class SqliteVendorFixture : public VendorFixture {
 protected:
  explicit SqliteVendorFixture(const std::string& prefix) {
    dir = std::filesystem::temp_directory_path() /
          (prefix + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(secrets::init_secret_store(dir));
    diagnostics::install_diagnostics_db_hooks();
    auto opened = db::open_database_pool((dir / "vestrano.sqlite3").string());
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().full_text());
    pool = *opened;
    ctx->store = server::make_sqlite_vendor_store(rt, pool);
  }
  ~SqliteVendorFixture() override { std::filesystem::remove_all(dir); }

  // One value of the database as text, or the failure's text.
  std::string scalar(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool);
    auto text = db::query_one_row(**conn, "SELECT CAST((" + sql + ") AS TEXT)", {},
                                  [](const db::Row& r) { return r.column_text(0); });
    return text ? *text : text.error().full_text();
  }
  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool);
    auto done = (*conn)->execute(sql);
    ASSERT_TRUE(done) << done.error().full_text();
  }

  std::filesystem::path dir;
  db::Db pool;
};

}  // namespace vestrano::testing

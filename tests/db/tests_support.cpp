#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include <fmt/format.h>

#include "support.hpp"

namespace vestrano::db::testing {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() /
          fmt::format("vestrano-db-test-{}-{}-{}", ::getpid(), counter++, rd());
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void exec(Connection& conn, std::string_view sql) {
  auto r = conn.execute_batch(sql);
  ASSERT_TRUE(r.has_value()) << r.error().full_text() << "\nSQL: " << sql;
}

std::int64_t scalar(Connection& conn, std::string_view sql) {
  auto v = query_one_row(conn, sql, {}, [](const Row& row) { return row.column_i64(0); });
  EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().full_text()) << "\nSQL: " << sql;
  return v ? *v : -1;
}

std::string text_scalar(Connection& conn, std::string_view sql) {
  auto v = query_one_row(conn, sql, {}, [](const Row& row) { return row.column_text(0); });
  EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().full_text()) << "\nSQL: " << sql;
  return v ? *v : std::string();
}

void sign_in(Connection& conn, std::int32_t owner) {
  auto r = conn.execute("INSERT OR IGNORE INTO vestrano_accounts (id) VALUES (?1)", {owner});
  ASSERT_TRUE(r.has_value()) << r.error().full_text();
  auto text = std::to_string(owner);
  r = conn.execute(
      "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', ?1) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      {text});
  ASSERT_TRUE(r.has_value()) << r.error().full_text();
}

std::int64_t add_account(Connection& conn, std::int32_t owner, std::int64_t integration,
                         std::string_view platform, std::string_view account) {
  auto r = conn.execute(
      "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (?1, ?2, ?3, ?4)",
      {owner, integration, platform, account});
  EXPECT_TRUE(r.has_value()) << r.error().full_text();
  return conn.last_insert_rowid();
}

}  // namespace vestrano::db::testing

#pragma once
// Small checks shared by the warehouse repository tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "db/migrations/migrations.hpp"
#include "db/pool.hpp"
#include "support.hpp"

namespace vestrano::db::testing {

// The value, or a failed expectation with the failure's text.
template <class T>
T value_of(Result<T> r) {
  EXPECT_TRUE(r.has_value()) << r.error().full_text();
  return r ? std::move(*r) : T{};
}
inline void ok(const Status& s) { EXPECT_TRUE(s.has_value()) << s.error().full_text(); }
// The failure's full text, or a failed expectation when it succeeded.
inline std::string failure_of(const Status& r) {
  EXPECT_FALSE(r.has_value());
  return r ? std::string() : r.error().full_text();
}
template <class T>
std::string failure_of(const Result<T>& r) {
  EXPECT_FALSE(r.has_value());
  return r ? std::string() : r.error().full_text();
}

// A plain connection to `path`, its file migrated up to the migration named
// `name` (that one not run).
inline auto open_before_migration(const std::string& path, std::string_view name) {
  auto conn = open_database_connection(path);
  EXPECT_TRUE(conn.has_value());
  const auto& list = migrations();
  const auto at = std::find_if(list.begin(), list.end(), [&](const Migration& m) { return m.name == name; });
  EXPECT_NE(at, list.end()) << name;
  if (conn && at != list.end()) {
    EXPECT_TRUE(run_schema_migrations_up_to(**conn, static_cast<int>(at - list.begin())).has_value());
  }
  return conn;
}

// A fresh file with owners 2 and 1 (1 signed in) and a pooled connection.
class OwnersDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value()) << pool.error().full_text();
    db_ = *pool;
    set_list_tunings(db_, tunings_);
    auto c = get_pooled_connection(db_);
    ASSERT_TRUE(c.has_value());
    conn_.emplace(std::move(*c));
    sign_in(conn(), 2);
    sign_in(conn(), 1);
  }
  Connection& conn() { return **conn_; }

  // The list tunings of this test's database (a fixture sets them small in
  // its constructor, so that a few hundred rows reach the roads of many).
  ListTunings tunings_;
  TempDir dir_;
  Db db_;
  std::optional<PooledConnection> conn_;
};

}  // namespace vestrano::db::testing

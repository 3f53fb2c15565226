#pragma once
// A running runtime and a fresh database with owner 1 signed in, for the
// tests of the orders synchronisation; the error-output lines are captured.
#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "support.hpp"

namespace vestrano::orders {

class OrdersDbFixture : public ::testing::Test {
 protected:
  OrdersDbFixture() : runtime_(2, 2) { runtime_.start(); }
  ~OrdersDbFixture() override { runtime_.stop(); }

  void SetUp() override {
    auto pool = db::open_database_pool(dir_.file("vestrano.sqlite3"));
    ASSERT_TRUE(pool.has_value());
    db_ = *pool;
    auto c = db::get_pooled_connection(db_);
    db::testing::sign_in(**c, 1);
  }
  std::int64_t count(std::string_view sql) {
    auto c = db::get_pooled_connection(db_);
    return db::testing::scalar(**c, sql);
  }
  std::string text(std::string_view sql) {
    auto c = db::get_pooled_connection(db_);
    return db::testing::text_scalar(**c, sql);
  }

  db::testing::TempDir dir_;
  db::testing::CapturedLines lines_;
  Runtime runtime_;
  db::Db db_;
};

}  // namespace vestrano::orders

#pragma once
// Small checks shared by the warehouse repository tests.
#include <gtest/gtest.h>

#include <string>

#include "core/app_error.hpp"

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

}  // namespace vestrano::db::testing

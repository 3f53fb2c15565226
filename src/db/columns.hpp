#pragma once
// Reads a row's columns 0, 1, ... into variables by their types; the first
// failing column's failure is the result. A type of its own (an enum column,
// say) takes part through a read_column overload in its namespace.
#include <cstdint>
#include <optional>
#include <string>

#include "db/sqlite.hpp"

namespace vestrano::db {

namespace detail {
template <class T>
Status assign_column(Result<T> value, T& out) {
  if (!value) return fail(std::move(value.error()));
  out = std::move(*value);
  return {};
}
}  // namespace detail

inline Status read_column(const Row& r, int i, std::int64_t& out) { return detail::assign_column(r.column_i64(i), out); }
inline Status read_column(const Row& r, int i, bool& out) { return detail::assign_column(r.column_bool(i), out); }
inline Status read_column(const Row& r, int i, std::string& out) { return detail::assign_column(r.column_text(i), out); }
inline Status read_column(const Row& r, int i, std::optional<std::string>& out) {
  return detail::assign_column(r.column_optional_text(i), out);
}
inline Status read_column(const Row& r, int i, std::optional<std::int64_t>& out) {
  return detail::assign_column(r.column_optional_i64(i), out);
}

template <class... Out>
Status read_columns(const Row& r, Out&... out) {
  int index = 0;
  Status status;
  ((status = status ? read_column(r, index++, out) : status), ...);
  return status;
}

}  // namespace vestrano::db

#pragma once
// What a connection keeps of the data between statements (a list's found
// ids, counters and keys), valid only while the data stays as it was when
// it was kept. The stamp is SQLite's data version, which moves with every
// commit of another connection, and the number of rows this connection has
// changed: when either has moved, what was kept is dropped before anything
// is read, so a page never shows numbers older than the data. Inside a
// transaction nothing is kept or reused (its writes may still roll back).
// What a connection kept goes when it closes.
#include <memory>

#include "core/app_error.hpp"

namespace vestrano::db {

class Connection;

namespace detail {
using MakeKept = std::shared_ptr<void> (*)();
Result<std::shared_ptr<void>> kept_slot(Connection& conn, const void* kind, MakeKept make, bool lasting);

template <class T, bool Lasting>
Result<std::shared_ptr<T>> kept_of(Connection& conn) {
  static const char kind = 0;  // one slot per type
  auto slot = kept_slot(
      conn, &kind, [] { return std::static_pointer_cast<void>(std::make_shared<T>()); }, Lasting);
  if (!slot) return fail(std::move(slot.error()));
  return std::static_pointer_cast<T>(std::move(*slot));
}
}  // namespace detail

// The connection's `T` (default-made the first time and after every change
// of the data) for the data as it is now; none inside a transaction.
template <class T>
Result<std::shared_ptr<T>> kept_data(Connection& conn) {
  return detail::kept_of<T, false>(conn);
}

// The connection's `T` kept across changes of the data, for what carries its
// own mark of the data it was read from (a number triggers move) and is
// checked against it before use; none inside a transaction.
template <class T>
Result<std::shared_ptr<T>> kept_across_changes(Connection& conn) {
  return detail::kept_of<T, true>(conn);
}

}  // namespace vestrano::db

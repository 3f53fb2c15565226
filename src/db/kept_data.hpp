#pragma once
// What a connection keeps of the data between statements (a list's found
// ids, counters and keys), valid only while the data stays as it was when
// it was kept. The stamp is SQLite's data version, which moves with every
// commit of another connection, and the number of rows this connection has
// changed: when either has moved, what was kept is dropped before anything
// is read, so a page never shows numbers older than the data. Inside a
// write transaction nothing is kept or reused (its writes may still roll
// back); inside a read transaction the stamps are its snapshot's.
// What a connection kept goes when it closes.
//
// The connections of one pool also share one copy per kind of what is kept
// across changes (a list's keys: megabytes for many orders), so that a
// connection does not read again what another has just read. A shared copy
// is never changed: whoever brings it up to the data changes a copy of it
// and shares that in turn. Besides, a pool holds one store per kind that
// its connections change in place under the store's own lock (pool_kept).
// Both go with the pool: a restore is put in place before a pool opens, so
// nothing a pool keeps was read from other data.
#include <memory>
#include <utility>

#include "core/app_error.hpp"

namespace vestrano::db {

class Connection;

// The copies the connections of one pool share; the pool owns it for as
// long as it has connections on its file.
class SharedKept;
std::shared_ptr<SharedKept> make_shared_kept();
// Makes `conn` one of the connections that share `store`'s copies (a
// connection opened outside a pool shares nothing).
void join_shared_kept(Connection& conn, std::shared_ptr<SharedKept> store);

// A page's reads in one snapshot: a read transaction from its first read
// to its end, so that a page read in pieces never shows a write committed
// between two of them, and the kept copies' stamps are checked inside it.
// Inside the caller's own transaction it adds nothing.
class PageSnapshot {
 public:
  static Result<PageSnapshot> begin(Connection& conn);
  PageSnapshot(PageSnapshot&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  PageSnapshot& operator=(PageSnapshot&&) = delete;
  ~PageSnapshot();

 private:
  explicit PageSnapshot(Connection* conn) : conn_(conn) {}
  Connection* conn_;
};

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

// Whether `offered` takes the place of `held` in the shared slot.
using Replaces = bool (*)(const void* offered, const void* held);
std::shared_ptr<const void> shared_slot(Connection& conn, const void* kind);
void offer_shared_slot(Connection& conn, const void* kind, std::shared_ptr<const void> offered, Replaces replaces);

template <class T>
struct SharedKind {
  static constexpr char kind = 0;   // one slot per type
  static constexpr char store = 0;  // one pool store per type
};
std::shared_ptr<void> pool_store(Connection& conn, const void* kind, MakeKept make);
}  // namespace detail

// The connection's `T` (default-made the first time and after every change
// of the data) for the data as it is now; none inside a write transaction.
template <class T>
Result<std::shared_ptr<T>> kept_data(Connection& conn) {
  return detail::kept_of<T, false>(conn);
}

// The connection's `T` kept across changes of the data, for what carries its
// own mark of the data it was read from (a number triggers move) and is
// checked against it before use; none inside a write transaction.
template <class T>
Result<std::shared_ptr<T>> kept_across_changes(Connection& conn) {
  return detail::kept_of<T, true>(conn);
}

// The pool's one `T` (default-made the first time a connection of the pool
// asks), which every connection of the pool reads and changes under `T`'s
// own lock: for small, bounded stores of what one connection counted and
// the others may take (each entry carrying the mark it was counted at); none
// outside a pool or inside a write transaction, whose writes may roll back.
template <class T>
std::shared_ptr<T> pool_kept(Connection& conn) {
  return std::static_pointer_cast<T>(detail::pool_store(
      conn, &detail::SharedKind<T>::store, [] { return std::static_pointer_cast<void>(std::make_shared<T>()); }));
}

// The copy of `T` that the connection's pool shares; none outside a pool,
// inside a write transaction or before any connection shared one.
template <class T>
std::shared_ptr<const T> shared_kept(Connection& conn) {
  return std::static_pointer_cast<const T>(detail::shared_slot(conn, &detail::SharedKind<T>::kind));
}

// Shares `offered` with the connection's pool, in place of the copy shared
// now when there is none or `replaces(offered, shared)`; nothing outside a
// pool or inside a write transaction. `offered` must not change from now on.
template <class T, bool (*Replaces)(const T& offered, const T& held)>
void share_kept(Connection& conn, std::shared_ptr<const T> offered) {
  detail::offer_shared_slot(
      conn, &detail::SharedKind<T>::kind, std::move(offered),
      [](const void* mine, const void* held) { return Replaces(*static_cast<const T*>(mine), *static_cast<const T*>(held)); });
}

}  // namespace vestrano::db

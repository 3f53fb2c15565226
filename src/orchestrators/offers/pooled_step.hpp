#pragma once
// One database step of the offers area on its own pooled connection, held
// only for that step.
#include <utility>

#include "core/app_error.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"

namespace vestrano::offers {

template <class F>
auto on_connection(const db::Db& db, F work) -> decltype(work(std::declval<db::Connection&>())) {
  auto conn = db::get_pooled_connection(db);
  if (!conn) return fail(std::move(conn.error()));
  return work(**conn);
}

}  // namespace vestrano::offers

#pragma once
// A count of the shipments tab's order view held inside its count
// statement on one connection until released, so that a test sees what
// others do while a search's first count runs.
#include <condition_variable>
#include <mutex>
#include <string_view>

#include <sqlite3.h>

#include "db/sqlite.hpp"

namespace vestrano::testing {

// A broad search's counters counted again (not brought on by the moves).
inline constexpr std::string_view kRecount = "count(*) FROM shipments s INDEXED BY shipments_order_status_date_idx";

// Stops a connection's count of a search's counters inside its count
// statement until released.
struct HeldCount {
  std::mutex m;
  std::condition_variable changed;
  bool counting = false, held = false, released = false;
  void hold(db::Connection& c) {
    sqlite3_trace_v2(
        c.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* h, void* stmt, void*) {
          const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
          if (sql && std::string_view(sql).find(kRecount) != std::string_view::npos)
            static_cast<HeldCount*>(h)->counting = true;
          return 0;
        },
        this);
    sqlite3_progress_handler(
        c.handle(), 1,
        [](void* h) {
          auto& hold = *static_cast<HeldCount*>(h);
          if (!hold.counting) return 0;
          std::unique_lock lock(hold.m);
          hold.held = true;
          hold.changed.notify_all();
          hold.changed.wait(lock, [&] { return hold.released; });
          return 0;
        },
        this);
  }
  void wait_held() {
    std::unique_lock lock(m);
    changed.wait(lock, [&] { return held; });
  }
  void release() {
    {
      std::lock_guard lock(m);
      released = true;
    }
    changed.notify_all();
  }
  static void stop(db::Connection& c) {
    sqlite3_progress_handler(c.handle(), 0, nullptr, nullptr);
    sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
  }
};

}  // namespace vestrano::testing

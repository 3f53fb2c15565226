#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/hooks.hpp"

#include "db/pool.hpp"

namespace vestrano::db::testing {

// A fresh directory removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A migrated database in a fresh folder, with one of its pooled connections
// held for the test as `c`.
struct MigratedDatabase : ::testing::Test {
  TempDir dir;
  Db db;
  std::optional<PooledConnection> held;
  Connection* c = nullptr;

  void SetUp() override {
    auto opened = open_database_pool(dir.file("vestrano.sqlite3"));
    ASSERT_TRUE(opened.has_value());
    db = *opened;
    held.emplace(std::move(*get_pooled_connection(db)));
    c = &held->connection();
  }
};

// Runs a statement or script and fails the test on error.
void exec(Connection& conn, std::string_view sql);
// The integer in the first column of the first row.
std::int64_t scalar(Connection& conn, std::string_view sql);
std::string text_scalar(Connection& conn, std::string_view sql);

// Signs an owner in: the owner row and "srv_owner_id".
void sign_in(Connection& conn, std::int32_t owner);
// An account of the owner; returns its id.
std::int64_t add_account(Connection& conn, std::int32_t owner, std::int64_t integration,
                         std::string_view platform, std::string_view account);

// One change of the data under a paged list, and whether it can move one of
// the list's rows in or out or along its order.
struct ListChange {
  std::string sql;
  bool moves = false;
};
// Makes each change in turn, on `other` and on `conn` alternately, and checks
// that what `conn` knows of the positions in `list` (KeptList)
// stays across the changes that cannot move a row and goes with those that
// can; `walk` reads pages against the plain reading before the first change
// and after each. A table too long for one test checks the changes
// [first, end) a test: those before `first` are made as before, unchecked,
// and the walk starts after them.
void expect_positions_follow_changes(Connection& conn, Connection& other, std::string_view list,
                                     const std::vector<ListChange>& changes, const std::function<void()>& walk,
                                     std::size_t first = 0, std::size_t end = SIZE_MAX);

// The pages a seller visits in a list of `pages` pages, in an order that
// meets every road a page can be read by: the first pages in turn, the last
// and the one before it, the middle and its neighbours both ways, a page
// revisited, jumps between known pages, and pages past the end.
inline std::vector<std::uint64_t> page_walk(std::uint64_t pages) {
  const std::uint64_t last = pages == 0 ? 0 : pages - 1, middle = pages / 2;
  return {0, 1, 2, last, last == 0 ? 0 : last - 1, middle, middle + 1, middle == 0 ? 0 : middle - 1,
          middle > 3 ? middle - 3 : 0, 1, last, middle + 2, 0, last + 1, last + 5};
}

// Reads every page of page_walk(pages) and the middle one again, makes
// `change` (a write between two pages), and reads the middle page's two
// neighbours, where the change may have moved rows from or to.
void expect_pages_across_a_change(std::uint64_t pages, const std::function<void(std::uint64_t)>& read,
                                  const std::function<void()>& change);

// One list of a table of filter combinations: its name (the trace of a
// failure), its number of pages and a reading of one page checked against
// the plain reading.
struct PagedList {
  std::string name;
  std::uint64_t pages = 0;
  std::function<void(std::uint64_t)> read;
};
// Pages through every list of `lists` on one connection, a few lists at a
// time (fewer than the connection keeps the places of) one page of each in
// turn: every page forward from the first, every page backward from the
// last, then the jumps of page_walk. Each step from a page read before so
// meets what the connection kept of the other lists, and a place kept
// under less than the whole filter shows. Then the same after ANALYZE,
// whose statistics turn the planner to other roads (a seller's folder may
// hold them; a fixture that analysed its data takes this round only); the
// data stays as it was, and so do the plain readings.
void expect_lists_paged(Connection& conn, const std::vector<PagedList>& lists);
// A table of lists too long for one test takes a part of its groups (the
// lists expect_lists_paged pages together) a test: together the parts read
// the same pages in the same turns. A list outside the part is built as an
// empty PagedList, so that the lists keep their places.
inline constexpr std::size_t kListsPagedAtOnce = 24;
struct PagedGroups {
  std::size_t first = 0, end = 0;  // the groups [first, end)
  constexpr bool holds(std::size_t list) const {
    return list / kListsPagedAtOnce >= first && list / kListsPagedAtOnce < end;
  }
};
// Part `part` (0 to parts - 1) of the groups of a table of `lists` lists.
constexpr PagedGroups paged_groups_part(std::size_t lists, std::size_t part, std::size_t parts) {
  const std::size_t groups = (lists + kListsPagedAtOnce - 1) / kListsPagedAtOnce;
  return {groups * part / parts, groups * (part + 1) / parts};
}
// The groups `groups` of `lists` paged as expect_lists_paged pages them.
void expect_lists_paged(Connection& conn, const std::vector<PagedList>& lists, PagedGroups groups);

// The rows of page `index` of `size` rows of a list whose rows are `all`.
template <class Row>
std::vector<Row> page_of(const std::vector<Row>& all, std::uint64_t index, std::uint64_t size) {
  const auto from = std::min<std::uint64_t>(all.size(), index * size);
  const auto to = std::min<std::uint64_t>(all.size(), from + size);
  return std::vector<Row>(all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(to));
}

// Installs hooks that collect the error-output lines and journal records, and
// a reversible stand-in for the secret store ("dpapi:v1:" and the text
// reversed; blobs are the text's bytes reversed). Restores the fallbacks at
// the end.
struct CapturedLines {
  std::mutex m;
  std::vector<std::string> lines;
  int records = 0;          // journal record and error report
  int journal_records = 0;  // journal record only
  int report_user_cleared = 0;
  CapturedLines();
  ~CapturedLines();
  std::vector<std::string> take();
};

// The statements `run` sends through `c`, as SQLite expands them (with
// their values).
template <class F>
std::vector<std::string> traced(Connection& c, F&& run) {
  std::vector<std::string> statements;
  sqlite3_trace_v2(
      c.handle(), SQLITE_TRACE_STMT,
      [](unsigned, void* seen, void* stmt, void*) {
        char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
        static_cast<std::vector<std::string>*>(seen)->push_back(sql ? sql : "");
        sqlite3_free(sql);
        return 0;
      },
      &statements);
  run();
  sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
  return statements;
}

}  // namespace vestrano::db::testing

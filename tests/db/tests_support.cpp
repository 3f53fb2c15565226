/*
 * Gives database tests their scaffolding: temporary folders, checked SQL helpers, seeded rows,
 * captured hook output and drivers that read paged lists in demanding orders. The drivers take the
 * page reading as a callback, which does its own checking, and decide only which page is read when
 * and where writes or ANALYZE fall between reads. Failures travel through the running test's gtest
 * state, because an ASSERT inside a helper or callback returns from that function alone. Longer
 * drivers therefore look at that state before going on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>

#include <fmt/format.h>

#include "support.hpp"

#include "db/kept_list.hpp"
#include "db/page_positions.hpp"

namespace vestrano::db::testing {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  // Process id, in-process counter and a random number together keep folders apart, both between
  // tests of one run and between test processes running at once.
  path_ = std::filesystem::temp_directory_path() /
          fmt::format("vestrano-db-test-{}-{}-{}", ::getpid(), counter++, rd());
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal in `ec` instead of throwing, which a
  // destructor must not do.
  std::filesystem::remove_all(path_, ec);
}

void exec(Connection& conn, std::string_view sql) {
  auto r = conn.execute_batch(sql);
  ASSERT_TRUE(r.has_value()) << r.error().full_text() << "\nSQL: " << sql;
}

std::int64_t scalar(Connection& conn, std::string_view sql) {
  auto v = query_one_row(conn, sql, {}, [](const Row& row) { return row.column_i64(0); });
  // EXPECT rather than ASSERT, since ASSERT needs a function returning void. After a failure the
  // caller goes on with -1.
  EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().full_text()) << "\nSQL: " << sql;
  return v ? *v : -1;
}

std::string text_scalar(Connection& conn, std::string_view sql) {
  auto v = query_one_row(conn, sql, {}, [](const Row& row) { return row.column_text(0); });
  EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().full_text()) << "\nSQL: " << sql;
  return v ? *v : std::string();
}

void sign_in(Connection& conn, std::int32_t owner) {
  // An owner row that already exists is left as it is, so signing in the same owner twice works.
  auto r = conn.execute("INSERT OR IGNORE INTO vestrano_accounts (id) VALUES (?1)", {owner});
  ASSERT_TRUE(r.has_value()) << r.error().full_text();
  auto text = std::to_string(owner);
  // The key holds one owner at a time: signing in a second owner replaces the first, while both
  // owner rows stay.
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
  // Must follow the insert directly on the same connection, as another insert there would change
  // the id returned.
  return conn.last_insert_rowid();
}

// The hooks capture `this`, so the object has to stay in place while they are installed; the
// destructor replaces them with an empty set.
CapturedLines::CapturedLines() {
  DbHooks h;
  h.print_error_line = [this](std::string_view line) {
    std::lock_guard lock(m);
    lines.emplace_back(line);
  };
  h.record_error = [this](std::string_view, std::string_view, std::string_view) {
    std::lock_guard lock(m);
    ++records;
  };
  h.journal_error = [this](std::string_view, std::string_view) {
    std::lock_guard lock(m);
    ++journal_records;
  };
  h.clear_report_user = [this] { ++report_user_cleared; };
  h.encode_secret = [](std::string_view plain) -> Result<std::string> {
    return "dpapi:v1:" + std::string(plain.rbegin(), plain.rend());
  };
  h.decode_secret = [](std::string_view stored) -> std::string {
    // Text without the prefix comes back unchanged. With it, "abc" is stored as "dpapi:v1:cba" and
    // decoded to "abc"; the 9 removed below is the prefix's length.
    if (!stored.starts_with("dpapi:v1:")) return std::string(stored);
    stored.remove_prefix(9);
    return std::string(stored.rbegin(), stored.rend());
  };
  h.protect_blob = [](std::string_view plain) -> Result<std::vector<std::uint8_t>> {
    return std::vector<std::uint8_t>(plain.rbegin(), plain.rend());
  };
  h.unprotect_blob = [](const std::vector<std::uint8_t>& blob) -> Result<std::vector<std::uint8_t>> {
    return std::vector<std::uint8_t>(blob.rbegin(), blob.rend());
  };
  install_db_hooks(std::move(h));
}

CapturedLines::~CapturedLines() { install_db_hooks({}); }

std::vector<std::string> CapturedLines::take() {
  std::lock_guard lock(m);
  // Leaves `lines` empty, so the next call returns only what was printed since. The counters are
  // not reset.
  return std::exchange(lines, {});
}

void expect_pages_across_a_change(std::uint64_t pages, const std::function<void(std::uint64_t)>& read,
                                  const std::function<void()>& change) {
  for (auto index : page_walk(pages)) read(index);
  const std::uint64_t middle = pages / 2;
  // The walk ends past the last page, so the middle is read once more to be the page visited just
  // before the change.
  read(middle);
  change();
  // A failed ASSERT inside `change` ends only the callback; without this check the neighbours
  // would be read over data that was not changed as planned.
  if (::testing::Test::HasFatalFailure()) return;
  // With 10 pages the middle is 5, and pages 6 and 4 are read.
  for (auto index : {middle + 1, middle == 0 ? 0 : middle - 1}) read(index);
}

namespace {

// Pages the lists [first, end) of `paged` together, one page of each in turn.
void page_lists_together(const std::vector<PagedList>& paged, std::size_t first, std::size_t end) {
  std::vector<std::vector<std::uint64_t>> orders;
  for (std::size_t i = first; i < end; ++i) {
    std::vector<std::uint64_t> order;
    for (std::uint64_t page = 0; page < paged[i].pages; ++page) order.push_back(page);
    // Testing before decrementing keeps the unsigned counter from wrapping: 3 pages give 2, 1, 0,
    // and 0 pages give nothing.
    for (std::uint64_t page = paged[i].pages; page-- > 0;) order.push_back(page);
    // Added even for a list of 0 pages, so `read` must be callable and accept indexes past the
    // end.
    for (auto index : page_walk(paged[i].pages)) order.push_back(index);
    orders.push_back(std::move(order));
  }
  for (std::size_t step = 0;; ++step) {
    bool any = false;
    for (std::size_t i = first; i < end; ++i) {
      const auto& order = orders[i - first];
      // Lists differ in length; a finished one sits out while the longer ones go on, and the loop
      // ends at the first step no list has.
      if (step >= order.size()) continue;
      any = true;
      SCOPED_TRACE(fmt::format("{}, page {} (step {})", paged[i].name, order[step], step));
      paged[i].read(order[step]);
      if (::testing::Test::HasFailure()) return;  // one list's first wrong page tells it
    }
    if (!any) break;
  }
}

// Both rounds (without and with the planner's statistics) over the groups
// [first_group, end_group) of `paged`.
void page_groups(Connection& conn, const std::vector<PagedList>& paged, std::size_t first_group,
                 std::size_t end_group) {
  // A fixture that analysed its data already takes the second round only.
  const bool had_statistics = scalar(conn, "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'") > 0;
  // The order matters: ANALYZE leaves sqlite_stat1 in the database, so the round without
  // statistics can only come first. A later call on the same database then finds the table and
  // takes the second round only.
  for (const bool analyzed : {false, true}) {
    if (!analyzed && had_statistics) continue;
    SCOPED_TRACE(analyzed ? "with the planner's statistics" : "without statistics");
    if (analyzed) exec(conn, "ANALYZE");
    // A few lists at a time: fewer than a connection keeps the places of
    // (64 lists), so that what each list learnt stays for its next page.
    for (std::size_t group = first_group; group < end_group; ++group) {
      const auto first = group * kListsPagedAtOnce;
      // The last group may be short: with 50 lists, group 2 starts at 48 and ends at 50, not 72.
      page_lists_together(paged, first, std::min(paged.size(), first + kListsPagedAtOnce));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace

void expect_lists_paged(Connection& conn, const std::vector<PagedList>& paged) {
  // Rounds up so that a short last group counts: 50 lists make (50 + 23) / 24 = 3 groups.
  page_groups(conn, paged, 0, (paged.size() + kListsPagedAtOnce - 1) / kListsPagedAtOnce);
}

void expect_lists_paged(Connection& conn, const std::vector<PagedList>& paged, PagedGroups groups) {
  // Splitting into more parts than there are groups leaves some parts empty: 30 lists make 2
  // groups, and part 0 of 3 is [0, 0). Such a part fails here instead of passing without reading a
  // page.
  ASSERT_LT(groups.first, groups.end) << "no group of the " << paged.size() << " lists";
  // With 50 lists the bound is 73: an end of 3 groups gives 72 and passes, 4 gives 96 and fails.
  ASSERT_LE(groups.end * kListsPagedAtOnce, paged.size() + kListsPagedAtOnce - 1) << "past the lists";
  page_groups(conn, paged, groups.first, groups.end);
}

void expect_positions_follow_changes(Connection& conn, Connection& other, std::string_view list,
                                     const std::vector<ListChange>& changes, const std::function<void()>& walk,
                                     std::size_t first, std::size_t end) {
  // The list's mark, which what `conn` keeps of the list holds for.
  auto known = [&]() -> std::optional<std::int64_t> {
    auto mark = list_mark(conn, list);
    EXPECT_TRUE(mark.has_value());
    return mark ? std::optional(*mark) : std::nullopt;
  };
  // Flips after every change, the unchecked ones included, so even-numbered changes go through
  // `other` and odd ones through `conn` however the table is split into parts.
  bool on_other = true;
  // The changes before the part, on the same connections in turn.
  for (std::size_t i = 0; i < first && i < changes.size(); ++i) {
    auto wrote = (on_other ? other : conn).execute(changes[i].sql);
    on_other = !on_other;
    ASSERT_TRUE(wrote.has_value()) << wrote.error().full_text();
  }
  walk();
  for (std::size_t i = first; i < std::min(end, changes.size()); ++i) {
    const auto& change = changes[i];
    SCOPED_TRACE(change.sql);
    const auto before = known();
    ASSERT_NE(before, std::nullopt);
    auto wrote = (on_other ? other : conn).execute(change.sql);
    on_other = !on_other;
    ASSERT_TRUE(wrote.has_value()) << wrote.error().full_text();
    // The mark is compared before the walk reads again: it must differ exactly when the change can
    // move a row.
    EXPECT_EQ(known() != before, change.moves);
    walk();
  }
  // Inside a write transaction nothing is known (its writes may roll back).
  exec(conn, "BEGIN IMMEDIATE");
  {
    // The inner block ends the snapshot and the kept list before ROLLBACK closes the transaction
    // they were opened in.
    auto snapshot = PageSnapshot::begin(conn);
    ASSERT_TRUE(snapshot.has_value());
    auto kept = KeptList::open(conn, *snapshot, list);
    ASSERT_TRUE(kept.has_value());
    // No write has been made in this transaction; being inside it is enough for nothing to be
    // held.
    EXPECT_FALSE((*kept)->held());
  }
  exec(conn, "ROLLBACK");
}

}  // namespace vestrano::db::testing

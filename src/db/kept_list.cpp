#include "db/kept_list.hpp"

#include <utility>

#include <fmt/format.h>

#include "db/sqlite.hpp"

namespace vestrano::db {

namespace {

// The lists a connection keeps, by name.
struct KeptLists {
  std::map<std::string, std::shared_ptr<KeptList>, std::less<>> lists;
};

}  // namespace

Result<std::int64_t> list_mark(Connection& conn, std::string_view list) {
  auto mark = query_optional_row(conn, "SELECT n FROM list_versions WHERE list = ?", {list},
                                 [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
  if (!mark) return fail(std::move(mark.error()));
  if (!*mark) return fail_message(fmt::format("Brak licznika zmian listy {}", list));
  return **mark;
}

Result<std::shared_ptr<KeptList>> KeptList::open(Connection& conn, const PageSnapshot& /*snapshot*/,
                                                 std::string_view list, Moves moves) {
  // The slots first (none inside a write transaction), then the mark: the
  // page's first read, which sets its snapshot.
  auto kept = kept_across_changes<KeptLists>(conn);
  if (!kept) return fail(std::move(kept.error()));
  auto mark = list_mark(conn, list);
  if (!mark) return fail(std::move(mark.error()));
  std::shared_ptr<KeptList> mine;
  if (*kept) {
    auto& slot = (*kept)->lists[std::string(list)];
    if (!slot) slot = std::make_shared<KeptList>(conn.list_tunings(), moves, true);
    mine = slot;
  } else {
    mine = std::make_shared<KeptList>(conn.list_tunings(), moves, false);
  }
  mine->move_to(*mark);
  return mine;
}

void KeptList::move_to(std::int64_t mark) {
  if (mark == mark_) return;
  mark_ = mark;
  // Shapes of a list whose moves are carried stay, each with the mark it
  // was learnt at, and are no road until carried.
  if (moves_ == Moves::Dropped) positions_.clear();
  positions_.at_mark(mark);
  counts_.clear();
  extras_.clear();
}

Status KeptList::carry(const std::string& shape, const Carry& carry) {
  const auto* known = positions_.shape(shape);
  if (!known || known->version == mark_) return {};
  std::optional<std::map<std::int64_t, SortKey>> carried;
  // A shape learnt at a later mark than this page's snapshot (the page began
  // before a change another page of the connection has already seen) cannot
  // be carried back.
  if (moves_ == Moves::Carried && known->version < mark_ && !known->rows.empty()) {
    auto moved = carry(*known, mark_);
    if (!moved) return fail(std::move(moved.error()));
    carried = std::move(*moved);
  }
  positions_.replace(shape, PagePositions::Shape{carried ? std::move(*carried) : std::map<std::int64_t, SortKey>{},
                                                 mark_});
  return {};
}

std::optional<std::int64_t> KeptList::count(const std::string& shape) const {
  auto it = counts_.find(shape);
  if (it == counts_.end()) return std::nullopt;
  return it->second;
}

void KeptList::keep_count(const std::string& shape, std::int64_t n) {
  if (!counts_.contains(shape) && counts_.size() >= most_counts_) counts_.clear();
  counts_.insert_or_assign(shape, n);
}

Result<std::int64_t> KeptList::counted(Connection& conn, std::string_view sql, const Params& values) {
  const auto shape = page_shape(sql, values);
  if (auto known = count(shape)) return *known;
  auto n = query_one_row(conn, sql, values, [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
  if (!n) return fail(std::move(n.error()));
  keep_count(shape, *n);
  return *n;
}

}  // namespace vestrano::db

#pragma once
// What a connection keeps of one paged list between its pages: the known
// rows of each shape (a statement and its bound values, see
// db/page_positions.hpp), the list's length under each filter, and the
// list's own kept copies (one of each type). It is the one page memory of
// every list.
//
// Its one mark is the list's row in list_versions, which the triggers of
// every table whose change can move a row of the list, change its count or
// what the list keeps move. The page reads it first in its snapshot
// (PageSnapshot), so that the mark and the page's rows come from one
// snapshot: what the page learns is kept under the mark read at its start,
// and data changed meanwhile is caught at the next page. When the mark has
// moved since a shape was learnt, the shape is dropped, or, in a list whose
// changes are logged, carried to the new mark by the list's own carry
// (which reads the log) when the page uses it; counts and kept copies are
// dropped. A kept copy that carries a finer mark of its own does not belong
// here (kept_across_changes in db/kept_data.hpp).
//
// Inside a write transaction nothing is kept or used (its writes may still
// roll back): the page gets a memory of its own, forgotten after it. Each
// connection keeps its own; what it kept goes when it closes.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/app_error.hpp"
#include "db/kept_data.hpp"
#include "db/page_positions.hpp"

namespace vestrano::db {

class KeptList {
 public:
  // What becomes of a shape's known rows when the mark moves.
  enum class Moves {
    Dropped,  // forgotten
    Carried,  // kept, and used only once carry() brought them to the mark
  };

  // The connection's memory of `list` for the page read in `snapshot`, at
  // the list's mark as the snapshot sees it (read here: open it before the
  // page's other reads). Inside a write transaction, a memory of the page's
  // own. Fails when the list has no mark.
  static Result<std::shared_ptr<KeptList>> open(Connection& conn, const PageSnapshot& snapshot, std::string_view list,
                                                Moves moves = Moves::Dropped);

  explicit KeptList(const ListTunings& tunings, Moves moves, bool held)
      : positions_(tunings), most_counts_(tunings.page_position_shapes), moves_(moves), held_(held) {}

  // The list's mark this page reads at.
  std::int64_t mark() const { return mark_; }
  // False inside a write transaction: nothing of this page is kept.
  bool held() const { return held_; }

  // The known rows of the list's shapes, for the page's roads and what it
  // learns (read_page_ids, plan_page, remember_page).
  PagePositions* positions() { return &positions_; }

  // A list's carry: the known rows of a shape, learnt at `known.version`, as
  // they are at `now`; none when they cannot be told (then the shape starts
  // afresh).
  using Carry = std::function<Result<std::optional<std::map<std::int64_t, SortKey>>>(
      const PagePositions::Shape& known, std::int64_t now)>;
  // Brings the known rows of `shape` to the mark, when they were learnt at
  // another one; in a list whose moves are dropped there is nothing to bring.
  Status carry(const std::string& shape, const Carry& carry);

  // The list's length under the filter `shape` at the mark, when known.
  std::optional<std::int64_t> count(const std::string& shape) const;
  void keep_count(const std::string& shape, std::int64_t n);
  // The one integer `sql` reads with `values` (a count), kept as the count
  // of their shape.
  Result<std::int64_t> counted(Connection& conn, std::string_view sql, const Params& values);

  // The list's kept copy of type `T` (default-made the first time and after
  // every move of the mark).
  template <class T>
  std::shared_ptr<T> extra() {
    static const char kind = 0;  // one slot per type
    auto& slot = extras_[&kind];
    if (!slot) slot = std::make_shared<T>();
    return std::static_pointer_cast<T>(slot);
  }

 private:
  // Moves to `mark`, dropping what does not hold for it.
  void move_to(std::int64_t mark);

  PagePositions positions_;
  std::unordered_map<std::string, std::int64_t> counts_;
  std::size_t most_counts_;
  std::unordered_map<const void*, std::shared_ptr<void>> extras_;
  std::int64_t mark_ = -1;
  Moves moves_;
  bool held_;
};

// The list's mark as the connection sees it now; fails when the list has
// none.
Result<std::int64_t> list_mark(Connection& conn, std::string_view list);

}  // namespace vestrano::db

#include "db/repository/shipping/separate_shipments.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "db/columns.hpp"
#include "db/kept_data.hpp"
#include "db/kept_list.hpp"
#include "core/async.hpp"
#include "core/search_text.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::db::shipping {

namespace {

// A search takes its candidates from the trigram index of the shipments'
// texts and tracking numbers (read once, bound as ?3), then checks each
// against the search itself (?2); the candidates lead the reading. Without
// a search (?2 and ?3 null) the views read their own indexes. A shipment of
// an order stored without a recipient is shown with its order's customer,
// and found by the text shown (the index holds that customer too); only
// such a shipment, when its own text misses, reads its order. An order's
// shipment is found by the order's number too, which the view shows.
// The text shown, from the status index's columns and the order alone:
// search_norm holds the recipient's name and city, then " " and the rest.
#define VESTRANO_SHOWN_TEXT                                                                                       \
  "(SELECT replace(replace(coalesce(s.recipient_name, o.customer_name, '') || ' ' || "                            \
  "coalesce(s.recipient_city, o.customer_city, ''), 'ł', 'l'), 'Ł', 'L') || substr(s.search_norm, "                \
  "length(coalesce(s.recipient_name, '')) + length(coalesce(s.recipient_city, '')) + 2) FROM orders o "           \
  "WHERE o.id = s.order_id)"
#define VESTRANO_SHIPMENTS_MATCHED                                                                           \
  " AND (vestrano_like(?2, s.search_norm) OR EXISTS (SELECT 1 FROM shipment_parcels p WHERE p.shipment_id = s.id" \
  " AND vestrano_like(?2, p.tracking_number)) OR (s.order_id IS NOT NULL AND (s.recipient_name IS NULL OR"          \
  " s.recipient_city IS NULL) AND vestrano_like(?2, " VESTRANO_SHOWN_TEXT ")) OR CAST(s.order_id AS TEXT) LIKE ?2)"
#define VESTRANO_SHIPMENTS_SEARCHED " AND s.id IN (SELECT value FROM json_each(?3))" VESTRANO_SHIPMENTS_MATCHED
#define VESTRANO_SHIPMENTS_ACCOUNT " JOIN accounts a ON a.id = s.account_id AND a.owner_id = s.owner_id"
#define VESTRANO_SEPARATE " LEFT JOIN shipment_parcels p ON p.shipment_id = s.id WHERE s.owner_id = ?1 AND s.order_id IS NULL"
#define VESTRANO_OF_ORDERS " WHERE s.owner_id = ?1 AND s.order_id IS NOT NULL AND s.account_id IS NOT NULL"

// The shipments without an order, with their parcels; unsearched, newest
// first by the index that holds only them.
#define VESTRANO_UNSEARCHED " AND ?2 IS NULL AND ?3 IS NULL"
constexpr std::string_view kSeparateFrom = " FROM shipments s INDEXED BY shipments_separate_date_idx"
    VESTRANO_SHIPMENTS_ACCOUNT VESTRANO_SEPARATE VESTRANO_UNSEARCHED;
constexpr std::string_view kSeparateSearchedFrom =
    " FROM shipments s" VESTRANO_SHIPMENTS_ACCOUNT VESTRANO_SEPARATE VESTRANO_SHIPMENTS_SEARCHED;
// The shipments ?3 names of the view without a search (those a change
// touched, read again).
constexpr std::string_view kSeparateNamedFrom = " FROM shipments s" VESTRANO_SHIPMENTS_ACCOUNT VESTRANO_SEPARATE
    " AND ?2 IS NULL AND s.id IN (SELECT value FROM json_each(?3))";

// The carrier shipments of orders (the manual ones have no account), newest
// first by the view's date index (its status index for one status), which
// the planner, shown the date index's width, would pass by.
constexpr std::string_view kOrdersPageFrom = " FROM shipments s INDEXED BY shipments_order_date_idx"
    VESTRANO_SHIPMENTS_ACCOUNT VESTRANO_OF_ORDERS VESTRANO_UNSEARCHED;
constexpr std::string_view kOrdersPageStatusFrom = " FROM shipments s INDEXED BY shipments_order_status_date_idx"
    VESTRANO_SHIPMENTS_ACCOUNT VESTRANO_OF_ORDERS VESTRANO_UNSEARCHED;
constexpr std::string_view kOrdersPageSearchedFrom =
    " FROM shipments s" VESTRANO_SHIPMENTS_ACCOUNT VESTRANO_OF_ORDERS VESTRANO_SHIPMENTS_SEARCHED;
constexpr std::string_view kOrdersCountFrom = " FROM shipments s" VESTRANO_OF_ORDERS VESTRANO_SHIPMENTS_SEARCHED;
// A broad search's counters and page starts, or the counters without a
// search (?2 null), kept at an earlier mark of the list, brought to the
// mark by the shipments the moves since (?3, ?4] name
// (db/migrations/scripts_shipments_list.hpp): first the moves' count of
// marks and of shipments, then those of them the search found before (each
// one's first image: as it was at ?3, checked as the views check a row;
// every one of the view without a search), and those it finds now, each
// with its status and place in the views' order.
#define VESTRANO_MOVES " FROM shipments_list_moves l WHERE l.mark > ?3 AND l.mark <= ?4"
constexpr std::string_view kMovesSince = "SELECT count(DISTINCT l.mark), count(DISTINCT l.shipment_id)" VESTRANO_MOVES
    " AND ?1 IS NOT NULL AND coalesce(?2, '') IS NOT NULL";
constexpr std::string_view kMovedBefore =
    "SELECT f.status, f.created_at, f.shipment_id FROM (SELECT l.shipment_id, l.owner_id, l.status, l.norm, l.shown, "
    "l.order_number, l.parcels, l.created_at, min(l.rowid)" VESTRANO_MOVES " GROUP BY l.shipment_id) f "
    "WHERE f.owner_id = ?1 AND f.status IS NOT NULL AND (?2 IS NULL OR "
    "vestrano_like(?2, f.norm) OR EXISTS (SELECT 1 FROM json_each(f.parcels) j WHERE vestrano_like(?2, j.value)) OR "
    "vestrano_like(?2, f.shown) OR f.order_number LIKE ?2)";
constexpr std::string_view kMovedNow = "SELECT s.status, s.created_at, s.id FROM shipments s" VESTRANO_OF_ORDERS
    " AND s.id IN (SELECT l.shipment_id" VESTRANO_MOVES ") AND (?2 IS NULL OR (1" VESTRANO_SHIPMENTS_MATCHED "))";
// Each shipment the moves since (?1, ?2] name, and whether its indexed text
// (none for a shipment gone) matches the search ?3 now, as the candidates'
// look-up reads it (a superset of what the views find).
constexpr std::string_view kMovedHolding =
    "SELECT m.shipment_id, coalesce((SELECT vestrano_like(?3, f.text) FROM shipments_search_fts f "
    "WHERE f.rowid = m.shipment_id), 0) FROM (SELECT DISTINCT l.shipment_id FROM shipments_list_moves l "
    "WHERE l.mark > ?1 AND l.mark <= ?2) m";
#undef VESTRANO_MOVES
// A broad search (?3 null): the candidates are nearly all the shipments, so
// the page walks the view's index newest first (the status index for one
// status) and checks the search on each row until the page is full, and
// the counters check it on every shipment of an order without the list of
// candidates, walking the status index once: it carries the searched text,
// so only a shipment whose text misses is looked at again (its parcels).
// The candidates hold every shipment the search itself finds, so leaving
// them out changes no row.
#define VESTRANO_BROAD " AND ?3 IS NULL" VESTRANO_SHIPMENTS_MATCHED
// How many shipments the separate view holds, from its index alone.
constexpr std::string_view kSeparateCount =
    "SELECT count(*) FROM shipments s INDEXED BY shipments_separate_date_idx WHERE s.owner_id = ?1 AND s.order_id IS NULL";
// The separate view's broad search walks its own index (only shipments
// without an order, far fewer than the candidates) checking each row.
constexpr std::string_view kSeparateBroadFrom = " FROM shipments s INDEXED BY shipments_separate_date_idx"
    VESTRANO_SHIPMENTS_ACCOUNT VESTRANO_SEPARATE VESTRANO_BROAD;
constexpr std::string_view kOrdersPageBroadFrom =
    " FROM shipments s INDEXED BY shipments_order_date_idx" VESTRANO_SHIPMENTS_ACCOUNT VESTRANO_OF_ORDERS VESTRANO_BROAD;
constexpr std::string_view kOrdersPageBroadStatusFrom = " FROM shipments s INDEXED BY shipments_order_status_date_idx"
    VESTRANO_SHIPMENTS_ACCOUNT VESTRANO_OF_ORDERS VESTRANO_BROAD;
// The counters without a search or of a broad one come from the status
// index alone: one count per status, each a range of the index (no grouping
// of the rows as they are read); a status no shipment has counts 0.
#define VESTRANO_OF_STATUS \
  "(SELECT count(*) FROM shipments s INDEXED BY shipments_order_status_date_idx" VESTRANO_OF_ORDERS " AND s.status = v.column1"
constexpr std::string_view kOrdersCountAllOfStatus = VESTRANO_OF_STATUS VESTRANO_UNSEARCHED ")";
constexpr std::string_view kOrdersCountBroadOfStatus = VESTRANO_OF_STATUS VESTRANO_BROAD ")";
#undef VESTRANO_OF_STATUS
#undef VESTRANO_BROAD
#undef VESTRANO_SHIPMENTS_MATCHED
#undef VESTRANO_SHOWN_TEXT
#undef VESTRANO_SHIPMENTS_SEARCHED
#undef VESTRANO_SHIPMENTS_ACCOUNT
#undef VESTRANO_SEPARATE
#undef VESTRANO_OF_ORDERS
#undef VESTRANO_UNSEARCHED
// An order shipment's order, for its customer; the order is named by the
// program's own number, as the orders list names it.
#define VESTRANO_SHIPMENT_ORDER(column) "(SELECT o." column " FROM orders o WHERE o.id = s.order_id)"
constexpr std::string_view kOrdersRecipient =
    "coalesce(s.recipient_name, " VESTRANO_SHIPMENT_ORDER("customer_name") "), coalesce(s.recipient_city, "
    VESTRANO_SHIPMENT_ORDER("customer_city") ")";
constexpr std::string_view kOrdersNumber = "CAST(s.order_id AS TEXT)";
#undef VESTRANO_SHIPMENT_ORDER

constexpr std::int64_t kMaxOrderShipmentsPage = 100;

constexpr std::string_view kOpenCondition =
    "s.owner_id = ?1 AND s.mode = 'carrier' AND s.status IN ('sent', 'in-transit', 'ready-for-pickup', 'problem')";

int stage_rank(ParcelStage stage) {
  switch (stage) {
    case ParcelStage::Delivered: return 4;
    case ParcelStage::ReadyForPickup: return 3;
    case ParcelStage::InTransit: return 2;
    case ParcelStage::Sent: return 1;
    case ParcelStage::Created: return 0;
  }
  return 0;
}

// The counters without a search or of a broad one: every status with its count.
std::string orders_count_by_status(std::string_view count) {
  std::string statuses;
  for (std::string_view text : json::Codec<StandaloneShipmentStatus>::texts)
    statuses += fmt::format("{}('{}')", statuses.empty() ? "" : ", ", text);
  return fmt::format("SELECT v.column1, {} FROM (VALUES {}) v", count, statuses);
}
const std::string& orders_count_all() {
  static const std::string statement = orders_count_by_status(kOrdersCountAllOfStatus);
  return statement;
}
const std::string& orders_count_broad() {
  static const std::string statement = orders_count_by_status(kOrdersCountBroadOfStatus);
  return statement;
}

// The stage kept when `incoming` arrives for a parcel: a stage never moves back.
constexpr std::string_view kParcelUpdate =
    "UPDATE shipment_parcels SET "
    "stage = CASE WHEN (CASE stage WHEN 'delivered' THEN 4 WHEN 'ready-for-pickup' THEN 3 "
    "WHEN 'in-transit' THEN 2 WHEN 'sent' THEN 1 ELSE 0 END) > ?6 THEN stage ELSE ?3 END, "
    "tracking_url = coalesce(?4, tracking_url), "
    "tracking_number = CASE WHEN tracking_number = '' THEN coalesce(nullif(?5, ''), tracking_number) "
    "ELSE tracking_number END "
    "WHERE id = ?1 AND shipment_id = ?2";

// Hands each shipment its parcels; `parcels` come as (shipment id, parcel).
template <class Shipment, class Parcel, class IdOf>
void attach_parcels(std::vector<Shipment>& shipments, std::vector<std::pair<std::int64_t, Parcel>>& parcels,
                    IdOf id_of) {
  std::unordered_map<std::int64_t, std::vector<Parcel>> by_shipment;
  for (auto& [shipment, parcel] : parcels) by_shipment[shipment].push_back(std::move(parcel));
  for (auto& s : shipments)
    if (auto it = by_shipment.find(id_of(s)); it != by_shipment.end()) s.parcels = std::move(it->second);
}

std::optional<std::string> search_pattern(std::string_view search) {
  auto term = platforms::trim_unicode(search);
  if (term.empty()) return std::nullopt;
  // Folded as the texts it is compared with are (vestrano_like folds them).
  return "%" + fold_search(term) + "%";
}

// The search's candidates from the trigram index, as a JSON list of ids,
// and whether there were more than `most` of them (then the list holds only
// `most` + 1 and is of no use; a negative `most` reads them all).
// A term of three characters or more without LIKE's wildcards is looked up
// by a bounded number of its trigrams (db::trigram_query): the texts that
// hold each of them, in any case (a superset of the LIKE's, which the views
// check again), without checking each candidate's text against the pattern
// here. Neither the term's length nor its repeats make the look-up read
// more than those few pieces' rows, and the `LIMIT` ends it once the
// candidates are too many: a term that most shipments hold a piece of (a
// run of zeros) is broad at once.
struct Candidates {
  std::optional<std::string> ids;
  bool broad = false;
};
Result<Candidates> search_candidates(Connection& conn, const std::optional<std::string>& pattern,
                                     std::int64_t most = -1) {
  if (!pattern) return Candidates{};
  const std::string_view term = std::string_view(*pattern).substr(1, pattern->size() - 2);
  const bool plain = term.find_first_of("%_") == std::string_view::npos;
  const auto trigrams = plain ? trigram_query(term) : std::optional<std::string>();
  const Param limit(most < 0 ? std::int64_t{-1} : most + 1);
  auto read = [&](std::string_view sql, Param search) -> Result<Candidates> {
    const Param params[] = {std::move(search), limit};
    auto ids = query_one_row(conn, sql, params, [most](const Row& row) -> Result<Candidates> {
      Candidates out;
      std::string ids;
      std::int64_t n = 0;
      if (auto ok = read_columns(row, ids, n); !ok) return fail(std::move(ok.error()));
      out.broad = most >= 0 && n > most;
      if (!out.broad) out.ids = std::move(ids);
      return out;
    });
    if (!ids) return fail(std::move(ids.error()).context("wyszukanie przesyłek"));
    return std::move(*ids);
  };
#define VESTRANO_CANDIDATES_OF(where)                                                                        \
  "SELECT coalesce(json_group_array(rowid), '[]'), count(*) FROM (SELECT rowid FROM shipments_search_fts " \
  "WHERE " where " LIMIT ?2)"
  if (!trigrams) return read(VESTRANO_CANDIDATES_OF("vestrano_like(?1, text)"), Param(*pattern));
  auto found = read(VESTRANO_CANDIDATES_OF("shipments_search_fts MATCH ?1"), Param(*trigrams));
  if (!found) return found;
  if (!found->broad) {
    // The texts that hold every piece, in any order, are many more than
    // those that hold the term for a term whose pieces most texts hold
    // ("Odbiorca 99": "Odbiorca 9..." and every parcel number with a 99):
    // only those whose indexed text matches the search itself are kept,
    // so that each page and counter (and each read after a write) reads
    // only them.
    const Param params[] = {Param(*found->ids), Param(*pattern)};
    auto held = query_one_row(conn,
                              "SELECT coalesce(json_group_array(id), '[]') FROM shipments_search_fts_content "
                              "WHERE id IN (SELECT value FROM json_each(?1)) AND vestrano_like(?2, c0)",
                              params, [](const Row& row) { return row.column_text(0); });
    if (!held) return fail(std::move(held.error()).context("wyszukanie przesyłek"));
    found->ids = std::move(*held);
    return found;
  }
  // Too many shipments hold the term's pieces: the indexed texts (each
  // shipment's whole searched text, folded) are read for those that hold
  // the term itself, until more than `most` do. A term most shipments hold
  // ends that soon, and stays broad; one few shipments hold (a long one,
  // a run of one digit) is read once over the index's texts, a plain read
  // of each without a fold, and its few candidates spare the views a walk
  // of every shipment for each page and counter. The texts are read from
  // the index's own table of them (FTS5's "_content" table, which a read
  // through the index would read row by row at three times the cost).
  return read(
      "SELECT coalesce(json_group_array(id), '[]'), count(*) FROM (SELECT id FROM shipments_search_fts_content "
      "WHERE vestrano_holds(c0, ?1) LIMIT ?2)",
      Param(term));
#undef VESTRANO_CANDIDATES_OF
}

// A row's shipment in columns 0 to 10: id, created, recipient name and
// city, platform, account, carrier, service, master number, status and
// whether it can be cancelled.
Status read_shipment_head(const Row& row, std::int64_t id, records::StandaloneShipment& s) {
  s.id = std::to_string(id);
  std::string* texts[] = {&s.createdAt, &s.recipientName, &s.recipientCity, &s.channel.platform,
                          &s.channel.account, &s.carrier, &s.serviceName};
  for (int i = 0; i < 7; ++i) {
    auto text = row.column_optional_text(1 + i);
    if (!text) return fail(std::move(text.error()));
    *texts[i] = text->value_or("");
  }
  if (auto ok = read_column(row, 8, s.masterNumber); !ok) return ok;
  if (auto ok = read_column(row, 9, s.status); !ok) return ok;
  return read_column(row, 10, s.cancellable);
}

}  // namespace

namespace {

using StatusCount = std::pair<std::string, std::int64_t>;

// A shipment a search found, as one move's image or as it is now: its
// status and its place in the views' order (newest first); a creation time
// the log did not hold places it ahead of everything.
struct FoundShipment {
  std::string status;
  std::optional<std::string> created_at;
  std::int64_t id = 0;
};

// The counters of every search of the order view (a broad one's, and a
// narrower one's with its candidates) and of the view without a search
// (the tab as it opens: its page then reads no count), kept in the
// shipments list's memory (KeptList "shipments") across its moves, each
// with the mark it was counted at: the list's mark moves with every change
// of what they count (db/migrations/scripts_shipments_list.hpp) and stays
// across the other writes. Their recount is the count statement below
// (orders_count_broad, orders_count_all, or the candidates' count), made
// again after a gap in the log of moves.
// Where the search's pages begin, by status filter and page size: a page's
// first row, or the last row of a full page (the next one begins past it).
// They are read at the mark `starts_mark`, and a later page is read from
// there instead of walking from the top. A start holds while as many found
// shipments of its filter lie ahead of it: it is kept across moves whose
// shipments, found then or now, leave that number as it was.
struct PageStart {
  std::string statuses;  // the status filter's codes, each followed by ','
  std::int64_t size = 0;
  std::int64_t index = 0;
  std::string created_at;
  std::int64_t id = 0;
  bool past = false;
  bool of(std::string_view filter, std::int64_t page_size, std::int64_t page) const {
    return statuses == filter && size == page_size && index == page;
  }
  // Whether `found` counts among the rows ahead of the start: shown under
  // its filter and newer than it (or the start's own row, when the page
  // begins past it).
  bool ahead(const FoundShipment& found) const {
    if (!statuses.empty()) {
      bool shown = false;
      for (std::string_view rest = statuses; !rest.empty() && !shown;) {
        const auto comma = rest.find(',');
        shown = rest.substr(0, comma) == found.status;
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
      }
      if (!shown) return false;
    }
    if (!found.created_at) return true;
    if (*found.created_at != created_at) return *found.created_at > created_at;
    return past ? found.id >= id : found.id > id;
  }
};
constexpr std::size_t kKeptPageStarts = 64;
struct KeptBroadSearch {
  std::int64_t owner = 0;
  std::optional<std::string> pattern;  // none: the view without a search
  std::int64_t mark = 0;
  std::vector<StatusCount> counts;
  // A search that is not broad: its candidates (the trigram index's, or
  // the shipments whose indexed text holds the term, read once from every
  // text), ascending, brought on with the counters by the moved shipments'
  // texts as they are now; its pages read them. Keeping them spares a
  // middling term's look-up (most of the index, for a term whose pieces
  // most texts hold) on every read after a write.
  std::optional<std::vector<std::int64_t>> candidates;
  std::int64_t starts_mark = -1;
  std::vector<PageStart> starts;  // oldest first
};
struct KeptBroadSearches {
  std::vector<KeptBroadSearch> searches;  // oldest first
};
constexpr std::size_t kKeptBroadSearches = 16;

// The pool's copies of the kept counters above, so that a connection that
// has kept nothing of a search yet (each of the pool's, at the start or
// after its own memory let the search go) takes what another connection
// counted instead of counting it again: a search's first call (its
// counters, and its candidates) is made once for the pool, not once on
// each connection. Each copy is a connection's KeptBroadSearch as it was at
// its mark; a connection copies it into its own memory and brings it on by
// the moves since, as its own, and counts again when the log cannot tell
// (a gap, too many moves, a copy counted in a later snapshot than its
// page's). Its recount is the same count statement. The newest copy of each
// search is kept, at most the tunings' number of searches, the least
// recently used going first. The store goes with the pool, and a restore is
// put in place before a pool opens: no copy is ever of other data. Never
// used inside a write transaction (pool_kept gives none there).
//
// A connection that finds no copy while another counts the same search, or
// while the tunings' number of first counts run already, is told the
// signal of that count's end instead of counting: its caller waits for it
// with the connection given back to the pool (ten first calls of one long
// search cost one read of every text, and never hold the pool's every
// connection meanwhile), then asks again.
class SharedBroadSearches {
 public:
  using Key = std::pair<std::int64_t, std::optional<std::string>>;  // owner, pattern
  // A search this connection counts for the others that wait for it: ended
  // when the count is offered, when it turns out to be one nobody keeps, or
  // when it goes (a failure).
  class Filling {
   public:
    Filling() = default;
    Filling(const Filling&) = delete;
    Filling& operator=(const Filling&) = delete;
    ~Filling() { end(); }
    void end() {
      if (auto* store = std::exchange(store_, nullptr)) store->end_fill(key_);
    }

   private:
    friend class SharedBroadSearches;
    SharedBroadSearches* store_ = nullptr;
    Key key_;
  };
  struct Taken {
    std::optional<KeptBroadSearch> copy;
    // Set when the page is to wait: the end of another connection's count.
    std::shared_ptr<CancelSignal> counting;
  };

  // A copy of `owner`'s search `pattern` counted at or before `mark`. When
  // there is none: with `may_wait`, the end of the count another connection
  // makes of it, or of the oldest of `most_counting` counts under way; else
  // (or when neither is under way) `filling` stands for this one's count
  // from now on, unless another counts it already (this one then counts
  // beside it, for itself).
  Taken take(std::int64_t owner, const std::optional<std::string>& pattern, std::int64_t mark, Filling& filling,
             bool may_wait, std::size_t most_counting) {
    Key key{owner, pattern};
    std::lock_guard lock(mutex_);
    auto it = find(owner, pattern);
    if (it != searches_.end() && it->mark <= mark) {
      std::rotate(it, it + 1, searches_.end());  // the most recently used last
      return Taken{searches_.back(), nullptr};
    }
    if (auto counted = std::find_if(filling_.begin(), filling_.end(), [&](const Fill& f) { return f.key == key; });
        counted != filling_.end())
      return Taken{std::nullopt, may_wait ? counted->done : nullptr};
    if (may_wait && filling_.size() >= std::max<std::size_t>(most_counting, 1))
      return Taken{std::nullopt, filling_.front().done};
    filling_.push_back(Fill{key, std::make_shared<CancelSignal>()});
    filling.store_ = this;
    filling.key_ = std::move(key);
    return Taken{};
  }
  // Keeps a copy of `search` unless one counted at its mark or later is held.
  void offer(const KeptBroadSearch& search, std::size_t most) {
    std::lock_guard lock(mutex_);
    if (auto it = find(search.owner, search.pattern); it != searches_.end()) {
      if (it->mark >= search.mark) return;
      searches_.erase(it);
    }
    if (most == 0) return;
    while (searches_.size() >= most) searches_.erase(searches_.begin());
    searches_.push_back(search);
  }

 private:
  struct Fill {
    Key key;
    std::shared_ptr<CancelSignal> done;
  };
  void end_fill(const Key& key) {
    std::shared_ptr<CancelSignal> done;
    {
      std::lock_guard lock(mutex_);
      auto it = std::find_if(filling_.begin(), filling_.end(), [&](const Fill& f) { return f.key == key; });
      if (it == filling_.end()) return;
      done = std::move(it->done);
      filling_.erase(it);
    }
    done->emit();
  }
  std::vector<KeptBroadSearch>::iterator find(std::int64_t owner, const std::optional<std::string>& pattern) {
    return std::find_if(searches_.begin(), searches_.end(),
                        [&](const KeptBroadSearch& s) { return s.owner == owner && s.pattern == pattern; });
  }
  std::mutex mutex_;
  std::vector<KeptBroadSearch> searches_;  // least recently used first
  std::vector<Fill> filling_;              // the searches being counted now, oldest first
};

constexpr std::string_view kShipmentsList = "shipments";
constexpr std::string_view kSeparateList = "separate_shipments";

// Begins the page's snapshot (`snapshot`) and opens the shipments list's
// memory in it.
Result<std::shared_ptr<KeptList>> open_shipments_list(Connection& conn, std::optional<PageSnapshot>& snapshot) {
  auto begun = PageSnapshot::begin(conn);
  if (!begun) return fail(std::move(begun.error()));
  snapshot.emplace(std::move(*begun));
  return KeptList::open(conn, *snapshot, kShipmentsList);
}

Result<std::vector<FoundShipment>> found_shipments(Connection& conn, std::string_view sql,
                                                   std::span<const Param> params) {
  return query_row_list(conn, sql, params, [](const Row& row) -> Result<FoundShipment> {
    FoundShipment found;
    if (auto ok = read_columns(row, found.status, found.created_at, found.id); !ok) return fail(std::move(ok.error()));
    return found;
  });
}

Result<std::vector<StatusCount>> status_counts(Connection& conn, std::string_view sql, std::span<const Param> params) {
  return query_row_list(conn, sql, params, [](const Row& row) -> Result<StatusCount> {
    StandaloneShipmentStatus status{};
    std::int64_t n = 0;
    if (auto ok = read_columns(row, status, n); !ok) return fail(std::move(ok.error()));
    return std::pair{std::string(code(status)), n};
  });
}

// Brings `search`'s counters to the list's `mark` by the moves since its
// own; false when they cannot be told (the log has a gap, or the moves
// touched more shipments than the tunings patch), and they are counted
// again. Its page starts come along where the moves leave them in place.
Result<bool> bring_to_mark(Connection& conn, KeptBroadSearch& search, std::int64_t mark) {
  if (search.mark == mark) return true;
  if (search.mark > mark) return false;  // counted in a later snapshot than this page's
  const Param params[] = {Param(search.owner), Param(search.pattern), Param(search.mark), Param(mark)};
  auto moves = query_one_row(conn, kMovesSince, params, [](const Row& row) -> Result<std::pair<std::int64_t, std::int64_t>> {
    std::pair<std::int64_t, std::int64_t> out;
    if (auto ok = read_columns(row, out.first, out.second); !ok) return fail(std::move(ok.error()));
    return out;
  });
  if (!moves) return fail(std::move(moves.error()));
  if (moves->first != mark - search.mark ||
      moves->second > static_cast<std::int64_t>(conn.list_tunings().shipments_patched_shipments))
    return false;
  auto before = found_shipments(conn, kMovedBefore, params);
  if (!before) return fail(std::move(before.error()));
  auto now = found_shipments(conn, kMovedNow, params);
  if (!now) return fail(std::move(now.error()));
  std::map<std::string, std::int64_t, std::less<>> counts(search.counts.begin(), search.counts.end());
  for (const auto& found : *before) --counts[found.status];
  for (const auto& found : *now) ++counts[found.status];
  if (search.starts_mark == search.mark) {
    auto ahead = [](const PageStart& start, const std::vector<FoundShipment>& found) {
      return std::count_if(found.begin(), found.end(), [&](const FoundShipment& f) { return start.ahead(f); });
    };
    std::erase_if(search.starts, [&](const PageStart& start) { return ahead(start, *before) != ahead(start, *now); });
    search.starts_mark = mark;
  }
  if (search.candidates) {
    // The moved shipments' texts as they are now: each holds the term or not.
    const Param moved_params[] = {Param(search.mark), Param(mark), Param(*search.pattern)};
    auto held = query_row_list(conn, kMovedHolding, moved_params, [](const Row& row) -> Result<std::pair<std::int64_t, bool>> {
      std::pair<std::int64_t, bool> out;
      if (auto ok = read_columns(row, out.first, out.second); !ok) return fail(std::move(ok.error()));
      return out;
    });
    if (!held) return fail(std::move(held.error()));
    std::set<std::int64_t> ids(search.candidates->begin(), search.candidates->end());
    for (const auto& [id, holds] : *held)
      if (holds) ids.insert(id);
      else ids.erase(id);
    if (std::ssize(ids) > conn.list_tunings().shipments_broad_candidates) return false;
    search.candidates->assign(ids.begin(), ids.end());
  }
  search.counts.clear();
  for (std::string_view status : json::Codec<StandaloneShipmentStatus>::texts)
    if (auto it = counts.find(status); it != counts.end() && it->second != 0)
      search.counts.emplace_back(it->first, it->second);
  search.mark = mark;
  return true;
}

// The rows, parcels and counters of the order view: one page of the
// matching rows (`page_params`) and how many match. Order shipments missing
// a recipient show their order's customer.
Result<OrderShipmentsRead> load_orders_view(Connection& conn, std::int64_t owner,
                                            const records::SeparateShipmentsFilters& filters,
                                            const records::OrderShipmentsPageParams& page_params,
                                            OthersCount others) {
  const auto pattern = search_pattern(filters.search);
  // The page and its counters are read in one snapshot, which the list's
  // mark, and so the kept counters (of a broad search, or of the view
  // without a search: the tab as it opens), are read in.
  std::optional<PageSnapshot> snapshot;
  std::shared_ptr<KeptBroadSearches> kept;
  std::shared_ptr<SharedBroadSearches> shared;
  SharedBroadSearches::Filling filling;  // after `shared`, which outlives it
  std::int64_t mark = 0;
  KeptBroadSearch* known = nullptr;
  {
    auto list = open_shipments_list(conn, snapshot);
    if (!list) return fail(std::move(list.error()));
    kept = (*list)->extra_across_moves<KeptBroadSearches>();
    mark = (*list)->mark();
    if ((*list)->held()) shared = pool_kept<SharedBroadSearches>(conn);
    auto& searches = kept->searches;
    std::optional<std::int64_t> failed_at;  // the mark of a kept copy the moves could not bring on
    for (auto it = searches.begin(); it != searches.end(); ++it) {
      if (it->owner != owner || it->pattern != pattern) continue;
      auto brought = bring_to_mark(conn, *it, mark);
      if (!brought) return fail(std::move(brought.error()).context("liczniki przesyłek osobnych"));
      if (*brought) {
        known = &*it;
      } else {
        failed_at = it->mark;
        searches.erase(it);
      }
      break;
    }
    // What another connection of the pool counted, unless it is the copy
    // this one could not bring on; or the count to wait for, when the
    // caller waits (without this connection).
    SharedBroadSearches::Taken taken;
    if (!known && shared)
      taken = shared->take(owner, pattern, mark, filling, others == OthersCount::Wait,
                           conn.list_tunings().shipments_shared_counting);
    if (taken.counting) return OrderShipmentsRead{std::nullopt, std::move(taken.counting)};
    if (auto& copy = taken.copy; copy && copy->mark != failed_at) {
      auto brought = bring_to_mark(conn, *copy, mark);
      if (!brought) return fail(std::move(brought.error()).context("liczniki przesyłek osobnych"));
      if (*brought) {
        searches.push_back(std::move(*copy));
        if (searches.size() > kKeptBroadSearches) searches.erase(searches.begin());
        known = &searches.back();
      }
    }
  }
  Candidates candidates;
  if (pattern && known && known->candidates) {
    std::string ids = "[";
    for (const auto id : *known->candidates) ids += fmt::format("{}{}", ids.size() > 1 ? "," : "", id);
    candidates.ids = ids + "]";
  } else if (pattern && known) {
    candidates.broad = true;
  } else {
    auto read = search_candidates(conn, pattern, conn.list_tunings().shipments_broad_candidates);
    if (!read) return fail(std::move(read.error()));
    candidates = std::move(*read);
  }
  const bool broad = candidates.broad;
  std::vector<Param> params{Param(owner), Param(pattern), Param(candidates.ids)};
  std::string status_part;
  if (!filters.status.empty()) {
    status_part = " AND s.status IN (";
    for (std::size_t i = 0; i < filters.status.size(); ++i) {
      status_part += fmt::format("{}?{}", i == 0 ? "" : ", ", i + 4);
      params.emplace_back(code(filters.status[i]));
    }
    status_part += ")";
  }
  std::string statuses;
  for (const auto status : filters.status) statuses += fmt::format("{},", code(status));
  const std::int64_t size = std::clamp<std::int64_t>(page_params.pageSize, 1, kMaxOrderShipmentsPage);
  const auto index = static_cast<std::int64_t>(page_params.pageIndex);
  // A broad page whose start is known at this mark is read from there.
  const PageStart* start = nullptr;
  if (broad && known && known->starts_mark == mark)
    for (const auto& kept_start : known->starts)
      if (kept_start.of(statuses, size, index)) start = &kept_start;
  std::string limit = fmt::format(" LIMIT {} OFFSET {}", size, index * size);
  if (start) {
    const auto at = params.size() + 1;
    status_part += fmt::format(" AND s.created_at <= ?{0} AND (s.created_at < ?{0} OR s.id {1} ?{2})", at,
                               start->past ? "<" : "<=", at + 1);
    params.emplace_back(start->created_at);
    params.emplace_back(start->id);
    limit = fmt::format(" LIMIT {}", size);
  }

  // The order view counts without the account join: a shipment's account is
  // its owner's by the schema, and the join would read one account per row.
  // A broad search's counters cost a check of every shipment: they are
  // kept for its next pages and status tabs while the data stays the same.
  Result<std::vector<StatusCount>> counts = known ? Result<std::vector<StatusCount>>(known->counts) : [&] {
    const Param count_params[] = {Param(owner), Param(pattern), Param(candidates.ids)};
    auto read = status_counts(conn,
                              broad      ? orders_count_broad()
                              : !pattern ? orders_count_all()
                                         : fmt::format("SELECT s.status, count(*){} GROUP BY s.status", kOrdersCountFrom),
                              count_params);
    if (read) std::erase_if(*read, [](const StatusCount& count) { return count.second == 0; });
    return read;
  }();
  if (!counts) return fail(std::move(counts.error()).context("liczniki przesyłek osobnych"));
  if (!known) {
    auto& searches = kept->searches;
    searches.push_back(KeptBroadSearch{owner, pattern, mark, *counts});
    if (!broad && pattern) {
      auto& ids = searches.back().candidates.emplace();
      for (std::string_view rest = *candidates.ids; !rest.empty();) {
        const auto from = rest.find_first_of("0123456789-");
        if (from == std::string_view::npos) break;
        const auto to = std::min(rest.find_first_not_of("0123456789-", from), rest.size());
        std::int64_t id = 0;
        std::from_chars(rest.data() + from, rest.data() + to, id);
        ids.push_back(id);
        rest.remove_prefix(to);
      }
      std::ranges::sort(ids);
    }
    if (searches.size() > kKeptBroadSearches) searches.erase(searches.begin());
    known = &searches.back();
    // Shared at once: connections waiting for these counters need no page.
    if (shared) shared->offer(*known, conn.list_tunings().shipments_shared_searches);
    filling.end();
  }
  records::SeparateShipmentsPage page;
  std::int64_t matching = 0;
  for (auto& [status, n] : *counts) {
    page.counts.all += n;
    page.counts.byStatus[status] = n;
    const bool chosen = filters.status.empty() ||
                        std::any_of(filters.status.begin(), filters.status.end(),
                                    [&](StandaloneShipmentStatus s) { return code(s) == status; });
    if (chosen) matching += n;
  }
  page.total = matching;
  // A page past the last matching shipment is empty, read or not: a broad
  // search that finds few shipments (none, for a term no shipment holds)
  // would otherwise walk every one of them for each page.
  const bool past_the_end = index * size >= matching;
  auto rows = past_the_end ? Result<std::vector<records::StandaloneShipment>>() : query_row_list(
      conn,
      fmt::format("SELECT s.id, s.created_at, {}, a.platform, a.account, s.carrier, "
                  "s.service_name, s.master_number, s.status, s.cancellable AND s.order_id IS NULL, {}{}{} "
                  "ORDER BY s.created_at DESC, s.id DESC{}",
                  kOrdersRecipient, kOrdersNumber,
                  broad     ? (filters.status.size() == 1 ? kOrdersPageBroadStatusFrom : kOrdersPageBroadFrom)
                  : pattern ? kOrdersPageSearchedFrom
                            : (filters.status.size() == 1 ? kOrdersPageStatusFrom : kOrdersPageFrom),
                  status_part, limit),
      params, [](const Row& row) -> Result<records::StandaloneShipment> {
        records::StandaloneShipment s;
        auto id = row.column_i64(0);
        if (!id) return fail(std::move(id.error()));
        if (auto ok = read_shipment_head(row, *id, s); !ok) return fail(std::move(ok.error()));
        auto order = row.column_optional_text(11);
        if (!order) return fail(std::move(order.error()));
        s.orderId = std::move(*order);
        return s;
      });
  if (!rows) return fail(std::move(rows.error()).context("odczyt przesyłek osobnych"));

  using Grouped = std::pair<std::int64_t, records::ShipmentParcelTracking>;
  constexpr std::string_view kParcels =
      "SELECT p.shipment_id, p.id, p.tracking_number, p.tracking_url, "
      "CASE p.stage WHEN 'created' THEN 'sent' ELSE p.stage END, p.cancelled FROM shipment_parcels p ";
  std::string page_ids = "[";
  for (const auto& row : *rows) page_ids += (page_ids.size() > 1 ? "," : "") + row.id;
  page_ids += "]";
  const Param id_params[] = {Param(page_ids)};
  auto parcels = query_row_list(
      conn,
      fmt::format("{}WHERE p.shipment_id IN (SELECT value FROM json_each(?1)) ORDER BY p.shipment_id, p.position",
                  kParcels),
      id_params,
      [](const Row& row) -> Result<Grouped> {
        Grouped g;
        auto& p = g.second;
        auto ok = read_columns(row, g.first, p.parcel_id, p.trackingNumber, p.trackingUrl, p.stage, p.cancelled);
        if (!ok) return fail(std::move(ok.error()));
        return g;
      });
  if (!parcels) return fail(std::move(parcels.error()).context("odczyt paczek przesyłek osobnych"));
  attach_parcels(*rows, *parcels, [](const records::StandaloneShipment& s) { return std::stoll(s.id); });
  page.rows = std::move(*rows);

  if (broad) {
    if (known->starts_mark != mark) {
      known->starts.clear();
      known->starts_mark = mark;
    }
    auto keep_start = [&](std::int64_t at, const records::StandaloneShipment& row, bool past) {
      auto& starts = known->starts;
      std::erase_if(starts, [&](const PageStart& s) { return s.of(statuses, size, at); });
      starts.push_back(PageStart{statuses, size, at, row.createdAt, std::stoll(row.id), past});
      if (starts.size() > kKeptPageStarts) starts.erase(starts.begin());
    };
    if (!page.rows.empty()) keep_start(index, page.rows.front(), false);
    if (static_cast<std::int64_t>(page.rows.size()) == size) keep_start(index + 1, page.rows.back(), true);
  }
  // What this page brought on (and the page starts it learnt), for the
  // pool's other connections.
  if (known && shared) shared->offer(*known, conn.list_tunings().shipments_shared_searches);
  return OrderShipmentsRead{std::move(page), nullptr};
}

// The separate view's shipments that the search finds (all of them without
// one), with their parcels, in one statement by the road `candidates` tell,
// and their counters.
Result<records::SeparateShipmentsPage> read_separate_view(Connection& conn, std::int64_t owner,
                                                          const std::optional<std::string>& pattern,
                                                          const Candidates& candidates) {
  const Param params[] = {Param(owner), Param(pattern), Param(candidates.ids)};
  records::SeparateShipmentsPage page;
  auto& rows = page.rows;
  std::int64_t last = 0;
  auto stmt = detail::prepare_and_bind(
      conn,
      fmt::format("SELECT s.id, s.created_at, s.recipient_name, s.recipient_city, a.platform, a.account, s.carrier, "
                  "s.service_name, s.master_number, s.status, s.cancellable, p.id, p.tracking_number, p.tracking_url, "
                  "CASE p.stage WHEN 'created' THEN 'sent' ELSE p.stage END, p.cancelled{} "
                  "ORDER BY s.created_at DESC, s.id DESC, p.position",
                  candidates.broad ? kSeparateBroadFrom
                  : pattern         ? kSeparateSearchedFrom
                  : candidates.ids  ? kSeparateNamedFrom
                                    : kSeparateFrom),
      params, Caching::Fresh);
  auto read_row = [&](const Row& row) -> Status {
    auto id = row.column_i64(0);
    if (!id) return fail(std::move(id.error()));
    if (rows.empty() || *id != last) {
      last = *id;
      records::StandaloneShipment s;
      if (auto ok = read_shipment_head(row, *id, s); !ok) return ok;
      rows.push_back(std::move(s));
    }
    if (row.storage_class(11) == "Null") return {};  // a shipment without parcels
    records::ShipmentParcelTracking p;
    for (auto ok : {read_column(row, 11, p.parcel_id), read_column(row, 12, p.trackingNumber),
                    read_column(row, 13, p.trackingUrl), read_column(row, 14, p.stage),
                    read_column(row, 15, p.cancelled)})
      if (!ok) return ok;
    rows.back().parcels.push_back(std::move(p));
    return {};
  };
  auto read = [&]() -> Status {
    if (!stmt) return fail(std::move(stmt.error()));
    for (;;) {
      auto step = stmt->step();
      if (!step) return fail(std::move(step.error()));
      if (*step == Statement::Step::Done) break;
      if (auto ok = read_row(stmt->row()); !ok) {
        stmt->reset();
        return ok;
      }
      if (rows_reading_given_up(rows.size())) {
        stmt->reset();
        return fail(rows_given_up());
      }
    }
    stmt->reset();
    return {};
  }();
  if (!read) return fail(std::move(read.error()).context("odczyt przesyłek osobnych"));
  for (const auto& row : rows) {
    ++page.counts.all;
    ++page.counts.byStatus[std::string(code(row.status))];
  }
  return page;
}

// The separate view's found shipments of a search, each with the view's
// mark it was read at (the mark "separate_shipments" moves with every
// change of a shipment without an order, of one of its parcels and of an
// account, db/migrations/scripts_shipments_list.hpp): a copy of what the
// statement above reads, its recount, brought on by the shipments the moves
// since name.
struct KeptSeparateSearch {
  std::int64_t owner = 0;
  std::optional<std::string> pattern;  // none: the view without a search
  std::int64_t mark = 0;
  records::SeparateShipmentsPage page;  // its parcels' label marks as `texts` were written with
  // Each row's JSON text, at the row's place; empty until it is written.
  std::vector<std::string> texts;
};
struct KeptSeparateSearches {
  std::vector<KeptSeparateSearch> searches;  // oldest first
};
constexpr std::size_t kKeptSeparateSearches = 4;

bool status_chosen(const records::SeparateShipmentsFilters& filters, StandaloneShipmentStatus status) {
  return filters.status.empty() || std::ranges::find(filters.status, status) != filters.status.end();
}

// The page of the view's found shipments `page` with the chosen statuses
// only, without label marks (the caller's); the counters stay those of the
// search.
records::SeparateShipmentsPage with_statuses(records::SeparateShipmentsPage page,
                                             const records::SeparateShipmentsFilters& filters) {
  std::erase_if(page.rows, [&](const records::StandaloneShipment& row) { return !status_chosen(filters, row.status); });
  for (auto& row : page.rows)
    for (auto& parcel : row.parcels) parcel.hasLabel = false;
  return page;
}

// The moves of the separate view in (?1, ?2]: their count of marks, of
// shipments, and the shipments' ids as a JSON list.
constexpr std::string_view kSeparateMovesSince =
    "SELECT count(DISTINCT l.mark), count(DISTINCT l.shipment_id), "
    "coalesce((SELECT json_group_array(m.shipment_id) FROM (SELECT DISTINCT shipment_id FROM separate_shipments_moves "
    "WHERE mark > ?1 AND mark <= ?2) m), '[]') FROM separate_shipments_moves l WHERE l.mark > ?1 AND l.mark <= ?2";

// The view's order: newest first, then the higher id.
bool shown_before(const records::StandaloneShipment& a, const records::StandaloneShipment& b) {
  if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
  return std::stoll(a.id) > std::stoll(b.id);
}

// Brings `search`'s found shipments to the view's `mark` by the moves
// since its own: the shipments they name are read again (with their
// parcels, the search checked on each) and take their places in the view's
// order, and the counters are counted from the rows. False when that cannot
// be told (a gap in the log: an account's change, a restore's move, moves
// trimmed; more shipments changed than the tunings patch), and the search
// is read again whole.
Result<bool> bring_found_to_mark(Connection& conn, KeptSeparateSearch& search, std::int64_t mark) {
  if (search.mark == mark) return true;
  if (search.mark > mark) return false;  // read in a later snapshot than this page's
  struct Moves {
    std::int64_t marks = 0, shipments = 0;
    std::string ids;
  };
  const Param params[] = {Param(search.mark), Param(mark)};
  auto moves = query_one_row(conn, kSeparateMovesSince, params, [](const Row& row) -> Result<Moves> {
    Moves out;
    if (auto ok = read_columns(row, out.marks, out.shipments, out.ids); !ok) return fail(std::move(ok.error()));
    return out;
  });
  if (!moves) return fail(std::move(moves.error()));
  if (moves->marks != mark - search.mark ||
      moves->shipments > static_cast<std::int64_t>(conn.list_tunings().shipments_separate_patched))
    return false;
  Candidates changed;
  changed.ids = moves->ids;
  auto now = read_separate_view(conn, search.owner, search.pattern, changed);
  if (!now) return fail(std::move(now.error()));
  // The ids as the rows hold them: the list's numbers, as SQLite writes them.
  std::set<std::string, std::less<>> moved;
  for (std::size_t at = 0; at < moves->ids.size();) {
    const auto from = moves->ids.find_first_of("0123456789-", at);
    if (from == std::string::npos) break;
    const auto to = moves->ids.find_first_not_of("0123456789-", from);
    moved.emplace(moves->ids.substr(from, to - from));
    at = to;
  }
  auto& rows = search.page.rows;
  auto& texts = search.texts;
  std::size_t left = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (moved.contains(rows[i].id)) continue;
    if (left != i) {
      rows[left] = std::move(rows[i]);
      texts[left] = std::move(texts[i]);
    }
    ++left;
  }
  rows.resize(left);
  texts.resize(left);
  for (auto& row : now->rows) {
    const auto at = std::upper_bound(rows.begin(), rows.end(), row, shown_before) - rows.begin();
    rows.insert(rows.begin() + at, std::move(row));
    texts.insert(texts.begin() + at, std::string());
  }
  search.page.counts = {};
  for (const auto& row : rows) {
    ++search.page.counts.all;
    ++search.page.counts.byStatus[std::string(code(row.status))];
  }
  search.mark = mark;
  return true;
}

// The separate view: every shipment without an order that the search
// finds, with its parcels, in one statement. The counters follow the search
// only, so they are taken from the rows read, and the status filter keeps
// the chosen ones afterwards (the callers). The found shipments are the
// connection's kept copy (a page's own inside a write transaction, kept
// alive by the pointer), valid until its next read of the view.
Result<std::shared_ptr<KeptSeparateSearch>> found_separate_view(Connection& conn, std::int64_t owner,
                                                                const records::SeparateShipmentsFilters& filters) {
  const auto pattern = search_pattern(filters.search);
  // A search over a view of few shipments walks them all checking each (no
  // candidates read first); over a larger one it takes the trigram index's
  // candidates, and one with more than the bound is broad (its list is not
  // read) and walks them too, as in the order view. The view's size is
  // counted in the page's snapshot and kept while the shipments list's mark
  // stays; a search's found shipments (and the whole view, without a
  // search: the tab's every row), while the view's own mark stays.
  std::optional<PageSnapshot> snapshot;
  Candidates candidates;
  std::shared_ptr<KeptSeparateSearches> kept;
  std::int64_t mark = 0;
  auto list = open_shipments_list(conn, snapshot);
  if (!list) return fail(std::move(list.error()));
  auto view = KeptList::open(conn, *snapshot, kSeparateList);
  if (!view) return fail(std::move(view.error()));
  kept = (*view)->extra_across_moves<KeptSeparateSearches>();
  mark = (*view)->mark();
  auto& searches = kept->searches;
  for (auto it = searches.begin(); it != searches.end(); ++it) {
    if (it->owner != owner || it->pattern != pattern) continue;
    auto brought = bring_found_to_mark(conn, *it, mark);
    if (!brought) return fail(std::move(brought.error()).context("odczyt przesyłek osobnych"));
    if (*brought) return std::shared_ptr<KeptSeparateSearch>(kept, &*it);
    searches.erase(it);
    break;
  }
  if (pattern) {
    auto size = (*list)->counted(conn, kSeparateCount, Params{Param(owner)});
    if (!size) return fail(std::move(size.error()).context("liczba przesyłek osobnych"));
    if (*size <= conn.list_tunings().shipments_separate_walked) {
      candidates.broad = true;
    } else {
      auto read = search_candidates(conn, pattern, conn.list_tunings().shipments_broad_candidates);
      if (!read) return fail(std::move(read.error()));
      candidates = std::move(*read);
    }
  }
  auto page = read_separate_view(conn, owner, pattern, candidates);
  if (!page) return fail(std::move(page.error()));
  if (searches.size() == kKeptSeparateSearches) searches.erase(searches.begin());
  const auto rows = page->rows.size();
  searches.push_back(KeptSeparateSearch{owner, pattern, mark, std::move(*page), std::vector<std::string>(rows)});
  return std::shared_ptr<KeptSeparateSearch>(kept, &searches.back());
}

}  // namespace

Result<records::SeparateShipmentsPage> load_separate_shipments_page(Connection& conn, std::int64_t owner,
                                                                    const records::SeparateShipmentsFilters& filters) {
  auto found = found_separate_view(conn, owner, filters);
  if (!found) return fail(std::move(found.error()));
  return with_statuses((*found)->page, filters);
}

Result<std::string> write_separate_shipments_page(Connection& conn, std::int64_t owner,
                                                  const records::SeparateShipmentsFilters& filters,
                                                  const std::function<bool(std::int64_t parcel_id)>& has_label) {
  auto found = found_separate_view(conn, owner, filters);
  if (!found) return fail(std::move(found.error()));
  auto& search = **found;
  std::size_t size = 0;
  for (std::size_t i = 0; i < search.page.rows.size(); ++i) {
    auto& row = search.page.rows[i];
    if (!status_chosen(filters, row.status)) continue;
    auto& text = search.texts[i];
    bool stale = text.empty();
    for (auto& parcel : row.parcels) {
      const bool has = has_label(parcel.parcel_id);
      stale = stale || has != parcel.hasLabel;
      parcel.hasLabel = has;
    }
    if (stale) text = json::write_text(row);
    size += text.size() + 1;
  }
  // The page's writer, member by member: its rows, its counters, no total.
  const auto counts = json::write_text(search.page.counts);
  std::string out;
  out.reserve(size + counts.size() + 32);
  out += R"({"rows":[)";
  bool first = true;
  for (std::size_t i = 0; i < search.page.rows.size(); ++i) {
    if (!status_chosen(filters, search.page.rows[i].status)) continue;
    if (!first) out += ',';
    first = false;
    out += search.texts[i];
  }
  out += R"(],"counts":)";
  out += counts;
  out += '}';
  return out;
}

Result<OrderShipmentsRead> read_order_shipments_page(Connection& conn, std::int64_t owner,
                                                    const records::SeparateShipmentsFilters& filters,
                                                    const records::OrderShipmentsPageParams& page, OthersCount others) {
  return load_orders_view(conn, owner, filters, page, others);
}

Result<records::SeparateShipmentsPage> load_order_shipments_page(Connection& conn, std::int64_t owner,
                                                                 const records::SeparateShipmentsFilters& filters,
                                                                 const records::OrderShipmentsPageParams& page) {
  auto read = load_orders_view(conn, owner, filters, page, OthersCount::CountHere);
  if (!read) return fail(std::move(read.error()));
  return std::move(*read->page);
}

Result<std::optional<SeparateShipmentCancelInfo>> read_separate_shipment_for_cancel(Connection& conn,
                                                                                    std::int64_t owner,
                                                                                    std::int64_t shipment_id) {
  auto info = query_optional_row(
      conn,
      "SELECT s.account_id, lower(a.platform), s.external_id, s.status, s.cancellable FROM shipments s "
      "JOIN accounts a ON a.id = s.account_id AND a.owner_id = s.owner_id "
      "WHERE s.id = ?1 AND s.owner_id = ?2 AND s.order_id IS NULL",
      {shipment_id, owner}, [](const Row& row) -> Result<SeparateShipmentCancelInfo> {
        SeparateShipmentCancelInfo info;
        auto ok = read_columns(row, info.account_id, info.platform, info.external_id, info.status, info.cancellable);
        if (!ok) return fail(std::move(ok.error()));
        return info;
      });
  if (!info)
    return fail(std::move(info.error())
                    .context(fmt::format("odczyt przesyłki {} do anulowania", shipment_id), TextOrigin::Built));
  return std::move(*info);
}

Result<std::optional<SeparateShipmentParcelCancelInfo>> read_separate_shipment_parcel_for_cancel(
    Connection& conn, std::int64_t owner, std::int64_t shipment_id, std::int64_t parcel_index) {
  auto info = query_optional_row(
      conn,
      "SELECT p.id, p.tracking_number, p.cancelled FROM shipment_parcels p JOIN shipments s ON s.id = p.shipment_id "
      "WHERE s.id = ?1 AND s.owner_id = ?2 AND s.order_id IS NULL ORDER BY p.position LIMIT 1 OFFSET ?3",
      {shipment_id, owner, parcel_index}, [](const Row& row) -> Result<SeparateShipmentParcelCancelInfo> {
        SeparateShipmentParcelCancelInfo info;
        if (auto ok = read_columns(row, info.id, info.tracking_number, info.cancelled); !ok)
          return fail(std::move(ok.error()));
        return info;
      });
  if (!info)
    return fail(std::move(info.error())
                    .context(fmt::format("odczyt paczki {} przesyłki {} do anulowania", parcel_index, shipment_id),
                             TextOrigin::Built));
  return std::move(*info);
}

Status mark_separate_shipment_cancelled(Connection& conn, std::int64_t owner, std::int64_t shipment_id) {
  auto changed = conn.execute(
      "UPDATE shipments SET status = 'cancelled', cancellable = 0 WHERE id = ?1 AND owner_id = ?2 AND order_id IS NULL",
      {shipment_id, owner});
  if (!changed)
    return fail(std::move(changed.error())
                    .context(fmt::format("oznaczenie przesyłki {} jako anulowanej", shipment_id), TextOrigin::Built));
  return {};
}

Result<std::optional<std::string>> read_shipment_cancel_command(Connection& conn, std::int64_t account_id,
                                                                std::string_view external_id) {
  auto command = query_optional_row(
      conn,
      "SELECT c.command_id FROM shipment_cancel_commands c JOIN accounts a ON a.id = c.account_id AND "
      "a.owner_id = c.owner_id WHERE c.account_id = ?1 AND c.external_id = ?2",
      {account_id, std::string(external_id)}, [](const Row& row) -> Result<std::string> { return row.column_text(0); });
  if (!command)
    return fail(std::move(command.error())
                    .context(fmt::format("odczyt polecenia anulowania przesyłki {}", external_id), TextOrigin::Built));
  return std::move(*command);
}

Status keep_shipment_cancel_command(Connection& conn, std::int64_t account_id, std::string_view external_id,
                                    std::string_view command_id) {
  auto kept = conn.execute(
      "INSERT OR REPLACE INTO shipment_cancel_commands (owner_id, account_id, external_id, command_id) "
      "SELECT owner_id, id, ?2, ?3 FROM accounts WHERE id = ?1",
      {account_id, std::string(external_id), std::string(command_id)});
  if (kept && *kept == 0) kept = fail(AppError::message(fmt::format("brak konta {}", account_id)));
  if (!kept)
    return fail(std::move(kept.error())
                    .context(fmt::format("zapis polecenia anulowania przesyłki {}", external_id), TextOrigin::Built));
  return {};
}

Status forget_shipment_cancel_command(Connection& conn, std::int64_t account_id, std::string_view external_id) {
  auto forgotten = conn.execute("DELETE FROM shipment_cancel_commands WHERE account_id = ?1 AND external_id = ?2",
                                {account_id, std::string(external_id)});
  if (!forgotten)
    return fail(std::move(forgotten.error())
                    .context(fmt::format("usunięcie polecenia anulowania przesyłki {}", external_id),
                             TextOrigin::Built));
  return {};
}

Result<std::vector<ShipmentSyncAccount>> load_accounts_for_shipments_sync(Connection& conn, std::int64_t owner) {
  auto rows = query_row_list(
      conn,
      "SELECT id, lower(platform), account, shipments_synced_at FROM accounts "
      "WHERE owner_id = ?1 AND disconnected_at IS NULL ORDER BY id",
      {owner}, [](const Row& row) -> Result<ShipmentSyncAccount> {
        ShipmentSyncAccount account;
        auto ok = read_columns(row, account.id, account.platform, account.account, account.shipments_synced_at);
        if (!ok) return fail(std::move(ok.error()));
        return account;
      });
  if (!rows) return fail(std::move(rows.error()).context("odczyt kont do synchronizacji"));
  return std::move(*rows);
}

Result<std::vector<OpenSeparateShipment>> load_open_separate_shipments(Connection& conn, std::int64_t owner) {
  auto shipments = query_row_list(
      conn, fmt::format("SELECT s.id, s.account_id, s.external_id, s.status = 'sent' AND s.cancellable = 1 "
                        "FROM shipments s WHERE {} ORDER BY s.account_id, s.id",
                        kOpenCondition),
      {owner}, [](const Row& row) -> Result<OpenSeparateShipment> {
        OpenSeparateShipment s;
        if (auto ok = read_columns(row, s.id, s.account_id, s.external_id, s.cancellable); !ok)
          return fail(std::move(ok.error()));
        return s;
      });
  if (!shipments) return fail(std::move(shipments.error()).context("odczyt otwartych przesyłek"));
  using Grouped = std::pair<std::int64_t, OpenShipmentParcel>;
  auto parcels = query_row_list(
      conn,
      fmt::format("SELECT p.shipment_id, p.id, p.tracking_number FROM shipment_parcels p "
                  "JOIN shipments s ON s.id = p.shipment_id WHERE {} ORDER BY p.shipment_id, p.position",
                  kOpenCondition),
      {owner}, [](const Row& row) -> Result<Grouped> {
        Grouped g;
        if (auto ok = read_columns(row, g.first, g.second.id, g.second.tracking_number); !ok)
          return fail(std::move(ok.error()));
        return g;
      });
  if (!parcels) return fail(std::move(parcels.error()).context("odczyt paczek otwartych przesyłek"));
  attach_parcels(*shipments, *parcels, [](const OpenSeparateShipment& s) { return s.id; });
  return std::move(*shipments);
}

Result<ShipmentSyncApplied> apply_separate_shipments_sync(Connection& conn, std::int64_t owner,
                                                          const std::vector<SeparateShipmentUpdate>& updates,
                                                          const std::vector<NewSeparateShipment>& shipments,
                                                          const std::vector<ShipmentSyncMark>& marks,
                                                          const std::vector<ShipmentDispatchRead>& dispatch_reads) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()).context("transakcja synchronizacji przesyłek"));
  ShipmentSyncApplied applied;
  auto write_hold = [&](std::int64_t shipment_id, const std::optional<DispatchOrderHold>& hold) -> Status {
    std::optional<std::string> order, status;
    if (hold) {
      order = hold->dispatch_order;
      status = hold->status;
    }
    auto written = conn.execute(
        "UPDATE shipments SET outside_dispatch_order = CASE WHEN ?3 IS NULL OR EXISTS (SELECT 1 FROM courier_pickups c "
        "WHERE c.owner_id = shipments.owner_id AND c.account_id = shipments.account_id AND c.external_id = ?3) "
        "THEN NULL ELSE ?3 END, outside_dispatch_status = CASE WHEN ?3 IS NULL OR EXISTS (SELECT 1 FROM "
        "courier_pickups c WHERE c.owner_id = shipments.owner_id AND c.account_id = shipments.account_id AND "
        "c.external_id = ?3) THEN NULL ELSE ?4 END WHERE id = ?1 AND owner_id = ?2 AND mode = 'carrier'",
        {shipment_id, owner, Param(order), Param(status)});
    if (!written)
      return fail(std::move(written.error())
                      .context(fmt::format("zapis zlecenia odbioru przesyłki {}", shipment_id), TextOrigin::Built));
    return {};
  };
  for (const auto& update : updates) {
    auto changed = conn.execute(
        "UPDATE shipments SET status = ?3, cancellable = ?4, master_number = coalesce(?5, master_number) "
        "WHERE id = ?1 AND owner_id = ?2 AND mode = 'carrier'",
        {update.id, owner, code(update.status), update.cancellable, Param(update.master_number)});
    if (!changed)
      return fail(std::move(changed.error())
                      .context(fmt::format("zapis stanu przesyłki {}", update.id), TextOrigin::Built));
    if (*changed == 0) continue;
    ++applied.updated;
    for (const auto& parcel : update.parcels) {
      auto written = conn.execute(kParcelUpdate, {parcel.id, update.id, code(parcel.stage), Param(parcel.tracking_url),
                                                  Param(parcel.tracking_number), stage_rank(parcel.stage)});
      if (!written)
        return fail(std::move(written.error())
                        .context(fmt::format("zapis etapu paczki {}", parcel.id), TextOrigin::Built));
    }
  }
  for (const auto& shipment : shipments) {
    auto id = query_optional_row(
        conn,
        "INSERT INTO shipments (owner_id, mode, account_id, external_id, carrier, service_name, master_number, "
        "recipient_name, recipient_city, status, cancellable, created_at) "
        "VALUES (?1, 'carrier', ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
        "ON CONFLICT (owner_id, account_id, external_id) WHERE external_id IS NOT NULL DO NOTHING RETURNING id",
        {owner, shipment.account_id, shipment.external_id, shipment.carrier, shipment.service_name,
         Param(shipment.master_number), shipment.recipient_name, shipment.recipient_city, code(shipment.status),
         shipment.cancellable, shipment.created_at},
        [](const Row& row) { return row.column_i64(0); });
    if (!id)
      return fail(std::move(id.error())
                      .context(fmt::format("dopisanie przesyłki {}", shipment.external_id), TextOrigin::Built));
    if (!*id) continue;
    ++applied.inserted;
    if (shipment.dispatch_hold)
      if (auto held = write_hold(**id, shipment.dispatch_hold); !held) return fail(std::move(held.error()));
    for (std::size_t i = 0; i < shipment.parcels.size(); ++i) {
      const auto& parcel = shipment.parcels[i];
      auto written = conn.execute(
          "INSERT INTO shipment_parcels (shipment_id, position, tracking_number, tracking_url, stage) "
          "VALUES (?1, ?2, ?3, ?4, ?5)",
          {**id, static_cast<std::int64_t>(i), parcel.tracking_number, Param(parcel.tracking_url), code(parcel.stage)});
      if (!written)
        return fail(std::move(written.error())
                        .context(fmt::format("dopisanie paczki {}", parcel.tracking_number), TextOrigin::Built));
    }
  }
  for (const auto& read : dispatch_reads)
    if (auto held = write_hold(read.shipment_id, read.hold); !held) return fail(std::move(held.error()));
  for (const auto& mark : marks) {
    auto written = conn.execute("UPDATE accounts SET shipments_synced_at = ?3 WHERE id = ?1 AND owner_id = ?2",
                                {mark.account_id, owner, mark.synced_at});
    if (!written)
      return fail(std::move(written.error())
                      .context(fmt::format("znacznik synchronizacji konta {}", mark.account_id), TextOrigin::Built));
  }
  auto committed = tx->commit();
  if (!committed) return fail(std::move(committed.error()).context("zatwierdzenie synchronizacji przesyłek"));
  return applied;
}

}  // namespace vestrano::db::shipping

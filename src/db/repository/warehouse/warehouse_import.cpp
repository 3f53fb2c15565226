// Offer candidates and the import of products from offers.
#include "db/repository/warehouse/warehouse_import.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <span>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"
#include "db/repository/warehouse/warehouse_offers.hpp"
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"
#include "db/repository/warehouse/warehouse_pages.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::db::warehouse {

namespace {

// Bound texts live in a deque so adding one never moves the others.
struct Where {
  std::string sql;
  Params params;
  std::deque<std::string> texts;
  void text(std::string value) {
    texts.push_back(std::move(value));
    params.emplace_back(texts.back());
  }
};

void add_channels(Where& w, const std::vector<ShipmentChannel>& channels) {
  if (channels.empty()) return;
  w.sql += " AND EXISTS (SELECT 1 FROM json_each(?) channel WHERE lower(c.platform) = json_extract(channel.value,"
           " '$.platform') AND c.account = json_extract(channel.value, '$.account'))";
  w.text(json::write_text(channels));
}

void add_exclusion(Where& w, const std::vector<std::int64_t>& ids) {
  if (ids.empty()) return;
  w.sql += " AND c.offer_id NOT IN (SELECT value FROM json_each(?))";
  w.text(json_ids(ids));
}

bool all_digits(std::string_view token) {
  return std::all_of(token.begin(), token.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// One AND group per word: the offers' full-text index, and for a word of
// digits only also the EAN equal to it or starting with it.
void append_offer_candidate_search(Where& w, std::string_view search) {
  for (const auto& token : split_unicode_whitespace(search)) {
    w.sql += " AND (c.offer_id IN (SELECT rowid FROM offers_fts WHERE offers_fts MATCH ?)";
    w.text(fts_prefix_term(token));
    if (all_digits(token)) {
      w.sql += " OR c.ean = ? OR c.ean LIKE ?";
      w.text(token);
      w.text(token + "%");
    }
    w.sql += ")";
  }
}

}  // namespace

namespace {

using CandidateCounts = std::pair<std::uint64_t, std::uint64_t>;  // total, free

Result<CandidateCounts> read_counts(Connection& conn, std::string_view sql, std::span<const Param> params,
                                    Caching caching) {
  return query_one_row(
      conn, sql, params,
      [](const Row& row) -> Result<CandidateCounts> {
        auto total = row.column_u64(0);
        if (!total) return fail(total.error());
        auto free = row.column_u64(1);
        if (!free) return fail(free.error());
        return CandidateCounts{*total, *free};
      },
      caching);
}

// The candidates as rows of `offers` in the title index: the owner's main
// list, active, of the accounts of the channels (when given) and outside the
// exclusion (when given). The counts come from the kept counts of the
// owner's accounts, less the excluded candidates. `keys_condition` is the
// same test on the candidates' keys, bound to the same values.
struct CandidateList {
  std::string condition = "owner_id = ? AND status = 'active' AND job_id IS NULL";
  std::string keys_condition = "owner_id = ?";
  Params params;
  std::deque<std::string> texts;
  std::optional<std::string> accounts;  // JSON list of account ids
  void text(std::string value) {
    texts.push_back(std::move(value));
    params.emplace_back(texts.back());
  }
};

Result<CandidateList> candidate_list(Connection& conn, std::int32_t owner,
                                     const records::GetOfferCandidatesParams& params) {
  CandidateList list;
  list.params.emplace_back(owner);
  if (!params.channels.empty()) {
    // The view's channel test, on the owner's accounts.
    auto ids = query_row_list(
        conn,
        "SELECT a.id FROM accounts a WHERE a.owner_id = ?1 AND EXISTS (SELECT 1 FROM json_each(?2) channel"
        " WHERE lower(a.platform) = json_extract(channel.value, '$.platform')"
        " AND a.account = json_extract(channel.value, '$.account')) ORDER BY a.id",
        {owner, json::write_text(params.channels)}, [](const Row& row) { return row.column_i64(0); },
        Caching::Cached);
    if (!ids) return fail(ids.error());
    list.accounts = json_ids(*ids);
    list.condition += " AND account_id IN (SELECT value FROM json_each(?))";
    list.keys_condition += " AND account_id IN (SELECT value FROM json_each(?))";
    list.text(*list.accounts);
  }
  if (!params.excludeOfferIds.empty()) {
    list.condition += " AND id NOT IN (SELECT value FROM json_each(?))";
    list.keys_condition += " AND id NOT IN (SELECT value FROM json_each(?))";
    list.text(json_ids(params.excludeOfferIds));
  }
  return list;
}

Result<CandidateCounts> kept_candidate_counts(Connection& conn, std::int32_t owner,
                                              const records::GetOfferCandidatesParams& params,
                                              const CandidateList& list) {
  Params kept{owner};
  std::string in_accounts;
  if (list.accounts) {
    in_accounts = " AND account_id IN (SELECT value FROM json_each(?2))";
    kept.emplace_back(*list.accounts);
  }
  auto counts = read_counts(conn,
                            "SELECT coalesce(sum(n), 0), coalesce(sum(n) FILTER (WHERE linked = 0), 0)"
                            " FROM warehouse_offer_candidate_counts WHERE owner_id = ?1" + in_accounts,
                            kept, Caching::Cached);
  if (!counts || params.excludeOfferIds.empty()) return counts;
  const std::string excluded = json_ids(params.excludeOfferIds);
  kept.emplace_back(excluded);
  auto less = read_counts(
      conn,
      "SELECT count(*), coalesce(sum(NOT EXISTS (SELECT 1 FROM warehouse_product_offers l WHERE l.owner_id ="
      " o.owner_id AND l.offer_id = o.id)), 0) FROM offers o WHERE o.id IN (SELECT value FROM json_each(?" +
          std::to_string(kept.size()) + ")) AND o.owner_id = ?1 AND o.status = 'active' AND o.job_id IS NULL" +
          in_accounts,
      kept, Caching::Cached);
  if (!less) return fail(less.error());
  return CandidateCounts{counts->first - less->first, counts->second - less->second};
}

// The words of digits whose two ways of matching (the full-text index or the
// EAN) are spread into parts of the found set; the ones after them are
// tested on each row the parts found.
constexpr std::size_t kSpreadDigits = 4;
// An EAN range of at most the list tunings' warehouse_narrow_ean_range
// candidates (256 in the program) is read from the EAN index and its rows
// tested against the other words; a wider one is tested on the rows the
// other words found.
std::int64_t narrow_ean_range(const Connection& conn) {
  return static_cast<std::int64_t>(conn.list_tunings().warehouse_narrow_ean_range);
}

// The EAN range of the candidates whose EAN starts with `prefix` (digits):
// from it up to it with its last digit one higher, by bytes.
std::pair<std::string, std::string> ean_range(std::string_view prefix) {
  std::string after(prefix);
  ++after.back();
  return {std::string(prefix), std::move(after)};
}

// What a search finds among the candidates' keys, as the view's search
// finds it: `sql` selects each found candidate's sort key, id and whether
// no product names it (its kept flag). Its words are prefixes in the
// candidates' full-text index; a word of digits also matches the start of
// the kept EAN (the view's `ean = word OR ean LIKE 'word%'`, which over
// digits is an EAN range). The found rows are read in disjoint parts, one for each set of
// the words of digits whose EAN range holds the row's EAN: the rows whose
// EAN starts with each of that set (the longest of them, when the others
// start it; no row else) and with none of the others, and whose text has
// the other words (one MATCH: the index intersects its words far more
// cheaply than sets of ids are). With an EAN put first the key is the title
// after "0" for a candidate of that EAN and "1" for the others, which
// orders as the view's order does.
Result<Where> found_candidates(Connection& conn, std::int32_t owner, const std::vector<std::string>& words,
                               const CandidateList& list, const std::optional<std::string>& ean_first) {
  Where w;
  std::vector<std::string> terms;  // the other words, as prefix terms
  std::vector<std::string_view> spread, tested;
  for (const auto& word : words) {
    if (!all_digits(word)) terms.push_back(fts_prefix_term(word));
    else if (spread.size() < kSpreadDigits) spread.emplace_back(word);
    else tested.emplace_back(word);
  }
  auto joined = [](const std::vector<std::string>& pieces) {
    std::string out;
    for (const auto& piece : pieces) out += (out.empty() ? "" : " AND ") + piece;
    return out;
  };
  auto select = [&](std::string_view from) {
    w.sql += "SELECT ";
    if (ean_first) {
      w.sql += "CASE WHEN k.ean = ? THEN '0' ELSE '1' END || k.title";
      w.text(*ean_first);
    } else {
      w.sql += "k.title";
    }
    w.sql += ", k.id, k.linked = 0 FROM ";
    w.sql += from;
  };
  auto bind_range = [&w](std::string_view prefix) {
    auto [from, to] = ean_range(prefix);
    w.text(std::move(from));
    w.text(std::move(to));
  };
  constexpr std::string_view by_text =
      "warehouse_offer_candidates_fts CROSS JOIN warehouse_offer_candidate_keys k"
      " ON k.id = warehouse_offer_candidates_fts.rowid WHERE warehouse_offer_candidates_fts MATCH ?";
  constexpr std::string_view by_ean =
      "warehouse_offer_candidate_keys k INDEXED BY warehouse_offer_candidate_keys_ean_idx"
      " WHERE k.owner_id = ? AND k.ean >= ? AND k.ean < ?";
  auto rest = [&] {
    for (const auto digit : tested) {
      w.sql += " AND (k.id IN (SELECT rowid FROM warehouse_offer_candidates_fts WHERE warehouse_offer_candidates_fts"
               " MATCH ?) OR k.ean >= ? AND k.ean < ?)";
      w.text(fts_prefix_term(digit));
      bind_range(digit);
    }
    w.sql += " AND " + list.keys_condition;
    w.params.insert(w.params.end(), list.params.begin(), list.params.end());
  };
  if (spread.empty()) {
    select(by_text);
    w.text(joined(terms));
    rest();
    return w;
  }
  bool first = true;
  for (std::uint32_t to_ean = 0; to_ean < (1u << spread.size()); ++to_ean) {
    std::vector<std::string> indexed = terms;
    std::vector<std::string_view> outside;
    std::string_view longest;
    bool starts = true;  // the words of the set all start the longest of them
    for (std::size_t i = 0; i < spread.size(); ++i) {
      if ((to_ean >> i & 1u) == 0) {
        indexed.push_back(fts_prefix_term(spread[i]));
        outside.push_back(spread[i]);
        continue;
      }
      const bool shorter = spread[i].size() < longest.size();
      starts = starts && (shorter ? longest.starts_with(spread[i]) : spread[i].starts_with(longest));
      if (!shorter) longest = spread[i];
    }
    if (!starts) continue;
    if (!first) w.sql += " UNION ALL ";
    first = false;
    bool narrow = to_ean != 0 && indexed.empty();  // then the range is all the part reads
    if (to_ean != 0 && !indexed.empty()) {
      auto [from, to] = ean_range(longest);
      auto held = query_one_row(
          conn,
          "SELECT count(*) FROM (SELECT 1 FROM warehouse_offer_candidate_keys INDEXED BY"
          " warehouse_offer_candidate_keys_ean_idx WHERE owner_id = ?1 AND ean >= ?2 AND ean < ?3 LIMIT ?4)",
          {owner, from, to, narrow_ean_range(conn) + 1}, [](const Row& row) { return row.column_i64(0); },
          Caching::Cached);
      if (!held) return fail(held.error());
      narrow = *held <= narrow_ean_range(conn);
    }
    if (!narrow) {
      select(by_text);
      w.text(joined(indexed));
      if (to_ean != 0) {
        w.sql += " AND k.ean >= ? AND k.ean < ?";
        bind_range(longest);
      }
    } else {
      select(by_ean);
      w.params.emplace_back(owner);
      bind_range(longest);
      if (!indexed.empty()) {
        w.sql += " AND k.id IN (SELECT rowid FROM warehouse_offer_candidates_fts WHERE"
                 " warehouse_offer_candidates_fts MATCH ?)";
        w.text(joined(indexed));
      }
    }
    for (const auto digit : outside) {
      w.sql += " AND (k.ean IS NULL OR k.ean < ? OR k.ean >= ?)";
      bind_range(digit);
    }
    rest();
  }
  return w;
}

// The list's candidates whose EAN starts with `digits`, from the EAN index
// (which holds their accounts and flags): total, free.
Result<CandidateCounts> ean_range_counts(Connection& conn, std::string_view digits, const CandidateList& list) {
  auto [from, to] = ean_range(digits);
  Params bound{from, to};
  bound.insert(bound.end(), list.params.begin(), list.params.end());
  return read_counts(conn,
                     "SELECT count(*), coalesce(sum(linked = 0), 0) FROM warehouse_offer_candidate_keys"
                     " INDEXED BY warehouse_offer_candidate_keys_ean_idx WHERE ean >= ? AND ean < ? AND " +
                         list.keys_condition,
                     bound, Caching::Cached);
}

// Whether an EAN range of `held` of the list's candidates is broad: more
// than a narrow range and more than a quarter of the list (the digits most
// EANs start with). A search of one word of digits of a broad range finds a
// large share of the list: reading and ordering every found key then costs
// more than counting them in SQL and walking the candidates' title index to
// the page.
Result<bool> broad_ean_range(Connection& conn, std::int32_t owner, const records::GetOfferCandidatesParams& params,
                             const CandidateList& list, std::uint64_t held) {
  if (held <= static_cast<std::uint64_t>(narrow_ean_range(conn))) return false;
  auto candidates = kept_candidate_counts(conn, owner, params, list);
  if (!candidates) return fail(candidates.error());
  return held > candidates->first / 4;
}

// The page of such a search: the range's counts (`in_range`) and those of
// the candidates the full-text index finds outside it, from their keys; the
// page's ids from the title index of the keys on the same test, started at
// known rows.
Result<FoundPage> broad_digits_page(Connection& conn, KeptList* kept, std::string_view digits,
                                    const CandidateList& list, CandidateCounts in_range, PageWindow window) {
  auto [from, to] = ean_range(digits);
  const std::string term = fts_prefix_term(digits);
  Params bound{term, from, to};
  bound.insert(bound.end(), list.params.begin(), list.params.end());
  auto by_text = read_counts(conn,
                             "SELECT count(*), coalesce(sum(k.linked = 0), 0) FROM warehouse_offer_candidates_fts"
                             " CROSS JOIN warehouse_offer_candidate_keys k ON k.id = warehouse_offer_candidates_fts.rowid"
                             " WHERE warehouse_offer_candidates_fts MATCH ? AND (k.ean IS NULL OR k.ean < ? OR"
                             " k.ean >= ?) AND " + list.keys_condition,
                             bound, Caching::Cached);
  if (!by_text) return fail(by_text.error());
  const std::uint64_t total = in_range.first + by_text->first;
  Params by_title = list.params;
  for (std::string_view value : {std::string_view(from), std::string_view(to), std::string_view(term)})
    by_title.emplace_back(value);
  auto ids = sorted_page_ids(
      conn, kept,
      SortedList{"warehouse_offer_candidate_keys INDEXED BY warehouse_offer_candidate_keys_title_idx",
                 list.keys_condition + " AND (ean >= ? AND ean < ? OR id IN (SELECT rowid FROM"
                                       " warehouse_offer_candidates_fts WHERE warehouse_offer_candidates_fts MATCH ?))",
                 std::move(by_title), "title", "id", false, 0, true},
      total, window.offset, window.limit);
  if (!ids) return fail(ids.error());
  return FoundPage{total, in_range.second + by_text->second, std::move(*ids)};
}

// The ids of rows [offset, offset + limit) of the unsearched list with the
// candidates of EAN `ean` first (in title order, from the EAN index), then
// the others in title order: the others' rows are read from the plain title
// list (and its known rows), widened by the EAN's candidates, which are left
// out of it; those before the widened start shift it on.
Result<std::vector<std::int64_t>> ean_first_page_ids(Connection& conn, KeptList* kept, const CandidateList& list,
                                                     std::string_view ean, std::uint64_t total, PageWindow window) {
  struct Key {
    std::string title;
    std::int64_t id = 0;
  };
  Params bound{ean};
  bound.insert(bound.end(), list.params.begin(), list.params.end());
  auto firsts = query_row_list(
      conn,
      "SELECT title, id FROM warehouse_offer_candidate_keys INDEXED BY warehouse_offer_candidate_keys_ean_idx"
      " WHERE ean = ? AND " + list.keys_condition + " ORDER BY title, id",
      bound,
      [](const Row& row) -> Result<Key> {
        auto title = row.column_text(0);
        if (!title) return fail(title.error());
        auto id = row.column_i64(1);
        if (!id) return fail(id.error());
        return Key{std::move(*title), *id};
      },
      Caching::Cached);
  if (!firsts) return fail(firsts.error());
  const auto n = static_cast<std::int64_t>(firsts->size());
  const std::int64_t begin = window.offset;
  const std::int64_t end = window.offset + window.limit;
  std::vector<std::int64_t> ids;
  for (auto i = begin; i < std::min(end, n); ++i) ids.push_back((*firsts)[static_cast<std::size_t>(i)].id);
  const std::int64_t rest_begin = std::max(begin, n) - n;
  const std::int64_t rest_end = end - n;
  if (rest_end <= rest_begin) return ids;
  auto widened = sorted_page_ids(
      conn, kept,
      SortedList{"offers INDEXED BY warehouse_offer_candidates_title_idx", list.condition, list.params, "title", "id",
                 false},
      total, rest_begin, rest_end - rest_begin + n);
  if (!widened) return fail(widened.error());
  if (widened->empty() || n == 0) {
    ids.insert(ids.end(), widened->begin(), widened->end());
    return ids;
  }
  auto start = query_one_row(conn, "SELECT title FROM warehouse_offer_candidate_keys WHERE id = ?1",
                             {widened->front()}, [](const Row& row) { return row.column_text(0); }, Caching::Cached);
  if (!start) return fail(start.error());
  std::vector<std::int64_t> first_ids;
  std::int64_t skip = 0;  // the EAN's candidates before the widened start
  for (const auto& key : *firsts) {
    first_ids.push_back(key.id);
    const int order = key.title.compare(*start);  // bytes, as BINARY
    if (order < 0 || (order == 0 && key.id < widened->front())) ++skip;
  }
  std::sort(first_ids.begin(), first_ids.end());
  auto wanted = rest_end - rest_begin;
  for (const auto id : *widened) {
    if (wanted == 0) break;
    if (std::binary_search(first_ids.begin(), first_ids.end(), id)) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    ids.push_back(id);
    --wanted;
  }
  return ids;
}

}  // namespace

Result<records::OfferCandidatesPage> query_warehouse_offer_candidates_page(
    Connection& conn, std::int32_t owner, const records::GetOfferCandidatesParams& params) {
  // Without a search the counts are kept. A search reads what it found once,
  // from the candidates' own full-text index and kept keys (EANs included):
  // counted, the free ones among them marked, and the page's ids kept in
  // order.
  const auto words = split_unicode_whitespace(params.search);
  const bool searched = !words.empty();
  const std::optional<std::string> ean_first =
      params.ean && !params.ean->empty() ? params.ean : std::optional<std::string>();
  const auto window = page_window(params.pageIndex, params.pageSize);
  auto snapshot = PageSnapshot::begin(conn);
  if (!snapshot) return fail(snapshot.error());
  auto kept = KeptList::open(conn, *snapshot, "offer_candidates");
  if (!kept) return fail(kept.error());
  records::OfferCandidatesPage page;
  auto list = candidate_list(conn, owner, params);
  if (!list) return fail(labelled(list.error(), "liczniki kandydatów ofert magazynu"));
  std::optional<FoundPage> found_rows;
  if (searched) {
    auto read = [&]() -> Result<FoundPage> {
      if (!ean_first && words.size() == 1 && all_digits(words.front())) {
        auto in_range = ean_range_counts(conn, words.front(), *list);
        if (!in_range) return fail(in_range.error());
        auto broad = broad_ean_range(conn, owner, params, *list, in_range->first);
        if (!broad) return fail(broad.error());
        if (*broad) return broad_digits_page(conn, kept->get(), words.front(), *list, *in_range, window);
      }
      auto found = found_candidates(conn, owner, words, *list, ean_first);
      if (!found) return fail(found.error());
      return found_page(conn, found->sql, found->params, false, window.offset, window.limit, true);
    }();
    if (!read) return fail(labelled(read.error(), "liczniki kandydatów ofert magazynu"));
    found_rows = std::move(*read);
  }
  auto counts = found_rows ? Result<CandidateCounts>(CandidateCounts{found_rows->total, found_rows->marked})
                           : kept_candidate_counts(conn, owner, params, *list);
  if (!counts) return fail(labelled(counts.error(), "liczniki kandydatów ofert magazynu"));
  page.total = counts->first;
  page.freeTotal = counts->second;
  const OfferCandidateLabels labels{"konto oferty kandydata magazynu", "produkty powiązane z ofertą",
                                    "produkt z EAN-em oferty"};
  const std::string columns =
      "SELECT c.offer_id, c.title, c.thumbnail_url, c.channel, c.price_minor, c.currency, c.quantity, c.ean, c.sku,"
      " c.url, c.linked_products, " VESTRANO_EAN_PRODUCT("c.owner_id", "c.ean") " FROM v_warehouse_offer_candidates c";
  // The page's ids come first, then their rows from the view: a search's
  // from what it found, without a search from the title index (with an EAN
  // put first, after its candidates from the EAN index).
  std::vector<std::int64_t> ids;
  std::string order = "c.title, c.offer_id";
  Params by_ids{owner};
  if (found_rows) {
    ids = std::move(found_rows->ids);
  } else if (ean_first) {
    auto page_ids = ean_first_page_ids(conn, kept->get(), *list, *ean_first, page.total, window);
    if (!page_ids) return fail(page_ids.error());
    ids = std::move(*page_ids);
  } else {
    auto page_ids = sorted_page_ids(
        conn, kept->get(),
        SortedList{"offers INDEXED BY warehouse_offer_candidates_title_idx", list->condition, list->params, "title",
                   "id", false},
        page.total, window.offset, window.limit);
    if (!page_ids) return fail(page_ids.error());
    ids = std::move(*page_ids);
  }
  if (ean_first) order = "CASE WHEN c.ean = ?3 THEN 0 ELSE 1 END, " + order;
  const std::string ids_json = json_ids(ids);
  by_ids.emplace_back(ids_json);
  if (ean_first) by_ids.emplace_back(*ean_first);
  auto rows = labelled_rows(conn,
                            columns + " WHERE c.owner_id = ?1 AND c.offer_id IN (SELECT value FROM json_each(?2))"
                                      " ORDER BY " + order,
                            by_ids, "strona kandydatów ofert magazynu",
                            [&labels](const Row& row) { return read_offer_candidate_row(row, labels); },
                            Caching::Cached);
  if (!rows) return fail(rows.error());
  page.rows = std::move(*rows);
  return page;
}

Result<std::uint64_t> import_warehouse_products_from_offers(Connection& conn, std::int32_t owner,
                                                            const records::ImportOffersSelection& selection) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  Where w;
  w.sql = "c.owner_id = ? AND NOT EXISTS (SELECT 1 FROM warehouse_product_offers l WHERE l.owner_id = c.owner_id"
          " AND l.offer_id = c.offer_id)";
  w.params.emplace_back(owner);
  if (const auto* ids = std::get_if<records::ImportOfferIds>(&selection)) {
    const std::string list = json_ids(ids->offerIds);
    auto unknown = query_one_row(
        conn,
        "SELECT EXISTS (SELECT 1 FROM json_each(?2) selected WHERE NOT EXISTS (SELECT 1 FROM v_offers v"
        " WHERE v.id = selected.value AND v.owner_id = ?1 AND v.job_id IS NULL))",
        {owner, list}, [](const Row& row) { return row.column_bool(0); });
    if (!unknown) return fail(unknown.error());
    if (*unknown) return fail(rejected());
    w.sql += " AND c.offer_id IN (SELECT value FROM json_each(?))";
    w.text(list);
  } else {
    const auto& f = std::get<records::ImportOfferFilter>(selection);
    add_channels(w, f.channels);
    append_offer_candidate_search(w, f.search);
    add_exclusion(w, f.excludeOfferIds);
  }
  struct Candidate {
    std::int64_t offer_id;
    std::string title, sku;
    std::optional<std::string> ean;
    std::int64_t quantity;
  };
  auto selected = query_row_list(
      conn,
      "SELECT c.offer_id, c.title, coalesce(c.sku, ''), c.ean, c.quantity FROM v_warehouse_offer_candidates c WHERE " +
          w.sql + " ORDER BY c.offer_id",
      w.params, [](const Row& row) -> Result<Candidate> {
        auto id = row.column_i64(0);
        if (!id) return fail(id.error());
        auto title = row.column_text(1);
        if (!title) return fail(title.error());
        auto sku = row.column_text(2);
        if (!sku) return fail(sku.error());
        auto ean = row.column_optional_text(3);
        if (!ean) return fail(ean.error());
        // Read as the product form stores an EAN: trimmed, a blank one none,
        // so that blank or padded EANs join no group and match their product.
        if (*ean) {
          **ean = platforms::trim_unicode(**ean);
          if ((*ean)->empty()) ean->reset();
        }
        auto quantity = row.column_i64(4);
        if (!quantity) return fail(quantity.error());
        return Candidate{*id, std::move(*title), std::move(*sku), std::move(*ean), *quantity};
      });
  if (!selected) return fail(selected.error());
  std::vector<std::vector<const Candidate*>> groups;
  std::map<std::string, std::vector<const Candidate*>> by_ean;  // byte order of the EAN
  for (const auto& c : *selected) {
    if (c.ean) by_ean[*c.ean].push_back(&c);
    else groups.push_back({&c});
  }
  for (auto& [ean, group] : by_ean) groups.push_back(std::move(group));
  std::uint64_t created = 0;
  for (const auto& group : groups) {
    const Candidate& lead = *group.front();
    std::optional<std::int64_t> product_id;
    if (lead.ean) {
      auto found = query_optional_row(conn, "SELECT id FROM v_warehouse_products WHERE owner_id = ?1 AND ean = ?2",
                                      {owner, *lead.ean}, [](const Row& row) { return row.column_i64(0); });
      if (!found) return fail(found.error());
      if (*found) {
        product_id = **found;
        auto off = conn.execute("UPDATE warehouse_products SET sync_stock = 0 WHERE owner_id = ?1 AND id = ?2",
                                {owner, *product_id});
        if (!off) return fail(off.error());
      }
    }
    if (!product_id) {
      auto name = platforms::trim_unicode(lead.title);
      if (name.empty()) return fail(rejected());
      std::int64_t quantity = lead.quantity;
      for (const auto* c : group) quantity = std::min(quantity, c->quantity);
      auto inserted = query_one_row(
          conn,
          "INSERT INTO warehouse_products (owner_id, name, sku, ean, quantity, sync_stock)"
          " VALUES (?1, ?2, ?3, ?4, ?5, 0) RETURNING id",
          {owner, name, platforms::trim_unicode(lead.sku), lead.ean, quantity},
          [](const Row& row) { return row.column_i64(0); });
      if (!inserted) return fail(inserted.error());
      product_id = *inserted;
      ++created;
    }
    for (const auto* c : group) {
      auto linked = conn.execute("INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (?1, ?2, ?3)",
                                 {owner, *product_id, c->offer_id}, Caching::Cached);
      if (!linked) return fail(linked.error());
    }
  }
  // What orders took off products an import replaced settles at this link.
  auto settled = settle_relinked_offers(conn, owner);
  if (!settled) return fail(settled.error());
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "import produktów magazynu z ofert"));
  return created;
}

}  // namespace vestrano::db::warehouse

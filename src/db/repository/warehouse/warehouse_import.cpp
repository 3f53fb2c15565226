// Offer candidates and the import of products from offers.
#include "db/repository/warehouse/warehouse_import.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <span>

#include "core/json/json.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"
#include "db/repository/warehouse/warehouse_offers.hpp"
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
  for (const auto& token : split_unicode_whitespace(fold_polish_l(search))) {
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

}  // namespace

Result<records::OfferCandidatesPage> query_warehouse_offer_candidates_page(
    Connection& conn, std::int32_t owner, const records::GetOfferCandidatesParams& params) {
  Where w;
  w.sql = "c.owner_id = ?";
  w.params.emplace_back(owner);
  add_channels(w, params.channels);
  add_exclusion(w, params.excludeOfferIds);
  append_offer_candidate_search(w, params.search);
  // Without a search the counts are kept. A search reads what it found once:
  // counted, the free ones among them marked, and the page's ids kept in
  // title order. A search of words alone reads the candidates' own
  // full-text index (which finds what the offers' index finds among the
  // candidates) and the found candidates' kept keys; a word of digits may
  // also match an EAN, which only the view computes, so such a search reads
  // the view.
  const auto words = split_unicode_whitespace(fold_polish_l(params.search));
  const bool searched = !words.empty();
  const bool ean_first = params.ean && !params.ean->empty();
  const bool by_words = searched && !ean_first && std::none_of(words.begin(), words.end(), all_digits);
  const auto window = page_window(params.pageIndex, params.pageSize);
  auto keys = PageKeys::kept(conn);
  if (!keys) return fail(keys.error());
  auto tx = ReadTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  if (auto attached = keys->attach(conn); !attached) return fail(attached.error());
  records::OfferCandidatesPage page;
  std::optional<CandidateList> list;
  if (!searched || by_words) {
    auto made = candidate_list(conn, owner, params);
    if (!made) return fail(labelled(made.error(), "liczniki kandydatów ofert magazynu"));
    list = std::move(*made);
  }
  std::optional<FoundPage> found_rows;
  if (by_words) {
    const std::string phrase = *build_fts_phrase(params.search);
    Params bound{phrase};
    bound.insert(bound.end(), list->params.begin(), list->params.end());
    auto found = found_page(
        conn,
        "SELECT k.title, k.id, NOT EXISTS (SELECT 1 FROM warehouse_product_offers l WHERE l.owner_id = k.owner_id"
        " AND l.offer_id = k.id) FROM warehouse_offer_candidates_fts CROSS JOIN warehouse_offer_candidate_keys k"
        " ON k.id = warehouse_offer_candidates_fts.rowid WHERE warehouse_offer_candidates_fts MATCH ? AND " +
            list->keys_condition,
        bound, false, window.offset, window.limit, true);
    if (!found) return fail(labelled(found.error(), "liczniki kandydatów ofert magazynu"));
    found_rows = std::move(*found);
  } else if (searched && !ean_first) {
    auto found = found_page(conn,
                            "SELECT c.title, c.offer_id, NOT EXISTS (SELECT 1 FROM warehouse_product_offers l WHERE"
                            " l.owner_id = c.owner_id AND l.offer_id = c.offer_id) FROM v_warehouse_offer_candidates c"
                            " WHERE " + w.sql,
                            w.params, false, window.offset, window.limit, true);
    if (!found) return fail(labelled(found.error(), "liczniki kandydatów ofert magazynu"));
    found_rows = std::move(*found);
  }
  Result<CandidateCounts> counts = CandidateCounts{};
  if (found_rows) {
    counts = CandidateCounts{found_rows->total, found_rows->marked};
  } else if (list) {
    counts = kept_candidate_counts(conn, owner, params, *list);
  } else {
    counts = read_counts(conn,
                         "SELECT count(*), coalesce(sum(NOT EXISTS (SELECT 1 FROM warehouse_product_offers l WHERE"
                         " l.owner_id = c.owner_id AND l.offer_id = c.offer_id)), 0) FROM v_warehouse_offer_candidates"
                         " c WHERE " + w.sql,
                         w.params, Caching::Fresh);
  }
  if (!counts) return fail(labelled(counts.error(), "liczniki kandydatów ofert magazynu"));
  page.total = counts->first;
  page.freeTotal = counts->second;
  const OfferCandidateLabels labels{"konto oferty kandydata magazynu", "produkty powiązane z ofertą",
                                    "produkt z EAN-em oferty"};
  const std::string columns =
      "SELECT c.offer_id, c.title, c.thumbnail_url, c.channel, c.price_minor, c.currency, c.quantity, c.ean, c.sku,"
      " c.url, c.linked_products, " VESTRANO_EAN_PRODUCT("c.owner_id", "c.ean") " FROM v_warehouse_offer_candidates c";
  // The page's ids come first, then their rows: without a search in title
  // order from the title index, a search's from what it found, and with an
  // EAN put first from the view (which computes only the EAN of every row).
  std::vector<std::int64_t> ids;
  std::string order = "c.title, c.offer_id";
  Params by_ids{owner};
  if (ean_first) {
    Params ordered = w.params;
    ordered.emplace_back(*params.ean);
    auto page_ids = query_row_list(conn,
                                   "SELECT c.offer_id FROM v_warehouse_offer_candidates c WHERE " + w.sql +
                                       " ORDER BY CASE WHEN c.ean = ? THEN 0 ELSE 1 END, c.title, c.offer_id"
                                       " LIMIT ? OFFSET ?",
                                   with_page(ordered, params.pageIndex, params.pageSize),
                                   [](const Row& row) { return row.column_i64(0); });
    if (!page_ids) return fail(page_ids.error());
    ids = std::move(*page_ids);
    order = "CASE WHEN c.ean = ?3 THEN 0 ELSE 1 END, " + order;
  } else if (found_rows) {
    ids = std::move(found_rows->ids);
  } else {
    auto page_ids = sorted_page_ids(
        conn, *keys,
        SortedList{"offers INDEXED BY warehouse_offer_candidates_title_idx", list->condition, list->params, "title",
                   "id", false},
        page.total, window.offset, window.limit);
    if (!page_ids) return fail(page_ids.error());
    ids = std::move(*page_ids);
  }
  const std::string ids_json = json_ids(ids);
  by_ids.emplace_back(ids_json);
  if (ean_first) by_ids.emplace_back(*params.ean);
  auto rows = labelled_rows(conn,
                            columns + " WHERE c.owner_id = ?1 AND c.offer_id IN (SELECT value FROM json_each(?2))"
                                      " ORDER BY " + order,
                            by_ids, "strona kandydatów ofert magazynu",
                            [&labels](const Row& row) { return read_offer_candidate_row(row, labels); },
                            Caching::Cached);
  if (!rows) return fail(rows.error());
  page.rows = std::move(*rows);
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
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
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "import produktów magazynu z ofert"));
  return created;
}

}  // namespace vestrano::db::warehouse

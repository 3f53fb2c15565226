// Products, their settings, the catalogue page and search, and the deletion.
#include "db/repository/warehouse/warehouse_catalog.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "db/repository/warehouse/warehouse_common.hpp"
#include "db/repository/warehouse/warehouse_offers.hpp"
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"
#include "db/repository/warehouse/warehouse_pages.hpp"
#include "db/repository/warehouse/warehouse_stock_events.hpp"
#include "db/found_ids.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::db::warehouse {

namespace {

// The owner's unique EAN index refused the write.
bool is_ean_taken(const AppError& error) {
  const ErrorLayer* layer = error.find(ErrorKind::Sqlite);
  return layer != nullptr && layer->code == 19 &&
         layer->text.find("warehouse_products.ean") != std::string::npos;
}

std::optional<std::string> stored_ean(const std::optional<std::string>& ean) {
  if (!ean) return std::nullopt;
  auto trimmed = platforms::trim_unicode(*ean);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace

Result<std::int64_t> create_warehouse_product(Connection& conn, std::int32_t owner, const records::NewProductInput& input,
                                              const std::optional<std::string>& stored_photo) {
  const std::string name = platforms::trim_unicode(input.name);
  if (name.empty() || input.quantity < 0) return fail(rejected());
  const std::string sku = platforms::trim_unicode(input.sku);
  const auto ean = stored_ean(input.ean);
  auto inserted = conn.execute(
      "INSERT INTO warehouse_products (owner_id, name, sku, ean, quantity, photo_path) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      {owner, name, sku, ean, input.quantity, stored_photo});
  if (!inserted) {
    if (is_ean_taken(inserted.error())) return fail(err::code_error(err::warehouse_ean_taken));
    return fail(labelled(inserted.error(), "dodanie produktu magazynowego"));
  }
  return conn.last_insert_rowid();
}

namespace {

// The settings written, the stock quantity (when one is given) set as it is:
// the caller has checked it, or it is the stock the product holds now.
Result<std::optional<std::int64_t>> write_settings_and_stock(Connection& conn, std::int32_t owner,
                                                             std::int64_t product_id,
                                                             const records::ProductSettingsInput& settings) {
  if (settings.reserved < 0 || settings.lowStockThreshold < 0) return fail(rejected());
  const std::string offers = json_ids(settings.offerIds);
  const std::string places = json::write_text(settings.placeIds);
  auto product = exists(conn, "SELECT EXISTS (SELECT 1 FROM v_warehouse_products WHERE owner_id = ?1 AND id = ?2)",
                        {owner, product_id});
  if (!product) return fail(product.error());
  if (!*product) return fail_gone(conn, owner, ImportedKind::Product, product_id);
  auto bad_offer = exists(conn,
                          "SELECT EXISTS (SELECT 1 FROM json_each(?2) selected WHERE NOT EXISTS ("
                          " SELECT 1 FROM offers f WHERE f.owner_id = ?1 AND f.id = selected.value"
                          " AND f.job_id IS NULL))",
                          {owner, offers});
  if (!bad_offer) return fail(bad_offer.error());
  auto bad_place = exists(conn,
                          "SELECT EXISTS (SELECT 1 FROM json_each(?2) selected WHERE NOT EXISTS ("
                          " SELECT 1 FROM v_warehouse_map_objects m WHERE m.owner_id = ?1 AND m.id = selected.value"
                          " AND m.kind IN ('pallet', 'rack')))",
                          {owner, places});
  if (!bad_place) return fail(bad_place.error());
  if (*bad_offer || *bad_place) return fail(rejected());
  for (std::size_t i = 0; i < settings.bundles.size(); ++i) {
    const auto& b = settings.bundles[i];
    bool listed = std::find(settings.offerIds.begin(), settings.offerIds.end(), b.offerId) != settings.offerIds.end();
    bool has_product = std::find(b.productIds.begin(), b.productIds.end(), product_id) != b.productIds.end();
    bool repeated = false;
    for (std::size_t j = 0; j < i; ++j) repeated = repeated || settings.bundles[j].offerId == b.offerId;
    if (!listed || !has_product || repeated) return fail(rejected());
    auto replaced = replace_warehouse_offer_products(conn, owner, b);
    if (!replaced) return fail(replaced.error());
  }
  auto updated = conn.execute(
      "UPDATE warehouse_products SET reserved = ?3, low_stock_threshold = ?4, sync_stock = ?5"
      " WHERE owner_id = ?1 AND id = ?2",
      {owner, product_id, settings.reserved, settings.lowStockThreshold, settings.syncStock});
  if (!updated) return fail(labelled(updated.error(), "zapis ustawień produktu magazynowego"));
  auto unlinked = conn.execute(
      "DELETE FROM warehouse_product_offers WHERE owner_id = ?1 AND product_id = ?2"
      " AND offer_id NOT IN (SELECT value FROM json_each(?3))",
      {owner, product_id, offers});
  if (!unlinked) return fail(unlinked.error());
  auto linked = conn.execute(
      "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id)"
      " SELECT ?1, ?2, s.value FROM (SELECT DISTINCT value FROM json_each(?3)) s"
      " WHERE NOT EXISTS (SELECT 1 FROM warehouse_product_offers l WHERE l.owner_id = ?1 AND l.product_id = ?2"
      "   AND l.offer_id = s.value)",
      {owner, product_id, offers});
  if (!linked) return fail(linked.error());
  auto unplaced = conn.execute(
      "DELETE FROM warehouse_placements WHERE owner_id = ?1 AND product_id = ?2"
      " AND place_id NOT IN (SELECT value FROM json_each(?3))",
      {owner, product_id, places});
  if (!unplaced) return fail(unplaced.error());
  auto placed = conn.execute(
      "INSERT INTO warehouse_placements (owner_id, place_id, product_id, level)"
      " SELECT ?1, s.value, ?2, NULL FROM (SELECT DISTINCT value FROM json_each(?3)) s"
      " WHERE NOT EXISTS (SELECT 1 FROM warehouse_placements p WHERE p.owner_id = ?1 AND p.product_id = ?2"
      "   AND p.place_id = s.value)",
      {owner, product_id, places});
  if (!placed) return fail(placed.error());
  // What orders took off products an import replaced settles at this link.
  auto settled = settle_relinked_offers(conn, owner);
  if (!settled) return fail(settled.error());
  if (!settings.stockQuantity) return std::optional<std::int64_t>();
  auto event = set_warehouse_product_stock(conn, owner, product_id, *settings.stockQuantity);
  if (!event) return fail(event.error());
  return std::optional<std::int64_t>(*event);
}

}  // namespace

Result<std::optional<std::int64_t>> write_warehouse_product_settings(Connection& conn, std::int32_t owner,
                                                                     std::int64_t product_id,
                                                                     const records::ProductSettingsInput& settings) {
  // A stock the seller types is never below zero.
  if (settings.stockQuantity && *settings.stockQuantity < 0) return fail(rejected());
  return write_settings_and_stock(conn, owner, product_id, settings);
}

Result<std::optional<std::int64_t>> save_warehouse_product_settings(Connection& conn, std::int32_t owner,
                                                                    std::int64_t product_id,
                                                                    const records::ProductSettingsInput& settings) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto written = write_warehouse_product_settings(conn, owner, product_id, settings);
  if (!written) return fail(written.error());
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "zatwierdzenie ustawień produktu magazynowego"));
  return *written;
}

Result<ProductEdit> update_warehouse_product(Connection& conn, std::int32_t owner, std::int64_t product_id,
                                             const records::UpdateWarehouseProductInput& input,
                                             const std::optional<std::string>& stored_photo) {
  const std::string name = platforms::trim_unicode(input.name);
  // The quantity is typed when it differs from the one the form was opened
  // with, and a typed stock is never below zero. A field left as shown is no
  // stock of the seller's: a product sold past its stock (shown below zero)
  // is saved with its quantity as it stands.
  const bool typed = input.quantity != input.baseQuantity;
  if (name.empty() || (typed && input.quantity < 0)) return fail(rejected());
  if (!input.removePhoto && stored_photo.has_value() != input.photo.has_value()) return fail(rejected());
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto current_photo = query_optional_row(
      conn, "SELECT photo_path FROM warehouse_products WHERE owner_id = ?1 AND id = ?2", {owner, product_id},
      [](const Row& row) { return row.column_optional_text(0); });
  if (!current_photo) return fail(current_photo.error());
  std::optional<std::string> previous = *current_photo ? **current_photo : std::nullopt;
  auto product = exists(conn, "SELECT EXISTS (SELECT 1 FROM v_warehouse_products WHERE owner_id = ?1 AND id = ?2)",
                        {owner, product_id});
  if (!product) return fail(product.error());
  if (!*product) return fail_gone(conn, owner, ImportedKind::Product, product_id);
  std::optional<std::string> photo = input.removePhoto ? std::nullopt : (stored_photo ? stored_photo : previous);
  auto updated = conn.execute(
      "UPDATE warehouse_products SET name = ?3, sku = ?4, ean = ?5, photo_path = ?6 WHERE owner_id = ?1 AND id = ?2",
      {owner, product_id, name, platforms::trim_unicode(input.sku), stored_ean(input.ean), photo});
  if (!updated) {
    if (is_ean_taken(updated.error())) return fail(err::code_error(err::warehouse_ean_taken));
    return fail(labelled(updated.error(), "aktualizacja produktu magazynowego"));
  }
  auto quantity = query_one_row(conn, "SELECT quantity FROM v_warehouse_products WHERE owner_id = ?1 AND id = ?2",
                                {owner, product_id}, [](const Row& row) { return row.column_i64(0); });
  if (!quantity) return fail(quantity.error());
  records::ProductSettingsInput settings = input.settings;
  if (!typed) {
    // An untouched quantity field never overwrites stock that changed while
    // the form was open: the stock asked for is sent again as it is now,
    // below zero too.
    if (settings.stockQuantity) settings.stockQuantity = *quantity;
  } else {
    settings.stockQuantity = input.quantity;
  }
  auto written = write_settings_and_stock(conn, owner, product_id, settings);
  if (!written) return fail(written.error());
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "zatwierdzenie zmian produktu magazynowego"));
  ProductEdit edit;
  edit.event_id = *written;
  if (stored_photo || input.removePhoto) edit.replaced_photo = previous;
  return edit;
}

void build_warehouse_product_filter(ProductFilter& filter, std::int32_t owner, std::string_view search,
                                    records::StockFilter stock) {
  filter.condition = "owner_id = ?";
  switch (stock) {
    case records::StockFilter::All: break;
    case records::StockFilter::Low: filter.condition += " AND available > 0 AND available <= low_stock_threshold"; break;
    case records::StockFilter::Out: filter.condition += " AND available <= 0"; break;
    case records::StockFilter::Available: filter.condition += " AND available > 0"; break;
    case records::StockFilter::Error: filter.condition += " AND quantity < 0"; break;
  }
  filter.params.emplace_back(owner);
  auto phrase = build_fts_phrase(search);
  if (phrase) {
    filter.phrase = std::move(*phrase);
    filter.condition += " AND id IN (SELECT rowid FROM warehouse_products_fts WHERE warehouse_products_fts MATCH ?)";
    filter.params.emplace_back(filter.phrase);
  }
}

namespace {

Result<records::ProductBrief> read_brief(const Row& row) {
  records::ProductBrief b;
  auto id = row.column_i64(0);
  if (!id) return fail(id.error());
  b.id = *id;
  auto name = row.column_text(1);
  if (!name) return fail(name.error());
  b.name = std::move(*name);
  auto sku = row.column_text(2);
  if (!sku) return fail(sku.error());
  b.sku = std::move(*sku);
  auto ean = row.column_optional_text(3);
  if (!ean) return fail(ean.error());
  b.ean = std::move(*ean);
  auto thumb = row.column_optional_text(4);
  if (!thumb) return fail(thumb.error());
  b.thumbnailUrl = std::move(*thumb);
  return b;
}

}  // namespace

namespace {

// The sort's index of each stock filter (its partial condition is the
// filter's, so a walk never reads the table) and the stock classes of the
// kept counts that make up the filter's total; `rest`: the filter that holds
// the seller's other products, where one does, and `whole` for the filter of
// all of them.
struct StockList {
  std::string_view source;
  std::string_view classes;
  std::optional<records::StockFilter> rest = std::nullopt;
  bool whole = false;  // every product of the seller
};
StockList stock_list(records::StockFilter stock) {
  switch (stock) {
    case records::StockFilter::All: break;
    case records::StockFilter::Low: return {"warehouse_products INDEXED BY warehouse_products_low_idx", "'low'"};
    case records::StockFilter::Out:
      return {"warehouse_products INDEXED BY warehouse_products_out_idx", "'out', 'below_zero'",
              records::StockFilter::Available};
    case records::StockFilter::Available:
      return {"warehouse_products INDEXED BY warehouse_products_available_idx", "'low', 'in_stock'",
              records::StockFilter::Out};
    case records::StockFilter::Error:
      return {"warehouse_products INDEXED BY warehouse_products_error_idx", "'below_zero'"};
  }
  return {"warehouse_products INDEXED BY warehouse_products_changed_idx", "'low', 'in_stock', 'out', 'below_zero'",
          std::nullopt, true};
}

Result<records::WarehouseProduct> read_product(const Row& row) {
  auto brief = read_brief(row);
  if (!brief) return fail(brief.error());
  records::WarehouseProduct p;
  p.id = brief->id;
  p.name = std::move(brief->name);
  p.sku = std::move(brief->sku);
  p.ean = std::move(brief->ean);
  p.thumbnailUrl = std::move(brief->thumbnailUrl);
  auto quantity = row.column_i64(5);
  if (!quantity) return fail(quantity.error());
  p.quantity = *quantity;
  auto reserved = row.column_i64(6);
  if (!reserved) return fail(reserved.error());
  p.reserved = *reserved;
  auto threshold = row.column_i64(7);
  if (!threshold) return fail(threshold.error());
  p.lowStockThreshold = *threshold;
  auto sync = row.column_bool(8);
  if (!sync) return fail(sync.error());
  p.syncStock = *sync;
  auto changed = row.column_text(9);
  if (!changed) return fail(changed.error());
  p.changedAt = std::move(*changed);
  auto offers_text = row.column_text(10);
  if (!offers_text) return fail(offers_text.error());
  auto offers = read_json_column<std::vector<records::LinkedOffer>>(*offers_text, "oferty produktu magazynowego");
  if (!offers) return fail(offers.error());
  p.offers = std::move(*offers);
  return p;
}

// The found products of the searches a connection read, as bits, each with
// the state of the full-text index it was read from (its structure record
// and its totals: the rows of warehouse_products_fts_data with ids 10 and
// 1, which the full-text engine writes again with every change of what it
// holds, however the change came) and the catalogue search's stamp then
// (warehouse_products_search_blocks). Kept across the list's moves
// (KeptList::extra_across_moves), so that a change of a product's stock
// (which moves the list, not the index) leaves a search's found products as
// they were read; after a change of the index, only the blocks of products
// whose stamps moved since are searched again and the bits patched with what
// they found (none: the index was only merged), or the search is read whole
// when many blocks changed. At most kKeptProductSearches searches.
struct KeptProductSearch {
  Bytes bits;
  Bytes index_state;
  std::int64_t stamp = 0;
};
struct KeptProductSearches {
  std::unordered_map<std::string, KeptProductSearch> found;  // by the search's phrase
};
constexpr std::size_t kKeptProductSearches = 16;
constexpr std::string_view kProductStamps = "warehouse_products_search_blocks";
constexpr std::string_view kFoundProductsSql =
    "SELECT vestrano_found_ids(rowid) FROM warehouse_products_fts WHERE warehouse_products_fts MATCH ?1";
constexpr std::string_view kFoundProductsPartSql =
    "SELECT vestrano_found_ids(rowid) FROM warehouse_products_fts WHERE warehouse_products_fts MATCH ?1"
    " AND rowid BETWEEN ?2 AND ?3";

// What the full-text index of the products is: its structure and averages
// records, which every write to it changes, and the last id the products
// took. A rebuild (an import's swap) writes the structure afresh and may
// give it the bytes it had before; its products take new ids, never used.
Result<Bytes> product_index_state(Connection& conn) {
  auto state = query_one_row(
      conn,
      "SELECT (SELECT block FROM warehouse_products_fts_data WHERE id = 10),"
      " (SELECT block FROM warehouse_products_fts_data WHERE id = 1),"
      " (SELECT seq FROM sqlite_sequence WHERE name = 'warehouse_products')",
      {},
      [](const Row& row) -> Result<Bytes> {
        Bytes out;
        for (int column : {0, 1}) {
          auto block = row.column_optional_bytes(column);
          if (!block) return fail(block.error());
          // Each record's length first, so that two records never read as
          // another two.
          const auto length = block->has_value() ? (*block)->size() : 0;
          for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(length >> shift));
          if (*block) out.insert(out.end(), (*block)->begin(), (*block)->end());
        }
        auto last_id = row.column_optional_i64(2);
        if (!last_id) return fail(last_id.error());
        const auto id = static_cast<std::uint64_t>(last_id->value_or(0));
        for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<std::uint8_t>(id >> shift));
        return out;
      },
      Caching::Cached);
  if (!state) return fail(labelled(state.error(), "stan indeksu wyszukiwania produktów magazynu"));
  return std::move(*state);
}

// `kept` brought to the index as it is now (`state`), by the blocks whose
// stamps moved since it was read: false when more changed than a patch
// reads (then the search is read whole).
Result<bool> bring_found_to_index(Connection& conn, KeptProductSearch& kept, const std::string& phrase,
                                  const Bytes& state) {
  if (kept.index_state == state) return true;
  const auto& tunings = conn.list_tunings();
  auto stamps = read_search_stamps(conn, kProductStamps, kept.stamp, tunings.warehouse_most_changed_blocks + 1);
  if (!stamps) return fail(std::move(stamps.error()));
  if (stamps->now < kept.stamp || stamps->blocks.size() > tunings.warehouse_most_changed_blocks) return false;
  const auto ranges = changed_ranges(stamps->blocks, true, tunings.warehouse_most_changed_runs);
  if (ranges.empty() && !stamps->blocks.empty()) return false;
  auto found = FoundIds::from_bits(kept.bits.data(), kept.bits.size());
  if (auto patched = patch_found_ids(conn, found, kFoundProductsPartSql, phrase, ranges); !patched)
    return fail(std::move(patched.error()));
  kept.bits = found.packed();
  kept.index_state = state;
  kept.stamp = stamps->now;
  return true;
}

// A search's found products as bits, from the full-text index, or from what
// the connection kept of it, brought to the index as it is.
Result<Bytes> found_product_bits(Connection& conn, KeptList& kept, const std::string& phrase) {
  if (auto registered = register_found_ids_functions(conn); !registered) return fail(registered.error());
  const Param match[] = {Param(phrase)};
  if (!kept.held()) return read_found_bits(conn, kFoundProductsSql, match);
  auto searches = kept.extra_across_moves<KeptProductSearches>();
  auto state = product_index_state(conn);
  if (!state) return fail(state.error());
  if (auto at = searches->found.find(phrase); at != searches->found.end()) {
    auto brought = bring_found_to_index(conn, at->second, phrase, *state);
    if (!brought) return fail(labelled(brought.error(), "wyszukiwanie produktów magazynu"));
    if (*brought) return at->second.bits;
    searches->found.erase(at);
  }
  // The stamp first, then the bits: a block written in between is met
  // again by its stamp next time.
  auto stamps = read_search_stamps(conn, kProductStamps, INT64_MAX, 0);
  if (!stamps) return fail(stamps.error());
  auto bits = read_found_bits(conn, kFoundProductsSql, match);
  if (!bits) return fail(bits.error());
  if (searches->found.size() >= kKeptProductSearches) searches->found.clear();
  searches->found.emplace(phrase, KeptProductSearch{*bits, std::move(*state), stamps->now});
  return std::move(*bits);
}

// The number of the index entries `from` ("<table> INDEXED BY <index> WHERE
// ..." with `values`) names among the found ids.
Result<std::uint64_t> found_entries(Connection& conn, std::string_view from, Params values, const FoundIds& found) {
  values.emplace_back();  // the walk
  FoundWalk keep{&found, UINT64_MAX};
  auto counted = read_walked_ids(conn, fmt::format("SELECT count(*) FROM {} AND vestrano_found_walk(?, id)", from),
                                 values, static_cast<int>(values.size()), keep);
  if (!counted) return fail(counted.error());
  return counted->empty() ? 0 : static_cast<std::uint64_t>(counted->front());
}

// A broad search's total under the stock filter `list`, read from what lies
// outside the filter when that is less than the filter holds (the kept
// counts tell): the found products less the found ones among the other
// sellers' products (in the change time index, by two ranges of the seller)
// and among the seller's products outside the filter (in the index of the
// filter that holds them). None where no filter holds those, or where they
// are as many as the filter's: then the filter's index is counted.
Result<std::optional<std::uint64_t>> found_total_from_the_rest(Connection& conn, std::int32_t owner,
                                                                const FoundIds& found, const StockList& list) {
  if (!list.whole && !list.rest) return std::optional<std::uint64_t>();
  const std::string rest_classes = list.rest ? std::string(stock_list(*list.rest).classes) : "''";
  struct Sizes {
    std::int64_t filter = 0, rest = 0, others = 0;
  };
  auto sizes = query_one_row(
      conn,
      fmt::format("SELECT coalesce(sum(CASE WHEN owner_id = ?1 AND stock IN ({}) THEN n END), 0),"
                  " coalesce(sum(CASE WHEN owner_id = ?1 AND stock IN ({}) THEN n END), 0),"
                  " coalesce(sum(CASE WHEN owner_id <> ?1 THEN n END), 0) FROM warehouse_product_counts",
                  list.classes, rest_classes),
      {owner}, [](const Row& row) -> Result<Sizes> {
        Sizes s;
        for (auto [column, into] : {std::pair{0, &s.filter}, {1, &s.rest}, {2, &s.others}}) {
          auto n = row.column_i64(column);
          if (!n) return fail(n.error());
          *into = *n;
        }
        return s;
      },
      Caching::Cached);
  if (!sizes) return fail(labelled(sizes.error(), "licznik produktów magazynu"));
  if (sizes->rest + sizes->others >= sizes->filter) return std::optional<std::uint64_t>();
  std::uint64_t outside = 0;
  if (sizes->others > 0) {
    for (const char* side : {"<", ">"}) {
      auto n = found_entries(conn,
                             fmt::format("warehouse_products INDEXED BY warehouse_products_changed_idx WHERE owner_id {} ?",
                                         side),
                             Params{owner}, found);
      if (!n) return fail(n.error());
      outside += *n;
    }
  }
  if (list.rest && sizes->rest > 0) {
    ProductFilter rest;
    build_warehouse_product_filter(rest, owner, "", *list.rest);
    auto n = found_entries(conn, fmt::format("{} WHERE {}", stock_list(*list.rest).source, rest.condition), rest.params,
                           found);
    if (!n) return fail(n.error());
    outside += *n;
  }
  // Never more, with the full-text index in step with the rows; counted then.
  if (outside > found.size()) return std::optional<std::uint64_t>();
  return std::optional<std::uint64_t>(found.size() - outside);
}

// A search that finds more products than the list tunings'
// warehouse_broad_found (a few letters of a name, the first characters of
// SKUs or EANs the seller's products share) is counted and paged without
// reading each found product's row: the total is the number of the stock
// filter's index entries among its found ids (`found`, or what lies outside
// them tells it, see found_total_from_the_rest), and the page walks
// that index (which carries the filter, the change time and the id) in the
// list's order from the nearest row of this search the connection knows, or
// the nearer end, keeping the found ones.
Result<FoundPage> broad_products_page(Connection& conn, KeptList& kept, std::int32_t owner, const std::string& phrase,
                                      const FoundIds& found, records::StockFilter stock, const PageWindow& window) {
  ProductFilter filter;
  build_warehouse_product_filter(filter, owner, "", stock);
  const auto list = stock_list(stock);
  auto total = found_total_from_the_rest(conn, owner, found, list);
  if (!total) return fail(total.error());
  filter.params.emplace_back();  // the walk
  const int walk_index = static_cast<int>(filter.params.size());
  const auto from = fmt::format("{} WHERE {} AND vestrano_found_walk(?, id)", list.source, filter.condition);
  return walked_found_page(
      conn, kept,
      WalkedList{.from = from, .values = filter.params, .walk_index = walk_index, .key = "changed_at", .id = "id",
                 .phrase = phrase, .total = *total},
      found, window.offset, window.limit);
}

}  // namespace

Result<records::WarehouseProductsPage> query_warehouse_products_page(
    Connection& conn, std::int32_t owner, const records::GetWarehouseProductsParams& params) {
  ProductFilter filter;
  build_warehouse_product_filter(filter, owner, params.search, params.stock);
  const auto window = page_window(params.pageIndex, params.pageSize);
  const auto list = stock_list(params.stock);
  auto snapshot = PageSnapshot::begin(conn);
  if (!snapshot) return fail(snapshot.error());
  auto kept = KeptList::open(conn, *snapshot, "warehouse_products");
  if (!kept) return fail(kept.error());
  records::WarehouseProductsPage page;
  // Without a search the total is the kept counts' (kept with the list) and
  // the page's ids come from the filter's index from the nearest known row;
  // a broad search is counted and walked in that index, a narrower one reads
  // what it found once, counted and sorted here.
  std::vector<std::int64_t> page_ids;
  if (!filter.phrase.empty()) {
    // The found ids once; a narrow search reads their rows by them.
    auto bits = found_product_bits(conn, **kept, filter.phrase);
    if (!bits) return fail(bits.error());
    const auto found_ids = FoundIds::from_bits(bits->data(), bits->size());
    Result<FoundPage> found = FoundPage{};
    if (found_ids.size() > conn.list_tunings().warehouse_broad_found) {
      found = broad_products_page(conn, **kept, owner, filter.phrase, found_ids, params.stock, window);
    } else {
      ProductFilter narrow;
      build_warehouse_product_filter(narrow, owner, "", params.stock);
      narrow.params.emplace_back(*bits);
      found = found_page(conn,
                         "SELECT changed_at, id FROM warehouse_products WHERE " + narrow.condition +
                             " AND id IN (SELECT value FROM vestrano_ids(?))",
                         narrow.params, true, window.offset, window.limit);
    }
    if (!found) return fail(found.error());
    page.total = found->total;
    page_ids = std::move(found->ids);
  } else {
    auto total = (*kept)->counted(conn,
                                  "SELECT coalesce(sum(n), 0) FROM warehouse_product_counts WHERE owner_id = ? AND"
                                  " stock IN (" + std::string(list.classes) + ")",
                                  filter.params);
    if (!total) return fail(total.error());
    page.total = static_cast<std::uint64_t>(*total);
    auto ids = sorted_page_ids(conn, kept->get(), SortedList{list.source, filter.condition, filter.params, "changed_at"},
                               page.total, window.offset, window.limit);
    if (!ids) return fail(ids.error());
    page_ids = std::move(*ids);
  }
  const std::string page_ids_json = json_ids(page_ids);
  auto rows = labelled_rows(
      conn,
      "SELECT id, name, sku, ean, thumbnail_url, quantity, reserved, low_stock_threshold, sync_stock, changed_at,"
      " offers FROM v_warehouse_products WHERE owner_id = ?1 AND id IN (SELECT value FROM json_each(?2))"
      " ORDER BY changed_at DESC, id DESC",
      Params{owner, page_ids_json}, "", read_product, Caching::Cached);
  if (!rows) return fail(rows.error());
  page.rows = std::move(*rows);
  std::vector<std::int64_t> ids;
  for (const auto& p : page.rows) ids.push_back(p.id);
  const std::string ids_json = json_ids(ids);
  struct Placed {
    std::int64_t product_id;
    std::string place_id;
    std::optional<std::int64_t> level;
  };
  auto places = query_row_list(
      conn,
      "SELECT product_id, place_id, level FROM v_warehouse_placements WHERE owner_id = ?1"
      " AND product_id IN (SELECT value FROM json_each(?2)) ORDER BY place_id",
      {owner, ids_json}, [](const Row& row) -> Result<Placed> {
        auto product = row.column_i64(0);
        if (!product) return fail(product.error());
        auto place = row.column_text(1);
        if (!place) return fail(place.error());
        auto level = row.column_optional_i64(2);
        if (!level) return fail(level.error());
        return Placed{*product, std::move(*place), *level};
      },
      Caching::Cached);
  if (!places) return fail(places.error());
  for (auto& placed : *places) {
    for (auto& p : page.rows) {
      if (p.id != placed.product_id) continue;
      if (placed.level) p.placeLevels[placed.place_id] = *placed.level;
      p.placeIds.push_back(placed.place_id);
      break;
    }
  }
  return page;
}

Result<records::ProductBriefsPage> search_warehouse_products(Connection& conn, std::int32_t owner,
                                                             const records::SearchProductsParams& params) {
  ProductFilter filter;
  build_warehouse_product_filter(filter, owner, params.search, records::StockFilter::All);
  const auto window = page_window(params.pageIndex, params.pageSize);
  auto snapshot = PageSnapshot::begin(conn);
  if (!snapshot) return fail(snapshot.error());
  auto kept = KeptList::open(conn, *snapshot, "warehouse_products");
  if (!kept) return fail(kept.error());
  records::ProductBriefsPage page;
  // Without a search, as the catalogue page: the kept counts and the name
  // index from the nearest known row; a search reads what it found once.
  std::vector<std::int64_t> page_ids;
  if (!filter.phrase.empty()) {
    auto found = found_page(conn, "SELECT name, id FROM warehouse_products WHERE " + filter.condition, filter.params,
                            false, window.offset, window.limit);
    if (!found) return fail(labelled(found.error(), "licznik wyszukanych produktów magazynu"));
    page.total = found->total;
    page_ids = std::move(found->ids);
  } else {
    auto total = (*kept)->counted(conn, "SELECT coalesce(sum(n), 0) FROM warehouse_product_counts WHERE owner_id = ?",
                                  filter.params);
    if (!total) return fail(labelled(total.error(), "licznik wyszukanych produktów magazynu"));
    page.total = static_cast<std::uint64_t>(*total);
    auto ids = sorted_page_ids(conn, kept->get(),
                               SortedList{"warehouse_products INDEXED BY warehouse_products_name_idx", filter.condition,
                                          filter.params, "name", "id", false},
                               page.total, window.offset, window.limit);
    if (!ids) return fail(ids.error());
    page_ids = std::move(*ids);
  }
  const std::string page_ids_json = json_ids(page_ids);
  auto rows = labelled_rows(conn,
                            "SELECT id, name, sku, ean, thumbnail_url FROM v_warehouse_product_briefs WHERE owner_id = ?1"
                            " AND id IN (SELECT value FROM json_each(?2)) ORDER BY name, id",
                            Params{owner, page_ids_json}, "wyszukiwanie produktów magazynu", read_brief,
                            Caching::Cached);
  if (!rows) return fail(rows.error());
  page.rows = std::move(*rows);
  return page;
}

Result<std::vector<records::ProductOffers>> load_warehouse_products_offers(Connection& conn, std::int32_t owner,
                                                                           const std::vector<std::int64_t>& ids) {
  return query_row_list(conn,
                        "SELECT id, offers FROM v_warehouse_products WHERE owner_id = ?1"
                        " AND id IN (SELECT value FROM json_each(?2))",
                        {owner, json_ids(ids)}, [](const Row& row) -> Result<records::ProductOffers> {
                          auto id = row.column_i64(0);
                          if (!id) return fail(id.error());
                          auto text = row.column_text(1);
                          if (!text) return fail(text.error());
                          auto offers = read_json_column<std::vector<records::LinkedOffer>>(
                              *text, "oferty produktu magazynowego");
                          if (!offers) return fail(offers.error());
                          return records::ProductOffers{*id, std::move(*offers)};
                        });
}

Result<ProductsDeleted> delete_warehouse_products(Connection& conn, std::int32_t owner,
                                                  const records::DeleteProductsSelection& selection) {
  ProductFilter filter;
  std::string ids_text;
  std::string exclude_text;
  if (const auto* ids = std::get_if<records::DeleteProductIds>(&selection)) {
    ids_text = json_ids(ids->productIds);
    filter.condition = "owner_id = ? AND id IN (SELECT value FROM json_each(?))";
    filter.params = {owner, ids_text};
  } else {
    const auto& f = std::get<records::DeleteProductFilter>(selection);
    build_warehouse_product_filter(filter, owner, f.search, f.stock);
    if (!f.excludeProductIds.empty()) {
      exclude_text = json_ids(f.excludeProductIds);
      filter.condition += " AND id NOT IN (SELECT value FROM json_each(?))";
      filter.params.emplace_back(exclude_text);
    }
  }
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  struct Selected {
    std::int64_t id;
    std::optional<std::string> photo;
  };
  auto selected = query_row_list(conn, "SELECT id, photo_path FROM warehouse_products WHERE " + filter.condition,
                                 filter.params, [](const Row& row) -> Result<Selected> {
                                   auto id = row.column_i64(0);
                                   if (!id) return fail(id.error());
                                   auto photo = row.column_optional_text(1);
                                   if (!photo) return fail(photo.error());
                                   return Selected{*id, std::move(*photo)};
                                 });
  if (!selected) return fail(selected.error());
  ProductsDeleted out;
  std::vector<std::int64_t> ids;
  for (auto& s : *selected) {
    ids.push_back(s.id);
    if (s.photo) out.photo_paths.push_back(std::move(*s.photo));
  }
  const std::string products = json_ids(ids);
  auto deliveries = query_one_row(
      conn,
      "SELECT coalesce(json_group_array(delivery_id), '[]') FROM (SELECT DISTINCT delivery_id"
      " FROM warehouse_delivery_lines WHERE owner_id = ?1 AND product_id IN (SELECT value FROM json_each(?2)))",
      {owner, products}, [](const Row& row) { return row.column_text(0); });
  if (!deliveries) return fail(deliveries.error());
  auto lines = conn.execute(
      "DELETE FROM warehouse_delivery_lines WHERE owner_id = ?1 AND product_id IN (SELECT value FROM json_each(?2))",
      {owner, products});
  if (!lines) return fail(lines.error());
  constexpr std::string_view kEmptied =
      "(SELECT d.value FROM json_each(?2) d WHERE NOT EXISTS (SELECT 1 FROM warehouse_delivery_lines l"
      " WHERE l.owner_id = ?1 AND l.delivery_id = d.value))";
  auto keys = conn.execute(std::string("DELETE FROM warehouse_delivery_accept_keys WHERE owner_id = ?1 AND delivery_id IN ") +
                               std::string(kEmptied),
                           {owner, *deliveries});
  if (!keys) return fail(keys.error());
  auto emptied = conn.execute(
      std::string("DELETE FROM warehouse_deliveries WHERE owner_id = ?1 AND id IN ") + std::string(kEmptied),
      {owner, *deliveries});
  if (!emptied) return fail(emptied.error());
  auto deleted = conn.execute(
      "DELETE FROM warehouse_products WHERE owner_id = ?1 AND id IN (SELECT value FROM json_each(?2))",
      {owner, products});
  if (!deleted) return fail(labelled(deleted.error(), "usunięcie produktów magazynu"));
  out.deleted = static_cast<std::uint64_t>(*deleted);
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return out;
}

}  // namespace vestrano::db::warehouse

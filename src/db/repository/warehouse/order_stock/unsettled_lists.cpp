// The lists of what the ledger could not settle: the orders with their
// lines, counted with the newest, page by page, the offers an import left
// without a product, and the pieces summed per offer.
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"

#include <fmt/format.h>

#include "db/repository/warehouse/warehouse_common.hpp"

namespace vestrano::db::warehouse {

namespace {

// The lines the ledger could not settle, one per order and offer and way
// (the view), and the orders they belong to.
constexpr std::string_view kUnsettledOrderIds =
    "SELECT order_id FROM v_warehouse_order_stock_unsettled WHERE owner_id = ?1";

Result<records::UnlinkedOrder> read_unlinked_order(const Row& row) {
  records::UnlinkedOrder order;
  auto id = row.column_i64(0);
  if (!id) return fail(id.error());
  order.orderId = *id;
  auto external = row.column_optional_text(1);
  if (!external) return fail(external.error());
  order.externalId = std::move(*external);
  auto at = row.column_text(2);
  if (!at) return fail(at.error());
  order.orderedAt = std::move(*at);
  auto platform = row.column_text(3);
  if (!platform) return fail(platform.error());
  order.platform = std::move(*platform);
  auto account = row.column_text(4);
  if (!account) return fail(account.error());
  order.account = std::move(*account);
  auto lines = row.column_text(5);
  if (!lines) return fail(lines.error());
  auto read = read_json_column<std::vector<records::UnlinkedOrderLine>>(*lines, "pozycje zamówienia bez produktu");
  if (!read) return fail(read.error());
  order.lines = std::move(*read);
  return order;
}

// One window of those orders, the newest first; inside the caller's read.
Result<std::vector<records::UnlinkedOrder>> unlinked_orders_window(Connection& conn, std::int32_t owner,
                                                                   const PageWindow& window) {
  auto orders = query_row_list(
      conn,
      fmt::format("SELECT o.id, o.external_id, o.ordered_at, a.platform, a.account,"
                  " (SELECT json_group_array(json_object('name', x.name, 'quantity', x.quantity, 'kind', x.kind,"
                  "  'reason', x.reason, 'way', x.way, 'offerId', x.line_offer, 'productId', x.line_product,"
                  "  'products', json(x.products), 'before', x.pieces_before)) FROM"
                  "  (SELECT name, quantity, kind, reason, way, line_offer, line_product, products, pieces_before"
                  "   FROM v_warehouse_order_stock_unsettled WHERE owner_id = ?1"
                  "   AND order_id = o.id ORDER BY offer_id, line_product, kind) x)"
                  " FROM orders o JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id"
                  " WHERE o.owner_id = ?1 AND o.id IN ({})"
                  " ORDER BY o.ordered_at DESC, o.id DESC LIMIT ?2 OFFSET ?3",
                  kUnsettledOrderIds),
      {owner, window.limit, window.offset}, read_unlinked_order, Caching::Cached);
  if (!orders) return fail(labelled(orders.error(), "zamówienia bez produktów po imporcie"));
  return std::move(*orders);
}

Result<std::uint64_t> count_unlinked_orders(Connection& conn, std::int32_t owner) {
  auto n = query_one_row(
      conn,
      fmt::format("SELECT count(*) FROM orders o JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id"
                  " WHERE o.owner_id = ?1 AND o.id IN ({})",
                  kUnsettledOrderIds),
      {owner}, [](const Row& row) { return row.column_u64(0); }, Caching::Cached);
  if (!n) return fail(labelled(n.error(), "zamówienia bez produktów po imporcie"));
  return *n;
}

}  // namespace

Result<records::UnlinkedOrders> load_unlinked_orders(Connection& conn, std::int32_t owner, std::size_t shown) {
  auto tx = ReadTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  // The pieces are the listed orders' (an order whose account went is
  // neither listed nor counted).
  auto totals = query_one_row(
      conn,
      fmt::format("SELECT coalesce(sum(CASE WHEN s.kind = 'notTaken' THEN s.quantity END), 0),"
                  " coalesce(sum(CASE WHEN s.kind = 'notGivenBack' THEN s.quantity END), 0),"
                  " (SELECT count(*) FROM warehouse_import_unlinked_offers x JOIN offers f ON f.id = x.offer_id"
                  "  AND f.owner_id = x.owner_id AND f.job_id IS NULL WHERE x.owner_id = ?1)"
                  " FROM v_warehouse_order_stock_unsettled s JOIN orders o ON o.id = s.order_id AND o.owner_id = s.owner_id"
                  " JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id WHERE s.owner_id = ?1"),
      {owner}, [](const Row& row) -> Result<records::UnlinkedOrders> {
        records::UnlinkedOrders counted;
        auto pieces = row.column_u64(0);
        if (!pieces) return fail(pieces.error());
        auto given = row.column_u64(1);
        if (!given) return fail(given.error());
        auto offers = row.column_u64(2);
        if (!offers) return fail(offers.error());
        counted.pieces = *pieces;
        counted.piecesNotGivenBack = *given;
        counted.offersUnlinked = *offers;
        return counted;
      },
      Caching::Cached);
  if (!totals) return fail(labelled(totals.error(), "zamówienia bez produktów po imporcie"));
  records::UnlinkedOrders out = std::move(*totals);
  auto total = count_unlinked_orders(conn, owner);
  if (!total) return fail(total.error());
  out.total = *total;
  auto orders = unlinked_orders_window(conn, owner, PageWindow{static_cast<std::int64_t>(shown), 0});
  if (!orders) return fail(orders.error());
  out.orders = std::move(*orders);
  // What the last import left, by the time that names its rows.
  auto left = query_optional_row(
      conn,
      "SELECT (SELECT count(*) FROM warehouse_import_unlinked_offers x JOIN offers f ON f.id = x.offer_id"
      "  AND f.owner_id = x.owner_id AND f.job_id IS NULL WHERE x.owner_id = ?1 AND x.imported_at = s.value),"
      " (SELECT count(DISTINCT u.order_id) FROM v_warehouse_order_stock_unsettled u JOIN orders o ON o.id = u.order_id"
      "  AND o.owner_id = u.owner_id JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id"
      "  WHERE u.owner_id = ?1 AND u.imported_at = s.value AND u.kind = 'notTaken'),"
      " (SELECT count(DISTINCT u.order_id) FROM v_warehouse_order_stock_unsettled u JOIN orders o ON o.id = u.order_id"
      "  AND o.owner_id = u.owner_id JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id"
      "  WHERE u.owner_id = ?1 AND u.imported_at = s.value AND u.kind = 'notGivenBack')"
      " FROM owner_settings s WHERE s.owner_id = ?1 AND s.key = ?2",
      {owner, kLastCatalogImportKey},
      [](const Row& row) -> Result<records::ImportLeftUnsettled> {
        records::ImportLeftUnsettled counted;
        auto offers = row.column_u64(0);
        if (!offers) return fail(offers.error());
        auto not_taken = row.column_u64(1);
        if (!not_taken) return fail(not_taken.error());
        auto not_given = row.column_u64(2);
        if (!not_given) return fail(not_given.error());
        counted.offersUnlinked = *offers;
        counted.ordersNotTaken = *not_taken;
        counted.ordersNotGivenBack = *not_given;
        return counted;
      },
      Caching::Cached);
  if (!left) return fail(labelled(left.error(), "zamówienia bez produktów po imporcie"));
  if (*left) out.lastImport = **left;
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return out;
}

Result<records::UnlinkedOrdersPage> query_unlinked_orders_page(Connection& conn, std::int32_t owner,
                                                               const records::UnlinkedListParams& params) {
  auto tx = ReadTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  records::UnlinkedOrdersPage page;
  auto total = count_unlinked_orders(conn, owner);
  if (!total) return fail(total.error());
  page.total = *total;
  auto rows = unlinked_orders_window(conn, owner, page_window(params.pageIndex, params.pageSize));
  if (!rows) return fail(rows.error());
  page.rows = std::move(*rows);
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return page;
}

Result<records::ImportUnlinkedOffersPage> query_import_unlinked_offers_page(Connection& conn, std::int32_t owner,
                                                                            const records::UnlinkedListParams& params) {
  auto tx = ReadTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  constexpr std::string_view kOffers =
      " FROM warehouse_import_unlinked_offers x JOIN offers f ON f.id = x.offer_id AND f.owner_id = x.owner_id"
      " AND f.job_id IS NULL JOIN accounts a ON a.id = f.account_id AND a.owner_id = f.owner_id WHERE x.owner_id = ?1";
  records::ImportUnlinkedOffersPage page;
  auto total = query_one_row(conn, fmt::format("SELECT count(*){}", kOffers), {owner},
                             [](const Row& row) { return row.column_u64(0); }, Caching::Cached);
  if (!total) return fail(labelled(total.error(), "oferty bez produktu po imporcie"));
  page.total = *total;
  const auto window = page_window(params.pageIndex, params.pageSize);
  auto rows = query_row_list(
      conn,
      fmt::format("SELECT f.id, f.title, f.external_id, (SELECT e.ean FROM v_warehouse_offer_eans e"
                  "  WHERE e.offer_id = f.id AND e.owner_id = f.owner_id), a.platform, a.account, x.imported_at{}"
                  " ORDER BY f.title, f.id LIMIT ?2 OFFSET ?3",
                  kOffers),
      {owner, window.limit, window.offset},
      [](const Row& row) -> Result<records::ImportUnlinkedOffer> {
        records::ImportUnlinkedOffer r;
        auto id = row.column_i64(0);
        if (!id) return fail(id.error());
        r.offerId = *id;
        auto title = row.column_text(1);
        if (!title) return fail(title.error());
        r.title = std::move(*title);
        auto external = row.column_optional_text(2);
        if (!external) return fail(external.error());
        r.externalId = std::move(*external);
        auto ean = row.column_optional_text(3);
        if (!ean) return fail(ean.error());
        r.ean = std::move(*ean);
        auto platform = row.column_text(4);
        if (!platform) return fail(platform.error());
        r.platform = std::move(*platform);
        auto account = row.column_text(5);
        if (!account) return fail(account.error());
        r.account = std::move(*account);
        auto at = row.column_text(6);
        if (!at) return fail(at.error());
        r.importedAt = std::move(*at);
        return r;
      },
      Caching::Cached);
  if (!rows) return fail(labelled(rows.error(), "oferty bez produktu po imporcie"));
  page.rows = std::move(*rows);
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return page;
}

Result<records::UnlinkedOfferPiecesPage> query_unlinked_offer_pieces_page(
    Connection& conn, std::int32_t owner, const records::UnlinkedListParams& params) {
  auto tx = ReadTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  // Over the listed orders' lines; an offer deleted since is still summed
  // by the title its orders name.
  constexpr std::string_view kLines =
      " FROM v_warehouse_order_stock_unsettled s JOIN orders o ON o.id = s.order_id AND o.owner_id = s.owner_id"
      " JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id WHERE s.owner_id = ?1";
  records::UnlinkedOfferPiecesPage page;
  auto total = query_one_row(conn, fmt::format("SELECT count(DISTINCT s.offer_id){}", kLines), {owner},
                             [](const Row& row) { return row.column_u64(0); }, Caching::Cached);
  if (!total) return fail(labelled(total.error(), "sztuki zamówień bez produktów po imporcie"));
  page.total = *total;
  const auto window = page_window(params.pageIndex, params.pageSize);
  auto rows = query_row_list(
      conn,
      fmt::format("SELECT s.offer_id, min(s.name), (SELECT f.external_id FROM offers f WHERE f.id = s.offer_id"
                  "  AND f.owner_id = ?1), min(a.platform), min(a.account), count(DISTINCT s.order_id),"
                  " coalesce(sum(CASE WHEN s.kind = 'notTaken' THEN s.quantity END), 0),"
                  " coalesce(sum(CASE WHEN s.kind = 'notGivenBack' THEN s.quantity END), 0){}"
                  " GROUP BY s.offer_id ORDER BY min(s.name), s.offer_id LIMIT ?2 OFFSET ?3",
                  kLines),
      {owner, window.limit, window.offset},
      [](const Row& row) -> Result<records::UnlinkedOfferPieces> {
        records::UnlinkedOfferPieces r;
        auto id = row.column_i64(0);
        if (!id) return fail(id.error());
        r.offerId = *id;
        auto name = row.column_text(1);
        if (!name) return fail(name.error());
        r.name = std::move(*name);
        auto external = row.column_optional_text(2);
        if (!external) return fail(external.error());
        r.externalId = std::move(*external);
        auto platform = row.column_text(3);
        if (!platform) return fail(platform.error());
        r.platform = std::move(*platform);
        auto account = row.column_text(4);
        if (!account) return fail(account.error());
        r.account = std::move(*account);
        auto orders = row.column_u64(5);
        if (!orders) return fail(orders.error());
        r.orders = *orders;
        auto not_taken = row.column_u64(6);
        if (!not_taken) return fail(not_taken.error());
        r.notTaken = *not_taken;
        auto not_given = row.column_u64(7);
        if (!not_given) return fail(not_given.error());
        r.notGivenBack = *not_given;
        return r;
      },
      Caching::Cached);
  if (!rows) return fail(labelled(rows.error(), "sztuki zamówień bez produktów po imporcie"));
  page.rows = std::move(*rows);
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return page;
}

}  // namespace vestrano::db::warehouse

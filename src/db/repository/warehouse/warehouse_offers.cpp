// Product-offer links and bundle compositions.
#include "db/repository/warehouse/warehouse_offers.hpp"

#include <algorithm>
#include <map>

#include "db/repository/warehouse/warehouse_common.hpp"
#include "db/repository/warehouse/warehouse_order_stock_sync.hpp"

namespace vestrano::db::warehouse {

// Columns are read by position, so a SELECT that feeds this must keep the column order exactly.
// The first column that fails to read ends the row with that column's error, and no partly filled
// candidate is returned. Only thumbnail, EAN, SKU, URL and the EAN product are read as optional.
Result<records::OfferCandidate> read_offer_candidate_row(const Row& row, const OfferCandidateLabels& labels) {
  records::OfferCandidate c;
  auto id = row.column_i64(0);
  if (!id) return fail(id.error());
  c.offerId = *id;
  auto title = row.column_text(1);
  if (!title) return fail(title.error());
  c.title = std::move(*title);
  auto thumb = row.column_optional_text(2);
  if (!thumb) return fail(thumb.error());
  c.thumbnailUrl = std::move(*thumb);
  auto channel_text = row.column_text(3);
  if (!channel_text) return fail(channel_text.error());
  auto channel = read_json_column<ShipmentChannel>(*channel_text, labels.channel);
  if (!channel) return fail(channel.error());
  c.channel = std::move(*channel);
  auto price = row.column_i64(4);
  if (!price) return fail(price.error());
  auto currency = row.column_text(5);
  if (!currency) return fail(currency.error());
  c.price = Money{*price, std::move(*currency)};
  auto quantity = row.column_i64(6);
  if (!quantity) return fail(quantity.error());
  c.quantity = *quantity;
  auto ean = row.column_optional_text(7);
  if (!ean) return fail(ean.error());
  c.ean = std::move(*ean);
  auto sku = row.column_optional_text(8);
  if (!sku) return fail(sku.error());
  c.sku = std::move(*sku);
  auto url = row.column_optional_text(9);
  if (!url) return fail(url.error());
  c.url = std::move(*url);
  // Read as required text: json_group_array yields an empty array over no rows, so an offer
  // without links gives an empty list here, not NULL.
  auto linked_text = row.column_text(10);
  if (!linked_text) return fail(linked_text.error());
  auto linked = read_json_column<std::vector<records::ProductBrief>>(*linked_text, labels.linked);
  if (!linked) return fail(linked.error());
  c.linkedProducts = std::move(*linked);
  auto ean_product = row.column_optional_text(11);
  if (!ean_product) return fail(ean_product.error());
  // The subquery gives NULL when the offer has no EAN or no product brief carries it; eanProduct
  // then keeps its default.
  if (*ean_product) {
    auto brief = read_json_column<records::ProductBrief>(**ean_product, labels.ean_product);
    if (!brief) return fail(brief.error());
    c.eanProduct = std::move(*brief);
  }
  return c;
}

// The result follows offer id order, not the order of offer_ids, and may be shorter: ids of
// another owner, of offers with a job_id, or of no offer at all are left out without an error. A
// repeated id adds no second row, since IN only tests membership: {9, 4, 9} asks for offers 4 and
// 9.
Result<std::vector<records::OfferCandidate>> load_warehouse_offers_by_ids(Connection& conn, std::int32_t owner,
                                                                          const std::vector<std::int64_t>& offer_ids) {
  if (offer_ids.empty()) return std::vector<records::OfferCandidate>();
  const std::string ids = json_ids(offer_ids);
  // A product linked twice appears twice in the linked list, in link id order, because each link
  // row is one piece. The json() call around x.obj nests each product as an object instead of a
  // quoted string. An empty SKU is turned into NULL so that it reads as absent.
  auto stmt = conn.prepare(
      "SELECT o.id, o.title, o.thumbnail_url, o.channel, o.price_minor, o.currency, o.quantity, e.ean,"
      " nullif(o.sku, ''), o.url,"
      " (SELECT json_group_array(json(x.obj)) FROM (SELECT json_object('id', p.id, 'name', p.name, 'sku', p.sku,"
      "   'ean', p.ean, 'thumbnailUrl', p.thumbnail_url) AS obj FROM warehouse_product_offers l"
      "   JOIN v_warehouse_product_briefs p ON p.id = l.product_id AND p.owner_id = l.owner_id"
      "   WHERE l.owner_id = o.owner_id AND l.offer_id = o.id ORDER BY l.id) x),"
      " " VESTRANO_EAN_PRODUCT("o.owner_id", "e.ean")
      " FROM v_offers o LEFT JOIN v_warehouse_offer_eans e ON e.owner_id = o.owner_id AND e.offer_id = o.id"
      " WHERE o.owner_id = ?1 AND o.job_id IS NULL AND o.id IN (SELECT value FROM json_each(?2))"
      " ORDER BY o.id");
  if (!stmt) return fail(labelled(stmt.error(), "odczyt ofert magazynu po identyfikatorach"));
  const Param params[] = {owner, ids};
  auto bound = stmt->bind(params);
  if (!bound) return fail(bound.error());
  std::vector<records::OfferCandidate> rows;
  const OfferCandidateLabels labels{"konto oferty magazynu", "skład oferty magazynu", "produkt z EAN-em oferty"};
  for (;;) {
    auto step = stmt->step();
    if (!step) return fail(step.error());
    if (*step == Statement::Step::Done) break;
    auto row = read_offer_candidate_row(stmt->row(), labels);
    if (!row) return fail(row.error());
    rows.push_back(std::move(*row));
  }
  return rows;
}

// Opens no transaction itself, so after an error the caller must not commit what was already
// written. Example: an offer linked to products 7, 8 and 9 and a bundle of {7, 7, 9} lose the link
// to 8, gain a second 7 and keep 9 as it was. An empty productIds removes every link of the offer.
Status replace_warehouse_offer_products(Connection& conn, std::int32_t owner, const records::OfferBundle& bundle) {
  const std::string ids = json_ids(bundle.productIds);
  auto offer_ok = query_one_row(
      conn, "SELECT EXISTS (SELECT 1 FROM offers WHERE owner_id = ?1 AND id = ?2 AND job_id IS NULL)",
      {owner, bundle.offerId}, [](const Row& row) { return row.column_bool(0); }, Caching::Cached);
  if (!offer_ok) return fail(offer_ok.error());
  // Asks the opposite question: whether some selected id has no brief for this owner. An empty
  // selection therefore passes.
  auto unknown = query_one_row(
      conn,
      "SELECT EXISTS (SELECT 1 FROM json_each(?2) selected WHERE NOT EXISTS ("
      " SELECT 1 FROM v_warehouse_product_briefs b WHERE b.owner_id = ?1 AND b.id = selected.value))",
      {owner, ids}, [](const Row& row) { return row.column_bool(0); }, Caching::Cached);
  if (!unknown) return fail(unknown.error());
  // Both answers are tested before the first write, so a rejected bundle has changed nothing.
  if (!*offer_ok || *unknown) return fail(rejected());
  // Must run before the inserts below: it finds joining products by their missing link, and once
  // linked they would no longer match. A product already in the offer keeps its sync setting even
  // when its number of pieces changes.
  auto sync_off = conn.execute(
      "UPDATE warehouse_products SET sync_stock = 0 WHERE owner_id = ?1 AND id IN (SELECT value FROM json_each(?3))"
      " AND NOT EXISTS (SELECT 1 FROM warehouse_product_offers l WHERE l.owner_id = ?1 AND l.offer_id = ?2"
      "   AND l.product_id = warehouse_products.id)",
      {owner, bundle.offerId, ids}, Caching::Cached);
  if (!sync_off) return fail(sync_off.error());
  auto dropped = conn.execute(
      "DELETE FROM warehouse_product_offers WHERE owner_id = ?1 AND offer_id = ?2"
      " AND product_id NOT IN (SELECT value FROM json_each(?3))",
      {owner, bundle.offerId, ids}, Caching::Cached);
  if (!dropped) return fail(dropped.error());
  // Turns the list into pieces per product: {7, 7, 9} becomes 7 → 2 and 9 → 1.
  std::map<std::int64_t, std::int64_t> pieces;
  for (auto id : bundle.productIds) ++pieces[id];
  for (const auto& [product_id, count] : pieces) {
    // Keeps the `count` lowest link ids and deletes the rest: with links 11, 12 and 15 and a count
    // of 2, row 15 goes.
    auto trimmed = conn.execute(
        "DELETE FROM warehouse_product_offers WHERE owner_id = ?1 AND offer_id = ?2 AND product_id = ?3"
        " AND id NOT IN (SELECT id FROM warehouse_product_offers WHERE owner_id = ?1 AND offer_id = ?2"
        "   AND product_id = ?3 ORDER BY id LIMIT ?4)",
        {owner, bundle.offerId, product_id, count}, Caching::Cached);
    if (!trimmed) return fail(trimmed.error());
    // After the trim at most `count` rows are left, so the loop only fills the gap: one row and a
    // count of 3 give two inserts.
    auto have = query_one_row(
        conn, "SELECT count(*) FROM warehouse_product_offers WHERE owner_id = ?1 AND offer_id = ?2 AND product_id = ?3",
        {owner, bundle.offerId, product_id}, [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
    if (!have) return fail(have.error());
    for (auto n = *have; n < count; ++n) {
      auto added = conn.execute(
          "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) VALUES (?1, ?2, ?3)",
          {owner, product_id, bundle.offerId}, Caching::Cached);
      if (!added) return fail(added.error());
    }
  }
  return {};
}

Status save_warehouse_offer_products(Connection& conn, std::int32_t owner, const records::OfferBundle& bundle) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto replaced = replace_warehouse_offer_products(conn, owner, bundle);
  if (!replaced) return fail(replaced.error());
  // What orders took off products an import replaced settles at this link.
  auto settled = settle_relinked_offers(conn, owner);
  // Settling may return the id of a stock event; only its failure matters here.
  if (!settled) return fail(settled.error());
  // One commit covers the new links and the stock settled through them, so neither is stored
  // without the other.
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "zapis składu oferty magazynowej"));
  return {};
}

// The two lists act differently: offer_ids only adds this product where it is missing, while each
// bundle replaces the whole composition of its offer, other products included.
Status link_warehouse_product_offers(Connection& conn, std::int32_t owner, std::int64_t product_id,
                                     const std::vector<std::int64_t>& offer_ids,
                                     const std::vector<records::OfferBundle>& bundles) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto product = query_one_row(conn, "SELECT EXISTS (SELECT 1 FROM warehouse_products WHERE owner_id = ?1 AND id = ?2)",
                               {owner, product_id}, [](const Row& row) { return row.column_bool(0); });
  if (!product) return fail(product.error());
  const std::string ids = json_ids(offer_ids);
  auto unknown = query_one_row(
      conn,
      "SELECT EXISTS (SELECT 1 FROM json_each(?2) selected WHERE NOT EXISTS ("
      " SELECT 1 FROM offers f WHERE f.owner_id = ?1 AND f.id = selected.value AND f.job_id IS NULL))",
      {owner, ids}, [](const Row& row) { return row.column_bool(0); });
  if (!unknown) return fail(unknown.error());
  if (!*product || *unknown) return fail(rejected());
  // All bundles are checked before any link is written. Each must contain the product, and its
  // offer may appear neither in offer_ids nor in an earlier bundle, because a second replacement
  // would undo the first: offers 4, 6, 4 are rejected at the third. Whether the bundle's offer and
  // its products exist is checked later, by replace_warehouse_offer_products.
  for (std::size_t i = 0; i < bundles.size(); ++i) {
    const auto& b = bundles[i];
    bool has_product = std::find(b.productIds.begin(), b.productIds.end(), product_id) != b.productIds.end();
    bool plain = std::find(offer_ids.begin(), offer_ids.end(), b.offerId) != offer_ids.end();
    bool repeated = false;
    for (std::size_t j = 0; j < i; ++j) repeated = repeated || bundles[j].offerId == b.offerId;
    if (!has_product || plain || repeated) return fail(rejected());
  }
  std::int64_t inserted = 0;
  for (auto offer_id : offer_ids) {
    // An offer that already links the product gets no extra row, so two existing pieces stay two,
    // and a repeated id in offer_ids adds nothing the second time.
    auto added = conn.execute(
        "INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) SELECT ?1, ?2, ?3"
        " WHERE NOT EXISTS (SELECT 1 FROM warehouse_product_offers WHERE owner_id = ?1 AND product_id = ?2"
        "   AND offer_id = ?3)",
        {owner, product_id, offer_id}, Caching::Cached);
    if (!added) return fail(added.error());
    inserted += *added;
  }
  // Sync goes off only when a link was really added; sending the same offers again leaves the
  // seller's setting alone.
  if (inserted > 0) {
    auto off = conn.execute("UPDATE warehouse_products SET sync_stock = 0 WHERE owner_id = ?1 AND id = ?2",
                            {owner, product_id});
    if (!off) return fail(off.error());
  }
  // A rejection here comes after the plain links were inserted, so returning before the commit is
  // what keeps those links from being stored alone.
  for (const auto& b : bundles) {
    auto replaced = replace_warehouse_offer_products(conn, owner, b);
    if (!replaced) return fail(replaced.error());
  }
  // What orders took off products an import replaced settles at this link.
  auto settled = settle_relinked_offers(conn, owner);
  if (!settled) return fail(settled.error());
  auto committed = tx->commit();
  if (!committed) return fail(labelled(committed.error(), "powiązanie produktu z ofertami"));
  return {};
}

}  // namespace vestrano::db::warehouse

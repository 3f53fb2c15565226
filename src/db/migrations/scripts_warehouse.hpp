#pragma once
// Warehouse migrations: catalogue, map, event log, deliveries, stock queue and
// ledger, offer EAN views. Included by scripts.hpp.
#include <string_view>

namespace vestrano::db::scripts {

// The JSON list of products an offer is linked to, one entry per link row.
#define VESTRANO_LINKED_PRODUCTS(offer_alias)                                                   \
  "(SELECT json_group_array(json(x.obj)) FROM ("                                               \
  " SELECT json_object('id', b.id, 'name', b.name, 'sku', b.sku, 'ean', b.ean,"                \
  " 'thumbnailUrl', b.thumbnail_url) AS obj"                                                   \
  " FROM warehouse_product_offers l"                                                            \
  " JOIN v_warehouse_product_briefs b ON b.id = l.product_id AND b.owner_id = l.owner_id"       \
  " WHERE l.owner_id = " offer_alias ".owner_id AND l.offer_id = " offer_alias ".offer_id"     \
  " ORDER BY l.id) x)"

inline constexpr std::string_view k012_warehouse_catalog = R"sql(
CREATE TABLE warehouse_products (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  name TEXT NOT NULL CHECK (name <> ''),
  sku TEXT NOT NULL DEFAULT '',
  ean TEXT CHECK (ean <> ''),
  photo_path TEXT,
  quantity INTEGER NOT NULL DEFAULT 0,
  reserved INTEGER NOT NULL DEFAULT 0 CHECK (reserved >= 0),
  available INTEGER GENERATED ALWAYS AS (quantity - reserved) VIRTUAL,
  low_stock_threshold INTEGER NOT NULL DEFAULT 5 CHECK (low_stock_threshold >= 0),
  sync_stock INTEGER NOT NULL DEFAULT 1 CHECK (sync_stock IN (0, 1)),
  changed_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  created_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  search_norm TEXT GENERATED ALWAYS AS (
    replace(replace(name || ' ' || sku || ' ' || coalesce(ean, ''), 'ł', 'l'), 'Ł', 'L')) STORED,
  UNIQUE (id, owner_id)
) STRICT;
CREATE UNIQUE INDEX warehouse_products_ean_idx ON warehouse_products (owner_id, ean)
  WHERE ean IS NOT NULL;

CREATE VIRTUAL TABLE warehouse_products_fts USING fts5(
  search_norm, content = 'warehouse_products', content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 2');
CREATE TRIGGER warehouse_products_fts_ai AFTER INSERT ON warehouse_products BEGIN
  INSERT INTO warehouse_products_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
END;
CREATE TRIGGER warehouse_products_fts_ad AFTER DELETE ON warehouse_products BEGIN
  INSERT INTO warehouse_products_fts (warehouse_products_fts, rowid, search_norm)
    VALUES ('delete', old.id, old.search_norm);
END;
CREATE TRIGGER warehouse_products_fts_au AFTER UPDATE OF name, sku, ean ON warehouse_products BEGIN
  INSERT INTO warehouse_products_fts (warehouse_products_fts, rowid, search_norm)
    VALUES ('delete', old.id, old.search_norm);
  INSERT INTO warehouse_products_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
END;
CREATE TRIGGER warehouse_products_changed_at AFTER UPDATE OF quantity, reserved ON warehouse_products
WHEN old.quantity IS NOT new.quantity OR old.reserved IS NOT new.reserved
BEGIN
  UPDATE warehouse_products SET changed_at = )sql" VESTRANO_NOW R"sql( WHERE id = new.id;
END;

CREATE TABLE warehouse_product_offers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  offer_id INTEGER NOT NULL,
  FOREIGN KEY (product_id, owner_id) REFERENCES warehouse_products (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE,
  FOREIGN KEY (offer_id, owner_id) REFERENCES offers (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE
) STRICT;
CREATE INDEX warehouse_product_offers_product_idx ON warehouse_product_offers (owner_id, product_id, id);
CREATE INDEX warehouse_product_offers_offer_idx ON warehouse_product_offers (owner_id, offer_id, id);
CREATE TRIGGER warehouse_product_offers_main_list_ai BEFORE INSERT ON warehouse_product_offers
WHEN (SELECT job_id FROM offers WHERE id = new.offer_id) IS NOT NULL
BEGIN
  SELECT RAISE(ABORT, 'warehouse_product_offers: oferta spoza listy głównej');
END;
CREATE TRIGGER warehouse_product_offers_main_list_au BEFORE UPDATE OF offer_id ON warehouse_product_offers
WHEN (SELECT job_id FROM offers WHERE id = new.offer_id) IS NOT NULL
BEGIN
  SELECT RAISE(ABORT, 'warehouse_product_offers: oferta spoza listy głównej');
END;

CREATE VIEW v_warehouse_products AS
SELECT p.id, p.owner_id, p.name, p.sku, p.ean,
       coalesce(p.photo_path,
                (SELECT o.thumbnail_url FROM warehouse_product_offers l
                   JOIN offers o ON o.id = l.offer_id AND o.owner_id = l.owner_id
                  WHERE l.owner_id = p.owner_id AND l.product_id = p.id
                    AND o.thumbnail_url IS NOT NULL AND o.thumbnail_url <> ''
                  ORDER BY l.id LIMIT 1)) AS thumbnail_url,
       p.quantity, p.reserved, p.available, p.low_stock_threshold, p.sync_stock, p.changed_at,
       p.created_at,
       (SELECT json_group_array(json(x.obj)) FROM (
          SELECT json_object('offerId', v.id, 'channel', json(v.channel), 'quantity', v.quantity,
                             'price', json_object('amountMinor', v.price_minor, 'currency', v.currency),
                             'url', v.url) AS obj
            FROM warehouse_product_offers l
            JOIN v_offers v ON v.id = l.offer_id AND v.owner_id = l.owner_id
           WHERE l.owner_id = p.owner_id AND l.product_id = p.id
             AND l.id = (SELECT min(l2.id) FROM warehouse_product_offers l2
                          WHERE l2.owner_id = l.owner_id AND l2.product_id = l.product_id
                            AND l2.offer_id = l.offer_id)
           ORDER BY l.id) x) AS offers
FROM warehouse_products p;

CREATE VIEW v_warehouse_product_briefs AS
SELECT id, owner_id, name, sku, ean, thumbnail_url FROM v_warehouse_products;

CREATE VIEW v_warehouse_offer_candidates AS
SELECT c.offer_id, c.owner_id, c.account_id, c.platform, c.account, c.channel, c.title,
       c.thumbnail_url, c.price_minor, c.currency, c.quantity, c.ean, c.sku, c.url,
       )sql" VESTRANO_LINKED_PRODUCTS("c") R"sql( AS linked_products
FROM (SELECT o.id AS offer_id, o.owner_id, o.account_id, a.platform, a.account,
             json_object('platform', lower(a.platform), 'account', a.account) AS channel, o.title,
             o.thumbnail_url, o.price_minor, o.currency, o.quantity, NULL AS ean,
             nullif(o.sku, '') AS sku, o.url
        FROM offers o CROSS JOIN accounts a
       WHERE a.id = o.account_id AND a.owner_id = o.owner_id
         AND o.job_id IS NULL AND o.status = 'active') c;

CREATE INDEX warehouse_offer_candidates_title_idx
  ON offers (owner_id, status, title, id, account_id, job_id)
  WHERE job_id IS NULL AND status = 'active';
)sql";

inline constexpr std::string_view k013_warehouse_maps = R"sql(
CREATE TABLE warehouse_yards (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  name TEXT NOT NULL,
  UNIQUE (id, owner_id)
) STRICT;
CREATE INDEX warehouse_yards_owner_idx ON warehouse_yards (owner_id, id);

CREATE TABLE warehouse_map_objects (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL,
  owner_id INTEGER NOT NULL,
  yard_id INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('wall', 'zone', 'pallet', 'rack')),
  points TEXT,
  name TEXT,
  code TEXT,
  levels INTEGER CHECK (levels >= 1),
  filled TEXT,
  note TEXT,
  x REAL,
  y REAL,
  width REAL CHECK (width > 0),
  height REAL CHECK (height > 0),
  CONSTRAINT warehouse_map_objects_shape CHECK (
    (kind IN ('wall', 'zone')
      AND points IS NOT NULL AND json_valid(points)
      AND json_array_length(points) >= CASE kind WHEN 'zone' THEN 3 ELSE 2 END
      AND (kind = 'zone') = (name IS NOT NULL)
      AND code IS NULL AND levels IS NULL AND filled IS NULL AND note IS NULL
      AND x IS NULL AND y IS NULL AND width IS NULL AND height IS NULL)
    OR (kind IN ('pallet', 'rack')
      AND points IS NULL AND name IS NULL
      AND code IS NOT NULL AND note IS NOT NULL AND x IS NOT NULL AND y IS NOT NULL
      AND width IS NOT NULL AND height IS NOT NULL AND levels IS NOT NULL
      AND filled IS NOT NULL AND json_valid(filled)
      AND json_array_length(filled) = levels)),
  UNIQUE (owner_id, id),
  FOREIGN KEY (yard_id, owner_id) REFERENCES warehouse_yards (id, owner_id) ON DELETE CASCADE
) STRICT;
CREATE INDEX warehouse_map_objects_yard_idx ON warehouse_map_objects (owner_id, yard_id, seq);

CREATE TABLE warehouse_placements (
  owner_id INTEGER NOT NULL,
  place_id TEXT NOT NULL,
  product_id INTEGER NOT NULL,
  level INTEGER CHECK (level >= 0),
  PRIMARY KEY (owner_id, place_id, product_id),
  FOREIGN KEY (place_id, owner_id) REFERENCES warehouse_map_objects (id, owner_id) ON DELETE CASCADE,
  FOREIGN KEY (product_id, owner_id) REFERENCES warehouse_products (id, owner_id) ON DELETE CASCADE
) STRICT, WITHOUT ROWID;
CREATE INDEX warehouse_placements_product_idx
  ON warehouse_placements (owner_id, product_id, place_id, level);

CREATE TRIGGER warehouse_placements_place_insert BEFORE INSERT ON warehouse_placements
WHEN NOT EXISTS (SELECT 1 FROM warehouse_map_objects m
                  WHERE m.owner_id = new.owner_id AND m.id = new.place_id
                    AND m.kind IN ('pallet', 'rack')
                    AND (new.level IS NULL OR new.level < m.levels))
BEGIN
  SELECT RAISE(ABORT, 'warehouse_placements: brak palety/regału albo półka poza zakresem');
END;
CREATE TRIGGER warehouse_placements_place_update BEFORE UPDATE OF place_id, level ON warehouse_placements
WHEN NOT EXISTS (SELECT 1 FROM warehouse_map_objects m
                  WHERE m.owner_id = new.owner_id AND m.id = new.place_id
                    AND m.kind IN ('pallet', 'rack')
                    AND (new.level IS NULL OR new.level < m.levels))
BEGIN
  SELECT RAISE(ABORT, 'warehouse_placements: brak palety/regału albo półka poza zakresem');
END;
CREATE TRIGGER warehouse_map_objects_place_changed AFTER UPDATE OF kind, levels ON warehouse_map_objects
WHEN old.kind IS NOT new.kind OR old.levels IS NOT new.levels
BEGIN
  DELETE FROM warehouse_placements
   WHERE owner_id = new.owner_id AND place_id = new.id AND new.kind NOT IN ('pallet', 'rack');
  UPDATE warehouse_placements SET level = NULL
   WHERE owner_id = new.owner_id AND place_id = new.id AND level >= new.levels;
END;

CREATE VIEW v_warehouse_map_objects AS
SELECT owner_id, yard_id, seq, id, kind,
       CASE kind
         WHEN 'wall' THEN json_object('id', id, 'kind', kind, 'points', json(points))
         WHEN 'zone' THEN json_object('id', id, 'kind', kind, 'name', name, 'points', json(points))
         ELSE json_object('id', id, 'kind', kind, 'code', code, 'levels', levels,
                          'filled', json(filled), 'note', note, 'x', x, 'y', y,
                          'width', width, 'height', height)
       END AS object
FROM warehouse_map_objects;

CREATE VIEW v_warehouse_placements AS
SELECT pl.owner_id, pl.place_id, pl.level, pl.product_id, b.name, b.sku, b.ean, b.thumbnail_url
FROM warehouse_placements pl
JOIN v_warehouse_product_briefs b ON b.id = pl.product_id AND b.owner_id = pl.owner_id;
)sql";

inline constexpr std::string_view k014_warehouse_event_log = R"sql(
CREATE TABLE warehouse_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  type TEXT NOT NULL CHECK (type IN ('delivery', 'correction', 'revert', 'returnRestock', 'stockSync')),
  at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  attempt INTEGER NOT NULL DEFAULT 1 CHECK (attempt >= 1),
  total INTEGER NOT NULL DEFAULT 0,
  done INTEGER NOT NULL DEFAULT 0 CHECK (done BETWEEN 0 AND total),
  offers_pending INTEGER NOT NULL DEFAULT 0 CHECK (offers_pending >= 0),
  offers_success INTEGER NOT NULL DEFAULT 0 CHECK (offers_success >= 0),
  offers_error INTEGER NOT NULL DEFAULT 0 CHECK (offers_error >= 0),
  status TEXT NOT NULL GENERATED ALWAYS AS (
    CASE WHEN offers_pending > 0 THEN 'running'
         WHEN offers_error = 0 THEN 'success'
         WHEN offers_success = 0 THEN 'error'
         ELSE 'partial' END) STORED
    CHECK (status IN ('running', 'success', 'partial', 'error')),
  UNIQUE (id, owner_id)
) STRICT;

CREATE TABLE warehouse_event_products (
  id INTEGER PRIMARY KEY,
  owner_id INTEGER NOT NULL,
  event_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  sku TEXT NOT NULL,
  stock_before INTEGER NOT NULL,
  stock_after INTEGER NOT NULL,
  search_norm TEXT GENERATED ALWAYS AS (
    replace(replace(name || ' ' || sku, 'ł', 'l'), 'Ł', 'L')) VIRTUAL,
  UNIQUE (event_id, product_id, owner_id),
  FOREIGN KEY (event_id, owner_id) REFERENCES warehouse_events (id, owner_id) ON DELETE CASCADE
) STRICT;

CREATE TABLE warehouse_event_offers (
  id INTEGER PRIMARY KEY,
  owner_id INTEGER NOT NULL,
  event_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  offer_id INTEGER NOT NULL,
  platform TEXT NOT NULL,
  account TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity >= 0),
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'success', 'error')),
  error TEXT,
  attempt INTEGER NOT NULL DEFAULT 1 CHECK (attempt >= 1),
  CHECK ((status = 'error') = (error IS NOT NULL)),
  UNIQUE (event_id, product_id, offer_id),
  FOREIGN KEY (event_id, product_id, owner_id)
    REFERENCES warehouse_event_products (event_id, product_id, owner_id) ON DELETE CASCADE
) STRICT;
CREATE INDEX warehouse_event_offers_pending_idx ON warehouse_event_offers (owner_id, event_id, id)
  WHERE status = 'pending';

CREATE TRIGGER warehouse_event_products_guard_bd BEFORE DELETE ON warehouse_event_products
WHEN EXISTS (SELECT 1 FROM warehouse_events e WHERE e.id = old.event_id AND e.owner_id = old.owner_id)
BEGIN
  SELECT RAISE(ABORT, 'warehouse_event_products: usuwa się tylko całe zdarzenie');
END;
CREATE TRIGGER warehouse_event_offers_guard_bd BEFORE DELETE ON warehouse_event_offers
WHEN EXISTS (SELECT 1 FROM warehouse_events e WHERE e.id = old.event_id AND e.owner_id = old.owner_id)
BEGIN
  SELECT RAISE(ABORT, 'warehouse_event_offers: usuwa się tylko całe zdarzenie');
END;
CREATE TRIGGER warehouse_event_products_guard_bu
BEFORE UPDATE OF owner_id, event_id, product_id, name, sku ON warehouse_event_products
BEGIN
  SELECT RAISE(ABORT, 'warehouse_event_products: wiersz zdarzenia się nie zmienia');
END;
CREATE TRIGGER warehouse_event_offers_guard_bu
BEFORE UPDATE OF owner_id, event_id, product_id ON warehouse_event_offers
BEGIN
  SELECT RAISE(ABORT, 'warehouse_event_offers: tożsamość wiersza się nie zmienia');
END;

CREATE TRIGGER warehouse_event_products_count_ai AFTER INSERT ON warehouse_event_products BEGIN
  UPDATE warehouse_events SET total = total + 1, done = done + 1
   WHERE id = new.event_id AND owner_id = new.owner_id;
END;
CREATE TRIGGER warehouse_event_offers_count_ai AFTER INSERT ON warehouse_event_offers BEGIN
  UPDATE warehouse_events SET
    offers_pending = offers_pending + (new.status = 'pending'),
    offers_success = offers_success + (new.status = 'success'),
    offers_error = offers_error + (new.status = 'error'),
    done = done - (new.status = 'pending' AND NOT EXISTS (
      SELECT 1 FROM warehouse_event_offers x
       WHERE x.event_id = new.event_id AND x.product_id = new.product_id
         AND x.owner_id = new.owner_id AND x.status = 'pending' AND x.id <> new.id))
   WHERE id = new.event_id AND owner_id = new.owner_id;
END;
CREATE TRIGGER warehouse_event_offers_count_au AFTER UPDATE OF status ON warehouse_event_offers
WHEN old.status IS NOT new.status
BEGIN
  UPDATE warehouse_events SET
    offers_pending = offers_pending + (new.status = 'pending') - (old.status = 'pending'),
    offers_success = offers_success + (new.status = 'success') - (old.status = 'success'),
    offers_error = offers_error + (new.status = 'error') - (old.status = 'error'),
    done = done + CASE WHEN NOT EXISTS (
                    SELECT 1 FROM warehouse_event_offers x
                     WHERE x.event_id = new.event_id AND x.product_id = new.product_id
                       AND x.owner_id = new.owner_id AND x.status = 'pending' AND x.id <> new.id)
                  THEN (old.status = 'pending') - (new.status = 'pending') ELSE 0 END
   WHERE id = new.event_id AND owner_id = new.owner_id;
END;

CREATE VIRTUAL TABLE warehouse_event_products_fts USING fts5(
  search_norm, content = 'warehouse_event_products', content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 2');
CREATE TRIGGER warehouse_event_products_fts_ai AFTER INSERT ON warehouse_event_products BEGIN
  INSERT INTO warehouse_event_products_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
END;
CREATE TRIGGER warehouse_event_products_fts_ad AFTER DELETE ON warehouse_event_products BEGIN
  INSERT INTO warehouse_event_products_fts (warehouse_event_products_fts, rowid, search_norm)
    VALUES ('delete', old.id, old.search_norm);
END;

CREATE VIEW v_warehouse_events AS
SELECT id, owner_id, at, type, status, total, done FROM warehouse_events;

CREATE VIEW v_warehouse_event_changes AS
SELECT p.id, p.owner_id, p.event_id, p.product_id, p.name, p.sku, p.stock_before, p.stock_after,
       (SELECT json_group_array(json(x.obj)) FROM (
          SELECT json_object('offerId', o.offer_id,
                             'channel', json_object('platform', lower(o.platform), 'account', o.account),
                             'quantity', o.quantity, 'status', o.status, 'error', o.error) AS obj
            FROM warehouse_event_offers o
           WHERE o.event_id = p.event_id AND o.product_id = p.product_id AND o.owner_id = p.owner_id
           ORDER BY o.offer_id) x) AS offers
FROM warehouse_event_products p;
)sql";

inline constexpr std::string_view k015_warehouse_deliveries = R"sql(
CREATE TABLE warehouse_deliveries (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  delivery_date TEXT NOT NULL
    CHECK (delivery_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  supplier TEXT NOT NULL CHECK (trim(supplier) <> ''),
  status TEXT NOT NULL CHECK (status IN ('draft', 'received', 'reverted', 'corrected')),
  created_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  status_filter TEXT GENERATED ALWAYS AS (
    CASE status WHEN 'draft' THEN 'draft' WHEN 'reverted' THEN 'canceled' ELSE 'received' END) VIRTUAL,
  search_norm TEXT GENERATED ALWAYS AS (replace(replace(supplier, 'ł', 'l'), 'Ł', 'L')) STORED,
  UNIQUE (id, owner_id)
) STRICT;
CREATE TRIGGER warehouse_deliveries_status_guard BEFORE UPDATE ON warehouse_deliveries
WHEN NOT ((old.status = 'draft' AND new.status IN ('draft', 'received'))
       OR (old.status IN ('received', 'corrected') AND new.status IN ('corrected', 'reverted')))
BEGIN
  SELECT RAISE(ABORT, 'warehouse_deliveries: niedozwolona zmiana statusu');
END;

CREATE TABLE warehouse_delivery_lines (
  delivery_id INTEGER NOT NULL,
  owner_id INTEGER NOT NULL,
  position INTEGER NOT NULL CHECK (position >= 0),
  product_id INTEGER NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  PRIMARY KEY (delivery_id, position),
  UNIQUE (delivery_id, product_id),
  FOREIGN KEY (delivery_id, owner_id) REFERENCES warehouse_deliveries (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE,
  FOREIGN KEY (product_id, owner_id) REFERENCES warehouse_products (id, owner_id)
    ON UPDATE CASCADE ON DELETE RESTRICT
) STRICT, WITHOUT ROWID;
CREATE INDEX warehouse_delivery_lines_product_idx
  ON warehouse_delivery_lines (owner_id, product_id, delivery_id);

CREATE VIRTUAL TABLE warehouse_deliveries_fts USING fts5(
  search_norm, content = 'warehouse_deliveries', content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 2');
CREATE TRIGGER warehouse_deliveries_fts_ai AFTER INSERT ON warehouse_deliveries BEGIN
  INSERT INTO warehouse_deliveries_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
END;
CREATE TRIGGER warehouse_deliveries_fts_ad AFTER DELETE ON warehouse_deliveries BEGIN
  INSERT INTO warehouse_deliveries_fts (warehouse_deliveries_fts, rowid, search_norm)
    VALUES ('delete', old.id, old.search_norm);
END;
CREATE TRIGGER warehouse_deliveries_fts_au AFTER UPDATE OF supplier ON warehouse_deliveries BEGIN
  INSERT INTO warehouse_deliveries_fts (warehouse_deliveries_fts, rowid, search_norm)
    VALUES ('delete', old.id, old.search_norm);
  INSERT INTO warehouse_deliveries_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
END;

CREATE VIEW v_warehouse_deliveries AS
SELECT d.id, d.owner_id, d.delivery_date, d.supplier, d.status, d.status_filter,
       (SELECT json_group_array(json(x.obj)) FROM (
          SELECT json_object('productId', l.product_id, 'quantity', l.quantity,
                             'product', json_object('id', b.id, 'name', b.name, 'sku', b.sku,
                                                    'ean', b.ean, 'thumbnailUrl', b.thumbnail_url)) AS obj
            FROM warehouse_delivery_lines l
            JOIN v_warehouse_product_briefs b ON b.id = l.product_id AND b.owner_id = l.owner_id
           WHERE l.delivery_id = d.id AND l.owner_id = d.owner_id
           ORDER BY l.position) x) AS lines
FROM warehouse_deliveries d;
)sql";

inline constexpr std::string_view k019_warehouse_stock_queue = R"sql(
CREATE INDEX warehouse_orders_owner_id_idx ON orders (owner_id, id);

CREATE TABLE warehouse_order_stock_pending (
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  order_id INTEGER NOT NULL REFERENCES orders (id) ON DELETE CASCADE,
  PRIMARY KEY (owner_id, order_id)
) STRICT;

CREATE VIEW v_warehouse_order_stock_ready AS
SELECT o.id, o.owner_id
FROM warehouse_order_stock_pending q
JOIN orders o ON o.id = q.order_id AND o.owner_id = q.owner_id
WHERE o.status <> 'cancelled'
  AND NOT EXISTS (
    SELECT 1 FROM order_items i
     WHERE i.order_id = o.id
       AND NOT EXISTS (SELECT 1 FROM offers f
                        WHERE f.owner_id = o.owner_id AND f.account_id = o.account_id
                          AND f.job_id IS NULL AND f.external_id = i.offer_id));
)sql";

// The EAN of each main-list offer, read from its stored details. The first
// form knew Erli and Allegro only and compared the Allegro parameter id
// without turning it into text.
inline constexpr std::string_view k020_warehouse_offer_eans = R"sql(
CREATE VIEW v_warehouse_offer_eans AS
SELECT o.id AS offer_id, o.owner_id,
  CASE lower(a.platform)
    WHEN 'erli' THEN (SELECT nullif(trim(json_extract(d.data, '$.ean')), '')
                       WHERE json_type(d.data, '$.ean') = 'text')
    WHEN 'allegro' THEN (
      SELECT CASE WHEN count(DISTINCT e.v) = 1 THEN min(e.v) END FROM (
        SELECT trim(pv.value) AS v
          FROM json_each(d.data, '$.productSet[0].product.parameters') p,
               json_each(p.value, '$.values') pv
         WHERE p.type = 'object' AND json_extract(p.value, '$.id') = '225693'
           AND pv.type = 'text' AND pv.value <> ''
        UNION ALL
        SELECT trim(pv.value) AS v
          FROM json_each(d.data, '$.parameters') p, json_each(p.value, '$.values') pv
         WHERE p.type = 'object' AND json_extract(p.value, '$.id') = '225693'
           AND pv.type = 'text' AND pv.value <> '') e
      WHERE json_type(d.data, '$.productSet') IS NULL
         OR (json_type(d.data, '$.productSet') = 'array'
             AND json_array_length(d.data, '$.productSet') = 1
             AND coalesce(json_extract(d.data, '$.productSet[0].quantity.value'), 1) = 1))
  END AS ean
FROM offers o
JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id
LEFT JOIN offer_details d ON d.offer_id = o.id AND d.owner_id = o.owner_id
WHERE o.job_id IS NULL;

DROP VIEW v_warehouse_offer_candidates;
CREATE VIEW v_warehouse_offer_candidates AS
SELECT c.offer_id, c.owner_id, c.account_id, c.platform, c.account, c.channel, c.title,
       c.thumbnail_url, c.price_minor, c.currency, c.quantity, c.ean, c.sku, c.url,
       )sql" VESTRANO_LINKED_PRODUCTS("c") R"sql( AS linked_products
FROM (SELECT v.id AS offer_id, v.owner_id, v.account_id, v.platform, v.account, v.channel, v.title,
             v.thumbnail_url, v.price_minor, v.currency, v.quantity, e.ean,
             nullif(v.sku, '') AS sku, v.url
        FROM v_offers v
        LEFT JOIN v_warehouse_offer_eans e ON e.offer_id = v.id AND e.owner_id = v.owner_id
       WHERE v.job_id IS NULL AND v.status = 'active') c;
)sql";

inline constexpr std::string_view k021_warehouse_delivery_idempotency = R"sql(
CREATE TABLE warehouse_delivery_accept_keys (
  owner_id INTEGER NOT NULL,
  idempotency_key TEXT NOT NULL CHECK (length(idempotency_key) BETWEEN 1 AND 128),
  payload TEXT NOT NULL,
  delivery_id INTEGER NOT NULL,
  event_id INTEGER NOT NULL,
  PRIMARY KEY (owner_id, idempotency_key),
  FOREIGN KEY (delivery_id, owner_id) REFERENCES warehouse_deliveries (id, owner_id) ON DELETE RESTRICT,
  FOREIGN KEY (event_id, owner_id) REFERENCES warehouse_events (id, owner_id) ON DELETE RESTRICT
) STRICT, WITHOUT ROWID;
)sql";

inline constexpr std::string_view k022_warehouse_order_stock_ledger = R"sql(
CREATE TABLE warehouse_order_stock_ledger (
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  order_id INTEGER NOT NULL UNIQUE,
  state TEXT NOT NULL CHECK (state IN ('applied', 'reversed')),
  PRIMARY KEY (owner_id, order_id),
  FOREIGN KEY (order_id, owner_id) REFERENCES orders (id, owner_id) ON DELETE CASCADE
) STRICT, WITHOUT ROWID;

CREATE TABLE warehouse_order_stock_ledger_products (
  owner_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  name TEXT NOT NULL,
  sku TEXT NOT NULL,
  PRIMARY KEY (owner_id, order_id, product_id),
  FOREIGN KEY (owner_id, order_id) REFERENCES warehouse_order_stock_ledger (owner_id, order_id)
    ON DELETE CASCADE
) STRICT, WITHOUT ROWID;

CREATE INDEX warehouse_order_stock_ledger_state_idx
  ON warehouse_order_stock_ledger (owner_id, state, order_id);
)sql";

inline constexpr std::string_view k023_warehouse_manual_stock = R"sql(
ALTER TABLE warehouse_events ADD COLUMN manual_stock INTEGER NOT NULL DEFAULT 0
  CHECK (manual_stock IN (0, 1));
)sql";

// The EAN view for every marketplace that carries one in its stored details;
// the Allegro parameter id is compared as text.
inline constexpr std::string_view k036_warehouse_marketplace_eans = R"sql(
DROP VIEW v_warehouse_offer_eans;
CREATE VIEW v_warehouse_offer_eans AS
SELECT o.id AS offer_id, o.owner_id,
  CASE lower(a.platform)
    WHEN 'erli' THEN (SELECT nullif(trim(json_extract(d.data, '$.ean')), '')
                       WHERE json_type(d.data, '$.ean') = 'text')
    WHEN 'inpost_merchant' THEN (SELECT nullif(trim(json_extract(d.data, '$.offer.product.ean')), '')
                                  WHERE json_type(d.data, '$.offer.product.ean') = 'text')
    WHEN 'empikplace' THEN (
      SELECT CASE WHEN count(DISTINCT e.v) = 1 THEN min(e.v) END FROM (
        SELECT trim(json_extract(r.value, '$.reference')) AS v
          FROM json_each(d.data, '$.product_references') r
         WHERE r.type = 'object'
           AND upper(json_extract(r.value, '$.reference_type')) = 'EAN'
           AND json_type(r.value, '$.reference') = 'text'
           AND json_extract(r.value, '$.reference') <> '') e)
    WHEN 'allegro' THEN (
      SELECT CASE WHEN count(DISTINCT e.v) = 1 THEN min(e.v) END FROM (
        SELECT trim(pv.value) AS v
          FROM json_each(d.data, '$.productSet[0].product.parameters') p,
               json_each(p.value, '$.values') pv
         WHERE p.type = 'object' AND CAST(json_extract(p.value, '$.id') AS TEXT) = '225693'
           AND pv.type = 'text' AND pv.value <> ''
        UNION ALL
        SELECT trim(pv.value) AS v
          FROM json_each(d.data, '$.parameters') p, json_each(p.value, '$.values') pv
         WHERE p.type = 'object' AND CAST(json_extract(p.value, '$.id') AS TEXT) = '225693'
           AND pv.type = 'text' AND pv.value <> '') e
      WHERE json_type(d.data, '$.productSet') IS NULL
         OR (json_type(d.data, '$.productSet') = 'array'
             AND json_array_length(d.data, '$.productSet') = 1
             AND coalesce(json_extract(d.data, '$.productSet[0].quantity.value'), 1) = 1))
  END AS ean
FROM offers o
JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id
LEFT JOIN offer_details d ON d.offer_id = o.id AND d.owner_id = o.owner_id
WHERE o.job_id IS NULL;
)sql";

// The marketplace orders the order stock ledger has taken off stock, by
// account and external id. The ledger rows go with their orders (the storage
// clean-up deletes finished ones); an order synchronised again later gets a
// new local id, and this memory keeps it from being deducted a second time.
inline constexpr std::string_view k080_warehouse_order_stock_applied = R"sql(
CREATE TABLE warehouse_order_stock_applied (
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  account_id INTEGER NOT NULL,
  external_id TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('applied', 'reversed')),
  PRIMARY KEY (owner_id, account_id, external_id)
) STRICT, WITHOUT ROWID;
INSERT OR IGNORE INTO warehouse_order_stock_applied (owner_id, account_id, external_id, state)
SELECT l.owner_id, o.account_id, o.external_id, l.state
FROM warehouse_order_stock_ledger l JOIN orders o ON o.id = l.order_id AND o.owner_id = l.owner_id
WHERE o.external_id IS NOT NULL;
)sql";

// The event counters' triggers ask, for every offer row written or changed,
// whether another offer row of the same event and product is still pending.
// Answered from the pending rows of the whole event, that made a run that
// queues thousands of offers quadratic; this index answers it directly.
inline constexpr std::string_view k089_warehouse_event_offers_product_pending = R"sql(
CREATE INDEX warehouse_event_offers_product_pending_idx
  ON warehouse_event_offers (owner_id, event_id, product_id, id)
  WHERE status = 'pending';
)sql";

// A warehouse backup import writes its photos into a folder of its own and
// stages its rows outside the write lock; the row of its staging is written
// before the first photo and goes in the commit that swaps the catalogue, so
// a staging still listed at the start belongs to a run that never committed
// and its folder goes. The photos the swap replaced are listed in the same
// commit and removed after it (or at the next start).
inline constexpr std::string_view k440_warehouse_import_stagings = R"sql(
CREATE TABLE warehouse_import_stagings (
  id TEXT PRIMARY KEY,
  owner_id INTEGER NOT NULL,
  folder TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(
) STRICT;
CREATE TABLE warehouse_photo_removals (
  owner_id INTEGER NOT NULL,
  path TEXT NOT NULL,
  PRIMARY KEY (owner_id, path)
) STRICT, WITHOUT ROWID;
)sql";

// The full-text tables of the products and of the events' products keep
// prefix indexes of one and of three characters: a search of the first
// letters or digits that many texts share ("sku", "590", the "0" of
// "sku-0") reads one list of rows instead of merging those of every word it
// begins. (Each prefix length costs every written word one more entry,
// which a catalogue import's swap pays for every product: two lengths, not
// more.) Their triggers stay as they are (they name the tables only).
inline constexpr std::string_view k455_warehouse_search_prefixes = R"sql(
DROP TABLE warehouse_products_fts;
CREATE VIRTUAL TABLE warehouse_products_fts USING fts5(
  search_norm, content = 'warehouse_products', content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 2', prefix = '1 3');
INSERT INTO warehouse_products_fts (warehouse_products_fts) VALUES ('rebuild');
DROP TABLE warehouse_event_products_fts;
CREATE VIRTUAL TABLE warehouse_event_products_fts USING fts5(
  search_norm, content = 'warehouse_event_products', content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 2', prefix = '1 3');
INSERT INTO warehouse_event_products_fts (warehouse_event_products_fts) VALUES ('rebuild');
)sql";

// While an owner's warehouse import stages, every write to what its swap
// replaces is refused at once, so that none is answered "saved" and then
// dropped by the swap: the seller's are told (the error's code is the
// abort's text), the automatic ones wait for the swap by trying again later.
// The swap deletes the staging's row first and so writes past the guard.
// `running` ends with the import (its swap, a failure, a cancel, the start
// after a stop or a kill): a staging whose folder stays to be removed no
// longer holds the warehouse. An offer link may still go meanwhile (the
// offers sync deletes the links of the offers it deletes): the swap removes
// every link, so no removal of one is undone by it. A test holds the
// guarded tables to those the swap clears.
inline constexpr std::string_view k470_warehouse_import_guard = R"sql(
ALTER TABLE warehouse_import_stagings ADD COLUMN running INTEGER NOT NULL DEFAULT 1 CHECK (running IN (0, 1));
CREATE TRIGGER warehouse_products_import_guard_bi BEFORE INSERT ON warehouse_products
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = new.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_products_import_guard_bu BEFORE UPDATE ON warehouse_products
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_products_import_guard_bd BEFORE DELETE ON warehouse_products
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_product_offers_import_guard_bi BEFORE INSERT ON warehouse_product_offers
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = new.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_product_offers_import_guard_bu BEFORE UPDATE ON warehouse_product_offers
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_deliveries_import_guard_bi BEFORE INSERT ON warehouse_deliveries
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = new.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_deliveries_import_guard_bu BEFORE UPDATE ON warehouse_deliveries
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_deliveries_import_guard_bd BEFORE DELETE ON warehouse_deliveries
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_delivery_lines_import_guard_bi BEFORE INSERT ON warehouse_delivery_lines
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = new.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_delivery_lines_import_guard_bu BEFORE UPDATE ON warehouse_delivery_lines
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_delivery_lines_import_guard_bd BEFORE DELETE ON warehouse_delivery_lines
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_delivery_accept_keys_import_guard_bi BEFORE INSERT ON warehouse_delivery_accept_keys
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = new.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_delivery_accept_keys_import_guard_bu BEFORE UPDATE ON warehouse_delivery_accept_keys
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_delivery_accept_keys_import_guard_bd BEFORE DELETE ON warehouse_delivery_accept_keys
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_yards_import_guard_bi BEFORE INSERT ON warehouse_yards
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = new.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_yards_import_guard_bu BEFORE UPDATE ON warehouse_yards
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_yards_import_guard_bd BEFORE DELETE ON warehouse_yards
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_map_objects_import_guard_bi BEFORE INSERT ON warehouse_map_objects
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = new.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_map_objects_import_guard_bu BEFORE UPDATE ON warehouse_map_objects
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_map_objects_import_guard_bd BEFORE DELETE ON warehouse_map_objects
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_placements_import_guard_bi BEFORE INSERT ON warehouse_placements
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = new.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_placements_import_guard_bu BEFORE UPDATE ON warehouse_placements
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TRIGGER warehouse_placements_import_guard_bd BEFORE DELETE ON warehouse_placements
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
)sql";

// A return's component keeps its product's name and SKU, so that it is
// still shown by them, and can be assessed, once the product is gone (a
// warehouse import replaces the catalogue; a seller deletes a product).
// The copy follows the product while it exists. Components whose product
// went before now take the name the product's last stock event or order
// ledger entry kept.
inline constexpr std::string_view k471_return_component_names = R"sql(
ALTER TABLE return_item_products ADD COLUMN name TEXT NOT NULL DEFAULT '';
ALTER TABLE return_item_products ADD COLUMN sku TEXT NOT NULL DEFAULT '';
CREATE INDEX return_item_products_by_product ON return_item_products (owner_id, product_id);
WITH known (owner_id, product_id, rank, age, name, sku) AS (
  SELECT owner_id, id, 0, 0, name, sku FROM warehouse_products
  UNION ALL SELECT owner_id, product_id, 1, -id, name, sku FROM warehouse_event_products
  UNION ALL SELECT owner_id, product_id, 2, 0, name, sku FROM warehouse_order_stock_ledger_products)
UPDATE return_item_products SET (name, sku) = (
  SELECT k.name, k.sku FROM known k WHERE k.owner_id = return_item_products.owner_id
    AND k.product_id = return_item_products.product_id ORDER BY k.rank, k.age LIMIT 1)
WHERE EXISTS (SELECT 1 FROM known k WHERE k.owner_id = return_item_products.owner_id
  AND k.product_id = return_item_products.product_id);
CREATE TRIGGER return_item_products_name_ai AFTER INSERT ON return_item_products BEGIN
  UPDATE return_item_products SET
    name = (SELECT p.name FROM warehouse_products p WHERE p.owner_id = new.owner_id AND p.id = new.product_id),
    sku = (SELECT p.sku FROM warehouse_products p WHERE p.owner_id = new.owner_id AND p.id = new.product_id)
  WHERE owner_id = new.owner_id AND return_id = new.return_id AND item_id = new.item_id
    AND product_id = new.product_id
    AND EXISTS (SELECT 1 FROM warehouse_products p WHERE p.owner_id = new.owner_id AND p.id = new.product_id);
END;
CREATE TRIGGER warehouse_products_return_names_au AFTER UPDATE OF name, sku, id, owner_id ON warehouse_products
  WHEN old.name IS NOT new.name OR old.sku IS NOT new.sku BEGIN
  UPDATE return_item_products SET name = new.name, sku = new.sku
  WHERE owner_id = new.owner_id AND product_id = new.id;
END;
)sql";

// An import holds only what its swap replaces: a file without a catalogue
// replaces the map alone, so the catalogue's tables take writes beside it.
// A staging holds the catalogue from its start until its reader finds the
// file has none (`holds_catalog` 0). A placement's removal is held with the
// catalogue only: a map-only swap removes every placement of the owner and
// brings none, so no removal is undone by it (a product deleted meanwhile
// takes its placements along).
//
// What a catalogue swap replaced stays known after its commit: the ids of
// the products and yards it removed (a dialog or a queued save that names
// one is told the import replaced it, not merely refused), and the offers
// whose links to products it removed, until one of them is linked again.
// The order stock ledger keeps, for each order it applies, the offers the
// import had left unlinked whose pieces it therefore took off no stock,
// with the pieces: the seller sets that stock right by hand (a link made
// later takes nothing for orders applied before it).
inline constexpr std::string_view k491_warehouse_import_scope = R"sql(
ALTER TABLE warehouse_import_stagings ADD COLUMN holds_catalog INTEGER NOT NULL DEFAULT 1
  CHECK (holds_catalog IN (0, 1));
DROP TRIGGER warehouse_products_import_guard_bi;
CREATE TRIGGER warehouse_products_import_guard_bi BEFORE INSERT ON warehouse_products
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = new.owner_id AND running = 1 AND holds_catalog = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
DROP TRIGGER warehouse_products_import_guard_bu;
CREATE TRIGGER warehouse_products_import_guard_bu BEFORE UPDATE ON warehouse_products
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1 AND holds_catalog = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
DROP TRIGGER warehouse_products_import_guard_bd;
CREATE TRIGGER warehouse_products_import_guard_bd BEFORE DELETE ON warehouse_products
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1 AND holds_catalog = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
DROP TRIGGER warehouse_product_offers_import_guard_bi;
CREATE TRIGGER warehouse_product_offers_import_guard_bi BEFORE INSERT ON warehouse_product_offers
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = new.owner_id AND running = 1 AND holds_catalog = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
DROP TRIGGER warehouse_product_offers_import_guard_bu;
CREATE TRIGGER warehouse_product_offers_import_guard_bu BEFORE UPDATE ON warehouse_product_offers
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1 AND holds_catalog = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
DROP TRIGGER warehouse_deliveries_import_guard_bi;
CREATE TRIGGER warehouse_deliveries_import_guard_bi BEFORE INSERT ON warehouse_deliveries
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = new.owner_id AND running = 1 AND holds_catalog = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
DROP TRIGGER warehouse_deliveries_import_guard_bu;
CREATE TRIGGER warehouse_deliveries_import_guard_bu BEFORE UPDATE ON warehouse_deliveries
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1 AND holds_catalog = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
DROP TRIGGER warehouse_deliveries_import_guard_bd;
CREATE TRIGGER warehouse_deliveries_import_guard_bd BEFORE DELETE ON warehouse_deliveries
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1 AND holds_catalog = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
DROP TRIGGER warehouse_delivery_lines_import_guard_bi;
CREATE TRIGGER warehouse_delivery_lines_import_guard_bi BEFORE INSERT ON warehouse_delivery_lines
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = new.owner_id AND running = 1 AND holds_catalog = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
DROP TRIGGER warehouse_delivery_lines_import_guard_bu;
CREATE TRIGGER warehouse_delivery_lines_import_guard_bu BEFORE UPDATE ON warehouse_delivery_lines
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1 AND holds_catalog = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
DROP TRIGGER warehouse_delivery_lines_import_guard_bd;
CREATE TRIGGER warehouse_delivery_lines_import_guard_bd BEFORE DELETE ON warehouse_delivery_lines
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1 AND holds_catalog = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
DROP TRIGGER warehouse_delivery_accept_keys_import_guard_bi;
CREATE TRIGGER warehouse_delivery_accept_keys_import_guard_bi BEFORE INSERT ON warehouse_delivery_accept_keys
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = new.owner_id AND running = 1 AND holds_catalog = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
DROP TRIGGER warehouse_delivery_accept_keys_import_guard_bu;
CREATE TRIGGER warehouse_delivery_accept_keys_import_guard_bu BEFORE UPDATE ON warehouse_delivery_accept_keys
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1 AND holds_catalog = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
DROP TRIGGER warehouse_delivery_accept_keys_import_guard_bd;
CREATE TRIGGER warehouse_delivery_accept_keys_import_guard_bd BEFORE DELETE ON warehouse_delivery_accept_keys
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1 AND holds_catalog = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
DROP TRIGGER warehouse_placements_import_guard_bd;
CREATE TRIGGER warehouse_placements_import_guard_bd BEFORE DELETE ON warehouse_placements
  WHEN EXISTS (SELECT 1 FROM warehouse_import_stagings WHERE owner_id = old.owner_id AND running = 1 AND holds_catalog = 1)
  BEGIN SELECT RAISE(ABORT, 'err_warehouse_import_running'); END;
CREATE TABLE warehouse_import_replaced (
  owner_id INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('product', 'yard')),
  row_id INTEGER NOT NULL,
  PRIMARY KEY (owner_id, kind, row_id)
) STRICT, WITHOUT ROWID;
CREATE TABLE warehouse_import_unlinked_offers (
  owner_id INTEGER NOT NULL,
  offer_id INTEGER NOT NULL,
  imported_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  PRIMARY KEY (owner_id, offer_id)
) STRICT, WITHOUT ROWID;
CREATE TRIGGER warehouse_product_offers_import_relinked_ai AFTER INSERT ON warehouse_product_offers BEGIN
  DELETE FROM warehouse_import_unlinked_offers WHERE owner_id = new.owner_id AND offer_id = new.offer_id;
END;
CREATE TABLE warehouse_order_stock_ledger_unlinked (
  owner_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL,
  offer_id INTEGER NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  name TEXT NOT NULL,
  PRIMARY KEY (owner_id, order_id, offer_id),
  FOREIGN KEY (owner_id, order_id) REFERENCES warehouse_order_stock_ledger (owner_id, order_id)
    ON DELETE CASCADE
) STRICT, WITHOUT ROWID;
)sql";

// The catalogue search's stamps: one row per block of 256 product ids (every
// owner's, as the full-text index holds every owner's products) with the
// stamp of the last write that could change a full-text entry of the block,
// above every earlier stamp. A connection that kept the products a search
// found reads again, after a change of the index, only the blocks whose
// stamps moved since; a block without a row has not changed since the
// stamps began. The triggers watch what the full-text triggers watch, for
// every writer but a catalogue import's swap, which stamps the blocks of
// every product it replaced and brought at once (kBulkProductTriggers). The
// stamps are written by an UPDATE and a guarded INSERT, so that no form of
// the statement that fired them leaves a stamp where it was.
#define VESTRANO_PRODUCT_SEARCH_STAMP(id)                                                                      \
  "  UPDATE warehouse_products_search_blocks SET stamp = (SELECT max(stamp) FROM "                              \
  "warehouse_products_search_blocks) + 1 WHERE block = " id " >> 8;\n"                                          \
  "  INSERT INTO warehouse_products_search_blocks (block, stamp) SELECT " id " >> 8, coalesce((SELECT "          \
  "max(stamp) FROM warehouse_products_search_blocks), 0) + 1 WHERE NOT EXISTS (SELECT 1 FROM "                  \
  "warehouse_products_search_blocks WHERE block = " id " >> 8);\n"
inline constexpr std::string_view k501_warehouse_search_stamps =
    "CREATE TABLE warehouse_products_search_blocks (\n"
    "  block INTEGER PRIMARY KEY,\n"
    "  stamp INTEGER NOT NULL\n"
    ") STRICT;\n"
    "CREATE INDEX warehouse_products_search_blocks_stamp_idx ON warehouse_products_search_blocks (stamp);\n"
    "CREATE TRIGGER warehouse_products_search_stamp_ai AFTER INSERT ON warehouse_products BEGIN\n"
    VESTRANO_PRODUCT_SEARCH_STAMP("new.id")
    "END;\n"
    "CREATE TRIGGER warehouse_products_search_stamp_ad AFTER DELETE ON warehouse_products BEGIN\n"
    VESTRANO_PRODUCT_SEARCH_STAMP("old.id")
    "END;\n"
    "CREATE TRIGGER warehouse_products_search_stamp_au AFTER UPDATE OF id, name, sku, ean ON warehouse_products\n"
    "WHEN old.id IS NOT new.id OR old.name IS NOT new.name OR old.sku IS NOT new.sku OR old.ean IS NOT new.ean\n"
    "BEGIN\n"
    VESTRANO_PRODUCT_SEARCH_STAMP("new.id")
    VESTRANO_PRODUCT_SEARCH_STAMP("old.id")
    "END;\n";
#undef VESTRANO_PRODUCT_SEARCH_STAMP

// What an order applied before a catalogue import holds, once the import
// has replaced the products it took: per offer it took them through, the
// pieces its items hold (each link of the offer at settling counts them
// once), and whether they are off stock now (`held`). A cancellation, or
// its undo, settles a row through the offer's link of that moment and
// turns it back into product rows; a row it could not settle (the offer
// linked no product) stays, out of step with its ledger row, and is listed
// beside the orders that took nothing.
inline constexpr std::string_view k510_warehouse_order_stock_ledger_offers = R"sql(
CREATE TABLE warehouse_order_stock_ledger_offers (
  owner_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL,
  offer_id INTEGER NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  name TEXT NOT NULL,
  held INTEGER NOT NULL CHECK (held IN (0, 1)),
  PRIMARY KEY (owner_id, order_id, offer_id),
  FOREIGN KEY (owner_id, order_id) REFERENCES warehouse_order_stock_ledger (owner_id, order_id)
    ON DELETE CASCADE
) STRICT, WITHOUT ROWID;
CREATE VIEW v_warehouse_order_stock_unsettled AS
SELECT u.owner_id, u.order_id, u.offer_id, u.name, u.quantity, 'notTaken' AS kind
FROM warehouse_order_stock_ledger_unlinked u
JOIN warehouse_order_stock_ledger l ON l.owner_id = u.owner_id AND l.order_id = u.order_id AND l.state = 'applied'
UNION ALL
SELECT h.owner_id, h.order_id, h.offer_id, h.name, h.quantity,
  CASE WHEN h.held = 1 THEN 'notGivenBack' ELSE 'notTaken' END
FROM warehouse_order_stock_ledger_offers h
JOIN warehouse_order_stock_ledger l ON l.owner_id = h.owner_id AND l.order_id = h.order_id
WHERE h.held <> (l.state = 'applied');
)sql";

// What an order on the ledger took off a product that a catalogue import
// replaced, in pieces per product (`product_id` the replaced one), and
// whether they are off stock now (`held`). `offer_id` is the offer the order
// took them through and `reason` says how the product that stands for the
// replaced one is found: 'single' - the offer linked that product alone at
// the import, so the one product it links when the order changes stands
// for it; 'set' - the offer linked it with other products, so no product
// can be told; 'moved' - no offer of the order linked it as taken at the
// import (unlinked or moved to another product since), `offer_id` 0 (rows
// kept per offer in offer units by an earlier version are 'moved' rows of
// their offer, `product_id` 0: their pieces cannot be told). A row
// that cannot be settled stays, out of step with its ledger row, and is
// listed with its pieces and why ('several' for a 'single' row whose offer
// links several products now); `imported_at` names the import that
// left it. What the orders took nothing for after an import keeps that
// import's time too, and the owner's last import is in its settings row.
inline constexpr std::string_view k520_warehouse_order_stock_ledger_replaced = R"sql(
CREATE TABLE warehouse_order_stock_ledger_replaced (
  owner_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  offer_id INTEGER NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  name TEXT NOT NULL,
  sku TEXT NOT NULL,
  held INTEGER NOT NULL CHECK (held IN (0, 1)),
  reason TEXT NOT NULL CHECK (reason IN ('single', 'set', 'moved')),
  imported_at TEXT NOT NULL,
  PRIMARY KEY (owner_id, order_id, product_id, offer_id),
  FOREIGN KEY (owner_id, order_id) REFERENCES warehouse_order_stock_ledger (owner_id, order_id)
    ON DELETE CASCADE
) STRICT, WITHOUT ROWID;
INSERT INTO warehouse_order_stock_ledger_replaced
  (owner_id, order_id, product_id, offer_id, quantity, name, sku, held, reason, imported_at)
SELECT owner_id, order_id, 0, offer_id, quantity, name, '', held, 'moved', '' FROM warehouse_order_stock_ledger_offers;
DROP VIEW v_warehouse_order_stock_unsettled;
DROP TABLE warehouse_order_stock_ledger_offers;
ALTER TABLE warehouse_order_stock_ledger_unlinked ADD COLUMN imported_at TEXT NOT NULL DEFAULT '';
CREATE VIEW v_warehouse_order_stock_unsettled AS
SELECT u.owner_id, u.order_id, u.offer_id, u.name, u.quantity, 'notTaken' AS kind, 'unlinked' AS reason, u.imported_at
FROM warehouse_order_stock_ledger_unlinked u
JOIN warehouse_order_stock_ledger l ON l.owner_id = u.owner_id AND l.order_id = u.order_id AND l.state = 'applied'
UNION ALL
SELECT h.owner_id, h.order_id, CASE WHEN h.offer_id = 0 THEN -h.product_id ELSE h.offer_id END, h.name,
  h.quantity, CASE WHEN h.held = 1 THEN 'notGivenBack' ELSE 'notTaken' END,
  CASE WHEN h.reason <> 'single' THEN h.reason
    WHEN (SELECT count(DISTINCT po.product_id) FROM warehouse_product_offers po
          WHERE po.owner_id = h.owner_id AND po.offer_id = h.offer_id) > 1 THEN 'several'
    ELSE 'unlinked' END, h.imported_at
FROM warehouse_order_stock_ledger_replaced h
JOIN warehouse_order_stock_ledger l ON l.owner_id = h.owner_id AND l.order_id = h.order_id
WHERE h.held <> (l.state = 'applied');
)sql";

// The seller's hand beside the program's on what an import left unsettled.
// Each line (a row of what an order took nothing for through an offer an
// import unlinked, or of what it took off a product an import replaced)
// says whether its pieces are off stock now (`held`) and whether the seller
// set it by hand (`by_hand`, from the mark on the line on): a marked line
// is never moved by the program again, and is listed again whenever its
// order's change leaves it out of step. Pieces of a replaced product move
// onto the one product its offers link, at the link's own write: the link
// triggers note the offers whose links changed (`..._relinked`), and the
// writer settles them before it commits. What an offer linked when an
// import unlinked it names the products of the lines that took nothing
// through it. Rows an earlier version kept in offer units are told as such
// ('offerUnits'), and pieces whose product was deleted as 'deleted'.
inline constexpr std::string_view k540_warehouse_order_stock_hand_lines = R"sql(
DROP VIEW v_warehouse_order_stock_unsettled;
CREATE TABLE warehouse_order_stock_ledger_replaced_540 (
  owner_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  offer_id INTEGER NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  name TEXT NOT NULL,
  sku TEXT NOT NULL,
  held INTEGER NOT NULL CHECK (held IN (0, 1)),
  reason TEXT NOT NULL CHECK (reason IN ('single', 'set', 'moved', 'deleted', 'offerUnits')),
  imported_at TEXT NOT NULL,
  by_hand INTEGER NOT NULL DEFAULT 0 CHECK (by_hand IN (0, 1)),
  PRIMARY KEY (owner_id, order_id, product_id, offer_id),
  FOREIGN KEY (owner_id, order_id) REFERENCES warehouse_order_stock_ledger (owner_id, order_id)
    ON DELETE CASCADE
) STRICT, WITHOUT ROWID;
INSERT INTO warehouse_order_stock_ledger_replaced_540
  (owner_id, order_id, product_id, offer_id, quantity, name, sku, held, reason, imported_at)
SELECT owner_id, order_id, product_id, offer_id, quantity, name, sku, held,
  CASE WHEN product_id = 0 AND reason = 'moved' THEN 'offerUnits' ELSE reason END, imported_at
FROM warehouse_order_stock_ledger_replaced;
DROP TABLE warehouse_order_stock_ledger_replaced;
ALTER TABLE warehouse_order_stock_ledger_replaced_540 RENAME TO warehouse_order_stock_ledger_replaced;
CREATE INDEX warehouse_order_stock_ledger_replaced_offer_idx
  ON warehouse_order_stock_ledger_replaced (owner_id, offer_id);
ALTER TABLE warehouse_order_stock_ledger_unlinked ADD COLUMN held INTEGER NOT NULL DEFAULT 0 CHECK (held IN (0, 1));
ALTER TABLE warehouse_order_stock_ledger_unlinked ADD COLUMN by_hand INTEGER NOT NULL DEFAULT 0 CHECK (by_hand IN (0, 1));
ALTER TABLE warehouse_order_stock_ledger_unlinked ADD COLUMN products TEXT NOT NULL DEFAULT '[]';
CREATE TABLE warehouse_import_unlinked_offer_products (
  owner_id INTEGER NOT NULL,
  offer_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  sku TEXT NOT NULL,
  pieces INTEGER NOT NULL CHECK (pieces > 0),
  PRIMARY KEY (owner_id, offer_id, product_id)
) STRICT, WITHOUT ROWID;
CREATE TABLE warehouse_order_stock_relinked (
  owner_id INTEGER NOT NULL,
  offer_id INTEGER NOT NULL,
  PRIMARY KEY (owner_id, offer_id)
) STRICT, WITHOUT ROWID;
CREATE TRIGGER warehouse_product_offers_relinked_ai AFTER INSERT ON warehouse_product_offers
  WHEN EXISTS (SELECT 1 FROM warehouse_order_stock_ledger_replaced r WHERE r.owner_id = new.owner_id
    AND r.offer_id = new.offer_id AND r.reason = 'single' AND r.by_hand = 0)
BEGIN
  INSERT OR IGNORE INTO warehouse_order_stock_relinked (owner_id, offer_id) VALUES (new.owner_id, new.offer_id);
END;
CREATE TRIGGER warehouse_product_offers_relinked_ad AFTER DELETE ON warehouse_product_offers
  WHEN EXISTS (SELECT 1 FROM warehouse_order_stock_ledger_replaced r WHERE r.owner_id = old.owner_id
    AND r.offer_id = old.offer_id AND r.reason = 'single' AND r.by_hand = 0)
BEGIN
  INSERT OR IGNORE INTO warehouse_order_stock_relinked (owner_id, offer_id) VALUES (old.owner_id, old.offer_id);
END;
CREATE VIEW v_warehouse_order_stock_unsettled AS
SELECT u.owner_id, u.order_id, u.offer_id, u.name, u.quantity,
  CASE WHEN u.held = 1 THEN 'notGivenBack' ELSE 'notTaken' END AS kind,
  CASE WHEN u.by_hand = 1 THEN 'marked' ELSE 'unlinked' END AS reason, u.imported_at,
  'hand' AS way, u.offer_id AS line_offer, 0 AS line_product,
  (SELECT json_group_array(json_object('name', json_extract(c.value, '$.name'), 'sku', json_extract(c.value, '$.sku'),
     'pieces', json_extract(c.value, '$.pieces') * u.quantity)) FROM json_each(u.products) c) AS products
FROM warehouse_order_stock_ledger_unlinked u
JOIN warehouse_order_stock_ledger l ON l.owner_id = u.owner_id AND l.order_id = u.order_id
WHERE u.held <> (l.state = 'applied')
UNION ALL
SELECT h.owner_id, h.order_id, CASE WHEN h.offer_id = 0 THEN -h.product_id ELSE h.offer_id END,
  coalesce((SELECT min(i.offer_name) FROM offers f JOIN order_items i ON i.order_id = h.order_id
    AND i.offer_id = f.external_id WHERE f.id = h.offer_id AND f.owner_id = h.owner_id), h.name),
  h.quantity, CASE WHEN h.held = 1 THEN 'notGivenBack' ELSE 'notTaken' END,
  CASE WHEN h.by_hand = 1 THEN 'marked' WHEN h.reason <> 'single' THEN h.reason
    WHEN NOT EXISTS (SELECT 1 FROM warehouse_product_offers po WHERE po.owner_id = h.owner_id
      AND po.offer_id = h.offer_id) THEN 'unlinked'
    WHEN (SELECT count(DISTINCT po.product_id) FROM warehouse_product_offers po WHERE po.owner_id = h.owner_id
      AND po.offer_id = h.offer_id) > 1 THEN 'several'
    ELSE 'split' END,
  h.imported_at,
  CASE WHEN h.by_hand = 0 AND h.reason = 'single' AND NOT EXISTS (SELECT 1 FROM warehouse_order_stock_ledger_replaced s
      WHERE s.owner_id = h.owner_id AND s.order_id = h.order_id AND s.product_id = h.product_id
      AND (s.reason <> 'single' OR s.by_hand = 1)) THEN 'program' ELSE 'hand' END,
  h.offer_id, h.product_id,
  CASE WHEN h.reason = 'offerUnits' THEN '[]'
    ELSE json_array(json_object('name', h.name, 'sku', h.sku, 'pieces', h.quantity)) END
FROM warehouse_order_stock_ledger_replaced h
JOIN warehouse_order_stock_ledger l ON l.owner_id = h.owner_id AND l.order_id = h.order_id
WHERE h.held <> (l.state = 'applied');
)sql";

}  // namespace vestrano::db::scripts

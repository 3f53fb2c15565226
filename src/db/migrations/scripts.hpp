/*
 * Builds the tables, indexes, triggers and views of the first eleven schema steps as string
 * constants that hold SQLite statements. Owners come first, then their accounts, and nearly
 * everything later hangs from those two. Most links carry the pair (id, owner_id), so a row cannot
 * point at a row of another owner. Text columns are joined into a generated search_norm column,
 * which triggers copy into full-text tables for orders and offers. Each script relies on the
 * objects of those before it, and k003 also names a table that k004 creates. The includes at the
 * end bring in further headers once VESTRANO_NOW is defined.
 */
#pragma once
// The SQL text of each schema migration, in list order. Scripts are never
// edited once released: a change of the schema is a new migration.
#include <string_view>

namespace vestrano::db::scripts {

// A macro and not a constant, because only a string literal can be joined to the raw literals on
// either side of it at compile time. The outer parentheses are part of the SQL: SQLite accepts an
// expression as a column default only inside them. The result is UTC text of fixed width with
// milliseconds, so 5 seconds and 40 milliseconds end as 05.040Z, and comparing two values as text
// orders them by time. A default applies on insert only; an UPDATE leaves the old time in place.
#define VESTRANO_NOW "(strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))"

// UNIQUE (id, owner_id) on accounts adds no uniqueness, but a composite foreign key needs it as
// its target. The ł replacements exist because remove_diacritics does not fold that letter: Łódź
// is stored as Lódź and indexed as lodz, so search text needs the same replacement. orders_fts
// keeps no copy of the text, so its delete command must receive exactly the old search_norm, or
// stale words stay in the index; hence the update trigger deletes before it inserts. In v_orders,
// two item rows with quantities 2 and 3 give item_count 2 and item_quantity 5; an order without
// items gives 0 and 0.
inline constexpr std::string_view k001_orders = R"sql(
CREATE TABLE vestrano_accounts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  email TEXT,
  UNIQUE (email)
) STRICT;

CREATE TABLE accounts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  integration_id INTEGER NOT NULL,
  platform TEXT NOT NULL,
  account TEXT NOT NULL,
  access_token TEXT,
  token_expires_at TEXT,
  orders_sync_cursor TEXT,
  orders_synced_at TEXT,
  UNIQUE (id, owner_id),
  UNIQUE (owner_id, platform, account),
  UNIQUE (owner_id, integration_id)
) STRICT;

CREATE TABLE orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  account_id INTEGER NOT NULL,
  external_id TEXT,
  ordered_at TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('unpaid', 'to-ship', 'shipped', 'cancelled')),
  courier_code TEXT NOT NULL DEFAULT 'other',
  courier_name TEXT NOT NULL,
  customer_name TEXT NOT NULL,
  customer_city TEXT NOT NULL,
  customer_email TEXT,
  amount_minor INTEGER NOT NULL CHECK (amount_minor >= 0),
  currency TEXT NOT NULL DEFAULT 'PLN',
  has_payment INTEGER NOT NULL DEFAULT 0 CHECK (has_payment IN (0, 1)),
  has_shipping INTEGER NOT NULL DEFAULT 0 CHECK (has_shipping IN (0, 1)),
  has_invoice INTEGER NOT NULL DEFAULT 0 CHECK (has_invoice IN (0, 1)),
  search_norm TEXT GENERATED ALWAYS AS (
    replace(replace(customer_name || ' ' || customer_city || ' ' || coalesce(customer_email, ''),
                    'ł', 'l'), 'Ł', 'L')) STORED,
  FOREIGN KEY (account_id, owner_id) REFERENCES accounts (id, owner_id) ON DELETE RESTRICT
) STRICT;

CREATE TABLE order_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES orders (id) ON DELETE CASCADE,
  offer_id TEXT NOT NULL,
  offer_name TEXT NOT NULL,
  img_url TEXT,
  offer_url TEXT,
  quantity INTEGER NOT NULL DEFAULT 1 CHECK (quantity > 0)
) STRICT;

CREATE UNIQUE INDEX orders_external_id_idx ON orders (owner_id, account_id, external_id)
  WHERE external_id IS NOT NULL;
CREATE INDEX idx_orders_status_date ON orders (owner_id, status, ordered_at DESC);
CREATE INDEX idx_orders_status_amount ON orders (owner_id, status, amount_minor);
CREATE INDEX idx_orders_account_status_date ON orders (owner_id, account_id, status, ordered_at DESC);
CREATE INDEX idx_orders_courier_status_date ON orders (owner_id, courier_code, status, ordered_at DESC);
CREATE INDEX idx_orders_date ON orders (owner_id, ordered_at DESC);
CREATE INDEX idx_orders_invoice_status_date ON orders (owner_id, status, ordered_at DESC)
  WHERE has_invoice = 1;
CREATE INDEX idx_order_items_order_id ON order_items (order_id);

CREATE VIRTUAL TABLE orders_fts USING fts5(
  search_norm, content = 'orders', content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 2');
CREATE TRIGGER orders_fts_ai AFTER INSERT ON orders BEGIN
  INSERT INTO orders_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
END;
CREATE TRIGGER orders_fts_ad AFTER DELETE ON orders BEGIN
  INSERT INTO orders_fts (orders_fts, rowid, search_norm) VALUES ('delete', old.id, old.search_norm);
END;
CREATE TRIGGER orders_fts_au AFTER UPDATE ON orders BEGIN
  INSERT INTO orders_fts (orders_fts, rowid, search_norm) VALUES ('delete', old.id, old.search_norm);
  INSERT INTO orders_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
END;

CREATE VIEW v_orders AS
SELECT o.id, o.owner_id, o.ordered_at, o.status,
       CASE o.status WHEN 'unpaid' THEN 1 WHEN 'to-ship' THEN 2 WHEN 'shipped' THEN 3
                     WHEN 'cancelled' THEN 4 END AS status_rank,
       o.courier_code, o.courier_name AS courier, o.customer_name, o.customer_city,
       o.customer_email, a.platform, a.account, o.account_id, o.amount_minor, o.currency,
       o.has_payment, o.has_shipping, o.has_invoice,
       (SELECT count(*) FROM order_items i WHERE i.order_id = o.id) AS item_count,
       (SELECT coalesce(sum(i.quantity), 0) FROM order_items i WHERE i.order_id = o.id) AS item_quantity
FROM orders o
JOIN accounts a ON a.id = o.account_id;
)sql";

// Values are TEXT in STRICT tables, so a number written as 5 is read back as '5' and the reader
// has to parse it. The composite key lets two owners hold the same setting key, while app_settings
// has one value per key for the whole database. An owner cannot be deleted while owner_settings
// rows remain. recent_login_emails has no link to vestrano_accounts and one row per address, so a
// repeated login has to update last_used_at instead of inserting again.
inline constexpr std::string_view k002_auth = R"sql(
CREATE TABLE app_settings (
  key TEXT NOT NULL PRIMARY KEY,
  value TEXT NOT NULL
) STRICT;

CREATE TABLE owner_settings (
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  key TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (owner_id, key)
) STRICT;

CREATE TABLE recent_login_emails (
  email TEXT NOT NULL PRIMARY KEY,
  last_used_at TEXT NOT NULL
) STRICT;
)sql";

// The long CHECK allows three kinds of row: an offer outside any job (status, no template), a
// job's template (no status, no template_offer_id) and an offer made from a template (all three
// set). A row with job_id 4, status 'draft' and no template is refused. Deleting a template
// deletes the offers made from it. SQLite accepts the reference to multi_listing_jobs before that
// table exists, but with foreign keys on, offers can't be written until k004 has run. Indexes
// limited to job_id IS NULL serve only queries that state that condition. A NULL status or
// vat_rate passes its own column's CHECK.
inline constexpr std::string_view k003_offers = R"sql(
CREATE TABLE offers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  account_id INTEGER NOT NULL,
  external_id TEXT,
  marketplace_id TEXT,
  job_id INTEGER,
  template_offer_id INTEGER,
  title TEXT NOT NULL,
  sku TEXT NOT NULL,
  thumbnail_url TEXT,
  url TEXT,
  status TEXT CHECK (status IN ('active', 'on-hold', 'sold-out', 'draft', 'rejected',
                                'sync-error', 'ended')),
  price_minor INTEGER NOT NULL CHECK (price_minor >= 0),
  currency TEXT NOT NULL DEFAULT 'PLN' CHECK (length(currency) = 3),
  quantity INTEGER NOT NULL CHECK (quantity >= 0),
  vat_rate INTEGER CHECK (vat_rate IN (0, 5, 8, 23)),
  assets_ready INTEGER NOT NULL DEFAULT 1 CHECK (assets_ready IN (0, 1)),
  has_images_listed INTEGER CHECK (has_images_listed IN (0, 1)),
  error_message TEXT,
  updated_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  created_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  search_norm TEXT GENERATED ALWAYS AS (
    replace(replace(title || ' ' || sku || ' ' || coalesce(external_id, '') || ' ' ||
                    coalesce(marketplace_id, ''), 'ł', 'l'), 'Ł', 'L')) STORED,
  CHECK ((job_id IS NULL AND status IS NOT NULL AND template_offer_id IS NULL)
      OR (job_id IS NOT NULL AND status IS NULL AND template_offer_id IS NULL)
      OR (job_id IS NOT NULL AND status IS NOT NULL AND template_offer_id IS NOT NULL)),
  UNIQUE (id, owner_id),
  FOREIGN KEY (account_id, owner_id) REFERENCES accounts (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE,
  FOREIGN KEY (job_id, owner_id) REFERENCES multi_listing_jobs (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE,
  FOREIGN KEY (template_offer_id, owner_id) REFERENCES offers (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE
) STRICT;

CREATE UNIQUE INDEX offers_external_id_idx ON offers (owner_id, account_id, external_id)
  WHERE external_id IS NOT NULL;
CREATE INDEX offers_marketplace_id_idx ON offers (owner_id, marketplace_id)
  WHERE marketplace_id IS NOT NULL;
CREATE INDEX offers_owner_status_idx ON offers (owner_id, status) WHERE job_id IS NULL;
CREATE INDEX offers_owner_account_status_idx ON offers (owner_id, account_id, status)
  WHERE job_id IS NULL;
CREATE INDEX offers_owner_price_idx ON offers (owner_id, price_minor, id) WHERE job_id IS NULL;
CREATE INDEX offers_owner_quantity_idx ON offers (owner_id, quantity, id) WHERE job_id IS NULL;
CREATE INDEX offers_owner_updated_at_idx ON offers (owner_id, updated_at, id) WHERE job_id IS NULL;
CREATE INDEX offers_owner_status_price_idx ON offers (owner_id, status, price_minor, id)
  WHERE job_id IS NULL;
CREATE INDEX offers_owner_status_quantity_idx ON offers (owner_id, status, quantity, id)
  WHERE job_id IS NULL;
CREATE INDEX offers_owner_status_updated_at_idx ON offers (owner_id, status, updated_at, id)
  WHERE job_id IS NULL;
CREATE INDEX offers_job_idx ON offers (owner_id, job_id, template_offer_id, id)
  WHERE job_id IS NOT NULL;

CREATE VIRTUAL TABLE offers_fts USING fts5(
  search_norm, content = 'offers', content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 2');
CREATE TRIGGER offers_fts_ai AFTER INSERT ON offers BEGIN
  INSERT INTO offers_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
END;
CREATE TRIGGER offers_fts_ad AFTER DELETE ON offers BEGIN
  INSERT INTO offers_fts (offers_fts, rowid, search_norm) VALUES ('delete', old.id, old.search_norm);
END;
CREATE TRIGGER offers_fts_au AFTER UPDATE ON offers BEGIN
  INSERT INTO offers_fts (offers_fts, rowid, search_norm) VALUES ('delete', old.id, old.search_norm);
  INSERT INTO offers_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
END;

CREATE VIEW v_offers AS
SELECT o.id AS row_id, o.id, o.owner_id, o.account_id, o.external_id, o.job_id,
       o.template_offer_id, o.assets_ready, o.has_images_listed, o.error_message, o.title, o.sku,
       o.thumbnail_url, o.url, o.status, o.price_minor, o.currency, o.quantity, o.vat_rate,
       o.updated_at, o.created_at, a.platform, a.account,
       json_object('platform', lower(a.platform), 'account', a.account) AS channel
FROM offers o
JOIN accounts a ON a.id = o.account_id AND a.owner_id = o.owner_id;

CREATE TABLE platform_categories (
  platform TEXT NOT NULL,
  id TEXT NOT NULL,
  parent_id TEXT,
  name TEXT NOT NULL,
  leaf INTEGER NOT NULL CHECK (leaf IN (0, 1)),
  position INTEGER NOT NULL,
  PRIMARY KEY (platform, id)
) STRICT;

CREATE TABLE platform_category_trees (
  platform TEXT NOT NULL PRIMARY KEY,
  fetched_at TEXT NOT NULL
) STRICT;

CREATE TABLE catalog_change_proposals (
  owner_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  product_id TEXT NOT NULL,
  proposal_id TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  PRIMARY KEY (owner_id, proposal_id),
  FOREIGN KEY (account_id, owner_id) REFERENCES accounts (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE
) STRICT;
CREATE INDEX idx_catalog_change_proposals_product
  ON catalog_change_proposals (account_id, product_id, created_at);
)sql";

// UNIQUE (id, owner_id) is the target that the job reference in offers needs. The CHECK on done is
// tested on every write, so total has to grow before done or in the same UPDATE: with 3 of 3
// finished, setting done to 4 alone fails. last_edit is filled on insert and no trigger here
// refreshes it, so code that changes a job must set it. offer_details holds at most one row per
// offer and accepts any valid JSON, not just objects. Deleting a job removes its offers, and their
// details go with them.
inline constexpr std::string_view k004_jobs_offer_details = R"sql(
CREATE TABLE multi_listing_jobs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'running', 'done', 'error')),
  total INTEGER NOT NULL DEFAULT 0 CHECK (total >= 0),
  done INTEGER NOT NULL DEFAULT 0 CHECK (done >= 0 AND done <= total),
  last_edit TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  UNIQUE (id, owner_id)
) STRICT;
CREATE INDEX multi_listing_jobs_owner_last_edit_idx ON multi_listing_jobs (owner_id, last_edit, id);
CREATE INDEX multi_listing_jobs_owner_status_idx ON multi_listing_jobs (owner_id, status);

CREATE TABLE offer_details (
  offer_id INTEGER NOT NULL PRIMARY KEY,
  owner_id INTEGER NOT NULL,
  data TEXT NOT NULL CHECK (json_valid(data)),
  FOREIGN KEY (offer_id, owner_id) REFERENCES offers (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE
) STRICT;
)sql";

// The CHECK allows three states: waiting (offer_id set, no listed_at), listed (both set) and
// listed but since deleted (listed_at set, offer_id NULL, was_deleted 1). It is tested per
// statement, so was_listed and listed_at must change in one UPDATE. offer_id has no foreign key;
// the trigger does that work, because the outcome depends on the state. When offer 12 is deleted,
// a waiting row for it disappears, while a listed row stays as a record with offer_id NULL.
// Deleting the job, the template or the account still removes the row by cascade.
inline constexpr std::string_view k005_job_listings = R"sql(
CREATE TABLE job_listings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  job_id INTEGER NOT NULL,
  template_offer_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  offer_id INTEGER,
  was_listed INTEGER NOT NULL DEFAULT 0 CHECK (was_listed IN (0, 1)),
  listed_at TEXT,
  was_deleted INTEGER NOT NULL DEFAULT 0 CHECK (was_deleted IN (0, 1)),
  CHECK ((was_listed = 0 AND listed_at IS NULL AND offer_id IS NOT NULL AND was_deleted = 0)
      OR (was_listed = 1 AND listed_at IS NOT NULL AND was_deleted = (offer_id IS NULL))),
  UNIQUE (job_id, template_offer_id, account_id),
  FOREIGN KEY (job_id, owner_id) REFERENCES multi_listing_jobs (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE,
  FOREIGN KEY (template_offer_id, owner_id) REFERENCES offers (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE,
  FOREIGN KEY (account_id, owner_id) REFERENCES accounts (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE
) STRICT;
CREATE UNIQUE INDEX job_listings_offer_idx ON job_listings (offer_id) WHERE offer_id IS NOT NULL;
CREATE INDEX job_listings_job_idx ON job_listings (owner_id, job_id, was_listed);

CREATE TRIGGER job_listings_offer_deleted AFTER DELETE ON offers BEGIN
  DELETE FROM job_listings WHERE offer_id = old.id AND was_listed = 0;
  UPDATE job_listings SET offer_id = NULL, was_deleted = 1 WHERE offer_id = old.id AND was_listed = 1;
END;
)sql";

// The index on orders comes first because order_details and order_history need a unique (id,
// owner_id) to refer to, which k001 did not give orders. Existing items get unit price 0, as a NOT
// NULL column can only be added with a default. For extra, CASE tests json_valid first since
// json_type raises an error on malformed text; '[]' is refused. Invoice fields are all NULL, or
// all set except company and tax id, which stay optional. v_order_items matches
// order_items.offer_id to offers.external_id, not offers.id; an empty img_url falls back to the
// offer's thumbnail, then the stored fallback, but an empty offer_url is kept.
inline constexpr std::string_view k006_order_details = R"sql(
CREATE UNIQUE INDEX orders_id_owner_idx ON orders (id, owner_id);

ALTER TABLE order_items ADD COLUMN sku TEXT;
ALTER TABLE order_items ADD COLUMN unit_price_minor INTEGER NOT NULL DEFAULT 0
  CHECK (unit_price_minor >= 0);

CREATE TABLE order_details (
  order_id INTEGER NOT NULL PRIMARY KEY,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  external_order_id TEXT,
  required_shipment_carrier TEXT,
  customer_phone TEXT,
  delivery_method TEXT NOT NULL,
  delivery_cost_minor INTEGER NOT NULL DEFAULT 0 CHECK (delivery_cost_minor >= 0),
  delivery_name TEXT NOT NULL,
  delivery_company TEXT,
  delivery_street TEXT NOT NULL,
  delivery_postal_code TEXT NOT NULL,
  delivery_city TEXT NOT NULL,
  delivery_country TEXT NOT NULL,
  pickup_point_id TEXT,
  pickup_point_label TEXT,
  payment_status TEXT NOT NULL CHECK (payment_status IN ('paid', 'unpaid', 'cod', 'refunded')),
  payment_method TEXT NOT NULL,
  paid_at TEXT,
  paid_amount_minor INTEGER NOT NULL DEFAULT 0 CHECK (paid_amount_minor >= 0),
  transaction_id TEXT,
  invoice_company TEXT,
  invoice_tax_id TEXT,
  invoice_name TEXT,
  invoice_street TEXT,
  invoice_postal_code TEXT,
  invoice_city TEXT,
  invoice_country TEXT,
  extra TEXT NOT NULL DEFAULT '{}'
    CHECK (CASE WHEN json_valid(extra) THEN json_type(extra) = 'object' ELSE 0 END),
  CHECK ((pickup_point_id IS NULL) = (pickup_point_label IS NULL)),
  CHECK ((invoice_company IS NULL AND invoice_tax_id IS NULL AND invoice_name IS NULL
          AND invoice_street IS NULL AND invoice_postal_code IS NULL AND invoice_city IS NULL
          AND invoice_country IS NULL)
      OR (invoice_name IS NOT NULL AND invoice_street IS NOT NULL
          AND invoice_postal_code IS NOT NULL AND invoice_city IS NOT NULL
          AND invoice_country IS NOT NULL)),
  FOREIGN KEY (order_id, owner_id) REFERENCES orders (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE
) STRICT;

CREATE TABLE order_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL,
  owner_id INTEGER NOT NULL,
  at TEXT NOT NULL,
  label_key TEXT NOT NULL,
  detail TEXT,
  FOREIGN KEY (order_id, owner_id) REFERENCES orders (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE
) STRICT;
CREATE INDEX order_history_order_idx ON order_history (order_id, at, id);

CREATE TABLE fallback_images_for_order (
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  account_id INTEGER NOT NULL,
  offer_id TEXT NOT NULL,
  image_url TEXT NOT NULL CHECK (image_url <> ''),
  fetched_at TEXT NOT NULL,
  PRIMARY KEY (owner_id, account_id, offer_id),
  FOREIGN KEY (account_id, owner_id) REFERENCES accounts (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE
) STRICT, WITHOUT ROWID;

CREATE VIEW v_order_items AS
SELECT i.id, i.order_id, i.offer_id, i.offer_name,
       CASE WHEN i.img_url IS NOT NULL AND i.img_url <> '' THEN i.img_url
            ELSE coalesce(
              (SELECT f.thumbnail_url FROM offers f
                WHERE f.owner_id = o.owner_id AND f.account_id = o.account_id
                  AND f.external_id = i.offer_id AND f.thumbnail_url <> '' LIMIT 1),
              (SELECT fb.image_url FROM fallback_images_for_order fb
                WHERE fb.owner_id = o.owner_id AND fb.account_id = o.account_id
                  AND fb.offer_id = i.offer_id))
       END AS img_url,
       CASE WHEN i.offer_url IS NOT NULL THEN i.offer_url
            ELSE (SELECT f.url FROM offers f
                   WHERE f.owner_id = o.owner_id AND f.account_id = o.account_id
                     AND f.external_id = i.offer_id LIMIT 1)
       END AS offer_url,
       i.quantity, i.sku, i.unit_price_minor, o.currency
FROM order_items i
JOIN orders o ON o.id = i.order_id;
)sql";

// The GLOB patterns fix the shape of the text and not its meaning, so the caller has to supply a
// real date and time. '07:30' passes and '7:30' does not; this zero padding is what lets
// courier_pickups_owner_date_idx sort text in time order, with pickups that have no hours first
// within a day. Both hours are given or neither. Only a 'paid' pickup carries an amount and a
// currency: paid with 0 is accepted, while free with 0 is refused and must store NULL.
inline constexpr std::string_view k007_courier_pickups = R"sql(
CREATE TABLE courier_pickups (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  account_id INTEGER NOT NULL,
  external_id TEXT,
  service_id INTEGER NOT NULL,
  carrier TEXT NOT NULL,
  pickup_date TEXT NOT NULL CHECK (pickup_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  time_from TEXT,
  time_to TEXT,
  shipment_count INTEGER NOT NULL CHECK (shipment_count >= 0),
  fee_kind TEXT NOT NULL CHECK (fee_kind IN ('free', 'paid', 'contract')),
  fee_minor INTEGER CHECK (fee_minor >= 0),
  fee_currency TEXT CHECK (length(fee_currency) = 3),
  address_street TEXT NOT NULL,
  address_postal_code TEXT,
  address_city TEXT NOT NULL,
  address_province TEXT,
  address_country TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  CHECK ((time_from IS NULL) = (time_to IS NULL)),
  CHECK (time_from IS NULL OR (time_from GLOB '[0-2][0-9]:[0-5][0-9]'
                               AND time_to GLOB '[0-2][0-9]:[0-5][0-9]')),
  CHECK ((fee_kind = 'paid' AND fee_minor IS NOT NULL AND fee_currency IS NOT NULL)
      OR (fee_kind <> 'paid' AND fee_minor IS NULL AND fee_currency IS NULL)),
  UNIQUE (id, owner_id),
  FOREIGN KEY (account_id, owner_id) REFERENCES accounts (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE
) STRICT;
CREATE UNIQUE INDEX courier_pickups_external_id_idx ON courier_pickups (owner_id, account_id, external_id)
  WHERE external_id IS NOT NULL;
CREATE INDEX courier_pickups_owner_date_idx ON courier_pickups (owner_id, pickup_date, time_from, id);
)sql";

// A 'carrier' shipment needs an account and a service name and may stand without an order; a
// 'manual' one has no account and must belong to an order. Without an order there is nowhere else
// to read the recipient from, so name and city become required. NULLs count as distinct in a
// unique index, so shipments_external_id_idx does not compare manual shipments with each other.
// Deleting an order removes its shipments and their parcels. Deleting a courier pickup only clears
// courier_pickup_id, which puts the parcel back into shipment_parcels_waiting_idx.
inline constexpr std::string_view k008_shipments = R"sql(
CREATE TABLE shipments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  order_id INTEGER,
  mode TEXT NOT NULL CHECK (mode IN ('carrier', 'manual')),
  account_id INTEGER,
  external_id TEXT,
  carrier TEXT NOT NULL,
  service_id INTEGER,
  service_name TEXT,
  master_number TEXT,
  recipient_name TEXT,
  recipient_city TEXT,
  status TEXT NOT NULL DEFAULT 'sent' CHECK (status IN ('sent', 'in-transit', 'ready-for-pickup',
                                                        'delivered', 'problem', 'cancelled')),
  cancellable INTEGER NOT NULL DEFAULT 0 CHECK (cancellable IN (0, 1)),
  pickup_available INTEGER CHECK (pickup_available IN (0, 1)),
  warehouse_note TEXT,
  internal_note TEXT,
  created_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  search_norm TEXT GENERATED ALWAYS AS (
    replace(replace(coalesce(recipient_name, '') || ' ' || coalesce(recipient_city, '') || ' ' ||
                    coalesce(service_name, '') || ' ' || coalesce(master_number, ''),
                    'ł', 'l'), 'Ł', 'L')) STORED,
  CHECK ((mode = 'carrier' AND account_id IS NOT NULL AND service_name IS NOT NULL)
      OR (mode = 'manual' AND account_id IS NULL AND order_id IS NOT NULL)),
  CHECK (order_id IS NOT NULL OR (recipient_name IS NOT NULL AND recipient_city IS NOT NULL)),
  UNIQUE (id, owner_id),
  FOREIGN KEY (order_id, owner_id) REFERENCES orders (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE,
  FOREIGN KEY (account_id, owner_id) REFERENCES accounts (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE
) STRICT;

CREATE TABLE shipment_parcels (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  shipment_id INTEGER NOT NULL REFERENCES shipments (id) ON DELETE CASCADE,
  position INTEGER NOT NULL CHECK (position >= 0),
  tracking_number TEXT NOT NULL,
  tracking_url TEXT,
  stage TEXT NOT NULL DEFAULT 'created' CHECK (stage IN ('created', 'sent', 'in-transit',
                                                         'ready-for-pickup', 'delivered')),
  courier_pickup_id INTEGER REFERENCES courier_pickups (id) ON DELETE SET NULL,
  UNIQUE (shipment_id, position)
) STRICT;

CREATE UNIQUE INDEX shipments_external_id_idx ON shipments (owner_id, account_id, external_id)
  WHERE external_id IS NOT NULL;
CREATE INDEX shipments_separate_date_idx ON shipments (owner_id, created_at, id)
  WHERE order_id IS NULL;
CREATE INDEX shipments_separate_status_date_idx ON shipments (owner_id, status, created_at, id)
  WHERE order_id IS NULL;
CREATE INDEX shipments_order_idx ON shipments (order_id) WHERE order_id IS NOT NULL;
CREATE INDEX shipment_parcels_tracking_idx ON shipment_parcels (tracking_number);
CREATE INDEX shipment_parcels_waiting_idx ON shipment_parcels (shipment_id)
  WHERE courier_pickup_id IS NULL;
CREATE INDEX shipment_parcels_pickup_idx ON shipment_parcels (courier_pickup_id)
  WHERE courier_pickup_id IS NOT NULL;
)sql";

// One table holds two kinds of sender. With an account_id the row belongs to that account, at most
// one each, and goes when the account is deleted. With NULL it is a sender saved for the owner,
// and there may be many, since UNIQUE does not compare NULLs. SQLite skips a composite foreign key
// when one of its columns is NULL, so the separate reference on owner_id is what keeps saved rows
// tied to an existing owner.
inline constexpr std::string_view k009_senders = R"sql(
CREATE TABLE senders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  account_id INTEGER,
  label TEXT NOT NULL,
  name TEXT NOT NULL,
  company TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL,
  email TEXT NOT NULL,
  street TEXT NOT NULL,
  postal_code TEXT,
  city TEXT NOT NULL,
  province TEXT,
  country TEXT NOT NULL DEFAULT 'PL',
  UNIQUE (account_id),
  UNIQUE (id, owner_id),
  FOREIGN KEY (account_id, owner_id) REFERENCES accounts (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE
) STRICT;
CREATE INDEX senders_saved_idx ON senders (owner_id, id) WHERE account_id IS NULL;
)sql";

// Accounts that already exist get NULL here, so readers must handle an account with no shipment
// sync time. It is kept apart from orders_synced_at, so one can move on without the other. ADD
// COLUMN would refuse a default like VESTRANO_NOW, which is not constant.
inline constexpr std::string_view k010_shipment_sync = R"sql(
ALTER TABLE accounts ADD COLUMN shipments_synced_at TEXT;
)sql";

// There is one row per owner and path, so uploading the same path again has to replace or update
// the row; a plain INSERT fails. The stored size and modification time can be compared with the
// file on disk to see whether it has changed. An upsert that takes the update branch keeps the old
// uploaded_at unless it sets it. The url index is not unique, so two paths may share one address.
// Unlike the other owner references in this header, this one cascades, so upload records never
// block deleting an owner.
inline constexpr std::string_view k011_photo_uploads = R"sql(
CREATE TABLE photo_uploads (
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE CASCADE,
  local_path TEXT NOT NULL,
  file_size INTEGER NOT NULL,
  modified_at INTEGER NOT NULL,
  url TEXT NOT NULL,
  image_id TEXT NOT NULL,
  uploaded_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  PRIMARY KEY (owner_id, local_path)
) STRICT;
CREATE INDEX idx_photo_uploads_url ON photo_uploads (owner_id, url);
)sql";

}  // namespace vestrano::db::scripts

#include "db/migrations/scripts_warehouse.hpp"
#include "db/migrations/scripts_later.hpp"
#include "db/migrations/scripts_storage.hpp"
#include "db/migrations/scripts_list_marks.hpp"
#include "db/migrations/scripts_orders_list.hpp"
#include "db/migrations/scripts_shipments_list.hpp"
#include "db/migrations/scripts_search_fold.hpp"
#include "db/migrations/scripts_ledger_checks.hpp"

#pragma once
// Migrations 017 and from 024 on: dashboard, returns, send journal, order
// search, invoices, disconnection, photo releases, presets, send points.
// Included by scripts.hpp.
#include <string_view>

namespace vestrano::db::scripts {

inline constexpr std::string_view k017_dashboard = R"sql(
CREATE TABLE exchange_rates (
  currency TEXT NOT NULL PRIMARY KEY CHECK (length(currency) = 3),
  mid TEXT NOT NULL,
  table_no TEXT NOT NULL,
  effective_date TEXT NOT NULL,
  fetched_at TEXT NOT NULL
) STRICT;
CREATE INDEX shipments_owner_date_idx ON shipments (owner_id, created_at);
)sql";

inline constexpr std::string_view k024_returns = R"sql(
CREATE TABLE customer_returns (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  account_id INTEGER NOT NULL,
  order_id INTEGER,
  external_id TEXT,
  reported_at TEXT NOT NULL,
  customer_city TEXT NOT NULL DEFAULT '',
  value_minor INTEGER NOT NULL CHECK (value_minor >= 0),
  currency TEXT NOT NULL CHECK (length(currency) = 3),
  details_json TEXT NOT NULL
    CHECK (CASE WHEN json_valid(details_json) THEN json_type(details_json) = 'object' ELSE 0 END),
  type TEXT NOT NULL GENERATED ALWAYS AS (json_extract(details_json, '$.type')) STORED
    CHECK (type IN ('withdrawal', 'complaint', 'undelivered', 'exchange')),
  status TEXT NOT NULL GENERATED ALWAYS AS (json_extract(details_json, '$.status')) STORED
    CHECK (status IN ('reported', 'received', 'assessing', 'approved', 'rejected', 'completed')),
  customer_name TEXT NOT NULL GENERATED ALWAYS AS (json_extract(details_json, '$.customerName')) STORED,
  handled_by_platform INTEGER NOT NULL GENERATED ALWAYS AS (
    json_extract(details_json, '$.handledByPlatform')) STORED
    CHECK (handled_by_platform IN (0, 1)),
  refund_kind TEXT GENERATED ALWAYS AS (
    CASE WHEN json_extract(details_json, '$.refund.state') = 'done'
           THEN json_extract(details_json, '$.refund.settlement.mode')
         WHEN json_extract(details_json, '$.type') = 'exchange'
              AND json_extract(details_json, '$.status') = 'completed' THEN 'none'
    END) STORED
    CHECK (refund_kind IS NULL OR refund_kind IN ('full', 'partial', 'none')),
  amount_minor INTEGER NOT NULL GENERATED ALWAYS AS (
    CASE WHEN json_extract(details_json, '$.refund.state') = 'done'
           THEN json_extract(details_json, '$.refund.settlement.amount.amountMinor')
         ELSE value_minor END) STORED
    CHECK (amount_minor >= 0),
  version INTEGER NOT NULL DEFAULT 1 CHECK (version > 0),
  UNIQUE (id, owner_id),
  FOREIGN KEY (account_id, owner_id) REFERENCES accounts (id, owner_id) ON DELETE RESTRICT,
  FOREIGN KEY (order_id, owner_id) REFERENCES orders (id, owner_id) ON DELETE RESTRICT
) STRICT;
CREATE UNIQUE INDEX customer_returns_external_idx ON customer_returns (owner_id, account_id, external_id)
  WHERE external_id IS NOT NULL;
CREATE INDEX customer_returns_page_idx ON customer_returns (owner_id, status, reported_at DESC, id DESC);
CREATE INDEX customer_returns_order_idx ON customer_returns (owner_id, order_id);

CREATE TABLE return_parcels (
  owner_id INTEGER NOT NULL,
  return_id INTEGER NOT NULL,
  waybill TEXT NOT NULL CHECK (length(trim(waybill)) > 0),
  carrier TEXT NOT NULL,
  PRIMARY KEY (owner_id, return_id, waybill),
  FOREIGN KEY (return_id, owner_id) REFERENCES customer_returns (id, owner_id) ON DELETE CASCADE
) STRICT, WITHOUT ROWID;
CREATE INDEX return_parcels_waybill_idx ON return_parcels (owner_id, waybill COLLATE NOCASE);

CREATE TABLE return_item_products (
  owner_id INTEGER NOT NULL,
  return_id INTEGER NOT NULL,
  item_id TEXT NOT NULL,
  product_id INTEGER NOT NULL,
  pieces INTEGER NOT NULL CHECK (pieces > 0),
  PRIMARY KEY (owner_id, return_id, item_id, product_id),
  FOREIGN KEY (return_id, owner_id) REFERENCES customer_returns (id, owner_id) ON DELETE CASCADE
) STRICT, WITHOUT ROWID;

CREATE TABLE return_receipt_stock (
  owner_id INTEGER NOT NULL,
  return_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity >= 0),
  PRIMARY KEY (owner_id, return_id, product_id),
  FOREIGN KEY (return_id, owner_id) REFERENCES customer_returns (id, owner_id) ON DELETE CASCADE
) STRICT, WITHOUT ROWID;

CREATE TABLE return_operations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL,
  return_id INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('refund', 'reject')),
  state TEXT NOT NULL CHECK (state IN ('pending', 'done', 'failed')),
  request_json TEXT NOT NULL CHECK (json_valid(request_json)),
  external_id TEXT,
  error TEXT,
  created_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  FOREIGN KEY (return_id, owner_id) REFERENCES customer_returns (id, owner_id) ON DELETE CASCADE
) STRICT;
CREATE UNIQUE INDEX return_operations_pending_idx ON return_operations (owner_id, return_id, kind)
  WHERE state = 'pending';

ALTER TABLE accounts ADD COLUMN returns_sync_cursor TEXT;
ALTER TABLE accounts ADD COLUMN returns_synced_at TEXT;

CREATE VIEW v_returns AS
SELECT r.*, a.platform, a.account
FROM customer_returns r
JOIN accounts a ON a.id = r.account_id AND a.owner_id = r.owner_id;
)sql";

inline constexpr std::string_view k025_return_item_sources = R"sql(
CREATE TABLE IF NOT EXISTS return_item_sources (
  owner_id INTEGER NOT NULL,
  return_id INTEGER NOT NULL,
  item_id TEXT NOT NULL,
  offer_external_id TEXT NOT NULL CHECK (length(offer_external_id) > 0),
  PRIMARY KEY (owner_id, return_id, item_id),
  FOREIGN KEY (return_id, owner_id) REFERENCES customer_returns (id, owner_id) ON DELETE CASCADE
) STRICT, WITHOUT ROWID;

DROP VIEW v_returns;
CREATE VIEW v_returns AS
SELECT r.id, r.owner_id, r.account_id, r.order_id, r.external_id, r.reported_at, r.customer_city,
       r.value_minor, r.currency, r.details_json, r.type, r.status, r.customer_name,
       r.handled_by_platform,
       CASE WHEN json_extract(r.details_json, '$.refund.state') = 'done'
              THEN CASE WHEN json_extract(r.details_json, '$.refund.settlement.amount.amountMinor') = 0
                        THEN 'none'
                        ELSE json_extract(r.details_json, '$.refund.settlement.mode') END
            WHEN r.status = 'rejected' THEN 'none'
            WHEN r.type = 'exchange' AND r.status = 'completed' THEN 'none'
       END AS refund_kind,
       r.amount_minor, r.version, a.platform, a.account
FROM customer_returns r
JOIN accounts a ON a.id = r.account_id AND a.owner_id = r.owner_id;
)sql";

inline constexpr std::string_view k026_shipment_send_operations = R"sql(
CREATE TABLE shipment_send_operations (
  owner_id INTEGER NOT NULL,
  operation_id TEXT NOT NULL,
  order_id INTEGER,
  state TEXT NOT NULL CHECK (state IN ('pending', 'received', 'done')),
  result_json TEXT,
  PRIMARY KEY (owner_id, operation_id),
  CHECK ((state = 'pending' AND result_json IS NULL)
      OR (state IN ('received', 'done') AND result_json IS NOT NULL))
);
CREATE UNIQUE INDEX shipment_send_unresolved
  ON shipment_send_operations (owner_id, COALESCE(order_id, -1))
  WHERE state <> 'done';
)sql";

inline constexpr std::string_view k028_orders_search = R"sql(
DROP TRIGGER orders_fts_ai;
DROP TRIGGER orders_fts_ad;
DROP TRIGGER orders_fts_au;
DROP TABLE orders_fts;
ALTER TABLE orders DROP COLUMN search_norm;

CREATE VIEW v_orders_search AS
SELECT o.id, o.owner_id,
       replace(replace(
         o.id || ' ' || coalesce(o.external_id, '') || ' ' || o.customer_name || ' ' ||
         o.customer_city || ' ' || coalesce(o.customer_email, '') || ' ' ||
         coalesce((SELECT group_concat(i.offer_id || ' ' || i.offer_name || ' ' || coalesce(i.sku, ''), ' ')
                     FROM order_items i WHERE i.order_id = o.id), ''),
         'ł', 'l'), 'Ł', 'L') AS search_norm
FROM orders o;

CREATE VIRTUAL TABLE orders_fts USING fts5(
  search_norm, tokenize = 'unicode61 remove_diacritics 2');
INSERT INTO orders_fts (rowid, search_norm) SELECT id, search_norm FROM v_orders_search;

CREATE TRIGGER orders_fts_ai AFTER INSERT ON orders BEGIN
  INSERT INTO orders_fts (rowid, search_norm)
    SELECT id, search_norm FROM v_orders_search WHERE id = new.id;
END;
CREATE TRIGGER orders_fts_ad AFTER DELETE ON orders BEGIN
  DELETE FROM orders_fts WHERE rowid = old.id;
END;
CREATE TRIGGER orders_fts_au
AFTER UPDATE OF id, external_id, customer_name, customer_city, customer_email ON orders BEGIN
  DELETE FROM orders_fts WHERE rowid IN (old.id, new.id);
  INSERT INTO orders_fts (rowid, search_norm)
    SELECT id, search_norm FROM v_orders_search WHERE id = new.id;
END;
CREATE TRIGGER order_items_fts_ai AFTER INSERT ON order_items BEGIN
  DELETE FROM orders_fts WHERE rowid = new.order_id;
  INSERT INTO orders_fts (rowid, search_norm)
    SELECT id, search_norm FROM v_orders_search WHERE id = new.order_id;
END;
CREATE TRIGGER order_items_fts_ad AFTER DELETE ON order_items BEGIN
  DELETE FROM orders_fts WHERE rowid = old.order_id;
  INSERT INTO orders_fts (rowid, search_norm)
    SELECT id, search_norm FROM v_orders_search WHERE id = old.order_id;
END;
CREATE TRIGGER order_items_fts_au
AFTER UPDATE OF order_id, offer_id, offer_name, sku ON order_items BEGIN
  DELETE FROM orders_fts WHERE rowid IN (old.order_id, new.order_id);
  INSERT INTO orders_fts (rowid, search_norm)
    SELECT id, search_norm FROM v_orders_search WHERE id IN (old.order_id, new.order_id);
END;
)sql";

inline constexpr std::string_view k029_account_store_urls = R"sql(
CREATE TABLE account_store_urls (
  account_id INTEGER NOT NULL PRIMARY KEY REFERENCES accounts (id) ON DELETE CASCADE,
  store_url TEXT NOT NULL
) STRICT;
)sql";

// The ten indexes of ksef_invoice, created by 030 and again by 040's rebuild.
#define VESTRANO_KSEF_INVOICE_INDEXES                                                          \
  "CREATE UNIQUE INDEX ksef_invoice_ksef_number_idx"                                            \
  " ON ksef_invoice (owner_id, credential_id, ksef_number) WHERE ksef_number IS NOT NULL;\n"    \
  "CREATE INDEX ksef_invoice_hash_idx ON ksef_invoice (owner_id, credential_id, invoice_hash)"   \
  " WHERE ksef_number IS NULL AND invoice_hash IS NOT NULL;\n"                                  \
  "CREATE INDEX ksef_invoice_page_idx"                                                          \
  " ON ksef_invoice (owner_id, credential_id, subject, issue_date DESC, id DESC);\n"            \
  "CREATE INDEX ksef_invoice_status_idx"                                                        \
  " ON ksef_invoice (owner_id, credential_id, subject, status, issue_date DESC, id DESC);\n"    \
  "CREATE INDEX ksef_invoice_type_idx"                                                          \
  " ON ksef_invoice (owner_id, credential_id, subject, invoice_type, issue_date DESC, id DESC);\n" \
  "CREATE INDEX ksef_invoice_offline_idx"                                                       \
  " ON ksef_invoice (owner_id, credential_id, subject, issue_date DESC, id DESC)"               \
  " WHERE invoicing_mode = 'offline';\n"                                                        \
  "CREATE INDEX ksef_invoice_pending_idx ON ksef_invoice (owner_id, credential_id)"              \
  " WHERE status = 'pending';\n"                                                                \
  "CREATE INDEX ksef_invoice_number_idx"                                                        \
  " ON ksef_invoice (owner_id, credential_id, invoice_number COLLATE NOCASE);\n"                \
  "CREATE INDEX ksef_invoice_seller_idx ON ksef_invoice (owner_id, credential_id, seller_identifier)" \
  " WHERE seller_identifier IS NOT NULL;\n"                                                     \
  "CREATE INDEX ksef_invoice_buyer_idx ON ksef_invoice (owner_id, credential_id, buyer_identifier)" \
  " WHERE buyer_identifier IS NOT NULL;\n"

// The columns every form of ksef_invoice shares, up to settled_at.
#define VESTRANO_KSEF_INVOICE_COLUMNS                                                          \
  "id INTEGER PRIMARY KEY AUTOINCREMENT,\n"                                                     \
  "owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,\n"           \
  "credential_id INTEGER NOT NULL REFERENCES ksef_credentials (id) ON DELETE CASCADE,\n"        \
  "subject TEXT NOT NULL CHECK (subject IN ('sales', 'purchases', 'other')),\n"                 \
  "invoice_type TEXT NOT NULL CHECK (invoice_type IN ('Vat', 'Zal', 'Kor', 'Roz', 'Upr',"       \
  " 'KorZal', 'KorRoz', 'VatRr', 'KorVatRr', 'VatPef', 'VatPefSp', 'KorPef')),\n"               \
  "ksef_number TEXT,\n"                                                                         \
  "invoice_number TEXT NOT NULL,\n"                                                             \
  "issue_date TEXT NOT NULL,\n"                                                                 \
  "permanent_storage_date TEXT,\n"                                                              \
  "seller_identifier TEXT,\n"                                                                   \
  "seller_name TEXT,\n"                                                                         \
  "buyer_identifier TEXT,\n"                                                                    \
  "buyer_name TEXT,\n"                                                                          \
  "net_minor INTEGER NOT NULL,\n"                                                               \
  "gross_minor INTEGER NOT NULL,\n"                                                             \
  "currency TEXT NOT NULL CHECK (length(currency) = 3),\n"                                      \
  "vat_minor INTEGER NOT NULL,\n"                                                               \
  "invoicing_mode TEXT NOT NULL CHECK (invoicing_mode IN ('online', 'offline')),\n"

#define VESTRANO_KSEF_INVOICE_TAIL                                                             \
  "status_message TEXT,\n"                                                                      \
  "session_reference_number TEXT,\n"                                                            \
  "invoice_reference_number TEXT,\n"                                                            \
  "invoice_hash TEXT,\n"                                                                        \
  "created_at TEXT,\n"                                                                          \
  "sent_at TEXT,\n"                                                                             \
  "settled_at TEXT,\n"

#define VESTRANO_KSEF_INVOICE_CONSTRAINTS                                                      \
  "UNIQUE (id, owner_id),\n"                                                                    \
  "CHECK (status <> 'accepted' OR (ksef_number IS NOT NULL AND permanent_storage_date IS NOT NULL)),\n" \
  "CHECK ((session_reference_number IS NULL) = (invoice_reference_number IS NULL))\n"

inline constexpr std::string_view k030_invoices = R"sql(
CREATE TABLE ksef_credentials (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  nip TEXT NOT NULL,
  certificate_der BLOB NOT NULL,
  certificate_serial TEXT,
  certificate_expires_at TEXT NOT NULL,
  private_key_encrypted BLOB NOT NULL,
  private_key_key_id TEXT NOT NULL,
  offline_certificate_der BLOB,
  offline_certificate_serial TEXT,
  offline_certificate_expires_at TEXT,
  offline_private_key_encrypted BLOB,
  offline_private_key_key_id TEXT,
  status TEXT NOT NULL DEFAULT 'connected' CHECK (status IN ('connected', 'error')),
  refresh_token_encrypted BLOB,
  refresh_token_expires_at TEXT,
  access_token_encrypted BLOB,
  access_token_expires_at TEXT,
  invoices_sync_cursor TEXT,
  invoices_synced_at TEXT,
  invoices_history_cursor TEXT,
  UNIQUE (owner_id, nip),
  CHECK ((refresh_token_encrypted IS NULL) = (refresh_token_expires_at IS NULL)),
  CHECK ((access_token_encrypted IS NULL) = (access_token_expires_at IS NULL)),
  CHECK ((offline_certificate_serial IS NULL) = (offline_certificate_der IS NULL)
     AND (offline_certificate_expires_at IS NULL) = (offline_certificate_der IS NULL)
     AND (offline_private_key_encrypted IS NULL) = (offline_certificate_der IS NULL)
     AND (offline_private_key_key_id IS NULL) = (offline_certificate_der IS NULL))
) STRICT;

CREATE TABLE ksef_invoice (
)sql" VESTRANO_KSEF_INVOICE_COLUMNS R"sql(
  status TEXT NOT NULL CHECK (status IN ('pending', 'processing', 'accepted', 'rejected')),
)sql" VESTRANO_KSEF_INVOICE_TAIL VESTRANO_KSEF_INVOICE_CONSTRAINTS R"sql(
) STRICT;
)sql" VESTRANO_KSEF_INVOICE_INDEXES R"sql(

CREATE TABLE ksef_invoice_details (
  invoice_id INTEGER NOT NULL PRIMARY KEY,
  owner_id INTEGER NOT NULL,
  xml TEXT,
  qr_offline_url TEXT,
  qr_certificate_url TEXT,
  FOREIGN KEY (invoice_id, owner_id) REFERENCES ksef_invoice (id, owner_id) ON DELETE CASCADE
) STRICT;

CREATE TABLE ksef_invoice_references (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  invoice_id INTEGER NOT NULL,
  owner_id INTEGER NOT NULL,
  relation TEXT NOT NULL CHECK (relation IN ('corrects', 'advance')),
  ksef_number TEXT,
  invoice_number TEXT,
  issue_date TEXT,
  CHECK (ksef_number IS NOT NULL OR invoice_number IS NOT NULL),
  FOREIGN KEY (invoice_id, owner_id) REFERENCES ksef_invoice (id, owner_id) ON DELETE CASCADE
) STRICT;
CREATE INDEX ksef_invoice_references_invoice_idx ON ksef_invoice_references (invoice_id);
CREATE INDEX ksef_invoice_references_ksef_idx ON ksef_invoice_references (owner_id, ksef_number)
  WHERE ksef_number IS NOT NULL;
CREATE INDEX ksef_invoice_references_number_idx ON ksef_invoice_references (owner_id, invoice_number)
  WHERE invoice_number IS NOT NULL;

CREATE TABLE invoice_sellers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  nip TEXT NOT NULL,
  name TEXT NOT NULL,
  street TEXT NOT NULL,
  postal_code TEXT NOT NULL,
  city TEXT NOT NULL,
  cash_method INTEGER NOT NULL DEFAULT 0 CHECK (cash_method IN (0, 1)),
  UNIQUE (owner_id, nip),
  UNIQUE (id, owner_id)
) STRICT;

CREATE TABLE order_invoices (
  order_id INTEGER NOT NULL PRIMARY KEY,
  owner_id INTEGER NOT NULL,
  invoice_id INTEGER NOT NULL UNIQUE,
  FOREIGN KEY (order_id, owner_id) REFERENCES orders (id, owner_id) ON DELETE CASCADE,
  FOREIGN KEY (invoice_id, owner_id) REFERENCES ksef_invoice (id, owner_id) ON DELETE CASCADE
) STRICT;
)sql";

inline constexpr std::string_view k031_shipment_send_unresolved_index = R"sql(
DROP INDEX IF EXISTS shipment_send_unresolved;
CREATE UNIQUE INDEX shipment_send_unresolved ON shipment_send_operations (owner_id, order_id)
  WHERE state <> 'done' AND order_id IS NOT NULL;
)sql";

inline constexpr std::string_view k032_invoice_ksef_dates = R"sql(
ALTER TABLE ksef_invoice ADD COLUMN invoicing_date TEXT;
ALTER TABLE ksef_invoice ADD COLUMN acquisition_date TEXT;
ALTER TABLE ksef_invoice ADD COLUMN corrected_invoice_hash TEXT;
)sql";

inline constexpr std::string_view k033_account_disconnect = R"sql(
ALTER TABLE accounts ADD COLUMN disconnected_at TEXT;
ALTER TABLE ksef_credentials ADD COLUMN disconnected_at TEXT;
)sql";

inline constexpr std::string_view k034_photo_releases = R"sql(
ALTER TABLE photo_uploads ADD COLUMN kept INTEGER NOT NULL DEFAULT 1 CHECK (kept IN (0, 1));

CREATE TABLE photo_refs (
  owner_id INTEGER NOT NULL,
  offer_id INTEGER NOT NULL,
  url TEXT NOT NULL,
  PRIMARY KEY (offer_id, url),
  FOREIGN KEY (offer_id, owner_id) REFERENCES offers (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE
) STRICT;
CREATE INDEX idx_photo_refs_url ON photo_refs (owner_id, url);

CREATE TABLE photo_releases (
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE CASCADE,
  image_id TEXT NOT NULL,
  queued_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  PRIMARY KEY (owner_id, image_id)
) STRICT;
)sql";

inline constexpr std::string_view k035_return_sync_skips = R"sql(
CREATE TABLE return_sync_skips (
  owner_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  external_id TEXT NOT NULL CHECK (length(trim(external_id)) > 0),
  external_order_id TEXT NOT NULL,
  reason TEXT NOT NULL CHECK (reason IN ('order_unavailable', 'order_not_local')),
  skipped_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  PRIMARY KEY (owner_id, account_id, external_id),
  FOREIGN KEY (account_id, owner_id) REFERENCES accounts (id, owner_id) ON DELETE CASCADE
) STRICT, WITHOUT ROWID;

ALTER TABLE customer_returns ADD COLUMN sync_fingerprint TEXT;
)sql";

// A skipped return is told on every sync until it is stored or over: a third
// reason, an order the platform still gives out that no orders sync reads
// any more (bought before the orders sync's reach), and the moment the
// return ended at the platform while its order could not be used, after
// which it is neither asked for nor told again.
inline constexpr std::string_view k580_return_sync_skips_told_until_over = R"sql(
CREATE TABLE return_sync_skips_580 (
  owner_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  external_id TEXT NOT NULL CHECK (length(trim(external_id)) > 0),
  external_order_id TEXT NOT NULL,
  reason TEXT NOT NULL CHECK (reason IN ('order_unavailable', 'order_not_local', 'order_out_of_reach')),
  skipped_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  ended_at TEXT,
  PRIMARY KEY (owner_id, account_id, external_id),
  FOREIGN KEY (account_id, owner_id) REFERENCES accounts (id, owner_id) ON DELETE CASCADE
) STRICT, WITHOUT ROWID;
INSERT INTO return_sync_skips_580 (owner_id, account_id, external_id, external_order_id, reason, skipped_at)
  SELECT owner_id, account_id, external_id, external_order_id, reason, skipped_at FROM return_sync_skips;
DROP TABLE return_sync_skips;
ALTER TABLE return_sync_skips_580 RENAME TO return_sync_skips;
)sql";

inline constexpr std::string_view k037_parcel_presets = R"sql(
CREATE TABLE parcel_presets (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  name TEXT NOT NULL CHECK (name <> '' AND length(name) <= 60),
  weight REAL NOT NULL CHECK (weight > 0 AND weight <= 1000),
  length REAL NOT NULL CHECK (length > 0 AND length <= 1000),
  width REAL NOT NULL CHECK (width > 0 AND width <= 1000),
  height REAL NOT NULL CHECK (height > 0 AND height <= 1000),
  is_default INTEGER NOT NULL DEFAULT 0 CHECK (is_default IN (0, 1)),
  UNIQUE (owner_id, name)
) STRICT;
CREATE UNIQUE INDEX parcel_presets_default_idx ON parcel_presets (owner_id) WHERE is_default = 1;

INSERT INTO parcel_presets (owner_id, name, weight, length, width, height, is_default)
SELECT owner_id, 'Domyślna', json_extract(value, '$.weight'), json_extract(value, '$.length'),
       json_extract(value, '$.width'), json_extract(value, '$.height'), 1
  FROM owner_settings
 WHERE key = 'default_parcel'
   AND CASE WHEN json_valid(value) THEN
         json_extract(value, '$.weight') BETWEEN 0.000001 AND 1000
         AND json_extract(value, '$.length') BETWEEN 0.000001 AND 1000
         AND json_extract(value, '$.width') BETWEEN 0.000001 AND 1000
         AND json_extract(value, '$.height') BETWEEN 0.000001 AND 1000
       ELSE 0 END;
DELETE FROM owner_settings WHERE key = 'default_parcel';
)sql";

inline constexpr std::string_view k038_send_parcel_points = R"sql(
CREATE TABLE send_parcel_point_catalogs (
  owner_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  service_id INTEGER NOT NULL,
  downloaded_at TEXT NOT NULL,
  PRIMARY KEY (account_id, service_id),
  FOREIGN KEY (account_id, owner_id) REFERENCES accounts (id, owner_id) ON DELETE CASCADE
) STRICT;

CREATE TABLE send_parcel_points (
  account_id INTEGER NOT NULL,
  service_id INTEGER NOT NULL,
  point_id TEXT NOT NULL,
  label TEXT NOT NULL,
  lat REAL NOT NULL,
  lng REAL NOT NULL,
  search_text TEXT NOT NULL,
  PRIMARY KEY (account_id, service_id, point_id),
  FOREIGN KEY (account_id, service_id) REFERENCES send_parcel_point_catalogs (account_id, service_id)
    ON DELETE CASCADE
) STRICT;
CREATE INDEX send_parcel_points_position_idx ON send_parcel_points (account_id, service_id, lat, lng);
)sql";

inline constexpr std::string_view k039_shipment_parcel_cancel = R"sql(
ALTER TABLE shipment_parcels ADD COLUMN cancelled INTEGER NOT NULL DEFAULT 0
  CHECK (cancelled IN (0, 1));
)sql";

// Rebuilds ksef_invoice to admit drafts: the rows that reference it are kept
// aside while the old table is dropped, and the AUTOINCREMENT counter never
// goes back.
inline constexpr std::string_view k040_invoice_drafts = R"sql(
CREATE TEMP TABLE backup_ksef_invoice_details AS SELECT * FROM ksef_invoice_details;
DELETE FROM ksef_invoice_details;
CREATE TEMP TABLE backup_ksef_invoice_references AS SELECT * FROM ksef_invoice_references;
DELETE FROM ksef_invoice_references;
CREATE TEMP TABLE backup_order_invoices AS SELECT * FROM order_invoices;
DELETE FROM order_invoices;
CREATE TEMP TABLE backup_invoice_sequence AS
  SELECT seq FROM sqlite_sequence WHERE name = 'ksef_invoice';

CREATE TABLE ksef_invoice_new (
)sql" VESTRANO_KSEF_INVOICE_COLUMNS R"sql(
  status TEXT NOT NULL CHECK (status IN ('draft', 'pending', 'processing', 'accepted', 'rejected')),
)sql" VESTRANO_KSEF_INVOICE_TAIL R"sql(
  invoicing_date TEXT,
  acquisition_date TEXT,
  corrected_invoice_hash TEXT,
  draft_json TEXT,
)sql" VESTRANO_KSEF_INVOICE_CONSTRAINTS R"sql(
) STRICT;

INSERT INTO ksef_invoice_new (
  id, owner_id, credential_id, subject, invoice_type, ksef_number, invoice_number, issue_date,
  permanent_storage_date, seller_identifier, seller_name, buyer_identifier, buyer_name, net_minor,
  gross_minor, currency, vat_minor, invoicing_mode, status, status_message,
  session_reference_number, invoice_reference_number, invoice_hash, created_at, sent_at,
  settled_at, invoicing_date, acquisition_date, corrected_invoice_hash)
SELECT
  id, owner_id, credential_id, subject, invoice_type, ksef_number, invoice_number, issue_date,
  permanent_storage_date, seller_identifier, seller_name, buyer_identifier, buyer_name, net_minor,
  gross_minor, currency, vat_minor, invoicing_mode, status, status_message,
  session_reference_number, invoice_reference_number, invoice_hash, created_at, sent_at,
  settled_at, invoicing_date, acquisition_date, corrected_invoice_hash
FROM ksef_invoice;

DROP TABLE ksef_invoice;
ALTER TABLE ksef_invoice_new RENAME TO ksef_invoice;

INSERT INTO sqlite_sequence (name, seq)
SELECT 'ksef_invoice', 0
 WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'ksef_invoice');
UPDATE sqlite_sequence
   SET seq = max(seq, coalesce((SELECT max(seq) FROM backup_invoice_sequence), 0))
 WHERE name = 'ksef_invoice';
DROP TABLE backup_invoice_sequence;

)sql" VESTRANO_KSEF_INVOICE_INDEXES R"sql(

INSERT INTO ksef_invoice_details SELECT * FROM backup_ksef_invoice_details;
DROP TABLE backup_ksef_invoice_details;
INSERT INTO ksef_invoice_references SELECT * FROM backup_ksef_invoice_references;
DROP TABLE backup_ksef_invoice_references;
INSERT INTO order_invoices SELECT * FROM backup_order_invoices;
DROP TABLE backup_order_invoices;
)sql";

inline constexpr std::string_view k041_order_buyer_message = R"sql(
ALTER TABLE order_details ADD COLUMN buyer_message TEXT;
)sql";

// The dashboard reads whole ranges of orders by date: the date index carries
// the columns those statements read (its name and leading columns stay, so the
// order lists and the INDEXED BY clauses keep it), and the order lines are
// read from an index of their own.
inline constexpr std::string_view k042_dashboard_indexes = R"sql(
DROP INDEX idx_orders_date;
CREATE INDEX idx_orders_date ON orders (owner_id, ordered_at DESC, status, currency, amount_minor, account_id);
CREATE INDEX idx_order_items_dashboard ON order_items (order_id, quantity, offer_id, unit_price_minor);
)sql";

// The orders list: per-owner counters of orders by account, status, courier
// and invoice, kept by triggers, so that the list's counters and totals do
// not count hundreds of thousands of rows on every page; and two covering
// indexes that serve a page in date or amount order under any filter of the
// list without reading the orders' rows.
inline constexpr std::string_view k043_orders_list = R"sql(
CREATE TABLE order_list_counts (
  owner_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  status TEXT NOT NULL,
  courier_code TEXT NOT NULL,
  has_invoice INTEGER NOT NULL,
  n INTEGER NOT NULL,
  PRIMARY KEY (owner_id, account_id, status, courier_code, has_invoice)
) STRICT, WITHOUT ROWID;

INSERT INTO order_list_counts (owner_id, account_id, status, courier_code, has_invoice, n)
  SELECT owner_id, account_id, status, courier_code, has_invoice, count(*) FROM orders
  GROUP BY owner_id, account_id, status, courier_code, has_invoice;

CREATE TRIGGER order_list_counts_ai AFTER INSERT ON orders BEGIN
  INSERT INTO order_list_counts (owner_id, account_id, status, courier_code, has_invoice, n)
    VALUES (new.owner_id, new.account_id, new.status, new.courier_code, new.has_invoice, 1)
    ON CONFLICT (owner_id, account_id, status, courier_code, has_invoice) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER order_list_counts_ad AFTER DELETE ON orders BEGIN
  UPDATE order_list_counts SET n = n - 1
    WHERE owner_id = old.owner_id AND account_id = old.account_id AND status = old.status
      AND courier_code = old.courier_code AND has_invoice = old.has_invoice;
END;
CREATE TRIGGER order_list_counts_au AFTER UPDATE OF owner_id, account_id, status, courier_code, has_invoice ON orders
WHEN old.owner_id IS NOT new.owner_id OR old.account_id IS NOT new.account_id OR old.status IS NOT new.status
  OR old.courier_code IS NOT new.courier_code OR old.has_invoice IS NOT new.has_invoice
BEGIN
  UPDATE order_list_counts SET n = n - 1
    WHERE owner_id = old.owner_id AND account_id = old.account_id AND status = old.status
      AND courier_code = old.courier_code AND has_invoice = old.has_invoice;
  INSERT INTO order_list_counts (owner_id, account_id, status, courier_code, has_invoice, n)
    VALUES (new.owner_id, new.account_id, new.status, new.courier_code, new.has_invoice, 1)
    ON CONFLICT (owner_id, account_id, status, courier_code, has_invoice) DO UPDATE SET n = n + 1;
END;

CREATE INDEX idx_orders_list_date ON orders (owner_id, ordered_at DESC, status, courier_code, account_id, has_invoice);
CREATE INDEX idx_orders_list_amount ON orders (owner_id, amount_minor, status, courier_code, account_id, has_invoice);
)sql";

// Each order carries the item quantity of its lines, kept by triggers on the
// lines, so that the dashboard's item figures read ranges of the order date
// index instead of looking up the lines of every order in the range.
inline constexpr std::string_view k047_dashboard_items = R"sql(
ALTER TABLE orders ADD COLUMN items_quantity INTEGER NOT NULL DEFAULT 0;
UPDATE orders SET items_quantity = (SELECT coalesce(sum(i.quantity), 0) FROM order_items i WHERE i.order_id = orders.id);

CREATE TRIGGER order_items_quantity_ai AFTER INSERT ON order_items BEGIN
  UPDATE orders SET items_quantity = items_quantity + new.quantity WHERE id = new.order_id;
END;
CREATE TRIGGER order_items_quantity_ad AFTER DELETE ON order_items BEGIN
  UPDATE orders SET items_quantity = items_quantity - old.quantity WHERE id = old.order_id;
END;
CREATE TRIGGER order_items_quantity_au AFTER UPDATE OF order_id, quantity ON order_items
WHEN old.order_id IS NOT new.order_id OR old.quantity IS NOT new.quantity
BEGIN
  UPDATE orders SET items_quantity = items_quantity - old.quantity WHERE id = old.order_id;
  UPDATE orders SET items_quantity = items_quantity + new.quantity WHERE id = new.order_id;
END;

DROP INDEX idx_orders_date;
CREATE INDEX idx_orders_date
  ON orders (owner_id, ordered_at DESC, status, currency, amount_minor, account_id, items_quantity);
)sql";

// New orders saved by the synchronisation had their lines written before the
// order row, so the line triggers found no order to add their quantity to:
// such orders carry 0. The quantity is counted again from the lines.
inline constexpr std::string_view k048_orders_items_quantity = R"sql(
UPDATE orders SET items_quantity = (SELECT coalesce(sum(i.quantity), 0) FROM order_items i WHERE i.order_id = orders.id)
WHERE items_quantity IS NOT (SELECT coalesce(sum(i.quantity), 0) FROM order_items i WHERE i.order_id = orders.id);
)sql";

// Fewer indexes to write per saved order. The list's date walk and the
// dashboard's date ranges share one date index that carries the columns of
// both; the lines' order index is the leading column of their dashboard
// index already; a price sort in a tab and the invoice switch read the list's
// covering indexes in order. The date indexes hold the id in the list's
// order too (newest first, the higher id first), so that a deep page skips
// index entries without sorting them; the courier sort reads the orders of
// one courier name at a time from an index of its own. A line of an order whose row is not written yet
// (the synchronisation writes a new order's lines first) leaves the order's
// full-text entry to the order row's own trigger.
inline constexpr std::string_view k049_orders_save_indexes = R"sql(
DROP INDEX idx_orders_list_date;
DROP INDEX idx_orders_date;
CREATE INDEX idx_orders_date ON orders (owner_id, ordered_at DESC, id DESC,
  status, courier_code, account_id, has_invoice, currency, amount_minor, items_quantity);
DROP INDEX idx_orders_status_date;
CREATE INDEX idx_orders_status_date ON orders (owner_id, status, ordered_at DESC, id DESC);
DROP INDEX idx_orders_courier_status_date;
CREATE INDEX idx_orders_courier_status_date ON orders (owner_id, courier_code, status, ordered_at DESC, id DESC);
DROP INDEX idx_orders_account_status_date;
CREATE INDEX idx_orders_account_status_date ON orders (owner_id, account_id, status, ordered_at DESC, id DESC);
CREATE INDEX idx_orders_courier_name_date ON orders (owner_id, courier_name COLLATE NOCASE, ordered_at DESC, id DESC,
  status, courier_code, account_id, has_invoice);
DROP INDEX idx_orders_list_amount;
CREATE INDEX idx_orders_list_amount ON orders (owner_id, amount_minor, ordered_at DESC, id DESC,
  status, courier_code, account_id, has_invoice);
DROP INDEX idx_orders_status_amount;
DROP INDEX idx_orders_invoice_status_date;
DROP INDEX idx_order_items_order_id;

DROP TRIGGER order_items_fts_ai;
CREATE TRIGGER order_items_fts_ai AFTER INSERT ON order_items
WHEN EXISTS (SELECT 1 FROM orders WHERE id = new.order_id)
BEGIN
  DELETE FROM orders_fts WHERE rowid = new.order_id;
  INSERT INTO orders_fts (rowid, search_norm)
    SELECT id, search_norm FROM v_orders_search WHERE id = new.order_id;
END;
)sql";

// The full-text entries of orders saved by a synchronisation batch are built
// once, at the end of the batch. SQLite opens a statement savepoint for each
// write inside the batch's transaction, and the full-text table writes its
// pending entries out at every savepoint, which made one index segment (and
// the merges that follow) per saved order. While the batch's transaction
// holds the row of orders_fts_deferral, the triggers only note the orders
// whose entry is stale; the batch rebuilds those entries before it commits.
// The row never outlives the transaction that wrote it, so every other writer
// keeps the entries up to date at once, as before.
inline constexpr std::string_view k050_orders_fts_deferral = R"sql(
CREATE TABLE orders_fts_deferral (
  id INTEGER PRIMARY KEY CHECK (id = 1)
) STRICT;
CREATE TABLE orders_fts_stale (
  order_id INTEGER PRIMARY KEY
) STRICT;

DROP TRIGGER orders_fts_ai;
CREATE TRIGGER orders_fts_ai AFTER INSERT ON orders
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  INSERT INTO orders_fts (rowid, search_norm)
    SELECT id, search_norm FROM v_orders_search WHERE id = new.id;
END;
CREATE TRIGGER orders_fts_ai_deferred AFTER INSERT ON orders
WHEN EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  INSERT OR IGNORE INTO orders_fts_stale (order_id) VALUES (new.id);
END;

DROP TRIGGER orders_fts_ad;
CREATE TRIGGER orders_fts_ad AFTER DELETE ON orders
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  DELETE FROM orders_fts WHERE rowid = old.id;
END;
CREATE TRIGGER orders_fts_ad_deferred AFTER DELETE ON orders
WHEN EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  INSERT OR IGNORE INTO orders_fts_stale (order_id) VALUES (old.id);
END;

DROP TRIGGER orders_fts_au;
CREATE TRIGGER orders_fts_au
AFTER UPDATE OF id, external_id, customer_name, customer_city, customer_email ON orders
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  DELETE FROM orders_fts WHERE rowid IN (old.id, new.id);
  INSERT INTO orders_fts (rowid, search_norm)
    SELECT id, search_norm FROM v_orders_search WHERE id = new.id;
END;
CREATE TRIGGER orders_fts_au_deferred
AFTER UPDATE OF id, external_id, customer_name, customer_city, customer_email ON orders
WHEN EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  INSERT OR IGNORE INTO orders_fts_stale (order_id) VALUES (old.id), (new.id);
END;

DROP TRIGGER order_items_fts_ai;
CREATE TRIGGER order_items_fts_ai AFTER INSERT ON order_items
WHEN EXISTS (SELECT 1 FROM orders WHERE id = new.order_id) AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  DELETE FROM orders_fts WHERE rowid = new.order_id;
  INSERT INTO orders_fts (rowid, search_norm)
    SELECT id, search_norm FROM v_orders_search WHERE id = new.order_id;
END;
CREATE TRIGGER order_items_fts_ai_deferred AFTER INSERT ON order_items
WHEN EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  INSERT OR IGNORE INTO orders_fts_stale (order_id) VALUES (new.order_id);
END;

DROP TRIGGER order_items_fts_ad;
CREATE TRIGGER order_items_fts_ad AFTER DELETE ON order_items
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  DELETE FROM orders_fts WHERE rowid = old.order_id;
  INSERT INTO orders_fts (rowid, search_norm)
    SELECT id, search_norm FROM v_orders_search WHERE id = old.order_id;
END;
CREATE TRIGGER order_items_fts_ad_deferred AFTER DELETE ON order_items
WHEN EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  INSERT OR IGNORE INTO orders_fts_stale (order_id) VALUES (old.order_id);
END;

DROP TRIGGER order_items_fts_au;
CREATE TRIGGER order_items_fts_au
AFTER UPDATE OF order_id, offer_id, offer_name, sku ON order_items
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  DELETE FROM orders_fts WHERE rowid IN (old.order_id, new.order_id);
  INSERT INTO orders_fts (rowid, search_norm)
    SELECT id, search_norm FROM v_orders_search WHERE id IN (old.order_id, new.order_id);
END;
CREATE TRIGGER order_items_fts_au_deferred
AFTER UPDATE OF order_id, offer_id, offer_name, sku ON order_items
WHEN EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  INSERT OR IGNORE INTO orders_fts_stale (order_id) VALUES (old.order_id), (new.order_id);
END;
)sql";

// Sorting the orders list by amount compares orders in different currencies
// by their value in złoty at the stored NBP mid rate. `amount_pln_minor` is
// the order's own amount for złoty orders and `foreign_pln_minor` for the
// others, which the triggers keep at the stored rate: when an order is saved
// or its amount changes, and when the rates are replaced. An order in a
// currency without a stored rate has none (NULL) and sorts below every known
// value. Within one currency the value grows with the amount, and the amount
// breaks ties, so that orders of one currency keep their plain order.
inline constexpr std::string_view k051_orders_amount_pln = R"sql(
ALTER TABLE orders ADD COLUMN foreign_pln_minor INTEGER;
ALTER TABLE orders ADD COLUMN amount_pln_minor INTEGER GENERATED ALWAYS AS (
  CASE WHEN currency = 'PLN' THEN amount_minor ELSE foreign_pln_minor END) VIRTUAL;
CREATE INDEX idx_orders_foreign_currency ON orders (currency) WHERE currency <> 'PLN';

UPDATE orders SET foreign_pln_minor = (
  SELECT CAST(round(orders.amount_minor * CAST(r.mid AS REAL)) AS INTEGER) FROM exchange_rates r
  WHERE r.currency = orders.currency)
WHERE currency <> 'PLN';

CREATE TRIGGER orders_foreign_pln_ai AFTER INSERT ON orders WHEN new.currency <> 'PLN'
BEGIN
  UPDATE orders SET foreign_pln_minor = (
    SELECT CAST(round(new.amount_minor * CAST(r.mid AS REAL)) AS INTEGER) FROM exchange_rates r
    WHERE r.currency = new.currency)
  WHERE id = new.id;
END;
CREATE TRIGGER orders_foreign_pln_au AFTER UPDATE OF amount_minor, currency ON orders WHEN new.currency <> 'PLN'
BEGIN
  UPDATE orders SET foreign_pln_minor = (
    SELECT CAST(round(new.amount_minor * CAST(r.mid AS REAL)) AS INTEGER) FROM exchange_rates r
    WHERE r.currency = new.currency)
  WHERE id = new.id;
END;

CREATE TRIGGER exchange_rates_orders_ai AFTER INSERT ON exchange_rates
BEGIN
  UPDATE orders SET foreign_pln_minor = CAST(round(amount_minor * CAST(new.mid AS REAL)) AS INTEGER)
  WHERE currency = new.currency AND currency <> 'PLN';
END;
CREATE TRIGGER exchange_rates_orders_au AFTER UPDATE ON exchange_rates
BEGIN
  UPDATE orders SET foreign_pln_minor = NULL WHERE currency = old.currency AND currency <> 'PLN';
  UPDATE orders SET foreign_pln_minor = CAST(round(amount_minor * CAST(new.mid AS REAL)) AS INTEGER)
  WHERE currency = new.currency AND currency <> 'PLN';
END;
CREATE TRIGGER exchange_rates_orders_ad AFTER DELETE ON exchange_rates
BEGIN
  UPDATE orders SET foreign_pln_minor = NULL WHERE currency = old.currency AND currency <> 'PLN';
END;

DROP INDEX idx_orders_list_amount;
CREATE INDEX idx_orders_list_amount ON orders (owner_id, amount_pln_minor, amount_minor, ordered_at DESC, id DESC,
  status, courier_code, account_id, has_invoice);
)sql";

// The search's index of first letters: a search of one letter (what a
// seller types first) reads its orders from one entry of the index instead
// of merging the entries of every word that starts with it. The triggers
// name the table and stay as they are.
inline constexpr std::string_view k060_orders_fts_first_letters = R"sql(
DROP TABLE orders_fts;
CREATE VIRTUAL TABLE orders_fts USING fts5(
  search_norm, tokenize = 'unicode61 remove_diacritics 2', prefix = '1');
INSERT INTO orders_fts (rowid, search_norm) SELECT id, search_norm FROM v_orders_search;
)sql";

// The orders list's counter keys of every order, kept by triggers: per owner,
// blocks of 256 consecutive order ids, one character per id (a space where
// the owner has no order of that id, else the character 32 + the code of the
// order's status, courier, account and invoice flag in
// order_list_key_codes). A search counts the orders it found by these keys,
// and reading them is one short read of a few hundred rows whatever the
// number of orders, right after a start and after any change alike, instead
// of a scan of every order of the owner. Codes are never removed, so a code
// met in a block is always in the codes table. A block row is written full
// length when it is created, so a key is set by splicing one character.
#define VESTRANO_ORDER_LIST_KEY_SET(row)                                                                      \
  "  INSERT INTO order_list_key_codes (owner_id, status, courier_code, account_id, has_invoice, code)\n"      \
  "    SELECT " row ".owner_id, " row ".status, " row ".courier_code, " row ".account_id, " row ".has_invoice,\n" \
  "      (SELECT coalesce(max(code), 0) + 1 FROM order_list_key_codes WHERE owner_id = " row ".owner_id)\n"   \
  "    WHERE NOT EXISTS (SELECT 1 FROM order_list_key_codes WHERE owner_id = " row ".owner_id\n"              \
  "      AND status = " row ".status AND courier_code = " row ".courier_code\n"                                \
  "      AND account_id = " row ".account_id AND has_invoice = " row ".has_invoice);\n"                        \
  "  INSERT INTO order_list_key_blocks (owner_id, block, keys)\n"                                              \
  "    SELECT " row ".owner_id, " row ".id >> 8,\n"                                                            \
  "      printf('%*s', " row ".id & 255, '') || char(32 + code) || printf('%*s', 255 - (" row ".id & 255), '')\n" \
  "    FROM order_list_key_codes\n"                                                                            \
  "    WHERE owner_id = " row ".owner_id AND status = " row ".status AND courier_code = " row ".courier_code\n" \
  "      AND account_id = " row ".account_id AND has_invoice = " row ".has_invoice\n"                          \
  "    ON CONFLICT (owner_id, block) DO UPDATE SET keys = substr(keys, 1, " row ".id & 255)\n"                \
  "      || substr(excluded.keys, (" row ".id & 255) + 1, 1) || substr(keys, (" row ".id & 255) + 2);\n"

inline constexpr std::string_view k081_orders_list_keys =
    "CREATE TABLE order_list_key_codes (\n"
    "  owner_id INTEGER NOT NULL,\n"
    "  status TEXT NOT NULL,\n"
    "  courier_code TEXT NOT NULL,\n"
    "  account_id INTEGER NOT NULL,\n"
    "  has_invoice INTEGER NOT NULL,\n"
    "  code INTEGER NOT NULL,\n"
    "  PRIMARY KEY (owner_id, status, courier_code, account_id, has_invoice),\n"
    "  UNIQUE (owner_id, code)\n"
    ") STRICT, WITHOUT ROWID;\n"
    "CREATE TABLE order_list_key_blocks (\n"
    "  owner_id INTEGER NOT NULL,\n"
    "  block INTEGER NOT NULL,\n"
    "  keys TEXT NOT NULL,\n"
    "  PRIMARY KEY (owner_id, block)\n"
    ") STRICT;\n"
    "CREATE TRIGGER order_list_keys_ai AFTER INSERT ON orders BEGIN\n" VESTRANO_ORDER_LIST_KEY_SET("new") "END;\n"
    "CREATE TRIGGER order_list_keys_ad AFTER DELETE ON orders BEGIN\n"
    "  UPDATE order_list_key_blocks SET keys = substr(keys, 1, old.id & 255) || ' ' || substr(keys, (old.id & 255) + 2)\n"
    "  WHERE owner_id = old.owner_id AND block = old.id >> 8;\n"
    "END;\n"
    "CREATE TRIGGER order_list_keys_au\n"
    "AFTER UPDATE OF id, owner_id, account_id, status, courier_code, has_invoice ON orders\n"
    "WHEN old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.account_id IS NOT new.account_id\n"
    "  OR old.status IS NOT new.status OR old.courier_code IS NOT new.courier_code\n"
    "  OR old.has_invoice IS NOT new.has_invoice\n"
    "BEGIN\n"
    "  UPDATE order_list_key_blocks SET keys = substr(keys, 1, old.id & 255) || ' ' || substr(keys, (old.id & 255) + 2)\n"
    "  WHERE owner_id = old.owner_id AND block = old.id >> 8\n"
    "    AND (old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id);\n"
    VESTRANO_ORDER_LIST_KEY_SET("new")
    "END;\n"
    // The stored orders, in id order, through a temporary table whose trigger
    // sets each one's key as the insert trigger does.
    "CREATE TEMP TABLE order_list_keys_fill (\n"
    "  id INTEGER PRIMARY KEY, owner_id INTEGER, account_id INTEGER, status TEXT, courier_code TEXT, has_invoice INTEGER);\n"
    "CREATE TEMP TRIGGER order_list_keys_fill_ai AFTER INSERT ON order_list_keys_fill BEGIN\n"
    VESTRANO_ORDER_LIST_KEY_SET("new") "END;\n"
    "INSERT INTO temp.order_list_keys_fill (id, owner_id, account_id, status, courier_code, has_invoice)\n"
    "  SELECT id, owner_id, account_id, status, courier_code, has_invoice FROM orders ORDER BY id;\n"
    "DROP TABLE temp.order_list_keys_fill;\n";

// A synchronisation batch (while it holds the row of orders_fts_deferral)
// writes each order's item quantity with the order row, from the lines it
// saves, so that the line triggers do not rewrite the order row (and its
// date index) once per line written, updated or removed. Every other writer
// keeps the quantity through the triggers, as before.
inline constexpr std::string_view k082_orders_items_quantity_in_batch = R"sql(
DROP TRIGGER order_items_quantity_ai;
CREATE TRIGGER order_items_quantity_ai AFTER INSERT ON order_items
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  UPDATE orders SET items_quantity = items_quantity + new.quantity WHERE id = new.order_id;
END;
DROP TRIGGER order_items_quantity_ad;
CREATE TRIGGER order_items_quantity_ad AFTER DELETE ON order_items
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  UPDATE orders SET items_quantity = items_quantity - old.quantity WHERE id = old.order_id;
END;
DROP TRIGGER order_items_quantity_au;
CREATE TRIGGER order_items_quantity_au AFTER UPDATE OF order_id, quantity ON order_items
WHEN (old.order_id IS NOT new.order_id OR old.quantity IS NOT new.quantity)
  AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  UPDATE orders SET items_quantity = items_quantity - old.quantity WHERE id = old.order_id;
  UPDATE orders SET items_quantity = items_quantity + new.quantity WHERE id = new.order_id;
END;
)sql";

// A synchronisation batch (while it holds the row of orders_fts_deferral)
// keeps the list's counters and counter keys of the stored orders it changes
// itself, a few writes for the whole batch, so that the update triggers do
// not run their writes once per changed order. Every other writer, and the
// batch's own new orders, keep them through the triggers, as before.
inline constexpr std::string_view k121_orders_list_counts_in_batch =
    "DROP TRIGGER order_list_counts_au;\n"
    "CREATE TRIGGER order_list_counts_au AFTER UPDATE OF owner_id, account_id, status, courier_code, has_invoice ON orders\n"
    "WHEN (old.owner_id IS NOT new.owner_id OR old.account_id IS NOT new.account_id OR old.status IS NOT new.status\n"
    "  OR old.courier_code IS NOT new.courier_code OR old.has_invoice IS NOT new.has_invoice)\n"
    "  AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)\n"
    "BEGIN\n"
    "  UPDATE order_list_counts SET n = n - 1\n"
    "    WHERE owner_id = old.owner_id AND account_id = old.account_id AND status = old.status\n"
    "      AND courier_code = old.courier_code AND has_invoice = old.has_invoice;\n"
    "  INSERT INTO order_list_counts (owner_id, account_id, status, courier_code, has_invoice, n)\n"
    "    VALUES (new.owner_id, new.account_id, new.status, new.courier_code, new.has_invoice, 1)\n"
    "    ON CONFLICT (owner_id, account_id, status, courier_code, has_invoice) DO UPDATE SET n = n + 1;\n"
    "END;\n"
    "DROP TRIGGER order_list_keys_au;\n"
    "CREATE TRIGGER order_list_keys_au\n"
    "AFTER UPDATE OF id, owner_id, account_id, status, courier_code, has_invoice ON orders\n"
    "WHEN (old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.account_id IS NOT new.account_id\n"
    "  OR old.status IS NOT new.status OR old.courier_code IS NOT new.courier_code\n"
    "  OR old.has_invoice IS NOT new.has_invoice)\n"
    "  AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)\n"
    "BEGIN\n"
    "  UPDATE order_list_key_blocks SET keys = substr(keys, 1, old.id & 255) || ' ' || substr(keys, (old.id & 255) + 2)\n"
    "  WHERE owner_id = old.owner_id AND block = old.id >> 8\n"
    "    AND (old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id);\n"
    VESTRANO_ORDER_LIST_KEY_SET("new")
    "END;\n";
#undef VESTRANO_ORDER_LIST_KEY_SET

// The Offers page's counts kept per owner, account and status by triggers on
// the main list (rows without a job), so that the page never counts the
// whole list; and the offers' full-text index rebuilt with prefix indexes,
// with its update trigger limited to the columns that feed it.
inline constexpr std::string_view k083_offers_page_counts = R"sql(
CREATE TABLE offer_status_counts (
  owner_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  status TEXT NOT NULL,
  n INTEGER NOT NULL,
  PRIMARY KEY (owner_id, account_id, status)
) STRICT, WITHOUT ROWID;
INSERT INTO offer_status_counts (owner_id, account_id, status, n)
  SELECT owner_id, account_id, status, COUNT(*) FROM offers WHERE job_id IS NULL
  GROUP BY owner_id, account_id, status;
CREATE TRIGGER offer_status_counts_ai AFTER INSERT ON offers WHEN new.job_id IS NULL BEGIN
  INSERT INTO offer_status_counts (owner_id, account_id, status, n)
  VALUES (new.owner_id, new.account_id, new.status, 1)
  ON CONFLICT (owner_id, account_id, status) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER offer_status_counts_ad AFTER DELETE ON offers WHEN old.job_id IS NULL BEGIN
  UPDATE offer_status_counts SET n = n - 1
  WHERE owner_id = old.owner_id AND account_id = old.account_id AND status = old.status;
END;
CREATE TRIGGER offer_status_counts_au AFTER UPDATE OF owner_id, account_id, status, job_id ON offers
WHEN old.job_id IS NULL OR new.job_id IS NULL BEGIN
  UPDATE offer_status_counts SET n = n - 1
  WHERE old.job_id IS NULL AND owner_id = old.owner_id AND account_id = old.account_id AND status = old.status;
  INSERT INTO offer_status_counts (owner_id, account_id, status, n)
  SELECT new.owner_id, new.account_id, new.status, 1 WHERE new.job_id IS NULL
  ON CONFLICT (owner_id, account_id, status) DO UPDATE SET n = n + 1;
END;

DROP TRIGGER offers_fts_ai;
DROP TRIGGER offers_fts_ad;
DROP TRIGGER offers_fts_au;
DROP TABLE offers_fts;
CREATE VIRTUAL TABLE offers_fts USING fts5(
  search_norm, content = 'offers', content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3 4');
INSERT INTO offers_fts (offers_fts) VALUES ('rebuild');
CREATE TRIGGER offers_fts_ai AFTER INSERT ON offers BEGIN
  INSERT INTO offers_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
END;
CREATE TRIGGER offers_fts_ad AFTER DELETE ON offers BEGIN
  INSERT INTO offers_fts (offers_fts, rowid, search_norm) VALUES ('delete', old.id, old.search_norm);
END;
CREATE TRIGGER offers_fts_au AFTER UPDATE OF title, sku, external_id, marketplace_id ON offers BEGIN
  INSERT INTO offers_fts (offers_fts, rowid, search_norm) VALUES ('delete', old.id, old.search_norm);
  INSERT INTO offers_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
END;
)sql";

// The run of the program whose send of an invoice is under way: a random
// number drawn at each start, written with the row while its upload is in
// flight and cleared when the send is settled. A row of another run was left
// by a program that stopped: the sending of pending invoices takes it up,
// whatever second it was stored in. And the session an upload was recorded
// as leaving for, kept until its answer is (the document's hash beside it in
// invoice_hash): the key under which KSeF lists the upload, if it got there.
inline constexpr std::string_view k104_ksef_invoice_send_generation = R"sql(
ALTER TABLE ksef_invoice ADD COLUMN send_generation INTEGER;
ALTER TABLE ksef_invoice ADD COLUMN upload_session_reference TEXT;
)sql";

// The local clean-up still to do after the vendor server disconnected an
// integration: the account rows to mark, the offers to remove. Kept here and
// not in memory, so that a restart does not forget it.
inline constexpr std::string_view k113_integration_disconnect_cleanups = R"sql(
CREATE TABLE integration_disconnect_cleanups (
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE CASCADE,
  integration_id INTEGER NOT NULL,
  mark_rows INTEGER NOT NULL CHECK (mark_rows IN (0, 1)),
  remove_offers INTEGER NOT NULL CHECK (remove_offers IN (0, 1)),
  kept_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  PRIMARY KEY (owner_id, integration_id),
  CHECK (mark_rows = 1 OR remove_offers = 1)
) STRICT;
)sql";

// A connect of an account (a key sent, or a browser sign-in started) is
// recorded before its request leaves: one per owner and platform at a time,
// with what the vendor listed before it, so that the next list or the next
// start tells what it made, should its answer never come. `refusal` holds the
// reason a sign-in's result was refused, for the screen, once it is settled.
inline constexpr std::string_view k502_integration_connects = R"sql(
CREATE TABLE IF NOT EXISTS integration_connects (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE CASCADE,
  platform TEXT NOT NULL,
  browser INTEGER NOT NULL CHECK (browser IN (0, 1)),
  repair_integration_id INTEGER,
  known_ids TEXT NOT NULL CHECK (json_valid(known_ids) AND json_type(known_ids) = 'array'),
  started_at_ms INTEGER NOT NULL,
  refusal TEXT,
  UNIQUE (owner_id, platform)
) STRICT;
)sql";

// An integration the program takes off the vendor server again: one its own
// connect made and refused (a repeat of a connected account, a key of another
// account), or the broken one a repair replaced. It is kept before the
// removal leaves and until the vendor no longer lists it, so that a removal
// the vendor refused or whose answer was lost is sent again at the next list.
inline constexpr std::string_view k530_integration_removals = R"sql(
CREATE TABLE IF NOT EXISTS integration_removals (
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE CASCADE,
  integration_id INTEGER NOT NULL,
  platform TEXT NOT NULL,
  kept_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  PRIMARY KEY (owner_id, integration_id)
) STRICT;
)sql";

// A create of an offer on Allegro or InPost Merchant is recorded before its
// request leaves: should the program die before the marketplace's answer is
// read, the next send of the offer (or the start-up) looks for the listing by
// what the create carried instead of creating a second one. `reference` is
// the key the marketplace keeps with the offer (Allegro's external id, the
// InPost Merchant offer's externalId); `started_at` is in Unix milliseconds.
inline constexpr std::string_view k095_offer_create_intents = R"sql(
CREATE TABLE offer_create_intents (
  offer_id INTEGER PRIMARY KEY,
  owner_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  reference TEXT,
  name TEXT NOT NULL,
  category_id TEXT,
  started_at INTEGER NOT NULL,
  FOREIGN KEY (offer_id, owner_id) REFERENCES offers (id, owner_id) ON DELETE CASCADE
) STRICT;
)sql";

// What a carrier send needs to be found again after a crash: the key the
// carrier was given before the request left (a ShipX shipment's
// external_customer_id, an Allegro create command's id), the sending
// account, the send arguments and the time the send began.
inline constexpr std::string_view k107_shipment_send_recovery = R"sql(
ALTER TABLE shipment_send_operations ADD COLUMN carrier_key TEXT;
ALTER TABLE shipment_send_operations ADD COLUMN account_id INTEGER;
ALTER TABLE shipment_send_operations ADD COLUMN send_json TEXT;
ALTER TABLE shipment_send_operations ADD COLUMN started_at TEXT;
)sql";

// The Offers page keeps the ids of each status of the main list on a
// connection; they hold while this number stays. Triggers move it with every
// change of which offers the main list holds and of their statuses (not with
// a change of price, stock or text, the usual write of a sync). The status
// index also carries job_id, so that reading those ids reads the index alone.
inline constexpr std::string_view k122_offer_status_ids_version = R"sql(
CREATE TABLE offer_status_ids_version (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  n INTEGER NOT NULL
) STRICT;
INSERT INTO offer_status_ids_version (id, n) VALUES (1, 0);
CREATE TRIGGER offer_status_ids_version_ai AFTER INSERT ON offers WHEN new.job_id IS NULL BEGIN
  UPDATE offer_status_ids_version SET n = n + 1;
END;
CREATE TRIGGER offer_status_ids_version_ad AFTER DELETE ON offers WHEN old.job_id IS NULL BEGIN
  UPDATE offer_status_ids_version SET n = n + 1;
END;
CREATE TRIGGER offer_status_ids_version_au AFTER UPDATE OF id, owner_id, status, job_id ON offers
WHEN (old.job_id IS NULL OR new.job_id IS NULL)
  AND (old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.status IS NOT new.status
    OR old.job_id IS NOT new.job_id)
BEGIN
  UPDATE offer_status_ids_version SET n = n + 1;
END;
DROP INDEX offers_owner_status_idx;
CREATE INDEX offers_owner_status_idx ON offers (owner_id, status, job_id) WHERE job_id IS NULL;
)sql";

// Each block of the orders list's counter keys carries the stamp of its last
// write (above every earlier stamp of its owner), so that a connection that
// kept an owner's keys reads again, after a change, only the blocks written
// since; anything that a stamp cannot tell (a block removed or moved, a code
// added, changed or removed) moves the reset number instead, and kept keys
// are then read whole. The triggers sit on the two tables themselves, so
// every writer of the keys (the orders' triggers, a batch, a fill) is met.
#define VESTRANO_ORDER_LIST_KEY_STAMP                                                           \
  "  UPDATE order_list_key_blocks\n"                                                            \
  "    SET stamp = (SELECT max(stamp) FROM order_list_key_blocks WHERE owner_id = new.owner_id) + 1\n" \
  "    WHERE owner_id = new.owner_id AND block = new.block;\n"
inline constexpr std::string_view k123_order_list_key_stamps = R"sql(
ALTER TABLE order_list_key_blocks ADD COLUMN stamp INTEGER NOT NULL DEFAULT 0;
CREATE INDEX order_list_key_blocks_stamp_idx ON order_list_key_blocks (owner_id, stamp);
CREATE TABLE order_list_key_resets (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  n INTEGER NOT NULL
) STRICT;
INSERT INTO order_list_key_resets (id, n) VALUES (1, 0);
CREATE TRIGGER order_list_key_blocks_stamp_ai AFTER INSERT ON order_list_key_blocks BEGIN
)sql" VESTRANO_ORDER_LIST_KEY_STAMP R"sql(END;
CREATE TRIGGER order_list_key_blocks_stamp_au AFTER UPDATE OF keys ON order_list_key_blocks
WHEN old.keys IS NOT new.keys AND old.owner_id IS new.owner_id AND old.block IS new.block
BEGIN
)sql" VESTRANO_ORDER_LIST_KEY_STAMP R"sql(END;
CREATE TRIGGER order_list_key_blocks_moved AFTER UPDATE OF owner_id, block ON order_list_key_blocks
WHEN old.owner_id IS NOT new.owner_id OR old.block IS NOT new.block
BEGIN
  UPDATE order_list_key_resets SET n = n + 1;
END;
CREATE TRIGGER order_list_key_blocks_removed AFTER DELETE ON order_list_key_blocks BEGIN
  UPDATE order_list_key_resets SET n = n + 1;
END;
CREATE TRIGGER order_list_key_codes_added AFTER INSERT ON order_list_key_codes BEGIN
  UPDATE order_list_key_resets SET n = n + 1;
END;
CREATE TRIGGER order_list_key_codes_changed AFTER UPDATE ON order_list_key_codes BEGIN
  UPDATE order_list_key_resets SET n = n + 1;
END;
CREATE TRIGGER order_list_key_codes_removed AFTER DELETE ON order_list_key_codes BEGIN
  UPDATE order_list_key_resets SET n = n + 1;
END;
)sql";
#undef VESTRANO_ORDER_LIST_KEY_STAMP

// One index for the status tabs instead of three. A changed order moves in
// every index that holds its status, each move at a place of its own: the
// tab's index with the courier and the one with the account cost a third of
// the pages a batch of changed orders writes. The tab's index now carries
// the courier, account and invoice flag after its order, so that a tab
// narrowed to a courier or a channel keeps its orders by date and checks
// the rest in the index itself; a courier or channel alone walks the date
// index, which carries them too.
inline constexpr std::string_view k124_orders_one_tab_index = R"sql(
DROP INDEX idx_orders_courier_status_date;
DROP INDEX idx_orders_account_status_date;
DROP INDEX idx_orders_status_date;
CREATE INDEX idx_orders_status_date
  ON orders (owner_id, status, ordered_at DESC, id DESC, courier_code, account_id, has_invoice);
)sql";

// A courier pickup command sent to Allegro and not yet known to be done or
// refused. It is written before the command leaves, so that a command that
// is still running, or whose answer was lost, is asked about before the same
// shipments can be ordered again; the pickup it makes is recorded then.
inline constexpr std::string_view k125_courier_pickup_commands = R"sql(
CREATE TABLE courier_pickup_commands (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES vestrano_accounts (id) ON DELETE RESTRICT,
  account_id INTEGER NOT NULL,
  command_id TEXT NOT NULL,
  params TEXT NOT NULL CHECK (json_valid(params)),
  shipment_ids TEXT NOT NULL CHECK (json_valid(shipment_ids) AND json_type(shipment_ids) = 'array'),
  created_at TEXT NOT NULL DEFAULT )sql" VESTRANO_NOW R"sql(,
  UNIQUE (owner_id, command_id),
  FOREIGN KEY (account_id, owner_id) REFERENCES accounts (id, owner_id)
    ON UPDATE CASCADE ON DELETE CASCADE
) STRICT;
CREATE INDEX courier_pickup_commands_account_idx ON courier_pickup_commands (owner_id, account_id, id);
)sql";

// When each offer push reached its marketplace. A push sends the offer's
// capacity at that moment, so one sent after a sale that the ledger has not
// taken off yet sets the marketplace back to the stock before the sale; the
// ledger run then has to send that offer its fall again.
inline constexpr std::string_view k126_offer_push_sent_at = R"sql(
ALTER TABLE warehouse_event_offers ADD COLUMN sent_at TEXT;
CREATE TRIGGER warehouse_event_offers_sent_at AFTER UPDATE OF status ON warehouse_event_offers
WHEN new.status = 'success' AND old.status IS NOT 'success'
BEGIN
  UPDATE warehouse_event_offers SET sent_at = )sql" VESTRANO_NOW R"sql( WHERE id = new.id;
END;
)sql";

// The invoices sent to KSeF without a known outcome (pending or processing)
// are read at every start; the status index starts with the subject, so
// that read walked every invoice of the account. These few rows get an
// index of their own.
inline constexpr std::string_view k136_ksef_invoice_unsettled_index = R"sql(
CREATE INDEX ksef_invoice_unsettled_idx ON ksef_invoice (owner_id, credential_id, status)
  WHERE status IN ('pending', 'processing');
)sql";

// The Offers page's sort indexes also carry the offer's account, so that a
// page under a channel filter is found in the sort's index alone, however
// deep in the list it lies (the rows it passes over are never read).
inline constexpr std::string_view k133_offers_sort_indexes_with_account = R"sql(
DROP INDEX offers_owner_price_idx;
DROP INDEX offers_owner_quantity_idx;
DROP INDEX offers_owner_updated_at_idx;
DROP INDEX offers_owner_status_price_idx;
DROP INDEX offers_owner_status_quantity_idx;
DROP INDEX offers_owner_status_updated_at_idx;
CREATE INDEX offers_owner_price_idx ON offers (owner_id, price_minor, id, account_id) WHERE job_id IS NULL;
CREATE INDEX offers_owner_quantity_idx ON offers (owner_id, quantity, id, account_id) WHERE job_id IS NULL;
CREATE INDEX offers_owner_updated_at_idx ON offers (owner_id, updated_at, id, account_id) WHERE job_id IS NULL;
CREATE INDEX offers_owner_status_price_idx ON offers (owner_id, status, price_minor, id, account_id)
  WHERE job_id IS NULL;
CREATE INDEX offers_owner_status_quantity_idx ON offers (owner_id, status, quantity, id, account_id)
  WHERE job_id IS NULL;
CREATE INDEX offers_owner_status_updated_at_idx ON offers (owner_id, status, updated_at, id, account_id)
  WHERE job_id IS NULL;
)sql";

// The amount sort's index holds the złoty value with "no rate" as the
// lowest integer instead of NULL: the same order (an order without a rate
// sorts below every known value), but a page can start after a known row
// with one range on the value in both directions, which a NULL at the far
// end of a descending read would not allow.
inline constexpr std::string_view k130_orders_amount_index_without_nulls = R"sql(
DROP INDEX idx_orders_list_amount;
CREATE INDEX idx_orders_list_amount ON orders (owner_id, coalesce(amount_pln_minor, -9223372036854775808),
  amount_minor, ordered_at DESC, id DESC, status, courier_code, account_id, has_invoice);
)sql";

// An update of an invoice that can move it in or out of the invoices list or
// along its order.
// The number of each paged list that moves with every change which can move
// a row of that list in or out, or along its order: the positions a
// connection knows in the list stay good across changes of other data while
// it stays. "offers": the main list's offers, what their filters and sorts
// read (owner, job, status, account, price, stock, update time) and the
// accounts a channel filter names. (The invoices list's mark is written by
// its schema step.)
inline constexpr std::string_view k150_list_versions = R"sql(
CREATE TABLE list_versions (
  list TEXT PRIMARY KEY,
  n INTEGER NOT NULL
) STRICT, WITHOUT ROWID;
INSERT INTO list_versions (list, n) VALUES ('offers', 0);
CREATE TRIGGER list_versions_offers_ai AFTER INSERT ON offers WHEN new.job_id IS NULL BEGIN
  UPDATE list_versions SET n = n + 1 WHERE list = 'offers';
END;
CREATE TRIGGER list_versions_offers_ad AFTER DELETE ON offers WHEN old.job_id IS NULL BEGIN
  UPDATE list_versions SET n = n + 1 WHERE list = 'offers';
END;
CREATE TRIGGER list_versions_offers_au
AFTER UPDATE OF id, owner_id, job_id, status, account_id, price_minor, quantity, updated_at ON offers
WHEN (old.job_id IS NULL OR new.job_id IS NULL)
  AND (old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.job_id IS NOT new.job_id
    OR old.status IS NOT new.status OR old.account_id IS NOT new.account_id
    OR old.price_minor IS NOT new.price_minor OR old.quantity IS NOT new.quantity
    OR old.updated_at IS NOT new.updated_at)
BEGIN
  UPDATE list_versions SET n = n + 1 WHERE list = 'offers';
END;
CREATE TRIGGER list_versions_accounts_ai AFTER INSERT ON accounts BEGIN
  UPDATE list_versions SET n = n + 1 WHERE list = 'offers';
END;
CREATE TRIGGER list_versions_accounts_ad AFTER DELETE ON accounts BEGIN
  UPDATE list_versions SET n = n + 1 WHERE list = 'offers';
END;
CREATE TRIGGER list_versions_accounts_au AFTER UPDATE OF id, owner_id, platform, account ON accounts
WHEN old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.platform IS NOT new.platform
  OR old.account IS NOT new.account
BEGIN
  UPDATE list_versions SET n = n + 1 WHERE list = 'offers';
END;
)sql";

// The courier sort read one courier name at a time from an index by name
// and date; under a courier filter, the orders of the other couriers inside
// each name's run were skipped one by one, so that a first page walked every
// name before the first one that the courier carries. The index now holds
// the orders by courier, name and date instead (the same columns, so a save
// writes no more): a courier's next name and its newest orders are each
// found by a seek, and a name that several couriers carry is read as the
// merge of their runs.
inline constexpr std::string_view k140_orders_courier_code_name_index = R"sql(
DROP INDEX idx_orders_courier_name_date;
CREATE INDEX idx_orders_courier_code_name_date ON orders (owner_id, courier_code, courier_name COLLATE NOCASE,
  ordered_at DESC, id DESC, status, account_id, has_invoice);
)sql";

// An order's search entry is rebuilt only when a searched text really
// changed: a writer that sets an order's name, city, e-mail or platform id,
// or a line's offer, name or SKU, to the value it holds already (a save
// that writes every column of a row) leaves the entry, or the batch's note
// of it, alone. The comparisons are binary, as the entry holds the text.
inline constexpr std::string_view k146_orders_search_on_text_change = R"sql(
DROP TRIGGER orders_fts_au;
CREATE TRIGGER orders_fts_au
AFTER UPDATE OF id, external_id, customer_name, customer_city, customer_email ON orders
WHEN (old.id IS NOT new.id OR old.external_id IS NOT new.external_id OR old.customer_name IS NOT new.customer_name
  OR old.customer_city IS NOT new.customer_city OR old.customer_email IS NOT new.customer_email)
  AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  DELETE FROM orders_fts WHERE rowid IN (old.id, new.id);
  INSERT INTO orders_fts (rowid, search_norm)
    SELECT id, search_norm FROM v_orders_search WHERE id = new.id;
END;
DROP TRIGGER orders_fts_au_deferred;
CREATE TRIGGER orders_fts_au_deferred
AFTER UPDATE OF id, external_id, customer_name, customer_city, customer_email ON orders
WHEN (old.id IS NOT new.id OR old.external_id IS NOT new.external_id OR old.customer_name IS NOT new.customer_name
  OR old.customer_city IS NOT new.customer_city OR old.customer_email IS NOT new.customer_email)
  AND EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  INSERT OR IGNORE INTO orders_fts_stale (order_id) VALUES (old.id), (new.id);
END;

DROP TRIGGER order_items_fts_au;
CREATE TRIGGER order_items_fts_au
AFTER UPDATE OF order_id, offer_id, offer_name, sku ON order_items
WHEN (old.order_id IS NOT new.order_id OR old.offer_id IS NOT new.offer_id OR old.offer_name IS NOT new.offer_name
  OR old.sku IS NOT new.sku)
  AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  DELETE FROM orders_fts WHERE rowid IN (old.order_id, new.order_id);
  INSERT INTO orders_fts (rowid, search_norm)
    SELECT id, search_norm FROM v_orders_search WHERE id IN (old.order_id, new.order_id);
END;
DROP TRIGGER order_items_fts_au_deferred;
CREATE TRIGGER order_items_fts_au_deferred
AFTER UPDATE OF order_id, offer_id, offer_name, sku ON order_items
WHEN (old.order_id IS NOT new.order_id OR old.offer_id IS NOT new.offer_id OR old.offer_name IS NOT new.offer_name
  OR old.sku IS NOT new.sku)
  AND EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  INSERT OR IGNORE INTO orders_fts_stale (order_id) VALUES (old.order_id), (new.order_id);
END;
)sql";

// An offer of the warehouse's candidates (the active offers of the main
// list) and whether a product link names it.
#define VESTRANO_OFFER_CANDIDATE(o) "(" o ".job_id IS NULL AND " o ".status = 'active')"
#define VESTRANO_OFFER_LINKED(o)                                                                  \
  "EXISTS (SELECT 1 FROM warehouse_product_offers l WHERE l.owner_id = " o ".owner_id"           \
  " AND l.offer_id = " o ".id)"

// The offer candidates read each offer's EAN by a subquery on the EAN view
// rather than a left join: the view (one row per offer) is a join itself, so
// the left join built it whole, reading every offer's stored details, for
// any statement over the candidates; the subquery reads the details of the
// rows whose EAN a statement reads. The columns and their values stay.
inline constexpr std::string_view k144_warehouse_offer_candidates_ean_subquery = R"sql(
DROP VIEW v_warehouse_offer_candidates;
CREATE VIEW v_warehouse_offer_candidates AS
SELECT c.offer_id, c.owner_id, c.account_id, c.platform, c.account, c.channel, c.title,
       c.thumbnail_url, c.price_minor, c.currency, c.quantity, c.ean, c.sku, c.url,
       )sql" VESTRANO_LINKED_PRODUCTS("c") R"sql( AS linked_products
FROM (SELECT v.id AS offer_id, v.owner_id, v.account_id, v.platform, v.account, v.channel, v.title,
             v.thumbnail_url, v.price_minor, v.currency, v.quantity,
             (SELECT e.ean FROM v_warehouse_offer_eans e WHERE e.offer_id = v.id AND e.owner_id = v.owner_id) AS ean,
             nullif(v.sku, '') AS sku, v.url
        FROM v_offers v
       WHERE v.job_id IS NULL AND v.status = 'active') c;
)sql";

// The offer candidates' own full-text index: the search text of the
// candidates alone (the offers' search text, tokenized as the offers' index
// does), and beside it each candidate's owner, account and title by its id,
// both kept by triggers on the offers, so that a searched candidates list
// reads just the candidates it found, from a narrow table, rather than every
// offer with the words and each one's whole row. A change that leaves the
// search text, the title, the owner and the account as they were (a synced
// offer saved again) leaves both alone.
#define VESTRANO_CANDIDATE_KEY_CHANGED                                                                    \
  "(" VESTRANO_OFFER_CANDIDATE("old") " IS NOT " VESTRANO_OFFER_CANDIDATE("new")                           \
  " OR old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.account_id IS NOT new.account_id" \
  " OR old.title IS NOT new.title OR old.search_norm IS NOT new.search_norm)"
inline constexpr std::string_view k180_warehouse_offer_candidates_fts = R"sql(
CREATE VIRTUAL TABLE warehouse_offer_candidates_fts USING fts5(
  search_norm, content = '', tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3 4');
CREATE TABLE warehouse_offer_candidate_keys (
  id INTEGER PRIMARY KEY,
  owner_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  title TEXT NOT NULL
) STRICT;
INSERT INTO warehouse_offer_candidates_fts (rowid, search_norm)
  SELECT o.id, o.search_norm FROM offers o WHERE )sql" VESTRANO_OFFER_CANDIDATE("o") R"sql(;
INSERT INTO warehouse_offer_candidate_keys (id, owner_id, account_id, title)
  SELECT o.id, o.owner_id, o.account_id, o.title FROM offers o WHERE )sql" VESTRANO_OFFER_CANDIDATE("o") R"sql(;
CREATE TRIGGER warehouse_offer_candidates_fts_ai AFTER INSERT ON offers
WHEN )sql" VESTRANO_OFFER_CANDIDATE("new") R"sql(
BEGIN
  INSERT INTO warehouse_offer_candidates_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
  INSERT INTO warehouse_offer_candidate_keys (id, owner_id, account_id, title)
  VALUES (new.id, new.owner_id, new.account_id, new.title);
END;
CREATE TRIGGER warehouse_offer_candidates_fts_ad AFTER DELETE ON offers
WHEN )sql" VESTRANO_OFFER_CANDIDATE("old") R"sql(
BEGIN
  INSERT INTO warehouse_offer_candidates_fts (warehouse_offer_candidates_fts, rowid, search_norm)
  VALUES ('delete', old.id, old.search_norm);
  DELETE FROM warehouse_offer_candidate_keys WHERE id = old.id;
END;
CREATE TRIGGER warehouse_offer_candidates_fts_au
AFTER UPDATE OF id, owner_id, account_id, title, sku, external_id, marketplace_id, status, job_id ON offers
WHEN ()sql" VESTRANO_OFFER_CANDIDATE("old") " OR " VESTRANO_OFFER_CANDIDATE("new") ") AND "
    VESTRANO_CANDIDATE_KEY_CHANGED R"sql(
BEGIN
  INSERT INTO warehouse_offer_candidates_fts (warehouse_offer_candidates_fts, rowid, search_norm)
  SELECT 'delete', old.id, old.search_norm WHERE )sql" VESTRANO_OFFER_CANDIDATE("old") R"sql(;
  DELETE FROM warehouse_offer_candidate_keys WHERE id = old.id;
  INSERT INTO warehouse_offer_candidates_fts (rowid, search_norm)
  SELECT new.id, new.search_norm WHERE )sql" VESTRANO_OFFER_CANDIDATE("new") R"sql(;
  INSERT INTO warehouse_offer_candidate_keys (id, owner_id, account_id, title)
  SELECT new.id, new.owner_id, new.account_id, new.title WHERE )sql" VESTRANO_OFFER_CANDIDATE("new") R"sql(;
END;
)sql";
#undef VESTRANO_CANDIDATE_KEY_CHANGED

// A returns page row's view up to the end of its shown fields, as migration
// 137 wrote it (the view of 390 adds a field).
#define VESTRANO_RETURN_PAGE_ROW_FIELDS \
  "SELECT r.id, r.customer_city, r.amount_minor, r.currency, r.handled_by_platform,\n" \
  "       json_object(\n" \
  "         'customerName', r.details_json -> '$.customerName',\n" \
  "         'parcels', r.details_json -> '$.parcels',\n" \
  "         'items', CASE WHEN json_type(r.details_json, '$.items') = 'array' THEN (\n" \
  "           SELECT json_group_array(json(line)) FROM (\n" \
  "             SELECT json_object('id', item.value -> '$.id', 'name', item.value -> '$.name',\n" \
  "                                'imgUrl', item.value -> '$.imgUrl', 'expected', item.value -> '$.expected',\n" \
  "                                'offerId', s.offer_external_id) AS line\n" \
  "             FROM json_each(r.details_json, '$.items') item\n" \
  "             LEFT JOIN return_item_sources s\n" \
  "               ON s.owner_id = r.owner_id AND s.return_id = r.id AND s.item_id = item.value ->> '$.id'\n" \
  "             ORDER BY item.key)) END"

// What a returns page row shows besides its key row, kept by triggers on the
// returns and their item sources: the city, the amount and its currency, the
// platform's handling, and the few fields of the details a row shows (the
// customer's name, the parcels, each item's id, name, image, count and the
// offer it was bought from), so that a page reads neither the whole details
// nor the item sources of each return. A value missing from the details
// stays null there, so that reading the row fails as reading the details
// would. A source added or removed sets or clears the offer of its items
// in place, without reading the details again.
inline constexpr std::string_view k137_returns_page_rows = R"sql(
CREATE VIEW v_return_page_rows AS
)sql" VESTRANO_RETURN_PAGE_ROW_FIELDS R"sql() AS shown
FROM customer_returns r;

CREATE TABLE return_page_rows (
  id INTEGER PRIMARY KEY,
  customer_city TEXT NOT NULL,
  amount_minor INTEGER NOT NULL,
  currency TEXT NOT NULL,
  handled_by_platform INTEGER NOT NULL,
  shown TEXT NOT NULL
) STRICT;
INSERT INTO return_page_rows (id, customer_city, amount_minor, currency, handled_by_platform, shown)
  SELECT id, customer_city, amount_minor, currency, handled_by_platform, shown FROM v_return_page_rows;

CREATE TRIGGER customer_returns_page_rows_ai AFTER INSERT ON customer_returns BEGIN
  INSERT OR REPLACE INTO return_page_rows (id, customer_city, amount_minor, currency, handled_by_platform, shown)
  SELECT id, customer_city, amount_minor, currency, handled_by_platform, shown FROM v_return_page_rows
  WHERE id = new.id;
END;
CREATE TRIGGER customer_returns_page_rows_au
AFTER UPDATE OF id, owner_id, customer_city, value_minor, currency, details_json ON customer_returns
BEGIN
  DELETE FROM return_page_rows WHERE id = old.id;
  INSERT OR REPLACE INTO return_page_rows (id, customer_city, amount_minor, currency, handled_by_platform, shown)
  SELECT id, customer_city, amount_minor, currency, handled_by_platform, shown FROM v_return_page_rows
  WHERE id = new.id;
END;
CREATE TRIGGER customer_returns_page_rows_ad AFTER DELETE ON customer_returns BEGIN
  DELETE FROM return_page_rows WHERE id = old.id;
END;

CREATE TRIGGER return_item_sources_page_rows_ai AFTER INSERT ON return_item_sources BEGIN
  UPDATE return_page_rows SET shown = json_set(shown, '$.items', json((
    SELECT json_group_array(CASE WHEN i.value ->> '$.id' = new.item_id
                                 THEN json_set(i.value, '$.offerId', new.offer_external_id) ELSE json(i.value) END)
    FROM json_each(shown, '$.items') i)))
  WHERE id = new.return_id AND json_type(shown, '$.items') = 'array';
END;
CREATE TRIGGER return_item_sources_page_rows_ad AFTER DELETE ON return_item_sources BEGIN
  UPDATE return_page_rows SET shown = json_set(shown, '$.items', json((
    SELECT json_group_array(CASE WHEN i.value ->> '$.id' = old.item_id
                                 THEN json_set(i.value, '$.offerId', NULL) ELSE json(i.value) END)
    FROM json_each(shown, '$.items') i)))
  WHERE id = old.return_id AND json_type(shown, '$.items') = 'array';
END;
CREATE TRIGGER return_item_sources_page_rows_au AFTER UPDATE ON return_item_sources BEGIN
  UPDATE return_page_rows SET shown = v.shown FROM v_return_page_rows v
  WHERE return_page_rows.id IN (old.return_id, new.return_id) AND v.id = return_page_rows.id;
END;
)sql";


// The orders of each list counter key (owner, account, status, courier,
// invoice flag) and courier name per day of their order time (its first ten
// characters, which sort as the times do), so that a page deep in the date
// order finds the day it starts in by summing the days from the nearer end
// of the list under its filter, and reads only inside that day. The name is
// kept as the courier sort compares it (ASCII capitals as small letters, as
// NOCASE takes them), so that a page deep in the courier order sums whole
// names, then the days of its name (idx_order_list_days_name, which holds
// the counts too). The counter triggers keep them (one trigger a write, as
// before), for every writer but a synchronisation batch, which writes the
// counts of its new and changed orders itself at its end (see
// orders_fts_deferral). A count that falls to zero stays as a row of zero.
inline constexpr std::string_view k160_orders_list_days = R"sql(
CREATE TABLE order_list_days (
  owner_id INTEGER NOT NULL,
  day TEXT NOT NULL,
  status TEXT NOT NULL,
  courier_code TEXT NOT NULL,
  account_id INTEGER NOT NULL,
  has_invoice INTEGER NOT NULL,
  courier_name TEXT NOT NULL,
  n INTEGER NOT NULL,
  PRIMARY KEY (owner_id, day, status, courier_code, account_id, has_invoice, courier_name)
) STRICT, WITHOUT ROWID;
CREATE INDEX idx_order_list_days_name ON order_list_days (owner_id, courier_name, day, n);

INSERT INTO order_list_days (owner_id, day, status, courier_code, account_id, has_invoice, courier_name, n)
  SELECT owner_id, substr(ordered_at, 1, 10), status, courier_code, account_id, has_invoice, lower(courier_name),
         count(*) FROM orders
  GROUP BY owner_id, substr(ordered_at, 1, 10), status, courier_code, account_id, has_invoice, lower(courier_name);

DROP TRIGGER order_list_counts_ai;
CREATE TRIGGER order_list_counts_ai AFTER INSERT ON orders BEGIN
  INSERT INTO order_list_counts (owner_id, account_id, status, courier_code, has_invoice, n)
    VALUES (new.owner_id, new.account_id, new.status, new.courier_code, new.has_invoice, 1)
    ON CONFLICT (owner_id, account_id, status, courier_code, has_invoice) DO UPDATE SET n = n + 1;
  INSERT INTO order_list_days (owner_id, day, status, courier_code, account_id, has_invoice, courier_name, n)
    SELECT new.owner_id, substr(new.ordered_at, 1, 10), new.status, new.courier_code, new.account_id,
           new.has_invoice, lower(new.courier_name), 1
    WHERE NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
    ON CONFLICT (owner_id, day, status, courier_code, account_id, has_invoice, courier_name) DO UPDATE SET n = n + 1;
END;
DROP TRIGGER order_list_counts_ad;
CREATE TRIGGER order_list_counts_ad AFTER DELETE ON orders BEGIN
  UPDATE order_list_counts SET n = n - 1
    WHERE owner_id = old.owner_id AND account_id = old.account_id AND status = old.status
      AND courier_code = old.courier_code AND has_invoice = old.has_invoice;
  UPDATE order_list_days SET n = n - 1
    WHERE owner_id = old.owner_id AND day = substr(old.ordered_at, 1, 10) AND status = old.status
      AND courier_code = old.courier_code AND account_id = old.account_id AND has_invoice = old.has_invoice
      AND courier_name = lower(old.courier_name);
END;
DROP TRIGGER order_list_counts_au;
CREATE TRIGGER order_list_counts_au
AFTER UPDATE OF owner_id, account_id, status, courier_code, has_invoice, ordered_at, courier_name ON orders
WHEN (old.owner_id IS NOT new.owner_id OR old.account_id IS NOT new.account_id OR old.status IS NOT new.status
  OR old.courier_code IS NOT new.courier_code OR old.has_invoice IS NOT new.has_invoice
  OR substr(old.ordered_at, 1, 10) IS NOT substr(new.ordered_at, 1, 10)
  OR lower(old.courier_name) IS NOT lower(new.courier_name))
  AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  UPDATE order_list_counts SET n = n - 1
    WHERE owner_id = old.owner_id AND account_id = old.account_id AND status = old.status
      AND courier_code = old.courier_code AND has_invoice = old.has_invoice
      AND (old.owner_id IS NOT new.owner_id OR old.account_id IS NOT new.account_id OR old.status IS NOT new.status
        OR old.courier_code IS NOT new.courier_code OR old.has_invoice IS NOT new.has_invoice);
  INSERT INTO order_list_counts (owner_id, account_id, status, courier_code, has_invoice, n)
    SELECT new.owner_id, new.account_id, new.status, new.courier_code, new.has_invoice, 1
    WHERE old.owner_id IS NOT new.owner_id OR old.account_id IS NOT new.account_id OR old.status IS NOT new.status
      OR old.courier_code IS NOT new.courier_code OR old.has_invoice IS NOT new.has_invoice
    ON CONFLICT (owner_id, account_id, status, courier_code, has_invoice) DO UPDATE SET n = n + 1;
  UPDATE order_list_days SET n = n - 1
    WHERE owner_id = old.owner_id AND day = substr(old.ordered_at, 1, 10) AND status = old.status
      AND courier_code = old.courier_code AND account_id = old.account_id AND has_invoice = old.has_invoice
      AND courier_name = lower(old.courier_name);
  INSERT INTO order_list_days (owner_id, day, status, courier_code, account_id, has_invoice, courier_name, n)
    VALUES (new.owner_id, substr(new.ordered_at, 1, 10), new.status, new.courier_code, new.account_id,
            new.has_invoice, lower(new.courier_name), 1)
    ON CONFLICT (owner_id, day, status, courier_code, account_id, has_invoice, courier_name) DO UPDATE SET n = n + 1;
END;
)sql";

// Each offer candidate's EAN beside its owner, account and title, as the
// EAN view reads it from the offer's stored details and its account's
// platform, so that a search of digits and the list with an EAN put first
// read the candidates' keys and an index of their EANs rather than the
// details of every candidate. The offers' triggers of the keys compute it
// where a candidate joins or its owner or account changes (a title or a
// search text changed alone keeps it); the details' triggers where the
// stored details change (a synced offer saved again with the same details
// leaves it alone); the accounts' where a platform changes. Details that
// are not JSON (a file written with its checks off) give no EAN rather than
// failing the write or the migration.
#define VESTRANO_CANDIDATE_KEY_CHANGED                                                                    \
  "(" VESTRANO_OFFER_CANDIDATE("old") " IS NOT " VESTRANO_OFFER_CANDIDATE("new")                           \
  " OR old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.account_id IS NOT new.account_id" \
  " OR old.title IS NOT new.title OR old.search_norm IS NOT new.search_norm)"
#define VESTRANO_OFFER_EAN(id, owner)                                                                     \
  "(CASE WHEN (SELECT json_valid(d.data) FROM offer_details d WHERE d.offer_id = " id ") IS NOT 0"             \
  " THEN (SELECT e.ean FROM v_warehouse_offer_eans e WHERE e.offer_id = " id " AND e.owner_id = " owner ") END)"
#define VESTRANO_KEYS_EAN_AGAIN(where)                                                                     \
  "UPDATE warehouse_offer_candidate_keys SET ean = " VESTRANO_OFFER_EAN("warehouse_offer_candidate_keys.id", \
                                                                        "warehouse_offer_candidate_keys.owner_id") \
  " WHERE " where ";\n"
inline constexpr std::string_view k200_warehouse_offer_candidate_eans = R"sql(
ALTER TABLE warehouse_offer_candidate_keys ADD COLUMN ean TEXT;
)sql" VESTRANO_KEYS_EAN_AGAIN("true") R"sql(

DROP TRIGGER warehouse_offer_candidates_fts_ai;
CREATE TRIGGER warehouse_offer_candidates_fts_ai AFTER INSERT ON offers
WHEN )sql" VESTRANO_OFFER_CANDIDATE("new") R"sql(
BEGIN
  INSERT INTO warehouse_offer_candidates_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
  INSERT INTO warehouse_offer_candidate_keys (id, owner_id, account_id, title, ean)
  VALUES (new.id, new.owner_id, new.account_id, new.title, )sql" VESTRANO_OFFER_EAN("new.id", "new.owner_id") R"sql();
END;
DROP TRIGGER warehouse_offer_candidates_fts_au;
CREATE TRIGGER warehouse_offer_candidates_fts_au
AFTER UPDATE OF id, owner_id, account_id, title, sku, external_id, marketplace_id, status, job_id ON offers
WHEN ()sql" VESTRANO_OFFER_CANDIDATE("old") " OR " VESTRANO_OFFER_CANDIDATE("new") ") AND "
    VESTRANO_CANDIDATE_KEY_CHANGED R"sql(
BEGIN
  INSERT INTO warehouse_offer_candidates_fts (warehouse_offer_candidates_fts, rowid, search_norm)
  SELECT 'delete', old.id, old.search_norm WHERE )sql" VESTRANO_OFFER_CANDIDATE("old") R"sql(;
  INSERT INTO warehouse_offer_candidates_fts (rowid, search_norm)
  SELECT new.id, new.search_norm WHERE )sql" VESTRANO_OFFER_CANDIDATE("new") R"sql(;
  DELETE FROM warehouse_offer_candidate_keys
  WHERE id = old.id AND (old.id IS NOT new.id OR NOT )sql" VESTRANO_OFFER_CANDIDATE("new") R"sql();
  UPDATE warehouse_offer_candidate_keys
     SET owner_id = new.owner_id, account_id = new.account_id, title = new.title,
         ean = CASE WHEN owner_id = new.owner_id AND account_id = new.account_id THEN ean
                    ELSE )sql" VESTRANO_OFFER_EAN("new.id", "new.owner_id") R"sql( END
   WHERE id = new.id AND )sql" VESTRANO_OFFER_CANDIDATE("new") R"sql(;
  INSERT INTO warehouse_offer_candidate_keys (id, owner_id, account_id, title, ean)
  SELECT new.id, new.owner_id, new.account_id, new.title, )sql" VESTRANO_OFFER_EAN("new.id", "new.owner_id") R"sql(
  WHERE )sql" VESTRANO_OFFER_CANDIDATE("new") R"sql(
    AND NOT EXISTS (SELECT 1 FROM warehouse_offer_candidate_keys k WHERE k.id = new.id);
END;

CREATE TRIGGER warehouse_offer_candidate_eans_details_ai AFTER INSERT ON offer_details
BEGIN
  )sql" VESTRANO_KEYS_EAN_AGAIN("id = new.offer_id") R"sql(
END;
CREATE TRIGGER warehouse_offer_candidate_eans_details_au AFTER UPDATE OF offer_id, owner_id, data ON offer_details
WHEN old.data IS NOT new.data OR old.offer_id IS NOT new.offer_id OR old.owner_id IS NOT new.owner_id
BEGIN
  )sql" VESTRANO_KEYS_EAN_AGAIN("id IN (old.offer_id, new.offer_id)") R"sql(
END;
CREATE TRIGGER warehouse_offer_candidate_eans_details_ad AFTER DELETE ON offer_details
BEGIN
  )sql" VESTRANO_KEYS_EAN_AGAIN("id = old.offer_id") R"sql(
END;
CREATE TRIGGER warehouse_offer_candidate_eans_accounts_au AFTER UPDATE OF platform ON accounts
WHEN lower(old.platform) IS NOT lower(new.platform)
BEGIN
  )sql" VESTRANO_KEYS_EAN_AGAIN("account_id = new.id") R"sql(
END;
)sql";
#undef VESTRANO_KEYS_EAN_AGAIN
// A change of an order's time or amount moves the stamp of its block of
// counter keys (order_list_key_blocks), as a change of its keys does, so that
// a connection that keeps the owner's sort keys per order (the day and the
// złoty value the list's orders start with) reads again, after a change,
// only the orders of the blocks whose stamps moved. The złoty value is
// generated from the currency, the amount and the stored rate's value
// (foreign_pln_minor), so the trigger watches those. It writes only when a
// value moved, for every writer (a change of the rates too) but a
// synchronisation batch, which stamps the blocks of its changed orders
// itself at its end (see orders_fts_deferral).
inline constexpr std::string_view k190_orders_list_sort_key_stamps = R"sql(
CREATE TRIGGER order_list_sort_keys_au AFTER UPDATE OF ordered_at, amount_minor, currency, foreign_pln_minor ON orders
WHEN (old.ordered_at IS NOT new.ordered_at OR old.amount_pln_minor IS NOT new.amount_pln_minor
  OR old.amount_minor IS NOT new.amount_minor)
  AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  UPDATE order_list_key_blocks
    SET stamp = (SELECT max(stamp) FROM order_list_key_blocks WHERE owner_id = new.owner_id) + 1
    WHERE owner_id = new.owner_id AND block = new.id >> 8;
END;
)sql";

// The kept sort keys hold each order's courier name too (the courier
// order's first key): a change of the name moves the stamp of its block of
// keys as a change of its time or amount does. A change of its courier code
// moves it already, through the order's counter key.
inline constexpr std::string_view k210_orders_list_courier_name_stamps = R"sql(
DROP TRIGGER order_list_sort_keys_au;
CREATE TRIGGER order_list_sort_keys_au
AFTER UPDATE OF ordered_at, amount_minor, currency, foreign_pln_minor, courier_name ON orders
WHEN (old.ordered_at IS NOT new.ordered_at OR old.amount_pln_minor IS NOT new.amount_pln_minor
  OR old.amount_minor IS NOT new.amount_minor OR old.courier_name IS NOT new.courier_name)
  AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  UPDATE order_list_key_blocks
    SET stamp = (SELECT max(stamp) FROM order_list_key_blocks WHERE owner_id = new.owner_id) + 1
    WHERE owner_id = new.owner_id AND block = new.id >> 8;
END;
)sql";

// The search's stamps: one row per block of 256 order ids (every owner's,
// as the full-text index holds every owner's orders) with the stamp of the
// last write that could change a full-text entry of the block, above every
// earlier stamp. A connection that kept the ids a search found reads again,
// after a change, only the blocks whose stamps moved since; a block without
// a row has not changed since the stamps began. The triggers watch what the
// full-text triggers watch, for every writer but a synchronisation batch,
// which stamps the blocks of the entries it rebuilds itself at its end (see
// orders_fts_deferral). A row that moves to another block stamps the block
// it left in a trigger of its own, so that a plain write runs one statement.
#define VESTRANO_SEARCH_STAMP(id)                                                      \
  "  INSERT OR REPLACE INTO orders_search_blocks (block, stamp)\n"                      \
  "    VALUES (" id " >> 8, coalesce((SELECT max(stamp) FROM orders_search_blocks), 0) + 1);\n"
inline constexpr std::string_view k230_orders_search_stamps = R"sql(
CREATE TABLE orders_search_blocks (
  block INTEGER PRIMARY KEY,
  stamp INTEGER NOT NULL
) STRICT;
CREATE INDEX orders_search_blocks_stamp_idx ON orders_search_blocks (stamp);
CREATE TRIGGER orders_search_stamp_ai AFTER INSERT ON orders
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
)sql" VESTRANO_SEARCH_STAMP("new.id") R"sql(END;
CREATE TRIGGER orders_search_stamp_ad AFTER DELETE ON orders
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
)sql" VESTRANO_SEARCH_STAMP("old.id") R"sql(END;
CREATE TRIGGER orders_search_stamp_au
AFTER UPDATE OF id, external_id, customer_name, customer_city, customer_email ON orders
WHEN (old.id IS NOT new.id OR old.external_id IS NOT new.external_id OR old.customer_name IS NOT new.customer_name
  OR old.customer_city IS NOT new.customer_city OR old.customer_email IS NOT new.customer_email)
  AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
)sql" VESTRANO_SEARCH_STAMP("new.id") R"sql(END;
CREATE TRIGGER orders_search_stamp_moved AFTER UPDATE OF id ON orders
WHEN old.id >> 8 IS NOT new.id >> 8 AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
)sql" VESTRANO_SEARCH_STAMP("old.id") R"sql(END;
CREATE TRIGGER order_items_search_stamp_ai AFTER INSERT ON order_items
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
)sql" VESTRANO_SEARCH_STAMP("new.order_id") R"sql(END;
CREATE TRIGGER order_items_search_stamp_ad AFTER DELETE ON order_items
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
)sql" VESTRANO_SEARCH_STAMP("old.order_id") R"sql(END;
CREATE TRIGGER order_items_search_stamp_au
AFTER UPDATE OF order_id, offer_id, offer_name, sku ON order_items
WHEN (old.order_id IS NOT new.order_id OR old.offer_id IS NOT new.offer_id OR old.offer_name IS NOT new.offer_name
  OR old.sku IS NOT new.sku)
  AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
)sql" VESTRANO_SEARCH_STAMP("new.order_id") R"sql(END;
CREATE TRIGGER order_items_search_stamp_moved AFTER UPDATE OF order_id ON order_items
WHEN old.order_id >> 8 IS NOT new.order_id >> 8 AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
)sql" VESTRANO_SEARCH_STAMP("old.order_id") R"sql(END;
)sql";
#undef VESTRANO_SEARCH_STAMP

// Whether a product link names each offer candidate, kept beside its keys
// (the NOT EXISTS of the candidates' free ones, as the kept counts test it)
// and carried in the EAN index with the account, so that a search reads a
// found candidate's flag and account with its EAN instead of looking its
// links and row up. A link written sets or clears its offer's flag; a
// candidate's keys written (a candidate joining, its id or owner changed)
// set theirs from the links, whichever of the two comes first when a change
// of an offer cascades to its links. The keys' title index (with the EAN
// and account) pages a search of digits that most EANs start with in title
// order without reading every candidate it finds; the EAN index no longer
// holds the title, and an offer's new title rewrites only the keys' title
// and its index (a new search text alone, none of them).
inline constexpr std::string_view k220_warehouse_offer_candidate_links = R"sql(
ALTER TABLE warehouse_offer_candidate_keys ADD COLUMN linked INTEGER NOT NULL DEFAULT 0 CHECK (linked IN (0, 1));
UPDATE warehouse_offer_candidate_keys SET linked = 1
 WHERE )sql" VESTRANO_OFFER_LINKED("warehouse_offer_candidate_keys") R"sql(;

DROP TRIGGER warehouse_offer_candidates_fts_au;
CREATE TRIGGER warehouse_offer_candidates_fts_au
AFTER UPDATE OF id, owner_id, account_id, title, sku, external_id, marketplace_id, status, job_id ON offers
WHEN ()sql" VESTRANO_OFFER_CANDIDATE("old") " OR " VESTRANO_OFFER_CANDIDATE("new") ") AND "
    VESTRANO_CANDIDATE_KEY_CHANGED R"sql(
BEGIN
  INSERT INTO warehouse_offer_candidates_fts (warehouse_offer_candidates_fts, rowid, search_norm)
  SELECT 'delete', old.id, old.search_norm WHERE )sql" VESTRANO_OFFER_CANDIDATE("old") R"sql(;
  INSERT INTO warehouse_offer_candidates_fts (rowid, search_norm)
  SELECT new.id, new.search_norm WHERE )sql" VESTRANO_OFFER_CANDIDATE("new") R"sql(;
  DELETE FROM warehouse_offer_candidate_keys
  WHERE id = old.id AND (old.id IS NOT new.id OR NOT )sql" VESTRANO_OFFER_CANDIDATE("new") R"sql();
  UPDATE warehouse_offer_candidate_keys SET title = new.title
   WHERE id = new.id AND owner_id = new.owner_id AND account_id = new.account_id AND title IS NOT new.title
     AND )sql" VESTRANO_OFFER_CANDIDATE("new") R"sql(;
  UPDATE warehouse_offer_candidate_keys
     SET owner_id = new.owner_id, account_id = new.account_id, title = new.title,
         ean = )sql" VESTRANO_OFFER_EAN("new.id", "new.owner_id") R"sql(
   WHERE id = new.id AND (owner_id IS NOT new.owner_id OR account_id IS NOT new.account_id)
     AND )sql" VESTRANO_OFFER_CANDIDATE("new") R"sql(;
  INSERT INTO warehouse_offer_candidate_keys (id, owner_id, account_id, title, ean)
  SELECT new.id, new.owner_id, new.account_id, new.title, )sql" VESTRANO_OFFER_EAN("new.id", "new.owner_id") R"sql(
  WHERE )sql" VESTRANO_OFFER_CANDIDATE("new") R"sql(
    AND NOT EXISTS (SELECT 1 FROM warehouse_offer_candidate_keys k WHERE k.id = new.id);
END;

CREATE TRIGGER warehouse_offer_candidate_keys_linked_ai AFTER INSERT ON warehouse_offer_candidate_keys
WHEN new.linked IS NOT ()sql" VESTRANO_OFFER_LINKED("new") R"sql()
BEGIN
  UPDATE warehouse_offer_candidate_keys SET linked = )sql" VESTRANO_OFFER_LINKED("new") R"sql( WHERE id = new.id;
END;
CREATE TRIGGER warehouse_offer_candidate_keys_linked_au AFTER UPDATE OF id, owner_id ON warehouse_offer_candidate_keys
WHEN (old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id) AND new.linked IS NOT ()sql" VESTRANO_OFFER_LINKED("new") R"sql()
BEGIN
  UPDATE warehouse_offer_candidate_keys SET linked = )sql" VESTRANO_OFFER_LINKED("new") R"sql( WHERE id = new.id;
END;
CREATE TRIGGER warehouse_offer_candidate_keys_link_ai AFTER INSERT ON warehouse_product_offers
BEGIN
  UPDATE warehouse_offer_candidate_keys SET linked = 1
   WHERE id = new.offer_id AND owner_id = new.owner_id AND linked = 0;
END;
CREATE TRIGGER warehouse_offer_candidate_keys_link_ad AFTER DELETE ON warehouse_product_offers
BEGIN
  UPDATE warehouse_offer_candidate_keys SET linked = 0
   WHERE id = old.offer_id AND owner_id = old.owner_id AND linked = 1
     AND NOT EXISTS (SELECT 1 FROM warehouse_product_offers l
                      WHERE l.owner_id = old.owner_id AND l.offer_id = old.offer_id);
END;
CREATE TRIGGER warehouse_offer_candidate_keys_link_au AFTER UPDATE OF owner_id, offer_id ON warehouse_product_offers
WHEN old.owner_id IS NOT new.owner_id OR old.offer_id IS NOT new.offer_id
BEGIN
  UPDATE warehouse_offer_candidate_keys SET linked = )sql" VESTRANO_OFFER_LINKED("warehouse_offer_candidate_keys") R"sql(
   WHERE id IN (old.offer_id, new.offer_id);
END;
)sql";
// The ledger run asks, per offer sold, whether the offer reached its
// marketplace after the sale; the successful pushes by offer and time answer
// that with one seek, whatever the length of the push history.
inline constexpr std::string_view k280_offer_push_success_by_offer = R"sql(
CREATE INDEX warehouse_event_offers_offer_sent_idx ON warehouse_event_offers (owner_id, offer_id, sent_at)
  WHERE status = 'success';
)sql";

// The shipments tab's view of the carrier shipments sent for orders pages
// them newest first, whole or by status, and counts them by status (the
// status index carries the two columns of its condition, so that the count
// reads the index alone).
inline constexpr std::string_view k281_order_shipments_view = R"sql(
CREATE INDEX shipments_order_date_idx ON shipments (owner_id, created_at, id)
  WHERE order_id IS NOT NULL AND account_id IS NOT NULL;
CREATE INDEX shipments_order_status_date_idx ON shipments (owner_id, status, created_at, id, order_id, account_id)
  WHERE order_id IS NOT NULL AND account_id IS NOT NULL;
)sql";

#undef VESTRANO_OFFER_EAN
#undef VESTRANO_CANDIDATE_KEY_CHANGED

// The search's stamps written by an UPDATE and a guarded INSERT instead of
// INSERT OR REPLACE: a trigger's writes take the conflict handling of the
// statement that fired it (OR IGNORE, an upsert's update), and neither form
// may leave a block's stamp where it was or refuse the write.
inline constexpr std::string_view k260_orders_search_stamps_any_form = R"sql(
DROP TRIGGER orders_search_stamp_ad;
CREATE TRIGGER orders_search_stamp_ad AFTER DELETE ON orders
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  UPDATE orders_search_blocks SET stamp = (SELECT max(stamp) FROM orders_search_blocks) + 1 WHERE block = old.id >> 8;
  INSERT INTO orders_search_blocks (block, stamp)
    SELECT old.id >> 8, coalesce((SELECT max(stamp) FROM orders_search_blocks), 0) + 1
    WHERE NOT EXISTS (SELECT 1 FROM orders_search_blocks WHERE block = old.id >> 8);
END;
DROP TRIGGER orders_search_stamp_ai;
CREATE TRIGGER orders_search_stamp_ai AFTER INSERT ON orders
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  UPDATE orders_search_blocks SET stamp = (SELECT max(stamp) FROM orders_search_blocks) + 1 WHERE block = new.id >> 8;
  INSERT INTO orders_search_blocks (block, stamp)
    SELECT new.id >> 8, coalesce((SELECT max(stamp) FROM orders_search_blocks), 0) + 1
    WHERE NOT EXISTS (SELECT 1 FROM orders_search_blocks WHERE block = new.id >> 8);
END;
DROP TRIGGER orders_search_stamp_au;
CREATE TRIGGER orders_search_stamp_au AFTER UPDATE OF id, external_id, customer_name, customer_city, customer_email ON orders
WHEN (old.id IS NOT new.id OR old.external_id IS NOT new.external_id OR old.customer_name IS NOT new.customer_name
  OR old.customer_city IS NOT new.customer_city OR old.customer_email IS NOT new.customer_email)
  AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  UPDATE orders_search_blocks SET stamp = (SELECT max(stamp) FROM orders_search_blocks) + 1 WHERE block = new.id >> 8;
  INSERT INTO orders_search_blocks (block, stamp)
    SELECT new.id >> 8, coalesce((SELECT max(stamp) FROM orders_search_blocks), 0) + 1
    WHERE NOT EXISTS (SELECT 1 FROM orders_search_blocks WHERE block = new.id >> 8);
END;
DROP TRIGGER orders_search_stamp_moved;
CREATE TRIGGER orders_search_stamp_moved AFTER UPDATE OF id ON orders
WHEN old.id >> 8 IS NOT new.id >> 8 AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  UPDATE orders_search_blocks SET stamp = (SELECT max(stamp) FROM orders_search_blocks) + 1 WHERE block = old.id >> 8;
  INSERT INTO orders_search_blocks (block, stamp)
    SELECT old.id >> 8, coalesce((SELECT max(stamp) FROM orders_search_blocks), 0) + 1
    WHERE NOT EXISTS (SELECT 1 FROM orders_search_blocks WHERE block = old.id >> 8);
END;
DROP TRIGGER order_items_search_stamp_ad;
CREATE TRIGGER order_items_search_stamp_ad AFTER DELETE ON order_items
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  UPDATE orders_search_blocks SET stamp = (SELECT max(stamp) FROM orders_search_blocks) + 1 WHERE block = old.order_id >> 8;
  INSERT INTO orders_search_blocks (block, stamp)
    SELECT old.order_id >> 8, coalesce((SELECT max(stamp) FROM orders_search_blocks), 0) + 1
    WHERE NOT EXISTS (SELECT 1 FROM orders_search_blocks WHERE block = old.order_id >> 8);
END;
DROP TRIGGER order_items_search_stamp_ai;
CREATE TRIGGER order_items_search_stamp_ai AFTER INSERT ON order_items
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  UPDATE orders_search_blocks SET stamp = (SELECT max(stamp) FROM orders_search_blocks) + 1 WHERE block = new.order_id >> 8;
  INSERT INTO orders_search_blocks (block, stamp)
    SELECT new.order_id >> 8, coalesce((SELECT max(stamp) FROM orders_search_blocks), 0) + 1
    WHERE NOT EXISTS (SELECT 1 FROM orders_search_blocks WHERE block = new.order_id >> 8);
END;
DROP TRIGGER order_items_search_stamp_au;
CREATE TRIGGER order_items_search_stamp_au AFTER UPDATE OF order_id, offer_id, offer_name, sku ON order_items
WHEN (old.order_id IS NOT new.order_id OR old.offer_id IS NOT new.offer_id OR old.offer_name IS NOT new.offer_name
  OR old.sku IS NOT new.sku)
  AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  UPDATE orders_search_blocks SET stamp = (SELECT max(stamp) FROM orders_search_blocks) + 1 WHERE block = new.order_id >> 8;
  INSERT INTO orders_search_blocks (block, stamp)
    SELECT new.order_id >> 8, coalesce((SELECT max(stamp) FROM orders_search_blocks), 0) + 1
    WHERE NOT EXISTS (SELECT 1 FROM orders_search_blocks WHERE block = new.order_id >> 8);
END;
DROP TRIGGER order_items_search_stamp_moved;
CREATE TRIGGER order_items_search_stamp_moved AFTER UPDATE OF order_id ON order_items
WHEN old.order_id >> 8 IS NOT new.order_id >> 8 AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  UPDATE orders_search_blocks SET stamp = (SELECT max(stamp) FROM orders_search_blocks) + 1 WHERE block = old.order_id >> 8;
  INSERT INTO orders_search_blocks (block, stamp)
    SELECT old.order_id >> 8, coalesce((SELECT max(stamp) FROM orders_search_blocks), 0) + 1
    WHERE NOT EXISTS (SELECT 1 FROM orders_search_blocks WHERE block = old.order_id >> 8);
END;
)sql";

// INSERT OR REPLACE (and REPLACE) of base rows that the triggers count: the
// rows it takes the place of are deleted by a DELETE of their own, whose
// triggers uncount them, before the new row goes in. SQLite deletes them
// itself without firing the delete triggers (recursive triggers off, as on
// this program's connections and most others). The row of the table's
// <table>_replaced goes in only under the outer statement's REPLACE (the
// trigger's own OR IGNORE gives way to it; the row without by_replace is
// then given its default); a plain INSERT, OR IGNORE or an upsert leaves the
// rows to SQLite's own conflict handling, as before. One such table per
// table, so that an INSERT compiles only its own table's deletion. A
// synchronisation batch (while it holds the row of orders_fts_deferral,
// inside its own write transaction) writes orders and lines by plain
// inserts and upserts only, so their guards stand aside for it.
//
// UPDATE OR REPLACE that moves a row's primary or unique key onto another
// row's takes the other row's place the same way, before the update: the
// rows the new key would replace go into <table>_replaced under the outer
// REPLACE only (a plain UPDATE still fails on the key, OR IGNORE still skips).
// The offers' and products' search entries follow a moved id too.
#define VESTRANO_REPLACED_BU(table, keys, changed, hits)                                      \
  "CREATE TRIGGER " table "_replaced_bu BEFORE UPDATE OF " keys " ON " table "\nWHEN " changed \
  "\nBEGIN\n  INSERT OR IGNORE INTO " table "_replaced SELECT *, NULL FROM (" hits ");\nEND;\n"
inline constexpr std::string_view k261_row_replacements = R"sql(
DROP TRIGGER offers_fts_au;
CREATE TRIGGER offers_fts_au AFTER UPDATE OF id, title, sku, external_id, marketplace_id ON offers BEGIN
  INSERT INTO offers_fts (offers_fts, rowid, search_norm) VALUES ('delete', old.id, old.search_norm);
  INSERT INTO offers_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
END;
DROP TRIGGER warehouse_products_fts_au;
CREATE TRIGGER warehouse_products_fts_au AFTER UPDATE OF id, name, sku, ean ON warehouse_products BEGIN
  INSERT INTO warehouse_products_fts (warehouse_products_fts, rowid, search_norm)
    VALUES ('delete', old.id, old.search_norm);
  INSERT INTO warehouse_products_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
END;
CREATE TABLE orders_replaced (k1 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER orders_replaced_bi BEFORE INSERT ON orders
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  INSERT OR IGNORE INTO orders_replaced (k1, by_replace)
  SELECT id, NULL FROM orders WHERE id = new.id
  UNION SELECT id, NULL FROM orders WHERE owner_id = new.owner_id AND account_id = new.account_id AND external_id = new.external_id;
END;
CREATE TRIGGER orders_replaced_ai AFTER INSERT ON orders_replaced BEGIN
  DELETE FROM orders WHERE id = new.k1;
  DELETE FROM orders_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE order_items_replaced (k1 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER order_items_replaced_bi BEFORE INSERT ON order_items
WHEN NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  INSERT OR IGNORE INTO order_items_replaced (k1, by_replace)
  SELECT id, NULL FROM order_items WHERE id = new.id;
END;
CREATE TRIGGER order_items_replaced_ai AFTER INSERT ON order_items_replaced BEGIN
  DELETE FROM order_items WHERE id = new.k1;
  DELETE FROM order_items_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE offers_replaced (k1 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER offers_replaced_bi BEFORE INSERT ON offers BEGIN
  INSERT OR IGNORE INTO offers_replaced (k1, by_replace)
  SELECT id, NULL FROM offers WHERE id = new.id
  UNION SELECT id, NULL FROM offers WHERE owner_id = new.owner_id AND account_id = new.account_id AND external_id = new.external_id;
END;
CREATE TRIGGER offers_replaced_ai AFTER INSERT ON offers_replaced BEGIN
  DELETE FROM offers WHERE id = new.k1;
  DELETE FROM offers_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE offer_details_replaced (k1 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER offer_details_replaced_bi BEFORE INSERT ON offer_details BEGIN
  INSERT OR IGNORE INTO offer_details_replaced (k1, by_replace)
  SELECT offer_id, NULL FROM offer_details WHERE offer_id = new.offer_id;
END;
CREATE TRIGGER offer_details_replaced_ai AFTER INSERT ON offer_details_replaced BEGIN
  DELETE FROM offer_details WHERE offer_id = new.k1;
  DELETE FROM offer_details_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE ksef_invoice_replaced (k1 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER ksef_invoice_replaced_bi BEFORE INSERT ON ksef_invoice BEGIN
  INSERT OR IGNORE INTO ksef_invoice_replaced (k1, by_replace)
  SELECT id, NULL FROM ksef_invoice WHERE id = new.id
  UNION SELECT id, NULL FROM ksef_invoice WHERE owner_id = new.owner_id AND credential_id = new.credential_id AND ksef_number = new.ksef_number;
END;
CREATE TRIGGER ksef_invoice_replaced_ai AFTER INSERT ON ksef_invoice_replaced BEGIN
  DELETE FROM ksef_invoice WHERE id = new.k1;
  DELETE FROM ksef_invoice_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE customer_returns_replaced (k1 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER customer_returns_replaced_bi BEFORE INSERT ON customer_returns BEGIN
  INSERT OR IGNORE INTO customer_returns_replaced (k1, by_replace)
  SELECT id, NULL FROM customer_returns WHERE id = new.id
  UNION SELECT id, NULL FROM customer_returns WHERE owner_id = new.owner_id AND account_id = new.account_id AND external_id = new.external_id;
END;
CREATE TRIGGER customer_returns_replaced_ai AFTER INSERT ON customer_returns_replaced BEGIN
  DELETE FROM customer_returns WHERE id = new.k1;
  DELETE FROM customer_returns_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE return_parcels_replaced (k1 ANY, k2 ANY, k3 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER return_parcels_replaced_bi BEFORE INSERT ON return_parcels BEGIN
  INSERT OR IGNORE INTO return_parcels_replaced (k1, k2, k3, by_replace)
  SELECT owner_id, return_id, waybill, NULL FROM return_parcels WHERE owner_id = new.owner_id AND return_id = new.return_id AND waybill = new.waybill;
END;
CREATE TRIGGER return_parcels_replaced_ai AFTER INSERT ON return_parcels_replaced BEGIN
  DELETE FROM return_parcels WHERE owner_id = new.k1 AND return_id = new.k2 AND waybill = new.k3;
  DELETE FROM return_parcels_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE return_item_sources_replaced (k1 ANY, k2 ANY, k3 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER return_item_sources_replaced_bi BEFORE INSERT ON return_item_sources BEGIN
  INSERT OR IGNORE INTO return_item_sources_replaced (k1, k2, k3, by_replace)
  SELECT owner_id, return_id, item_id, NULL FROM return_item_sources WHERE owner_id = new.owner_id AND return_id = new.return_id AND item_id = new.item_id;
END;
CREATE TRIGGER return_item_sources_replaced_ai AFTER INSERT ON return_item_sources_replaced BEGIN
  DELETE FROM return_item_sources WHERE owner_id = new.k1 AND return_id = new.k2 AND item_id = new.k3;
  DELETE FROM return_item_sources_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE warehouse_event_offers_replaced (k1 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER warehouse_event_offers_replaced_bi BEFORE INSERT ON warehouse_event_offers BEGIN
  INSERT OR IGNORE INTO warehouse_event_offers_replaced (k1, by_replace)
  SELECT id, NULL FROM warehouse_event_offers WHERE id = new.id
  UNION SELECT id, NULL FROM warehouse_event_offers WHERE event_id = new.event_id AND product_id = new.product_id AND offer_id = new.offer_id;
END;
CREATE TRIGGER warehouse_event_offers_replaced_ai AFTER INSERT ON warehouse_event_offers_replaced BEGIN
  DELETE FROM warehouse_event_offers WHERE id = new.k1;
  DELETE FROM warehouse_event_offers_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE warehouse_event_products_replaced (k1 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER warehouse_event_products_replaced_bi BEFORE INSERT ON warehouse_event_products BEGIN
  INSERT OR IGNORE INTO warehouse_event_products_replaced (k1, by_replace)
  SELECT id, NULL FROM warehouse_event_products WHERE id = new.id
  UNION SELECT id, NULL FROM warehouse_event_products WHERE event_id = new.event_id AND product_id = new.product_id AND owner_id = new.owner_id;
END;
CREATE TRIGGER warehouse_event_products_replaced_ai AFTER INSERT ON warehouse_event_products_replaced BEGIN
  DELETE FROM warehouse_event_products WHERE id = new.k1;
  DELETE FROM warehouse_event_products_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE warehouse_product_offers_replaced (k1 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER warehouse_product_offers_replaced_bi BEFORE INSERT ON warehouse_product_offers BEGIN
  INSERT OR IGNORE INTO warehouse_product_offers_replaced (k1, by_replace)
  SELECT id, NULL FROM warehouse_product_offers WHERE id = new.id;
END;
CREATE TRIGGER warehouse_product_offers_replaced_ai AFTER INSERT ON warehouse_product_offers_replaced BEGIN
  DELETE FROM warehouse_product_offers WHERE id = new.k1;
  DELETE FROM warehouse_product_offers_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE warehouse_deliveries_replaced (k1 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER warehouse_deliveries_replaced_bi BEFORE INSERT ON warehouse_deliveries BEGIN
  INSERT OR IGNORE INTO warehouse_deliveries_replaced (k1, by_replace)
  SELECT id, NULL FROM warehouse_deliveries WHERE id = new.id;
END;
CREATE TRIGGER warehouse_deliveries_replaced_ai AFTER INSERT ON warehouse_deliveries_replaced BEGIN
  DELETE FROM warehouse_deliveries WHERE id = new.k1;
  DELETE FROM warehouse_deliveries_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE accounts_replaced (k1 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER accounts_replaced_bi BEFORE INSERT ON accounts BEGIN
  INSERT OR IGNORE INTO accounts_replaced (k1, by_replace)
  SELECT id, NULL FROM accounts WHERE id = new.id
  UNION SELECT id, NULL FROM accounts WHERE owner_id = new.owner_id AND integration_id = new.integration_id
  UNION SELECT id, NULL FROM accounts WHERE owner_id = new.owner_id AND platform = new.platform AND account = new.account;
END;
CREATE TRIGGER accounts_replaced_ai AFTER INSERT ON accounts_replaced BEGIN
  DELETE FROM accounts WHERE id = new.k1;
  DELETE FROM accounts_replaced WHERE rowid = new.rowid;
END;
CREATE TABLE exchange_rates_replaced (k1 ANY, by_replace INTEGER NOT NULL DEFAULT 1) STRICT;
CREATE TRIGGER exchange_rates_replaced_bi BEFORE INSERT ON exchange_rates BEGIN
  INSERT OR IGNORE INTO exchange_rates_replaced (k1, by_replace)
  SELECT currency, NULL FROM exchange_rates WHERE currency = new.currency;
END;
CREATE TRIGGER exchange_rates_replaced_ai AFTER INSERT ON exchange_rates_replaced BEGIN
  DELETE FROM exchange_rates WHERE currency = new.k1;
  DELETE FROM exchange_rates_replaced WHERE rowid = new.rowid;
END;
)sql"
VESTRANO_REPLACED_BU("orders", "id, owner_id, account_id, external_id",
    "NOT EXISTS (SELECT 1 FROM orders_fts_deferral) AND (old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.account_id IS NOT new.account_id OR old.external_id IS NOT new.external_id)",
    "SELECT id FROM orders WHERE id = new.id AND id IS NOT old.id UNION SELECT id FROM orders WHERE owner_id = new.owner_id AND account_id = new.account_id AND external_id = new.external_id AND id IS NOT old.id")
VESTRANO_REPLACED_BU("order_items", "id",
    "NOT EXISTS (SELECT 1 FROM orders_fts_deferral) AND (old.id IS NOT new.id)",
    "SELECT id FROM order_items WHERE id = new.id")
VESTRANO_REPLACED_BU("offers", "id, owner_id, account_id, external_id",
    "(old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.account_id IS NOT new.account_id OR old.external_id IS NOT new.external_id)",
    "SELECT id FROM offers WHERE id = new.id AND id IS NOT old.id UNION SELECT id FROM offers WHERE owner_id = new.owner_id AND account_id = new.account_id AND external_id = new.external_id AND id IS NOT old.id")
VESTRANO_REPLACED_BU("offer_details", "offer_id",
    "(old.offer_id IS NOT new.offer_id)",
    "SELECT offer_id FROM offer_details WHERE offer_id = new.offer_id")
VESTRANO_REPLACED_BU("ksef_invoice", "id, owner_id, credential_id, ksef_number",
    "(old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.credential_id IS NOT new.credential_id OR old.ksef_number IS NOT new.ksef_number)",
    "SELECT id FROM ksef_invoice WHERE id = new.id AND id IS NOT old.id UNION SELECT id FROM ksef_invoice WHERE owner_id = new.owner_id AND credential_id = new.credential_id AND ksef_number = new.ksef_number AND id IS NOT old.id")
VESTRANO_REPLACED_BU("customer_returns", "id, owner_id, account_id, external_id",
    "(old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.account_id IS NOT new.account_id OR old.external_id IS NOT new.external_id)",
    "SELECT id FROM customer_returns WHERE id = new.id AND id IS NOT old.id UNION SELECT id FROM customer_returns WHERE owner_id = new.owner_id AND account_id = new.account_id AND external_id = new.external_id AND id IS NOT old.id")
VESTRANO_REPLACED_BU("return_parcels", "owner_id, return_id, waybill",
    "(old.owner_id IS NOT new.owner_id OR old.return_id IS NOT new.return_id OR old.waybill IS NOT new.waybill)",
    "SELECT owner_id, return_id, waybill FROM return_parcels WHERE owner_id = new.owner_id AND return_id = new.return_id AND waybill = new.waybill")
VESTRANO_REPLACED_BU("return_item_sources", "owner_id, return_id, item_id",
    "(old.owner_id IS NOT new.owner_id OR old.return_id IS NOT new.return_id OR old.item_id IS NOT new.item_id)",
    "SELECT owner_id, return_id, item_id FROM return_item_sources WHERE owner_id = new.owner_id AND return_id = new.return_id AND item_id = new.item_id")
VESTRANO_REPLACED_BU("warehouse_event_offers", "id, event_id, product_id, offer_id",
    "(old.id IS NOT new.id OR old.event_id IS NOT new.event_id OR old.product_id IS NOT new.product_id OR old.offer_id IS NOT new.offer_id)",
    "SELECT id FROM warehouse_event_offers WHERE id = new.id AND id IS NOT old.id UNION SELECT id FROM warehouse_event_offers WHERE event_id = new.event_id AND product_id = new.product_id AND offer_id = new.offer_id AND id IS NOT old.id")
VESTRANO_REPLACED_BU("warehouse_event_products", "id, event_id, product_id, owner_id",
    "(old.id IS NOT new.id OR old.event_id IS NOT new.event_id OR old.product_id IS NOT new.product_id OR old.owner_id IS NOT new.owner_id)",
    "SELECT id FROM warehouse_event_products WHERE id = new.id AND id IS NOT old.id UNION SELECT id FROM warehouse_event_products WHERE event_id = new.event_id AND product_id = new.product_id AND owner_id = new.owner_id AND id IS NOT old.id")
VESTRANO_REPLACED_BU("warehouse_product_offers", "id",
    "(old.id IS NOT new.id)",
    "SELECT id FROM warehouse_product_offers WHERE id = new.id")
VESTRANO_REPLACED_BU("warehouse_deliveries", "id",
    "(old.id IS NOT new.id)",
    "SELECT id FROM warehouse_deliveries WHERE id = new.id")
VESTRANO_REPLACED_BU("accounts", "id, owner_id, integration_id, platform, account",
    "(old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id OR old.integration_id IS NOT new.integration_id OR old.platform IS NOT new.platform OR old.account IS NOT new.account)",
    "SELECT id FROM accounts WHERE id = new.id AND id IS NOT old.id UNION SELECT id FROM accounts WHERE owner_id = new.owner_id AND integration_id = new.integration_id AND id IS NOT old.id UNION SELECT id FROM accounts WHERE owner_id = new.owner_id AND platform = new.platform AND account = new.account AND id IS NOT old.id")
VESTRANO_REPLACED_BU("exchange_rates", "currency",
    "(old.currency IS NOT new.currency)",
    "SELECT currency FROM exchange_rates WHERE currency = new.currency");

// An UPDATE trigger fires only for the columns its UPDATE OF list names, so
// each list names every column the trigger reads from the row: the columns
// its entry is filed under (a moved id, a moved owner), those it is computed
// from and those its WHEN clause compares. Deliveries' search entries follow
// a moved id, the warehouse history's search gets the update trigger it
// lacked (only the id can change there: the rest is refused), and a
// placement moved to another owner is checked against that owner's place.
// In the other triggers the added columns change nothing today (their WHEN
// clause stands aside, or what they write moves with the row), but a later
// body can no longer rely on a column the list leaves out.
inline constexpr std::string_view k300_update_triggers_watch_what_they_read = R"sql(
CREATE TRIGGER warehouse_event_products_fts_au AFTER UPDATE OF id, name, sku ON warehouse_event_products BEGIN
  INSERT INTO warehouse_event_products_fts (warehouse_event_products_fts, rowid, search_norm)
    VALUES ('delete', old.id, old.search_norm);
  INSERT INTO warehouse_event_products_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
END;
DROP TRIGGER warehouse_deliveries_fts_au;
CREATE TRIGGER warehouse_deliveries_fts_au AFTER UPDATE OF id, supplier ON warehouse_deliveries BEGIN
  INSERT INTO warehouse_deliveries_fts (warehouse_deliveries_fts, rowid, search_norm)
    VALUES ('delete', old.id, old.search_norm);
  INSERT INTO warehouse_deliveries_fts (rowid, search_norm) VALUES (new.id, new.search_norm);
END;

DROP TRIGGER warehouse_placements_place_update;
CREATE TRIGGER warehouse_placements_place_update BEFORE UPDATE OF owner_id, place_id, level ON warehouse_placements
WHEN NOT EXISTS (SELECT 1 FROM warehouse_map_objects m
                  WHERE m.owner_id = new.owner_id AND m.id = new.place_id
                    AND m.kind IN ('pallet', 'rack')
                    AND (new.level IS NULL OR new.level < m.levels))
BEGIN
  SELECT RAISE(ABORT, 'warehouse_placements: brak palety/regału albo półka poza zakresem');
END;

DROP TRIGGER orders_foreign_pln_au;
CREATE TRIGGER orders_foreign_pln_au AFTER UPDATE OF id, amount_minor, currency ON orders WHEN new.currency <> 'PLN'
BEGIN
  UPDATE orders SET foreign_pln_minor = (
    SELECT CAST(round(new.amount_minor * CAST(r.mid AS REAL)) AS INTEGER) FROM exchange_rates r
    WHERE r.currency = new.currency)
  WHERE id = new.id;
END;

DROP TRIGGER order_list_sort_keys_au;
CREATE TRIGGER order_list_sort_keys_au
AFTER UPDATE OF id, owner_id, ordered_at, amount_minor, currency, foreign_pln_minor, courier_name ON orders
WHEN (old.ordered_at IS NOT new.ordered_at OR old.amount_pln_minor IS NOT new.amount_pln_minor
  OR old.amount_minor IS NOT new.amount_minor OR old.courier_name IS NOT new.courier_name)
  AND NOT EXISTS (SELECT 1 FROM orders_fts_deferral)
BEGIN
  UPDATE order_list_key_blocks
    SET stamp = (SELECT max(stamp) FROM order_list_key_blocks WHERE owner_id = new.owner_id) + 1
    WHERE owner_id = new.owner_id AND block = new.id >> 8;
END;

DROP TRIGGER order_list_key_blocks_stamp_au;
CREATE TRIGGER order_list_key_blocks_stamp_au AFTER UPDATE OF owner_id, block, keys ON order_list_key_blocks
WHEN old.keys IS NOT new.keys AND old.owner_id IS new.owner_id AND old.block IS new.block
BEGIN
  UPDATE order_list_key_blocks
    SET stamp = (SELECT max(stamp) FROM order_list_key_blocks WHERE owner_id = new.owner_id) + 1
    WHERE owner_id = new.owner_id AND block = new.block;
END;

DROP TRIGGER warehouse_event_offers_count_au;
CREATE TRIGGER warehouse_event_offers_count_au AFTER UPDATE OF id, owner_id, event_id, product_id, status ON warehouse_event_offers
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

DROP TRIGGER warehouse_event_offers_sent_at;
CREATE TRIGGER warehouse_event_offers_sent_at AFTER UPDATE OF id, status ON warehouse_event_offers
WHEN new.status = 'success' AND old.status IS NOT 'success'
BEGIN
  UPDATE warehouse_event_offers SET sent_at = (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) WHERE id = new.id;
END;

DROP TRIGGER warehouse_map_objects_place_changed;
CREATE TRIGGER warehouse_map_objects_place_changed AFTER UPDATE OF id, owner_id, kind, levels ON warehouse_map_objects
WHEN old.kind IS NOT new.kind OR old.levels IS NOT new.levels
BEGIN
  DELETE FROM warehouse_placements
   WHERE owner_id = new.owner_id AND place_id = new.id AND new.kind NOT IN ('pallet', 'rack');
  UPDATE warehouse_placements SET level = NULL
   WHERE owner_id = new.owner_id AND place_id = new.id AND level >= new.levels;
END;

DROP TRIGGER warehouse_offer_candidate_eans_accounts_au;
CREATE TRIGGER warehouse_offer_candidate_eans_accounts_au AFTER UPDATE OF id, platform ON accounts
WHEN lower(old.platform) IS NOT lower(new.platform)
BEGIN
  UPDATE warehouse_offer_candidate_keys SET ean = (CASE WHEN (SELECT json_valid(d.data) FROM offer_details d WHERE d.offer_id = warehouse_offer_candidate_keys.id) IS NOT 0 THEN (SELECT e.ean FROM v_warehouse_offer_eans e WHERE e.offer_id = warehouse_offer_candidate_keys.id AND e.owner_id = warehouse_offer_candidate_keys.owner_id) END) WHERE account_id = new.id;

END;

DROP TRIGGER warehouse_offer_candidate_keys_linked_au;
CREATE TRIGGER warehouse_offer_candidate_keys_linked_au AFTER UPDATE OF id, owner_id, linked ON warehouse_offer_candidate_keys
WHEN (old.id IS NOT new.id OR old.owner_id IS NOT new.owner_id) AND new.linked IS NOT (EXISTS (SELECT 1 FROM warehouse_product_offers l WHERE l.owner_id = new.owner_id AND l.offer_id = new.id))
BEGIN
  UPDATE warehouse_offer_candidate_keys SET linked = EXISTS (SELECT 1 FROM warehouse_product_offers l WHERE l.owner_id = new.owner_id AND l.offer_id = new.id) WHERE id = new.id;
END;

DROP TRIGGER warehouse_products_changed_at;
CREATE TRIGGER warehouse_products_changed_at AFTER UPDATE OF id, quantity, reserved ON warehouse_products
WHEN old.quantity IS NOT new.quantity OR old.reserved IS NOT new.reserved
BEGIN
  UPDATE warehouse_products SET changed_at = (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) WHERE id = new.id;
END;
)sql";

// A return's operations by their kind, newest last: the return's panel and
// its receipt read the latest operation of each kind, which without it means
// reading every refund and rejection ever made.
inline constexpr std::string_view k313_return_operations_by_return = R"sql(
CREATE INDEX return_operations_return_idx ON return_operations (owner_id, return_id, kind, id);
)sql";

// The shipments tab's default view lists every shipment without an order,
// newest first: its index carries the columns the view shows, so that the
// rows are read from the index alone rather than from a shipment row each,
// spread over years of shipments of orders.
inline constexpr std::string_view k350_separate_shipments_view_index = R"sql(
DROP INDEX shipments_separate_date_idx;
CREATE INDEX shipments_separate_date_idx ON shipments (owner_id, created_at, id, order_id, account_id, status,
  cancellable, carrier, service_name, master_number, recipient_name, recipient_city)
  WHERE order_id IS NULL;
)sql";

// The order view's status index carries the shipments' searched text as
// well: a search that finds nearly every shipment counts them by status
// from the index alone, checking the text on each entry, without reading a
// shipment row each. One index wider rather than one more: a shipment's
// save writes the entry it wrote already.
inline constexpr std::string_view k360_order_shipments_status_index_with_text = R"sql(
DROP INDEX shipments_order_status_date_idx;
CREATE INDEX shipments_order_status_date_idx ON shipments (owner_id, status, created_at, id, order_id, account_id,
  search_norm)
  WHERE order_id IS NOT NULL AND account_id IS NOT NULL;
)sql";

// The returns page rows show the platform's own decision on a return (its
// kind, reason, amount and payment, as the details keep it), so that the list
// tells a return the platform accepted and paid, or rejected, from one still
// to be settled. The view gains it and the rows are filled again from it.
inline constexpr std::string_view k390_returns_page_rows_platform_decision = R"sql(
DROP VIEW v_return_page_rows;
CREATE VIEW v_return_page_rows AS
)sql" VESTRANO_RETURN_PAGE_ROW_FIELDS R"sql(,
         'platformDecision', r.details_json -> '$.platformDecision') AS shown
FROM customer_returns r;
DELETE FROM return_page_rows;
INSERT INTO return_page_rows (id, customer_city, amount_minor, currency, handled_by_platform, shown)
  SELECT id, customer_city, amount_minor, currency, handled_by_platform, shown FROM v_return_page_rows;
)sql";

// Allegro returns stored as finished at the platform (its FINISHED, which the
// sync keeps as "completed") before their platform decision was kept with
// them: a completed Allegro withdrawal with no refund of the seller's was
// finished by Allegro, as the sync now records it. Rows that already hold a
// decision, or a refund, are left alone; the page rows follow through their
// update trigger. Rejected returns are not marked: a seller's own rejection
// kept here looks the same as Allegro's. An open Allegro return without a
// decision (received here, its refund still to come) may have been finished
// at the platform meanwhile, which its stored status does not tell: its sync
// fingerprint is dropped, so that the next sync reads it again once and keeps
// the decision its listing shows.
inline constexpr std::string_view k400_allegro_finished_returns_decision = R"sql(
UPDATE customer_returns
SET details_json = json_set(details_json, '$.platformDecision', json('{"kind":"finished"}')), version = version + 1
WHERE status = 'completed' AND type = 'withdrawal' AND external_id IS NOT NULL
  AND coalesce(json_type(details_json, '$.refund'), 'null') = 'null'
  AND coalesce(json_type(details_json, '$.platformDecision'), 'null') = 'null'
  AND EXISTS (SELECT 1 FROM accounts a WHERE a.id = customer_returns.account_id
              AND a.owner_id = customer_returns.owner_id AND lower(a.platform) = 'allegro');
UPDATE customer_returns SET sync_fingerprint = NULL
WHERE status NOT IN ('completed', 'rejected') AND sync_fingerprint IS NOT NULL
  AND coalesce(json_type(details_json, '$.platformDecision'), 'null') = 'null'
  AND EXISTS (SELECT 1 FROM accounts a WHERE a.id = customer_returns.account_id
              AND a.owner_id = customer_returns.owner_id AND lower(a.platform) = 'allegro');
)sql";

// Received returns that InPost Merchant accepted were closed by their
// receipt while the platform was still paying them, or before its payment
// was read: they wait for that payment again (the sync reads them until it
// is paid, and a declined one is paid again). Their fingerprints go, so that
// the next sync takes their list entries afresh.
inline constexpr std::string_view k460_returns_wait_for_platform_payment = R"sql(
UPDATE customer_returns
SET details_json = json_set(details_json, '$.status', 'approved'), sync_fingerprint = NULL, version = version + 1
WHERE status = 'completed'
  AND json_extract(details_json, '$.platformDecision.kind') = 'accepted'
  AND coalesce(json_extract(details_json, '$.platformDecision.refundState'), 'pending') = 'pending'
  AND json_type(details_json, '$.receipt') = 'object'
  AND coalesce(json_type(details_json, '$.rejection'), 'null') = 'null'
  AND coalesce(json_extract(details_json, '$.refund.state'), 'failed') = 'failed';
)sql";

#undef VESTRANO_RETURN_PAGE_ROW_FIELDS

// A push that ended in an error may still have set the marketplace's stock
// (an operation still running when the program stopped waiting, an answer
// lost on the way): it is stamped as sent like a confirmed one, so that the
// ledger run sends the fall again to an offer such a push may have set back.
// A push queued again is not sent until it is taken: its stamp goes. The
// stamped pushes by offer and time answer the ledger's question with one seek.
inline constexpr std::string_view k611_offer_push_sent_at_unconfirmed = R"sql(
DROP TRIGGER warehouse_event_offers_sent_at;
CREATE TRIGGER warehouse_event_offers_sent_at AFTER UPDATE OF id, status ON warehouse_event_offers
WHEN old.status IS NOT new.status
BEGIN
  UPDATE warehouse_event_offers
     SET sent_at = CASE WHEN new.status IN ('success', 'error') THEN )sql" VESTRANO_NOW R"sql( END
   WHERE id = new.id;
END;
UPDATE warehouse_event_offers SET sent_at = NULL WHERE status = 'pending' AND sent_at IS NOT NULL;
DROP INDEX warehouse_event_offers_offer_sent_idx;
CREATE INDEX warehouse_event_offers_offer_sent_idx ON warehouse_event_offers (owner_id, offer_id, sent_at)
  WHERE sent_at IS NOT NULL;
)sql";

}  // namespace vestrano::db::scripts

#include "db/migrations/migrations.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/search_text.hpp"
#include "db/migrations/scripts.hpp"
#include "db/migrations/table_rebuild.hpp"
#include "db/repository/invoices/invoices_list.hpp"
#include "db/repository/offers/offers_list.hpp"
#include "db/repository/orders/orders_list_columns.hpp"
#include "db/repository/returns/returns_list.hpp"
#include "db/repository/warehouse/warehouse_lists.hpp"

namespace vestrano::db {

namespace {
constexpr Migration kMigrations[] = {
    {"001_orders", scripts::k001_orders},
    {"002_auth", scripts::k002_auth},
    {"003_offers", scripts::k003_offers},
    {"004_jobs_offer_details", scripts::k004_jobs_offer_details},
    {"005_job_listings", scripts::k005_job_listings},
    {"006_order_details", scripts::k006_order_details},
    {"007_courier_pickups", scripts::k007_courier_pickups},
    {"008_shipments", scripts::k008_shipments},
    {"009_senders", scripts::k009_senders},
    {"010_shipment_sync", scripts::k010_shipment_sync},
    {"011_photo_uploads", scripts::k011_photo_uploads},
    {"012_warehouse_catalog", scripts::k012_warehouse_catalog},
    {"013_warehouse_maps", scripts::k013_warehouse_maps},
    {"014_warehouse_event_log", scripts::k014_warehouse_event_log},
    {"015_warehouse_deliveries", scripts::k015_warehouse_deliveries},
    {"017_dashboard", scripts::k017_dashboard},
    {"999_seed_demo", ""},
    {"019_warehouse_stock_queue", scripts::k019_warehouse_stock_queue},
    {"020_warehouse_offer_eans", scripts::k020_warehouse_offer_eans},
    {"021_warehouse_delivery_idempotency", scripts::k021_warehouse_delivery_idempotency},
    {"022_warehouse_order_stock_ledger", scripts::k022_warehouse_order_stock_ledger},
    {"023_warehouse_manual_stock", scripts::k023_warehouse_manual_stock},
    {"024_returns", scripts::k024_returns},
    {"025_return_item_sources", scripts::k025_return_item_sources},
    {"026_shipment_send_operations", scripts::k026_shipment_send_operations},
    {"028_orders_search", scripts::k028_orders_search},
    {"029_account_store_urls", scripts::k029_account_store_urls},
    {"030_invoices", scripts::k030_invoices},
    {"031_shipment_send_unresolved_index", scripts::k031_shipment_send_unresolved_index},
    {"032_invoice_ksef_dates", scripts::k032_invoice_ksef_dates},
    {"033_account_disconnect", scripts::k033_account_disconnect},
    {"034_photo_releases", scripts::k034_photo_releases},
    {"035_return_sync_skips", scripts::k035_return_sync_skips},
    {"036_warehouse_marketplace_eans", scripts::k036_warehouse_marketplace_eans},
    {"037_parcel_presets", scripts::k037_parcel_presets},
    {"038_send_parcel_points", scripts::k038_send_parcel_points},
    {"039_shipment_parcel_cancel", scripts::k039_shipment_parcel_cancel},
    {"040_invoice_drafts", scripts::k040_invoice_drafts},
    {"041_order_buyer_message", scripts::k041_order_buyer_message},
    {"042_dashboard_indexes", scripts::k042_dashboard_indexes},
    {"043_orders_list", scripts::k043_orders_list},
    {"047_dashboard_items", scripts::k047_dashboard_items},
    {"048_orders_items_quantity", scripts::k048_orders_items_quantity},
    {"049_orders_save_indexes", scripts::k049_orders_save_indexes},
    {"050_orders_fts_deferral", scripts::k050_orders_fts_deferral},
    {"051_orders_amount_pln", scripts::k051_orders_amount_pln},
    {"060_orders_fts_first_letters", scripts::k060_orders_fts_first_letters},
    {"080_warehouse_order_stock_applied", scripts::k080_warehouse_order_stock_applied},
    {"081_orders_list_keys", scripts::k081_orders_list_keys},
    {"082_orders_items_quantity_in_batch", scripts::k082_orders_items_quantity_in_batch},
    {"083_offers_page_counts", scripts::k083_offers_page_counts},
    // The returns list's kept tables: written by its schema step (below).
    {"087_returns_page_keys", ""},
    {"089_warehouse_event_offers_product_pending", scripts::k089_warehouse_event_offers_product_pending},
    {"095_offer_create_intents", scripts::k095_offer_create_intents},
    {"104_ksef_invoice_send_generation", scripts::k104_ksef_invoice_send_generation},
    {"107_shipment_send_recovery", scripts::k107_shipment_send_recovery},
    {"113_integration_disconnect_cleanups", scripts::k113_integration_disconnect_cleanups},
    // The invoices list's kept tables: written by its schema step (below).
    {"120_invoices_page_counts", ""},
    {"121_orders_list_counts_in_batch", scripts::k121_orders_list_counts_in_batch},
    {"122_offer_status_ids_version", scripts::k122_offer_status_ids_version},
    {"123_order_list_key_stamps", scripts::k123_order_list_key_stamps},
    {"124_orders_one_tab_index", scripts::k124_orders_one_tab_index},
    {"125_courier_pickup_commands", scripts::k125_courier_pickup_commands},
    {"126_offer_push_sent_at", scripts::k126_offer_push_sent_at},
    // The catalogue's and the stock history's counts: written by their lists'
    // schema steps (below).
    {"127_warehouse_product_counts", ""},
    {"128_warehouse_event_counts", ""},
    {"133_offers_sort_indexes_with_account", scripts::k133_offers_sort_indexes_with_account},
    {"136_ksef_invoice_unsettled_index", scripts::k136_ksef_invoice_unsettled_index},
    {"130_orders_amount_index_without_nulls", scripts::k130_orders_amount_index_without_nulls},
    {"150_list_versions", scripts::k150_list_versions},
    {"140_orders_courier_code_name_index", scripts::k140_orders_courier_code_name_index},
    {"146_orders_search_on_text_change", scripts::k146_orders_search_on_text_change},
    // The offer candidates' counts and mark: written by their list's schema
    // step (below), as are the catalogue's, the history's and the deliveries'
    // marks.
    {"143_warehouse_offer_candidate_counts", ""},
    {"144_warehouse_offer_candidates_ean_subquery", scripts::k144_warehouse_offer_candidates_ean_subquery},
    {"137_returns_page_rows", scripts::k137_returns_page_rows},
    {"170_invoice_list_moves", ""},
    {"180_warehouse_offer_candidates_fts", scripts::k180_warehouse_offer_candidates_fts},
    {"160_orders_list_days", scripts::k160_orders_list_days},
    {"200_warehouse_offer_candidate_eans", scripts::k200_warehouse_offer_candidate_eans},
    {"190_orders_list_sort_key_stamps", scripts::k190_orders_list_sort_key_stamps},
    {"210_orders_list_courier_name_stamps", scripts::k210_orders_list_courier_name_stamps},
    {"230_orders_search_stamps", scripts::k230_orders_search_stamps},
    {"220_warehouse_offer_candidate_links", scripts::k220_warehouse_offer_candidate_links},
    {"280_offer_push_success_by_offer", scripts::k280_offer_push_success_by_offer},
    {"281_order_shipments_view", scripts::k281_order_shipments_view},
    {"260_orders_search_stamps_any_form", scripts::k260_orders_search_stamps_any_form},
    {"261_row_replacements", scripts::k261_row_replacements},
    {"300_update_triggers_watch_what_they_read", scripts::k300_update_triggers_watch_what_they_read},
    {"310_storage_record_days", scripts::k310_storage_record_days},
    {"311_shipments_search", scripts::k311_shipments_search},
    {"312_record_replacements", scripts::k312_record_replacements},
    {"320_returns_list_mark", ""},
    {"321_returns_page_keys_in_place", ""},
    {"322_offers_list_mark_with_search", scripts::k322_offers_list_mark_with_search},
    {"330_warehouse_list_versions", ""},
    {"340_orders_list_mark", scripts::k340_orders_list_mark},
    {"313_return_operations_by_return", scripts::k313_return_operations_by_return},
    {"350_separate_shipments_view_index", scripts::k350_separate_shipments_view_index},
    {"360_order_shipments_status_index_with_text", scripts::k360_order_shipments_status_index_with_text},
    {"370_orders_storage_days_once", scripts::k370_orders_storage_days_once},
    {"380_order_shipments_shown_search", scripts::k380_order_shipments_shown_search},
    {"390_returns_page_rows_platform_decision", scripts::k390_returns_page_rows_platform_decision},
    {"400_allegro_finished_returns_decision", scripts::k400_allegro_finished_returns_decision},
    {"410_shipments_search_folded", scripts::k410_shipments_search_folded},
    {"440_warehouse_import_stagings", scripts::k440_warehouse_import_stagings},
    {"450_shipments_list_mark", scripts::k450_shipments_list_mark},
    {"451_shipments_date_indexes_with_text", scripts::k451_shipments_date_indexes_with_text},
    {"452_shipment_parcels_numbers_index", scripts::k452_shipment_parcels_numbers_index},
    {"453_separate_shipments_mark", scripts::k453_separate_shipments_mark},
    {"455_warehouse_search_prefixes", scripts::k455_warehouse_search_prefixes},
    {"456_separate_shipments_moves", scripts::k456_separate_shipments_moves},
    {"457_shipments_list_moves_dated", scripts::k457_shipments_list_moves_dated},
    {"460_returns_wait_for_platform_payment", scripts::k460_returns_wait_for_platform_payment},
    {"466_shipments_outside_dispatch_order", scripts::k466_shipments_outside_dispatch_order},
    {"470_warehouse_import_guard", scripts::k470_warehouse_import_guard},
    {"471_return_component_names", scripts::k471_return_component_names},
    {"485_full_text_search_fold", scripts::k485_full_text_search_fold},
    // The vendor's identity of the account a row holds, so that an account
    // is told from another of the same name.
    {"490_accounts_external_account_id", "ALTER TABLE accounts ADD COLUMN external_account_id TEXT;"},
    {"491_warehouse_import_scope", scripts::k491_warehouse_import_scope},
    {"495_search_fold_without_diacritics", scripts::k495_search_fold_without_diacritics},
    {"500_orders_search_two_letters", scripts::k500_orders_search_two_letters},
    {"501_warehouse_search_stamps", scripts::k501_warehouse_search_stamps},
    {"502_integration_connects", scripts::k502_integration_connects},
    {"503_accounts_by_vendor_identity", "", rebuild_accounts_without_name_key},
    {"510_warehouse_order_stock_ledger_offers", scripts::k510_warehouse_order_stock_ledger_offers},
    {"520_warehouse_order_stock_ledger_replaced", scripts::k520_warehouse_order_stock_ledger_replaced},
    {"530_integration_removals", scripts::k530_integration_removals},
    {"580_return_sync_skips_told_until_over", scripts::k580_return_sync_skips_told_until_over},
    // A repair's browser sign-in that only the seller can tie to the pressed
    // row keeps the integration it waits on the seller's answer for.
    {"560_integration_connects_question",
     "ALTER TABLE integration_connects ADD COLUMN question_integration_id INTEGER;"},
    // An account the seller told apart from another of its name: matched by
    // its integration or the vendor's identity only, never by the name.
    {"561_accounts_named_apart",
     "ALTER TABLE accounts ADD COLUMN named_apart INTEGER NOT NULL DEFAULT 0 CHECK (named_apart IN (0, 1));"},
    {"540_warehouse_order_stock_hand_lines", scripts::k540_warehouse_order_stock_hand_lines},
    {"550_warehouse_order_stock_out_of_step", scripts::k550_warehouse_order_stock_out_of_step},
    {"551_warehouse_order_stock_ledger_unusable", scripts::k551_warehouse_order_stock_ledger_unusable},
    {"552_warehouse_order_stock_recheck", scripts::k552_warehouse_order_stock_recheck},
    // Pieces a return's receipt gave back to a product before a warehouse
    // import replaced it, per line of the return ('' where the receipt's
    // units do not tell the lines), until the product that stands for it
    // takes them or the receipt no longer counts them.
    {"590_return_receipt_stock_before_import",
     "CREATE TABLE return_receipt_stock_before_import (\n"
     "  owner_id INTEGER NOT NULL,\n"
     "  return_id INTEGER NOT NULL,\n"
     "  product_id INTEGER NOT NULL,\n"
     "  item_id TEXT NOT NULL,\n"
     "  quantity INTEGER NOT NULL CHECK (quantity > 0),\n"
     "  PRIMARY KEY (owner_id, return_id, product_id, item_id),\n"
     "  FOREIGN KEY (return_id, owner_id) REFERENCES customer_returns (id, owner_id) ON DELETE CASCADE\n"
     ") STRICT, WITHOUT ROWID;"},
    {"592_warehouse_order_stock_unusable_marks", scripts::k592_warehouse_order_stock_unusable_marks},
    // The integration a key connect's own answer named, kept with the connect
    // before anything else can be lost, so that whichever list settles the
    // connect settles it as the press that provably made it.
    {"595_integration_connects_created",
     "ALTER TABLE integration_connects ADD COLUMN created_integration_id INTEGER;"},
    {"600_warehouse_order_stock_hand_asks", scripts::k600_warehouse_order_stock_hand_asks},
    {"601_warehouse_order_stock_edited_lines", scripts::k601_warehouse_order_stock_edited_lines},
    // A disconnect's clean-up is kept before the disconnect leaves, marked
    // unconfirmed until the vendor's list shows the integration gone, so
    // that one whose answer was lost is finished once a list tells it went.
    {"610_integration_disconnect_cleanups_unconfirmed",
     "ALTER TABLE integration_disconnect_cleanups ADD COLUMN unconfirmed INTEGER NOT NULL DEFAULT 0 "
     "CHECK (unconfirmed IN (0, 1));"},
    {"611_offer_push_sent_at_unconfirmed", scripts::k611_offer_push_sent_at_unconfirmed},
    // A draft whose upload left (its answer lost, or the program stopped)
    // waits for KSeF's word as a pending invoice does: KSeF may hold it.
    {"612_invoice_drafts_uploaded_pending",
     "UPDATE ksef_invoice SET status = 'pending' WHERE status = 'draft' AND upload_session_reference IS NOT NULL;"},
    {"620_order_invoice_links_waiting", scripts::k620_order_invoice_links_waiting},
    // A send a restore carried over for an order the restored data lacks
    // waits for that order under its account and external id (the orders
    // sync stores it again), and is tied to it then.
    {"621_shipment_sends_waiting_for_order", scripts::k621_shipment_sends_waiting_for_order},
    // A queued photo release the storage refused keeps the refusal and its
    // time: it stays queued, behind what was queued before the refusal, and
    // the releases after it go on.
    {"625_photo_releases_refusals",
     "ALTER TABLE photo_releases ADD COLUMN refused_at TEXT;\n"
     "ALTER TABLE photo_releases ADD COLUMN refusal TEXT;"},
    // A refund or rejection a restore carried over for a return the restored
    // data lacks waits for that return (the returns sync stores it again).
    {"626_return_operations_waiting", scripts::k626_return_operations_waiting},
    // A parcel of a recorded pickup that a restore carried over without its
    // shipment waits for the shipment (the shipments sync stores it again)
    // and is taken by the pickup then.
    {"627_courier_pickup_parcels_waiting", scripts::k627_courier_pickup_parcels_waiting},
    // An Allegro cancel command is kept before it is sent and asked about
    // by a later press while its end is not known.
    {"628_shipment_cancel_commands", scripts::k628_shipment_cancel_commands},
    // An order's searched text holds its lines in their stored order.
    {"629_orders_search_lines_in_order", scripts::k629_orders_search_lines_in_order},
    // An order whose stock lines wait for the seller's hand stays through
    // the clean-up.
    {"630_storage_orders_stock_unsettled", scripts::k630_storage_orders_stock_unsettled},
    // Those orders' rows are written from one reading of their lines.
    {"631_storage_orders_stock_read_once", scripts::k631_storage_orders_stock_read_once},
    // A kept pickup command is marked once its create may have left: Allegro
    // not knowing it then tells only that it has not arrived, or not yet.
    {"632_courier_pickup_commands_left",
     "ALTER TABLE courier_pickup_commands ADD COLUMN create_left INTEGER NOT NULL DEFAULT 0 "
     "CHECK (create_left IN (0, 1));"},
};
static_assert(std::size(kMigrations) == 152);

AppError with_cause(std::string text, AppError cause) {
  return std::move(cause).context(std::move(text));
}

// Schema written from a declaration in the code rather than by migrations of
// its own: the lists' kept tables and their triggers, from each list's
// declaration (orders_list_columns.hpp, returns_list.hpp, invoices_list.hpp,
// offers_list.hpp, warehouse_lists.hpp). A step's text drops what an earlier form of
// it made, makes it again and fills it from the base rows; it runs after the
// last migration whenever the file holds no mark of that very text, so that
// a change of the declaration reaches every database, new or old, in the
// form the migrations before it left. Its mark is a view whose text carries
// the digest of the step's text, read with the schema version.
struct SchemaStep {
  std::string_view name;
  std::string_view sql;
};
constexpr SchemaStep kSchemaSteps[] = {
    {"orders_list", orders::kListSchemaSql},
    {"returns_list", returns::ListSql::schema},
    {"invoices_list", invoices::ListSql::schema},
    {"offers_list", offers::ListSql::schema},
    {"warehouse_products_list", warehouse::products::ListSql::schema},
    {"warehouse_events_list", warehouse::events::ListSql::schema},
    {"deliveries_list", warehouse::deliveries::ListSql::schema},
    {"offer_candidates_list", warehouse::candidates::ListSql::schema},
};

std::string step_mark(const SchemaStep& step) {
  std::uint64_t digest = 14695981039346656037ULL;  // FNV-1a
  auto add = [&](std::string_view text) {
    for (const unsigned char c : text) {
      digest ^= c;
      digest *= 1099511628211ULL;
    }
  };
  add(step.sql);
  // A step that keeps folded text (vestrano_fold) is written again by a new
  // fold: its mark carries the fold's version.
  if (step.sql.find("vestrano_fold") != std::string_view::npos) add(fmt::format("\nfold {}", kSearchFoldVersion));
  return fmt::format("CREATE VIEW schema_step_{} AS SELECT '{:016x}' AS digest", step.name, digest);
}

// The marks of every step, in the order the schema lists them by name.
std::string step_marks() {
  std::vector<std::pair<std::string_view, std::string>> marks;
  for (const auto& step : kSchemaSteps) marks.emplace_back(step.name, step_mark(step));
  std::sort(marks.begin(), marks.end());
  std::string out;
  for (const auto& [name, mark] : marks) out += (out.empty() ? "" : "\n") + mark;
  return out;
}

constexpr std::string_view kVersionAndMarks =
    "SELECT (SELECT user_version FROM pragma_user_version), coalesce((SELECT group_concat(sql, char(10)) FROM "
    "(SELECT sql FROM sqlite_schema WHERE type = 'view' AND name LIKE 'schema\\_step\\_%' ESCAPE '\\' "
    "ORDER BY name)), '')";

Status write_schema_steps(Connection& conn) {
  for (const auto& step : kSchemaSteps) {
    if (auto ok = begin_immediate(conn); !ok)
      return fail(with_cause("Nie udało się otworzyć transakcji migracji", std::move(ok.error())));
    const std::string mark = step_mark(step);
    const std::string view = fmt::format("schema_step_{}", step.name);
    auto written = [&]() -> Status {
      auto stored = query_optional_row(conn, "SELECT sql FROM sqlite_schema WHERE type = 'view' AND name = ?1",
                                       {view}, [](const Row& row) { return row.column_text(0); });
      if (!stored) return fail(std::move(stored.error()));
      if (*stored && **stored == mark) return {};
      if (auto ok = conn.execute_batch(step.sql); !ok) return ok;
      if (auto ok = conn.execute_batch("DROP VIEW IF EXISTS " + view + ";\n" + mark); !ok) return ok;
      return {};
    }();
    if (!written) {
      (void)rollback(conn);
      return fail(with_cause(fmt::format("Migracja {} nie powiodła się", step.name), std::move(written.error())));
    }
    if (auto ok = commit(conn); !ok) {
      (void)rollback(conn);
      return fail(with_cause(fmt::format("Nie udało się zatwierdzić migracji {}", step.name), std::move(ok.error())));
    }
  }
  return {};
}

// How many references of each table find no row, as the foreign key check
// counts them.
Result<std::map<std::string, std::int64_t>> broken_references(Connection& conn) {
  auto rows = query_row_list(conn, "SELECT \"table\", count(*) FROM pragma_foreign_key_check GROUP BY 1", {},
                             [](const Row& row) -> Result<std::pair<std::string, std::int64_t>> {
                               auto table = row.column_text(0);
                               if (!table) return fail(std::move(table.error()));
                               auto count = row.column_i64(1);
                               if (!count) return fail(std::move(count.error()));
                               return std::pair{std::move(*table), *count};
                             });
  if (!rows) return fail(std::move(rows.error()));
  return std::map<std::string, std::int64_t>(rows->begin(), rows->end());
}

// The first table with more broken references after a rebuild than before it.
std::optional<std::string> newly_broken(const std::map<std::string, std::int64_t>& before,
                                        const std::map<std::string, std::int64_t>& after) {
  for (const auto& [table, count] : after) {
    const auto was = before.find(table);
    if (count > (was == before.end() ? 0 : was->second)) return table;
  }
  return std::nullopt;
}

Status migrate(Connection& conn, int target) {
  std::string marks;
  auto version = query_one_row(conn, kVersionAndMarks, {}, [&](const Row& row) -> Result<std::int64_t> {
    auto text = row.column_text(1);
    if (!text) return fail(std::move(text.error()));
    marks = std::move(*text);
    return row.column_i64(0);
  });
  if (!version)
    return fail(with_cause("Nie udało się odczytać wersji schematu bazy", std::move(version.error())));
  const auto count = static_cast<std::int64_t>(std::size(kMigrations));
  if (*version < 0) return fail(AppError::fixed("PRAGMA user_version zwróciło wartość spoza zakresu"));
  if (*version > count)
    return fail(AppError::message(fmt::format(
        "Baza jest w wersji {}, a ta wersja aplikacji zna tylko {}. Plik bazy pochodzi najpewniej z "
        "nowszego wydania programu.",
        *version, count)));
  for (auto position = *version + 1; position <= target; ++position) {
    const Migration& m = kMigrations[position - 1];
    // A rebuild runs with the foreign keys off (they cannot change inside a
    // transaction), and they are on again whatever it ends with.
    if (m.rebuild)
      if (auto ok = conn.execute_batch("PRAGMA foreign_keys = OFF;"); !ok)
        return fail(with_cause(fmt::format("Migracja {} nie powiodła się", m.name), std::move(ok.error())));
    struct KeysOnAgain {
      Connection& conn;
      bool active;
      ~KeysOnAgain() {
        if (active) (void)conn.execute_batch("PRAGMA foreign_keys = ON;");
      }
    } keys_on_again{conn, m.rebuild != nullptr};
    if (auto ok = begin_immediate(conn); !ok)
      return fail(with_cause("Nie udało się otworzyć transakcji migracji", std::move(ok.error())));
    // On each failure below the migration's own error is the one returned;
    // a failed rollback leaves the transaction to the pool's rollback on
    // return.
    if (auto ok = conn.execute_batch(m.sql); !ok) {
      (void)rollback(conn);
      return fail(with_cause(fmt::format("Migracja {} nie powiodła się", m.name), std::move(ok.error())));
    }
    if (m.rebuild) {
      // Every reference that found its row before the rebuild still finds
      // it. A file may hold references that were broken before (rows written
      // with the foreign keys off by an older version): those are no fault of
      // the rebuild and must not keep the program from starting.
      auto before = broken_references(conn);
      auto rebuilt = before ? m.rebuild(conn) : fail(std::move(before.error()));
      if (rebuilt) {
        auto after = broken_references(conn);
        if (!after) rebuilt = fail(std::move(after.error()));
        else if (auto table = newly_broken(*before, *after))
          rebuilt = fail(AppError::message(fmt::format("odwołania tabeli {} nie znajdują swoich wierszy", *table)));
      }
      if (!rebuilt) {
        (void)rollback(conn);
        return fail(with_cause(fmt::format("Migracja {} nie powiodła się", m.name), std::move(rebuilt.error())));
      }
    }
    if (auto ok = conn.execute_batch(fmt::format("PRAGMA user_version = {}", position)); !ok) {
      (void)rollback(conn);
      return fail(with_cause(fmt::format("Nie udało się zapisać wersji schematu po {}", m.name),
                             std::move(ok.error())));
    }
    if (auto ok = commit(conn); !ok) {
      (void)rollback(conn);
      return fail(with_cause(fmt::format("Nie udało się zatwierdzić migracji {}", m.name),
                             std::move(ok.error())));
    }
  }
  if (target == count && (*version < count || marks != step_marks())) return write_schema_steps(conn);
  return {};
}
// The name after `at` in a statement of a step's text: "DROP" or "CREATE",
// then "VIRTUAL" (a virtual table), the kind of object, "IF EXISTS" or "IF
// NOT EXISTS", and the name; empty where the text says none of that.
struct NamedObject {
  std::string name;
  bool virtual_table = false;
};
std::optional<NamedObject> object_named_at(std::string_view sql, std::size_t at) {
  const auto word = [&](std::string_view w) {
    if (sql.substr(at, w.size()) != w || at + w.size() >= sql.size() || sql[at + w.size()] != ' ') return false;
    at += w.size() + 1;
    return true;
  };
  if (!word("DROP") && !word("CREATE")) return std::nullopt;
  NamedObject out;
  out.virtual_table = word("VIRTUAL");
  if (!word("TABLE") && !word("TRIGGER") && !word("VIEW") && !word("INDEX")) return std::nullopt;
  if (word("IF")) {
    (void)word("NOT");
    if (!word("EXISTS")) return std::nullopt;
  }
  const std::size_t begin = at;
  while (at < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[at])) || sql[at] == '_')) ++at;
  if (at == begin) return std::nullopt;
  out.name = std::string(sql.substr(begin, at - begin));
  return out;
}

}  // namespace

const std::set<std::string>& schema_step_object_names() {
  static const std::set<std::string> names = [] {
    std::set<std::string> out;
    for (const auto& step : kSchemaSteps) {
      out.insert(fmt::format("schema_step_{}", step.name));
      // Statements begin their lines; a trigger's body holds none of these.
      std::size_t at = 0;
      while (at < step.sql.size()) {
        if (auto named = object_named_at(step.sql, at)) {
          // A full-text table's own tables go with it.
          if (named->virtual_table)
            for (const char* shadow : {"_data", "_idx", "_content", "_docsize", "_config"})
              out.insert(named->name + shadow);
          out.insert(std::move(named->name));
        }
        const std::size_t line_end = step.sql.find('\n', at);
        if (line_end == std::string_view::npos) break;
        at = line_end + 1;
      }
    }
    return out;
  }();
  return names;
}

Status write_schema_steps_now(Connection& conn) { return write_schema_steps(conn); }

std::span<const Migration> migrations() { return kMigrations; }

Status run_schema_migrations(Connection& conn) {
  return migrate(conn, static_cast<int>(std::size(kMigrations)));
}

Status run_schema_migrations_up_to(Connection& conn, int target) { return migrate(conn, target); }

}  // namespace vestrano::db

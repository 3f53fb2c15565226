#pragma once
// The catalogue of every error code the program returns to the front end.
#include <array>
#include <string_view>

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "core/app_error.hpp"

namespace vestrano::err {

// X(name): the code "err_<name>".
#define VESTRANO_ERROR_CODES(X) \
  X(local_timeout) \
  X(server_unauthorized) \
  X(order_not_found) \
  X(local_database) \
  X(local_disk_full) \
  X(local_busy) \
  X(not_available) \
  X(request_rejected) \
  X(server_generic) \
  X(server_unavailable) \
  X(server_no_session) \
  X(rate_try_later) \
  X(rate_try_tomorrow) \
  X(password_incorrect) \
  X(organization_selection_required) \
  X(image_quota_exceeded) \
  X(platform_rate_limited) \
  X(platform_not_found) \
  X(platform_rejected) \
  X(platform_redirected) \
  X(browser_login_cancelled) \
  X(browser_login_failed) \
  X(browser_login_timeout) \
  X(browser_no_browser) \
  X(integration_token) \
  X(integration_reconnect) \
  X(integration_unknown_account) \
  X(integration_account_ambiguous) \
  X(integration_invalid_credentials) \
  X(integration_provider_unavailable) \
  X(integration_clock) \
  X(integration_already_connected) \
  X(integration_other_account) \
  X(integration_repair_incomplete) \
  X(integration_repair_unsettled) \
  X(integration_repair_working) \
  X(integration_disconnect_unsettled) \
  X(integration_sign_in_unfinished) \
  X(integration_sign_in_question) \
  X(backup_busy) \
  X(backup_invalid) \
  X(backup_damaged) \
  X(backup_newer_version) \
  X(backup_not_found) \
  X(backup_conflict) \
  X(backup_too_large) \
  X(backup_too_many_labels) \
  X(backup_storage_full) \
  X(warehouse_backup_invalid) \
  X(warehouse_backup_cancelled) \
  X(warehouse_import_running) \
  X(warehouse_import_replaced) \
  X(order_no_platform_id) \
  X(order_cancelled) \
  X(order_no_parcels) \
  X(orders_not_saved) \
  X(dashboard_invalid_range) \
  X(dashboard_invalid_settings) \
  X(offer_write_pending) \
  X(offer_field_not_clearable) \
  X(offer_create_uncertain) \
  X(server_no_answer) \
  X(allegro_offer_cannot_become_draft) \
  X(offer_photos_downloading) \
  X(offer_photos_already_imported) \
  X(offer_not_found) \
  X(offer_base_photos_missing) \
  X(offer_base_photos_pending) \
  X(offer_not_from_job) \
  X(offer_photo_format) \
  X(offer_photo_too_large) \
  X(offer_product_name_required) \
  X(offer_price_required) \
  X(offer_number_too_large) \
  X(offers_job_nothing_to_copy) \
  X(offers_job_offer_missing) \
  X(offers_sync_ids_required) \
  X(offers_sync_no_matching_link) \
  X(bulk_edit_allegro_not_applied) \
  X(bulk_edit_erli_not_confirmed) \
  X(bulk_edit_inpost_merchant_not_applied) \
  X(allegro_product_image_required) \
  X(erli_field_required) \
  X(erli_image_required) \
  X(erli_sku_required) \
  X(erli_not_buyable) \
  X(inpost_merchant_field_required) \
  X(inpost_merchant_image_required) \
  X(inpost_merchant_product_id_required) \
  X(inpost_merchant_offer_rejected) \
  X(inpost_merchant_offer_validation) \
  X(inpost_merchant_command_failed) \
  X(warehouse_offer_missing) \
  X(warehouse_stock_unconfirmed) \
  X(warehouse_sync_disabled) \
  X(warehouse_ean_taken) \
  X(shipment_not_found) \
  X(shipment_no_external_id) \
  X(shipment_not_cancellable) \
  X(shipment_cancel_rejected) \
  X(shipment_cancel_unconfirmed) \
  X(shipment_not_offered) \
  X(shipment_method_mismatch) \
  X(shipment_carrier_required) \
  X(shipment_tracking_required) \
  X(shipment_sender_missing) \
  X(shipment_sender_incomplete) \
  X(shipment_recipient_email) \
  X(shipment_parcel_required) \
  X(shipment_extra_amount_invalid) \
  X(shipment_previous_unconfirmed) \
  X(shipment_result_unconfirmed) \
  X(shipment_send_running) \
  X(shipment_sent_local_unconfirmed) \
  X(shipment_sent_not_saved_no_numbers) \
  X(shipment_sent_not_saved) \
  X(allegro_shipment_order_only) \
  X(allegro_shipment_sender_missing) \
  X(allegro_shipment_service_unavailable) \
  X(allegro_shipment_rejected) \
  X(erli_shipment_order_only) \
  X(erli_shipment_method_unavailable) \
  X(erli_shipment_method_unsupported) \
  X(erli_single_parcel_only) \
  X(erli_parcel_over_limit) \
  X(shipx_courier_address_required) \
  X(shipx_courier_instruction_unsupported) \
  X(shipx_courier_sender_address_required) \
  X(shipx_extra_amount_required) \
  X(shipx_extra_unsupported) \
  X(shipx_locker_non_standard) \
  X(shipx_locker_point_required) \
  X(shipx_parcel_size_invalid) \
  X(shipx_pickup_separate) \
  X(shipx_sender_required) \
  X(shipx_single_parcel_only) \
  X(shipx_template_required) \
  X(shipx_organization) \
  X(shipx_permission) \
  X(shipx_service_unavailable) \
  X(shipx_service_no_points) \
  X(parcel_width_required) \
  X(parcel_height_required) \
  X(parcel_length_required) \
  X(parcel_weight_required) \
  X(parcel_template_unknown) \
  X(parcel_preset_invalid) \
  X(parcel_preset_name_taken) \
  X(parcel_preset_not_found) \
  X(parcel_no_label) \
  X(sender_not_found) \
  X(sender_field_required) \
  X(map_search_unavailable) \
  X(pickup_no_shipments) \
  X(pickup_shipment_not_ready) \
  X(pickup_shipment_taken) \
  X(pickup_pending) \
  X(pickup_not_accepted) \
  X(pickup_slot_invalid) \
  X(pickup_ordered_not_saved) \
  X(pickup_ordered_not_saved_no_number) \
  X(label_not_returned) \
  X(label_store_failed) \
  X(label_printer_no_default) \
  X(label_printer_unavailable) \
  X(label_print_rejected) \
  X(label_print_failed) \
  X(label_not_printed_settled) \
  X(label_pdfium_missing) \
  X(returns_not_saved) \
  X(return_order_unavailable) \
  X(return_refund_failed) \
  X(return_refund_partial) \
  X(return_refund_declined_balance) \
  X(return_refund_declined_exceeded) \
  X(return_refund_amount_needed) \
  X(return_refund_unconfirmed) \
  X(return_refund_id_unconfirmed) \
  X(return_refund_not_found) \
  X(return_refund_platform_only) \
  X(return_refund_item_id_invalid) \
  X(allegro_refund_failed) \
  X(allegro_refund_partial) \
  X(allegro_refund_amount_differs) \
  X(inpost_merchant_refund_amount_differs) \
  X(return_reject_code_unsupported) \
  X(return_reject_decision_differs) \
  X(return_reject_reason_required) \
  X(return_reject_unconfirmed) \
  X(invoice_not_found) \
  X(invoice_not_pending) \
  X(invoice_not_correctable) \
  X(invoice_number_taken) \
  X(invoice_order_invoiced) \
  X(invoice_order_not_linked) \
  X(invoice_sent_not_saved) \
  X(invoice_send_unconfirmed) \
  X(invoice_issue_cut_off) \
  X(invoice_no_ksef_number) \
  X(invoice_no_upo) \
  X(invoice_buyer_incomplete) \
  X(invoice_vat_missing) \
  X(invoice_exemption_missing) \
  X(invoice_exchange_rate) \
  X(invoice_line_value_missing) \
  X(invoice_line_rate_missing) \
  X(invoice_line_rate_unknown) \
  X(invoice_seller_not_found) \
  X(invoice_seller_invalid) \
  X(invoice_seller_nip_taken) \
  X(invoice_seller_no_ksef) \
  X(invoice_xml_hash) \
  X(ksef_auth_timeout) \
  X(ksef_session_rejected) \
  X(ksef_refused) \
  X(ksef_nip_invalid) \
  X(ksef_account_has_unsent) \
  X(ksef_certificate_file) \
  X(ksef_certificate_usage) \
  X(ksef_key_file) \
  X(ksef_key_password) \
  X(ksef_key_mismatch) \
  X(ksef_offline_certificate_file) \
  X(ksef_offline_certificate_usage) \
  X(ksef_offline_certificate_expired) \
  X(ksef_offline_certificate_missing) \
  X(ksef_offline_key_file) \
  X(ksef_offline_key_password) \
  X(ksef_offline_key_mismatch) \
  X(ksef_backup_invalid) \
  X(ksef_backup_not_found) \
  X(ksef_backup_limit) \
  X(ksef_backup_password) \
  X(ksef_backup_password_weak) \
  X(search_too_long) \
  X(local_write_timeout) \

#define VESTRANO_ERROR_CODE_CONSTANT(name) inline constexpr std::string_view name = "err_" #name;
VESTRANO_ERROR_CODES(VESTRANO_ERROR_CODE_CONSTANT)
#undef VESTRANO_ERROR_CODE_CONSTANT

#define VESTRANO_ERROR_CODE_ENTRY(name) std::string_view{"err_" #name},
inline constexpr std::array all_codes{VESTRANO_ERROR_CODES(VESTRANO_ERROR_CODE_ENTRY)};
#undef VESTRANO_ERROR_CODE_ENTRY

// Whether `text` is one of the codes of the catalogue.
bool is_known_code(std::string_view text);

// Whether `text` is a failure of the catalogue: a known code alone, or one
// followed by ":" and its detail.
bool is_coded_failure(std::string_view text);

// Whether `text` has the shape of an error code: "err_" then [a-z0-9_]+.
bool looks_like_code(std::string_view text);

// A message error whose message is the code (a built text).
AppError code_error(std::string_view code);

// The code, ":" and the detail as compact JSON (object keys in byte order).
std::string format_code_with_detail(std::string_view code, const nlohmann::json& detail);

// A message error whose message is format_code_with_detail(code, detail).
AppError code_with_detail_error(std::string_view code, const nlohmann::json& detail);

// True when a layer of the chain is a pool time-out or an SQLite failure whose
// primary result code is SQLITE_BUSY.
bool is_db_timeout(const AppError& error);
// True when a layer of the chain is an SQLite failure whose primary result
// code is SQLITE_BUSY: a write that waited for the database's lock.
bool is_db_lock_wait(const AppError& error);
// A full disk: SQLite's SQLITE_FULL, or an input/output failure carrying
// ENOSPC or EDQUOT, anywhere in the chain.
bool is_disk_full(const AppError& error);
// A write to an owner's warehouse refused because an import of it stages
// (the guard of the replaced tables aborts with the code as its text).
bool is_warehouse_import_running(const AppError& error);
// A write whose request may have reached its peer while no answer came
// ("err_server_no_answer" anywhere in the chain): whether the peer did it is
// not known, and the seller must be told so, with the way to check.
bool is_unanswered_write(const AppError& error);

}  // namespace vestrano::err

#include "send_parcel_support.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "backup/restore_over_live.hpp"
#include "core/json/json.hpp"
#include "db/repository/shipping/send_journal.hpp"

namespace vestrano::shipping::testing {

records::SendParcelCarrierParams read_send(std::string_view text) {
  auto params = json::read<records::SendParcelParams>(text);
  EXPECT_TRUE(params) << params.error().message;
  return std::get<records::SendParcelCarrierParams>(*params);
}

SendParcelFixture::SendParcelFixture() : CarrierFixture("inpost") {
  erli_integration = server.add_integration(7, "erli", "butik");
  erli_account = store->add_account(7, erli_integration, "erli");
  auto pool = db::open_database_pool(dir_.file("vestrano.sqlite3"));
  EXPECT_TRUE(pool.has_value());
  db_ = *pool;
  auto c = db::get_pooled_connection(db_);
  db::testing::sign_in(**c, 7);
  shipx_row_ = db::testing::add_account(**c, 7, integration, "inpost", "nadania");
  erli_row_ = db::testing::add_account(**c, 7, erli_integration, "erli", "butik");
  db::testing::exec(**c, "INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name, "
                         "customer_name, customer_city, amount_minor) VALUES (42, 7, " + std::to_string(erli_row_) +
                         ", 'ERLI-42', '2026-12-01T10:00:00.000Z', 'to-ship', 'InPost', 'Jan', 'Warszawa', 1999)");
  db::testing::exec(**c, "INSERT INTO order_details (order_id, owner_id, external_order_id, delivery_method, "
                         "delivery_name, delivery_street, delivery_postal_code, delivery_city, delivery_country, "
                         "payment_status, payment_method) VALUES (42, 7, 'ERLI-42', 'Paczkomat', 'Jan', 'Długa 5', "
                         "'00-001', 'Warszawa', 'PL', 'paid', 'online')");
}

SendParcelJob SendParcelFixture::job(CarrierSend carrier, std::optional<std::int64_t> order,
                                     std::vector<std::string> parcels) {
  SendParcelJob job;
  job.db = db_;
  job.runtime = &rt;
  job.owner = 7;
  job.account_id = shipx_row_;
  job.order_id = order;
  job.operation_id = db::shipping::shipment_send_operation_id(order, parcels);
  job.params = read_send(kLockerSend);
  if (!order) job.params.orderId.reset();
  job.platform.courier = true;
  job.platform.integration = platforms::CourierIntegration::Inpost;
  job.label_paths = labels::LabelPaths{label_folder()};
  job.carrier = std::move(carrier);
  return job;
}

Result<records::CarrierResult> SendParcelFixture::send(SendParcelJob job) {
  return run(send_parcel_with_operation_journal(std::move(job)));
}

PendingSendEnv SendParcelFixture::recovery_env(decltype(PendingSendEnv::lookup) lookup) {
  PendingSendEnv env;
  env.db = db_;
  env.runtime = &rt;
  env.owner = 7;
  env.label_paths = labels::LabelPaths{label_folder()};
  env.lookup = std::move(lookup);
  return env;
}

std::int64_t SendParcelFixture::count(std::string_view sql) {
  auto c = db::get_pooled_connection(db_);
  return db::testing::scalar(**c, sql);
}

std::string SendParcelFixture::text(std::string_view sql) {
  auto c = db::get_pooled_connection(db_);
  return db::testing::text_scalar(**c, sql);
}

void SendParcelFixture::exec(std::string_view sql) {
  auto c = db::get_pooled_connection(db_);
  db::testing::exec(**c, sql);
}

std::string SendParcelFixture::take_backup() {
  const auto copy = dir_.file("backup.sqlite3");
  backup::testing::take_backup_copy(db_, copy);
  return copy;
}

void SendParcelFixture::restore(const std::string& copy) {
  backup::testing::restore_over_live(db_, dir_.file("vestrano.sqlite3"), copy, 7);
}

std::string answer(const Result<records::CarrierResult>& result) {
  if (!result) return "failed: " + result.error().text();
  return json::write_text(*result);
}

}  // namespace vestrano::shipping::testing

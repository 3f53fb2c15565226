/*
 * Builds one scenario in the Allegro fake, the vendor's account store and a real database, and
 * hands out refund and receive jobs that run against it. The fixture's constructor signs the owner
 * in, stores the account, seeds the fake and then the database, so each id exists before the step
 * that needs it. Jobs start from base_job, which points them at the fixture's own runtime, client,
 * clock and event list, so a job must not outlive its fixture. use_merchant moves the stored
 * return to the InPost Merchant fake for jobs made afterwards.
 */
#include "returns_actions_support.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "db/sqlite.hpp"
#include "net/http_client.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"

namespace vestrano::orchestrators::returns::testing {

using Json = nlohmann::json;

// The amounts and quantities here have to agree with seed_returns_database and full_refund, which
// state the same order in minor units. Change one and the other two must follow.
void seed_allegro_return(fakes::FakeAllegroServer& allegro) {
  // A demo order gives the shape of a checkout form; its ids, payment and
  // lines are made ours.
  allegro.seed_demo_account(5, 1);
  // front() needs at least one form, so the demo account has to be seeded before this line.
  Json form = allegro.checkout_form(allegro.checkout_form_ids().front());
  form["id"] = kOrderId;
  form["payment"] = {{"id", kPaymentId}, {"type", "ONLINE"}, {"provider", "PAYU"}};
  // A copy, taken before lineItems is replaced below. It keeps the demo line's remaining fields,
  // which the lambda doesn't set.
  const Json first = form["lineItems"][0];
  auto line = [&](std::string_view id, std::string_view offer, double quantity, std::string_view price) {
    Json item = first;
    item["id"] = id;
    item["offer"] = {{"id", offer}, {"name", fmt::format("Oferta {}", offer)}};
    item["quantity"] = quantity;
    item["price"] = {{"amount", price}, {"currency", "PLN"}};
    // Both prices are equal, so the line carries no discount.
    item["originalPrice"] = item["price"];
    return item;
  };
  form["lineItems"] = Json::array({line(kLine1, "of-1", 2, "25.00"), line(kLine2, "of-2", 1, "49.99")});
  allegro.add_checkout_form(form);
  // The return names goods by offer, not by order line. Both offers come back in their full
  // quantity.
  allegro.add_customer_return({{"id", kReturnId},
                               {"createdAt", "2026-06-01T12:00:00.000Z"},
                               {"orderId", kOrderId},
                               {"items", Json::array({{{"offerId", "of-1"}, {"quantity", 2}},
                                                      {{"offerId", "of-2"}, {"quantity", 1}}})},
                               {"status", "DELIVERED"}});
}

std::int64_t seed_returns_database(db::Connection& conn, std::int64_t account_row) {
  auto run = [&](const std::string& sql) { db::testing::exec(conn, sql); };
  // 11298 is the whole order with delivery: 2 × 2500 + 4999 + 1299. The order's id is the literal
  // 1, which the details, items and return rows below refer to.
  run(fmt::format("INSERT INTO orders (id, owner_id, account_id, external_id, ordered_at, status, courier_name,"
                  " customer_name, customer_city, amount_minor, currency) VALUES (1, {0}, {1}, '{2}',"
                  " '2026-06-01T10:00:00.000Z', 'shipped', 'InPost', 'Jan', 'Łódź', 11298, 'PLN')",
                  kOwner, account_row, kOrderId));
  run(fmt::format("INSERT INTO order_details (order_id, owner_id, delivery_method, delivery_cost_minor,"
                  " delivery_name, delivery_street, delivery_postal_code, delivery_city, delivery_country,"
                  " payment_status, payment_method, paid_amount_minor) VALUES (1, {}, 'Paczkomat', 1299,"
                  " 'Jan', 'Polna 1', '00-001', 'Łódź', 'PL', 'paid', 'ONLINE', 11298)",
                  kOwner));
  run("INSERT INTO order_items (order_id, offer_id, offer_name, quantity, unit_price_minor)"
      " VALUES (1, 'of-1', 'Kubek', 2, 2500), (1, 'of-2', 'Talerz', 1, 4999)");

  records::ReturnDetails d;
  d.parcels = {{"WB-1", "INPOST"}};
  d.customerName = "Jan Kowalski";
  // The item ids are the order's line ids, the same ones full_refund puts in its lines. That is
  // how a refund line finds its item.
  d.items = {{std::string(kLine1), "Kubek", "K-1", std::nullopt, {2500, "PLN"}, 2, std::nullopt, {}, std::nullopt},
             {std::string(kLine2), "Talerz", "T-1", std::nullopt, {4999, "PLN"}, 1, std::nullopt, {}, std::nullopt}};
  d.delivery = Money{1299, "PLN"};
  d.capabilities.refundViaApi = true;
  d.capabilities.rejectViaApi = true;
  d.status = records::ReturnStatus::Received;
  // The details document is bound as a parameter, so the quotes in its JSON need no escaping.
  auto inserted = conn.execute(
      "INSERT INTO customer_returns (owner_id, account_id, order_id, external_id, reported_at, value_minor, currency,"
      " details_json) VALUES (?1, ?2, 1, ?3, '2026-06-01T12:00:00.000Z', 11298, 'PLN', ?4)",
      {kOwner, account_row, kReturnId, json::write_text(d)});
  EXPECT_TRUE(inserted.has_value()) << inserted.error().full_text();
  // Read before the next INSERT, which would replace the connection's last row id.
  const auto id = conn.last_insert_rowid();
  run(fmt::format("INSERT INTO return_item_sources (owner_id, return_id, item_id, offer_external_id) VALUES"
                  " ({0}, {1}, '{2}', 'of-1'), ({0}, {1}, '{3}', 'of-2')",
                  kOwner, id, kLine1, kLine2));
  return id;
}

// Takes the first return with status NEW, edits it and leaves the others as the demo made them. If
// there is none, the test is marked failed and the id is empty, which use_merchant checks.
std::string seed_new_merchant_return(fakes::FakeInpostMerchantServer& merchant) {
  merchant.seed_demo(20);
  for (const auto& id : merchant.return_ids()) {
    if (merchant.return_details(id)["status"] != "NEW") continue;
    merchant.edit_return(id, [](Json& r) {
      // 500.00 leaves room for the full refund of 112.98.
      r["remainingRefundAmount"] = {{"amount", 500.0}, {"currency", "PLN"}};
      r.erase("refundId");
    });
    return id;
  }
  ADD_FAILURE() << "the demo has no new return";
  return {};
}

records::RefundReturnParams full_refund(std::int64_t return_id, std::string note) {
  records::RefundReturnParams p;
  p.returnId = std::to_string(return_id);
  p.method = records::RefundMethod::Api;
  // Line amounts are totals, not unit prices: two pieces at 2500 make 5000.
  p.lines = {{std::string(kLine1), {5000, "PLN"}}, {std::string(kLine2), {4999, "PLN"}}};
  p.delivery = {1299, "PLN"};
  p.note = std::move(note);
  return p;
}

ReturnsActionFixture::ReturnsActionFixture() {
  sign_in(kOwner);
  allegro_integration = server.add_integration(kOwner, "allegro", "sklep");
  allegro_account = store->add_account(kOwner, allegro_integration, "allegro");
  client = platforms::new_allegro_api_client(http::make_curl_client({}), *ctx, allegro_account,
                                             allegro.origin() + "/", allegro.origin(), "https://docs.example.test/a");
  // Set before base_job hands out copies of the client.
  client.clock = &clock;
  seed_allegro_return(allegro);
  auto pool = db::open_database_pool(dir_.file("vestrano.sqlite3"));
  EXPECT_TRUE(pool.has_value());
  db_ = *pool;
  auto c = db::get_pooled_connection(db_);
  db::testing::sign_in(**c, kOwner);
  // The account has two ids: allegro_account from the vendor's store, used by the client, and
  // allegro_row_ from the database, used by the seeded rows.
  allegro_row_ = db::testing::add_account(**c, kOwner, allegro_integration, "allegro", "sklep");
  return_id_ = seed_returns_database(**c, allegro_row_);
  // The seller accepted the goods: the return is approved with its receipt.
  db::testing::exec(**c, fmt::format("UPDATE customer_returns SET details_json = json_set(details_json, '$.status',"
                                     " 'approved', '$.receipt', json('{{\"receivedAt\":\"2026-06-02T10:00:00+00:00\","
                                     "\"items\":[]}}')) WHERE id = {}",
                                     return_id_));
}

ReturnsActionJob ReturnsActionFixture::base_job() {
  ReturnsActionJob job;
  job.db = db_;
  job.runtime = &rt;
  job.owner = kOwner;
  // The account id asked for is ignored; whichever it is, the job gets a copy of the fixture's
  // client.
  job.clients.allegro = [this](std::int64_t) -> Result<platforms::AllegroApiClient> { return client; };
  if (merchant_)
    job.clients.inpost_merchant = [this, merchant = merchant_, account = merchant_account_](std::int64_t) {
      // The organization is resolved anew on each call, with a new HTTP client. The fake is held
      // by plain pointer and must outlive the job.
      return inpost_merchant::resolve_inpost_merchant_organization(*ctx, account, http::make_curl_client({}),
                                                                   merchant->origin(), &clock);
    };
  job.emit = [this](std::string_view name, const records::ReturnOperationEvent& data) {
    // The lock lets take_events run while a job is still sending. The name is a view, so it is
    // copied before being kept.
    std::lock_guard lock(events_mutex_);
    events_.emplace_back(std::string(name), data);
  };
  return job;
}

RefundReturnJob ReturnsActionFixture::refund_job(records::RefundReturnParams params) {
  RefundReturnJob job;
  // Assigns the shared base part alone; the refund's own parameters are set after it.
  static_cast<ReturnsActionJob&>(job) = base_job();
  job.params = std::move(params);
  return job;
}

Result<records::ReturnDetails> ReturnsActionFixture::refund(records::RefundReturnParams params) {
  return run(refund_return(refund_job(std::move(params))));
}

Result<records::ReturnDetails> ReturnsActionFixture::receive(records::ReceiveReturnParams params) {
  ReceiveReturnJob job;
  static_cast<ReturnsActionJob&>(job) = base_job();
  job.params = std::move(params);
  return run(receive_return(std::move(job)));
}

std::string ReturnsActionFixture::use_merchant(fakes::FakeInpostMerchantServer& merchant) {
  const auto id = seed_new_merchant_return(merchant);
  EXPECT_FALSE(id.empty());
  const auto integration = server.add_integration(kOwner, "inpost_merchant", "sklep im");
  merchant_account_ = store->add_account(kOwner, integration, "inpost_merchant");
  merchant_ = &merchant;
  // Neither UPDATE has a WHERE clause, so they change every account and return in the database.
  // Call this before adding further rows that should stay on Allegro.
  exec("UPDATE accounts SET platform = 'inpost_merchant'");
  exec(fmt::format("UPDATE customer_returns SET external_id = '{}'", id));
  return id;
}

std::int64_t ReturnsActionFixture::count(std::string_view sql) {
  auto c = db::get_pooled_connection(db_);
  return db::testing::scalar(**c, sql);
}

std::string ReturnsActionFixture::text(std::string_view sql) {
  auto c = db::get_pooled_connection(db_);
  return db::testing::text_scalar(**c, sql);
}

void ReturnsActionFixture::exec(std::string_view sql) {
  auto c = db::get_pooled_connection(db_);
  db::testing::exec(**c, sql);
}

std::vector<std::pair<std::string, records::ReturnOperationState>> ReturnsActionFixture::take_events() {
  // One lock covers both the copy and the clear, so an event sent in between can't be lost.
  std::lock_guard lock(events_mutex_);
  std::vector<std::pair<std::string, records::ReturnOperationState>> out;
  for (const auto& [name, data] : events_) out.emplace_back(name, data.state);
  events_.clear();
  return out;
}

std::string answer_of(const Result<records::ReturnDetails>& result) {
  if (result) return "ok";
  return result.error().text();
}

}  // namespace vestrano::orchestrators::returns::testing

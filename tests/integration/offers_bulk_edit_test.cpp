// The offers bulk edit over the real transport, against the fake vendor
// server and the fakes of Allegro, Erli and InPost Merchant: each offer
// changed and confirmed on its marketplace before its row changes, the
// failures stored per offer, a cancel that stops within one offer, and the
// refusal while an offers synchronisation runs.
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "commands/run_states.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "db/repository/offers/offers_sync.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "integration/answer_after_sign_in.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr std::int32_t kOwner = 7;
constexpr const char* kMerchantOffer = "aaaaaaaa-0000-4000-8000-000000000001";

class OffersBulkEdit : public ::testing::Test {
 protected:
  OffersBulkEdit() {
    use_fake_vendor(env, vendor, kOwner);
    env.set("VESTRANO_ALLEGRO_API_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro.origin());
    env.set("VESTRANO_ERLI_API_URL", erli.origin());
    env.set("VESTRANO_INPOST_MERCHANT_URL", merchant.origin());
    app = std::make_unique<TestApp>();
    client = app->client();
    save_vendor_session(*app, vendor, kOwner);
    for (const char* platform : {"allegro", "erli", "inpost_merchant"}) {
      const auto integration = vendor.add_integration(kOwner, platform, "konto");
      exec(fmt::format("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES ({}, {}, '{}', "
                       "'konto')",
                       kOwner, integration, platform));
    }
    exec("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (7, 99, 'shoper', 'inny')");
    client->listen("offers-bulk-edit-progress");
    client->listen("offers-bulk-edit-end");
    client->listen("offers-bulk-edit-error");
  }

  // An offer on the marketplace and its local row; answers the local id.
  std::int64_t add_offer(const std::string& platform, const std::string& external_id, std::int64_t price_minor,
                         std::int64_t quantity, bool on_marketplace = true) {
    if (!on_marketplace) {
    } else if (platform == "allegro")
      allegro.add_product_offer({{"id", external_id},
                                 {"name", "Kubek"},
                                 {"sellingMode", {{"price", {{"amount", "1.00"}, {"currency", "PLN"}}}}},
                                 {"stock", {{"available", quantity}, {"unit", "UNIT"}}}});
    else if (platform == "erli") erli.add_product(fakes::FakeErliServer::product(external_id, 9001, "Kubek", {}));
    else if (platform == "inpost_merchant")
      merchant.add_offer(fakes::FakeInpostMerchantServer::offer_envelope(external_id, "Kubek", 300, {100, 100, 100}));
    db::offers::SyncedOffer offer;
    offer.external_id = external_id;
    offer.title = "Kubek " + external_id;
    offer.price_minor = price_minor;
    offer.quantity = quantity;
    auto conn = db::get_pooled_connection(pool());
    const auto account = number("SELECT id FROM accounts WHERE platform = '" + platform + "'");
    EXPECT_TRUE(db::offers::save_synced_offers(**conn, kOwner, account, {offer}).has_value());
    return number("SELECT id FROM offers WHERE external_id = '" + external_id + "'");
  }

  db::Db pool() { return app->shell().state().try_get<db::PoolState>(); }
  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    ASSERT_TRUE(conn);
    auto done = (*conn)->execute_batch(sql);
    ASSERT_TRUE(done) << done.error().full_text() << "\n" << sql;
  }
  std::int64_t number(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_one_row(**conn, sql, {}, [](const db::Row& row) { return row.column_i64(0); }).value();
  }
  // "price|quantity|title|error" of one local offer.
  std::string row(std::int64_t id) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_one_row(**conn,
                             "SELECT price_minor || '|' || quantity || '|' || title || '|' || "
                             "coalesce(error_message, '-') FROM offers WHERE id = ?1",
                             {id}, [](const db::Row& r) { return r.column_text(0); })
        .value();
  }
  static Json ids_scope(const std::vector<std::int64_t>& ids) { return {{"kind", "ids"}, {"ids", ids}}; }
  // Through `via`, or the listening client.
  Client::Answer bulk_edit(const Json& scope, const Json& edit, Client* via = nullptr) {
    Client& c = via ? *via : *client;
    return c.invoke("offers_bulk_edit", {{"params", {{"scope", scope}, {"edit", edit}}}});
  }
  std::vector<Json> progress_events() {
    std::vector<Json> out;
    for (auto& e : events_sent_so_far(*app, *client, "offers-bulk-edit-progress")) out.push_back(e["data"]);
    return out;
  }

  EnvOverride env;
  fakes::FakeVendorServer vendor;
  fakes::FakeAllegroServer allegro;
  fakes::FakeErliServer erli;
  fakes::FakeInpostMerchantServer merchant;
  std::unique_ptr<TestApp> app;
  std::unique_ptr<Client> client;
};

TEST_F(OffersBulkEdit, EachOfferIsConfirmedOnItsMarketplaceBeforeItsRowChanges) {
  const auto a1 = add_offer("allegro", "A1", 1000, 5);
  const auto a2 = add_offer("allegro", "A2", 2000, 5);
  const auto e1 = add_offer("erli", "E1", 1500, 5);
  const auto m1 = add_offer("inpost_merchant", kMerchantOffer, 999, 5);
  const auto gone = add_offer("allegro", "A-GONE", 3000, 5, false);

  auto done = bulk_edit(ids_scope({m1, a2, a1, e1, gone, a1, 987654}),
                        {{"field", "price"}, {"mode", "percent"}, {"value", 10.0}, {"rounding", "ending99"}});
  ASSERT_TRUE(done.ok) << done.value;
  EXPECT_TRUE(done.value.is_null());
  auto end = client->next_event("offers-bulk-edit-end");
  ASSERT_TRUE(end);
  EXPECT_TRUE((*end)["data"].is_null());
  EXPECT_EQ((*end)["ownerId"], kOwner);

  // Offers in id order, each once; the unknown id is not counted.
  std::vector<Json> expected;
  for (int i = 0; i <= 5; ++i) expected.push_back({{"current", i}, {"total", 5}});
  EXPECT_EQ(progress_events(), expected);

  EXPECT_EQ(row(a1), "1099|5|Kubek A1|-");
  EXPECT_EQ(row(a2), "2199|5|Kubek A2|-");
  EXPECT_EQ(row(e1), "1699|5|Kubek E1|-");
  EXPECT_EQ(row(m1), "1099|5|Kubek " + std::string(kMerchantOffer) + "|-");
  EXPECT_EQ(allegro.product_offer("A1")["sellingMode"]["price"]["amount"], "10.99");
  EXPECT_EQ(allegro.product_offer("A2")["sellingMode"]["price"]["amount"], "21.99");
  // The offer the marketplace no longer has keeps its price and carries the failure.
  const auto failed = row(gone);
  EXPECT_TRUE(failed.starts_with("3000|5|Kubek A-GONE|")) << failed;
  EXPECT_FALSE(failed.ends_with("|-")) << failed;
  EXPECT_EQ(allegro.count("PATCH /sale/product-offers/A1"), 1);
  EXPECT_FALSE(commands::is_offers_bulk_edit_running());

  // A later successful change clears the stored failure of an offer.
  allegro.add_product_offer({{"id", "A-GONE"}, {"name", "Kubek"}, {"stock", {{"available", 5}, {"unit", "UNIT"}}}});
  ASSERT_TRUE(bulk_edit(ids_scope({gone}), {{"field", "quantity"}, {"mode", "delta"}, {"value", -9}}).ok);
  EXPECT_EQ(row(gone), "3000|0|Kubek A-GONE|-");
}

TEST_F(OffersBulkEdit, FailuresOfSingleOffersAreStoredAndTheRunGoesOn) {
  const auto a1 = add_offer("allegro", "A1", 1000, 5);
  const auto shop = add_offer("inpost_merchant", kMerchantOffer, 1000, 5);
  exec("UPDATE offers SET account_id = (SELECT id FROM accounts WHERE platform = 'shoper') WHERE id = " +
       std::to_string(shop));
  const auto m_low = add_offer("inpost_merchant", "aaaaaaaa-0000-4000-8000-000000000002", 1000, 5);
  auto done = bulk_edit(ids_scope({a1, shop, m_low}), {{"field", "price"}, {"mode", "set"}, {"amountMinor", -5}});
  ASSERT_TRUE(done.ok) << done.value;
  EXPECT_EQ(row(a1), "0|5|Kubek A1|-");  // Allegro took 0
  EXPECT_TRUE(row(shop).ends_with("|err_not_available")) << row(shop);
  EXPECT_TRUE(row(m_low).starts_with("1000|")) << row(m_low);
  EXPECT_TRUE(row(m_low).ends_with("|err_request_rejected")) << row(m_low);
}

TEST_F(OffersBulkEdit, AnEmptyScopeReportsNothingToDoAndEnds) {
  ASSERT_TRUE(bulk_edit(ids_scope({}), {{"field", "title"}, {"value", "Nowy"}}).ok);
  EXPECT_TRUE(client->next_event("offers-bulk-edit-end"));
  EXPECT_EQ(progress_events(), (std::vector<Json>{{{"current", 0}, {"total", 0}}}));
}

TEST_F(OffersBulkEdit, ACancelStopsWithinOneOffer) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(add_offer("allegro", "A" + std::to_string(i), 1000, 5));
  // Every change is accepted for processing and followed for a second.
  allegro.set_offer_operation_polls(1);
  allegro.set_operation_retry_after("1");
  // The run is started from another connection; this one follows its events.
  auto worker = app->client();
  std::thread runner([&] {
    auto done = bulk_edit(ids_scope(ids), {{"field", "title"}, {"value", "Kubek nowy"}}, worker.get());
    EXPECT_TRUE(done.ok) << done.value;
  });
  // After the first offer is handled, the stop is asked for.
  std::optional<Json> first;
  while (auto e = client->next_event("offers-bulk-edit-progress")) {
    if ((*e)["data"]["current"] == 1) {
      first = e;
      break;
    }
  }
  EXPECT_TRUE(first);
  if (!first) return runner.join();
  auto cancel = client->invoke("offers_bulk_edit_cancel");
  EXPECT_TRUE(cancel.ok) << cancel.value;
  runner.join();
  EXPECT_TRUE(client->next_event("offers-bulk-edit-end"));
  EXPECT_EQ(events_sent_so_far(*app, *client, "offers-bulk-edit-error"), std::vector<Json>{});

  // The offer under way when the stop came is finished; none after it starts.
  const auto changed = number("SELECT count(*) FROM offers WHERE title = 'Kubek nowy'");
  EXPECT_GE(changed, 1);
  EXPECT_LE(changed, 2);
  int patches = 0;
  for (int i = 0; i < 6; ++i) patches += allegro.count("PATCH /sale/product-offers/A" + std::to_string(i));
  EXPECT_EQ(patches, changed);
  for (int i = static_cast<int>(changed); i < 6; ++i) EXPECT_EQ(row(ids[i]), "1000|5|Kubek A" + std::to_string(i) + "|-");
  EXPECT_FALSE(commands::is_offers_bulk_edit_running());
}

// Another seller signs in while the marketplace answers the first offer of a
// run: that offer's change, made for the seller who pressed, is stored; the
// rest are neither sent nor given an error that is not theirs (each would
// fail for the other seller's session alone), and the answer tells the
// seller signed in now nothing of the run. The seller's next run changes them.
TEST_F(OffersBulkEdit, ARunOvertakenByAnotherSellersSignInLeavesTheRestUntouched) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(add_offer("allegro", "A" + std::to_string(i), 1000, 5));
  const Json edit = {{"field", "title"}, {"value", "Kubek nowy"}};
  auto hold = allegro.hold_next_reply("PATCH /sale/product-offers/A0");
  expect_nothing_told_after_sign_in(*app, hold, "8", [&] { return bulk_edit(ids_scope(ids), edit); });
  EXPECT_EQ(row(ids[0]), "1000|5|Kubek nowy|-");
  EXPECT_EQ(row(ids[1]), "1000|5|Kubek A1|-");
  EXPECT_EQ(row(ids[2]), "1000|5|Kubek A2|-");
  EXPECT_EQ(allegro.count("PATCH /sale/product-offers/A1") + allegro.count("PATCH /sale/product-offers/A2"), 0);
  EXPECT_FALSE(commands::is_offers_bulk_edit_running());

  app->sign_in_owner(std::to_string(kOwner));
  ASSERT_TRUE(bulk_edit(ids_scope(ids), edit).ok);
  for (auto id : ids) EXPECT_EQ(row(id), "1000|5|Kubek nowy|-") << id;
}

TEST_F(OffersBulkEdit, RefusedWhileAnOffersSynchronisationRuns) {
  const auto a1 = add_offer("allegro", "A1", 1000, 5);
  ASSERT_TRUE(commands::try_begin_offers_sync(kOwner, "accounts"));
  auto refused = bulk_edit(ids_scope({a1}), {{"field", "title"}, {"value", "Nowy"}});
  commands::end_offers_sync_run();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "err_local_busy");
  EXPECT_TRUE(progress_events().empty());
  EXPECT_EQ(events_sent_so_far(*app, *client, "offers-bulk-edit-end"), std::vector<Json>{});
  EXPECT_EQ(row(a1), "1000|5|Kubek A1|-");
  EXPECT_EQ(allegro.count("PATCH /sale/product-offers/A1"), 0);
  // With the synchronisation over, the same edit runs.
  ASSERT_TRUE(bulk_edit(ids_scope({a1}), {{"field", "title"}, {"value", "Nowy"}}).ok);
  EXPECT_EQ(row(a1), "1000|5|Nowy|-");
}

TEST_F(OffersBulkEdit, ASecondBulkEditIsRefusedWhileOneRuns) {
  const auto a1 = add_offer("allegro", "A1", 1000, 5);
  allegro.set_offer_operation_polls(1);
  allegro.set_operation_retry_after("1");
  auto worker = app->client();
  std::thread runner(
      [&] { EXPECT_TRUE(bulk_edit(ids_scope({a1}), {{"field", "title"}, {"value", "Nowy"}}, worker.get()).ok); });
  const bool started = client->next_event("offers-bulk-edit-progress").has_value();
  EXPECT_TRUE(started);
  if (!started) return runner.join();
  EXPECT_TRUE(commands::is_offers_bulk_edit_running());
  auto second = bulk_edit(ids_scope({a1}), {{"field", "title"}, {"value", "Inny"}});
  EXPECT_EQ(second.value, "err_local_busy");
  runner.join();
  EXPECT_EQ(row(a1), "1000|5|Nowy|-");
}

}  // namespace
}  // namespace vestrano::testing

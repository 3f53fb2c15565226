// The returns commands over the real transport, with the program pointed at
// the fake vendor server and the fake Allegro and InPost Merchant: the first
// synchronisation stores every return of both platforms, a second one
// changes only what changed, a failing account leaves the others, the
// refresh pass settles unsettled operations, a details refresh that holds a
// return's lock keeps the sync's save waiting, and the page, waybill and
// details commands read what was stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "core/time.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "integration/answer_after_sign_in.hpp"
#include "integration/demo_warehouse_import.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"
#include "orchestrators/full_disk.hpp"
#include "records/event_records.hpp"
#include "secret_forms.hpp"

namespace vestrano::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr std::int32_t kOwner = 7;
constexpr const char* kDamaged = "3b0d7f3e-1c2a-4e5f-9a8b-7c6d5e4f3a2b";  // the fake's first reject reason

// The seller's three accounts on the fakes, without any order stored yet.
class ReturnsSeller : public ::testing::Test {
 protected:
  ReturnsSeller() {
    use_fake_vendor(env, vendor, kOwner);
    env.set("VESTRANO_ALLEGRO_API_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro.origin());
    env.set("VESTRANO_INPOST_MERCHANT_URL", merchant.origin());
    // Erli has no returns; an orders sync's request for its orders ends on a closed loopback port.
    env.set("VESTRANO_ERLI_API_URL", "http://127.0.0.1:9");
    allegro.seed_demo_account(20261217, 120, 60);
    merchant.seed_demo(20);
    app = std::make_unique<TestApp>();
    client = app->client();
    save_vendor_session(*app, vendor, kOwner);
    for (const auto& [platform, account] : {std::pair{"allegro", "sklep"}, std::pair{"inpost_merchant", "magazyn"},
                                           std::pair{"erli", "butik"}}) {
      const auto integration = vendor.add_integration(kOwner, platform, account);
      exec(fmt::format("INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES ({}, {}, '{}', '{}')",
                       kOwner, integration, platform, account));
    }
  }

  void add_order(int id, const std::string& platform, const std::string& external) {
    exec(fmt::format("INSERT OR IGNORE INTO orders (id, owner_id, account_id, external_id, ordered_at, status, "
                     "courier_name, customer_name, customer_city, amount_minor) SELECT {0}, {1}, id, '{2}', "
                     "'2026-12-01T10:00:00.000Z', 'shipped', 'InPost', 'Ewa', 'Kraków', 4999 FROM accounts "
                     "WHERE platform = '{3}' AND NOT EXISTS (SELECT 1 FROM orders WHERE external_id = '{2}')",
                     id, kOwner, external, platform));
  }
  db::Db pool() { return app->shell().state().try_get<db::PoolState>(); }
  void import_demo_warehouse() { testing::import_demo_warehouse(pool(), kOwner); }
  void exec(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    ASSERT_TRUE(conn);
    auto done = (*conn)->execute_batch(sql);
    ASSERT_TRUE(done) << done.error().full_text() << "\n" << sql;
  }
  std::vector<std::string> texts(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_row_list(**conn, sql, {}, [](const db::Row& row) { return row.column_text(0); }).value();
  }
  std::int64_t number(const std::string& sql) {
    auto conn = db::get_pooled_connection(pool());
    return db::query_one_row(**conn, sql, {}, [](const db::Row& row) { return row.column_i64(0); }).value();
  }
  std::string local_id(const std::string& external) {
    return std::to_string(number("SELECT id FROM customer_returns WHERE external_id = '" + external + "'"));
  }
  // Runs one synchronisation to its end and gives its summary.
  Json sync() {
    client->listen("returns-sync-end");
    auto started = client->invoke("returns_sync");
    EXPECT_TRUE(started.ok) << started.value;
    auto end = client->next_event("returns-sync-end");
    EXPECT_TRUE(end.has_value());
    return end ? (*end)["data"] : Json();
  }
  // A pending rejection of the return, as receiving records it.
  std::string add_pending_reject(const std::string& return_id, const std::string& code) {
    exec(fmt::format(
        "INSERT INTO return_operations (owner_id, return_id, kind, state, request_json) VALUES ({0}, {1}, 'reject', "
        "'pending', '{{\"returnId\":\"{1}\",\"items\":[],\"decision\":{{\"kind\":\"reject\",\"code\":\"{2}\","
        "\"reason\":\"uszkodzony\"}}}}'); UPDATE return_operations SET external_id = 'return-reject:{0}:' || id "
        "WHERE id = last_insert_rowid()",
        kOwner, return_id, code));
    return std::to_string(number("SELECT max(id) FROM return_operations"));
  }
  std::string operation_state(const std::string& operation) {
    return texts("SELECT state || '|' || coalesce(error, '') FROM return_operations WHERE id = " + operation).at(0);
  }
  static std::vector<std::string> failures_of(const Json& summary) {
    std::vector<std::string> out;
    for (const auto& f : summary["failures"])
      out.push_back(f["account"].get<std::string>() + "|" + f["kind"].get<std::string>() + "|" +
                    f["message"].get<std::string>());
    return out;
  }

  fakes::FakeVendorServer vendor;
  fakes::FakeAllegroServer allegro;
  fakes::FakeInpostMerchantServer merchant;
  EnvOverride env;
  std::unique_ptr<TestApp> app;
  std::unique_ptr<Client> client;
};

class ReturnsCommands : public ReturnsSeller {
 protected:
  ReturnsCommands() {
    // The orders of the returns are stored here, as the orders sync would.
    const auto now = format_db_time(now_utc());
    int next = 100;
    for (const auto& id : allegro.customer_return_ids()) {
      const auto r = allegro.customer_return(id);
      if (r["createdAt"].get<std::string>() <= now) allegro_returns.push_back(id);
      add_order(next++, "allegro", r["orderId"]);
    }
    for (const auto& id : merchant.return_ids()) add_order(next++, "inpost_merchant", merchant.return_details(id)["orderId"]);
  }

  std::vector<std::string> allegro_returns;  // created up to now
};

TEST_F(ReturnsCommands, FirstSyncStoresEveryReturnOfBothPlatformsAndASecondChangesOnlyWhatChanged) {
  ASSERT_FALSE(allegro_returns.empty());
  const auto merchant_returns = merchant.return_ids();
  ASSERT_EQ(merchant_returns.size(), 4u);

  auto status = client->invoke("returns_sync_status");
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(status.value, Json::parse(R"({"running":false,"progress":null,"summary":null,"error":null})"));

  const Json first = sync();
  EXPECT_EQ(first["added"], allegro_returns.size() + merchant_returns.size());
  EXPECT_EQ(first["updated"], 0);
  // Erli has no returns function: its account is skipped, not failed.
  EXPECT_EQ(failures_of(first), std::vector<std::string>{"erli / butik|skipped|err_not_available"});
  EXPECT_EQ(number("SELECT count(*) FROM v_returns WHERE platform = 'allegro'"),
            static_cast<std::int64_t>(allegro_returns.size()));
  // Allegro's reason types reach the screens as catalogue keys, never as raw codes.
  EXPECT_GT(number("SELECT count(*) FROM customer_returns WHERE details_json LIKE '%returns.customerReason.DAMAGED%' "
                   "OR details_json LIKE '%returns.customerReason.DONT_LIKE_IT%'"),
            0);
  EXPECT_EQ(number("SELECT count(*) FROM customer_returns WHERE details_json LIKE '%\"text\":\"DAMAGED\"%' OR "
                   "details_json LIKE '%\"text\":\"DONT_LIKE_IT\"%'"),
            0);
  // The merchant's returns in each of their states.
  EXPECT_EQ(texts("SELECT status FROM customer_returns r JOIN accounts a ON a.id = r.account_id WHERE "
                  "a.platform = 'inpost_merchant' ORDER BY r.reported_at, r.id").size(),
            4u);
  EXPECT_EQ(texts("SELECT DISTINCT status FROM v_returns WHERE platform = 'inpost_merchant' ORDER BY status"),
            (std::vector<std::string>{"completed", "received", "rejected", "reported"}));
  EXPECT_FALSE(texts("SELECT returns_sync_cursor FROM accounts WHERE platform = 'allegro' AND "
                     "returns_sync_cursor IS NOT NULL").empty());
  status = client->invoke("returns_sync_status");
  EXPECT_EQ(status.value["summary"], first);

  // One Allegro return changes, one InPost Merchant return gets delivered.
  const std::string changed = allegro_returns.front();
  ASSERT_TRUE(allegro.edit_customer_return(changed, [](Json& r) { r["referenceNumber"] = "RET-ZMIANA"; }));
  ASSERT_TRUE(merchant.edit_return(merchant_returns[0], [](Json& r) { r["deliveredAt"] = "2026-12-10T10:00:00Z"; }));
  const auto untouched = merchant_returns[3];
  const auto before = texts("SELECT details_json FROM customer_returns WHERE external_id = '" + untouched + "'");

  const Json second = sync();
  EXPECT_EQ(second["added"], 0);
  // Allegro sends only the changed return; InPost Merchant all of them again.
  EXPECT_EQ(second["updated"], 1 + merchant_returns.size());
  EXPECT_EQ(number("SELECT count(*) FROM v_returns WHERE platform = 'allegro' AND version > 1"), 1);
  EXPECT_EQ(number("SELECT version FROM customer_returns WHERE external_id = '" + changed + "'"), 2);
  EXPECT_EQ(texts("SELECT status FROM customer_returns WHERE external_id = '" + merchant_returns[0] + "'"),
            std::vector<std::string>{"received"});
  EXPECT_EQ(texts("SELECT details_json FROM customer_returns WHERE external_id = '" + untouched + "'"), before);

  // The page and the waybill lookup read what was stored.
  auto page = client->invoke("fetch_returns_page_data_by_filters",
                             {{"params",
                               {{"type", "all"}, {"refund", "all"}, {"status", "rejected"}, {"channel", Json::array()},
                                {"search", ""}, {"pageSize", 50}, {"pageIndex", 0}}}});
  ASSERT_TRUE(page.ok) << page.value;
  EXPECT_EQ(page.value["allCount"], allegro_returns.size() + merchant_returns.size());
  EXPECT_EQ(page.value["total"], page.value["rows"].size());
  EXPECT_GE(page.value["total"].get<int>(), 1);

  const std::string waybill = merchant.return_details(untouched)["trackingNumber"];
  auto found = client->invoke("returns_find_by_waybill", {{"waybill", " " + waybill + " "}});
  ASSERT_TRUE(found.ok) << found.value;
  EXPECT_EQ(found.value, Json({{"kind", "found"}, {"returnId", local_id(untouched)}}));
  auto none = client->invoke("returns_find_by_waybill", {{"waybill", "   "}});
  EXPECT_EQ(none.value, Json({{"kind", "notFound"}}));
}

// The demo seller as a seller would start: the warehouse file loaded, the
// offers synchronised and imported into the warehouse (which links each to
// the product of its EAN), then the returns synchronised. Every returned
// Allegro item is one of the listed offers, so each comes back linked to the
// warehouse product under the offer's SKU, and receiving it can restock.
TEST_F(ReturnsCommands, TheDemoAllegroReturnsNameListedOffersThatTheWarehouseImportLinksToItsProducts) {
  ASSERT_FALSE(allegro_returns.empty());
  allegro.seed_demo_offers(20261217, 40);
  import_demo_warehouse();
  // The products of the file; the import makes new ones only for offers without an EAN it holds.
  const auto last_of_file = number("SELECT max(id) FROM warehouse_products");
  client->listen("offers-sync-end");
  const Json allegro_channel = {{"platform", "allegro"}, {"account", "sklep"}};
  auto offers = client->invoke(
      "offers_sync_by_accounts",
      {{"accounts", Json::array({{{"channel", allegro_channel}, {"scopes", Json::array()}}})}});
  ASSERT_TRUE(offers.ok) << offers.value;
  ASSERT_TRUE(client->next_event("offers-sync-end").has_value());
  auto linked = client->invoke("warehouse_import_offers",
                               {{"selection", {{"kind", "filter"}, {"search", ""}, {"excludeOfferIds", Json::array()},
                                               {"channels", Json::array({allegro_channel})}}}});
  ASSERT_TRUE(linked.ok) << linked.value;

  sync();
  // Every returned item of Allegro has its product: the file's product under the SKU its offer carries.
  const std::string items =
      " FROM return_item_sources s JOIN customer_returns r ON r.id = s.return_id"
      " JOIN accounts a ON a.id = r.account_id AND a.platform = 'allegro'"
      " LEFT JOIN offers o ON o.account_id = a.id AND o.external_id = s.offer_external_id"
      " LEFT JOIN return_item_products rp ON rp.return_id = s.return_id AND rp.item_id = s.item_id"
      " LEFT JOIN warehouse_products p ON p.id = rp.product_id";
  EXPECT_EQ(number("SELECT count(*)" + items), static_cast<std::int64_t>(allegro_returns.size()));
  EXPECT_EQ(texts("SELECT s.offer_external_id || ': offer ' || coalesce(o.sku, '-') || ', product ' ||"
                  " coalesce(p.sku, '-') || ' x' || coalesce(rp.pieces, 0)" + items +
                  " WHERE o.sku IS NULL OR p.sku IS NOT o.sku OR rp.pieces <> 1 OR p.id > " +
                  std::to_string(last_of_file)),
            std::vector<std::string>{});
}

TEST_F(ReturnsCommands, AFailingAccountLeavesTheOthersAndKeepsItsCursor) {
  fakes::FakeResponse refused{403, {}, R"({"errors":[{"code":"ACCESS_DENIED","message":"Brak dostępu"}]})", {}};
  allegro.script("GET /order/customer-returns", {refused, refused, refused});
  const Json summary = sync();
  const auto failures = failures_of(summary);
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_TRUE(failures[0].starts_with("allegro / sklep|error|")) << failures[0];
  EXPECT_EQ(failures[1], "erli / butik|skipped|err_not_available");
  EXPECT_EQ(summary["added"], merchant.return_ids().size());
  EXPECT_EQ(number("SELECT count(*) FROM v_returns WHERE platform = 'allegro'"), 0);
  EXPECT_EQ(number("SELECT count(*) FROM accounts WHERE platform = 'allegro' AND returns_sync_cursor IS NULL"), 1);

  // A second run while the first is still going is refused.
  client->listen("returns-sync-end");
  ASSERT_TRUE(client->invoke("returns_sync").ok);
  auto busy = client->invoke("returns_sync");
  if (!busy.ok) {
    EXPECT_EQ(busy.value, "err_local_busy");
  }
  ASSERT_TRUE(client->next_event("returns-sync-end").has_value());
}

// The returns a sync cannot store, with the orders only as the orders sync
// brings them from the fakes. Each is told by what can bring its order: an
// order bought within the orders sync's 30 days comes with it, and the return
// with the returns sync after it; an order bought before them, or one the
// platform no longer gives out, comes with no sync (the platform's panel).
// Each stays told on every run until it is stored or over at the platform; a
// return over there is told no more, nor asked for again.
class ReturnsSkipped : public ReturnsSeller {
 protected:
  enum class Order { Comes, OutOfReach, Withdrawn };
  struct Listed {
    std::string platform;
    std::string id;
    std::string order;
    Order stands = Order::Comes;
    bool closed = false;
    // What the summary names it by, where no sync brings it: "number|buyer|order date".
    std::string named;
  };

  // Every return the platforms list now, read from the fakes by the rule the
  // seller meets: the first orders sync reads the orders bought (Allegro) or
  // changed (InPost Merchant) in the 30 days before it.
  std::vector<Listed> listed() {
    std::vector<Listed> out;
    const auto stands = [&](const Json& order, const std::string& moment) {
      if (order.is_null()) return Order::Withdrawn;
      // The fakes' times are fixed offsets from their start: none so near the
      // window's edge that the seconds of the runs could move it.
      const auto at = parse_rfc3339(moment);
      EXPECT_TRUE(at && (*at - window_ > 10min || window_ - *at > 10min)) << moment;
      return at && *at >= window_ ? Order::Comes : Order::OutOfReach;
    };
    for (const auto& id : allegro.customer_return_ids()) {
      const Json r = allegro.customer_return(id);
      if (r["createdAt"].get<std::string>() > listed_until_) continue;
      const std::string order = r["orderId"];
      const Json form = allegro.checkout_form(order);
      std::string bought;
      if (!form.is_null())
        for (const auto& line : form["lineItems"]) bought = std::max(bought, line["boughtAt"].get<std::string>());
      const std::string status = r["status"];
      const std::string buyer = r["buyer"]["login"].get<std::string>() + " (" + r["buyer"]["email"].get<std::string>() + ")";
      out.push_back({"allegro", id, order, stands(form, bought),
                     status == "FINISHED" || status == "FINISHED_APT" || status == "REJECTED",
                     r["referenceNumber"].get<std::string>() + "|" + buyer + "|" +
                         (form.is_null() ? "" : format_db_time(*parse_rfc3339(bought)))});
    }
    for (const auto& id : merchant.return_ids()) {
      const Json r = merchant.return_details(id);
      const std::string order = r["orderId"];
      const Json o = merchant.order(order);
      const Json& who = r["client"];
      const std::string buyer = who["firstName"].get<std::string>() + " " + who["lastName"].get<std::string>() + " (" +
                                who["email"].get<std::string>() + ")";
      out.push_back({"inpost_merchant", id, order, stands(o, o.is_null() ? "" : o["updatedAt"].get<std::string>()),
                     r["status"] != "NEW",
                     r.value("displayId", id) + "|" + buyer + "|" +
                         (o.is_null() ? "" : format_db_time(*parse_rfc3339(o["createdAt"].get<std::string>())))});
    }
    return out;
  }
  std::vector<Listed> of(const std::string& platform, Order stands, bool closed) {
    std::vector<Listed> out;
    for (auto& l : listed())
      if (l.platform == platform && l.stands == stands && l.closed == closed) out.push_back(std::move(l));
    return out;
  }
  // The summary's three counts and the skip rows ("id|reason|ended") as the
  // fakes' returns make them, before and after the orders sync brought what
  // it reads.
  void expect_told(const Json& summary, bool orders_synced) {
    std::size_t skipped = 0, unavailable = 0, out_of_reach = 0;
    std::vector<std::string> rows;
    std::vector<std::string> to_handle;
    for (const auto& l : listed()) {
      if (l.stands == Order::Comes) {
        if (orders_synced) continue;  // stored now
        ++skipped;
        rows.push_back(l.id + "|order_not_local|0");
        continue;
      }
      const bool withdrawn = l.stands == Order::Withdrawn;
      if (!l.closed) ++(withdrawn ? unavailable : out_of_reach);
      if (!l.closed)
        to_handle.push_back(fmt::format("{}|{}|{}|{}", l.platform, withdrawn ? "unavailable" : "outOfReach", l.order,
                                        l.named));
      rows.push_back(fmt::format("{}|{}|{}", l.id, withdrawn ? "order_unavailable" : "order_out_of_reach",
                                 l.closed ? 1 : 0));
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(summary.value("skipped", 0u), skipped) << summary;
    EXPECT_EQ(summary.value("unavailable", 0u), unavailable) << summary;
    EXPECT_EQ(summary.value("outOfReach", 0u), out_of_reach) << summary;
    // Each of the returns no sync brings named as the seller finds it in the
    // platform's panel (the fakes' few are within the summary's bound).
    ASSERT_LE(to_handle.size(), records::kToldSkippedReturns);
    std::vector<std::string> named;
    for (const auto& r : summary.value("toHandle", Json::array()))
      named.push_back(fmt::format("{}|{}|{}|{}|{}|{}", r["account"].get<std::string>().substr(0, r["account"].get<std::string>().find(" / ")),
                                  r["reason"].get<std::string>(), r["orderNumber"].get<std::string>(),
                                  r["returnNumber"].get<std::string>(), r.value("buyer", ""), r.value("orderDate", "")));
    std::sort(named.begin(), named.end());
    std::sort(to_handle.begin(), to_handle.end());
    EXPECT_EQ(named, to_handle) << summary;
    EXPECT_FALSE(summary.contains("toHandleMore")) << summary;
    EXPECT_EQ(texts("SELECT external_id || '|' || reason || '|' || (ended_at IS NOT NULL) FROM return_sync_skips "
                    "ORDER BY 1"),
              rows);
    // None of them is a failure of its account.
    EXPECT_EQ(failures_of(summary), std::vector<std::string>{"erli / butik|skipped|err_not_available"});
  }

  const UtcTime window_ = now_utc() - std::chrono::days(30);
  const std::string listed_until_ = format_db_time(now_utc());
};

TEST_F(ReturnsSkipped, EachSkippedReturnIsToldByWhatCanBringItsOrderOnEveryRunUntilItIsStoredOrOver) {
  // Allegro withdraws a recent order of an open return; InPost Merchant one
  // of a closed return.
  const auto recent_open = of("allegro", Order::Comes, false);
  ASSERT_FALSE(recent_open.empty());
  ASSERT_TRUE(allegro.withdraw_checkout_form(recent_open.front().order));
  const auto merchant_recent = of("inpost_merchant", Order::Comes, true);
  ASSERT_GE(merchant_recent.size(), 2u);
  ASSERT_TRUE(merchant.withdraw_order(merchant_recent.back().order));
  // Every kind is held by the fakes.
  const auto allegro_old = of("allegro", Order::OutOfReach, false);
  const auto allegro_withdrawn = of("allegro", Order::Withdrawn, false);
  const auto merchant_old = of("inpost_merchant", Order::OutOfReach, false);
  ASSERT_GE(allegro_old.size(), 2u);
  ASSERT_EQ(allegro_withdrawn.size(), 1u);
  ASSERT_FALSE(of("allegro", Order::OutOfReach, true).empty());
  ASSERT_FALSE(of("allegro", Order::Comes, true).empty());
  ASSERT_FALSE(merchant_old.empty());
  ASSERT_EQ(of("inpost_merchant", Order::Withdrawn, true).size(), 1u);
  std::size_t coming = 0;
  for (const auto& l : listed()) coming += l.stands == Order::Comes;

  // Before any orders sync, and again on the next run.
  for (const char* run : {"first", "second"}) {
    SCOPED_TRACE(run);
    const Json summary = sync();
    EXPECT_EQ(summary["added"], 0);
    expect_told(summary, false);
  }

  // The orders sync brings what it reads, and the returns sync the returns of them.
  auto orders = client->invoke("orders_sync");
  ASSERT_TRUE(orders.ok) << orders.value;
  const Json stored = sync();
  EXPECT_EQ(stored["added"], coming);
  EXPECT_EQ(number("SELECT count(*) FROM customer_returns"), static_cast<std::int64_t>(coming));
  expect_told(stored, true);

  // Returns end at the platforms: finished or rejected there, or gone.
  const std::string finished = allegro_old[0].id;
  ASSERT_TRUE(allegro.edit_customer_return(finished, [](Json& r) { r["status"] = "FINISHED"; }));
  ASSERT_TRUE(allegro.withdraw_customer_return(allegro_old[1].id));
  ASSERT_TRUE(allegro.edit_customer_return(allegro_withdrawn[0].id, [](Json& r) { r["status"] = "REJECTED"; }));
  ASSERT_TRUE(merchant.edit_return(merchant_old[0].id, [](Json& r) { r["status"] = "REJECTED"; }));
  const Json ended = sync();
  expect_told(ended, true);
  EXPECT_EQ(number("SELECT count(*) FROM return_sync_skips WHERE external_id = '" + allegro_old[1].id + "'"), 0);

  // An ended return is not asked for again.
  const std::string read_finished = "GET /order/customer-returns/" + finished;
  const int reads = allegro.count(read_finished);
  const Json later = sync();
  expect_told(later, true);
  EXPECT_EQ(allegro.count(read_finished), reads);
  EXPECT_EQ(later["added"], 0);
}

TEST_F(ReturnsCommands, TheRefreshPassSettlesUnsettledOperationsAndAContraryFinalDecisionFails) {
  sync();
  const auto ids = merchant.return_ids();
  // Rejected at the platform as we asked; and accepted at the platform while
  // our rejection waited.
  const auto asked = local_id(ids[0]);
  const auto contrary = local_id(ids[1]);
  const auto rejected_op = add_pending_reject(asked, kDamaged);
  const auto contrary_op = add_pending_reject(contrary, kDamaged);
  ASSERT_TRUE(merchant.edit_return(ids[0], [](Json& r) {
    r["status"] = "REJECTED";
    r["rejectReason"] = "Produkt uszkodzony przez klienta";
  }));
  ASSERT_TRUE(merchant.edit_return(ids[1], [](Json& r) { r["status"] = "ACCEPTED"; }));

  client->listen("returns-operation-end");
  client->listen("returns-operation-error");
  const Json summary = sync();
  EXPECT_EQ(failures_of(summary), std::vector<std::string>{"erli / butik|skipped|err_not_available"});
  EXPECT_EQ(operation_state(rejected_op), "done|");
  EXPECT_EQ(operation_state(contrary_op), "failed|err_return_reject_decision_differs");
  auto end = client->next_event("returns-operation-end");
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ((*end)["data"]["returnId"], asked);
  auto error = client->next_event("returns-operation-error");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ((*error)["data"]["operationId"].get<std::int64_t>(), std::stoll(contrary_op));

  // Nothing is left to settle: a further run refreshes nothing.
  const auto requests = merchant.count("GET /inpsa/v2/organizations/" + merchant.organization_id() + "/returns/" + ids[0]);
  sync();
  EXPECT_EQ(merchant.count("GET /inpsa/v2/organizations/" + merchant.organization_id() + "/returns/" + ids[0]),
            requests);
}

TEST_F(ReturnsCommands, ADetailsRefreshHoldingTheLockKeepsTheSyncSaveWaitingAndNothingIsLost) {
  sync();
  const auto ids = merchant.return_ids();
  const auto local = local_id(ids[0]);
  const auto version = number("SELECT version FROM customer_returns WHERE id = " + local);
  const auto operation = add_pending_reject(local, kDamaged);
  ASSERT_TRUE(merchant.edit_return(ids[0], [](Json& r) {
    r["status"] = "REJECTED";
    r["rejectReason"] = "Produkt uszkodzony przez klienta";
  }));

  auto hold = merchant.hold_next_return_read();
  auto other = app->client();
  auto details = std::async(std::launch::async,
                            [&] { return other->invoke("get_single_return_details", {{"returnId", local}}); });
  ASSERT_EQ(hold->arrived().wait_for(kEventWait), std::future_status::ready);

  // The sync fetches everything, then waits for the return's lock to save.
  const std::string reasons = "GET /inpsa/v2/dictionaries/return-reject-reasons";
  const int before = merchant.count(reasons);
  client->listen("returns-sync-end");
  ASSERT_TRUE(client->invoke("returns_sync").ok);
  for (auto deadline = std::chrono::steady_clock::now() + kEventWait;
       merchant.count(reasons) == before && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(10ms);
  ASSERT_GT(merchant.count(reasons), before);
  auto running = client->invoke("returns_sync_status");
  EXPECT_EQ(running.value["running"], true);
  hold->release();

  auto answer = details.get();
  ASSERT_TRUE(answer.ok) << answer.value;
  // The refresh saved on the version it read: its verdict was not dropped.
  EXPECT_EQ(answer.value["status"], "rejected");
  ASSERT_EQ(answer.value["operations"].size(), 1u);
  EXPECT_EQ(answer.value["operations"][0]["state"], "done");
  ASSERT_TRUE(client->next_event("returns-sync-end").has_value());
  EXPECT_EQ(operation_state(operation), "done|");
  EXPECT_GE(number("SELECT version FROM customer_returns WHERE id = " + local), version + 2);
  EXPECT_EQ(texts("SELECT status FROM customer_returns WHERE id = " + local), std::vector<std::string>{"rejected"});
}

TEST_F(ReturnsCommands, DetailsOfAReturnAreRefreshedAndBadIdsAreRefused) {
  sync();
  // The parcel reached the seller since the sync.
  const auto id = merchant.return_ids()[0];
  ASSERT_TRUE(merchant.edit_return(id, [](Json& r) { r["deliveredAt"] = "2026-12-10T10:00:00Z"; }));
  auto answer = client->invoke("get_single_return_details", {{"returnId", " +" + local_id(id) + " "}});
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value["status"], "received");
  EXPECT_EQ(answer.value["returnId"], local_id(id));
  for (const char* bad : {"0", "-5", "12a", "+", "", "99999"}) {
    auto refused = client->invoke("get_single_return_details", {{"returnId", bad}});
    EXPECT_FALSE(refused.ok) << bad;
    EXPECT_EQ(refused.value, "err_request_rejected") << bad;
  }
  EXPECT_FALSE(answer.value.contains("platformReadFailure"));
  // A platform failure leaves the stored return as it was, and shows it so, with why.
  const auto stored = texts("SELECT details_json || version FROM customer_returns WHERE external_id = '" + id + "'");
  merchant.script("GET /inpsa/v2/organizations/" + merchant.organization_id() + "/returns/" + id,
                  {fakes::CarrierFake::status(404, R"({"errorCode":"NOT_FOUND"})")});
  auto failed = client->invoke("get_single_return_details", {{"returnId", local_id(id)}});
  ASSERT_TRUE(failed.ok) << failed.value;
  EXPECT_EQ(failed.value["status"], "received");
  EXPECT_EQ(failed.value["returnId"], local_id(id));
  EXPECT_TRUE(failed.value["platformReadFailure"].get<std::string>().starts_with("InPost Merchant: ")) << failed.value;
  EXPECT_EQ(texts("SELECT details_json || version FROM customer_returns WHERE external_id = '" + id + "'"), stored);
  // Nothing of the note is kept with the return.
  EXPECT_EQ(number("SELECT count(*) FROM customer_returns WHERE details_json LIKE '%platformReadFailure%'"), 0);
}

// A full disk: the platform has news of the return that cannot be stored;
// the details command still answers the return as it is stored (not a
// failure), leaves it as it was, and stores the news once there is room.
TEST_F(ReturnsCommands, DetailsOfAReturnAreAnsweredAsStoredWhenTheDiskIsFull) {
  using orchestrators::returns::testing::FullDisk;
  sync();
  const auto id = merchant.return_ids()[0];
  const auto local = local_id(id);
  const auto row = "SELECT json_extract(details_json, '$.status') || '|' || version FROM customer_returns WHERE id = " + local;
  const auto stored = texts(row);
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_TRUE(stored[0].starts_with("reported|")) << stored[0];
  ASSERT_TRUE(merchant.edit_return(id, [](Json& r) { r["deliveredAt"] = "2026-12-10T10:00:00Z"; }));

  struct Room {
    ~Room() { FullDisk::set(false); }
  } room;
  FullDisk::set(true);
  auto answer = client->invoke("get_single_return_details", {{"returnId", local}});
  FullDisk::set(false);
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value["returnId"], local);
  EXPECT_EQ(answer.value["status"], "reported");
  EXPECT_EQ(texts(row), stored);

  auto refreshed = client->invoke("get_single_return_details", {{"returnId", local}});
  ASSERT_TRUE(refreshed.ok) << refreshed.value;
  EXPECT_EQ(refreshed.value["status"], "received");
  EXPECT_NE(texts(row), stored);
}

// ---- Receiving and refunding over the transport ------------------------------------

// The first stored return of one platform that the platform still shows as
// open, with its local id and the id of its first item.
struct OpenReturn {
  std::string external;
  std::string local;
  std::string item;
};

class ReturnsActionCommands : public ReturnsCommands {
 protected:
  OpenReturn open_merchant_return() {
    for (const auto& id : merchant.return_ids()) {
      if (merchant.return_details(id)["status"] != "NEW") continue;
      OpenReturn found{id, local_id(id), {}};
      auto details = client->invoke("get_single_return_details", {{"returnId", found.local}});
      EXPECT_TRUE(details.ok) << details.value;
      if (!details.ok || details.value["items"].empty()) continue;
      found.item = details.value["items"][0]["id"].get<std::string>();
      return found;
    }
    ADD_FAILURE() << "the fake holds no open InPost Merchant return";
    return {};
  }
  // One unit of the item assessed as `condition`, restocked or not.
  static Json receipt(const OpenReturn& r, const char* condition, bool restock, Json decision) {
    return {{"returnId", r.local},
            {"items", Json::array({{{"itemId", r.item},
                                    {"units", Json::array({{{"condition", condition},
                                                            {"restock", restock},
                                                            {"placeId", nullptr}}})}}})},
            {"decision", std::move(decision)}};
  }
  void link_product(const OpenReturn& r, int quantity) {
    exec(fmt::format("INSERT INTO warehouse_products (id, owner_id, name, sku, quantity) VALUES (901, {0}, "
                     "'Kubek zwrotny', 'KZ-1', {1}); INSERT INTO return_item_products (owner_id, return_id, item_id, "
                     "product_id, pieces) VALUES ({0}, {2}, '{3}', 901, 1)",
                     kOwner, quantity, r.local, r.item));
  }
  std::int64_t stock() { return number("SELECT quantity FROM warehouse_products WHERE id = 901"); }
  std::string reject_path(const OpenReturn& r) {
    return "POST /inpsa/v2/organizations/" + merchant.organization_id() + "/returns/" + r.external + "/reject";
  }
  // The return closed as InPost Merchant rejected it, from its screen.
  Client::Answer close_as_rejected(const OpenReturn& r) {
    const Json as_decided = {{"kind", "reject"}, {"code", nullptr}, {"reason", "Produkt uszkodzony przez klienta"}};
    return client->invoke("returns_receive",
                          {{"params", {{"returnId", r.local},
                                       {"items", Json::array({{{"itemId", r.item}, {"units", Json::array()}}})},
                                       {"decision", as_decided}}}});
  }
  std::string merchant_path(const std::string& tail) {
    return "/inpsa/v2/organizations/" + merchant.organization_id() + "/" + tail;
  }
  // The return's order as the orders sync stores a paid one: its lines at the
  // returned items' prices, its delivery and a payment that covers them, so
  // that a refund of the whole return is within what the order allows; and
  // the platform allows it too.
  void allow_refunds(const OpenReturn& r) {
    exec(fmt::format(
        "INSERT INTO order_items (order_id, offer_id, offer_name, quantity, unit_price_minor)"
        " SELECT c.order_id, json_extract(i.value, '$.id'), 'Pozycja', json_extract(i.value, '$.expected'),"
        " json_extract(i.value, '$.price.amountMinor') FROM customer_returns c, json_each(c.details_json, '$.items') i"
        " WHERE c.id = {0};"
        " INSERT OR REPLACE INTO order_details (order_id, owner_id, delivery_method, delivery_cost_minor, delivery_name,"
        " delivery_street, delivery_postal_code, delivery_city, delivery_country, payment_status, payment_method,"
        " paid_amount_minor) SELECT order_id, owner_id, 'Paczkomat', coalesce(json_extract(details_json,"
        " '$.delivery.amountMinor'), 0), 'Ewa', 'Polna 1', '00-001', 'Kraków', 'PL', 'paid', 'ONLINE', 100000000"
        " FROM customer_returns WHERE id = {0}",
        r.local));
    ASSERT_TRUE(merchant.edit_return(r.external, [](Json& ret) {
      ret["remainingRefundAmount"] = {{"amount", 100000.0}, {"currency", "PLN"}};
      ret.erase("refundId");
    }));
  }
  // The platform accepted the return itself, refunding `amount` (major
  // units) with a payment in `payment` ("NEW", "REFUNDED", "DECLINED" for the
  // merchant's balance), on the refund and on the return.
  void accept_at_platform(const OpenReturn& r, const std::string& refund_id, double amount, const std::string& payment) {
    const Json money = {{"amount", amount}, {"currency", "PLN"}};
    Json refund = {{"id", refund_id},
                   {"submissionId", r.external},
                   {"dateSubmitted", "2026-12-10T10:00:00Z"},
                   {"status", "ACCEPTED"},
                   {"refundAmount", money},
                   {"refundPaymentStatus", payment},
                   {"refundSource", "RETURN"},
                   {"order", {{"orderId", merchant.return_details(r.external)["orderId"]}}}};
    if (payment == "DECLINED") refund["paymentDeclinedReason"] = "MERCHANT_INSUFFICIENT_BALANCE";
    merchant.add_refund(std::move(refund));
    ASSERT_TRUE(merchant.edit_return(r.external, [&](Json& ret) {
      ret["status"] = "ACCEPTED";
      ret["refundId"] = refund_id;
      ret["refundAmount"] = money;
      ret["refundPaymentStatus"] = payment;
    }));
  }
  // Everything of the received return, through the platform.
  static Json full_refund(const Json& details) {
    Json lines = Json::array();
    for (const auto& item : details["items"])
      lines.push_back({{"itemId", item["id"]},
                       {"amount", {{"amountMinor", item["price"]["amountMinor"].get<std::int64_t>() *
                                                       item["expected"].get<std::int64_t>()},
                                   {"currency", "PLN"}}}});
    const auto delivery = details["delivery"].is_null() ? 0 : details["delivery"]["amountMinor"].get<std::int64_t>();
    return {{"returnId", details["returnId"]},
            {"method", "api"},
            {"lines", lines},
            {"delivery", {{"amountMinor", delivery}, {"currency", "PLN"}}},
            {"note", ""}};
  }
  static std::int64_t total_of(const Json& refund) {
    std::int64_t sum = refund["delivery"]["amountMinor"].get<std::int64_t>();
    for (const auto& line : refund["lines"]) sum += line["amount"]["amountMinor"].get<std::int64_t>();
    return sum;
  }
  // A received return, the whole of which the order and the platform allow to refund.
  std::pair<OpenReturn, Json> received_for_refund() {
    const auto r = open_merchant_return();
    EXPECT_FALSE(r.item.empty());
    allow_refunds(r);
    auto received = client->invoke("returns_receive", {{"params", receipt(r, "full", false, {{"kind", "accept"}})}});
    EXPECT_TRUE(received.ok) << received.value;
    return {r, received.value};
  }
};

TEST_F(ReturnsActionCommands, AnAcceptedReceiptRestocksTheLinkedProductOnceAndIsAnsweredWithTheDetails) {
  sync();
  const auto r = open_merchant_return();
  ASSERT_FALSE(r.item.empty());
  link_product(r, 3);

  auto answer = client->invoke("returns_receive", {{"params", receipt(r, "full", true, {{"kind", "accept"}})}});
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value["returnId"], r.local);
  ASSERT_FALSE(answer.value["receipt"].is_null());
  EXPECT_EQ(answer.value["receipt"]["items"][0]["units"][0]["condition"], "full");
  EXPECT_EQ(stock(), 4);
  EXPECT_EQ(number("SELECT count(*) FROM warehouse_events WHERE type = 'returnRestock'"), 1);
  // Nothing reached the platform: an acceptance is settled by the refund.
  EXPECT_EQ(merchant.return_details(r.external)["status"], "NEW");

  // A receipt that restocked cannot be turned into a rejection.
  auto reject = client->invoke("returns_receive", {{"params", receipt(r, "damaged", false,
                                                                      {{"kind", "reject"}, {"code", kDamaged},
                                                                       {"reason", "uszkodzony"}})}});
  EXPECT_FALSE(reject.ok);
  EXPECT_EQ(reject.value, "err_request_rejected");
  EXPECT_EQ(merchant.count(reject_path(r)), 0);
  EXPECT_EQ(stock(), 4);
}

// A return its platform answers after another seller signed in is not shown
// to that seller, whichever press read it (a receipt, a refund, the details);
// what the platform did meanwhile stays recorded for the seller who pressed.
TEST_F(ReturnsActionCommands, AReturnAnsweredAfterAnotherSellerSignedInTellsThemNothing) {
  sync();
  const auto r = open_merchant_return();
  ASSERT_FALSE(r.item.empty());
  const Json decision = {{"kind", "reject"}, {"code", kDamaged}, {"reason", "uszkodzony"}};
  auto hold = merchant.hold_next_return_read();
  expect_nothing_told_after_sign_in(*app, hold, "8", [&] {
    return client->invoke("returns_receive", {{"params", receipt(r, "damaged", false, decision)}});
  });
  EXPECT_EQ(merchant.count(reject_path(r)), 1);
  EXPECT_EQ(texts("SELECT status FROM customer_returns WHERE id = " + r.local), std::vector<std::string>{"rejected"});

  app->sign_in_owner(std::to_string(kOwner));
  const auto for_refund = received_for_refund();
  const OpenReturn& paid = for_refund.first;
  ASSERT_FALSE(paid.item.empty());
  const auto accept = "POST " + merchant_path("returns/" + paid.external + "/accept");
  const Json refund = full_refund(for_refund.second);
  hold = merchant.hold_next_return_read();
  expect_nothing_told_after_sign_in(*app, hold, "8", [&] {
    return client->invoke("returns_refund", {{"params", refund}});
  });
  EXPECT_EQ(merchant.count(accept), 1);

  app->sign_in_owner(std::to_string(kOwner));
  hold = merchant.hold_next_return_read();
  expect_nothing_told_after_sign_in(*app, hold, "8", [&] {
    return client->invoke("get_single_return_details", {{"returnId", paid.local}});
  });

  // The refund was recorded for its seller: pressed again, nothing is paid twice.
  app->sign_in_owner(std::to_string(kOwner));
  auto again = client->invoke("returns_refund", {{"params", refund}});
  ASSERT_TRUE(again.ok) << again.value;
  EXPECT_EQ(merchant.count(accept), 1);
}

TEST_F(ReturnsActionCommands, ARejectionReachesInpostMerchantOnceWithItsReasonAndItsEventsArrive) {
  sync();
  const auto r = open_merchant_return();
  ASSERT_FALSE(r.item.empty());
  client->listen("returns-operation-progress");
  client->listen("returns-operation-end");

  const Json decision = {{"kind", "reject"}, {"code", kDamaged}, {"reason", "  ślady użycia "}};
  auto answer = client->invoke("returns_receive", {{"params", receipt(r, "damaged", false, decision)}});
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value["status"], "rejected");
  EXPECT_EQ(answer.value["rejection"]["code"], kDamaged);
  EXPECT_EQ(answer.value["rejection"]["reason"], "ślady użycia");
  EXPECT_EQ(merchant.count(reject_path(r)), 1);
  EXPECT_EQ(merchant.return_details(r.external)["status"], "REJECTED");

  auto progress = client->next_event("returns-operation-progress");
  ASSERT_TRUE(progress.has_value());
  EXPECT_EQ((*progress)["ownerId"], kOwner);
  EXPECT_EQ((*progress)["data"]["returnId"], r.local);
  EXPECT_EQ((*progress)["data"]["kind"], "reject");
  EXPECT_EQ((*progress)["data"]["state"], "pending");
  auto end = client->next_event("returns-operation-end");
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ((*end)["data"]["state"], "done");

  // The same rejection again is answered from what is stored, without a request.
  auto again = client->invoke("returns_receive", {{"params", receipt(r, "damaged", false, decision)}});
  EXPECT_EQ(merchant.count(reject_path(r)), 1) << again.value;
  EXPECT_EQ(number("SELECT count(*) FROM return_operations WHERE kind = 'reject' AND return_id = " + r.local), 1);
}

TEST_F(ReturnsActionCommands, AReasonInpostMerchantDoesNotListNeverReachesItAndTheReturnIsNotRejected) {
  sync();
  const auto r = open_merchant_return();
  ASSERT_FALSE(r.item.empty());
  const Json decision = {{"kind", "reject"}, {"code", "00000000-0000-4000-8000-000000000000"}, {"reason", ""}};
  auto answer = client->invoke("returns_receive", {{"params", receipt(r, "damaged", false, decision)}});
  if (answer.ok) {
    EXPECT_NE(answer.value["status"], "rejected");
  }
  EXPECT_EQ(merchant.count(reject_path(r)), 0);
  EXPECT_EQ(merchant.return_details(r.external)["status"], "NEW");
  EXPECT_TRUE(texts("SELECT state FROM return_operations WHERE kind = 'reject' AND state = 'done'").empty());
}

// The returns InPost Merchant decided itself: an accepted one (paid there)
// and a rejected one show the decision, take no refund or rejection through
// the platform, and are closed as the platform decided: the accepted one by
// receiving its goods into stock, the rejected one by recording that
// rejection, with nothing sent to the platform. Opening a return that has
// nothing new writes nothing.
TEST_F(ReturnsActionCommands, AReturnThePlatformDecidedShowsTheDecisionOffersNoRefundAndClosesAsDecided) {
  sync();
  std::string accepted_id, rejected_id;
  for (const auto& id : merchant.return_ids()) {
    const auto status = merchant.return_details(id)["status"];
    if (status == "ACCEPTED") accepted_id = id;
    if (status == "REJECTED") rejected_id = id;
  }
  ASSERT_FALSE(accepted_id.empty());
  ASSERT_FALSE(rejected_id.empty());
  const auto paid = merchant.return_details(accepted_id)["refundAmount"]["amount"].get<double>();

  auto shown = client->invoke("get_single_return_details", {{"returnId", local_id(accepted_id)}});
  ASSERT_TRUE(shown.ok) << shown.value;
  EXPECT_EQ(shown.value["status"], "completed");
  EXPECT_EQ(shown.value["capabilities"]["refundViaApi"], false);
  EXPECT_EQ(shown.value["capabilities"]["rejectViaApi"], false);
  EXPECT_EQ(shown.value["platformDecision"],
            Json({{"kind", "accepted"}, {"reason", nullptr},
                  {"refundAmount", {{"amountMinor", std::llround(paid * 100)}, {"currency", "PLN"}}},
                  {"refundState", "done"}}));
  // Nothing new: opened again, the return is not written.
  const auto version = number("SELECT version FROM customer_returns WHERE id = " + local_id(accepted_id));
  ASSERT_TRUE(client->invoke("get_single_return_details", {{"returnId", local_id(accepted_id)}}).ok);
  EXPECT_EQ(number("SELECT version FROM customer_returns WHERE id = " + local_id(accepted_id)), version);

  const OpenReturn accepted{accepted_id, local_id(accepted_id), shown.value["items"][0]["id"].get<std::string>()};
  link_product(accepted, 3);
  const std::string accept_path =
      "POST /inpsa/v2/organizations/" + merchant.organization_id() + "/returns/" + accepted_id + "/accept";
  // Neither a rejection nor a refund of the seller's goes against the platform's decision.
  auto contrary = client->invoke("returns_receive", {{"params", receipt(accepted, "damaged", false,
                                                                        {{"kind", "reject"}, {"code", nullptr},
                                                                         {"reason", "uszkodzony"}})}});
  EXPECT_EQ(contrary.value, "err_request_rejected");
  auto closed = client->invoke("returns_receive", {{"params", receipt(accepted, "full", true, {{"kind", "accept"}})}});
  ASSERT_TRUE(closed.ok) << closed.value;
  EXPECT_EQ(closed.value["status"], "completed");
  EXPECT_EQ(stock(), 4);
  const Json refund = {{"returnId", accepted.local},
                       {"method", "api"},
                       {"lines", Json::array({{{"itemId", accepted.item}, {"amount", {{"amountMinor", 100}, {"currency", "PLN"}}}}})},
                       {"delivery", {{"amountMinor", 0}, {"currency", "PLN"}}},
                       {"note", ""}};
  EXPECT_EQ(client->invoke("returns_refund", {{"params", refund}}).value, "err_request_rejected");
  EXPECT_EQ(merchant.count(accept_path), 0);

  // The rejected one: its reason shown; received goods are not taken, the rejection is recorded here.
  auto rejected = client->invoke("get_single_return_details", {{"returnId", local_id(rejected_id)}});
  ASSERT_TRUE(rejected.ok) << rejected.value;
  EXPECT_EQ(rejected.value["status"], "rejected");
  EXPECT_EQ(rejected.value["capabilities"]["refundViaApi"], false);
  EXPECT_EQ(rejected.value["platformDecision"]["kind"], "rejected");
  EXPECT_EQ(rejected.value["platformDecision"]["reason"], "Produkt uszkodzony przez klienta");
  const OpenReturn refused{rejected_id, local_id(rejected_id), rejected.value["items"][0]["id"].get<std::string>()};
  EXPECT_EQ(client->invoke("returns_receive", {{"params", receipt(refused, "full", false, {{"kind", "accept"}})}}).value,
            "err_request_rejected");
  auto closed_rejected = close_as_rejected(refused);
  ASSERT_TRUE(closed_rejected.ok) << closed_rejected.value;
  EXPECT_EQ(closed_rejected.value["status"], "rejected");
  EXPECT_EQ(closed_rejected.value["rejection"], Json({{"code", nullptr}, {"reason", "Produkt uszkodzony przez klienta"}}));
  EXPECT_EQ(merchant.count(reject_path(refused)), 0);
  EXPECT_EQ(number("SELECT count(*) FROM return_operations"), 0);

  // A later synchronisation keeps both closed, and what the platform said of them.
  sync();
  auto after = client->invoke("get_single_return_details", {{"returnId", refused.local}});
  EXPECT_EQ(after.value["rejection"]["reason"], "Produkt uszkodzony przez klienta");
  EXPECT_EQ(texts("SELECT json_extract(details_json, '$.platformDecision.reason') FROM customer_returns WHERE id = " +
                  refused.local),
            std::vector<std::string>{"Produkt uszkodzony przez klienta"});
  EXPECT_EQ(texts("SELECT status || ' ' || json_extract(details_json, '$.platformDecision.refundState') FROM "
                  "customer_returns WHERE id = " + accepted.local),
            std::vector<std::string>{"completed done"});
}

// The fixture's orders hold no lines and no payment: every refund is above
// what the local order allows, and is refused before anything is recorded.
TEST_F(ReturnsActionCommands, ARefundAboveWhatTheLocalOrderAllowsIsRefusedWithoutARequest) {
  sync();
  const auto r = open_merchant_return();
  ASSERT_FALSE(r.item.empty());
  ASSERT_TRUE(merchant.edit_return(r.external, [](Json& ret) {
    ret["remainingRefundAmount"] = {{"amount", 5000.0}, {"currency", "PLN"}};
    ret.erase("refundId");
  }));
  auto details = client->invoke("returns_receive", {{"params", receipt(r, "full", false, {{"kind", "accept"}})}});
  ASSERT_TRUE(details.ok) << details.value;
  Json lines = Json::array();
  for (const auto& item : details.value["items"]) {
    const auto unit = item["price"]["amountMinor"].get<std::int64_t>();
    lines.push_back({{"itemId", item["id"]},
                     {"amount", {{"amountMinor", unit * item["expected"].get<std::int64_t>()}, {"currency", "PLN"}}}});
  }
  const Json params = {{"returnId", r.local},
                       {"method", "api"},
                       {"lines", lines},
                       {"delivery", {{"amountMinor", 0}, {"currency", "PLN"}}},
                       {"note", ""}};
  const auto refunds_before = merchant.refunds().size();
  auto refused = client->invoke("returns_refund", {{"params", params}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "err_request_rejected");
  EXPECT_EQ(merchant.refunds().size(), refunds_before);
  EXPECT_EQ(number("SELECT count(*) FROM return_operations WHERE kind = 'refund' AND return_id = " + r.local), 0);
}

// The platform declines paying the refund its accept created (the merchant's
// balance): the return stays open, its refund offered again through the
// platform after the details refresh and after a sync, its receipt changes
// nothing, and the next refund retries the payment once, without a second
// accept; once paid, opening the return completes it.
TEST_F(ReturnsActionCommands, ADeclinedPaymentIsPaidAgainWithOneRetryAndTheReturnEnds) {
  sync();
  auto [r, received] = received_for_refund();
  ASSERT_FALSE(r.item.empty());
  const auto accept = "POST " + merchant_path("returns/" + r.external + "/accept");
  fakes::ReturnFaults faults;
  faults.decline_next_payment = "MERCHANT_INSUFFICIENT_BALANCE";
  merchant.set_return_faults(faults);

  const Json refund = full_refund(received);
  auto declined = client->invoke("returns_refund", {{"params", refund}});
  ASSERT_TRUE(declined.ok) << declined.value;
  EXPECT_EQ(declined.value["refund"]["state"], "failed");
  EXPECT_EQ(declined.value["refund"]["error"], "err_return_refund_declined_balance");
  EXPECT_EQ(merchant.count(accept), 1);
  const std::string refund_id = merchant.return_details(r.external)["refundId"];
  const auto retry = "POST " + merchant_path("refunds/" + refund_id + "/payments/retry");

  auto opened = client->invoke("get_single_return_details", {{"returnId", r.local}});
  ASSERT_TRUE(opened.ok) << opened.value;
  EXPECT_EQ(opened.value["status"], "approved");
  EXPECT_EQ(opened.value["capabilities"]["refundViaApi"], true);
  EXPECT_EQ(opened.value["platformDecision"]["refundState"], "failed");
  sync();
  EXPECT_EQ(number("SELECT json_extract(details_json, '$.capabilities.refundViaApi') FROM customer_returns WHERE id = " +
                   r.local),
            1);
  // Receiving again keeps it open to be paid.
  auto again = client->invoke("returns_receive", {{"params", receipt(r, "full", false, {{"kind", "accept"}})}});
  ASSERT_TRUE(again.ok) << again.value;
  EXPECT_EQ(again.value["status"], "approved");
  EXPECT_EQ(merchant.count(retry), 0);

  auto paying = client->invoke("returns_refund", {{"params", refund}});
  ASSERT_TRUE(paying.ok) << paying.value;
  EXPECT_EQ(paying.value["refund"]["state"], "pending");
  EXPECT_EQ(merchant.count(retry), 1);
  EXPECT_EQ(merchant.count(accept), 1);
  auto paid = client->invoke("get_single_return_details", {{"returnId", r.local}});
  ASSERT_TRUE(paid.ok) << paid.value;
  EXPECT_EQ(paid.value["status"], "completed");
  EXPECT_EQ(paid.value["refund"]["state"], "done");
  // Paid: the same request again pays nothing more.
  ASSERT_TRUE(client->invoke("returns_refund", {{"params", refund}}).ok);
  EXPECT_EQ(merchant.count(retry), 1);
  EXPECT_EQ(merchant.count(accept), 1);
}

// The platform accepted the return itself, with its own amount (the item,
// not the delivery), and declined paying it. Opening the return reads that
// refund; the settlement of the whole return is refused before anything is
// sent, naming the amount the platform pays; that amount is paid with one
// retry, whose lost answer is settled by reading the refund, and a repeat
// pays nothing more.
TEST_F(ReturnsActionCommands, AfterTheDeclineOnlyThePlatformsAmountIsPaidAgainOnceAndAnotherIsRefusedNamingIt) {
  sync();
  const auto r = open_merchant_return();
  ASSERT_FALSE(r.item.empty());
  allow_refunds(r);
  auto shown = client->invoke("get_single_return_details", {{"returnId", r.local}});
  ASSERT_TRUE(shown.ok) << shown.value;
  const Json everything = full_refund(shown.value);
  Json own = everything;
  own["delivery"]["amountMinor"] = 0;
  // Another amount: with the delivery when there is one, else a little less.
  const Json other = total_of(everything) != total_of(own) ? everything : [&] {
    Json less = own;
    less["lines"][0]["amount"]["amountMinor"] = less["lines"][0]["amount"]["amountMinor"].get<std::int64_t>() - 100;
    return less;
  }();
  const std::int64_t own_minor = total_of(own);
  ASSERT_NE(total_of(other), own_minor);
  const std::string refund_id = "88888888-2222-4333-8444-000000000001";
  accept_at_platform(r, refund_id, static_cast<double>(own_minor) / 100.0, "DECLINED");
  const auto accept = "POST " + merchant_path("returns/" + r.external + "/accept");
  const auto retry = "POST " + merchant_path("refunds/" + refund_id + "/payments/retry");
  const auto read_refund = "GET " + merchant_path("refunds/" + refund_id);

  // Opened: the amount the platform pays again travels with the details.
  auto opened = client->invoke("get_single_return_details", {{"returnId", r.local}});
  ASSERT_TRUE(opened.ok) << opened.value;
  EXPECT_EQ(opened.value["platformDecision"],
            Json({{"kind", "accepted"}, {"reason", nullptr},
                  {"refundAmount", {{"amountMinor", own_minor}, {"currency", "PLN"}}}, {"refundState", "failed"}}));
  EXPECT_EQ(opened.value["capabilities"]["refundViaApi"], true);
  EXPECT_GE(merchant.count(read_refund), 1);
  auto received = client->invoke("returns_receive", {{"params", receipt(r, "full", false, {{"kind", "accept"}})}});
  ASSERT_TRUE(received.ok) << received.value;
  EXPECT_EQ(received.value["status"], "approved");

  // Another amount: refused, naming the platform's, and nothing sent.
  auto refused = client->invoke("returns_refund", {{"params", other}});
  ASSERT_TRUE(refused.ok) << refused.value;
  EXPECT_EQ(refused.value["refund"]["state"], "failed");
  EXPECT_EQ(refused.value["refund"]["error"],
            fmt::format(R"(err_return_refund_amount_needed:{{"amountMinor":{},"currency":"PLN"}})", own_minor));
  EXPECT_EQ(merchant.count(retry), 0);

  // The platform's amount: one retry, whose answer is lost on the wire.
  fakes::ReturnFaults faults;
  faults.drop_reply_after_apply = 1;
  merchant.set_return_faults(faults);
  auto paying = client->invoke("returns_refund", {{"params", own}});
  EXPECT_EQ(merchant.count(retry), 1);
  if (paying.ok) EXPECT_EQ(paying.value["refund"]["state"], "pending");
  else EXPECT_EQ(paying.value, "err_return_refund_unconfirmed");
  // Opening reads the refund: paid, and the return ends.
  auto paid = client->invoke("get_single_return_details", {{"returnId", r.local}});
  ASSERT_TRUE(paid.ok) << paid.value;
  EXPECT_EQ(paid.value["refund"]["state"], "done");
  EXPECT_EQ(paid.value["status"], "completed");
  // A repeat pays nothing more.
  ASSERT_TRUE(client->invoke("returns_refund", {{"params", own}}).ok);
  EXPECT_EQ(merchant.count(retry), 1);
  EXPECT_EQ(merchant.count(accept), 0);
  EXPECT_EQ(merchant.refunds().back()["refundPaymentStatus"], "REFUNDED");
}

// The refund's own record tells its payment before the return's does: a
// return opened after the refund's payment was declined shows the decline
// (and the refund's amount) at once, without a synchronisation.
TEST_F(ReturnsActionCommands, OpeningAReturnReadsItsPaymentFromTheRefundWhileTheReturnRecordLags) {
  sync();
  const auto r = open_merchant_return();
  ASSERT_FALSE(r.item.empty());
  const std::string refund_id = "88888888-2222-4333-8444-000000000002";
  accept_at_platform(r, refund_id, 12.34, "NEW");
  // The return's own record names a stale amount.
  ASSERT_TRUE(merchant.edit_return(r.external, [](Json& ret) { ret["refundAmount"] = {{"amount", 99.0}, {"currency", "PLN"}}; }));
  auto paying = client->invoke("get_single_return_details", {{"returnId", r.local}});
  ASSERT_TRUE(paying.ok) << paying.value;
  EXPECT_EQ(paying.value["platformDecision"]["refundState"], "pending");
  EXPECT_EQ(paying.value["platformDecision"]["refundAmount"]["amountMinor"], 1234);

  // The refund's payment is declined; the return's record still says NEW.
  merchant.set_refund_payment(refund_id, "DECLINED");
  ASSERT_TRUE(merchant.edit_return(r.external, [](Json& ret) { ret["refundPaymentStatus"] = "NEW"; }));
  const auto reads = merchant.count("GET " + merchant_path("refunds/" + refund_id));
  auto declined = client->invoke("get_single_return_details", {{"returnId", r.local}});
  ASSERT_TRUE(declined.ok) << declined.value;
  EXPECT_EQ(merchant.count("GET " + merchant_path("refunds/" + refund_id)), reads + 1);
  EXPECT_EQ(declined.value["platformDecision"]["refundState"], "failed");
  EXPECT_EQ(declined.value["capabilities"]["refundViaApi"], true);
  EXPECT_FALSE(declined.value.contains("platformReadFailure"));
  // Paid: the return's own record says so, and the refund is not read again.
  merchant.set_refund_payment(refund_id, "REFUNDED");
  auto paid = client->invoke("get_single_return_details", {{"returnId", r.local}});
  ASSERT_TRUE(paid.ok) << paid.value;
  EXPECT_EQ(paid.value["platformDecision"]["refundState"], "done");
  EXPECT_EQ(merchant.count("GET " + merchant_path("refunds/" + refund_id)), reads + 1);
}

// The return was decided at the platform while the seller's accept went
// out: the accept is answered 409 "Zwrot rozpatrzony" and the platform paid
// its own refund. Opening the return shows that refund; where its amount is
// the seller's, the seller's refund is done and the return completed; where
// it differs, the seller's refund is done with the code that asks for a check
// of the platform's amount, and no new payment is offered.
TEST_F(ReturnsActionCommands, AReturnDecidedAtThePlatformMeanwhileEndsWithThePlatformsRefund) {
  sync();
  for (const bool same_amount : {false, true}) {
    SCOPED_TRACE(same_amount ? "the platform's amount is the seller's" : "the platform's amount differs");
    auto [r, received] = received_for_refund();
    ASSERT_FALSE(r.item.empty());
    const Json refund = full_refund(received);
    const auto minor = total_of(refund) - (same_amount ? 0 : 100);
    const std::string refund_id = same_amount ? "99999999-2222-4333-8444-000000000002" : "99999999-2222-4333-8444-000000000001";
    // The platform step reads the return still new; then the platform decides it.
    const auto read = "GET " + merchant_path("returns/" + r.external);
    merchant.script(read, {fakes::FakeResponse::json(200, merchant.return_details(r.external).dump())});
    merchant.add_refund({{"id", refund_id},
                         {"submissionId", r.external},
                         {"dateSubmitted", "2026-12-10T10:00:00Z"},
                         {"status", "ACCEPTED"},
                         {"refundAmount", {{"amount", static_cast<double>(minor) / 100.0}, {"currency", "PLN"}}},
                         {"refundPaymentStatus", "REFUNDED"},
                         {"order", {{"orderId", merchant.return_details(r.external)["orderId"]}}}});
    ASSERT_TRUE(merchant.edit_return(r.external, [&](Json& ret) {
      ret["status"] = "ACCEPTED";
      ret["refundId"] = refund_id;
      ret["refundAmount"] = {{"amount", static_cast<double>(minor) / 100.0}, {"currency", "PLN"}};
      ret["refundPaymentStatus"] = "REFUNDED";
    }));
    const auto accept = "POST " + merchant_path("returns/" + r.external + "/accept");
    auto refused = client->invoke("returns_refund", {{"params", refund}});
    ASSERT_TRUE(refused.ok) << refused.value;
    EXPECT_EQ(refused.value["refund"]["state"], "failed");
    EXPECT_EQ(merchant.count(accept), 1);

    auto opened = client->invoke("get_single_return_details", {{"returnId", r.local}});
    ASSERT_TRUE(opened.ok) << opened.value;
    EXPECT_EQ(opened.value["capabilities"]["refundViaApi"], false);
    EXPECT_EQ(opened.value["platformDecision"]["refundState"], "done");
    EXPECT_EQ(opened.value["platformDecision"]["refundAmount"]["amountMinor"], minor);
    if (same_amount) {
      EXPECT_EQ(opened.value["status"], "completed");
      EXPECT_EQ(opened.value["refund"]["state"], "done");
    } else {
      // The platform's refund of another amount settles the seller's, told
      // for the seller's check with the amount the platform pays.
      const Json paid = {{"amount", fmt::format("{}.{:02} PLN", minor / 100, minor % 100)}};
      EXPECT_EQ(opened.value["refund"]["state"], "done");
      EXPECT_EQ(opened.value["refund"]["error"], "err_inpost_merchant_refund_amount_differs:" + paid.dump());
      // No new payment: a repeat answers from the refund done, sending nothing.
      auto again = client->invoke("returns_refund", {{"params", refund}});
      ASSERT_TRUE(again.ok) << again.value;
      EXPECT_EQ(again.value["refund"]["state"], "done");
      EXPECT_EQ(opened.value["status"], "completed");
    }
    EXPECT_EQ(merchant.count(accept), 1);
    EXPECT_EQ(number("SELECT count(*) FROM return_operations WHERE kind = 'refund' AND return_id = " + r.local), 1);
  }
}

// The platform rejected the return while the seller's accept went out: the
// refund is refused ("err_not_available"), and the return is closed as
// rejected from its screen, though its goods went to stock: they leave it again.
TEST_F(ReturnsActionCommands, AReturnRejectedAtThePlatformAfterItsGoodsWereStockedClosesAsRejected) {
  sync();
  const auto r = open_merchant_return();
  ASSERT_FALSE(r.item.empty());
  allow_refunds(r);
  link_product(r, 3);
  auto received = client->invoke("returns_receive", {{"params", receipt(r, "full", true, {{"kind", "accept"}})}});
  ASSERT_TRUE(received.ok) << received.value;
  EXPECT_EQ(stock(), 4);
  ASSERT_TRUE(merchant.edit_return(r.external, [](Json& ret) {
    ret["status"] = "REJECTED";
    ret["rejectReason"] = "Produkt uszkodzony przez klienta";
  }));
  auto refused = client->invoke("returns_refund", {{"params", full_refund(received.value)}});
  EXPECT_EQ(refused.value, "err_not_available");
  auto opened = client->invoke("get_single_return_details", {{"returnId", r.local}});
  ASSERT_TRUE(opened.ok) << opened.value;
  EXPECT_EQ(opened.value["platformDecision"]["kind"], "rejected");
  EXPECT_EQ(opened.value["refund"]["state"], "failed");
  auto closed = close_as_rejected(r);
  ASSERT_TRUE(closed.ok) << closed.value;
  EXPECT_EQ(closed.value["status"], "rejected");
  EXPECT_EQ(stock(), 3);
  EXPECT_EQ(merchant.count(reject_path(r)), 0);
  EXPECT_EQ(merchant.count("POST " + merchant_path("returns/" + r.external + "/accept")), 0);
}

// A return Allegro finished: the list and the details say so, its receipt
// takes its goods into stock and keeps it finished, and no refund is taken
// for it afterwards. A return Allegro rejected shows the rejection as
// Allegro's, not as the seller's.
TEST_F(ReturnsActionCommands, AReturnAllegroFinishedIsNotReopenedByItsReceipt) {
  sync();
  std::string finished_id, rejected_id;
  for (const auto& id : allegro_returns) {
    const auto shown = allegro.customer_return(id);
    if (shown.value("isFulfillment", false)) continue;
    const auto status = shown["status"];
    if ((status == "FINISHED" || status == "FINISHED_APT") && finished_id.empty()) finished_id = id;
    if (status == "REJECTED" && rejected_id.empty()) rejected_id = id;
  }
  ASSERT_FALSE(finished_id.empty());
  ASSERT_FALSE(rejected_id.empty());
  const auto local = local_id(finished_id);
  EXPECT_EQ(texts("SELECT json_extract(details_json, '$.platformDecision.kind') FROM customer_returns WHERE id = " + local),
            std::vector<std::string>{"finished"});
  auto shown = client->invoke("get_single_return_details", {{"returnId", local}});
  ASSERT_TRUE(shown.ok) << shown.value;
  EXPECT_EQ(shown.value["status"], "completed");
  EXPECT_EQ(shown.value["platformDecision"]["kind"], "finished");
  Json items = Json::array();
  for (const auto& item : shown.value["items"]) {
    Json units = Json::array();
    for (int i = 0; i < item["expected"].get<int>(); ++i)
      units.push_back({{"condition", "full"}, {"restock", false}, {"placeId", nullptr}});
    items.push_back({{"itemId", item["id"]}, {"units", units}});
  }
  auto received = client->invoke("returns_receive", {{"params", {{"returnId", local}, {"items", items},
                                                                 {"decision", {{"kind", "accept"}}}}}});
  ASSERT_TRUE(received.ok) << received.value;
  EXPECT_EQ(received.value["status"], "completed");
  EXPECT_FALSE(received.value["receipt"].is_null());
  Json manual = full_refund(received.value);
  manual["method"] = "manual";
  manual["note"] = "przelew";
  EXPECT_EQ(client->invoke("returns_refund", {{"params", manual}}).value, "err_request_rejected");
  auto page = client->invoke("fetch_returns_page_data_by_filters",
                             {{"params", {{"type", "all"}, {"refund", "all"}, {"status", "completed"}, {"channel", Json::array()},
                                          {"search", ""}, {"pageSize", 100}, {"pageIndex", 0}}}});
  ASSERT_TRUE(page.ok) << page.value;
  bool listed = false;
  for (const auto& row : page.value["rows"])
    if (row["id"] == local) {
      listed = true;
      EXPECT_EQ(row["platformDecision"]["kind"], "finished");
    }
  EXPECT_TRUE(listed);

  auto rejected = client->invoke("get_single_return_details", {{"returnId", local_id(rejected_id)}});
  ASSERT_TRUE(rejected.ok) << rejected.value;
  EXPECT_EQ(rejected.value["status"], "rejected");
  EXPECT_EQ(rejected.value["platformDecision"]["kind"], "rejected");
}

// A return InPost Merchant accepted itself ends as the platform's payment
// ends, over what was read of that payment when its goods were received (not
// read yet, paying, paid, declined) and what is read later (paying, paid,
// declined), by a sync or by opening the return. A paid payment closes it;
// while paying it waits (no refund of the seller's is taken, none is sent)
// and the seller may close it without the confirmation; a decline read at any
// point, also after such a close, opens it to be paid again, and that refund
// retries the platform's payment once. Nothing is accepted again.
TEST_F(ReturnsActionCommands, AReturnThePlatformAcceptedEndsWithItsPaymentWhateverWasReadWhen) {
  sync();
  const auto r = open_merchant_return();
  ASSERT_FALSE(r.item.empty());
  allow_refunds(r);
  const auto shown = client->invoke("get_single_return_details", {{"returnId", r.local}});
  ASSERT_TRUE(shown.ok) << shown.value;
  const Json refund = full_refund(shown.value);
  const double amount = static_cast<double>(total_of(refund)) / 100.0;
  const std::string order_id = merchant.return_details(r.external)["orderId"];
  const auto accept = "POST " + merchant_path("returns/" + r.external + "/accept");

  enum class Pay { Unread, Paying, Paid, Declined };
  auto payment_of = [](Pay pay) -> std::string {
    switch (pay) {
      case Pay::Paid: return "REFUNDED";
      case Pay::Declined: return "DECLINED";
      default: return "NEW";
    }
  };
  auto state = [&] {
    return texts("SELECT status || ' ' || coalesce(json_extract(details_json, '$.platformDecision.refundState'), '-')"
                 " || ' ' || json_extract(details_json, '$.capabilities.refundViaApi') FROM customer_returns WHERE id = " +
                 r.local)
        .at(0);
  };
  auto read = [&](bool by_sync) {
    if (by_sync) {
      const auto summary = sync();
      for (const auto& failure : failures_of(summary))
        EXPECT_FALSE(failure.starts_with("inpost_merchant")) << failure;
    } else {
      auto opened = client->invoke("get_single_return_details", {{"returnId", r.local}});
      EXPECT_TRUE(opened.ok) << opened.value;
    }
  };
  struct Case {
    Pay at;
    Pay later;
    bool by_sync;
  };
  std::vector<Case> cases;
  for (Pay at : {Pay::Unread, Pay::Paying, Pay::Paid, Pay::Declined})
    for (Pay later : {Pay::Paying, Pay::Paid, Pay::Declined})
      for (bool by_sync : {false, true})
        if (at != Pay::Paid || later == Pay::Paid) cases.push_back({at, later, by_sync});
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("at the receipt {}, later {}, read by {}", static_cast<int>(c.at), static_cast<int>(c.later),
                             c.by_sync ? "a sync" : "the details"));
    // The platform accepted the return itself; its refund's payment as the case says.
    const std::string refund_id = fmt::format("77777777-2222-4333-8444-{:012}", ++n);
    merchant.add_refund({{"id", refund_id},
                         {"submissionId", r.external},
                         {"dateSubmitted", "2026-12-10T10:00:00Z"},
                         {"status", "ACCEPTED"},
                         {"refundAmount", {{"amount", amount}, {"currency", "PLN"}}},
                         {"refundPaymentStatus", payment_of(c.at)},
                         {"refundSource", "RETURN"},
                         {"order", {{"orderId", order_id}}}});
    ASSERT_TRUE(merchant.edit_return(r.external, [&](Json& ret) {
      ret["status"] = "ACCEPTED";
      ret["refundId"] = refund_id;
      ret["refundAmount"] = {{"amount", amount}, {"currency", "PLN"}};
      ret["refundPaymentStatus"] = payment_of(c.at);
    }));
    // Here, as the returns list left it: accepted there, its payment not read.
    exec(fmt::format("DELETE FROM return_operations WHERE return_id = {0}; UPDATE customer_returns SET details_json ="
                     " json_set(json_remove(details_json, '$.receipt', '$.refund', '$.rejection'), '$.status', 'completed',"
                     " '$.capabilities.refundViaApi', json('false'), '$.capabilities.rejectViaApi', json('false'),"
                     " '$.platformDecision', json('{{\"kind\":\"accepted\",\"reason\":null,\"refundAmount\":null,"
                     "\"refundState\":null}}')) WHERE id = {0}",
                     r.local));
    if (c.at != Pay::Unread) read(false);
    const int retries_before = merchant.count("POST " + merchant_path("refunds/" + refund_id + "/payments/retry"));
    ASSERT_EQ(retries_before, 0);

    auto received = client->invoke("returns_receive", {{"params", receipt(r, "full", false, {{"kind", "accept"}})}});
    ASSERT_TRUE(received.ok) << received.value;
    EXPECT_EQ(received.value["status"], c.at == Pay::Paid ? "completed" : "approved");
    if (c.at != Pay::Paid && c.at != Pay::Declined) {
      // Waiting: no refund of the seller's is taken for a payment on its way.
      EXPECT_EQ(client->invoke("returns_refund", {{"params", refund}}).value, "err_request_rejected");
    }

    merchant.set_refund_payment(refund_id, payment_of(c.later));
    read(c.by_sync);
    const std::string after = state();
    if (c.later == Pay::Paid) {
      EXPECT_EQ(after, "completed done 0");
    } else if (c.later == Pay::Paying) {
      EXPECT_EQ(after, "approved pending 0");
      // The seller closes it without the platform's confirmation; a decline
      // read afterwards, by the other road, opens it again.
      Json params = receipt(r, "full", false, {{"kind", "accept"}});
      params["closeUnconfirmed"] = true;
      auto closed = client->invoke("returns_receive", {{"params", params}});
      ASSERT_TRUE(closed.ok) << closed.value;
      EXPECT_EQ(closed.value["status"], "completed");
      merchant.set_refund_payment(refund_id, "DECLINED");
      read(!c.by_sync);
      EXPECT_EQ(state(), "approved failed 1");
    } else {
      EXPECT_EQ(after, "approved failed 1");
    }
    const std::string retry = "POST " + merchant_path("refunds/" + refund_id + "/payments/retry");
    if (state() == "approved failed 1") {
      // A payment closes nothing without the platform's word: the seller's
      // close without it is refused for a declined payment.
      Json params = receipt(r, "full", false, {{"kind", "accept"}});
      params["closeUnconfirmed"] = true;
      EXPECT_EQ(client->invoke("returns_receive", {{"params", params}}).value, "err_request_rejected");
      auto paying = client->invoke("returns_refund", {{"params", refund}});
      ASSERT_TRUE(paying.ok) << paying.value;
      EXPECT_EQ(paying.value["refund"]["state"], "pending");
      EXPECT_EQ(merchant.count(retry), 1);
      read(false);
    }
    EXPECT_EQ(texts("SELECT status FROM customer_returns WHERE id = " + r.local).at(0), "completed");
    EXPECT_EQ(merchant.count(retry), c.later == Pay::Paid ? 0 : 1);
    EXPECT_EQ(merchant.count(accept), 0);
  }
}

// The platform accepts a return itself after its goods were received here:
// the sync learns it from the list, and the return waits for the platform's
// payment (nothing to refund, nothing to close yet) until a later sync reads
// it paid and closes it.
TEST_F(ReturnsActionCommands, AReturnThePlatformAcceptsAfterItsReceiptWaitsForThePaymentAndClosesWithIt) {
  sync();
  const auto r = open_merchant_return();
  ASSERT_FALSE(r.item.empty());
  auto received = client->invoke("returns_receive", {{"params", receipt(r, "full", false, {{"kind", "accept"}})}});
  ASSERT_TRUE(received.ok) << received.value;
  EXPECT_EQ(received.value["status"], "approved");
  const std::string refund_id = "77777777-2222-4333-8444-000000000099";
  accept_at_platform(r, refund_id, 10.0, "NEW");
  const auto state = [&] {
    return texts("SELECT status || ' ' || coalesce(json_extract(details_json, '$.platformDecision.refundState'), '-')"
                 " FROM customer_returns WHERE id = " + r.local)
        .at(0);
  };
  sync();
  EXPECT_EQ(state(), "approved pending");
  merchant.set_refund_payment(refund_id, "REFUNDED");
  sync();
  EXPECT_EQ(state(), "completed done");
  // Closed and paid: later syncs leave it alone.
  const auto reads = merchant.count("GET " + merchant_path("returns/" + r.external));
  sync();
  EXPECT_EQ(merchant.count("GET " + merchant_path("returns/" + r.external)), reads);
  EXPECT_EQ(merchant.count("POST " + merchant_path("returns/" + r.external + "/accept")), 0);
}

// Goods received into stock whose warehouse product is gone afterwards
// (deleted, or the whole catalogue replaced by a backup import, whose
// products take new ids) block nothing: a changed receipt and the platform's
// rejection go through, nothing is taken back from a product that no longer
// exists, the rest is, and the details say which goods were left alone.
TEST_F(ReturnsActionCommands, AReceiptWhoseProductIsGoneStillChangesAndClosesAsRejected) {
  sync();
  for (const bool replaced : {false, true})
    for (const bool receive_again : {false, true}) {
      SCOPED_TRACE(fmt::format("{}, {}", replaced ? "catalogue replaced" : "product deleted",
                               receive_again ? "received again" : "closed as rejected"));
      exec("DELETE FROM return_item_products; DELETE FROM return_receipt_stock; DELETE FROM warehouse_products"
           " WHERE id IN (901, 902)");
      const auto r = open_merchant_return();
      ASSERT_FALSE(r.item.empty());
      // The item is a set of two products: the mug, which goes, and a lid, which stays.
      link_product(r, 3);
      exec(fmt::format("INSERT INTO warehouse_products (id, owner_id, name, sku, quantity) VALUES (902, {0}, 'Pokrywka',"
                       " 'PK-1', 5); INSERT INTO return_item_products (owner_id, return_id, item_id, product_id, pieces)"
                       " VALUES ({0}, {1}, '{2}', 902, 1)",
                       kOwner, r.local, r.item));
      auto received = client->invoke("returns_receive", {{"params", receipt(r, "full", true, {{"kind", "accept"}})}});
      ASSERT_TRUE(received.ok) << received.value;
      EXPECT_EQ(stock(), 4);
      if (replaced) {
        import_demo_warehouse();
        // Both products went with the catalogue.
        EXPECT_EQ(number("SELECT count(*) FROM warehouse_products WHERE id IN (901, 902)"), 0);
      } else {
        auto deleted = client->invoke("warehouse_products_delete",
                                      {{"selection", {{"kind", "ids"}, {"productIds", Json::array({901})}}}});
        ASSERT_TRUE(deleted.ok) << deleted.value;
      }
      const auto lid = [&] {
        return replaced ? -1 : number("SELECT quantity FROM warehouse_products WHERE id = 902");
      };
      if (!replaced) {
        EXPECT_EQ(lid(), 6);
      }
      // What the details say was left alone, as it grows: one entry per gone product and way.
      std::vector<int> gone = {901};
      if (replaced) gone.push_back(902);
      auto entries = [&](const char* kind, int quantity) {
        Json out = Json::array();
        for (int id : gone) out.push_back({{"itemId", r.item}, {"productId", id}, {"quantity", quantity}, {"kind", kind}});
        return out;
      };
      Json skipped = Json::array();
      if (receive_again) {
        // Assessed again as damaged, nothing kept in stock: the lid leaves it, the mug cannot.
        auto again = client->invoke("returns_receive", {{"params", receipt(r, "damaged", false, {{"kind", "accept"}})}});
        ASSERT_TRUE(again.ok) << again.value;
        EXPECT_EQ(again.value["status"], "approved");
        skipped = entries("takeBack", 1);
        EXPECT_EQ(again.value["stockSkipped"], skipped);
        if (!replaced) {
          EXPECT_EQ(lid(), 5);
        }
        // Restocked once more: the lid goes back; the mug cannot, but its
        // piece never left the stock it went to: the receipt and the stock
        // agree again, and nothing is told.
        auto restocked = client->invoke("returns_receive", {{"params", receipt(r, "full", true, {{"kind", "accept"}})}});
        ASSERT_TRUE(restocked.ok) << restocked.value;
        if (!replaced) {
          EXPECT_EQ(lid(), 6);
        }
        skipped = Json::array();
        EXPECT_EQ(restocked.value.value("stockSkipped", Json::array()), skipped);
      }
      ASSERT_TRUE(merchant.edit_return(r.external, [](Json& ret) {
        ret["status"] = "REJECTED";
        ret["rejectReason"] = "Produkt uszkodzony przez klienta";
      }));
      auto opened = client->invoke("get_single_return_details", {{"returnId", r.local}});
      ASSERT_TRUE(opened.ok) << opened.value;
      EXPECT_EQ(opened.value["platformDecision"]["kind"], "rejected");
      auto closed = close_as_rejected(r);
      ASSERT_TRUE(closed.ok) << closed.value;
      EXPECT_EQ(closed.value["status"], "rejected");
      if (!replaced) {
        EXPECT_EQ(lid(), 5);
      }
      // Taken back from the gone products: nothing, and the details say so
      // (the one piece each that went back to stock, once).
      skipped = entries("takeBack", 1);
      EXPECT_EQ(closed.value["stockSkipped"], skipped);
      EXPECT_EQ(number("SELECT count(*) FROM return_receipt_stock WHERE return_id = " + r.local), 0);
      // The next return of the loop is a fresh one.
      ASSERT_TRUE(merchant.edit_return(r.external, [](Json& ret) { ret["status"] = "NEW"; }));
      exec("DELETE FROM return_operations; UPDATE customer_returns SET details_json = json_set(json_remove(details_json,"
           " '$.receipt', '$.rejection', '$.platformDecision', '$.stockSkipped'), '$.status', 'received') WHERE id = " +
           r.local);
    }
}

TEST_F(ReturnsActionCommands, MalformedReceiveAndRefundArgumentsAreRefusedBeforeAnyWork) {
  sync();
  const auto r = open_merchant_return();
  ASSERT_FALSE(r.item.empty());
  struct Case {
    const char* name;
    const char* command;
    Json params;
  };
  const Json money = {{"amountMinor", 0}, {"currency", "PLN"}};
  const std::vector<Case> cases = {
      {"id zero", "returns_receive", receipt({r.external, "0", r.item}, "full", false, {{"kind", "accept"}})},
      {"id of nobody", "returns_receive", receipt({r.external, "99999", r.item}, "full", false, {{"kind", "accept"}})},
      {"unknown decision", "returns_receive", receipt(r, "full", false, {{"kind", "maybe"}})},
      {"unknown condition", "returns_receive", receipt(r, "broken", false, {{"kind", "accept"}})},
      {"unknown item", "returns_receive", receipt({r.external, r.local, "no-such-item"}, "full", false, {{"kind", "accept"}})},
      {"refund of nobody", "returns_refund",
       {{"returnId", "99999"}, {"method", "api"}, {"lines", Json::array()}, {"delivery", money}, {"note", ""}}},
      {"refund method", "returns_refund",
       {{"returnId", r.local}, {"method", "cash"}, {"lines", Json::array()}, {"delivery", money}, {"note", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = client->invoke(c.command, {{"params", c.params}});
    EXPECT_FALSE(answer.ok) << answer.value;
  }
  EXPECT_EQ(number("SELECT count(*) FROM return_operations"), 0);
  EXPECT_TRUE(texts("SELECT 1 FROM customer_returns WHERE json_extract(details_json, '$.receipt') IS NOT NULL").empty());
}

// A platform's message reaches the sync's summary and its status as the
// platform wrote it, only what has a credential's shape masked; an error page
// in any other form leaves none of its secrets there.
// One content type of the platform's error body a test, so that each stays
// short on a busy machine: a JSON body's message must read exactly as the
// platform wrote it, secrets masked; an HTML, XML or plain one must carry no
// planted secret.
struct ReturnsCommandsMessageTypes : ReturnsCommands, ::testing::WithParamInterface<const char*> {};

TEST_P(ReturnsCommandsMessageTypes, APlatformsMessageReachesTheSummaryWithOnlyItsSecretsMasked) {
  const std::string type = GetParam();
  const auto allegro_failure = [&](const fakes::FakeResponse& answer) {
    allegro.script("GET /order/customer-returns", {answer});
    const Json summary = sync();
    const auto status = client->invoke("returns_sync_status");
    EXPECT_EQ(status.value["summary"], summary);
    for (const auto& failure : summary["failures"])
      if (failure["account"] == "allegro / sklep") return failure["message"].get<std::string>();
    return std::string("(no failure)");
  };
  for (const auto& form : road_texts()) {
    SCOPED_TRACE(form.name);
    if (type == "application/json") {
      const Json body = {{"errors", {{{"code", "VALIDATION_ERROR"}, {"message", form.text}}}}};
      EXPECT_EQ(allegro_failure({400, {{"Content-Type", type}}, body.dump()}), "Allegro: " + form.masked);
      continue;
    }
    const std::string message = allegro_failure({400, {{"Content-Type", type}}, form.text});
    for (const std::string& secret : planted_secrets()) EXPECT_EQ(message.find(secret), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(BodyTypes, ReturnsCommandsMessageTypes,
                         ::testing::Values("application/json", "text/html", "application/xml", "text/plain"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name;
                           for (const char c : std::string_view(info.param))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

}  // namespace
}  // namespace vestrano::testing

#pragma once
// A database with one signed-in owner and helpers that write orders, items,
// offers and rates straight into the schema's tables, for the dashboard tests.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "db/support.hpp"
#include "zone.hpp"

namespace vestrano::db::testing {

struct ItemSpec {
  ItemSpec(std::string offer, std::int64_t qty = 1, std::int64_t unit = 0, std::string title = "Przedmiot",
           std::optional<std::string> img = std::nullopt)
      : offer_id(std::move(offer)), quantity(qty), unit_price(unit), name(std::move(title)), image(std::move(img)) {}
  std::string offer_id;
  std::int64_t quantity;
  std::int64_t unit_price;
  std::string name;
  std::optional<std::string> image;
};

struct OrderSpec {
  OrderSpec(std::int64_t acc, std::string at, std::string st, std::int64_t amt, std::string cur,
            std::vector<ItemSpec> lines, std::optional<std::string> delivery_country = std::nullopt,
            std::string postal_code = "00-950")
      : account(acc),
        ordered_at(std::move(at)),
        status(std::move(st)),
        amount(amt),
        currency(std::move(cur)),
        items(std::move(lines)),
        country(std::move(delivery_country)),
        postal(std::move(postal_code)) {}
  std::int64_t account;
  std::string ordered_at;  // UTC database text
  std::string status;
  std::int64_t amount;
  std::string currency;
  std::vector<ItemSpec> items;
  std::optional<std::string> country;  // with a details row when set
  std::string postal;
};

struct DashboardDb : ::testing::Test {
  ScopedZone zone{"Europe/Warsaw"};
  TempDir dir;
  Db db;
  std::unique_ptr<Connection> conn_holder;
  static constexpr std::int32_t kOwner = 7;

  void SetUp() override {
    auto opened = open_database_pool(dir.file("vestrano.sqlite3"));
    ASSERT_TRUE(opened.has_value()) << opened.error().full_text();
    db = *opened;
    auto c = get_pooled_connection(db);
    sign_in(**c, kOwner);
  }

  // Runs `fn` on a pooled connection.
  template <class F>
  auto with_conn(F&& fn) {
    auto c = get_pooled_connection(db);
    EXPECT_TRUE(c.has_value());
    return fn(**c);
  }

  std::int64_t account(std::string_view platform, std::string_view name, std::int64_t integration) {
    return with_conn([&](Connection& c) { return add_account(c, kOwner, integration, platform, name); });
  }

  std::int64_t order(const OrderSpec& o) {
    return with_conn([&](Connection& c) -> std::int64_t {
      auto r = c.execute(
          "INSERT INTO orders (owner_id, account_id, ordered_at, status, courier_name, customer_name, customer_city, "
          "amount_minor, currency) VALUES (?1, ?2, ?3, ?4, 'Kurier', 'Jan', 'Miasto', ?5, ?6)",
          {kOwner, o.account, o.ordered_at, o.status, o.amount, o.currency});
      EXPECT_TRUE(r.has_value()) << r.error().full_text();
      auto id = c.last_insert_rowid();
      for (const auto& i : o.items) {
        auto item = c.execute(
            "INSERT INTO order_items (order_id, offer_id, offer_name, img_url, quantity, unit_price_minor) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            {id, i.offer_id, i.name, i.image, i.quantity, i.unit_price});
        EXPECT_TRUE(item.has_value()) << item.error().full_text();
      }
      if (o.country) {
        auto d = c.execute(
            "INSERT INTO order_details (order_id, owner_id, delivery_method, delivery_name, delivery_street, "
            "delivery_postal_code, delivery_city, delivery_country, payment_status, payment_method) "
            "VALUES (?1, ?2, 'kurier', 'Jan', 'Ulica 1', ?3, 'Miasto', ?4, 'paid', 'online')",
            {id, kOwner, o.postal, *o.country});
        EXPECT_TRUE(d.has_value()) << d.error().full_text();
      }
      return id;
    });
  }

  std::int64_t offer(std::int64_t account, std::string_view external_id, std::int64_t quantity,
                     std::string_view status = "active", std::optional<std::string> thumbnail = std::nullopt,
                     bool in_job = false) {
    return with_conn([&](Connection& c) -> std::int64_t {
      std::optional<std::int64_t> job, templ;
      if (in_job) {
        // A listing job's offer: the job, its template, then the listed copy.
        auto j = c.execute("INSERT INTO multi_listing_jobs (owner_id) VALUES (?1)", {kOwner});
        EXPECT_TRUE(j.has_value()) << j.error().full_text();
        job = c.last_insert_rowid();
        auto t = c.execute(
            "INSERT INTO offers (owner_id, account_id, job_id, title, sku, price_minor, quantity) "
            "VALUES (?1, ?2, ?3, 'template', 'sku', 1000, 1)",
            {kOwner, account, job});
        EXPECT_TRUE(t.has_value()) << t.error().full_text();
        templ = c.last_insert_rowid();
      }
      auto r = c.execute(
          "INSERT INTO offers (owner_id, account_id, external_id, job_id, template_offer_id, title, sku, "
          "thumbnail_url, status, price_minor, quantity) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'sku', ?7, ?8, 1000, ?9)",
          {kOwner, account, external_id, job, templ, std::string("Oferta ") + std::string(external_id), thumbnail,
           status, quantity});
      EXPECT_TRUE(r.has_value()) << r.error().full_text();
      return c.last_insert_rowid();
    });
  }

  void rates(std::vector<std::pair<std::string, std::string>> list) {
    with_conn([&](Connection& c) {
      exec(c, "DELETE FROM exchange_rates");
      for (const auto& [code, mid] : list) {
        auto r = c.execute(
            "INSERT INTO exchange_rates (currency, mid, table_no, effective_date, fetched_at) "
            "VALUES (?1, ?2, '100/A/NBP/2024', '2024-05-24', '2024-05-24T10:00:00.000Z')",
            {code, mid});
        EXPECT_TRUE(r.has_value()) << r.error().full_text();
      }
      return 0;
    });
  }
};

}  // namespace vestrano::db::testing

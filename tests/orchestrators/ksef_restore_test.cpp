// A backup restored over the live data after an order of a marketplace
// account connected since the backup was taken was invoiced through KSeF:
// the restored data lacks the account, yet the invoice stays the order's.
// When the same marketplace account is connected again and the orders sync
// stores the order again, the order shows its invoice and "Faktura" is
// refused, so KSeF never numbers a second invoice for the sale; another
// account, of this seller or another, never takes the invoice.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "backup/restore_over_live.hpp"
#include "core/error_codes.hpp"
#include "db/repository/integrations/integration_mirror.hpp"
#include "db/repository/invoices/order_invoices.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "fakes/nbp_server.hpp"
#include "invoice_issue_support.hpp"
#include "ksef_send_support.hpp"
#include "net/http_client.hpp"
#include "orchestrators/invoices/order_invoice.hpp"
#include "support.hpp"

namespace vestrano::invoices::testing {
namespace {

using db::testing::exec;

constexpr std::string_view kOrder = "E-90";

// What happens between the restore and the orders sync.
enum class Reconnect {
  SameAccountNewIntegration,  // the seller connects the same account again
  SameIntegrationListed,      // the vendor server still lists its integration
  OtherAccountOfThePlatform,  // another account of the same platform
  OtherSellerSameName,        // another seller's account of the same name
};

struct LinkCase {
  const char* name;
  Reconnect reconnect;
  int restores;
  bool linked;  // whether the order synced again shows the invoice
  friend void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }
};

class RestoredAccountInvoice : public KsefAccountFixture, public ::testing::WithParamInterface<LinkCase> {
 protected:
  void SetUp() override {
    KsefAccountFixture::SetUp();
    if (HasFatalFailure()) return;
    exec(*conn(), fmt::format("INSERT INTO invoice_sellers (id, owner_id, nip, name, street, postal_code, city) "
                              "VALUES (1, 1, '{}', 'Sklep Ania', 'Polna 1', '00-001', 'Warszawa')",
                              kSendNip));
    exec(*conn(), "INSERT INTO vestrano_accounts (id, email) VALUES (2, 'b@example.test')");
    connect(1, 1, "allegro", "sklep");
  }

  void connect(std::int32_t owner, std::int64_t integration, std::string_view platform, std::string_view name) {
    auto connected = db::integrations::record_connected_integration(db_, owner, integration, platform, name);
    ASSERT_TRUE(connected.has_value());
  }
  std::int64_t account_of(std::int32_t owner, std::int64_t integration) {
    return count(fmt::format("SELECT coalesce(max(id), 0) FROM accounts WHERE owner_id = {} AND integration_id = {}",
                             owner, integration));
  }
  std::int64_t order_of(std::int32_t owner, std::int64_t account) {
    return count(fmt::format("SELECT coalesce(max(id), 0) FROM orders WHERE owner_id = {} AND account_id = {} AND "
                             "external_id = '{}'",
                             owner, account, kOrder));
  }

  // The orders sync storing the order of `account`, paid, as the marketplace
  // lists it.
  void sync_order(std::int32_t owner, std::int64_t account) {
    const db::orders::SyncedOrder order{.external_id = std::string(kOrder),
                                        .ordered_at = "2026-01-05T10:00:00.000Z",
                                        .status = records::ShipmentStatus::ToShip,
                                        .courier_name = "InPost",
                                        .customer_name = "Jan",
                                        .customer_city = "Kraków",
                                        .amount_minor = 5997,
                                        .items = {{.offer_id = "of-1", .offer_name = "Kubek ceramiczny",
                                                   .quantity = 3, .unit_price_minor = 1999}},
                                        .delivery_method = "Paczkomat",
                                        .delivery_name = "Jan",
                                        .delivery_street = "Leśna 2",
                                        .delivery_postal_code = "30-001",
                                        .delivery_city = "Kraków",
                                        .delivery_country = "PL",
                                        .payment_status = "paid",
                                        .payment_method = "ONLINE",
                                        .paid_at = "2026-01-05T10:05:00.000Z",
                                        .paid_amount_minor = 5997};
    auto saved = db::orders::upsert_synced_orders(*conn(), owner, {{account, order}}, {});
    ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
    ASSERT_TRUE(saved->failed.empty());
  }

  // The seller's "Faktura" on the order, for online sending.
  Expected<records::OrderInvoiceReference, std::string> press_invoice(std::int64_t order) {
    const auto day = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(now_));
    OrderInvoiceServices services{rt_, db_, nbp::NbpClient{*http_, nbp_.origin()}, "https://qr-test.ksef.example",
                                  lock_, {}, day};
    return block_on(rt_.io(), issue_order_invoice(services, std::to_string(order), 1, order_buyer(), order_vat(),
                                                  invoice_xml::drafts::OrderInvoiceMode::Online));
  }

  fakes::FakeNbpServer nbp_;
  std::shared_ptr<http::HttpClient> http_ = http::make_curl_client({});
  std::shared_ptr<AsyncMutex> lock_ = std::make_shared<AsyncMutex>();
};

TEST_P(RestoredAccountInvoice, TheSameAccountConnectedAgainShowsTheInvoiceAndKsefNumbersNoSecond) {
  const auto& param = GetParam();
  const std::filesystem::path copy = dir_.file("backup.sqlite3");
  backup::testing::take_backup_copy(db_, copy);

  // Since the backup: a second account connected, its order synced, invoiced
  // and accepted by KSeF.
  connect(1, 2, "allegro", "drugi");
  const auto later = account_of(1, 2);
  exec(*conn(), fmt::format("UPDATE accounts SET external_account_id = 'ext-drugi' WHERE id = {}", later));
  sync_order(1, later);
  auto first = press_invoice(order_of(1, later));
  ASSERT_TRUE(first.has_value()) << first.error();
  auto s = services();
  auto sent = block_on(rt_.io(), send_stored_invoice(s, 1, std::stoll(first->invoiceId), "invoices/send"));
  ASSERT_TRUE(sent.has_value()) << sent.error();
  ASSERT_EQ(fake_.invoices().size(), 1u);
  ASSERT_EQ(text("SELECT status FROM ksef_invoice"), "accepted");

  for (int i = 0; i < param.restores; ++i) {
    backup::testing::restore_over_live(db_, dir_.file("vestrano.sqlite3"), copy, 1);
    SCOPED_TRACE(fmt::format("restore {}", i + 1));
    EXPECT_EQ(count("SELECT count(*) FROM orders WHERE external_id = 'E-90'"), 0);
    EXPECT_EQ(text("SELECT coalesce(group_concat(a.account || ':' || w.order_external_id), '') FROM "
                   "order_invoice_links_waiting w JOIN accounts a ON a.id = w.account_id AND a.owner_id = w.owner_id"),
              "drugi:E-90");
    backup::testing::expect_derived_state_recounted(db_);
  }

  std::int32_t owner = 1;
  std::int64_t account = 0;
  switch (param.reconnect) {
    case Reconnect::SameAccountNewIntegration:
      connect(1, 5, "allegro", "drugi");
      account = account_of(1, 5);
      break;
    case Reconnect::SameIntegrationListed: {
      const std::vector<db::integrations::MirroredIntegration> listed{
          {1, "allegro", "sklep", "CONNECTED"}, {2, "allegro", "drugi", "CONNECTED", "ext-drugi"}};
      ASSERT_TRUE(db::integrations::mirror_integrations(db_, 1, listed).has_value());
      account = account_of(1, 2);
      break;
    }
    case Reconnect::OtherAccountOfThePlatform:
      connect(1, 5, "allegro", "trzeci");
      account = account_of(1, 5);
      break;
    case Reconnect::OtherSellerSameName:
      owner = 2;
      connect(2, 6, "allegro", "drugi");
      account = account_of(2, 6);
      break;
  }
  ASSERT_NE(account, 0);
  EXPECT_EQ(count(fmt::format("SELECT count(*) FROM accounts WHERE id = {} AND disconnected_at IS NULL", account)), 1);
  sync_order(owner, account);
  const auto order = order_of(owner, account);
  ASSERT_NE(order, 0);

  auto shown = db::invoices::load_order_invoice(*conn(), owner, order);
  ASSERT_TRUE(shown.has_value()) << shown.error().full_text();
  EXPECT_EQ(shown->has_value(), param.linked);
  EXPECT_EQ(count("SELECT count(*) FROM order_invoice_links_waiting"), param.linked ? 0 : 1);
  backup::testing::expect_derived_state_recounted(db_);

  if (param.linked && shown->has_value()) {
    EXPECT_EQ((*shown)->status, db::InvoiceStatus::Accepted);
    auto again = press_invoice(order);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "err_invoice_order_invoiced");
    EXPECT_EQ(count("SELECT count(*) FROM ksef_invoice"), 1);
  }
  // The start's sending of pending invoices finds nothing to send.
  settle_after_restart(s, account_);
  EXPECT_EQ(fake_.invoices().size(), 1u);
  EXPECT_EQ(nbp_.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ksef, RestoredAccountInvoice,
    ::testing::Values(LinkCase{"SameAccountConnectedAgain", Reconnect::SameAccountNewIntegration, 1, true},
                      LinkCase{"SameAccountThroughTwoRestores", Reconnect::SameAccountNewIntegration, 2, true},
                      LinkCase{"SameIntegrationListedAgain", Reconnect::SameIntegrationListed, 1, true},
                      LinkCase{"OtherAccountOfThePlatform", Reconnect::OtherAccountOfThePlatform, 1, false},
                      LinkCase{"OtherSellersAccountOfTheSameName", Reconnect::OtherSellerSameName, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vestrano::invoices::testing

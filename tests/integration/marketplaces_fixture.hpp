#pragma once
// The program against the fake vendor and the three marketplaces (Allegro,
// Erli, InPost Merchant), signed in as the demo seller; `add_accounts` gives
// the seller one account on each, connected at the vendor and mirrored here.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include <fmt/format.h>

#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "env_override.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "integration/fake_vendor_session.hpp"
#include "integration/harness.hpp"

namespace vestrano::testing {

class MarketplacesFixture : public ::testing::Test {
 protected:
  static constexpr std::int32_t kOwner = 7;

  MarketplacesFixture() {
    use_fake_vendor(env_, vendor_, kOwner);
    env_.set("VESTRANO_ALLEGRO_API_URL", allegro_.origin());
    env_.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro_.origin());
    env_.set("VESTRANO_ERLI_API_URL", erli_.origin());
    env_.set("VESTRANO_INPOST_MERCHANT_URL", merchant_.origin());
  }
  void SetUp() override {
    app_ = std::make_unique<TestApp>();
    after_start();
    save_vendor_session(*app_, vendor_, kOwner);
    client_ = app_->client();
  }
  // Runs once the program has started, before the session is saved.
  virtual void after_start() {}

  // The accounts "sklep" (Allegro), "butik" (Erli) and "magazyn" (InPost Merchant).
  void add_accounts() {
    for (const auto& [platform, account] :
         {std::pair{"allegro", "sklep"}, std::pair{"erli", "butik"}, std::pair{"inpost_merchant", "magazyn"}}) {
      const auto integration = vendor_.add_integration(kOwner, platform, account);
      auto conn = db::get_pooled_connection(app_->shell().state().try_get<db::PoolState>());
      ASSERT_TRUE(conn);
      auto done = (*conn)->execute_batch(fmt::format(
          "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES ({}, {}, '{}', '{}')", kOwner,
          integration, platform, account));
      ASSERT_TRUE(done) << done.error().full_text();
    }
  }

  EnvOverride env_;
  fakes::FakeVendorServer vendor_;
  fakes::FakeAllegroServer allegro_;
  fakes::FakeErliServer erli_;
  fakes::FakeInpostMerchantServer merchant_;
  std::unique_ptr<TestApp> app_;
  std::unique_ptr<Client> client_;
};

}  // namespace vestrano::testing

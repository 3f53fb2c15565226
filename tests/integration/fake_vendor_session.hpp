#pragma once
// The program pointed at the fake vendor server: the demo seller as its user,
// the server's addresses and keys as settings (set before the program
// starts), and a signed-in session saved as a sign-in saves it.
#include <gtest/gtest.h>

#include <cstdint>

#include <boost/asio/io_context.hpp>

#include "core/runtime.hpp"
#include "env_override.hpp"
#include "fakes/test_keys.hpp"
#include "fakes/vendor_server.hpp"
#include "integration/harness.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::testing {

inline void use_fake_vendor(EnvOverride& env, fakes::FakeVendorServer& vendor, std::int32_t owner) {
  fakes::FakeVendorServer::User user;
  user.owner_id = owner;
  user.email = "demo@example.test";
  vendor.add_user(user);
  env.set("VESTRANO_VENDOR_API_URL", vendor.origin());
  env.set("VESTRANO_VENDOR_WEB_URL", vendor.origin());
  env.set("VESTRANO_VENDOR_RESPONSE_KEY", fakes::fake_vendor_keys().response.public_pem);
  env.set("VESTRANO_VENDOR_TOKEN_KEY", fakes::fake_vendor_keys().token.public_pem);
  env.set("VESTRANO_HEALTH_PROBES", "");
}

inline void save_vendor_session(TestApp& app, fakes::FakeVendorServer& vendor, std::int32_t owner) {
  auto state = app.shell().state().try_get<server::VendorContext>();
  ASSERT_TRUE(state);
  auto [access, refresh] = vendor.issue_session(owner);
  // The store's database step gives its hold on the io_context back from a
  // pool thread only after the result is delivered, so the io_context must
  // outlive the call: one for the whole test program.
  static boost::asio::io_context io;
  auto saved = block_on(io, state->store->save_stored_session(std::nullopt, access, refresh, false));
  ASSERT_TRUE(saved) << saved.error().full_text();
}

}  // namespace vestrano::testing

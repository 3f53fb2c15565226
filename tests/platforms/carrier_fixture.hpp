#pragma once
// A signed-in seller with one connected account of a carrier or shop, the
// fake vendor server handing out its tokens, and a virtual policy clock.
#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_clock.hpp"
#include "server/vendor_fixture.hpp"

namespace vestrano::testing {

class CarrierFixture : public VendorFixture {
 protected:
  explicit CarrierFixture(std::string platform) {
    sign_in();
    integration = server.add_integration(7, platform, "konto testowe");
    account = store->add_account(7, integration, platform);
    ctx->clock = &clock;
  }

  // The vendor server's refusal reports so far.
  int reports() const { return server.token_reports(); }

  fakes::FakeClock clock;
  std::int64_t integration = 0;
  std::int64_t account = 0;
};

// Runs `f` with the error output captured; returns what was written.
template <class F>
std::string captured_stderr(F&& f) {
  ::testing::internal::CaptureStderr();
  f();
  return ::testing::internal::GetCapturedStderr();
}

}  // namespace vestrano::testing

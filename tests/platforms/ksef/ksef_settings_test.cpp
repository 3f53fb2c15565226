// The KSeF addresses are settings: real defaults, environment overrides, and
// plain http only for the loopback host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "env_override.hpp"
#include "platforms/ksef/ksef_settings.hpp"

namespace vestrano::ksef {
namespace {

using vestrano::testing::EnvOverride;

TEST(KsefSettings, DefaultsAndOverrides) {
  const auto d = default_ksef_settings();
  EXPECT_EQ(d.api_base_url, "https://api.ksef.mf.gov.pl/v2");
  EXPECT_EQ(d.qr_base_url, "https://qr.ksef.mf.gov.pl");
  EnvOverride api("VESTRANO_KSEF_API_URL", "http://127.0.0.1:8123/v2");
  // The trailing slash is dropped on reading, so a link that appends "/invoice/" to the base does
  // not get two slashes in a row.
  EnvOverride qr("VESTRANO_KSEF_QR_URL", "http://127.0.0.1:8123/qr/");
  auto s = ksef_settings_from_env();
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->api_base_url, "http://127.0.0.1:8123/v2");
  EXPECT_EQ(s->qr_base_url, "http://127.0.0.1:8123/qr");
}

TEST(KsefSettings, PlainHttpOnlyForLoopback) {
  struct Case {
    const char* url;
    bool ok;
  };
  // https is accepted for a remote host, http only for loopback. The ftp address shows that
  // loopback does not excuse another scheme, and the last two that a query string or a text
  // without a scheme is refused.
  const Case cases[] = {{"https://api-test.ksef.mf.gov.pl/v2", true}, {"http://localhost:1/v2", true},
                        {"http://api.ksef.mf.gov.pl/v2", false},      {"ftp://127.0.0.1/v2", false},
                        {"https://x.test/v2?a=1", false},             {"nie-adres", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(check_ksef_url(c.url).has_value(), c.ok);
  }
  // The same rule applies to addresses from the environment, and one refused address fails the
  // settings as a whole.
  EnvOverride api("VESTRANO_KSEF_API_URL", "http://api.ksef.mf.gov.pl/v2");
  EXPECT_FALSE(ksef_settings_from_env().has_value());
}

}  // namespace
}  // namespace vestrano::ksef

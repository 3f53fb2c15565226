#pragma once
// The seller of the connect and repair tests: signed in on the fake vendor
// server with the program's own SQLite store, two vendor accounts of one
// name at a platform ("a-…" and "b-…" keys, told apart only by the vendor's
// identity), and Allegro's browser sign-in. What the vendor received is
// counted at the fake.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "fakes/allegro_server.hpp"
#include "fakes/fake_browser.hpp"
#include "server/services.hpp"
#include "server/sqlite_vendor_fixture.hpp"

namespace vestrano::testing {

using PlatformAccount = fakes::FakeVendorServer::PlatformAccount;

// How the vendor treats one request.
enum class Fault { None, Refused, Lost, Held };
inline constexpr Fault kFaults[] = {Fault::None, Fault::Refused, Fault::Lost, Fault::Held};
inline const char* fault_name(Fault f) {
  switch (f) {
    case Fault::None: return "answered";
    case Fault::Refused: return "refused";
    case Fault::Lost: return "lost answer";
    case Fault::Held: return "held answer";
  }
  return "";
}

// What the program waits for a vendor answer here; a held answer outlasts it.
inline constexpr auto kAnswerWait = std::chrono::milliseconds(700);
inline constexpr auto kHeldFor = std::chrono::milliseconds(1500);

class IntegrationRepair : public SqliteVendorFixture {
 protected:
  explicit IntegrationRepair(const std::string& prefix = "vestrano-repair-") : SqliteVendorFixture(prefix) {
    auto options = server::vendor_http_client_options();
    options.default_timeout = kAnswerWait;
    ctx->client = http::make_curl_client(options);
    auto [access, refresh] = server.issue_session(7);
    EXPECT_TRUE(run(ctx->store->save_stored_session(std::nullopt, access, refresh, false)));
    // A key names its account by its login: "a-…" and "b-…" are two
    // accounts of one name, told apart only by the vendor's identity.
    server.set_connect_account([](const std::string&, const nlohmann::json& body) -> std::optional<PlatformAccount> {
      const std::string login = body.value("login", "");
      if (login.size() < 3) return std::nullopt;
      return PlatformAccount{"Magazyn " + login.substr(2), "konto-" + login};
    });
    server.set_oauth_platform("allegro", "https://" + allegro.origin().substr(7) + "/auth/oauth/authorize",
                              [this](const std::string& code) -> std::optional<PlatformAccount> {
                                auto user = allegro.take_authorization_code(code);
                                if (!user) return std::nullopt;
                                return PlatformAccount{user->login, user->id};
                              });
  }
  std::vector<server::ServerIntegration> listed() {
    auto list = run(server::fetch_server_integrations(*ctx));
    EXPECT_TRUE(list) << list.error().full_text();
    return list ? *list : std::vector<server::ServerIntegration>{};
  }
  // The ids the vendor lists for one account identity (one disconnected
  // there is left out of its list).
  std::vector<std::int64_t> of_account(const std::string& identity) {
    std::vector<std::int64_t> ids;
    for (const auto& item : server.integrations())
      if (item.external_account_id == identity && item.status != "disconnected") ids.push_back(item.id);
    return ids;
  }
  void apply(Fault fault, const std::string& method_path) {
    switch (fault) {
      case Fault::None: break;
      case Fault::Refused: server.script(method_path, {500}); break;
      case Fault::Lost: server.lose_next(method_path); break;
      case Fault::Held: server.set_delay(method_path, kHeldFor); break;
    }
  }

  // Connects account `login` of "dhl-ecommerce" with a key, or signs in to
  // Allegro in the browser as it and reads the list, which settles it.
  Result<void> connect(bool oauth, const std::string& login, std::optional<std::int64_t> repair) {
    if (!oauth) {
      auto done = run(server::connect_platform(*ctx, "connect_dhl_ecommerce",
                                               {{{"login", login}, {"password", "haslo"}}, std::nullopt, repair}));
      if (!done) return fail(done.error());
      return {};
    }
    allegro.sign_in_as({"konto-" + login, "Magazyn " + login.substr(2)});
    auto url = run(server::integration_oauth_url(*ctx, "allegro", "pl", repair));
    if (!url) return fail(url.error());
    auto hops = fakes::browse(*url);
    EXPECT_EQ(hops.back().status, 200) << hops.back().url;
    auto list = run(server::fetch_server_integrations(*ctx));
    if (!list) return fail(list.error());
    return {};
  }
  std::string platform(bool oauth) const { return oauth ? "allegro" : "dhl-ecommerce"; }
  std::string create_path(bool oauth) const {
    return oauth ? "GET /integrations/oauth/callback" : "POST /integrations/dhl-ecommerce/connect";
  }

  fakes::FakeAllegroServer allegro;
};

}  // namespace vestrano::testing

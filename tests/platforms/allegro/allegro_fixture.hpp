#pragma once
// The Allegro client of one account of the signed-in owner, against the fake
// Allegro and the fake vendor server, with a virtual clock.
#include <string>
#include <vector>

#include "fakes/allegro_server.hpp"
#include "fakes/fake_clock.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "server/vendor_fixture.hpp"

namespace vestrano::testing {

inline fakes::FakeResponse scripted(int status, std::string body = {}, http::Headers headers = {}) {
  fakes::FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  r.headers.emplace_back("Content-Type", std::string(platforms::kAllegroPublicMediaType));
  return r;
}

class AllegroAgainstFakes : public VendorFixture {
 protected:
  AllegroAgainstFakes() {
    sign_in();
    integration = server.add_integration(7, "allegro", "sklep");
    account = store->add_account(7, integration, "allegro");
    allegro.set_token_check([this](std::string_view token) { return server.issued_integration_token(token); });
    client = platforms::new_allegro_api_client(http::make_curl_client({}), *ctx, account, allegro.origin() + "/",
                                    allegro.origin(), "https://docs.example.test/allegro");
    client.clock = &clock;
  }

  std::string token_path() const { return "GET /integrations/" + std::to_string(integration) + "/access-token"; }
  std::vector<fakes::FakeRequest> allegro_requests(std::string_view path) const {
    std::vector<fakes::FakeRequest> out;
    for (auto& r : allegro.requests())
      if (r.path() == path) out.push_back(r);
    return out;
  }
  static std::string failure_text(const platforms::AllegroApiError& e) {
    return platforms::allegro_error_into_failure(e).text();
  }

  fakes::FakeAllegroServer allegro;
  fakes::FakeClock clock;
  std::int64_t integration = 0;
  std::int64_t account = 0;
  platforms::AllegroApiClient client;
};

}  // namespace vestrano::testing

// A process that refunds the test return through Allegro or InPost Merchant
// and kills itself (SIGKILL: no clean-up of any kind) when the refund
// reaches the named step. The crash tests start it, then repeat the refund in
// their own process.
//
//   refund_crash_child <database> <platform origin> <accounts row id> <return id> <step> [inpost_merchant]
//
// Steps: "recorded" (the pending operation committed), "requested" (the
// platform answered the request that pays), "answered" (the platform step
// over, its verdict not stored). Exit status 3: the refund finished without
// reaching the step.
#include <csignal>
#include <cstdio>
#include <string>

#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "fakes/vendor_server.hpp"
#include "net/http_client.hpp"
#include "orchestrators/returns/refund_return.hpp"
#include "platforms/inpost_merchant/api/requests.hpp"
#include "returns_actions_support.hpp"
#include "server/memory_store.hpp"
#include "server/vendor_client.hpp"

using namespace vestrano;
namespace rt = vestrano::orchestrators::returns;

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) return 2;
  const std::string step = argv[5];
  const std::string platform = argc == 7 ? argv[6] : "allegro";

  Runtime runtime(2, 2);
  runtime.start();
  fakes::FakeVendorServer server;
  fakes::FakeVendorServer::User user;
  user.owner_id = rt::testing::kOwner;
  user.email = "Jan.Kowalski@Example.test";
  server.add_user(user);
  auto store = std::make_shared<vestrano::testing::MemoryStore>();
  server::VendorContext vendor;
  vendor.settings = server.settings();
  vendor.client = http::make_curl_client(server::vendor_http_client_options());
  vendor.store = store;
  auto [access, refresh] = server.issue_session(rt::testing::kOwner);
  if (!block_on(runtime.io(), store->save_stored_session(std::nullopt, access, refresh, false))) return 4;
  const auto integration = server.add_integration(rt::testing::kOwner, platform, "sklep");
  const auto account = store->add_account(rt::testing::kOwner, integration, platform);
  auto client = platforms::new_allegro_api_client(http::make_curl_client({}), vendor, account,
                                                  std::string(argv[2]) + "/", argv[2], "https://docs.example.test/a");
  auto pool = db::open_database_pool(argv[1]);
  if (!pool) return 5;

  rt::RefundReturnJob job;
  job.db = *pool;
  job.runtime = &runtime;
  job.owner = rt::testing::kOwner;
  job.clients.allegro = [&client](std::int64_t) -> Result<platforms::AllegroApiClient> { return client; };
  const std::string origin = argv[2];
  job.clients.inpost_merchant = [&vendor, &origin, account](std::int64_t) {
    return inpost_merchant::resolve_inpost_merchant_organization(vendor, account, http::make_curl_client({}), origin);
  };
  job.on_step = [step](std::string_view reached) {
    if (reached == step) std::raise(SIGKILL);
  };
  job.params = rt::testing::full_refund(std::stoll(argv[4]));
  (void)argv[3];  // the account row is the return's own
  auto result = block_on(runtime.io(), rt::refund_return(std::move(job)));
  std::printf("%s\n", result ? "ok" : result.error().full_text().c_str());
  runtime.stop();
  return 3;
}

// A process that sends the locker parcel of the send tests through the
// journal and InPost ShipX, and kills itself (SIGKILL: no clean-up of any
// kind) when the send reaches the named step. The crash tests start it,
// then repeat the send in their own process.
//
//   send_crash_child <database> <local data> <ShipX origin> <points origin> <accounts row id> <step>
//
// Steps: "created", "polled", "labelled" (inside the ShipX step),
// "received", "recorded" (after the carrier's acceptance). Exit status 3:
// the send finished without reaching the step.
#include <csignal>
#include <cstdio>
#include <string>

#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "db/repository/shipping/send_journal.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/vendor_server.hpp"
#include "orchestrators/shipping/shipx_send.hpp"
#include "net/http_client.hpp"
#include "platforms/inpost_shipx/api/client.hpp"
#include "send_parcel_support.hpp"
#include "server/memory_store.hpp"
#include "server/vendor_client.hpp"

using namespace vestrano;

int main(int argc, char** argv) {
  if (argc != 7) return 2;
  const std::string step = argv[6];
  auto crash_at = [step](std::string_view reached) {
    if (reached == step) std::raise(SIGKILL);
  };

  Runtime rt(2, 2);
  rt.start();
  fakes::FakeVendorServer server;
  fakes::FakeVendorServer::User user;
  user.owner_id = 7;
  user.email = "Jan.Kowalski@Example.test";
  server.add_user(user);
  auto store = std::make_shared<vestrano::testing::MemoryStore>();
  server::VendorContext vendor;
  vendor.settings = server.settings();
  vendor.client = http::make_curl_client(server::vendor_http_client_options());
  vendor.store = store;
  auto [access, refresh] = server.issue_session(7);
  if (!block_on(rt.io(), store->save_stored_session(std::nullopt, access, refresh, false))) return 4;
  const auto integration = server.add_integration(7, "inpost", "konto testowe");
  const auto account = store->add_account(7, integration, "inpost");

  fakes::FakeClock clock;
  auto client = inpost_shipx::new_shipx_client(vendor, http::make_curl_client({}), argv[3], argv[4], account);
  client.clock = &clock;
  auto pool = db::open_database_pool(argv[1]);
  if (!pool) return 5;

  const auto params = shipping::testing::read_send(shipping::testing::kLockerSend);
  shipping::SendParcelJob job;
  job.db = *pool;
  job.runtime = &rt;
  job.owner = 7;
  job.account_id = std::stoll(argv[5]);
  job.order_id = 42;
  job.operation_id = db::shipping::shipment_send_operation_id(42, {"p-1"});
  job.params = params;
  job.platform.courier = true;
  job.platform.integration = platforms::CourierIntegration::Inpost;
  job.label_paths = labels::LabelPaths{std::filesystem::path(argv[2]) / "shipment_labels"};
  job.on_step = crash_at;
  job.carrier = [&client, params, crash_at]() -> Task<shipping::CarrierSendResult> {
    shipping::ShipxSendOptions options;
    options.on_step = crash_at;
    co_return co_await shipping::send_shipx_parcel(client, params, options);
  };
  auto result = block_on(rt.io(), shipping::send_parcel_with_operation_journal(std::move(job)));
  std::printf("%s\n", result ? json::write_text(*result).c_str() : result.error().full_text().c_str());
  rt.stop();
  return 3;
}

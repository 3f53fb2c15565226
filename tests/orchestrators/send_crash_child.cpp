// A process that sends one parcel of order 42 through the journal and InPost
// ShipX or Allegro shipment management, as the send command does (a fresh
// carrier key kept in the journal row), and kills itself (SIGKILL: no
// clean-up of any kind) when the send reaches the named step. The crash tests
// start it, then repeat the send in their own process.
//
//   send_crash_child <database> <local data> <shipx|allegro> <origin> <points origin> <accounts row id> <step>
//                    <send arguments JSON> <marketplace order id>
//
// Steps: "journaled" (the pending row kept, the carrier not called),
// "created", "polled", "labelled" (inside the carrier step),
// "received", "recorded" (after the carrier's acceptance); "held" kills
// nothing here: the test kills the process while the fake holds its reply to
// the create call. Exit status 3: the send finished without being killed.
#include <csignal>
#include <cstdio>
#include <string>

#include "core/json/json.hpp"
#include "crash_child.hpp"
#include "db/pool.hpp"
#include "db/repository/shipping/send_journal.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/vendor_server.hpp"
#include "net/http_client.hpp"
#include "orchestrators/shipping/allegro_send.hpp"
#include "orchestrators/shipping/shipping_context.hpp"
#include "orchestrators/shipping/shipx_send.hpp"
#include "platforms/allegro/api/client.hpp"
#include "platforms/inpost_shipx/api/client.hpp"
#include "send_parcel_support.hpp"
#include "server/memory_store.hpp"
#include "server/vendor_client.hpp"

using namespace vestrano;

int main(int argc, char** argv) {
  if (argc != 10) return 2;
  const std::string carrier = argv[3];
  const auto crash_at = vestrano::testing::kill_at(argv[7]);
  Runtime rt(2, 2);
  rt.start();
  vestrano::testing::CrashChildSeller seller(rt);
  if (!seller.signed_in) return 4;
  auto& vendor = seller.vendor;
  const auto account = seller.connect(carrier == "shipx" ? "inpost" : "allegro");

  fakes::FakeClock clock;
  auto pool = db::open_database_pool(argv[1]);
  if (!pool) return 5;
  auto params = json::read<records::SendParcelCarrierParams>(std::string_view(argv[8]));
  if (!params) return 6;
  const std::string order = argv[9];

  shipping::SendParcelJob job;
  job.db = *pool;
  job.runtime = &rt;
  job.owner = 7;
  job.account_id = std::stoll(argv[6]);
  job.order_id = 42;
  job.operation_id = db::shipping::shipment_send_operation_id(42, {"p-1"});
  job.params = *params;
  job.label_paths = labels::LabelPaths{std::filesystem::path(argv[2]) / "shipment_labels"};
  job.on_step = crash_at;
  job.carrier_key = shipping::new_carrier_key();
  job.marketplace_order_id = order;
  auto shipx = inpost_shipx::new_shipx_client(vendor, http::make_curl_client({}), argv[4], argv[5], account);
  shipx.clock = &clock;
  auto allegro = platforms::new_allegro_api_client(http::make_curl_client({}), vendor, account,
                                                   std::string(argv[4]) + "/", argv[4], "https://docs.example.test");
  allegro.clock = &clock;
  if (carrier == "shipx") {
    job.platform.courier = true;
    job.platform.integration = platforms::CourierIntegration::Inpost;
    job.carrier = [&shipx, params = *params, key = job.carrier_key, crash_at]() -> Task<shipping::CarrierSendResult> {
      shipping::ShipxSendOptions options;
      options.on_step = crash_at;
      options.shipment_key = key;
      co_return co_await shipping::send_shipx_parcel(shipx, params, options);
    };
  } else {
    job.platform.marketplace = platforms::MarketplacePlatform::Allegro;
    job.carrier = [&allegro, params = *params, key = job.carrier_key, order,
                   crash_at]() -> Task<shipping::CarrierSendResult> {
      shipping::AllegroSendOptions options;
      options.on_step = crash_at;
      options.command_id = key;
      co_return co_await shipping::send_allegro_parcel(allegro, params, order, options);
    };
  }
  auto result = block_on(rt.io(), shipping::send_parcel_with_operation_journal(std::move(job)));
  std::printf("%s\n", result ? json::write_text(*result).c_str() : result.error().full_text().c_str());
  rt.stop();
  return 3;
}

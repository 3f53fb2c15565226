// A process that orders one courier pickup through Allegro shipment
// management or as a ShipX dispatch order, as the order command does (the
// command kept before it leaves), and kills itself (SIGKILL: no clean-up of
// any kind) when the order reaches the named step. The crash tests start it,
// then settle and repeat the order in their own process. Allegro is reached
// at VESTRANO_ALLEGRO_API_URL, as the program reaches it.
//
//   pickup_crash_child <database> <allegro|shipx> <shipx origin> <points origin> <accounts row id> <step>
//                      <order arguments JSON> <today>
//
// Steps: "kept" (the command kept, nothing sent), "answered" (the carrier's
// end known, not recorded); "held" kills nothing here: the test kills the
// process while the fake holds its reply to the ordering request. Exit
// status 3: the order finished without being killed.
#include <csignal>
#include <cstdio>
#include <string>

#include "core/json/json.hpp"
#include "crash_child.hpp"
#include "db/pool.hpp"
#include "orchestrators/shipping/pickups.hpp"
#include "orchestrators/shipping/shipping_context.hpp"
#include "server/carrier_settings.hpp"

using namespace vestrano;

int main(int argc, char** argv) {
  if (argc != 9) return 2;
  const std::string carrier = argv[2];
  const auto crash_at = vestrano::testing::kill_at(argv[6]);
  Runtime rt(2, 2);
  rt.start();
  vestrano::testing::CrashChildSeller seller(rt);
  if (!seller.signed_in) return 4;
  // The orchestrator names one account for its store and its rows: the
  // store's account takes the row's id.
  const std::int64_t row = std::stoll(argv[5]);
  if (seller.connect(carrier == "shipx" ? "inpost" : "allegro", row) != row) return 7;

  auto pool = db::open_database_pool(argv[1]);
  if (!pool) return 5;
  auto order = json::read<records::OrderCourierPickupParams>(std::string_view(argv[7]));
  if (!order) return 6;
  const std::string today = argv[8];

  shipping::ShippingContext context;
  context.carriers = server::default_carrier_settings();
  context.carriers.shipx_api_url = argv[3];
  context.carriers.inpost_points_url = argv[4];
  context.http = http::make_curl_client({});
  const shipping::SeparateShipmentsEnv env{*pool, &rt, &seller.vendor, &context};
  auto ordered = carrier == "shipx"
                     ? block_on(rt.io(), shipping::order_and_keep_shipx_courier_pickup(env, 7, row, *order, today,
                                                                                     crash_at))
                     : block_on(rt.io(), shipping::order_and_keep_allegro_courier_pickup(
                                             env, 7, row, *order, today, std::chrono::seconds(60), crash_at));
  std::printf("%s\n", ordered ? "ordered" : ordered.error().full_text().c_str());
  rt.stop();
  return 3;
}

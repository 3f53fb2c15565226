// A process that cancels one separate Allegro shipment as the cancel command
// does (its command kept before it leaves); the crash test kills it
// (SIGKILL: no clean-up of any kind) while the fake holds the reply to the
// command, then presses cancel again in its own process. Allegro is reached
// at VESTRANO_ALLEGRO_API_URL, as the program reaches it.
//
//   cancel_crash_child <database> <accounts row id> <Allegro shipment id>
//
// Exit status 3: the cancel finished without being killed.
#include <cstdio>
#include <string>

#include "crash_child.hpp"
#include "db/pool.hpp"
#include "orchestrators/shipping/separate_shipment_cancel.hpp"
#include "orchestrators/shipping/shipping_context.hpp"
#include "server/carrier_settings.hpp"

using namespace vestrano;

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  Runtime rt(2, 2);
  rt.start();
  vestrano::testing::CrashChildSeller seller(rt);
  if (!seller.signed_in) return 4;
  // The orchestrator names one account for its store and its rows: the
  // store's account takes the row's id.
  const std::int64_t row = std::stoll(argv[2]);
  if (seller.connect("allegro", row) != row) return 7;
  auto pool = db::open_database_pool(argv[1]);
  if (!pool) return 5;

  shipping::ShippingContext context;
  context.carriers = server::default_carrier_settings();
  context.http = http::make_curl_client({});
  const shipping::SeparateShipmentsEnv env{*pool, &rt, &seller.vendor, &context};
  auto cancelled = block_on(rt.io(), shipping::cancel_separate_shipment_on_platform(
                                         env, platforms::MarketplacePlatform::Allegro, row, argv[3]));
  std::printf("%s\n", cancelled ? "cancelled" : cancelled.error().full_text().c_str());
  rt.stop();
  return 3;
}

// A process that sends one stored draft offer to its marketplace (the
// editor's "Zapisz i wyślij") and kills itself (SIGKILL: no clean-up of any
// kind) when the send reaches the named step. The kill tests start it, kill
// it themselves while the fake holds its reply, or let it die at a step,
// then repeat the send in their own process on the same database.
//
//   offer_send_crash_child <database> <platform> <platform origin> <offer id> <account id> <step>
//
// Steps: "intent-recorded" (the create recorded, nothing sent), "answered"
// (the create's reply read, the offer's id not yet kept), "stored" (the save
// stored the row), "held" (none: the test kills the process). Exit status 3:
// the send finished without reaching the step.
#include <csignal>
#include <cstdio>
#include <string>

#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "fakes/vendor_server.hpp"
#include "net/http_client.hpp"
#include "offer_send_crash_support.hpp"
#include "orchestrators/offers/offer_editor_save.hpp"
#include "server/memory_store.hpp"

using namespace vestrano;
namespace ot = vestrano::offers::testing;

int main(int argc, char** argv) {
  if (argc != 7) return 2;
  const std::string platform = argv[2];
  const std::string origin = argv[3];
  const std::int64_t offer_id = std::stoll(argv[4]);
  const std::int64_t account_id = std::stoll(argv[5]);
  const std::string step = argv[6];

  Runtime runtime(2, 2);
  runtime.start();
  fakes::FakeVendorServer server;
  fakes::FakeVendorServer::User user;
  user.owner_id = static_cast<std::int32_t>(ot::kCrashOwner);
  user.email = "Jan.Kowalski@Example.test";
  server.add_user(user);
  auto store = std::make_shared<vestrano::testing::MemoryStore>();
  server::VendorContext vendor;
  vendor.settings = server.settings();
  vendor.client = http::make_curl_client(server::vendor_http_client_options());
  vendor.store = store;
  auto [access, refresh] = server.issue_session(static_cast<std::int32_t>(ot::kCrashOwner));
  if (!block_on(runtime.io(), store->save_stored_session(std::nullopt, access, refresh, false))) return 4;
  const auto integration = server.add_integration(static_cast<std::int32_t>(ot::kCrashOwner), platform, "konto");
  const auto vendor_account = store->add_account(static_cast<std::int32_t>(ot::kCrashOwner), integration, platform);
  auto pool = db::open_database_pool(argv[1]);
  if (!pool) return 5;

  fakes::FakeClock clock;
  offers::OfferEditorSaveContext save;
  save.db = *pool;
  save.runtime = &runtime;
  save.clients = ot::crash_marketplace_clients(vendor, vendor_account, platform, origin, clock);
  save.allegro_offer_site = "https://allegro.example.test";
  save.on_step = [step](std::string_view reached) {
    if (reached == step) std::raise(SIGKILL);
  };
  auto schema = json::read<offer_editor::OfferEditorSchema>(ot::crash_offer_schema(platform, offer_id, account_id));
  if (!schema) return 6;
  auto result = block_on(runtime.io(),
                         offers::save_offer_from_editor(save, ot::kCrashOwner, *schema, offers::SaveMode::Send, std::nullopt));
  std::printf("%s\n", result ? "ok" : result.error().full_text().c_str());
  runtime.stop();
  return 3;
}

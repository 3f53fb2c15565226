// A process that connects a DHL eCommerce account with a key, as the connect
// command does, on the program's own database and the test's vendor server;
// the test kills it (SIGKILL: no clean-up of any kind) while the vendor holds
// its answer to the create, then starts the program's work again itself.
//
//   connect_crash_child <data folder> <vendor origin> <response key PEM file> <token key PEM file> <login> <repair id|->
//
// Exit status 3: the connect finished without being killed.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/runtime.hpp"
#include "db/pool.hpp"
#include "diagnostics/db_wiring.hpp"
#include "fakes/vendor_server.hpp"
#include "net/http_client.hpp"
#include "server/services.hpp"
#include "server/sqlite_store.hpp"
#include "telemetry/secret_store.hpp"

using namespace vestrano;

namespace {
std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) return 2;
  const std::filesystem::path dir = argv[1];
  if (!secrets::init_secret_store(dir)) return 4;
  diagnostics::install_diagnostics_db_hooks();
  Runtime rt(2, 2);
  rt.start();
  auto pool = db::open_database_pool((dir / "vestrano.sqlite3").string());
  if (!pool) return 5;
  server::VendorContext ctx;
  {
    // The test's vendor server: its address and its keys, as a fake of our
    // own would carry them otherwise.
    fakes::FakeVendorServer names;
    ctx.settings = names.settings();
  }
  ctx.settings.api_base_url = ctx.settings.web_base_url = argv[2];
  ctx.settings.response_key_pem = read_text(argv[3]);
  ctx.settings.token_key_pem = read_text(argv[4]);
  ctx.client = http::make_curl_client(server::vendor_http_client_options());
  ctx.store = server::make_sqlite_vendor_store(rt, *pool);
  server::ConnectArgs args{{{"login", argv[5]}, {"password", "haslo"}}, std::nullopt, std::nullopt};
  if (std::string(argv[6]) != "-") args.repair = std::stoll(argv[6]);
  (void)block_on(rt.io(), server::connect_platform(ctx, "connect_dhl_ecommerce", args));
  return 3;
}

// vestrano-fakes: the loopback fakes as one process, for end-to-end tests and
// the local demo. Prints the environment that points the program at them.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "fakes/allegro_server.hpp"
#include "fakes/nbp_server.hpp"
#include "fakes/ksef_server.hpp"
#include "fakes/report_service.hpp"
#include "fakes/test_keys.hpp"
#include "fakes/vendor_server.hpp"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  using namespace vestrano::fakes;
  std::uint16_t vendor_port = 0;
  std::uint16_t allegro_port = 0;
  std::filesystem::path key_dir = std::filesystem::temp_directory_path() / "vestrano-fakes";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--vendor-port") vendor_port = static_cast<std::uint16_t>(std::atoi(argv[i + 1]));
    else if (flag == "--allegro-port") allegro_port = static_cast<std::uint16_t>(std::atoi(argv[i + 1]));
    else if (flag == "--key-dir") key_dir = argv[i + 1];
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);

  FakeVendorServer vendor(vendor_port);
  FakeReportService reports;
  FakeNbpServer nbp;
  FakeKsefServer ksef;
  FakeVendorServer::User demo;
  demo.owner_id = 1;
  demo.email = "demo@example.test";
  vendor.add_user(demo);
  vendor.add_integration(1, "allegro", "demo-allegro");
  vendor.add_integration(1, "erli", "demo-erli");
  // A carrier account whose authorisation lapsed, as the integrations screen shows it.
  vendor.add_integration(1, "inpost", "demo-paczki", "error");

  // The demo seller's Allegro account: a few hundred generated orders; only
  // the marketplace tokens that the vendor server handed out are accepted.
  FakeAllegroServer allegro(allegro_port);
  allegro.set_token_check([&vendor](std::string_view token) { return vendor.issued_integration_token(token); });
  allegro.seed_demo_account(20261217, 320);

  std::filesystem::create_directories(key_dir);
  const auto& keys = fake_vendor_keys();
  std::ofstream(key_dir / "response_public.pem") << keys.response.public_pem;
  std::ofstream(key_dir / "token_public.pem") << keys.token.public_pem;

  std::cout << "VESTRANO_VENDOR_API_URL=" << vendor.origin() << "\n"
            << "VESTRANO_VENDOR_WEB_URL=" << vendor.origin() << "\n"
            << "VESTRANO_VENDOR_RESPONSE_KEY=" << (key_dir / "response_public.pem").string() << "\n"
            << "VESTRANO_VENDOR_TOKEN_KEY=" << (key_dir / "token_public.pem").string() << "\n"
            << "VESTRANO_ALLEGRO_API_URL=" << allegro.origin() << "\n"
            << "VESTRANO_ALLEGRO_UPLOAD_URL=" << allegro.origin() << "\n"
            << "VESTRANO_SENTRY_DSN=" << reports.dsn() << "\n"
            << "VESTRANO_NBP_URL=" << nbp.origin() << "\n"
            << "VESTRANO_KSEF_API_URL=" << ksef.api_base_url() << "\n"
            << "VESTRANO_KSEF_QR_URL=" << ksef.origin() << "/qr\n"
            << "VESTRANO_HEALTH_PROBES=" << vendor.origin().substr(std::string("http://").size()) << "\n"
            << std::flush;
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}

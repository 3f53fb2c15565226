// vestrano-fakes: the loopback fakes as one process, for end-to-end tests and
// the local demo. Prints the environment that points the program at them and,
// with --env-file, writes it to a file that appears only once it is complete.
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "fakes/allegro_server.hpp"
#include "fakes/demo_shops.hpp"
#include "fakes/demo_warehouse.hpp"
#include "fakes/map_servers.hpp"
#include "fakes/nbp_server.hpp"
#include "fakes/erli_server.hpp"
#include "fakes/inpost_merchant_server.hpp"
#include "fakes/ksef_server.hpp"
#include "fakes/report_service.hpp"
#include "fakes/shipx_server.hpp"
#include "fakes/test_keys.hpp"
#include "fakes/vendor_server.hpp"

namespace fs = std::filesystem;

namespace {
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

constexpr std::string_view kUsage =
    "Usage: vestrano-fakes [--vendor-port PORT] [--allegro-port PORT] [--key-dir DIR] [--env-file FILE]\n"
    "                      [--lapsed-account] [--fault-control]\n"
    "\n"
    "Runs loopback fakes of the vendor server (demo seller \"demo@example.test\"),\n"
    "Allegro, Erli, InPost Merchant, InPost ShipX (with the points host), NBP, KSeF and\n"
    "the error-report service until it is stopped (Ctrl+C or SIGTERM).\n"
    "It prints the environment that points the program at them, one\n"
    "VESTRANO_...=value line each.\n"
    "\n"
    "  --vendor-port PORT  port of the fake vendor server on 127.0.0.1 (default: a free one)\n"
    "  --allegro-port PORT port of the fake Allegro on 127.0.0.1 (default: a free one)\n"
    "  --key-dir DIR       folder for the vendor's public keys (default: a new private\n"
    "                      temporary folder, removed on exit)\n"
    "  --env-file FILE     also write the environment to FILE; it appears complete, once\n"
    "                      the fakes are listening\n"
    "  --lapsed-account    also give the demo seller a carrier account whose\n"
    "                      authorisation lapsed (\"demo-wygasle\")\n"
    "  --fault-control     let requests to the fake Erli's /__faults/ hold its\n"
    "                      replies, for the end-to-end run\n"
    "  --help              print this text\n";

struct Options {
  std::uint16_t vendor_port = 0;
  std::uint16_t allegro_port = 0;
  std::optional<fs::path> key_dir;
  std::optional<fs::path> env_file;
  bool lapsed_account = false;
  bool fault_control = false;
};

// The options, or none after printing why they are refused.
std::optional<Options> parse_options(int argc, char** argv, bool& help) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      help = true;
      return options;
    }
    if (flag == "--lapsed-account") {
      options.lapsed_account = true;
      continue;
    }
    if (flag == "--fault-control") {
      options.fault_control = true;
      continue;
    }
    if (flag != "--vendor-port" && flag != "--allegro-port" && flag != "--key-dir" && flag != "--env-file") {
      std::cerr << "vestrano-fakes: unknown option " << flag << "\n\n" << kUsage;
      return std::nullopt;
    }
    if (i + 1 >= argc) {
      std::cerr << "vestrano-fakes: " << flag << " needs a value\n\n" << kUsage;
      return std::nullopt;
    }
    std::string_view value = argv[++i];
    if (flag == "--vendor-port" || flag == "--allegro-port") {
      unsigned port = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size() || port > 65535) {
        std::cerr << "vestrano-fakes: " << flag << " needs a port number, not " << value << "\n";
        return std::nullopt;
      }
      (flag == "--vendor-port" ? options.vendor_port : options.allegro_port) = static_cast<std::uint16_t>(port);
    } else if (flag == "--key-dir") {
      options.key_dir = fs::path(value);
    } else {
      options.env_file = fs::path(value);
    }
  }
  return options;
}

// A new folder only this user can enter (mkdtemp gives it mode 0700).
std::optional<fs::path> make_private_temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "vestrano-fakes-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  return fs::path(pattern);
}

bool write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

// Written beside the target and renamed, so that a reader never sees half of it.
bool write_file_atomically(const fs::path& path, std::string_view text) {
  fs::path partial = path;
  partial += ".partial";
  if (!write_file(partial, text)) return false;
  std::error_code ec;
  fs::rename(partial, path, ec);
  return !ec;
}

// What the demo's fakes keep across restarts on one data folder, as real
// services do: their addresses (the offer pictures the program stored point
// at them), the vendor's signing keys and sessions (the seller stays signed
// in) and the ShipX shipments with their numbering. Kept in
// <data folder>/demo-fakes, owner-only; without a data folder nothing is kept.
class KeptState {
 public:
  explicit KeptState(std::optional<fs::path> folder) : folder_(std::move(folder)) {
    if (!folder_) return;
    std::error_code ec;
    fs::create_directories(*folder_, ec);
    if (!ec) fs::permissions(*folder_, fs::perms::owner_all, ec);
    if (ec) {
      std::cerr << "vestrano-fakes: cannot prepare " << *folder_ << ": " << ec.message() << "; nothing is kept\n";
      folder_.reset();
    }
  }
  // The value kept under `name`, or null.
  nlohmann::json read(std::string_view name) const {
    if (!folder_) return nullptr;
    std::ifstream in(*folder_ / fmt_name(name), std::ios::binary);
    if (!in) return nullptr;
    std::stringstream text;
    text << in.rdbuf();
    auto value = nlohmann::json::parse(text.str(), nullptr, false);
    return value.is_discarded() ? nlohmann::json(nullptr) : value;
  }
  void write(std::string_view name, const nlohmann::json& value) const {
    if (!folder_) return;
    const fs::path path = *folder_ / fmt_name(name);
    fs::path partial = path;
    partial += ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out << value.dump();
      if (!out) return;
    }
    std::error_code ec;
    fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write, ec);
    fs::rename(partial, path, ec);
    if (ec) std::cerr << "vestrano-fakes: cannot keep " << path << ": " << ec.message() << "\n";
  }

 private:
  static std::string fmt_name(std::string_view name) { return std::string(name) + ".json"; }
  std::optional<fs::path> folder_;
};

// The port of a fake's origin ("http://127.0.0.1:<port>").
std::uint16_t port_of(const std::string& origin) {
  const auto colon = origin.rfind(':');
  unsigned port = 0;
  if (colon != std::string::npos) std::from_chars(origin.data() + colon + 1, origin.data() + origin.size(), port);
  return static_cast<std::uint16_t>(port);
}

// A fake on the port asked on the command line, else on the one it had
// before, else (that one taken meanwhile, or none kept) on a free one.
template <class Fake, class... More>
std::unique_ptr<Fake> on_kept_port(const nlohmann::json& ports, const char* name, std::uint16_t asked, More... more) {
  const std::uint16_t kept = ports.is_object() ? ports.value(name, std::uint16_t{0}) : std::uint16_t{0};
  const std::uint16_t port = asked != 0 ? asked : kept;
  if (port == 0 || asked != 0) return std::make_unique<Fake>(port, more...);
  try {
    return std::make_unique<Fake>(port, more...);
  } catch (const std::exception&) {
    std::cerr << "vestrano-fakes: port " << port << " of " << name << " is taken; a new one is used\n";
    return std::make_unique<Fake>(std::uint16_t{0}, more...);
  }
}

// The vendor's signing keys of an earlier run, or new ones kept for the next.
void keep_vendor_keys(const KeptState& kept) {
  using vestrano::fakes::KeyPair;
  const auto stored = kept.read("vendor-keys");
  auto pair = [&](const char* name) -> std::optional<KeyPair> {
    if (!stored.is_object() || !stored.contains(name) || !stored[name].is_object()) return std::nullopt;
    const auto& p = stored[name];
    if (!p.value("private", nlohmann::json()).is_string() || !p.value("public", nlohmann::json()).is_string()) return std::nullopt;
    return KeyPair{p["private"].get<std::string>(), p["public"].get<std::string>()};
  };
  auto response = pair("response");
  auto token = pair("token");
  if (response && token) {
    vestrano::fakes::preset_fake_vendor_keys({*response, *token});
    return;
  }
  const auto& made = vestrano::fakes::fake_vendor_keys();
  kept.write("vendor-keys", {{"response", {{"private", made.response.private_pem}, {"public", made.response.public_pem}}},
                             {"token", {{"private", made.token.private_pem}, {"public", made.token.public_pem}}}});
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vestrano::fakes;
  bool help = false;
  auto options = parse_options(argc, argv, help);
  if (help) {
    std::cout << kUsage;
    return 0;
  }
  if (!options) return 2;

  std::optional<fs::path> own_key_dir;
  fs::path key_dir;
  if (options->key_dir) {
    key_dir = *options->key_dir;
    std::error_code ec;
    fs::create_directories(key_dir, ec);
    if (!ec) fs::permissions(key_dir, fs::perms::owner_all, ec);
    if (ec) {
      std::cerr << "vestrano-fakes: cannot prepare " << key_dir << ": " << ec.message() << "\n";
      return 1;
    }
  } else {
    own_key_dir = make_private_temp_dir();
    if (!own_key_dir) {
      std::cerr << "vestrano-fakes: cannot create a temporary folder for the keys\n";
      return 1;
    }
    key_dir = *own_key_dir;
  }

  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);

  int status = 0;
  {
    const char* data_dir = std::getenv("VESTRANO_DATA_DIR");
    const KeptState kept(data_dir && *data_dir ? std::optional<fs::path>(fs::path(data_dir) / "demo-fakes")
                                               : std::nullopt);
    keep_vendor_keys(kept);
    const auto ports = kept.read("ports");
    auto vendor_fake = on_kept_port<FakeVendorServer>(ports, "vendor", options->vendor_port);
    FakeVendorServer& vendor = *vendor_fake;
    vendor.keep_sessions(kept.read("vendor-sessions"),
                         [&kept](const nlohmann::json& state) { kept.write("vendor-sessions", state); });
    FakeReportService reports;
    auto nbp_fake = on_kept_port<FakeNbpServer>(ports, "nbp", 0);
    FakeNbpServer& nbp = *nbp_fake;
    auto ksef_fake = on_kept_port<FakeKsefServer>(ports, "ksef", 0);
    FakeKsefServer& ksef = *ksef_fake;
    FakeVendorServer::User demo;
    demo.owner_id = 1;
    demo.email = "demo@example.test";
    vendor.add_user(demo);
    // Allegro copies only images whose address names a host, so the demo's
    // stored images are handed out under the loopback name.
    if (auto origin = vendor.origin(); origin.starts_with("http://127.0.0.1:"))
      vendor.set_public_image_origin("http://localhost:" + origin.substr(std::string("http://127.0.0.1:").size()));
    vendor.add_integration(1, "allegro", "demo-allegro");
    vendor.add_integration(1, "erli", "demo-erli");
    vendor.add_integration(1, "inpost_merchant", "demo-inpost-merchant");
    vendor.add_integration(1, "inpost", "demo-inpost");
    // A second ShipX account of the seller, another organization at ShipX.
    const auto second_shipx = vendor.add_integration(1, "inpost", "demo-paczki");
    // With --lapsed-account, a carrier account whose authorisation lapsed,
    // as the integrations screen shows it.
    // The vendor names its ShipX accounts by their organization.
    constexpr std::string_view kLapsedOrganization = "shipx-org-4021";
    const std::optional<std::int64_t> lapsed =
        options->lapsed_account
            ? std::optional(vendor.add_integration(1, "inpost", "demo-wygasle", "error", std::string(kLapsedOrganization)))
            : std::nullopt;
    // A new ShipX key (typed at "Połącz ponownie") reaches the lapsed
    // account's organization, as a key made anew for it at ShipX would.
    if (lapsed)
      vendor.set_connect_account([kLapsedOrganization](const std::string& platform, const nlohmann::json&)
                                     -> std::optional<FakeVendorServer::PlatformAccount> {
        if (platform != "inpost") return std::nullopt;
        return FakeVendorServer::PlatformAccount{"demo-wygasle", std::string(kLapsedOrganization)};
      });

    // The demo seller's shop and carrier accounts, from fixed seeds.
    auto erli_fake = on_kept_port<FakeErliServer>(ports, "erli", 0);
    FakeErliServer& erli = *erli_fake;
    if (options->fault_control) erli.enable_fault_control();
    auto merchant_fake = on_kept_port<FakeInpostMerchantServer>(ports, "inpostMerchant", 0);
    FakeInpostMerchantServer& merchant = *merchant_fake;
    const std::uint16_t points_port = ports.is_object() ? ports.value("inpostPoints", std::uint16_t{0}) : std::uint16_t{0};
    std::unique_ptr<FakeShipxServer> shipx_fake;
    try {
      shipx_fake = on_kept_port<FakeShipxServer>(ports, "shipx", 0, points_port);
    } catch (const std::exception&) {
      shipx_fake = std::make_unique<FakeShipxServer>(0, 0);
    }
    FakeShipxServer& shipx = *shipx_fake;
    shipx.seed_points(360);
    constexpr std::int64_t kSecondOrganization = FakeShipxServer::kOrganizationId + 1;
    shipx.seed_demo_shipments(std::chrono::system_clock::now());
    shipx.seed_demo_shipments(std::chrono::system_clock::now(), kSecondOrganization, 8200001);
    shipx.set_organization_of_token([&vendor, second_shipx](std::string_view token) {
      return vendor.integration_of_token(token) == second_shipx ? kSecondOrganization : FakeShipxServer::kOrganizationId;
    });
    // The lapsed account's tokens are refused, so its synchronisation fails.
    if (lapsed)
      shipx.set_token_check([&vendor, lapsed](std::string_view token) { return vendor.integration_of_token(token) != lapsed; });
    // The pick-up point map: the geocoder and the background tiles.
    auto nominatim_fake = on_kept_port<FakeNominatimServer>(ports, "nominatim", 0);
    FakeNominatimServer& nominatim = *nominatim_fake;
    FakeTileServer tiles;

    // The demo seller's Allegro account: a few hundred generated orders; only
    // the marketplace tokens that the vendor server handed out are accepted.
    auto allegro_fake = on_kept_port<FakeAllegroServer>(ports, "allegro", options->allegro_port);
    FakeAllegroServer& allegro = *allegro_fake;
    allegro.set_token_check([&vendor](std::string_view token) { return vendor.issued_integration_token(token); });
    // With --fault-control, POST /__faults/unidentified-allegro at the vendor
    // gives the demo seller a broken Allegro account that the vendor lists
    // without an identity, and the next Allegro sign-in signs in as it (the
    // vendor then names the new integration's identity).
    if (options->fault_control) {
      vendor.set_oauth_platform("allegro", "https://" + allegro.origin().substr(7) + "/auth/oauth/authorize",
                                [&allegro](const std::string& code) -> std::optional<FakeVendorServer::PlatformAccount> {
                                  auto user = allegro.take_authorization_code(code);
                                  if (!user) return std::nullopt;
                                  return FakeVendorServer::PlatformAccount{user->login, user->id};
                                });
      vendor.set_control([&vendor, &allegro](const FakeRequest& request) -> std::optional<FakeResponse> {
        if (request.method != "POST" || request.path() != "/__faults/unidentified-allegro") return std::nullopt;
        const auto id = vendor.add_integration(1, "allegro", "demo-allegro-stare", "error");
        allegro.sign_in_as({"allegro-konto-stare", "demo-allegro-stare"});
        return FakeResponse::json(200, "{\"integrationId\":" + std::to_string(id) + "}");
      });
    }
    seed_demo_shops(erli, merchant, allegro);

    // The demo seller's warehouse, for the warehouse backup import: in the
    // demo's data folder when one is set, else beside the keys.
    // The demo's shipments at ShipX go on from the last run's, under numbers
    // the program has not seen.
    shipx.keep_shipments(kept.read("shipx-shipments"),
                         [&kept](const nlohmann::json& state) { kept.write("shipx-shipments", state); });
    kept.write("ports", {{"vendor", port_of(vendor.origin())},
                         {"allegro", port_of(allegro.origin())},
                         {"erli", port_of(erli.origin())},
                         {"inpostMerchant", port_of(merchant.origin())},
                         {"shipx", port_of(shipx.origin())},
                         {"inpostPoints", port_of(shipx.points_origin())},
                         {"nbp", port_of(nbp.origin())},
                         {"ksef", port_of(ksef.origin())},
                         {"nominatim", port_of(nominatim.origin())}});

    const fs::path demo_warehouse = (data_dir && *data_dir ? fs::path(data_dir) : key_dir) / "demo-magazyn.vestrmagazyn";
    std::error_code demo_ec;
    if (data_dir && *data_dir) fs::create_directories(data_dir, demo_ec);
    if (!write_file(demo_warehouse, demo_warehouse_backup()))
      std::cerr << "vestrano-fakes: cannot write " << demo_warehouse << "\n";

    // The demo seller's KSeF account: certificate and key files to connect
    // it with (NIP 5252248481), beside the warehouse file.
    const fs::path demo_folder = data_dir && *data_dir ? fs::path(data_dir) : key_dir;
    if (!FakeKsefServer::write_seller_credentials(demo_folder.string(), "ksef-demo", "5252248481"))
      std::cerr << "vestrano-fakes: cannot write the demo KSeF credentials into " << demo_folder << "\n";

    const auto& keys = fake_vendor_keys();
    if (!write_file(key_dir / "response_public.pem", keys.response.public_pem) ||
        !write_file(key_dir / "token_public.pem", keys.token.public_pem)) {
      std::cerr << "vestrano-fakes: cannot write the keys into " << key_dir << "\n";
      status = 1;
    } else {
      std::ostringstream env;
      env << "VESTRANO_VENDOR_API_URL=" << vendor.origin() << "\n"
          << "VESTRANO_VENDOR_WEB_URL=" << vendor.origin() << "\n"
          << "VESTRANO_VENDOR_RESPONSE_KEY=" << (key_dir / "response_public.pem").string() << "\n"
          << "VESTRANO_VENDOR_TOKEN_KEY=" << (key_dir / "token_public.pem").string() << "\n"
          << "VESTRANO_ALLEGRO_API_URL=" << allegro.origin() << "\n"
          << "VESTRANO_ALLEGRO_UPLOAD_URL=" << allegro.origin() << "\n"
          << "VESTRANO_ERLI_API_URL=" << erli.origin() << "\n"
          << "VESTRANO_ERLI_WEB_URL=" << erli.origin() << "\n"
          << "VESTRANO_ERLI_LABEL_ORIGIN=" << erli.origin() << "\n"
          << "VESTRANO_ALLOW_LOOPBACK_DOWNLOADS=1\n"
          << "VESTRANO_INPOST_MERCHANT_URL=" << merchant.origin() << "\n"
          << "VESTRANO_SHIPX_API_URL=" << shipx.origin() << "\n"
          << "VESTRANO_INPOST_POINTS_URL=" << shipx.points_origin() << "\n"
          << "VESTRANO_SENTRY_DSN=" << reports.dsn() << "\n"
          << "VESTRANO_NBP_URL=" << nbp.origin() << "\n"
          << "VESTRANO_NOMINATIM_URL=" << nominatim.origin() << "\n"
          << "VESTRANO_MAP_TILE_URL=" << tiles.tile_url() << "\n"
          << "VESTRANO_KSEF_API_URL=" << ksef.api_base_url() << "\n"
          << "VESTRANO_KSEF_QR_URL=" << ksef.origin() << "/qr\n"
          << "VESTRANO_HEALTH_PROBES=" << vendor.origin().substr(std::string("http://").size()) << "\n"
          << "VESTRANO_DEMO_WAREHOUSE_FILE=" << demo_warehouse.string() << "\n"
          << "VESTRANO_DEMO_KSEF_CERTIFICATE=" << (demo_folder / "ksef-demo.crt").string() << "\n"
          << "VESTRANO_DEMO_KSEF_KEY=" << (demo_folder / "ksef-demo.key").string() << "\n";
      if (options->env_file && !write_file_atomically(*options->env_file, env.str())) {
        std::cerr << "vestrano-fakes: cannot write " << *options->env_file << "\n";
        status = 1;
      } else {
        std::cout << env.str() << std::flush;
        while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }
  if (own_key_dir) {
    std::error_code ec;
    fs::remove_all(*own_key_dir, ec);
  }
  return status;
}

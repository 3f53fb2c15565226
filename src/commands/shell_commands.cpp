#include "commands/shell_commands.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

#include <nlohmann/json.hpp>

#include "commands/args.hpp"
#include "core/error_codes.hpp"

namespace vestrano::commands {
namespace {

struct PlatformEntry {
  std::string_view code;
  bool connectable;
};

// The platforms the front end knows, in order, and which can be connected.
constexpr std::array<PlatformEntry, 20> platform_catalogue{{
    {"allegro", true},   {"erli", true},     {"inpost_merchant", true}, {"empikplace", false},
    {"shoper", false},   {"woocommerce", false}, {"amazon", false},     {"ebay", false},
    {"etsy", false},     {"olx", false},     {"kaufland", false},       {"idosell", false},
    {"skyshop", false},  {"inpost", true},   {"apaczka", false},        {"furgonetka", false},
    {"dpd", false},      {"dhl_ecommerce", false}, {"orlen_paczka", false}, {"eurohermes", false},
}};

// The marketplace platforms, in the order of their enumeration.
constexpr std::array<std::string_view, 13> marketplace_platforms{
    "allegro", "erli", "inpost_merchant", "empikplace", "shoper", "woocommerce", "amazon",
    "ebay",    "etsy", "olx",             "kaufland",   "idosell", "skyshop"};

std::mutex pending_login_mutex;
std::shared_ptr<CancelSignal> pending_login;

CommandOutcome list_connectable_platforms(CommandContext&) {
  nlohmann::json codes = nlohmann::json::array();
  for (const auto& p : platform_catalogue) {
    if (p.connectable) codes.push_back(p.code);
  }
  codes.push_back("ksef");
  return ok_json(codes);
}

CommandOutcome cancel_browser_login(CommandContext&) {
  if (auto signal = take_pending_browser_login()) signal->emit();
  return ok_null();
}

CommandOutcome offers_sync_scopes(CommandContext& ctx) {
  auto platform = read_arg<std::string>(ctx, "platform");
  if (!platform) return failure(platform.error());
  std::string name = *platform;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (std::find(marketplace_platforms.begin(), marketplace_platforms.end(), name) == marketplace_platforms.end()) {
    return failure("Nieobsługiwana platforma: " + name);
  }
  if (name == "allegro") return ok_json(nlohmann::json::array({"active", "drafts", "ended"}));
  if (name == "erli") return ok_json(nlohmann::json::array());
  if (name == "inpost_merchant") return ok_json(nlohmann::json::array({"active", "pendingReview", "ended"}));
  return failure(std::string(err::not_available));
}

}  // namespace

void set_pending_browser_login(std::shared_ptr<CancelSignal> signal) {
  std::lock_guard lock(pending_login_mutex);
  pending_login = std::move(signal);
}

std::shared_ptr<CancelSignal> take_pending_browser_login() {
  std::lock_guard lock(pending_login_mutex);
  return std::exchange(pending_login, nullptr);
}

void register_shell_commands(CommandRegistry& registry) {
  registry.add_inline("list_connectable_platforms", list_connectable_platforms);
  registry.add_inline("cancel_browser_login", cancel_browser_login);
  registry.add_inline("offers_sync_scopes", offers_sync_scopes);
}

}  // namespace vestrano::commands

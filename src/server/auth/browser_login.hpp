#pragma once
// Sign-in through the system browser: PKCE, the loopback /callback listener
// and the exchange of the authorisation code for a session.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "core/app_error.hpp"
#include "core/async.hpp"
#include "server/store.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::server {

enum class Screen { Login, Register };
std::optional<Screen> parse_screen(std::string_view text);

struct BrowserLoginDeps {
  // Opens the URL in the default browser; the failure text on error.
  std::function<Status(const std::string& url)> open_url;
  // Where open_url runs when it waits for the system opener's answer (never
  // on an I/O thread); null runs it in place.
  boost::asio::thread_pool* opener_pool = nullptr;
  // Where the sign-in address goes when the system cannot open it: the page
  // that asked for the sign-in is a browser too, and opens it itself. Unset:
  // a failed opener ends the sign-in with "err_browser_no_browser".
  std::function<void(const std::string& url)> hand_to_page;
  // The machine identifier, or a failure when it cannot be read.
  std::function<Result<std::string>()> machine_id;
  std::chrono::seconds browser_wait{1200};
  std::chrono::milliseconds connection_limit{5000};
};

// The platform's own opener (xdg-open, no shell) and machine id (/etc/machine-id).
BrowserLoginDeps system_browser_login_deps();

struct PkcePair {
  std::string verifier;
  std::string challenge;
};

Result<std::string> generate_random_token(std::size_t bytes);
Result<PkcePair> generate_pkce_pair();
Result<std::string> build_login_url(std::string_view web_base, Screen screen, std::string_view language,
                                    std::string_view redirect_uri, std::string_view state, std::string_view challenge);
std::string form_urlencode(std::string_view text);
std::optional<std::string> query_param(std::string_view url, std::string_view name);

struct NotCallback {};
struct Refused {};
struct CallbackCode {
  std::string code;
};
using CallbackOutcome = std::variant<NotCallback, Refused, CallbackCode>;
CallbackOutcome parse_browser_callback(std::string_view target, std::string_view state);

Result<std::string> compute_device_hash(const VendorSettings& settings, const BrowserLoginDeps& deps);
// Forgets the hash cached for this process (tests that need the first computation).
void forget_device_hash();
Result<std::pair<std::string, std::string>> parse_session_tokens(const nlohmann::json& reply);

// The slot of the newest waiting sign-in's cancel signal.
void cancel_browser_login();

boost::asio::awaitable<Result<CurrentUser>> browser_login(VendorContext& ctx, const BrowserLoginDeps& deps,
                                                          Screen screen, std::string language);

// Longest request line or header line the listener reads.
inline constexpr std::size_t kListenerLineLimit = 8192;

}  // namespace vestrano::server

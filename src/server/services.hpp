#pragma once
// The vendor server's services as the commands use them: the account,
// integrations, notifications, announcements, health and update checks.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "server/records.hpp"
#include "server/store.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::server {

template <class T>
using ServiceTask = boost::asio::awaitable<Result<T>>;

// Account, phone verification, password and sign-out.
std::string normalize_login_phone_number(std::string_view text);
ServiceTask<AccountProfile> store_profile_response(VendorContext& ctx, std::uint16_t status, const nlohmann::json& body);
ServiceTask<AccountProfile> get_profile(VendorContext& ctx);
ServiceTask<AccountProfile> update_profile(VendorContext& ctx, std::string name, std::string surname,
                                           std::string company_name, std::string tax_id);
ServiceTask<void> resend_phone_code(VendorContext& ctx, std::string phone);
ServiceTask<void> verify_phone_code(VendorContext& ctx, std::string phone, std::string code);
ServiceTask<void> change_password(VendorContext& ctx, std::string old_password, std::string new_password);
// Empties the session and starts the server sign-out in the background.
ServiceTask<void> server_logout(VendorContext& ctx);
boost::asio::awaitable<void> send_logout_request(VendorContext& ctx, std::string refresh_token);

// Integrations.
std::optional<std::string> normalize_integration_status(const nlohmann::json& element);
std::optional<ServerIntegration> read_integration_list_item(const nlohmann::json& element);
Result<ServerIntegration> read_connected_integration(const nlohmann::json& reply);
ServiceTask<std::vector<ServerIntegration>> fetch_server_integrations(VendorContext& ctx);
// Settles a connection the server made, against its list as it stands.
// `named`: the create's own answer named it, so this program's press
// provably made it; otherwise (a browser sign-in, a create whose answer was
// lost) it may be anyone's, is tied to an account by the vendor's identity
// alone, and is never taken off the server.
// - with `repair` (the integration the seller pressed "Połącz ponownie" on,
//   still listed and not working; else the connection is judged as a plain
//   one), the new integration replaces exactly that one: a named one of the
//   same account (by the vendor's identity, by the name where one lacks it),
//   another one only of the same identity. A named key of another account
//   is withdrawn and refused with "err_integration_other_account"; another
//   one is left as it stands (false);
// - another working integration of the same account with its row here
//   refuses a named new one: it is withdrawn and the connect fails with
//   "err_integration_already_connected"; another one is left (false). Without
//   a repair, the account's broken integration with its row here is replaced.
// A withdrawal is kept and sent again at the next lists while the vendor
// keeps the integration (hidden from the lists meanwhile); the refusal then
// carries "left": "both", or "unsettled" when its answer and the list after
// it were lost, so that nobody knows yet whether it went (the next list
// settles it, and sends nothing once the vendor lists it no more). The
// replaced integration is disconnected on the server (its removal kept
// before it leaves) and its row here, with its orders, moves to the new one;
// a removal whose outcome is unknown stays kept for the next list, and the
// row moves all the same. When the server keeps (still lists) a named
// connect's replaced one, the new one is withdrawn and the connect fails with
// "err_integration_repair_incomplete" and {"platform", "account", "left":
// "old", "both" or "unsettled"}; for another connect the replaced one is kept
// for removal like a withdrawal. True when the new integration was taken as
// the press's.
ServiceTask<bool> settle_connection(VendorContext& ctx, const ServerIntegration& created,
                                    std::optional<std::int64_t> repair, std::vector<ServerIntegration> list,
                                    bool named);

// A connect of an account is recorded before its request leaves, one per
// owner and platform at a time, and waits this long for the vendor to list
// what it made: the time a seller takes on a platform's sign-in page, with
// room to spare (a key connect's create is long answered by then). Within it
// a repair's sign-in takes only an integration the vendor names as the
// pressed account; any other one listed meanwhile is another account's
// (made elsewhere) and keeps its own row. Past it, the connect is over and
// takes nothing the list shows (a repair sign-in's with
// "err_integration_sign_in_unfinished" told), so that a record left from
// long ago (a restored backup's) never claims what came since.
inline constexpr std::chrono::milliseconds kConnectWait = std::chrono::minutes(30);
// A settled repair sign-in's refusal is told this long after its press,
// unless a later press of the platform takes its place.
inline constexpr std::chrono::milliseconds kConnectRefusalKept = std::chrono::hours(24);

// The recorded connects that the last run of the program left unsettled (it
// stopped between a create and its answer): settled from the vendor's list
// at the start, without a second press. Failures are told on the error output.
boost::asio::awaitable<void> settle_connects_at_start(VendorContext& ctx);

// The state of the owner's browser repair of a platform, for the screen:
// none, still waiting for the sign-in (no refusal), or refused with the
// reason (an error code text); `question`: the sign-in made an integration
// of the pressed account's name that the vendor does not tie to it by
// identity, and it waits for the seller's answer.
struct ConnectState {
  std::int64_t repair = 0;
  std::optional<std::string> refusal;
  std::optional<std::int64_t> question = std::nullopt;
  friend bool operator==(const ConnectState&, const ConnectState&) = default;
};
ServiceTask<std::optional<ConnectState>> browser_connect_state(VendorContext& ctx, std::string platform);

// The seller's answer to a repair's question (a sign-in's, or a key
// connect's whose answer was lost), for the row `repair`: `use` moves the row
// (its orders, offers, cursors) onto the new integration and removes the
// pressed one at the vendor, as a repair does; otherwise the new one is kept
// as another account, with a row of its own, or, when the pressed one works
// again meanwhile, removed at the vendor, the working one staying the row's.
// Either way the question ends. Nothing asked (answered already, in another
// window too) changes nothing.
ServiceTask<void> answer_sign_in_question(VendorContext& ctx, std::int64_t repair, bool use);

std::optional<std::string> oauth_start_path(std::string_view platform);
std::string oauth_lang_query(std::string_view language);
std::optional<std::string> checked_https_url(std::string_view text);
// The sign-in is recorded before the address is asked for, in place of an
// earlier one of the platform: the next read of the list settles the
// integration it made (with `repair`, as a repair of that one when it is
// listed and broken: a working one is refused with
// "err_integration_repair_working" before anything is sent, and any other id
// makes the sign-in a plain one). While a repair of the platform waits for
// the seller's answer about the integration it made, a press of the
// platform (a key connect too) is refused with "err_integration_sign_in_question" and
// {"platform", "account"}, and nothing is sent.
ServiceTask<std::string> integration_oauth_url(VendorContext& ctx, std::string platform, std::string language,
                                               std::optional<std::int64_t> repair = std::nullopt);

// A connect request body: members are written in ascending key order.
using ConnectBody = std::map<std::string, std::string>;
void put_optional_text_field(ConnectBody& body, const std::string& name, const std::optional<std::string>& value);
bool is_acceptable_credential_text(std::string_view text, std::size_t max_chars);
std::string map_credentials_connect_error(const nlohmann::json& body, std::uint16_t status);

struct ConnectArgs {
  std::map<std::string, std::string> required;           // argument name -> value
  std::optional<std::string> optional_value;              // the optional argument
  // The integration the seller pressed "Połącz ponownie" on.
  std::optional<std::int64_t> repair;
};
// A connect command of the common kind: its required arguments in the order
// they are read, each with the body member it fills and whether the value is
// trimmed; its optional argument, written under the same name (empty: none);
// and the server path. An empty path is a platform that cannot be connected
// yet: "err_not_available" once the arguments were read.
struct ConnectMember {
  std::string_view argument;
  std::string_view member;
  bool trimmed = true;
};
struct ConnectCommand {
  std::string_view name;
  std::string_view path;
  std::vector<ConnectMember> members;
  std::string_view optional;
};
// The one list of the connect commands.
const std::vector<ConnectCommand>& connect_commands();
// Runs the connect command of that name with its arguments read, one per
// owner and platform at a time: a second press waits for the first, and one
// of the same credentials and repair is answered with its answer. The
// create is recorded in the database before it leaves and sent once: the
// list read before it tells afterwards which integration it made, so that a
// lost answer (a 5xx, or none in time) is settled by reading the list again,
// and a stopped program's by the next list or start; then
// `settle_connection` (named only when the answer came: what a list found is
// never taken off the server, and a repair it cannot tie by the vendor's
// identity answers "err_server_unavailable", the pressed one as it was). What
// the answer named is kept with the record at once, so that whichever list
// settles the connect settles it as named. A repair is answered with the new
// integration only once the pressed row is on it; a list lost after the
// create answers "err_integration_repair_unsettled" with {"platform",
// "account"} (the next list settles it, the row marked `repairing` until
// then), and a lost create whose integration only the seller can tie to the
// row (neither carries the vendor's identity of the other) puts it to them on
// the row, as after a sign-in, answering that code with "left": "question".
// While it runs, the lists leave out what it made and mark the pressed
// integration `repairing`. A repair is checked as for the browser sign-in: a
// working one is refused before anything is sent, and an id not listed
// broken makes the press a plain connect, which a working duplicate refuses.
ServiceTask<ServerIntegration> connect_platform(VendorContext& ctx, std::string_view command, const ConnectArgs& args);
ServiceTask<ServerIntegration> connect_eurohermes(VendorContext& ctx, std::string login, std::string password,
                                                  std::optional<std::string> account_name,
                                                  std::optional<std::int64_t> repair = std::nullopt);

// Once the vendor server has disconnected the integration the disconnect
// succeeds: a local step that fails afterwards (marking the account rows,
// removing the offers) is reported, stays kept in the database and is
// finished by a later refresh of the integrations list; the outcome says so.
// A removal of the offers that outlives its wait answers "err_local_timeout":
// nothing it would commit after that holds, so the offers stay and its step
// stays kept for the next refresh. A disconnect that failed is settled by the
// vendor's list: gone there, it is done as above; still listed, the failure
// is answered; the list unreadable too, "err_integration_disconnect_unsettled",
// and the clean-up waits for the list that shows the integration gone. The
// list is read before the disconnect leaves, so a press again never sends it
// for an integration the vendor no longer lists.
struct DisconnectOutcome {
  bool cleanup_pending = false;
};
ServiceTask<DisconnectOutcome> disconnect_integration(VendorContext& ctx, std::int64_t integration_id,
                                                      bool remove_offers, const OfferRemoval& removal);
// Runs the owner's kept clean-ups; the steps that fail again stay kept.
boost::asio::awaitable<void> finish_pending_disconnect_cleanups(VendorContext& ctx, std::int32_t owner);

// Notifications.
Result<NotificationsPage> read_notifications_page(const nlohmann::json& body);
ServiceTask<NotificationsPage> get_notifications(VendorContext& ctx);
ServiceTask<std::uint32_t> mark_notification_read(VendorContext& ctx, std::uint32_t id);
ServiceTask<std::uint32_t> mark_all_notifications_read(VendorContext& ctx);

// Announcements of one channel, current at this moment.
ServiceTask<std::vector<Announcement>> fetch_announcements(VendorContext& ctx, std::string channel);

// Health.
enum class HealthStatus { Ok, ServerDown, Offline };
JSON_ENUM(HealthStatus, (Ok, "ok"), (ServerDown, "serverDown"), (Offline, "offline"))
// The status as the log line names it: its text with a capital ("ServerDown").
std::string health_name(HealthStatus status);
std::string describe_transport_error(const http::HttpError& error);
boost::asio::awaitable<bool> probe_tcp_port(std::string address, std::chrono::milliseconds limit);
boost::asio::awaitable<HealthStatus> ping_server(VendorContext& ctx);

// Update check.
int compare_versions(std::string_view a, std::string_view b);  // -1, 0, 1
ServiceTask<UpdateCheckResult> check_update(VendorContext& ctx);

}  // namespace vestrano::server

#pragma once
// The steps the integration files share: the list as the vendor gives it,
// the press recorded under it, the settling of what a connect made, and the
// removals at the vendor. Each concern keeps its rules in its own file; this
// header only names the steps one file hands to another.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/services.hpp"

namespace vestrano::server::integration_flow {

std::string ascii_lower(std::string_view s);

// The list (integration_list.cpp). With `owner`, the list of that seller
// alone: it is not read under another seller's session (err_request_rejected).
ServiceTask<std::vector<ServerIntegration>> read_server_integration_list(
    VendorContext& ctx, std::optional<std::int32_t> owner = std::nullopt);
const ServerIntegration* find_listed(const std::vector<ServerIntegration>& list, std::int64_t id);
bool contains(const std::vector<std::int64_t>& ids, std::int64_t id);
std::vector<std::int64_t> ids_of(const std::vector<ServerIntegration>& list);
std::int64_t wall_ms(VendorContext& ctx);
// What the lists show, and what the mirror leaves as it stands meanwhile.
struct Shown {
  std::vector<ServerIntegration> list;
  MirrorHold held;
  // What the mirror writes: the list without what is being repaired.
  std::vector<ServerIntegration> mirrored() const;
};
ServiceTask<Shown> shown_integrations(VendorContext& ctx, std::int32_t owner, std::vector<ServerIntegration> list);
boost::asio::awaitable<void> mirror_shown(VendorContext& ctx, std::int32_t owner, std::vector<ServerIntegration> list);

// The connect gate (connect_gate.cpp).
Result<std::optional<std::int64_t>> checked_repair(const std::vector<ServerIntegration>& list,
                                                   std::string_view platform, std::optional<std::int64_t> repair);
// A press that holds its platform's slot: the seller's integrations read
// before the connect leaves (each with its row: one with none is a repeat the
// mirror refused, and holds nothing here), what an earlier connect of the
// platform left settled from them, the repair checked, and the connect
// recorded under what was listed, so that whatever it makes is told from
// what was there.
struct Press {
  PendingConnect recorded;
  std::vector<ServerIntegration> before;
};
ServiceTask<Press> record_press(VendorContext& ctx, std::int32_t owner, std::string platform,
                                std::optional<std::int64_t> repair, bool browser);
// Sends a key connect's create once for the seller who pressed (`owner`: it
// leaves only under that seller's session, never into the account of another
// who signed in while the press waited); its answer read.
using ConnectSend = std::function<ServiceTask<ServerIntegration>(std::int32_t owner)>;
ServiceTask<ServerIntegration> connect_once(VendorContext& ctx, std::string platform,
                                            std::optional<std::int64_t> repair, std::string press, ConnectSend send);
std::string press_digest(std::string_view path, const ConnectBody& body, std::optional<std::int64_t> repair);

// Key connects (key_connects.cpp).
ServiceTask<ServerIntegration> send_recorded(VendorContext& ctx, std::int32_t owner, const std::string& platform,
                                             std::optional<std::int64_t> repair, const ConnectSend& send);

// Settling (connect_settling.cpp).
// Whether only the seller can tell that what a repair made without its own
// answer naming it (a sign-in, a create whose answer was lost) is the
// pressed account: it has the pressed one's name (working again or not), and
// the vendor gives one of the two no identity, so nothing else ties or parts
// them.
bool only_the_seller_can_tell(const PendingConnect& connect, const std::vector<ServerIntegration>& list,
                              const ServerIntegration& created);
// Puts `created` to the seller on the pressed row; false when that could not
// be written (told on the error output).
boost::asio::awaitable<bool> ask_on_row(VendorContext& ctx, const PendingConnect& connect,
                                        const std::vector<std::int64_t>& known, std::int64_t created);
// A repair whose end is not known yet: what the next list settles, told on
// the pressed row meanwhile; `asked`: it waits for the seller's answer there.
AppError repair_unsettled(const ServerIntegration& pressed, bool asked);
boost::asio::awaitable<void> end_recorded(VendorContext& ctx, const PendingConnect& connect,
                                          std::optional<std::string> refusal = std::nullopt);
ServiceTask<bool> settle_recorded(VendorContext& ctx, const PendingConnect& connect,
                                  std::vector<ServerIntegration>& list);
ServiceTask<bool> settle_recorded_connects(VendorContext& ctx, std::int32_t owner, std::vector<ServerIntegration>& list,
                                           std::optional<std::string_view> held);

// Removals (removals.cpp).
// The integration's removal for this caller alone; when one was on its way,
// waits for its answer and sets `gone` when the vendor lists it no more.
// `ask_list`: the list is read even when none was, for what an earlier
// removal may have left unanswered.
ServiceTask<RemovalGate::Claim> claim_removal(VendorContext& ctx, std::int32_t owner, std::int64_t id, bool& gone,
                                              bool ask_list = false);
// Sent, and settled by the list, only under the session of `owner`, whose
// integration it is: under another seller's session the vendor would not
// know it, and that seller's list would show it gone.
ServiceTask<bool> remove_on_server(VendorContext& ctx, std::int32_t owner, std::int64_t id);
// What became of the removal of the broken integration a repair replaces:
// gone at the vendor, standing there (refused, or never sent because it
// could not be kept), or not known (its answer and the list after it lost),
// in which case it stays kept and the next list settles it.
enum class RemovalOutcome { Removed, Refused, Unknown };
boost::asio::awaitable<RemovalOutcome> remove_replaced(VendorContext& ctx, std::int32_t owner,
                                                       const ServerIntegration& old);
// What became of taking an integration off the vendor: gone; still listed
// (refused, or never sent because it could not be kept), its removal kept
// for a later list; or not known (its answer and the list after it lost),
// kept, so that the next list settles it.
enum class Withdrawal { Gone, Listed, Unknown };
boost::asio::awaitable<Withdrawal> take_off_server(VendorContext& ctx, std::int32_t owner,
                                                   const ServerIntegration& which, std::string why);
// The "left" of a refusal's detail for the new integration's withdrawal:
// "both" while the vendor still lists it, "unsettled" while that is not
// known; none once it is gone.
std::optional<std::string_view> withdrawal_left(Withdrawal withdrawal);
boost::asio::awaitable<void> retry_kept_removals(VendorContext& ctx, std::int32_t owner,
                                                 std::vector<ServerIntegration>& list);

}  // namespace vestrano::server::integration_flow

// The connect gate: one connect of an account per owner and platform at a
// time, recorded before it leaves under the list read then, and a press of
// the same answered with its answer.
#include <fmt/format.h>

#include "server/jws.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "server/integrations/connect_flow.hpp"
#include "server/services.hpp"
#include "server/text.hpp"

namespace vestrano::server {
using namespace integration_flow;

std::shared_ptr<ConnectGate::Slot> ConnectGate::slot(std::int32_t owner, std::string_view platform) {
  std::lock_guard lock(mutex_);
  auto& slot = slots_[{owner, std::string(platform)}];
  if (!slot) slot = std::make_shared<Slot>();
  return slot;
}

void ConnectGate::begin(std::int64_t connect, std::optional<ServerIntegration> pressed) {
  std::lock_guard lock(mutex_);
  running_[connect] = std::move(pressed);
}

void ConnectGate::end(std::int64_t connect) {
  std::lock_guard lock(mutex_);
  running_.erase(connect);
}

bool ConnectGate::running(std::int64_t connect) const {
  std::lock_guard lock(mutex_);
  return running_.contains(connect);
}

std::optional<ServerIntegration> ConnectGate::pressed(std::int64_t connect) const {
  std::lock_guard lock(mutex_);
  auto it = running_.find(connect);
  return it == running_.end() ? std::nullopt : it->second;
}

// What "Połącz ponownie" names: a listed integration of the platform that
// does not work. A working one repairs nothing and is refused before anything
// is sent; any other id (from a stale page, of another seller or platform,
// none at all) names nothing to replace, and the press runs as a plain
// connect, which a working duplicate of the account refuses.
Result<std::optional<std::int64_t>> integration_flow::checked_repair(const std::vector<ServerIntegration>& list,
                                                                     std::string_view platform,
                                                                     std::optional<std::int64_t> repair) {
  const auto* pressed = repair ? find_listed(list, *repair) : nullptr;
  if (!pressed || pressed->platform != platform) return std::optional<std::int64_t>{};
  if (pressed->status == "CONNECTED")
    return fail(err::code_with_detail_error(err::integration_repair_working,
                                            {{"platform", pressed->platform}, {"account", pressed->account_name}}));
  return repair;
}

ServiceTask<Press> integration_flow::record_press(VendorContext& ctx, std::int32_t owner, std::string platform,
                                                  std::optional<std::int64_t> repair, bool browser) {
  auto before = co_await read_server_integration_list(ctx, owner);
  if (!before) co_return fail(before.error());
  co_await retry_kept_removals(ctx, owner, *before);
  auto settled = co_await settle_recorded_connects(ctx, owner, *before, platform);
  if (!settled) co_return fail(settled.error());
  co_await mirror_shown(ctx, owner, *before);
  // Another press would only make one more integration of the account while
  // the one made waits for the seller's answer on its row (settled above
  // when what it asks about is gone): refused before anything is sent.
  auto recorded_now = co_await ctx.store->load_pending_connects(owner);
  if (!recorded_now) co_return fail(recorded_now.error());
  for (const auto& connect : *recorded_now)
    if (connect.platform == platform && connect.question && connect.repair)
      if (const auto* pressed = find_listed(*before, *connect.repair))
        co_return fail(err::code_with_detail_error(err::integration_sign_in_question,
                                                   {{"platform", pressed->platform}, {"account", pressed->account_name}}));
  auto checked = checked_repair(*before, platform, repair);
  if (!checked) co_return fail(checked.error());
  PendingConnect recorded{0, owner, std::move(platform), browser, *checked, ids_of(*before), wall_ms(ctx), std::nullopt};
  auto id = co_await ctx.store->record_pending_connect(recorded);
  if (!id) co_return fail(id.error());
  recorded.id = *id;
  co_return Press{std::move(recorded), std::move(*before)};
}

// One connect of the owner's platform at a time: a press waits for the one
// running, and one that pressed the same is answered with its answer.
ServiceTask<ServerIntegration> integration_flow::connect_once(VendorContext& ctx, std::string platform,
                                                              std::optional<std::int64_t> repair, std::string press,
                                                              ConnectSend send) {
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner) co_return fail(owner.error());
  if (!*owner) co_return fail(err::code_error(err::server_unauthorized));
  auto slot = ctx.connects->slot(**owner, platform);
  const std::uint64_t arrived = slot->finished.load();
  auto guard = co_await slot->lock.lock();
  if (slot->finished.load() != arrived && slot->last_answer && slot->last_press == press) co_return *slot->last_answer;
  auto answer = co_await send_recorded(ctx, **owner, platform, repair, send);
  slot->last_press = std::move(press);
  slot->last_answer = answer;
  ++slot->finished;
  co_return answer;
}

// What a press sends, as far as it tells one press from another.
std::string integration_flow::press_digest(std::string_view path, const ConnectBody& body,
                                           std::optional<std::int64_t> repair) {
  std::string text(path);
  for (const auto& [k, v] : body) text += fmt::format("\n{}={}", k, v);  // members and values, in key order
  if (repair) text += fmt::format("\nrepair={}", *repair);
  return sha256_hex(text);
}

}  // namespace vestrano::server

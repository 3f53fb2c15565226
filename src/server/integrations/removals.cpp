// Removals of integrations at the vendor: only one this program's own press
// provably made, or the broken one a repair replaced. A removal is kept
// before it leaves, so that a refused or lost one goes at a later list.
#include <algorithm>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "server/integrations/connect_flow.hpp"
#include "server/services.hpp"
#include "server/text.hpp"

namespace vestrano::server {
using namespace integration_flow;

std::shared_ptr<AsyncMutex> RemovalGate::mutex_of(std::int32_t owner, std::int64_t integration) {
  std::lock_guard lock(mutex_);
  auto& slot = slots_[{owner, integration}];
  if (!slot) slot = std::make_shared<AsyncMutex>();
  return slot;
}

boost::asio::awaitable<RemovalGate::Claim> RemovalGate::claim(std::int32_t owner, std::int64_t integration) {
  auto mutex = mutex_of(owner, integration);
  auto guard = co_await mutex->lock();
  co_return Claim{std::move(mutex), std::move(guard)};
}

RemovalGate::Claim RemovalGate::try_claim(std::int32_t owner, std::int64_t integration) {
  auto mutex = mutex_of(owner, integration);
  auto guard = mutex->try_lock();
  return Claim{std::move(mutex), std::move(guard)};
}

ServiceTask<RemovalGate::Claim> integration_flow::claim_removal(VendorContext& ctx, std::int32_t owner,
                                                                std::int64_t id, bool& gone, bool ask_list) {
  gone = false;
  auto claim = ctx.removals->try_claim(owner, id);
  if (claim.owns() && !ask_list) co_return claim;
  if (!claim.owns()) claim = co_await ctx.removals->claim(owner, id);
  // The removal that went before has been answered: the vendor's list tells
  // whether it happened.
  auto list = co_await read_server_integration_list(ctx, owner);
  if (!list) co_return fail(list.error());
  gone = find_listed(*list, id) == nullptr;
  co_return claim;
}

// Disconnects an integration on the server. Whatever the answer, a failure
// is settled by the list: true when the integration is gone (a lost or late
// answer of a removal that happened), false when it is still listed. The
// request is sent once.
ServiceTask<bool> integration_flow::remove_on_server(VendorContext& ctx, std::int32_t owner, std::int64_t id) {
  ServerRequest request{"POST", fmt::format("/integrations/{}/disconnect", id), nlohmann::ordered_json::object(),
                        owner};
  auto removed = co_await send_server_request_expect_success(ctx, std::move(request));
  if (removed) co_return true;
  auto list = co_await read_server_integration_list(ctx, owner);
  if (!list) co_return fail(removed.error());
  co_return find_listed(*list, id) == nullptr;
}

namespace {

// How often a removal the program decided on is sent before it is left to
// the next list: once, and once more at once after a refusal or a lost
// answer (a passing 503) that the list shows did not take it off. Each send
// is settled by the list, so a removal that happened is never sent twice.
constexpr int kRemovalAttempts = 2;

}  // namespace

// Takes an integration off the vendor server: the removal is kept before it
// leaves and until the vendor lists the integration no more, so that one the
// vendor refused now goes at a later list (which hides it meanwhile) instead
// of standing as a second integration nobody sees. Only an integration that
// this program's own press provably made (the one a key connect's own answer
// named), or the broken one a repair replaced, comes here. Says what became
// of it; one not gone is told on the error output.
boost::asio::awaitable<Withdrawal> integration_flow::take_off_server(VendorContext& ctx, std::int32_t owner,
                                                                     const ServerIntegration& which, std::string why) {
  bool gone = false;
  auto claim = co_await claim_removal(ctx, owner, which.id, gone);
  if (!claim) {
    // Another removal of it went before, and the list that tells its end
    // was lost.
    report_error_line("integrations", fmt::format("integracja {} ({}) nie została odłączona ({}): {}", which.id,
                                                  which.platform, why, claim.error().full_text()));
    co_return Withdrawal::Unknown;
  }
  if (gone) co_return Withdrawal::Gone;
  // Named first: g++ 12 mishandles a braced temporary handed to a coroutine.
  IntegrationRemoval removal{owner, which.id, which.platform};
  // A removal that cannot be kept does not leave: nothing would tell a
  // later list that it may have gone.
  if (auto kept = co_await ctx.store->keep_integration_removal(removal); !kept) {
    report_error_line("integrations", fmt::format("odłączenie integracji {} ({}) nie zostało zapisane, więc nie "
                                                  "zostało wysłane ({}): {}",
                                                  which.id, which.platform, why, kept.error().full_text()));
    co_return Withdrawal::Listed;
  }
  bool unknown = false;
  for (int attempt = 0; attempt < kRemovalAttempts && !gone; ++attempt) {
    auto removed = co_await remove_on_server(ctx, owner, which.id);
    // Not known whether it went (the answer and the list both lost): it is
    // not sent again blindly, the next list settles it.
    if (!removed) {
      unknown = true;
      break;
    }
    gone = *removed;
  }
  if (gone) {
    (void)co_await ctx.store->settle_integration_removal(owner, which.id);  // a failure: the next list settles it
    co_return Withdrawal::Gone;
  }
  if (unknown) {
    report_error_line("integrations", fmt::format("odłączenie integracji {} ({}) jest nierozstrzygnięte ({}); "
                                                  "rozstrzygnie je następna lista",
                                                  which.id, which.platform, why));
    co_return Withdrawal::Unknown;
  }
  report_error_line("integrations",
                    fmt::format("integracja {} ({}) nie została odłączona ({}); kolejna próba przy następnym "
                                "odświeżeniu listy",
                                which.id, which.platform, why));
  co_return Withdrawal::Listed;
}

std::optional<std::string_view> integration_flow::withdrawal_left(Withdrawal withdrawal) {
  switch (withdrawal) {
    case Withdrawal::Gone: return std::nullopt;
    case Withdrawal::Listed: return "both";
    case Withdrawal::Unknown: return "unsettled";
  }
  return std::nullopt;
}

// The broken integration a repair replaces goes like every other removal:
// kept before it leaves, sent once, and settled by the list. Its kept record
// stays only while its outcome is unknown, so that the next list settles it
// (sends it again while the vendor still lists it); one the vendor provably
// kept is forgotten, so that no later list takes off the account's only
// integration.
boost::asio::awaitable<RemovalOutcome> integration_flow::remove_replaced(VendorContext& ctx, std::int32_t owner,
                                                                         const ServerIntegration& old) {
  bool gone = false;
  auto claim = co_await claim_removal(ctx, owner, old.id, gone);
  // Named first: g++ 12 mishandles a braced temporary handed to a coroutine.
  IntegrationRemoval removal{owner, old.id, old.platform};
  if (!claim) {
    // Another removal of it went before, and the list that tells its end was
    // lost: kept, so that the next list settles it.
    report_error_line("integrations", fmt::format("odłączenie integracji {} ({}) jest nierozstrzygnięte: {}", old.id,
                                                  old.platform, claim.error().full_text()));
    if (auto kept = co_await ctx.store->keep_integration_removal(removal); !kept)
      report_error_line("integrations", fmt::format("odłączenie integracji {} ({}) nie zostało zapisane: {}", old.id,
                                                    old.platform, kept.error().full_text()));
    co_return RemovalOutcome::Unknown;
  }
  if (gone) co_return RemovalOutcome::Removed;
  if (auto kept = co_await ctx.store->keep_integration_removal(removal); !kept) {
    report_error_line("integrations", fmt::format("odłączenie integracji {} ({}) nie zostało zapisane, więc nie "
                                                  "zostało wysłane: {}",
                                                  old.id, old.platform, kept.error().full_text()));
    co_return RemovalOutcome::Refused;  // nothing left: the integration stands
  }
  auto removed = co_await remove_on_server(ctx, owner, old.id);
  if (!removed) co_return RemovalOutcome::Unknown;
  auto settled = co_await ctx.store->settle_integration_removal(owner, old.id);
  if (*removed) co_return RemovalOutcome::Removed;  // a record left over: the next list finds it gone
  // Still listed: the vendor kept it. A kept record that cannot be forgotten
  // would take it off at a later list, so the repair goes on as if unknown.
  if (!settled) {
    report_error_line("integrations", fmt::format("odłączenie integracji {} ({}) zostaje na następną listę: {}",
                                                  old.id, old.platform, settled.error().full_text()));
    co_return RemovalOutcome::Unknown;
  }
  co_return RemovalOutcome::Refused;
}

// The removals kept from earlier (refused, lost, or a program stopped
// halfway), tried again against `list`: one the vendor lists no more is done;
// one still listed is sent once more. One on its way from elsewhere in this
// process is left to its own answer (the lists hide it meanwhile), and one
// that another settled while this list waited is not sent again. `list`
// loses what went.
boost::asio::awaitable<void> integration_flow::retry_kept_removals(VendorContext& ctx, std::int32_t owner,
                                                                   std::vector<ServerIntegration>& list) {
  auto kept = co_await ctx.store->load_integration_removals(owner);
  if (!kept) {
    report_error_line("integrations", "odłączenia integracji: " + kept.error().full_text());
    co_return;
  }
  for (const auto& removal : *kept) {
    auto claim = ctx.removals->try_claim(owner, removal.integration_id);
    if (!claim.owns()) continue;
    auto still = co_await ctx.store->load_integration_removals(owner);
    if (!still) continue;  // told by the store; the next list tries again
    const bool kept_now = std::any_of(still->begin(), still->end(), [&](const IntegrationRemoval& r) {
      return r.integration_id == removal.integration_id;
    });
    bool gone = !kept_now || find_listed(list, removal.integration_id) == nullptr;
    if (!gone) {
      auto removed = co_await remove_on_server(ctx, owner, removal.integration_id);
      gone = removed && *removed;
      if (!gone)
        report_error_line("integrations",
                          fmt::format("integracja {} ({}) nadal nie została odłączona; kolejna próba przy następnym "
                                      "odświeżeniu listy",
                                      removal.integration_id, removal.platform));
    }
    if (!gone) continue;
    std::erase_if(list, [&](const ServerIntegration& item) { return item.id == removal.integration_id; });
    if (kept_now) (void)co_await ctx.store->settle_integration_removal(owner, removal.integration_id);  // else: the next list
  }
}

}  // namespace vestrano::server

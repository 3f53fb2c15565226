// The settling rules: what a connection the vendor made takes the place of,
// whether this program's own press provably made it, and how a recorded
// connect that nothing here sends is settled from the list.
#include <algorithm>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "server/integrations/connect_flow.hpp"
#include "server/services.hpp"
#include "server/text.hpp"

namespace vestrano::server {
using namespace integration_flow;

namespace {

// Whether two integrations hold one account at the platform. The vendor's
// account identity decides where both carry it; the name (all there is
// otherwise) only where one of them lacks it.
bool same_account(const ServerIntegration& a, const ServerIntegration& b) {
  if (a.platform != b.platform) return false;
  if (a.external_account_id && b.external_account_id) return *a.external_account_id == *b.external_account_id;
  return a.account_name == b.account_name;
}

// Whether the vendor itself names one account in both: each carries the
// vendor's identity, and they are equal. This is all that ties an
// integration the program did not see made (a browser sign-in, a create whose
// answer was lost) to an account: a name is no proof.
bool identified_as(const ServerIntegration& a, const ServerIntegration& b) {
  return a.platform == b.platform && a.external_account_id && b.external_account_id &&
         *a.external_account_id == *b.external_account_id;
}

// The integrations of `platform` listed now that were not listed before the
// connect left, oldest first.
std::vector<ServerIntegration> newly_listed(const std::vector<ServerIntegration>& list, std::string_view platform,
                                            const std::vector<std::int64_t>& known) {
  std::vector<ServerIntegration> found;
  for (const auto& item : list)
    if (item.platform == platform && !contains(known, item.id)) found.push_back(item);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return found;
}

// What a repair or a repeat left when it could not finish, for the seller:
// the account and which integrations stand now.
AppError repair_incomplete(const ServerIntegration& old, Withdrawal new_one) {
  const auto left = withdrawal_left(new_one);
  return err::code_with_detail_error(err::integration_repair_incomplete,
                                     {{"platform", old.platform},
                                      {"account", old.account_name},
                                      {"left", std::string(left.value_or("old"))}});
}

std::int64_t ms(std::chrono::milliseconds d) { return d.count(); }

// Whether a failure of settling tells the connect's end (the vendor's
// answers judged: another account, a repeat, a removal the vendor kept),
// rather than that nothing could be judged yet (the list, the database).
bool tells_the_end(const AppError& error) {
  const auto text = error.text();
  return text.starts_with(err::integration_repair_incomplete) || text.starts_with(err::integration_other_account) ||
         text.starts_with(err::integration_already_connected);
}

}  // namespace

bool integration_flow::only_the_seller_can_tell(const PendingConnect& connect,
                                                const std::vector<ServerIntegration>& list,
                                                const ServerIntegration& created) {
  if (!connect.repair) return false;
  const auto* pressed = find_listed(list, *connect.repair);
  // A pressed one working again is asked about too: the new one is no less
  // the seller's to place, and unasked it would stand as a repeat without a row.
  return pressed && pressed->platform == created.platform &&
         (!pressed->external_account_id || !created.external_account_id) &&
         pressed->account_name == created.account_name;
}

boost::asio::awaitable<bool> integration_flow::ask_on_row(VendorContext& ctx, const PendingConnect& connect,
                                                          const std::vector<std::int64_t>& known,
                                                          std::int64_t created) {
  auto asked = co_await ctx.store->set_sign_in_question(connect.owner, connect.id, created);
  if (asked) asked = co_await ctx.store->note_known_integrations(connect.owner, connect.id, known);
  if (!asked) {
    report_error_line("integrations", fmt::format("połączenie konta {} ({}) nie zostało zapisane: {}", connect.id,
                                                  connect.platform, asked.error().full_text()));
    co_return false;
  }
  co_return true;
}

AppError integration_flow::repair_unsettled(const ServerIntegration& pressed, bool asked) {
  nlohmann::json detail = {{"platform", pressed.platform}, {"account", pressed.account_name}};
  if (asked) detail["left"] = "question";
  return err::code_with_detail_error(err::integration_repair_unsettled, detail);
}

ServiceTask<bool> settle_connection(VendorContext& ctx, const ServerIntegration& connected,
                                    std::optional<std::int64_t> repair, std::vector<ServerIntegration> list,
                                    bool named) {
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner) co_return fail(owner.error());
  if (!*owner) co_return fail(err::code_error(err::server_unauthorized));
  // The list names the account's identity at the vendor, which the connect
  // answer does not carry.
  ServerIntegration created = connected;
  if (const auto* listed = find_listed(list, created.id)) created.external_account_id = listed->external_account_id;
  auto rows = co_await ctx.store->load_account_integration_ids(**owner);
  if (!rows) co_return fail(rows.error());
  const ServerIntegration* pressed = repair ? find_listed(list, *repair) : nullptr;
  // What the seller pressed "Połącz ponownie" on is gone by now, or works
  // again (another window): nothing is left to repair, and the connection
  // is judged as a plain one, which a working duplicate refuses.
  if (pressed && (pressed->status == "CONNECTED" || pressed->platform != created.platform)) pressed = nullptr;
  if (!pressed) repair.reset();
  // Whether the new integration holds the account of `other`: for a named
  // one, as for any connect (the vendor's identity where both carry it, the
  // name otherwise); what the program did not see made is tied to an account
  // by the vendor's identity alone, and untied it is another account's.
  const auto ties = [&](const ServerIntegration& other) {
    return named ? same_account(other, created) : identified_as(other, created);
  };

  // A key for another account than the one pressed repairs nothing: the
  // new integration goes again and the pressed one stays as it was.
  if (pressed && !ties(*pressed)) {
    if (!named) co_return false;
    const auto withdrawn = co_await take_off_server(ctx, **owner, created, "klucz innego konta");
    nlohmann::json detail = {{"platform", pressed->platform},
                             {"account", pressed->account_name},
                             {"connected", created.account_name}};
    if (auto left = withdrawal_left(withdrawn)) detail["left"] = std::string(*left);
    co_return fail(err::code_with_detail_error(err::integration_other_account, detail));
  }

  // Another working integration of the account with its row here: the
  // account is connected already, and the new one would only stand beside it.
  // An integration with no row here holds nothing and is no reason to refuse;
  // nor is the pressed one. One the program did not see made is not its own
  // to take off: it stays, and the list tells the repeat.
  for (const auto& other : list) {
    if (other.id == created.id || (repair && other.id == *repair) || other.status != "CONNECTED" || !ties(other) ||
        !contains(*rows, other.id))
      continue;
    if (!named) co_return false;
    const auto withdrawn =
        co_await take_off_server(ctx, **owner, created, fmt::format("konto działa w integracji {}", other.id));
    nlohmann::json detail = {{"platform", created.platform}, {"account", created.account_name}};
    if (auto left = withdrawal_left(withdrawn)) detail["left"] = std::string(*left);
    co_return fail(err::code_with_detail_error(err::integration_already_connected, detail));
  }

  // What the new integration replaces: the pressed one or, without one, the
  // account's broken integration with its row here.
  std::optional<std::int64_t> replaced = pressed ? std::optional(pressed->id) : std::nullopt;
  if (!repair)
    for (const auto& other : list)
      if (!replaced && other.id != created.id && other.status != "CONNECTED" && ties(other) &&
          contains(*rows, other.id))
        replaced = other.id;

  if (replaced) {
    const ServerIntegration old = *find_listed(list, *replaced);
    if (named) {
      switch (co_await remove_replaced(ctx, **owner, old)) {
        case RemovalOutcome::Removed: break;
        case RemovalOutcome::Refused: {
          // The vendor kept the broken one, and lists it: it stays the
          // account's, the new one goes, so that one integration of the
          // account stands with its row, and the seller may press again.
          const auto withdrawn = co_await take_off_server(ctx, **owner, created,
                                                          fmt::format("integracja {} nie została odłączona", old.id));
          report_error_line("integrations", fmt::format("integracja {} konta {}/{} nie została odłączona (serwer ją "
                                                        "zostawił)",
                                                        old.id, old.platform, old.account_name));
          co_return fail(repair_incomplete(old, withdrawn));
        }
        case RemovalOutcome::Unknown:
          // Not known whether the broken one went: never read as kept. The
          // new one works and takes the row; the kept removal is settled by
          // the next list, which hides the broken one meanwhile.
          report_error_line("integrations", fmt::format("odłączenie integracji {} konta {}/{} jest nierozstrzygnięte; "
                                                        "rozstrzygnie je następna lista",
                                                        old.id, old.platform, old.account_name));
          break;
      }
    } else {
      // The new one is not the program's to take back: the account works in
      // it, and the broken one goes, now or at a later list.
      (void)co_await take_off_server(ctx, **owner, old, fmt::format("zastąpiona przez integrację {}", created.id));
    }
  }
  // The account's row (its orders, offers, cursors) goes to the new
  // integration; the next mirror gives the rest its rows.
  const std::optional<std::int64_t> from = replaced ? replaced : repair;
  if (from) {
    auto handed = co_await ctx.store->hand_over_integration_account(**owner, *from, created.id);
    if (!handed) co_return fail(handed.error());
  }
  co_return true;
}

// Ends a recorded connect; a failure is told on the error output, and the
// next list settles the connect again, which changes nothing more.
boost::asio::awaitable<void> integration_flow::end_recorded(VendorContext& ctx, const PendingConnect& connect,
                                                            std::optional<std::string> refusal) {
  auto ended = co_await ctx.store->settle_pending_connect(connect.owner, connect.id, std::move(refusal));
  if (!ended)
    report_error_line("integrations", fmt::format("połączenie konta {} ({}) nie zostało zamknięte: {}", connect.id,
                                                  connect.platform, ended.error().full_text()));
}

// Settles one recorded connect that nothing in this process sends now, from
// the list as it stands. Nothing of it was seen made here, so nothing of it
// is taken off the vendor: what the vendor ties to the press by the account's
// identity takes the place its connect would have given it; the rest is
// other accounts' (made elsewhere), which keep their own rows. A sign-in
// judges each new integration once and waits up to its bound for the one of
// the pressed account; a key connect that made nothing, or any connect past
// its wait, ends (a repair's sign-in with the reason told). `list` follows
// what it changes; says whether the vendor's list changed.
ServiceTask<bool> integration_flow::settle_recorded(VendorContext& ctx, const PendingConnect& connect,
                                                    std::vector<ServerIntegration>& list) {
  const std::int64_t age = wall_ms(ctx) - connect.started_at_ms;
  if (connect.question) {
    // Only the seller can tell for which account the new integration is:
    // the question waits for them, with no bound, while what it asks about
    // stands, the pressed one working again too (then they choose which of
    // the two stays). Either gone, nothing is left to ask: the mirror gives
    // the new one its row (the pressed one's, when that is gone).
    const auto* offered = find_listed(list, *connect.question);
    const auto* pressed = find_listed(list, *connect.repair);
    if (!offered || !pressed) co_await end_recorded(ctx, connect);
    co_return false;
  }
  if (!connect.browser && connect.created) {
    // The create's own answer named what it made: it is settled as the
    // press that provably made it, whatever answer was lost after it, and
    // whenever the list comes. One the vendor lists no more stands nowhere.
    const ServerIntegration* made = find_listed(list, *connect.created);
    if (!made) {
      co_await end_recorded(ctx, connect);
      co_return false;
    }
    auto took = co_await settle_connection(ctx, *made, connect.repair, list, true);
    if (!took && !tells_the_end(took.error())) {
      report_error_line("integrations", fmt::format("integracja {} ({}) nie została rozliczona: {}", made->id,
                                                    connect.platform, took.error().full_text()));
      co_return false;  // the next list settles it
    }
    co_await end_recorded(ctx, connect);
    auto again = co_await read_server_integration_list(ctx, connect.owner);
    if (again) list = std::move(*again);
    co_return true;
  }
  if (connect.refusal) {
    if (age >= ms(kConnectRefusalKept)) co_await end_recorded(ctx, connect);
    co_return false;
  }
  if (age >= ms(kConnectWait)) {
    if (connect.browser && connect.repair)
      co_await end_recorded(ctx, connect, std::string(err::integration_sign_in_unfinished));
    else
      co_await end_recorded(ctx, connect);
    co_return false;
  }
  auto made = newly_listed(list, connect.platform, connect.known);
  if (made.empty()) {
    if (!connect.browser) co_await end_recorded(ctx, connect);  // the create made nothing
    co_return false;
  }
  auto settle = [&](const ServerIntegration& created) -> boost::asio::awaitable<bool> {
    auto took = co_await settle_connection(ctx, created, connect.repair, list, false);
    if (!took) {
      report_error_line("integrations", fmt::format("integracja {} ({}) nie została rozliczona: {}", created.id,
                                                    connect.platform, took.error().full_text()));
      co_return false;
    }
    if (*took) {
      auto again = co_await read_server_integration_list(ctx, connect.owner);
      if (again) list = std::move(*again);
    }
    co_return *took;
  };
  if (!connect.browser) {
    // A create whose answer never came: the newest new integration is the
    // likeliest its own, but only the identity ties it to a pressed row;
    // where neither the identity nor anything else can, the seller is asked
    // on the row.
    std::vector<std::int64_t> known = connect.known;
    for (const auto& item : made) known.push_back(item.id);
    if (only_the_seller_can_tell(connect, list, made.back())) {
      (void)co_await ask_on_row(ctx, connect, known, made.back().id);  // unwritten: the next list asks again
      co_return false;
    }
    const bool took = co_await settle(made.back());
    co_await end_recorded(ctx, connect);
    co_return took;
  }
  // A repair's sign-in: the new integration of the pressed account, if the
  // vendor names it, repairs; one of another account stands on its own, and
  // the sign-in waits on.
  bool changed = false;
  std::vector<std::int64_t> known = connect.known;
  for (const auto& created : made) {
    known.push_back(created.id);
    if (connect.browser && only_the_seller_can_tell(connect, list, created)) {
      // Asked where the seller pressed; what is listed after it is judged
      // once the seller has answered.
      auto asked = co_await ctx.store->set_sign_in_question(connect.owner, connect.id, created.id);
      if (!asked) {
        report_error_line("integrations", fmt::format("połączenie konta {} ({}) nie zostało zapisane: {}", connect.id,
                                                      connect.platform, asked.error().full_text()));
        co_return changed;
      }
      break;
    }
    if (!co_await settle(created)) continue;
    changed = true;
    if (connect.repair) {
      co_await end_recorded(ctx, connect);
      co_return true;
    }
  }
  auto noted = co_await ctx.store->note_known_integrations(connect.owner, connect.id, known);
  if (!noted)
    report_error_line("integrations", fmt::format("połączenie konta {} ({}) nie zostało zapisane: {}", connect.id,
                                                  connect.platform, noted.error().full_text()));
  co_return changed;
}

// The owner's recorded connects that no connect of this process sends now,
// settled from `list` (which follows what they change). A platform whose
// slot is busy is left to the connect that holds it, unless that is the
// caller (`held`). Says whether the vendor's list changed.
ServiceTask<bool> integration_flow::settle_recorded_connects(VendorContext& ctx, std::int32_t owner,
                                                             std::vector<ServerIntegration>& list,
                                                             std::optional<std::string_view> held) {
  auto recorded = co_await ctx.store->load_pending_connects(owner);
  if (!recorded) co_return fail(recorded.error());
  bool changed = false;
  for (const auto& connect : *recorded) {
    if (ctx.connects->running(connect.id)) continue;
    auto slot = ctx.connects->slot(owner, connect.platform);
    AsyncMutex::Guard guard;
    if (!held || connect.platform != *held) {
      guard = slot->lock.try_lock();
      if (!guard.owns()) continue;
    }
    auto settled = co_await settle_recorded(ctx, connect, list);
    if (!settled) co_return fail(settled.error());
    if (!*settled) continue;
    changed = true;
    auto again = co_await read_server_integration_list(ctx, owner);
    if (!again) co_return fail(again.error());
    list = std::move(*again);
  }
  co_return changed;
}

boost::asio::awaitable<void> settle_connects_at_start(VendorContext& ctx) {
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner || !*owner) co_return;
  auto recorded = co_await ctx.store->load_pending_connects(**owner);
  if (!recorded) co_return;  // told by the store
  const bool open = std::any_of(recorded->begin(), recorded->end(), [](const auto& c) { return !c.refusal; });
  if (!open) co_return;
  auto list = co_await fetch_server_integrations(ctx);
  if (!list)
    report_error_line("integrations", "połączenia kont po starcie: " + list.error().full_text());
}

}  // namespace vestrano::server

#include <algorithm>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "server/error_mapping.hpp"
#include "server/integrations/tokens.hpp"
#include "server/jws.hpp"
#include "server/services.hpp"
#include "core/unicode_text.hpp"
#include "server/text.hpp"

namespace vestrano::server {
namespace asio = boost::asio;
using Json = nlohmann::json;

namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<std::int64_t> read_i64(const Json& value) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::string text_or_empty(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}


}  // namespace

std::optional<std::string> normalize_integration_status(const Json& element) {
  auto it = element.is_object() ? element.find("status") : element.end();
  if (!element.is_object() || it == element.end() || !it->is_string()) return "CONNECTED";
  auto word = ascii_lower(trim_unicode(it->get_ref<const std::string&>()));
  if (word == "connected") return "CONNECTED";
  if (word == "disconnected") return std::nullopt;
  return "ERROR";
}

std::optional<ServerIntegration> read_integration_list_item(const Json& element) {
  auto status = normalize_integration_status(element);
  if (!status || !element.is_object()) return std::nullopt;
  auto id = element.find("id");
  std::optional<std::int64_t> value = id == element.end() ? std::nullopt : read_i64(*id);
  if (!value) return std::nullopt;
  ServerIntegration out;
  out.id = *value;
  out.platform = lower_unicode(trim_unicode(text_or_empty(element, "platform")));
  out.account_name = text_or_empty(element, "accountName");
  out.store_url = platforms::trimmed_text_member(element, "storeUrl");
  out.external_account_id = platforms::trimmed_text_member(element, "externalAccountId");
  out.status = *status;
  return out;
}

Result<ServerIntegration> read_connected_integration(const Json& reply) {
  auto id = reply.is_object() ? reply.find("integrationId") : reply.end();
  std::optional<std::int64_t> value = (!reply.is_object() || id == reply.end()) ? std::nullopt : read_i64(*id);
  if (!value) {
    report_error_line("integrations", "connect: odpowiedz bez integrationId");
    return fail(err::code_error(err::server_generic));
  }
  ServerIntegration out;
  out.id = *value;
  out.platform = lower_unicode(trim_unicode(text_or_empty(reply, "platform")));
  out.account_name = text_or_empty(reply, "accountName");
  if (auto url = reply.find("storeUrl"); url != reply.end() && url->is_string()) out.store_url = url->get<std::string>();
  out.status = normalize_integration_status(reply).value_or("ERROR");
  return out;
}

std::shared_ptr<ConnectGate::Slot> ConnectGate::slot(std::int32_t owner, std::string_view platform) {
  std::lock_guard lock(mutex_);
  auto& slot = slots_[{owner, std::string(platform)}];
  if (!slot) slot = std::make_shared<Slot>();
  return slot;
}

void ConnectGate::begin(std::int64_t connect) {
  std::lock_guard lock(mutex_);
  running_.insert(connect);
}

void ConnectGate::end(std::int64_t connect) {
  std::lock_guard lock(mutex_);
  running_.erase(connect);
}

bool ConnectGate::running(std::int64_t connect) const {
  std::lock_guard lock(mutex_);
  return running_.contains(connect);
}

namespace {

// The server's list as it stands, not mirrored.
ServiceTask<std::vector<ServerIntegration>> read_server_integration_list(VendorContext& ctx) {
  ServerRequest request{"GET", "/integrations", std::nullopt};
  auto body = co_await send_server_request_expect_success(ctx, std::move(request));
  if (!body) co_return fail(body.error());
  if (!body->is_array()) {
    report_error_line("integrations", "lista: odpowiedz nie jest tablica");
    co_return fail(err::code_error(err::server_generic));
  }
  std::vector<ServerIntegration> list;
  for (const auto& element : *body)
    if (auto item = read_integration_list_item(element)) list.push_back(std::move(*item));
  co_return list;
}

const ServerIntegration* find_listed(const std::vector<ServerIntegration>& list, std::int64_t id) {
  auto it = std::find_if(list.begin(), list.end(), [&](const ServerIntegration& item) { return item.id == id; });
  return it == list.end() ? nullptr : &*it;
}

bool contains(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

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

std::vector<std::int64_t> ids_of(const std::vector<ServerIntegration>& list) {
  std::vector<std::int64_t> ids;
  for (const auto& item : list) ids.push_back(item.id);
  return ids;
}

// Disconnects an integration on the server. Whatever the answer, a failure
// is settled by the list: true when the integration is gone (a lost or late
// answer of a removal that happened), false when it is still listed. The
// request is sent once.
ServiceTask<bool> remove_on_server(VendorContext& ctx, std::int64_t id) {
  ServerRequest request{"POST", fmt::format("/integrations/{}/disconnect", id), nlohmann::ordered_json::object()};
  auto removed = co_await send_server_request_expect_success(ctx, std::move(request));
  if (removed) co_return true;
  auto list = co_await read_server_integration_list(ctx);
  if (!list) co_return fail(removed.error());
  co_return find_listed(*list, id) == nullptr;
}

// What a repair or a repeat left when it could not finish, for the seller:
// the account and which integrations stand now.
AppError repair_incomplete(const ServerIntegration& old, bool new_left) {
  return err::code_with_detail_error(err::integration_repair_incomplete,
                                     {{"platform", old.platform},
                                      {"account", old.account_name},
                                      {"left", new_left ? "both" : "old"}});
}

// How often a removal the program decided on is sent before it is left to
// the next list: once, and once more at once after a refusal or a lost
// answer (a passing 503). Each send is settled by the list, so a removal that
// happened is never sent twice.
constexpr int kRemovalAttempts = 2;

// Takes an integration off the vendor server: the removal is kept before it
// leaves and until the vendor lists the integration no more, so that one the
// vendor refused now goes at a later list (which hides it meanwhile) instead
// of standing as a second integration nobody sees. Only an integration that
// this program's own press provably made (the one a key connect's own answer
// named), or the broken one a repair replaced, comes here. Says whether it is
// still there; that is told on the error output.
boost::asio::awaitable<bool> take_off_server(VendorContext& ctx, std::int32_t owner, const ServerIntegration& which,
                                             std::string why) {
  // Named first: g++ 12 mishandles a braced temporary handed to a coroutine.
  IntegrationRemoval removal{owner, which.id, which.platform};
  auto kept = co_await ctx.store->keep_integration_removal(removal);
  if (!kept)
    report_error_line("integrations", fmt::format("odłączenie integracji {} ({}) nie zostało zapisane: {}", which.id,
                                                  which.platform, kept.error().full_text()));
  bool gone = false;
  for (int attempt = 0; attempt < kRemovalAttempts && !gone; ++attempt) {
    auto removed = co_await remove_on_server(ctx, which.id);
    gone = removed && *removed;
  }
  if (gone) {
    if (kept) (void)co_await ctx.store->settle_integration_removal(owner, which.id);  // a failure: the next list settles it
    co_return false;
  }
  report_error_line("integrations",
                    fmt::format("integracja {} ({}) nie została odłączona ({}); kolejna próba przy następnym "
                                "odświeżeniu listy",
                                which.id, which.platform, why));
  co_return true;
}

}  // namespace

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
    const bool left = co_await take_off_server(ctx, **owner, created, "klucz innego konta");
    nlohmann::json detail = {{"platform", pressed->platform},
                             {"account", pressed->account_name},
                             {"connected", created.account_name}};
    if (left) detail["left"] = "both";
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
    const bool left =
        co_await take_off_server(ctx, **owner, created, fmt::format("konto działa w integracji {}", other.id));
    nlohmann::json detail = {{"platform", created.platform}, {"account", created.account_name}};
    if (left) detail["left"] = "both";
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
      auto removed = co_await remove_on_server(ctx, old.id);
      if (!removed || !*removed) {
        // The broken one stays the account's: the new one goes, so that one
        // integration of the account stands, and the seller may press again.
        const bool left =
            co_await take_off_server(ctx, **owner, created, fmt::format("integracja {} nie została odłączona", old.id));
        report_error_line("integrations", fmt::format("integracja {} konta {}/{} nie została odłączona ({})", old.id,
                                                      old.platform, old.account_name,
                                                      removed ? "serwer ją zostawił" : removed.error().full_text()));
        co_return fail(repair_incomplete(old, left));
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

namespace {

// The connect's answer was lost (a 5xx, or no answer in time): the list
// tells whether an integration was made since it left, the newest one. None:
// nothing was connected.
ServiceTask<std::optional<ServerIntegration>> find_lost_create(VendorContext& ctx, std::string_view platform,
                                                               const std::vector<std::int64_t>& known,
                                                               std::vector<ServerIntegration>& list) {
  auto read = co_await read_server_integration_list(ctx);
  if (!read) co_return fail(read.error());
  list = std::move(*read);
  const auto made = newly_listed(list, platform, known);
  if (made.empty()) co_return std::optional<ServerIntegration>{};
  co_return std::optional<ServerIntegration>(made.back());
}

std::int64_t wall_ms(VendorContext& ctx) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(ctx.policy_clock().wall_now().time_since_epoch())
      .count();
}

std::int64_t ms(std::chrono::milliseconds d) { return d.count(); }

// Ends a recorded connect; a failure is told on the error output, and the
// next list settles the connect again, which changes nothing more.
boost::asio::awaitable<void> end_recorded(VendorContext& ctx, const PendingConnect& connect,
                                          std::optional<std::string> refusal = std::nullopt) {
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
ServiceTask<bool> settle_recorded(VendorContext& ctx, const PendingConnect& connect,
                                  std::vector<ServerIntegration>& list) {
  const std::int64_t age = wall_ms(ctx) - connect.started_at_ms;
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
      auto again = co_await read_server_integration_list(ctx);
      if (again) list = std::move(*again);
    }
    co_return *took;
  };
  if (!connect.browser) {
    // A create whose answer never came: the newest new integration is the
    // likeliest its own, but only the identity ties it to a pressed row.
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
ServiceTask<bool> settle_recorded_connects(VendorContext& ctx, std::int32_t owner, std::vector<ServerIntegration>& list,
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
    auto again = co_await read_server_integration_list(ctx);
    if (!again) co_return fail(again.error());
    list = std::move(*again);
  }
  co_return changed;
}

// The removals kept from earlier (refused, lost, or a program stopped
// halfway), tried again against `list`: one the vendor lists no more is done;
// one still listed is sent once more. `list` loses what went.
boost::asio::awaitable<void> retry_kept_removals(VendorContext& ctx, std::int32_t owner,
                                                 std::vector<ServerIntegration>& list) {
  auto kept = co_await ctx.store->load_integration_removals(owner);
  if (!kept) {
    report_error_line("integrations", "odłączenia integracji: " + kept.error().full_text());
    co_return;
  }
  for (const auto& removal : *kept) {
    bool gone = find_listed(list, removal.integration_id) == nullptr;
    if (!gone) {
      auto removed = co_await remove_on_server(ctx, removal.integration_id);
      gone = removed && *removed;
      if (!gone)
        report_error_line("integrations",
                          fmt::format("integracja {} ({}) nadal nie została odłączona; kolejna próba przy następnym "
                                      "odświeżeniu listy",
                                      removal.integration_id, removal.platform));
    }
    if (!gone) continue;
    std::erase_if(list, [&](const ServerIntegration& item) { return item.id == removal.integration_id; });
    (void)co_await ctx.store->settle_integration_removal(owner, removal.integration_id);  // else: the next list
  }
}

// What the seller's lists show of `list`, and what the mirror writes: each
// account once. An integration kept for removal is left out; so is what a
// key connect this process is sending now has made before its answer came
// (it comes out as that connect settles), and the integration that connect
// repairs is marked as being repaired.
ServiceTask<std::vector<ServerIntegration>> shown_integrations(VendorContext& ctx, std::int32_t owner,
                                                               std::vector<ServerIntegration> list) {
  auto removals = co_await ctx.store->load_integration_removals(owner);
  if (!removals) co_return fail(removals.error());
  auto recorded = co_await ctx.store->load_pending_connects(owner);
  if (!recorded) co_return fail(recorded.error());
  std::vector<std::int64_t> hidden;
  for (const auto& removal : *removals) hidden.push_back(removal.integration_id);
  for (const auto& connect : *recorded) {
    if (connect.browser || !ctx.connects->running(connect.id)) continue;
    for (auto& item : list) {
      if (item.platform == connect.platform && !contains(connect.known, item.id)) hidden.push_back(item.id);
      if (connect.repair && item.id == *connect.repair) item.repairing = true;
    }
  }
  std::erase_if(list, [&](const ServerIntegration& item) { return contains(hidden, item.id); });
  co_return list;
}

// Mirrors what the lists show of `list` into the owner's accounts.
boost::asio::awaitable<void> mirror_shown(VendorContext& ctx, std::int32_t owner, std::vector<ServerIntegration> list) {
  auto shown = co_await shown_integrations(ctx, owner, std::move(list));
  if (!shown) {
    report_error_line("integrations", "lista kont nie została odświeżona: " + shown.error().full_text());
    co_return;
  }
  (void)co_await ctx.store->mirror_integration_accounts(std::move(*shown), owner);  // the next list mirrors again
}

// What "Połącz ponownie" names: a listed integration of the platform that
// does not work. A working one repairs nothing and is refused before anything
// is sent; any other id (from a stale page, of another seller or platform,
// none at all) names nothing to replace, and the press runs as a plain
// connect, which a working duplicate of the account refuses.
Result<std::optional<std::int64_t>> checked_repair(const std::vector<ServerIntegration>& list,
                                                   std::string_view platform, std::optional<std::int64_t> repair) {
  const auto* pressed = repair ? find_listed(list, *repair) : nullptr;
  if (!pressed || pressed->platform != platform) return std::optional<std::int64_t>{};
  if (pressed->status == "CONNECTED")
    return fail(err::code_with_detail_error(err::integration_repair_working,
                                            {{"platform", pressed->platform}, {"account", pressed->account_name}}));
  return repair;
}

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
                                std::optional<std::int64_t> repair, bool browser) {
  auto before = co_await read_server_integration_list(ctx);
  if (!before) co_return fail(before.error());
  co_await retry_kept_removals(ctx, owner, *before);
  auto settled = co_await settle_recorded_connects(ctx, owner, *before, platform);
  if (!settled) co_return fail(settled.error());
  co_await mirror_shown(ctx, owner, *before);
  auto checked = checked_repair(*before, platform, repair);
  if (!checked) co_return fail(checked.error());
  PendingConnect recorded{0, owner, std::move(platform), browser, *checked, ids_of(*before), wall_ms(ctx), std::nullopt};
  auto id = co_await ctx.store->record_pending_connect(recorded);
  if (!id) co_return fail(id.error());
  recorded.id = *id;
  co_return Press{std::move(recorded), std::move(*before)};
}

// Sends the connect once and settles it. It is recorded before the request
// leaves, under the list read then, which tells afterwards which integration
// it made should its answer be lost (or the program stop before it comes):
// the next list or start settles what nothing here could.
template <class Send>
ServiceTask<ServerIntegration> send_recorded(VendorContext& ctx, std::int32_t owner, const std::string& platform,
                                             std::optional<std::int64_t> repair, Send& send) {
  auto press = co_await record_press(ctx, owner, platform, repair, false);
  if (!press) co_return fail(press.error());
  const PendingConnect recorded = press->recorded;
  ctx.connects->begin(recorded.id);
  struct NotRunning {
    VendorContext& ctx;
    std::int64_t id;
    ~NotRunning() { ctx.connects->end(id); }
  } not_running{ctx, recorded.id};

  Result<ServerIntegration> reply = co_await send();
  std::vector<ServerIntegration> list;
  // Only an integration the create's own answer names is provably this
  // press's: one found on the list after a lost answer may be anyone's.
  const bool named = reply.has_value();
  if (!reply) {
    if (reply.error().text() != err::server_unavailable) {
      co_await end_recorded(ctx, recorded);
      co_return fail(reply.error());
    }
    auto found = co_await find_lost_create(ctx, platform, recorded.known, list);
    if (!found) co_return fail(reply.error());  // stays recorded: the next list settles it
    if (!*found) {
      co_await end_recorded(ctx, recorded);
      co_return fail(reply.error());  // nothing was made: pressing again connects
    }
    reply = std::move(**found);
  } else {
    auto read = co_await read_server_integration_list(ctx);
    // Without the list nothing can be told: the connection stands, and the
    // next list settles it.
    if (!read) co_return *reply;
    list = std::move(*read);
  }
  auto settled = co_await settle_connection(ctx, *reply, recorded.repair, std::move(list), named);
  co_await end_recorded(ctx, recorded);
  // Settled: what it made comes out on the lists.
  ctx.connects->end(recorded.id);
  if (auto now = co_await read_server_integration_list(ctx)) co_await mirror_shown(ctx, owner, std::move(*now));
  if (!settled) co_return fail(settled.error());
  // One found after a lost answer that the vendor does not tie to the pressed
  // row is another account's: it stands on its own, and the press repaired
  // nothing.
  if (!*settled) co_return fail(err::code_error(err::server_unavailable));
  co_return *reply;
}

// One connect of the owner's platform at a time: a press waits for the one
// running, and one that pressed the same is answered with its answer.
template <class Send>
ServiceTask<ServerIntegration> connect_once(VendorContext& ctx, std::string platform,
                                            std::optional<std::int64_t> repair, std::string press, Send send) {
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
std::string press_digest(std::string_view path, const ConnectBody& body, std::optional<std::int64_t> repair) {
  std::string text(path);
  for (const auto& [k, v] : body) text += fmt::format("\n{}={}", k, v);  // members and values, in key order
  if (repair) text += fmt::format("\nrepair={}", *repair);
  return sha256_hex(text);
}

// Where the vendor sends the browser to sign in to the platform.
ServiceTask<std::string> oauth_location(VendorContext& ctx, std::string target) {
  ServerRequest request{"GET", std::move(target), std::nullopt};
  auto reply = co_await send_authorized_server_request_raw(ctx, std::move(request));
  if (!reply) co_return fail(reply.error());
  if (reply->status >= 300 && reply->status <= 399) {
    auto location = http::find_header(reply->headers, "Location");
    bool visible = location.has_value();
    if (location)
      for (char ch : *location) {
        auto c = static_cast<unsigned char>(ch);
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) visible = false;
      }
    std::string value = visible ? trim_unicode(*location) : std::string();
    if (value.empty()) {
      report_error_line("integrations", "oauth: przekierowanie bez naglowka Location");
      co_return fail(err::code_error(err::server_generic));
    }
    auto url = checked_https_url(value);
    if (!url) {
      report_error_line("integrations", "oauth: Location nie jest adresem https");
      co_return fail(err::code_error(err::server_generic));
    }
    co_return *url;
  }
  auto body = read_server_json_or(*reply, Json::object());
  co_return fail(err::code_error(map_server_error_response(body, reply->status)));
}

}  // namespace

ServiceTask<std::vector<ServerIntegration>> fetch_server_integrations(VendorContext& ctx) {
  auto read = co_await read_server_integration_list(ctx);
  if (!read) co_return fail(read.error());
  std::vector<ServerIntegration> list = std::move(*read);
  auto owner = co_await ctx.store->read_session_owner_id();
  if (owner && *owner) {
    // What an earlier removal left goes first; then a connection the server
    // made since (a browser sign-in, a connect whose answer was lost or whose
    // program stopped) is settled as its connect would have been.
    co_await retry_kept_removals(ctx, **owner, list);
    auto settled = co_await settle_recorded_connects(ctx, **owner, list, std::nullopt);
    if (!settled)
      report_error_line("integrations", "połączenia kont nie zostały rozliczone: " + settled.error().full_text());
    auto shown = co_await shown_integrations(ctx, **owner, list);
    if (shown) {
      list = std::move(*shown);
      // The mirror of the local accounts never fails the fetch.
      (void)co_await ctx.store->mirror_integration_accounts(list, **owner);
    } else {
      // Without what is being connected and removed the list cannot tell one
      // account from its repeat: it goes out as the vendor gave it, and the
      // next list mirrors.
      report_error_line("integrations", "lista kont nie została odświeżona: " + shown.error().full_text());
    }
    co_await finish_pending_disconnect_cleanups(ctx, **owner);
  }
  co_return list;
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

ServiceTask<std::optional<ConnectState>> browser_connect_state(VendorContext& ctx, std::string platform) {
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner) co_return fail(owner.error());
  if (!*owner) co_return fail(err::code_error(err::server_unauthorized));
  auto recorded = co_await ctx.store->load_pending_connects(**owner);
  if (!recorded) co_return fail(recorded.error());
  const auto name = lower_unicode(trim_unicode(platform));
  for (const auto& connect : *recorded)
    if (connect.browser && connect.platform == name && connect.repair)
      co_return std::optional<ConnectState>(ConnectState{*connect.repair, connect.refusal});
  co_return std::optional<ConnectState>{};
}

std::optional<std::string> oauth_start_path(std::string_view platform) {
  static constexpr std::pair<std::string_view, std::string_view> kProviders[] = {
      {"allegro", "/integrations/allegro/start"},       {"inpost_merchant", "/integrations/inpost-merchant/start"},
      {"amazon", "/integrations/amazon/start"},         {"ebay", "/integrations/ebay/start"},
      {"etsy", "/integrations/etsy/start"},             {"olx", "/integrations/olx/start"},
      {"furgonetka", "/integrations/furgonetka/start"}};
  auto name = lower_unicode(trim_unicode(platform));
  for (auto [key, path] : kProviders)
    if (name == key) return std::string(path);
  return std::nullopt;
}

std::string oauth_lang_query(std::string_view language) {
  auto t = trim_unicode(language);
  return std::string("lang=") + (t.size() == 2 && ascii_lower(t) == "en" ? "en" : "pl");
}

std::optional<std::string> checked_https_url(std::string_view text) {
  auto parsed = boost::urls::parse_absolute_uri(text);
  if (!parsed) return std::nullopt;
  boost::urls::url url(*parsed);
  url.normalize_scheme();
  if (url.scheme() != "https" || !url.has_authority() || url.host().empty() || url.has_userinfo()) return std::nullopt;
  url.normalize_authority();
  if (url.encoded_path().empty()) url.set_encoded_path("/");
  return std::string(url.buffer());
}

ServiceTask<std::string> integration_oauth_url(VendorContext& ctx, std::string platform, std::string language,
                                               std::optional<std::int64_t> repair) {
  auto path = oauth_start_path(platform);
  if (!path) {
    report_error_line("integrations", fmt::format("oauth: nieznana platforma {}", platform));
    co_return fail(err::code_error(err::server_generic));
  }
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner) co_return fail(owner.error());
  if (!*owner) co_return fail(err::code_error(err::server_unauthorized));
  // The vendor server finishes the sign-in on its own; what it makes is
  // found on a later list by what was listed now. The press is recorded
  // first, in place of an earlier sign-in of the platform, which ends.
  const std::string name = lower_unicode(trim_unicode(platform));
  auto slot = ctx.connects->slot(**owner, name);
  auto guard = co_await slot->lock.lock();
  auto press = co_await record_press(ctx, **owner, name, repair, true);
  if (!press) co_return fail(press.error());
  auto url = co_await oauth_location(ctx, *path + "?" + oauth_lang_query(language));
  if (!url) co_await end_recorded(ctx, press->recorded);  // no sign-in started
  co_return url;
}

void put_optional_text_field(ConnectBody& body, const std::string& name, const std::optional<std::string>& value) {
  if (!value) return;
  auto t = trim_unicode(*value);
  if (!t.empty()) body[name] = std::move(t);
}

bool is_acceptable_credential_text(std::string_view text, std::size_t max_chars) {
  if (trim_unicode(text).empty()) return false;
  if (!is_valid_utf8(text) || count_scalars(text) > max_chars) return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string map_credentials_connect_error(const Json& body, std::uint16_t status) {
  if (status == 400 && body.is_object() && body.contains("message") && body["message"].is_string() &&
      trim_unicode(body["message"].get<std::string>()) == "Nieprawidłowe poświadczenia dostawcy")
    return std::string(err::integration_invalid_credentials);
  if (status == 401) return std::string(err::request_rejected);
  return map_server_error_response(body, status);
}

namespace {

nlohmann::ordered_json body_json(const ConnectBody& body) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [k, v] : body) out[k] = v;  // std::map: ascending key order
  return out;
}

constexpr std::string_view kEurohermesConnectPath = "/integrations/eurohermes/connect";

// The platform a connect path names, as the server lists its integrations:
// "/integrations/dhl-ecommerce/connect" -> "dhl-ecommerce".
std::string platform_of_connect_path(std::string_view path) {
  constexpr std::string_view kPrefix = "/integrations/";
  auto rest = path.substr(kPrefix.size());
  return std::string(rest.substr(0, rest.find('/')));
}

AppError connect_result_rejected(std::string_view platform) {
  return reject_integration_token_value("connect", fmt::format("{}: niepoprawny wynik polaczenia", platform));
}

}  // namespace

const std::vector<ConnectCommand>& connect_commands() {
  static const std::vector<ConnectCommand> commands = {
      {"connect_erli", "/integrations/erli/connect", {{"apiKey", "apiKey"}}, ""},
      {"connect_inpost", "/integrations/inpost/connect", {{"apiKey", "apiKey"}}, "organizationId"},
      {"connect_woocommerce",
       "/integrations/woocommerce/connect",
       {{"storeUrl", "storeUrl"}, {"consumerKey", "consumer_key"}, {"consumerSecret", "consumer_secret"}},
       "accountName"},
      {"connect_apaczka", "/integrations/apaczka/connect", {{"appId", "app_id"}, {"appSecret", "app_secret"}},
       "accountName"},
      {"connect_empikplace", "/integrations/empikplace/connect", {{"apiKey", "apiKey"}}, "shopId"},
      {"connect_prestashop", "/integrations/prestashop/connect", {{"storeUrl", "storeUrl"}, {"apiKey", "apiKey"}},
       "accountName"},
      {"connect_kaufland", "/integrations/kaufland/connect", {{"clientKey", "clientKey"}, {"secretKey", "secretKey"}},
       "accountName"},
      {"connect_idosell", "/integrations/idosell/connect", {{"storeUrl", "storeUrl"}, {"apiKey", "apiKey"}},
       "accountName"},
      {"connect_dpd",
       "/integrations/dpd/connect",
       {{"login", "login"}, {"password", "password", false}, {"masterFid", "masterFid"}},
       "accountName"},
      {"connect_dhl_ecommerce", "/integrations/dhl-ecommerce/connect",
       {{"login", "login"}, {"password", "password", false}}, "accountName"},
      {"connect_gls", "/integrations/gls/connect", {{"login", "login"}, {"password", "password", false}},
       "accountName"},
      {"connect_orlen_paczka", "/integrations/orlen-paczka/connect",
       {{"partnerId", "partnerId"}, {"partnerKey", "partnerKey"}}, "accountName"},
      // Checked and answered by rules of its own (connect_eurohermes).
      {"connect_eurohermes", kEurohermesConnectPath, {{"login", "login"}, {"password", "password", false}},
       "accountName"},
      {"connect_shoper", "", {{"storeUrl", "storeUrl"}, {"apiKey", "apiKey"}}, "accountName"},
      {"connect_skyshop", "", {{"storeUrl", "storeUrl"}, {"apiKey", "apiKey"}}, "accountName"},
  };
  return commands;
}

ServiceTask<ServerIntegration> connect_platform(VendorContext& ctx, std::string_view command, const ConnectArgs& args) {
  const ConnectCommand* spec = nullptr;
  for (const auto& c : connect_commands())
    if (c.name == command) spec = &c;
  if (!spec || spec->path.empty()) co_return fail(err::code_error(err::not_available));
  if (spec->name == "connect_eurohermes") {
    auto value = [&](std::string_view name) {
      auto it = args.required.find(std::string(name));
      return it == args.required.end() ? std::string() : it->second;
    };
    co_return co_await connect_eurohermes(ctx, value("login"), value("password"), args.optional_value, args.repair);
  }
  ConnectBody body;
  for (const auto& m : spec->members) {
    auto it = args.required.find(std::string(m.argument));
    std::string value = it == args.required.end() ? std::string() : it->second;
    body[std::string(m.member)] = m.trimmed ? trim_unicode(value) : value;
  }
  if (!spec->optional.empty()) put_optional_text_field(body, std::string(spec->optional), args.optional_value);
  auto send = [&ctx, request = ServerRequest{"POST", std::string(spec->path), body_json(body)}]()
      -> ServiceTask<ServerIntegration> {
    auto reply = co_await send_server_request_expect_success(ctx, request);
    if (!reply) co_return fail(reply.error());
    co_return read_connected_integration(*reply);
  };
  co_return co_await connect_once(ctx, platform_of_connect_path(spec->path), args.repair,
                                  press_digest(spec->path, body, args.repair), send);
}

ServiceTask<ServerIntegration> connect_eurohermes(VendorContext& ctx, std::string login, std::string password,
                                                  std::optional<std::string> account_name,
                                                  std::optional<std::int64_t> repair) {
  auto trimmed_login = trim_unicode(login);
  bool valid = is_acceptable_credential_text(trimmed_login, 200) && is_acceptable_credential_text(password, 16384) &&
               (!account_name || count_scalars(trim_unicode(*account_name)) <= 100);
  if (!valid) co_return fail(err::code_error(err::request_rejected));
  ConnectBody body;
  body["login"] = trimmed_login;
  body["password"] = password;
  put_optional_text_field(body, "accountName", account_name);
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner) co_return fail(owner.error());
  if (!*owner) co_return fail(err::code_error(err::server_unauthorized));
  const std::int32_t started_by = **owner;
  auto send = [&ctx, started_by, request = ServerRequest{"POST", std::string(kEurohermesConnectPath), body_json(body)}]()
      -> ServiceTask<ServerIntegration> {
    auto reply = co_await send_authorized_server_request(ctx, request);
    if (!reply) co_return fail(reply.error());
    if (reply->status < 200 || reply->status > 299)
      co_return fail(err::code_error(map_credentials_connect_error(reply->body, reply->status)));
    if (reply->status != 201)
      co_return fail(reject_integration_token_value("connect", "eurohermes: oczekiwano statusu 201"));
    auto record = read_connected_integration(reply->body);
    if (!record) co_return fail(record.error());
    const auto& b = reply->body;
    bool ok = record->id > 0 && record->platform == "eurohermes" && b.contains("status") && b["status"].is_string() &&
              b["status"].get<std::string>() == "CONNECTED" && b.contains("accountName") && b["accountName"].is_string();
    if (!ok) co_return fail(connect_result_rejected("eurohermes"));
    auto again = co_await ctx.store->read_session_owner_id();
    if (!again) co_return fail(again.error());
    if (!*again) co_return fail(err::code_error(err::server_unauthorized));
    if (**again != started_by) co_return fail(err::code_error(err::request_rejected));
    co_return *record;
  };
  auto record = co_await connect_once(ctx, "eurohermes", repair, press_digest(kEurohermesConnectPath, body, repair), send);
  if (!record) co_return fail(record.error());
  auto saved = co_await ctx.store->save_connected_integration_account(started_by, record->id, "eurohermes",
                                                                      record->account_name);
  if (!saved) co_return fail(saved.error());
  co_return *record;
}

namespace {

bool is_local_timeout(const AppError& error) { return error.text() == err::local_timeout; }

// The step is done: the kept clean-up forgets it. A failure leaves the step
// kept, and a later refresh repeats it, which changes nothing more.
boost::asio::awaitable<void> settle_step(VendorContext& ctx, const PendingDisconnectCleanup& cleanup,
                                         DisconnectStep step) {
  auto settled = co_await ctx.store->settle_disconnect_cleanup(cleanup.owner, cleanup.integration_id, step);
  if (!settled)
    report_error_line("integrations", fmt::format("porządki po rozłączeniu integracji {}: {}", cleanup.integration_id,
                                                  settled.error().full_text()));
}

// One attempt at the local clean-up; what is still to do is returned, and
// stays kept in the database. `timed_out` tells that the removal of the
// offers outlived its wait (then nothing of it holds and its step stays kept).
boost::asio::awaitable<PendingDisconnectCleanup> run_disconnect_cleanup(VendorContext& ctx,
                                                                        PendingDisconnectCleanup cleanup,
                                                                        const OfferRemoval& removal,
                                                                        std::optional<AppError>* timed_out = nullptr) {
  if (cleanup.mark_rows) {
    auto marked = co_await ctx.store->mark_integration_disconnected(cleanup.owner, cleanup.integration_id);
    if (marked) {
      cleanup.mark_rows = false;
      co_await settle_step(ctx, cleanup, DisconnectStep::MarkRows);
    } else {
      report_error_line("integrations", fmt::format("integracja {} rozłączona na serwerze, konta lokalne nie zostały "
                                                    "oznaczone ({}); zostanie to dokończone przy odświeżeniu integracji",
                                                    cleanup.integration_id, marked.error().full_text()));
    }
  }
  if (cleanup.remove_offers) {
    if (!removal) {
      report_error_line("integrations", fmt::format("integracja {} rozłączona na serwerze, usuwanie jej ofert jest "
                                                    "jeszcze niedostępne; zostanie dokończone później",
                                                    cleanup.integration_id));
    } else {
      auto removed = co_await removal(cleanup.owner, cleanup.integration_id);
      if (removed) {
        cleanup.remove_offers = false;
        co_await settle_step(ctx, cleanup, DisconnectStep::RemoveOffers);
      } else if (is_local_timeout(removed.error()) && timed_out) {
        *timed_out = removed.error();
      } else {
        report_error_line("integrations", fmt::format("integracja {} rozłączona na serwerze, jej oferty nie zostały "
                                                      "usunięte ({}); zostanie to dokończone przy odświeżeniu integracji",
                                                      cleanup.integration_id, removed.error().full_text()));
      }
    }
  }
  co_return cleanup;
}

}  // namespace

ServiceTask<DisconnectOutcome> disconnect_integration(VendorContext& ctx, std::int64_t integration_id,
                                                      bool remove_offers, const OfferRemoval& removal) {
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner) co_return fail(owner.error());
  if (!*owner) co_return fail(err::code_error(err::server_unauthorized));
  ServerRequest request{"POST", fmt::format("/integrations/{}/disconnect", integration_id), nlohmann::ordered_json::object()};
  auto sent = co_await send_server_request_expect_success(ctx, std::move(request));
  if (!sent) co_return fail(sent.error());
  // From here on the integration is gone on the server: a local step that
  // fails must not tell the seller that the platform is still connected. The
  // clean-up is kept before its steps run, so that a failure or a restart
  // halfway leaves it to the next refresh of the integrations list.
  PendingDisconnectCleanup cleanup{**owner, integration_id, true, remove_offers};
  if (auto kept = co_await ctx.store->keep_disconnect_cleanup(cleanup); !kept)
    report_error_line("integrations", fmt::format("porządki po rozłączeniu integracji {} nie zostały zapisane: {}",
                                                  integration_id, kept.error().full_text()));
  std::optional<AppError> timed_out;
  auto left = co_await run_disconnect_cleanup(ctx, cleanup, removal, &timed_out);
  // A removal that outlived its wait is rolled back and its step stays kept
  // for the next refresh; the seller is told that it did not finish in time.
  if (timed_out) co_return fail(std::move(*timed_out));
  if (!left.mark_rows && !left.remove_offers) co_return DisconnectOutcome{};
  co_return DisconnectOutcome{.cleanup_pending = true};
}

boost::asio::awaitable<void> finish_pending_disconnect_cleanups(VendorContext& ctx, std::int32_t owner) {
  auto kept = co_await ctx.store->load_disconnect_cleanups(owner);
  if (!kept) {
    report_error_line("integrations", "porządki po rozłączeniu integracji: " + kept.error().full_text());
    co_return;
  }
  for (const auto& cleanup : *kept) {
    // Until the offers area wires the removal there is nothing to try again
    // (and nothing new to report at every refresh).
    if (!cleanup.mark_rows && !ctx.offer_removal) continue;
    (void)co_await run_disconnect_cleanup(ctx, cleanup, ctx.offer_removal);  // what fails stays kept
  }
}

}  // namespace vestrano::server

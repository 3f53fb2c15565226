// The integrations list: the vendor's reply read item by item, what the
// seller's lists show of it (each account once), and its mirror into the
// owner's accounts. Every list first settles what earlier removals and
// connects left.
#include <algorithm>

#include "core/unicode_text.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "server/integrations/connect_flow.hpp"
#include "server/services.hpp"
#include "server/text.hpp"

namespace vestrano::server {
using namespace integration_flow;

using Json = nlohmann::json;

namespace {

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

std::string integration_flow::ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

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

// The server's list as it stands, not mirrored.
ServiceTask<std::vector<ServerIntegration>> integration_flow::read_server_integration_list(
    VendorContext& ctx, std::optional<std::int32_t> owner) {
  ServerRequest request{"GET", "/integrations", std::nullopt, owner};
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

const ServerIntegration* integration_flow::find_listed(const std::vector<ServerIntegration>& list, std::int64_t id) {
  auto it = std::find_if(list.begin(), list.end(), [&](const ServerIntegration& item) { return item.id == id; });
  return it == list.end() ? nullptr : &*it;
}

bool integration_flow::contains(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::vector<std::int64_t> integration_flow::ids_of(const std::vector<ServerIntegration>& list) {
  std::vector<std::int64_t> ids;
  for (const auto& item : list) ids.push_back(item.id);
  return ids;
}

std::int64_t integration_flow::wall_ms(VendorContext& ctx) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(ctx.policy_clock().wall_now().time_since_epoch())
      .count();
}

// What the seller's lists show of `list`, and what the mirror writes: each
// account once. An integration kept for removal is left out; so is what a
// key connect this process is sending now has made before its answer came
// (it comes out as that connect settles). The integration that connect
// repairs is shown marked as being repaired, as it was listed when the
// connect left should the vendor list it no more (its removal on its way),
// and the mirror leaves its row, and every row of the platform, as they
// stand until the connect settles; so is a key repair that no press sends
// now and that the lists have not settled yet (its answer lost), with what
// its create's answer named. What a repair made that only the seller can tie
// to the pressed row is shown on that row, as the question it waits on, and
// has no row of its own until the seller answers.
ServiceTask<Shown> integration_flow::shown_integrations(VendorContext& ctx, std::int32_t owner,
                                                        std::vector<ServerIntegration> list) {
  auto removals = co_await ctx.store->load_integration_removals(owner);
  if (!removals) co_return fail(removals.error());
  auto recorded = co_await ctx.store->load_pending_connects(owner);
  if (!recorded) co_return fail(recorded.error());
  std::vector<std::int64_t> hidden;
  for (const auto& removal : *removals) hidden.push_back(removal.integration_id);
  Shown shown;
  std::vector<ServerIntegration> stand_ins;
  // The integrations a key repair is replacing: shown marked as such, their
  // own removal on its way too, until the repair settles.
  std::vector<std::int64_t> repaired;
  for (const auto& connect : *recorded) {
    if (connect.question && connect.repair) {
      hidden.push_back(*connect.question);
      shown.held.integrations.push_back(*connect.question);
      for (auto& item : list)
        if (item.id == *connect.repair) item.sign_in_offer = connect.question;
      continue;
    }
    if (connect.browser && !connect.refusal) {
      // A sign-in's new integration not judged yet (the list that settles it
      // left it to another one busy with the platform) is no one's yet: it
      // gets no row, and no line of a repeat, until a list judges it.
      for (const auto& item : list)
        if (item.platform == connect.platform && !contains(connect.known, item.id)) {
          hidden.push_back(item.id);
          shown.held.integrations.push_back(item.id);
        }
      continue;
    }
    if (connect.browser || (!ctx.connects->running(connect.id) && !connect.repair)) continue;
    shown.held.platforms.push_back(connect.platform);
    if (connect.created) {
      hidden.push_back(*connect.created);
      shown.held.integrations.push_back(*connect.created);
    }
    bool pressed_listed = false;
    for (auto& item : list) {
      if (item.platform == connect.platform && !contains(connect.known, item.id)) {
        hidden.push_back(item.id);
        shown.held.integrations.push_back(item.id);
      }
      if (connect.repair && item.id == *connect.repair) {
        item.repairing = true;
        pressed_listed = true;
      }
    }
    if (!connect.repair) continue;
    shown.held.integrations.push_back(*connect.repair);
    repaired.push_back(*connect.repair);
    if (pressed_listed) continue;
    if (auto pressed = ctx.connects->pressed(connect.id)) {
      pressed->repairing = true;
      stand_ins.push_back(std::move(*pressed));
    }
  }
  std::erase_if(list, [&](const ServerIntegration& item) {
    return contains(hidden, item.id) && !contains(repaired, item.id);
  });
  for (auto& item : stand_ins) list.push_back(std::move(item));
  shown.list = std::move(list);
  co_return shown;
}

std::vector<ServerIntegration> integration_flow::Shown::mirrored() const {
  std::vector<ServerIntegration> out;
  for (const auto& item : list)
    if (!item.repairing) out.push_back(item);
  return out;
}

// Mirrors what the lists show of `list` into the owner's accounts.
boost::asio::awaitable<void> integration_flow::mirror_shown(VendorContext& ctx, std::int32_t owner,
                                                            std::vector<ServerIntegration> list) {
  auto shown = co_await shown_integrations(ctx, owner, std::move(list));
  if (!shown) {
    report_error_line("integrations", "lista kont nie została odświeżona: " + shown.error().full_text());
    co_return;
  }
  // The next list mirrors again.
  (void)co_await ctx.store->mirror_integration_accounts(shown->mirrored(), owner, std::move(shown->held));
}

ServiceTask<std::vector<ServerIntegration>> fetch_server_integrations(VendorContext& ctx) {
  // The seller first, then that seller's list: a list read under the session
  // of another who signed in meanwhile would settle and mirror the first
  // seller's accounts from the other's integrations.
  auto owner = co_await ctx.store->read_session_owner_id();
  std::optional<std::int32_t> seller;
  if (owner && *owner) seller = **owner;
  auto read = co_await read_server_integration_list(ctx, seller);
  if (!read) co_return fail(read.error());
  std::vector<ServerIntegration> list = std::move(*read);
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
      list = shown->list;
      // The mirror of the local accounts never fails the fetch.
      (void)co_await ctx.store->mirror_integration_accounts(shown->mirrored(), **owner, std::move(shown->held));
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

}  // namespace vestrano::server

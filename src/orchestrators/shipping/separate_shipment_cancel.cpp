#include "orchestrators/shipping/separate_shipment_cancel.hpp"

#include <charconv>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/error_codes.hpp"
#include "core/ids.hpp"
#include "db/repository/shipping/separate_shipments.hpp"
#include "net/http_policy.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "core/unicode_text.hpp"
#include "platforms/erli/api/shipping.hpp"
#include "platforms/inpost_shipx/api/requests.hpp"

namespace vestrano::shipping {

namespace pa = platforms;
namespace sx = inpost_shipx;
namespace repo = db::shipping;

namespace {

bool has_text(const std::optional<std::string>& text) { return text && !platforms::trim_unicode(*text).empty(); }

// "Allegro: A; B", or err_shipment_cancel_rejected when no error carries a message.
std::string describe_allegro_command_errors(const std::vector<pa::AllegroError400>& errors) {
  std::vector<std::string> messages;
  for (const auto& e : errors) {
    if (has_text(e.userMessage)) messages.push_back(*e.userMessage);
    else if (has_text(e.message)) messages.push_back(*e.message);
  }
  if (messages.empty()) return std::string(err::shipment_cancel_rejected);
  return fmt::format("Allegro: {}", fmt::join(messages, "; "));
}

// Whether a cancel command that failed may still have reached Allegro: no
// answer, a 5xx, a 2xx that did not read, or any other reply (a 4xx whose
// meaning the command's own status tells). A refused or missing token, or a
// request never built, sent nothing Allegro took.
bool allegro_command_may_have_arrived(const pa::AllegroApiError& error) {
  if (error.http()) return true;
  const auto* app = error.app();
  if (!app) return false;
  const std::string& text = app->text();
  return text == err::server_no_answer || text == err::server_unavailable || text == err::server_generic;
}

// What became of a cancel command Allegro may hold: its status polled as
// each reply's Retry-After asks until the deadline, then the shipment read
// back. `ended` says whether Allegro told the command's end (done or
// refused), which no later press needs to ask about again, whatever the
// read-back showed.
struct FollowedCommand {
  Result<CancelOutcome> outcome;
  bool ended = false;
};

// None when Allegro does not know the command (404 at the first look).
Task<std::optional<FollowedCommand>> follow_cancel_command(const pa::AllegroApiClient& client, const std::string& id,
                                                           const std::string& command_id, CancelOptions options) {
  const auto unconfirmed = [](bool ended) {
    return std::optional<FollowedCommand>(FollowedCommand{fail(err::code_error(err::shipment_cancel_unconfirmed)), ended});
  };
  auto& clock = client.clock ? *client.clock : http::system_policy_clock();
  const auto deadline = clock.now() + options.deadline;
  for (bool first = true;; first = false) {
    auto reply = co_await pa::get_allegro_shipment_cancel_command_status(client, command_id);
    if (!reply) {
      if (first && reply.error().is_http_status(404)) co_return std::nullopt;
      // The command was taken (or may have been): a status not read leaves
      // its end unknown, never refused.
      co_return unconfirmed(false);
    }
    const auto& status = reply->record;
    if (status.status == pa::AllegroCommandStatus::Success) break;
    if (status.status == pa::AllegroCommandStatus::Error)
      co_return FollowedCommand{CancelOutcome{CancelRejected{describe_allegro_command_errors(
                                    status.errors.value_or(std::vector<pa::AllegroError400>{}))}},
                                true};
    // A pause that does not end before the deadline leaves the
    // cancellation unconfirmed at once.
    const auto delay = pa::allegro_operation_poll_delay(reply->headers, deadline - clock.now());
    if (!delay) co_return unconfirmed(false);
    co_await clock.sleep_until(clock.now() + *delay);
    if (clock.now() >= deadline) co_return unconfirmed(false);
  }
  auto again = co_await pa::get_allegro_shipment(client, id);
  if (!again) co_return unconfirmed(true);
  if (!again->id || *again->id != id)
    co_return FollowedCommand{fail(report_separate_shipments_failure("Allegro zwróciło inną przesyłkę przy anulowaniu")),
                              true};
  if (!has_text(again->canceledDate)) co_return unconfirmed(true);
  co_return FollowedCommand{CancelOutcome{}, true};
}

// A known end (the command done or refused, or never arrived) forgets the
// kept command, so that a later press reads the shipment and sends anew
// where it is still not cancelled; an unknown one keeps it.
Task<Result<CancelOutcome>> settled(CancelCommandRecord* record, Result<CancelOutcome> outcome, bool known_end) {
  if (record && known_end)
    if (auto forgotten = co_await record->forget(); !forgotten) co_return fail(std::move(forgotten.error()));
  co_return outcome;
}

}  // namespace

Task<Result<CancelOutcome>> cancel_allegro_shipment(const pa::AllegroApiClient& allegro, std::string id,
                                                    CancelOptions options, CancelCommandRecord* record) {
  if (platforms::trim_unicode(id).empty()) co_return fail(report_separate_shipments_failure("Allegro: brak ID przesyłki"));
  const auto* client = &allegro;  // the steps below read as those of a made client
  auto read = co_await pa::get_allegro_shipment(*client, id);
  if (!read) co_return fail(pa::allegro_error_into_failure(read.error()));
  if (!read->id || *read->id != id)
    co_return fail(report_separate_shipments_failure("Allegro zwróciło inną przesyłkę przy anulowaniu"));
  if (has_text(read->canceledDate)) co_return co_await settled(record, CancelOutcome{}, record && record->kept);

  // A command an earlier press sent (its answer lost, the program stopped
  // while it ran) is asked about, not sent again; only where Allegro still
  // does not know it, with the shipment read just above not cancelled, does
  // another go in its place (a second cancel of one shipment cancels it once).
  if (record && record->kept) {
    auto earlier = co_await follow_cancel_command(*client, id, *record->kept, options);
    if (earlier) co_return co_await settled(record, std::move(earlier->outcome), earlier->ended);
  }

  pa::AllegroShipmentCancelCommandDto command;
  command.commandId = new_uuid_v4();
  command.input.shipmentId = id;
  // Kept before it goes: a press after a lost answer or a stop asks about it.
  if (record)
    if (auto kept = co_await record->keep(*command.commandId); !kept) co_return fail(std::move(kept.error()));
  auto posted = co_await pa::post_allegro_shipment_cancel_command(*client, command);
  // A command whose answer did not come back as taken may still have
  // reached Allegro, which knows it by the id chosen here: its status
  // settles it. An error reply refused it unless its status says otherwise.
  std::optional<AppError> refused;
  if (!posted) {
    if (!allegro_command_may_have_arrived(posted.error()))
      co_return co_await settled(record, fail(pa::allegro_error_into_failure(posted.error())), true);
    if (posted.error().http()) refused = pa::allegro_error_into_failure(posted.error());
  }
  const std::string command_id = posted && posted->commandId ? *posted->commandId : *command.commandId;
  if (platforms::trim_unicode(command_id).empty()) co_return fail(err::code_error(err::server_generic));
  if (record && command_id != *command.commandId)
    if (auto kept = co_await record->keep(command_id); !kept) co_return fail(std::move(kept.error()));

  auto followed = co_await follow_cancel_command(*client, id, command_id, options);
  if (!followed) {
    // Allegro does not know the command (404 at the first look). Refused in
    // the reply, it never was taken. Otherwise the reply was lost, or the
    // command was taken and is not seen yet: it may still arrive and cancel
    // the shipment, so its end is unknown and it stays kept for the next
    // press, which reads the shipment first.
    if (refused) co_return co_await settled(record, fail(std::move(*refused)), true);
    co_return fail(err::code_error(err::shipment_cancel_unconfirmed));
  }
  co_return co_await settled(record, std::move(followed->outcome), followed->ended);
}

namespace {

Task<Result<CancelOutcome>> cancel_on_allegro(const SeparateShipmentsEnv& env, std::int64_t account_id,
                                              std::string id, CancelOptions options) {
  auto client = pa::new_default_allegro_api_client(*env.vendor, account_id);
  if (!client) co_return fail(std::move(client.error()));
  auto& pool = env.runtime->blocking();
  auto read_kept = [db = env.db, account_id, id]() -> Result<std::optional<std::string>> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return repo::read_shipment_cancel_command(**conn, account_id, id);
  };
  auto kept = co_await run_blocking(pool, std::move(read_kept));
  if (!kept) co_return fail(std::move(kept.error()));
  CancelCommandRecord record;
  record.kept = std::move(*kept);
  record.keep = [&env, &pool, account_id, id](std::string command_id) -> Task<Status> {
    auto keep = [db = env.db, account_id, id, command_id = std::move(command_id)]() -> Status {
      auto conn = db::get_pooled_connection(db);
      if (!conn) return fail(std::move(conn.error()));
      return repo::keep_shipment_cancel_command(**conn, account_id, id, command_id);
    };
    co_return co_await run_blocking(pool, std::move(keep));
  };
  record.forget = [&env, &pool, account_id, id]() -> Task<Status> {
    auto forget = [db = env.db, account_id, id]() -> Status {
      auto conn = db::get_pooled_connection(db);
      if (!conn) return fail(std::move(conn.error()));
      return repo::forget_shipment_cancel_command(**conn, account_id, id);
    };
    co_return co_await run_blocking(pool, std::move(forget));
  };
  co_return co_await cancel_allegro_shipment(*client, std::move(id), options, &record);
}

// What Erli shows of the parcel after a DELETE whose answer did not show it
// cancelled (lost, a 5xx, a body that did not read, a refusal): cancelled,
// the cancel took; there and not cancelled, the DELETE's own failure stands;
// not readable, nobody knows.
Task<Result<CancelOutcome>> settle_erli_delete(const erli::ErliClient& client, std::int32_t parcel_id,
                                               AppError failure) {
  auto again = co_await erli::fetch_erli_parcel(client, parcel_id);
  if (!again || !again->id || *again->id != parcel_id)
    co_return fail(err::code_error(err::shipment_cancel_unconfirmed));
  if (again->status == erli::ErliParcelStatus::Canceled) co_return CancelOutcome{};
  co_return fail(std::move(failure));
}

Task<Result<CancelOutcome>> cancel_on_erli(const SeparateShipmentsEnv& env, std::int64_t account_id, std::string id) {
  std::int64_t number = 0;
  const char* first = id.data() + (!id.empty() && id[0] == '+' ? 1 : 0);
  const bool digits_follow = first < id.data() + id.size() && (*first != '-' || first == id.data());
  auto [end, ec] = std::from_chars(first, id.data() + id.size(), number);
  if (!digits_follow || ec != std::errc() || end != id.data() + id.size() || (first != id.data() && *first == '-'))
    co_return fail(report_separate_shipments_failure(fmt::format("Erli: niepoprawny numer paczki {}", id)));
  if (number < 1 || number > 2147483647)
    co_return fail(report_separate_shipments_failure("Erli: numer paczki spoza zakresu"));
  const auto client =
      erli::new_erli_client(*env.vendor, env.shipping->http, env.shipping->carriers.erli_api_url, account_id);
  const auto parcel_id = static_cast<std::int32_t>(number);
  // Read first: a parcel cancelled by an earlier press whose answer was lost
  // (or in Erli's panel) is cancelled, and nothing is sent again.
  auto read = co_await erli::fetch_erli_parcel(client, parcel_id);
  if (!read) co_return fail(read.error().to_app_error());
  if (!read->id || *read->id != parcel_id)
    co_return fail(report_separate_shipments_failure("Erli zwróciło inną paczkę przy anulowaniu"));
  if (read->status == erli::ErliParcelStatus::Canceled) co_return CancelOutcome{};
  // Sent once: a DELETE whose answer does not show the parcel cancelled is
  // settled by reading the parcel.
  erli::ErliRequest request{"DELETE", fmt::format("shipping/parcels/{}", number), {}, std::nullopt, std::nullopt};
  request.side_effects = true;
  const std::string path = request.path;
  auto answer = co_await erli::send_erli_request(client, std::move(request));
  // A 2xx that does not show the parcel cancelled (or does not read) proves
  // nothing either way: unconfirmed unless the parcel shows it.
  AppError failure = err::code_error(err::shipment_cancel_unconfirmed);
  if (answer) {
    auto parcel = erli::decode_erli_reply<erli::ErliParcelResponse>(path, *answer);
    if (parcel && parcel->value.id && *parcel->value.id == parcel_id &&
        parcel->value.status == erli::ErliParcelStatus::Canceled)
      co_return CancelOutcome{};
  } else {
    failure = answer.error().to_app_error();
  }
  auto settling = settle_erli_delete(client, parcel_id, std::move(failure));
  co_return co_await std::move(settling);
}

}  // namespace

Task<Result<CancelOutcome>> cancel_separate_shipment_on_platform(const SeparateShipmentsEnv& env,
                                                                 platforms::MarketplacePlatform platform,
                                                                 std::int64_t account_id, std::string external_id,
                                                                 CancelOptions options) {
  if (platform == platforms::MarketplacePlatform::Allegro)
    co_return co_await cancel_on_allegro(env, account_id, std::move(external_id), options);
  if (platform == platforms::MarketplacePlatform::Erli)
    co_return co_await cancel_on_erli(env, account_id, std::move(external_id));
  co_return fail(err::code_error(err::not_available));
}

namespace {

// ShipX keeps no shipment it deleted: one it does not know any more was
// cancelled, by an earlier cancel whose answer was lost or in ShipX's own
// panel.
bool shipx_shipment_gone(const sx::ShipxError& error) {
  const auto* api = error.api();
  return api && api->status == 404;
}

// What ShipX shows of the shipment after a DELETE that failed or whose
// answer was lost: gone or cancelled, the cancel took; still there as it
// was, the DELETE's own failure stands; not readable, nobody knows.
Task<Result<CancelOutcome>> settle_shipx_delete(const sx::ShipxClient& client, const std::string& external_id,
                                                sx::ShipxError failure) {
  auto again = co_await sx::fetch_shipx_shipment(client, external_id);
  if (!again) {
    if (shipx_shipment_gone(again.error())) co_return CancelOutcome{};
    co_return fail(err::code_error(err::shipment_cancel_unconfirmed));
  }
  const auto& shipment = again->value;
  if (!shipment.id || std::to_string(*shipment.id) != external_id)
    co_return fail(err::code_error(err::shipment_cancel_unconfirmed));
  if (shipment.status && *shipment.status == "cancelled") co_return CancelOutcome{};
  co_return fail(sx::shipx_error_into_anyhow(failure));
}

}  // namespace

Task<Result<CancelOutcome>> cancel_shipx_separate_shipment(const SeparateShipmentsEnv& env, std::int64_t account_id,
                                                           std::string external_id) {
  const auto client = sx::new_shipx_client(*env.vendor, env.shipping->http, env.shipping->carriers.shipx_api_url,
                                           env.shipping->carriers.inpost_points_url, account_id);
  auto read = co_await sx::fetch_shipx_shipment(client, external_id);
  if (!read) {
    if (shipx_shipment_gone(read.error())) co_return CancelOutcome{};
    co_return fail(sx::shipx_error_into_anyhow(read.error()));
  }
  const auto& shipment = read->value;
  if (!shipment.id || *shipment.id <= 0)
    co_return fail(sx::shipx_failure_error("brak identyfikatora przesyłki"));
  if (std::to_string(*shipment.id) != external_id)
    co_return fail(sx::shipx_failure_error("GET przesyłki zwrócił inną przesyłkę"));
  const std::string status = shipment.status ? *shipment.status : std::string();
  if (shipment.status && status == "cancelled") co_return CancelOutcome{};
  if (!shipment.status || (status != "created" && status != "offers_prepared"))
    co_return fail(err::code_error(err::shipment_not_cancellable));
  // Sent once: a DELETE that did not come back as done is settled by asking.
  auto deleted = co_await sx::delete_shipx_shipment(client, external_id);
  if (!deleted) co_return co_await settle_shipx_delete(client, external_id, std::move(deleted.error()));
  co_return CancelOutcome{};
}

}  // namespace vestrano::shipping

/*
 * Carries the vendor client's database calls from coroutines to blocking jobs and back. A method
 * packs its arguments and a copy of the pool handle into a closure, awaits it on the runtime's
 * blocking executor and turns the outcome into a Result whose error has gone through
 * err::code_error. Session and account calls hand the pool handle straight to the db functions;
 * clean-ups, connects and removals go through on_cleanups, which takes the connection itself and
 * reports failures under a tag. The store keeps no data of its own between calls, and
 * make_vendor_context wraps it with keep_unsaved_session_tokens.
 */
#include "server/sqlite_store.hpp"

#include "core/error_codes.hpp"
#include "db/jobs.hpp"
#include "db/hooks.hpp"
#include "db/repository/integrations/disconnect_cleanups.hpp"
#include "db/repository/integrations/integration_mirror.hpp"
#include "db/repository/integrations/pending_connects.hpp"
#include "db/repository/session/session_store.hpp"
#include "db/sqlite.hpp"
#include "server/jws.hpp"
#include "server/unsaved_session.hpp"
#include "telemetry/reports.hpp"

namespace vestrano::server {
namespace asio = boost::asio;

namespace {

// Moves a job's outcome from the database layer's result type to the server's: an error goes
// through err::code_error, a value is moved out. Void is split off at compile time because a void
// result has no value to dereference and move.
template <class T>
Result<T> from_job(db::JobResult<T> result) {
  if (!result) return fail(err::code_error(result.error()));
  if constexpr (std::is_void_v<T>) return {};
  else return std::move(*result);
}

constexpr std::string_view kCleanupTag = "integrations/disconnect-cleanup";
constexpr std::string_view kConnectTag = "integrations/connects";
constexpr std::string_view kRemovalTag = "integrations/removals";

// One step on the kept disconnect clean-ups (or, under its tag, on the
// recorded connects); a failure is reported under the tag.
template <class F>
auto on_cleanups(const db::Db& db, F fn, std::string_view tag = kCleanupTag)
    -> db::JobResult<typename std::invoke_result_t<F&, db::Connection&>::value_type> {
  using T = typename std::invoke_result_t<F&, db::Connection&>::value_type;
  // Borrows one connection for the whole step and runs `fn` on it before returning, so `fn` may
  // capture by reference. The return type is written out because the branches return different
  // things: an unexpected error, `{}` or a moved value.
  return db::with_pooled_connection(db, tag, [&](db::Connection& c) -> db::JobResult<T> {
    auto r = fn(c);
    // What report_db_error hands back takes the place of the raw database error, and from_job
    // later maps that to the code the caller sees.
    if (!r) return std::unexpected(db::report_db_error(tag, r.error()));
    if constexpr (std::is_void_v<T>) return {};
    else return std::move(*r);
  });
}

// Concurrent calls share only the two members at the end; nothing here orders them, so a caller
// that needs one call finished before another has to await it first.
class SqliteVendorStore final : public VendorStore {
 public:
  SqliteVendorStore(Runtime& runtime, db::Db db) : runtime_(runtime), db_(std::move(db)) {}

  // Jobs are named lambdas moved in: GCC 12 destroys a lambda temporary of a
  // co_await operand twice.
  template <class F>
  auto job(F fn) {
    // Takes ownership of the closure, as the work runs away from the calling coroutine; that is
    // why the methods capture values instead of references to their parameters.
    return run_blocking(runtime_.blocking(), std::move(fn));
  }

  // The result has two levels: a failed job is an error, while a job that worked may still carry
  // an empty optional. A caller has to test both before it uses the token.
  StoreTask<std::optional<std::string>> load_session_access_token() override {
    auto work = [db = db_] { return db::session::load_session_access_token(db); };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<std::optional<std::string>> load_session_refresh_token() override {
    auto work = [db = db_] { return db::session::load_session_refresh_token(db); };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<std::optional<std::int32_t>> read_session_owner_id() override {
    auto work = [db = db_] { return db::session::read_session_owner_id(db); };
    co_return from_job(co_await job(std::move(work)));
  }
  // Tells two failures apart, which from_job alone cannot do: a failed job gives no token at all,
  // while a failed emptying still gives the token.
  StoreTask<TakenSession> take_session_refresh_token() override {
    auto work = [db = db_] { return db::session::take_session_refresh_token(db); };
    auto taken = co_await job(std::move(work));
    if (!taken) co_return fail(err::code_error(taken.error()));
    TakenSession out{std::move(taken->refresh_token), {}};
    // Set only on failure, so a caller that ignores `cleared` would miss that the old session may
    // still be stored.
    if (!taken->cleared) out.cleared = fail(err::code_error(taken->cleared.error()));
    co_return out;
  }
  StoreTask<void> save_refreshed_session_tokens(std::string access, std::optional<std::string> refresh) override {
    auto work = [db = db_, access = std::move(access), refresh = std::move(refresh)] {
      // The view points into the closure's own string, which lives until the save returns. Absent
      // and empty stay distinct: nullopt passes on as nullopt, "" as a present view of length
      // zero.
      std::optional<std::string_view> r;
      if (refresh) r = *refresh;
      return db::session::save_refreshed_session_tokens(db, access, r);
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<void> clear_stored_session() override {
    auto work = [db = db_] { return db::session::clear_stored_session(db); };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<void> clear_phone_verification_pending() override {
    auto work = [db = db_] { return db::session::clear_phone_pending(db); };
    co_return from_job(co_await job(std::move(work)));
  }
  // Works in three stages: the owner id is read from the access token, one job saves the session
  // and then reads the owner's consent, and telemetry is switched to the new owner once that job
  // has succeeded. A failed save therefore leaves the report user as it was.
  StoreTask<CurrentUser> save_stored_session(std::optional<std::string> email, std::string access, std::string refresh,
                                             bool phone) override {
    // Has to come before the closure below, which moves `access` away.
    auto owner = owner_id_from_access_token(access);
    // Without an owner id nothing is written: the sign-in ends before a job starts.
    if (!owner) co_return fail(err::code_error(err::server_generic));
    // `email` is copied, not moved, since the returned CurrentUser needs it after the job.
    auto work = [db = db_, owner = *owner, email, access = std::move(access), refresh = std::move(refresh),
                 phone]() -> db::JobResult<bool> {
      auto saved = db::session::save_signed_in_session(db, owner, email, access, refresh, phone);
      if (!saved) return std::unexpected(std::move(saved.error()));
      // The owner's consent to error reports, read after the save; a failed
      // read counts as consent and does not undo the sign-in.
      auto consent = db::with_pooled_connection(db, "session", [owner](db::Connection& conn) -> db::JobResult<bool> {
        return db::session::load_error_reports_enabled(conn, owner).value_or(true);
      });
      // The inner lambda always yields a value, so an error at this point comes from
      // with_pooled_connection itself, and consent then counts as given too.
      return consent.value_or(true);
    };
    auto consent = co_await job(std::move(work));
    if (!consent) co_return fail(err::code_error(consent.error()));
    telemetry::set_report_user(*owner);
    telemetry::apply_error_report_consent(*consent);
    co_return CurrentUser{*owner, email.value_or(""), phone};
  }
  StoreTask<void> store_owner_email(std::int32_t owner_id, std::string email) override {
    auto work = [db = db_, owner_id, email = std::move(email)] {
      return db::session::store_owner_email(db, owner_id, email);
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<std::optional<std::string>> load_integration_token_for_account(std::int32_t owner,
                                                                          std::int64_t account) override {
    auto work = [db = db_, owner, account] {
      return db::session::load_integration_token_for_account(db, owner, account);
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<std::optional<std::string>> load_cached_integration_token(std::int32_t owner, std::int64_t account) override {
    auto work = [db = db_, owner, account] {
      return db::session::load_cached_integration_token(db, owner, account);
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<void> store_integration_access_token(std::int32_t owner, std::int64_t account, std::string token,
                                                 nlohmann::json claims, std::optional<std::string> expires_at) override {
    db::session::IntegrationTokenPackage package{std::move(token), std::move(claims), std::move(expires_at)};
    auto work = [db = db_, owner, account, package = std::move(package)] {
      return db::session::store_integration_access_token(db, owner, account, package);
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<void> clear_cached_integration_token(std::int32_t owner, std::int64_t account) override {
    auto work = [db = db_, owner, account] { return db::session::clear_cached_integration_token(db, owner, account); };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<std::int64_t> load_account_integration_id(std::int32_t owner, std::int64_t account) override {
    auto work = [db = db_, owner, account] {
      return db::session::load_account_integration_id(db, owner, account);
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<void> mirror_integration_accounts(std::vector<ServerIntegration> list, std::int32_t owner,
                                              MirrorHold held) override {
    std::vector<db::integrations::MirroredIntegration> rows;
    // Positional, so the order must match MirroredIntegration: status comes before
    // external_account_id here, the reverse of ServerIntegration. store_url, repairing and
    // sign_in_offer are left out, so a mirror does not pass them to the database.
    for (auto& item : list)
      rows.push_back({item.id, item.platform, item.account_name, item.status, item.external_account_id});
    auto work = [db = db_, owner, rows = std::move(rows), held = std::move(held)] {
      return db::integrations::mirror_integrations(db, owner, rows, {held.integrations, held.platforms});
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<void> mark_integration_disconnected(std::int32_t owner, std::int64_t integration) override {
    auto work = [db = db_, owner, integration] {
      return db::session::mark_integration_disconnected(db, owner, integration);
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<void> save_connected_integration_account(std::int32_t owner, std::int64_t integration, std::string platform,
                                                     std::string account) override {
    auto work = [db = db_, owner, integration, platform = std::move(platform),
                                     account = std::move(account)] {
      return db::integrations::record_connected_integration(db, owner, integration, platform, account);
    };
    co_return from_job(co_await job(std::move(work)));
  }

  StoreTask<std::vector<std::int64_t>> load_account_integration_ids(std::int32_t owner) override {
    auto work = [db = db_, owner] { return db::integrations::account_integration_ids(db, owner); };
    co_return from_job(co_await job(std::move(work)));
  }
  // `from` and `to` have the same type, so swapped arguments would compile and ask for the
  // opposite hand-over; for a row moving from integration 12 to 15 the call is (owner, 12, 15).
  StoreTask<void> hand_over_integration_account(std::int32_t owner, std::int64_t from, std::int64_t to) override {
    auto work = [db = db_, owner, from, to] { return db::integrations::hand_over_integration_account(db, owner, from, to); };
    co_return from_job(co_await job(std::move(work)));
  }

  StoreTask<void> keep_disconnect_cleanup(PendingDisconnectCleanup cleanup) override {
    auto work = [db = db_, cleanup] {
      // With no tag given, on_cleanups uses the clean-up tag. The inner lambda can capture by
      // reference because it has run by the time the outer one returns.
      return on_cleanups(db, [&](db::Connection& c) {
        return db::integrations::keep_disconnect_cleanup(c, cleanup);
      });
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<std::vector<PendingDisconnectCleanup>> load_disconnect_cleanups(std::int32_t owner) override {
    auto work = [db = db_, owner] {
      return on_cleanups(db, [&](db::Connection& c) { return db::integrations::load_disconnect_cleanups(c, owner); });
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<void> settle_disconnect_cleanup(std::int32_t owner, std::int64_t integration,
                                            DisconnectStep step) override {
    auto work = [db = db_, owner, integration, step] {
      return on_cleanups(db, [&](db::Connection& c) {
        return db::integrations::settle_disconnect_cleanup(c, owner, integration, step);
      });
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<void> forget_unconfirmed_disconnect_cleanup(std::int32_t owner, std::int64_t integration) override {
    auto work = [db = db_, owner, integration] {
      return on_cleanups(db, [&](db::Connection& c) {
        return db::integrations::forget_unconfirmed_disconnect_cleanup(c, owner, integration);
      });
    };
    co_return from_job(co_await job(std::move(work)));
  }

  StoreTask<std::int64_t> record_pending_connect(PendingConnect connect) override {
    auto work = [db = db_, connect = std::move(connect)] {
      // The tag must be passed here: left out, a failed connect record would be reported under the
      // disconnect clean-up's name.
      return on_cleanups(
          db, [&](db::Connection& c) { return db::integrations::record_pending_connect(c, connect); }, kConnectTag);
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<std::vector<PendingConnect>> load_pending_connects(std::int32_t owner) override {
    auto work = [db = db_, owner] {
      return on_cleanups(
          db, [&](db::Connection& c) { return db::integrations::load_pending_connects(c, owner); }, kConnectTag);
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<void> settle_pending_connect(std::int32_t owner, std::int64_t id,
                                         std::optional<std::string> refusal) override {
    // `refusal` decides how the connect is settled, so it reaches the database as it came: nullopt
    // stays nullopt and an empty text stays a present refusal.
    auto work = [db = db_, owner, id, refusal = std::move(refusal)] {
      return on_cleanups(
          db, [&](db::Connection& c) { return db::integrations::settle_pending_connect(c, owner, id, refusal); },
          kConnectTag);
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<void> note_known_integrations(std::int32_t owner, std::int64_t id,
                                          std::vector<std::int64_t> known) override {
    auto work = [db = db_, owner, id, known = std::move(known)] {
      return on_cleanups(
          db, [&](db::Connection& c) { return db::integrations::note_known_integrations(c, owner, id, known); },
          kConnectTag);
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<void> set_sign_in_question(std::int32_t owner, std::int64_t id,
                                       std::optional<std::int64_t> question) override {
    auto work = [db = db_, owner, id, question] {
      return on_cleanups(
          db, [&](db::Connection& c) { return db::integrations::set_sign_in_question(c, owner, id, question); },
          kConnectTag);
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<void> set_connect_created(std::int32_t owner, std::int64_t id, std::int64_t created) override {
    auto work = [db = db_, owner, id, created] {
      return on_cleanups(
          db, [&](db::Connection& c) { return db::integrations::set_connect_created(c, owner, id, created); },
          kConnectTag);
    };
    co_return from_job(co_await job(std::move(work)));
  }
  // Passes the same five fields in the same order as mirror_integration_accounts. It hands over
  // the pool handle directly, so on_cleanups and its tags play no part.
  StoreTask<void> keep_integration_account_apart(std::int32_t owner, ServerIntegration integration) override {
    auto work = [db = db_, owner, item = std::move(integration)] {
      return db::integrations::keep_integration_account_apart(
          db, owner, {item.id, item.platform, item.account_name, item.status, item.external_account_id});
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<void> keep_integration_removal(IntegrationRemoval removal) override {
    auto work = [db = db_, removal = std::move(removal)] {
      return on_cleanups(
          db, [&](db::Connection& c) { return db::integrations::keep_integration_removal(c, removal); }, kRemovalTag);
    };
    co_return from_job(co_await job(std::move(work)));
  }
  StoreTask<std::vector<IntegrationRemoval>> load_integration_removals(std::int32_t owner) override {
    auto work = [db = db_, owner] {
      return on_cleanups(
          db, [&](db::Connection& c) { return db::integrations::load_integration_removals(c, owner); }, kRemovalTag);
    };
    co_return from_job(co_await job(std::move(work)));
  }
  // A removal is addressed by its owner and integration id, where the connect calls above take a
  // separate `id`.
  StoreTask<void> settle_integration_removal(std::int32_t owner, std::int64_t integration_id) override {
    auto work = [db = db_, owner, integration_id] {
      return on_cleanups(
          db, [&](db::Connection& c) { return db::integrations::settle_integration_removal(c, owner, integration_id); },
          kRemovalTag);
    };
    co_return from_job(co_await job(std::move(work)));
  }

 private:
  // Only referred to, so the runtime has to outlive the store and the shared pointers that hold
  // it.
  Runtime& runtime_;
  db::Db db_;
};

}  // namespace

std::shared_ptr<VendorStore> make_sqlite_vendor_store(Runtime& runtime, db::Db db) {
  return std::make_shared<SqliteVendorStore>(runtime, std::move(db));
}

// Settings come first: a bad environment returns its error before a client or a store is made.
Result<std::shared_ptr<VendorContext>> make_vendor_context(Runtime& runtime, db::Db db) {
  auto settings = vendor_settings_from_env();
  if (!settings) return fail(settings.error());
  auto ctx = std::make_shared<VendorContext>();
  ctx->settings = std::move(*settings);
  ctx->client = vendor_http_client();
  // Calls through the context meet the keep_unsaved_session_tokens layer first; using the bare
  // store beside it would go round that layer.
  ctx->store = keep_unsaved_session_tokens(make_sqlite_vendor_store(runtime, std::move(db)));
  return ctx;
}

}  // namespace vestrano::server

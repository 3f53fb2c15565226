#include "db/repository/integrations/integration_mirror.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/time.hpp"
#include "core/unicode_text.hpp"
#include "db/hooks.hpp"

namespace vestrano::db::integrations {

Result<std::int64_t> upsert_integration_account(Connection& conn, std::int32_t owner,
                                                std::int64_t integration_id, std::string_view platform,
                                                std::string_view account_name) {
  return query_one_row(
      conn,
      // Platform names are stored in lower case; readers still compare them
      // without regard to case, for rows written before.
      "INSERT INTO accounts (owner_id, integration_id, platform, account) VALUES (?1, ?2, lower(?3), ?4) "
      "ON CONFLICT (owner_id, integration_id) DO UPDATE SET platform = excluded.platform, "
      "account = excluded.account, disconnected_at = NULL RETURNING id",
      {owner, integration_id, platform, account_name}, [](const Row& r) { return r.column_i64(0); },
      Caching::Cached);  // once per listed integration
}

Status clear_integration_access_token(Connection& conn, std::int32_t owner, std::int64_t account_id) {
  auto r = conn.execute("UPDATE accounts SET access_token = NULL, token_expires_at = NULL WHERE id = ?1 AND owner_id = ?2",
                        {account_id, owner});
  if (!r) return fail(std::move(r.error()));
  return {};
}

namespace {

// The condition that a row holds the account of (platform ?2, name ?3,
// identity ?5): the vendor's identity decides where the row and the entry
// both carry it, the name only where one of them lacks it.
// An account the seller told apart from others of its name (on its row or
// the entry's, integration ?4) is matched by the identity alone.
#define VESTRANO_SAME_ACCOUNT                                                                  \
  "lower(platform) = lower(?2) AND CASE WHEN ?5 IS NOT NULL AND external_account_id IS NOT NULL " \
  "THEN external_account_id = ?5 WHEN named_apart = 1 OR EXISTS (SELECT 1 FROM accounts apart "   \
  "WHERE apart.owner_id = ?1 AND apart.integration_id = ?4 AND apart.named_apart = 1) THEN 0 "    \
  "ELSE account = ?3 END"

// An account reconnected on the server under a new integration id keeps its
// row under the old one. When that old row may be taken over (`may_take`
// says so for its integration id) and no row holds the new id yet, the old
// row moves to the new id: its local id, and with it its orders, stay. Of two
// candidates the one of the same identity goes first.
template <class MayTake>
Status take_over_reconnected_row(Connection& conn, std::int32_t owner, std::int64_t integration_id,
                                 std::string_view platform, std::string_view account_name,
                                 const std::optional<std::string>& identity, MayTake may_take) {
  struct Old {
    std::int64_t id, integration_id;
    bool disconnected;
  };
  auto candidates = query_row_list(
      conn,
      "SELECT id, integration_id, disconnected_at IS NOT NULL FROM accounts "
      "WHERE owner_id = ?1 AND " VESTRANO_SAME_ACCOUNT " AND integration_id <> ?4 "
      "AND NOT EXISTS (SELECT 1 FROM accounts WHERE owner_id = ?1 AND integration_id = ?4) "
      "ORDER BY (external_account_id IS ?5) DESC, id",
      {owner, platform, account_name, integration_id, identity}, [](const Row& r) -> Result<Old> {
        auto id = r.column_i64(0);
        if (!id) return fail(id.error());
        auto integration = r.column_i64(1);
        if (!integration) return fail(integration.error());
        auto disconnected = r.column_bool(2);
        if (!disconnected) return fail(disconnected.error());
        return Old{*id, *integration, *disconnected};
      },
      Caching::Cached);
  if (!candidates) return fail(std::move(candidates.error()));
  for (const auto& old : *candidates) {
    if (!may_take(old.integration_id, old.disconnected)) continue;
    auto moved = conn.execute(
        "UPDATE accounts SET integration_id = ?1, access_token = NULL, token_expires_at = NULL, "
        "disconnected_at = NULL WHERE id = ?2 AND owner_id = ?3",
        {integration_id, old.id, owner});
    if (!moved) return fail(std::move(moved.error()));
    return {};
  }
  return {};
}

// The integration whose row already holds this entry's account (by the
// vendor's identity, by the name where one lacks it), when `is_listed`
// counts it; none otherwise.
template <class IsListed>
Result<std::optional<std::int64_t>> repeated_account_holder(Connection& conn, std::int32_t owner,
                                                            const MirroredIntegration& entry, IsListed is_listed) {
  auto holders = query_row_list(
      conn,
      "SELECT integration_id FROM accounts WHERE owner_id = ?1 AND " VESTRANO_SAME_ACCOUNT
      " AND integration_id <> ?4 ORDER BY id",
      {owner, entry.platform, entry.account_name, entry.id, entry.external_account_id},
      [](const Row& r) { return r.column_i64(0); }, Caching::Cached);
  if (!holders) return fail(std::move(holders.error()));
  for (auto holder : *holders)
    if (is_listed(holder)) return std::optional<std::int64_t>(holder);
  return std::optional<std::int64_t>{};
}

// Whether this pool has told this repeat already. Each mirror meets it
// again, and one line tells it.
bool first_time_told(const Db& db, std::int32_t owner, std::int64_t repeat, std::int64_t holder) {
  struct Told {
    std::weak_ptr<PoolState> pool;
    std::set<std::tuple<std::int32_t, std::int64_t, std::int64_t>> repeats;
  };
  static std::mutex lock;
  static std::map<const PoolState*, Told> told;
  std::lock_guard guard(lock);
  std::erase_if(told, [](const auto& entry) { return entry.second.pool.expired(); });
  auto& of_pool = told[db.get()];
  of_pool.pool = db;
  return of_pool.repeats.emplace(owner, repeat, holder).second;
}

}  // namespace

JobResult<void> mirror_integrations(const Db& db, std::int32_t owner,
                                    const std::vector<MirroredIntegration>& list, const MirrorHeld& held) {
  return with_pooled_connection(db, "session", [&](Connection& c) -> JobResult<void> {
    // The mirror never fails the fetch that brought the list: each failed step
    // is reported, and the rest still runs.
    auto tx = ImmediateTransaction::begin(c);
    if (!tx) {
      report_db_error("integrations/mirror", tx.error());
      return {};
    }
    std::vector<std::int64_t> listed = held.integrations;
    for (const auto& entry : list) listed.push_back(entry.id);
    auto is_listed = [&](std::int64_t id) { return std::find(listed.begin(), listed.end(), id) != listed.end(); };

    for (const auto& entry : list) {
      // The server lists a second integration of an account the owner has
      // connected already: it gets no row of its own (the first one keeps
      // the account and its orders). Another account of the same name, told
      // apart by the vendor's identity, is no repeat and gets its row.
      auto holder = repeated_account_holder(c, owner, entry, is_listed);
      if (!holder) {
        report_db_error("integrations/upsert", holder.error());
        continue;
      }
      if (*holder) {
        if (first_time_told(db, owner, entry.id, **holder)) {
          const auto line = fmt::format("integracja {} powtarza konto {}/{} integracji {} i jest pominięta", entry.id,
                                        entry.platform, entry.account_name, **holder);
          db_hooks().print_error_line("[db] integrations/upsert: " + line);
          db_hooks().journal_error("integrations/upsert", line);
        }
        continue;
      }
      // Another account of the same name (the vendor's identities differ) is
      // no reconnection: its row and orders stay where they are.
      auto taken = take_over_reconnected_row(c, owner, entry.id, entry.platform, entry.account_name,
                                             entry.external_account_id,
                                             [&](std::int64_t old_id, bool) { return !is_listed(old_id); });
      if (!taken) {
        report_db_error("integrations/upsert", taken.error());
        continue;
      }
      auto account_id = upsert_integration_account(c, owner, entry.id, entry.platform, entry.account_name);
      if (!account_id) {
        report_db_error("integrations/upsert", account_id.error());
        continue;
      }
      if (entry.external_account_id) {
        auto kept = c.execute("UPDATE accounts SET external_account_id = ?3 WHERE id = ?1 AND owner_id = ?2",
                              {*account_id, owner, *entry.external_account_id});
        if (!kept) report_db_error("integrations/upsert", kept.error());
      }
      if (entry.platform == "shoper" && entry.status != "CONNECTED") {
        if (auto ok = clear_integration_access_token(c, owner, *account_id); !ok)
          report_db_error("integrations/clear_token", ok.error());
      }
    }

    auto ids = nlohmann::json(listed).dump();
    auto now = format_rfc3339(now_utc());
    auto marked = c.execute(
        "UPDATE accounts SET access_token = NULL, token_expires_at = NULL, "
        "disconnected_at = coalesce(disconnected_at, ?3) "
        "WHERE owner_id = ?1 AND integration_id NOT IN (SELECT value FROM json_each(?2)) "
        "AND lower(platform) NOT IN (SELECT lower(value) FROM json_each(?4)) "
        "AND (access_token IS NOT NULL OR disconnected_at IS NULL)",
        {owner, ids, now, nlohmann::json(held.platforms).dump()});
    if (!marked) report_db_error("integrations/mark_missing", marked.error());

    if (auto ok = tx->commit(); !ok) report_db_error("integrations/mirror", ok.error());
    return {};
  });
}

JobResult<void> record_connected_integration(const Db& db, std::int32_t owner, std::int64_t integration_id,
                                             std::string_view platform, std::string_view account_name) {
  return with_pooled_connection(db, "session", [&](Connection& c) -> JobResult<void> {
    auto tx = ImmediateTransaction::begin(c);
    if (!tx) return std::unexpected(report_db_error("integrations/connect", tx.error()));
    // A disconnected row of the same account is the same shop connected again.
    auto taken = take_over_reconnected_row(c, owner, integration_id, platform, account_name, std::nullopt,
                                           [](std::int64_t, bool disconnected) { return disconnected; });
    if (!taken) return std::unexpected(report_db_error("integrations/upsert", taken.error()));
    // A connected row of the same account under another integration: the
    // seller connected it again. That is no local failure, and writes nothing.
    const MirroredIntegration connected{integration_id, std::string(platform), std::string(account_name), ""};
    auto holder = repeated_account_holder(c, owner, connected, [](std::int64_t) { return true; });
    if (!holder) return std::unexpected(report_db_error("integrations/upsert", holder.error()));
    if (*holder)
      return std::unexpected(err::format_code_with_detail(
          err::integration_already_connected, {{"platform", platforms::lower_unicode(platform)}, {"account", account_name}}));
    auto account_id = upsert_integration_account(c, owner, integration_id, platform, account_name);
    if (!account_id) return std::unexpected(report_db_error("integrations/upsert", account_id.error()));
    if (auto ok = clear_integration_access_token(c, owner, *account_id); !ok)
      return std::unexpected(report_db_error("integrations/clear_token", ok.error()));
    if (auto ok = tx->commit(); !ok) return std::unexpected(report_db_error("integrations/connect", ok.error()));
    return {};
  });
}

JobResult<void> keep_integration_account_apart(const Db& db, std::int32_t owner, const MirroredIntegration& entry) {
  return with_pooled_connection(db, "session", [&](Connection& c) -> JobResult<void> {
    auto tx = ImmediateTransaction::begin(c);
    if (!tx) return std::unexpected(report_db_error("integrations/apart", tx.error()));
    auto account_id = upsert_integration_account(c, owner, entry.id, entry.platform, entry.account_name);
    if (!account_id) return std::unexpected(report_db_error("integrations/apart", account_id.error()));
    auto marked = c.execute(
        "UPDATE accounts SET named_apart = 1, external_account_id = coalesce(?3, external_account_id) "
        "WHERE id = ?1 AND owner_id = ?2",
        {*account_id, owner, entry.external_account_id});
    if (!marked) return std::unexpected(report_db_error("integrations/apart", marked.error()));
    if (auto ok = tx->commit(); !ok) return std::unexpected(report_db_error("integrations/apart", ok.error()));
    return {};
  });
}

JobResult<std::vector<std::int64_t>> account_integration_ids(const Db& db, std::int32_t owner) {
  return with_pooled_connection(db, "session", [&](Connection& c) -> JobResult<std::vector<std::int64_t>> {
    auto ids = query_row_list(c, "SELECT integration_id FROM accounts WHERE owner_id = ?1 ORDER BY integration_id", {owner},
                          [](const Row& r) { return r.column_i64(0); });
    if (!ids) return std::unexpected(report_db_error("integrations/rows", ids.error()));
    return std::move(*ids);
  });
}

JobResult<void> hand_over_integration_account(const Db& db, std::int32_t owner, std::int64_t from, std::int64_t to) {
  return with_pooled_connection(db, "session", [&](Connection& c) -> JobResult<void> {
    auto tx = ImmediateTransaction::begin(c);
    if (!tx) return std::unexpected(report_db_error("integrations/hand_over", tx.error()));
    auto moved = c.execute(
        "UPDATE accounts SET integration_id = ?3, access_token = NULL, token_expires_at = NULL, disconnected_at = NULL "
        "WHERE owner_id = ?1 AND integration_id = ?2 "
        "AND NOT EXISTS (SELECT 1 FROM accounts WHERE owner_id = ?1 AND integration_id = ?3)",
        {owner, from, to});
    if (!moved) return std::unexpected(report_db_error("integrations/hand_over", moved.error()));
    if (auto ok = tx->commit(); !ok) return std::unexpected(report_db_error("integrations/hand_over", ok.error()));
    return {};
  });
}

}  // namespace vestrano::db::integrations

#pragma once
// Brings the owner's account rows into line with the vendor server's list of
// integrations. Rows are never deleted: an unlisted account is marked
// disconnected and comes back to life when it reappears.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/jobs.hpp"
#include "db/pool.hpp"

namespace vestrano::db::integrations {

// The fields of one server integration that the mirror uses.
struct MirroredIntegration {
  std::int64_t id = 0;
  std::string platform;
  std::string account_name;
  std::string status;  // "CONNECTED" or "ERROR"
  // The vendor's identity of the account, when it gives one.
  std::optional<std::string> external_account_id = std::nullopt;
};

// Replays the whole list in one immediate transaction. Failures are reported
// and swallowed; only a pool time-out reaches the caller. An integration that
// repeats the platform and account name of another listed one whose row has
// them gets no row; the pool tells it once, not at every mirror. A row keeps
// the vendor's identity of its account, and an unlisted row of the same name
// goes to a new integration only where that identity does not tell them apart.
// `held`: rows left as they stand while a connect runs (those of the
// integrations count as listed and are not written; those of the platforms
// are never marked disconnected).
struct MirrorHeld {
  std::vector<std::int64_t> integrations;
  std::vector<std::string> platforms;
};
JobResult<void> mirror_integrations(const Db& db, std::int32_t owner,
                                    const std::vector<MirroredIntegration>& list, const MirrorHeld& held = {});

// Records a newly connected integration at once.
JobResult<void> record_connected_integration(const Db& db, std::int32_t owner, std::int64_t integration_id,
                                             std::string_view platform, std::string_view account_name);

// The integration ids of the owner's account rows, in any state.
JobResult<std::vector<std::int64_t>> account_integration_ids(const Db& db, std::int32_t owner);

// A repair: the account row of integration `from` takes integration `to`
// (its id, and with it its orders, offers and cursors, stay; its cached token
// goes), unless a row holds `to` already.
JobResult<void> hand_over_integration_account(const Db& db, std::int32_t owner, std::int64_t from, std::int64_t to);

// The seller told this integration's account apart from another of its
// name: it gets its row (or keeps it), marked to be matched by its
// integration or the vendor's identity only, never by the name.
JobResult<void> keep_integration_account_apart(const Db& db, std::int32_t owner, const MirroredIntegration& entry);

// On a connection in a transaction: inserts the account or, when the owner has
// a row with that integration id, renames it and clears its disconnection;
// returns the row's id.
Result<std::int64_t> upsert_integration_account(Connection& conn, std::int32_t owner,
                                                std::int64_t integration_id, std::string_view platform,
                                                std::string_view account_name);
Status clear_integration_access_token(Connection& conn, std::int32_t owner, std::int64_t account_id);

}  // namespace vestrano::db::integrations

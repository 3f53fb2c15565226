#pragma once
// The connects of accounts recorded before their request leaves
// (integration_connects): one per owner and platform at a time, with the
// integrations the vendor listed before it. A connect whose answer never came
// (the program was stopped, the answer was lost) is settled from the vendor's
// own list; a browser sign-in waits for the list that shows what it made. A
// settled sign-in whose result was refused keeps the reason for the screen.
// The record is also the vendor client's, so this header stays light.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::integrations {

struct PendingConnect {
  std::int64_t id = 0;
  std::int32_t owner = 0;
  std::string platform;
  bool browser = false;
  // The integration "Połącz ponownie" was pressed on.
  std::optional<std::int64_t> repair;
  // The owner's integrations the vendor listed before the request left.
  std::vector<std::int64_t> known;
  std::int64_t started_at_ms = 0;
  // Set once settled: why the integration the sign-in made was refused.
  std::optional<std::string> refusal;
  // A repair's sign-in made this integration of the pressed account's name,
  // which the vendor does not tie to it by identity: it waits for the
  // seller's answer (use it for the row, or keep it as another account).
  std::optional<std::int64_t> question;
  // A key connect's create was answered and named this integration: it is
  // provably this press's, whatever answer is lost after it.
  std::optional<std::int64_t> created = std::nullopt;
  friend bool operator==(const PendingConnect&, const PendingConnect&) = default;
};

// Own transaction: records the connect in place of the owner's earlier one of
// that platform; returns its id.
Result<std::int64_t> record_pending_connect(Connection& conn, const PendingConnect& connect);
// The owner's connects, oldest first.
Result<std::vector<PendingConnect>> load_pending_connects(Connection& conn, std::int32_t owner);
// Own transaction: the connect is settled. With a refusal it stays to be
// told; without, it goes. A connect replaced meanwhile is left alone.
Status settle_pending_connect(Connection& conn, std::int32_t owner, std::int64_t id,
                              std::optional<std::string> refusal);
// Own transaction: the sign-in waits for the seller's answer about
// `question` (none: it no longer does).
Status set_sign_in_question(Connection& conn, std::int32_t owner, std::int64_t id,
                            std::optional<std::int64_t> question);
// Own transaction: the create's own answer named `created`.
Status set_connect_created(Connection& conn, std::int32_t owner, std::int64_t id, std::int64_t created);
// Own transaction: the integrations the connect has judged (another
// account's sign-in, say) count as listed before it from now on.
Status note_known_integrations(Connection& conn, std::int32_t owner, std::int64_t id,
                               const std::vector<std::int64_t>& known);

// An integration the program takes off the vendor server again
// (integration_removals): one its own press made and had to refuse, or the
// broken one a repair replaced. Kept before the removal is sent and until the
// vendor no longer lists it, so that a refused or lost removal is tried again
// at the next list instead of leaving a second integration of the account.
struct IntegrationRemoval {
  std::int32_t owner = 0;
  std::int64_t integration_id = 0;
  std::string platform;
  friend bool operator==(const IntegrationRemoval&, const IntegrationRemoval&) = default;
};
Status keep_integration_removal(Connection& conn, const IntegrationRemoval& removal);
Result<std::vector<IntegrationRemoval>> load_integration_removals(Connection& conn, std::int32_t owner);
Status settle_integration_removal(Connection& conn, std::int32_t owner, std::int64_t integration_id);

}  // namespace vestrano::db::integrations

#pragma once
// The local clean-up left after the vendor server disconnected an integration
// (integration_disconnect_cleanups): the owner's account rows still to be
// marked and the offers still to be removed. A clean-up is kept before its
// steps run and each step is settled once done, so that a clean-up cut short
// by a failure, a time-out or a restart is finished by a later refresh of the
// integrations list. A clean-up with no step left has no row. One kept
// before the disconnect left is unconfirmed until the vendor's list shows
// the integration gone: its steps run only then, and it is forgotten if the
// vendor still lists it. The record is also the vendor client's, so this
// header stays light.
#include <cstdint>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::integrations {

struct DisconnectCleanup {
  std::int32_t owner = 0;
  std::int64_t integration_id = 0;
  bool mark_rows = false;
  bool remove_offers = false;
  bool unconfirmed = false;
  friend bool operator==(const DisconnectCleanup&, const DisconnectCleanup&) = default;
};

enum class DisconnectStep : std::uint8_t { MarkRows, RemoveOffers };

// Own transaction: keeps the clean-up, merged with one already kept (a step
// stays to do while either says so, and it stays unconfirmed only while both
// say so). A clean-up without steps keeps nothing.
Status keep_disconnect_cleanup(Connection& conn, const DisconnectCleanup& cleanup);
// The owner's clean-ups, by integration id.
Result<std::vector<DisconnectCleanup>> load_disconnect_cleanups(Connection& conn, std::int32_t owner);
// Own transaction: the step is done; a clean-up with no step left goes.
// Settling a step that is not kept changes nothing.
Status settle_disconnect_cleanup(Connection& conn, std::int32_t owner, std::int64_t integration_id,
                                 DisconnectStep step);
// Own transaction: the disconnect did not happen (the vendor still lists the
// integration), so its unconfirmed clean-up goes; a confirmed one stays.
Status forget_unconfirmed_disconnect_cleanup(Connection& conn, std::int32_t owner, std::int64_t integration_id);

}  // namespace vestrano::db::integrations

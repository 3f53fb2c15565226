#pragma once
// The session tokens of a refresh that could not be written to the database.
// When that write fails the server has already rotated the tokens, so the
// stored pair no longer works: dropping the new pair would sign the seller out.
// The new pair is kept in memory instead and answered in place of the stored
// one until a later write succeeds or the session ends (sign-in, sign-out, a
// refused refresh). The database step reports the failed write (journal record
// and error report).
#include <memory>

#include "server/store.hpp"

namespace vestrano::server {

// A store that answers as `inner`, except that a failed save of refreshed
// tokens keeps them in memory and succeeds.
std::shared_ptr<VendorStore> keep_unsaved_session_tokens(std::shared_ptr<VendorStore> inner);

}  // namespace vestrano::server

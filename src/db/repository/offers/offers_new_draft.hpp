#pragma once
// A new local draft offer, made empty for the offer editor on one account.
#include <cstdint>

#include "core/app_error.hpp"
#include "records/offer_records.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::offers {

// The platform code (lower case) of the owner's account.
Result<std::string> get_account_platform(Connection& conn, std::int64_t owner, std::int64_t account_id);

// Own transaction: the row (no id, no job) and its details; the new id.
Result<std::int64_t> insert_new_offer_draft(Connection& conn, std::int64_t owner, const EditorOffer& offer);

}  // namespace vestrano::db::offers

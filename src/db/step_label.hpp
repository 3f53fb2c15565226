#pragma once
// The label of one database step in a failure's context.
#include <string>
#include <string_view>
#include <utility>

#include "core/app_error.hpp"

namespace vestrano::db {

// Fixed, so that a command answers "err_local_database" for the failure
// rather than passing the label on.
inline AppError labelled(AppError error, std::string_view label) {
  return std::move(error).context(std::string(label), TextOrigin::Fixed);
}

}  // namespace vestrano::db

#pragma once
// The Polish step text the invoice repository puts over a database failure.
// A message failure (an error code such as "err_invoice_not_found", a fixed
// text) passes unchanged, so the command frame still sees its text.
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace vestrano::db::invoices {

inline std::unexpected<AppError> failed_in(AppError error, std::string_view step) {
  if (error.is_message()) return fail(std::move(error));
  return fail(std::move(error).context(std::string(step), TextOrigin::Fixed));
}

}  // namespace vestrano::db::invoices

#pragma once
// One page of the invoices list: one KSeF account's invoices of one side,
// filtered by type, status and a search text, with the number of matches and
// of invoices waiting to be sent, read from one snapshot. The WHERE text is
// made of fixed fragments only; every value is a bound parameter.
#include <cstdint>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/invoices.hpp"

namespace vestrano::db::invoices {

Result<records::InvoicePage> query_invoices_page(Connection& conn, std::int64_t owner,
                                                 const records::GetInvoicesParams& params);

}  // namespace vestrano::db::invoices

#pragma once
// The returns page (filters by kind, refund kind, status, accounts and a
// search text; newest first) and the lookup of a return by a parcel's waybill.
// Reads only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "db/sqlite.hpp"
#include "records/returns.hpp"

namespace vestrano::db::returns {

struct ReturnsPage {
  std::vector<records::ReturnsPageRow> rows;
  std::int64_t total = 0;     // returns matching every filter
  std::int64_t allCount = 0;  // all returns of the owner
};
JSON_RECORD(ReturnsPage, rows, total, allCount)

Result<ReturnsPage> fetch_returns_page(Connection& conn, std::int64_t owner, const records::GetReturnsParams& params);

// The SQL expression folded as a search term is (vestrano_fold: case and
// diacritics, the same function as the term's fold_search).
std::string fold_search_expression(std::string_view expression);

// The trigram index's query of a (folded) search term, as every trigram
// index of the program is asked (db::trigram_query: at most
// kMostTrigramPieces distinct pieces, joined with AND); none for a term
// shorter than three characters.
std::optional<std::string> trigram_query(std::string_view term);

struct WaybillMatch {
  std::string id;  // local return id in decimal
  bool handledByPlatform = false;
};

// None when no return has the waybill (letter case ignored); a waybill of two
// returns fails with "err_request_rejected".
Result<std::optional<WaybillMatch>> find_returns_by_waybill(Connection& conn, std::int64_t owner,
                                                            std::string_view waybill);

}  // namespace vestrano::db::returns

#pragma once
// The replies of the NBP exchange-rate API (every listed key required, other
// keys ignored). `mid` is a JSON number, kept as the double it reads as.
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace vestrano::nbp {

struct NbpRate {
  std::string currency;  // the currency's name
  std::string code;
  double mid = 0;
};
JSON_RECORD(NbpRate, currency, code, mid)

struct NbpTable {
  std::string table;  // the table letter
  std::string no;     // the table number
  std::string effectiveDate;
  std::vector<NbpRate> rates;
};
JSON_RECORD(NbpTable, table, no, effectiveDate, rates)

struct NbpExchangeRate {
  std::string no;
  std::string effectiveDate;
  double mid = 0;
};
JSON_RECORD(NbpExchangeRate, no, effectiveDate, mid)

struct NbpExchangeRates {
  std::string table;
  std::string currency;
  std::string code;
  std::vector<NbpExchangeRate> rates;
};
JSON_RECORD(NbpExchangeRates, table, currency, code, rates)

}  // namespace vestrano::nbp

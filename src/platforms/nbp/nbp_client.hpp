#pragma once
// The NBP exchange-rate API: table A and the rate series of one currency on
// one day, read-only, through the shared "nbp" request policy (one request in
// flight, two retries). The base address is a setting: an origin, to which
// "/api" and the request paths are appended.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/app_error.hpp"
#include "platforms/nbp/nbp_records.hpp"

namespace vestrano::http {
class HttpClient;
class PolicyClock;
struct HttpPolicy;
}  // namespace vestrano::http

namespace vestrano::nbp {

// VESTRANO_NBP_URL overrides the built-in origin.
inline constexpr std::string_view kDefaultNbpOrigin = "https://api.nbp.pl";

struct NbpSettings {
  std::string origin{kDefaultNbpOrigin};
};
// The built-in origin with the environment's override, checked (https, or
// http for a loopback host).
Result<NbpSettings> nbp_settings_from_env();

struct NbpClient {
  http::HttpClient& http;
  std::string origin;
  http::PolicyClock* clock = nullptr;     // the system clock when null
  const http::HttpPolicy* policy = nullptr;  // the "nbp" policy when null
};

// Failures carry "zapytanie do NBP" (no reply after the retries), "odpowiedź
// NBP" (a final status 400-599) or "odczyt odpowiedzi NBP" (not the JSON
// expected).
boost::asio::awaitable<Result<std::vector<NbpTable>>> fetch_nbp_tables(const NbpClient& client,
                                                                      std::string_view letter);
// A reply with status 404 is a day without a table: none. A table letter
// that is not one ASCII letter, or a code that is not three, fails under
// "zapytanie do NBP" and sends nothing.
boost::asio::awaitable<Result<std::optional<NbpExchangeRates>>> fetch_nbp_rate_series(const NbpClient& client,
                                                                                     std::string_view letter,
                                                                                     std::string_view code,
                                                                                     std::string_view date);

// The text of a JSON number as NBP's mid: digits for an integer, else the
// shortest plain decimal that reads back to the same double (4.20 -> "4.2").
std::string mid_text(double mid);

}  // namespace vestrano::nbp

/*
 * Builds GET requests for the NBP rate API, sends them through a request policy and turns the JSON
 * replies into records. Both fetches take one path: get_request makes the address, send turns
 * transport errors and error statuses into failures, and read_body parses what is left. The dated
 * lookup also lets a 404 through send and reports it as an empty optional. mid_text stands apart
 * from the requests and writes a rate without an exponent.
 */
#include "platforms/nbp/nbp_client.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "net/http_client.hpp"
#include "net/http_policy.hpp"
#include "server/settings.hpp"

namespace vestrano::nbp {

namespace {
// The transport kind goes into the message text, because the AppError itself is filed under the
// single kind Http.
AppError transport_failure(const http::HttpError& e) {
  return AppError::failure(ErrorKind::Http, fmt::format("{}: {}", http::kind_name(e.kind), e.message))
      .context("zapytanie do NBP", TextOrigin::Fixed);
}

// `path` must begin with "/" and is inserted as it stands, with no percent-encoding.
// "/exchangerates/tables/A/" becomes the origin followed by
// "/api/exchangerates/tables/A/?format=json".
http::HttpRequest get_request(const NbpClient& client, std::string path) {
  http::HttpRequest request;
  request.method = "GET";
  request.url = client.origin + "/api" + path + "?format=json";
  request.set_header("Accept", "application/json");
  return request;
}

// The reply, or the transport or status failure.
boost::asio::awaitable<Result<http::HttpResponse>> send(const NbpClient& client, http::HttpRequest request,
                                                        bool allow_404) {
  auto outcome =
      co_await http::send_plain_request_with_policy(
      client.http, std::move(request), client.policy ? *client.policy : http::policies::nbp, client.clock);
  if (!outcome) co_return fail(transport_failure(outcome.error()));
  // This test has to come before the range test below, which would turn the 404 into a failure.
  if (allow_404 && outcome->status == 404) co_return std::move(*outcome);
  // A status outside this range is handed back as a reply, and read_body then settles whether its
  // body is usable.
  if (outcome->status >= 400 && outcome->status <= 599) {
    co_return fail(AppError::failure(ErrorKind::Http, fmt::format("status {}", outcome->status), outcome->status)
                       .context("odpowiedź NBP", TextOrigin::Fixed));
  }
  co_return std::move(*outcome);
}

// Whether the text is `count` ASCII letters: the only thing a table letter or
// a currency code may put into a request path.
bool ascii_letters(std::string_view text, std::size_t count) {
  // "EURO" fails on its length and "E/R" on the slash. The explicit ranges keep the answer
  // independent of the locale, unlike std::isalpha.
  return text.size() == count &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

template <class T>
Result<T> read_body(const std::string& body) {
  auto value = json::read<T>(std::string_view(body));
  if (!value) return fail(value.error().to_app_error().context("odczyt odpowiedzi NBP", TextOrigin::Fixed));
  return std::move(*value);
}
}  // namespace

Result<NbpSettings> nbp_settings_from_env() {
  NbpSettings settings;
  if (const char* v = std::getenv("VESTRANO_NBP_URL"); v && *v) settings.origin = v;
  if (auto ok = server::check_base_url(settings.origin); !ok) return fail(ok.error());
  return settings;
}

// An asio awaitable starts running only when it is awaited, and it holds the client by reference
// and the letter as a view, so both must stay alive until it finishes.
boost::asio::awaitable<Result<std::vector<NbpTable>>> fetch_nbp_tables(const NbpClient& client,
                                                                      std::string_view letter) {
  auto request = get_request(client, fmt::format("/exchangerates/tables/{}/", letter));
  auto reply = co_await send(client, std::move(request), false);
  if (!reply) co_return fail(std::move(reply.error()));
  co_return read_body<std::vector<NbpTable>>(reply->body);
}

boost::asio::awaitable<Result<std::optional<NbpExchangeRates>>> fetch_nbp_rate_series(const NbpClient& client,
                                                                                     std::string_view letter,
                                                                                     std::string_view code,
                                                                                     std::string_view date) {
  // The code comes from an order (a marketplace's text): anything but three
  // letters would change the address, so it is refused before any request.
  if (!ascii_letters(letter, 1) || !ascii_letters(code, 3))
    co_return fail(AppError::message(fmt::format("kod waluty „{}” nie składa się z trzech liter", code))
                       .context("zapytanie do NBP", TextOrigin::Fixed));
  auto request = get_request(client, fmt::format("/exchangerates/rates/{}/{}/{}/", letter, code, date));
  auto reply = co_await send(client, std::move(request), true);
  if (!reply) co_return fail(std::move(reply.error()));
  // Answered before parsing, since the body of a 404 need not be a rate series.
  if (reply->status == 404) co_return std::optional<NbpExchangeRates>();
  auto series = read_body<NbpExchangeRates>(reply->body);
  if (!series) co_return fail(std::move(series.error()));
  co_return std::optional<NbpExchangeRates>(std::move(*series));
}

std::string mid_text(double mid) {
  char buf[64];
  // Without a format argument to_chars picks the shorter of plain and scientific notation, so 4.2
  // gives "4.2" but 100000 gives "1e+05". The second kind is rewritten below.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, mid);
  if (ec != std::errc()) return fmt::format("{}", mid);
  std::string shortest(buf, end);
  auto e = shortest.find('e');
  if (e == std::string::npos) return shortest;
  // Scientific form: shift the point of the digits by the exponent.
  std::string mantissa = shortest.substr(0, e);
  // atoi reads the sign as well: "-05" gives -5 and "+05" gives 5.
  int exponent = std::atoi(shortest.c_str() + e + 1);
  // The sign is set aside so that positions count digits only; the return puts it back.
  bool negative = !mantissa.empty() && mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  auto dot = mantissa.find('.');
  std::string digits = mantissa;
  // `point` is the number of digits in front of the decimal point. Without a dot that is all of
  // them; "1.25" gives digits "125" and point 1.
  int point = static_cast<int>(mantissa.size());
  if (dot != std::string::npos) {
    digits = mantissa.substr(0, dot) + mantissa.substr(dot + 1);
    point = static_cast<int>(dot);
  }
  point += exponent;
  std::string out;
  if (point <= 0) {
    // 0.0000125 arrives as "1.25e-05": point is 1 - 5 = -4, so four zeros go between "0." and
    // "125".
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= static_cast<int>(digits.size())) {
    // 100000 arrives as "1e+05": point is 1 + 5 = 6 with one digit, so five zeros are appended.
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return negative ? "-" + out : out;
}

}  // namespace vestrano::nbp

/*
 * Serves exchange-rate tables and single-day rates as JSON from one table held in memory, which
 * tests can replace or renumber. A request passes through handle, which takes mutex_ for the whole
 * answer, to answer_locked, which logs it, picks a scripted or standing reply and only then looks
 * at the path. Both kinds of answer read the same rates_ and number_, so a change made between
 * requests shows in the next one. A held or slow reply is only marked as such here, so the lock
 * isn't kept while it waits.
 */
#include "fakes/nbp_server.hpp"

#include <chrono>
#include <iterator>
#include <utility>

#include <fmt/format.h>

namespace vestrano::fakes {

namespace {
// Table A with the rates NBP published on a Friday in May 2024 (the codes the
// dashboard offers and a few more); the fake serves them as the latest table.
const std::vector<std::pair<std::string, std::string>> kDemoRates = {
    {"THB", "0.1089"}, {"USD", "3.9367"}, {"AUD", "2.6052"}, {"HKD", "0.5037"}, {"CAD", "2.8747"},
    {"NZD", "2.4085"}, {"SGD", "2.9147"}, {"EUR", "4.2654"}, {"HUF", "0.010958"}, {"CHF", "4.3004"},
    {"GBP", "5.0056"}, {"UAH", "0.0986"}, {"JPY", "0.025121"}, {"CZK", "0.1723"}, {"DKK", "0.5718"},
    {"ISK", "0.028421"}, {"NOK", "0.3706"}, {"SEK", "0.3673"}, {"RON", "0.8571"}, {"BGN", "2.1809"},
    {"TRY", "0.1221"}, {"ILS", "1.0693"}, {"CLP", "0.004351"}, {"PHP", "0.0677"}, {"MXN", "0.2351"},
    {"ZAR", "0.2138"}, {"BRL", "0.7629"}, {"MYR", "0.8386"}, {"IDR", "0.00024612"}, {"INR", "0.0473"},
    {"KRW", "0.002886"}, {"CNY", "0.5437"}, {"XDR", "5.2000"},
};

// Shared by the table and the single-rate answer, so both give a currency the same name.
std::string currency_name(const std::string& code) { return "waluta " + code; }

// Whether "YYYY-MM-DD" falls on a Saturday or Sunday.
bool weekend(const std::string& date) {
  using namespace std::chrono;
  if (date.size() != 10) return false;
  year_month_day ymd{year(std::stoi(date.substr(0, 4))), month(static_cast<unsigned>(std::stoi(date.substr(5, 2)))),
                     day(static_cast<unsigned>(std::stoi(date.substr(8, 2))))};
  // A day that isn't on the calendar, such as 2024-02-30, doesn't count as a weekend.
  if (!ymd.ok()) return false;
  // ISO numbering runs from Monday as 1 to Sunday as 7: 2024-05-18 gives 6, a Saturday.
  auto wd = weekday(sys_days(ymd)).iso_encoding();
  return wd >= 6;
}

// The latest day NBP publishes table A on (a weekday, today included), and its
// table's ordinal in the year (one table per weekday; holidays are ignored).
struct LatestTable {
  std::string date;
  int year = 0;
  int ordinal = 0;
};

LatestTable latest_table() {
  using namespace std::chrono;
  // The system clock counts in UTC, so "today" is the UTC day and can differ from the local date
  // around midnight.
  auto day = floor<days>(system_clock::now());
  while (weekday(day).iso_encoding() >= 6) day -= days(1);
  // Taken after stepping back over the weekend, so the year fits the table: Saturday 2022-01-01
  // leads to 2021-12-31 and a count through 2021.
  year_month_day ymd{day};
  int ordinal = 0;
  // Both ends are included: for Friday 2024-01-05 the count is 5.
  for (sys_days d = sys_days(ymd.year() / January / 1); d <= day; d += days(1))
    if (weekday(d).iso_encoding() < 6) ++ordinal;
  return {fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                      static_cast<unsigned>(ymd.day())),
          static_cast<int>(ymd.year()), ordinal};
}
}  // namespace

FakeNbpServer::FakeNbpServer(std::uint16_t port)
    : rates_(kDemoRates), server_([this](const FakeRequest& r) { return handle(r); }, port) {
  // Read once, so the date and number stay the same even if the test runs past midnight.
  auto latest = latest_table();
  effective_date_ = latest.date;
  table_year_ = latest.year;
  table_counter_ = latest.ordinal;
  // The ordinal is padded to three digits: 5 in 2024 gives "005/A/NBP/2024".
  number_ = fmt::format("{:03}/A/NBP/{}", table_counter_, table_year_);
}

std::string FakeNbpServer::table_number() const {
  std::lock_guard lock(mutex_);
  return number_;
}

std::string FakeNbpServer::effective_date() const {
  std::lock_guard lock(mutex_);
  return effective_date_;
}

// Leaves table_counter_ and table_year_ alone, so a later publish_next_table counts on from the
// constructor's number and not from the one given here. Extra tables stay as well.
void FakeNbpServer::set_table(std::string number, std::string effective_date,
                              std::vector<std::pair<std::string, std::string>> rates) {
  std::lock_guard lock(mutex_);
  number_ = std::move(number);
  effective_date_ = std::move(effective_date);
  rates_ = std::move(rates);
}

// The extra table has only a number of its own; table_json gives it the date and rates of the
// first.
void FakeNbpServer::add_extra_table(std::string number) {
  std::lock_guard lock(mutex_);
  extra_tables_.push_back(std::move(number));
}

// Changes just the number; the effective date stays as it was.
void FakeNbpServer::publish_next_table() {
  std::lock_guard lock(mutex_);
  number_ = fmt::format("{:03}/A/NBP/{}", ++table_counter_, table_year_);
}

// Drops scripted replies not yet used. Once these run out, the reply set by always applies.
void FakeNbpServer::script(std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  script_.assign(replies.begin(), replies.end());
}

// Scripted replies still go first; this one is used whenever the script is empty.
void FakeNbpServer::always(Reply reply) {
  std::lock_guard lock(mutex_);
  always_ = reply;
}

// Affects only requests for one currency's rate; the table itself is still served. The date is
// compared as text with the one in the path.
void FakeNbpServer::add_day_without_table(std::string date) {
  std::lock_guard lock(mutex_);
  days_without_table_.insert(std::move(date));
}

std::vector<std::string> FakeNbpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> FakeNbpServer::accept_headers() const {
  std::lock_guard lock(mutex_);
  return accepts_;
}

std::size_t FakeNbpServer::count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

// Reads the table without locking, so the caller must hold mutex_. Locking here would block, as
// handle already has it and std::mutex isn't recursive.
std::string FakeNbpServer::table_json() const {
  auto one = [&](const std::string& number) {
    std::string rates;
    for (const auto& [code, mid] : rates_) {
      if (!rates.empty()) rates += ',';
      // mid goes in unquoted, as the text it was given, so it must be a valid JSON number;
      // "0.00024612" keeps all its digits.
      rates += fmt::format(R"({{"currency":"{}","code":"{}","mid":{}}})", currency_name(code), code, mid);
    }
    return fmt::format(R"({{"table":"A","no":"{}","effectiveDate":"{}","rates":[{}]}})", number, effective_date_,
                       rates);
  };
  std::string out = fmt::format("[{}", one(number_));
  for (const auto& extra : extra_tables_) fmt::format_to(std::back_inserter(out), ",{}", one(extra));
  out += ']';
  return out;
}

// The caller and the reply share the hold. A second call before the next request puts a new hold
// in place of the first, which then delays nothing.
std::shared_ptr<ReplyHold> FakeNbpServer::hold_next_reply() {
  std::lock_guard lock(mutex_);
  hold_next_ = std::make_shared<ReplyHold>();
  return hold_next_;
}

FakeResponse FakeNbpServer::handle(const FakeRequest& request) {
  std::lock_guard lock(mutex_);
  auto response = answer_locked(request);
  // The exchange clears hold_next_, so just one reply is held. The lock ends with this method, so
  // tests can still read the log meanwhile.
  if (hold_next_) response.hold = std::exchange(hold_next_, nullptr);
  return response;
}

// With `mutex_` held.
FakeResponse FakeNbpServer::answer_locked(const FakeRequest& request) {
  // Logged before anything is checked, so refused requests count too.
  requests_.push_back(request.target);
  accepts_.push_back(request.header("Accept"));
  Reply reply = always_;
  if (!script_.empty()) {
    reply = script_.front();
    script_.pop_front();
  }
  auto path = request.path();
  auto error = [](int status, std::string text) {
    FakeResponse r;
    r.status = status;
    r.body = std::move(text);
    r.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    return r;
  };
  // Decided before method, format and path are looked at, so a scripted failure hits whatever
  // request comes next.
  switch (reply) {
    case Reply::NotFound: return error(404, "404 NotFound - Not Found - Brak danych");
    case Reply::TooManyRequests: {
      auto r = error(429, "Too Many Requests");
      r.headers.emplace_back("Retry-After", std::to_string(retry_after_seconds));
      return r;
    }
    case Reply::Unavailable: return error(503, "Service Unavailable");
    case Reply::Malformed: return FakeResponse::json(200, R"([{"table":"A","no":)");
    case Reply::Slow: {
      auto r = FakeResponse::json(200, table_json());
      // Only noted in the response; sleeping here would keep mutex_ locked.
      r.delay = slow_delay;
      return r;
    }
    case Reply::Normal: break;
  }
  if (request.method != "GET" || request.query_param("format") != "json") return error(400, "400 BadRequest");
  if (path == "/api/exchangerates/tables/A/" || path == "/api/exchangerates/tables/a/")
    return FakeResponse::json(200, table_json());
  const std::string series = "/api/exchangerates/rates/A/";
  if (path.starts_with(series)) {
    auto rest = path.substr(series.size());  // "<code>/<date>/"
    auto slash = rest.find('/');
    if (slash == std::string::npos || !rest.ends_with("/")) return error(400, "400 BadRequest");
    auto code = rest.substr(0, slash);
    // Leaves out both slashes: in "USD/2024-05-17/" the first is at 3 and the size is 15, so 15 -
    // 3 - 2 = 10 characters remain.
    auto date = rest.substr(slash + 1, rest.size() - slash - 2);
    // The rates list codes in capitals, so "usd" in the path finds "USD".
    for (auto& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Checked before the currency, so on such a day even a listed code gets 404.
    if (weekend(date) || days_without_table_.contains(date)) return error(404, "404 NotFound - Not Found - Brak danych");
    for (const auto& [c, mid] : rates_) {
      if (c != code) continue;
      // Returns the requested date with the current table's number and rate, whichever day was
      // asked for.
      return FakeResponse::json(
          200, fmt::format(R"({{"table":"A","currency":"{}","code":"{}","rates":[{{"no":"{}","effectiveDate":"{}","mid":{}}}]}})",
                           currency_name(code), code, number_, date, mid));
    }
    return error(404, "404 NotFound - Not Found - Brak danych");
  }
  return error(404, "404 NotFound");
}

}  // namespace vestrano::fakes

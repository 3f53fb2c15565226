#pragma once
// A loopback fake of the NBP exchange-rate API: table A and the rate series of
// one currency on one day, with scripted failures (404, 429 with Retry-After,
// 503, a slow reply, malformed JSON) for the replies that follow.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fakes/loopback_server.hpp"

namespace vestrano::fakes {

class FakeNbpServer {
 public:
  // What the next replies do, in order; once the script is used up the fake
  // answers normally.
  enum class Reply { Normal, NotFound, TooManyRequests, Unavailable, Slow, Malformed };

  explicit FakeNbpServer(std::uint16_t port = 0);

  // "http://127.0.0.1:<port>": the origin to set as the NBP address.
  std::string origin() const { return server_.origin(); }

  // The table served: its number, effective date and (code, mid) rates, mid
  // written into the JSON as given. Starts with a realistic table A dated the
  // latest weekday (today included), numbered as that day's table.
  void set_table(std::string number, std::string effective_date, std::vector<std::pair<std::string, std::string>> rates);
  // Adds a table after the first one (a reply may list several).
  void add_extra_table(std::string number);
  // A table with a new number and the same rates, as on the next working day.
  void publish_next_table();
  void script(std::vector<Reply> replies);
  // Every following reply, until changed.
  void always(Reply reply);
  // The next reply, whatever it is, waits until the hold is released.
  std::shared_ptr<ReplyHold> hold_next_reply();
  // Days (YYYY-MM-DD) without a table; weekends are always without one.
  void add_day_without_table(std::string date);
  std::chrono::milliseconds slow_delay{10'000};
  int retry_after_seconds = 1;

  std::string table_number() const;
  std::string effective_date() const;

  // Targets received, in order.
  std::vector<std::string> requests() const;
  std::vector<std::string> accept_headers() const;
  std::size_t count() const;

 private:
  FakeResponse handle(const FakeRequest& request);
  FakeResponse answer_locked(const FakeRequest& request);
  std::string table_json() const;

  mutable std::mutex mutex_;
  std::string number_;
  std::string effective_date_;
  std::vector<std::pair<std::string, std::string>> rates_;
  std::vector<std::string> extra_tables_;
  std::deque<Reply> script_;
  Reply always_ = Reply::Normal;
  std::set<std::string> days_without_table_;
  std::vector<std::string> requests_;
  std::vector<std::string> accepts_;
  int table_counter_ = 0;
  int table_year_ = 0;
  std::shared_ptr<ReplyHold> hold_next_;
  LoopbackServer server_;
};

}  // namespace vestrano::fakes

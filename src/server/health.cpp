// The health check of the vendor server, with network probes.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include "core/error_report.hpp"
#include "server/services.hpp"

namespace vestrano::server {
namespace asio = boost::asio;
using asio::ip::tcp;

// Upper-cases just a leading ASCII letter: "abc" gives "Abc", while an empty text or one starting
// with any other byte comes back unchanged.
std::string health_name(HealthStatus status) {
  std::string name(json::enum_text(status));
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

std::string describe_transport_error(const http::HttpError& error) {
  std::string text = error.message;
  if (error.is_timeout()) text += " → przekroczony limit czasu";
  return text;
}

asio::awaitable<bool> probe_tcp_port(std::string address, std::chrono::milliseconds limit) {
  using namespace asio::experimental::awaitable_operators;
  // Splits at the last colon, so an unbracketed IPv6 address keeps its own: "::1:80" gives "::1"
  // and "80".
  auto colon = address.rfind(':');
  if (colon == std::string::npos) co_return false;
  boost::system::error_code ec;
  // Accepts a literal IP only. A host name ends the probe with false, so the result never depends
  // on DNS working.
  auto ip = asio::ip::make_address(address.substr(0, colon), ec);
  if (ec) co_return false;
  int port = 0;
  try {
    port = std::stoi(address.substr(colon + 1));
  } catch (...) {
    co_return false;
  }
  auto executor = co_await asio::this_coro::executor;
  tcp::socket socket(executor);
  asio::steady_timer timer(executor, limit);
  // Connect and timer race, and the loser is cancelled. as_tuple turns errors into values, so a
  // refused connect wins the race at once with index 0; as an exception it would leave the race
  // waiting for the timer.
  auto result = co_await (socket.async_connect(tcp::endpoint(ip, static_cast<unsigned short>(port)),
                                               asio::as_tuple(asio::use_awaitable)) ||
                          timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  if (result.index() != 0) co_return false;
  auto [connect_ec] = std::get<0>(result);
  boost::system::error_code ignored;
  socket.close(ignored);
  // Winning the race is not enough: a refused connect also gets here, and its error code makes the
  // answer false.
  co_return !connect_ec;
}

asio::awaitable<HealthStatus> ping_server(VendorContext& ctx) {
  const std::string url = ctx.url("/health");
  std::string last_failure = "brak szczegółów";
  bool server_error = false;
  auto& clock = ctx.policy_clock();
  // Each pause comes before its attempt, so the first goes out at once. With the 10 s timeout
  // below, three timed-out attempts take about 31.3 s.
  const std::chrono::milliseconds pauses[] = {std::chrono::milliseconds(0), std::chrono::milliseconds(300),
                                              std::chrono::milliseconds(1000)};
  for (auto pause : pauses) {
    if (pause.count() > 0) co_await clock.sleep_until(clock.now() + pause);
    http::HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(10);
    auto outcome = co_await ctx.client->send(std::move(request));
    if (!outcome) {
      last_failure = describe_transport_error(outcome.error());
      continue;
    }
    // One 5xx in any attempt settles on ServerDown, even if later attempts fail in transport,
    // because it proves the server was reached. Any other status, a 404 included, counts as Ok.
    if (outcome->status >= 500 && outcome->status <= 599) {
      server_error = true;
      last_failure = std::to_string(outcome->status);
      continue;
    }
    co_return HealthStatus::Ok;
  }
  HealthStatus result = HealthStatus::ServerDown;
  if (!server_error) {
    // All probes run at once; the first that connects decides.
    result = HealthStatus::Offline;
    auto executor = co_await asio::this_coro::executor;
    std::vector<std::future<bool>> probes;
    for (const auto& address : ctx.settings.health_probes)
      probes.push_back(asio::co_spawn(executor, probe_tcp_port(address, std::chrono::seconds(4)), asio::use_future));
    // Poll the probes without blocking the thread.
    asio::steady_timer tick(executor);
    std::vector<bool> done(probes.size(), false);
    std::size_t finished = 0;
    // With no configured probes the loop is skipped and the result stays Offline.
    while (finished < probes.size() && result == HealthStatus::Offline) {
      for (std::size_t i = 0; i < probes.size(); ++i) {
        // done[i] must be tested first: get() below leaves the future without a state, and
        // wait_for on it would be undefined.
        if (done[i] || probes[i].wait_for(std::chrono::seconds(0)) != std::future_status::ready) continue;
        done[i] = true;
        ++finished;
        bool connected = false;
        try {
          // get() rethrows what the probe threw; such a probe counts as finished but not
          // connected.
          connected = probes[i].get();
        } catch (...) {
        }
        if (connected) result = HealthStatus::ServerDown;
      }
      if (finished < probes.size() && result == HealthStatus::Offline) {
        tick.expires_after(std::chrono::milliseconds(20));
        co_await tick.async_wait(asio::use_awaitable);
      }
    }
  }
  // Reached only when no attempt gave Ok. The 3 has to match the number of pauses, and
  // last_failure describes the last attempt alone: after 503 and two timeouts it tells of the
  // timeout, beside a ServerDown result.
  report_error_line("health", fmt::format("{}/health: brak odpowiedzi po {} próbach ({}), {}",
                                          ctx.settings.api_base_url, 3, last_failure, health_name(result)));
  co_return result;
}

}  // namespace vestrano::server

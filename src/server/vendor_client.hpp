#pragma once
// Requests to the vendor's API: the shared client, signed requests and the
// check of every signed reply, authorised requests with the single-flight
// session refresh.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "net/http_client.hpp"
#include "core/async.hpp"
#include "net/http_policy.hpp"
#include "server/settings.hpp"
#include "server/store.hpp"

namespace vestrano::server {

struct ServerResponse {
  std::uint16_t status = 0;
  http::Headers headers;
  std::string body;
};

// What is held between sending a request and verifying its reply.
struct SignedRequestContext {
  std::string nonce;
  std::string method;
  std::string request_target_hash;
  std::optional<std::int32_t> expected_owner;
};

// Removes the offers of a disconnected integration, reading the signed-in
// owner itself, and settles that step of the kept clean-up; wired by the
// offers area.
using OfferRemoval = std::function<boost::asio::awaitable<Status>(std::int32_t owner, std::int64_t integration_id)>;

// The connects of accounts in this process, one per owner and platform at a
// time (each is recorded in the database before it leaves, and the next list
// settles what none settled here). A press that finds a connect running
// waits for it; one that presses the same (the same credentials, the same
// repair) is answered with that connect's answer instead of sending again.
class ConnectGate {
 public:
  struct Slot {
    AsyncMutex lock;
    // Under `lock`: the connects finished through this slot, and the last one.
    std::atomic<std::uint64_t> finished{0};
    std::string last_press;
    std::optional<Result<ServerIntegration>> last_answer;
  };
  std::shared_ptr<Slot> slot(std::int32_t owner, std::string_view platform);
  // The recorded connects this process is sending now: a list leaves them to
  // their own answer. A repair keeps the pressed integration as listed when
  // it left, for the lists to show while the vendor lists it no more.
  void begin(std::int64_t connect, std::optional<ServerIntegration> pressed = std::nullopt);
  void end(std::int64_t connect);
  bool running(std::int64_t connect) const;
  std::optional<ServerIntegration> pressed(std::int64_t connect) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::int32_t, std::string>, std::shared_ptr<Slot>, std::less<>> slots_;
  std::map<std::int64_t, std::optional<ServerIntegration>> running_;
};

// The removals of integrations at the vendor that this process is sending
// now: one per integration at a time, whoever asks for it (a press, a list,
// the orders sync, the start), so that a removal is sent again only after
// its answer, or the list read after it, says that it did not happen.
class RemovalGate {
 public:
  // Held while the removal is on its way.
  struct Claim {
    std::shared_ptr<AsyncMutex> mutex;
    AsyncMutex::Guard guard;  // released before `mutex` goes
    bool owns() const { return guard.owns(); }
  };
  // Waits for a removal of the integration already on its way.
  boost::asio::awaitable<Claim> claim(std::int32_t owner, std::int64_t integration);
  // Holds nothing while one is on its way.
  Claim try_claim(std::int32_t owner, std::int64_t integration);

 private:
  std::shared_ptr<AsyncMutex> mutex_of(std::int32_t owner, std::int64_t integration);
  std::mutex mutex_;
  std::map<std::pair<std::int32_t, std::int64_t>, std::shared_ptr<AsyncMutex>> slots_;
};

// The vendor client of the process: settings, the shared HTTP client, the
// database steps and the process-wide locks.
struct VendorContext {
  VendorSettings settings;
  std::shared_ptr<http::HttpClient> client;
  std::shared_ptr<VendorStore> store;
  AsyncMutex session_refresh_lock;
  AsyncMutex integration_token_fetch_lock;
  // Clock of the waits after 503 replies; the system clock when null.
  http::PolicyClock* clock = nullptr;
  // The removal of a disconnected account's offers (none: not available).
  OfferRemoval offer_removal;
  // The connects of accounts running in this process.
  std::shared_ptr<ConnectGate> connects = std::make_shared<ConnectGate>();
  // The removals of integrations on their way from this process.
  std::shared_ptr<RemovalGate> removals = std::make_shared<RemovalGate>();

  http::PolicyClock& policy_clock() { return clock ? *clock : http::system_policy_clock(); }
  std::string url(std::string_view path) const;
};

// The HTTP client of all vendor-server requests, created once per process.
std::shared_ptr<http::HttpClient> vendor_http_client();
http::HttpClientOptions vendor_http_client_options();

bool is_signature_exempt(std::string_view method, std::string_view path);
// Path and query of the URL as sent; none when the URL does not parse.
std::optional<std::string> request_target(std::string_view url);

Result<nlohmann::json> verify_signed_response(const VendorSettings& settings, SignedRequestContext context,
                                              std::string_view body, std::uint16_t status);
std::optional<std::string> verify_backup_seal(const VendorSettings& settings, std::string_view seal,
                                              std::int64_t owner_id);

boost::asio::awaitable<Result<ServerResponse>> send_signed_request(const VendorSettings& settings,
                                                                   http::HttpClient& client,
                                                                   http::HttpRequest request,
                                                                   std::optional<std::int32_t> expected_owner);
// The body as JSON; an unreadable body (nested past json::kMaxNesting too)
// gives `fallback`.
nlohmann::json read_server_json_or(const ServerResponse& response, nlohmann::json fallback);

struct ServerRequest {
  std::string method;
  std::string path;
  std::optional<nlohmann::ordered_json> body;  // written in its own member order
  // The seller the request is made for, where the work began before it is
  // sent (a backup's archive): it leaves only while that seller is signed in,
  // and is refused with "err_request_rejected" once another session stands.
  std::optional<std::int32_t> owner;
};

struct StatusAndBody {
  std::uint16_t status = 0;
  nlohmann::json body;
};

boost::asio::awaitable<Result<StatusAndBody>> send_authorized_server_request(VendorContext& ctx, ServerRequest request);
boost::asio::awaitable<Result<ServerResponse>> send_authorized_server_request_raw(VendorContext& ctx,
                                                                                  ServerRequest request);
// A multipart POST with the session's token, refreshed once on a 401. The form
// is built anew for every attempt, so a streamed file is read again. With
// `owner`, as ServerRequest::owner.
boost::asio::awaitable<Result<ServerResponse>> send_authorized_server_multipart(
    VendorContext& ctx, std::string path, std::function<http::Multipart()> make_form,
    std::optional<std::chrono::milliseconds> timeout, std::optional<std::int32_t> owner = std::nullopt);
boost::asio::awaitable<Result<std::string>> refresh_server_session(VendorContext& ctx, std::string refused_token);
boost::asio::awaitable<Result<nlohmann::json>> send_server_request_expect_success(VendorContext& ctx,
                                                                                  ServerRequest request);

// A message error carrying an error code.
AppError code(std::string_view code_text);

}  // namespace vestrano::server

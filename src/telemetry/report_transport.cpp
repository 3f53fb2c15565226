/*
 * Parses the report endpoint's address and posts envelopes to it with libcurl, either directly
 * through post_envelope or from EnvelopeSender's background thread. Callers hand envelopes to
 * run() through a queue under one mutex; run() takes one out, releases the lock for the request
 * and retakes it to record the outcome. flush watches the queue and the busy flag under the same
 * mutex. The abort flag is atomic because it must reach a request that runs without the lock.
 */
#include "telemetry/report_transport.hpp"

#include <sys/socket.h>

#include <cstdlib>

#include <boost/url/parse.hpp>
#include <curl/curl.h>
#include <fmt/format.h>

#include "core/signal_stack.hpp"
#include "telemetry/error_output.hpp"

namespace vestrano::telemetry {
namespace {

// The report's connection, close-on-exec from the start (curl's own socket
// would be inheritable).
curl_socket_t open_report_socket(void*, curlsocktype, curl_sockaddr* address) {
  // Setting the flag in socket() itself leaves no gap in which another thread's fork and exec
  // could inherit the descriptor.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

constexpr std::size_t kQueueLimit = 100;
constexpr std::string_view kClientName = "vestrano/" VESTRANO_VERSION;

void global_curl_init() {
  // The local static runs the initialiser once even when several threads post at the same time.
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

// Claiming every byte keeps curl going; a smaller count would end the transfer as a write error.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// curl passes one header line per call, without a terminating null, hence the copies.
// "Retry-After: 120" stores 120; a date in place of a number gives 0, which run() treats as no
// value.
std::size_t read_retry_after(char* data, std::size_t size, std::size_t count, void* user) {
  std::string_view line(data, size * count);
  constexpr std::string_view name = "retry-after:";
  if (line.size() > name.size()) {
    std::string lower(line.substr(0, name.size()));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == name) *static_cast<long*>(user) = std::atol(std::string(line.substr(name.size())).c_str());
  }
  return size * count;
}

// A non-zero answer makes curl give up the transfer, which is how the destructor cuts a request
// short.
int abort_when_set(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return flag && static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

Result<long> post(const ReportDsn& dsn, std::string_view envelope, std::chrono::seconds timeout, long* retry_after,
                  const std::atomic<bool>* abort = nullptr) {
  global_curl_init();
  CURL* curl = curl_easy_init();
  if (!curl) return fail(AppError::failure(ErrorKind::Http, "curl_easy_init"));
  std::string url = dsn.envelope_url();
  std::string auth = "X-Sentry-Auth: " + dsn.auth_header();
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/x-sentry-envelope");
  headers = curl_slist_append(headers, auth.c_str());
  char error[CURL_ERROR_SIZE] = {};
  long seconds = static_cast<long>(timeout.count());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect comes back as its 3xx status, so the key and the envelope do not follow it to
  // another host.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for its time-outs, which would not suit a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &open_report_socket);
  // Connecting gets at most 5 seconds of the total: a limit of 15 gives 5, a limit of 2 gives 2.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, seconds < 5 ? seconds : 5L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, seconds);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // curl does not copy this buffer, so the envelope must outlive the perform call. The explicit
  // size is needed because a string_view has no terminator and may hold null bytes.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, read_retry_after);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, retry_after);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  if (abort) {
    // curl calls the progress function only when NOPROGRESS is off.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abort_when_set);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, abort);
  }
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // Only transport failures become errors; a 4xx or 5xx answer is returned as a status. The buffer
  // stays empty when curl has no detail, and the generic text for the code stands in.
  if (code != CURLE_OK)
    return fail(AppError::failure(ErrorKind::Http, error[0] ? error : curl_easy_strerror(code), code));
  return status;
}

}  // namespace

std::string ReportDsn::envelope_url() const {
  // Path "/r" and project 42 give "/r/api/42/envelope/" after the host; an empty path gives
  // "/api/42/envelope/".
  return fmt::format("{}://{}{}/api/{}/envelope/", scheme, host, path, project_id);
}

std::string ReportDsn::auth_header() const {
  return fmt::format("Sentry sentry_version=7, sentry_key={}, sentry_client={}", public_key, kClientName);
}

Result<ReportDsn> parse_report_dsn(std::string_view text) {
  auto parsed = boost::urls::parse_absolute_uri(boost::urls::string_view(text.data(), text.size()));
  if (!parsed) return fail_message(fmt::format("niepoprawny adres: {}", parsed.error().message()));
  ReportDsn dsn;
  dsn.text = std::string(text);
  dsn.scheme = std::string(parsed->scheme());
  if (dsn.scheme != "https" && dsn.scheme != "http") return fail_message("schemat inny niż https");
  dsn.public_key = std::string(parsed->user());
  if (dsn.public_key.empty()) return fail_message("brak klucza publicznego");
  dsn.host = std::string(parsed->encoded_host_and_port());
  // Host and port together may be just ":8080", so the host is tested by itself.
  if (parsed->host().empty()) return fail_message("brak hosta");
  std::string path(parsed->encoded_path());
  while (!path.empty() && path.back() == '/') path.pop_back();
  // "/r/42/" has lost its trailing slash here and splits into path "/r" and project "42"; "/42"
  // leaves the path empty, and "/" alone has no project and fails.
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return fail_message("brak identyfikatora projektu");
  dsn.project_id = path.substr(slash + 1);
  dsn.path = path.substr(0, slash);
  if (dsn.project_id.empty() ||
      dsn.project_id.find_first_not_of("0123456789") != std::string::npos)
    return fail_message("identyfikator projektu nie jest liczbą");
  return dsn;
}

std::string resolve_report_dsn(std::string_view configured) {
  // A variable set to an empty string still overrides the configured endpoint, and
  // ReportClient::start treats an empty address as reporting off.
  if (const char* value = std::getenv(kReportDsnVariable)) return value;
  return std::string(configured);
}

Result<long> post_envelope(const ReportDsn& dsn, std::string_view envelope, std::chrono::seconds timeout) {
  long retry_after = 0;
  return post(dsn, envelope, timeout, &retry_after);
}

EnvelopeSender::EnvelopeSender(ReportDsn dsn) : dsn_(std::move(dsn)) {
  // Started in the body, once the members that run() uses are initialised.
  thread_ = std::thread([this] { run(); });
}

EnvelopeSender::~EnvelopeSender() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
    // run() leaves its loop only on an empty queue, so clearing it here makes the thread stop
    // instead of sending the rest.
    queue_.clear();
  }
  abort_ = true;
  wake_.notify_all();
  thread_.join();
}

void EnvelopeSender::enqueue(std::string envelope) {
  {
    std::lock_guard guard(lock_);
    // A full queue refuses the newest envelope and keeps the older ones.
    if (stopping_ || queue_.size() >= kQueueLimit) return;
    queue_.push_back(std::move(envelope));
  }
  wake_.notify_one();
}

bool EnvelopeSender::flush(std::chrono::milliseconds timeout) {
  std::unique_lock guard(lock_);
  // busy_ covers the envelope already taken off the queue but still being sent. Envelopes added
  // during the wait prolong it.
  return idle_.wait_for(guard, timeout, [this] { return queue_.empty() && !busy_; });
}

void EnvelopeSender::run() {
  ensure_alternate_signal_stack();
  std::unique_lock guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) break;  // stopping with nothing left
    std::string envelope = std::move(queue_.front());
    queue_.pop_front();
    // During a pause envelopes are still taken off and discarded, so the queue drains and flush
    // can finish.
    bool blocked = std::chrono::steady_clock::now() < blocked_until_;
    busy_ = true;
    guard.unlock();
    long retry_after = 0;
    if (!blocked) {
      auto sent = post(dsn_, envelope, std::chrono::seconds(15), &retry_after, &abort_);
      if (sent && *sent == 429) {
        guard.lock();
        // The pause lasts as long as the service asked, or 60 seconds when it gave no usable
        // number.
        blocked_until_ = std::chrono::steady_clock::now() + std::chrono::seconds(retry_after > 0 ? retry_after : 60);
        guard.unlock();
      }
    }
    guard.lock();
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
  busy_ = false;
  idle_.notify_all();
}

}  // namespace vestrano::telemetry

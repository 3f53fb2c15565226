#include "net/http_client.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "core/descriptors.hpp"
#include "core/signal_stack.hpp"

namespace vestrano::http {
namespace asio = boost::asio;

namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool header_text_ok(std::string_view s) {
  for (char c : s)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

// Type-erased completion of one transfer, posted to the caller's executor.
struct Completion {
  virtual ~Completion() = default;
  virtual void complete(HttpOutcome outcome) = 0;
  // Called with its registry's lock held; answers what the completion held,
  // to be destroyed once the lock is let go.
  virtual std::shared_ptr<void> take() = 0;
};

// The completions still waiting for their transfers, of one execution
// context. A client can outlive the context its callers run on (the process
// keeps one client for every program it runs; a program's runtime stops with
// requests under way): the context's shutdown, as it is destroyed, takes the
// handlers of its waiting completions, and with them the coroutine frames,
// so that a transfer ending later posts nothing to a context that is gone.
struct WaitingRegistry {
  std::mutex mutex;
  bool shut_down = false;
  std::set<Completion*> waiting;
};

class WaitingCompletions final : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;
  explicit WaitingCompletions(asio::execution_context& context) : service(context) {}
  const std::shared_ptr<WaitingRegistry> registry = std::make_shared<WaitingRegistry>();

 private:
  void shutdown() override {
    std::vector<std::shared_ptr<void>> taken;
    {
      std::lock_guard lock(registry->mutex);
      registry->shut_down = true;
      for (auto* waiting : registry->waiting) taken.push_back(waiting->take());
      registry->waiting.clear();
    }
    // The handlers go once the lock is let go: a frame's destructor may end
    // or start another request.
  }
};

template <class Handler>
struct CompletionOf final : Completion {
  explicit CompletionOf(Handler h) {
    auto executor = asio::get_associated_executor(h);
    auto& context = asio::query(executor, asio::execution::context);
    registry = asio::use_service<WaitingCompletions>(context).registry;
    auto work = asio::prefer(executor, asio::execution::outstanding_work.tracked);
    std::lock_guard lock(registry->mutex);
    if (registry->shut_down) return;  // nothing left to run it on
    held.emplace(Held{std::move(h), std::move(work)});
    registry->waiting.insert(this);
  }
  ~CompletionOf() override {
    std::optional<Held> left;
    std::lock_guard lock(registry->mutex);
    registry->waiting.erase(this);
    if (held) left.emplace(std::move(*held));
    held.reset();
  }
  void complete(HttpOutcome outcome) override {
    std::lock_guard lock(registry->mutex);
    if (!held) return;  // its context was shut down
    registry->waiting.erase(this);
    // Posted under the lock: the context's shutdown, waiting for it, then
    // finds the handler in the context's queue and destroys it there.
    auto executor = asio::get_associated_executor(held->handler);
    asio::post(executor, [h = std::move(*held), o = std::move(outcome)]() mutable {
      std::move(h.handler)(std::move(o));
    });
    held.reset();
  }
  std::shared_ptr<void> take() override {
    auto taken = std::make_shared<Held>(std::move(*held));
    held.reset();
    return taken;
  }

  struct Held {
    Handler handler;
    decltype(asio::prefer(std::declval<asio::associated_executor_t<Handler>>(),
                          asio::execution::outstanding_work.tracked)) work;
  };
  std::shared_ptr<WaitingRegistry> registry;
  std::optional<Held> held;
};

struct Transfer {
  HttpRequest request;
  std::unique_ptr<Completion> completion;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  curl_mime* mime = nullptr;
  HttpResponse response;
  bool headers_done = false;
  bool sink_aborted = false;
  bool head_seen = false;
  // The most of the body kept: the request's error_body_limit once the
  // answer's status is 400 or above.
  std::size_t kept_body_limit = std::numeric_limits<std::size_t>::max();
  // The body's stated length, when the answer states one.
  std::optional<std::size_t> stated_length;
  // The transfer was ended past kept_body_limit with the stated length
  // counted: the answer is whole as far as its reader goes.
  bool body_cut = false;
  std::atomic<bool> cancelled{false};
  char error_buffer[CURL_ERROR_SIZE] = {0};

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (header_list) curl_slist_free_all(header_list);
    if (mime) curl_mime_free(mime);
  }
};

// Opens the socket for a `public_addresses_only` request after checking the
// address curl is about to connect to; a refused address fails the connect.
curl_socket_t open_public_socket(void*, curlsocktype purpose, curl_sockaddr* address) {
  if (purpose != CURLSOCKTYPE_IPCXN || !is_public_address(&address->addr)) return CURL_SOCKET_BAD;
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// The same where the request also takes loopback addresses.
curl_socket_t open_public_or_loopback_socket(void*, curlsocktype purpose, curl_sockaddr* address) {
  if (purpose != CURLSOCKTYPE_IPCXN || !(is_public_address(&address->addr) || is_loopback_address(&address->addr)))
    return CURL_SOCKET_BAD;
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Every other connection's socket, close-on-exec from the start: curl's own
// socket() call leaves it inheritable.
curl_socket_t open_cloexec_socket(void*, curlsocktype, curl_sockaddr* address) {
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  std::string_view trimmed = trim_ows(line);
  if (line.starts_with("HTTP/")) {
    // A new response head (after 1xx or an authentication round).
    t->response.headers.clear();
    t->headers_done = false;
  } else if (trimmed.empty()) {
    t->headers_done = true;
  } else if (auto colon = trimmed.find(':'); colon != std::string_view::npos) {
    t->response.headers.emplace_back(std::string(trimmed.substr(0, colon)),
                                     std::string(trim_ows(trimmed.substr(colon + 1))));
  }
  return size * count;
}

// The most room a stated Content-Length makes the client set aside before
// the bytes come.
constexpr curl_off_t kReservedBodyLimit = curl_off_t{64} << 20;

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view chunk(data, size * count);
  if (!t->head_seen) {
    t->head_seen = true;
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (t->request.head_sink && !t->request.head_sink(static_cast<std::uint16_t>(status), t->response.headers)) {
      t->sink_aborted = true;
      return 0;
    }
    // A collected body of a stated length is given its room at once: grown
    // piece by piece, a megabyte was copied and its memory faulted in again
    // at every doubling. A length past the bound is taken as a hint only.
    const bool error_kept = status >= 400 && t->request.error_body_limit;
    if (error_kept) t->kept_body_limit = *t->request.error_body_limit;
    curl_off_t length = -1;
    if (!t->request.body_sink && curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0) {
      t->stated_length = static_cast<std::size_t>(length);
      if (error_kept && t->request.error_body_head && *t->stated_length > t->kept_body_limit)
        t->kept_body_limit = std::min(t->kept_body_limit, *t->request.error_body_head);
      t->response.body.reserve(std::min({static_cast<std::size_t>(length), static_cast<std::size_t>(kReservedBodyLimit),
                                         t->kept_body_limit}));
    }
  }
  if (t->request.body_sink) {
    if (!t->request.body_sink(chunk)) {
      t->sink_aborted = true;
      return 0;
    }
  } else {
    const std::size_t room = t->kept_body_limit - std::min(t->kept_body_limit, t->response.body.size());
    t->response.body.append(chunk.substr(0, room));
    t->response.body_dropped += chunk.size() - std::min(room, chunk.size());
    // Past what is kept, the rest of a stated length is only counted: the
    // bytes are not received (the connection closes with the transfer).
    if (t->response.body_dropped > 0 && t->stated_length) {
      t->response.body_dropped = std::max(*t->stated_length, t->response.body_size()) - t->response.body.size();
      t->body_cut = true;
      return 0;
    }
  }
  return chunk.size();
}

struct ExtraCa {
  std::vector<X509*> certs;
  ~ExtraCa() {
    for (auto* c : certs) X509_free(c);
  }
};

CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* user) {
  auto* extra = static_cast<ExtraCa*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  for (auto* cert : extra->certs) X509_STORE_add_cert(store, cert);
  return CURLE_OK;
}

HttpError::Kind classify_curl(CURLcode code, bool headers_done) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::Kind::Timeout;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_READ_ERROR:
      return HttpError::Kind::Build;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return HttpError::Kind::Connect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_PARTIAL_FILE:
      return headers_done ? HttpError::Kind::Body : HttpError::Kind::Send;
    case CURLE_WRITE_ERROR:
      return HttpError::Kind::Body;
    default:
      return HttpError::Kind::Other;
  }
}

// One lock per kind of data a curl share holds.
using ShareLocks = std::array<std::mutex, CURL_LOCK_DATA_LAST>;

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* locks) {
  (*static_cast<ShareLocks*>(locks))[data].lock();
}

void unlock_share(CURL*, curl_lock_data data, void* locks) { (*static_cast<ShareLocks*>(locks))[data].unlock(); }

class CurlClient final : public HttpClient, public std::enable_shared_from_this<CurlClient> {
 public:
  explicit CurlClient(HttpClientOptions options) : options_(std::move(options)) {
    static std::once_flag global_init;
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (options_.extra_ca_file) load_extra_ca(*options_.extra_ca_file);
    multi_ = curl_multi_init();
    // The multi handle's wake-up socket pair is made without close-on-exec,
    // and no option reaches it.
    mark_descriptors_close_on_exec();
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    share_ = curl_share_init();
    // Easy handles join the share on the callers' threads and leave it on
    // the client's own: without these locks the share's count of its users
    // could lose a change, and its cleanup then refuses for ever.
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &lock_share);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &unlock_share);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, &share_locks_);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    thread_ = std::thread([this] { run(); });
  }

  ~CurlClient() override {
    stop_.store(true);
    curl_multi_wakeup(multi_);
    thread_.join();
    curl_multi_cleanup(multi_);
    curl_share_cleanup(share_);
  }

  asio::awaitable<HttpOutcome> send(HttpRequest request) override {
    auto self = shared_from_this();  // keeps the client alive while the request runs
    auto initiation = [client = this](auto handler, HttpRequest req) { client->start(std::move(handler), std::move(req)); };
    HttpOutcome outcome = co_await asio::async_initiate<decltype(asio::use_awaitable), void(HttpOutcome)>(
        initiation, asio::use_awaitable, std::move(request));
    co_return outcome;
  }

 private:
  template <class Handler>
  void start(Handler handler, HttpRequest request) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto transfer = std::make_shared<Transfer>();
    transfer->request = std::move(request);
    transfer->completion = std::make_unique<CompletionOf<Handler>>(std::move(handler));
    if (auto error = prepare(*transfer)) {
      transfer->completion->complete(std::unexpected(std::move(*error)));
      return;
    }
    if (slot.is_connected()) {
      std::weak_ptr<Transfer> weak = transfer;
      auto self = shared_from_this();
      slot.assign([weak, self](asio::cancellation_type) {
        if (auto t = weak.lock()) {
          t->cancelled.store(true);
          curl_multi_wakeup(self->multi_);
        }
      });
    }
    {
      std::lock_guard lock(mutex_);
      incoming_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
  }

  void load_extra_ca(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string pem = ss.str();
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) extra_ca_.certs.push_back(cert);
    BIO_free(bio);
  }

  std::optional<HttpError> prepare(Transfer& t) {
    auto build_error = [](std::string text) { return HttpError{HttpError::Kind::Build, std::move(text)}; };
    const auto& req = t.request;
    if (!(req.url.starts_with("http://") || req.url.starts_with("https://")))
      return build_error("only http and https URLs are allowed: " + req.url);
    if (req.method.empty() || !header_text_ok(req.method) || req.method.find(' ') != std::string::npos)
      return build_error("invalid method");
    t.easy = curl_easy_init();
    if (!t.easy) return build_error("curl_easy_init failed");
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, req.follow_redirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SHARE, share_);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_buffer);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
    auto timeout = req.timeout.value_or(options_.default_timeout);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    if (options_.tcp_keepalive_idle) {
      curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
      curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, static_cast<long>(options_.tcp_keepalive_idle->count()));
    }
    if (!options_.user_agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, options_.user_agent.c_str());
    if (!extra_ca_.certs.empty()) {
      curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &on_ssl_ctx);
      curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &extra_ca_);
    }
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    if (req.public_addresses_only) {
      curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION,
                       req.loopback_addresses_allowed ? &open_public_or_loopback_socket : &open_public_socket);
      curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
      curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    } else {
      curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &open_cloexec_socket);
    }
    // libcurl sends a request again on a new connection only when the one it
    // went out on was reused and died before any byte of the answer came
    // back; on a connection of its own a lost answer stays a failure. (An
    // HTTP/2 stream the server refused is still sent again: a refused stream
    // was not processed.) The connection goes back to the pool afterwards,
    // for the reads that follow.
    if (req.sent_once()) curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);

    bool has_expect = false;
    for (const auto& [name, value] : req.headers) {
      if (name.empty() || !header_text_ok(name) || !header_text_ok(value) || name.find(':') != std::string::npos)
        return build_error("invalid header: " + name);
      if (iequals(name, "Expect")) has_expect = true;
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      t.header_list = curl_slist_append(t.header_list, line.c_str());
    }
    if (!has_expect) t.header_list = curl_slist_append(t.header_list, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list);

    if (req.method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (req.method != "GET") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }
    if (const auto* bytes = std::get_if<std::string>(&req.body)) {
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, bytes->data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes->size()));
    } else if (const auto* multipart = std::get_if<Multipart>(&req.body)) {
      t.mime = curl_mime_init(e);
      for (const auto& part : multipart->parts) {
        curl_mimepart* p = curl_mime_addpart(t.mime);
        curl_mime_name(p, part.name.c_str());
        if (part.file) {
          if (curl_mime_filedata(p, part.file->c_str()) != CURLE_OK)
            return build_error("cannot read multipart file " + part.file->string());
        } else {
          curl_mime_data(p, part.data.data(), part.data.size());
        }
        if (part.filename) curl_mime_filename(p, part.filename->c_str());
        if (part.content_type) curl_mime_type(p, part.content_type->c_str());
      }
      curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
      if (req.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }
    return std::nullopt;
  }

  void finish(Transfer* raw, std::optional<HttpError> error) {
    auto it = active_.find(raw);
    std::shared_ptr<Transfer> t = it->second;
    active_.erase(it);
    curl_multi_remove_handle(multi_, t->easy);
    if (error) {
      t->completion->complete(std::unexpected(std::move(*error)));
      return;
    }
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    t->response.status = static_cast<std::uint16_t>(status);
    t->completion->complete(std::move(t->response));
  }

  void run() {
    ensure_alternate_signal_stack();
    while (!stop_.load()) {
      std::deque<std::shared_ptr<Transfer>> fresh;
      {
        std::lock_guard lock(mutex_);
        fresh.swap(incoming_);
      }
      for (auto& t : fresh) {
        active_.emplace(t.get(), t);
        curl_multi_add_handle(multi_, t->easy);
      }
      std::vector<Transfer*> cancelled;
      for (auto& [raw, t] : active_)
        if (t->cancelled.load()) cancelled.push_back(raw);
      for (auto* raw : cancelled) finish(raw, HttpError{HttpError::Kind::Cancelled, "request cancelled"});

      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* raw = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
        CURLcode code = msg->data.result;
        if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && raw->body_cut)) {
          finish(raw, std::nullopt);
        } else {
          std::string text = raw->error_buffer[0] ? std::string(raw->error_buffer) : curl_easy_strerror(code);
          auto kind = raw->sink_aborted ? HttpError::Kind::Body : classify_curl(code, raw->headers_done);
          finish(raw, HttpError{kind, std::move(text)});
        }
      }
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    for (auto& [raw, t] : active_) {
      curl_multi_remove_handle(multi_, t->easy);
      t->completion->complete(std::unexpected(HttpError{HttpError::Kind::Cancelled, "client stopped"}));
    }
    active_.clear();
    std::lock_guard lock(mutex_);
    for (auto& t : incoming_)
      t->completion->complete(std::unexpected(HttpError{HttpError::Kind::Cancelled, "client stopped"}));
    incoming_.clear();
  }

  HttpClientOptions options_;
  ExtraCa extra_ca_;
  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;
  ShareLocks share_locks_;
  std::mutex mutex_;
  std::deque<std::shared_ptr<Transfer>> incoming_;
  std::map<Transfer*, std::shared_ptr<Transfer>> active_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (iequals(key, name)) return std::string_view(value);
  return std::nullopt;
}

bool Multipart::streams_file() const {
  for (const auto& part : parts)
    if (part.file) return true;
  return false;
}

void HttpRequest::set_header(std::string_view name, std::string value) {
  std::erase_if(headers, [&](const auto& h) { return iequals(h.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
}

void HttpRequest::set_json_body(std::string text) {
  set_header("Content-Type", "application/json");
  body = std::move(text);
}

bool HttpRequest::sent_once() const {
  if (method == "GET" || method == "HEAD" || method == "OPTIONS") return false;
  if (method == "PUT" || method == "DELETE") return side_effects;
  return true;
}

std::optional<HttpRequest> HttpRequest::try_clone() const {
  if (const auto* multipart = std::get_if<Multipart>(&body); multipart && multipart->streams_file())
    return std::nullopt;
  if (body_sink) return std::nullopt;
  return *this;
}

const std::string* HttpRequest::body_bytes() const { return std::get_if<std::string>(&body); }

std::shared_ptr<HttpClient> make_curl_client(HttpClientOptions options) {
  return std::make_shared<CurlClient>(std::move(options));
}

std::optional<std::filesystem::path> extra_ca_file_from_env() {
  const char* value = std::getenv("VESTRANO_EXTRA_CA_FILE");
  if (!value || !*value) return std::nullopt;
  return std::filesystem::path(value);
}

std::shared_ptr<HttpClient> shared_platform_client() {
  static std::shared_ptr<HttpClient> client = [] {
    HttpClientOptions options;
    options.extra_ca_file = extra_ca_file_from_env();
    options.tcp_keepalive_idle = std::chrono::seconds(30);
    return make_curl_client(std::move(options));
  }();
  return client;
}

std::string_view kind_name(HttpError::Kind kind) {
  switch (kind) {
    case HttpError::Kind::Build: return "build";
    case HttpError::Kind::Connect: return "connect";
    case HttpError::Kind::Timeout: return "timeout";
    case HttpError::Kind::Send: return "send";
    case HttpError::Kind::Body: return "body";
    case HttpError::Kind::Cancelled: return "cancelled";
    case HttpError::Kind::Other: return "other";
  }
  return "other";
}


namespace {

bool is_public_ipv4(std::uint32_t a) {  // host byte order
  auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
  return !(in(0x00000000, 8)        // this network
           || in(0x0A000000, 8)     // private
           || in(0x64400000, 10)    // shared address space
           || in(0x7F000000, 8)     // loopback
           || in(0xA9FE0000, 16)    // link-local
           || in(0xAC100000, 12)    // private
           || in(0xC0000000, 24)    // protocol assignments
           || in(0xC0000200, 24)    // documentation
           || in(0xC0A80000, 16)    // private
           || in(0xC6120000, 15)    // benchmarking
           || in(0xC6336400, 24)    // documentation
           || in(0xCB007100, 24)    // documentation
           || in(0xE0000000, 4)     // multicast
           || in(0xF0000000, 4));   // reserved and broadcast
}

}  // namespace

bool is_loopback_address(const ::sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family != AF_INET6) return false;
  const unsigned char* b = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr;
  for (int i = 0; i < 10; ++i)
    if (b[i] != 0) return false;
  if (b[10] == 0xFF && b[11] == 0xFF) return b[12] == 127;  // ::ffff:127.x.y.z
  if (b[10] != 0 || b[11] != 0) return false;
  for (int i = 12; i < 15; ++i)
    if (b[i] != 0) return false;
  return b[15] == 1;  // ::1
}

bool is_public_address(const ::sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return is_public_ipv4(ntohl(v4->sin_addr.s_addr));
  }
  if (address->sa_family != AF_INET6) return false;
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
  const unsigned char* b = v6->sin6_addr.s6_addr;
  auto zero = [b](int from, int to) {
    for (int i = from; i < to; ++i)
      if (b[i] != 0) return false;
    return true;
  };
  auto v4_at_end = [b] {
    return (std::uint32_t{b[12]} << 24) | (std::uint32_t{b[13]} << 16) | (std::uint32_t{b[14]} << 8) | b[15];
  };
  if (zero(0, 10) && b[10] == 0xFF && b[11] == 0xFF) return is_public_ipv4(v4_at_end());  // ::ffff:a.b.c.d
  if (zero(0, 12)) return false;  // ::, ::1 and the old IPv4-compatible forms
  if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B && zero(4, 12))
    return is_public_ipv4(v4_at_end());  // 64:ff9b::/96 translation
  if ((b[0] & 0xFE) == 0xFC) return false;                  // unique local fc00::/7
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;  // link-local fe80::/10
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return false;  // site-local fec0::/10
  if (b[0] == 0xFF) return false;                           // multicast
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8) return false;  // documentation
  return true;
}

}  // namespace vestrano::http

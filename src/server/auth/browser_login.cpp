/*
 * Signs a user in through the system browser using PKCE and a one-time listener on the loopback
 * address. browser_login opens the listener, builds the sign-in address around its port, opens the
 * browser and waits until a valid callback, a refusal, the deadline or a cancel ends the wait. The
 * code from the callback is then exchanged for tokens, the session is saved, and only after that
 * is the browser redirected to a page showing the outcome. WaitState ties listener, deadline and
 * cancel together on one strand, while two mutex-guarded globals hold the newest attempt's cancel
 * signal and the cached device hash.
 */
#include "server/auth/browser_login.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <mutex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/descriptors.hpp"
#include "core/error_codes.hpp"
#include "core/held_secrets.hpp"
#include "core/error_report.hpp"
#include "core/runtime.hpp"
#include "server/error_mapping.hpp"
#include "server/jws.hpp"
#include "server/text.hpp"
#include "telemetry/reports.hpp"

// The opener process is given this program's environment, which is where it finds the user's
// desktop session.
extern char** environ;

namespace vestrano::server {
namespace asio = boost::asio;
using asio::ip::tcp;
using Json = nlohmann::json;

namespace {

std::mutex g_cancel_mutex;
// Belongs to the newest attempt. It is replaced when another sign-in starts and emptied by
// cancel_browser_login; a finished sign-in leaves its signal here, which is harmless because the
// handler holds only a weak pointer.
std::shared_ptr<CancelSignal> g_cancel_slot;

// Guards the hash below, which is kept for the life of the process once computed; failures are not
// cached.
std::mutex g_device_hash_mutex;
std::optional<std::string> g_device_hash;

// The step and its detail go to the error report, while the caller gets one common code for all
// these failures.
AppError browser_step_failed(std::string_view step, std::string_view error) {
  report_error_line("browser-login", fmt::format("{}: {}", step, error));
  return err::code_error(err::browser_login_failed);
}

std::string done_url(const VendorSettings& settings, std::string_view status) {
  return settings.web_base_url + "/login/desktop/done?status=" + std::string(status);
}

// The zero length and the close tell the browser that the answer is complete. The location is
// inserted as it stands, so it must not contain line breaks.
std::string redirect_response(const std::string& location) {
  return "HTTP/1.1 302 Found\r\nLocation: " + location +
         "\r\nCache-Control: no-store\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

constexpr std::string_view kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The bytes are taken by value so that they live in the coroutine while the write is pending.
// Errors are dropped because a browser that has gone away must not change the result of the
// sign-in.
asio::awaitable<void> send_browser_response(tcp::socket& socket, std::string bytes) {
  auto [ec, n] = co_await asio::async_write(socket, asio::buffer(bytes), asio::as_tuple(asio::use_awaitable));
  (void)ec;
  (void)n;
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
}

// State shared by the listener, the deadline and the cancel signal; touched
// on the listener's strand only.
struct WaitState {
  enum class Stop { None, Cancelled, Timeout };
  explicit WaitState(asio::strand<asio::any_io_executor> s) : strand(s), acceptor(s), deadline(s) {}
  asio::strand<asio::any_io_executor> strand;
  tcp::acceptor acceptor;
  asio::steady_timer deadline;
  // Points at the socket whose request head is being read and is null at other times, so halt can
  // break off a slow read. It refers to a local of wait_for_browser_callback and must be reset
  // before that socket is moved or destroyed.
  tcp::socket* current = nullptr;
  Stop stop = Stop::None;
  // Set once the wait is over; a deadline or cancel that arrives later then changes nothing.
  bool finished = false;

  // The first reason wins, so a cancel followed by the deadline stays a cancel. Closing the
  // acceptor and the current socket makes their pending operations finish with an error, which
  // wakes the waiting coroutine to look at stop.
  void halt(Stop reason) {
    if (finished || stop != Stop::None) return;
    stop = reason;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    if (current) current->close(ignored);
    deadline.cancel();
  }
};

// The socket travels with the code and stays open, because the browser gets its answer only after
// the exchange.
struct CallbackConnection {
  tcp::socket socket;
  std::string code;
};

// Reads the request head of one connection; the request target, or none when
// the head is unusable (the connection is then dropped without an answer).
asio::awaitable<std::optional<std::string>> read_request_target(tcp::socket& socket, std::chrono::milliseconds limit) {
  // One timer covers the whole head and not each line, so a client sending a byte now and then
  // can't hold the listener longer than the limit.
  asio::steady_timer timer(socket.get_executor(), limit);
  timer.async_wait([&socket](boost::system::error_code ec) {
    // A cancelled timer arrives here with an error and must leave the socket open for the answer.
    if (!ec) {
      boost::system::error_code ignored;
      socket.close(ignored);
    }
  });
  // The buffer's maximum size is what enforces the line limit: a longer line fills it before a
  // newline is found, and the read ends with an error.
  asio::streambuf buffer(kListenerLineLimit);
  auto read_line = [&]() -> asio::awaitable<std::optional<std::string>> {
    auto [ec, n] = co_await asio::async_read_until(socket, buffer, '\n', asio::as_tuple(asio::use_awaitable));
    if (ec) co_return std::nullopt;
    std::string line(asio::buffers_begin(buffer.data()), asio::buffers_begin(buffer.data()) + static_cast<long>(n));
    buffer.consume(n);
    co_return line;
  };
  std::optional<std::string> target;
  if (auto line = co_await read_line(); line && is_valid_utf8(*line)) {
    std::string_view rest = *line;
    auto skip = [&] {
      while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
    };
    // Splits on whitespace. For "GET /callback?code=a HTTP/1.1" the first word is dropped and the
    // second, "/callback?code=a", is the target; the method and version are not checked.
    auto word = [&] {
      skip();
      std::size_t n = 0;
      while (n < rest.size() && !std::isspace(static_cast<unsigned char>(rest[n]))) ++n;
      auto w = rest.substr(0, n);
      rest.remove_prefix(n);
      return w;
    };
    word();
    auto second = word();
    if (!second.empty()) {
      target = std::string(second);
      // Headers are read and thrown away up to the blank line, so that the request is consumed
      // before it is answered. The count bounds a client that never sends the blank line. A failed
      // header read ends the loop but keeps the target, unless the socket was closed.
      for (int i = 0; i < 100; ++i) {
        auto header = co_await read_line();
        if (!header || trim_unicode(*header).empty()) break;
      }
    }
  }
  timer.cancel();
  if (!socket.is_open()) co_return std::nullopt;  // the limit ran out
  co_return target;
}

// Serves one connection at a time until something ends the sign-in. Unusable heads are dropped and
// unrelated requests, such as one for an icon, get a 404; in both cases the wait goes on. A
// refusal is answered at once, while a code is returned with its socket still unanswered.
asio::awaitable<Result<CallbackConnection>> wait_for_browser_callback(std::shared_ptr<WaitState> state,
                                                                      const VendorSettings& settings,
                                                                      const BrowserLoginDeps& deps, std::string expected_state) {
  for (;;) {
    tcp::socket socket(state->strand);
    auto [ec] = co_await state->acceptor.async_accept(socket, asio::as_tuple(asio::use_awaitable));
    // Checked before the accept error, because halt closes the acceptor and that shows up as an
    // error too. A timeout also leaves here as cancelled; browser_login reads stop and tells them
    // apart.
    if (state->stop != WaitState::Stop::None) co_return fail(err::code_error(err::browser_login_cancelled));
    if (ec) co_return fail(browser_step_failed("accept", ec.message()));
    state->current = &socket;
    auto target = co_await read_request_target(socket, deps.connection_limit);
    state->current = nullptr;
    // The read may have been broken off by halt. Without this check a missing target would look
    // like a bad client and the loop would go on to accept.
    if (state->stop != WaitState::Stop::None) co_return fail(err::code_error(err::browser_login_cancelled));
    if (!target) continue;
    auto outcome = parse_browser_callback(*target, expected_state);
    if (std::holds_alternative<NotCallback>(outcome)) {
      co_await send_browser_response(socket, std::string(kNotFound));
      continue;
    }
    if (std::holds_alternative<Refused>(outcome)) {
      co_await send_browser_response(socket, redirect_response(done_url(settings, "cancelled")));
      co_return fail(err::code_error(err::browser_login_cancelled));
    }
    co_return CallbackConnection{std::move(socket), std::get<CallbackCode>(outcome).code};
  }
}

asio::awaitable<Result<CurrentUser>> exchange_code(VendorContext& ctx, const std::string& code,
                                                   const PkcePair& pkce, const std::string& device_hash,
                                                   const std::string& redirect_uri) {
  // The sign-in code and its verifier, held for the masking while they are
  // exchanged: an answer that quotes them is masked by value.
  const HeldSecret held_code(code);
  const HeldSecret held_verifier(pkce.verifier);
  nlohmann::ordered_json body;
  body["code"] = code;
  // Only the challenge went through the browser; the verifier leaves this process here for the
  // first time, which lets the server tie the code to this attempt. redirectUri is the same string
  // that was put in the sign-in address.
  body["codeVerifier"] = pkce.verifier;
  body["deviceHash"] = device_hash;
  body["redirectUri"] = redirect_uri;
  http::HttpRequest request;
  request.method = "POST";
  request.url = ctx.url("/auth/desktop/token");
  request.set_json_body(body.dump());
  auto response = co_await send_signed_request(ctx.settings, *ctx.client, std::move(request), std::nullopt);
  if (!response) co_return fail(response.error());
  Json reply = read_server_json_or(*response, Json::object());
  auto status = response->status;
  // Any 4xx means that this exchange was refused, so it is reported with its reply and given the
  // common sign-in failure. Other unsuccessful statuses go through the general mapping below.
  if (status >= 400 && status <= 499) {
    report_error_line("browser-login", fmt::format("/auth/desktop/token {}: {}", status, reply.dump()));
    co_return fail(err::code_error(err::browser_login_failed));
  }
  if (status < 200 || status > 299) co_return fail(err::code_error(map_server_error_response(reply, status)));
  auto tokens = parse_session_tokens(reply);
  if (!tokens) co_return fail(tokens.error());
  // Only a real JSON true counts; a missing flag or a value of another type reads as false.
  bool phone = reply.is_object() && reply.contains("requiresPhoneVerification") &&
               reply["requiresPhoneVerification"].is_boolean() && reply["requiresPhoneVerification"].get<bool>();
  // Saved trimmed and in lower case; a blank or missing email is passed on as none and not as an
  // empty string.
  std::optional<std::string> email;
  if (reply.is_object() && reply.contains("email") && reply["email"].is_string()) {
    auto normalised = lower_unicode(trim_unicode(reply["email"].get<std::string>()));
    if (!normalised.empty()) email = std::move(normalised);
  }
  // After any refresh under way: a refresh of the session before this one
  // never overwrites or clears the session this sign-in stores.
  auto refreshing = co_await ctx.session_refresh_lock.lock();
  co_return co_await ctx.store->save_stored_session(std::move(email), tokens->first, tokens->second, phone);
}

}  // namespace

// Matches exactly, so "Login" with a capital letter gives no screen.
std::optional<Screen> parse_screen(std::string_view text) {
  if (text == "login") return Screen::Login;
  if (text == "register") return Screen::Register;
  return std::nullopt;
}

// The argument counts random bytes, not characters: the text is about a third longer, so 32 bytes
// give at least 43 characters. The URL alphabet lets the token go into a query.
Result<std::string> generate_random_token(std::size_t bytes) {
  auto random = try_random_bytes(bytes);
  if (!random) return fail(err::code_error(err::server_generic));
  return base64::encode_url(*random);
}

Result<PkcePair> generate_pkce_pair() {
  auto verifier = generate_random_token(32);
  if (!verifier) return fail(verifier.error());
  // The S256 challenge is the encoded form of the raw digest, not of its hex text. Each pair of
  // hex digits is therefore turned back into one byte, "0a" into 10, and 64 digits give 32 bytes.
  // The digest is taken over the encoded verifier, the same text that is sent later.
  std::string digest = sha256_hex(*verifier);
  std::string raw;
  for (std::size_t i = 0; i < digest.size(); i += 2) raw.push_back(static_cast<char>(std::stoi(digest.substr(i, 2), nullptr, 16)));
  return PkcePair{*verifier, base64::encode_url(raw)};
}

// Encodes as an HTML form does: "a b/c" becomes "a+b%2Fc". Iterating as unsigned char keeps bytes
// above 127 valid for isalnum and within two hex digits, so UTF-8 text is escaped byte by byte.
std::string form_urlencode(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') out.push_back(static_cast<char>(c));
    else if (c == ' ') out.push_back('+');
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

Result<std::string> build_login_url(std::string_view web_base, Screen screen, std::string_view language,
                                    std::string_view redirect_uri, std::string_view state, std::string_view challenge) {
  std::string url = std::string(web_base) + (screen == Screen::Login ? "/login" : "/register") + "?";
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"client", "desktop"},   {"redirect_uri", redirect_uri},        {"state", state},
      {"code_challenge", challenge}, {"code_challenge_method", "S256"}, {"lang", language}};
  bool first = true;
  for (auto [name, value] : pairs) {
    if (!first) url += '&';
    first = false;
    url += form_urlencode(name) + "=" + form_urlencode(value);
  }
  // Values are escaped above, but the base comes from the settings as it is, so the finished
  // address is checked before it reaches an opener.
  if (!boost::urls::parse_absolute_uri(url)) return fail(browser_step_failed("login_url", "invalid URL " + url));
  return url;
}

// Returns the first parameter with that name. One present without a value gives an empty string,
// which callers can tell from a missing one.
std::optional<std::string> query_param(std::string_view url, std::string_view name) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::nullopt;
  for (auto param : parsed->params()) {  // decoded, "+" read as a space
    if (param.key == name) return std::string(param.has_value ? param.value : std::string());
  }
  return std::nullopt;
}

CallbackOutcome parse_browser_callback(std::string_view target, std::string_view state) {
  // A request line carries only the path and query, so a fixed scheme and host are put in front to
  // make a full address the parser accepts.
  std::string url = "http://127.0.0.1" + std::string(target);
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return NotCallback{};
  if (parsed->encoded_path() != "/callback") return NotCallback{};
  // The state is compared before error or code is looked at, so a request that doesn't know this
  // attempt's state can neither end the sign-in nor supply a code. With state "s1",
  // "/callback?state=s1&code=x" gives the code x, and "/callback?state=s2&error=y" is treated as
  // no callback at all.
  auto got_state = query_param(url, "state");
  if (!got_state || *got_state != state) return NotCallback{};
  // An error parameter counts by its presence, whatever its value, and wins over a code in the
  // same request.
  for (auto param : parsed->params())
    if (param.key == "error") return Refused{};
  auto code = query_param(url, "code");
  if (code && !code->empty()) return CallbackCode{*code};
  return NotCallback{};
}

Result<std::string> compute_device_hash(const VendorSettings& settings, const BrowserLoginDeps& deps) {
  {
    std::lock_guard lock(g_device_hash_mutex);
    if (g_device_hash) return *g_device_hash;
  }
  std::string id;
  // A failed read and a blank identifier end the same way, with an empty id. Trimming and lower
  // case make the hash independent of how the file is written.
  if (deps.machine_id) {
    if (auto value = deps.machine_id()) id = lower_unicode(trim_unicode(*value));
  }
  if (id.empty()) {
    // Reported to the developers; nothing of the seller's went wrong, so the
    // journal gets no record.
    print_error_line("[fingerprint] brak identyfikatora maszyny");
    telemetry::capture_error_message("fingerprint", "brak identyfikatora maszyny");
    return fail(err::code_error(err::server_generic));
  }
  std::string hash = sha256_hex(settings.device_hash_prefix + id);
  std::lock_guard lock(g_device_hash_mutex);
  // The lock is not held while the identifier is read, so two callers may both compute the hash.
  // The first one stored is kept and returned to both.
  if (!g_device_hash) g_device_hash = hash;
  return *g_device_hash;
}

void forget_device_hash() {
  std::lock_guard lock(g_device_hash_mutex);
  g_device_hash.reset();
}

// Both tokens are required: if either is missing, not a string or blank, the whole reply is
// refused, so a half session is never saved.
Result<std::pair<std::string, std::string>> parse_session_tokens(const Json& reply) {
  auto token = [&](const char* key) -> std::string {
    if (!reply.is_object() || !reply.contains(key) || !reply[key].is_string()) return {};
    return trim_unicode(reply[key].get<std::string>());
  };
  auto access = token("accessToken");
  auto refresh = token("refreshToken");
  if (access.empty() || refresh.empty()) return fail(err::code_error(err::server_generic));
  return std::pair{access, refresh};
}

void cancel_browser_login() {
  std::shared_ptr<CancelSignal> signal;
  {
    std::lock_guard lock(g_cancel_mutex);
    // The signal is taken out under the lock but emitted after it is released, so its handlers
    // never run with the mutex held. A second call finds the slot empty and does nothing.
    signal = std::move(g_cancel_slot);
    g_cancel_slot.reset();
  }
  if (signal) signal->emit();
}

asio::awaitable<Result<CurrentUser>> browser_login(VendorContext& ctx, const BrowserLoginDeps& deps, Screen screen,
                                                   std::string language) {
  // Done first because it can fail without the network; nothing has been opened by then.
  auto device_hash = compute_device_hash(ctx.settings, deps);
  if (!device_hash) co_return fail(device_hash.error());

  auto executor = co_await asio::this_coro::executor;
  auto state = std::make_shared<WaitState>(asio::make_strand(executor));
  boost::system::error_code ec;
  state->acceptor.open(tcp::v4(), ec);
  // Port 0 lets the system pick a free port, and binding to the loopback address keeps other
  // machines out. The listener must exist before the address is built, since the chosen port is
  // part of redirect_uri, and a fast browser finds it already listening.
  if (!ec) state->acceptor.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0), ec);
  if (!ec) state->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) co_return fail(browser_step_failed("bind", ec.message()));
  auto local = state->acceptor.local_endpoint(ec);
  if (ec) co_return fail(browser_step_failed("local_addr", ec.message()));
  const std::string redirect_uri = fmt::format("http://127.0.0.1:{}/callback", local.port());

  auto pkce = generate_pkce_pair();
  if (!pkce) co_return fail(pkce.error());
  auto attempt_state = generate_random_token(16);
  if (!attempt_state) co_return fail(attempt_state.error());
  auto url = build_login_url(ctx.settings.web_base_url, screen, language, redirect_uri, *attempt_state, pkce->challenge);
  if (!url) co_return fail(url.error());

  auto signal = std::make_shared<CancelSignal>();
  std::shared_ptr<CancelSignal> older;
  {
    std::lock_guard lock(g_cancel_mutex);
    older = std::exchange(g_cancel_slot, signal);
  }
  if (older) older->emit();  // an older waiting sign-in ends as cancelled

  // The address is copied into the closure, while deps is referenced and must stay alive until the
  // opener has finished.
  auto open = [&deps, address = *url]() -> Status {
    return deps.open_url ? deps.open_url(address) : fail_message("no opener");
  };
  Status opened;
  if (deps.opener_pool)
    opened = co_await run_blocking(*deps.opener_pool, std::move(open));
  else
    opened = open();
  if (!opened) {
    report_error_line("browser-login", fmt::format("open_url: {}", opened.error().full_text()));
    if (!deps.hand_to_page) co_return fail(err::code_error(err::browser_no_browser));
    // The listener keeps waiting: the page opens the address in a tab of its
    // own browser, whose redirect reaches the same callback.
    report_error_line("browser-login", "nie otwarto przeglądarki systemowej; adres logowania przekazano stronie programu");
    deps.hand_to_page(*url);
  }

  // The handlers hold the state weakly, so neither a signal left in the global slot nor the timer
  // keeps a finished wait alive. The cancel may come from another thread and is therefore posted
  // to the strand.
  std::weak_ptr<WaitState> weak = state;
  signal->on_emit([weak] {
    if (auto s = weak.lock()) asio::post(s->strand, [s] { s->halt(WaitState::Stop::Cancelled); });
  });
  state->deadline.expires_after(deps.browser_wait);
  state->deadline.async_wait([weak](boost::system::error_code wait_ec) {
    if (wait_ec) return;
    if (auto s = weak.lock()) s->halt(WaitState::Stop::Timeout);
  });

  std::optional<Result<CallbackConnection>> waited;
  // The wait runs on the strand, where halt runs too, so the two never touch the state at once.
  // The closure may capture locals by reference because it is awaited right here.
  co_await asio::co_spawn(
      state->strand,
      [&]() -> asio::awaitable<void> {
        waited.emplace(co_await wait_for_browser_callback(state, ctx.settings, deps, *attempt_state));
      },
      asio::use_awaitable);
  // Goes back to the strand to close the wait and read the reason in one step. From here on a
  // cancel has no effect, so the exchange runs to its end.
  auto stop = co_await asio::co_spawn(
      state->strand,
      [s = state.get()]() -> asio::awaitable<WaitState::Stop> {
        s->finished = true;
        boost::system::error_code ignored;
        s->acceptor.close(ignored);
        s->deadline.cancel();
        co_return s->stop;
      },
      asio::use_awaitable);
  // A stop takes precedence over what the listener returned: if the deadline or a cancel got in
  // before the step above, a code already received is not used.
  if (stop == WaitState::Stop::Timeout) co_return fail(err::code_error(err::browser_login_timeout));
  if (stop == WaitState::Stop::Cancelled) co_return fail(err::code_error(err::browser_login_cancelled));
  if (!*waited) co_return fail(waited->error());

  auto result = co_await exchange_code(ctx, (*waited)->code, *pkce, *device_hash, redirect_uri);
  // Sent after the exchange, so the page shows whether the session was really saved and not merely
  // that a code arrived.
  co_await send_browser_response((*waited)->socket, redirect_response(done_url(ctx.settings, result ? "ok" : "error")));
  co_return result;
}

// Leaves opener_pool and hand_to_page unset; a caller that wants the opener off its own thread, or
// a fallback to the page, sets them itself.
BrowserLoginDeps system_browser_login_deps() {
  BrowserLoginDeps deps;
  deps.open_url = [](const std::string& url) -> Status {
    pid_t pid = 0;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    // Whatever a library opened in the meantime stays with this program.
    mark_descriptors_close_on_exec();
    // posix_spawnp returns the error number itself, so rc and not errno is turned into text. The
    // address is passed as a single argument.
    int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc != 0) return fail_message(fmt::format("nie można uruchomić xdg-open: {}", std::strerror(rc)));
    int status = 0;
    // Waiting collects the child process and gives its exit status, but blocks the thread until
    // xdg-open ends. An opener that starts and then exits with a non-zero status counts as a
    // failure too.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail_message("xdg-open nie otworzył przeglądarki");
    return {};
  };
  deps.machine_id = []() -> Result<std::string> {
    // The files are tried in order and only the first line is read; a missing file or an empty
    // first line moves on to the next path.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
      std::ifstream in(path);
      std::string id;
      if (in && std::getline(in, id) && !id.empty()) return id;
    }
    return fail_message("brak identyfikatora maszyny");
  };
  return deps;
}

}  // namespace vestrano::server

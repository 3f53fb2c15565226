/*
 * Plays the vendor's API and sign-in site on a loopback server, with users, sessions,
 * integrations, images and backups in memory. A request enters handle(), which records it and may
 * hold it back; answer_locked() then lets a queued echo or scripted status stand in for the route,
 * or else runs handle_locked(), where the routes are. sign() wraps reply data in a JWS bound to
 * the request. Tests arrange state and one-shot faults through the setters, under the same mutex
 * as the routes; functions ending in _locked expect it to be held.
 */
#include "fakes/vendor_server.hpp"

#include <algorithm>

#include <charconv>
#include <chrono>

#include <fmt/format.h>
#include <openssl/sha.h>

#include "core/base64.hpp"
#include "core/hex.hpp"
#include "core/ids.hpp"
#include "core/time.hpp"
#include "fakes/test_keys.hpp"

namespace vestrano::fakes {
using Json = nlohmann::json;

namespace {

// The signed claims carry these as `iss` and `aud`, and settings() hands the same values to the
// program. kClientName is also the `kid` of replies and seals, while kTokenKeyId is that of token
// packages.
constexpr std::string_view kClientName = "vestrano-desktop";
constexpr std::string_view kApiName = "vestrano-api";
constexpr std::string_view kTokenKeyId = "vestrano-tok-1";

// Gives the 32 raw bytes, not text: callers put them into hex for digests or into Base64url for
// the PKCE check.
std::string sha256_raw(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string rfc3339(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// An unsigned reply, for browser pages, files and images, where no signed envelope is used.
FakeResponse plain(int status, std::string body = {}) {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// Starts at 1 to skip the leading slash. "/integrations/7/connect" gives "integrations", "7" and
// "connect"; a slash at the end adds one empty part.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 1;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// The length of the unpadded Base64 text of `bytes` bytes.
std::size_t base64_length(std::size_t bytes) { return (4 * bytes + 2) / 3; }

// A seal of exactly `length` bytes: its claims carry a member "note" of
// spaces, and its header one of its own as well, since no Base64 text is
// 4n + 1 characters long. None when `length` is below the plain seal's.
std::optional<std::string> seal_of_length(const Json& header, const Json& claims, std::size_t length) {
  const std::string& key = fake_vendor_keys().response.private_pem;
  const std::string plain = sign_jws(key, header.dump(), claims.dump());
  // The signature's length depends on the key alone, not on the text signed, so it can be measured
  // once on the plain seal. A 3072-bit key gives 384 bytes, which are 512 characters.
  const std::size_t signature = plain.size() - plain.rfind('.') - 1;
  Json noted = claims;
  noted["note"] = "";
  // The size of the claims with an empty note. Each space put into the note then adds exactly one
  // byte.
  const std::size_t least_claims = noted.dump().size();
  // One more space in the header makes its Base64 text one or two characters longer, which moves
  // what is left for the claims off a length of 4n + 1.
  for (std::size_t extra = 0; extra < 4; ++extra) {
    Json padded = header;
    padded["note"] = std::string(extra, ' ');
    // The two ones are the dots between the three parts.
    const std::size_t fixed = base64_length(padded.dump().size()) + 1 + 1 + signature;
    if (length < fixed) return std::nullopt;
    // Looks for a byte count whose Base64 text fills the rest exactly. With 100 characters left,
    // 75 bytes fit. With 101 left, 75 bytes give 100 characters and 76 give 102, so neither fits
    // and the next header is tried.
    for (std::size_t bytes = (length - fixed) * 3 / 4; bytes <= (length - fixed) * 3 / 4 + 1; ++bytes) {
      // The first test also keeps the subtraction below from wrapping around, as both sizes are
      // unsigned.
      if (bytes < least_claims || base64_length(bytes) != length - fixed) continue;
      noted["note"] = std::string(bytes - least_claims, ' ');
      std::string seal = sign_jws(key, padded.dump(), noted.dump());
      if (seal.size() == length) return seal;
    }
  }
  return std::nullopt;
}

}  // namespace

// The keys are asked for before the server starts, so no request waits for RSA key generation.
// From here on preset_fake_vendor_keys() returns false.
FakeVendorServer::FakeVendorServer(std::uint16_t port) {
  (void)fake_vendor_keys();
  server_ = std::make_unique<LoopbackServer>([this](const FakeRequest& r) { return handle(r); }, port);
}

// The handler uses this object's members, so the server goes before them.
FakeVendorServer::~FakeVendorServer() { server_.reset(); }

std::string FakeVendorServer::origin() const { return server_->origin(); }
std::chrono::nanoseconds FakeVendorServer::cpu_time() const { return server_->cpu_time(); }

// Starts from the program's default settings and points both the API and the web site at this
// server. The public halves of the fake keys go in, so that what sign() and the token route sign
// can be verified. The list of health probes is emptied.
server::VendorSettings FakeVendorServer::settings() const {
  auto s = server::default_vendor_settings();
  s.api_base_url = origin();
  s.web_base_url = origin();
  s.response_key_pem = fake_vendor_keys().response.public_pem;
  s.token_key_pem = fake_vendor_keys().token.public_pem;
  s.client_name = std::string(kClientName);
  s.api_name = std::string(kApiName);
  s.token_key_id = std::string(kTokenKeyId);
  s.health_probes = {};
  return s;
}

// While login_user_ is 0, the added user becomes the one the login page signs in; afterwards only
// set_login_user() changes that. Adding the same owner id again replaces the stored user.
void FakeVendorServer::add_user(User user) {
  std::lock_guard lock(mutex_);
  if (login_user_ == 0) login_user_ = user.owner_id;
  users_[user.owner_id] = std::move(user);
}

void FakeVendorServer::set_login_user(std::int32_t owner_id) {
  std::lock_guard lock(mutex_);
  login_user_ = owner_id;
}

void FakeVendorServer::refuse_next_login(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_login_ = refuse;
}

// Has the shape of a JWT but no real signature: the server finds its owner by looking the whole
// text up in its maps and does not decode it. The random `jti` keeps two tokens of one owner and
// kind apart.
std::string FakeVendorServer::new_token(std::string_view kind, std::int32_t owner) {
  Json header = {{"alg", "none"}, {"typ", "JWT"}};
  Json claims = {{"sub", owner}, {"kind", kind}, {"jti", new_uuid_v4()}};
  return base64::encode_url(header.dump()) + "." + base64::encode_url(claims.dump()) + ".x";
}

// Gives a test a working session without the browser sign-in. The owner need not be a known user;
// routes that need the user's data check for it themselves.
std::pair<std::string, std::string> FakeVendorServer::issue_session(std::int32_t owner_id) {
  std::lock_guard lock(mutex_);
  auto access = new_token("access", owner_id);
  auto refresh = new_token("refresh", owner_id);
  access_tokens_[access] = owner_id;
  refresh_tokens_[refresh] = owner_id;
  return {access, refresh};
}

// Adds the kept tokens to those already present. A state that is not an object, such as null on a
// first run, restores nothing, and members of a wrong type are skipped. `save` is stored but not
// called here.
void FakeVendorServer::keep_sessions(const Json& state, std::function<void(const Json&)> save) {
  std::lock_guard lock(mutex_);
  if (state.is_object()) {
    auto restore = [&state](const char* member, std::map<std::string, std::int32_t>& tokens) {
      const Json kept = state.value(member, Json::object());
      for (const auto& [token, owner] : kept.items())
        if (owner.is_number_integer()) tokens[token] = owner.get<std::int32_t>();
    };
    restore("access", access_tokens_);
    restore("refresh", refresh_tokens_);
    const Json issued = state.value("integrationTokens", Json::array());
    for (const auto& token : issued)
      if (token.is_string()) issued_integration_tokens_.insert(token.get<std::string>());
    // The larger counter wins, so that access tokens stay distinct across restarts: with 0 here
    // and 41 kept, the next token ends in 42.
    token_counter_ = std::max(token_counter_, state.value("tokenCounter", 0));
  }
  save_sessions_ = std::move(save);
}

// The routes for sign-in, refresh, logout and integration tokens call this after a change. The
// test-side methods that issue, expire or revoke tokens do not.
void FakeVendorServer::sessions_changed_locked() {
  if (!save_sessions_) return;
  Json state = {{"access", access_tokens_},
                {"refresh", refresh_tokens_},
                {"integrationTokens", issued_integration_tokens_},
                {"tokenCounter", token_counter_}};
  // The callback runs with mutex_ held, so it should be quick and keep away from the methods here
  // that take the mutex.
  save_sessions_(state);
}

// Refresh tokens stay, so a client gets 401 on its next call and can still renew the session.
void FakeVendorServer::expire_access_tokens() {
  std::lock_guard lock(mutex_);
  access_tokens_.clear();
}

void FakeVendorServer::revoke_refresh_tokens() {
  std::lock_guard lock(mutex_);
  refresh_tokens_.clear();
}

std::size_t FakeVendorServer::live_refresh_tokens() const {
  std::lock_guard lock(mutex_);
  return refresh_tokens_.size();
}

// The key is the method, a space and the path without its query, as handle() builds it. Each
// request uses up one status: after {503, 503} the third request reaches the real route. New
// statuses go behind those still waiting.
void FakeVendorServer::script(const std::string& method_path, std::vector<int> statuses) {
  std::lock_guard lock(mutex_);
  auto& queue = scripts_[method_path];
  queue.insert(queue.end(), statuses.begin(), statuses.end());
}

// `message` gets the request and makes the error text from it, so a test can have the server
// repeat something it was sent. It runs under mutex_ when the request is answered, and it goes
// ahead of any scripted status.
void FakeVendorServer::echo_next(const std::string& method_path, int status,
                                 std::function<std::string(const FakeRequest&)> message) {
  std::lock_guard lock(mutex_);
  echoes_[method_path].emplace_back(status, std::move(message));
}

// The route still runs and keeps its effects; only its reply is replaced by an error with
// `status`. With script() the route does not run at all.
void FakeVendorServer::lose_next(const std::string& method_path, int status) {
  std::lock_guard lock(mutex_);
  lost_[method_path].push_back(status);
}

// Waits until `trigger` is requested and then does what lose_next() does for `method_path`. The
// change comes before the triggering request is answered, so if both keys are the same, that very
// request can lose its reply.
void FakeVendorServer::lose_after(const std::string& trigger, const std::string& method_path, int status) {
  std::lock_guard lock(mutex_);
  lose_after_[trigger].emplace_back(method_path, status);
}

void FakeVendorServer::set_connect_account(
    std::function<std::optional<PlatformAccount>(const std::string& platform, const Json& body)> account) {
  std::lock_guard lock(mutex_);
  connect_account_ = std::move(account);
}

void FakeVendorServer::set_oauth_platform(std::string platform, std::string authorize_url,
                                          std::function<std::optional<PlatformAccount>(const std::string& code)> exchange) {
  std::lock_guard lock(mutex_);
  oauth_platforms_[std::move(platform)] = {std::move(authorize_url), std::move(exchange)};
}

// Unlike the one-shot faults, a delay applies to each later request with this key until another
// value is set.
void FakeVendorServer::set_delay(const std::string& method_path, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delays_[method_path] = delay;
}

// The route runs at once and only its reply waits, so the server's state has already changed while
// the client sees nothing. A second call before the request comes replaces the first hold.
std::shared_ptr<ReplyHold> FakeVendorServer::hold_next_reply(const std::string& method_path) {
  std::lock_guard lock(mutex_);
  auto hold = std::make_shared<ReplyHold>();
  holds_[method_path] = hold;
  return hold;
}

// Here the route itself is put off until the hold ends, so the state stays as it was while the
// client waits. The request is already recorded and counted by then.
std::shared_ptr<ReplyHold> FakeVendorServer::hold_next_request(const std::string& method_path) {
  std::lock_guard lock(mutex_);
  auto hold = std::make_shared<ReplyHold>();
  request_holds_[method_path] = hold;
  return hold;
}

// The next reply that passes through sign() uses this up, whichever route it is for. Replies made
// by plain() leave it waiting.
void FakeVendorServer::tamper_next(Tamper tamper) {
  std::lock_guard lock(mutex_);
  tamper_ = tamper;
}

// Held and scripted requests count too, and so do those answered with an error. Requests under
// "/__faults/" do not.
int FakeVendorServer::count(const std::string& method_path) const {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(method_path);
  return it == counts_.end() ? 0 : it->second;
}

std::vector<FakeRequest> FakeVendorServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::int64_t FakeVendorServer::add_integration(std::int32_t owner_id, std::string platform, std::string account_name,
                                               std::string status, std::optional<std::string> external_account_id) {
  std::lock_guard lock(mutex_);
  Integration integration;
  integration.id = next_integration_id_++;
  integration.owner_id = owner_id;
  integration.platform = std::move(platform);
  integration.account_name = std::move(account_name);
  integration.status = std::move(status);
  integration.external_account_id = std::move(external_account_id);
  integrations_[integration.id] = integration;
  return integration.id;
}

void FakeVendorServer::set_integration_status(std::int64_t id, std::string status) {
  std::lock_guard lock(mutex_);
  auto integration = integrations_.find(id);
  if (integration != integrations_.end()) integration->second.status = std::move(status);
}

// The named parts of a multipart/form-data body.
std::map<std::string, std::string> FakeVendorServer::parse_multipart(const FakeRequest& request) {
  std::map<std::string, std::string> parts;
  auto type = request.header("Content-Type");
  auto at = type.find("boundary=");
  // Without a boundary the result is empty, which the upload routes answer as a missing file.
  if (at == std::string::npos) return parts;
  // Takes the rest of the header as the boundary, so it has to be the last parameter and unquoted.
  // The 9 is the length of "boundary=".
  std::string boundary = "--" + type.substr(at + 9);
  const std::string& body = request.body;
  std::size_t pos = body.find(boundary);
  while (pos != std::string::npos) {
    std::size_t head = pos + boundary.size();
    // Two dashes after the boundary mark the end of the body.
    if (body.compare(head, 2, "--") == 0) break;
    std::size_t head_end = body.find("\r\n\r\n", head);
    if (head_end == std::string::npos) break;
    std::string headers = body.substr(head, head_end - head);
    // The line break before a boundary belongs to the boundary, so it is searched for as one
    // piece. The content is thus kept byte for byte, with its own line breaks and zeros. A part
    // without a closing boundary is dropped.
    std::size_t next = body.find("\r\n" + boundary, head_end + 4);
    if (next == std::string::npos) break;
    auto name_at = headers.find("name=\"");
    if (name_at != std::string::npos) {
      auto name_end = headers.find('"', name_at + 6);
      parts[headers.substr(name_at + 6, name_end - name_at - 6)] = body.substr(head_end + 4, next - head_end - 4);
    }
    // Steps over the line break, so that `pos` again stands on the dashes of a boundary.
    pos = next + 2;
  }
  return parts;
}

std::map<std::string, FakeVendorServer::StoredImageFile> FakeVendorServer::stored_images() const {
  std::lock_guard lock(mutex_);
  return images_;
}

// Undoes the address built by the image upload route and follows the same rule for the origin. An
// address with any other origin gives none, even if its id is stored.
std::optional<std::string> FakeVendorServer::stored_image_at(std::string_view url) const {
  std::lock_guard lock(mutex_);
  const std::string prefix = (public_image_origin_.empty() ? server_->origin() : public_image_origin_) + "/images/";
  if (!url.starts_with(prefix)) return std::nullopt;
  auto it = images_.find(std::string(url.substr(prefix.size())));
  if (it == images_.end()) return std::nullopt;
  return it->second.bytes;
}

void FakeVendorServer::set_public_image_origin(std::string origin) {
  std::lock_guard lock(mutex_);
  public_image_origin_ = std::move(origin);
}

// The next upload gets this answer before its form is read, so no image is stored even when the
// status says success. A second call before that upload replaces the first.
void FakeVendorServer::answer_next_image_upload(int status, nlohmann::json body) {
  std::lock_guard lock(mutex_);
  next_image_upload_ = std::make_pair(status, std::move(body));
}

std::vector<FakeVendorServer::StoredBackup> FakeVendorServer::stored_backups() const {
  std::lock_guard lock(mutex_);
  return backups_;
}

// With a length set, the seal route pads each seal to it, and answers 500 if no padding reaches
// it. None brings back the plain seal.
void FakeVendorServer::set_seal_length(std::optional<std::size_t> length) {
  std::lock_guard lock(mutex_);
  seal_length_ = length;
}

void FakeVendorServer::answer_next_upload(int status, nlohmann::json body) {
  std::lock_guard lock(mutex_);
  next_upload_ = std::make_pair(status, std::move(body));
}

void FakeVendorServer::answer_next_download(int status, nlohmann::json body) {
  std::lock_guard lock(mutex_);
  next_download_.emplace(status, std::move(body));
}

// Above zero `extra_bytes` appends that many bytes, below zero it cuts them from the end, at most
// the whole archive. A status other than 200 is sent with an empty body instead. With -10, a
// 100-byte archive arrives as 90 bytes, although the download route announced 100.
void FakeVendorServer::spoil_next_file(int extra_bytes, int status) {
  std::lock_guard lock(mutex_);
  next_file_.emplace(extra_bytes, status);
}

std::vector<std::string> FakeVendorServer::sealed_digests() const {
  std::lock_guard lock(mutex_);
  return sealed_digests_;
}

std::vector<FakeVendorServer::Integration> FakeVendorServer::integrations() const {
  std::lock_guard lock(mutex_);
  std::vector<Integration> out;
  for (const auto& [id, integration] : integrations_) out.push_back(integration);
  return out;
}

void FakeVendorServer::hand_out_connect_keys(bool on) {
  std::lock_guard lock(mutex_);
  hand_out_connect_keys_ = on;
}

// `refusal` gets the platform and the request body. A status and message from it end the connect
// request before an integration is made; none lets it go on.
void FakeVendorServer::set_connect_refusal(
    std::function<std::optional<std::pair<int, std::string>>(const std::string&, const Json&)> refusal) {
  std::lock_guard lock(mutex_);
  connect_refusal_ = std::move(refusal);
}

void FakeVendorServer::reshape_next_connect(std::function<void(int& status, Json& data)> reshape) {
  std::lock_guard lock(mutex_);
  connect_reshapes_.push_back(std::move(reshape));
}

// None leaves "expiresAt" out of the token package. A negative lifetime gives a time already past.
void FakeVendorServer::set_token_lifetime(std::optional<std::chrono::seconds> lifetime) {
  std::lock_guard lock(mutex_);
  token_lifetime_ = lifetime;
}

// Tokens are added to this set and not taken out, so one stays known after its integration is
// disconnected.
bool FakeVendorServer::issued_integration_token(std::string_view token) const {
  std::lock_guard lock(mutex_);
  return issued_integration_tokens_.contains(token);
}

std::optional<std::int64_t> FakeVendorServer::integration_of_token(std::string_view token) const {
  std::lock_guard lock(mutex_);
  if (!issued_integration_tokens_.contains(token)) return std::nullopt;
  // "tok-{integration}-{counter}", as the access-token route writes it.
  const auto first = token.find('-');
  // In "tok-7-12" the dashes stand at 3 and 5, so the piece between them is "7".
  const auto second = token.find('-', first + 1);
  std::int64_t id = 0;
  const auto digits = token.substr(first + 1, second - first - 1);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // The whole piece must be a number. Keys handed out by hand_out_connect_keys() are in the set
  // too, and one such as "abc" names no integration.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

int FakeVendorServer::token_reports() const {
  std::lock_guard lock(mutex_);
  return token_reports_;
}

// Gives none when the header is missing or the token is unknown, expired or a refresh token. The 7
// is the length of "Bearer " with its space. The caller holds mutex_.
std::optional<std::int32_t> FakeVendorServer::bearer_owner(const FakeRequest& request) const {
  auto auth = request.header("Authorization");
  if (!auth.starts_with("Bearer ")) return std::nullopt;
  auto it = access_tokens_.find(auth.substr(7));
  if (it == access_tokens_.end()) return std::nullopt;
  return it->second;
}

// The claims repeat the request's nonce and method, a hash of its full target, and the reply's
// status, so a client can check that the reply answers its own request. `owner` becomes `sub`, and
// routes without a session leave it out. The tamper setting is taken and reset first, so it spoils
// one reply only.
FakeResponse FakeVendorServer::sign(const FakeRequest& request, int status, const Json& data,
                                    std::optional<std::int32_t> owner) {
  Tamper tamper = std::exchange(tamper_, Tamper::None);
  if (tamper == Tamper::Unsigned) return FakeResponse::json(status, data.dump());
  std::int64_t iat = unix_now();
  Json claims = {
      {"iss", kApiName},
      {"aud", kClientName},
      {"iat", iat},
      {"exp", iat + 120},
      {"type", "api_response"},
      {"schemaVersion", 1},
      {"nonce", request.header("X-Vestrano-Nonce")},
      {"method", request.method},
      {"requestTargetHash", to_hex(sha256_raw(request.target))},
      {"statusCode", status},
      {"data", data},
  };
  if (owner) claims["sub"] = std::to_string(*owner);
  // These changes are made before signing, so the signature stays valid and just one claim is
  // wrong. The nonce keeps its length and needs at least four characters.
  switch (tamper) {
    case Tamper::Nonce: claims["nonce"] = "AAAA" + claims["nonce"].get<std::string>().substr(4); break;
    case Tamper::Target: claims["requestTargetHash"] = to_hex(sha256_raw(request.target + "x")); break;
    case Tamper::Status: claims["statusCode"] = status == 200 ? 201 : 200; break;
    case Tamper::Owner: claims["sub"] = "999999"; break;
    default: break;
  }
  Json header = {{"alg", "RS256"}, {"kid", kClientName}, {"typ", "JWT"}};
  std::string token = sign_jws(fake_vendor_keys().response.private_pem, header.dump(), claims.dump());
  // Done after signing, so the claims are right and only the signature fails. The 384 bytes of an
  // RSA-3072 signature divide by three, so the last character carries six real bits and the swap
  // changes a byte.
  if (tamper == Tamper::Signature) {
    auto& last = token.back();
    last = last == 'A' ? 'B' : 'A';
  }
  return FakeResponse::json(status, Json{{"signedResponse", token}}.dump());
}

void FakeVendorServer::set_control(std::function<std::optional<FakeResponse>(const FakeRequest&)> control) {
  std::lock_guard lock(mutex_);
  control_ = std::move(control);
}

FakeResponse FakeVendorServer::handle(const FakeRequest& request) {
  // Control requests drive the faults and are neither recorded nor counted. The function is copied
  // under the lock but called without it, so that it can use the public methods here, which take
  // the mutex themselves.
  if (request.path().starts_with("/__faults/")) {
    std::function<std::optional<FakeResponse>(const FakeRequest&)> control;
    {
      std::lock_guard lock(mutex_);
      control = control_;
    }
    if (control)
      if (auto answer = control(request)) return *answer;
    return FakeResponse::json(404, R"({"message":"unknown control"})");
  }
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  std::string key = request.method + " " + request.path();
  ++counts_[key];
  // The waiting losses move over before this request is answered, and they do so once: the entry
  // is removed, so a second trigger request adds nothing.
  if (auto armed = lose_after_.find(key); armed != lose_after_.end()) {
    for (auto& [method_path, status] : armed->second) lost_[method_path].push_back(status);
    lose_after_.erase(armed);
  }
  if (auto held = request_holds_.find(key); held != request_holds_.end()) {
    FakeResponse waiting;
    waiting.hold = std::move(held->second);
    request_holds_.erase(held);
    // This runs after the present call has returned and its lock is gone. It therefore takes the
    // mutex again and works on copies of the request and its key.
    waiting.then = [this, request, key] {
      std::lock_guard again(mutex_);
      return answer_locked(request, key);
    };
    return waiting;
  }
  return answer_locked(request, key);
}

// An echo goes first, then a scripted status, then the real route. A loss applies only to the real
// route, so it keeps waiting while echoes or scripts are queued. Delays and reply holds are added
// at the end, to whichever reply was chosen.
FakeResponse FakeVendorServer::answer_locked(const FakeRequest& request, const std::string& key) {
  FakeResponse response;
  auto script = scripts_.find(key);
  if (auto echo = echoes_.find(key); echo != echoes_.end() && !echo->second.empty()) {
    // Moved out before the erase, which would otherwise destroy the function that is called below.
    auto [status, message] = std::move(echo->second.front());
    echo->second.erase(echo->second.begin());
    response = sign(request, status, {{"message", message(request)}}, bearer_owner(request));
  } else if (script != scripts_.end() && !script->second.empty()) {
    int status = script->second.front();
    script->second.erase(script->second.begin());
    Json body = {{"message", fmt::format("scripted {}", status)}};
    // The real 401 for a missing session has an empty object as its data, and a scripted one looks
    // the same.
    if (status == 401) body = Json::object();
    response = sign(request, status, body, bearer_owner(request));
    if (status == 429) response.headers.emplace_back("Retry-After", "1");
  } else {
    // The route runs in full before a loss is looked up, so its effects stay: a lost POST /backups
    // leaves the backup stored although the client sees an error.
    response = handle_locked(request);
    if (auto lost = lost_.find(key); lost != lost_.end() && !lost->second.empty()) {
      const int status = lost->second.front();
      lost->second.erase(lost->second.begin());
      // If the route signed its reply, a pending tamper was spent on that one, and this error goes
      // out intact.
      response = sign(request, status, {{"message", fmt::format("lost {}", status)}}, bearer_owner(request));
    }
  }
  if (auto d = delays_.find(key); d != delays_.end()) response.delay = d->second;
  if (auto held = holds_.find(key); held != holds_.end()) {
    response.hold = std::move(held->second);
    holds_.erase(held);
  }
  return response;
}

// The order of the routes matters: those that work without a session come first, then the session
// check, then the rest. A request that matches nothing falls through to the 404 at the end.
FakeResponse FakeVendorServer::handle_locked(const FakeRequest& request) {
  const std::string path = request.path();
  const auto& m = request.method;
  // Parsing does not throw here: an empty or broken body becomes an empty object, so that fields
  // read as missing. Multipart uploads end up so too, and their routes read the raw body instead.
  Json body = Json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
  if (body.is_discarded()) body = Json::object();

  // The web site.
  if (m == "GET" && (path == "/login" || path == "/register")) {
    auto redirect = request.query_param("redirect_uri");
    auto state = request.query_param("state");
    auto challenge = request.query_param("code_challenge");
    // A challenge is the Base64url text of a 32-byte SHA-256 hash, which is 43 characters without
    // padding. The browser may only be sent back to this machine, on any port.
    if (request.query_param("client") != "desktop" || request.query_param("code_challenge_method") != "S256" ||
        challenge.size() != 43 || !redirect.starts_with("http://127.0.0.1:"))
      return plain(400, "bad sign-in request");
    if (std::exchange(refuse_login_, false)) return FakeResponse::redirect(redirect + "?state=" + state + "&error=access_denied");
    std::string code = base64::encode_url(random_bytes(16));
    // Binds the code to its challenge, its return address and the user set at this moment; a later
    // set_login_user() does not change who gets the session.
    codes_[code] = {challenge, redirect, login_user_};
    return FakeResponse::redirect(redirect + "?code=" + code + "&state=" + state);
  }
  if (m == "GET" && path == "/login/desktop/done") return plain(200, "done");
  if (m == "GET" && path == "/health") return FakeResponse::json(200, R"({"status":"ok"})");

  // Sign-in and session.
  if (m == "POST" && path == "/auth/desktop/token") {
    auto field = [&](const char* k) { return body.contains(k) && body[k].is_string() ? body[k].get<std::string>() : ""; };
    auto it = codes_.find(field("code"));
    if (it == codes_.end()) return sign(request, 400, {{"message", "invalid code"}}, std::nullopt);
    // Copied and erased before the checks, so a code can be tried once, even if one of them fails.
    PendingCode pending = it->second;
    codes_.erase(it);
    auto verifier = field("codeVerifier");
    auto device = field("deviceHash");
    // PKCE: the hash of the verifier must equal the challenge from the login page, which shows
    // that the same client started the sign-in.
    if (base64::encode_url(sha256_raw(verifier)) != pending.challenge)
      return sign(request, 400, {{"message", "PKCE verification failed"}}, std::nullopt);
    if (field("redirectUri") != pending.redirect_uri) return sign(request, 400, {{"message", "redirect mismatch"}}, std::nullopt);
    // The device hash must be 64 hex digits in lower case, the form to_hex() text of a SHA-256
    // digest would have in length.
    if (device.size() != 64 || device.find_first_not_of("0123456789abcdef") != std::string::npos)
      return sign(request, 400, {{"code", "INVALID_DEVICE_HASH"}}, std::nullopt);
    // The owner in the code must have been given to add_user(), since at() throws for an unknown
    // one.
    const User& user = users_.at(pending.owner_id);
    auto access = new_token("access", user.owner_id);
    auto refresh = new_token("refresh", user.owner_id);
    access_tokens_[access] = user.owner_id;
    refresh_tokens_[refresh] = user.owner_id;
    sessions_changed_locked();
    return sign(request, 200,
                {{"accessToken", access},
                 {"refreshToken", refresh},
                 {"requiresPhoneVerification", user.requires_phone_verification},
                 {"email", user.email}},
                std::nullopt);
  }
  if (m == "POST" && path == "/auth/refresh") {
    auto token = body.value("refreshToken", std::string());
    auto it = refresh_tokens_.find(token);
    if (it == refresh_tokens_.end()) return sign(request, 401, Json::object(), std::nullopt);
    auto owner = it->second;
    // A refresh token works once: the new pair replaces it and a second use gets 401. The earlier
    // access token stays valid until expire_access_tokens().
    refresh_tokens_.erase(it);
    auto access = new_token("access", owner);
    auto refresh = new_token("refresh", owner);
    access_tokens_[access] = owner;
    refresh_tokens_[refresh] = owner;
    sessions_changed_locked();
    return sign(request, 200, {{"accessToken", access}, {"refreshToken", refresh}}, std::nullopt);
  }
  if (m == "POST" && path == "/auth/logout") {
    // Erasing an unknown token does nothing, so logging out twice also gets 200. The access token
    // is left as it is.
    refresh_tokens_.erase(body.value("refreshToken", std::string()));
    sessions_changed_locked();
    return sign(request, 200, nullptr, std::nullopt);
  }
  if (m == "GET" && path == "/announcements") return sign(request, 200, announcements, std::nullopt);
  if (m == "GET" && path == "/update") return sign(request, 200, update_policy, std::nullopt);

  if (m == "GET" && (path == "/integrations/allegro/start" || path == "/integrations/inpost-merchant/start")) {
    auto owner = bearer_owner(request);
    if (!owner) return plain(401);
    // The path writes the platform with a hyphen and the integration with an underscore. The
    // underscore form is the key to use in set_oauth_platform().
    const std::string platform = path == "/integrations/allegro/start" ? "allegro" : "inpost_merchant";
    auto oauth = oauth_platforms_.find(platform);
    if (oauth == oauth_platforms_.end())
      return FakeResponse::redirect("https://allegro.example/auth/oauth/authorize?lang=" + request.query_param("lang"));
    const std::string state = base64::encode_url(random_bytes(12));
    // The browser returns to the callback without a bearer token, so this random state is what
    // leads back to the owner and the platform.
    oauth_states_[state] = {*owner, platform};
    return FakeResponse::redirect(fmt::format("{}?response_type=code&client_id=vestrano&redirect_uri={}/integrations/"
                                              "oauth/callback&state={}&lang={}",
                                              oauth->second.authorize_url, server_->origin(), state,
                                              request.query_param("lang")));
  }
  // The platform's sign-in page sends the browser back here with its code;
  // the server makes the integration of the account the code stands for.
  if (m == "GET" && path == "/integrations/oauth/callback") {
    auto state = oauth_states_.find(request.query_param("state"));
    if (state == oauth_states_.end()) return plain(400, "unknown state");
    const auto [owner, platform] = state->second;
    // A state works once, even if the exchange then refuses the code.
    oauth_states_.erase(state);
    auto account = oauth_platforms_.at(platform).exchange(request.query_param("code"));
    if (!account) return plain(400, "sign-in refused");
    Integration integration;
    integration.id = next_integration_id_++;
    integration.owner_id = owner;
    integration.platform = platform;
    integration.account_name = account->name;
    integration.external_account_id = account->external_account_id;
    integrations_[integration.id] = integration;
    return plain(200, "Połączono. Możesz wrócić do programu.");
  }

  // A backup file: the token in the path is the permission, no signature.
  if (m == "GET" && path.starts_with("/backups/files/")) {
    // The 15 is the length of "/backups/files/". The token is not used up, so the same file can be
    // fetched again.
    auto it = file_tokens_.find(path.substr(15));
    if (it == file_tokens_.end()) return plain(404, "not found");
    // file_tokens_ holds positions in backups_, which stay right because backups are only
    // appended.
    std::string bytes = backups_.at(it->second).archive;
    if (next_file_) {
      auto [extra, status] = *std::exchange(next_file_, std::nullopt);
      if (status != 200) return plain(status, "");
      if (extra >= 0) bytes += std::string(static_cast<std::size_t>(extra), 'x');
      else bytes.resize(bytes.size() - static_cast<std::size_t>(-extra));
    }
    FakeResponse reply;
    reply.headers.emplace_back("Content-Type", "application/zip");
    reply.body = std::move(bytes);
    return reply;
  }

  // A stored offer image: its address is public.
  if (m == "GET" && path.starts_with("/images/")) {
    auto it = images_.find(path.substr(8));
    if (it == images_.end()) return plain(404, "not found");
    const std::string& bytes = it->second.bytes;
    // The type is judged from the first bytes, as the upload's own type is not kept. Anything that
    // looks like neither SVG nor PNG goes out as JPEG.
    const bool svg = bytes.starts_with("<svg") || bytes.starts_with("<?xml");
    const bool png = bytes.starts_with("\x89PNG");
    FakeResponse reply;
    reply.headers.emplace_back("Content-Type", svg ? "image/svg+xml" : png ? "image/png" : "image/jpeg");
    reply.body = bytes;
    return reply;
  }

  // Everything below needs a session.
  auto owner = bearer_owner(request);
  // From here on `owner` is set, but the user may still be unknown, for example with tokens from
  // issue_session() or keep_sessions(). Routes that need the user must check `user_it`.
  if (!owner) return sign(request, 401, Json::object(), std::nullopt);
  auto user_it = users_.find(*owner);

  if (path == "/auth/me" && (m == "GET" || m == "PATCH")) {
    if (user_it == users_.end()) return sign(request, 404, {{"message", "Nie znaleziono konta"}}, owner);
    User& user = user_it->second;
    if (m == "PATCH") {
      // A field missing from the body keeps its old value.
      user.name = body.value("name", user.name);
      user.surname = body.value("surname", user.surname);
    }
    // "companyName" and "taxId" are not stored: they repeat the body of this request, so a GET
    // without a body gives them empty.
    return sign(request, 200,
                {{"id", user.owner_id},
                 {"email", user.email},
                 {"name", user.name},
                 {"surname", user.surname},
                 {"companyName", body.value("companyName", std::string())},
                 {"taxId", body.value("taxId", std::string())},
                 {"phone", user.phone ? Json(*user.phone) : Json(nullptr)},
                 {"emailVerified", true},
                 {"phoneVerified", !user.requires_phone_verification}},
                owner);
  }
  if (m == "POST" && path == "/auth/change-password") {
    if (user_it == users_.end() || body.value("oldPassword", std::string()) != user_it->second.password)
      return sign(request, 400, {{"message", "Nieprawidłowe hasło"}}, owner);
    user_it->second.password = body.value("newPassword", std::string());
    return sign(request, 200, nullptr, owner);
  }
  if (m == "POST" && path == "/auth/verification/phone/resend") return sign(request, 200, nullptr, owner);
  if (m == "POST" && path == "/auth/verification/phone/confirm") {
    if (body.value("code", std::string()) != "123456") return sign(request, 400, {{"message", "Nieprawidłowy kod"}}, owner);
    if (user_it != users_.end()) user_it->second.requires_phone_verification = false;
    return sign(request, 200, nullptr, owner);
  }
  if (m == "GET" && path == "/notifications") {
    std::uint64_t unread = 0;
    for (const auto& n : notifications)
      if (n.is_object() && (!n.contains("readAt") || n["readAt"].is_null())) ++unread;
    return sign(request, 200, {{"items", notifications}, {"unreadCount", unread}}, owner);
  }
  if (m == "POST" && path.starts_with("/notifications/")) {
    // Marking a notification again renews its time. An id that matches nothing changes nothing and
    // still gets 200 with the unread count.
    for (auto& n : notifications)
      if (n.is_object() && (path == "/notifications/read-all" || path == fmt::format("/notifications/{}/read", n.value("id", -1))))
        n["readAt"] = rfc3339(unix_now());
    std::uint64_t unread = 0;
    for (const auto& n : notifications)
      if (n.is_object() && (!n.contains("readAt") || n["readAt"].is_null())) ++unread;
    return sign(request, 200, {{"unreadCount", unread}}, owner);
  }

  // Lists the owner's backups with fingerprint and time only; the stored content is given by the
  // download route.
  if (path == "/ksef-backups" && m == "GET") {
    Json list = Json::array();
    for (const auto& [key, stored] : ksef_backups_)
      if (key.first == *owner)
        list.push_back({{"nip", key.second}, {"fingerprint", stored.first.value("fingerprint", "")},
                        {"updatedAt", stored.second}});
    return sign(request, 200, {{"backups", list}}, owner);
  }
  if (path.starts_with("/ksef-backups/")) {
    std::string nip = path.substr(14);
    const bool download = nip.ends_with("/download");
    // The 14 above is the length of "/ksef-backups/" and the 9 that of "/download":
    // "/ksef-backups/123/download" leaves "123".
    if (download) nip.resize(nip.size() - 9);
    if (m == "PUT" && !download) {
      if (!body.is_object() || body.value("version", 0) != 1 || !body.contains("ciphertext"))
        return sign(request, 400, {{"code", "ksef_backup_invalid"}}, owner);
      const std::string updated = format_db_time(now_utc());
      // Keyed by owner and number, so a second PUT replaces the first. The body is kept whole and
      // returned as it came.
      ksef_backups_[{*owner, nip}] = {body, updated};
      return sign(request, 200, {{"nip", nip}, {"fingerprint", body.value("fingerprint", "")}, {"updatedAt", updated}},
                  owner);
    }
    if (m == "POST" && download) {
      auto it = ksef_backups_.find({*owner, nip});
      if (it == ksef_backups_.end()) return sign(request, 404, {{"code", "ksef_backup_not_found"}}, owner);
      return sign(request, 200, it->second.first, owner);
    }
  }
  if (m == "GET" && path == "/backups") {
    Json list = Json::array();
    for (const auto& b : backups_)
      if (b.owner == *owner) list.push_back(b.record);
    // These limits are only reported; the upload route does not apply them. The byte limit is 2
    // GiB.
    return sign(request, 200, {{"backups", list}, {"maxBackups", 20}, {"maxBytes", 2147483648LL}}, owner);
  }
  if (m == "POST" && path == "/backups") {
    if (next_upload_) {
      auto [status, reply] = *std::exchange(next_upload_, std::nullopt);
      return sign(request, status, reply, owner);
    }
    auto form = parse_multipart(request);
    if (!form.contains("file")) return sign(request, 400, {{"code", "backup_invalid"}}, owner);
    StoredBackup stored;
    stored.owner = *owner;
    stored.archive = form["file"];
    stored.name = form.contains("name") ? std::optional<std::string>(form["name"]) : std::nullopt;
    // The id ends in the backup's place in the list as 12 hex digits, so the tenth ends in
    // 00000000000a. It stays unique because backups are not removed.
    stored.record = {{"id", fmt::format("0b5e7a1c-0000-4000-8000-{:012x}", backups_.size() + 1)},
                     {"fileName", "vestrano-backup.zip"},
                     {"size", stored.archive.size()},
                     {"createdAt", rfc3339(unix_now())}};
    if (stored.name) stored.record["name"] = *stored.name;
    backups_.push_back(stored);
    return sign(request, 201, stored.record, owner);
  }
  if (m == "POST" && path == "/images") {
    if (next_image_upload_) {
      auto [status, reply] = *std::exchange(next_image_upload_, std::nullopt);
      return sign(request, status, reply, owner);
    }
    auto form = parse_multipart(request);
    if (!form.contains("file") || !form.contains("path"))
      return sign(request, 400, {{"code", "image_invalid"}, {"message", "Brak pliku"}}, owner);
    // The counter only goes up, from "img-000001" on, so the id of a deleted image is not given
    // out again.
    const std::string id = fmt::format("img-{:06}", ++image_counter_);
    images_[id] = StoredImageFile{*owner, form["path"], form["file"]};
    const std::string origin = public_image_origin_.empty() ? server_->origin() : public_image_origin_;
    return sign(request, 201, {{"id", id}, {"url", origin + "/images/" + id}}, owner);
  }
  if (m == "DELETE" && path.starts_with("/images/")) {
    auto it = images_.find(path.substr(8));
    // Another owner's image gets the same answer as one that does not exist.
    if (it == images_.end() || it->second.owner != *owner)
      return sign(request, 404, {{"message", "Nie znaleziono obrazu"}}, owner);
    images_.erase(it);
    return sign(request, 200, nullptr, owner);
  }
  if (m == "POST" && path.starts_with("/backups/") && path.ends_with("/download")) {
    if (next_download_) {
      auto [status, reply] = *std::exchange(next_download_, std::nullopt);
      return sign(request, status, reply, owner);
    }
    // Cuts "/backups/" from the front and "/download" from the end, 9 characters each:
    // "/backups/abc/download" leaves "abc".
    std::string id = path.substr(9, path.size() - 9 - 9);
    for (std::size_t i = 0; i < backups_.size(); ++i) {
      if (backups_[i].owner != *owner || backups_[i].record.value("id", std::string()) != id) continue;
      std::string token = base64::encode_url(random_bytes(32));
      file_tokens_[token] = i;
      // Size and hash are those of the intact archive, so a file changed by spoil_next_file() no
      // longer matches them. Each call adds a token and the earlier ones keep working.
      return sign(request, 200,
                  {{"token", token}, {"size", backups_[i].archive.size()}, {"sha256", to_hex(sha256_raw(backups_[i].archive))}},
                  owner);
    }
    return sign(request, 404, {{"code", "backup_not_found"}}, owner);
  }
  if (m == "POST" && path == "/backups/seal") {
    // The seal over a backup manifest: a compact RS256 signature with the
    // server's reply key, bound to the owner and the manifest's digest.
    std::string digest = body.value("manifestSha256", std::string());
    if (digest.size() != 64) return sign(request, 400, {{"code", "backup_invalid"}}, owner);
    // Noted before the seal is made, so sealed_digests() also lists a request that ends in 500
    // below.
    sealed_digests_.push_back(digest);
    std::int64_t now = unix_now();
    // There is no `exp`, unlike in a signed reply, so a seal carries no end of validity.
    Json claims = {{"iss", kApiName},      {"aud", kClientName},           {"iat", now},
                   {"type", "backup_seal"}, {"schemaVersion", 1},           {"sub", std::to_string(*owner)},
                   {"manifestSha256", digest}};
    Json header = {{"alg", "RS256"}, {"kid", kClientName}, {"typ", "JWT"}};
    std::string seal = sign_jws(fake_vendor_keys().response.private_pem, header.dump(), claims.dump());
    if (seal_length_) {
      auto padded = seal_of_length(header, claims, *seal_length_);
      if (!padded) return plain(500, "no seal of that length");
      seal = std::move(*padded);
    }
    return sign(request, 200, {{"seal", seal}}, owner);
  }

  auto parts = split_path(path);
  if (m == "GET" && path == "/integrations") {
    Json list = Json::array();
    for (const auto& [id, integration] : integrations_)
      if (integration.owner_id == *owner) {
        Json item = {{"id", id},
                     {"platform", integration.platform},
                     {"accountName", integration.account_name},
                     {"status", integration.status}};
        if (integration.external_account_id) item["externalAccountId"] = *integration.external_account_id;
        list.push_back(std::move(item));
      }
    return sign(request, 200, list, owner);
  }
  if (m == "POST" && parts.size() == 3 && parts[0] == "integrations" && parts[2] == "connect") {
    if (auto refused = connect_refusal_ ? connect_refusal_(parts[1], body) : std::nullopt)
      return sign(request, refused->first, {{"message", refused->second}}, owner);
    Integration integration;
    integration.id = next_integration_id_++;
    integration.owner_id = *owner;
    integration.platform = parts[1];
    integration.account_name = body.value("accountName", parts[1] + " konto");
    if (auto account = connect_account_ ? connect_account_(parts[1], body) : std::nullopt) {
      integration.account_name = account->name;
      integration.external_account_id = account->external_account_id;
    }
    // Kept for the access-token route, which can hand the "apiKey" in it back as the token.
    integration.connect_body = body;
    integrations_[integration.id] = integration;
    int status = 201;
    Json data = {{"integrationId", integration.id},
                 {"platform", integration.platform},
                 {"accountName", integration.account_name},
                 {"status", "CONNECTED"}};
    // The integration is already stored, so a reshape alters only what the client is told. Each
    // one is used for a single connect, in the order they were added.
    if (!connect_reshapes_.empty()) {
      auto reshape = std::move(connect_reshapes_.front());
      connect_reshapes_.erase(connect_reshapes_.begin());
      reshape(status, data);
    }
    return sign(request, status, data, owner);
  }
  std::int64_t integration_id = 0;
  if (parts.size() == 3 && parts[0] == "integrations") {
    // stoll throws for text that does not start with a number or is too large. The id then stays 0
    // and the request goes on to the normal lookup instead of failing with an exception.
    try {
      integration_id = std::stoll(parts[1]);
    } catch (...) {
      integration_id = 0;
    }
  }
  auto integration = integrations_.find(integration_id);
  // Another owner's integration counts as missing, so both cases get the same 404 below.
  bool owned = integration != integrations_.end() && integration->second.owner_id == *owner;
  if (m == "POST" && parts.size() == 3 && parts[2] == "disconnect") {
    if (!owned) return sign(request, 404, {{"message", "Nie znaleziono integracji"}}, owner);
    integrations_.erase(integration);
    return sign(request, 200, {{"ok", true}}, owner);
  }
  if (m == "GET" && parts.size() == 3 && parts[2] == "access-token") {
    if (!owned) return sign(request, 404, {{"message", "Nie znaleziono integracji"}}, owner);
    std::int64_t now = unix_now();
    // This package is signed with the token key and then travels inside a reply signed with the
    // response key. Its nonce comes from the query, while the outer one comes from a header. It is
    // valid for 300 seconds.
    Json claims = {{"iss", kApiName},
                   {"aud", kClientName},
                   {"iat", now},
                   {"exp", now + 300},
                   {"type", "integration_access_token"},
                   {"schemaVersion", 1},
                   {"nonce", request.query_param("nonce")},
                   {"sub", std::to_string(*owner)},
                   {"integrationId", integration_id},
                   {"accessToken", fmt::format("tok-{}-{}", integration_id, ++token_counter_)}};
    const Json& sent = integration->second.connect_body;
    // The key sent at connect replaces the made-up token, so the platform's own fake can recognise
    // it. The counter has moved on all the same.
    if (hand_out_connect_keys_ && sent.is_object() && sent.contains("apiKey") && sent["apiKey"].is_string())
      claims["accessToken"] = sent["apiKey"];
    // Whichever token was chosen is remembered and saved before the reply goes out, so
    // issued_integration_token() knows it, also after a restart with kept sessions.
    issued_integration_tokens_.insert(claims["accessToken"].get<std::string>());
    sessions_changed_locked();
    // This is the end of the access token itself; `exp` above limits only the package around it.
    if (token_lifetime_) claims["expiresAt"] = rfc3339(now + token_lifetime_->count());
    Json header = {{"alg", "RS256"}, {"kid", kTokenKeyId}};
    return sign(request, 200, {{"signedPayload", sign_jws(fake_vendor_keys().token.private_pem, header.dump(), claims.dump())}},
                owner);
  }
  // Only counts the report. The integration is not looked up, so an unknown id gets 200 as well.
  if (m == "POST" && parts.size() == 3 && parts[2] == "error") {
    ++token_reports_;
    return sign(request, 200, {{"ok", true}}, owner);
  }
  return sign(request, 404, {{"message", "Nie znaleziono"}}, owner);
}

}  // namespace vestrano::fakes

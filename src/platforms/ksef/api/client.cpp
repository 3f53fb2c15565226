#include "platforms/ksef/api/client.hpp"

#include <boost/url.hpp>

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/runtime.hpp"
#include "db/repository/session/session_store.hpp"
#include "platforms/common/platform_errors.hpp"
#include "net/http_policy.hpp"
#include "platforms/ksef/crypto/primitives.hpp"
#include "platforms/ksef/ksef_settings.hpp"

namespace vestrano::ksef {

namespace {

KsefClientError code_error(std::string_view code) { return KsefClientError::from_code(code); }

// A JobResult's failure text is already an error code or a ready message.
KsefClientError from_job(std::string text) { return KsefClientError{std::move(text), nullptr}; }

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size() || (n == 2 && c < 0xc2)) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
    i += n;
  }
  return true;
}

bool is_visible_header_text(std::string_view v, bool allow_high) {
  for (unsigned char c : v)
    if (!(c == '\t' || (c >= 32 && c <= 126) || (allow_high && c >= 128))) return false;
  return true;
}

}  // namespace

std::string KsefClientError::display() const {
  if (http) return fmt::format("KSeF HTTP {}", http->status);
  return code;
}

std::string KsefClientError::user_text() const {
  if (http) return platforms::map_ksef_api_error(http->status, http->body, http->body_dropped);
  return code;
}

KsefClientResult<KsefApiClient> new_ksef_api_client(std::shared_ptr<http::HttpClient> http, std::string_view base_url,
                                                    std::optional<KsefAccountContext> account) {
  auto parsed = boost::urls::parse_absolute_uri(base_url);
  if (!parsed) {
    report_error_line("ksef", fmt::format("niepoprawny adres API {}: {}", base_url, parsed.error().message()));
    return std::unexpected(code_error(err::server_generic));
  }
  boost::urls::url url(*parsed);
  if (url.encoded_path().empty() || !url.encoded_path().ends_with('/'))
    url.set_encoded_path(std::string(url.encoded_path()) + "/");
  KsefApiClient client;
  client.base_url = std::string(url.buffer());
  client.http = std::move(http);
  client.account = std::move(account);
  return client;
}

KsefClientResult<KsefApiClient> new_shared_ksef_api_client(std::optional<KsefAccountContext> account) {
  auto settings = ksef_settings_from_env();
  if (!settings) {
    report_error_line(
        "ksef", fmt::format("niepoprawny adres API {}: {}", "VESTRANO_KSEF_API_URL", settings.error().full_text()));
    return std::unexpected(code_error(err::server_generic));
  }
  return new_ksef_api_client(http::shared_platform_client(), settings->api_base_url, std::move(account));
}

std::string encode_ksef_path_segment(std::string_view text) {
  boost::urls::url url("https://segment.invalid/");
  url.segments().push_back(text);
  std::string path(url.encoded_path());
  while (path.starts_with('/')) path.erase(0, 1);
  return path;
}

KsefClientResult<std::string> resolve_ksef_url(const KsefApiClient& client, std::string_view path) {
  std::string_view relative = path;
  while (relative.starts_with('/')) relative.remove_prefix(1);
  auto fail_path = [&] {
    report_error_line("ksef", fmt::format("ścieżka spoza API: {}", path));
    return std::unexpected(code_error(err::server_generic));
  };
  auto base = boost::urls::parse_absolute_uri(client.base_url);
  auto ref = boost::urls::parse_relative_ref(relative);
  if (!base || !ref) return fail_path();
  boost::urls::url out;
  if (!boost::urls::resolve(*base, *ref, out)) return fail_path();
  std::string text(out.buffer());
  if (!text.starts_with(client.base_url)) return fail_path();
  return text;
}

KsefClientResult<http::HttpRequest> build_ksef_request(const KsefApiClient& client, const KsefRequest& request,
                                                       std::optional<std::string_view> bearer) {
  auto url = resolve_ksef_url(client, request.path);
  if (!url) return std::unexpected(std::move(url.error()));
  http::HttpRequest out;
  out.method = request.method;
  out.set_header("Accept", request.accept);
  out.set_header("x-error-format", "problem-details");
  if (bearer) {
    std::string value = fmt::format("Bearer {}", *bearer);
    if (!is_visible_header_text(value, true)) {
      report_error_line("ksef", fmt::format("{}: niepoprawny {}: {}", request.path, "Authorization",
                                            "niedozwolony znak w wartości nagłówka"));
      return std::unexpected(code_error(err::server_generic));
    }
    out.set_header("Authorization", std::move(value));
  }
  for (const auto& [name, value] : request.headers) {
    if (!is_visible_header_text(value, false)) {
      report_error_line("ksef", fmt::format("{}: niepoprawny {}: {}", request.path, name,
                                            "niedozwolony znak w wartości nagłówka"));
      return std::unexpected(code_error(err::server_generic));
    }
    out.set_header(name, value);
  }
  if (!request.query.empty()) {
    boost::urls::url with_query(*url);
    for (const auto& [name, value] : request.query) with_query.params().append({name, value});
    *url = std::string(with_query.buffer());
  }
  out.url = std::move(*url);
  if (const auto* j = std::get_if<KsefJsonBody>(&request.body)) {
    out.set_header("Content-Type", "application/json");
    out.body = j->text;
  } else if (const auto* x = std::get_if<KsefXmlBody>(&request.body)) {
    out.set_header("Content-Type", "application/xml");
    out.body = x->bytes;
  }
  return out;
}

Task<KsefClientResult<KsefResponse>> send_ksef_request(const KsefApiClient& client, const KsefRequest& request,
                                                       const std::optional<std::string>& bearer) {
  std::optional<std::string_view> token;
  if (bearer) token = *bearer;
  auto built = build_ksef_request(client, request, token);
  if (!built) co_return std::unexpected(std::move(built.error()));
  std::optional<std::int64_t> account_key;
  if (client.account) account_key = client.account->credential_id;
  const bool write = built->writes();
  http::BuiltRequest to_send(std::move(*built));
  auto outcome = co_await http::send_ksef_request_with_policy(*client.http, std::move(to_send), http::policies::ksef,
                                                              account_key, client.policy_clock);
  if (!outcome) {
    report_error_line("ksef", fmt::format("{}: {}: {}", request.path, outcome.error().is_timeout() ? "timeout" : "sieć",
                                          outcome.error().message));
    if (http::unanswered_write(write, outcome.error())) co_return std::unexpected(code_error(err::server_no_answer));
    co_return std::unexpected(code_error(err::server_unavailable));
  }
  co_return KsefResponse{outcome->status, std::move(outcome->headers), std::move(outcome->body), outcome->body_dropped};
}

KsefClientResult<KsefResponse> map_ksef_http_error(std::string_view path, KsefResponse response) {
  if (response.status >= 200 && response.status <= 299) return response;
  if (response.status >= 500 && response.status <= 599) {
    report_error_line("ksef", fmt::format("{}: HTTP {}", path, response.status));
    return std::unexpected(code_error(err::server_unavailable));
  }
  return std::unexpected(KsefClientError{{}, std::make_shared<const KsefResponse>(std::move(response))});
}

KsefClientResult<KsefResponse> require_utf8_ksef_body(std::string_view path, KsefResponse response) {
  if (!is_valid_utf8(response.body)) {
    report_error_line("ksef", fmt::format("{}: odpowiedź HTTP {} nie jest tekstem UTF-8: {}", path, response.status,
                                          "niepoprawna sekwencja bajtów"));
    return std::unexpected(code_error(err::server_generic));
  }
  return response;
}

KsefClientResult<void> verify_ksef_content_hash(const KsefResponse& response) {
  auto header = http::find_header(response.headers, "x-ms-meta-hash");
  if (!header || !is_visible_header_text(*header, false)) return {};
  std::string_view expected = *header;
  while (!expected.empty() && (expected.front() == ' ' || expected.front() == '\t')) expected.remove_prefix(1);
  while (!expected.empty() && (expected.back() == ' ' || expected.back() == '\t')) expected.remove_suffix(1);
  if (base64::encode(sha256(response.body)) != expected) return std::unexpected(code_error(err::invoice_xml_hash));
  return {};
}

KsefClientError ksef_decode_failure(std::string_view path, std::uint16_t status, std::string_view message) {
  report_error_line("ksef", fmt::format("{}: odpowiedź HTTP {} nie pasuje do typu: {}", path, status, message));
  return code_error(err::server_generic);
}

// --- stored session tokens ---------------------------------------------------

std::string format_ksef_expiry(UtcTime t) {
  return format_utc_seconds(t);
}

bool is_ksef_token_fresh(std::string_view expires_at, UtcTime now) {
  auto expiry = parse_rfc3339(expires_at);
  if (!expiry) return false;
  using std::chrono::floor;
  using std::chrono::seconds;
  return floor<seconds>(now) + seconds(60) < floor<seconds>(*expiry);
}

Task<KsefClientResult<KsefStoredTokens>> load_ksef_session_tokens(const KsefApiClient& client) {
  const auto& account = *client.account;
  auto load = [db = account.db, owner = account.owner, id = account.credential_id] {
    return db::session::load_ksef_session(db, owner, id);
  };
  auto row = co_await run_blocking(*account.blocking, std::move(load));
  if (!row) co_return std::unexpected(from_job(std::move(row.error())));
  if (!*row) co_return std::unexpected(code_error(err::integration_unknown_account));
  if ((*row)->status == "error") co_return std::unexpected(code_error(err::ksef_session_rejected));
  co_return KsefStoredTokens{std::move((*row)->access_token), std::move((*row)->access_token_expires_at),
                             std::move((*row)->refresh_token), std::move((*row)->refresh_token_expires_at)};
}

Task<KsefClientResult<void>> store_ksef_access_token(const KsefApiClient& client, const std::string& token,
                                                     UtcTime expires_at) {
  const auto& account = *client.account;
  auto save = [db = account.db, owner = account.owner, id = account.credential_id, token,
               expiry = format_ksef_expiry(expires_at)] {
    return db::session::save_ksef_access_token(db, owner, id, token, expiry);
  };
  auto saved = co_await run_blocking(*account.blocking, std::move(save));
  if (!saved) co_return std::unexpected(from_job(std::move(saved.error())));
  if (!*saved) co_return std::unexpected(code_error(err::integration_unknown_account));
  co_return KsefClientResult<void>{};
}

Task<KsefClientError> ksef_session_rejected_error(const KsefApiClient& client) {
  if (client.account) {
    const auto& account = *client.account;
    auto mark = [db = account.db, owner = account.owner, id = account.credential_id] {
      return db::session::mark_ksef_session_rejected(db, owner, id);
    };
    // A failure of this write changes nothing for the caller: the account is refused either way.
    auto marked = co_await run_blocking(*account.blocking, std::move(mark));
    (void)marked;
  }
  co_return code_error(err::ksef_session_rejected);
}

}  // namespace vestrano::ksef

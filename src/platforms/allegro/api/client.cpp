#include "platforms/allegro/api/client.hpp"

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/json/json.hpp"
#include "platforms/allegro/allegro_settings.hpp"
#include "platforms/common/http_text.hpp"
#include "platforms/common/platform_errors.hpp"
#include "core/unicode_text.hpp"
#include "server/integrations/tokens.hpp"

namespace vestrano::platforms {
namespace asio = boost::asio;

namespace {

std::string trim_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

bool has_line_break(std::string_view value) { return value.find_first_of("\r\n") != std::string_view::npos; }

http::HttpError build_error(std::string text) { return http::HttpError{http::HttpError::Kind::Build, std::move(text)}; }

std::string reply_line(std::string_view method, std::string_view path, std::uint16_t status) {
  return fmt::format("{} {}: HTTP {}", method, path, status_line(status));
}

}  // namespace

// --- Client -----------------------------------------------------------------

std::string allegro_user_agent(std::string_view documentation_url) {
  return fmt::format("vestrano/1.2.x (+{})", documentation_url);
}

AllegroApiClient new_allegro_api_client(std::shared_ptr<http::HttpClient> http, server::VendorContext& vendor,
                                        std::int64_t account_id, std::string api_base_url,
                                        std::string upload_base_url, std::string_view documentation_url) {
  AllegroApiClient client;
  client.http = std::move(http);
  client.vendor = &vendor;
  client.account_id = account_id;
  client.api_base_url = trim_trailing_slashes(std::move(api_base_url));
  client.upload_base_url = trim_trailing_slashes(std::move(upload_base_url));
  client.user_agent = allegro_user_agent(documentation_url);
  client.token_refresh_lock = std::make_shared<AsyncMutex>();
  return client;
}

Result<AllegroApiClient> new_default_allegro_api_client(server::VendorContext& vendor, std::int64_t account_id) {
  auto settings = allegro_settings_from_env();
  if (!settings) return fail(settings.error());
  return new_allegro_api_client(http::shared_platform_client(), vendor, account_id, settings->api_base_url,
                                settings->upload_base_url, settings->documentation_url);
}

// --- Failures ---------------------------------------------------------------

std::string AllegroApiError::text() const {
  if (const auto* e = app()) return e->text();
  const auto& h = *http();
  return fmt::format("Allegro HTTP {}", status_line(h.status));
}

AppError allegro_error_into_failure(const AllegroApiError& error) {
  if (const auto* e = error.app()) return *e;
  const auto& h = *error.http();
  return AppError::message(map_allegro_api_error(h.status, h.body, h.body_dropped, h.head));
}

void allegro_log(std::string_view line) { report_error_line("allegro", line); }

nlohmann::json parse_allegro_error_body(std::string_view body, std::size_t body_dropped) {
  if (body.empty()) return nullptr;
  auto parsed = read_error_body(body, body_dropped);
  if (!parsed.is_discarded()) return parsed;
  return utf8_lossy(body);
}

AppError map_allegro_transport_error(std::string_view path, const http::HttpError& error, bool writes) {
  std::string_view kind = "inny";
  if (error.is_timeout()) kind = "timeout";
  else if (error.kind == http::HttpError::Kind::Connect) kind = "brak polaczenia";
  else if (error.kind == http::HttpError::Kind::Send) kind = "blad zadania";
  allegro_log(fmt::format("{}: {}: {}", path, kind, error.message));
  if (http::unanswered_write(writes, error)) return err::code_error(err::server_no_answer);
  return err::code_error(err::server_unavailable);
}

// --- Paths and requests -----------------------------------------------------

Result<std::string> build_allegro_path_from_segments(std::initializer_list<std::string_view> segments) {
  std::string out;
  for (std::string_view segment : segments) {
    if (segment.empty() || is_dot_segment(segment)) {
      allegro_log(fmt::format("odrzucony identyfikator w sciezce: \"{}\"", segment));
      return fail(err::code_error(err::server_generic));
    }
    if (!out.empty()) out.push_back('/');
    out += encode_path_segment(segment);
  }
  return out;
}

Result<std::string> allegro_path(std::string_view prefix, std::initializer_list<std::string_view> segments,
                                 std::string_view suffix) {
  auto encoded = build_allegro_path_from_segments(segments);
  if (!encoded) return encoded;
  return fmt::format("{}{}{}", prefix, *encoded, suffix);
}

std::string allegro_request_url(const AllegroApiClient& client, std::string_view path) {
  if (path.starts_with("https://") || path.starts_with("http://")) return std::string(path);
  if (path.starts_with("/")) return client.api_base_url + std::string(path);
  return client.api_base_url + "/" + std::string(path);
}

http::BuiltRequest build_allegro_request(const AllegroApiClient& client, const AllegroRequest& request,
                                         std::string_view access_token) {
  http::HttpRequest out;
  out.method = request.method;
  out.url = allegro_request_url(client, request.path);

  if (request.query && !request.query->empty()) {
    const std::string query = form_query(*request.query);
    const auto mark = out.url.find('?');
    if (mark == std::string::npos) out.url += "?" + query;
    else if (mark + 1 == out.url.size()) out.url += query;
    else out.url += "&" + query;
  }
  if (!boost::urls::parse_absolute_uri(out.url)) return std::unexpected(build_error("niepoprawny adres: " + out.url));

  out.set_header("Accept", request.media_type);
  out.set_header("Authorization", fmt::format("Bearer {}", access_token));
  out.set_header("User-Agent", client.user_agent);
  out.set_header("Accept-Language", "pl-PL");
  if (request.extra_headers)
    for (const auto& [name, value] : *request.extra_headers) out.set_header(name, value);

  try {
    std::visit(
        [&](const auto& body) {
          using B = std::decay_t<decltype(body)>;
          if constexpr (std::is_same_v<B, AllegroJsonBody>) {
            out.set_header("Content-Type", request.media_type);
            out.body = body.value.dump();
          } else if constexpr (std::is_same_v<B, AllegroJsonAsBody>) {
            out.set_header("Content-Type", body.content_type);
            out.body = body.value.dump();
          } else if constexpr (std::is_same_v<B, AllegroBytesBody>) {
            out.set_header("Content-Type", body.content_type);
            out.body = body.bytes;
          }
        },
        request.body);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(build_error(std::string("niepoprawna tresc zadania: ") + e.what()));
  }
  for (const auto& [name, value] : out.headers)
    if (has_line_break(name) || has_line_break(value))
      return std::unexpected(build_error("niepoprawna wartosc naglowka " + name));
  return out;
}

// --- Send with the token ----------------------------------------------------

asio::awaitable<Result<http::HttpResponse>> send_allegro_request_with_token_refresh(const AllegroApiClient& client,
                                                                                   AllegroRequest request) {
  server::VendorContext& vendor = *client.vendor;
  auto first_token = co_await server::get_integration_access_token(vendor, client.account_id);
  if (!first_token) co_return fail(first_token.error());
  std::string token = std::move(*first_token);

  for (int sends = 0;; ++sends) {
    if (sends >= 2) co_return fail(err::code_error(err::request_rejected));
    const bool first_send = sends == 0;
    http::BuiltRequest built = build_allegro_request(client, request, token);
    const bool write = built && built->writes();
    http::HttpOutcome outcome = co_await http::send_with_http_policy(*client.http, std::move(built),
                                                                     allegro_http_policy(), client.account_id,
                                                                     client.clock);
    if (!outcome) co_return fail(map_allegro_transport_error(request.path, outcome.error(), write));
    const std::uint16_t status = outcome->status;

    if (status == 401) {
      if (!first_send) {
        std::string report = fmt::format("Allegro odrzucilo token po odswiezeniu przy {} {}", request.method,
                                         request.path);
        co_await server::report_integration_token_invalid(vendor, client.account_id, std::move(report));
        co_return fail(err::code_error(err::request_rejected));
      }
      auto guard = co_await client.token_refresh_lock->lock();
      auto current = co_await server::get_integration_access_token(vendor, client.account_id);
      if (!current) co_return fail(current.error());
      if (*current == token) {
        // Nobody refreshed it meanwhile: have the vendor server issue a new one.
        auto fetched = co_await server::fetch_integration_access_token(vendor, client.account_id);
        if (!fetched) co_return fail(fetched.error());
        current = co_await server::get_integration_access_token(vendor, client.account_id);
        if (!current) co_return fail(current.error());
      }
      token = std::move(*current);
      guard.reset();
      continue;
    }
    if (status == 403) {
      allegro_log(reply_line(request.method, request.path, status));
      co_return fail(err::code_error(err::request_rejected));
    }
    if (status >= 500 && status <= 599) {
      allegro_log(reply_line(request.method, request.path, status));
      co_return fail(err::code_error(err::server_unavailable));
    }
    co_return std::move(*outcome);
  }
}

}  // namespace vestrano::platforms

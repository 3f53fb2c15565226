#include "platforms/inpost_merchant/api/client.hpp"

#include <boost/url/parse.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/unicode_text.hpp"
#include "platforms/common/platform_errors.hpp"
#include "platforms/inpost_merchant/records.hpp"

namespace vestrano::inpost_merchant {
namespace asio = boost::asio;
using Kind = InpostMerchantClientError::Kind;

namespace {

InpostMerchantClientError simple_error(Kind kind, std::string text) {
  InpostMerchantClientError e;
  e.kind = kind;
  e.text = std::move(text);
  return e;
}

}  // namespace

std::string InpostMerchantClientError::display() const {
  switch (kind) {
    case Kind::InvalidUrl: return "invalid InPost Merchant URL: " + text;
    case Kind::InvalidHeader: return "invalid InPost Merchant header: " + std::string(platforms::kInvalidHeaderValue);
    case Kind::Network: return "InPost Merchant network error: " + text;
    case Kind::Timeout: return "InPost Merchant timeout: " + text;
    case Kind::Server: return "InPost Merchant server error: " + platforms::status_line(status);
    case Kind::Authentication: return "InPost Merchant authentication error: " + platforms::status_line(status);
    case Kind::Permission: return "InPost Merchant permission error: " + platforms::status_line(status);
    case Kind::Operation: return "InPost Merchant operation error: " + platforms::status_line(status);
    case Kind::InvalidJson: return "invalid InPost Merchant JSON: " + text;
    case Kind::RepeatedPage: return "InPost Merchant list paging: " + text;
  }
  return text;
}

MerchantResult<InpostMerchantApiClient> new_inpost_merchant_client(std::shared_ptr<http::HttpClient> http,
                                                                   std::string_view base_url, std::string_view token) {
  auto parsed = boost::urls::parse_absolute_uri(base_url);
  if (!parsed) return std::unexpected(simple_error(Kind::InvalidUrl, parsed.error().message()));
  const auto scheme = parsed->scheme();
  const auto after_colon = base_url.substr(scheme.size() + 1);
  if ((scheme != "http" && scheme != "https") || !after_colon.starts_with("/"))
    return std::unexpected(simple_error(Kind::InvalidUrl, std::string(base_url)));
  std::string authorization = fmt::format("Bearer {}", token);
  // The token is never put into the error: it must not reach a log.
  if (!platforms::is_valid_header_value(authorization)) return std::unexpected(simple_error(Kind::InvalidHeader, {}));
  std::string base(base_url);
  while (base.ends_with('/')) base.pop_back();
  return InpostMerchantApiClient{std::move(base), std::move(authorization), std::move(http), nullptr};
}

std::string build_inpost_merchant_url(const InpostMerchantApiClient& client, const std::vector<std::string>& segments) {
  std::string url = client.base_url;
  for (const auto& segment : segments) {
    if (platforms::is_dot_segment(segment)) continue;
    url += '/';
    url += platforms::encode_path_segment(segment);
  }
  return url;
}

asio::awaitable<MerchantResult<InpostMerchantReply>> send_inpost_merchant_request_with_policy(
    InpostMerchantRequest request) {
  const InpostMerchantApiClient& client = *request.client;
  http::HttpRequest out;
  out.method = request.method;
  out.url = build_inpost_merchant_url(client, request.path);
  out.set_header("Authorization", client.authorization);
  out.set_header("Accept", request.accept);
  if (request.language) out.set_header("Accept-Language", *request.language);
  if (request.query && !request.query->empty()) out.url += "?" + platforms::form_query(*request.query);
  if (request.body) {
    out.set_header("Content-Type", request.body->second);
    out.body = request.body->first;
  }
  http::PolicySend send{*client.http, http::policies::inpost_merchant,
                        http::authorization_scope_digest(client.authorization), client.clock};
  const bool writes = out.writes();
  http::BuiltRequest built = std::move(out);
  auto outcome = co_await http::send_policy_loop(send, std::move(built));
  if (!outcome) {
    const auto& e = outcome.error();
    auto failed = simple_error(e.is_timeout() ? Kind::Timeout : Kind::Network, e.message);
    failed.unanswered_write = http::unanswered_write(writes, e);
    co_return std::unexpected(std::move(failed));
  }
  const auto status = outcome->status;
  if (status >= 200 && status <= 299)
    co_return InpostMerchantReply{status, std::move(outcome->headers), std::move(outcome->body)};
  InpostMerchantClientError error;
  error.kind = status == 401   ? Kind::Authentication
               : status == 403 ? Kind::Permission
               : (status >= 500 && status <= 599) ? Kind::Server
                                                  : Kind::Operation;
  error.status = status;
  error.headers = std::move(outcome->headers);
  error.body = std::move(outcome->body);
  error.body_dropped = outcome->body_dropped;
  co_return std::unexpected(std::move(error));
}

template <class T>
MerchantResult<T> read_inpost_merchant_json(const InpostMerchantReply& reply) {
  auto value = json::read<T>(std::string_view(reply.body));
  if (!value) return std::unexpected(simple_error(Kind::InvalidJson, value.error().message));
  return std::move(*value);
}

template <class T>
asio::awaitable<MerchantResult<T>> request_inpost_merchant_json(InpostMerchantRequest request) {
  request.accept = "application/json";
  auto reply = co_await send_inpost_merchant_request_with_policy(std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return read_inpost_merchant_json<T>(*reply);
}

AppError inpost_merchant_error_message(const InpostMerchantClientError& error) {
  if (error.kind == Kind::Authentication) return err::code_error(err::integration_token);
  return AppError::message("InPost Merchant: " + error.display());
}

AppError inpost_merchant_error_with_details(const InpostMerchantClientError& error) {
  if (error.kind != Kind::Permission && error.kind != Kind::Operation) return inpost_merchant_error_message(error);
  auto message = platforms::map_inpost_merchant_error_details(error.body, error.body_dropped);
  if (!message) return inpost_merchant_error_message(error);
  return AppError::message(std::move(*message));
}

#define VESTRANO_MERCHANT_REPLY(T)                                                   \
  template MerchantResult<T> read_inpost_merchant_json<T>(const InpostMerchantReply&); \
  template asio::awaitable<MerchantResult<T>> request_inpost_merchant_json<T>(InpostMerchantRequest);

VESTRANO_MERCHANT_REPLY(std::vector<InpostMerchantOrganization>)
VESTRANO_MERCHANT_REPLY(InpostMerchantOrder)
VESTRANO_MERCHANT_REPLY(InpostMerchantOrders)
VESTRANO_MERCHANT_REPLY(InpostMerchantCommandDetails)
VESTRANO_MERCHANT_REPLY(InpostMerchantOfferCommandStatusDetails)
VESTRANO_MERCHANT_REPLY(InpostMerchantHints)
VESTRANO_MERCHANT_REPLY(InpostMerchantOfferDetails)
VESTRANO_MERCHANT_REPLY(InpostMerchantAttachments)
VESTRANO_MERCHANT_REPLY(InpostMerchantReturnDetails)
VESTRANO_MERCHANT_REPLY(InpostMerchantReturnListResponseV2)
VESTRANO_MERCHANT_REPLY(std::vector<InpostMerchantDictionaryEntry>)
VESTRANO_MERCHANT_REPLY(InpostMerchantAcceptReturnResponse)
VESTRANO_MERCHANT_REPLY(InpostMerchantSuccessResponse)
VESTRANO_MERCHANT_REPLY(InpostMerchantRefundDetails)
VESTRANO_MERCHANT_REPLY(InpostMerchantOffers)
VESTRANO_MERCHANT_REPLY(InpostMerchantOfferCreated)
VESTRANO_MERCHANT_REPLY(std::vector<InpostMerchantOfferCommandDetails>)
VESTRANO_MERCHANT_REPLY(std::vector<InpostMerchantCategory>)
VESTRANO_MERCHANT_REPLY(std::vector<InpostMerchantAttributeDefinition>)
#undef VESTRANO_MERCHANT_REPLY

}  // namespace vestrano::inpost_merchant

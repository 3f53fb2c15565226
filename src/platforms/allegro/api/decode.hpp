#pragma once
// Allegro replies into records and request records into JSON bodies.
//
// Decoding: a reply with a status from 200 to 399 is read whole as the
// expected record (a 204 or an empty body as JSON null, which no record
// accepts). A reply that does not fit gives "err_server_generic"; the failure
// names the record, the key path and the reader's message, and reaches the
// standard error stream, the diagnostics journal and the failure's cause.
// Other statuses give AllegroHttpError after one "[allegro] " line.
//
// Encoding: request records are written into JSON values, whose objects list
// their keys in ascending byte order; whole floats keep ".0".
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "platforms/allegro/api/client.hpp"

namespace vestrano::platforms {

// What a decoder knows of the reply besides its body, for its failure report.
struct AllegroDecodeContext {
  std::string_view method;
  std::string_view path;
  std::string_view url;
  std::uint16_t status = 0;
  std::string_view body;
};

template <class T>
struct AllegroDecoded {
  T record;
  std::uint16_t status = 0;
  http::Headers headers;
};

// The failure of a reply that does not fit its record: logs, journals and
// returns "err_server_generic" with the described failure as its cause.
AppError allegro_contract_failure(const AllegroDecodeContext& ctx, std::string_view record_name,
                                  const std::string& reader_message);
// "<key path>: " for the value at the position named at the end of a reader
// message (" at line L column C"); empty when the message names none.
std::string allegro_json_path_of_failure(std::string_view text, std::string_view reader_message);
// The unit result of the fulfilment update: a 204, an empty body or null.
Status decode_allegro_unit_response(const AllegroDecodeContext& ctx);

template <class T>
std::string allegro_record_name() {
  if constexpr (json::detail::Described<T>) {
    std::string_view expecting = vestrano_json_record(static_cast<T*>(nullptr)).expecting;
    if (expecting.starts_with("struct ")) expecting.remove_prefix(7);
    return std::string(expecting);
  } else if constexpr (requires { typename T::value_type; } && std::is_same_v<T, std::vector<typename T::value_type>>) {
    return "list of " + allegro_record_name<typename T::value_type>();
  } else {
    return "record";
  }
}

template <class T>
Result<T> decode_allegro_response(const AllegroDecodeContext& ctx) {
  const std::string_view text = ctx.status == 204 || ctx.body.empty() ? std::string_view("null") : ctx.body;
  auto record = json::read<T>(text);
  if (!record) return fail(allegro_contract_failure(ctx, allegro_record_name<T>(), record.error().message));
  return std::move(*record);
}

// The JSON value of a request record, checked to be writable as text (a text
// member with invalid UTF-8 is refused here, before anything is sent).
Result<nlohmann::json> allegro_checked_body(std::string_view label, nlohmann::json value);

template <class T>
Result<nlohmann::json> encode_allegro_request_body(std::string_view label, const T& record) {
  return allegro_checked_body(label, json::to_value(record));
}

// Sends and reads the whole reply: the reply of a status from 200 to 399, or
// AllegroHttpError (with its "[allegro] METHOD path: HTTP ..." line).
boost::asio::awaitable<AllegroResult<http::HttpResponse>> send_allegro_request_checked(const AllegroApiClient& client,
                                                                                      AllegroRequest request);

template <class T>
boost::asio::awaitable<AllegroResult<AllegroDecoded<T>>> send_allegro_request_and_decode(
    const AllegroApiClient& client, AllegroRequest request) {
  const std::string method = request.method;
  const std::string path = request.path;
  const std::string url = allegro_request_url(client, path);
  auto reply = co_await send_allegro_request_checked(client, std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  AllegroDecodeContext ctx{method, path, url, reply->status, reply->body};
  auto record = decode_allegro_response<T>(ctx);
  if (!record) co_return std::unexpected(AllegroApiError(std::move(record.error())));
  co_return AllegroDecoded<T>{std::move(*record), reply->status, std::move(reply->headers)};
}

}  // namespace vestrano::platforms

#pragma once
// The shapes of the Allegro calls of api/*.cpp: a read of one record, and a
// request record sent as the JSON body of a call whose reply is one record.
#include <string>
#include <utility>

#include "platforms/allegro/allegro_api.hpp"
#include "platforms/allegro/api/decode.hpp"

namespace vestrano::platforms::calls {

template <class T>
AllegroTask<T> fetch(const AllegroApiClient& client, AllegroRequest request) {
  auto decoded = co_await send_allegro_request_and_decode<T>(client, std::move(request));
  if (!decoded) co_return std::unexpected(std::move(decoded.error()));
  co_return std::move(decoded->record);
}

// GET of `path` (a failed path build ends the call before anything is sent).
template <class T>
AllegroTask<T> get(const AllegroApiClient& client, Result<std::string> path,
                   std::string_view media_type = kAllegroPublicMediaType, std::optional<QueryPairs> query = {}) {
  if (!path) co_return std::unexpected(AllegroApiError(std::move(path.error())));
  AllegroRequest request;
  request.path = std::move(*path);
  request.media_type = std::string(media_type);
  request.query = std::move(query);
  co_return co_await fetch<T>(client, std::move(request));
}

// The same GET, with the reply's status and headers (a poll reads its
// Retry-After there).
template <class T>
AllegroTask<AllegroDecoded<T>> get_reply(const AllegroApiClient& client, Result<std::string> path) {
  if (!path) co_return std::unexpected(AllegroApiError(std::move(path.error())));
  AllegroRequest request;
  request.path = std::move(*path);
  request.media_type = std::string(kAllegroPublicMediaType);
  co_return co_await send_allegro_request_and_decode<T>(client, std::move(request));
}

// `method` of `path` with the record as its JSON body; the whole decoded reply
// (a failure to build the path or the body ends the call before anything is sent).
template <class T, class Body>
AllegroTask<AllegroDecoded<T>> send_for_reply(const AllegroApiClient& client, std::string method,
                                              Result<std::string> path, const Body& body,
                                              std::string_view media_type = kAllegroPublicMediaType) {
  if (!path) co_return std::unexpected(AllegroApiError(std::move(path.error())));
  auto encoded = encode_allegro_request_body(*path, body);
  if (!encoded) co_return std::unexpected(AllegroApiError(std::move(encoded.error())));
  AllegroRequest request;
  request.method = std::move(method);
  request.path = std::move(*path);
  request.media_type = std::string(media_type);
  request.body = AllegroJsonBody{std::move(*encoded)};
  co_return co_await send_allegro_request_and_decode<T>(client, std::move(request));
}

// The same, the reply's record only.
template <class T, class Body>
AllegroTask<T> send(const AllegroApiClient& client, std::string method, Result<std::string> path, const Body& body,
                    std::string_view media_type = kAllegroPublicMediaType) {
  auto decoded = co_await send_for_reply<T>(client, std::move(method), std::move(path), body, media_type);
  if (!decoded) co_return std::unexpected(std::move(decoded.error()));
  co_return std::move(decoded->record);
}

}  // namespace vestrano::platforms::calls

#include "backup/server_backups.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "db/hooks.hpp"
#include "server/error_mapping.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::backup {

namespace {

http::HttpRequest upload_request(server::VendorContext& vendor, const std::filesystem::path& archive,
                                 const std::optional<std::string>& name, const std::string& token) {
  http::HttpRequest request;
  request.method = "POST";
  request.url = vendor.url("/backups");
  request.set_header("Authorization", "Bearer " + token);
  request.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kUploadTimeout);
  http::Multipart form;
  if (name) form.parts.push_back(http::MultipartPart{.name = "name", .data = *name});
  form.parts.push_back(http::MultipartPart{.name = "file", .file = archive, .filename = "vestrano-backup.zip"});
  request.body = std::move(form);
  return request;
}

}  // namespace

boost::asio::awaitable<Result<server::ServerBackup>> upload_server_backup(server::VendorContext& vendor,
                                                                          std::filesystem::path archive,
                                                                          std::optional<std::string> name) {
  auto stored = co_await vendor.store->load_session_access_token();
  if (!stored) co_return fail(std::move(stored.error()));
  std::string token = stored->value_or("");
  std::optional<server::ServerResponse> reply;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto owner = co_await vendor.store->read_session_owner_id();
    if (!owner) co_return fail(std::move(owner.error()));
    if (!*owner) co_return fail(server::code(err::server_no_session));
    // The form is built anew for every attempt, so the file streams again.
    auto request = upload_request(vendor, archive, name, token);
    auto response = co_await server::send_signed_request(vendor.settings, *vendor.client, std::move(request), **owner);
    if (!response) co_return fail(std::move(response.error()));
    reply = std::move(*response);
    if (reply->status != 401 || attempt == 1) break;
    auto refreshed = co_await server::refresh_server_session(vendor, token);
    if (!refreshed) co_return fail(std::move(refreshed.error()));
    token = std::move(*refreshed);
  }
  auto body = server::read_server_json_or(*reply, nullptr);
  if (reply->status == 413) co_return fail(server::code(err::backup_too_large));
  if (reply->status < 200 || reply->status > 299) {
    db::db_hooks().print_error_line(fmt::format("[backup] POST /backups: HTTP {} {}", reply->status, body.dump()));
    co_return fail(server::code(server::map_backup_server_error(body, reply->status)));
  }
  auto created = json::read<server::ServerBackup>(body);
  if (!created) co_return fail(server::code(err::server_generic));
  co_return std::move(*created);
}

boost::asio::awaitable<Result<server::ServerBackups>> list_server_backups(server::VendorContext& vendor) {
  server::ServerRequest request{"GET", "/backups", std::nullopt};
  auto body = co_await server::send_server_request_expect_success(vendor, std::move(request));
  if (!body) co_return fail(std::move(body.error()));
  auto list = json::read<server::ServerBackups>(*body);
  if (!list) co_return fail(server::code(err::server_generic));
  co_return std::move(*list);
}

}  // namespace vestrano::backup

#include "backup/server_backups.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/disk_room.hpp"
#include "core/error_codes.hpp"
#include "core/runtime.hpp"
#include "backup/archive.hpp"
#include "db/hooks.hpp"
#include "server/error_mapping.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::backup {
namespace fs = std::filesystem;

boost::asio::awaitable<Result<server::ServerBackup>> upload_server_backup(server::VendorContext& vendor,
                                                                          std::filesystem::path archive,
                                                                          std::optional<std::string> name,
                                                                          std::int32_t owner) {
  auto make_form = [&archive, &name] {
    http::Multipart form;
    if (name) form.parts.push_back(http::MultipartPart{.name = "name", .data = *name});
    form.parts.push_back(http::MultipartPart{.name = "file", .file = archive, .filename = "vestrano-backup.zip"});
    return form;
  };
  auto reply = co_await server::send_authorized_server_multipart(
      vendor, "/backups", make_form, std::chrono::duration_cast<std::chrono::milliseconds>(kUploadTimeout), owner);
  if (!reply) co_return fail(std::move(reply.error()));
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

bool valid_download_token(std::string_view token) {
  return token.size() == 43 && token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
                                   std::string_view::npos;
}

bool valid_backup_id(std::string_view id) {
  return id.size() == 36 && id.find_first_not_of("0123456789abcdefABCDEF-") == std::string_view::npos;
}

namespace {

// The status with its standard reason phrase, for the error output.
std::string status_line(std::uint16_t status) {
  static constexpr std::pair<std::uint16_t, std::string_view> kReasons[] = {
      {400, "Bad Request"},        {401, "Unauthorized"},         {403, "Forbidden"},
      {404, "Not Found"},          {408, "Request Timeout"},      {409, "Conflict"},
      {410, "Gone"},               {413, "Payload Too Large"},    {429, "Too Many Requests"},
      {500, "Internal Server Error"}, {502, "Bad Gateway"},       {503, "Service Unavailable"},
      {504, "Gateway Timeout"}};
  for (const auto& [code, reason] : kReasons)
    if (code == status) return fmt::format("{} {}", status, reason);
  return std::to_string(status);
}

// The file being received: appended to, hashed, and counted against the
// ticket's size and the disk's room the download claimed. The HTTP client's
// thread feeds it.
struct Receiver {
  std::FILE* file = nullptr;
  std::string path;  // the file's, for a failure's text
  std::uint64_t limit = 0;
  std::uint64_t total = 0;
  bool accept = false;      // a 2xx head arrived
  bool too_long = false;    // stopped: more bytes than the ticket said
  std::optional<AppError> write_failure;
  Sha256 sha;
  disk::Claim room;

  bool take(std::string_view chunk) {
    if (!accept) return true;  // an error body is not kept
    total += chunk.size();
    if (total > limit) {
      too_long = true;
      return false;
    }
    // Each chunk only where the disk's room above its reserve still holds
    // it: a disk that another writer filled meanwhile stops the download as
    // a full disk would.
    if (!room.room_for(chunk.size())) {
      write_failure = AppError::io_failure(path, ENOSPC).context("miejsce na pobieraną kopię zapasową");
      return false;
    }
    sha.update(chunk);
    if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
      const int code = errno;
      write_failure = AppError::io_failure(path, code);
      return false;
    }
    room.wrote(chunk.size());
    return true;
  }
};

// The opened target and the disk's room claimed for it.
struct OpenedTarget {
  std::FILE* file = nullptr;
  disk::Claim room;
};

std::string lower(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

boost::asio::awaitable<Status> download_server_backup(server::VendorContext& vendor, Runtime& runtime, std::string id,
                                                      std::filesystem::path target, std::int32_t owner) {
  if (!valid_backup_id(id)) co_return fail(server::code(err::backup_not_found));
  // Under another seller's session the server knows no such backup: its 404
  // would tell this seller that their backup is gone.
  server::ServerRequest ask{"POST", "/backups/" + id + "/download", std::nullopt, owner};
  auto reply = co_await server::send_authorized_server_request(vendor, std::move(ask));
  if (!reply) co_return fail(std::move(reply.error()));
  if (reply->status < 200 || reply->status > 299) {
    db::db_hooks().print_error_line(
        fmt::format("[backup] POST /backups/:id/download: HTTP {} {}", status_line(reply->status), reply->body.dump()));
    co_return fail(server::code(server::map_backup_server_error(reply->body, reply->status)));
  }
  auto ticket = json::read<server::DownloadTicket>(reply->body);
  if (!ticket || !valid_download_token(ticket->token)) co_return fail(server::code(err::server_generic));

  // File work stays off the I/O threads: the file is created on the blocking
  // pool, and the HTTP client's own thread writes the chunks. The download
  // claims the disk's room of the whole ticket before the file is made: a
  // disk that cannot take it above its reserve (beside what the other big
  // writers still claim) is told as a full disk, and no file is made.
  auto create = [target, size = ticket->size]() -> Result<OpenedTarget> {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return fail(AppError::io_failure(target.string(), ENOENT));
    auto room = disk::claim(folder, size);
    if (!room)
      return fail(AppError::io_failure(target.string(), ENOSPC).context("miejsce na pobieraną kopię zapasową"));
    std::FILE* f = std::fopen(target.c_str(), "wbe");
    if (!f) {
      const int code = errno;
      return fail(AppError::io_failure(target.string(), code));
    }
    return OpenedTarget{f, std::move(*room)};
  };
  auto created = co_await run_blocking(runtime.blocking(), std::move(create));
  if (!created) co_return fail(std::move(created.error()));
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(created->file, &std::fclose);
  auto receiver = std::make_shared<Receiver>();
  receiver->file = file.get();
  receiver->path = target.string();
  receiver->limit = ticket->size;
  receiver->room = std::move(created->room);

  http::HttpRequest request;
  request.method = "GET";
  request.url = vendor.url("/backups/files/" + ticket->token);
  request.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kUploadTimeout);
  request.head_sink = [receiver](std::uint16_t status, const http::Headers&) {
    receiver->accept = status >= 200 && status <= 299;
    return true;
  };
  request.body_sink = [receiver](std::string_view chunk) { return receiver->take(chunk); };
  const std::string url = request.url;
  auto outcome = co_await vendor.client->send(std::move(request));
  // The transfer is over: what the download still claims goes now, even
  // where the client keeps the request's sinks a while longer.
  struct DropRoom {
    Receiver& receiver;
    ~DropRoom() { receiver.room = disk::Claim(); }
  } drop_room{*receiver};
  if (receiver->too_long) co_return fail(server::code(err::backup_damaged));
  if (receiver->write_failure) co_return fail(std::move(*receiver->write_failure));
  if (!outcome) {
    // The URL holds the token: it never reaches the error output.
    std::string message = outcome.error().message;
    for (auto at = message.find(url); at != std::string::npos; at = message.find(url)) message.erase(at, url.size());
    db::db_hooks().print_error_line("[backup] transfer: " + message);
    co_return fail(server::code(err::server_unavailable));
  }
  if (outcome->status < 200 || outcome->status > 299) {
    db::db_hooks().print_error_line("[backup] GET /backups/files: HTTP " + status_line(outcome->status));
    if (outcome->status == 404) co_return fail(server::code(err::backup_not_found));
    co_return fail(server::code(server::map_server_error_response(nlohmann::json(), outcome->status)));
  }
  auto close = [f = file.release(), target]() -> Status {
    bool flushed = std::fflush(f) == 0;
    int code = errno;
    bool closed = std::fclose(f) == 0;
    if (!flushed || !closed) return fail(AppError::io_failure(target.string(), flushed ? errno : code));
    return {};
  };
  auto closed = co_await run_blocking(runtime.blocking(), std::move(close));
  if (!closed) co_return fail(std::move(closed.error()));
  if (receiver->total != ticket->size || receiver->sha.hex() != lower(ticket->sha256))
    co_return fail(server::code(err::backup_damaged));
  co_return Status{};
}

boost::asio::awaitable<Result<server::ServerBackups>> list_server_backups(server::VendorContext& vendor,
                                                                          std::int32_t owner) {
  server::ServerRequest request{"GET", "/backups", std::nullopt, owner};
  auto body = co_await server::send_server_request_expect_success(vendor, std::move(request));
  if (!body) co_return fail(std::move(body.error()));
  auto list = json::read<server::ServerBackups>(*body);
  if (!list) co_return fail(server::code(err::server_generic));
  co_return std::move(*list);
}

}  // namespace vestrano::backup

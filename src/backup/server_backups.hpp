#pragma once
// The vendor server's store of backups: the streamed upload of an archive
// and the list with its limits.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/app_error.hpp"
#include "server/backups/backup_records.hpp"

namespace vestrano {
class Runtime;
}
namespace vestrano::server {
struct VendorContext;
}

namespace vestrano::backup {

inline constexpr std::chrono::seconds kUploadTimeout{2400};

// POST /backups with the archive streamed as the part "file" and, when given,
// the trimmed `name` as the part "name". One refresh of the sign-in after a
// first 401; 413 is "err_backup_too_large". Sent only while `owner`, the
// seller the archive was made for, is signed in (ServerRequest::owner).
boost::asio::awaitable<Result<server::ServerBackup>> upload_server_backup(server::VendorContext& vendor,
                                                                          std::filesystem::path archive,
                                                                          std::optional<std::string> name,
                                                                          std::int32_t owner);

// POST /backups/{id}/download for a ticket, then GET /backups/files/{token}
// (no authorization: the token is the permission) streamed into `target`,
// which is created (or truncated) first. The download stops as soon as it grows past
// the ticket's size; a size or SHA-256 differing from the ticket is
// "err_backup_damaged". The id is checked first ("err_backup_not_found").
// The disk's room of the ticket's size is claimed before the file is made
// (disk::claim, above the disk's reserve): without it the download fails as
// a full disk (ENOSPC, "err_local_disk_full") and makes no file; a chunk the
// room no longer holds stops it the same way. The ticket is asked only while
// `owner`, the seller the restore is for, is signed in (ServerRequest::owner).
boost::asio::awaitable<Status> download_server_backup(server::VendorContext& vendor, Runtime& runtime, std::string id,
                                                      std::filesystem::path target, std::int32_t owner);

// The ticket's token: 43 characters of the URL-safe Base64 alphabet.
bool valid_download_token(std::string_view token);
// A server backup id: 36 ASCII hexadecimal digits and dashes.
bool valid_backup_id(std::string_view id);

// GET /backups of `owner`, sent only while that seller is signed in.
boost::asio::awaitable<Result<server::ServerBackups>> list_server_backups(server::VendorContext& vendor,
                                                                          std::int32_t owner);

}  // namespace vestrano::backup

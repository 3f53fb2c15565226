#pragma once
// The vendor server's store of backups: the streamed upload of an archive
// and the list with its limits.
#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/app_error.hpp"
#include "server/backups/backup_records.hpp"

namespace vestrano::server {
struct VendorContext;
}

namespace vestrano::backup {

inline constexpr std::chrono::seconds kUploadTimeout{2400};

// POST /backups with the archive streamed as the part "file" and, when given,
// the trimmed `name` as the part "name". One refresh of the sign-in after a
// first 401; 413 is "err_backup_too_large".
boost::asio::awaitable<Result<server::ServerBackup>> upload_server_backup(server::VendorContext& vendor,
                                                                          std::filesystem::path archive,
                                                                          std::optional<std::string> name);

// GET /backups.
boost::asio::awaitable<Result<server::ServerBackups>> list_server_backups(server::VendorContext& vendor);

}  // namespace vestrano::backup

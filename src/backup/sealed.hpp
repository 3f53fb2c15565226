#pragma once
// A backup archive sealed by the vendor server and written to a file.
#include <cstdint>
#include <filesystem>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/app_error.hpp"
#include "db/pool.hpp"
#include "shell/dirs.hpp"

namespace vestrano {
class Runtime;
}
namespace vestrano::server {
struct VendorContext;
}

namespace vestrano::backup {

// The managed state of the backup commands: the runtime whose blocking pool
// builds and writes archives, and the program's version for the manifest.
struct BackupContext {
  Runtime* runtime = nullptr;
  std::string app_version;
};

// Builds the owner's archive, has the manifest sealed (POST /backups/seal)
// and writes the archive to `target`. The working directory is gone when it
// returns, whatever the outcome.
boost::asio::awaitable<Status> create_sealed_backup(server::VendorContext& vendor, Runtime& runtime, db::Db db,
                                                    shell::BackupDirs dirs, std::int64_t owner,
                                                    std::string app_version, std::filesystem::path target);

}  // namespace vestrano::backup

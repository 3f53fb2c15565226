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

// A file of its own for an archive meant for `chosen`: beside it, under a
// name made for this one ("<chosen stem>.zip.<uuid>.part"), created
// exclusively, so that an existing file is never truncated and two exports
// never share one.
Result<std::filesystem::path> create_part_file(const std::filesystem::path& chosen);

// The sealed backup written to `target`, a file the seller chose. The archive
// is made in the work folder, which a failure empties and the next start
// empties after a kill or a stop, and goes over `target` only once it is
// whole: nothing of it ever lies beside the seller's file (the archive's
// writer makes temporary files of its own beside the file it writes). Where
// `target` is on another file system, the whole archive is copied beside it
// and renamed over it; a failure removes the copy.
boost::asio::awaitable<Status> export_sealed_backup_to(server::VendorContext& vendor, Runtime& runtime, db::Db db,
                                                       shell::BackupDirs dirs, std::int64_t owner,
                                                       std::string app_version, std::filesystem::path target);
// Tests only: every export to a chosen file takes the road of another file
// system (the archive copied beside it), as to a USB stick.
void set_cross_device_export_for_testing(bool on);

}  // namespace vestrano::backup

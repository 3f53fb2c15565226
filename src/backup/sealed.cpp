#include "backup/sealed.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "backup/archive.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/ids.hpp"
#include "core/runtime.hpp"
#include "server/backups/backup_records.hpp"
#include "server/jws.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::backup {

namespace {

namespace fs = std::filesystem;

std::atomic<bool> cross_device_for_testing{false};

AppError write_failure(const fs::path& file, int code, const fs::path& target) {
  return AppError::io_failure(file.string(), code).context("zapis kopii " + target.string(), TextOrigin::Built);
}

// Copies the whole archive to a file of its own beside `target` and renames
// it over `target`; a failure removes the copy.
Status copy_over(const fs::path& archive, const fs::path& target) {
  const fs::path copy = fs::path(target.string() + fmt::format(".{}.part", new_uuid_v4()));
  const int in = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(write_failure(archive, errno, target));
  const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    const int code = errno;
    ::close(in);
    return fail(write_failure(copy, code, target));
  }
  std::vector<char> block(std::size_t{1} << 20);
  int code = 0;
  for (;;) {
    const ssize_t got = ::read(in, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      code = errno;
      break;
    }
    if (got == 0) break;
    for (ssize_t put = 0; put < got && code == 0;) {
      const ssize_t wrote = ::write(out, block.data() + put, static_cast<std::size_t>(got - put));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) code = errno;
      else put += wrote;
    }
    if (code != 0) break;
  }
  ::close(in);
  if (code == 0 && ::fsync(out) != 0) code = errno;
  if (::close(out) != 0 && code == 0) code = errno;
  if (code == 0 && ::rename(copy.c_str(), target.c_str()) != 0) code = errno;
  if (code != 0) {
    std::error_code ignored;
    fs::remove(copy, ignored);
    return fail(write_failure(target, code, target));
  }
  return {};
}

// A write on the blocking pool, its failure as thrown there written as the
// archive's.
template <class Write>
boost::asio::awaitable<Status> run_write(Runtime& runtime, Write write) {
  std::optional<Status> written;
  try {
    auto job = run_blocking(runtime.blocking(), std::move(write));
    written.emplace(co_await std::move(job));
  } catch (const std::exception& e) {
    co_return fail(AppError::message(e.what()).context("zapis kopii", TextOrigin::Fixed));
  }
  co_return std::move(*written);
}

}  // namespace

boost::asio::awaitable<Status> create_sealed_backup(server::VendorContext& vendor, Runtime& runtime, db::Db db,
                                                    shell::BackupDirs dirs, std::int64_t owner,
                                                    std::string app_version, std::filesystem::path target) {
  auto build = [db, dirs, owner, app_version]() { return create_backup_archive(db, dirs, owner, app_version); };
  std::optional<Result<PreparedBackup>> built;
  try {
    auto job = run_blocking(runtime.blocking(), std::move(build));
    built.emplace(co_await std::move(job));
  } catch (const std::exception& e) {
    co_return fail(AppError::message(e.what()).context("tworzenie kopii", TextOrigin::Fixed));
  }
  if (!*built) co_return fail(std::move(built->error()));
  PreparedBackup& prepared = **built;

  // The archive is made for the seller signed in when it began: the seal is
  // asked in their name alone, and only a seal a restore of theirs takes is
  // written, so that a seller who signed in meanwhile never seals it.
  const std::string digest = server::sha256_hex(prepared.manifest());
  server::ServerRequest request{"POST", "/backups/seal", nlohmann::ordered_json{{"manifestSha256", digest}},
                                static_cast<std::int32_t>(owner)};
  auto reply = co_await server::send_server_request_expect_success(vendor, std::move(request));
  if (!reply) co_return fail(std::move(reply.error()));
  auto seal = json::read<server::BackupSeal>(*reply);
  if (!seal) co_return fail(err::code_error(err::server_generic));
  if (server::verify_backup_seal(vendor.settings, seal->seal, owner) != digest)
    co_return fail(err::code_error(err::request_rejected));
  // A restore reads no more of the seal than kSealLimit: an archive with a
  // longer one would never restore, so it is not written.
  if (seal->seal.size() > kSealLimit) {
    report_error_line("backup", fmt::format("pieczęć kopii: {} B, odczyt przywracania bierze najwyżej {} B",
                                            seal->seal.size(), kSealLimit));
    co_return fail(err::code_error(err::server_generic));
  }

  auto write = [&prepared, text = seal->seal, target]() { return write_backup_zip(prepared, text, target); };
  co_return co_await run_write(runtime, std::move(write));
}

Result<fs::path> create_part_file(const fs::path& chosen) {
  fs::path part = chosen;
  part.replace_extension(fmt::format("zip.{}.part", new_uuid_v4()));
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(write_failure(part, errno, chosen));
  ::close(fd);
  return part;
}

boost::asio::awaitable<Status> export_sealed_backup_to(server::VendorContext& vendor, Runtime& runtime, db::Db db,
                                                       shell::BackupDirs dirs, std::int64_t owner,
                                                       std::string app_version, std::filesystem::path target) {
  std::error_code ec;
  fs::create_directories(dirs.backup_work, ec);
  if (ec) co_return fail(AppError::io_failure(dirs.backup_work.string(), ec).context("katalog roboczy kopii", TextOrigin::Fixed));
  auto part = create_part_file(dirs.backup_work / fmt::format("export-{}.zip", new_uuid_v4()));
  if (!part) co_return fail(std::move(part.error()));
  // Gone however this ends, a stop included (the next start empties the
  // work folder after a kill); already gone after a rename.
  struct RemovePart {
    fs::path file;
    ~RemovePart() {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
  } remove_part{*part};

  auto sealed = co_await create_sealed_backup(vendor, runtime, db, dirs, owner, std::move(app_version), *part);
  if (!sealed) co_return fail(std::move(sealed.error()));
  auto place = [archive = *part, target]() -> Status {
    const bool across = cross_device_for_testing.load();
    if (!across && ::rename(archive.c_str(), target.c_str()) == 0) return {};
    const int code = across ? EXDEV : errno;
    if (code != EXDEV) return fail(write_failure(target, code, target));
    return copy_over(archive, target);
  };
  co_return co_await run_write(runtime, std::move(place));
}

void set_cross_device_export_for_testing(bool on) { cross_device_for_testing.store(on); }

}  // namespace vestrano::backup

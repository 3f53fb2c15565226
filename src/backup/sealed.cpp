#include "backup/sealed.hpp"

#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "backup/archive.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/runtime.hpp"
#include "server/backups/backup_records.hpp"
#include "server/jws.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::backup {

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
  std::optional<Status> written;
  try {
    auto job = run_blocking(runtime.blocking(), std::move(write));
    written.emplace(co_await std::move(job));
  } catch (const std::exception& e) {
    co_return fail(AppError::message(e.what()).context("zapis kopii", TextOrigin::Fixed));
  }
  co_return std::move(*written);
}

}  // namespace vestrano::backup

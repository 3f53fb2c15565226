/*
 * Builds one owner's backup in two stages. create_backup_archive makes a private work folder,
 * claims disk room, snapshots the live database, has export_database_snapshot cut it down to the
 * owner, copies the recent labels beside it and hashes these copies into a manifest. The resulting
 * PreparedBackup owns the folder until it is dropped, so a caller can obtain a seal over the
 * manifest before write_backup_zip packs manifest, seal and files into the target. BackupBusyGuard
 * is a separate process-wide mark that sweep_backup_work holds while it empties the work folder;
 * the two archive stages do not take it themselves.
 */
#include "backup/archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <sqlite3.h>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/hex.hpp"
#include "core/ids.hpp"
#include "db/sqlite.hpp"

namespace vestrano::backup {
namespace fs = std::filesystem;

namespace {

// Set by BackupBusyGuard::take() and cleared by the destructor of the guard that still holds it.
std::atomic<bool> g_backup_in_progress{false};

AppError io_error(const fs::path& path, const std::error_code& ec) { return AppError::io_failure(path.string(), ec); }

// Room claimed beyond the packed files' size: the archive's headers, its
// directory, the manifest and the seal.
constexpr std::uint64_t kArchiveRoomSlack = std::uint64_t{1} << 20;

Status run_sql(db::Connection& conn, std::string_view sql) {
  auto r = conn.execute(sql);
  if (!r) return fail(std::move(r.error()));
  return {};
}

}  // namespace

// Doubling an inner quote keeps it from ending the identifier early: a"b becomes "a""b".
std::string quote_identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The context is ready for update() at once and belongs to this object until the destructor frees
// it.
Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr);
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256::update(std::string_view bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}

// Finalising ends the digest, so neither update() nor a second hex() may follow on the same
// object. SHA-256 sets length to 32, which gives 64 digits; the rest of the larger buffer is
// ignored.
std::string Sha256::hex() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest.data(), &length);
  return to_hex(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

// The empty check must come before front(). With no slash allowed and no leading dot, an accepted
// name is a single path component and can never be "..", which entry_target relies on when it
// joins the name to a folder. "a.pdf" passes; ".pdf" and "a b.pdf" do not.
bool backup_label_name_allowed(std::string_view name) {
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  // Explicit ranges on unsigned bytes keep the answer independent of the locale; a byte of a
  // multi-byte UTF-8 letter is above 127 and fails.
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
  });
}

// The folder path is exchanged for an empty one because a merely moved-from path has no guaranteed
// value, and the source's destructor would remove whatever it still named.
PreparedBackup::PreparedBackup(PreparedBackup&& other) noexcept
    : work_dir_(std::exchange(other.work_dir_, {})),
      manifest_(std::move(other.manifest_)),
      files_(std::move(other.files_)),
      room_(std::move(other.room_)) {}

PreparedBackup& PreparedBackup::operator=(PreparedBackup&& other) noexcept {
  // Without the self check, assigning an object to itself would delete its own working folder.
  // Otherwise the folder held so far is removed before the new one is taken over, since nothing
  // would name it afterwards.
  if (this != &other) {
    std::error_code ignored;
    if (!work_dir_.empty()) fs::remove_all(work_dir_, ignored);
    work_dir_ = std::exchange(other.work_dir_, {});
    manifest_ = std::move(other.manifest_);
    files_ = std::move(other.files_);
    room_ = std::move(other.room_);
  }
  return *this;
}

PreparedBackup::~PreparedBackup() {
  // An empty path marks a moved-from record, which owns no folder.
  if (work_dir_.empty()) return;
  std::error_code ec;
  fs::remove_all(work_dir_, ec);  // a working directory left behind is harmless
}

Result<BackupBusyGuard> BackupBusyGuard::take() {
  // The exchange tests and sets in one step, so of two simultaneous callers exactly one sees false
  // and gets the guard.
  if (g_backup_in_progress.exchange(true)) return fail(err::code_error(err::backup_busy));
  return BackupBusyGuard();
}

BackupBusyGuard::~BackupBusyGuard() {
  // A guard that was moved from has held_ false; without this test, returning the guard from
  // take() could clear the mark while the caller still relies on it.
  if (held_) g_backup_in_progress.store(false, std::memory_order_release);
}

Result<std::vector<fs::path>> list_backup_work(const fs::path& work) {
  std::vector<fs::path> entries;
  std::error_code ec;
  fs::directory_iterator it(work, ec);
  if (ec == std::errc::no_such_file_or_directory) return entries;
  if (ec) return fail(io_error(work, ec).context("katalog roboczy kopii", TextOrigin::Fixed));
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fail(io_error(work, ec).context("katalog roboczy kopii", TextOrigin::Fixed));
    entries.push_back(it->path());
  }
  return entries;
}

// Removes the entries one by one. A stop request gives back what was removed so far, but a failure
// met before it still takes precedence, and then the list of removed entries is not returned.
Result<std::vector<fs::path>> remove_backup_work(const std::vector<fs::path>& entries, const std::function<bool()>& stop) {
  std::vector<fs::path> removed;
  std::optional<AppError> first_failure;
  for (const auto& entry : entries) {
    if (stop && stop()) break;
    std::error_code removal;
    fs::remove_all(entry, removal);
    if (removal) {
      if (!first_failure) first_failure = io_error(entry, removal).context("usunięcie " + entry.string());
      continue;
    }
    removed.push_back(entry);
  }
  if (first_failure) return fail(std::move(*first_failure));
  return removed;
}

Result<std::vector<fs::path>> sweep_backup_work(const fs::path& work) {
  // Taken before the listing and held until the return, so that nothing that respects the mark can
  // add an entry between the two steps.
  auto busy = BackupBusyGuard::take();
  if (!busy) return fail(std::move(busy.error()));
  auto entries = list_backup_work(work);
  if (!entries) return fail(std::move(entries.error()));
  return remove_backup_work(*entries);
}

Result<std::vector<fs::path>> select_backup_labels(const fs::path& dir, fs::file_time_type now) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec == std::errc::no_such_file_or_directory) return out;
  if (ec) return fail(io_error(dir, ec).context("katalog etykiet", TextOrigin::Fixed));
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fail(io_error(dir, ec));
    // Looks at the entry itself without following links, so a symbolic link is skipped even when
    // it points to a regular file.
    auto status = it->symlink_status(ec);
    if (ec) return fail(io_error(it->path(), ec));
    if (!fs::is_regular_file(status)) continue;
    if (!backup_label_name_allowed(it->path().filename().string())) continue;
    auto written = it->last_write_time(ec);
    if (ec) return fail(io_error(it->path(), ec));
    // A file exactly kLabelAge (604800 s) old still travels; one written a second earlier does
    // not.
    if (written < now - kLabelAge) continue;
    out.push_back(it->path());
  }
  // A failed increment turns the iterator into the end one and leaves the loop at once, so its
  // error has to be picked up here; otherwise a partial list would pass for a full one.
  if (ec) return fail(io_error(dir, ec));
  // Directory order is unspecified; sorting fixes the order in which labels enter the manifest and
  // the archive.
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string() < b.filename().string();
  });
  return out;
}

std::string manifest_time(std::chrono::system_clock::time_point t) {
  // floor, unlike a truncating cast, rounds towards the past for times before 1970 as well, so the
  // remainder in nanos stays within 0 to 999999999.
  auto seconds = std::chrono::floor<std::chrono::seconds>(t);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(t - seconds).count();
  std::string fraction;
  // The coarsest unit that divides the remainder exactly is chosen: 120000000 ns gives ".120",
  // 1500000 ns gives ".001500", 1500 ns gives ".000001500", and 0 gives no fraction.
  if (nanos % 1000000 == 0 && nanos != 0) fraction = fmt::format(".{:03}", nanos / 1000000);
  else if (nanos % 1000 == 0 && nanos != 0) fraction = fmt::format(".{:06}", nanos / 1000);
  else if (nanos != 0) fraction = fmt::format(".{:09}", nanos);
  auto days = std::chrono::floor<std::chrono::days>(seconds);
  std::chrono::year_month_day ymd(days);
  std::chrono::hh_mm_ss hms(seconds - days);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}+00:00", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count(), fraction);
}

// Works in place on the file at `snapshot`, deleting rows for good, so it must be given a copy and
// never the live database. A failure can leave the copy partly reduced, because the passes over
// the owned tables commit table by table.
Status export_database_snapshot(const fs::path& snapshot, std::int64_t owner) {
  auto opened = db::Connection::open(snapshot.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                                                            SQLITE_OPEN_NOMUTEX);
  if (!opened) return fail(std::move(opened.error()).context("otwarcie migawki bazy", TextOrigin::Fixed));
  db::Connection& conn = **opened;
  // The snapshot of a database in WAL mode keeps that mode in its header; a
  // backup's database is one file, so it is switched back to a plain journal.
  auto mode = db::query_one_row(conn, "PRAGMA journal_mode = DELETE", {}, [](const db::Row& r) { return r.column_text(0); });
  if (!mode) return fail(std::move(mode.error()));
  if (*mode != "delete") return fail(AppError::message("tryb dziennika migawki: " + *mode));
  // SQLite ignores this setting inside a transaction, so it comes before BEGIN. Enforcement is
  // also what makes a delete of a referenced row fail, which the passes below use to find their
  // order.
  if (auto ok = run_sql(conn, "PRAGMA foreign_keys = 1"); !ok) return ok;

  auto tables = db::query_row_list(
      conn,
      "SELECT m.name FROM sqlite_master m WHERE m.type = 'table' AND EXISTS "
      "(SELECT 1 FROM pragma_table_info(m.name) WHERE name = 'owner_id') ORDER BY m.name",
      {}, [](const db::Row& r) { return r.column_text(0); });
  if (!tables) return fail(std::move(tables.error()));

  // Children refer to parents through foreign keys: a table whose rows are
  // still referenced waits for the next pass.
  std::vector<std::string> pending = std::move(*tables);
  // The names come alphabetically, not by dependency. If "a" is referenced by rows of "b", the
  // first pass fails on "a" and holds it, then clears "b"; the second pass clears "a".
  while (!pending.empty()) {
    std::vector<std::string> held;
    for (const auto& table : pending) {
      // The name comes from the snapshot's own schema and is quoted as an
      // identifier; the owner is bound.
      auto deleted = conn.execute("DELETE FROM " + quote_identifier(table) + " WHERE owner_id <> ?1", {owner});
      if (deleted) continue;
      if (deleted.error().find_sqlite(SQLITE_CONSTRAINT)) {
        held.push_back(table);
        continue;
      }
      return fail(std::move(deleted.error()).context("czyszczenie tabeli " + table + " w migawce", TextOrigin::Built));
    }
    // No table got through in this pass. A failed delete changes nothing, so another pass would
    // end the same way and the loop would never finish.
    if (held.size() == pending.size()) {
      std::string list;
      for (const auto& table : held) list += (list.empty() ? "" : ", ") + quote_identifier(table);
      return fail(AppError::message("migawka: nie da się usunąć danych innych właścicieli z [" + list + "]"));
    }
    pending = std::move(held);
  }

  {
    auto tx = run_sql(conn, "BEGIN DEFERRED");
    if (!tx) return tx;
    // The lambda gives each early return, a failed COMMIT included, one common way out through the
    // ROLLBACK below.
    auto steps = [&]() -> Status {
      if (auto r = conn.execute("DELETE FROM vestrano_accounts WHERE id <> ?1", {owner}); !r) return fail(std::move(r.error()));
      // These statements have no owner condition: the kept owner's rows go too. The
      // sqlite_sequence rows go after their tables' contents, as they would otherwise still carry
      // the highest ids once handed out.
      for (std::string_view sql :
           {"DELETE FROM app_settings", "DELETE FROM recent_login_emails",
            "UPDATE accounts SET access_token = NULL, token_expires_at = NULL",
            "DELETE FROM order_invoice_links_waiting", "DELETE FROM order_invoices",
            "DELETE FROM ksef_invoice_references", "DELETE FROM ksef_invoice_details", "DELETE FROM ksef_invoice",
            "DELETE FROM invoice_sellers", "DELETE FROM ksef_credentials",
            "DELETE FROM sqlite_sequence WHERE name IN ('ksef_credentials', 'invoice_sellers', 'ksef_invoice', "
            "'ksef_invoice_details', 'ksef_invoice_references', 'order_invoices')"}) {
        if (auto ok = run_sql(conn, sql); !ok) return ok;
      }
      return run_sql(conn, "COMMIT");
    }();
    if (!steps) {
      (void)run_sql(conn, "ROLLBACK");  // the failure that matters is the one returned
      return steps;
    }
  }
  // VACUUM cannot run inside a transaction, hence after the COMMIT. It rewrites the file without
  // its free pages, which could otherwise still carry bytes of the deleted rows into the archive.
  if (auto ok = run_sql(conn, "VACUUM"); !ok) return fail(std::move(ok.error()).context("zwinięcie migawki", TextOrigin::Fixed));
  return {};
}

// Opened read-only and without the create flag, so a missing file is an error instead of a new
// empty database of version 0.
Result<std::int64_t> read_backup_schema_version(const fs::path& database) {
  auto opened = db::Connection::open(database.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  if (!opened) return fail(std::move(opened.error()).context("otwarcie bazy " + database.string(), TextOrigin::Built));
  auto version = db::query_one_row(**opened, "PRAGMA user_version", {}, [](const db::Row& r) { return r.column_i64(0); });
  if (!version) return fail(std::move(version.error()).context("otwarcie bazy " + database.string(), TextOrigin::Built));
  return *version;
}

Result<BackupEntry> digest_file(const std::string& archive_path, const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(AppError::io(fmt::format("{}: {}", file.string(), std::strerror(errno))));
  Sha256 sha;
  std::array<char, 64 * 1024> chunk{};
  std::uint64_t size = 0;
  while (in) {
    in.read(chunk.data(), chunk.size());
    // The last read usually comes up short and sets the stream's fail state, yet its bytes count:
    // 100000 bytes arrive as 65536 and then 34464. An empty file gives size 0 and the digest of no
    // bytes.
    auto got = in.gcount();
    if (got <= 0) break;
    size += static_cast<std::uint64_t>(got);
    sha.update(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
  }
  // Reaching the end also sets the fail bit, so only bad() tells a real read error from a normal
  // finish.
  if (in.bad()) return fail(AppError::io(fmt::format("{}: odczyt", file.string())));
  return BackupEntry{archive_path, size, sha.hex()};
}

// The order of steps matters: room is claimed before the copies, the snapshot is reduced before it
// is hashed, and hashes are taken from the copies that will be packed.
Result<PreparedBackup> create_backup_archive(const db::Db& db, const shell::BackupDirs& dirs, std::int64_t owner,
                                             std::string_view app_version, std::uint64_t manifest_limit) {
  const fs::path work = dirs.backup_work / ("archive-" + new_uuid_v4());
  std::error_code ec;
  fs::create_directories(work / kLabelsEntry, ec);
  if (ec) return fail(io_error(work, ec).context("katalog roboczy kopii", TextOrigin::Fixed));
  // Until the prepared record takes it over, a failure removes the directory.
  struct DirGuard {
    fs::path dir;
    ~DirGuard() {
      std::error_code ignored;
      if (!dir.empty()) fs::remove_all(dir, ignored);
    }
  } cleanup{work};

  const auto created_at = std::chrono::system_clock::now();
  const fs::path snapshot = work / kDatabaseEntry;
  auto labels = select_backup_labels(dirs.shipment_labels, fs::file_time_type::clock::now());
  if (!labels) return fail(std::move(labels.error()));
  // The archive claims the disk's room it takes before its first byte, as
  // the warehouse export does, and holds it until it is written: the
  // snapshot (at most the database with its log), the label copies, and the
  // archive of them all. An upload meanwhile cannot count the same free
  // bytes, and a disk that cannot take it is told before anything is made.
  std::uint64_t sources = 0;
  // A file whose size cannot be read, such as a log that does not exist, counts as 0 here.
  for (const auto& file : {dirs.database, fs::path(dirs.database.string() + "-wal")}) {
    const auto size = fs::file_size(file, ec);
    if (!ec) sources += size;
  }
  for (const auto& label : *labels) {
    const auto size = fs::file_size(label, ec);
    if (!ec) sources += size;
  }
  // Twice the sources: once for the copies in the work folder, once for an archive that
  // compression may not shrink. Sources of 50 MiB claim 101 MiB.
  auto room = disk::claim(work, 2 * sources + kArchiveRoomSlack);
  if (!room) return fail(AppError::io_failure(work.string(), ENOSPC).context("miejsce na kopię zapasową", TextOrigin::Fixed));
  {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    // Writes one consistent copy that includes changes still in the write-ahead log, so the log
    // needs no copying. SQLite refuses a target that already has content; the folder's fresh name
    // avoids that.
    auto r = (*conn)->execute("VACUUM INTO ?1", {snapshot.string()});
    if (!r) return fail(std::move(r.error()).context("migawka bazy do kopii zapasowej", TextOrigin::Fixed));
  }
  if (auto ok = export_database_snapshot(snapshot, owner); !ok) return fail(std::move(ok.error()));

  // This list, database first and then labels by name, sets the order of both the manifest and the
  // packed files.
  std::vector<std::pair<std::string, fs::path>> files{{std::string(kDatabaseEntry), snapshot}};
  for (const auto& label : *labels) {
    auto name = label.filename().string();
    auto copy = work / kLabelsEntry / name;
    // Hashing and packing both use this copy, so a label changed or deleted later cannot make the
    // archive disagree with its manifest.
    fs::copy_file(label, copy, ec);
    if (ec) return fail(io_error(label, ec).context("etykieta " + name + " do kopii", TextOrigin::Built));
    files.emplace_back(std::string(kLabelsEntry) + "/" + name, copy);
  }

  BackupManifest manifest;
  manifest.ownerId = owner;
  manifest.appVersion = std::string(app_version);
  manifest.createdAt = manifest_time(created_at);
  for (const auto& [path, source] : files) {
    auto entry = digest_file(path, source);
    if (!entry) return fail(std::move(entry.error()));
    manifest.files.push_back(std::move(*entry));
  }
  auto version = read_backup_schema_version(snapshot);
  if (!version) return fail(std::move(version.error()));
  manifest.schemaVersion = *version;
  // The pretty form: two spaces per level, members in declared order.
  auto text = nlohmann::ordered_json::parse(json::write_text(manifest)).dump(2);
  // An archive the restore would refuse is never made.
  if (text.size() > manifest_limit) {
    report_error_line("backup", fmt::format("spis kopii: {} B przy {} plikach, odczyt przywracania bierze najwyżej {} B",
                                            text.size(), manifest.files.size(), manifest_limit));
    return fail(err::code_error(err::backup_too_many_labels));
  }
  // What the work folder holds is off the disk's free room now.
  for (const auto& entry : manifest.files) room->wrote(entry.size);
  // The guard is disarmed because the folder now passes to the prepared record; left armed, it
  // would delete the folder on the successful return too.
  cleanup.dir.clear();
  PreparedBackup prepared(work, std::move(text), std::move(files));
  // The claim travels with the record, so the room for the ZIP itself stays held while the seal is
  // awaited.
  prepared.hold_room(std::move(*room));
  return prepared;
}

namespace {

struct ZipCloser {
  // Discarding frees the handle and its queued entries without writing the archive, which suits
  // the early returns of write_backup_zip.
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};

// With the system's error number where libzip kept one (a full disk at close).
AppError zip_failure(zip_t* archive) {
  zip_error_t* error = zip_get_error(archive);
  // Only for a system error is the second code an errno; for other kinds, such as a zlib error, 0
  // is passed so that it is not mistaken for one.
  const int code = zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
  return AppError::failure(ErrorKind::Io, zip_strerror(archive), code);
}

Status add_entry(zip_t* archive, const std::string& name, zip_source_t* source, const std::string& context) {
  if (!source) return fail(zip_failure(archive).context(context, TextOrigin::Built));
  // On success the archive takes over the source; on failure it still belongs to the caller, so it
  // is freed below.
  auto index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    return fail(zip_failure(archive).context(context, TextOrigin::Built));
  }
  auto u = static_cast<zip_uint64_t>(index);
  // Fixed metadata replaces that of the source files: the DOS date 0x0021 is 1 January 1980 (year
  // 0, month 1, day 1) at midnight, and the upper 16 attribute bits hold the Unix mode of a
  // regular file, 0644.
  if (zip_set_file_compression(archive, u, ZIP_CM_DEFLATE, 6) != 0 || zip_file_set_dostime(archive, u, 0, 0x0021, 0) != 0 ||
      zip_file_set_external_attributes(archive, u, 0, ZIP_OPSYS_UNIX, (0100644u) << 16) != 0)
    return fail(zip_failure(archive).context(context, TextOrigin::Built));
  return {};
}

}  // namespace

Status write_backup_zip(const PreparedBackup& prepared, std::string_view seal, const fs::path& target) {
  int error = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!archive) {
    // No archive handle exists after a failed open, so the message is built from the bare code. It
    // is copied into `text` before zip_error_fini releases the error's own string.
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return fail(AppError::io(text).context("plik kopii " + target.string(), TextOrigin::Built));
  }
  zip_t* z = archive.get();
  // The sources below neither copy nor free these bytes (last argument 0), so the manifest is used
  // by reference and the seal gets a string of its own that lasts until the close.
  const std::string& manifest = prepared.manifest();
  std::string seal_text(seal);
  if (auto ok = add_entry(z, std::string(kManifestEntry), zip_source_buffer(z, manifest.data(), manifest.size(), 0),
                          "manifest.json w kopii");
      !ok)
    return ok;
  if (auto ok = add_entry(z, std::string(kSealEntry), zip_source_buffer(z, seal_text.data(), seal_text.size(), 0),
                          "seal.jws w kopii");
      !ok)
    return ok;
  // Each source covers its whole file, from offset 0 to the end (-1). The files are read during
  // zip_close, so `prepared` must keep its work folder until then.
  for (const auto& [path, source] : prepared.files()) {
    if (auto ok = add_entry(z, path, zip_source_file(z, source.c_str(), 0, -1), path + " w kopii"); !ok)
      return ok;
  }
  // Writing happens at close; the buffers above live until then.
  if (zip_close(z) != 0) return fail(zip_failure(z).context("plik kopii " + target.string(), TextOrigin::Built));
  (void)archive.release();
  // zip_close does not promise that the data has reached the disk, so the finished file is opened
  // again to be synced.
  int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    // Saved first, since close() may overwrite errno.
    int code = errno;
    if (fd >= 0) ::close(fd);
    return fail(AppError::io_failure(target.string(), code).context("plik kopii " + target.string(), TextOrigin::Built));
  }
  ::close(fd);
  return {};
}

}  // namespace vestrano::backup

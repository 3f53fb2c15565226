#include "backup/restore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "backup/archive.hpp"
#include "backup/restore_in_flight.hpp"
#include "core/disk_room.hpp"
#include "core/error_codes.hpp"
#include "db/derived_state.hpp"
#include "db/migrations/migrations.hpp"
#include "db/repository/warehouse/warehouse_ledger_checks.hpp"
#include "db/sqlite.hpp"

namespace vestrano::backup {
namespace fs = std::filesystem;

namespace {

AppError invalid() { return err::code_error(err::backup_invalid); }

// A write into the prepared copy that failed: a full disk stops a sound
// copy and is told as such, for the seller to make room; any other failure
// is the backup's.
AppError invalid_unless_disk_full(AppError error, std::string what) {
  return err::is_disk_full(error) ? std::move(error).context(std::move(what)) : invalid();
}

AppError errno_error(const fs::path& path, int code) { return AppError::io_failure(path.string(), code); }

struct ZipDiscard {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};
using Zip = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
  void operator()(zip_file_t* f) const {
    if (f) zip_fclose(f);
  }
};

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const unsigned char* p) { return le16(p) | static_cast<std::uint32_t>(le16(p + 2)) << 16; }
std::uint64_t le64(const unsigned char* p) { return le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32; }

// Reads exactly `length` bytes at `offset`; false on a short read.
bool read_exactly(int fd, std::uint64_t offset, unsigned char* out, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// The central directory that one end record describes.
struct DirectoryClaim {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
};

// The ZIP64 end record that the locator before an end record at `end` points
// to; none without a locator or with a record that is not there.
std::optional<DirectoryClaim> zip64_claim(int fd, std::uint64_t file_size, std::uint64_t end) {
  constexpr std::size_t kLocatorSize = 20, kRecordSize = 56;
  if (end < kLocatorSize) return std::nullopt;
  unsigned char locator[kLocatorSize];
  if (!read_exactly(fd, end - kLocatorSize, locator, kLocatorSize) || std::memcmp(locator, "PK\x06\x07", 4) != 0)
    return std::nullopt;
  const std::uint64_t at = le64(locator + 8);
  if (at > file_size || file_size - at < kRecordSize) return std::nullopt;
  unsigned char record[kRecordSize];
  if (!read_exactly(fd, at, record, kRecordSize) || std::memcmp(record, "PK\x06\x06", 4) != 0) return std::nullopt;
  return DirectoryClaim{std::max(le64(record + 24), le64(record + 32)), le64(record + 40), le64(record + 48)};
}

// libzip reads the whole central directory, and allocates for every entry
// it claims, before anything can be checked; it does so for every end
// record it finds in the last 64 KiB. So every claim there whose directory
// lies within the file must stay within what a backup can hold. A claim
// that does not fit in the file is one libzip refuses by itself.
Status check_directory_claims(int fd, std::uint64_t file_size) {
  constexpr std::size_t kEndSize = 22;
  if (file_size < kEndSize) return fail(invalid().context("archiwum krótsze niż rekord końca spisu"));
  const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kArchiveTailLimit));
  const std::uint64_t tail_start = file_size - tail_size;
  std::vector<unsigned char> tail(tail_size);
  if (!read_exactly(fd, tail_start, tail.data(), tail.size())) return fail(invalid());
  bool found = false;
  for (std::size_t i = 0; i + kEndSize <= tail.size(); ++i) {
    const unsigned char* p = tail.data() + i;
    if (std::memcmp(p, "PK\x05\x06", 4) != 0) continue;
    found = true;
    const std::uint64_t end = tail_start + i;
    std::vector<DirectoryClaim> claims{
        DirectoryClaim{std::max<std::uint64_t>(le16(p + 8), le16(p + 10)), le32(p + 12), le32(p + 16)}};
    if (auto wide = zip64_claim(fd, file_size, end)) claims.push_back(*wide);
    for (const auto& claim : claims) {
      if (claim.offset > file_size || claim.size > file_size - claim.offset) continue;
      if (claim.entries > kArchiveEntryLimit || claim.size > kCentralDirectoryLimit)
        return fail(invalid().context(fmt::format("spis archiwum: {} wpisów, {} B (najwyżej {} wpisów, {} B)",
                                                  claim.entries, claim.size, kArchiveEntryLimit,
                                                  kCentralDirectoryLimit)));
    }
  }
  if (!found) return fail(invalid().context("brak rekordu końca spisu archiwum"));
  return {};
}

// Opens the archive: an I/O failure names the file, anything that is not a
// regular file holding a readable ZIP directory within the format's limits
// is "err_backup_invalid". The open never waits: a FIFO or a device is
// refused by its type before anything is read.
Result<Zip> open_archive(const fs::path& archive, std::uint64_t* size = nullptr) {
  int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(errno_error(archive, errno).context("plik kopii " + archive.string(), TextOrigin::Built));
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
  } owned{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(errno_error(archive, errno));
  if (!S_ISREG(info.st_mode)) return fail(invalid().context("plik kopii nie jest zwykłym plikiem"));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno_error(archive, errno));
  const auto file_size = static_cast<std::uint64_t>(info.st_size);
  if (auto checked = check_directory_claims(fd, file_size); !checked) return fail(std::move(checked.error()));
  if (size) *size = file_size;
  int error = 0;
  zip_t* z = zip_fdopen(fd, ZIP_RDONLY, &error);
  if (!z) return fail(invalid());  // the descriptor is not taken over on failure
  owned.fd = -1;
  return Zip(z);
}

// The entry's bytes, read up to `limit` + 1; more than `limit`, a missing
// entry or a read error (a CRC mismatch among them) is "err_backup_invalid".
Result<std::string> read_archive_entry_limited(zip_t* z, std::string_view name, std::uint64_t limit) {
  auto index = zip_name_locate(z, std::string(name).c_str(), 0);
  if (index < 0) return fail(invalid());
  std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0));
  if (!file) return fail(invalid());
  std::string out;
  std::array<char, 65536> chunk{};
  while (out.size() <= limit) {
    auto want = std::min<std::uint64_t>(chunk.size(), limit + 1 - out.size());
    auto got = zip_fread(file.get(), chunk.data(), want);
    if (got < 0) return fail(invalid());
    if (got == 0) break;
    out.append(chunk.data(), static_cast<std::size_t>(got));
  }
  if (out.size() > limit) return fail(invalid());
  return out;
}

bool valid_utf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();  // the writer refuses bytes that are not UTF-8
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string utf8_or_replaced(const std::string& text) {
  if (valid_utf8(text)) return text;
  auto quoted = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return nlohmann::json::parse(quoted).get<std::string>();
}

std::string_view trim_white(std::string_view text) {
  constexpr std::string_view ws = " \t\r\n\f\v";
  auto b = text.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return text.substr(b, text.find_last_not_of(ws) - b + 1);
}

Result<BackupManifest> read_backup_manifest(zip_t* z, std::int64_t owner, const SealVerifier& verify) {
  auto seal = read_archive_entry_limited(z, kSealEntry, kSealLimit);
  if (!seal) return fail(std::move(seal.error()));
  if (!valid_utf8(*seal)) return fail(invalid());
  auto sealed_digest = verify(trim_white(*seal), owner);
  if (!sealed_digest) return fail(invalid());
  auto bytes = read_archive_entry_limited(z, kManifestEntry, kManifestLimit);
  if (!bytes) return fail(std::move(bytes.error()));
  Sha256 digest;
  digest.update(*bytes);
  if (digest.hex() != *sealed_digest) return fail(invalid());
  auto manifest = json::read<BackupManifest>(std::string_view(*bytes));
  if (!manifest) return fail(invalid());
  if (manifest->format != 2 || manifest->ownerId != owner) return fail(invalid());
  return std::move(*manifest);
}

Status refuse_newer(const shell::BackupDirs& dirs, const BackupManifest& manifest) {
  auto live = read_backup_schema_version(dirs.database);
  if (!live) return fail(std::move(live.error()));
  if (manifest.schemaVersion > *live) return fail(err::code_error(err::backup_newer_version));
  return {};
}

// Where an archive path goes inside "pending"; none for a path outside the
// accepted set. Bytes are compared exactly.
std::optional<fs::path> entry_target(const fs::path& pending, const std::string& path) {
  if (path == kDatabaseEntry) return pending / kDatabaseEntry;
  std::string prefix = std::string(kLabelsEntry) + "/";
  if (!path.starts_with(prefix)) return std::nullopt;
  std::string name = path.substr(prefix.size());
  if (!backup_label_name_allowed(name)) return std::nullopt;
  return pending / kLabelsEntry / name;
}

// The room one unpacking claims: the manifest's sizes (each entry is
// unpacked to exactly its size, or refused) and the slack, none past what
// the number holds.
std::uint64_t restore_room(const BackupManifest& manifest) {
  std::uint64_t sum = kRestoreRoomSlack;
  for (const auto& entry : manifest.files) sum = entry.size > UINT64_MAX - sum ? UINT64_MAX : sum + entry.size;
  return sum;
}

// Copies one entry into `target`, reading at most its declared size + 1,
// hashing on the way; the copy must match the manifest's size and digest.
// Each chunk is written only where the disk's room above its reserve holds
// it (`room`, the unpacking's claim): past it, the copy fails as a full disk.
Status extract_entry(zip_t* z, const BackupEntry& entry, const fs::path& target, disk::Claim& room) {
  auto index = zip_name_locate(z, entry.path.c_str(), 0);
  if (index < 0) return fail(invalid());
  std::unique_ptr<FILE, decltype(&std::fclose)> out(std::fopen(target.c_str(), "wbe"), &std::fclose);
  if (!out) return fail(errno_error(target, errno));
  std::array<char, 8192> write_buffer{};
  std::setvbuf(out.get(), write_buffer.data(), _IOFBF, write_buffer.size());
  std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0));
  if (!file) return fail(invalid());
  const std::uint64_t limit = entry.size == UINT64_MAX ? entry.size : entry.size + 1;
  std::vector<char> chunk(65536);
  std::uint64_t copied = 0;
  Sha256 digest;
  while (copied < limit) {
    auto want = std::min<std::uint64_t>(chunk.size(), limit - copied);
    auto got = zip_fread(file.get(), chunk.data(), want);
    if (got < 0) return fail(invalid());
    if (got == 0) break;
    auto n = static_cast<std::size_t>(got);
    digest.update(std::string_view(chunk.data(), n));
    if (!room.room_for(n)) return fail(errno_error(target, ENOSPC).context("miejsce na przywracaną kopię"));
    if (std::fwrite(chunk.data(), 1, n, out.get()) != n) {
      // A disk without room is told as such; any other failed write stays
      // what it was.
      if (errno == ENOSPC || errno == EDQUOT) return fail(errno_error(target, errno));
      return fail(invalid());
    }
    room.wrote(n);
    copied += n;
  }
  if (std::fflush(out.get()) != 0) return fail(errno_error(target, errno));
  if (::fsync(::fileno(out.get())) != 0) return fail(errno_error(target, errno));
  if (std::fclose(out.release()) != 0) return fail(errno_error(target, errno));
  if (copied != entry.size || digest.hex() != entry.sha256) return fail(invalid());
  return {};
}

Status write_durable_file(const fs::path& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errno_error(path, errno));
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  int code = errno;
  ::close(fd);
  if (!ok) return fail(errno_error(path, code));
  int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);  // the file itself is on disk; the folder entry follows at the latest with "ready"
    ::close(dir);
  }
  return {};
}

Status exec(db::Connection& conn, std::string_view sql, std::initializer_list<db::Param> params = {}) {
  auto r = conn.execute(sql, params);
  if (!r) return fail(std::move(r.error()));
  return {};
}

// A journal mode other than DELETE would keep part of the database in a
// second file; the prepared copy must be one file.
Status use_delete_journal(db::Connection& conn) {
  auto mode = db::query_one_row(conn, "PRAGMA journal_mode = DELETE", {}, [](const db::Row& r) { return r.column_text(0); });
  if (!mode) return fail(std::move(mode.error()));
  if (*mode != "delete") return fail(AppError::message("tryb dziennika bazy: " + *mode));
  return {};
}

using SchemaObject = std::tuple<std::string, std::string, std::string, std::optional<std::string>>;

Result<std::set<SchemaObject>> schema_objects(db::Connection& conn) {
  auto rows = db::query_row_list(conn, "SELECT type, name, tbl_name, sql FROM main.sqlite_master", {},
                                 [](const db::Row& r) -> Result<SchemaObject> {
                                   auto type = r.column_text(0);
                                   auto name = r.column_text(1);
                                   auto table = r.column_text(2);
                                   auto sql = r.column_optional_text(3);
                                   if (!type || !name || !table || !sql) return fail(AppError::message("sqlite_master"));
                                   return SchemaObject{*type, *name, *table, *sql};
                                 });
  if (!rows) return fail(std::move(rows.error()));
  return std::set<SchemaObject>(rows->begin(), rows->end());
}

// The objects the program's migrations up to `version` create, from an empty
// database. The migrations are the program's own and never change while it
// runs, so each version's objects are built once (running every migration
// is most of a check's time) and kept for the checks after it; a failure is
// not kept.
Result<const std::set<SchemaObject>*> program_schema(std::int64_t version) {
  const auto count = static_cast<std::int64_t>(db::migrations().size());
  if (version < 0 || version > count) return fail(AppError::message(fmt::format("wersja schematu {}", version)));
  static std::mutex built_mutex;
  static std::map<std::int64_t, std::set<SchemaObject>> built;
  std::lock_guard lock(built_mutex);
  if (auto it = built.find(version); it != built.end()) return &it->second;
  auto conn = db::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  if (!conn) return fail(std::move(conn.error()));
  if (auto ok = db::run_schema_migrations_up_to(**conn, static_cast<int>(version)); !ok) return fail(std::move(ok.error()));
  auto objects = schema_objects(**conn);
  if (!objects) return fail(std::move(objects.error()));
  return &built.emplace(version, std::move(*objects)).first->second;
}

// A file's schema objects, and those the program's migrations create at the
// file's schema version.
struct FileSchema {
  const std::set<SchemaObject>* known = nullptr;
  std::set<SchemaObject> found;
};
Result<FileSchema> read_file_schema(db::Connection& conn) {
  auto version = db::query_one_row(conn, "PRAGMA user_version", {}, [](const db::Row& r) { return r.column_i64(0); });
  if (!version) return fail(std::move(version.error()));
  auto known = program_schema(*version);
  if (!known) return fail(std::move(known.error()));
  auto found = schema_objects(conn);
  if (!found) return fail(std::move(found.error()));
  return FileSchema{*known, std::move(*found)};
}

// A file keeps the schema steps' objects in the form of the release that
// wrote it, which no migration of its version creates: each such object is
// dropped before the check (dropping runs none of its text, and the foreign
// keys are off, so no row goes with a table), and the migrations write the
// program's own again. An object a migration of the file's version creates
// as the file has it stays.
Status drop_former_schema_steps(db::Connection& conn) {
  auto schema = read_file_schema(conn);
  if (!schema) return fail(std::move(schema.error()));
  const auto& owned = db::schema_step_object_names();
  // Triggers and views first, then full-text tables (their own tables go
  // with them), then the rest; each only if still there.
  std::vector<std::pair<int, std::string>> drops;
  for (const auto& object : schema->found) {
    const auto& [type, name, table, sql] = object;
    if (schema->known->contains(object) || !owned.contains(name)) continue;
    const bool full_text = type == "table" && sql && sql->starts_with("CREATE VIRTUAL TABLE");
    const int order = type == "trigger" || type == "view" ? 0 : full_text ? 1 : type == "table" ? 2 : 3;
    const std::string kind = type == "trigger" ? "TRIGGER" : type == "view" ? "VIEW" : type == "index" ? "INDEX" : "TABLE";
    drops.emplace_back(order, fmt::format("DROP {} IF EXISTS \"{}\"", kind, name));
  }
  if (drops.empty()) return {};
  std::sort(drops.begin(), drops.end());
  if (auto ok = exec(conn, "PRAGMA foreign_keys = OFF"); !ok) return ok;
  for (const auto& [order, statement] : drops)
    if (auto ok = exec(conn, statement); !ok) return ok;
  return {};
}

// Every object of the restored schema must be one the program creates at
// the file's schema version, to the letter of its SQL; statistics tables
// written by SQLite itself are plain data. Reading the schema parses it and
// runs none of it.
Status verify_restored_schema(db::Connection& conn) {
  auto schema = read_file_schema(conn);
  if (!schema) return fail(std::move(schema.error()));
  for (const auto& object : schema->found) {
    const auto& [type, name, table, sql] = object;
    if (type == "table" && (name == "sqlite_stat1" || name == "sqlite_stat4")) continue;
    if (!schema->known->contains(object)) return fail(AppError::message(fmt::format("obcy obiekt schematu: {} {}", type, name)));
  }
  return {};
}

// The KSeF tables that move from the live database as a whole, children
// first for the deletes. The order links (made and waiting) follow the
// restored orders, see carry_over_steps.
constexpr std::array<std::string_view, 7> kKsefTables = {"order_invoice_links_waiting", "order_invoices",
                                                          "ksef_invoice_references",     "ksef_invoice_details",
                                                          "ksef_invoice",                "invoice_sellers",
                                                          "ksef_credentials"};
constexpr std::string_view kSequenceNames =
    "'ksef_credentials', 'invoice_sellers', 'ksef_invoice', 'ksef_invoice_details', 'ksef_invoice_references', "
    "'order_invoices'";

bool is_ksef_table(std::string_view name) {
  return std::find(kKsefTables.begin(), kKsefTables.end(), name) != kKsefTables.end();
}

Result<std::vector<std::string>> list_text(db::Connection& conn, std::string_view sql,
                                           std::initializer_list<db::Param> params) {
  return db::query_row_list(conn, sql, params, [](const db::Row& r) { return r.column_text(0); });
}

// The quoted column list of a live table, each name after `prefix`, read
// from the live schema (the restored one has been checked to be the same).
// Generated columns are not listed, so the lists suit INSERT ... SELECT.
Result<std::string> live_columns(db::Connection& conn, const std::string& table, std::string_view prefix = {}) {
  auto names = list_text(conn, "SELECT name FROM pragma_table_info(?1, 'live') ORDER BY cid", {table});
  if (!names) return fail(std::move(names.error()));
  std::string out;
  for (const auto& name : *names) out += (out.empty() ? "" : ", ") + std::string(prefix) + quote_identifier(name);
  return out;
}

// Ordinary tables of the live schema (no virtual tables, none of SQLite's
// own), split by whether they carry owner_id.
struct LiveTables {
  std::vector<std::string> owned;
  std::vector<std::string> other;
};

Result<LiveTables> live_tables(db::Connection& conn) {
  auto owned = list_text(conn,
                         "SELECT m.name FROM live.sqlite_master m WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' "
                         "ESCAPE '\\' AND m.sql NOT LIKE 'CREATE VIRTUAL%' AND EXISTS (SELECT 1 FROM "
                         "pragma_table_info(m.name, 'live') WHERE name = 'owner_id') ORDER BY m.name",
                         {});
  if (!owned) return fail(std::move(owned.error()));
  auto other = list_text(conn,
                         "SELECT m.name FROM live.sqlite_master m WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' "
                         "ESCAPE '\\' AND m.sql NOT LIKE 'CREATE VIRTUAL%' AND NOT EXISTS (SELECT 1 FROM "
                         "pragma_table_info(m.name, 'live') WHERE name = 'owner_id') ORDER BY m.name",
                         {});
  if (!other) return fail(std::move(other.error()));
  // What the triggers keep from the base rows is never carried: the carried
  // rows' triggers count them once more, and the whole is rebuilt at the end.
  for (auto* list : {&*owned, &*other}) std::erase_if(*list, [](const std::string& t) { return db::is_derived_table(t); });
  return LiveTables{std::move(*owned), std::move(*other)};
}

// Removes the rows of owners other than `owner` from the restored tables, in
// passes: a table whose rows are still referenced waits for the next pass.
// Only a repeated carry-over finds such rows.
Status remove_other_owners(db::Connection& conn, const std::vector<std::string>& tables, std::int64_t owner) {
  std::vector<std::string> pending = tables;
  while (!pending.empty()) {
    std::vector<std::string> held;
    for (const auto& table : pending) {
      auto deleted = conn.execute("DELETE FROM main." + quote_identifier(table) + " WHERE owner_id <> ?1", {owner});
      if (deleted) continue;
      if (!deleted.error().find_sqlite(SQLITE_CONSTRAINT)) return fail(std::move(deleted.error()));
      held.push_back(table);
    }
    if (held.size() == pending.size()) return fail(AppError::message("nie da się usunąć danych innych właścicieli"));
    pending = std::move(held);
  }
  return {};
}

// A key of another owner's row that the backup holds already: the restore
// cannot keep both.
Status conflict_or(AppError error, const std::string& table) {
  if (error.find_sqlite(SQLITE_CONSTRAINT))
    return fail(err::code_error(err::backup_conflict).context("dane innych kont: " + table, TextOrigin::Fixed));
  return fail(std::move(error));
}

// The rows of the other owners: tables with owner_id directly, and tables
// without it through their foreign keys into such tables.
Status carry_other_owners(db::Connection& conn, const LiveTables& tables, std::int64_t owner) {
  for (const auto& table : tables.owned) {
    if (is_ksef_table(table)) continue;
    auto columns = live_columns(conn, table);
    if (!columns) return fail(std::move(columns.error()));
    auto q = quote_identifier(table);
    auto copied = conn.execute(
        "INSERT INTO main." + q + " (" + *columns + ") SELECT " + *columns + " FROM live." + q + " WHERE owner_id <> ?1",
        {owner});
    if (!copied) return conflict_or(std::move(copied.error()), table);
  }
  for (const auto& table : tables.other) {
    struct Key {
      std::int64_t id;
      std::string parent, from;
      std::optional<std::string> to;  // none: the parent's primary key
    };
    auto keys = db::query_row_list(
        conn, "SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?1, 'live') ORDER BY id, seq", {table},
        [](const db::Row& r) -> Result<Key> {
          auto id = r.column_i64(0);
          auto parent = r.column_text(1);
          auto from = r.column_text(2);
          auto to = r.column_optional_text(3);
          if (!id || !parent || !from || !to) return fail(AppError::message("pragma_foreign_key_list"));
          return Key{*id, *parent, *from, *to};
        });
    if (!keys) return fail(std::move(keys.error()));
    std::vector<std::string> conditions;
    for (std::size_t i = 0; i < keys->size();) {
      const auto& parent = (*keys)[i].parent;
      bool owned = std::find(tables.owned.begin(), tables.owned.end(), parent) != tables.owned.end();
      std::string join;
      std::size_t j = i;
      for (; j < keys->size() && (*keys)[j].id == (*keys)[i].id; ++j)
        join += fmt::format(" AND p.{} = c.{}", (*keys)[j].to ? quote_identifier(*(*keys)[j].to) : "rowid",
                            quote_identifier((*keys)[j].from));
      if (owned)
        conditions.push_back(fmt::format("EXISTS (SELECT 1 FROM live.{} p WHERE p.owner_id <> ?1{})",
                                         quote_identifier(parent), join));
      i = j;
    }
    if (conditions.empty()) continue;  // a table of this computer's caches: the backup's rows stay
    std::string where;
    for (const auto& c : conditions) where += (where.empty() ? "" : " OR ") + c;
    auto columns = live_columns(conn, table);
    if (!columns) return fail(std::move(columns.error()));
    auto select_columns = live_columns(conn, table, "c.");
    if (!select_columns) return fail(std::move(select_columns.error()));
    auto q = quote_identifier(table);
    auto copied = conn.execute("INSERT INTO main." + q + " (" + *columns + ") SELECT " + *select_columns + " FROM live." +
                                   q + " c WHERE " + where,
                               {owner});
    if (!copied) return conflict_or(std::move(copied.error()), table);
  }
  return {};
}

// The live links that wait for their orders in the restored data (`c`):
// the ones that waited already and those of orders with an external id,
// unless the restored data holds a link of the invoice.
#define VESTRANO_LINKS_TO_WAIT                                                                         \
    "(SELECT w.owner_id, w.account_id, w.order_external_id, w.invoice_id "                               \
    "FROM live.order_invoice_links_waiting w "                                                           \
    "UNION ALL SELECT l.owner_id, o.account_id, o.external_id, l.invoice_id "                            \
    "FROM live.order_invoices l JOIN live.orders o ON o.id = l.order_id AND o.owner_id = l.owner_id "    \
    "WHERE o.external_id IS NOT NULL) c "                                                                \
    "WHERE NOT EXISTS (SELECT 1 FROM main.order_invoices l WHERE l.invoice_id = c.invoice_id)"

// Whether restored account row `m` holds the marketplace account of live row
// `la`: its integration, or the same platform and the vendor's identity of
// the account where both rows carry it, the name where one lacks it (never
// for an account the seller told apart from others of its name), as an
// account connected again is matched to its row.
#define VESTRANO_RESTORED_SAME_ACCOUNT                                                                   \
  "m.owner_id = la.owner_id AND (m.integration_id = la.integration_id OR (lower(m.platform) = "        \
  "lower(la.platform) AND CASE WHEN m.external_account_id IS NOT NULL AND la.external_account_id IS NOT " \
  "NULL THEN m.external_account_id = la.external_account_id WHEN m.named_apart = 1 OR la.named_apart = 1 " \
  "THEN 0 ELSE m.account = la.account END))"

// A waiting link keeps its account by the account's identity, not by its
// local id: an account connected after the backup was taken is absent from
// the restored data, and the seller connecting it again gets a new row
// unless a row of that account is there to be taken over. So an account of a
// waiting link that the restored data lacks comes over as a bare row of its
// identity (platform, name, the vendor's identity, integration), marked
// disconnected and holding no token, cursor or order: the integrations
// mirror or a connect of the same marketplace account takes it over as any
// account connected again, the orders sync then stores its orders under it
// again and the waiting link is made. Another account, of this seller or of
// the same platform, never matches it. Where the restored data holds a row
// of the same account already, the link waits under that row.
constexpr std::string_view kWaitingAccountRows =
    "INSERT OR IGNORE INTO main.accounts (id, owner_id, integration_id, platform, account, external_account_id, "
    "named_apart, disconnected_at) "
    "SELECT CASE WHEN EXISTS (SELECT 1 FROM main.accounts m WHERE m.id = la.id) THEN NULL ELSE la.id END, "
    "la.owner_id, la.integration_id, la.platform, la.account, la.external_account_id, la.named_apart, "
    "coalesce(la.disconnected_at, strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) FROM live.accounts la "
    "WHERE EXISTS (SELECT 1 FROM (SELECT c.owner_id, c.account_id FROM " VESTRANO_LINKS_TO_WAIT ") k "
    "WHERE k.owner_id = la.owner_id AND k.account_id = la.id) "
    "AND NOT EXISTS (SELECT 1 FROM main.accounts m WHERE m.id = la.id AND m.owner_id = la.owner_id) "
    "AND NOT EXISTS (SELECT 1 FROM main.accounts m WHERE " VESTRANO_RESTORED_SAME_ACCOUNT ")";

// The restored account a link of live account `c.account_id` waits under:
// the row of that id, or else the row of the same account; none when the
// restored data holds neither.
#define VESTRANO_WAITING_ACCOUNT                                                                       \
    "(CASE WHEN EXISTS (SELECT 1 FROM main.accounts a WHERE a.id = c.account_id AND a.owner_id = c.owner_id) " \
    "THEN c.account_id ELSE (SELECT m.id FROM live.accounts la JOIN main.accounts m ON "                   \
    VESTRANO_RESTORED_SAME_ACCOUNT " WHERE la.id = c.account_id AND la.owner_id = c.owner_id "              \
    "ORDER BY m.integration_id = la.integration_id DESC, m.id LIMIT 1) END)"

// Every other link waits for its order, the ones that waited already carried
// as they are. Two of one order or one invoice cannot both be made: the first
// is kept.
constexpr std::string_view kWaitingLinks =
    "INSERT OR IGNORE INTO main.order_invoice_links_waiting (owner_id, account_id, order_external_id, invoice_id) "
    "SELECT c.owner_id, " VESTRANO_WAITING_ACCOUNT ", c.order_external_id, c.invoice_id FROM " VESTRANO_LINKS_TO_WAIT
    " AND " VESTRANO_WAITING_ACCOUNT " IS NOT NULL";
#undef VESTRANO_WAITING_ACCOUNT
#undef VESTRANO_RESTORED_SAME_ACCOUNT
#undef VESTRANO_LINKS_TO_WAIT

Status carry_over_steps(db::Connection& conn, std::int64_t owner) {
  // Computer settings.
  {
    auto ok = conn.execute_batch(
        "DELETE FROM main.app_settings;"
        "INSERT INTO main.app_settings (key, value) SELECT key, value FROM live.app_settings;"
        "INSERT OR IGNORE INTO main.vestrano_accounts (id, email) SELECT id, email FROM live.vestrano_accounts;"
        "DELETE FROM main.recent_login_emails;"
        "INSERT INTO main.recent_login_emails (email, last_used_at) SELECT email, last_used_at FROM "
        "live.recent_login_emails;");
    if (!ok) return fail(std::move(ok.error()).context("przeniesienie ustawień komputera do przywracanej bazy"));
  }
  auto tables = live_tables(conn);
  if (!tables) return fail(std::move(tables.error()));
  if (auto ok = remove_other_owners(conn, tables->owned, owner); !ok)
    return fail(std::move(ok.error()).context("usunięcie danych innych kont z przywracanej bazy"));

  // KSeF data, as a whole from the live database.
  auto ksef = [&]() -> Status {
    for (auto table : kKsefTables)
      if (auto ok = exec(conn, "DELETE FROM main." + std::string(table)); !ok) return ok;
    for (auto it = kKsefTables.rbegin(); it != kKsefTables.rend(); ++it) {
      std::string table(*it);
      if (table == "order_invoices" || table == "order_invoice_links_waiting") continue;
      auto columns = live_columns(conn, table);
      if (!columns) return fail(std::move(columns.error()));
      if (auto ok = exec(conn, "INSERT INTO main." + table + " (" + *columns + ") SELECT " + *columns + " FROM live." + table);
          !ok)
        return ok;
    }
    return {};
  }();
  if (!ksef) return fail(std::move(ksef.error()).context("przeniesienie KSeF do przywracanej bazy"));

  if (auto ok = carry_other_owners(conn, *tables, owner); !ok)
    return fail(std::move(ok.error()).context("przeniesienie danych innych kont do przywracanej bazy"));
  // Connects, removals and releases in flight are this computer's, never the backup's.
  if (auto ok = carry_live_actions_in_flight(conn, owner); !ok) return ok;

  // Invoice links follow their orders: kept when the order exists in the
  // restored data under the same account and external id. A link whose
  // order the restored data lacks waits for the order under its account and
  // external id (the orders sync stores it again), so that the invoice KSeF
  // holds stays the order's and the order is never invoiced a second time;
  // one that waited already and finds its order now is made. A link of an
  // order without an external id has nothing to come back by and goes.
  // A link of an account the restored data lacks (connected after the backup
  // was taken) waits under that account's identity, see kWaitingAccountRows.
  auto links = [&]() -> Status {
    if (auto ok = exec(conn,
                       "INSERT INTO main.order_invoices (order_id, owner_id, invoice_id) "
                       "SELECT m.id, l.owner_id, l.invoice_id FROM live.order_invoices l "
                       "JOIN live.orders o ON o.id = l.order_id AND o.owner_id = l.owner_id "
                       "JOIN main.orders m ON m.owner_id = o.owner_id AND m.account_id = o.account_id AND "
                       "((m.external_id = o.external_id) OR (m.external_id IS NULL AND o.external_id IS NULL AND m.id = o.id))");
        !ok)
      return ok;
    if (auto ok = exec(conn,
                       "INSERT INTO main.order_invoices (order_id, owner_id, invoice_id) "
                       "SELECT m.id, w.owner_id, w.invoice_id FROM live.order_invoice_links_waiting w "
                       "JOIN main.orders m ON m.owner_id = w.owner_id AND m.account_id = w.account_id AND "
                       "m.external_id = w.order_external_id "
                       "WHERE NOT EXISTS (SELECT 1 FROM main.order_invoices l WHERE l.order_id = m.id) "
                       "AND NOT EXISTS (SELECT 1 FROM main.order_invoices l WHERE l.invoice_id = w.invoice_id)");
        !ok)
      return ok;
    if (auto ok = exec(conn, kWaitingAccountRows); !ok) return ok;
    if (auto ok = exec(conn, kWaitingLinks); !ok) return ok;
    if (auto ok = exec(conn, fmt::format("DELETE FROM main.sqlite_sequence WHERE name IN ({})", kSequenceNames)); !ok)
      return ok;
    return exec(conn, fmt::format("INSERT INTO main.sqlite_sequence (name, seq) SELECT name, seq FROM "
                                  "live.sqlite_sequence WHERE name IN ({})",
                                  kSequenceNames));
  }();
  if (!links) return fail(std::move(links.error()).context("przeniesienie KSeF do przywracanej bazy"));
  if (auto ok = db::rebuild_derived_state(conn); !ok)
    return fail(std::move(ok.error()).context("odbudowa danych pochodnych przywracanej bazy"));
  return {};
}

// The restored order stock ledger's rows are checked as the program's own:
// reading the file checks no constraint of its tables, and a count of
// pieces no order can take (none, below one, beyond what a row keeps) would
// stop every later ledger run or move stock its order never took. Such a
// row is set aside, listed with its order for the seller to set right by
// hand; the restore and every other order go on.
Status check_restored_ledger(db::Connection& conn, std::int64_t owner) {
  auto set_aside = db::warehouse::set_aside_unusable_ledger_rows(conn, static_cast<std::int32_t>(owner));
  if (!set_aside) return fail(std::move(set_aside.error()).context("sprawdzenie księgi stanów przywracanej bazy"));
  return {};
}

}  // namespace

Result<std::unique_ptr<db::Connection>> open_restored_database(const fs::path& path, bool writable) {
  auto opened = db::Connection::open(path.string(), (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) |
                                                        SQLITE_OPEN_NOMUTEX);
  if (!opened) return fail(std::move(opened.error()));
  sqlite3* handle = (*opened)->handle();
  int defensive = 0;
  if (sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK || defensive != 1)
    return fail(AppError::message("tryb obronny bazy niedostępny"));
  return std::move(*opened);
}

Result<bool> check_backup_database(const fs::path& path) {
  auto conn = open_restored_database(path, false);
  if (!conn) return fail(std::move(conn.error()).context("otwarcie bazy " + path.string(), TextOrigin::Built));
  auto answer = db::query_one_row(**conn, "PRAGMA quick_check", {}, [](const db::Row& r) { return r.column_text(0); });
  if (!answer) {
    if (answer.error().find_sqlite(SQLITE_NOTADB)) return false;
    return fail(std::move(answer.error()));
  }
  return *answer == "ok";
}

Status migrate_restored_database(const fs::path& path) {
  auto conn = open_restored_database(path, true);
  if (!conn) return fail(invalid());
  if (auto ok = db::run_schema_migrations(**conn); !ok)
    return fail(invalid_unless_disk_full(std::move(ok.error()), "migracja przywracanej kopii"));
  if (!verify_restored_schema(**conn)) return fail(invalid());
  if (!use_delete_journal(**conn)) return fail(invalid());
  return {};
}

Status restore_database_backup(const fs::path& live, const fs::path& restored, std::int64_t owner) {
  auto opened = open_restored_database(restored, true);
  if (!opened) return fail(std::move(opened.error()).context("otwarcie przywracanej bazy"));
  db::Connection& conn = **opened;
  sqlite3_busy_timeout(conn.handle(), 20000);
  if (!verify_restored_schema(conn)) return fail(invalid());
  if (auto ok = use_delete_journal(conn); !ok) return ok;
  if (auto ok = exec(conn, "ATTACH DATABASE ?1 AS live", {live.string()}); !ok) return ok;
  // Foreign keys hold in the restored copy: removing a row takes its
  // dependants along, and a copied row must find its parent by the commit.
  if (auto ok = exec(conn, "PRAGMA foreign_keys = ON"); !ok) return ok;
  if (auto ok = exec(conn, "BEGIN"); !ok) return ok;
  auto steps = [&]() -> Status {
    if (auto ok = exec(conn, "PRAGMA defer_foreign_keys = ON"); !ok) return ok;
    if (auto ok = carry_over_steps(conn, owner); !ok) return ok;
    if (auto ok = check_restored_ledger(conn, owner); !ok) return ok;
    if (auto ok = exec(conn, "COMMIT"); !ok) return conflict_or(std::move(ok.error()), "COMMIT");
    return {};
  }();
  if (!steps) {
    (void)exec(conn, "ROLLBACK");  // the failure that matters is the one returned
    (void)exec(conn, "DETACH DATABASE live");
    return steps;
  }
  return exec(conn, "DETACH DATABASE live");
}

Result<std::int64_t> read_pending_owner(const fs::path& pending) {
  const fs::path file = pending / kOwnerFile;
  std::unique_ptr<FILE, decltype(&std::fclose)> in(std::fopen(file.c_str(), "rbe"), &std::fclose);
  if (!in) return fail(errno_error(file, errno));
  std::array<char, 32> text{};
  auto n = std::fread(text.data(), 1, text.size() - 1, in.get());
  std::string value(text.data(), n);
  std::int64_t owner = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), owner);
  if (ec != std::errc() || end != value.data() + value.size() || value.empty())
    return fail(AppError::message(file.string() + ": zły zapis właściciela"));
  return owner;
}

Result<BackupFileInfo> inspect_backup_file(const shell::BackupDirs& dirs, std::int64_t owner, const fs::path& archive,
                                           const SealVerifier& verify) {
  std::uint64_t size = 0;
  auto zip = open_archive(archive, &size);
  if (!zip) return fail(std::move(zip.error()));
  auto manifest = read_backup_manifest(zip->get(), owner, verify);
  if (!manifest) return fail(std::move(manifest.error()));
  if (auto ok = refuse_newer(dirs, *manifest); !ok) return fail(std::move(ok.error()));
  return BackupFileInfo{utf8_or_replaced(archive.string()), manifest->createdAt, size, manifest->appVersion};
}

Status prepare_backup_restore(const shell::BackupDirs& dirs, std::int64_t owner, const fs::path& archive,
                              const SealVerifier& verify) {
  const fs::path pending = dirs.backup_restore / kPendingDir;
  std::error_code ec;
  fs::remove_all(pending, ec);
  if (ec)
    return fail(AppError::io_failure(pending.string(), ec).context("usunięcie " + pending.string(), TextOrigin::Built));
  fs::create_directories(pending / kLabelsEntry, ec);
  if (ec)
    return fail(AppError::io_failure(pending.string(), ec).context("katalog przywracanej kopii"));
  struct RemovePending {
    fs::path dir;
    ~RemovePending() {
      std::error_code ignored;
      if (!dir.empty()) fs::remove_all(dir, ignored);
    }
  } cleanup{pending};

  auto zip = open_archive(archive);
  if (!zip) return fail(std::move(zip.error()));
  auto manifest = read_backup_manifest(zip->get(), owner, verify);
  if (!manifest) return fail(std::move(manifest.error()));
  if (auto ok = refuse_newer(dirs, *manifest); !ok) return ok;

  // Every entry's place is checked before anything is unpacked.
  std::set<std::string> seen;
  std::vector<fs::path> targets;
  for (const auto& entry : manifest->files) {
    auto target = entry_target(pending, entry.path);
    if (!target) return fail(invalid());
    if (!seen.insert(entry.path).second) return fail(invalid());
    targets.push_back(std::move(*target));
  }
  if (!seen.contains(std::string(kDatabaseEntry))) return fail(invalid());
  // The unpacking claims the disk's room it takes before its first byte, as
  // the archive and the warehouse import do, and holds it until the copy is
  // prepared: the entries as the sealed manifest gives their sizes, and the
  // slack for the copy's growth by its migrations. A disk that cannot take
  // it above its reserve is told as a full disk before anything is unpacked.
  auto room = disk::claim(pending, restore_room(*manifest));
  if (!room) return fail(errno_error(pending, ENOSPC).context("miejsce na przywracaną kopię"));
  for (std::size_t i = 0; i < manifest->files.size(); ++i)
    if (auto ok = extract_entry(zip->get(), manifest->files[i], targets[i], *room); !ok) return ok;
  zip.value().reset();

  const fs::path restored = pending / kDatabaseEntry;
  // Before anything could run code of the restored schema (a check
  // constraint, a trigger, a view), its schema must be the program's own for
  // its version. A database written in WAL mode keeps that mode in its
  // header; it becomes a plain one-file database. A file that is no database
  // fails here as it would the check below.
  {
    auto conn = open_restored_database(restored, true);
    if (!conn) return fail(invalid());
    if (auto ok = drop_former_schema_steps(**conn); !ok)
      return fail(invalid_unless_disk_full(std::move(ok.error()), "przygotowanie przywracanej kopii"));
    if (!verify_restored_schema(**conn) || !use_delete_journal(**conn)) return fail(invalid());
  }
  auto checked = check_backup_database(restored);
  if (!checked) return fail(std::move(checked.error()));
  if (!*checked) return fail(invalid());
  if (auto ok = migrate_restored_database(restored); !ok) return ok;
  if (auto ok = restore_database_backup(dirs.database, restored, owner); !ok) return ok;
  if (auto ok = write_durable_file(pending / kOwnerFile, std::to_string(owner)); !ok) return ok;
  if (auto ok = write_durable_file(pending / kReadyMarker, ""); !ok) return ok;
  cleanup.dir.clear();
  return {};
}

}  // namespace vestrano::backup

/*
 * Works out where the program keeps its data and prepares those folders before use. A root path
 * comes from the environment or the user database, app_paths_of derives the two directories from
 * it, and the other functions append fixed names to those. prepare_app_dirs creates both
 * directories, moves old folders across and then tightens the whole tree. The port is kept in a
 * small text file that is replaced by rename. The resolvers taking an AppHandle start from
 * app.paths(), so they can fail before a path is built.
 */
#include "shell/dirs.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "db/hooks.hpp"

namespace vestrano::shell {
namespace fs = std::filesystem;

namespace {

// An empty HOME counts as unset, and the user database entry of the real user id is asked next.
// The result is empty when neither gives a non-empty path.
std::optional<fs::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
  return std::nullopt;
}

// A path failure: the "[db] " line, a journal record and an error report;
// the command's answer is "err_local_database".
template <class T>
Expected<T, std::string> reported(Result<T> value, std::string_view tag) {
  if (value) return std::move(*value);
  return std::unexpected(db::report_db_error(tag, value.error()));
}

}  // namespace

// Tries VESTRANO_DATA_DIR, then XDG_DATA_HOME, then the home directory; an empty variable counts
// as unset. The override is used as it stands, without the identifier. The identifier must be a
// relative name, because appending an absolute path with "/" would discard the base.
Result<fs::path> resolve_data_root(std::string_view identifier) {
  if (const char* dir = std::getenv("VESTRANO_DATA_DIR"); dir && *dir) {
    fs::path root(dir);
    // A relative override stops with an error instead of falling through, so the data cannot land
    // in a default place the caller did not ask for.
    if (!root.is_absolute()) return fail(AppError::failure(ErrorKind::Shell, "VESTRANO_DATA_DIR must be an absolute path"));
    return root;
  }
  // An XDG_DATA_HOME that is not absolute is ignored, as the rules ask.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
    return fs::path(xdg) / identifier;
  }
  auto home = home_dir();
  if (!home) return fail(AppError::failure(ErrorKind::Shell, "unknown path: no home directory"));
  return *home / ".local" / "share" / identifier;
}

Result<AppPaths> resolve_app_paths(std::string_view identifier) {
  auto root = resolve_data_root(identifier);
  if (!root) return fail(std::move(root.error()));
  return app_paths_of(*root);
}

AppPaths app_paths_of(const fs::path& root) { return AppPaths{root, root / local_data_dir_name}; }

fs::path key_store_dir(const AppPaths& paths) { return paths.app_data / "keys"; }

namespace {

// The caller passes errno as a value, read right after the failing call, since the formatting here
// could change it.
AppError io_error(const fs::path& path, int code) {
  return AppError::io(fmt::format("{}: {}", path.string(), std::strerror(code)));
}

constexpr std::array<std::string_view, 6> kLegacyLocalFolders = {"logs",          "shipment_labels", "offer-images",
                                                                 "warehouse-images", "backup_work",  "updates"};

// Tightens one entry of this user: folders to 0700, files without group or
// other permissions. Symbolic links and other kinds are left alone.
Status tighten(const fs::path& path, const struct stat& info) {
  if (info.st_uid != ::geteuid()) return {};
  mode_t wanted = info.st_mode & 07777;
  if (S_ISDIR(info.st_mode)) wanted = 0700;
  else if (S_ISREG(info.st_mode)) wanted &= 0700;
  else return {};
  if ((info.st_mode & 07777) == wanted) return {};
  if (::chmod(path.c_str(), wanted) != 0) return fail(io_error(path, errno));
  return {};
}

// Moves `from` into `to`: a rename when `to` is free, else entry by entry;
// an entry whose name is taken in `to` (and is not a folder on both sides)
// stays in `from`.
void move_into(const fs::path& from, const fs::path& to, PreparedDirs& done, bool top) {
  std::error_code ec;
  // symlink_status sees a dangling link as an existing entry. This matters because rename would
  // silently replace a file or link at the target.
  if (!fs::exists(fs::symlink_status(to, ec))) {
    if (::rename(from.c_str(), to.c_str()) == 0) {
      if (top) done.moved.emplace_back(from, to);
    } else {
      // A rename that fails is recorded here too and does not stop the start-up.
      done.left_behind.push_back(from);
    }
    return;
  }
  // Only two real folders are merged. If both sides have "logs/a.log" but only the old one has
  // "logs/b.log", b.log moves and the old a.log stays, so the old folder stays as well.
  if (!fs::is_directory(fs::symlink_status(from, ec)) || !fs::is_directory(fs::symlink_status(to, ec))) {
    done.left_behind.push_back(from);
    return;
  }
  std::vector<fs::path> entries;
  // The names are collected first because the moves below change the folder, and an iterator need
  // not give a consistent listing of a folder that changes under it.
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  for (const auto& entry : entries) move_into(entry, to / entry.filename(), done, false);
  // A merged folder is listed as moved even if some of its entries stayed; those are in
  // left_behind.
  if (top) done.moved.emplace_back(from, to);
  ::rmdir(from.c_str());  // only when empty
}

}  // namespace

std::span<const std::string_view> legacy_local_folders() { return kLegacyLocalFolders; }

// Because lstat does not follow links, a symbolic link at `dir` is refused even when it points to
// a folder. Parents that already exist keep their mode; only missing ones go through the
// recursion.
Status create_private_dir(const fs::path& dir) {
  struct stat info {};
  if (::lstat(dir.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return fail(AppError::io(fmt::format("{}: not a directory", dir.string())));
    return tighten(dir, info);
  }
  if (errno != ENOENT) return fail(io_error(dir, errno));
  // A relative single name has no parent, and the root directory is its own parent; both end the
  // recursion.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    std::error_code ec;
    if (!fs::exists(dir.parent_path(), ec)) {
      if (auto parent = create_private_dir(dir.parent_path()); !parent) return parent;
    }
  }
  // mkdir applies the umask, so the mode is set again afterwards.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(io_error(dir, errno));
  if (::lstat(dir.c_str(), &info) != 0) return fail(io_error(dir, errno));
  if (!S_ISDIR(info.st_mode)) return fail(AppError::io(fmt::format("{}: not a directory", dir.string())));
  return tighten(dir, info);
}

// `dir` itself is not changed, only what lies below it. The first entry that cannot be tightened
// ends the walk with its error.
Status make_tree_private(const fs::path& dir) {
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
  if (ec) return fail(AppError::io(fmt::format("{}: {}", dir.string(), ec.message())));
  for (; it != end; it.increment(ec)) {
    if (ec) return fail(AppError::io(fmt::format("{}: {}", dir.string(), ec.message())));
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) continue;  // gone meanwhile
    // The iterator enters a folder only on the next increment, so a folder of this user that
    // lacked read permission is opened up to 0700 before the walk reads it.
    if (auto done = tighten(it->path(), info); !done) return done;
  }
  return {};
}

Result<PreparedDirs> prepare_app_dirs(const AppPaths& paths) {
  if (auto root = create_private_dir(paths.app_data); !root) return fail(std::move(root.error()));
  if (auto local = create_private_dir(paths.local_data); !local) return fail(std::move(local.error()));
  PreparedDirs done;
  // With one directory for both roles, old and new places would be the same path, so there is
  // nothing to move.
  if (paths.local_data != paths.app_data) {
    for (auto name : kLegacyLocalFolders) {
      fs::path old_place = paths.app_data / name;
      struct stat info {};
      // Only a real folder is moved; a missing name, a file or a symbolic link is passed over.
      if (::lstat(old_place.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
      move_into(old_place, paths.local_data / name, done, true);
    }
  }
  // Runs after the moves because a rename keeps the old permissions. With paths from app_paths_of,
  // the local-data directory lies inside this tree and is covered as well.
  if (auto tightened = make_tree_private(paths.app_data); !tightened) return fail(std::move(tightened.error()));
  return done;
}

namespace {
fs::path port_file(const AppPaths& paths) { return paths.app_data / "port"; }
}  // namespace

// An unreadable, empty or malformed file gives no port rather than an error, so callers need only
// one fallback.
std::optional<std::uint16_t> remembered_port(const AppPaths& paths) {
  char buffer[16] = {};
  int fd = ::open(port_file(paths).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  std::string_view text(buffer, static_cast<std::size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number from 1 to 65535: "8080\n" gives 8080, while "80a", "0" and
  // "70000" give none.
  if (ec != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

Status remember_port(const AppPaths& paths, std::uint16_t port) {
  const fs::path file = port_file(paths);
  // The temporary file lies in the same folder as the final one, so the rename stays on one file
  // system and replaces the old port in one step.
  const fs::path temp = paths.app_data / "port.new";
  const std::string text = fmt::format("{}\n", port);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(io_error(temp, errno));
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // Kept before close, which may overwrite errno. A short write need not set errno, hence the EIO
  // fallback below.
  int error = errno;
  ::close(fd);
  if (!written) return fail(io_error(temp, error ? error : EIO));
  if (::rename(temp.c_str(), file.c_str()) != 0) return fail(io_error(file, errno));
  return {};
}

StorageDirs storage_dirs_of(const AppPaths& paths) {
  return StorageDirs{paths.local_data / "shipment_labels", paths.local_data / "offer-images",
                     paths.local_data / "warehouse-images", paths.local_data / "logs",
                     paths.app_data / database_file_name};
}

BackupDirs backup_dirs_of(const AppPaths& paths) {
  return BackupDirs{paths.app_data / database_file_name, paths.local_data / "shipment_labels",
                    paths.local_data / "backup_work", paths.app_data / "backup_restore",
                    paths.local_data / "warehouse_export_temps"};
}

Expected<StorageDirs, std::string> resolve_storage_dirs(AppHandle& app) {
  auto paths = app.paths();
  // Both outcomes are brought to one Result type so that reported can either hand out the value or
  // log the error under the tag.
  return reported(paths ? Result<StorageDirs>(storage_dirs_of(*paths)) : fail(std::move(paths.error())),
                  "settings/storage/dirs");
}

Expected<BackupDirs, std::string> resolve_backup_dirs(AppHandle& app) {
  auto paths = app.paths();
  return reported(paths ? Result<BackupDirs>(backup_dirs_of(*paths)) : fail(std::move(paths.error())),
                  "settings/backup/dirs");
}

Expected<fs::path, std::string> resolve_offer_images_dir(AppHandle& app) {
  auto paths = app.paths();
  return reported(paths ? Result<fs::path>(paths->local_data / "offer-images") : fail(std::move(paths.error())),
                  "offers/photos-dir");
}

// Gives no reason for an empty result and, unlike the other resolvers, reports nothing.
std::optional<fs::path> resolve_warehouse_images_dir(AppHandle& app, std::int64_t product_id) {
  auto paths = app.paths();
  if (!paths) return std::nullopt;
  std::error_code ec;
  // canonical resolves symbolic links and fails when the path does not exist, so a product without
  // a folder ends at the check below.
  auto dir = fs::canonical(paths->local_data / "warehouse-images" / std::to_string(product_id), ec);
  if (ec || !fs::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

}  // namespace vestrano::shell

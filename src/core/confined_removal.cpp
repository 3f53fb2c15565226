// Removals that never follow a link.
#include "core/confined_removal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestrano {

namespace {

namespace fs = std::filesystem;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A path written as normal, without the empty last element of a trailing "/".
fs::path normal_form(const fs::path& path) {
  auto normal = path.lexically_normal();
  if (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();
  return normal;
}

// The names of `path` below `base`, in order; none when it is not below it
// (or is the base itself).
std::optional<std::vector<std::string>> names_below(const fs::path& base, const fs::path& path) {
  const auto b = normal_form(base);
  const auto p = normal_form(path);
  auto pi = p.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++pi)
    if (pi == p.end() || *pi != *bi) return std::nullopt;
  std::vector<std::string> names;
  for (; pi != p.end(); ++pi) {
    const auto name = pi->string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    names.push_back(name);
  }
  if (names.empty()) return std::nullopt;
  return names;
}

ConfinedRemoval open_failure(int error) {
  if (error == ENOENT) return ConfinedRemoval::Gone;
  if (error == ELOOP || error == ENOTDIR) return ConfinedRemoval::Outside;
  return ConfinedRemoval::Failed;
}

ConfinedRemoval unlink_entry(int parent, const std::string& name, std::size_t* files) {
  if (::unlinkat(parent, name.c_str(), 0) == 0) {
    if (files) ++*files;
    return ConfinedRemoval::Removed;
  }
  return errno == ENOENT ? ConfinedRemoval::Gone : ConfinedRemoval::Failed;
}

// Removes the folder `name` of `parent` with its content; an entry that is
// a link (or a file) is unlinked itself.
ConfinedRemoval remove_tree(int parent, const std::string& name, const std::function<bool()>& stop,
                            std::size_t* files) {
  const int fd = ::openat(parent, name.c_str(), kFolderFlags);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP || error == ENOTDIR) return unlink_entry(parent, name, files);
    return error == ENOENT ? ConfinedRemoval::Gone : ConfinedRemoval::Failed;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return ConfinedRemoval::Failed;
  }
  // The names first: the folder is not changed while it is read.
  std::vector<std::string> entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view n = entry->d_name;
    if (n != "." && n != "..") entries.emplace_back(n);
  }
  auto result = ConfinedRemoval::Removed;
  for (const auto& entry : entries) {
    if (stop && stop()) {
      ::closedir(dir);
      return ConfinedRemoval::Stopped;
    }
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) result = ConfinedRemoval::Failed;
      continue;
    }
    const auto removed =
        S_ISDIR(st.st_mode) ? remove_tree(::dirfd(dir), entry, stop, files) : unlink_entry(::dirfd(dir), entry, files);
    if (removed == ConfinedRemoval::Stopped) {
      ::closedir(dir);
      return removed;
    }
    if (removed == ConfinedRemoval::Failed) result = removed;
  }
  ::closedir(dir);
  if (result != ConfinedRemoval::Removed) return result;
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return ConfinedRemoval::Removed;
  return ConfinedRemoval::Failed;
}

}  // namespace

ConfinedRemoval remove_confined(const fs::path& base, const fs::path& path, RemovalScope scope, std::string_view first,
                                const std::function<bool()>& stop, std::size_t* files) {
  fs::path from = base;
  auto names = names_below(from, path);
  if (!names) {
    // A stored path may name the base in its resolved form: its parents
    // resolved, never the base itself (which is opened without following).
    std::error_code ec;
    const auto parent = fs::canonical(normal_form(base).parent_path(), ec);
    if (ec) return ConfinedRemoval::Outside;
    from = parent / normal_form(base).filename();
    names = names_below(from, path);
    if (!names) return ConfinedRemoval::Outside;
  }
  if (!first.empty() && (names->size() < 2 || names->front() != first)) return ConfinedRemoval::Outside;
  int dir = ::open(from.c_str(), kFolderFlags);
  if (dir < 0) return open_failure(errno);
  for (std::size_t i = 0; i + 1 < names->size(); ++i) {
    const int next = ::openat(dir, (*names)[i].c_str(), kFolderFlags);
    const int error = errno;
    ::close(dir);
    if (next < 0) return open_failure(error);
    dir = next;
  }
  const auto& last = names->back();
  struct stat st {};
  ConfinedRemoval result;
  if (::fstatat(dir, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    result = errno == ENOENT ? ConfinedRemoval::Gone : ConfinedRemoval::Failed;
  } else if (S_ISDIR(st.st_mode)) {
    if (scope == RemovalScope::Tree) {
      result = remove_tree(dir, last, stop, files);
    } else if (scope == RemovalScope::EmptyFolder && ::unlinkat(dir, last.c_str(), AT_REMOVEDIR) == 0) {
      result = ConfinedRemoval::Removed;
    } else {
      result = ConfinedRemoval::Failed;
    }
  } else {
    result = unlink_entry(dir, last, files);
  }
  ::close(dir);
  return result;
}

namespace {

// Opens (creating it when missing) the folder `name` of `parent`; -1 with
// errno set when it cannot, ELOOP or ENOTDIR when a link or a file stands
// there.
int open_or_make_folder(int parent, const char* name) {
  int fd = ::openat(parent, name, kFolderFlags);
  if (fd >= 0 || errno != ENOENT) return fd;
  if (::mkdirat(parent, name, 0755) != 0 && errno != EEXIST) return -1;
  return ::openat(parent, name, kFolderFlags);
}

}  // namespace

ConfinedFolder open_confined_folder(const fs::path& base, const fs::path& path) {
  ConfinedFolder out;
  auto names = names_below(base, path);
  if (!names) {
    out.result = ConfinedFolder::Result::Outside;
    out.link = path;
    return out;
  }
  const auto normal_base = normal_form(base);
  const auto parent = normal_base.has_parent_path() ? normal_base.parent_path() : fs::path(".");
  auto outcome = [&](int error, const fs::path& level) {
    if (error == ELOOP || error == ENOTDIR) {
      out.result = ConfinedFolder::Result::Outside;
      out.link = level;
    } else {
      out.result = ConfinedFolder::Result::Failed;
      out.error = error;
    }
    return out;
  };
  // The base's own parents are the data folder's, followed as any path is.
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return outcome(ec.value(), parent);
  const int above = ::open(parent.c_str(), kFolderFlags & ~O_NOFOLLOW);
  if (above < 0) return outcome(errno, parent);
  int dir = open_or_make_folder(above, normal_base.filename().c_str());
  int error = errno;
  ::close(above);
  if (dir < 0) return outcome(error, normal_base);
  fs::path level = normal_base;
  for (const auto& name : *names) {
    level /= name;
    const int next = open_or_make_folder(dir, name.c_str());
    error = errno;
    ::close(dir);
    if (next < 0) return outcome(error, level);
    dir = next;
  }
  out.result = ConfinedFolder::Result::Opened;
  out.fd = dir;
  return out;
}

}  // namespace vestrano

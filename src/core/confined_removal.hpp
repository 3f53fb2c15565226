#pragma once
// Removing a file or a folder of the program's own data without ever
// following a symbolic link: the path is walked down from its base one
// folder at a time, each opened with O_NOFOLLOW, so a link anywhere on the
// way (the base itself, a folder below it, the named entry) leads nowhere.
// A link that is itself the entry to remove is unlinked, never followed:
// what it points to stays whatever it is.
#include <filesystem>
#include <functional>

namespace vestrano {

enum class ConfinedRemoval {
  Removed,  // the entry went (for a folder: with everything in it)
  Gone,     // nothing was there (the base, a folder on the way or the entry)
  Outside,  // the path is not below the base, or a link stands on the way
  Failed,   // the system refused a removal; what is left stays
  Stopped,  // `stop` said so between two entries; what is left stays
};

// What a removal takes: an entry that is no folder (a file, or a link
// itself), an empty folder, or a folder with its content.
enum class RemovalScope { File, EmptyFolder, Tree };

// Removes `path` when it lies below `base` (compared as written, and with
// the base's parent folders resolved, so that a stored path in either form
// is known) and, when `first` is given, below its folder of that name (an
// owner's folder), as far as `scope` takes it (a folder outside the scope
// stays: Failed). `stop`, asked between entries, ends a long removal early.
// `files`, when given, counts every entry that is no folder the removal
// unlinked (what went before a failure or a stop too).
ConfinedRemoval remove_confined(const std::filesystem::path& base, const std::filesystem::path& path, RemovalScope scope,
                                std::string_view first = {}, const std::function<bool()>& stop = {},
                                std::size_t* files = nullptr);

// Writing into the program's own data the same way: the folder `path` below
// `base` opened one level at a time from the base (itself opened without
// following its last name), each level with O_NOFOLLOW | O_DIRECTORY and
// created where missing, so that a link standing anywhere on the way is
// found, never followed. Files are then created relative to `fd` (openat
// with O_NOFOLLOW | O_EXCL).
struct ConfinedFolder {
  enum class Result { Opened, Outside, Failed };
  Result result = Result::Failed;
  int fd = -1;    // Opened: the folder, the caller's to close
  int error = 0;  // Failed: the system's error
  // Outside: the level that is a link (or not a folder), as a path.
  std::filesystem::path link;
};
ConfinedFolder open_confined_folder(const std::filesystem::path& base, const std::filesystem::path& path);

}  // namespace vestrano

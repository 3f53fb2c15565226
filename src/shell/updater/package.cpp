/*
 * Installs a ZIP package over the program's folder in three passes. The first checks every entry's
 * name and collects its size, the second unpacks the entries into temporary files, and the third
 * renames those onto their targets. A Staging object carries the temporary names from the second
 * pass to the third and cleans up on an early return. Files in the folder that the package does
 * not name are left alone.
 */
#include "shell/updater/package.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace vestrano::shell {
namespace fs = std::filesystem;
namespace {

AppError io_error(std::string text, int err) {
  return AppError::failure(ErrorKind::Io, fmt::format("{}: {}", text, std::strerror(err)), err);
}

struct ZipClose {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// A plain file name: no folders, nothing hidden (temporary files start with
// a dot), no parent step.
bool plain_file_name(std::string_view name) {
  // The leading-dot test also refuses "." and ".."; a folder entry such as "lib/" fails on its
  // slash.
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

struct Staged {
  fs::path temp;
  fs::path target;
};

// Temporary files not yet renamed into place are removed when it goes.
struct Staging {
  std::vector<Staged> files;
  ~Staging() {
    for (const auto& f : files) {
      // An empty temp marks a file already renamed into place.
      if (!f.temp.empty()) ::unlink(f.temp.c_str());
    }
  }
};

Status write_entry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, const fs::path& dir, const std::string& name,
                   Staging& staging) {
  // The temporary file lies in the target's own folder because rename cannot cross file systems.
  // For "app" the pattern is ".app.update-XXXXXX"; mkostemp fills in the X's, so `pattern` then
  // holds the real name.
  std::string pattern = (dir / ("." + name + ".update-XXXXXX")).string();
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return fail(io_error(fmt::format("cannot write into {}", dir.string()), errno));
  // Recorded before anything is written, so the error returns below leave the removal to Staging.
  staging.files.push_back({pattern, dir / name});
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close_fd{fd};

  std::unique_ptr<zip_file_t, ZipFileClose> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return fail_message(fmt::format("update package: cannot read {}: {}", name, zip_strerror(archive)));
  std::vector<char> buffer(1 << 16);
  zip_uint64_t total = 0;
  for (;;) {
    zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (n < 0) return fail_message(fmt::format("update package: cannot read {}: {}", name, zip_file_strerror(entry.get())));
    if (n == 0) break;
    total += static_cast<zip_uint64_t>(n);
    // write may take fewer bytes than offered; `done` advances by what it took, and an interrupted
    // call is repeated.
    for (zip_int64_t done = 0; done < n;) {
      ssize_t w = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return fail(io_error(fmt::format("cannot write {}", pattern), errno));
      done += w;
    }
  }
  if (total != size) return fail_message(fmt::format("update package: {} is damaged", name));
  // mkostemp creates the file for its owner only, hence the mode change. The sync comes before the
  // rename so that the final name does not point to contents a crash could still lose.
  if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0) return fail(io_error(fmt::format("cannot write {}", pattern), errno));
  return {};
}

}  // namespace

Status install_update_package(const fs::path& package, const fs::path& program_file) {
  int zip_err = 0;
  std::unique_ptr<zip_t, ZipClose> archive(zip_open(package.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zip_err));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, zip_err);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail_message(fmt::format("update package: not a readable ZIP archive: {}", text));
  }
  const fs::path dir = program_file.parent_path();
  const std::string program_name = program_file.filename().string();

  struct Entry {
    zip_uint64_t index;
    zip_uint64_t size;
    std::string name;
  };
  std::vector<Entry> entries;
  std::set<std::string> names;
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE)) {
      return fail_message(fmt::format("update package: entry {} cannot be read", i));
    }
    std::string name = st.name;
    if (!plain_file_name(name)) return fail_message(fmt::format("update package: \"{}\" is not a plain file name", name));
    // Two entries with one name would share a target, and the later rename would replace the
    // earlier file.
    if (!names.insert(name).second) return fail_message(fmt::format("update package: \"{}\" appears twice", name));
    entries.push_back({static_cast<zip_uint64_t>(i), st.size, std::move(name)});
  }
  if (!names.contains(program_name)) {
    return fail_message(fmt::format("update package: it holds no program file \"{}\"", program_name));
  }

  Staging staging;
  for (const auto& e : entries) {
    if (auto written = write_entry(archive.get(), e.index, e.size, dir, e.name, staging); !written) return written;
  }
  // Everything is written: now the renames, each of which is atomic.
  std::size_t renamed = 0;
  // Nothing is rolled back: if the third of five renames fails, the first two files stay replaced,
  // the message says 2 of 5, and Staging removes the remaining temporary files.
  for (auto& f : staging.files) {
    if (::rename(f.temp.c_str(), f.target.c_str()) != 0) {
      int err = errno;
      return fail(io_error(fmt::format("update installed in part ({} of {} files): cannot replace {}", renamed,
                                       staging.files.size(), f.target.string()),
                           err));
    }
    f.temp.clear();
    ++renamed;
  }
  staging.files.clear();
  // Syncing the folder makes the renames themselves durable. The files are already in place, so a
  // failure here does not change the result.
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

}  // namespace vestrano::shell

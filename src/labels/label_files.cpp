#include "labels/label_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "labels/printing.hpp"

namespace vestrano::labels {
namespace fs = std::filesystem;

namespace {

fs::path label_path(const fs::path& folder, std::int64_t parcel_id) {
  return folder / fmt::format("{}.pdf", parcel_id);
}

// The step's text over the system's, keeping the system's error number, so
// that a full disk reaches the seller as such ("err_local_disk_full").
AppError step_failure(const std::error_code& ec, std::string step) {
  const bool system = ec.category() == std::generic_category() || ec.category() == std::system_category();
  return AppError::failure(ErrorKind::Io, ec.message(), system ? ec.value() : 0)
      .context(std::move(step), TextOrigin::Built);
}

int label_write_error_number = 0;  // tests only: a write (or a missing folder's creation) that fails with this error

Status write_whole_file(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(AppError::io_failure(path.string(), errno));
  int code = label_write_error_number;
  for (std::size_t at = 0; code == 0 && at < bytes.size();) {
    const auto n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) code = errno;
    else at += static_cast<std::size_t>(n);
  }
  if (code == 0 && ::fsync(fd) != 0) code = errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code != 0) return fail(AppError::io_failure(path.string(), code));
  return {};
}

}  // namespace

void set_label_write_error_for_testing(int error_number) { label_write_error_number = error_number; }

LabelPaths resolve_label_paths(const fs::path& local_data) { return LabelPaths{local_data / kLabelFolderName}; }

Result<fs::path> store_label_file(const fs::path& folder, std::int64_t parcel_id, std::string_view bytes) {
  std::error_code ec;
  if (label_write_error_number != 0 && !fs::exists(folder, ec))
    ec = std::error_code(label_write_error_number, std::generic_category());
  else
    fs::create_directories(folder, ec);
  // A full disk often shows first as a folder that cannot be made.
  if (ec) return fail(step_failure(ec, "utworzenie katalogu " + folder.string()));
  const fs::path path = label_path(folder, parcel_id);
  // Written beside the file and renamed over it, so a reader never sees half
  // a label and a failed write leaves the earlier file as it was.
  const fs::path part = folder / fmt::format(".{}.pdf.part", parcel_id);
  // The system's error number is kept, so that a full disk reaches the
  // seller as such ("err_local_disk_full").
  if (auto written = write_whole_file(part, bytes); !written) {
    fs::remove(part, ec);
    return fail(std::move(written.error()).context("zapis etykiety " + path.string(), TextOrigin::Built));
  }
  fs::rename(part, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(part, ignored);
    return fail(step_failure(ec, "zapis etykiety " + path.string()));
  }
  return path;
}

std::optional<fs::path> existing_label_file(const fs::path& folder, std::int64_t parcel_id) {
  fs::path path = label_path(folder, parcel_id);
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec)) || ec) return std::nullopt;
  return path;
}

namespace {

// A folder's stamp: what moves with every change of its entries.
struct FolderStamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{}, changed{};
  bool operator==(const FolderStamp& other) const {
    auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return device == other.device && inode == other.inode && same(modified, other.modified) &&
           same(changed, other.changed);
  }
};

std::optional<FolderStamp> folder_stamp(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderStamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

struct Listing {
  FolderStamp stamp;
  bool lasting = false;  // the stamp lies far enough before the reading
  std::unordered_set<std::int64_t> present;
};

// The parcel id a label file's name gives, as label_path writes it.
std::optional<std::int64_t> label_id(std::string_view name) {
  if (!name.ends_with(".pdf")) return std::nullopt;
  const auto digits = name.substr(0, name.size() - 4);
  std::int64_t id = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (ec != std::errc() || end != digits.data() + digits.size() || fmt::format("{}", id) != digits)
    return std::nullopt;
  return id;
}

std::shared_ptr<const Listing> read_listing(const fs::path& folder, const FolderStamp& stamp,
                                           std::chrono::system_clock::time_point now) {
  auto listing = std::make_shared<Listing>();
  listing->stamp = stamp;
  const auto began = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // A folder whose entries cannot be looked up gives no file, as each
  // look-up would.
  if (::access(folder.c_str(), X_OK) != 0) return listing;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return listing;
  while (const dirent* entry = ::readdir(dir)) {
    const auto id = label_id(entry->d_name);
    if (!id) continue;
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      regular = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) listing->present.insert(*id);
  }
  ::closedir(dir);
  auto before = [&](const timespec& t) { return t.tv_sec + 1 < began; };
  const auto after = folder_stamp(folder);
  listing->lasting = after && *after == stamp && before(stamp.modified) && before(stamp.changed);
  return listing;
}

}  // namespace

LabelPresence::LabelPresence(fs::path folder, std::chrono::system_clock::time_point now) {
  static std::mutex mutex;
  static std::map<fs::path, std::shared_ptr<const Listing>> kept;
  const auto stamp = folder_stamp(folder);
  if (!stamp) {
    listing_ = std::make_shared<const Listing>();
    return;
  }
  {
    std::lock_guard lock(mutex);
    if (auto it = kept.find(folder); it != kept.end() && it->second->lasting && it->second->stamp == *stamp) {
      listing_ = it->second;
      return;
    }
  }
  auto listing = read_listing(folder, *stamp, now);
  std::lock_guard lock(mutex);
  if (listing->lasting) kept[folder] = listing;
  else kept.erase(folder);
  listing_ = std::move(listing);
}

bool LabelPresence::has(std::int64_t parcel_id) const {
  return static_cast<const Listing*>(listing_.get())->present.contains(parcel_id);
}

LabelPrinter cups_label_printer() {
  return [](const LabelPaths&, const std::optional<std::string>& printer, const std::vector<fs::path>& files) {
    return print_label_pdfs(printer, files);
  };
}

Status run_label_step(const LabelPaths& paths, const std::vector<LabelItem>& items, bool print,
                      const std::optional<std::string>& printer_name, const LabelPrinter& printer) {
  std::vector<fs::path> stored;
  for (const auto& item : items) {
    if (!item.label) continue;
    auto path = store_label_file(paths.label_folder, item.parcel_id, *item.label);
    if (!path) return fail(std::move(path.error()));
    stored.push_back(std::move(*path));
  }
  if (!print) return {};
  if (stored.empty()) return fail(err::code_error(err::label_not_returned));
  if (!printer) return fail(err::code_error(err::label_print_failed));
  auto printed = printer(paths, printer_name, stored);
  // The files are stored by now: a failure of the print server itself (none
  // running, say) is a printing failure with a code of its own, so that the
  // seller reads "saved, not printed" and why; the cause goes to the error
  // output.
  if (!printed && !printed.error().is_message()) {
    report_error_line("labels", printed.error().full_text());
    return fail(err::code_error(err::label_printer_unavailable));
  }
  return printed;
}

}  // namespace vestrano::labels

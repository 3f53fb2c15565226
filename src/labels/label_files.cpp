#include "labels/label_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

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

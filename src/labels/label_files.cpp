#include "labels/label_files.hpp"

#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "labels/printing.hpp"
#include "shell/app_handle.hpp"

namespace vestrano::labels {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLabelFolder = "shipment_labels";

fs::path label_path(const fs::path& folder, std::int64_t parcel_id) {
  return folder / fmt::format("{}.pdf", parcel_id);
}

}  // namespace

LabelPaths label_paths_of(const shell::AppPaths& paths) { return LabelPaths{paths.local_data / kLabelFolder}; }

Result<fs::path> store_label_file(const fs::path& folder, std::int64_t parcel_id, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(AppError::io(ec.message()).context("utworzenie katalogu " + folder.string()));
  const fs::path path = label_path(folder, parcel_id);
  // Written beside the file and renamed over it, so a reader never sees half
  // a label and a failed write leaves the earlier file as it was.
  const fs::path part = folder / fmt::format(".{}.pdf.part", parcel_id);
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      fs::remove(part, ec);
      return fail(AppError::io("nie udało się zapisać pliku").context("zapis etykiety " + path.string()));
    }
  }
  fs::rename(part, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(part, ignored);
    return fail(AppError::io(ec.message()).context("zapis etykiety " + path.string()));
  }
  return path;
}

std::optional<fs::path> existing_label_file(const fs::path& folder, std::int64_t parcel_id) {
  fs::path path = label_path(folder, parcel_id);
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec)) || ec) return std::nullopt;
  return path;
}

Status run_label_step(const LabelPaths& paths, const std::vector<LabelItem>& items, bool print,
                      const std::optional<std::string>& printer) {
  std::vector<fs::path> stored;
  for (const auto& item : items) {
    if (!item.bytes) continue;
    auto path = store_label_file(paths.folder, item.parcel_id, *item.bytes);
    if (!path) return fail(std::move(path.error()));
    stored.push_back(std::move(*path));
  }
  if (!print) return {};
  if (stored.empty()) return fail(err::code_error(err::label_not_returned));
  return print_label_pdfs(printer, stored);
}

}  // namespace vestrano::labels

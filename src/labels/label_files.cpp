#include "labels/label_files.hpp"

#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "core/error_codes.hpp"

namespace vestrano::labels {

namespace fs = std::filesystem;

LabelPaths resolve_label_paths(const fs::path& local_data, const fs::path& resources) {
  return {local_data / kLabelFolderName, resources.empty() ? fs::path() : resources / "pdfium"};
}

Result<fs::path> store_label_file(const fs::path& folder, std::int64_t parcel_id, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    return fail(AppError::io(ec.message()).context(fmt::format("utworzenie katalogu {}", folder.string()),
                                                    TextOrigin::Built));
  const fs::path path = folder / fmt::format("{}.pdf", parcel_id);
  // Written beside the target and renamed over it, so that a crash never
  // leaves half a label under the parcel's name.
  const fs::path partial = folder / fmt::format("{}.pdf.part", parcel_id);
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
      return fail(AppError::io("zapis nieudany").context(fmt::format("zapis etykiety {}", path.string()),
                                                        TextOrigin::Built));
  }
  fs::rename(partial, path, ec);
  if (ec) {
    fs::remove(partial, ec);
    return fail(AppError::io(ec.message()).context(fmt::format("zapis etykiety {}", path.string()),
                                                    TextOrigin::Built));
  }
  return path;
}

std::optional<fs::path> existing_label_file(const fs::path& folder, std::int64_t parcel_id) {
  const fs::path path = folder / fmt::format("{}.pdf", parcel_id);
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) return path;
  return std::nullopt;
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
  return printer(paths, printer_name, stored);
}

}  // namespace vestrano::labels

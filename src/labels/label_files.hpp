#pragma once
// Label files: the carrier's PDF bytes of one local parcel row, stored
// unchanged as "<parcel row id>.pdf" in the label folder
// (<local data>/shipment_labels), and the label step of a send, which stores
// every label it got and hands the stored files to the printer when asked.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::labels {

inline constexpr std::string_view kLabelFolderName = "shipment_labels";

struct LabelPaths {
  std::filesystem::path label_folder;
  std::filesystem::path pdf_library;
};
// The label folder under the local-data directory.
LabelPaths resolve_label_paths(const std::filesystem::path& local_data, const std::filesystem::path& resources = {});

// Creates the folder when missing, then writes (replaces) the parcel's file.
Result<std::filesystem::path> store_label_file(const std::filesystem::path& folder, std::int64_t parcel_id,
                                               std::string_view bytes);
std::optional<std::filesystem::path> existing_label_file(const std::filesystem::path& folder, std::int64_t parcel_id);

struct LabelItem {
  std::int64_t parcel_id = 0;
  std::optional<std::string> label;  // the PDF bytes, when the carrier returned any
};

// Prints the files in one job on the named printer (none: the default one).
using LabelPrinter = std::function<Status(const LabelPaths& paths, const std::optional<std::string>& printer,
                                          const std::vector<std::filesystem::path>& files)>;

// Stores every item's bytes in order (the first failure ends the step).
// With `print`: no stored file fails with "err_label_not_returned", else the
// stored files go to `printer`; without a printer the step fails with
// "err_label_print_failed" (the files stay stored).
Status run_label_step(const LabelPaths& paths, const std::vector<LabelItem>& items, bool print,
                      const std::optional<std::string>& printer_name, const LabelPrinter& printer);

}  // namespace vestrano::labels

#pragma once
// Label files: the carriers' PDF bytes, one file per local parcel row, named
// by the row id in decimal followed by ".pdf" ("57.pdf"), directly in the
// label folder ("shipment_labels" in the local-data directory). Writing
// replaces an existing file; nothing here ever deletes one.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::shell {
struct AppPaths;
}

namespace vestrano::labels {

struct LabelPaths {
  std::filesystem::path folder;
};

// The label folder of the running program's directories.
LabelPaths label_paths_of(const shell::AppPaths& paths);

// Creates the folder (context "utworzenie katalogu <folder>") and writes the
// file whole (context "zapis etykiety <path>"); answers the file's path.
Result<std::filesystem::path> store_label_file(const std::filesystem::path& folder, std::int64_t parcel_id,
                                               std::string_view bytes);

// The parcel's label file when it exists and is a regular file; a folder of
// that name, a missing entry or one whose attributes cannot be read give none.
std::optional<std::filesystem::path> existing_label_file(const std::filesystem::path& folder,
                                                         std::int64_t parcel_id);

// One parcel of a send: its local row id and the label bytes the carrier gave,
// if any.
struct LabelItem {
  std::int64_t parcel_id = 0;
  std::optional<std::string> bytes;
};

// The label step of a send: stores every item that has bytes, in order (the
// first failure ends the step), then, with `print`, prints the stored files as
// jobs on `printer` (none: the default printer). Printing with no file
// stored fails with "err_label_not_returned".
Status run_label_step(const LabelPaths& paths, const std::vector<LabelItem>& items, bool print,
                      const std::optional<std::string>& printer);

}  // namespace vestrano::labels

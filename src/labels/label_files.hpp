#pragma once
// Label files: the carriers' PDF bytes, one file per local parcel row, named
// by the row id in decimal followed by ".pdf" ("57.pdf"), directly in the
// label folder ("shipment_labels" in the local-data directory). Writing
// replaces an existing file; nothing here ever deletes one. The label step of
// a send stores every label it got and hands the stored files to the printer
// when asked.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::labels {

inline constexpr std::string_view kLabelFolderName = "shipment_labels";

struct LabelPaths {
  std::filesystem::path label_folder;
};

// The label folder under the local-data directory.
LabelPaths resolve_label_paths(const std::filesystem::path& local_data);

// Creates the folder (context "utworzenie katalogu <folder>") and writes the
// file whole (context "zapis etykiety <path>", the system's error number
// kept beneath it); answers the file's path.
Result<std::filesystem::path> store_label_file(const std::filesystem::path& folder, std::int64_t parcel_id,
                                               std::string_view bytes);
// Tests only: every label write fails with this error number (0: none).
void set_label_write_error_for_testing(int error_number);

// The parcel's label file when it exists and is a regular file; a folder of
// that name, a symbolic link, a missing entry or one whose attributes cannot
// be read give none.
std::optional<std::filesystem::path> existing_label_file(const std::filesystem::path& folder,
                                                         std::int64_t parcel_id);

// Which parcels of many have a label file, as existing_label_file tells it
// for each, from one reading of the folder's entries (a regular file named
// "<id>.pdf") instead of one look-up per parcel. The reading is kept for
// the process and used again while the folder's own stamp (device, inode,
// change and modification times) stays as it was, and only when that stamp
// lies a second or more before the reading began: a file added or removed
// within the file system's clock tick of the reading could leave the stamp
// as it was, so a reading that recent is made again. Adding, removing or
// renaming an entry, and a change of the folder's rights, move the stamp.
class LabelPresence {
 public:
  // `now`: when the reading begins (tests set it).
  explicit LabelPresence(std::filesystem::path folder,
                         std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
  // Whether the parcel's label file exists and is a regular file.
  bool has(std::int64_t parcel_id) const;

 private:
  std::shared_ptr<const void> listing_;
};

// One parcel of a send: its local row id and the label bytes the carrier gave,
// if any.
struct LabelItem {
  std::int64_t parcel_id = 0;
  std::optional<std::string> label;
};

// Prints the files, in order, on the named printer (none: the default one).
using LabelPrinter = std::function<Status(const LabelPaths& paths, const std::optional<std::string>& printer,
                                          const std::vector<std::filesystem::path>& files)>;

// The printer of the running program: CUPS (labels/printing.hpp).
LabelPrinter cups_label_printer();

// Stores every item's bytes in order (the first failure ends the step). With
// `print`: no stored file fails with "err_label_not_returned", else the stored
// files go to `printer`; without a printer the step fails with
// "err_label_print_failed" (the files stay stored).
Status run_label_step(const LabelPaths& paths, const std::vector<LabelItem>& items, bool print,
                      const std::optional<std::string>& printer_name, const LabelPrinter& printer);

}  // namespace vestrano::labels

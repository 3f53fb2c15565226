#pragma once
// Records of the settings screen's commands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace vestrano::records {

// One parcel preset: weight in kilograms, dimensions in centimetres. In a
// save argument "id" is absent or null for a new preset.
struct ParcelPreset {
  std::optional<std::int64_t> id;
  std::string name;
  bool isDefault = false;
  double weight = 0;
  double length = 0;
  double width = 0;
  double height = 0;
};
JSON_RECORD(ParcelPreset, id, name, isDefault, weight, length, width, height)

// Whether the print server answered. Without one (no CUPS running) nothing
// can be listed or printed, yet the panel still shows the stored choice.
enum class PrintServerState { Available, Unavailable };
JSON_ENUM(PrintServerState, (Available, "available"), (Unavailable, "unavailable"))

// The label printer panel: the installed printers (sorted by their lower-case
// form), the chosen one (even when no longer installed), the system's default
// and the print server's state; with the server "unavailable" the list is
// empty and the default null.
struct LabelPrinterSettings {
  std::vector<std::string> printers;
  std::optional<std::string> selected;
  std::optional<std::string> systemDefault;
  PrintServerState printServer = PrintServerState::Available;
};
JSON_RECORD(LabelPrinterSettings, printers, selected, systemDefault, printServer)

}  // namespace vestrano::records

#pragma once
// The catalogue of the front end's commands: every name the dispatcher knows,
// whether it answers inline or runs as a task, the area whose body implements
// it and its parameters in the order they are obtained.
#include <cstdint>
#include <span>
#include <string_view>

namespace vestrano::commands {

enum class Runs : std::uint8_t { Inline, Task };

struct CommandSpec {
  std::string_view name;
  Runs runs;
  // The numbered area (subsystem) that owns the body.
  std::uint8_t area;
  // The parameters in order: managed states ("database: Db", "state: …",
  // "app: application handle") and argument keys in double quotes with their
  // kinds, separated by "; "; "none" for a command without parameters.
  std::string_view params;
};

// All 203 commands, grouped by area, names in alphabetical order within each.
std::span<const CommandSpec> command_catalogue();

// The command of exactly this name (byte for byte, case-sensitive), or null.
const CommandSpec* find_command(std::string_view name);

}  // namespace vestrano::commands

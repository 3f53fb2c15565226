#pragma once
// Installing an update package: a ZIP archive of the program's folder (the
// executable and the modules beside it), every entry a plain file name.
#include <filesystem>

#include "core/app_error.hpp"

namespace vestrano::shell {

// Replaces the files of the folder that holds `program_file` with the
// package's entries. The package must hold an entry named like the program
// file. Every entry is first written beside its target under a temporary
// name; only when all of them are written are they renamed into place, so a
// package that cannot be read installs nothing.
Status install_update_package(const std::filesystem::path& package, const std::filesystem::path& program_file);

}  // namespace vestrano::shell

#pragma once
// What a folder's files take on the disk, counted by their sizes.
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace vestrano::testing {

// The bytes of every regular file under `folder` (none where it is missing).
inline std::uint64_t bytes_under(const std::filesystem::path& folder) {
  std::uint64_t sum = 0;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) sum += it->file_size(ec);
  return sum;
}

}  // namespace vestrano::testing

/*
 * Moves whole files between disk and memory as raw bytes and unpacks a zip into name and content
 * pairs, so tests can compare archives byte for byte.
 */
#pragma once
// Small file and archive helpers of the backup tests.
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vestrano::backup::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void put(const std::filesystem::path& path, const std::string& text) {
  // An ofstream creates a missing file but not its folders.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// The archive's entries in their stored order, with their contents.
inline Entries unzip(const std::filesystem::path& archive) {
  Entries out;
  int error = 0;
  zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  // An archive that can't be opened yields an empty list, which callers notice by its size.
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    // st.size is the uncompressed length.
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    // Copies the name, which libzip owns only until the archive is closed.
    out.emplace_back(st.name, data);
  }
  // Closes without writing anything back.
  zip_discard(z);
  return out;
}

}  // namespace vestrano::backup::testing

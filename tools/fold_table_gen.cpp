// Writes the page's table of the search fold from the program's own fold
// (fold_search), so that a screen filtering its own rows folds exactly as the
// lists do: every code point whose fold is not itself, the code points that
// fold to nothing as ranges, the rest with their folded text.
//
//   fold_table_gen <file.json>
//
// The file is kept beside the page's fold (frontend/src/lib) and made again
// by the build target "fold_table" whenever the fold changes; a test walks
// every code point and fails while the file differs from the fold.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/search_text.hpp"
#include "core/utf8.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fold_table_gen <file.json>\n";
    return 2;
  }
  nlohmann::ordered_json dropped = nlohmann::ordered_json::array();
  nlohmann::ordered_json mapped = nlohmann::ordered_json::array();
  char32_t last_mapped = 0;
  char32_t drop_start = 0;
  bool dropping = false;
  auto end_drop = [&](char32_t end) {
    if (!dropping) return;
    dropped.push_back({static_cast<std::uint32_t>(drop_start), static_cast<std::uint32_t>(end)});
    dropping = false;
  };
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      end_drop(cp - 1);
      cp = 0xDFFF;
      continue;
    }
    std::string given;
    vestrano::append_utf8(given, cp);
    const auto folded = vestrano::fold_search(given);
    if (folded.empty()) {
      if (!dropping) drop_start = cp;
      dropping = true;
      continue;
    }
    end_drop(cp - 1);
    if (folded == given) continue;
    // Each code point by its distance from the one before, to keep the file small.
    mapped.push_back(static_cast<std::uint32_t>(cp - last_mapped));
    mapped.push_back(folded);
    last_mapped = cp;
  }
  end_drop(0x10FFFF);
  nlohmann::ordered_json table{{"version", vestrano::kSearchFoldVersion}, {"dropped", dropped}, {"mapped", mapped}};
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << table.dump() << '\n';
  if (!out) {
    std::cerr << "fold_table_gen: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}

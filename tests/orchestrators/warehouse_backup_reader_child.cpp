// A process that inspects one warehouse backup file as the inspect command
// does and writes how much memory the reading took: its resident memory
// just before (the reader's own database opened once on a tiny file, so
// that what it always takes is counted there) and its peak (VmHWM) after,
// both in KiB, then "ok" or the failure's text, to the output file.
//
//   warehouse_backup_reader_child <file> <output>
#include <fstream>
#include <sstream>
#include <string>

#include "db/repository/warehouse/warehouse_backup.hpp"

using namespace vestrano;

namespace {

// A line "<name>: <n> kB" of /proc/self/status; 0 when missing.
long status_kib(const std::string& name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) != 0) continue;
    std::istringstream values(line.substr(name.size() + 1));
    long kib = 0;
    values >> kib;
    return kib;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string tiny = R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[],"yards":[]})";
  {
    const std::string warm = std::string(argv[2]) + ".warm";
    std::ofstream(warm, std::ios::binary) << tiny;
    if (!db::warehouse::inspect_warehouse_backup_file(warm)) return 3;
  }
  // The peak from here on (the kernel's high-water mark reset to the present).
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = status_kib("VmRSS");
  auto summary = db::warehouse::inspect_warehouse_backup_file(argv[1]);
  const long peak = status_kib("VmHWM");
  std::ofstream out(argv[2], std::ios::binary);
  out << before << " " << peak << " " << (summary ? std::string("ok") : summary.error().full_text());
  return 0;
}

// The warehouse backup reader's peak memory on files made to fill it, each
// read in a child process of its own (so that its peak is its own), with
// the sanitizer's quarantine off there (freed memory would otherwise stay
// counted): many distinct unknown keys of the outer record, unknown keys of
// megabytes, and many yards followed by a bad one. Each is refused (the
// yards alone are read), and the reading's peak stays far below what keeping the keys or names would take.
// The files are small; the benchmark reads those of the full size.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support.hpp"

extern char** environ;

namespace vestrano::db::testing {
namespace {

namespace fs = std::filesystem;

struct Reading {
  long before_kib = 0;
  long peak_kib = 0;
  std::string outcome;
};

// Runs the reader child on `file`, its environment as ours with the
// sanitizer's quarantine off.
Reading read_in_child(const fs::path& file, const fs::path& output) {
  std::vector<std::string> env;
  std::string asan = "ASAN_OPTIONS=";
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("ASAN_OPTIONS=")) {
      asan = std::string(entry) + ":";
      continue;
    }
    env.emplace_back(entry);
  }
  env.push_back(asan + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {VESTRANO_WAREHOUSE_BACKUP_READER_CHILD, file.string(), output.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  Reading reading;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return reading;
  int raw = 0;
  if (::waitpid(pid, &raw, 0) != pid || !WIFEXITED(raw) || WEXITSTATUS(raw) != 0) return reading;
  std::ifstream in(output, std::ios::binary);
  in >> reading.before_kib >> reading.peak_kib;
  std::getline(in >> std::ws, reading.outcome);
  return reading;
}

// `head`, `count` elements made by `element` (comma-separated), then `tail`.
void write_file(const fs::path& file, std::string_view head, std::int64_t count,
                const std::function<std::string(std::int64_t)>& element, std::string_view tail) {
  std::ofstream out(file, std::ios::binary);
  out << head;
  for (std::int64_t i = 0; i < count; ++i) out << (i ? "," : "") << element(i);
  out << tail;
}

constexpr std::string_view kHead = R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x",)";

struct CraftedFile {
  const char* name;
  std::function<void(const fs::path&)> write;
  std::string refusal;
  // What keeping every key or name of the file would take at the least.
  long kept_kib;
};

const std::vector<CraftedFile>& crafted_files() {
  static const std::vector<CraftedFile> files = {
      // A million members: kept in a set, 80 bytes a key at the least.
      {"a_million_distinct_unknown_keys",
       [](const fs::path& f) {
         write_file(f, kHead, 1'000'000, [](std::int64_t i) { return fmt::format(R"("k{:07}":1)", i); }, "}");
       },
       "Plik kopii magazynu ma więcej niż 64 nieznanych pól na najwyższym poziomie; to nie jest kopia magazynu, którą "
       "ten program potrafi odczytać",
       80'000},
      {"twelve_unknown_keys_of_6_MiB",
       [](const fs::path& f) {
         const std::string long_key(6u << 20, 'k');
         write_file(f, kHead, 12, [&](std::int64_t i) { return fmt::format(R"("{}{}":1)", long_key, i); }, "}");
       },
       "err_warehouse_backup_invalid", 72 * 1024},
      // Six hundred thousand names of 40 characters: 72 bytes each kept.
      {"many_yards_then_a_bad_one",
       [](const fs::path& f) {
         write_file(f, std::string(kHead) + R"("catalog":null,"yards":[)", 600'001,
                    [](std::int64_t i) {
                      return i == 600'000 ? std::string(R"({"name":"","objects":[]})")
                                          : fmt::format(R"({{"name":"Hala numer {:029}","objects":[]}})", i);
                    },
                    "]}");
       },
       "err_warehouse_backup_invalid", 42'000},
      // The same yards alone are read: the refusal above is the last yard's.
      {"many_yards",
       [](const fs::path& f) {
         write_file(f, std::string(kHead) + R"("catalog":null,"yards":[)", 600'000,
                    [](std::int64_t i) { return fmt::format(R"({{"name":"Hala numer {:029}","objects":[]}})", i); },
                    "]}");
       },
       "ok", 42'000},
  };
  return files;
}

// One crafted file a test, so that each stays short.
class WarehouseBackupReaderMemory : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WarehouseBackupReaderMemory, CraftedFilesAreRefusedWithinOneRecordOfMemory) {
  TempDir dir;
  const auto& c = crafted_files()[GetParam()];
  const auto file = dir.path() / "kopia.json";
  c.write(file);
  const auto reading = read_in_child(file, dir.path() / "odczyt.txt");
  ASSERT_GT(reading.peak_kib, 0) << "the reading child failed";
  EXPECT_EQ(reading.outcome, c.refusal);
  // The reading's own peak: one read block, one record and the reader's
  // database pages; a third of what keeping the file's keys would take.
  EXPECT_LT(reading.peak_kib - reading.before_kib, c.kept_kib / 3)
      << "before " << reading.before_kib << " KiB, peak " << reading.peak_kib << " KiB";
}
INSTANTIATE_TEST_SUITE_P(Files, WarehouseBackupReaderMemory, ::testing::Range(std::size_t{0}, crafted_files().size()),
                         [](const auto& info) { return std::string(crafted_files()[info.param].name); });

}  // namespace
}  // namespace vestrano::db::testing

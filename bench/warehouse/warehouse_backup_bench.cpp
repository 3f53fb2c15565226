// The warehouse backup of a large catalogue with phone photos: the export
// written as a stream, then the file imported as a stream into a second
// database, each photo written back. Reports the file size, the throughput
// of each (MB of the file a second) and the peak memory of each, measured in
// a child process of its own so that the one does not hide the other.
//
// 200 products with 3 MiB photos by default (about 840 MB on disk, twice
// that with the imported photos, for a moment); VESTRANO_BACKUP_BENCH_PRODUCTS
// and VESTRANO_BACKUP_BENCH_PHOTO_MIB set others (900 and 3 write a 3.8 GB
// file, 2,000 and 3 an 8.4 GB one). VESTRANO_BACKUP_BENCH_DIR sets the
// folder (the system's temporary one by default).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "db/sqlite.hpp"

namespace {

using namespace vestrano;
using namespace vestrano::db;

std::int64_t env_number(const char* name, std::int64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoll(text) : fallback;
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `work` in a child process; gives its wall time in seconds and its
// peak resident memory in MB, or none when it failed.
template <class Work>
std::optional<std::pair<double, double>> in_child(Work work) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return std::pair{seconds, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

Db open_owner_database(const std::filesystem::path& file) {
  auto db = *open_database_pool(file.string());
  auto c = get_pooled_connection(db);
  (void)(**c).execute_batch(
      "INSERT INTO vestrano_accounts (id) VALUES (1);"
      "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '1');");
  return db;
}

void BM_BackupOfPhotoCatalogue(benchmark::State& state) {
  const auto products = env_number("VESTRANO_BACKUP_BENCH_PRODUCTS", 200);
  const auto photo_bytes = static_cast<std::size_t>(env_number("VESTRANO_BACKUP_BENCH_PHOTO_MIB", 3)) << 20;
  const char* base = std::getenv("VESTRANO_BACKUP_BENCH_DIR");
  const auto dir = (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
                   fmt::format("vestrano-backup-bench-{}", ::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "photos");
  // Ten different photos, each shared by a tenth of the products: the disk
  // holds 30 MB of photos, the export reads a photo for every product.
  for (int p = 0; p < 10; ++p) {
    std::string bytes(photo_bytes, '\0');
    for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 131 + p) & 0xff);
    std::ofstream(dir / "photos" / fmt::format("{}.jpg", p), std::ios::binary) << bytes;
  }
  auto db = open_owner_database(dir / "vestrano.sqlite3");
  {
    auto c = get_pooled_connection(db);
    Connection& conn = **c;
    (void)conn.execute_batch("BEGIN");
    for (std::int64_t i = 0; i < products; ++i)
      (void)conn.execute(
          "INSERT INTO warehouse_products (owner_id, name, sku, quantity, photo_path) VALUES (1, ?1, ?2, 5, ?3)",
          {fmt::format("Produkt {}", i), fmt::format("SKU-{}", i), (dir / "photos" / fmt::format("{}.jpg", i % 10)).string()},
          Caching::Cached);
    (void)conn.execute_batch("COMMIT");
  }
  // A connection is never carried across the fork: each child opens its own.
  db = Db();
  const auto target = dir / "magazyn.vestrmagazyn";
  std::uintmax_t file_bytes = 0;
  std::pair<double, double> exported{}, imported{};
  for (auto _ : state) {
    auto write = in_child([&] {
      auto own = *open_database_pool((dir / "vestrano.sqlite3").string());
      auto c = get_pooled_connection(own);
      auto backup = warehouse::export_warehouse_backup(**c, 1, {true, {}});
      if (!backup) return false;
      auto left_out = warehouse::write_warehouse_backup_export(target, *backup);
      return left_out && left_out->empty();
    });
    if (!write) {
      state.SkipWithError("the export failed or left photos out");
      break;
    }
    exported = *write;
    file_bytes = std::filesystem::file_size(target);
    open_owner_database(dir / "druga.sqlite3");
    auto read = in_child([&] {
      auto own = *open_database_pool((dir / "druga.sqlite3").string());
      auto c = get_pooled_connection(own);
      auto old = warehouse::import_warehouse_backup_file(**c, 1, dir / "warehouse-images", target);
      return old.has_value();
    });
    if (!read) {
      state.SkipWithError("the import failed");
      break;
    }
    imported = *read;
    state.PauseTiming();
    // Every product back; a sample of the photos compared byte for byte.
    {
      auto second = *open_database_pool((dir / "druga.sqlite3").string());
      auto c = get_pooled_connection(second);
      auto rows = query_row_list(**c, "SELECT name, photo_path FROM warehouse_products ORDER BY id", {},
                                 [](const Row& row) -> Result<std::pair<std::string, std::string>> {
                                   return std::pair{*row.column_text(0), *row.column_text(1)};
                                 });
      if (!rows || static_cast<std::int64_t>(rows->size()) != products) state.SkipWithError("products are missing");
      for (std::size_t i = 0; rows && i < rows->size(); i += std::max<std::size_t>(1, rows->size() / 20))
        if (read_all((*rows)[i].second) != read_all(dir / "photos" / fmt::format("{}.jpg", i % 10))) state.SkipWithError("a photo came back changed");
    }
    std::filesystem::remove(target);
    std::filesystem::remove_all(dir / "warehouse-images");
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dir / fmt::format("druga.sqlite3{}", suffix));
    state.ResumeTiming();
  }
  state.counters["products"] = static_cast<double>(products);
  state.counters["file_MB"] = static_cast<double>(file_bytes) / 1e6;
  state.counters["export_MBps"] = static_cast<double>(file_bytes) / 1e6 / exported.first;
  state.counters["export_peak_MB"] = exported.second;
  state.counters["import_MBps"] = static_cast<double>(file_bytes) / 1e6 / imported.first;
  state.counters["import_peak_MB"] = imported.second;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BackupOfPhotoCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

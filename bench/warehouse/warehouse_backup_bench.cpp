// The warehouse backup of a large catalogue with phone photos: the export
// written as a stream, then the file read back whole, product by product,
// with a streaming JSON reader (the import reads files of at most 512 MiB;
// this file is many times that). Reports the file size and the growth of the
// process's peak memory while the export ran, which stays near one photo
// and one write block, whatever the catalogue.
//
// 200 products with 3 MiB photos by default (about 800 MB on disk for a
// moment); VESTRANO_BACKUP_BENCH_PRODUCTS and VESTRANO_BACKUP_BENCH_PHOTO_MIB
// set others (2,000 and 3 write an 8 GB file).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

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

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Counts the products of a backup file and checks each photo's Base64 length,
// holding one value at a time.
struct BackupCounter : nlohmann::json_sax<nlohmann::json> {
  std::size_t expected_photo = 0;
  std::int64_t products = 0;
  std::int64_t photos = 0;
  bool bad = false;
  int depth = 0;
  bool in_catalog = false;
  std::string last_key;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t& value) override {
    if (in_catalog && last_key == "data") {
      ++photos;
      bad = bad || value.size() != expected_photo;
    }
    return true;
  }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    ++depth;
    if (in_catalog && depth == 2) ++products;
    return true;
  }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth == 1 && last_key == "catalog") in_catalog = true;
    return true;
  }
  bool end_array() override {
    if (depth == 1) in_catalog = false;
    return true;
  }
  bool key(string_t& k) override {
    last_key = k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

void BM_BackupOfPhotoCatalogue(benchmark::State& state) {
  const auto products = env_number("VESTRANO_BACKUP_BENCH_PRODUCTS", 200);
  const auto photo_bytes = static_cast<std::size_t>(env_number("VESTRANO_BACKUP_BENCH_PHOTO_MIB", 3)) << 20;
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("vestrano-backup-bench-{}", ::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "photos");
  auto db = *open_database_pool((dir / "vestrano.sqlite3").string());
  {
    auto c = get_pooled_connection(db);
    Connection& conn = **c;
    (void)conn.execute_batch(
        "INSERT INTO vestrano_accounts (id) VALUES (1);"
        "INSERT INTO app_settings (key, value) VALUES ('srv_owner_id', '1');");
    // Ten different photos, each shared by a tenth of the products: the disk
    // holds 30 MB of photos, the export reads a photo for every product.
    for (int p = 0; p < 10; ++p) {
      std::string bytes(photo_bytes, '\0');
      for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 131 + p) & 0xff);
      std::ofstream(dir / "photos" / fmt::format("{}.jpg", p), std::ios::binary) << bytes;
    }
    (void)conn.execute_batch("BEGIN");
    for (std::int64_t i = 0; i < products; ++i)
      (void)conn.execute(
          "INSERT INTO warehouse_products (owner_id, name, sku, quantity, photo_path) VALUES (1, ?1, ?2, 5, ?3)",
          {fmt::format("Produkt {}", i), fmt::format("SKU-{}", i), (dir / "photos" / fmt::format("{}.jpg", i % 10)).string()},
          Caching::Cached);
    (void)conn.execute_batch("COMMIT");
  }
  const auto target = dir / "magazyn.vestrmagazyn";
  std::uintmax_t file_bytes = 0;
  long grown_kib = 0;
  double read_s = 0;
  for (auto _ : state) {
    auto c = get_pooled_connection(db);
    const long before = peak_kib();
    auto exported = warehouse::export_warehouse_backup(**c, 1, {true, {}});
    if (!exported) {
      state.SkipWithError(exported.error().full_text().c_str());
      break;
    }
    auto left_out = warehouse::write_warehouse_backup_export(target, *exported);
    grown_kib = std::max(grown_kib, peak_kib() - before);
    if (!left_out || !left_out->empty()) {
      state.SkipWithError("the export failed or left photos out");
      break;
    }
    state.PauseTiming();
    file_bytes = std::filesystem::file_size(target);
    const auto started = std::chrono::steady_clock::now();
    std::ifstream in(target, std::ios::binary);
    BackupCounter counter;
    counter.expected_photo = (photo_bytes + 2) / 3 * 4;
    const bool parsed = nlohmann::json::sax_parse(in, &counter);
    read_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!parsed || counter.bad || counter.products != products || counter.photos != products)
      state.SkipWithError("the file does not read back whole");
    std::filesystem::remove(target);
    state.ResumeTiming();
  }
  state.counters["products"] = static_cast<double>(products);
  state.counters["file_MB"] = static_cast<double>(file_bytes) / 1e6;
  state.counters["peak_growth_MB"] = static_cast<double>(grown_kib) / 1024.0;
  state.counters["read_back_s"] = read_s;
  db = Db();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BackupOfPhotoCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

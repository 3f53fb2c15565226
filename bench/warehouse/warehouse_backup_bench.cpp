// The warehouse backup of a large catalogue with phone photos: the export
// written as a stream, then the file imported as a stream into a second
// database, each photo written back. Reports the file size, the throughput
// of each (MB of the file a second) and the peak memory of each, measured in
// a child process of its own so that the one does not hide the other.
//
// 200 products with 3 MiB photos by default (about 840 MB on disk, twice
// that with the imported photos, for a moment); VESTRANO_BACKUP_BENCH_PRODUCTS
// and VESTRANO_BACKUP_BENCH_PHOTO_MIB set others (900 and 3 write a 3.8 GB
// file, 2,000 and 3 an 8.4 GB one). VESTRANO_BACKUP_BENCH_DISTINCT=1 gives
// every product a photo of its own (as a seller's are) instead of ten shared
// ones. VESTRANO_BACKUP_BENCH_DIR sets the folder (the system's temporary one
// by default). The import also reports how long its swap held the
// database's write lock (swap_lock_ms).
//
// BM_ImportSwapOfLargeCatalogue imports a catalogue of 50,000 products
// (VESTRANO_SWAP_BENCH_PRODUCTS) without photos, with a yard, over one of the
// same size, and reports the swap's hold of the write lock.
//
// BM_ReaderMemoryOfCraftedFiles inspects files made to fill the reader's
// memory (the array form with an element past the record, many yards near
// the record bound, EANs of megabytes), each of about
// VESTRANO_CRAFTED_BENCH_MB (400) MB, each in a child, and reports each
// one's peak memory and what the reading left allocated; then three made to
// fill what the reader kept of the outer record and the yards: 16 million
// distinct unknown top-level keys (about 400 MB), 28 unknown keys of 14 MiB
// (392 MB), and 5 million yards with names of 40 characters followed by a
// bad one (about 390 MB), with the time from the start of the reading to
// its refusal (each is refused; VESTRANO_CRAFTED_BENCH_SCALE, 1 by default,
// divides their counts).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include <fmt/format.h>

#include "db/pool.hpp"
#include "db/repository/warehouse/warehouse_backup.hpp"
#include "core/base64.hpp"
#include "db/repository/warehouse/warehouse_catalog.hpp"
#include "orders/orders_bench_common.hpp"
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

// The swap's hold of the write lock: from the end of the staging (the swap's
// transaction begins right after) to its commit.
class SwapClock {
 public:
  SwapClock() {
    warehouse::set_backup_import_steps_for_testing([this](std::string_view step) {
      if (step == "staged") staged_ = std::chrono::steady_clock::now();
      if (step == "swapped") swapped_ = std::chrono::steady_clock::now();
    });
  }
  ~SwapClock() { warehouse::set_backup_import_steps_for_testing({}); }
  double held_ms() const { return std::chrono::duration<double, std::milli>(swapped_ - staged_).count(); }

 private:
  std::chrono::steady_clock::time_point staged_, swapped_;
};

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
  // holds 30 MB of photos, the export reads a photo for every product. Or,
  // distinct, one photo a product.
  const bool distinct = env_number("VESTRANO_BACKUP_BENCH_DISTINCT", 0) != 0;
  const std::int64_t photos = distinct ? products : 10;
  auto photo_of = [&](std::int64_t i) { return dir / "photos" / fmt::format("{}.jpg", distinct ? i : i % 10); };
  for (std::int64_t p = 0; p < photos; ++p) {
    std::string bytes(photo_bytes, '\0');
    for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 131 + static_cast<std::size_t>(p) * 7 + b / 4093) & 0xff);
    std::ofstream(photo_of(p), std::ios::binary) << bytes;
  }
  auto db = open_owner_database(dir / "vestrano.sqlite3");
  {
    auto c = get_pooled_connection(db);
    Connection& conn = **c;
    (void)conn.execute_batch("BEGIN");
    for (std::int64_t i = 0; i < products; ++i)
      (void)conn.execute(
          "INSERT INTO warehouse_products (owner_id, name, sku, quantity, photo_path) VALUES (1, ?1, ?2, 5, ?3)",
          {fmt::format("Produkt {}", i), fmt::format("SKU-{}", i), photo_of(i).string()},
          Caching::Cached);
    (void)conn.execute_batch("COMMIT");
  }
  // A connection is never carried across the fork: each child opens its own.
  db = Db();
  const auto target = dir / "magazyn.vestrmagazyn";
  std::uintmax_t file_bytes = 0;
  std::pair<double, double> exported{}, imported{};
  double swap_ms = 0, save_p50_ms = 0, save_p99_ms = 0, save_max_ms = 0, saves_made = 0;
  double cancel_ms = 0, cancel_discard_ms = 0, cancelled_at_products = 0;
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
    const auto figures_file = dir / "import-figures.txt";
    auto read = in_child([&] {
      auto own = *open_database_pool((dir / "druga.sqlite3").string());
      auto c = get_pooled_connection(own);
      auto saver = get_pooled_connection(own);
      SwapClock clock;
      // A product saved every 20 ms beside the import, the swap included:
      // how long each save took to answer.
      std::atomic<bool> done{false};
      bool saves_failed = false;
      std::vector<double> saves;
      std::thread beside([&] {
        for (int i = 0; !done.load(); ++i) {
          const auto started = std::chrono::steady_clock::now();
          auto made = warehouse::create_warehouse_product(
              **saver, 1, {fmt::format("Zapis obok {}", i), "", std::nullopt, 1, std::nullopt}, std::nullopt);
          saves.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
          if (!made) {
            saves_failed = true;
            return;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      });
      auto old = warehouse::import_warehouse_backup_file(**c, 1, dir / "warehouse-images", target);
      done = true;
      beside.join();
      std::sort(saves.begin(), saves.end());
      auto at = [&](double share) {
        return saves.empty() ? 0.0 : saves[std::min(saves.size() - 1, static_cast<std::size_t>(share * saves.size()))];
      };
      std::ofstream(figures_file) << clock.held_ms() << " " << at(0.5) << " " << at(0.99) << " " << at(1.0) << " "
                                  << saves.size();
      return old.has_value() && !saves_failed;
    });
    {
      std::istringstream figures(read_all(figures_file));
      figures >> swap_ms >> save_p50_ms >> save_p99_ms >> save_max_ms >> saves_made;
    }
    if (!read) {
      state.SkipWithError("the import or a save beside it failed");
      break;
    }
    imported = *read;
    state.PauseTiming();
    // Every product back (the ones saved beside the import after its swap
    // aside); a sample of the photos compared byte for byte.
    {
      auto second = *open_database_pool((dir / "druga.sqlite3").string());
      auto c = get_pooled_connection(second);
      auto rows = query_row_list(**c,
                                 "SELECT name, photo_path FROM warehouse_products WHERE name NOT LIKE 'Zapis obok %'"
                                 " ORDER BY id",
                                 {},
                                 [](const Row& row) -> Result<std::pair<std::string, std::string>> {
                                   auto name = row.column_text(0);
                                   if (!name) return fail(name.error());
                                   auto photo = row.column_text(1);
                                   if (!photo) return fail(photo.error());
                                   return std::pair{std::move(*name), std::move(*photo)};
                                 });
      if (!rows || static_cast<std::int64_t>(rows->size()) != products) state.SkipWithError("products are missing");
      for (std::size_t i = 0; rows && i < rows->size(); i += std::max<std::size_t>(1, rows->size() / 20))
        if (read_all((*rows)[i].second) != read_all(photo_of(static_cast<std::int64_t>(i)))) state.SkipWithError("a photo came back changed");
    }
    std::filesystem::remove_all(dir / "warehouse-images");
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dir / fmt::format("druga.sqlite3{}", suffix));
    // "Przerwij" half-way through another import of the file: from the cancel
    // to the import's answer, the staged photos handed on to go after it (as
    // the command does), then their removal timed on its own.
    open_owner_database(dir / "trzecia.sqlite3");
    const auto cancel_file = dir / "cancel-figures.txt";
    auto cancelled = in_child([&] {
      auto own = *open_database_pool((dir / "trzecia.sqlite3").string());
      auto c = get_pooled_connection(own);
      std::atomic<std::int64_t> staged{0};
      std::atomic<bool> stop{false};
      std::chrono::steady_clock::time_point asked;
      warehouse::set_backup_import_steps_for_testing([&](std::string_view step) {
        if (step == "staging") ++staged;
      });
      std::thread user([&] {
        while (staged.load() < std::max<std::int64_t>(products / 2, 1))
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(7));  // somewhere inside the next product
        asked = std::chrono::steady_clock::now();
        stop = true;
      });
      std::vector<std::function<void(Connection&)>> handed;
      warehouse::BackupRunControl control;
      control.cancelled = [&] { return stop.load(); };
      control.later = [&](std::function<void(Connection&)> removal) { handed.push_back(std::move(removal)); };
      auto run = warehouse::import_warehouse_backup_file(**c, 1, dir / "warehouse-images", target, control);
      const auto answered = std::chrono::steady_clock::now();
      user.join();
      warehouse::set_backup_import_steps_for_testing({});
      const auto removing = std::chrono::steady_clock::now();
      for (auto& removal : handed) removal(**c);
      const auto removed = std::chrono::steady_clock::now();
      std::ofstream(cancel_file) << std::chrono::duration<double, std::milli>(answered - asked).count() << " "
                                 << std::chrono::duration<double, std::milli>(removed - removing).count() << " "
                                 << staged.load();
      std::error_code ec;
      const bool clean = !std::filesystem::exists(dir / "warehouse-images" / "1", ec) ||
                         std::filesystem::is_empty(dir / "warehouse-images" / "1", ec);
      return !run && run.error().full_text() == "err_warehouse_backup_cancelled" && clean;
    });
    {
      std::istringstream figures(read_all(cancel_file));
      figures >> cancel_ms >> cancel_discard_ms >> cancelled_at_products;
    }
    if (!cancelled) state.SkipWithError("the cancelled import did not end cancelled and clean");
    std::filesystem::remove(target);
    std::filesystem::remove_all(dir / "warehouse-images");
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dir / fmt::format("trzecia.sqlite3{}", suffix));
    state.ResumeTiming();
  }
  state.counters["products"] = static_cast<double>(products);
  state.counters["file_MB"] = static_cast<double>(file_bytes) / 1e6;
  state.counters["export_MBps"] = static_cast<double>(file_bytes) / 1e6 / exported.first;
  state.counters["export_peak_MB"] = exported.second;
  state.counters["import_MBps"] = static_cast<double>(file_bytes) / 1e6 / imported.first;
  state.counters["import_peak_MB"] = imported.second;
  state.counters["swap_lock_ms"] = swap_ms;
  state.counters["save_beside_p50_ms"] = save_p50_ms;
  state.counters["save_beside_p99_ms"] = save_p99_ms;
  state.counters["save_beside_max_ms"] = save_max_ms;
  state.counters["saves_beside"] = saves_made;
  state.counters["cancel_answer_ms"] = cancel_ms;
  state.counters["cancel_removal_ms"] = cancel_discard_ms;
  state.counters["cancel_at_product"] = cancelled_at_products;
  state.counters["load"] = bench::load_average();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BackupOfPhotoCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1);

// A backup text of `products` products without photos and one yard with a
// rack and a placement for every tenth product.
std::string catalogue_text(std::int64_t products) {
  std::string text = R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x","catalog":[)";
  for (std::int64_t i = 1; i <= products; ++i)
    text += fmt::format(R"({}{{"key":{},"name":"Produkt {}","sku":"SKU-{}","ean":"590{:010}","quantity":{},)"
                        R"("lowStockThreshold":2,"syncStock":true}})",
                        i > 1 ? "," : "", i, i, i, i, i % 50);
  text += R"(],"yards":[{"name":"Hala","objects":[{"kind":"rack","id":"r1","code":"R1","levels":1,"filled":[false],)"
          R"("note":"","x":0,"y":0,"width":1,"height":1}],"placements":[)";
  for (std::int64_t i = 10; i <= products; i += 10)
    text += fmt::format(R"({}{{"placeId":"r1","productKey":{},"level":0}})", i > 10 ? "," : "", i);
  return text + "]}]}";
}

void BM_ImportSwapOfLargeCatalogue(benchmark::State& state) {
  const auto products = env_number("VESTRANO_SWAP_BENCH_PRODUCTS", 50'000);
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("vestrano-swap-bench-{}", ::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto text = catalogue_text(products);
  auto db = open_owner_database(dir / "vestrano.sqlite3");
  {
    auto c = get_pooled_connection(db);
    // The catalogue the first import replaces is of the same size; the first
    // one's swap shows what the inserts alone cost.
    double over_empty = 0;
    {
      SwapClock clock;
      if (!warehouse::import_warehouse_backup(**c, 1, dir / "warehouse-images", {-1, text}, text.size())) {
        state.SkipWithError("the first import failed");
        return;
      }
      over_empty = clock.held_ms();
    }
    state.counters["swap_over_empty_ms"] = over_empty;
    double held = 0;
    double total = 0;
    for (auto _ : state) {
      SwapClock clock;
      const auto started = std::chrono::steady_clock::now();
      auto imported = warehouse::import_warehouse_backup(**c, 1, dir / "warehouse-images", {-1, text}, text.size());
      total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      if (!imported) {
        state.SkipWithError("the import failed");
        break;
      }
      held = clock.held_ms();
    }
    auto count = query_one_row(**c, "SELECT count(*) FROM warehouse_products", {}, [](const Row& r) { return r.column_i64(0); });
    if (!count || *count != products) state.SkipWithError("products are missing");
    state.counters["products"] = static_cast<double>(products);
    state.counters["swap_lock_ms"] = held;
    state.counters["import_ms"] = total;
  }
  db = Db();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ImportSwapOfLargeCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

// Writes `size` bytes of a crafted file: `head`, then `element` repeated
// (with `separator`) until the size is reached, then `tail`.
void write_crafted(const std::filesystem::path& file, std::string_view head, const std::function<std::string(std::int64_t)>& element,
                   std::string_view tail, std::uint64_t size) {
  std::ofstream out(file, std::ios::binary);
  out << head;
  std::uint64_t written = head.size();
  for (std::int64_t i = 0; written < size; ++i) {
    const auto text = (i > 0 ? std::string(",") : std::string()) + element(i);
    out << text;
    written += text.size();
  }
  out << tail;
}

// Writes `head`, `count` elements made by `element` (comma-separated), then `tail`.
void write_counted(const std::filesystem::path& file, std::string_view head, std::int64_t count,
                   const std::function<std::string(std::int64_t)>& element, std::string_view tail) {
  std::ofstream out(file, std::ios::binary);
  out << head;
  for (std::int64_t i = 0; i < count; ++i) out << (i ? "," : "") << element(i);
  out << tail;
}

void BM_ReaderMemoryOfCraftedFiles(benchmark::State& state) {
  const auto size = static_cast<std::uint64_t>(env_number("VESTRANO_CRAFTED_BENCH_MB", 400)) * 1'000'000;
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("vestrano-crafted-bench-{}", ::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string head = R"({"format":"vestrano-magazyn","version":1,"exportedAt":"x",)";
  // A yard near the record bound: objects of its own ids, a placement each.
  auto yard = [](std::int64_t n) {
    std::string objects, placements;
    for (int k = 0; k < 40'000; ++k) {
      objects += fmt::format(R"({}{{"kind":"pallet","id":"y{}-{}","code":"P","levels":1,"filled":[false],"note":"",)"
                             R"("x":0,"y":0,"width":1,"height":1}})",
                             k ? "," : "", n, k);
      placements += fmt::format(R"({}{{"placeId":"y{}-{}","productKey":1,"level":0}})", k ? "," : "", n, k);
    }
    return fmt::format(R"({{"name":"Hala {}","objects":[{}],"placements":[{}]}})", n % 1000, objects, placements);
  };
  const std::string long_ean(5u << 20, '5');
  struct Crafted {
    const char* name;
    std::function<void(const std::filesystem::path&)> write;
  };
  const Crafted files[] = {
      {"array_extra", [&](const auto& f) {
         write_crafted(f, R"(["vestrano-magazyn",1,"x",[],[],[)", [](std::int64_t) { return std::string(1000, '7'); }, "]]", size);
       }},
      {"yards", [&](const auto& f) {
         write_crafted(f, head + R"("catalog":[{"key":1,"name":"A","sku":"","quantity":1,"lowStockThreshold":0,"syncStock":true}],"yards":[)",
                       yard, "]}", size);
       }},
      {"long_eans", [&](const auto& f) {
         write_crafted(f, head + R"("catalog":[)",
                       [&](std::int64_t i) {
                         return fmt::format(R"({{"key":{},"name":"P","sku":"","ean":"{}{}","quantity":1,)"
                                            R"("lowStockThreshold":0,"syncStock":true}})",
                                            i, long_ean, i);
                       },
                       R"(],"yards":[]})", size);
       }},
  };
  const std::int64_t scale = std::max<std::int64_t>(env_number("VESTRANO_CRAFTED_BENCH_SCALE", 1), 1);
  const std::string long_key(14u << 20, 'k');
  const Crafted kept[] = {
      {"unknown_keys", [&](const auto& f) {
         write_counted(f, head, 16'000'000 / scale, [](std::int64_t i) { return fmt::format(R"("klucz{:08}":1)", i); }, "}");
       }},
      {"long_unknown_keys", [&](const auto& f) {
         write_counted(f, head, 28, [&](std::int64_t i) { return fmt::format(R"("{}{}":1)", long_key, i); }, "}");
       }},
      {"yards_then_bad", [&](const auto& f) {
         const std::int64_t yards = 5'000'000 / scale;
         write_counted(f, head + R"("catalog":null,"yards":[)", yards + 1,
                       [yards](std::int64_t i) {
                         return i == yards ? std::string(R"({"name":"","objects":[]})")
                                           : fmt::format(R"({{"name":"Hala numer {:029}","objects":[]}})", i);
                       },
                       "]}");
       }},
  };
  for (auto _ : state) {
    for (const auto& crafted : kept) {
      const auto file = dir / crafted.name;
      crafted.write(file);
      auto read = in_child([&] {
        // Refused, each of them: the child fails when one is read whole.
        return !warehouse::inspect_warehouse_backup_file(file).has_value();
      });
      if (!read) {
        state.SkipWithError("a crafted file was not refused");
        break;
      }
      state.counters[fmt::format("{}_file_MB", crafted.name)] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
      state.counters[fmt::format("{}_peak_MB", crafted.name)] = read->second;
      state.counters[fmt::format("{}_refused_s", crafted.name)] = read->first;
      std::filesystem::remove(file);
    }
    for (const auto& crafted : files) {
      const auto file = dir / crafted.name;
      crafted.write(file);
      const auto kept_file = dir / "kept.txt";
      auto read = in_child([&] {
        // Valid or not, the memory is what counts; the products read say how far it went.
        auto summary = warehouse::inspect_warehouse_backup_file(file);
        std::ofstream(kept_file) << mallinfo2().uordblks << " " << (summary ? 1 : 0);
        return true;
      });
      if (!read) {
        state.SkipWithError("the reading child failed");
        break;
      }
      state.counters[fmt::format("{}_file_MB", crafted.name)] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
      state.counters[fmt::format("{}_peak_MB", crafted.name)] = read->second;
      std::istringstream figures(read_all(kept_file));
      double kept = 0, valid = 0;
      figures >> kept >> valid;
      state.counters[fmt::format("{}_kept_MB", crafted.name)] = kept / 1e6;
      state.counters[fmt::format("{}_valid", crafted.name)] = valid;
      std::filesystem::remove(file);
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReaderMemoryOfCraftedFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

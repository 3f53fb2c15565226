// The warehouse backup the way a seller without a window moves it between two
// programs: 900 products (VESTRANO_BACKUP_WS_PRODUCTS) with 3 MiB photos are
// exported with warehouse_backup_export over the program's WebSocket, the file
// downloaded from the address it answers, uploaded through the page's upload
// route to a fresh program of the same seller, checked with
// warehouse_backup_inspect and imported with warehouse_backup_import. Every
// product must come back and every photo byte for byte. Each program runs in
// a child process of its own, so that its peak memory is its own; the
// figures: the file's size, the throughput of the export, download, upload
// and import (MB of the file a second) and each program's peak memory; then,
// while a second import of the same file stages, how long a product save
// takes to answer, and how long "Przerwij" (warehouse_backup_cancel) and the
// import it stops take to answer.
//
// The file is 3.8 GB at 900 products, with as much again of imported photos
// for a moment: it runs in VESTRANO_BACKUP_WS_DIR (the system's temporary
// folder by default) and removes everything at the end.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/bench_program.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"

namespace {

using namespace vestrano;
using Json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::int64_t env_number(const char* name, std::int64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoll(text) : fallback;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("no connection to the program");
  return fd;
}

void send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("the request broke off");
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads the answer's head; gives the status, the length and the body's first bytes.
struct Head {
  unsigned status = 0;
  std::uint64_t length = 0;
  std::string rest;
};
Head read_head(int fd) {
  std::string data;
  char block[65536];
  while (data.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(fd, block, sizeof block, 0);
    if (n <= 0) throw std::runtime_error("the answer broke off");
    data.append(block, static_cast<std::size_t>(n));
  }
  const auto end = data.find("\r\n\r\n");
  Head head;
  head.status = static_cast<unsigned>(std::atoi(data.c_str() + data.find(' ') + 1));
  auto lower = data.substr(0, end);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (auto at = lower.find("content-length:"); at != std::string::npos) head.length = std::stoull(lower.substr(at + 15));
  head.rest = data.substr(end + 4);
  return head;
}

std::string host(std::uint16_t port) { return fmt::format("127.0.0.1:{}", port); }

void download(std::uint16_t port, const std::string& cookie, const std::string& address, const fs::path& file) {
  const int fd = connect_to(port);
  send_all(fd, fmt::format("GET {} HTTP/1.1\r\nHost: {}\r\nCookie: {}\r\nConnection: close\r\n\r\n", address, host(port), cookie));
  auto head = read_head(fd);
  if (head.status != 200) throw std::runtime_error(fmt::format("the download was refused: {}", head.status));
  const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::uint64_t got = head.rest.size();
  if (::write(out, head.rest.data(), head.rest.size()) != static_cast<ssize_t>(head.rest.size()))
    throw std::runtime_error("the downloaded file could not be written");
  std::vector<char> block(1 << 20);
  while (got < head.length) {
    const ssize_t n = ::recv(fd, block.data(), block.size(), 0);
    if (n <= 0) throw std::runtime_error("the download broke off");
    if (::write(out, block.data(), static_cast<std::size_t>(n)) != n) throw std::runtime_error("the downloaded file could not be written");
    got += static_cast<std::uint64_t>(n);
  }
  ::close(out);
  ::close(fd);
}

std::string upload(std::uint16_t port, const std::string& cookie, const fs::path& file) {
  const int fd = connect_to(port);
  const auto size = fs::file_size(file);
  send_all(fd, fmt::format("POST /transfer/upload HTTP/1.1\r\nHost: {}\r\nCookie: {}\r\nOrigin: http://{}\r\n"
                           "Content-Type: application/octet-stream\r\nContent-Length: {}\r\n\r\n",
                           host(port), cookie, host(port), size));
  const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  off_t offset = 0;
  while (static_cast<std::uint64_t>(offset) < size) {
    const ssize_t n = ::sendfile(fd, in, &offset, static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, 1u << 30)));
    if (n <= 0) throw std::runtime_error("the upload broke off");
  }
  ::close(in);
  auto head = read_head(fd);
  std::string body = head.rest;
  char block[4096];
  while (body.size() < head.length) {
    const ssize_t n = ::recv(fd, block, sizeof block, 0);
    if (n <= 0) break;
    body.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (head.status != 200) throw std::runtime_error(fmt::format("the upload was refused: {} {}", head.status, body));
  return "upload:" + Json::parse(body).at("upload").get<std::string>();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `work` in a child process, which writes its figures (JSON) to `out`;
// gives them with the child's peak memory in MB, or the failure.
template <class Work>
Json in_child(const fs::path& out, Work work) {
  const pid_t child = ::fork();
  if (child == 0) {
    Json figures;
    try {
      figures = work();
    } catch (const std::exception& e) {
      figures = Json{{"failure", e.what()}};
    }
    std::ofstream(out) << figures.dump();
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  auto figures = Json::parse(read_all(out));
  figures["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return figures;
}

void BM_BackupThroughThePage(benchmark::State& state) {
  const auto products = env_number("VESTRANO_BACKUP_WS_PRODUCTS", 900);
  const std::size_t photo_bytes = std::size_t{3} << 20;
  const char* base = std::getenv("VESTRANO_BACKUP_WS_DIR");
  const auto dir = (base && *base ? fs::path(base) : fs::temp_directory_path()) / fmt::format("vestrano-backup-ws-{}", ::getpid());
  fs::remove_all(dir);
  fs::create_directories(dir / "photos");
  // Ten different photos, each shared by a tenth of the products.
  for (int p = 0; p < 10; ++p) {
    std::string bytes(photo_bytes, '\0');
    for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 131 + p * 7) & 0xff);
    std::ofstream(dir / "photos" / fmt::format("{}.jpg", p), std::ios::binary) << bytes;
  }
  const auto file = dir / "magazyn.vestrmagazyn";
  Json exported, imported;
  for (auto _ : state) {
    exported = in_child(dir / "export.json", [&] {
      bench::BenchProgram program("backup-ws-export");
      {
        auto conn = program.connection();
        (void)conn->execute_batch("BEGIN");
        for (std::int64_t i = 0; i < products; ++i)
          (void)conn->execute(
              "INSERT INTO warehouse_products (owner_id, name, sku, quantity, photo_path) VALUES (1, ?1, ?2, 5, ?3)",
              {fmt::format("Produkt {}", i), fmt::format("SKU-{}", i), (dir / "photos" / fmt::format("{}.jpg", i % 10)).string()},
              db::Caching::Cached);
        (void)conn->execute_batch("COMMIT");
      }
      program.connect();
      auto started = std::chrono::steady_clock::now();
      auto answer = program.client->invoke(
          "warehouse_backup_export", Json{{"path", nullptr}, {"options", {{"catalog", true}, {"yardIds", Json::array()}}}}, 60min);
      if (!answer.ok) throw std::runtime_error("export: " + answer.value.dump());
      const double export_s = seconds_since(started);
      started = std::chrono::steady_clock::now();
      download(program.app->port(), program.client->cookie(), answer.value.at("download").get<std::string>(), file);
      return Json{{"export_s", export_s}, {"download_s", seconds_since(started)},
                  {"left_out", answer.value.at("photosLeftOut").size()}};
    });
    if (exported.contains("failure")) {
      state.SkipWithError(exported["failure"].get<std::string>().c_str());
      break;
    }
    imported = in_child(dir / "import.json", [&] {
      bench::BenchProgram program("backup-ws-import");
      program.connect();
      auto started = std::chrono::steady_clock::now();
      const auto name = upload(program.app->port(), program.client->cookie(), file);
      const double upload_s = seconds_since(started);
      started = std::chrono::steady_clock::now();
      auto summary = program.client->invoke("warehouse_backup_inspect", Json{{"path", name}}, 60min);
      if (!summary.ok) throw std::runtime_error("inspect: " + summary.value.dump());
      const double inspect_s = seconds_since(started);
      started = std::chrono::steady_clock::now();
      auto answer = program.client->invoke("warehouse_backup_import", Json{{"path", name}}, 60min);
      if (!answer.ok) throw std::runtime_error("import: " + answer.value.dump());
      const double import_s = seconds_since(started);
      // Every product back, every photo byte for byte.
      auto conn = program.connection();
      auto rows = db::query_row_list(conn.connection(), "SELECT name, photo_path FROM warehouse_products WHERE owner_id = 1 ORDER BY id",
                                     {}, [](const db::Row& row) -> Result<std::pair<std::string, std::string>> {
                                       return std::pair{*row.column_text(0), *row.column_text(1)};
                                     });
      if (!rows || static_cast<std::int64_t>(rows->size()) != products) throw std::runtime_error("products are missing");
      std::vector<std::string> sources;
      for (int p = 0; p < 10; ++p) sources.push_back(read_all(dir / "photos" / fmt::format("{}.jpg", p)));
      std::int64_t same = 0;
      for (std::size_t i = 0; i < rows->size(); ++i) {
        if ((*rows)[i].first != fmt::format("Produkt {}", i)) throw std::runtime_error("a product came back changed");
        same += read_all((*rows)[i].second) == sources[i % 10];
      }
      if (same != products) throw std::runtime_error(fmt::format("{} photos came back changed", products - same));
      // The seller lives beside a second import: a product save while it
      // stages, then "Przerwij", each timed to its answer.
      const auto again = upload(program.app->port(), program.client->cookie(), file);
      auto importer = program.app->client();
      auto running = std::async(std::launch::async, [&] { return importer->invoke("warehouse_backup_import", Json{{"path", again}}, 60min); });
      auto staged_photos = [&] {
        std::size_t n = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(program.app->data_dir(), ec), end; !ec && it != end; it.increment(ec))
          n += it->path().parent_path().filename().string().starts_with("import-") && it->is_regular_file();
        return n;
      };
      // Well into the staging: a fifth of the photos staged (the first import's are in an import folder too).
      while (staged_photos() < static_cast<std::size_t>(products + products / 5)) std::this_thread::sleep_for(10ms);
      started = std::chrono::steady_clock::now();
      auto saved = program.client->invoke(
          "warehouse_product_create", Json{{"product", {{"name", "Zapis w trakcie"}, {"sku", ""}, {"quantity", 1}}}}, 60s);
      const double save_s = seconds_since(started);
      if (!saved.ok) throw std::runtime_error("save during the import: " + saved.value.dump());
      started = std::chrono::steady_clock::now();
      auto cancelled = program.client->invoke("warehouse_backup_cancel", Json::object(), 60s);
      const double cancel_command_s = seconds_since(started);
      auto stopped = running.get();
      const double cancel_answer_s = seconds_since(started);
      if (stopped.ok || stopped.value != "err_warehouse_backup_cancelled") throw std::runtime_error("cancel: " + stopped.value.dump());
      return Json{{"upload_s", upload_s}, {"inspect_s", inspect_s}, {"import_s", import_s}, {"photos_same", same},
                  {"save_during_import_s", save_s}, {"cancel_command_s", cancel_command_s},
                  {"cancel_import_answer_s", cancel_answer_s}};
    });
    if (imported.contains("failure")) {
      state.SkipWithError(imported["failure"].get<std::string>().c_str());
      break;
    }
  }
  const double mb = static_cast<double>(fs::exists(file) ? fs::file_size(file) : 0) / 1e6;
  if (exported.contains("export_s")) {
    state.counters["file_MB"] = mb;
    state.counters["export_MBps"] = mb / exported["export_s"].get<double>();
    state.counters["download_MBps"] = mb / exported["download_s"].get<double>();
    state.counters["export_program_peak_MB"] = exported["peak_MB"].get<double>();
  }
  if (imported.contains("import_s")) {
    state.counters["upload_MBps"] = mb / imported["upload_s"].get<double>();
    state.counters["inspect_MBps"] = mb / imported["inspect_s"].get<double>();
    state.counters["import_MBps"] = mb / imported["import_s"].get<double>();
    state.counters["import_program_peak_MB"] = imported["peak_MB"].get<double>();
    state.counters["photos_same"] = imported["photos_same"].get<double>();
    state.counters["save_during_import_ms"] = imported["save_during_import_s"].get<double>() * 1000;
    state.counters["cancel_command_ms"] = imported["cancel_command_s"].get<double>() * 1000;
    state.counters["cancel_import_answer_ms"] = imported["cancel_import_answer_s"].get<double>() * 1000;
  }
  state.counters["products"] = static_cast<double>(products);
  fs::remove_all(dir);
}
BENCHMARK(BM_BackupThroughThePage)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

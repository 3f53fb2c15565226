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
// Then what a seller writes beside an import must not be lost without a
// word: while a third import stages and swaps, a product is saved every
// 20 ms through the page's commands (new products, changes of existing ones,
// now and then a stock change); each answer is "ok", refused (the import
// runs, or the write waited too long) or something else, and afterwards
// every save answered "ok" must be in the catalogue as it was answered.
// Beside the same import the orders sync runs: an Allegro order of one of 20
// linked products is added at the fake marketplace every 250 ms and brought
// at once by an orders sync, whose stock session takes nothing while the
// import stages. Once it is over the seller links the imported products
// again (the file carries no offer links) and the next session takes what
// waited; then each order must be either taken off an imported product (its
// stock showing it) or taken with no product (it met the imported catalogue
// before its link), none left due, lost or taken off the replaced
// catalogue; and each that took nothing must be told, kept on the ledger
// with its offer and counted by the event log's list. And a stop during an import: a program whose import stages is sent SIGTERM,
// the time to its process's exit is taken (2 s at most), and the next start
// on the same data folder must find the warehouse as before the import.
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
#include <csignal>
#include <pthread.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <atomic>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/bench_program.hpp"
#include "core/base64.hpp"
#include "core/time.hpp"
#include "db/pool.hpp"
#include "db/sqlite.hpp"
#include "fakes/allegro_server.hpp"
#include "integration/fake_vendor_session.hpp"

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

std::string loopback_host(std::uint16_t port) { return fmt::format("127.0.0.1:{}", port); }

void download(std::uint16_t port, const std::string& cookie, const std::string& address, const fs::path& file) {
  const int fd = connect_to(port);
  send_all(fd, fmt::format("GET {} HTTP/1.1\r\nHost: {}\r\nCookie: {}\r\nConnection: close\r\n\r\n", address, loopback_host(port), cookie));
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

std::string upload_backup(std::uint16_t port, const std::string& cookie, const fs::path& file) {
  const int fd = connect_to(port);
  const auto size = fs::file_size(file);
  send_all(fd, fmt::format("POST /transfer/upload HTTP/1.1\r\nHost: {}\r\nCookie: {}\r\nOrigin: http://{}\r\n"
                           "Content-Type: application/octet-stream\r\nContent-Length: {}\r\n\r\n",
                           loopback_host(port), cookie, loopback_host(port), size));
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

// The catalogue as the page reads it, page by page: name → (id, quantity, sku).
struct Listed {
  std::int64_t id = 0;
  std::int64_t quantity = 0;
  std::string sku;
};
std::map<std::string, Listed> read_catalogue(vestrano::testing::Client& client) {
  std::map<std::string, Listed> products;
  for (std::uint32_t page = 0;; ++page) {
    auto answer = client.invoke(
        "warehouse_products_page", Json{{"params", {{"search", ""}, {"stock", "all"}, {"pageIndex", page}, {"pageSize", 100}}}},
        60s);
    if (!answer.ok) throw std::runtime_error("products page: " + answer.value.dump());
    const auto& rows = answer.value.at("rows");
    for (const auto& row : rows)
      products[row.at("name").get<std::string>()] =
          Listed{row.at("id").get<std::int64_t>(), row.at("quantity").get<std::int64_t>(), row.at("sku").get<std::string>()};
    if (rows.empty() || products.size() >= answer.value.at("total").get<std::size_t>()) break;
  }
  return products;
}

// A digest of every row the page reads back (name, SKU, quantity).
std::string catalogue_digest(const std::map<std::string, Listed>& products) {
  std::string text;
  for (const auto& [name, p] : products) text += fmt::format("{}\x1f{}\x1f{}\n", name, p.sku, p.quantity);
  return fmt::format("{:016x}", std::hash<std::string>{}(text));
}

// An import's staging under way: its row is written before the first photo.
bool import_staging(bench::BenchProgram& program) {
  auto conn = program.connection();
  auto rows = db::query_row_list(conn.connection(), "SELECT count(*) FROM warehouse_import_stagings WHERE owner_id = 1 AND running = 1",
                                 {}, [](const db::Row& row) { return row.column_i64(0); });
  return rows && !rows->empty() && rows->front() > 0;
}

void wait_for_staging(bench::BenchProgram& program, std::future<vestrano::testing::Client::Answer>& running) {
  while (!import_staging(program)) {
    if (running.wait_for(0s) == std::future_status::ready) throw std::runtime_error("the import ended before it staged");
    std::this_thread::sleep_for(5ms);
  }
}

// A product save every 20 ms while `running` lasts: two new products, a
// change of an existing one (its name), a stock change, in turn. Counts the
// answers and gives the saves answered "ok" the catalogue must show.
struct SavesBeside {
  std::int64_t ok = 0, refused_import = 0, refused_timeout = 0, other = 0;
  std::vector<std::string> others;               // the first few other answers
  std::map<std::string, std::int64_t> expected;  // name → quantity, of saves answered "ok"
};
SavesBeside save_beside(vestrano::testing::Client& client, std::future<vestrano::testing::Client::Answer>& running,
                        const std::map<std::string, Listed>& before) {
  struct Known {
    std::string name;
    std::int64_t quantity;
    std::string sku;
  };
  std::map<std::int64_t, Known> existing;  // id → the product as last answered "ok"
  for (const auto& [name, p] : before) existing[p.id] = Known{name, p.quantity, p.sku};
  std::vector<std::int64_t> ids;
  for (const auto& [id, _] : existing) ids.push_back(id);
  SavesBeside out;
  std::map<std::int64_t, bool> changed_ok;
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t k = 0; running.wait_for(0s) != std::future_status::ready; ++k) {
    std::this_thread::sleep_until(start + k * 20ms);
    vestrano::testing::Client::Answer answer;
    std::function<void()> on_ok;
    if (k % 4 < 2 || ids.empty()) {
      const auto name = fmt::format("Nowy w trakcie importu {}", k);
      const std::int64_t quantity = k % 7 + 1;
      answer = client.invoke("warehouse_product_create", Json{{"product", {{"name", name}, {"sku", fmt::format("NOWY-{}", k)}, {"quantity", quantity}}}}, 60s);
      on_ok = [&out, name, quantity] { out.expected[name] = quantity; };
    } else {
      const auto id = ids[static_cast<std::size_t>(k / 4) % ids.size()];
      const auto& now = existing[id];
      // A change of the name keeps the stock; a stock change keeps the name.
      const bool stock = k % 4 == 3;
      Known next{stock ? now.name : fmt::format("Zmiana w trakcie importu {}", k), stock ? 100 + k : now.quantity, now.sku};
      answer = client.invoke(
          "warehouse_product_update",
          Json{{"productId", id},
               {"product",
                {{"name", next.name}, {"sku", next.sku}, {"ean", nullptr}, {"quantity", next.quantity},
                 {"baseQuantity", now.quantity}, {"photo", nullptr}, {"removePhoto", false},
                 {"settings",
                  {{"reserved", 0}, {"lowStockThreshold", 0}, {"syncStock", false}, {"offerIds", Json::array()},
                   {"placeIds", Json::array()}, {"stockQuantity", nullptr}, {"bundles", Json::array()}}}}}},
          60s);
      on_ok = [&existing, &changed_ok, id, next] {
        existing[id] = next;
        changed_ok[id] = true;
      };
    }
    if (answer.ok) {
      ++out.ok;
      on_ok();
    } else if (answer.value == "err_warehouse_import_running") {
      ++out.refused_import;
    } else if (answer.value == "err_local_write_timeout") {
      ++out.refused_timeout;
    } else {
      ++out.other;
      if (out.others.size() < 5) out.others.push_back(answer.value.dump());
    }
  }
  for (const auto& [id, _] : changed_ok) out.expected[existing[id].name] = existing[id].quantity;
  return out;
}

// The marketplace the orders sync reads, in place before the program starts.
struct OrdersPeers {
  static constexpr std::int32_t kOwner = 1;
  fakes::FakeVendorServer vendor;
  fakes::FakeAllegroServer allegro;
  vestrano::testing::EnvOverride env;
  OrdersPeers() {
    vestrano::testing::use_fake_vendor(env, vendor, kOwner);
    env.set("VESTRANO_ALLEGRO_API_URL", allegro.origin());
    env.set("VESTRANO_ALLEGRO_UPLOAD_URL", allegro.origin());
    allegro.seed_demo_account(5, 2);
  }
  // The program's first Allegro account as the vendor server knows it; the
  // other accounts go, so that the sync asks no other marketplace.
  void wire(bench::BenchProgram& program) {
    auto conn = program.connection();
    const auto integration = vendor.add_integration(kOwner, "allegro", "sklep-glowny");
    if (!conn->execute("UPDATE accounts SET integration_id = ?1 WHERE id = ?2", {integration, program.accounts.front()}) ||
        !conn->execute("DELETE FROM accounts WHERE owner_id = 1 AND id <> ?1", {program.accounts.front()}))
      throw std::runtime_error("the Allegro account");
    vestrano::testing::save_vendor_session(*program.app, vendor, kOwner);
  }
};

// The products whose offers the orders beside the import name: the first
// kOrderedProducts of the file, each linked to an offer of its own.
constexpr int kOrderedProducts = 20;
std::string ordered_offer(int i) { return fmt::format("88000{:05}", i); }
std::string ordered_sku(int i) { return fmt::format("SKU-{}", i); }

// Links each ordered product of the catalogue as it is now (found by its SKU)
// to its offer, the offers stored as the offers sync stores them.
void link_ordered_products(bench::BenchProgram& program) {
  auto conn = program.connection();
  for (int i = 0; i < kOrderedProducts; ++i) {
    if (!conn->execute("INSERT INTO offers (owner_id, account_id, external_id, title, sku, status, price_minor, quantity)"
                       " SELECT 1, ?1, ?2, ?3, ?4, 'active', 1999, 5 WHERE NOT EXISTS (SELECT 1 FROM offers"
                       " WHERE owner_id = 1 AND external_id = ?2)",
                       {program.accounts.front(), ordered_offer(i), fmt::format("Produkt {}", i), ordered_sku(i)}) ||
        !conn->execute("INSERT INTO warehouse_product_offers (owner_id, product_id, offer_id) SELECT 1, p.id, o.id"
                       " FROM warehouse_products p, offers o WHERE p.owner_id = 1 AND p.sku = ?1 AND o.owner_id = 1"
                       " AND o.external_id = ?2 AND NOT EXISTS (SELECT 1 FROM warehouse_product_offers l"
                       " WHERE l.product_id = p.id AND l.offer_id = o.id)",
                       {ordered_sku(i), ordered_offer(i)}))
      throw std::runtime_error("an ordered product's offer");
  }
}

// An Allegro order of one piece of an ordered product every 250 ms until
// `over`, each brought by an orders sync run at once (its stock session
// follows on its own).
struct OrdersBeside {
  std::int64_t added = 0, synced = 0, sync_failed = 0;
  std::vector<std::string> failures;  // the first few
  std::vector<std::string> forms;     // the checkout form ids, as added
};
OrdersBeside orders_beside(OrdersPeers& peers, vestrano::testing::Client& client, const std::atomic<bool>& over) {
  OrdersBeside out;
  const Json base = peers.allegro.checkout_form(peers.allegro.checkout_form_ids().front());
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t k = 0; !over.load(); ++k) {
    std::this_thread::sleep_until(start + k * 250ms);
    Json form = base;
    const auto now = format_db_time(now_utc());
    Json item = form["lineItems"][0];
    item["id"] = fmt::format("7c2f6e5c-1d3f-4e40-8c91-{:012}", k);
    item["offer"] = {{"id", ordered_offer(static_cast<int>(k % kOrderedProducts))}, {"name", "Produkt"}};
    item["quantity"] = 1;
    item["boughtAt"] = now;
    form["id"] = fmt::format("3e9a1b7d-4c5f-4a6b-9d8e-{:012}", k);
    form["lineItems"] = Json::array({item});
    form["status"] = "READY_FOR_PROCESSING";
    form["updatedAt"] = now;
    peers.allegro.add_checkout_form(form);
    out.forms.push_back(form["id"].get<std::string>());
    ++out.added;
    auto ran = client.invoke("orders_sync", Json::object(), 60s);
    if (ran.ok) {
      ++out.synced;
    } else {
      ++out.sync_failed;
      if (out.failures.size() < 5) out.failures.push_back(ran.value.dump());
    }
  }
  return out;
}

// Where each order beside the import ended, read from the rows once no
// stock session has anything left to take (or a minute has passed).
struct OrdersEnded {
  std::int64_t applied = 0;            // taken off an imported product
  std::int64_t taken_without_link = 0; // taken when its offer linked no product
  std::int64_t lost = 0;               // not stored, still due, or taken off the replaced catalogue
  std::int64_t stock_mismatch = 0;     // ordered products whose stock does not show what was taken
  std::vector<std::string> lost_forms;
};
OrdersEnded orders_ended(bench::BenchProgram& program, vestrano::testing::Client& client, const OrdersBeside& beside) {
  // The next session takes what waited for the import.
  auto ran = client.invoke("orders_sync", Json::object(), 60s);
  if (!ran.ok) throw std::runtime_error("the orders sync after the import: " + ran.value.dump());
  auto conn = program.connection();
  auto state_of = [&](const std::string& form) -> std::string {
    auto row = db::query_optional_row(
        conn.connection(),
        "SELECT CASE WHEN l.order_id IS NULL THEN 'due'"
        " WHEN NOT EXISTS (SELECT 1 FROM warehouse_order_stock_ledger_products lp WHERE lp.order_id = o.id) THEN 'none'"
        " WHEN EXISTS (SELECT 1 FROM warehouse_order_stock_ledger_products lp WHERE lp.order_id = o.id"
        "   AND NOT EXISTS (SELECT 1 FROM warehouse_products p WHERE p.id = lp.product_id)) THEN 'replaced'"
        " ELSE 'applied' END FROM orders o LEFT JOIN warehouse_order_stock_ledger l ON l.order_id = o.id"
        " WHERE o.owner_id = 1 AND o.external_id = ?1",
        {form}, [](const db::Row& row) { return row.column_text(0); });
    return row && *row ? **row : std::string("missing");
  };
  const auto until = std::chrono::steady_clock::now() + 60s;
  std::map<std::string, std::string> states;
  for (;;) {
    bool due = false;
    for (const auto& form : beside.forms) due = (states[form] = state_of(form)) == "due" || due;
    if (!due || std::chrono::steady_clock::now() > until) break;
    std::this_thread::sleep_for(50ms);
  }
  OrdersEnded out;
  for (const auto& form : beside.forms) {
    const auto& state = states[form];
    if (state == "applied") ++out.applied;
    else if (state == "none") ++out.taken_without_link;
    else {
      ++out.lost;
      if (out.lost_forms.size() < 5) out.lost_forms.push_back(form + " " + state);
    }
  }
  // The file gave every product 5 pieces; each order taken off one since is one fewer.
  for (int i = 0; i < kOrderedProducts; ++i) {
    auto row = db::query_optional_row(
        conn.connection(),
        "SELECT p.quantity = 5 - coalesce((SELECT sum(lp.quantity) FROM warehouse_order_stock_ledger_products lp"
        " WHERE lp.product_id = p.id), 0) FROM warehouse_products p WHERE p.owner_id = 1 AND p.sku = ?1",
        {ordered_sku(i)}, [](const db::Row& row) { return row.column_bool(0); });
    if (!row || !*row || !**row) ++out.stock_mismatch;
  }
  return out;
}

// Whether each order beside the import that took nothing off stock (its
// offer met the imported catalogue before the link) is told: kept on the
// ledger with its offers, and counted and listed by the command the event
// log shows. `untold` counts those the ledger keeps no word of.
struct OrdersTold {
  std::int64_t took_nothing = 0;  // applied with no product
  std::int64_t untold = 0;        // of those, kept with no word of why
  std::int64_t told_total = 0;    // the event log's count
  std::int64_t listed = 0;        // the orders it lists
  std::int64_t listed_others = 0; // listed, though not one of the orders that took nothing
};
OrdersTold orders_told(bench::BenchProgram& program, vestrano::testing::Client& client, const OrdersBeside& beside) {
  OrdersTold out;
  auto conn = program.connection();
  std::set<std::string> nothing;
  for (const auto& form : beside.forms) {
    auto row = db::query_optional_row(
        conn.connection(),
        "SELECT EXISTS (SELECT 1 FROM warehouse_order_stock_ledger_unlinked u WHERE u.order_id = o.id)"
        " FROM orders o JOIN warehouse_order_stock_ledger l ON l.order_id = o.id AND l.state = 'applied'"
        " WHERE o.owner_id = 1 AND o.external_id = ?1"
        " AND NOT EXISTS (SELECT 1 FROM warehouse_order_stock_ledger_products lp WHERE lp.order_id = o.id)",
        {form}, [](const db::Row& row) { return row.column_bool(0); });
    if (!row || !*row) continue;
    ++out.took_nothing;
    nothing.insert(form);
    if (!**row) ++out.untold;
  }
  auto told = client.invoke("warehouse_unlinked_orders", Json::object(), 60s);
  if (!told.ok) throw std::runtime_error("the orders that took nothing: " + told.value.dump());
  out.told_total = told.value.at("total").get<std::int64_t>();
  for (const auto& order : told.value.at("orders")) {
    ++out.listed;
    if (!order.contains("externalId") || !order["externalId"].is_string() || !nothing.contains(order["externalId"].get<std::string>()))
      ++out.listed_others;
  }
  return out;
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

// A program whose import stages is sent SIGTERM: its own process, which
// ends the way the program's signal handler has it end (the program stopped,
// then the process gone), timed from the signal to the exit; then the next
// start on the same data folder, in a process of its own, reads the
// warehouse back and compares it with what it was before the import.
// The photos an import of the program in `data` has staged so far.
std::size_t staged_photo_count(const fs::path& data) {
  std::size_t n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec))
    n += it->path().parent_path().filename().string().starts_with("import-") && it->is_regular_file();
  return n;
}

// What a stop left for the next start to sweep: uploads, stagings, replaced photos.
bool leftovers_remain(bench::BenchProgram& program) {
  std::error_code ec;
  for (fs::directory_iterator it(program.dir / "local" / "transfers", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().ends_with(".part")) return true;
  auto conn = program.connection();
  auto rows = db::query_one_row(conn.connection(),
                                "SELECT (SELECT count(*) FROM warehouse_import_stagings) + (SELECT count(*) FROM"
                                " warehouse_photo_removals)",
                                {}, [](const db::Row& row) { return row.column_i64(0); });
  return !rows || *rows > 0;
}

// Ends a child's program, keeping its data folder for the next start
// (which the program's end would remove), writes the child's figures and
// ends the child.
[[noreturn]] void keep_data_and_exit(bench::BenchProgram& program, const fs::path& out, const Json& figures) {
  program.client.reset();
  program.app.reset();
  {
    std::ofstream file(out);
    file << figures.dump();
  }
  ::_exit(0);
}

Json stop_during_import(const fs::path& dir, const fs::path& file, std::size_t staged_before_stop = 0) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const auto out = dir / "term.json";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    // The signal is taken by this thread alone, as the program's handler
    // takes it on its own loop: every thread started below inherits the mask.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &term, nullptr);
    Json figures;
    try {
      auto program = std::make_unique<bench::BenchProgram>("backup-ws-term");
      program->connect();
      // The warehouse before: products the seller made through the page.
      for (int i = 0; i < 40; ++i) {
        auto made = program->client->invoke(
            "warehouse_product_create",
            Json{{"product", {{"name", fmt::format("Przed importem {}", i)}, {"sku", fmt::format("P-{}", i)}, {"quantity", i % 9}}}}, 60s);
        if (!made.ok) throw std::runtime_error("a product before the import: " + made.value.dump());
      }
      const auto before = read_catalogue(*program->client);
      const auto name = upload_backup(program->app->port(), program->client->cookie(), file);
      auto importer = program->app->client();
      auto running = std::async(std::launch::async, [&] { return importer->invoke("warehouse_backup_import", Json{{"path", name}}, 60min); });
      wait_for_staging(*program, running);
      while (staged_photo_count(program->dir) < staged_before_stop) {
        if (running.wait_for(0s) == std::future_status::ready) throw std::runtime_error("the import ended before the stop");
        std::this_thread::sleep_for(20ms);
      }
      std::ofstream(out) << Json{{"dir", program->dir.string()}, {"staged_photos", staged_photo_count(program->dir)}, {"before_count", before.size()}, {"before_digest", catalogue_digest(before)}}.dump();
      if (::write(ready[1], "s", 1) != 1) ::_exit(1);
      int signal = 0;
      ::sigwait(&term, &signal);
      program->client.reset();
      program->app.reset();
      ::_exit(0);  // the data folder stays for the next start
    } catch (const std::exception& e) {
      std::ofstream(out) << Json{{"failure", e.what()}}.dump();
      ::_exit(1);
    }
  }
  ::close(ready[1]);
  char got = 0;
  const bool staged = ::read(ready[0], &got, 1) == 1;
  ::close(ready[0]);
  if (staged) ::kill(child, SIGTERM);
  const auto signalled = std::chrono::steady_clock::now();
  int status = 0;
  ::waitpid(child, &status, 0);
  const double term_s = seconds_since(signalled);
  auto figures = Json::parse(read_all(out));
  if (figures.contains("failure")) return figures;
  if (!staged) return Json{{"failure", "the program ended before its import staged"}};
  figures["term_to_exit_s"] = term_s;
  figures["exit"] = WIFEXITED(status) ? fmt::format("status {}", WEXITSTATUS(status)) : fmt::format("signal {}", WTERMSIG(status));
  const fs::path data = figures["dir"].get<std::string>();
  // The next start removes what the stop left (the staging, the upload):
  // its time to the first answer is given beside the stop's.
  auto next = in_child(dir / "restart.json", [&] {
    const auto started = std::chrono::steady_clock::now();
    bench::BenchProgram program(bench::BenchProgram::Reopen{}, data);
    program.connect();
    const auto after = read_catalogue(*program.client);
    const double restart_s = seconds_since(started);
    // The sweep of what the stop left runs beside, after the answer.
    while (leftovers_remain(program)) std::this_thread::sleep_for(20ms);
    const double swept_s = seconds_since(started);
    keep_data_and_exit(program, dir / "restart.json",
                       Json{{"after_count", after.size()}, {"after_digest", catalogue_digest(after)},
                            {"restart_s", restart_s}, {"swept_s", swept_s}});
    return Json();
  });
  // An ordinary start on the same data folder, nothing left to sweep.
  auto ordinary = in_child(dir / "ordinary.json", [&] {
    const auto started = std::chrono::steady_clock::now();
    bench::BenchProgram program(bench::BenchProgram::Reopen{}, data);
    program.connect();
    (void)read_catalogue(*program.client);
    const double start_s = seconds_since(started);
    keep_data_and_exit(program, dir / "ordinary.json", Json{{"ordinary_start_s", start_s}});
    return Json();
  });
  std::error_code ec;
  fs::remove_all(data, ec);
  if (next.contains("failure")) return next;
  if (ordinary.contains("failure")) return ordinary;
  figures["swept_s"] = next["swept_s"];
  figures["ordinary_start_s"] = ordinary["ordinary_start_s"];
  figures["after_count"] = next["after_count"];
  figures["after_digest"] = next["after_digest"];
  figures["restart_s"] = next["restart_s"];
  figures["as_before"] = figures["after_count"] == figures["before_count"] && figures["after_digest"] == figures["before_digest"];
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
  Json exported, imported, stopped;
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
      OrdersPeers peers;
      bench::BenchProgram program("backup-ws-import");
      peers.wire(program);
      program.connect();
      auto started = std::chrono::steady_clock::now();
      const auto name = upload_backup(program.app->port(), program.client->cookie(), file);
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
      const auto again = upload_backup(program.app->port(), program.client->cookie(), file);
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
      // Answered either way: saved, or refused at once while the import runs.
      if (!saved.ok && saved.value != "err_warehouse_import_running" && saved.value != "err_local_write_timeout")
        throw std::runtime_error("save during the import: " + saved.value.dump());
      started = std::chrono::steady_clock::now();
      auto cancelled = program.client->invoke("warehouse_backup_cancel", Json::object(), 60s);
      const double cancel_command_s = seconds_since(started);
      auto stopped = running.get();
      const double cancel_answer_s = seconds_since(started);
      if (stopped.ok || stopped.value != "err_warehouse_backup_cancelled") throw std::runtime_error("cancel: " + stopped.value.dump());
      // A third import, to its end, with a save every 20 ms and an order
      // every 250 ms beside it from its staging on; then every save answered
      // "ok" is looked up, and where every order ended.
      link_ordered_products(program);
      auto mode = program.client->invoke("set_warehouse_sync_mode", Json{{"mode", "onOrders"}}, 60s);
      if (!mode.ok) throw std::runtime_error("sync mode: " + mode.value.dump());
      const auto third = upload_backup(program.app->port(), program.client->cookie(), file);
      const auto before = read_catalogue(*program.client);
      auto whole = std::async(std::launch::async, [&] { return importer->invoke("warehouse_backup_import", Json{{"path", third}}, 60min); });
      wait_for_staging(program, whole);
      std::atomic<bool> over{false};
      auto orderer = program.app->client();
      auto ordering = std::async(std::launch::async, [&] { return orders_beside(peers, *orderer, over); });
      const auto saves = save_beside(*program.client, whole, before);
      over = true;
      const auto orders = ordering.get();
      auto ended = whole.get();
      if (!ended.ok) throw std::runtime_error("import beside the saves: " + ended.value.dump());
      link_ordered_products(program);
      const auto taken = orders_ended(program, *orderer, orders);
      const auto told = orders_told(program, *orderer, orders);
      const auto after = read_catalogue(*program.client);
      std::int64_t missing = 0;
      std::vector<std::string> missing_names;
      for (const auto& [name, quantity] : saves.expected) {
        auto found = after.find(name);
        if (found != after.end() && found->second.quantity == quantity) continue;
        ++missing;
        if (missing_names.size() < 5) missing_names.push_back(name);
      }
      return Json{{"upload_s", upload_s}, {"inspect_s", inspect_s}, {"import_s", import_s}, {"photos_same", same},
                  {"save_during_import_s", save_s}, {"save_during_import_saved", saved.ok},
                  {"cancel_command_s", cancel_command_s}, {"cancel_import_answer_s", cancel_answer_s}, {"beside_ok", saves.ok},
                  {"beside_refused_import_running", saves.refused_import}, {"beside_refused_write_timeout", saves.refused_timeout},
                  {"beside_other", saves.other}, {"beside_others", saves.others}, {"beside_ok_missing", missing},
                  {"beside_missing", missing_names}, {"beside_catalogue_after", after.size()},
                  {"orders_added", orders.added}, {"orders_synced", orders.synced}, {"orders_sync_failed", orders.sync_failed},
                  {"orders_sync_failures", orders.failures}, {"orders_applied", taken.applied},
                  {"orders_taken_without_link", taken.taken_without_link}, {"orders_lost", taken.lost},
                  {"orders_lost_forms", taken.lost_forms}, {"orders_stock_mismatch", taken.stock_mismatch},
                  {"orders_took_nothing", told.took_nothing}, {"orders_took_nothing_untold", told.untold},
                  {"orders_took_nothing_told", told.told_total}, {"orders_took_nothing_listed", told.listed},
                  {"orders_listed_others", told.listed_others}};
    });
    if (imported.contains("failure")) {
      state.SkipWithError(imported["failure"].get<std::string>().c_str());
      break;
    }
    stopped = stop_during_import(dir, file);
    if (stopped.contains("failure")) {
      state.SkipWithError(stopped["failure"].get<std::string>().c_str());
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
    state.counters["save_during_import_saved"] = imported["save_during_import_saved"].get<bool>() ? 1 : 0;
    state.counters["cancel_command_ms"] = imported["cancel_command_s"].get<double>() * 1000;
    state.counters["cancel_import_answer_ms"] = imported["cancel_import_answer_s"].get<double>() * 1000;
  }
  std::string faults;
  if (imported.contains("beside_ok")) {
    for (const auto* key : {"beside_ok", "beside_refused_import_running", "beside_refused_write_timeout", "beside_other",
                            "beside_ok_missing"})
      state.counters[key] = imported[key].get<double>();
    fmt::print(stderr, "saves beside the import: {} ok, {} refused (import running), {} refused (write timeout), {} other {}; "
                       "{} answered ok and missing {}; {} products after\n",
               imported["beside_ok"].get<std::int64_t>(), imported["beside_refused_import_running"].get<std::int64_t>(),
               imported["beside_refused_write_timeout"].get<std::int64_t>(), imported["beside_other"].get<std::int64_t>(),
               imported["beside_others"].dump(), imported["beside_ok_missing"].get<std::int64_t>(),
               imported["beside_missing"].dump(), imported["beside_catalogue_after"].get<std::int64_t>());
    if (imported["beside_ok_missing"].get<std::int64_t>() > 0)
      faults += fmt::format("{} saves answered ok are missing after the import: {}; ", imported["beside_ok_missing"].get<std::int64_t>(),
                            imported["beside_missing"].dump());
  }
  if (imported.contains("orders_added")) {
    for (const auto* key : {"orders_added", "orders_synced", "orders_sync_failed", "orders_applied",
                            "orders_taken_without_link", "orders_lost", "orders_stock_mismatch"})
      state.counters[key] = imported[key].get<double>();
    fmt::print(stderr, "orders beside the import: {} added, {} synced, {} syncs failed {}; {} taken off an imported "
                       "product, {} taken with no product linked, {} lost {}; {} products whose stock does not show it\n",
               imported["orders_added"].get<std::int64_t>(), imported["orders_synced"].get<std::int64_t>(),
               imported["orders_sync_failed"].get<std::int64_t>(), imported["orders_sync_failures"].dump(),
               imported["orders_applied"].get<std::int64_t>(), imported["orders_taken_without_link"].get<std::int64_t>(),
               imported["orders_lost"].get<std::int64_t>(), imported["orders_lost_forms"].dump(),
               imported["orders_stock_mismatch"].get<std::int64_t>());
    if (imported["orders_lost"].get<std::int64_t>() > 0)
      faults += fmt::format("{} orders beside the import were lost: {}; ", imported["orders_lost"].get<std::int64_t>(),
                            imported["orders_lost_forms"].dump());
    if (imported["orders_stock_mismatch"].get<std::int64_t>() > 0)
      faults += fmt::format("{} products' stock does not show the orders taken off them; ",
                            imported["orders_stock_mismatch"].get<std::int64_t>());
  }
  if (imported.contains("orders_took_nothing")) {
    for (const auto* key : {"orders_took_nothing", "orders_took_nothing_untold", "orders_took_nothing_told",
                            "orders_took_nothing_listed", "orders_listed_others"})
      state.counters[key] = imported[key].get<double>();
    const auto nothing = imported["orders_took_nothing"].get<std::int64_t>();
    const auto untold = imported["orders_took_nothing_untold"].get<std::int64_t>();
    const auto told = imported["orders_took_nothing_told"].get<std::int64_t>();
    fmt::print(stderr, "orders that took nothing off stock: {}, {} of them with no word on the ledger; the event log "
                       "counts {} and lists {} ({} of them other orders)\n",
               nothing, untold, told, imported["orders_took_nothing_listed"].get<std::int64_t>(),
               imported["orders_listed_others"].get<std::int64_t>());
    if (untold > 0 || told != nothing || imported["orders_listed_others"].get<std::int64_t>() > 0)
      faults += fmt::format("{} of {} orders that took nothing off stock are untold (the event log counts {}); ", untold,
                            nothing, told);
  }
  if (stopped.contains("term_to_exit_s")) {
    state.counters["sigterm_to_exit_ms"] = stopped["term_to_exit_s"].get<double>() * 1000;
    state.counters["restart_as_before"] = stopped["as_before"].get<bool>() ? 1 : 0;
    state.counters["restart_to_catalogue_ms"] = stopped["restart_s"].get<double>() * 1000;
    fmt::print(stderr, "SIGTERM during the import: exit after {:.3f} s ({}); the next start: {} products, digest {} "
                       "(before: {} products, digest {}), its catalogue read after {:.3f} s\n",
               stopped["term_to_exit_s"].get<double>(), stopped["exit"].get<std::string>(), stopped["after_count"].get<std::int64_t>(),
               stopped["after_digest"].get<std::string>(), stopped["before_count"].get<std::int64_t>(),
               stopped["before_digest"].get<std::string>(), stopped["restart_s"].get<double>());
    if (stopped["term_to_exit_s"].get<double>() > 2.0)
      faults += fmt::format("the stop during the import took {:.3f} s (2 s at most); ", stopped["term_to_exit_s"].get<double>());
    if (!stopped["as_before"].get<bool>()) faults += "the next start does not find the warehouse as before the import; ";
  }
  state.counters["products"] = static_cast<double>(products);
  fs::remove_all(dir);
  if (!faults.empty()) state.SkipWithError(faults.c_str());
}
BENCHMARK(BM_BackupThroughThePage)->Unit(benchmark::kMillisecond)->Iterations(1);

// A fresh folder of this run in VESTRANO_BACKUP_WS_DIR (the system's
// temporary folder by default).
fs::path fresh_bench_dir(std::string_view name) {
  const char* base = std::getenv("VESTRANO_BACKUP_WS_DIR");
  const auto dir = (base && *base ? fs::path(base) : fs::temp_directory_path()) / fmt::format("vestrano-backup-{}-{}", name, ::getpid());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The outer record of a file without a catalogue: `count` yards, then a bad one.
void write_yards_then_a_bad_one(std::ofstream& out, std::int64_t count) {
  out << R"({"format":"vestrano-magazyn","version":1,"exportedAt":"2026-12-01T10:00:00+00:00","catalog":null,"yards":[)";
  for (std::int64_t y = 0; y < count; ++y) out << (y ? "," : "") << fmt::format(R"({{"name":"Hala {}","objects":[]}})", y);
  out << R"(,{"name":"","objects":[]}]})";
}

// A backup file written straight, without a program: `products` products,
// each with one of ten different photos of `photo_bytes`, no yards.
void write_photo_backup(const fs::path& file, std::int64_t products, std::size_t photo_bytes) {
  std::vector<std::string> encoded;
  for (int p = 0; p < 10; ++p) {
    std::string bytes(photo_bytes, '\0');
    for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 131 + p * 7) & 0xff);
    encoded.push_back(base64::encode(bytes));
  }
  std::ofstream out(file, std::ios::binary);
  out << R"({"format":"vestrano-magazyn","version":1,"exportedAt":"2026-12-01T10:00:00+00:00","catalog":[)";
  for (std::int64_t i = 0; i < products; ++i)
    out << (i ? "," : "")
        << fmt::format(R"({{"key":{},"name":"Produkt {}","sku":"SKU-{}","ean":null,"quantity":5,"lowStockThreshold":0,)"
                       R"("syncStock":true,"photo":{{"extension":"jpg","data":")",
                       i + 1, i, i)
        << encoded[static_cast<std::size_t>(i % 10)] << "\"}}";
  out << R"(],"yards":[]})";
  if (!out) throw std::runtime_error("the backup file could not be written");
}

// The start after a stop during an import of 2,000 photos of 3 MiB
// (VESTRANO_BACKUP_START_PHOTOS): the program is sent SIGTERM once half the
// photos are staged, and the next start is timed to its first answer (the
// catalogue read), then to the end of its sweep of what the stop left (the
// upload of gigabytes, the staged photos), which runs after the answer; then
// an ordinary start on the same folder, nothing left. The start after the
// stop answers within 1.5 times the ordinary one.
void BM_StartAfterAStopDuringAnImport(benchmark::State& state) {
  const auto photos = env_number("VESTRANO_BACKUP_START_PHOTOS", 2000);
  const auto dir = fresh_bench_dir("start");
  const auto file = dir / "magazyn.vestrmagazyn";
  write_photo_backup(file, photos, std::size_t{3} << 20);
  Json stopped;
  for (auto _ : state) stopped = stop_during_import(dir, file, static_cast<std::size_t>(photos / 2));
  std::string faults;
  if (stopped.contains("failure")) {
    faults = stopped["failure"].get<std::string>();
  } else {
    const double after_stop = stopped["restart_s"].get<double>();
    const double ordinary = stopped["ordinary_start_s"].get<double>();
    state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
    state.counters["staged_photos_at_stop"] = stopped["staged_photos"].get<double>();
    state.counters["sigterm_to_exit_ms"] = stopped["term_to_exit_s"].get<double>() * 1000;
    state.counters["start_after_stop_ms"] = after_stop * 1000;
    state.counters["sweep_done_after_start_ms"] = stopped["swept_s"].get<double>() * 1000;
    state.counters["ordinary_start_ms"] = ordinary * 1000;
    state.counters["after_stop_to_ordinary"] = after_stop / ordinary;
    fmt::print(stderr, "a stop with {} photos staged; the next start answered after {:.3f} s, its sweep was over after "
                       "{:.3f} s; an ordinary start answers after {:.3f} s; the warehouse as before: {}\n",
               stopped["staged_photos"].get<std::int64_t>(), after_stop, stopped["swept_s"].get<double>(), ordinary,
               stopped["as_before"].get<bool>());
    if (after_stop > 1.5 * ordinary)
      faults += fmt::format("the start after the stop answered after {:.3f} s, more than 1.5 times an ordinary start "
                            "({:.3f} s); ", after_stop, ordinary);
    if (!stopped["as_before"].get<bool>()) faults += "the next start does not find the warehouse as before the import; ";
  }
  state.counters["photos"] = static_cast<double>(photos);
  fs::remove_all(dir);
  if (!faults.empty()) state.SkipWithError(faults.c_str());
}
BENCHMARK(BM_StartAfterAStopDuringAnImport)->Unit(benchmark::kMillisecond)->Iterations(1);

// The program's resident memory, in MB.
double resident_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return static_cast<double>(std::atoll(line.c_str() + 6)) / 1024.0;
  return 0;
}

// Crafted files the reader takes apart whole, each of some tens of MB, as
// one who tries the program would make them: unknown keys of 14 MiB, photos
// at their bound, a name of 12 MiB, 200,000 yards and then a bad one.
std::vector<fs::path> write_crafted_backups(const fs::path& dir) {
  const std::string head = R"({"format":"vestrano-magazyn","version":1,"exportedAt":"2026-12-01T10:00:00+00:00",)";
  std::vector<fs::path> files;
  auto write = [&](const std::string& name, const std::function<void(std::ofstream&)>& body) {
    files.push_back(dir / name);
    std::ofstream out(files.back(), std::ios::binary);
    body(out);
  };
  write("klucze.json", [&](std::ofstream& out) {
    out << head;
    for (int k = 0; k < 4; ++k) out << '"' << std::string(std::size_t{14} << 20, static_cast<char>('a' + k)) << "\":0,";
    out << R"("catalog":[],"yards":[]})";
  });
  write("zdjecia.json", [&](std::ofstream& out) {
    const std::string photo = base64::encode(std::string(std::size_t{10} << 20, '\x5a'));
    out << head << R"("catalog":[)";
    for (int p = 0; p < 4; ++p)
      out << (p ? "," : "") << fmt::format(R"({{"key":{},"name":"P{}","sku":"","quantity":1,"lowStockThreshold":0,)", p, p)
          << R"("syncStock":true,"photo":{"extension":"png","data":")" << photo << "\"}}";
    out << R"(],"yards":[]})";
  });
  write("nazwa.json", [&](std::ofstream& out) {
    out << head << R"("catalog":[{"key":1,"name":")" << std::string(std::size_t{12} << 20, 'n')
        << R"(","sku":"","quantity":1,"lowStockThreshold":0,"syncStock":true}],"yards":[]})";
  });
  write("podworka.json", [&](std::ofstream& out) { write_yards_then_a_bad_one(out, 200000); });
  return files;
}

// A backup read gives its memory back: 30 crafted files inspected one after
// another through the page (uploaded, then warehouse_backup_inspect), and
// the program's resident memory taken before and after; after them it stays
// within twice its idle figure.
void BM_BackupReadsGiveTheirMemoryBack(benchmark::State& state) {
  const auto reads = env_number("VESTRANO_BACKUP_MEMORY_READS", 30);
  const auto dir = fresh_bench_dir("memory");
  const auto files = write_crafted_backups(dir);
  Json figures;
  for (auto _ : state) {
    figures = in_child(dir / "memory.json", [&] {
      bench::BenchProgram program("backup-memory");
      program.connect();
      // Idle: started, a page's first commands answered.
      (void)read_catalogue(*program.client);
      const double idle = resident_mb();
      double highest = idle;
      for (std::int64_t r = 0; r < reads; ++r) {
        const auto name = upload_backup(program.app->port(), program.client->cookie(), files[static_cast<std::size_t>(r) % files.size()]);
        (void)program.client->invoke("warehouse_backup_inspect", Json{{"path", name}}, 10min);
        highest = std::max(highest, resident_mb());
      }
      return Json{{"idle_MB", idle}, {"after_MB", resident_mb()}, {"highest_between_MB", highest}};
    });
  }
  std::string faults;
  if (figures.contains("failure")) {
    faults = figures["failure"].get<std::string>();
  } else {
    const double idle = figures["idle_MB"].get<double>();
    const double after = figures["after_MB"].get<double>();
    state.counters["idle_MB"] = idle;
    state.counters["after_reads_MB"] = after;
    state.counters["highest_between_reads_MB"] = figures["highest_between_MB"].get<double>();
    state.counters["after_to_idle"] = after / idle;
    fmt::print(stderr, "{} crafted backup reads: resident {:.1f} MB idle, {:.1f} MB after them ({:.1f} MB at most "
                       "between two)\n", reads, idle, after, figures["highest_between_MB"].get<double>());
    if (after > 2 * idle) faults = fmt::format("after the reads the program holds {:.1f} MB, more than twice its idle {:.1f} MB", after, idle);
  }
  state.counters["reads"] = static_cast<double>(reads);
  fs::remove_all(dir);
  if (!faults.empty()) state.SkipWithError(faults.c_str());
}
BENCHMARK(BM_BackupReadsGiveTheirMemoryBack)->Unit(benchmark::kMillisecond)->Iterations(1);

// An import refuses a file as soon as the inspection does: 5 million yards
// (VESTRANO_BACKUP_REFUSED_YARDS) and then a bad one, inspected and then
// imported through the page, each timed to its refusal.
void BM_ImportRefusesAsSoonAsInspect(benchmark::State& state) {
  const auto yards = env_number("VESTRANO_BACKUP_REFUSED_YARDS", 5000000);
  const auto dir = fresh_bench_dir("refused");
  const auto file = dir / "podworka.json";
  {
    std::ofstream out(file, std::ios::binary);
    write_yards_then_a_bad_one(out, yards);
  }
  Json figures;
  for (auto _ : state) {
    figures = in_child(dir / "refused.json", [&] {
      bench::BenchProgram program("backup-refused");
      program.connect();
      const auto name = upload_backup(program.app->port(), program.client->cookie(), file);
      auto started = std::chrono::steady_clock::now();
      auto inspected = program.client->invoke("warehouse_backup_inspect", Json{{"path", name}}, 60min);
      const double inspect_s = seconds_since(started);
      started = std::chrono::steady_clock::now();
      auto imported = program.client->invoke("warehouse_backup_import", Json{{"path", name}}, 60min);
      const double import_s = seconds_since(started);
      if (inspected.ok || imported.ok) throw std::runtime_error("the file was not refused");
      return Json{{"inspect_s", inspect_s}, {"import_s", import_s}, {"inspect_answer", inspected.value},
                  {"import_answer", imported.value}};
    });
  }
  std::string faults;
  if (figures.contains("failure")) {
    faults = figures["failure"].get<std::string>();
  } else {
    const double inspect = figures["inspect_s"].get<double>();
    const double import = figures["import_s"].get<double>();
    state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
    state.counters["inspect_refused_ms"] = inspect * 1000;
    state.counters["import_refused_ms"] = import * 1000;
    state.counters["import_to_inspect"] = import / inspect;
    fmt::print(stderr, "{} yards then a bad one: inspect refused it after {:.3f} s ({}), the import after {:.3f} s ({})\n",
               yards, inspect, figures["inspect_answer"].dump(), import, figures["import_answer"].dump());
    if (import > 2 * inspect) faults = fmt::format("the import refused the file after {:.3f} s, more than twice the inspection's {:.3f} s", import, inspect);
  }
  fs::remove_all(dir);
  if (!faults.empty()) state.SkipWithError(faults.c_str());
}
BENCHMARK(BM_ImportRefusesAsSoonAsInspect)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

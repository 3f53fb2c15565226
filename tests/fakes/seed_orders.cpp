// vestrano-seed-orders: saves demo orders into a program's database through
// the synchronisation's own save, for the end-to-end run and the local demo.
//   vestrano-seed-orders --data-dir DIR --owner 1 --integration 1 --platform allegro
//                        --account demo-allegro --count 60 [--seed 7]
#include <cstdlib>
#include <iostream>
#include <string>

#include "db/pool.hpp"
#include "db/repository/integrations/integration_mirror.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"
#include "fakes/demo_orders.hpp"

// Makes sure the owner and the integration's account exist, then saves the generated orders under
// that account. It exits with 2 when --data-dir is missing, with 1 when a database step or a
// single order fails, and with 0 otherwise.
int main(int argc, char** argv) {
  using namespace vestrano;
  std::string data_dir, platform = "allegro", account = "demo-allegro";
  std::int32_t owner = 1;
  std::int64_t integration = 1;
  std::size_t count = 60;
  std::uint32_t seed = 7;
  // Arguments are read as flag and value pairs. An unknown flag is skipped together with its
  // value, and a last flag with no value is ignored: in `--count 10 --seed` only the count is
  // read.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--data-dir") data_dir = value;
    else if (flag == "--owner") owner = std::stoi(value);
    else if (flag == "--integration") integration = std::stoll(value);
    else if (flag == "--platform") platform = value;
    else if (flag == "--account") account = value;
    else if (flag == "--count") count = std::stoul(value);
    else if (flag == "--seed") seed = static_cast<std::uint32_t>(std::stoul(value));
  }
  if (data_dir.empty()) {
    std::cerr << "vestrano-seed-orders: --data-dir is required\n";
    return 2;
  }
  auto pool = db::open_database_pool(data_dir + "/vestrano.sqlite3");
  if (!pool) {
    std::cerr << "vestrano-seed-orders: " << pool.error().full_text() << "\n";
    return 1;
  }
  auto conn = db::get_pooled_connection(*pool);
  if (!conn) return 1;
  std::int64_t account_id = 0;
  {
    // The block ends this transaction before the orders are saved over the same connection. The
    // orders need the account's id, so the account is committed first.
    auto tx = db::ImmediateTransaction::begin(**conn);
    if (!tx) return 1;
    (void)(*conn)->execute("INSERT OR IGNORE INTO vestrano_accounts (id) VALUES (?1)", {owner});
    auto id = db::integrations::upsert_integration_account(**conn, owner, integration, platform, account);
    if (!id) {
      std::cerr << "vestrano-seed-orders: " << id.error().full_text() << "\n";
      return 1;
    }
    account_id = *id;
    if (!tx->commit()) return 1;
  }
  std::vector<std::pair<std::int64_t, db::orders::SyncedOrder>> orders;
  for (auto& order : fakes::generate_demo_orders(seed, count)) orders.emplace_back(account_id, std::move(order));
  // Orders already saved are counted as updated, so the summary tells them from new ones.
  auto saved = db::orders::upsert_synced_orders(**conn, owner, orders, {});
  if (!saved) {
    std::cerr << "vestrano-seed-orders: " << saved.error().full_text() << "\n";
    return 1;
  }
  std::cout << "seeded " << saved->inserted << " new, " << saved->updated << " updated, " << saved->failed.size()
            << " failed\n";
  return saved->failed.empty() ? 0 : 1;
}

// The data folder at rest and around processes: owner-only modes whatever the
// umask, the move of an earlier installation's files, descriptors that no
// child inherits, the hand-over to a running instance, and one port per data
// folder.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "app/application.hpp"
#include "app/instance.hpp"
#include "db/jobs.hpp"
#include "db/pool.hpp"
#include "event_wait.hpp"
#include "integration/harness.hpp"
#include "shell/dirs.hpp"
#include "shell/plugins.hpp"
#include "telemetry/secret_store.hpp"

namespace vestrano::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

unsigned mode_of(const fs::path& p) {
  struct stat info {};
  if (::lstat(p.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Sets the umask for one test.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// The program on `root`, with the ports `first` .. `first + count - 1`.
Result<std::unique_ptr<Application>> start_on(const fs::path& root, std::uint16_t first = 0, std::uint16_t count = 1) {
  auto config = shell::create_app_config();
  if (!config) return fail(std::move(config.error()));
  config->port = first;
  config->port_count = count;
  AppOptions options;
  options.config = *config;
  options.data_root = root;
  options.launcher = [](const std::vector<std::string>&) -> Status { return {}; };
  options.io_threads = 2;
  options.blocking_threads = 2;
  return Application::start(std::move(options));
}

db::Db database_of(Application& app) {
  auto db = app.shell().state().try_get<db::PoolState>();
  if (!db) throw std::runtime_error("no database");
  return db;
}

TEST(DataFolder, TheDirectoriesAndTheDatabaseAreOwnerOnlyUnderUmask022) {
  ScopedUmask umask022(022);
  auto root = testing::make_temp_dir("vestrano-modes") / "data";
  auto app = start_on(root);
  ASSERT_TRUE(app) << app.error().full_text();
  ASSERT_FALSE(secrets::encode_secret_for_storage("token").empty());
  {
    auto conn = db::get_pooled_connection(database_of(**app));
    ASSERT_TRUE(conn);
    ASSERT_TRUE((*conn)->execute("INSERT INTO vestrano_accounts (id, email) VALUES (1, 'demo@example.test')"));
  }
  struct Case {
    fs::path path;
    unsigned mode;
  };
  const std::vector<Case> cases{
      {root, 0700},
      {root / "local", 0700},
      {root / "local" / "logs", 0700},
      {root / "keys", 0700},
      {root / "keys" / secrets::kKeyFileName, 0600},
      {root / "vestrano.sqlite3", 0600},
      {root / "vestrano.sqlite3-wal", 0600},
      {root / "vestrano.sqlite3-shm", 0600},
  };
  for (const auto& c : cases) EXPECT_EQ(mode_of(c.path), c.mode) << c.path;
  app->reset();
  fs::remove_all(root.parent_path());
}

TEST(DataFolder, AnExistingTreeIsTightenedAndOtherUsersEntriesAndLinksAreLeftAlone) {
  auto dir = testing::make_temp_dir("vestrano-tighten");
  auto root = dir / "data";
  write_file(root / "local" / "offer-images" / "1" / "a.png", "png");
  write_file(root / "vestrano.sqlite3", "");
  write_file(dir / "outside.txt", "outside");
  fs::create_symlink(dir / "outside.txt", root / "local" / "link");
  fs::permissions(root, fs::perms(0755));
  fs::permissions(root / "local" / "offer-images" / "1" / "a.png", fs::perms(0664));
  fs::permissions(root / "vestrano.sqlite3", fs::perms(0644));
  fs::permissions(dir / "outside.txt", fs::perms(0644));
  auto prepared = shell::prepare_app_dirs(shell::app_paths_of(root));
  ASSERT_TRUE(prepared) << prepared.error().full_text();
  EXPECT_EQ(mode_of(root), 0700u);
  EXPECT_EQ(mode_of(root / "local" / "offer-images"), 0700u);
  EXPECT_EQ(mode_of(root / "local" / "offer-images" / "1" / "a.png"), 0600u);
  EXPECT_EQ(mode_of(root / "vestrano.sqlite3"), 0600u);
  // The link is not followed: what it points to keeps its mode.
  EXPECT_EQ(mode_of(dir / "outside.txt"), 0644u);
  fs::remove_all(dir);
}

TEST(DataFolder, AnEarlierInstallationMovesIntoTheLocalDataDirectoryWithoutLosingAnything) {
  auto dir = testing::make_temp_dir("vestrano-move");
  auto root = dir / "data";
  std::string stored_secret;
  {
    auto app = start_on(root);
    ASSERT_TRUE(app) << app.error().full_text();
    stored_secret = secrets::encode_secret_for_storage("refresh-token-1");
    ASSERT_TRUE(stored_secret.starts_with("dpapi:v1:"));
    auto conn = db::get_pooled_connection(database_of(**app));
    ASSERT_TRUE(conn);
    ASSERT_TRUE((*conn)->execute("INSERT INTO vestrano_accounts (id, email) VALUES (7, NULL)"));
    const auto old_picture = (root / "offer-images" / "1" / "x.png").string();
    ASSERT_TRUE((*conn)->execute(
        "INSERT INTO photo_uploads (owner_id, local_path, file_size, modified_at, url, image_id) "
        "VALUES (7, ?1, 7, 0, 'https://img.example/x', 'x'), (7, '/elsewhere/y.png', 1, 0, 'https://img.example/y', 'y')",
        {db::Param(old_picture)}));
  }
  // The earlier layout: every local-data folder in the root, the key store
  // beside the database.
  fs::rename(root / "local" / "logs", root / "logs");
  fs::remove_all(root / "local");
  write_file(root / "offer-images" / "1" / "x.png", "picture");
  write_file(root / "shipment_labels" / "55.pdf", "%PDF label");
  // A name present on both sides stays where it was, untouched.
  write_file(root / "warehouse-images" / "5" / "a.jpg", "old photo");
  write_file(root / "local" / "warehouse-images" / "5" / "a.jpg", "new photo");
  write_file(root / "warehouse-images" / "5" / "b.jpg", "second photo");

  auto app = start_on(root);
  ASSERT_TRUE(app) << app.error().full_text();
  const auto local = root / "local";
  EXPECT_EQ(read_file(local / "offer-images" / "1" / "x.png"), "picture");
  EXPECT_EQ(read_file(local / "shipment_labels" / "55.pdf"), "%PDF label");
  EXPECT_TRUE(fs::is_directory(local / "logs"));
  for (const char* gone : {"offer-images", "shipment_labels", "logs"}) EXPECT_FALSE(fs::exists(root / gone)) << gone;
  EXPECT_EQ(read_file(local / "warehouse-images" / "5" / "a.jpg"), "new photo");
  EXPECT_EQ(read_file(local / "warehouse-images" / "5" / "b.jpg"), "second photo");
  EXPECT_EQ(read_file(root / "warehouse-images" / "5" / "a.jpg"), "old photo");
  // The secrets stored before still open, and stored paths follow the files.
  EXPECT_EQ(secrets::decode_stored_secret(stored_secret), "refresh-token-1");
  auto conn = db::get_pooled_connection(database_of(**app));
  ASSERT_TRUE(conn);
  auto paths = db::query_row_list(**conn, "SELECT local_path FROM photo_uploads WHERE owner_id = 7 ORDER BY image_id", {},
                                  [](const db::Row& row) { return row.column_text(0); });
  ASSERT_TRUE(paths);
  EXPECT_EQ(*paths, (std::vector<std::string>{(local / "offer-images" / "1" / "x.png").string(), "/elsewhere/y.png"}));
  fs::remove_all(dir);
}

// The inode numbers of the TCP sockets whose local port is `port`.
std::set<std::string> tcp_socket_inodes(std::uint16_t port) {
  std::set<std::string> out;
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (std::stoul(local.substr(local.find(':') + 1), nullptr, 16) == port) out.insert(inode);
  }
  return out;
}

// The inode numbers of the Unix sockets bound to `path`.
std::set<std::string> unix_socket_inodes(const fs::path& path) {
  std::set<std::string> out;
  std::ifstream in("/proc/net/unix");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string num, refs, protocol, flags, type, st, inode, name;
    fields >> num >> refs >> protocol >> flags >> type >> st >> inode >> name;
    if (name == path.string()) out.insert(inode);
  }
  return out;
}

// What the descriptors of process `pid` point to.
std::vector<std::string> descriptors_of(pid_t pid) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(fmt::format("/proc/{}/fd", pid))) {
    std::error_code ec;
    out.push_back(entry.path().filename().string() + " -> " + fs::read_symlink(entry.path(), ec).string());
  }
  return out;
}

pid_t start_plainly(const char* program, const char* arg) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp(program, program, arg, nullptr);
    ::_exit(127);
  }
  return pid;
}

TEST(Descriptors, NoChildInheritsTheServersSocketsOrTheInstanceSocket) {
  testing::TestApp app;
  auto client = app.client();  // an open connection
  auto lock_dir = testing::make_temp_dir("vestrano-cloexec");
  auto lock = InstanceLock::acquire(lock_dir);
  ASSERT_TRUE(lock && *lock);
  boost::asio::io_context io;
  ASSERT_TRUE((*lock)->listen(io, [] {}));

  std::set<std::string> ours = tcp_socket_inodes(app.port());
  for (const auto& inode : unix_socket_inodes(instance_socket_path(lock_dir))) ours.insert(inode);
  ASSERT_GE(ours.size(), 3u);  // the listener, the accepted connection, the instance socket

  // Any way a child is started: a plain fork and exec, which closes nothing
  // itself, and the program's own launcher.
  pid_t plain = start_plainly("sleep", "30");
  auto spawned = shell::spawn_process({"sleep", "30"});
  ASSERT_TRUE(spawned) << spawned.error().full_text();
  for (pid_t pid : {plain, static_cast<pid_t>(*spawned)}) {
    // Wait until the child sleeps in its new program (a fork and exec can take
    // seconds on a busy machine). The new program's name shows before the exec
    // has closed the close-on-exec descriptors, so the name alone is too early.
    const auto deadline = std::chrono::steady_clock::now() + vestrano::testing::kEventWait;
    const auto sleeping = [pid] {
      std::ifstream stat(fmt::format("/proc/{}/stat", pid));
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const auto end_of_name = text.rfind(')');
      return end_of_name != std::string::npos && end_of_name + 2 < text.size() && text[end_of_name + 2] == 'S';
    };
    while ((fs::read_symlink(fmt::format("/proc/{}/exe", pid)).filename() != "sleep" || !sleeping()) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(fs::read_symlink(fmt::format("/proc/{}/exe", pid)).filename(), "sleep") << pid << " did not start sleep";
    auto fds = descriptors_of(pid);
    for (const auto& fd : fds) {
      for (const auto& inode : ours) EXPECT_EQ(fd.find("socket:[" + inode + "]"), std::string::npos) << pid << ": " << fd;
    }
    if (pid == *spawned) {
      EXPECT_EQ(fds.size(), 3u) << ::testing::PrintToString(fds);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  lock->reset();
  fs::remove_all(lock_dir);
}

TEST(Descriptors, TheLauncherReportsAProgramThatCannotBeStarted) {
  auto missing = shell::spawn_process({"vestrano-no-such-program"});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text().find("vestrano-no-such-program"), std::string::npos);
}

TEST(Instance, ASecondLaunchGivesUpOnAFirstThatDoesNotAnswer) {
  auto dir = testing::make_temp_dir("vestrano-hung");
  // A socket that takes connections into its backlog but never answers, as
  // one kept open by a child of a program that died.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto path = instance_socket_path(dir).string();
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  auto handed = hand_over_to_running_instance(dir, 300ms);
  ASSERT_FALSE(handed);
  EXPECT_NE(handed.error().text().find("brak odpowiedzi"), std::string::npos) << handed.error().text();
  ::close(fd);
  // Nobody at all: the connection is refused at once.
  fs::remove(path);
  auto nobody = hand_over_to_running_instance(dir, 300ms);
  EXPECT_FALSE(nobody);
  fs::remove_all(dir);
}

// A free port with `count - 1` free ports after it, as far as can be told.
// A run of free ports below the kernel's ephemeral range (32768 and up), so
// that no connection or port-0 listener of a test running beside this one is
// handed one of them while the test works.
std::uint16_t free_port_range(std::uint16_t count) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> start(20000, 32000 - count);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const auto first = static_cast<std::uint16_t>(start(random));
    boost::asio::io_context io;
    bool all_free = true;
    for (std::uint16_t p = first; p < first + count && all_free; ++p) {
      boost::system::error_code ec;
      boost::asio::ip::tcp::acceptor a(io);
      a.open(boost::asio::ip::tcp::v4(), ec);
      a.bind({boost::asio::ip::make_address_v4("127.0.0.1"), p}, ec);
      all_free = !ec;
    }
    if (all_free) return first;
  }
  throw std::runtime_error("no free port range");
}

TEST(Port, EachDataFolderKeepsItsPortAndTakesTheNextFreeOneWhenAnotherProgramHoldsIt) {
  auto dir = testing::make_temp_dir("vestrano-ports");
  const std::uint16_t first = free_port_range(4);
  boost::asio::io_context io;
  // Something else holds the first port of the range.
  auto squatter = std::make_unique<boost::asio::ip::tcp::acceptor>(
      io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), first));

  std::uint16_t port_a = 0;
  {
    auto a = start_on(dir / "a", first, 4);
    ASSERT_TRUE(a) << a.error().full_text();
    port_a = testing::parse_start_address((*a)->launch_url()).port;
    EXPECT_EQ(port_a, first + 1);
    // A second data folder at the same time gets a port of its own.
    auto b = start_on(dir / "b", first, 4);
    ASSERT_TRUE(b) << b.error().full_text();
    EXPECT_EQ(testing::parse_start_address((*b)->launch_url()).port, first + 2);
  }
  // The first port is free again, yet the folder keeps the port it had: the
  // page's stored state belongs to that origin.
  squatter.reset();
  {
    auto a = start_on(dir / "a", first, 4);
    ASSERT_TRUE(a) << a.error().full_text();
    EXPECT_EQ(testing::parse_start_address((*a)->launch_url()).port, port_a);
    auto c = start_on(dir / "c", first, 4);
    ASSERT_TRUE(c);
    EXPECT_EQ(testing::parse_start_address((*c)->launch_url()).port, first);
  }
  // The whole range taken: a clear failure.
  squatter = std::make_unique<boost::asio::ip::tcp::acceptor>(
      io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), first));
  auto blocked = start_on(dir / "d", first, 1);
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().full_text().find(fmt::format("127.0.0.1:{}", first)), std::string::npos);
  auto a = start_on(dir / "a", first, 4);
  auto b = start_on(dir / "b", first, 4);
  auto c = start_on(dir / "c", first, 4);
  ASSERT_TRUE(a) << a.error().full_text();
  ASSERT_TRUE(b) << b.error().full_text();
  ASSERT_TRUE(c) << c.error().full_text();
  auto none_left = start_on(dir / "e", first, 4);
  ASSERT_FALSE(none_left);
  EXPECT_NE(none_left.error().full_text().find(fmt::format("żaden port od {} do {}", first, first + 3)), std::string::npos)
      << none_left.error().full_text();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vestrano::app

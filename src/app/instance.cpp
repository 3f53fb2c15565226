/*
 * Keeps one process per data directory through an flock on a file there and lets later launches
 * talk to the lock's holder over a Unix socket beside it. acquire() decides who is the holder;
 * only then may listen() replace the socket file and answer requests on the caller's io_context. A
 * request is one line, "open" or "address", answered by "ok" or by "url " and an address. The two
 * asking functions share one client routine, which runs its own io_context in the calling thread
 * until an answer, an error or the deadline.
 */
#include "app/instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "shell/dirs.hpp"

namespace vestrano::app {
namespace fs = std::filesystem;
namespace asio = boost::asio;
using local = asio::local::stream_protocol;

namespace {

fs::path lock_path(const fs::path& root) { return root / "vestrano.lock"; }
fs::path socket_path(const fs::path& root) { return root / "vestrano.sock"; }

// A Unix stream socket opened close-on-exec (Asio opens its own without).
boost::system::error_code open_socket(local::socket& socket) {
  boost::system::error_code ec;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {errno, boost::system::system_category()};
  socket.assign(local(), fd, ec);
  // A failed assign leaves the descriptor with the caller; after a successful one the socket
  // closes it.
  if (ec) ::close(fd);
  return ec;
}

}  // namespace

fs::path instance_socket_path(const fs::path& root) { return socket_path(root); }

struct InstanceLock::Listener {
  explicit Listener(asio::io_context& io) : acceptor(io) {}
  local::acceptor acceptor;
  std::function<void()> on_open;
  std::function<std::string()> on_address;

  void accept() {
    acceptor.async_wait(local::acceptor::wait_read, [this](boost::system::error_code ec) {
      // Closing the acceptor completes the wait with an error. Returning here touches no member
      // and arms no new wait, which ends the chain.
      if (ec) return;
      // accept4: the connection is close-on-exec from the start.
      int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        accept();
        return;
      }
      auto s = std::make_shared<local::socket>(acceptor.get_executor());
      if (s->assign(local(), fd, ec); ec) {
        ::close(fd);
        accept();
        return;
      }
      // The limit of 64 bytes bounds a request: a longer one without a newline ends the read with
      // an error and gets no answer.
      auto buffer = std::make_shared<asio::streambuf>(64);
      asio::async_read_until(*s, *buffer, '\n', [this, s, buffer](boost::system::error_code rec, std::size_t) {
        std::istream in(buffer.get());
        std::string line;
        std::getline(in, line);
        // The callback runs before "ok" is sent, so its running time counts against the asker's
        // time limit. For an unknown request nothing holds the socket after this handler, so it
        // closes and the asker's read fails.
        if (!rec && line == "open") {
          if (on_open) on_open();
          asio::async_write(*s, asio::buffer(std::string_view("ok\n")), [s](auto, auto) {});
        } else if (!rec && line == "address" && on_address) {
          // async_write does not copy its data, so the handler keeps the string alive; the literal
          // "ok" needs no such care.
          auto answer = std::make_shared<std::string>("url " + on_address() + "\n");
          asio::async_write(*s, asio::buffer(*answer), [s, answer](auto, auto) {});
        }
      });
      // Waits for the next connection without waiting for this one's request, so a silent client
      // does not hold up later launches.
      accept();
    });
  }
};

Result<std::optional<InstanceLock>> InstanceLock::acquire(const fs::path& root) {
  if (auto created = shell::create_private_dir(root); !created) return fail(std::move(created.error()));
  // The lock belongs to the open descriptor, not to the file's existence: a file left by a crash
  // does not block the next start. Close-on-exec keeps an exec'd program from holding the lock on.
  int fd = ::open(lock_path(root).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(AppError::io(fmt::format("{}: {}", lock_path(root).string(), std::strerror(errno))));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since close may overwrite errno.
    int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return std::optional<InstanceLock>();
    return fail(AppError::io(fmt::format("{}: {}", lock_path(root).string(), std::strerror(e))));
  }
  return std::optional<InstanceLock>(InstanceLock(fd, root));
}

// The source is left with -1 and no listener, so its destructor neither releases the lock nor
// removes the socket file.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), root_(std::move(other.root_)), listener_(std::move(other.listener_)) {}

// The socket file goes while the lock is still held. In the other order a new instance could lock
// and bind in between, and its socket file would be removed.
InstanceLock::~InstanceLock() {
  if (listener_) {
    boost::system::error_code ec;
    listener_->acceptor.close(ec);
    std::error_code fec;
    fs::remove(socket_path(root_), fec);
  }
  if (fd_ >= 0) ::close(fd_);
}

Status InstanceLock::listen(asio::io_context& io, std::function<void()> on_open,
                            std::function<std::string()> on_address) {
  auto path = socket_path(root_);
  // The path needs room for its terminating zero: with Linux's 108-byte field, 107 bytes pass and
  // 108 are refused.
  if (path.string().size() >= sizeof(sockaddr_un::sun_path)) {
    return fail(AppError::io(fmt::format("{}: path too long for a socket", path.string())));
  }
  std::error_code fec;
  fs::remove(path, fec);  // a leftover of a crashed run; we hold the lock
  auto listener = std::make_shared<Listener>(io);
  listener->on_open = std::move(on_open);
  listener->on_address = std::move(on_address);
  boost::system::error_code ec;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) ec.assign(errno, boost::system::system_category());
  else if (listener->acceptor.assign(local(), fd, ec); ec) ::close(fd);
  if (!ec) listener->acceptor.bind(local::endpoint(path.string()), ec);
  // Only this user may connect.
  if (!ec && ::chmod(path.c_str(), 0600) != 0) ec.assign(errno, boost::system::system_category());
  // Connections are refused until listen, so the mode set above is in force before the first one
  // can succeed.
  if (!ec) listener->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(AppError::io(fmt::format("{}: {}", path.string(), ec.message())));
  listener->accept();
  listener_ = std::move(listener);
  return {};
}

namespace {

// Sends `request` ("open" or "address") to the running instance and gives
// its one-line answer, within the time limit.
Result<std::string> ask_running_instance(const fs::path& root, std::string_view request,
                                         std::chrono::milliseconds timeout) {
  asio::io_context io;
  local::socket socket(io);
  boost::system::error_code ec = open_socket(socket);
  if (ec) return fail(AppError::io(fmt::format("{}: {}", socket_path(root).string(), ec.message())));
  // Connect, ask and wait for the confirmation, all within the time limit.
  asio::streambuf reply;
  bool confirmed = false;
  socket.async_connect(local::endpoint(socket_path(root).string()), [&](boost::system::error_code cec) {
    if (cec) {
      ec = cec;
      return;
    }
    // Shared with the write's handler, because this lambda returns before the write is finished.
    const auto line = std::make_shared<std::string>(std::string(request) + "\n");
    asio::async_write(socket, asio::buffer(*line), [&, line](boost::system::error_code wec, std::size_t) {
      if (wec) {
        ec = wec;
        return;
      }
      asio::async_read_until(socket, reply, '\n', [&](boost::system::error_code rec, std::size_t) {
        if (rec) ec = rec;
        else confirmed = true;
      });
    });
  });
  // One deadline covers connect, write and read together. Handlers run only inside this call, so
  // their references to the locals stay valid.
  io.run_for(timeout);
  if (confirmed) {
    std::istream in(&reply);
    std::string answer;
    std::getline(in, answer);
    return answer;
  }
  if (ec) return fail(AppError::io(fmt::format("{}: {}", socket_path(root).string(), ec.message())));
  // Reached with neither an answer nor an error, so time ran out. The cast drops fractions: 1500
  // ms is reported as 1 s.
  return fail(AppError::io(fmt::format("{}: brak odpowiedzi w ciągu {} s", socket_path(root).string(),
                                       std::chrono::duration_cast<std::chrono::seconds>(timeout).count())));
}

}  // namespace

Status hand_over_to_running_instance(const fs::path& root, std::chrono::milliseconds timeout) {
  auto answer = ask_running_instance(root, "open", timeout);
  if (!answer) return fail(std::move(answer.error()));
  return {};
}

Result<std::string> ask_running_instance_for_address(const fs::path& root, std::chrono::milliseconds timeout) {
  auto answer = ask_running_instance(root, "address", timeout);
  if (!answer) return fail(std::move(answer.error()));
  // "url " alone has size 4 and is refused; "url abc" yields "abc".
  if (!answer->starts_with("url ") || answer->size() <= 4)
    return fail(AppError::io(fmt::format("{}: niezrozumiała odpowiedź działającego programu", socket_path(root).string())));
  return answer->substr(4);
}

}  // namespace vestrano::app

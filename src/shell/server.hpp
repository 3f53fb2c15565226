#pragma once
// The loopback HTTP + WebSocket server through which the front end reaches
// the program: the file table, the asset route, and commands and events over
// one WebSocket ("/ws").
//
// Only 127.0.0.1 is bound. The program opens "/?launch=<code>" (a one-time
// code); the server swaps it for an HttpOnly, SameSite=Strict session cookie
// and redirects to "/". Every other request needs that cookie, a Host header
// that is exactly the loopback host and port, and, where an Origin header is
// sent (always on WebSocket upgrades), the program's own origin.
//
// WebSocket messages (JSON text frames):
//   client → server  {"t":"invoke","id":…,"cmd":"name","args":{…}}
//                    {"t":"listen","id":…,"event":"name"}
//                    {"t":"unlisten","id":…}            (the id of the listen)
//   server → client  {"t":"result","id":…,"ok":true,"data":…}
//                    {"t":"result","id":…,"ok":false,"error":…}
//                    {"t":"event","event":"name","payload":…}
// Every invoke, listen and unlisten is answered exactly once by a result.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>

#include "core/app_error.hpp"
#include "shell/file_table.hpp"
#include "shell/invoke.hpp"

namespace vestrano::shell {

class Transfers;

struct ServerOptions {
  // The ports to try in turn; the first free one is bound. 0: any free port.
  std::vector<std::uint16_t> ports{0};
  std::span<const EmbeddedFile> files;
  std::filesystem::path asset_scope;  // the local-data directory
  // Where blocking file work of the asset route runs.
  boost::asio::any_io_executor blocking;
  // The front end's map settings, answered (with a session) at
  // "/map-config.json": the tile address and attribution.
  std::string map_config_json = "{}";
  // The files offered to and uploaded by the page ("/transfer/…"); none
  // answers those routes with 404.
  std::shared_ptr<Transfers> transfers;
};

class LoopbackServer {
 public:
  LoopbackServer(boost::asio::io_context& io, ServerOptions options, InvokeHandler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Binds 127.0.0.1 on the first free port of the list and starts
  // accepting; answers the bound port. Fails with a message naming the
  // ports when none is free.
  Result<std::uint16_t> start();
  // Stops accepting and closes every connection.
  void stop();

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>"
  std::string origin() const;
  // A start address with a fresh one-time code.
  std::string issue_launch_url();
  void adopt_launch_code(std::string_view code);

  // Delivers an event to every socket that listens to it.
  void emit(std::string_view event, std::string_view payload_json);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// Tests only: the system error (errno) every write of an uploaded file fails
// with, as a full disk (ENOSPC) would; 0, the default, writes.
void set_upload_write_error_for_testing(int error_number);
// Tests only: how long an upload's body may bring nothing before the upload
// is answered and ended; zero restores kUploadIdleLimit.
void set_upload_idle_limit_for_testing(std::chrono::milliseconds limit);

}  // namespace vestrano::shell

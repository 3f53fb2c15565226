#pragma once
// The two sides of a crash test: the child process, a seller signed in on
// its own vendor server, which kills itself at a named step; and the test,
// which runs the child and kills it itself while a fake holds a reply.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime.hpp"
#include "event_wait.hpp"
#include "fakes/loopback_server.hpp"
#include "fakes/vendor_server.hpp"
#include "net/http_client.hpp"
#include "server/memory_store.hpp"
#include "server/vendor_client.hpp"

extern char** environ;

namespace vestrano::testing {

// Seller 7 signed in on the child's own vendor server (any token passes at
// the fakes), its store in memory.
struct CrashChildSeller {
  explicit CrashChildSeller(Runtime& rt) {
    fakes::FakeVendorServer::User user;
    user.owner_id = 7;
    user.email = "Jan.Kowalski@Example.test";
    server.add_user(user);
    vendor.settings = server.settings();
    vendor.client = http::make_curl_client(server::vendor_http_client_options());
    vendor.store = store;
    auto [access, refresh] = server.issue_session(7);
    signed_in = static_cast<bool>(block_on(rt.io(), store->save_stored_session(std::nullopt, access, refresh, false)));
  }
  // An account of `platform` connected in the store, with an id of
  // `at_least` or more (the id of the row the orchestrator reads it by);
  // answers the id.
  std::int64_t connect(const std::string& platform, std::int64_t at_least = 0) {
    const auto integration = server.add_integration(7, platform, "konto testowe");
    std::int64_t id = 0;
    do id = store->add_account(7, integration, platform);
    while (id < at_least);
    return id;
  }
  fakes::FakeVendorServer server;
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  server::VendorContext vendor;
  bool signed_in = false;
};

// The step observer of a child: kills the process (SIGKILL: no clean-up of
// any kind) when it reaches `step`.
inline std::function<void(std::string_view)> kill_at(std::string step) {
  return [step = std::move(step)](std::string_view reached) {
    if (reached == step) std::raise(SIGKILL);
  };
}

// Runs `args` (the program first) until the child ends. With `hold`, the
// child is killed here once the held request reaches the fake, and the reply
// is let go after. True when the child died of SIGKILL.
inline bool run_killed_child(std::vector<std::string> args, const std::shared_ptr<fakes::ReplyHold>& hold = nullptr) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  if (hold) {
    // The request was applied and its reply is held: the process dies waiting.
    const bool arrived = hold->arrived().wait_for(kEventWait) == std::future_status::ready;
    ::kill(pid, SIGKILL);
    hold->release();
    if (!arrived) ADD_FAILURE() << "the held request never reached the fake";
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace vestrano::testing

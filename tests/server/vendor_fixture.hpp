#pragma once
// A running runtime, the fake vendor server and a vendor client wired to an
// in-memory store.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/runtime.hpp"
#include "event_wait.hpp"
#include "fakes/vendor_server.hpp"
#include "server/memory_store.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::testing {

class VendorFixture : public ::testing::Test {
 protected:
  VendorFixture() : rt(2, 2) {
    rt.start();
    fakes::FakeVendorServer::User user;
    user.owner_id = 7;
    user.email = "Jan.Kowalski@Example.test";
    server.add_user(user);
    ctx = std::make_unique<server::VendorContext>();
    ctx->settings = server.settings();
    ctx->client = http::make_curl_client(server::vendor_http_client_options());
    ctx->store = store;
  }
  ~VendorFixture() override {
    // A request still in flight (a detached sign-out, a request whose waiter
    // gave up) keeps the HTTP client and its thread alive, and that thread
    // posts the answer into the runtime. Let such requests end while the
    // runtime still runs, so that nothing is posted into a destroyed one.
    std::weak_ptr<http::HttpClient> client = ctx->client;
    ctx->client.reset();
    wait_until_true([&] { return client.expired(); });
    rt.stop();
  }

  template <class T>
  T run(asio::awaitable<T> task) {
    return block_on(rt.io(), std::move(task));
  }

  // A stored session of `owner`, as after a sign-in.
  void sign_in(std::int32_t owner = 7) {
    auto [access, refresh] = server.issue_session(owner);
    auto saved = run(store->save_stored_session(std::nullopt, access, refresh, false));
    ASSERT_TRUE(saved) << saved.error().full_text();
  }

  static std::string code_of(const AppError& error) { return error.text(); }

  fakes::FakeVendorServer server;
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  std::unique_ptr<server::VendorContext> ctx;
  // Last, so that it goes first: work still queued on it (a detached sign-out
  // request) ends while the context, store and server it uses are alive.
  Runtime rt;
};

}  // namespace vestrano::testing

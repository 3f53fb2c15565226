#pragma once
// An HTTP proxy on 127.0.0.1 in front of one fake, as a network that loses an
// answer: every request is passed on to the fake, and the answer to the next
// request of a chosen "METHOD /path" is dropped after the fake applied it —
// the proxy closes the connection the request came on without a byte of the
// answer. A client that sent it on a kept-alive connection sees the
// connection die before the answer (where libcurl would send it again).
#include <functional>
#include <memory>
#include <string>

#include "fakes/loopback_server.hpp"

namespace vestrano::fakes {

class DroppingProxy {
 public:
  explicit DroppingProxy(std::string upstream_origin);
  ~DroppingProxy();
  DroppingProxy(const DroppingProxy&) = delete;
  DroppingProxy& operator=(const DroppingProxy&) = delete;

  std::string origin() const;
  // The answer to the next request to `method_path` (path without query) is dropped.
  void drop_next_answer(const std::string& method_path);
  // The answer to the next request to `method_path` is changed by `edit` once
  // the fake has handled the request (a peer that applied the change and
  // answered it in a form of its own).
  void edit_next_answer(const std::string& method_path, std::function<void(FakeResponse&)> edit);
  // Answers dropped so far.
  int dropped() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vestrano::fakes

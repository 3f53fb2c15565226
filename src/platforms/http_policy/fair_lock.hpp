#pragma once
// A counting semaphore for coroutines that hands out permits strictly in
// arrival order. Waiters are suspended, never blocked; a waiter whose task is
// abandoned gives up its place.
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include <boost/asio/awaitable.hpp>

namespace vestrano::http {

class FairSemaphore : public std::enable_shared_from_this<FairSemaphore> {
 public:
  class Permit {
   public:
    Permit() = default;
    explicit Permit(std::shared_ptr<FairSemaphore> owner) : owner_(std::move(owner)) {}
    Permit(Permit&&) noexcept = default;
    Permit& operator=(Permit&& other) noexcept {
      if (this != &other) {
        release();
        owner_ = std::move(other.owner_);
      }
      return *this;
    }
    ~Permit() { release(); }
    void release() {
      if (auto owner = std::move(owner_)) owner->give_back();
    }
    explicit operator bool() const { return owner_ != nullptr; }

   private:
    std::shared_ptr<FairSemaphore> owner_;
  };

  static std::shared_ptr<FairSemaphore> create(std::size_t permits);

  boost::asio::awaitable<Permit> acquire();
  std::size_t available() const;

  struct Waiter;

 private:
  explicit FairSemaphore(std::size_t permits) : available_(permits) {}
  void give_back();

  mutable std::mutex mutex_;
  std::size_t available_;
  std::deque<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace vestrano::http

#include "invoice_xml/ubl/ubl_memory.hpp"

#include <array>
#include <new>
#include <utility>

namespace vestrano::invoice_xml {
namespace {

#if defined(__SANITIZE_ADDRESS__)
#define VESTRANO_UBL_KEEP_NOTHING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESTRANO_UBL_KEEP_NOTHING 1
#endif
#endif

// Whether this thread's store exists: it is made by the thread's first
// record, and a record released before that, or after the store is gone (by a
// destructor that runs at the thread's end), goes back to the allocator.
enum class StoreState : unsigned char { NotYet, Alive, Gone };
thread_local StoreState store_state = StoreState::NotYet;

// Released pieces by size, in steps of 16 bytes: a piece of a size is handed
// out again for any request of that step.
class PieceStore {
 public:
  static constexpr std::size_t kStep = 16;
  static constexpr std::size_t kLargestPiece = 1024;
#if defined(VESTRANO_UBL_KEEP_NOTHING)
  static constexpr std::size_t kKeptBytes = 0;
#else
  static constexpr std::size_t kKeptBytes = std::size_t{4} << 20;
#endif

  PieceStore() { store_state = StoreState::Alive; }
  PieceStore(const PieceStore&) = delete;
  PieceStore& operator=(const PieceStore&) = delete;
  ~PieceStore() {
    store_state = StoreState::Gone;
    for (Piece*& head : heads_) {
      while (head != nullptr) ::operator delete(std::exchange(head, head->next));
    }
  }

  static std::size_t step_of(std::size_t bytes) { return (bytes + kStep - 1) / kStep; }

  void* take(std::size_t step) {
    Piece*& head = heads_[step];
    if (head == nullptr) return ::operator new(step * kStep);
    kept_ -= step * kStep;
    return std::exchange(head, head->next);
  }
  void give(void* memory, std::size_t step) {
    if (kept_ + step * kStep > kKeptBytes) {
      ::operator delete(memory);
      return;
    }
    kept_ += step * kStep;
    heads_[step] = ::new (memory) Piece{heads_[step]};
  }

 private:
  struct Piece {
    Piece* next;
  };
  std::array<Piece*, kLargestPiece / kStep + 1> heads_{};
  std::size_t kept_ = 0;
};

thread_local PieceStore store;

}  // namespace

void* ubl_allocate(std::size_t bytes) {
  if (bytes > PieceStore::kLargestPiece || store_state == StoreState::Gone) return ::operator new(bytes);
  return store.take(PieceStore::step_of(bytes));
}

void ubl_release(void* memory, std::size_t bytes) noexcept {
  if (memory == nullptr) return;
  if (bytes > PieceStore::kLargestPiece || store_state != StoreState::Alive) {
    ::operator delete(memory);
    return;
  }
  store.give(memory, PieceStore::step_of(bytes));
}

}  // namespace vestrano::invoice_xml

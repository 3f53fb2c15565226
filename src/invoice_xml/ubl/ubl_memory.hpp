#pragma once
// The memory of the UBL records: the records themselves, the blocks of their
// lists and the optional values held through a pointer.
//
// A PEF invoice of a thousand lines makes tens of thousands of these, and
// memory given back to the allocator and taken again costs a page fault for
// every page of it. What a thread releases is kept (up to a few megabytes, by
// size) for the next records it makes; larger blocks go straight to the
// allocator. Builds with AddressSanitizer keep nothing, so that a use of a
// released record is still reported.
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace vestrano::invoice_xml {

// `bytes` of memory aligned for any record (at most 16 bytes).
void* ubl_allocate(std::size_t bytes);
// Gives back what ubl_allocate(bytes) gave.
void ubl_release(void* memory, std::size_t bytes) noexcept;

// The base of every record: `new` and `delete` of a record (std::make_unique,
// std::unique_ptr) go through the functions above.
struct UblRecordMemory {
  static void* operator new(std::size_t bytes) { return ubl_allocate(bytes); }
  static void operator delete(void* memory, std::size_t bytes) noexcept { ubl_release(memory, bytes); }
};

// An owning pointer to a value made with ubl_allocate (for the values that
// are not records: boxed optional values, attribute texts).
template <class T>
struct UblPieceDelete {
  void operator()(T* value) const noexcept {
    value->~T();
    ubl_release(value, sizeof(T));
  }
};
template <class T>
using UblPiecePtr = std::unique_ptr<T, UblPieceDelete<T>>;

template <class T, class... Args>
UblPiecePtr<T> make_ubl_piece(Args&&... args) {
  void* memory = ubl_allocate(sizeof(T));
  try {
    return UblPiecePtr<T>(::new (memory) T(std::forward<Args>(args)...));
  } catch (...) {
    ubl_release(memory, sizeof(T));
    throw;
  }
}

}  // namespace vestrano::invoice_xml

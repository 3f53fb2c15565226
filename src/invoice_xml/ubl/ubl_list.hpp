#pragma once
// A list member of a UBL record: the items in document order, read like a
// std::vector, but one pointer wide. The records have hundreds of lists and
// nearly all of them are empty in a real invoice: an empty list costs a null
// pointer, and a filled one keeps its size and capacity in front of its items
// in the one block it owns.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "invoice_xml/ubl/ubl_memory.hpp"

namespace vestrano::invoice_xml {

template <class T>
class UblList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;
  using reference = T&;
  using const_reference = const T&;

  UblList() = default;
  UblList(std::initializer_list<T> items)
  {
    reserve(items.size());
    for (const T& item : items) emplace_back(item);
  }
  UblList(const UblList& other)
  {
    reserve(other.size());
    for (const T& item : other) emplace_back(item);
  }
  UblList(UblList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  UblList& operator=(const UblList& other)
  {
    if (this != &other) {
      UblList copy(other);
      swap(copy);
    }
    return *this;
  }
  UblList& operator=(UblList&& other) noexcept {
    if (this != &other) {
      release();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~UblList() { release(); }

  bool empty() const { return size() == 0; }
  size_type size() const { return block_ ? block_->size : 0; }
  size_type capacity() const { return block_ ? block_->capacity : 0; }

  T* data() { return block_ ? items(block_) : nullptr; }
  const T* data() const { return block_ ? items(block_) : nullptr; }
  iterator begin() { return data(); }
  iterator end() { return data() + size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  T& operator[](size_type i) { return data()[i]; }
  const T& operator[](size_type i) const { return data()[i]; }
  T& at(size_type i) {
    if (i >= size()) throw std::out_of_range("UblList::at");
    return data()[i];
  }
  const T& at(size_type i) const {
    if (i >= size()) throw std::out_of_range("UblList::at");
    return data()[i];
  }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[size() - 1]; }
  const T& back() const { return data()[size() - 1]; }

  void reserve(size_type wanted) {
    if (wanted <= capacity()) return;
    move_to(allocate(wanted));
  }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    const size_type count = size();
    if (count < capacity()) {
      T* item = ::new (static_cast<void*>(items(block_) + count)) T(std::forward<Args>(args)...);
      ++block_->size;
      return *item;
    }
    // The new item is made before the others move: its arguments may be one
    // of them.
    Block* grown = allocate(std::max<size_type>(4, 2 * count));
    T* item = nullptr;
    try {
      item = ::new (static_cast<void*>(items(grown) + count)) T(std::forward<Args>(args)...);
    } catch (...) {
      deallocate(grown);
      throw;
    }
    move_to(grown);
    ++block_->size;
    return *item;
  }
  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }

  void clear() {
    if (!block_) return;
    std::destroy_n(items(block_), block_->size);
    block_->size = 0;
  }
  void swap(UblList& other) noexcept { std::swap(block_, other.block_); }

  friend bool operator==(const UblList& a, const UblList& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

 private:
  struct Block {
    size_type size;
    size_type capacity;
  };
  // The items follow the header, aligned for T (T may still be incomplete
  // where the list is declared, so this is a function).
  static constexpr size_type items_offset() {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    return (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T);
  }

  static T* items(Block* block) { return reinterpret_cast<T*>(reinterpret_cast<char*>(block) + items_offset()); }
  static const T* items(const Block* block) {
    return reinterpret_cast<const T*>(reinterpret_cast<const char*>(block) + items_offset());
  }
  static Block* allocate(size_type capacity) {
    void* memory = ubl_allocate(bytes_for(capacity));
    return ::new (memory) Block{0, capacity};
  }
  static std::size_t bytes_for(size_type capacity) { return items_offset() + capacity * sizeof(T); }
  static void deallocate(Block* block) { ubl_release(block, bytes_for(block->capacity)); }
  // Moves the items into `grown` (records and values move without throwing)
  // and keeps it.
  void move_to(Block* grown) noexcept {
    const size_type count = size();
    if (block_) {
      T* from = items(block_);
      T* to = items(grown);
      for (size_type i = 0; i < count; ++i) {
        ::new (static_cast<void*>(to + i)) T(std::move(from[i]));
        from[i].~T();
      }
      deallocate(block_);
    }
    grown->size = count;
    block_ = grown;
  }
  void release() {
    if (!block_) return;
    std::destroy_n(items(block_), block_->size);
    deallocate(block_);
    block_ = nullptr;
  }

  Block* block_ = nullptr;
};

}  // namespace vestrano::invoice_xml

#pragma once
// Managed state: values registered once at set-up and handed out by type.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace vestrano::shell {

class ManagedStates {
 public:
  // Registers `value` for its type. A second value of a type already
  // registered is dropped and the first stays; answers whether it was taken.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return states_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The registered value of type T, or null.
  template <class T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace vestrano::shell

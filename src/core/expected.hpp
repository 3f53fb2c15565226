#pragma once
// Expected<T, E>: std::expected that cannot be dropped unnoticed.
//
// g++ 12 gives no warning when a std::expected is discarded, so a failed step
// could vanish without a trace. Expected is the same type with [[nodiscard]]
// on it; the build turns a discarded one into an error (-Werror=unused-result).
// A deliberate discard is written `(void)call();` with a comment saying why.
//
// It converts both ways with std::expected<T, E>, so code that still names
// std::expected (a library, a lambda's deduced type) keeps working.
#include <expected>
#include <type_traits>
#include <utility>

namespace vestrano {

template <class T, class E>
class [[nodiscard]] Expected : public std::expected<T, E> {
 public:
  using Base = std::expected<T, E>;
  using Base::Base;
  using Base::operator=;

  Expected() = default;
  Expected(const Base& other) : Base(other) {}
  Expected(Base&& other) : Base(std::move(other)) {}

  // Two Expected compare as their std::expected. Without this, std::expected's
  // value comparison (`expected == U`) would win with U = Expected and read a
  // value that may not be there. A template, so a plain value still takes
  // the value comparison.
  template <class A, class B>
    requires std::is_same_v<A, Expected> && std::is_same_v<B, Expected>
  friend bool operator==(const A& a, const B& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
};

}  // namespace vestrano

#pragma once
// The error of every invoice XML reader and writer check: a Polish message, the
// path of element names down to the fault (outermost first) and the line of the
// document where it lies.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/expected.hpp"

namespace vestrano::invoice_xml {

struct CodecError {
  std::vector<std::string> path;        // entries are only ever put in front
  std::optional<std::uint32_t> line;    // once set, never replaced
  std::string message;

  static CodecError make(std::string message, std::optional<std::uint32_t> line = std::nullopt) {
    return CodecError{{}, line, std::move(message)};
  }

  // Puts an entry in front of the path.
  CodecError& prepend(std::string entry);
  // Sets the line when none is set yet.
  CodecError& default_line(std::uint32_t value);
  // The path entry and line rule of every child reader: the child's name in
  // front, the child's line when the error has none.
  CodecError&& under(std::string entry, std::uint32_t child_line) &&;

  // "message", "linia n: message", "a/b: message" or "a/b (linia n): message".
  std::string to_string() const;

  friend bool operator==(const CodecError&, const CodecError&) = default;
};

template <class T>
using CodecResult = Expected<T, CodecError>;

}  // namespace vestrano::invoice_xml

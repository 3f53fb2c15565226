/*
 * Builds up an error on its way out of nested readers: callers add entries from the innermost
 * outwards, the first line set stays, and the finished error prints in one of four shapes.
 */
#include "invoice_xml/core/codec_error.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace vestrano::invoice_xml {

CodecError& CodecError::prepend(std::string entry) {
  path.insert(path.begin(), std::move(entry));
  return *this;
}

CodecError& CodecError::default_line(std::uint32_t value) {
  if (!line) line = value;
  return *this;
}

CodecError&& CodecError::under(std::string entry, std::uint32_t child_line) && {
  prepend(std::move(entry));
  default_line(child_line);
  // Returns a reference to this same object, not a new one, so the result must be consumed before
  // the object ends.
  return std::move(*this);
}

std::string CodecError::to_string() const {
  if (path.empty()) {
    if (!line) return message;
    return fmt::format("linia {}: {}", *line, message);
  }
  if (!line) return fmt::format("{}: {}", fmt::join(path, "/"), message);
  return fmt::format("{} (linia {}): {}", fmt::join(path, "/"), *line, message);
}

}  // namespace vestrano::invoice_xml

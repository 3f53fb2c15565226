#pragma once
// The head of a peer's error body past the read limit, read for the
// messages a person can be shown: the first kErrorBodyMessageHead bytes are
// read as the beginning of one JSON value by a streaming reader that stops
// where they end, the arrays and objects open there closed, and a string the
// cut fell in kept as far as it was read (and named, so that a message
// taken from it is shown cut and marked).
#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/secret_mask.hpp"

namespace vestrano::platforms {

// Bytes of such a body read for its messages: the journal's bound, within
// which a message is shown anyway, so that a body of any size costs its
// message no more than a small error's does.
inline constexpr std::size_t kErrorBodyMessageHead = kJournalTextLimit;

struct ErrorBodyHead {
  // Discarded where the head is not the beginning of one JSON value (a
  // syntax error, a nesting too deep, anything but white space after a
  // value that ended in it).
  nlohmann::json value = nlohmann::json(nlohmann::json::value_t::discarded);
  // The string the cut fell in, as a path from the value's root; none when
  // the cut fell elsewhere.
  std::optional<nlohmann::json::json_pointer> cut;

  // Whether `node` (a member or element of `value`) is the string the cut fell in.
  bool is_cut(const nlohmann::json& node) const;
};

ErrorBodyHead read_error_body_head(std::string_view head);

}  // namespace vestrano::platforms

#pragma once
// Reading a command's arguments from the invocation's JSON object.
//
//   auto id = read_arg<std::int64_t>(ctx, "offerId");
//   if (!id) co_return std::unexpected(id.error());
//
// A failure is the whole invalid-arguments text:
//   invalid args `<key>` for command `<name>`: <message>
// where the message is the missing-key or bytes-payload message, or the
// decoder's own message. std::optional<T> arguments may be missing or null.
// A value its own type refuses with a code of the catalogue (a search past
// its bound, core/search_text.hpp) answers that failure as it stands, so that
// the page can say what was wrong.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "core/error_codes.hpp"
#include "core/expected.hpp"
#include "core/json/json.hpp"

namespace vestrano::commands {

// A calendar date written year-month-day ("2025-01-31").
struct DateText {
  std::string value;
};
// A decimal number written as a JSON string ("12.50").
struct DecimalText {
  std::string value;
};

// Decoders of one JSON value into the program's type; the error is the
// decoding message. Records, enumerations and unions declared for the record
// codec (core/json) are read by it; the plain kinds have decoders below.
template <class T>
struct ArgDecoder {
  static Expected<T, std::string> decode(const nlohmann::json& v) {
    auto value = json::read<T>(v);
    if (!value) return std::unexpected(std::move(value.error().message));
    return std::move(*value);
  }
};

// A short description of a JSON value for messages: `string "x"`, `integer 5`.
std::string describe_json(const nlohmann::json& value);
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

template <>
struct ArgDecoder<std::string> {
  static Expected<std::string, std::string> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<bool> {
  static Expected<bool, std::string> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<std::int64_t> {
  static Expected<std::int64_t, std::string> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<std::uint64_t> {
  static Expected<std::uint64_t, std::string> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<std::uint32_t> {
  static Expected<std::uint32_t, std::string> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<std::filesystem::path> {
  static Expected<std::filesystem::path, std::string> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<DateText> {
  static Expected<DateText, std::string> decode(const nlohmann::json& v);
};
template <>
struct ArgDecoder<DecimalText> {
  static Expected<DecimalText, std::string> decode(const nlohmann::json& v);
};

template <class T>
struct ArgDecoder<std::vector<T>> {
  static Expected<std::vector<T>, std::string> decode(const nlohmann::json& v) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& element : v) {
      auto item = ArgDecoder<T>::decode(element);
      if (!item) return std::unexpected(std::move(item.error()));
      out.push_back(std::move(*item));
    }
    return out;
  }
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view message);

// Reads the argument `key` of the invocation as T.
template <class T>
Expected<T, std::string> read_arg(const CommandContext& ctx, std::string_view key) {
  const auto& inv = ctx.invocation;
  auto fail_with = [&](std::string message) {
    if (err::is_coded_failure(message)) return std::unexpected(std::move(message));
    return std::unexpected(invalid_args_text(key, ctx.command, message));
  };
  if (inv.bytes_payload) {
    return fail_with(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                 ctx.command, key));
  }
  const nlohmann::json* value = nullptr;
  if (inv.args.is_object()) {
    if (auto it = inv.args.find(key); it != inv.args.end()) value = &*it;
  }
  if constexpr (is_optional<T>::value) {
    if (!value || value->is_null()) return T{};
    auto decoded = ArgDecoder<typename T::value_type>::decode(*value);
    if (!decoded) return fail_with(std::move(decoded.error()));
    return T{std::move(*decoded)};
  } else {
    if (!value) return fail_with(fmt::format("command {} missing required key {}", ctx.command, key));
    auto decoded = ArgDecoder<T>::decode(*value);
    if (!decoded) return fail_with(std::move(decoded.error()));
    return std::move(*decoded);
  }
}

}  // namespace vestrano::commands

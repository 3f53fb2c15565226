/*
 * Turns bytes into Base64 text and back, for the standard and the URL-safe alphabet. Both encoders
 * share one routine and both decoders another, differing in alphabet and fill; the standard
 * decoder checks and strips the fill first, so the shared part sees bare characters. The size
 * check repeats the decoder's refusals without building the bytes, so a rule changed in one must
 * change in the other.
 */
#include "core/base64.hpp"

#include <array>
#include <cstdint>

namespace vestrano::base64 {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrl =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Maps a character to its 6-bit value, or -1 outside the alphabet; "=" is outside both.
constexpr std::array<std::int8_t, 256> reverse(std::string_view alphabet) {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kStandardReverse = reverse(kStandard);
constexpr auto kUrlReverse = reverse(kUrl);

// Three bytes give four characters; one or two left over give two or three. The byte 0x41 becomes
// "QQ==" with fill and "QQ" without.
std::string encode_with(std::string_view bytes, std::string_view alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
    out += alphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    if (rest == 2) out += alphabet[v >> 6 & 63];
    if (pad) out.append(rest == 1 ? 2 : 1, '=');
  }
  return out;
}

// Decodes a text without fill whose length mod 4 is not 1.
std::optional<std::string> decode_unpadded(std::string_view text, const std::array<std::int8_t, 256>& table) {
  // One character over a group holds 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    std::int8_t v = table[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    // Old bits run off the top of acc harmlessly: at most 12 low bits are still unread.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(acc >> bits & 0xff);
    }
  }
  // Leftover bits of the last character must be zero.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

// decode_unpadded's rules without its output.
std::optional<std::size_t> unpadded_size(std::string_view text, const std::array<std::int8_t, 256>& table) {
  if (text.size() % 4 == 1) return std::nullopt;
  for (char c : text)
    if (table[static_cast<unsigned char>(c)] < 0) return std::nullopt;
  // Unused bits in the last character: 4 after two odd characters (12 mod 8), 2 after three (18
  // mod 8). "QR" is refused, as R is 17 and its low four bits are 0001.
  const std::size_t bits = text.size() % 4 * 6 % 8;
  if (bits > 0 && !text.empty()) {
    const auto last = static_cast<std::uint32_t>(table[static_cast<unsigned char>(text.back())]);
    if ((last & ((1u << bits) - 1)) != 0) return std::nullopt;
  }
  // Two odd characters add one byte and three add two, so 6 characters give 3 + 1 = 4.
  return text.size() / 4 * 3 + (text.size() % 4 == 0 ? 0 : text.size() % 4 - 1);
}

}  // namespace

std::string encode(std::string_view bytes) { return encode_with(bytes, kStandard, true); }

std::optional<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // At most two "=" are taken off; a third stays in the text and is refused by the table.
  std::size_t fill = 0;
  while (fill < 2 && fill < text.size() && text[text.size() - 1 - fill] == '=') ++fill;
  return decode_unpadded(text.substr(0, text.size() - fill), kStandardReverse);
}

std::optional<std::size_t> decoded_size(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t fill = 0;
  while (fill < 2 && fill < text.size() && text[text.size() - 1 - fill] == '=') ++fill;
  return unpadded_size(text.substr(0, text.size() - fill), kStandardReverse);
}

std::string encode_url(std::string_view bytes) { return encode_with(bytes, kUrl, false); }

std::optional<std::string> decode_url(std::string_view text) {
  return decode_unpadded(text, kUrlReverse);
}

}  // namespace vestrano::base64

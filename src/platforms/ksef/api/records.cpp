/*
 * Turns KSeF's date-time and base64 text into typed values and plugs the byte form into the JSON
 * codec. The two parse functions answer nullopt for text they refuse; the codec turns that into an
 * invalid-value failure on the Reader and leaves its output untouched.
 */
#include "platforms/ksef/api/records.hpp"

#include "core/base64.hpp"

namespace vestrano::ksef {

std::optional<KsefDateTime> parse_ksef_date_time(std::string_view text) {
  // An offset is required ("Z" or ±HH:MM), and the hours of it stay below 24.
  if (text.size() < 20) return std::nullopt;
  const char last = text.back();
  if (last != 'Z' && last != 'z') {
    // Nineteen characters of date and time plus six of offset; the test also keeps the substr
    // below in range.
    if (text.size() < 25) return std::nullopt;
    const auto offset = text.substr(text.size() - 6);
    if ((offset[0] != '+' && offset[0] != '-') || offset[3] != ':') return std::nullopt;
    if (offset[1] < '0' || offset[1] > '2' || (offset[1] == '2' && offset[2] > '3')) return std::nullopt;
  }
  auto utc = parse_rfc3339(text);
  if (!utc) return std::nullopt;
  return KsefDateTime{*utc, std::string(text)};
}

std::optional<std::string> decode_ksef_base64(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::string padded(text);
  // Six characters gain two '=', seven gain one, and eight gain none thanks to the outer modulo.
  if (!text.ends_with('=')) padded.append((4 - text.size() % 4) % 4, '=');
  return base64::decode(padded);
}

}  // namespace vestrano::ksef

namespace vestrano::json {

bool Codec<ksef::KsefBytes>::read(Reader& r, ksef::KsefBytes& out) {
  std::string_view text;
  if (!r.read_string(text, kExpected)) return false;
  auto bytes = ksef::decode_ksef_base64(text);
  if (!bytes) return r.fail_invalid_value(Reader::describe_string(text), kExpected);
  out.bytes = std::move(*bytes);
  return true;
}

void Codec<ksef::KsefBytes>::write(Writer& w, const ksef::KsefBytes& value) { w.string(base64::encode(value.bytes)); }

}  // namespace vestrano::json

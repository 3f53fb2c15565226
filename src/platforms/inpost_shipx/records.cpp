#include "platforms/inpost_shipx/records.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace vestrano::inpost_shipx {

const std::vector<InpostShipxV1Service>& InpostShipxV1ListServicesResponse::services() const {
  if (const auto* plain = std::get_if<std::vector<InpostShipxV1Service>>(this)) return *plain;
  return std::get<InpostShipxV1ListServicesPaged>(*this).items;
}

}  // namespace vestrano::inpost_shipx

namespace vestrano::json {

bool Codec<inpost_shipx::ShipxDecimal>::read(Reader& r, inpost_shipx::ShipxDecimal& out) {
  double d = 0;
  if (!detail::read_double(r, d, "f32")) return false;
  // Beyond the single-precision range the nearest value is an infinity.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (d > kMax) out.value = std::numeric_limits<float>::infinity();
  else if (d < -kMax) out.value = -std::numeric_limits<float>::infinity();
  else out.value = static_cast<float>(d);
  return true;
}

void Codec<inpost_shipx::ShipxRequestDecimal>::write(Writer& w, const inpost_shipx::ShipxRequestDecimal& v) {
  if (!std::isfinite(v.value)) {
    w.null();
    return;
  }
  // The shortest text of the single-precision value, read back as a double,
  // is written by the writer's shortest double form (10 -> 10.0, 0.1 -> 0.1).
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v.value);
  double shortest = 0;
  std::from_chars(buffer, ec == std::errc() ? end : buffer, shortest);
  w.number(shortest);
}

bool Codec<inpost_shipx::InpostShipxV1PointAddress>::read(Reader& r, inpost_shipx::InpostShipxV1PointAddress& out) {
  constexpr std::string_view kExpected = "struct InpostShipxV1PointAddress";
  Token t;
  if (!r.peek(t)) return false;
  if (t != Token::Object) return r.invalid_type(kExpected);
  if (!r.begin_object()) return false;
  bool seen[2] = {false, false};
  for (;;) {
    bool more = false;
    std::string_view key;
    if (!r.next_key(more, key)) return false;
    if (!more) break;
    int i = key == "line1" || key == "line_1" ? 0 : key == "line2" || key == "line_2" ? 1 : -1;
    if (i < 0) {
      if (!r.colon() || !r.skip()) return false;
      continue;
    }
    if (seen[i]) {
      r.fail_duplicate_field(i == 0 ? "line1" : "line2");
      return r.close_failed(false);
    }
    seen[i] = true;
    if (!r.colon()) return false;
    if (!Codec<std::optional<std::string>>::read(r, i == 0 ? out.line1 : out.line2)) return r.close_failed(false);
  }
  return r.end_object();
}

void Codec<inpost_shipx::InpostShipxV1PointAddress>::write(Writer& w, const inpost_shipx::InpostShipxV1PointAddress& v) {
  w.begin_object();
  if (v.line1) {
    w.key("line1");
    w.string(*v.line1);
  }
  if (v.line2) {
    w.key("line2");
    w.string(*v.line2);
  }
  w.end_object();
}

}  // namespace vestrano::json

JSON_INSTANTIATE(vestrano::inpost_shipx::InpostShipxV1GetShipmentResponse);

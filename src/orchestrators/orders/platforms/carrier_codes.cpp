#include "orchestrators/orders/platforms/carrier_codes.hpp"

#include <initializer_list>
#include <utility>
#include <string>

#include "core/unicode_text.hpp"

namespace vestrano::orders {

CarrierCodes normalize_carrier_code(std::string_view text) {
  const std::string lower = platforms::lower_unicode(text);
  auto has = [&](std::initializer_list<std::string_view> words) {
    for (auto w : words)
      if (lower.find(w) != std::string::npos) return true;
    return false;
  };
  CarrierCodes out{"other", std::nullopt};
  if (has({"inpost", "paczkomat"})) out = {"inpost", has({"kurier"}) ? "inpost_kurier" : "inpost_paczkomat"};
  else if (has({"dpd"})) out = {"dpd", has({"pickup", "punkt", "automat"}) ? "dpd_pickup" : "dpd_classic"};
  else if (has({"dhl"})) out = {"dhl", has({"pop", "punkt", "automat", "box"}) ? "dhl_pop" : "dhl_parcel"};
  else if (has({"orlen"})) out = {"orlen", "orlen_paczka"};
  else if (has({"pocztex", "poczta"}))
    out = {"poczta-polska", has({"punkt", "odbiór", "automat"}) ? "poczta_polska_punkt" : "poczta_polska"};
  else if (has({"gls"})) out = {"gls", "gls_kurier"};
  else if (has({"ups"})) out = {"ups", "ups_standard"};
  else if (has({"fedex"})) out = {"fedex", "fedex_kurier"};
  else if (has({"packeta"})) out = {"packeta", std::nullopt};
  if (has({"allegro one", "one box", "one punkt", "one kurier"})) out.service = "allegro_one";
  return out;
}

std::string_view carrier_display_name(std::string_view code) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"inpost", "InPost"}, {"dpd", "DPD"},   {"dhl", "DHL"},     {"orlen", "Orlen Paczka"},
      {"poczta-polska", "Poczta Polska"},     {"gls", "GLS"},     {"ups", "UPS"},
      {"fedex", "FedEx"},   {"packeta", "Packeta"}, {"other", "inny przewoźnik"}};
  for (const auto& [known, name] : kNames)
    if (known == code) return name;
  return code;
}

}  // namespace vestrano::orders

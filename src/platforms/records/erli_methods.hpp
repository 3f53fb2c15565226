#pragma once
// Erli shipping method codes: a method text is recognised only when it equals
// one of the known names exactly, letter case included; its code is its place
// in the list, from 0.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vestrano::platforms {

inline constexpr std::array<std::string_view, 51> kErliShippingMethods{
  "erliPaczkomat",
  "erliOrlenPaczkaS",
  "erliOrlenPaczkaM",
  "erliOrlenPaczkaL",
  "erliDHLPunktyOdbioru5kg",
  "erliDHLPunktyOdbioru10kg",
  "erliDHLPunktyOdbioru25kg",
  "erliKurier24InPost10kg",
  "erliKurier24InPost15kg",
  "erliKurier24InPost20kg",
  "erliKurier24InPost30kg",
  "erliDHL5kg",
  "erliDHL10kg",
  "erliDHL20kg",
  "erliDHL32kg",
  "erliPocztexPunktyS",
  "erliPocztexPunktyM",
  "erliPocztexPunktyL",
  "erliPocztexPunktyXL",
  "erliPocztexKurierS",
  "erliPocztexKurierM",
  "erliPocztexKurierL",
  "erliPocztexKurierXL",
  "erliPocztexKurier2XL",
  "erliDPDPickup5kg",
  "erliDPDPickup10kg",
  "erliDPDPickup15kg",
  "erliDPDPickup20kg",
  "erliDPDPickup25kg",
  "erliDPDPickup31,5kg",
  "erliKurier24InPost40kg",
  "erliKurier24InPost50kg",
  "erliPocztexD2DKurierS",
  "erliPocztexD2DKurierM",
  "erliPocztexD2DKurierL",
  "erliPocztexD2DKurierXL",
  "erliPocztexD2DKurier2XL",
  "erliPocztexD2DKurier3XL",
  "erliDPDKurier5kg",
  "erliDPDKurier10kg",
  "erliDPDKurier15kg",
  "erliDPDKurier20kg",
  "erliDPDKurier25kg",
  "erliDPDKurier31,5kg",
  "erliDPDKurier40kg",
  "erliDPDKurier50kg",
  "erliDPDKurier100kg",
  "erliDPDKurier200kg",
  "erliDPDKurier300kg",
  "erliDPDKurier500kg",
  "erliDPDKurier700kg"};

// The code of a method text, none when the text is not a known method.
std::optional<std::size_t> erli_shipping_method_code(std::string_view method);

}  // namespace vestrano::platforms

// The pure Allegro steps of sending a parcel: phone and country forms, the
// carrier keyword table, the identity of a delivery service and the failure
// text of a rejected shipment command.
#include <array>
#include <utility>

#include <fmt/format.h>
#include <utf8proc.h>

#include "core/error_codes.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/common/unicode_text.hpp"

namespace vestrano::platforms {

namespace {

// Keyword to carrier code; the first row that matches any word wins.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kCarrierKeywords = {{
    {"inpost", "inpost"},
    {"dhl", "dhl"},
    {"dpd", "dpd"},
    {"orlen", "orlen"},
    {"pocztex", "poczta-polska"},
    {"poczta", "poczta-polska"},
    {"gls", "gls"},
    {"ups", "ups"},
    {"fedex", "fedex"},
    {"packeta", "packeta"},
}};

bool is_letter_or_digit(utf8proc_int32_t cp) {
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT: case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

// Maximal runs of letters and digits of any script.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      n = 1;
      cp = -1;
    }
    if (cp >= 0 && is_letter_or_digit(cp)) {
      current.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
    } else if (!current.empty()) {
      words.push_back(std::move(current));
      current.clear();
    }
    p += n;
    left -= n;
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::string command_error_text(const std::vector<AllegroError400>& errors, std::string_view fallback) {
  std::string joined;
  bool any = false;
  for (const auto& e : errors) {
    const auto& text = e.userMessage ? e.userMessage : e.message;
    if (!text || trim_unicode(*text).empty()) continue;
    if (any) joined += "; ";
    joined += *text;
    any = true;
  }
  if (!any) return std::string(fallback);
  return "\tAllegro: " + joined;
}

}  // namespace

std::string normalize_phone_number(std::string_view phone, std::string_view country) {
  std::string trimmed = trim_unicode(phone);
  std::string digits;
  for (char c : trimmed)
    if (c >= '0' && c <= '9') digits.push_back(c);
  if (!trimmed.empty()) {
    if (trimmed.front() == '+') return "+" + digits;
    if (trimmed.size() >= 2 && trimmed.starts_with("00")) return "+" + digits.substr(2);
  }
  const bool poland = country.size() == 2 && (country[0] == 'p' || country[0] == 'P') &&
                      (country[1] == 'l' || country[1] == 'L');
  if (poland && digits.size() == 9) return "+48" + digits;
  return trimmed;
}

std::string normalize_allegro_country_code(std::string_view country) {
  std::string code = trim_unicode(country);
  for (char& c : code)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return code.empty() ? std::string("PL") : code;
}

std::optional<std::string_view> carrier_code_from_text(std::string_view text) {
  std::string lowered = lower_unicode(text);
  for (char& c : lowered)
    if (c == '_') c = ' ';
  const auto words = words_of(lowered);
  for (const auto& [keyword, code] : kCarrierKeywords)
    for (const auto& word : words)
      if (word == keyword) return code;
  return std::nullopt;
}

std::string_view carrier_code_from_names(std::string_view a, std::string_view b, std::string_view c) {
  for (std::string_view text : {a, b, c})
    if (auto code = carrier_code_from_text(text)) return *code;
  return "other";
}

std::optional<std::uint64_t> allegro_delivery_option_id(const AllegroDeliveryProposalDto& proposal,
                                                        const AllegroCheckoutForm& form) {
  if (!proposal.suggestedInput) return std::nullopt;
  const auto& suggested = *proposal.suggestedInput;
  std::optional<std::string> method_id;
  if (form.delivery && form.delivery->method && form.delivery->method->id) method_id = *form.delivery->method->id;
  else if (suggested.deliveryMethodId) method_id = *suggested.deliveryMethodId;
  if (!method_id || method_id->empty()) return std::nullopt;
  const std::string text = fmt::format("{}|{}", *method_id, suggested.credentialsId.value_or(""));
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash & 0x1FFFFFFFFFFFFFULL;
}

std::string allegro_create_command_error_text(const std::vector<AllegroError400>& errors) {
  return command_error_text(errors, err::allegro_shipment_rejected);
}

std::string allegro_cancel_command_error_text(const std::vector<AllegroError400>& errors) {
  return command_error_text(errors, err::shipment_cancel_rejected);
}

}  // namespace vestrano::platforms

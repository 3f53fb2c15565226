// The pure Allegro steps of sending a parcel: phone and country forms, the
// carrier code of a text, the identity of a delivery service and the failure
// text of a rejected shipment command.
#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "db/helpers/delivery_fit.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "core/unicode_text.hpp"

namespace vestrano::platforms {

namespace {

// Joins the usable messages with "; ", or returns the fallback when there are none. The messages
// "A" and "B" give a tab followed by "Allegro: A; B"; the fallback gets neither tab nor prefix.
std::string command_error_text(const std::vector<AllegroError400>& errors, std::string_view fallback) {
  std::string joined;
  bool any = false;
  for (const auto& e : errors) {
    // The user message wins whenever it is present. If it is present but blank, the entry is
    // skipped and its other message is not consulted.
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

// Tries the forms in turn: a leading plus, a leading "00", then nine digits for Poland. With the
// country PL, "123 456 789" and "0048 123 456 789" both become "+48123456789". A number that fits
// none of them comes back trimmed, with its separators kept.
std::string normalize_phone_number(std::string_view phone, std::string_view country) {
  std::string trimmed = trim_unicode(phone);
  std::string digits;
  for (char c : trimmed)
    if (c >= '0' && c <= '9') digits.push_back(c);
  if (!trimmed.empty()) {
    if (trimmed.front() == '+') return "+" + digits;
    // The text starts with two zeros, so digits does too, and substr(2) stays in range.
    if (trimmed.size() >= 2 && trimmed.starts_with("00")) return "+" + digits.substr(2);
  }
  const bool poland = country.size() == 2 && (country[0] == 'p' || country[0] == 'P') &&
                      (country[1] == 'l' || country[1] == 'L');
  if (poland && digits.size() == 9) return "+48" + digits;
  return trimmed;
}

// A blank country becomes PL. Nothing else is checked, so "poland" comes back as "POLAND"; only
// the letters a to z are changed.
std::string normalize_allegro_country_code(std::string_view country) {
  std::string code = trim_unicode(country);
  for (char& c : code)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return code.empty() ? std::string("PL") : code;
}

std::optional<std::string_view> carrier_code_from_text(std::string_view text) {
  // The carrier keyword table is the one of the local data's carrier codes.
  const std::string_view code = db::carrier_code_from_names(text, {}, {});
  // The table's catch-all "other" is turned into no value, so callers can test whether a carrier
  // was recognised.
  if (code == "other") return std::nullopt;
  return code;
}

std::optional<std::uint64_t> allegro_delivery_option_id(const AllegroDeliveryProposalDto& proposal,
                                                        const AllegroCheckoutForm& form) {
  if (!proposal.suggestedInput) return std::nullopt;
  const auto& suggested = *proposal.suggestedInput;
  std::optional<std::string> method_id;
  // The method on the order comes before the suggested one. An id that is present but empty on the
  // order ends in no result, without trying the suggestion.
  if (form.delivery && form.delivery->method && form.delivery->method->id) method_id = *form.delivery->method->id;
  else if (suggested.deliveryMethodId) method_id = *suggested.deliveryMethodId;
  if (!method_id || method_id->empty()) return std::nullopt;
  // Absent and empty credentials give the same text, and so the same id. Changing the separator or
  // the order would change the resulting ids.
  const std::string text = fmt::format("{}|{}", *method_id, suggested.credentialsId.value_or(""));
  // This is 64-bit FNV-1a, which depends on the bytes alone, so the same pair gives the same id in
  // each run, unlike std::hash, which promises no such thing.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  // Keeps the low 53 bits, a range in which a double, and so a JavaScript number, holds each
  // integer exactly.
  return hash & 0x1FFFFFFFFFFFFFULL;
}

std::string allegro_create_command_error_text(const std::vector<AllegroError400>& errors) {
  return command_error_text(errors, err::allegro_shipment_rejected);
}

std::string allegro_cancel_command_error_text(const std::vector<AllegroError400>& errors) {
  return command_error_text(errors, err::shipment_cancel_rejected);
}

}  // namespace vestrano::platforms

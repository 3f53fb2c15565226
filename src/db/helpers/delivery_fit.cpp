/*
 * Derives a carrier code from free text and orders delivery services by how well they suit a
 * parcel. The code comes from splitting each text into lower-case words and looking for known
 * keywords among them. For the ordering, each service's limits are first chosen and scaled, then
 * used both for the fit test behind its rank and for the weight that breaks ties. Fit testing
 * itself does no such scaling, so box limits must be prepared before they reach it.
 */
#include "db/helpers/delivery_fit.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <compare>
#include <utility>

namespace vestrano::db {

namespace {

// The order matters when one text holds several keywords: "GLS DHL" gives "dhl", as that entry
// comes first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kKeywords{{
    {"inpost", "inpost"}, {"dhl", "dhl"}, {"dpd", "dpd"}, {"orlen", "orlen"},
    {"pocztex", "poczta-polska"}, {"poczta", "poczta-polska"}, {"gls", "gls"},
    {"ups", "ups"}, {"fedex", "fedex"}, {"packeta", "packeta"},
}};

// The words of the text: lower-cased, "_" as a space, split at every
// character that is neither a letter nor a digit.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    auto n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {  // an invalid byte separates words
      n = 1;
      cp = ' ';
    }
    p += n;
    left -= n;
    if (cp == '_') cp = ' ';
    auto category = utf8proc_category(cp);
    // Combining marks are in neither range, so they split words as punctuation does.
    // "DHL_Kurier24" becomes "dhl" and "kurier24".
    bool alnum = (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO) ||
                 (category >= UTF8PROC_CATEGORY_ND && category <= UTF8PROC_CATEGORY_NO);
    if (!alnum) {
      if (!current.empty()) words.push_back(std::exchange(current, {}));
      continue;
    }
    utf8proc_uint8_t buf[4];
    auto len = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    current.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

double weight_limit(const ServiceLimits& limits) {
  if (auto* box = std::get_if<BoxLimits>(&limits)) return box->weight;
  if (auto* ls = std::get_if<LengthAndSum>(&limits)) return ls->values[2];
  // Unlimited services get the largest double, which places them after the limited ones in an
  // ascending sort.
  return std::numeric_limits<double>::max();
}

// The limits a service is tested with; small box limits are in decimetres.
ServiceLimits limits_used(const RankingContext& context, const DeliveryService& service) {
  ServiceLimits limits = service.limits;
  if (context.use_second_limits && service.second_limits) limits = *service.second_limits;
  if (auto* box = std::get_if<BoxLimits>(&limits)) {
    double largest = std::max({box->sides[0], box->sides[1], box->sides[2]});
    // Sides of 64, 38 and 41 become 640, 380 and 410, while a box whose largest side is 250 or
    // more stays as it is. The test uses the largest side, so all three are scaled together or not
    // at all.
    if (largest < 250)
      for (auto& side : box->sides) side *= 10;
  }
  return limits;
}

}  // namespace

std::string_view carrier_code_from_names(std::string_view first, std::string_view second,
                                         std::string_view third) {
  for (auto text : {first, second, third}) {
    auto words = words_of(text);
    for (const auto& [keyword, code] : kKeywords)
      if (std::find(words.begin(), words.end(), keyword) != words.end()) return code;
  }
  return "other";
}

bool parcel_fits(const ServiceLimits& limits, const Parcel& parcel) {
  auto sides = parcel.sides;
  // Sorting both the parcel and the box lets the parcel be turned to fit. strong_order is a total
  // order even with NaN, which std::sort needs from its comparator.
  std::sort(sides.begin(), sides.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
  if (std::holds_alternative<Unlimited>(limits)) return true;
  if (auto* ls = std::get_if<LengthAndSum>(&limits)) {
    // Only the lengths are multiplied by 10; the weight is compared as given.
    return parcel.weight <= ls->values[2] && sides[2] <= 10 * ls->values[0] &&
           sides[0] + sides[1] + sides[2] <= 10 * ls->values[1];
  }
  const auto& box = std::get<BoxLimits>(limits);
  auto limit = box.sides;
  std::sort(limit.begin(), limit.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
  return parcel.weight <= box.weight && sides[2] <= limit[2] && sides[1] <= limit[1] && sides[0] <= limit[0];
}

int service_rank(const RankingContext& context, const DeliveryService& service) {
  // Either id is enough, so other services of the chosen carrier rank with the chosen method.
  if (service.service_id == context.chosen_method_id || service.carrier_id == context.chosen_carrier_id)
    return parcel_fits(limits_used(context, service), context.parcel) ? 0 : 1;
  return 2;
}

void sort_services(const RankingContext& context, std::vector<DeliveryService>& services) {
  struct Keyed {
    int rank;
    double weight;
    DeliveryService* service;
  };
  std::vector<Keyed> keyed;
  // Ranks and weights are computed once per service. The pointers refer into the vector, which
  // must not change until the sorted copy is built.
  for (auto& s : services) keyed.push_back({service_rank(context, s), weight_limit(limits_used(context, s)), &s});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.rank == 2 && a.service->carrier_id != b.service->carrier_id)
      return a.service->carrier_id < b.service->carrier_id;
    // Among services the parcel does not fit, the highest weight limit comes first; elsewhere the
    // lowest does.
    if (a.weight != b.weight) return a.rank == 1 ? a.weight > b.weight : a.weight < b.weight;
    return a.service->service_id < b.service->service_id;
  });
  std::vector<DeliveryService> sorted;
  // Elements are moved out only after sorting, since the comparator reads their ids through the
  // pointers.
  for (auto& k : keyed) sorted.push_back(std::move(*k.service));
  services = std::move(sorted);
}

}  // namespace vestrano::db

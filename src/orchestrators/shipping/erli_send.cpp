#include "orchestrators/shipping/erli_send.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/unicode_text.hpp"
#include "orchestrators/shipping/erli_label.hpp"
#include "platforms/erli/api/shipping.hpp"

namespace vestrano::shipping {

namespace er = erli;

namespace {

std::string carrier_code_of_operator(std::string_view op) {
  if (op == "DHL") return "dhl";
  if (op == "DPD") return "dpd";
  if (op == "RUCH") return "orlen";
  if (op == "INPOST") return "inpost";
  if (op == "POCZTA") return "poczta-polska";
  return "other";
}

// The first `count` characters (code points) of UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t i = 0, seen = 0;
  while (i < text.size() && seen < count) {
    const auto c = static_cast<unsigned char>(text[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++seen;
  }
  return std::string(text.substr(0, std::min(i, text.size())));
}

std::size_t character_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::int32_t grams_of(double kilograms) {
  const double grams = std::round(kilograms * 1000);
  std::int32_t value = 0;
  if (std::isnan(grams)) value = 0;
  else if (grams >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) value = std::numeric_limits<std::int32_t>::max();
  else if (grams <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) value = std::numeric_limits<std::int32_t>::min();
  else value = static_cast<std::int32_t>(grams);
  return std::max(value, 10);
}

bool parcel_errors(const er::ErliParcelResponse& parcel) { return parcel.errors && !parcel.errors->empty(); }

bool has_tracking(const er::ErliParcelResponse& parcel) {
  return parcel.trackingNumber && !platforms::trim_unicode(*parcel.trackingNumber).empty();
}

CarrierSendResult erli_outcome(const er::ErliListedShippingMethod& method,
                               const std::vector<er::ErliParcelResponse>& parcels, std::optional<std::string> label) {
  std::vector<std::string> errors;
  for (const auto& parcel : parcels)
    if (parcel.errors)
      for (const auto& e : *parcel.errors) errors.push_back(e.errorMessage);
  if (!errors.empty()) return CarrierRejected{fmt::format("Erli: {}", fmt::join(errors, "; "))};
  CarrierSendOutcome outcome;
  outcome.carrier = carrier_code_of_operator(method.operator_);
  outcome.service_name = method.name;
  if (!parcels.empty() && parcels.front().id) outcome.external_id = std::to_string(*parcels.front().id);
  bool cancellable = true;
  for (const auto& parcel : parcels) {
    outcome.parcels.push_back({parcel.trackingNumber.value_or(""), std::nullopt, std::nullopt});
    cancellable = cancellable && (parcel.status == er::ErliParcelStatus::Preparing ||
                                  parcel.status == er::ErliParcelStatus::ReadyToSend);
  }
  outcome.cancellable = cancellable;
  if (label && !outcome.parcels.empty()) outcome.parcels.front().label = std::move(label);
  return outcome;
}

}  // namespace

Result<er::ErliParcelRequest> build_erli_parcel(const records::SendParcelCarrierParams& params,
                                                const std::string& order_id,
                                                const er::ErliListedShippingMethod& method) {
  if (params.parcels.size() != 1) return fail(err::code_error(err::erli_single_parcel_only));
  auto type = er::match_erli_shipping_type_id(method.id);
  if (!type)
    return fail(err::code_with_detail_error(err::erli_shipment_method_unsupported, nlohmann::json{{"method", method.name}}));
  er::ErliParcelRequest request;
  request.orderId = order_id;
  request.shipping.typeId = *type;
  const auto note = platforms::trim_unicode(params.notes.labelText);
  if (character_count(note) >= 3) request.shipping.additionalInformation = first_characters(note, 100);

  const auto& parcel = params.parcels.front();
  auto width = parse_parcel_dimension(parcel.width, err::parcel_width_required);
  if (!width) return fail(std::move(width.error()));
  auto height = parse_parcel_dimension(parcel.height, err::parcel_height_required);
  if (!height) return fail(std::move(height.error()));
  auto length = parse_parcel_dimension(parcel.length, err::parcel_length_required);
  if (!length) return fail(std::move(length.error()));
  auto weight = parse_parcel_dimension(parcel.weight, err::parcel_weight_required);
  if (!weight) return fail(std::move(weight.error()));
  request.dimensions.width = std::round(*width * 10);
  request.dimensions.height = std::round(*height * 10);
  request.dimensions.length = std::round(*length * 10);
  request.dimensions.weight = grams_of(*weight);

  const bool to_point = std::holds_alternative<records::SendParcelPlacePoint>(params.destination);
  const auto limit = er::effective_erli_parcel_limit(method, to_point);
  er::ErliParcelSize size;
  size.sides_mm[0] = request.dimensions.width;
  size.sides_mm[1] = request.dimensions.height;
  size.sides_mm[2] = request.dimensions.length;
  size.weight_g = request.dimensions.weight;
  if (!er::erli_parcel_limit_fits(limit, size))
    return fail(err::code_with_detail_error(
        err::erli_parcel_over_limit,
        nlohmann::json{{"method", method.name}, {"limits", limit ? er::erli_parcel_limit_text(*limit) : std::string()}}));
  if (!to_point && parcel.nonStandard) request.shipping.nonStandard = true;
  return request;
}

Task<CarrierSendResult> send_erli_parcel(const er::ErliClient& client, const records::SendParcelCarrierParams& params,
                                         std::optional<std::string> order_id, ErliSendOptions options) {
  auto step = [&](std::string_view name) {
    if (options.on_step) options.on_step(name);
  };
  if (!order_id) co_return not_sent(err::code_error(err::erli_shipment_order_only));
  auto methods = co_await er::fetch_erli_shipping_methods(client);
  if (!methods) co_return not_sent(methods.error().to_app_error());
  const er::ErliListedShippingMethod* method = nullptr;
  for (const auto& m : *methods)
    if (!method && static_cast<std::int64_t>(er::option_id_from_key(m.id)) == params.serviceId) method = &m;
  if (!method) co_return not_sent(err::code_error(err::erli_shipment_method_unavailable));
  auto request = build_erli_parcel(params, *order_id, *method);
  if (!request) co_return not_sent(std::move(request.error()));

  // From the create call on, the parcel may exist at Erli.
  auto created = co_await er::create_erli_parcel(client, std::move(*request));
  if (!created) {
    if (created.error().api()) co_return CarrierRejected{created.error().to_app_error().text()};
    co_return AppError::message(created.error().display())
        .context(fmt::format("paczka ERLI zamówienia {}: wynik nieznany", *order_id), TextOrigin::Built);
  }
  step("created");
  auto parcels = std::move(*created);

  auto& clock = client.clock ? *client.clock : http::system_policy_clock();
  const auto deadline = clock.now() + options.tracking_wait;
  for (auto& parcel : parcels) {
    while (!has_tracking(parcel) && !parcel_errors(parcel) && parcel.status != er::ErliParcelStatus::Canceled &&
           parcel.status != er::ErliParcelStatus::Error) {
      if (clock.now() + options.pause > deadline) break;
      co_await clock.sleep_until(clock.now() + options.pause);
      if (!parcel.id) break;
      auto read = co_await er::fetch_erli_parcel(client, *parcel.id);
      if (!read) {
        print_error_line(
            fmt::format("[erli] paczka {} utworzona, odczyt nieudany: {}", *parcel.id, read.error().display()));
        break;
      }
      if (read->id != parcel.id) break;
      parcel = std::move(*read);
    }
  }
  step("polled");

  if (parcels.size() != 1)
    co_return AppError::message("ERLI nie potwierdziło jednej utworzonej paczki; sprawdź zamówienie w ERLI");
  auto& parcel = parcels.front();
  std::optional<std::string> label;
  if (!parcel_errors(parcel)) {
    if (parcel.status == er::ErliParcelStatus::Canceled || parcel.status == er::ErliParcelStatus::Error)
      co_return AppError::message("ERLI zwróciło paczkę w stanie error/canceled; sprawdź zamówienie w ERLI");
    if (!parcel.id) co_return AppError::message("ERLI nie zwróciło id paczki; sprawdź zamówienie w ERLI");
    for (int attempt = 0; attempt < options.label_searches && !label; ++attempt) {
      if (attempt > 0) co_await clock.sleep_until(clock.now() + options.pause);
      auto found = co_await er::search_erli_parcels_by_order(client, *order_id);
      if (!found) {
        print_error_line(fmt::format("[erli] paczka nadana, wyszukanie etykiety po zamówieniu nieudane: {}",
                                     found.error().display()));
        continue;
      }
      for (auto& candidate : *found)
        if (candidate.id == parcel.id) parcel = std::move(candidate);
      if (parcel.shipping.waybills && !parcel.shipping.waybills->empty())
        label = co_await download_erli_label(options.label_http ? options.label_http : client.http,
                                             *parcel.shipping.waybills, options.label_origin);
    }
  }
  step("labelled");
  co_return erli_outcome(*method, parcels, std::move(label));
}

}  // namespace vestrano::shipping

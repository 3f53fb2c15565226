#include "orchestrators/shipping/label_refetch.hpp"

#include <map>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/error_report.hpp"
#include "core/integer.hpp"
#include "core/platform_names.hpp"
#include "core/runtime.hpp"
#include "db/repository/shipping/label_parcels.hpp"
#include "db/repository/shipping/senders.hpp"
#include "db/sqlite.hpp"
#include "labels/label_files.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "platforms/allegro/api/client.hpp"
#include "platforms/common/platform_errors.hpp"
#include "platforms/inpost_shipx/api/client.hpp"
#include "platforms/inpost_shipx/api/requests.hpp"

namespace vestrano::shipping {

namespace {

namespace sx = inpost_shipx;
using db::shipping::ParcelLabelSource;

bool looks_like_pdf(std::string_view body) { return body.size() >= 5 && body.substr(0, 5) == "%PDF-"; }

void report_refetch(std::string_view text) { report_error_line("labels", fmt::format("ponowne pobranie etykiety: {}", text)); }

std::string shipx_failure_text(const sx::ShipxError& e) {
  if (const auto* api = e.api()) return platforms::map_shipx_api_error(api->status, api->body, api->body_dropped);
  return sx::shipx_error_into_anyhow(e).full_text();
}

Task<std::optional<std::string>> shipx_label(const ShippingContext& context, server::VendorContext& vendor,
                                             const ParcelLabelSource& source) {
  auto shipment = parse_integer<std::int64_t>(source.external_id);
  if (!shipment) {
    report_refetch(fmt::format("ShipX: przesyłka „{}” bez numeru", source.external_id));
    co_return std::nullopt;
  }
  auto client = sx::new_shipx_client(vendor, context.http, context.carriers.shipx_api_url,
                                     context.carriers.inpost_points_url, source.account_id);
  auto organization = co_await sx::get_shipx_account_organization(client);
  if (!organization) {
    report_refetch("ShipX: " + shipx_failure_text(organization.error()));
    co_return std::nullopt;
  }
  sx::InpostShipxV1LabelsRequest request;
  request.shipment_ids.push_back(*shipment);
  auto fetched = co_await sx::fetch_shipx_labels(client, organization->id, request);
  if (!fetched) {
    report_refetch("ShipX: " + shipx_failure_text(fetched.error()));
    co_return std::nullopt;
  }
  if (!looks_like_pdf(fetched->body)) {
    report_refetch("ShipX nie zwrócił etykiety PDF");
    co_return std::nullopt;
  }
  co_return std::move(fetched->body);
}

enum class LabelCarrier { Shipx, Allegro };

// The carrier that keeps the label of a shipment the account sent, if any.
std::optional<LabelCarrier> label_carrier(const ParcelLabelSource& source) {
  auto platform = db::shipping::read_sending_platform(source.platform);
  if (!platform) return std::nullopt;
  if (platform->courier && platform->integration == platforms::CourierIntegration::Inpost) return LabelCarrier::Shipx;
  if (!platform->courier && platform->marketplace == platforms::MarketplacePlatform::Allegro)
    return LabelCarrier::Allegro;
  return std::nullopt;
}

Task<std::optional<std::string>> allegro_label(server::VendorContext& vendor, const ParcelLabelSource& source) {
  auto client = platforms::new_default_allegro_api_client(vendor, source.account_id);
  if (!client) {
    report_refetch("Allegro: " + client.error().full_text());
    co_return std::nullopt;
  }
  platforms::AllegroLabelRequestDto request;
  request.shipmentIds = {source.external_id};
  request.pageSize = platforms::AllegroLabelPageSize::A6;
  auto pdf = co_await platforms::download_allegro_shipment_labels(*client, request);
  if (!pdf) {
    report_refetch("Allegro: " + platforms::allegro_error_into_failure(pdf.error()).full_text());
    co_return std::nullopt;
  }
  if (!looks_like_pdf(*pdf)) {
    report_refetch("Allegro nie zwróciło etykiety PDF");
    co_return std::nullopt;
  }
  co_return std::move(*pdf);
}

}  // namespace

Result<std::vector<ParcelLabelSource>> list_refetchable_label_sources(db::Connection& conn, std::int64_t owner,
                                                                     const std::vector<std::int64_t>& parcel_ids) {
  auto sources = db::shipping::list_parcel_label_sources(conn, owner, parcel_ids);
  if (!sources) return fail(std::move(sources.error()));
  std::erase_if(*sources, [](const ParcelLabelSource& source) { return !label_carrier(source); });
  return std::move(*sources);
}

Task<Status> refetch_missing_labels(db::Db db, Runtime& runtime, std::int64_t owner,
                                    std::vector<std::int64_t> parcel_ids, std::filesystem::path folder,
                                    ShippingContext context, server::VendorContext& vendor) {
  std::erase_if(parcel_ids, [&](std::int64_t id) { return labels::existing_label_file(folder, id).has_value(); });
  if (parcel_ids.empty()) co_return Status{};
  auto read = [db, owner, ids = parcel_ids]() -> Result<std::vector<ParcelLabelSource>> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    return list_refetchable_label_sources(**conn, owner, ids);
  };
  auto sources = co_await run_blocking(runtime.blocking(), std::move(read));
  if (!sources) co_return fail(std::move(sources.error()));

  // One request per shipment: its label covers every parcel of it.
  std::map<std::pair<std::int64_t, std::string>, std::vector<const ParcelLabelSource*>> shipments;
  for (const auto& source : *sources) shipments[{source.account_id, source.external_id}].push_back(&source);
  for (const auto& shipment : shipments) {
    const auto& parcels = shipment.second;
    const auto& first = *parcels.front();
    std::optional<std::string> pdf;
    if (label_carrier(first) == LabelCarrier::Shipx)
      pdf = co_await shipx_label(context, vendor, first);
    else
      pdf = co_await allegro_label(vendor, first);
    if (!pdf) continue;
    for (const auto* parcel : parcels) {
      auto bytes = *pdf;
      auto store = [folder, id = parcel->parcel_id, bytes = std::move(bytes)]() {
        return labels::store_label_file(folder, id, bytes);
      };
      auto stored = co_await run_blocking(runtime.blocking(), std::move(store));
      if (!stored) co_return fail(std::move(stored.error()));
    }
  }
  co_return Status{};
}

}  // namespace vestrano::shipping

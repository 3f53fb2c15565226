/*
 * Finds which parcels of one shipped order have no label file in the given folder, fetches their
 * PDFs from the marketplace and stores them. The public function reads parcels and order source in
 * one blocking job, groups the parcels by platform text and account, and awaits the groups one
 * after another. Each group goes to the Allegro or the Erli routine, which returns pairs of parcel
 * id and PDF bytes and writes no file itself. A failed group returns what it has so far, so the
 * groups after it still run.
 */
#include "orchestrators/orders/order_details/order_labels.hpp"

#include <map>

#include <fmt/format.h>

#include "core/runtime.hpp"
#include "db/hooks.hpp"
#include "db/jobs.hpp"
#include "labels/label_files.hpp"
#include "orchestrators/shipping/erli_label.hpp"
#include "platforms/allegro/allegro_api.hpp"
#include "core/platform_names.hpp"
#include "core/unicode_text.hpp"
#include "platforms/erli/api/shipping.hpp"

namespace vestrano::orders {

namespace {

using namespace platforms;
using db::orders::ShippedOrderParcel;

using db::print_line;

// Both values come from one blocking read over one pooled connection, and either failing means no
// labels are fetched at all.
struct LabelInput {
  std::vector<ShippedOrderParcel> parcels;
  db::orders::OrderShippingSource source;
};

using Labels = std::vector<std::pair<std::int64_t, std::string>>;

// Takes one group's parcels and asks for each shipment once. A problem with one shipment skips
// just that shipment, while a missing client ends the group with an empty list. The parcels are
// held by reference across awaits, so the caller must keep them alive until the task is done.
Task<Labels> allegro_labels(const std::vector<ShippedOrderParcel>& parcels, std::int64_t account_id,
                            const AllegroClientFactory& clients) {
  Labels out;
  // Several parcels may belong to one shipment, so they are gathered under its id and share one
  // download. The pointers refer into the caller's vector, which must not change meanwhile.
  // Trimming just decides whether an id is blank; the key is the id as stored.
  std::map<std::string, std::vector<const ShippedOrderParcel*>> by_shipment;
  for (const auto& parcel : parcels)
    if (parcel.external_id && !trim_unicode(*parcel.external_id).empty())
      by_shipment[*parcel.external_id].push_back(&parcel);
  if (by_shipment.empty()) co_return out;
  auto client = clients(account_id);
  if (!client) {
    print_line(fmt::format("[order-labels] Allegro: {}", client.error().full_text()));
    co_return out;
  }
  for (const auto& [shipment_id, members] : by_shipment) {
    auto shipment = co_await get_allegro_shipment(*client, shipment_id);
    if (!shipment) {
      print_line(fmt::format("[order-labels] Allegro: {}", allegro_error_into_failure(shipment.error()).full_text()));
      continue;
    }
    // The answer has to carry the id that was asked for; a missing or different id would put
    // another shipment's label on these parcels.
    if (!shipment->id || *shipment->id != shipment_id) {
      print_line("[order-labels] Allegro: Allegro zwróciło inną przesyłkę");
      continue;
    }
    if (shipment->canceledDate && !shipment->canceledDate->empty()) continue;  // a cancelled shipment has no label
    // The shipment counts as ours when at least one member's tracking number equals a package's
    // waybill or a carrier waybill in its transporting info. One match is enough for the whole
    // group, and a shipment without packages never matches, so no label is requested for it.
    bool known = false;
    if (shipment->packages)
      for (const auto& package : *shipment->packages)
        for (const auto* parcel : members) {
          known = known || (package.waybill && *package.waybill == parcel->tracking_number);
          if (package.transportingInfo)
            for (const auto& info : *package.transportingInfo)
              known = known || (info.carrierWaybill && *info.carrierWaybill == parcel->tracking_number);
        }
    if (!known) continue;
    AllegroLabelRequestDto request;
    request.shipmentIds = {shipment_id};
    request.pageSize = AllegroLabelPageSize::A6;
    auto pdf = co_await download_allegro_shipment_labels(*client, request);
    if (!pdf) {
      print_line(fmt::format("[order-labels] Allegro: {}", allegro_error_into_failure(pdf.error()).full_text()));
      continue;
    }
    // The body is checked by its leading bytes, so an answer in some other format is not stored
    // under a PDF name.
    if (pdf->size() < 5 || !pdf->starts_with("%PDF-")) {
      print_line("[order-labels] Allegro: Allegro nie zwróciło etykiety PDF");
      continue;
    }
    // Each member gets the same document: parcels 7 and 8 of one shipment end up with two files of
    // equal content.
    for (const auto* parcel : members) out.emplace_back(parcel->parcel_id, *pdf);
  }
  co_return out;
}

// Looks the order up once by its reference and then matches remote parcels to local ones by
// tracking number. Without a reference there is nothing to search by, so it returns before a
// client is even made.
Task<Labels> erli_labels(const std::vector<ShippedOrderParcel>& parcels, const std::string& platform_text,
                         std::int64_t account_id, const std::optional<std::string>& order_reference,
                         const LabelSources& sources) {
  Labels out;
  if (!order_reference) co_return out;
  auto client = sources.erli(account_id);
  if (!client) {
    print_line(fmt::format("[order-labels] {}: {}", platform_text, client.error().full_text()));
    co_return out;
  }
  auto found = co_await erli::search_erli_parcels_by_order(*client, *order_reference);
  if (!found) {
    print_line(fmt::format("[order-labels] {}: {}", platform_text, found.error().to_app_error().full_text()));
    co_return out;
  }
  for (const auto& remote : *found) {
    if (remote.status == erli::ErliParcelStatus::Canceled) continue;
    // A remote parcel that names a different order is dropped, while one that names no order is
    // kept and has to match by tracking number.
    if (remote.orderId && *remote.orderId != *order_reference) continue;
    if (!remote.trackingNumber || trim_unicode(*remote.trackingNumber).empty()) continue;
    // More than one local parcel can carry the same tracking number; all their ids are collected
    // so that one download serves them.
    std::vector<std::int64_t> matching;
    for (const auto& parcel : parcels)
      if (parcel.tracking_number == *remote.trackingNumber) matching.push_back(parcel.parcel_id);
    // Checked before the download, so no request is spent on a document that no local parcel would
    // receive.
    if (matching.empty() || !remote.shipping.waybills) continue;
    auto pdf = co_await shipping::download_erli_label(client->http, *remote.shipping.waybills, sources.erli_label_origin);
    if (!pdf) continue;
    for (auto id : matching) out.emplace_back(id, *pdf);
  }
  co_return out;
}

}  // namespace

Task<void> download_missing_order_labels(db::Db db, Runtime& runtime, std::int32_t owner, std::int64_t order_id,
                                         std::filesystem::path folder, LabelSources sources) {
  // The lambda captures its values by copy because it runs through the blocking executor, apart
  // from this coroutine's own steps.
  auto read = [db, owner, order_id]() -> Result<LabelInput> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return fail(std::move(conn.error()));
    auto parcels = db::orders::list_shipped_order_parcels(**conn, owner, order_id);
    if (!parcels) return fail(std::move(parcels.error()));
    auto source = db::orders::read_order_shipping_source(**conn, owner, order_id);
    if (!source) return fail(std::move(source.error()));
    return LabelInput{std::move(*parcels), std::move(*source)};
  };
  auto input = co_await run_blocking(runtime.blocking(), std::move(read));
  if (!input) {
    print_line(fmt::format("[order-details] pobranie etykiet: {}", input.error().full_text()));
    co_return;
  }
  // Groups by (platform text, account), in that order; parcels keep their order.
  std::map<std::pair<std::string, std::int64_t>, std::vector<ShippedOrderParcel>> groups;
  // Parcels that already have a file are left out, so a repeated call asks just for those still
  // missing. The key copies the platform text before push_back moves the parcel; afterwards the
  // moved entries of the input must not be read, though its source still is.
  for (auto& parcel : input->parcels)
    if (!labels::existing_label_file(folder, parcel.parcel_id))
      groups[{parcel.platform, parcel.account_id}].push_back(std::move(parcel));
  for (const auto& [key, parcels] : groups) {
    const auto& [platform_text, account_id] = key;
    // The external order id belongs to the order's own account. If that is account 3 and a group
    // was sent with account 5, the group gets no reference, and an Erli group then ends without a
    // request.
    const auto reference =
        account_id == input->source.account_id ? input->source.external_order_id : std::optional<std::string>();
    auto platform = parse_marketplace_platform(platform_text);
    // Stays empty for a platform text that is not recognised or is neither Allegro nor Erli, so
    // the storing loop below does nothing.
    Labels results;
    if (platform && *platform == MarketplacePlatform::Allegro)
      results = co_await allegro_labels(parcels, account_id, sources.allegro);
    else if (platform && *platform == MarketplacePlatform::Erli)
      results = co_await erli_labels(parcels, platform_text, account_id, reference, sources);
    for (const auto& [parcel_id, bytes] : results) {
      auto stored = labels::store_label_file(folder, parcel_id, bytes);
      if (!stored) print_line(fmt::format("[order-labels] zapis {}: {}", platform_text, stored.error().full_text()));
    }
  }
}

}  // namespace vestrano::orders

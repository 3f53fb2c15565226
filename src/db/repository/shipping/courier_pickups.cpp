#include "db/repository/shipping/courier_pickups.hpp"

#include <fmt/format.h>

namespace vestrano::db::shipping {

namespace {

// A shipment waits for a courier while it is sent, its carrier did not say
// that no pickup is needed, and one of its parcels is still with the seller.
constexpr std::string_view kWaiting =
    "s.owner_id = ?1 AND s.account_id = ?2 AND s.mode = 'carrier' AND s.external_id IS NOT NULL "
    "AND s.status = 'sent' AND coalesce(s.pickup_available, 1) = 1 AND EXISTS (SELECT 1 FROM shipment_parcels p "
    "WHERE p.shipment_id = s.id AND p.courier_pickup_id IS NULL AND p.stage = 'created' AND p.cancelled = 0)";

}  // namespace

Result<std::int64_t> save_courier_pickup(Connection& conn, std::int64_t owner, const NewCourierPickup& pickup) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()).context("transakcja zapisu podjazdu"));
  std::string_view kind = "free";
  std::optional<std::int64_t> fee_minor;
  std::optional<std::string> fee_currency;
  if (const auto* paid = std::get_if<records::PickupFeePaid>(&pickup.fee)) {
    kind = "paid";
    fee_minor = paid->price.amountMinor;
    fee_currency = paid->price.currency;
  } else if (std::holds_alternative<records::PickupFeeContract>(pickup.fee)) {
    kind = "contract";
  }
  auto id = query_one_row(
      conn,
      "INSERT INTO courier_pickups (owner_id, account_id, external_id, service_id, carrier, pickup_date, time_from, "
      "time_to, shipment_count, fee_kind, fee_minor, fee_currency, address_street, address_postal_code, address_city, "
      "address_province, address_country) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17) RETURNING id",
      {owner, pickup.account_id, Param(pickup.external_id), pickup.service_id, pickup.carrier, pickup.pickup_date,
       Param(pickup.time_from), Param(pickup.time_to), pickup.shipment_count, kind, Param(fee_minor),
       Param(fee_currency), pickup.address.street, Param(pickup.address.postalCode), pickup.address.city,
       Param(pickup.address.province), pickup.address.country},
      [](const Row& row) { return row.column_i64(0); });
  if (!id) return fail(std::move(id.error()).context("zapis podjazdu"));
  if (!pickup.shipment_external_ids.empty()) {
    std::vector<Param> params{Param(*id), Param(owner), Param(pickup.account_id)};
    std::string list;
    for (std::size_t i = 0; i < pickup.shipment_external_ids.size(); ++i) {
      list += fmt::format("{}?{}", i == 0 ? "" : ", ", i + 4);
      params.emplace_back(pickup.shipment_external_ids[i]);
    }
    auto attached = conn.execute(
        fmt::format("UPDATE shipment_parcels SET courier_pickup_id = ?1 WHERE courier_pickup_id IS NULL "
                    "AND stage = 'created' AND shipment_id IN (SELECT id FROM shipments WHERE owner_id = ?2 "
                    "AND account_id = ?3 AND external_id IN ({}))",
                    list),
        params);
    if (!attached) return fail(std::move(attached.error()).context("przypięcie paczek do podjazdu"));
  }
  auto committed = tx->commit();
  if (!committed) return fail(std::move(committed.error()).context("zatwierdzenie zapisu podjazdu"));
  return *id;
}

Result<std::vector<std::pair<std::string, std::int64_t>>> count_waiting_shipments_by_carrier(Connection& conn,
                                                                                           std::int64_t owner,
                                                                                           std::int64_t account_id) {
  auto rows = query_row_list(
      conn, fmt::format("SELECT s.carrier, count(*) FROM shipments s WHERE {} GROUP BY s.carrier ORDER BY s.carrier",
                        kWaiting),
      {owner, account_id}, [](const Row& row) -> Result<std::pair<std::string, std::int64_t>> {
        auto carrier = row.column_text(0);
        if (!carrier) return fail(std::move(carrier.error()));
        auto n = row.column_i64(1);
        if (!n) return fail(std::move(n.error()));
        return std::pair{std::move(*carrier), *n};
      });
  if (!rows) return fail(std::move(rows.error()).context("odczyt przewoźników czekających przesyłek"));
  return std::move(*rows);
}

Result<std::vector<records::ScheduledPickup>> list_scheduled_courier_pickups(Connection& conn, std::int64_t owner) {
  auto rows = query_row_list(
      conn,
      "SELECT p.id, a.platform, a.account, p.carrier, p.pickup_date, p.time_from, p.time_to, p.shipment_count, "
      "p.fee_kind, p.fee_minor, p.fee_currency FROM courier_pickups p "
      "JOIN accounts a ON a.id = p.account_id AND a.owner_id = p.owner_id "
      "WHERE p.owner_id = ?1 AND p.pickup_date >= date('now', 'localtime') ORDER BY p.pickup_date, p.time_from, p.id",
      {owner}, [](const Row& row) -> Result<records::ScheduledPickup> {
        records::ScheduledPickup pickup;
        auto id = row.column_i64(0);
        if (!id) return fail(std::move(id.error()));
        pickup.id = std::to_string(*id);
        std::string* texts[] = {&pickup.channel.platform, &pickup.channel.account, &pickup.carrier, &pickup.date};
        for (int i = 0; i < 4; ++i) {
          auto text = row.column_text(1 + i);
          if (!text) return fail(std::move(text.error()));
          *texts[i] = std::move(*text);
        }
        auto from = row.column_optional_text(5);
        if (!from) return fail(std::move(from.error()));
        pickup.from = std::move(*from);
        auto to = row.column_optional_text(6);
        if (!to) return fail(std::move(to.error()));
        pickup.to = std::move(*to);
        auto count = row.column_i64(7);
        if (!count) return fail(std::move(count.error()));
        pickup.shipments = *count;
        auto kind = row.column_text(8);
        if (!kind) return fail(std::move(kind.error()));
        auto minor = row.column_optional_i64(9);
        if (!minor) return fail(std::move(minor.error()));
        auto currency = row.column_optional_text(10);
        if (!currency) return fail(std::move(currency.error()));
        if (*kind == "contract") pickup.fee = records::PickupFeeContract{};
        else if (*kind == "paid") pickup.fee = records::PickupFeePaid{{minor->value_or(0), currency->value_or("")}};
        else pickup.fee = records::PickupFeeFree{};
        return pickup;
      });
  if (!rows) return fail(std::move(rows.error()).context("odczyt zaplanowanych podjazdów"));
  return std::move(*rows);
}

}  // namespace vestrano::db::shipping

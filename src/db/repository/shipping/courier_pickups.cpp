#include "db/repository/shipping/courier_pickups.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/columns.hpp"

namespace vestrano::db::shipping {

namespace {

// A parcel is still with the seller while it is created and not cancelled,
// and no pickup takes it: none was ordered, or the day of the one ordered is
// over (?3, today by the local calendar) and the courier did not take it.
#define VESTRANO_PARCEL_WAITING                                                                          \
  "p.stage = 'created' AND p.cancelled = 0 AND (p.courier_pickup_id IS NULL OR EXISTS (SELECT 1 FROM " \
  "courier_pickups c WHERE c.id = p.courier_pickup_id AND c.owner_id = ?1 AND c.pickup_date < ?3))"
constexpr std::string_view kParcelWaiting = VESTRANO_PARCEL_WAITING;

// A shipment is with the seller while it is sent, its carrier did not say
// that no pickup is needed, and one of its parcels is still with the seller.
#define VESTRANO_WITH_SELLER                                                                                \
  "s.owner_id = ?1 AND s.account_id = ?2 AND s.mode = 'carrier' AND s.external_id IS NOT NULL "              \
  "AND s.status = 'sent' AND coalesce(s.pickup_available, 1) = 1 AND EXISTS (SELECT 1 FROM shipment_parcels p " \
  "WHERE p.shipment_id = s.id AND " VESTRANO_PARCEL_WAITING ")"
// It waits for a courier ordered here unless a dispatch order made outside
// this program (in ShipX's panel) already sends one for it.
constexpr std::string_view kWaiting = VESTRANO_WITH_SELLER " AND s.outside_dispatch_order IS NULL";
constexpr std::string_view kHeldOutside = VESTRANO_WITH_SELLER " AND s.outside_dispatch_order IS NOT NULL";
#undef VESTRANO_WITH_SELLER
#undef VESTRANO_PARCEL_WAITING

// A (carrier or service, number of shipments) row.
Result<std::pair<std::string, std::int64_t>> name_and_count(const Row& row) {
  auto name = row.column_text(0);
  if (!name) return fail(std::move(name.error()));
  auto n = row.column_i64(1);
  if (!n) return fail(std::move(n.error()));
  return std::pair{std::move(*name), *n};
}

}  // namespace

Result<std::int64_t> save_courier_pickup(Connection& conn, std::int64_t owner, const NewCourierPickup& pickup,
                                         std::string_view today, std::optional<std::int64_t> settles) {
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
    // A parcel of a pickup whose day is over went with no courier: the new
    // pickup takes it.
    std::vector<Param> params{Param(*id), Param(owner), Param(pickup.account_id), Param(today)};
    std::string list;
    for (std::size_t i = 0; i < pickup.shipment_external_ids.size(); ++i) {
      list += fmt::format("{}?{}", i == 0 ? "" : ", ", i + 5);
      params.emplace_back(pickup.shipment_external_ids[i]);
    }
    auto attached = conn.execute(
        fmt::format("UPDATE shipment_parcels SET courier_pickup_id = ?1 WHERE (courier_pickup_id IS NULL "
                    "OR courier_pickup_id IN (SELECT c.id FROM courier_pickups c WHERE c.owner_id = ?2 AND "
                    "c.pickup_date < ?4)) AND stage = 'created' AND shipment_id IN (SELECT id FROM shipments "
                    "WHERE owner_id = ?2 AND account_id = ?3 AND external_id IN ({}))",
                    list),
        params);
    if (!attached) return fail(std::move(attached.error()).context("przypięcie paczek do podjazdu"));
  }
  if (settles) {
    auto dropped = conn.execute("DELETE FROM courier_pickup_commands WHERE owner_id = ?1 AND id = ?2", {owner, *settles});
    if (!dropped) return fail(std::move(dropped.error()).context("rozliczenie komendy podjazdu"));
  }
  auto committed = tx->commit();
  if (!committed) return fail(std::move(committed.error()).context("zatwierdzenie zapisu podjazdu"));
  return *id;
}

Result<std::int64_t> keep_pickup_command(Connection& conn, std::int64_t owner, std::int64_t account_id,
                                         std::string_view command_id, std::string_view params,
                                         const std::vector<std::string>& shipment_external_ids) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()).context("transakcja zapisu komendy podjazdu"));
  const std::string ids = nlohmann::json(shipment_external_ids).dump();
  auto id = query_one_row(conn,
                          "INSERT INTO courier_pickup_commands (owner_id, account_id, command_id, params, shipment_ids) "
                          "VALUES (?1, ?2, ?3, ?4, ?5) RETURNING id",
                          {owner, account_id, command_id, params, ids}, [](const Row& row) { return row.column_i64(0); });
  if (!id) return fail(std::move(id.error()).context("zapis komendy podjazdu"));
  auto committed = tx->commit();
  if (!committed) return fail(std::move(committed.error()).context("zatwierdzenie komendy podjazdu"));
  return *id;
}

namespace {

constexpr std::string_view kKeptColumns =
    "SELECT c.id, c.command_id, c.params, c.account_id, a.platform, c.created_at, c.create_left "
    "FROM courier_pickup_commands c "
    "JOIN accounts a ON a.id = c.account_id AND a.owner_id = c.owner_id WHERE c.owner_id = ?1";

Result<KeptPickupCommand> read_kept(const Row& row) {
  KeptPickupCommand kept;
  std::int64_t left = 0;
  if (auto ok = read_columns(row, kept.id, kept.command_id, kept.params, kept.account_id, kept.platform,
                             kept.created_at, left);
      !ok)
    return fail(std::move(ok.error()));
  kept.create_left = left != 0;
  return kept;
}

}  // namespace

Result<std::vector<KeptPickupCommand>> list_kept_pickup_commands(Connection& conn, std::int64_t owner,
                                                                 std::int64_t account_id,
                                                                 const std::vector<std::string>& shipment_external_ids) {
  const std::string ids = nlohmann::json(shipment_external_ids).dump();
  auto rows = query_row_list(
      conn,
      fmt::format("{} AND c.account_id = ?2 AND EXISTS (SELECT 1 FROM json_each(c.shipment_ids) k "
                  "JOIN json_each(?3) n ON n.value = k.value) ORDER BY c.id",
                  kKeptColumns),
      {owner, account_id, ids}, read_kept);
  if (!rows) return fail(std::move(rows.error()).context("odczyt komend podjazdów w toku"));
  return std::move(*rows);
}

Result<std::vector<KeptPickupCommand>> list_all_kept_pickup_commands(Connection& conn, std::int64_t owner) {
  auto rows = query_row_list(conn, fmt::format("{} ORDER BY c.id", kKeptColumns), {owner}, read_kept);
  if (!rows) return fail(std::move(rows.error()).context("odczyt komend podjazdów w toku"));
  return std::move(*rows);
}

Status mark_pickup_command_leaving(Connection& conn, std::int64_t owner, std::int64_t id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()).context("transakcja oznaczenia komendy podjazdu"));
  auto marked = conn.execute("UPDATE courier_pickup_commands SET create_left = 1 WHERE owner_id = ?1 AND id = ?2",
                             {owner, id});
  if (!marked) return fail(std::move(marked.error()).context("oznaczenie komendy podjazdu"));
  auto committed = tx->commit();
  if (!committed) return fail(std::move(committed.error()).context("zatwierdzenie oznaczenia komendy podjazdu"));
  return {};
}

Status drop_kept_pickup_command(Connection& conn, std::int64_t owner, std::int64_t id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()).context("transakcja usunięcia komendy podjazdu"));
  auto dropped = conn.execute("DELETE FROM courier_pickup_commands WHERE owner_id = ?1 AND id = ?2", {owner, id});
  if (!dropped) return fail(std::move(dropped.error()).context("usunięcie komendy podjazdu"));
  auto committed = tx->commit();
  if (!committed) return fail(std::move(committed.error()).context("zatwierdzenie usunięcia komendy podjazdu"));
  return {};
}

Status drop_courier_pickup(Connection& conn, std::int64_t owner, std::int64_t account_id, std::int64_t id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()).context("transakcja usunięcia podjazdu"));
  auto released = conn.execute(
      "UPDATE shipment_parcels SET courier_pickup_id = NULL WHERE courier_pickup_id = (SELECT c.id FROM "
      "courier_pickups c WHERE c.owner_id = ?1 AND c.account_id = ?2 AND c.id = ?3)",
      {owner, account_id, id});
  if (!released) return fail(std::move(released.error()).context("odpięcie paczek od podjazdu"));
  auto dropped = conn.execute("DELETE FROM courier_pickups WHERE owner_id = ?1 AND account_id = ?2 AND id = ?3",
                              {owner, account_id, id});
  if (!dropped) return fail(std::move(dropped.error()).context("usunięcie podjazdu"));
  auto committed = tx->commit();
  if (!committed) return fail(std::move(committed.error()).context("zatwierdzenie usunięcia podjazdu"));
  return {};
}

Result<std::vector<std::pair<std::string, std::int64_t>>> count_waiting_shipments_by_carrier(Connection& conn,
                                                                                           std::int64_t owner,
                                                                                           std::int64_t account_id,
                                                                                           std::string_view today) {
  auto rows = query_row_list(
      conn, fmt::format("SELECT s.carrier, count(*) FROM shipments s WHERE {} GROUP BY s.carrier ORDER BY s.carrier",
                        kWaiting),
      {owner, account_id, today}, name_and_count);
  if (!rows) return fail(std::move(rows.error()).context("odczyt przewoźników czekających przesyłek"));
  return std::move(*rows);
}

Result<std::vector<std::pair<std::string, std::int64_t>>> count_waiting_shipments_by_service(Connection& conn,
                                                                                           std::int64_t owner,
                                                                                           std::int64_t account_id,
                                                                                           std::string_view carrier,
                                                                                           std::string_view today) {
  auto rows = query_row_list(
      conn,
      fmt::format("SELECT coalesce(s.service_name, ''), count(*) FROM shipments s WHERE {} AND s.carrier = ?4 "
                  "GROUP BY 1",
                  kWaiting),
      {owner, account_id, today, carrier}, name_and_count);
  if (!rows) return fail(std::move(rows.error()).context("odczyt liczby czekających przesyłek usług"));
  return std::move(*rows);
}

Result<std::vector<platforms::PickupShipmentRow>> list_shipments_waiting_for_pickup(Connection& conn, std::int64_t owner,
                                                                                   std::int64_t account_id,
                                                                                   std::string_view carrier,
                                                                                   std::string_view today) {
  auto shipments = query_row_list(
      conn,
      fmt::format("SELECT s.external_id, s.carrier, (SELECT group_concat(tracking_number, char(10)) FROM "
                  "(SELECT p.tracking_number FROM shipment_parcels p WHERE p.shipment_id = s.id AND {} "
                  "ORDER BY p.position)), "
                  "s.order_id, coalesce(o.ordered_at, s.created_at), coalesce(o.customer_name, s.recipient_name, ''), "
                  "coalesce(o.customer_city, s.recipient_city, ''), coalesce(s.service_name, ''), "
                  "NOT EXISTS (SELECT 1 FROM shipment_parcels p WHERE p.shipment_id = s.id AND {} "
                  "AND p.courier_pickup_id IS NULL) FROM shipments s "
                  "LEFT JOIN orders o ON o.id = s.order_id AND o.owner_id = s.owner_id WHERE {} AND s.carrier = ?4 "
                  "ORDER BY s.created_at, s.id",
                  kParcelWaiting, kParcelWaiting, kWaiting),
      {owner, account_id, today, carrier}, [](const Row& row) -> Result<platforms::PickupShipmentRow> {
        platforms::PickupShipmentRow out;
        std::string* texts[] = {&out.external_id, &out.carrier};
        for (int i = 0; i < 2; ++i) {
          auto text = row.column_text(i);
          if (!text) return fail(std::move(text.error()));
          *texts[i] = std::move(*text);
        }
        auto tracking = row.column_optional_text(2);
        if (!tracking) return fail(std::move(tracking.error()));
        if (*tracking) {
          std::string_view rest = **tracking;
          for (;;) {
            const auto cut = rest.find('\n');
            out.tracking_numbers.emplace_back(rest.substr(0, cut));
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
          }
        }
        auto order = row.column_optional_i64(3);
        if (!order) return fail(std::move(order.error()));
        out.order_id = *order;
        std::string* rest_texts[] = {&out.order_time, &out.customer_name, &out.customer_city, &out.service_name};
        for (int i = 0; i < 4; ++i) {
          auto text = row.column_text(4 + i);
          if (!text) return fail(std::move(text.error()));
          *rest_texts[i] = std::move(*text);
        }
        auto after_earlier = row.column_i64(8);
        if (!after_earlier) return fail(std::move(after_earlier.error()));
        out.after_earlier_pickup = *after_earlier != 0;
        return out;
      });
  if (!shipments) return fail(std::move(shipments.error()).context("odczyt przesyłek czekających na podjazd"));

  using Item = std::pair<std::int64_t, platforms::PickupOrderItem>;
  auto items = query_row_list(
      conn,
      fmt::format("SELECT i.order_id, i.offer_id, i.offer_name, i.img_url, i.offer_url, i.quantity FROM v_order_items i "
                  "WHERE i.order_id IN (SELECT s.order_id FROM shipments s WHERE {} AND s.carrier = ?4) ORDER BY i.id",
                  kWaiting),
      {owner, account_id, today, carrier}, [](const Row& row) -> Result<Item> {
        Item out;
        auto order = row.column_i64(0);
        if (!order) return fail(std::move(order.error()));
        out.first = *order;
        auto offer_id = row.column_text(1);
        if (!offer_id) return fail(std::move(offer_id.error()));
        out.second.offer_id = std::move(*offer_id);
        auto offer_name = row.column_text(2);
        if (!offer_name) return fail(std::move(offer_name.error()));
        out.second.offer_name = std::move(*offer_name);
        auto image = row.column_optional_text(3);
        if (!image) return fail(std::move(image.error()));
        out.second.image_url = std::move(*image);
        auto url = row.column_optional_text(4);
        if (!url) return fail(std::move(url.error()));
        out.second.offer_url = std::move(*url);
        auto quantity = row.column_i64(5);
        if (!quantity) return fail(std::move(quantity.error()));
        out.second.quantity = *quantity;
        return out;
      });
  if (!items) return fail(std::move(items.error()).context("odczyt pozycji zamówień przesyłek"));
  std::map<std::int64_t, std::vector<platforms::PickupOrderItem>> by_order;
  for (auto& [order, item] : *items) by_order[order].push_back(std::move(item));
  for (auto& shipment : *shipments)
    if (shipment.order_id)
      if (auto found = by_order.find(*shipment.order_id); found != by_order.end()) shipment.order_items = found->second;
  return std::move(*shipments);
}

Result<std::vector<records::HeldPickupShipment>> list_shipments_held_outside(Connection& conn, std::int64_t owner,
                                                                            std::int64_t account_id,
                                                                            std::string_view carrier,
                                                                            std::string_view service_name,
                                                                            std::string_view today) {
  auto rows = query_row_list(
      conn,
      fmt::format("SELECT s.external_id, coalesce((SELECT group_concat(tracking_number, ', ') FROM "
                  "(SELECT p.tracking_number FROM shipment_parcels p WHERE p.shipment_id = s.id ORDER BY p.position)), ''), "
                  "s.outside_dispatch_order, coalesce(s.outside_dispatch_status, '') FROM shipments s "
                  "WHERE {} AND s.carrier = ?4 AND coalesce(s.service_name, '') = ?5 ORDER BY s.created_at, s.id",
                  kHeldOutside),
      {owner, account_id, today, carrier, service_name}, [](const Row& row) -> Result<records::HeldPickupShipment> {
        records::HeldPickupShipment held;
        if (auto ok = read_columns(row, held.shipmentId, held.trackingNumber, held.dispatchOrder, held.status); !ok)
          return fail(std::move(ok.error()));
        held.outside.value = true;
        return held;
      });
  if (!rows) return fail(std::move(rows.error()).context("odczyt przesyłek w zleceniach odbioru spoza programu"));
  return std::move(*rows);
}

Result<std::vector<records::ScheduledPickup>> list_scheduled_courier_pickups(Connection& conn, std::int64_t owner,
                                                                            std::string_view today) {
  auto rows = query_row_list(
      conn,
      "SELECT p.id, a.platform, a.account, p.carrier, p.pickup_date, p.time_from, p.time_to, p.shipment_count, "
      "p.fee_kind, p.fee_minor, p.fee_currency FROM courier_pickups p "
      "JOIN accounts a ON a.id = p.account_id AND a.owner_id = p.owner_id "
      "WHERE p.owner_id = ?1 AND p.pickup_date >= ?2 ORDER BY p.pickup_date, p.time_from, p.id",
      {owner, today}, [](const Row& row) -> Result<records::ScheduledPickup> {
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
  // The orders whose end the carrier has not told yet, for the day they
  // asked: the carrier of their first shipment until the carrier names one.
  auto kept = query_row_list(
      conn,
      "SELECT c.id, a.platform, a.account, coalesce((SELECT s.carrier FROM shipments s WHERE s.owner_id = c.owner_id "
      "AND s.account_id = c.account_id AND s.external_id = json_extract(c.shipment_ids, '$[0]')), 'other'), "
      "json_extract(c.params, '$.slot.date'), json_extract(c.params, '$.slot.from'), "
      "json_extract(c.params, '$.slot.to'), json_array_length(c.shipment_ids), "
      "coalesce(json_extract(c.params, '$.slot.fee.kind'), ''), json_extract(c.params, '$.slot.fee.price.amountMinor'), "
      "json_extract(c.params, '$.slot.fee.price.currency') FROM courier_pickup_commands c "
      "JOIN accounts a ON a.id = c.account_id AND a.owner_id = c.owner_id "
      "WHERE c.owner_id = ?1 AND json_extract(c.params, '$.slot.date') >= ?2 ORDER BY c.id",
      {owner, today}, [](const Row& row) -> Result<records::ScheduledPickup> {
        records::ScheduledPickup pickup;
        std::int64_t id = 0;
        std::string kind;
        std::optional<std::int64_t> minor;
        std::optional<std::string> currency;
        if (auto ok = read_columns(row, id, pickup.channel.platform, pickup.channel.account, pickup.carrier,
                                   pickup.date, pickup.from, pickup.to, pickup.shipments, kind, minor, currency);
            !ok)
          return fail(std::move(ok.error()));
        pickup.id = fmt::format("kept-{}", id);
        if (kind == "contract") pickup.fee = records::PickupFeeContract{};
        else if (kind == "paid") pickup.fee = records::PickupFeePaid{{minor.value_or(0), currency.value_or("")}};
        else pickup.fee = records::PickupFeeFree{};
        pickup.pending.value = true;
        return pickup;
      });
  if (!kept) return fail(std::move(kept.error()).context("odczyt zamówień podjazdów w toku"));
  rows->insert(rows->end(), std::make_move_iterator(kept->begin()), std::make_move_iterator(kept->end()));
  std::stable_sort(rows->begin(), rows->end(),
                   [](const auto& a, const auto& b) { return std::tie(a.date, a.from) < std::tie(b.date, b.from); });
  return std::move(*rows);
}

Result<std::vector<RecordedPickupOfShipment>> list_recorded_pickups_of_shipments(
    Connection& conn, std::int64_t owner, std::int64_t account_id, const std::vector<std::string>& shipment_external_ids,
    std::string_view today) {
  const std::string ids = nlohmann::json(shipment_external_ids).dump();
  auto rows = query_row_list(
      conn,
      "SELECT DISTINCT s.external_id, c.id, c.pickup_date, c.time_from, c.time_to, c.external_id, c.created_at "
      "FROM shipments s "
      "JOIN shipment_parcels p ON p.shipment_id = s.id "
      "JOIN courier_pickups c ON c.id = p.courier_pickup_id AND c.owner_id = s.owner_id "
      "WHERE s.owner_id = ?1 AND s.account_id = ?2 AND s.external_id IN (SELECT value FROM json_each(?3)) "
      "AND c.pickup_date >= ?4 ORDER BY c.pickup_date, c.time_from, c.id, s.external_id",
      {owner, account_id, ids, today}, [](const Row& row) -> Result<RecordedPickupOfShipment> {
        RecordedPickupOfShipment out;
        if (auto ok = read_columns(row, out.shipment_external_id, out.pickup_id, out.pickup_date, out.time_from,
                                   out.time_to, out.external_id, out.created_at);
            !ok)
          return fail(std::move(ok.error()));
        return out;
      });
  if (!rows) return fail(std::move(rows.error()).context("odczyt podjazdów wybranych przesyłek"));
  return std::move(*rows);
}

Result<std::map<std::string, std::string>> list_shipment_numbers(Connection& conn, std::int64_t owner,
                                                                 std::int64_t account_id,
                                                                 const std::vector<std::string>& shipment_external_ids) {
  const std::string ids = nlohmann::json(shipment_external_ids).dump();
  auto rows = query_row_list(
      conn,
      "SELECT s.external_id, coalesce((SELECT group_concat(tracking_number, ', ') FROM (SELECT p.tracking_number "
      "FROM shipment_parcels p WHERE p.shipment_id = s.id AND p.cancelled = 0 AND p.tracking_number <> '' "
      "ORDER BY p.position)), nullif(s.master_number, ''), s.external_id) FROM shipments s "
      "WHERE s.owner_id = ?1 AND s.account_id = ?2 AND s.external_id IN (SELECT value FROM json_each(?3))",
      {owner, account_id, ids}, [](const Row& row) -> Result<std::pair<std::string, std::string>> {
        std::pair<std::string, std::string> out;
        if (auto ok = read_columns(row, out.first, out.second); !ok) return fail(std::move(ok.error()));
        return out;
      });
  if (!rows) return fail(std::move(rows.error()).context("odczyt numerów przesyłek"));
  return std::map<std::string, std::string>(std::make_move_iterator(rows->begin()),
                                            std::make_move_iterator(rows->end()));
}

}  // namespace vestrano::db::shipping

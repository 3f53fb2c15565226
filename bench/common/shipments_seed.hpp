#pragma once
// The shipments both shipments benchmarks read: `orders` orders of one
// account, one every `order_hours` hours over the last years, and 200,000
// shipments of that account, one in 200/3 without an order (3,000 in the
// separate view), the rest spread over the first 20,000 orders, with one or
// two parcels each. Recipients are "Odbiorca n" mostly, with names of other
// scripts among them (`every_script` adds Arabic, Hebrew and Chinese ones).
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vestrano::bench {

inline std::string shipments_seed_sql(std::int64_t account, int orders, double order_hours, bool every_script) {
  const std::string more_scripts = every_script ? " WHEN 13 THEN 'محمد العلي ' || (i % 300)"
                                                  " WHEN 15 THEN 'דוד כהן ' || (i % 300) WHEN 17 THEN '王伟 ' || (i % 300)"
                                                : "";
  return fmt::format(
      "BEGIN;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {1})"
      " INSERT INTO orders (owner_id, account_id, external_id, ordered_at, status, courier_name, customer_name,"
      " customer_city, amount_minor) SELECT 1, {0}, 'E-' || i, strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-3 years',"
      " '+' || (i * {2}) || ' hours'), 'shipped', 'InPost', 'Klient ' || (i % 3000), 'Gdańsk', 1999 FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199999)"
      " INSERT INTO shipments (owner_id, order_id, mode, account_id, external_id, carrier, service_name,"
      " recipient_name, recipient_city, status, cancellable, created_at)"
      " SELECT 1, CASE WHEN i * 3000 / 200000 <> (i + 1) * 3000 / 200000 THEN NULL"
      " ELSE (SELECT min(id) FROM orders) + (i * 13) % 20000 END,"
      " 'carrier', {0}, 'S-' || i, 'inpost', 'Paczkomat',"
      " CASE i % 50 WHEN 7 THEN 'Олена Коваль ' || (i % 300) WHEN 9 THEN 'Hans MÜLLER ' || (i % 300)"
      " WHEN 11 THEN 'Νίκος Παπαδόπουλος ' || (i % 300){3}"
      " ELSE 'Odbiorca ' || (i % 5000) END, 'Kraków',"
      " CASE WHEN i > 199000 THEN 'sent' ELSE 'delivered' END, 0,"
      " strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-3 years', '+' || (i * 0.13) || ' hours') FROM n;"
      "INSERT INTO shipment_parcels (shipment_id, position, tracking_number, stage)"
      " SELECT id, 0, '6' || printf('%023d', id), CASE status WHEN 'sent' THEN 'created' ELSE 'delivered' END"
      " FROM shipments WHERE owner_id = 1;"
      "INSERT INTO shipment_parcels (shipment_id, position, tracking_number, stage)"
      " SELECT id, 1, '7' || printf('%023d', id), 'delivered' FROM shipments"
      " WHERE owner_id = 1 AND id % 5 = 0 AND status = 'delivered';"
      "COMMIT;"
      "ANALYZE;",
      account, orders - 1, order_hours, more_scripts);
}

// A change of one order shipment's status, there and back by turns (?1 the
// turn); and of one shipment without an order.
inline constexpr std::string_view kShipmentChange =
    "UPDATE shipments SET status = CASE status WHEN 'delivered' THEN 'problem' WHEN 'problem' THEN 'delivered' "
    "ELSE status END WHERE id = (SELECT min(id) FROM shipments) + ?1 / 2 % 1000 * 7";
inline constexpr std::string_view kSeparateShipmentChange =
    "UPDATE shipments SET status = CASE status WHEN 'delivered' THEN 'problem' WHEN 'problem' THEN 'delivered' "
    "ELSE status END WHERE id = (SELECT id FROM shipments INDEXED BY shipments_separate_date_idx WHERE owner_id = 1 "
    "AND order_id IS NULL ORDER BY created_at LIMIT 1 OFFSET ?1 / 2 % 1000)";

}  // namespace vestrano::bench

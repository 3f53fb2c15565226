#include "db/repository/settings/orders_sync_interval.hpp"

#include <charconv>
#include <string>

#include "db/sqlite.hpp"

namespace vestrano::db::settings {

namespace {
constexpr std::string_view kKey = "orders_sync_interval";
}

std::uint32_t interval_minutes(OrdersSyncInterval interval) {
  switch (interval) {
    case OrdersSyncInterval::Off: return 0;
    case OrdersSyncInterval::Minutes5: return 5;
    case OrdersSyncInterval::Minutes10: return 10;
    case OrdersSyncInterval::Minutes15: return 15;
  }
  return 10;
}

Result<OrdersSyncInterval> interval_from_minutes(std::int64_t minutes) {
  for (auto candidate : {OrdersSyncInterval::Off, OrdersSyncInterval::Minutes5, OrdersSyncInterval::Minutes10,
                         OrdersSyncInterval::Minutes15})
    if (interval_minutes(candidate) == minutes) return candidate;
  return fail_message("Nieobsługiwany interwał synchronizacji zamówień: " + std::to_string(minutes));
}

Result<OrdersSyncInterval> load_orders_sync_interval(Connection& conn, std::int64_t owner) {
  auto value = query_optional_row(conn, "SELECT value FROM owner_settings WHERE owner_id = ?1 AND key = ?2",
                                  {owner, kKey}, [](const Row& row) { return row.column_text(0); });
  if (!value) return fail(std::move(value.error()).context("odczyt interwału synchronizacji zamówień", TextOrigin::Fixed));
  if (!*value) return OrdersSyncInterval::Minutes10;
  // An unsigned 32-bit decimal, one optional "+": a minus sign fails here.
  std::string_view text = **value;
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint32_t minutes = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), minutes);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return fail(AppError::failure(ErrorKind::Other, "niepoprawna liczba: " + **value)
                    .context("interwał synchronizacji zamówień w bazie", TextOrigin::Fixed));
  }
  auto interval = interval_from_minutes(minutes);
  if (!interval)
    return fail_message("Nieobsługiwany interwał synchronizacji zamówień: " + std::to_string(minutes) + " min");
  return interval;
}

Status save_orders_sync_interval(Connection& conn, std::int64_t owner, OrdersSyncInterval interval) {
  const std::string minutes = std::to_string(interval_minutes(interval));
  auto r = conn.execute(
      "INSERT INTO owner_settings (owner_id, key, value) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(owner_id, key) DO UPDATE SET value = excluded.value",
      {owner, kKey, minutes});
  if (!r) return fail(std::move(r.error()).context("zapis interwału synchronizacji zamówień", TextOrigin::Fixed));
  return {};
}

}  // namespace vestrano::db::settings

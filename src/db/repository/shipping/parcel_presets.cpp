#include "db/repository/shipping/parcel_presets.hpp"

#include "db/sqlite.hpp"

namespace vestrano::db::shipping {

namespace {

Result<ParcelPresetRow> read_preset(const Row& row) {
  ParcelPresetRow preset;
  auto id = row.column_i64(0);
  if (!id) return fail(id.error());
  preset.id = *id;
  auto name = row.column_text(1);
  if (!name) return fail(name.error());
  preset.name = std::move(*name);
  auto is_default = row.column_bool(2);
  if (!is_default) return fail(is_default.error());
  preset.is_default = *is_default;
  double* numbers[] = {&preset.weight, &preset.length, &preset.width, &preset.height};
  for (int i = 0; i < 4; ++i) {
    auto value = row.column_f64(3 + i);
    if (!value) return fail(value.error());
    *numbers[i] = *value;
  }
  return preset;
}

}  // namespace

Result<std::vector<ParcelPresetRow>> list_parcel_presets(Connection& conn, std::int64_t owner) {
  auto rows = query_row_list(conn,
                         "SELECT id, name, is_default, weight, length, width, height FROM parcel_presets "
                         "WHERE owner_id = ?1 ORDER BY is_default DESC, name COLLATE NOCASE, id",
                         {owner}, read_preset);
  if (!rows) return fail(std::move(rows.error()).context("odczyt szablonów paczek", TextOrigin::Fixed));
  return std::move(*rows);
}

Result<bool> check_parcel_preset_name_taken(Connection& conn, std::int64_t owner, std::string_view name,
                                            std::optional<std::int64_t> id) {
  auto taken = query_one_row(conn,
                             "SELECT EXISTS (SELECT 1 FROM parcel_presets WHERE owner_id = ?1 "
                             "AND name = ?2 COLLATE NOCASE AND id IS NOT ?3)",
                             {owner, name, Param(id)}, [](const Row& r) { return r.column_bool(0); });
  if (!taken) return fail(std::move(taken.error()).context("sprawdzenie nazwy szablonu paczki", TextOrigin::Fixed));
  return *taken;
}

Result<std::optional<ParcelPresetRow>> upsert_parcel_preset_row(Connection& conn, std::int64_t owner,
                                                                const ParcelPresetRow& preset) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()).context("zapis szablonu paczki", TextOrigin::Fixed));
  auto other_default = query_one_row(
      conn, "SELECT EXISTS (SELECT 1 FROM parcel_presets WHERE owner_id = ?1 AND is_default = 1 AND id IS NOT ?2)",
      {owner, Param(preset.id)}, [](const Row& r) { return r.column_bool(0); });
  if (!other_default)
    return fail(std::move(other_default.error()).context("odczyt domyślnego szablonu paczki", TextOrigin::Fixed));
  const bool flag = preset.is_default || (!preset.id && !*other_default);
  if (flag) {
    auto cleared = conn.execute(
        "UPDATE parcel_presets SET is_default = 0 WHERE owner_id = ?1 AND is_default = 1 AND id IS NOT ?2",
        {owner, Param(preset.id)});
    if (!cleared)
      return fail(std::move(cleared.error()).context("zmiana domyślnego szablonu paczki", TextOrigin::Fixed));
  }
  ParcelPresetRow stored = preset;
  stored.is_default = flag;
  if (preset.id) {
    auto changed = conn.execute(
        "UPDATE parcel_presets SET name = ?3, is_default = ?4, weight = ?5, length = ?6, width = ?7, height = ?8 "
        "WHERE id = ?1 AND owner_id = ?2",
        {*preset.id, owner, preset.name, flag, preset.weight, preset.length, preset.width, preset.height});
    if (!changed) return fail(std::move(changed.error()).context("zmiana szablonu paczki", TextOrigin::Fixed));
    // The transaction rolls back as it ends: the cleared default comes back.
    if (*changed == 0) return std::optional<ParcelPresetRow>();
  } else {
    auto inserted = conn.execute(
        "INSERT INTO parcel_presets (owner_id, name, is_default, weight, length, width, height) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {owner, preset.name, flag, preset.weight, preset.length, preset.width, preset.height});
    if (!inserted) return fail(std::move(inserted.error()).context("dodanie szablonu paczki", TextOrigin::Fixed));
    stored.id = conn.last_insert_rowid();
  }
  if (auto ok = tx->commit(); !ok) return fail(std::move(ok.error()).context("zapis szablonu paczki", TextOrigin::Fixed));
  return std::optional<ParcelPresetRow>(std::move(stored));
}

Status delete_parcel_preset_row(Connection& conn, std::int64_t owner, std::int64_t id) {
  auto r = conn.execute("DELETE FROM parcel_presets WHERE id = ?1 AND owner_id = ?2", {id, owner});
  if (!r) return fail(std::move(r.error()).context("usunięcie szablonu paczki", TextOrigin::Fixed));
  return {};
}

}  // namespace vestrano::db::shipping

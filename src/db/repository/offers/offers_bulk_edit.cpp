/*
 * Resolves a bulk edit's scope to target offers, works out one offer's new value in SQL and writes
 * an accepted value back. Scopes by ids and by filters share one column list and one row reader,
 * so both give the same kind of target. An edit becomes an SQL expression plus one bound value,
 * which a SELECT applies to the offer's current row without changing it. The value it returns is
 * what the write takes, and its type decides the column.
 */
#include "db/repository/offers/offers_bulk_edit.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "db/columns.hpp"
#include "db/repository/offers/offers_table.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::offers {

namespace {

// Each statement binds the owner as well, so at most 501 values; 1,200 ids run as chunks of 500,
// 500 and 200.
constexpr std::size_t kTargetChunk = 500;
// The order must match the reads in read_target, and the FROM clause joined to this list must name
// the offers table `o`. The last column is 1 only when both job columns are set, so a job's base
// offer, which has no template, gives 0.
constexpr std::string_view kTargetColumns =
    "SELECT o.id, o.account_id, o.channel, o.external_id, o.currency, "
    "o.job_id IS NOT NULL AND o.template_offer_id IS NOT NULL";

Result<BulkEditTarget> read_target(const Row& row) {
  BulkEditTarget t;
  std::string channel;
  if (auto read = read_columns(row, t.id, t.account_id, channel, t.external_id, t.currency, t.job_draft); !read)
    return fail(std::move(read.error()));
  auto parsed = read_stored_channel(channel);
  if (!parsed) return fail(std::move(parsed.error()));
  t.channel = std::move(*parsed);
  return t;
}

Result<std::vector<BulkEditTarget>> read_targets(Connection& conn, const std::string& sql, const Params& params) {
  auto rows = query_row_list(conn, sql, params, read_target);
  if (!rows) return fail(std::move(rows.error()).context("Nie udało się wczytać ofert do zmiany zbiorczej"));
  return std::move(*rows);
}

// The expression over the stored row and the value bound as ?3.
struct EditSql {
  std::string expression;
  Param value;
  enum class Kind { Price, Quantity, Title } kind;
};

// Every number comes out of one CAST to INTEGER, taken last: SQLite carries
// an integer sum or product that leaves the 64-bit range on as a real, and
// the CAST brings that back as the nearest 64-bit end. A huge percent or
// amount so gives a value far past what the page reads back, which the run
// refuses on its offer, never a real that would end the whole run. Within
// 2^53 the reals hold every whole number exactly, so rounding is unchanged.
EditSql edit_sql(const records::BulkOfferEdit& edit) {
  using namespace records;
  if (const auto* price = std::get_if<BulkPriceField>(&edit)) {
    const BulkPriceEdit& p = price->edit;
    if (const auto* percent = std::get_if<BulkPricePercent>(&p)) {
      // The percent is a change, not a share: 10 gives 1.1, -25 gives 0.75 and -100 gives 0.
      // Anything below -100 turns the product of a positive price negative, which MAX lifts to 0.
      const double multiplier = percent->value / 100.0 + 1.0;
      switch (percent->rounding) {
        case BulkPriceRounding::None:
          return {"MAX(0, CAST(ROUND(price_minor * ?3) AS INTEGER))", multiplier, EditSql::Kind::Price};
        case BulkPriceRounding::Ending99:
          // Taking 99 off before rounding to hundreds and adding it back picks the nearest amount
          // that ends in 99: 1234 at 10 percent is 1357.4, less 99 is 1258.4, 12.584 rounds to 13,
          // and 13 * 100 + 99 gives 1399.
          return {"MAX(0, CAST(ROUND((price_minor * ?3 - 99) / 100.0) * 100 + 99 AS INTEGER))", multiplier,
                  EditSql::Kind::Price};
        case BulkPriceRounding::Whole:
          // With the same 1357.4, 13.574 rounds to 14 and the price becomes 1400.
          return {"MAX(0, CAST(ROUND(price_minor * ?3 / 100.0) * 100 AS INTEGER))", multiplier, EditSql::Kind::Price};
      }
    }
    if (const auto* delta = std::get_if<BulkPriceDelta>(&p))
      return {"MAX(0, CAST(price_minor + ?3 AS INTEGER))", delta->amountMinor, EditSql::Kind::Price};
    return {"MAX(0, ?3)", std::get<BulkPriceSet>(p).amountMinor, EditSql::Kind::Price};
  }
  if (const auto* quantity = std::get_if<BulkQuantityField>(&edit)) {
    if (quantity->mode == BulkQuantityMode::Delta)
      return {"MAX(0, CAST(quantity + ?3 AS INTEGER))", quantity->value, EditSql::Kind::Quantity};
    return {"MAX(0, ?3)", quantity->value, EditSql::Kind::Quantity};
  }
  return {"?3", std::string_view(std::get<BulkTitleField>(edit).value), EditSql::Kind::Title};
}

// The value in debug form: the storage class, then the content in
// parentheses (none for Null).
std::string debug_value(const Row& row) {
  const auto kind = row.storage_class(0);
  if (kind == "Null") return "Null";
  if (kind == "Integer") return fmt::format("Integer({})", row.column_i64(0).value_or(0));
  if (kind == "Real") return fmt::format("Real({})", row.column_f64(0).value_or(0));
  if (kind == "Text") return fmt::format("Text({:?})", row.column_text(0).value_or(""));
  return "Blob(...)";
}

}  // namespace

Result<std::vector<BulkEditTarget>> load_bulk_edit_targets_by_ids(Connection& conn, std::int64_t owner,
                                                                  const std::vector<std::int64_t>& ids) {
  std::vector<BulkEditTarget> out;
  for (std::size_t start = 0; start < ids.size(); start += kTargetChunk) {
    const auto count = std::min(kTargetChunk, ids.size() - start);
    std::string marks;
    for (std::size_t i = 0; i < count; ++i) marks += i ? ", ?" : "?";
    // The plain `?` marks are numbered from left to right, so the owner has to come before the
    // ids, as it does in the WHERE clause.
    Params params{owner};
    params.insert(params.end(), ids.begin() + static_cast<std::ptrdiff_t>(start),
                  ids.begin() + static_cast<std::ptrdiff_t>(start + count));
    auto rows = read_targets(conn,
                             fmt::format("{}\nFROM v_offers o\nWHERE o.owner_id = ? AND o.id IN ({})\nORDER BY o.id",
                                         kTargetColumns, marks),
                             params);
    if (!rows) return fail(std::move(rows.error()));
    out.insert(out.end(), std::make_move_iterator(rows->begin()), std::make_move_iterator(rows->end()));
  }
  // ORDER BY sorts only within one chunk, and IN drops a repeated id only within one chunk. An id
  // at positions 0 and 600 is returned by two statements, so the joined list is sorted again and
  // then cut to one entry per id; unique needs equal ids side by side.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  out.erase(std::unique(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id == b.id; }), out.end());
  return out;
}

Result<std::vector<BulkEditTarget>> load_bulk_edit_targets_by_filters(Connection& conn, std::int64_t owner,
                                                                      const records::BulkEditFilters& filters) {
  auto q = build_offers_filter_query(owner, filters.channel, filters.search, records::offer_status_of(filters.status));
  return read_targets(conn, fmt::format("{} {} {} ORDER BY o.id", kTargetColumns, q.from, q.where()),
                      bind_values(q.values));
}

Result<std::vector<BulkEditTarget>> load_bulk_edit_target_offers(Connection& conn, std::int64_t owner,
                                                                 const records::BulkEditScope& scope) {
  if (const auto* ids = std::get_if<records::BulkEditIds>(&scope))
    return load_bulk_edit_targets_by_ids(conn, owner, ids->ids);
  return load_bulk_edit_targets_by_filters(conn, owner, std::get<records::BulkEditByFilters>(scope).filters);
}

Result<std::optional<BulkEditValue>> compute_offer_bulk_edit_value(Connection& conn, std::int64_t owner,
                                                                   std::int64_t offer_id,
                                                                   const records::BulkOfferEdit& edit) {
  const auto sql = edit_sql(edit);
  const auto statement = fmt::format("SELECT {} FROM offers WHERE owner_id = ?1 AND id = ?2", sql.expression);
  // The row reader returns a Result inside a Result. The outer one carries database and read
  // failures, which gain the context with the offer id below; the inner one carries a value of the
  // wrong storage class, whose message is passed on as it is.
  auto value = query_optional_row(
      conn, statement, {owner, offer_id, sql.value},
      [&](const Row& row) -> Result<Result<BulkEditValue>> {
        const auto kind = row.storage_class(0);
        const bool numeric = sql.kind != EditSql::Kind::Title;
        // A NULL in the stored price or quantity makes the arithmetic and MAX return NULL, so it
        // ends here as an error and is not taken for 0. A fixed price or quantity does not read
        // the stored one and gets past this check.
        if ((numeric && kind != "Integer") || (!numeric && kind != "Text"))
          return Result<BulkEditValue>(
              fail_message("Zmiana zbiorcza dostała z bazy nieoczekiwaną wartość: " + debug_value(row)));
        if (sql.kind == EditSql::Kind::Title) {
          auto text = row.column_text(0);
          if (!text) return fail(std::move(text.error()));
          return Result<BulkEditValue>(BulkEditTitle{std::move(*text)});
        }
        auto number = row.column_i64(0);
        if (!number) return fail(std::move(number.error()));
        if (sql.kind == EditSql::Kind::Price) return Result<BulkEditValue>(BulkEditPrice{*number});
        return Result<BulkEditValue>(BulkEditQuantity{*number});
      },
      Caching::Cached);
  if (!value)
    return fail(std::move(value.error()).context("Nie udało się policzyć zmiany oferty " + std::to_string(offer_id)));
  if (!*value) return std::optional<BulkEditValue>();
  if (!**value) return fail(std::move((**value).error()));
  return std::optional<BulkEditValue>(std::move(***value));
}

Status write_offer_bulk_edit_field(Connection& conn, std::int64_t owner, std::int64_t offer_id,
                                   const BulkEditValue& value) {
  // A column name cannot be bound, so it is picked from three literals by the value's type, while
  // the value itself goes in as ?3.
  std::string_view column;
  Param bound;
  if (const auto* price = std::get_if<BulkEditPrice>(&value)) column = "price_minor", bound = price->minor;
  else if (const auto* quantity = std::get_if<BulkEditQuantity>(&value)) column = "quantity", bound = quantity->quantity;
  else column = "title", bound = std::string_view(std::get<BulkEditTitle>(value).title);
  auto written = conn.execute(
      fmt::format("UPDATE offers SET {} = ?3, error_message = NULL WHERE owner_id = ?1 AND id = ?2", column),
      {owner, offer_id, bound}, Caching::Cached);
  // An UPDATE that matches no row is no error in SQLite, so an id the owner does not have also
  // ends in success.
  if (!written)
    return fail(std::move(written.error()).context("Nie udało się zapisać zmiany oferty " + std::to_string(offer_id)));
  return {};
}

}  // namespace vestrano::db::offers

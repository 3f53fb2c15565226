/*
 * Loads and replaces the exchange-rate snapshot, which is stored as one row per currency with the
 * table number and both dates repeated on each row. The loader takes those three values from the
 * first row, which relies on the writer giving all rows the same ones. Failures on both sides pass
 * through context, which adds what was being done.
 */
#include "db/repository/dashboard/exchange_rates.hpp"

#include "db/sqlite.hpp"

namespace vestrano::db {

namespace {
struct RateRow {
  StoredRate rate;
  std::string table_no, effective_date, fetched_at;
};

// Fixed suits the literal texts; a text joined at run time, like the one with the currency code,
// is passed as Built.
AppError context(AppError e, std::string text, TextOrigin origin = TextOrigin::Fixed) {
  return std::move(e).context(std::move(text), origin);
}
}  // namespace

Result<std::optional<StoredRates>> load_exchange_rates(Connection& conn) {
  auto rows = query_row_list(
      conn, "SELECT currency, mid, table_no, effective_date, fetched_at FROM exchange_rates ORDER BY currency", {},
      [](const Row& r) -> Result<RateRow> {
        RateRow row;
        // The indexes follow the column order of the SELECT, so the two must change together.
        for (auto [index, target] : {std::pair{0, &row.rate.currency}, {1, &row.rate.mid}, {2, &row.table_no},
                                     {3, &row.effective_date}, {4, &row.fetched_at}}) {
          auto text = r.column_text(index);
          if (!text) return fail(std::move(text.error()));
          *target = std::move(*text);
        }
        return row;
      },
      Caching::Cached);
  if (!rows) return fail(context(std::move(rows.error()), "odczyt kursów walut"));
  if (rows->empty()) return std::optional<StoredRates>();
  // The shared values are copied from row 0, which exists only because the empty case has returned
  // above.
  StoredRates out{(*rows)[0].table_no, (*rows)[0].effective_date, (*rows)[0].fetched_at, {}};
  out.rates.reserve(rows->size());
  for (auto& row : *rows) out.rates.push_back(std::move(row.rate));
  return std::optional<StoredRates>(std::move(out));
}

Status replace_exchange_rates(Connection& conn, const StoredRates& rates) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(context(std::move(tx.error()), "zapis kursów walut"));
  // Deleting first also removes currencies that the new snapshot no longer has. An empty snapshot
  // commits an empty table, which load_exchange_rates reports as none.
  if (auto cleared = conn.execute("DELETE FROM exchange_rates"); !cleared)
    return fail(context(std::move(cleared.error()), "zapis kursów walut"));
  for (const auto& rate : rates.rates) {
    auto inserted = conn.execute(
        "INSERT INTO exchange_rates (currency, mid, table_no, effective_date, fetched_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        {rate.currency, rate.mid, rates.tableNo, rates.effectiveDate, rates.fetchedAt});
    if (!inserted) return fail(context(std::move(inserted.error()), "zapis kursu " + rate.currency, TextOrigin::Built));
  }
  if (auto ok = tx->commit(); !ok) return fail(context(std::move(ok.error()), "zapis kursów walut"));
  return {};
}

}  // namespace vestrano::db

#include "db/repository/offers/offers_table.hpp"

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "db/columns.hpp"

namespace vestrano::db::offers {

using records::GetOffersParams;
using records::OfferRow;
using records::OffersPageData;

const std::string_view kOfferRowColumns =
    "\n    o.id,\n    o.title,\n    o.sku,\n    o.thumbnail_url,\n    o.url,\n    o.status,\n    o.price_minor,"
    "\n    o.currency,\n    o.quantity,\n    o.vat_rate,\n    o.updated_at,\n    o.channel,\n    o.assets_ready,"
    "\n    o.has_images_listed,\n    o.error_message";

std::string OffersFilterQuery::where() const {
  std::string out = "WHERE ";
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    if (i) out += " AND ";
    out += conditions[i];
  }
  return out;
}

Params bind_values(const std::vector<SqlValue>& values) {
  Params out;
  out.reserve(values.size() + 2);
  for (const auto& v : values) std::visit([&](const auto& x) { out.emplace_back(x); }, v);
  return out;
}

void push_channel_filters(const std::vector<ShipmentChannel>& channels, std::vector<std::string>& conditions,
                          std::vector<SqlValue>& values) {
  if (channels.empty()) return;
  std::string joined;
  for (const auto& channel : channels) {
    if (!joined.empty()) joined += " OR ";
    joined += "(lower(o.platform) = lower(?) AND o.account = ?)";
    values.emplace_back(channel.platform);
    values.emplace_back(channel.account);
  }
  conditions.push_back("(" + joined + ")");
}

OffersFilterQuery build_offers_filter_query(std::int64_t owner, const std::vector<ShipmentChannel>& channels,
                                            std::string_view search, std::optional<OfferStatus> status) {
  OffersFilterQuery q;
  auto phrase = build_fts_phrase(search);
  q.from = phrase ? "FROM v_offers o JOIN offers_fts ON offers_fts.rowid = o.row_id" : "FROM v_offers o";
  q.conditions = {"o.job_id IS NULL", "o.status IS NOT NULL", "o.template_offer_id IS NULL", "o.owner_id = ?"};
  q.values.emplace_back(owner);
  if (status) {
    q.conditions.push_back("o.status IN (?)");
    q.values.emplace_back(std::string(json::enum_text(*status)));
  }
  push_channel_filters(channels, q.conditions, q.values);
  if (phrase) {
    q.conditions.push_back("offers_fts MATCH ?");
    q.values.emplace_back(std::move(*phrase));
  }
  return q;
}

Result<ShipmentChannel> read_stored_channel(std::string_view text) {
  auto channel = json::read<ShipmentChannel>(text);
  if (!channel)
    return fail(AppError(channel.error()).context("Nieprawidłowy opis kanału w bazie danych"));
  return std::move(*channel);
}

Result<OfferRow> read_offer_row(const Row& row) {
  OfferRow out;
  std::optional<std::string> status;
  std::string currency;
  std::string channel;
  std::int64_t price = 0;
  std::optional<std::int64_t> has_images_listed;
  if (auto read = read_columns(row, out.id, out.title, out.sku, out.thumbnailUrl, out.url, status, price, currency,
                               out.quantity, out.vatRate, out.updatedAt, channel, out.assetsReady);
      !read)
    return fail(std::move(read.error()));
  if (auto read = read_column(row, 13, has_images_listed); !read) return fail(std::move(read.error()));
  if (auto read = read_column(row, 14, out.errorMessage); !read) return fail(std::move(read.error()));
  if (has_images_listed) out.hasImagesListed = *has_images_listed != 0;
  if (status) {
    auto parsed = parse_offer_status_from_db(*status);
    if (!parsed) return fail(std::move(parsed.error()));
    out.status = *parsed;
  }
  out.price = Money{price, std::move(currency)};
  auto parsed_channel = read_stored_channel(channel);
  if (!parsed_channel) return fail(std::move(parsed_channel.error()));
  out.channel = std::move(*parsed_channel);
  return out;
}

namespace {

std::string order_clause(const records::OffersTableFilters& sorts) {
  auto clause = [](std::string_view column, SortFilterStatus s) {
    const auto* direction = s == SortFilterStatus::Up ? "ASC" : "DESC";
    return fmt::format("ORDER BY {} {}, o.id {}", column, direction, direction);
  };
  if (sorts.price != SortFilterStatus::None) return clause("o.price_minor", sorts.price);
  if (sorts.quantity != SortFilterStatus::None) return clause("o.quantity", sorts.quantity);
  if (sorts.updatedAt != SortFilterStatus::None) return clause("o.updated_at", sorts.updatedAt);
  return "ORDER BY o.updated_at DESC, o.id DESC";
}

std::int64_t page_limit(std::uint32_t page_size) {
  if (page_size == 0) return 1;
  if (page_size >= 500) return 500;
  return page_size;
}

}  // namespace

Result<OffersPageData> fetch_offers_page(Connection& conn, std::int64_t owner, const GetOffersParams& params) {
  const auto status = records::offer_status_of(params.status);
  OffersPageData page;

  const auto limit = page_limit(params.pageSize);
  const auto offset = static_cast<std::int64_t>(params.pageIndex) * limit;
  auto rows_filter = build_offers_filter_query(owner, params.channel, params.search, status);
  auto rows_sql = fmt::format("SELECT{}\n{}\n{}\n{}\nLIMIT ? OFFSET ?", kOfferRowColumns, rows_filter.from,
                              rows_filter.where(), order_clause(params.tableFilters));
  auto rows_params = bind_values(rows_filter.values);
  rows_params.emplace_back(limit);
  rows_params.emplace_back(offset);
  auto rows = query_row_list(conn, rows_sql, rows_params, read_offer_row, Caching::Cached);
  if (!rows) return fail(std::move(rows.error()));
  page.rows = std::move(*rows);

  auto total_filter = build_offers_filter_query(owner, params.channel, params.search, status);
  auto total_sql = fmt::format("SELECT COUNT(*) {} {}", total_filter.from, total_filter.where());
  auto total = query_one_row(conn, total_sql, bind_values(total_filter.values),
                             [](const Row& r) { return r.column_i64(0); }, Caching::Cached);
  if (!total) return fail(std::move(total.error()));
  if (*total < 0) return fail_message("Nieprawidłowa liczba ofert");
  page.total = static_cast<std::uint64_t>(*total);

  for (auto code : json::enum_values<OfferStatus>()) page.counts.byStatus[std::string(json::enum_text(code))] = 0;
  auto counts_filter = build_offers_filter_query(owner, params.channel, params.search, std::nullopt);
  auto counts_sql =
      fmt::format("SELECT o.status, COUNT(*) {} {} GROUP BY o.status", counts_filter.from, counts_filter.where());
  struct StatusCount {
    std::string status;
    std::int64_t count = 0;
  };
  auto counts = query_row_list(
      conn, counts_sql, bind_values(counts_filter.values),
      [](const Row& r) -> Result<StatusCount> {
        StatusCount c;
        if (auto read = read_columns(r, c.status, c.count); !read) return fail(std::move(read.error()));
        return c;
      },
      Caching::Cached);
  if (!counts) return fail(std::move(counts.error()));
  std::uint64_t all = 0;
  for (const auto& c : *counts) {
    auto parsed = parse_offer_status_from_db(c.status);
    if (!parsed) return fail(std::move(parsed.error()));
    if (c.count < 0) return fail_message("Nieprawidłowy licznik statusu");
    page.counts.byStatus[std::string(json::enum_text(*parsed))] += static_cast<std::uint64_t>(c.count);
    all += static_cast<std::uint64_t>(c.count);
  }
  page.counts.byStatus["all"] = all;
  return page;
}

Result<std::vector<OfferRow>> load_job_offer_rows(Connection& conn, std::int64_t owner, std::int64_t job_id,
                                                  std::optional<std::int64_t> template_offer_id,
                                                  const std::vector<std::string>& extra) {
  std::vector<std::string> conditions = {"owner_id = ?", "job_id = ?",
                                         template_offer_id ? "template_offer_id = ?" : "template_offer_id IS NULL"};
  conditions.insert(conditions.end(), extra.begin(), extra.end());
  std::string where;
  for (const auto& c : conditions) where += (where.empty() ? "" : " AND ") + c;
  auto sql = fmt::format("SELECT{}\nFROM v_offers o\nWHERE {}\nORDER BY id", kOfferRowColumns, where);
  Params params{owner, job_id};
  if (template_offer_id) params.emplace_back(*template_offer_id);
  auto rows = query_row_list(conn, sql, params, read_offer_row, Caching::Cached);
  if (!rows) return fail(std::move(rows.error()).context("Nie udało się wczytać wierszy zadania"));
  return std::move(*rows);
}

}  // namespace vestrano::db::offers

#include "db/repository/orders/orders_list.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "db/columns.hpp"
#include "db/kept_data.hpp"
#include "db/repository/orders/orders_found.hpp"
#include "db/repository/orders/orders_list_memory.hpp"
#include "db/repository/orders/orders_sync.hpp"
#include "db/sqlite.hpp"

namespace vestrano::db::orders {

using records::GetOrdersParams;
using records::OrderStatusFilter;

namespace {

// A blob is the bits of a search's found orders (FoundIds::packed).
using SqlValue = std::variant<std::int64_t, std::string, const std::vector<std::uint8_t>*>;

// One statement's filter: conditions joined with " AND " and the values of
// their placeholders, in order.
struct OrderListSql {
  std::vector<std::string> conditions;
  std::vector<SqlValue> values;

  std::string where() const {
    std::string out = "WHERE ";
    for (std::size_t i = 0; i < conditions.size(); ++i) {
      if (i) out += " AND ";
      out += conditions[i];
    }
    return out;
  }
  Params params() const {
    Params out;
    out.reserve(values.size() + 2);
    for (const auto& v : values)
      std::visit(
          [&](const auto& x) {
            if constexpr (std::is_pointer_v<std::decay_t<decltype(x)>>) out.emplace_back(*x);
            else out.emplace_back(x);
          },
          v);
    return out;
  }
};


std::optional<std::string> courier_filter(std::string_view courier) {
  // Trimmed of Unicode white space: from the first piece to the end of the last.
  auto pieces = split_unicode_whitespace(courier);
  if (pieces.empty()) return std::nullopt;
  const auto start = courier.find(pieces.front());
  const auto end = courier.rfind(pieces.back()) + pieces.back().size();
  std::string trimmed(courier.substr(start, end - start));
  std::string lower = trimmed;
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (trimmed.empty() || lower == "all") return std::nullopt;
  return trimmed;
}

// Two texts in the order of SQLite's NOCASE collation: bytes compared with
// the ASCII capitals taken as small letters, a prefix before the longer text.
int nocase_compare(std::string_view a, std::string_view b) {
  auto fold = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
  };
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (const auto x = fold(a[i]), y = fold(b[i]); x != y) return x < y ? -1 : 1;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::optional<ShipmentStatus> status_filter(OrderStatusFilter filter) {
  switch (filter) {
    case OrderStatusFilter::All: return std::nullopt;
    case OrderStatusFilter::Unpaid: return ShipmentStatus::Unpaid;
    case OrderStatusFilter::ToShip: return ShipmentStatus::ToShip;
    case OrderStatusFilter::Shipped: return ShipmentStatus::Shipped;
    case OrderStatusFilter::Cancelled: return ShipmentStatus::Cancelled;
  }
  return std::nullopt;
}

// The filter of every statement, without the status and courier conditions,
// which the counting statement leaves to the grouping.
struct Filters {
  OrderListSql base;
  std::optional<ShipmentStatus> status;
  std::optional<std::string> courier;
  bool search = false;
  // A courier-sorted page's piece: the orders of one courier name (in any
  // letter case) of one courier code, the run of idx_orders_courier_code_name_date
  // that a piece is read from (the code and the name bound after the page's
  // other values), or of every code (the name alone); or, in the day counts,
  // of one name as they keep it (list_courier_name).
  enum class Piece { None, Run, Name, CountedName };
  Piece piece = Piece::None;
  OrderListSql page() const {
    OrderListSql sql = base;
    if (status) {
      sql.conditions.push_back("o.status = ?");
      sql.values.emplace_back(std::string(code(*status)));
    }
    if (courier) {
      sql.conditions.push_back("o.courier_code = ?");
      sql.values.emplace_back(*courier);
    }
    if (piece == Piece::Run) sql.conditions.push_back("o.courier_code = ? AND o.courier_name = ? COLLATE NOCASE");
    if (piece == Piece::Name) sql.conditions.push_back("o.courier_name = ? COLLATE NOCASE");
    if (piece == Piece::CountedName) sql.conditions.push_back("o.courier_name = ?");
    return sql;
  }
};

// The ids of the owner's accounts of the chosen channels: the owner, then
// each channel's platform and account name.
std::string channel_accounts_sql(std::size_t channels) {
  std::string sql = "SELECT id FROM accounts WHERE owner_id = ? AND (";
  for (std::size_t i = 0; i < channels; ++i) sql += i ? " OR (platform = ? AND account = ?)" : "(platform = ? AND account = ?)";
  return sql + ")";
}

// With `found`, the search reads the ids it found before (one blob) instead
// of searching the full-text index again.
Filters build_filters(std::int64_t owner, const GetOrdersParams& params, const FoundIds* found = nullptr) {
  Filters f;
  OrderListSql& base = f.base;
  base.conditions.push_back("o.owner_id = ?");
  base.values.emplace_back(owner);
  if (!params.channel.empty()) {
    // The accounts by their platform and name, then the orders by account id,
    // so that the account is a column of the list's indexes and counters.
    base.values.emplace_back(owner);
    for (const auto& channel : params.channel) {
      base.values.emplace_back(channel.platform);
      base.values.emplace_back(channel.account);
    }
    base.conditions.push_back(fmt::format("o.account_id IN ({})", channel_accounts_sql(params.channel.size())));
  }
  if (params.tableFilters.invoiceOnly) base.conditions.push_back("o.has_invoice = 1");
  if (auto phrase = build_fts_phrase(params.search)) {
    // A subquery, not a join: the index answers the ids and the orders are
    // then read through their primary key.
    if (found) {
      base.conditions.push_back("o.id IN (SELECT value FROM vestrano_ids(?))");
      base.values.emplace_back(&found->packed());
    } else {
      base.conditions.push_back("o.id IN (SELECT rowid FROM orders_fts WHERE orders_fts MATCH ?)");
      base.values.emplace_back(std::move(*phrase));
    }
    f.search = true;
  }
  f.status = status_filter(params.status);
  f.courier = courier_filter(params.courier);
  return f;
}

constexpr std::string_view kStatusRank =
    "(CASE o.status WHEN 'unpaid' THEN 1 WHEN 'to-ship' THEN 2 WHEN 'shipped' THEN 3 WHEN 'cancelled' THEN 4 END)";

// The amount sort's value: the złoty value with "no rate" as the lowest
// integer, the expression idx_orders_list_amount holds.
constexpr std::string_view kPlnValue = "coalesce(o.amount_pln_minor, -9223372036854775808)";

// The key of a page read as it is (by date or by amount), column by column in
// the list's order; the id comes last, so that no two rows share a key.
struct KeyColumn {
  std::string_view sql;
  bool descending = false;
};

std::vector<KeyColumn> key_columns(const records::OrdersTableFilters& sorts) {
  if (sorts.price != SortFilterStatus::None) {
    const bool down = sorts.price == SortFilterStatus::Down;
    return {{kPlnValue, down}, {"o.amount_minor", down}, {"o.ordered_at", true}, {"o.id", true}};
  }
  return {{"o.ordered_at", true}, {"o.id", true}};
}

std::string key_order(const std::vector<KeyColumn>& columns, bool reverse) {
  std::string out = "ORDER BY ";
  for (std::size_t i = 0; i < columns.size(); ++i)
    out += fmt::format("{}{} {}", i ? ", " : "", columns[i].sql, columns[i].descending != reverse ? "DESC" : "ASC");
  return out;
}

// The rows after a known row in the order (before it when `reverse`): a range
// on the first column, which the index seeks to, then the whole key compared
// column by column (its values: see read_keys).
std::string seek_condition(const std::vector<KeyColumn>& columns, bool reverse) {
  auto descending = [&](const KeyColumn& c) { return c.descending != reverse; };
  // The date order: the date alone, the rows of the known row's date up to
  // it skipped by their count (PageKeyStatements::ties_after).
  if (columns.size() == 2) return fmt::format("{} {} ?", columns[0].sql, descending(columns[0]) ? "<=" : ">=");
  std::string chain;
  for (std::size_t i = columns.size(); i-- > 0;) {
    const auto strict = fmt::format("{} {} ?", columns[i].sql, descending(columns[i]) ? "<" : ">");
    chain = chain.empty() ? strict : fmt::format("{} OR ({} = ? AND ({}))", strict, columns[i].sql, chain);
  }
  return fmt::format("{} {} ? AND ({})", columns[0].sql, descending(columns[0]) ? "<=" : ">=", chain);
}

// The four readings of a page's keys from `from` (the table and its filter).
// `tie_id`: the id as the counts of a known row's ties compare it, "+o.id"
// (off the indexes) where `from` picks its orders by a list of ids (a
// search's): SQLite (3.40) loses an upper bound on the row id when it seeks
// an index that names the id by the list's ids and bounds the index's own
// row id, and would count rows past the known one.
PageKeyStatements key_statements(const records::OrdersTableFilters& sorts, std::string_view from,
                                 std::string_view tie_id = "o.id") {
  const auto columns = key_columns(sorts);
  const std::string keys = sorts.price != SortFilterStatus::None
                               ? fmt::format("SELECT o.id, o.ordered_at, {}, o.amount_minor", kPlnValue)
                               : "SELECT o.id, o.ordered_at";
  auto read = [&](bool reverse, bool seek) {
    return fmt::format("{} FROM {}{}{} {} LIMIT ? OFFSET ?", keys, from, seek ? " AND " : "",
                       seek ? seek_condition(columns, reverse) : "", key_order(columns, reverse));
  };
  PageKeyStatements out{read(false, false), read(false, true), read(true, false), read(true, true), {}, {}, {}};
  if (sorts.price == SortFilterStatus::None) {
    // The known row's date up to it: itself and the higher ids before it.
    out.ties_after = fmt::format("SELECT count(*) FROM {} AND o.ordered_at = ? AND {} >= ?", from, tie_id);
    out.ties_before = fmt::format("SELECT count(*) FROM {} AND o.ordered_at = ? AND {} <= ?", from, tie_id);
  }
  return out;
}

std::string sort_clause(const records::OrdersTableFilters& sorts) {
  using vestrano::SortFilterStatus;
  auto key = [](std::string_view column, SortFilterStatus s) {
    return fmt::format("ORDER BY {} {}, o.ordered_at DESC, o.id DESC", column, s == SortFilterStatus::Down ? "DESC" : "ASC");
  };
  // By value in złoty across currencies (amount_pln_minor, migration 051),
  // by the amount itself within one currency.
  if (sorts.price != SortFilterStatus::None) {
    const auto* direction = sorts.price == SortFilterStatus::Down ? "DESC" : "ASC";
    return fmt::format("ORDER BY {0} {1}, o.amount_minor {1}, o.ordered_at DESC, o.id DESC", kPlnValue, direction);
  }
  if (sorts.status != SortFilterStatus::None) return key(kStatusRank, sorts.status);
  if (sorts.courier != SortFilterStatus::None) return key("o.courier_name COLLATE NOCASE", sorts.courier);
  return "ORDER BY o.ordered_at DESC, o.id DESC";
}

constexpr std::string_view kPageColumns =
    "SELECT o.id, o.ordered_at, o.status, o.courier_name, o.customer_name, o.customer_city, a.platform, a.account, "
    "o.amount_minor, o.currency, o.has_payment, o.has_shipping, o.has_invoice, "
    "(SELECT count(*) FROM order_items i WHERE i.order_id = o.id)";

Result<std::uint64_t> non_negative(Result<std::int64_t> value, std::string_view message) {
  if (!value) return fail(std::move(value.error()));
  if (*value < 0) return fail_message(std::string(message));
  return static_cast<std::uint64_t>(*value);
}

struct ItemRow {
  std::int64_t order_id = 0;
  records::OrderItemImage item;
};

Result<ItemRow> read_item(const Row& row) {
  ItemRow out;
  auto id = row.column_i64(0);
  if (!id) return fail(std::move(id.error()));
  out.order_id = *id;
  auto offer_id = row.column_text(1);
  if (!offer_id) return fail(std::move(offer_id.error()));
  out.item.offerId = std::move(*offer_id);
  auto name = row.column_text(2);
  if (!name) return fail(std::move(name.error()));
  out.item.offerName = std::move(*name);
  auto img = row.column_optional_text(3);
  if (!img) return fail(std::move(img.error()));
  out.item.imgUrl = img->value_or("");
  auto url = row.column_optional_text(4);
  if (!url) return fail(std::move(url.error()));
  out.item.offerUrl = url->value_or("");
  auto count = non_negative(row.column_i64(5), "Nieprawidłowa ilość produktu");
  if (!count) return fail(std::move(count.error()));
  out.item.count = *count;
  return out;
}

Result<records::OrderListRow> read_page_row(const Row& row) {
  records::OrderListRow out;
  auto id = row.column_i64(0);
  if (!id) return fail(std::move(id.error()));
  out.id = std::to_string(*id);
  auto text = [&](int index, std::string& into) -> Status {
    auto v = row.column_text(index);
    if (!v) return fail(std::move(v.error()));
    into = std::move(*v);
    return {};
  };
  std::string status;
  for (auto [index, into] : {std::pair{1, &out.orderedAt}, {2, &status}, {3, &out.courier}, {4, &out.customerName},
                             {5, &out.customerCity}, {6, &out.channel.platform}, {7, &out.channel.account},
                             {9, &out.amount.currency}})
    if (auto ok = text(index, *into); !ok) return fail(std::move(ok.error()));
  auto parsed = parse_order_status_from_db(status);
  if (!parsed) return fail(std::move(parsed.error()));
  out.status = *parsed;
  auto amount = row.column_i64(8);
  if (!amount) return fail(std::move(amount.error()));
  out.amount.amountMinor = *amount;
  using records::OrderMarkingKind;
  int column = 10;
  for (auto kind : {OrderMarkingKind::Payment, OrderMarkingKind::Shipping, OrderMarkingKind::Document}) {
    auto flag = row.column_i64(column++);
    if (!flag) return fail(std::move(flag.error()));
    out.markings.push_back({kind, *flag != 0});
  }
  auto items = non_negative(row.column_i64(13), "Nieprawidłowa liczba pozycji zamówienia");
  if (!items) return fail(std::move(items.error()));
  out.itemCount = *items;
  return out;
}

}  // namespace

namespace {

// A page sorted by status or by courier is read as date-ordered pieces, one
// status or one courier name after another, each from an index in the
// list's order; a price sort and the date order are read as they are.
enum class PageRead { Sorted, StatusPieces, CourierPieces };

PageRead page_read(const records::OrdersTableFilters& sorts) {
  if (sorts.price != SortFilterStatus::None) return PageRead::Sorted;
  if (sorts.status != SortFilterStatus::None) return PageRead::StatusPieces;
  if (sorts.courier != SortFilterStatus::None) return PageRead::CourierPieces;
  return PageRead::Sorted;
}

GetOrdersParams by_date(const GetOrdersParams& params) {
  auto out = params;
  out.tableFilters.status = SortFilterStatus::None;
  out.tableFilters.courier = SortFilterStatus::None;
  return out;
}

// The courier names of one courier code in the sort's order, one group of
// names equal but for letter case at a time: the first, and the one after a
// name (the code bound last), each found by a seek in
// idx_orders_courier_code_name_date. The page takes the names of every code
// whose orders it can show in turn (see query_orders_page).
constexpr std::string_view kFirstNameOfCourierUp =
    "SELECT courier_name FROM orders WHERE owner_id = ?1 AND courier_code = ?2 "
    "ORDER BY courier_name COLLATE NOCASE LIMIT 1";
constexpr std::string_view kNextNameOfCourierUp =
    "SELECT courier_name FROM orders WHERE owner_id = ?1 AND courier_code = ?3 AND courier_name > ?2 COLLATE NOCASE "
    "ORDER BY courier_name COLLATE NOCASE LIMIT 1";
constexpr std::string_view kFirstNameOfCourierDown =
    "SELECT courier_name FROM orders WHERE owner_id = ?1 AND courier_code = ?2 "
    "ORDER BY courier_name COLLATE NOCASE DESC LIMIT 1";
constexpr std::string_view kNextNameOfCourierDown =
    "SELECT courier_name FROM orders WHERE owner_id = ?1 AND courier_code = ?3 AND courier_name < ?2 COLLATE NOCASE "
    "ORDER BY courier_name COLLATE NOCASE DESC LIMIT 1";

// Whether a courier code has orders of a name (in any letter case).
constexpr std::string_view kCourierCarriesName =
    "SELECT 1 FROM orders WHERE owner_id = ?1 AND courier_code = ?2 AND courier_name = ?3 COLLATE NOCASE LIMIT 1";

// The page keys of a courier name that several codes carry, newest first:
// the runs of the codes (`from` once per run), merged by the statement in
// the list's order, each read from its index run in that order.
PageKeyStatements run_merge_key_statements(std::string_view from, std::size_t runs, std::string_view tie_id = "o.id") {
  const auto columns = key_columns({});
  auto read = [&](bool reverse, bool seek) {
    std::string out;
    for (std::size_t i = 0; i < runs; ++i)
      out += fmt::format("{}SELECT o.id, o.ordered_at FROM {}{}{}", i ? " UNION ALL " : "", from, seek ? " AND " : "",
                         seek ? seek_condition(columns, reverse) : "");
    return out + fmt::format(" ORDER BY 2 {0}, 1 {0} LIMIT ? OFFSET ?", reverse ? "ASC" : "DESC");
  };
  auto ties = [&](std::string_view id) {
    std::string out = "SELECT ";
    for (std::size_t i = 0; i < runs; ++i)
      out += fmt::format("{}(SELECT count(*) FROM {} AND o.ordered_at = ? AND {} {} ?)", i ? " + " : "", from, tie_id,
                         id);
    return out;
  };
  return {read(false, false), read(false, true), read(true, false), read(true, true), ties(">="), ties("<="), {}};
}

// With `runs`, the statements of a courier-sorted page's piece: one courier
// name of that many courier codes.
OrderListStatements build_statements(const GetOrdersParams& params, std::size_t runs) {
  const bool courier_group = runs > 0;
  auto f = build_filters(0, params);
  if (courier_group) f.piece = Filters::Piece::Run;
  const std::string sort = sort_clause(params.tableFilters);
  const auto page = f.page();
  const std::string_view counted = f.search ? "COUNT(*)" : "sum(o.n)";
  const std::string_view from = f.search ? "FROM orders o" : "FROM order_list_counts o";
  OrderListStatements out;
  out.counts = fmt::format("SELECT o.status, o.courier_code, {}\n{}\n{}\nGROUP BY o.status, o.courier_code", counted,
                           from, f.base.where());
  // The page's ids, in the list's order, then only their rows with their
  // accounts and item counts.
  constexpr std::string_view rows =
      "{}\nFROM orders o\nJOIN accounts a ON a.id = o.account_id\n"
      "WHERE o.id IN (SELECT o.id FROM orders o{} {} {} LIMIT ? OFFSET ?)\n{}";
  out.page = fmt::format(fmt::runtime(rows), kPageColumns, "", page.where(), sort, sort);
  const std::string_view tie_id = f.search ? "+o.id" : "o.id";
  out.page_keys = runs > 1 ? run_merge_key_statements("orders o " + page.where(), runs, tie_id)
                           : key_statements(params.tableFilters, "orders o " + page.where(), tie_id);
  // One złoty value and amount of a price order, in the date order inside.
  const bool by_amount = params.tableFilters.price != SortFilterStatus::None;
  auto group_at = [&](std::string_view from) {
    return fmt::format("SELECT o.id, o.ordered_at, {0}, o.amount_minor FROM {1} AND {0} = ? AND o.amount_minor = ? "
                       "ORDER BY o.ordered_at DESC, o.id DESC LIMIT 1 OFFSET ?",
                       kPlnValue, from);
  };
  if (by_amount) out.page_keys.group_at = group_at("orders o INDEXED BY idx_orders_list_amount " + page.where());
  out.page_by_id = fmt::format(
      "{}\nFROM orders o\nJOIN accounts a ON a.id = o.account_id\n"
      "WHERE o.owner_id = ? AND o.id IN (SELECT value FROM json_each(?))\n{}",
      kPageColumns, sort);
  if (f.search) {
    out.found_in_order = fmt::format("SELECT o.id FROM orders o {} {}", page.where(), sort);
    // Many found orders: walk the sort's index and keep the found ones, which
    // stops after one page instead of sorting every found order.
    // The index in the sort's order whose leading columns hold most of the
    // filter: a status tab reads only that tab's entries (and checks its
    // courier, channel and invoice flag in them).
    std::optional<std::string_view> index;
    if (params.tableFilters.price != SortFilterStatus::None) index = "idx_orders_list_amount";
    else if (params.tableFilters.status == SortFilterStatus::None && params.tableFilters.courier == SortFilterStatus::None) {
      if (courier_group) index = "idx_orders_courier_code_name_date";
      else if (f.status) index = "idx_orders_status_date";
      else index = "idx_orders_date";
    }
    if (index) {
      auto unsearched = params;
      unsearched.search.clear();
      auto walk = build_filters(0, unsearched);
      walk.piece = f.piece;
      out.page_in_order = fmt::format("SELECT o.id FROM orders o INDEXED BY {}\n{} AND vestrano_found_walk(?, o.id)\n{} LIMIT ? OFFSET ?",
                                      *index, walk.page().where(), sort);
      // A piece of several courier codes walks their runs together, merged.
      const auto walked = fmt::format("orders o INDEXED BY {} {} AND vestrano_found_walk(?, o.id)", *index,
                                      walk.page().where());
      out.walk_keys = runs > 1 ? run_merge_key_statements(walked, runs) : key_statements(params.tableFilters, walked);
      if (by_amount) out.walk_keys->group_at = group_at(walked);
      out.found = std::string(kFoundIdsSql);
    }
  }
  if (f.search) {
    // The same two over the ids the search found before.
    static const FoundIds none(std::vector<std::int64_t>{});
    auto by_ids = build_filters(0, params, &none);
    if (courier_group) by_ids.piece = Filters::Piece::Name;
    out.counts_by_ids = fmt::format("SELECT o.status, o.courier_code, COUNT(*)\nFROM orders o\n{}\n"
                                    "GROUP BY o.status, o.courier_code",
                                    by_ids.base.where());
    out.found_in_order_by_ids = fmt::format("SELECT o.id FROM orders o {} {}", by_ids.page().where(), sort);
  }
  if (courier_group) out.group_count = "SELECT count(*) FROM orders o " + page.where();
  const auto& sorts = params.tableFilters;
  if (!f.search && !courier_group && sorts.price == SortFilterStatus::None && sorts.status == SortFilterStatus::None &&
      sorts.courier == SortFilterStatus::None) {
    // The day counts carry every column of the page's filter under its own
    // name; each day's rows are summed as the key gives them, one row a day.
    constexpr std::string_view days =
        "SELECT o.day, sum(o.n) FROM order_list_days o {} GROUP BY o.day ORDER BY o.day {}";
    out.days = fmt::format(fmt::runtime(days), page.where(), "DESC");
    out.days_from_end = fmt::format(fmt::runtime(days), page.where(), "ASC");
  }
  if (!f.search && courier_group) {
    // A courier name's days, from the counts' index by name and day.
    auto named = f;
    named.piece = Filters::Piece::CountedName;
    const auto where = named.page();
    constexpr std::string_view days =
        "SELECT o.day, sum(o.n) FROM order_list_days o INDEXED BY idx_order_list_days_name {} "
        "GROUP BY o.day ORDER BY o.day {}";
    out.days = fmt::format(fmt::runtime(days), where.where(), "DESC");
    out.days_from_end = fmt::format(fmt::runtime(days), where.where(), "ASC");
  }
  return out;
}

}  // namespace

OrderListStatements order_list_statements(const GetOrdersParams& params) {
  switch (page_read(params.tableFilters)) {
    case PageRead::Sorted: return build_statements(params, 0);
    case PageRead::StatusPieces: return build_statements(by_date(params), 0);
    case PageRead::CourierPieces: {
      auto out = build_statements(by_date(params), 1);
      const bool down = params.tableFilters.courier == SortFilterStatus::Down;
      out.courier_groups = {std::string(down ? kFirstNameOfCourierDown : kFirstNameOfCourierUp),
                            std::string(down ? kNextNameOfCourierDown : kNextNameOfCourierUp)};
      if (out.days) {
        // The names' counts under the page's filter (no search), read in the
        // index's order (each name's rows together), in the sort's direction
        // and back.
        const auto where = build_filters(0, by_date(params)).page();
        constexpr std::string_view names =
            "SELECT o.courier_name, sum(o.n) FROM order_list_days o INDEXED BY idx_order_list_days_name {} "
            "GROUP BY o.courier_name ORDER BY o.courier_name {}";
        out.names = fmt::format(fmt::runtime(names), where.where(), down ? "DESC" : "ASC");
        out.names_from_end = fmt::format(fmt::runtime(names), where.where(), down ? "ASC" : "DESC");
      }
      auto merged = build_statements(by_date(params), 2);
      out.run_merge_keys = std::move(merged.page_keys);
      out.run_merge_walk_keys = std::move(merged.walk_keys);
      return out;
    }
  }
  return build_statements(params, 0);
}

namespace {

OrderStatusFilter tab_of(ShipmentStatus status) {
  switch (status) {
    case ShipmentStatus::Unpaid: return OrderStatusFilter::Unpaid;
    case ShipmentStatus::ToShip: return OrderStatusFilter::ToShip;
    case ShipmentStatus::Shipped: return OrderStatusFilter::Shipped;
    case ShipmentStatus::Cancelled: return OrderStatusFilter::Cancelled;
  }
  return OrderStatusFilter::All;
}

std::string counters_key(const std::string& sql, const OrderListSql& filter);

// What one page learns of its search: the ids found, kept on the connection
// (when it keeps anything) for the next pages of the same search and across
// changes (see search_found_ids), and read in parts with the helpers when the
// search is worth it.
struct SearchIds {
  std::shared_ptr<ListMemory> memory;
  bool letters = false;  // a search of single letters (found_ids_read_in_parts)
  const FoundIdsHelpers* helpers = nullptr;
  std::shared_ptr<const FoundIds> ids;

  Result<const FoundIds*> get(Connection& conn, const std::string& phrase) {
    if (!ids) {
      auto found = search_found_ids(conn, memory.get(), phrase, letters, helpers);
      if (!found) return fail(std::move(found.error()));
      ids = std::move(*found);
    }
    return ids.get();
  }
};

// The rows of the given orders, in the list's order.
Result<std::vector<records::OrderListRow>> rows_by_id(Connection& conn, std::int64_t owner,
                                                      const OrderListStatements& sql, std::span<const std::int64_t> ids) {
  if (ids.empty()) return std::vector<records::OrderListRow>{};
  std::string list = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) list += fmt::format("{}{}", i ? "," : "", ids[i]);
  list += "]";
  return query_row_list(conn, *sql.page_by_id, {owner, list}, read_page_row, Caching::Cached);
}

Result<PageKey> read_page_key(const Row& row, bool by_amount) {
  PageKey key;
  if (auto ok = read_columns(row, key.id, key.at); !ok) return fail(std::move(ok.error()));
  if (!by_amount) return key;
  auto value = row.column_i64(2);
  if (!value) return fail(std::move(value.error()));
  auto amount = row.column_i64(3);
  if (!amount) return fail(std::move(amount.error()));
  key.value = *value;
  key.amount = *amount;
  return key;
}

// The keys of up to `limit` rows of an ordered list after `skip` rows, read
// from its first row or after `from` (backwards from its last row or before
// `from` when `reverse`). The list's filter values come once per run that
// the statements merge (`runs`, one for a list read from one index range).
Result<std::vector<PageKey>> read_keys(Connection& conn, const PageKeyStatements& sql, bool by_amount,
                                       std::span<const Params> runs, FoundWalk* walk, const PageKey* from,
                                       bool reverse, std::int64_t limit, std::int64_t skip) {
  // Each run's filter values, its walk (bound as a pointer by bind_walk: the
  // runs share one walk, and so its budget), then what `add` gives it.
  std::vector<int> walk_places;
  auto per_run = [&](auto&& add) {
    Params out;
    walk_places.clear();
    for (const auto& run : runs) {
      out.insert(out.end(), run.begin(), run.end());
      if (walk) {
        out.emplace_back();
        walk_places.push_back(static_cast<int>(out.size()));
      }
      add(out);
    }
    return out;
  };
  auto bind_walk = [&](sqlite3_stmt* stmt) -> Status {
    for (const int place : walk_places)
      if (auto bound = bind_found_walk(stmt, place, *walk); !bound) return fail(std::move(bound.error()));
    return {};
  };
  if (from && !by_amount) {
    // The rows of the known row's date up to it come first in the range of
    // its date: they are skipped too.
    Params tie = per_run([&](Params& run) {
      run.emplace_back(std::string_view(from->at));
      run.emplace_back(from->id);
    });
    auto count = detail::prepare_and_bind(conn, reverse ? sql.ties_before : sql.ties_after, tie, Caching::Cached);
    if (!count) return fail(std::move(count.error()));
    if (auto bound = bind_walk(count->get()); !bound) return fail(std::move(bound.error()));
    auto step = count->step();
    if (!step) return fail(std::move(step.error()));
    if (*step != Statement::Step::Row) return fail_message("Brak liczby zamówień z datą znanego wiersza");
    auto ties = count->row().column_i64(0);
    if (!ties) return fail(std::move(ties.error()));
    skip += *ties;
  }
  Params values = per_run([&](Params& run) {
    if (from && !by_amount) {
      run.emplace_back(std::string_view(from->at));
    } else if (from) {
      // The seek's values: the first column for its range, then each column
      // twice (its comparison and its tie) but the last once.
      std::vector<Param> key = {Param(from->value), Param(from->amount)};
      key.emplace_back(std::string_view(from->at));
      key.emplace_back(from->id);
      run.push_back(key.front());
      for (std::size_t i = 0; i < key.size(); ++i) {
        run.push_back(key[i]);
        if (i + 1 < key.size()) run.push_back(key[i]);
      }
    }
  });
  values.emplace_back(limit);
  values.emplace_back(skip);
  const auto& statement = reverse ? (from ? sql.before : sql.from_end) : (from ? sql.after : sql.first);
  auto stmt = detail::prepare_and_bind(conn, statement, values, Caching::Cached);
  if (!stmt) return fail(std::move(stmt.error()));
  if (auto bound = bind_walk(stmt->get()); !bound) return fail(std::move(bound.error()));
  std::vector<PageKey> keys;
  for (;;) {
    auto step = stmt->step();
    if (!step) return fail(std::move(step.error()));
    if (*step == Statement::Step::Done) return keys;
    auto key = read_page_key(stmt->row(), by_amount);
    if (!key) return fail(std::move(key.error()));
    keys.push_back(std::move(*key));
  }
}

// Where the reading of a page starts, `skip` rows away from it: after a
// known key (reading on, the first row after it at place `base`), before one
// (reading back, the first row before it at place `base - 1`), or at either
// end (no key: `base` is 0, or the list's length when reading back). A
// day's edge is such a key too, of no row.
struct ReadStart {
  bool reverse = false;
  std::optional<PageKey> from;
  std::uint64_t base = 0;
  std::uint64_t skip = 0;
};

// The day counts of a date-ordered list under its filter: the statements
// of order_list_statements and the filter's values, or the days counted in
// memory (`counted`, newest first; none when they cannot place the page).
struct DayCounts {
  using Days = std::vector<std::pair<std::string, std::uint64_t>>;
  const std::string* newest_first = nullptr;
  const std::string* oldest_first = nullptr;
  const Params* values = nullptr;
  std::function<Result<std::optional<Days>>()> counted;
};

// Where a page of the date order starts as the day counts place it: the days
// summed from the nearer end of the list (newest first from the front, the
// page's first row counted; oldest first from the back, its last) up to the
// day that holds that row, which is then read from the day's own edge. None
// when the counts end before (they are never fewer than the rows when kept
// right; a page is then read as before).
Result<std::optional<ReadStart>> day_start(Connection& conn, const DayCounts& days, std::uint64_t first,
                                           std::uint64_t end, std::optional<std::uint64_t> count) {
  const bool reverse = count && *count - end < first;
  // The rows to pass from that end: those before the page, or after it.
  const std::uint64_t pass = reverse ? *count - end : first;
  std::optional<Statement> stmt;
  std::optional<DayCounts::Days> counted;
  std::size_t next = 0;
  if (days.counted) {
    auto made = days.counted();
    if (!made) return fail(std::move(made.error()));
    if (!*made) return std::optional<ReadStart>();
    counted = std::move(**made);
  } else {
    auto prepared = detail::prepare_and_bind(conn, reverse ? *days.oldest_first : *days.newest_first, *days.values,
                                             Caching::Cached);
    if (!prepared) return fail(std::move(prepared.error()));
    stmt.emplace(std::move(*prepared));
  }
  // The next day and its rows from the chosen end; false past the last.
  auto read_day = [&](std::string& at, std::int64_t& n) -> Result<bool> {
    if (counted) {
      if (next == counted->size()) return false;
      const auto& day = (*counted)[reverse ? counted->size() - 1 - next : next];
      ++next;
      at = day.first;
      n = static_cast<std::int64_t>(day.second);
      return true;
    }
    auto step = stmt->step();
    if (!step) return fail(std::move(step.error()));
    if (*step == Statement::Step::Done) return false;
    if (auto ok = read_columns(stmt->row(), at, n); !ok) return fail(std::move(ok.error()));
    return true;
  };
  std::string day;
  std::uint64_t before_day = 0, passed = 0;  // the rows of the days before this one, and of this one so far
  for (;;) {
    std::string at;
    std::int64_t n = 0;
    auto more = read_day(at, n);
    if (!more) return fail(std::move(more.error()));
    if (!*more) return std::optional<ReadStart>();
    if (n < 0) return std::optional<ReadStart>();
    if (at != day) {
      day = std::move(at);
      before_day = passed;
    }
    passed += static_cast<std::uint64_t>(n);
    if (passed <= pass) continue;
    ReadStart out;
    out.reverse = reverse;
    if (reverse) {
      // The day's oldest row comes first from its lowest time up, the day itself.
      out.from = PageKey{0, 0, day, std::numeric_limits<std::int64_t>::min()};
      out.base = *count - before_day;
      out.skip = pass - before_day;
      return std::optional(out);
    }
    // The day's newest row comes first below the next day's edge. A full day
    // ending in a plain ASCII character holds every time that begins with it,
    // so the seek starts at the day with that character one higher, whose own
    // rows (a later day's) are skipped with the ties; a shorter day is that
    // one time alone. (After a full day ending in another character, substr
    // takes stray continuation bytes into the day: no edge is sought there.)
    if (list_day(day + "0").size() > day.size()) {
      out.from = PageKey{0, 0, day, std::numeric_limits<std::int64_t>::max()};
    } else if (!day.empty() && static_cast<unsigned char>(day.back()) < 0x7F) {
      day.back() = static_cast<char>(day.back() + 1);
      out.from = PageKey{0, 0, day, std::numeric_limits<std::int64_t>::min()};
    } else {
      return std::optional<ReadStart>();
    }
    out.base = before_day;
    out.skip = pass - before_day;
    return std::optional(out);
  }
}

// The courier name (as the day counts keep it) that holds row `first` of a
// courier-sorted list of `total` rows, its number of rows and the rows of
// the names before it: the names' counts summed from the nearer end of the
// list. None when the counts end before (the page is then read as before).
// The counts are the statements' (in the sort's order and from its end,
// over `values`), or the names counted in memory (`counted`, in the sort's
// order).
struct NameStart {
  std::string name;
  std::uint64_t n = 0;
  std::uint64_t before = 0;
};

struct NameCounts {
  const std::string* in_order = nullptr;
  const std::string* from_end = nullptr;
  const Params* values = nullptr;
  const DayCounts::Days* counted = nullptr;
};

Result<std::optional<NameStart>> name_start(Connection& conn, const NameCounts& names, std::uint64_t first,
                                            std::uint64_t total) {
  const bool reverse = total - first <= first;
  const std::uint64_t pass = reverse ? total - 1 - first : first;  // the rows from that end before row `first`
  std::optional<Statement> stmt;
  if (!names.counted) {
    auto prepared =
        detail::prepare_and_bind(conn, reverse ? *names.from_end : *names.in_order, *names.values, Caching::Cached);
    if (!prepared) return fail(std::move(prepared.error()));
    stmt.emplace(std::move(*prepared));
  }
  std::size_t next = 0;
  std::uint64_t passed = 0;
  for (;;) {
    NameStart out;
    std::int64_t n = 0;
    if (names.counted) {
      const auto& counted = *names.counted;
      if (next == counted.size()) return std::optional<NameStart>();
      const auto& name = counted[reverse ? counted.size() - 1 - next : next];
      ++next;
      out.name = name.first;
      n = static_cast<std::int64_t>(name.second);
    } else {
      auto step = stmt->step();
      if (!step) return fail(std::move(step.error()));
      if (*step == Statement::Step::Done) return std::optional<NameStart>();
      if (auto ok = read_columns(stmt->row(), out.name, n); !ok) return fail(std::move(ok.error()));
    }
    if (n < 0) return std::optional<NameStart>();
    passed += static_cast<std::uint64_t>(n);
    if (passed <= pass) continue;
    if (passed > total) return std::optional<NameStart>();
    out.n = static_cast<std::uint64_t>(n);
    out.before = reverse ? total - passed : passed - out.n;
    return std::optional(std::move(out));
  }
}

// The key of the row at a place of a price-ordered list as the kept sort
// keys place it: none when they cannot.
using HeadKey = std::function<Result<std::optional<PageKey>>(std::uint64_t place)>;

// The ids of the rows `offset` to `offset + limit` of an ordered list (the
// page filter's values in `filter`, `count` its number of rows when known):
// read from the known row (`anchors`) or the end of the list nearest to the
// page, so that the rows skipped are fewer than those between the page and
// that place, or with `days` (the date order) from the edge of the page's
// day when that is nearer still and the others farther than `stride` (than
// a few pages, for a walk), or with `head` (a price order) from the page's
// first row when the others are farther than a few pages. The page's first and last
// rows become known rows. With `walk` (a search walked in the sort's index),
// none when the walk gave up.
Result<std::optional<std::vector<std::int64_t>>> read_ordered_ids(
    Connection& conn, const PageKeyStatements& sql, bool by_amount, std::span<const Params> filter, FoundWalk* walk,
    std::int64_t limit, std::int64_t offset, std::optional<std::uint64_t> count, PageAnchors* anchors,
    std::uint64_t stride, const DayCounts* days = nullptr, const HeadKey* head = nullptr) {
  using Ids = std::optional<std::vector<std::int64_t>>;
  const auto first = static_cast<std::uint64_t>(offset);
  if (count && first >= *count) return Ids(std::vector<std::int64_t>{});
  auto gave_up = [&] { return walk && walk->given_up(); };
  const std::uint64_t want = count ? std::min<std::uint64_t>(static_cast<std::uint64_t>(limit), *count - first)
                                   : static_cast<std::uint64_t>(limit);
  const std::uint64_t end = first + want;  // one past the page's last row

  // Where to start: a known row before the page (reading on), one after it
  // (reading back), either end of the list, or a day's edge.
  ReadStart start{false, std::nullopt, 0, first};
  if (anchors) {
    const auto after = anchors->lower_bound(first);
    if (after != anchors->begin()) {
      const auto before = std::prev(after);
      if (const auto skip = first - before->first - 1; skip < start.skip)
        start = {false, before->second, before->first + 1, skip};
    }
    if (const auto next = anchors->lower_bound(end); next != anchors->end())
      if (const auto skip = next->first - end; skip < start.skip) start = {true, next->second, next->first, skip};
  }
  if (count)
    if (const auto skip = *count - end; skip < start.skip) start = {true, std::nullopt, *count, skip};
  // The kept sort keys are counted over every order of the list: worth it
  // past a few pages' rows.
  const std::uint64_t far = std::max<std::uint64_t>(4 * want, conn.list_tunings().orders_far_rows);
  if (days && start.skip > (walk ? far : stride)) {
    auto by_day = day_start(conn, *days, first, end, count);
    if (!by_day) return fail(std::move(by_day.error()));
    if (*by_day && (*by_day)->skip < start.skip) start = std::move(**by_day);
  }
  // The page's first row, found in memory: the rest of the page after it.
  std::optional<PageKey> head_key;
  if (head && *head && start.skip > far) {
    auto at = (*head)(first);
    if (!at) return fail(std::move(at.error()));
    if (gave_up()) return Ids();
    if (*at) {
      head_key = std::move(**at);
      start = {false, *head_key, first + 1, 0};
    }
  }

  // A list's known rows beyond the tunings' many are dropped and learnt again.
  auto keep = [&, most = conn.list_tunings().orders_anchors_per_list](std::uint64_t at, const PageKey& key) {
    if (!anchors) return;
    if (anchors->size() >= most) anchors->clear();
    anchors->insert_or_assign(at, key);
  };
  // A long way there in steps, each step's row kept.
  while (anchors && stride > 0 && start.skip > stride) {
    auto step = read_keys(conn, sql, by_amount, filter, walk, start.from ? &*start.from : nullptr, start.reverse, 1,
                          static_cast<std::int64_t>(stride - 1));
    if (!step) return fail(std::move(step.error()));
    if (gave_up()) return Ids();
    if (step->empty()) break;  // fewer rows than counted: read the page as asked below
    const std::uint64_t at = start.reverse ? start.base - stride : start.base + stride - 1;
    keep(at, step->front());
    start.from = std::move(step->front());
    start.base = start.reverse ? at : at + 1;
    start.skip -= stride;
  }
  auto keys = read_keys(conn, sql, by_amount, filter, walk, start.from ? &*start.from : nullptr, start.reverse,
                        static_cast<std::int64_t>(want - (head_key ? 1 : 0)), static_cast<std::int64_t>(start.skip));
  if (!keys) return fail(std::move(keys.error()));
  if (gave_up()) return Ids();
  if (head_key) {
    keys->insert(keys->begin(), std::move(*head_key));
    start.base = first;
  }
  if (start.reverse && keys->size() != want) {
    // The list holds fewer rows than counted: the page as the plain reading gives it.
    keys = read_keys(conn, sql, by_amount, filter, walk, nullptr, false, limit, offset);
    if (!keys) return fail(std::move(keys.error()));
    if (gave_up()) return Ids();
    start = {false, std::nullopt, 0, first};
    if (anchors) anchors->clear();  // kept at places counted from the end
    anchors = nullptr;
  }
  if (start.reverse) std::reverse(keys->begin(), keys->end());
  std::vector<std::int64_t> ids;
  ids.reserve(keys->size());
  for (const auto& key : *keys) ids.push_back(key.id);
  if (!keys->empty()) {
    const std::uint64_t at = start.reverse ? start.base - start.skip - keys->size() : start.base + start.skip;
    keep(at, keys->front());
    keep(at + keys->size() - 1, keys->back());
  }
  return Ids(std::move(ids));
}

// The steps of a long way to a page (see kAnchorStride): none for the
// highest amounts first, whose index gives the ties of one amount in the
// other order, so that each step sorts them again and the steps together
// cost more than the plain way.
std::uint64_t steps_for(const records::OrdersTableFilters& sorts, std::uint64_t stride) {
  return sorts.price == SortFilterStatus::Down ? 0 : stride;
}

// One piece of a courier-sorted page: the orders of one courier name (in
// any letter case), the runs of the courier codes that carry it.
struct CourierGroup {
  std::string name;
  std::vector<std::string> codes;

  // The filter values of each run: the page's, then the run's code and name.
  std::vector<Params> runs(const Params& page) const {
    std::vector<Params> out;
    for (const auto& code : codes) {
      out.push_back(page);
      out.back().emplace_back(std::string_view(code));
      out.back().emplace_back(std::string_view(name));
    }
    return out;
  }
  // What tells a piece's kept values from another piece's.
  std::string key() const {
    std::string out = fmt::format("\x1fs{}:{}", name.size(), name);
    for (const auto& code : codes) out += fmt::format("\x1fk{}:{}", code.size(), code);
    return out;
  }
};

// Which codes of the counter keys pass a page's filter (with `tab`, its
// status and courier too): the page's own conditions but the search, over
// the codes' table, which carries the key's columns under the orders' names
// (orders_list_columns.hpp). The list's memory keeps them while its mark
// stays (the codes move only with the orders); a filter without channels
// reads the codes' table alone, and its codes are kept while the table stays
// (the keys' reset number moves with every change of it).
Result<std::shared_ptr<const std::vector<char>>> codes_under(Connection& conn, ListMemory& memory,
                                                             const CounterKeys& keys, std::int64_t owner,
                                                             const GetOrdersParams& params, bool tab) {
  GetOrdersParams unsearched = params;
  unsearched.search.clear();
  const Filters f = build_filters(owner, unsearched);
  const OrderListSql filter = tab ? f.page() : f.base;
  const std::string sql = "SELECT o.code FROM order_list_key_codes o " + filter.where();
  const auto key = counters_key(sql, filter);
  const auto reset = params.channel.empty() ? std::optional<std::int64_t>(keys.reset) : std::nullopt;
  if (auto kept = remembered_codes(memory, key, reset); kept && kept->size() == keys.by_code.size()) return kept;
  auto codes = query_row_list(conn, sql, filter.params(), [](const Row& row) { return row.column_i64(0); },
                              Caching::Cached);
  if (!codes) return fail(std::move(codes.error()));
  auto ok = std::make_shared<std::vector<char>>(keys.by_code.size(), 0);
  for (const auto code : *codes)
    if (code > 0 && static_cast<std::size_t>(code) < ok->size() && keys.by_code[static_cast<std::size_t>(code)].pair != 0)
      (*ok)[static_cast<std::size_t>(code)] = 1;
  remember_codes(memory, key, ok, reset);
  return std::shared_ptr<const std::vector<char>>(std::move(ok));
}

// The orders of a page's filter (and its search's `found` ones), each with
// its sort keys, as the connection's kept keys give them: `ready` is shown
// the keys first, then `take` is called with each one's place in them. False when the keys do not hold
// them all (the kept keys are behind the `count` the page was given).
// With `names`, the keys' courier names are read too (false when they
// cannot be); with `name` (as list_courier_name folds it), only the orders
// of that courier name are taken.
template <class Take, class Ready>
Result<bool> each_sorted(Connection& conn, ListMemory& memory, std::int64_t owner, const GetOrdersParams& params,
                         const FoundIds* found, std::optional<std::uint64_t> count, const SortKeys*& sorted,
                         Take&& take, Ready&& ready, const std::string* name = nullptr, bool names = false) {
  auto keys = counter_keys(conn, memory, owner);
  if (!keys) return fail(std::move(keys.error()));
  names = names || name;
  auto by_sort = names ? named_sort_keys(conn, memory, owner) : sort_keys(conn, memory, owner);
  if (!by_sort) return fail(std::move(by_sort.error()));
  if (names && !(*by_sort)->named) return false;
  auto ok = codes_under(conn, memory, **keys, owner, params, true);
  if (!ok) return fail(std::move(ok.error()));
  const CounterKeys& all = **keys;
  const SortKeys& sk = **by_sort;
  sorted = &sk;
  std::uint32_t name_code = 0;
  if (name) {
    const auto known = sk.name_codes.find(*name);
    if (known == sk.name_codes.end()) return false;
    name_code = known->second;
  }
  ready(sk);
  bool placed = true;
  std::uint64_t taken = 0;
  auto one = [&](std::int64_t id) {
    const auto c = all.code(id);
    if (c == 0 || !(**ok)[c]) return;
    const auto at = sk.at(id);
    if (!at) {
      placed = false;
      return;
    }
    if (name && sk.names[*at] != name_code) return;
    ++taken;
    take(*at);
  };
  if (found) {
    found->for_each(one);
  } else {
    for (std::size_t place = 0; place < sk.days.size(); ++place)
      if (sk.days[place] != 0) one(sk.first_id + static_cast<std::int64_t>(place));
  }
  return placed && count && taken == *count;
}

// The days of a searched date-ordered page's found orders under its filter,
// newest first as the day counts give them (by their texts), counted in
// memory: none when the kept keys cannot place them (an order without a
// time, or keys behind the count).
Result<std::optional<DayCounts::Days>> found_days(Connection& conn, ListMemory& memory, std::int64_t owner,
                                                  const GetOrdersParams& params, const FoundIds& found,
                                                  std::optional<std::uint64_t> count,
                                                  const std::string* name = nullptr) {
  using Days = std::optional<DayCounts::Days>;
  // Plain days counted by their place from the lowest one (when they span
  // a dozen years at most), any other by its code.
  constexpr std::uint32_t kDenseDays = 1U << 17;
  std::vector<std::uint64_t> plain;
  std::unordered_map<std::uint32_t, std::uint64_t> odd;
  const SortKeys* sk = nullptr;
  std::uint32_t low = 0;
  auto all = each_sorted(conn, memory, owner, params, &found, count, sk, [&](std::size_t at) {
    const auto place = sk->days[at] - low;
    if (place < plain.size()) ++plain[place];
    else ++odd[sk->days[at]];
  }, [&](const SortKeys& keys) {
    if (keys.low_day > keys.high_day || keys.high_day - keys.low_day >= kDenseDays) return;
    low = keys.low_day;
    plain.assign(keys.high_day - keys.low_day + 1, 0);
  }, name);
  if (!all) return fail(std::move(all.error()));
  if (!*all || odd.contains(SortKeys::kNoDay)) return Days();
  DayCounts::Days out;
  for (std::size_t i = plain.size(); i-- > 0;)
    if (plain[i] != 0) out.emplace_back(sk->day_text(low + static_cast<std::uint32_t>(i)), plain[i]);
  if (!odd.empty()) {
    for (const auto& [day, n] : odd) out.emplace_back(sk->day_text(day), n);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  }
  return Days(std::move(out));
}

// The courier names of a searched courier-sorted page's found orders under
// its filter (as list_courier_name folds them), each with its number of
// orders, in the sort's order (`down`: the highest name first), counted in
// memory: none when the kept keys cannot place them all.
Result<std::optional<DayCounts::Days>> found_names(Connection& conn, ListMemory& memory, std::int64_t owner,
                                                   const GetOrdersParams& params, const FoundIds& found,
                                                   std::uint64_t count, bool down) {
  using Names = std::optional<DayCounts::Days>;
  std::vector<std::uint64_t> by_name;
  const SortKeys* sk = nullptr;
  auto all = each_sorted(conn, memory, owner, params, &found, count, sk, [&](std::size_t at) { ++by_name[sk->names[at]]; },
                         [&](const SortKeys& keys) { by_name.assign(keys.name_texts.size(), 0); }, nullptr, true);
  if (!all) return fail(std::move(all.error()));
  if (!*all) return Names();
  DayCounts::Days out;
  for (std::size_t code = 0; code < by_name.size(); ++code)
    if (by_name[code] != 0) out.emplace_back(sk->name_texts[code], by_name[code]);
  // The folded names compare bytewise as NOCASE compares the names.
  std::sort(out.begin(), out.end(), [down](const auto& a, const auto& b) { return down ? a.first > b.first : a.first < b.first; });
  return Names(std::move(out));
}

// The key of the row at `place` of a price-ordered page's list: its złoty
// value and amount from the kept keys (the rows before that pair counted in
// memory), then the row at its place among the rows of that pair, read from
// the price index (`group_at`, with the walk of a search).
Result<std::optional<PageKey>> price_row_at(Connection& conn, ListMemory& memory, std::int64_t owner,
                                            const GetOrdersParams& params, const FoundIds* found,
                                            std::optional<std::uint64_t> count, std::uint64_t place,
                                            const std::string& group_at, const Params& filter, FoundWalk* walk) {
  using Key = std::optional<PageKey>;
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  if (count) pairs.reserve(static_cast<std::size_t>(*count));
  const SortKeys* sk = nullptr;
  auto all = each_sorted(conn, memory, owner, params, found, count, sk,
                         [&](std::size_t at) { pairs.emplace_back(sk->values[at], sk->amounts[at]); },
                         [](const SortKeys&) {});
  if (!all) return fail(std::move(all.error()));
  if (!*all || place >= pairs.size()) return Key();
  const bool down = params.tableFilters.price == SortFilterStatus::Down;
  auto before = [down](const auto& a, const auto& b) { return down ? a > b : a < b; };
  const auto nth = pairs.begin() + static_cast<std::ptrdiff_t>(place);
  std::nth_element(pairs.begin(), nth, pairs.end(), before);
  const auto pair = *nth;
  // Only the rows before the nth can come before its pair.
  const auto ahead = std::count_if(pairs.begin(), nth, [&](const auto& p) { return before(p, pair); });
  Params values = filter;
  int walk_place = 0;
  if (walk) {
    values.emplace_back();  // the walk, bound as a pointer
    walk_place = static_cast<int>(values.size());
  }
  values.emplace_back(pair.first);
  values.emplace_back(pair.second);
  values.emplace_back(static_cast<std::int64_t>(place) - static_cast<std::int64_t>(ahead));
  auto stmt = detail::prepare_and_bind(conn, group_at, values, Caching::Cached);
  if (!stmt) return fail(std::move(stmt.error()));
  if (walk)
    if (auto bound = bind_found_walk(stmt->get(), walk_place, *walk); !bound) return fail(std::move(bound.error()));
  auto step = stmt->step();
  if (!step) return fail(std::move(step.error()));
  if (*step != Statement::Step::Row) return Key();
  auto key = read_page_key(stmt->row(), true);
  if (!key) return fail(std::move(key.error()));
  return Key(std::move(*key));
}

// A searched page read in the list's order: the ids under the other filters
// from the sort's index, the found ones kept until the page is full, then
// their rows. None when the walk meets more entries than its budget. Like a
// page read as it is, it starts from the nearest known row or end. A piece
// of a courier-sorted page walks the runs of its codes, merged.
Result<std::optional<std::vector<records::OrderListRow>>> walk_page(
    Connection& conn, std::int64_t owner, const GetOrdersParams& params, const OrderListStatements& sql,
    std::int64_t limit, std::int64_t offset, const CourierGroup* group, SearchIds& search,
    std::optional<std::uint64_t> count, std::uint64_t stride) {
  const auto phrase = build_fts_phrase(params.search);
  if (!phrase) return std::optional<std::vector<records::OrderListRow>>();
  auto found = search.get(conn, *phrase);
  if (!found) return fail(std::move(found.error()));
  auto unsearched = params;
  unsearched.search.clear();
  auto filters = build_filters(owner, unsearched);
  if (group) filters.piece = Filters::Piece::Run;
  const auto where = filters.page();  // the parameters view its texts
  const auto values = group ? group->runs(where.params()) : std::vector<Params>{where.params()};

  // The found orders are kept inside the statement, which stops at the
  // page's end; the walk is given up after its budget of index entries.
  FoundWalk walk{*found, conn.list_tunings().orders_walk_budget + 4 * static_cast<std::uint64_t>(offset + limit)};
  std::shared_ptr<PageAnchors> anchors;
  if (search.memory) {
    auto key = counters_key(sql.walk_keys->first, where);
    if (group) key += group->key();
    key += fmt::format("\x1fs{}:{}", phrase->size(), *phrase);
    anchors = remembered_anchors(*search.memory, key);
  }
  // Far from every known row: the page's day (the date order) or its first
  // row (a price order) from the kept sort keys.
  const bool by_amount = params.tableFilters.price != SortFilterStatus::None;
  std::optional<DayCounts> days;
  std::optional<HeadKey> head;
  const FoundIds* found_ids = *found;
  // A courier name's piece: its found orders' days inside that name.
  const std::string folded_name = group ? list_courier_name(group->name) : std::string();
  if (search.memory) {
    if (by_amount)
      head = [&](std::uint64_t place) {
        return price_row_at(conn, *search.memory, owner, params, found_ids, count, place, sql.walk_keys->group_at,
                            values.front(), &walk);
      };
    else
      days.emplace(DayCounts{nullptr, nullptr, nullptr, [&] {
                               return found_days(conn, *search.memory, owner, params, *found_ids, count,
                                                 group ? &folded_name : nullptr);
                             }});
  }
  auto ids = read_ordered_ids(conn, *sql.walk_keys, by_amount, values, &walk, limit, offset, count, anchors.get(),
                              steps_for(params.tableFilters, stride), days ? &*days : nullptr, head ? &*head : nullptr);
  if (!ids) return fail(std::move(ids.error()));
  if (!*ids) return std::optional<std::vector<records::OrderListRow>>();
  auto rows = rows_by_id(conn, owner, sql, **ids);
  if (!rows) return fail(std::move(rows.error()));
  return std::optional<std::vector<records::OrderListRow>>(std::move(*rows));
}

// The rows of one page in the list's order; `found` is the number of orders
// under the page's filter, which decides how a searched page is read.
Result<std::vector<records::OrderListRow>> read_page_rows(Connection& conn, std::int64_t owner,
                                                          const GetOrdersParams& params, std::int64_t limit,
                                                          std::int64_t offset, std::uint64_t found,
                                                          std::uint64_t scan_threshold, std::uint64_t anchor_stride,
                                                          SearchIds& search, const CourierGroup* group = nullptr,
                                                          std::optional<std::uint64_t> count = std::nullopt) {
  const auto sql = build_statements(params, group ? group->codes.size() : 0);
  auto filters = build_filters(owner, params);
  if (group) filters.piece = Filters::Piece::Run;
  const auto page_filter = filters.page();  // the parameters view its texts
  const auto values = group ? group->runs(page_filter.params()) : std::vector<Params>{page_filter.params()};

  // A search paged or sorted before: the ids of its found orders in order.
  std::string sorted_key;
  if (sql.found_in_order && search.memory) {
    sorted_key = counters_key(*sql.found_in_order, page_filter);
    if (group) sorted_key += group->key();
    if (auto ids = remembered_sorted(*search.memory, sorted_key)) {
      const auto from = std::min<std::size_t>(ids->size(), static_cast<std::size_t>(offset));
      const auto to = std::min<std::size_t>(ids->size(), from + static_cast<std::size_t>(limit));
      return rows_by_id(conn, owner, sql, std::span<const std::int64_t>(ids->data() + from, to - from));
    }
  }
  if (sql.page_in_order && found >= scan_threshold) {
    auto walked = walk_page(conn, owner, params, sql, limit, offset, group, search, count, anchor_stride);
    if (!walked) return fail(std::move(walked.error()));
    if (*walked) return std::move(**walked);
  }
  if (!sorted_key.empty() && found <= conn.list_tunings().orders_sorted_kept) {
    auto found_ids = search.get(conn, *build_fts_phrase(params.search));
    if (!found_ids) return fail(std::move(found_ids.error()));
    // Only the found orders under the page's filter, as the kept keys give
    // them when they give all of them: the statement then reads the rows of
    // those alone, not of every order the search found.
    std::optional<FoundIds> under;
    if (count) {
      std::vector<std::int64_t> ids;
      ids.reserve(static_cast<std::size_t>(*count));
      const SortKeys* sk = nullptr;
      const auto name = group ? list_courier_name(group->name) : std::string();
      auto all = each_sorted(conn, *search.memory, owner, params, *found_ids, count, sk,
                             [&](std::size_t at) { ids.push_back(sk->first_id + static_cast<std::int64_t>(at)); },
                             [](const SortKeys&) {}, group ? &name : nullptr);
      if (!all) return fail(std::move(all.error()));
      if (*all) under.emplace(ids);
    }
    auto by_ids = build_filters(owner, params, under ? &*under : *found_ids);
    if (group) by_ids.piece = Filters::Piece::Name;
    const auto by_ids_filter = by_ids.page();  // the parameters view its texts
    auto by_ids_values = by_ids_filter.params();
    if (group) by_ids_values.emplace_back(std::string_view(group->name));
    auto all = query_row_list(conn, *sql.found_in_order_by_ids, by_ids_values,
                              [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
    if (!all) return fail(std::move(all.error()));
    auto ids = std::make_shared<const std::vector<std::int64_t>>(std::move(*all));
    remember_sorted(*search.memory, sorted_key, ids);
    const auto from = std::min<std::size_t>(ids->size(), static_cast<std::size_t>(offset));
    const auto to = std::min<std::size_t>(ids->size(), from + static_cast<std::size_t>(limit));
    return rows_by_id(conn, owner, sql, std::span<const std::int64_t>(ids->data() + from, to - from));
  }
  // The keys of the page's rows from the nearest known row or end, then the
  // rows by id.
  std::shared_ptr<PageAnchors> anchors;
  if (search.memory) {
    auto key = counters_key(sql.page_keys.first, page_filter);
    if (group) key += group->key();
    anchors = remembered_anchors(*search.memory, key);
  }
  // A searched list takes no steps: each statement would search again.
  const auto stride = filters.search ? 0 : steps_for(params.tableFilters, anchor_stride);
  // A courier name's days: the page's filter, then the name as the counts keep it.
  OrderListSql named_where;  // the parameters view its texts and the name
  std::string counted_name;
  Params named_days;
  if (group && sql.days) {
    auto named = build_filters(owner, params);
    named.piece = Filters::Piece::CountedName;
    named_where = named.page();
    counted_name = list_courier_name(group->name);
    named_days = named_where.params();
    named_days.emplace_back(std::string_view(counted_name));
  }
  std::optional<DayCounts> days;
  if (sql.days) days.emplace(DayCounts{&*sql.days, &*sql.days_from_end, group ? &named_days : &values.front(), {}});
  // A price order far from every known row: its first row from the kept
  // sort keys.
  const bool by_amount = params.tableFilters.price != SortFilterStatus::None;
  std::optional<HeadKey> head;
  if (by_amount && search.memory && !group && !filters.search)
    head = [&](std::uint64_t place) {
      return price_row_at(conn, *search.memory, owner, params, nullptr, count, place, sql.page_keys.group_at,
                          values.front(), nullptr);
    };
  auto ids = read_ordered_ids(conn, sql.page_keys, by_amount, values, nullptr, limit, offset, count, anchors.get(),
                              stride, days ? &*days : nullptr, head ? &*head : nullptr);
  if (!ids) return fail(std::move(ids.error()));
  return rows_by_id(conn, owner, sql, **ids);  // without a walk there is always a page
}

// The counter rows of a filter, kept on the connection for the next pages.
std::string counters_key(const std::string& sql, const OrderListSql& filter) {
  std::string key = sql;
  for (const auto& value : filter.values) {
    key += '\x1f';
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::int64_t>) key += fmt::format("i{}", v);
          else if constexpr (std::is_pointer_v<V>) key += fmt::format("b{}", v->size());
          else key += fmt::format("s{}:{}", v.size(), v);
        },
        value);
  }
  return key;
}

// The counter rows of a search, counted over the owner's counter keys: the
// rows the grouping statement gives, without running it.
Result<std::vector<CounterRow>> count_found(Connection& conn, ListMemory& memory, std::int64_t owner,
                                            const GetOrdersParams& params, SearchIds& search) {
  const auto phrase = build_fts_phrase(params.search);
  if (!phrase) return fail_message("Brak frazy wyszukiwania");
  auto found = search.get(conn, *phrase);
  if (!found) return fail(std::move(found.error()));
  auto keys = counter_keys(conn, memory, owner);
  if (!keys) return fail(std::move(keys.error()));
  const CounterKeys& all = **keys;

  auto ok = codes_under(conn, memory, all, owner, params, false);
  if (!ok) return fail(std::move(ok.error()));

  // The found orders by code, then the codes that pass the filters by pair.
  std::vector<std::int64_t> by_code(all.by_code.size(), 0);
  (*found)->for_each([&](std::int64_t id) { ++by_code[all.code(id)]; });
  std::vector<std::int64_t> counts(all.pairs.size(), 0);
  for (std::size_t code = 1; code < by_code.size(); ++code) {
    if (by_code[code] == 0 || !(**ok)[code]) continue;
    counts[all.by_code[code].pair - 1U] += by_code[code];
  }
  std::vector<CounterRow> rows;
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (counts[i] != 0) rows.push_back(CounterRow{all.pairs[i].first, all.pairs[i].second, counts[i]});
  return rows;
}

Result<std::vector<CounterRow>> read_counters(Connection& conn, ListMemory* memory, const OrderListStatements& sql,
                                              const OrderListSql& filter, std::int64_t owner,
                                              const GetOrdersParams& params, bool searched, SearchIds& search) {
  const auto key = memory ? counters_key(sql.counts, filter) : std::string();
  if (memory)
    if (auto kept = remembered_counters(*memory, key)) return std::move(*kept);
  // A search is counted over the owner's counter keys (a short read after
  // any change); inside a transaction, where nothing is kept, by grouping.
  if (memory && searched) {
    auto rows = count_found(conn, *memory, owner, params, search);
    if (!rows) return fail(std::move(rows.error()));
    remember_counters(*memory, key, *rows);
    return rows;
  }
  // A search groups the orders it found before, by their ids.
  std::optional<Filters> by_ids;
  if (searched && sql.counts_by_ids) {
    const auto phrase = build_fts_phrase(params.search);
    if (!phrase) return fail_message("Brak frazy wyszukiwania");
    auto found = search.get(conn, *phrase);
    if (!found) return fail(std::move(found.error()));
    by_ids = build_filters(owner, params, *found);
  }
  auto values = by_ids ? by_ids->base.params() : filter.params();
  auto rows = query_row_list(conn, by_ids ? *sql.counts_by_ids : sql.counts, values, [](const Row& row) -> Result<CounterRow> {
    CounterRow out;
    if (auto ok = read_columns(row, out.status, out.courier, out.count); !ok) return fail(std::move(ok.error()));
    return out;
  }, Caching::Cached);
  if (!rows) return fail(std::move(rows.error()));
  if (memory) remember_counters(*memory, key, *rows);
  return rows;
}

}  // namespace

Result<records::OrdersPage> query_orders_page(Connection& conn, std::int64_t owner, const GetOrdersParams& params,
                                              std::uint64_t scan_threshold, const FoundIdsHelpers* helpers,
                                              std::uint64_t anchor_stride) {
  // One snapshot for every read of the page (see PageSnapshot).
  auto snapshot = PageSnapshot::begin(conn);
  if (!snapshot) return fail(std::move(snapshot.error()));
  const auto filters = build_filters(owner, params);
  const auto sql = order_list_statements(params);
  records::OrdersPage page;

  if (auto registered = register_found_ids_functions(conn); !registered) return fail(std::move(registered.error()));
  // What this connection kept of earlier pages, while the list's mark stays.
  auto memory = list_memory(conn, *snapshot);
  if (!memory) return fail(std::move(memory.error()));
  const bool letters = found_ids_read_in_parts(params.search);
  SearchIds search{*memory, letters, letters ? helpers : nullptr, nullptr};

  // The numbers: one row per status and courier under every other filter.
  {
    auto rows = read_counters(conn, memory->get(), sql, filters.base, owner, params, filters.search, search);
    if (!rows) return fail(std::move(rows.error()));
    std::uint64_t all = 0;
    for (const auto& row : *rows) {
      if (row.count < 0) return fail_message("Nieprawidłowy licznik statusu");
      auto status = parse_order_status_from_db(row.status);
      if (!status) return fail(std::move(status.error()));
      if (row.count == 0) continue;
      const auto n = static_cast<std::uint64_t>(row.count);
      const bool courier_ok = !filters.courier || row.courier == *filters.courier;
      const bool status_ok = !filters.status || *status == *filters.status;
      if (courier_ok) {
        page.counts.byStatus[std::string(code(*status))] += n;
        all += n;
      }
      if (status_ok) page.counts.byCourier[row.courier] += n;
      if (courier_ok && status_ok) page.total += n;
    }
    page.counts.byStatus["all"] = all;
  }

  const std::int64_t limit = params.pageSize == 0 ? 1 : std::min<std::int64_t>(params.pageSize, 500);
  const std::int64_t offset = static_cast<std::int64_t>(params.pageIndex) * limit;
  const auto& sorts = params.tableFilters;
  if (page_read(sorts) == PageRead::StatusPieces) {
    // The status sort: the orders of one status come together, newest first,
    // and the counters already hold how many each status has. So the page is
    // the date-ordered pages of the statuses it spans, each read from the
    // index that serves a status tab, instead of all orders sorted.
    auto tab = by_date(params);
    std::vector<ShipmentStatus> order{ShipmentStatus::Unpaid, ShipmentStatus::ToShip, ShipmentStatus::Shipped,
                                      ShipmentStatus::Cancelled};
    if (sorts.status == SortFilterStatus::Down) std::reverse(order.begin(), order.end());
    std::int64_t skip = offset;
    for (auto status : order) {
      if (static_cast<std::int64_t>(page.rows.size()) >= limit) break;
      if (filters.status && *filters.status != status) continue;
      const auto counted = page.counts.byStatus.find(std::string(code(status)));
      const std::int64_t n = counted == page.counts.byStatus.end() ? 0 : static_cast<std::int64_t>(counted->second);
      if (skip >= n) {
        skip -= n;
        continue;
      }
      tab.status = tab_of(status);
      auto rows = read_page_rows(conn, owner, tab, limit - static_cast<std::int64_t>(page.rows.size()), skip,
                                 static_cast<std::uint64_t>(n), scan_threshold, anchor_stride, search, nullptr,
                                 static_cast<std::uint64_t>(n));
      if (!rows) return fail(std::move(rows.error()));
      skip = 0;
      for (auto& row : *rows) page.rows.push_back(std::move(row));
    }
  } else if (page_read(sorts) == PageRead::CourierPieces) {
    // The courier sort: one courier name after another (names equal but for
    // letter case together), each piece newest first. The names come from
    // the courier codes whose orders the page can show (their counters
    // under the other filters), each code's names in order from its own
    // runs; a name's piece merges the runs of the codes that carry it.
    // Whole pieces before the page are counted and skipped; the first page
    // counts nothing.
    const auto plain = by_date(params);
    const auto groups = order_list_statements(params).courier_groups;
    auto group_filter = build_filters(owner, plain);
    group_filter.piece = Filters::Piece::Run;
    const auto group_where = group_filter.page();
    const auto group_count = *build_statements(plain, 1).group_count;
    // A search's pieces are counted in their runs against the ids it found,
    // so that no count runs the search again.
    auto unsearched = plain;
    unsearched.search.clear();
    auto walk_filter = build_filters(owner, unsearched);
    walk_filter.piece = Filters::Piece::Run;
    const auto walk_where = walk_filter.page();
    const auto walked_count = fmt::format(
        "SELECT count(*) FROM orders o INDEXED BY idx_orders_courier_code_name_date {} AND vestrano_found_walk(?, o.id)",
        walk_where.where());
    auto count_run = [&](const Params& values) -> Result<std::uint64_t> {
      if (!filters.search)
        return non_negative(query_one_row(conn, group_count, values, [](const Row& row) { return row.column_i64(0); },
                                          Caching::Cached),
                            "Nieprawidłowa liczba zamówień");
      auto found = search.get(conn, *build_fts_phrase(params.search));
      if (!found) return fail(std::move(found.error()));
      FoundWalk walk{*found, UINT64_MAX};
      Params walked = values;
      walked.emplace_back();  // the walk, bound as a pointer
      auto stmt = detail::prepare_and_bind(conn, walked_count, walked, Caching::Cached);
      if (!stmt) return fail(std::move(stmt.error()));
      if (auto bound = bind_found_walk(stmt->get(), static_cast<int>(walked.size()), walk); !bound)
        return fail(std::move(bound.error()));
      auto step = stmt->step();
      if (!step) return fail(std::move(step.error()));
      if (*step != Statement::Step::Row) return fail_message("Nieprawidłowa liczba zamówień");
      return non_negative(stmt->row().column_i64(0), "Nieprawidłowa liczba zamówień");
    };
    const bool down = sorts.courier == SortFilterStatus::Down;
    struct Courier {
      std::string code;
      std::optional<std::string> next;  // its next name in the sort's order
    };
    std::vector<Courier> couriers;
    for (const auto& [code, n] : page.counts.byCourier)
      if (n > 0 && (!filters.courier || code == *filters.courier)) couriers.push_back({code, std::nullopt});
    auto read_next = [&](Courier& courier, const std::string* after) -> Status {
      Params at{owner};
      if (after) at.emplace_back(std::string_view(*after));
      at.emplace_back(std::string_view(courier.code));
      auto next = query_optional_row(conn, after ? groups[1] : groups[0], at,
                                     [](const Row& row) { return row.column_text(0); }, Caching::Cached);
      if (!next) return fail(std::move(next.error()));
      courier.next = std::move(*next);
      return {};
    };
    std::int64_t skip = offset;
    // A page past the first without a search: its name from the names'
    // counts, its rows from inside that name; the names after it as below.
    std::optional<std::string> after;
    // A page past the last row as the counters give it has no rows: no name
    // is counted to find that.
    // A searched page far from the first counts its found orders per name
    // in memory instead.
    const bool by_names = sql.names || (filters.search && search.memory);
    std::optional<DayCounts::Days> counted;  // the searched names counted in memory
    if (by_names && static_cast<std::uint64_t>(skip) >= page.total) couriers.clear();
    if (by_names && skip > 0 && static_cast<std::uint64_t>(skip) < page.total) {
      const auto where = filters.page();  // the parameters view its texts
      const auto values = where.params();
      NameCounts names{sql.names ? &*sql.names : nullptr, sql.names ? &*sql.names_from_end : nullptr, &values, nullptr};
      if (!sql.names) {
        auto found = search.get(conn, *build_fts_phrase(params.search));
        if (!found) return fail(std::move(found.error()));
        auto made = found_names(conn, *search.memory, owner, plain, **found, page.total, down);
        if (!made) return fail(std::move(made.error()));
        counted = std::move(*made);
        names.counted = counted ? &*counted : nullptr;
      }
      auto at = sql.names || counted ? name_start(conn, names, static_cast<std::uint64_t>(skip), page.total)
                                     : Result<std::optional<NameStart>>(std::optional<NameStart>());
      if (!at) return fail(std::move(at.error()));
      CourierGroup group;
      if (*at) {
        group.name = (*at)->name;
        for (const auto& courier : couriers) {
          auto carries = query_optional_row(conn, kCourierCarriesName,
                                            {owner, std::string_view(courier.code), std::string_view(group.name)},
                                            [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
          if (!carries) return fail(std::move(carries.error()));
          if (*carries) group.codes.push_back(courier.code);
        }
      }
      // No code carries the counted name (the counts are behind): the pages
      // are walked name by name as below.
      if (*at && !group.codes.empty()) {
        auto rows = read_page_rows(conn, owner, plain, limit, skip - static_cast<std::int64_t>((*at)->before),
                                   page.total, scan_threshold, anchor_stride, search, &group, (*at)->n);
        if (!rows) return fail(std::move(rows.error()));
        for (auto& row : *rows) page.rows.push_back(std::move(row));
        skip = 0;
        after = std::move(group.name);
      }
    }
    for (auto& courier : couriers)
      if (auto ok = read_next(courier, after ? &*after : nullptr); !ok) return fail(std::move(ok.error()));
    while (static_cast<std::int64_t>(page.rows.size()) < limit) {
      // The next name in the sort's order and the codes that carry it; each
      // of those codes then moves on to its name after it.
      const Courier* first = nullptr;
      for (const auto& courier : couriers) {
        if (!courier.next) continue;
        if (!first) first = &courier;
        else if (const auto order = nocase_compare(*courier.next, *first->next); down ? order > 0 : order < 0)
          first = &courier;
      }
      if (!first) break;
      CourierGroup group{*first->next, {}};
      for (auto& courier : couriers) {
        if (!courier.next || nocase_compare(*courier.next, group.name) != 0) continue;
        group.codes.push_back(courier.code);
        if (auto ok = read_next(courier, &group.name); !ok) return fail(std::move(ok.error()));
      }
      // The piece's size, counted once while the data stays as it is.
      std::optional<std::uint64_t> size;
      if (skip > 0) {
        std::string size_key;
        if (search.memory) {
          size_key = counters_key(group_count, group_where) + group.key();
          size = remembered_count(*search.memory, size_key);
        }
        if (!size) {
          std::uint64_t sum = 0;
          for (const auto& values : group.runs((filters.search ? walk_where : group_where).params())) {
            auto n = count_run(values);
            if (!n) return fail(std::move(n.error()));
            sum += *n;
          }
          size = sum;
          if (search.memory) remember_count(*search.memory, size_key, *size);
        }
        if (static_cast<std::int64_t>(*size) <= skip) {
          skip -= static_cast<std::int64_t>(*size);
          continue;
        }
      } else if (counted) {
        // The size of a searched name after the page's first: as counted.
        const auto name = list_courier_name(group.name);
        const auto it = std::find_if(counted->begin(), counted->end(), [&](const auto& n) { return n.first == name; });
        if (it != counted->end()) size = it->second;
      }
      auto rows = read_page_rows(conn, owner, plain, limit - static_cast<std::int64_t>(page.rows.size()), skip,
                                 page.total, scan_threshold, anchor_stride, search, &group, size);
      if (!rows) return fail(std::move(rows.error()));
      skip = 0;
      for (auto& row : *rows) page.rows.push_back(std::move(row));
    }
  } else {
    auto rows = read_page_rows(conn, owner, params, limit, offset, page.total, scan_threshold, anchor_stride, search,
                               nullptr, page.total);
    if (!rows) return fail(std::move(rows.error()));
    page.rows = std::move(*rows);
  }

  if (!page.rows.empty()) {
    std::string items_sql =
        "SELECT order_id, offer_id, offer_name, img_url, offer_url, quantity FROM v_order_items WHERE order_id IN (";
    Params ids;
    std::vector<std::int64_t> id_values;
    id_values.reserve(page.rows.size());
    for (std::size_t i = 0; i < page.rows.size(); ++i) {
      items_sql += i ? ", ?" : "?";
      id_values.push_back(std::stoll(page.rows[i].id));
    }
    items_sql += ") ORDER BY order_id, id";
    for (auto id : id_values) ids.emplace_back(id);
    auto items = query_row_list(conn, items_sql, ids, read_item, Caching::Cached);
    if (!items) return fail(std::move(items.error()));
    std::unordered_map<std::int64_t, std::vector<records::OrderItemImage>> groups;
    for (auto& item : *items) groups[item.order_id].push_back(std::move(item.item));
    for (std::size_t i = 0; i < page.rows.size(); ++i) {
      auto& row = page.rows[i];
      if (auto it = groups.find(id_values[i]); it != groups.end()) row.itemImageList = std::move(it->second);
      for (const auto& item : row.itemImageList) {
        if (!item.imgUrl.empty()) {
          row.thumbnailUrl = item.imgUrl;
          break;
        }
      }
    }
  }
  return page;
}

}  // namespace vestrano::db::orders

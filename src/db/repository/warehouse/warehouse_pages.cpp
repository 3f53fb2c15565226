// Warehouse list pages from the sort's index, started at kept keys.
#include "db/repository/warehouse/warehouse_pages.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "db/kept_data.hpp"

namespace vestrano::db::warehouse {

namespace {

struct PageKey {
  std::string key;
  std::int64_t id = 0;
};

// A row's sort key (column 0) and id (column 1).
Result<PageKey> read_page_key(const Row& row) {
  auto key = row.column_text(0);
  if (!key) return fail(std::move(key.error()));
  auto id = row.column_i64(1);
  if (!id) return fail(std::move(id.error()));
  return PageKey{std::move(*key), *id};
}

// The keys of rows step - 1, 2 * step - 1, ... of one list (step rows apart),
// counted from its start ([0]) and from its end ([1]).
struct ListKeys {
  std::array<std::vector<PageKey>, 2> ends;
};

// The list's statement text and every bound value: two lists with the same
// identity hold the same rows in the same order.
std::string identity(const SortedList& list, std::uint64_t step) {
  std::string out = fmt::format("{}\n{}\n{}\n{}\n{}\n{}", list.source, list.condition, list.key, list.id,
                                list.descending ? 'd' : 'a', step);
  for (const auto& param : list.params) {
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::monostate>) out += "\nn";
          else if constexpr (std::is_same_v<V, std::int64_t>) out += fmt::format("\ni{}", v);
          else if constexpr (std::is_same_v<V, double>) out += fmt::format("\nr{}", v);
          else if constexpr (std::is_same_v<V, std::string_view>) out += fmt::format("\ns{}:{}", v.size(), v);
          else {
            out += fmt::format("\nb{}:", v.size());
            out.append(reinterpret_cast<const char*>(v.data()), v.size());
          }
        },
        param.value());
  }
  return out;
}

// One statement over the list in one direction, after `from` when given.
std::string list_sql(const SortedList& list, std::string_view columns, bool descending, bool after_key) {
  const char* direction = descending ? "DESC" : "ASC";
  return fmt::format("SELECT {} FROM {} WHERE ({}){} ORDER BY {} {}, {} {} LIMIT ? OFFSET ?", columns, list.source,
                     list.condition,
                     after_key ? fmt::format(" AND ({}, {}) {} (?, ?)", list.key, list.id, descending ? "<" : ">")
                               : std::string(),
                     list.key, direction, list.id, direction);
}

Params bound(const SortedList& list, const PageKey* from, std::int64_t limit, std::int64_t offset) {
  Params out = list.params;
  if (from != nullptr) {
    out.emplace_back(from->key);
    out.emplace_back(from->id);
  }
  out.emplace_back(limit);
  out.emplace_back(offset);
  return out;
}

}  // namespace

struct PageKeys::Lists {
  std::optional<std::int64_t> version;
  std::unordered_map<std::string, ListKeys> lists;
};

Result<PageKeys> PageKeys::kept(Connection& conn) {
  auto lists = kept_data<Lists>(conn);
  if (!lists) return fail(std::move(lists.error()));
  PageKeys keys;
  keys.lists_ = std::move(*lists);
  return keys;
}

Status PageKeys::attach(Connection& conn) {
  // Also the transaction's first read, so the version is its snapshot's.
  auto version = query_one_row(conn, "PRAGMA data_version", {}, [](const Row& row) { return row.column_i64(0); },
                               Caching::Cached);
  if (!version) return fail(std::move(version.error()));
  if (lists_ && lists_->version != *version) {
    // Kept at another version (a commit landed between the connection's
    // check and this snapshot): read afresh, kept for this version.
    lists_->lists.clear();
    lists_->version = *version;
  }
  return {};
}

Result<std::vector<std::int64_t>> sorted_page_ids(Connection& conn, PageKeys& keys, const SortedList& list,
                                                  std::uint64_t total, std::int64_t offset, std::int64_t limit) {
  if (offset < 0 || limit <= 0 || static_cast<std::uint64_t>(offset) >= total) return std::vector<std::int64_t>();
  const auto begin = static_cast<std::uint64_t>(offset);
  const auto end = std::min(total, begin + static_cast<std::uint64_t>(limit));
  const auto after = total - end;
  // Read from the nearer end: from the list's end the order is reversed and
  // the rows after the page are the ones skipped.
  const bool from_end = after < begin;
  const auto position = from_end ? after : begin;
  const bool descending = list.descending != from_end;
  const auto& tunings = conn.list_tunings();
  const std::uint64_t step = std::max<std::uint64_t>(list.key_step ? list.key_step : tunings.warehouse_page_key_step, 1);

  std::vector<PageKey> unkept;
  ListKeys* kept = nullptr;
  if (keys.lists_) {
    auto& lists = keys.lists_->lists;
    // A connection keeps the keys of a few lists at most; a list beyond
    // them starts the set again.
    std::string name = identity(list, step);
    if (lists.size() >= tunings.warehouse_kept_lists && !lists.contains(name)) lists.clear();
    kept = &lists[std::move(name)];
  }
  auto& steps = kept != nullptr ? kept->ends[from_end ? 1 : 0] : unkept;
  // Without kept keys a walk to the page is as long as one plain offset.
  const std::uint64_t wanted = kept != nullptr ? position / step : 0;
  while (steps.size() < wanted) {
    const PageKey* from = steps.empty() ? nullptr : &steps.back();
    auto next = query_optional_row(
        conn, list_sql(list, fmt::format("{}, {}", list.key, list.id), descending, from != nullptr),
        bound(list, from, 1, static_cast<std::int64_t>(step - 1)),
        read_page_key,
        Caching::Cached);
    if (!next) return fail(std::move(next.error()));
    if (!*next) break;  // fewer rows than counted: the page reads on from the last key
    steps.push_back(std::move(**next));
  }
  const auto used = std::min<std::uint64_t>(steps.size(), wanted);
  const PageKey* from = used == 0 ? nullptr : &steps[used - 1];
  auto ids = query_row_list(conn, list_sql(list, list.id, descending, from != nullptr),
                            bound(list, from, static_cast<std::int64_t>(end - begin),
                                  static_cast<std::int64_t>(position - used * step)),
                            [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
  if (!ids) return fail(std::move(ids.error()));
  if (from_end) std::reverse(ids->begin(), ids->end());
  return std::move(*ids);
}

Result<FoundPage> found_page(Connection& conn, std::string_view sql, std::span<const Param> params, bool descending,
                             std::int64_t offset, std::int64_t limit, bool marks) {
  FoundPage page;
  auto found = query_row_list(
      conn, sql, params,
      [&](const Row& row) -> Result<PageKey> {
        if (marks) {
          auto mark = row.column_bool(2);
          if (!mark) return fail(std::move(mark.error()));
          page.marked += *mark ? 1 : 0;
        }
        return read_page_key(row);
      },
      Caching::Cached);
  if (!found) return fail(std::move(found.error()));
  page.total = found->size();
  if (offset < 0 || limit <= 0 || static_cast<std::uint64_t>(offset) >= page.total) return page;
  const auto begin = static_cast<std::size_t>(offset);
  const auto end = static_cast<std::size_t>(std::min<std::uint64_t>(page.total, begin + static_cast<std::uint64_t>(limit)));
  auto before = [descending](const PageKey& a, const PageKey& b) {
    const int keys = a.key.compare(b.key);  // bytes, as unsigned char
    if (keys != 0) return descending ? keys > 0 : keys < 0;
    return descending ? a.id > b.id : a.id < b.id;
  };
  auto first = found->begin();
  std::nth_element(first, first + static_cast<std::ptrdiff_t>(begin), found->end(), before);
  std::partial_sort(first + static_cast<std::ptrdiff_t>(begin), first + static_cast<std::ptrdiff_t>(end), found->end(),
                    before);
  page.ids.reserve(end - begin);
  for (auto i = begin; i < end; ++i) page.ids.push_back((*found)[i].id);
  return page;
}

}  // namespace vestrano::db::warehouse

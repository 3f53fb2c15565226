/*
 * Builds inputs for search tests: a table that pairs a list's command with a function wrapping a
 * search text in that command's full arguments, and texts of an exact length in code points. A
 * test loops over the table, calls `args` with its text and hands the result to a client together
 * with `command`. Lengths are counted in code points, not bytes, so a test can meet a bound
 * exactly or pass it by one with Polish letters too. Calls share no state: each builds its own
 * table, text or arguments.
 */
#pragma once
// Every list and search box of the page, as the page calls it with a search
// text: for the search tests and the benchmark of long searches.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vestrano::testing {

// `piece` repeated up to `characters` code points.
inline std::string repeated_to(std::string_view piece, std::size_t characters) {
  std::string out;
  std::size_t count = 0;
  // `piece` must be UTF-8 and not empty: the index wraps by its size, and continuation bytes alone
  // would never raise the count. Zero `characters` gives an empty string.
  for (std::size_t i = 0; count < characters; i = (i + 1) % piece.size()) {
    out += piece[i];
    // A code point counts once the byte after it starts another one, so the text never ends inside
    // a letter. For "ż" (C5 BC) and 1: C5 is added with BC next, no count; BC is added with the
    // wrapped C5 next, the count is 1 and two bytes are returned.
    if ((static_cast<unsigned char>(piece[(i + 1) % piece.size()]) & 0xC0) != 0x80) ++count;
  }
  return out;
}

// `name` is more than a trace label: the search test skips "invoices" and looks up "stock events"
// by it, so a rename here must be made there too.
struct ListCase {
  std::string name;
  std::string command;
  std::function<nlohmann::json(const std::string& search)> args;
};

inline std::vector<ListCase> search_lists() {
  using Json = nlohmann::json;
  // The lambdas capture this by copy, so they stay valid after the function returns.
  const Json no_channel = Json::array();
  return {
      {"orders", "fetch_orders_page_data_by_filters",
       [=](const std::string& s) {
         return Json{{"params",
                      {{"status", "all"}, {"courier", "all"}, {"channel", no_channel}, {"search", s}, {"pageSize", 20},
                       {"pageIndex", 0},
                       {"tableFilters", {{"price", "None"}, {"status", "None"}, {"courier", "None"}, {"invoiceOnly", false}}}}}};
       }},
      {"offers", "fetch_offers_page_data_by_filters",
       [=](const std::string& s) {
         return Json{{"params",
                      {{"status", "all"}, {"channel", no_channel}, {"search", s}, {"pageSize", 20}, {"pageIndex", 0},
                       {"tableFilters", {{"price", "None"}, {"quantity", "None"}, {"updatedAt", "None"}}}}}};
       }},
      {"returns", "fetch_returns_page_data_by_filters",
       [=](const std::string& s) {
         // The filter has to let the tests' rows through: the name test stores its returns as
         // Reported, as it stores its deliveries as 'draft' for the deliveries entry.
         return Json{{"params",
                      {{"type", "all"}, {"refund", "all"}, {"status", "reported"}, {"channel", no_channel}, {"search", s},
                       {"pageSize", 50}, {"pageIndex", 0}}}};
       }},
      {"warehouse products", "warehouse_products_page",
       [](const std::string& s) {
         return Json{{"params", {{"search", s}, {"stock", "all"}, {"pageIndex", 0}, {"pageSize", 20}}}};
       }},
      {"warehouse product search", "warehouse_products_search",
       [](const std::string& s) { return Json{{"params", {{"search", s}, {"pageSize", 20}, {"pageIndex", 0}}}}; }},
      {"offer candidates", "warehouse_offer_candidates",
       [=](const std::string& s) {
         // The channel list goes under "channels" here, while orders, offers and returns take it
         // as "channel".
         return Json{{"params",
                      {{"search", s}, {"pageSize", 20}, {"pageIndex", 0}, {"channels", no_channel}, {"ean", nullptr},
                       {"excludeOfferIds", Json::array()}}}};
       }},
      {"stock events", "warehouse_events_page",
       [](const std::string& s) {
         return Json{{"params",
                      {{"search", s}, {"status", "all"}, {"sort", "newest"}, {"pageIndex", 0}, {"pageSize", 20},
                       {"searchTypes", Json::array()}}}};
       }},
      {"deliveries", "warehouse_deliveries_page",
       [](const std::string& s) {
         return Json{{"params", {{"search", s}, {"status", "draft"}, {"sort", "newest"}, {"pageIndex", 0}, {"pageSize", 20}}}};
       }},
      {"separate shipments", "load_separate_shipments_table",
       [](const std::string& s) { return Json{{"filters", {{"status", Json::array()}, {"search", s}}}}; }},
      {"order shipments", "load_separate_shipments_table",
       [](const std::string& s) {
         // The same command as the entry above; the "orders" page, beside "filters" and not inside
         // it, is what sets this case apart.
         return Json{{"filters", {{"status", Json::array()}, {"search", s}}}, {"orders", {{"pageIndex", 0}, {"pageSize", 20}}}};
       }},
      {"invoices", "get_invoices_page",
       [](const std::string& s) {
         return Json{{"params",
                      {{"accountId", 1}, {"subject", "sales"}, {"invoiceTypes", Json::array()}, {"status", "all"},
                       {"search", s}, {"pageSize", 20}, {"pageIndex", 0}}}};
       }},
  };
}

}  // namespace vestrano::testing

#pragma once
// The offer rows of the main list and of multi-listing jobs: the Offers
// screen's page (filters, search, sort, total, counts per status), the filter
// builder that the bulk edit shares, and the readers of rows and of the
// stored sales channel.
//
// Every query narrows to the owner and carries `job_id IS NULL` (main list)
// or an equality on `job_id`, so that the partial indexes apply; the sort's
// tie-break on `id` runs in the direction of the sort column. The search text
// reaches the full-text index only through build_fts_phrase, as a bound
// value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/app_error.hpp"
#include "core/json/shared_records.hpp"
#include "db/sqlite.hpp"
#include "records/offer_list.hpp"

namespace vestrano::db::offers {

using SqlValue = std::variant<std::int64_t, std::string>;

// One statement's filter: the FROM clause, conditions to be joined with
// " AND ", and the values of their placeholders in order.
struct OffersFilterQuery {
  std::string from;
  std::vector<std::string> conditions;
  std::vector<SqlValue> values;
  std::string where() const;  // "WHERE " and the joined conditions
};

// The main-list filter of the owner under the screen's status, channels and
// search; `status` none gives no status condition.
OffersFilterQuery build_offers_filter_query(std::int64_t owner, const std::vector<ShipmentChannel>& channels,
                                            std::string_view search, std::optional<OfferStatus> status);

// "((lower(o.platform) = lower(?) AND o.account = ?) OR ...)" with two text
// values per channel; nothing for an empty list. Platform names compare
// without regard to case (the list hands them out lower-cased).
void push_channel_filters(const std::vector<ShipmentChannel>& channels, std::vector<std::string>& conditions,
                          std::vector<SqlValue>& values);

// A stored channel JSON ({"platform", "account"}), read strictly.
Result<ShipmentChannel> read_stored_channel(std::string_view text);

// The 15 columns that read_offer_row reads, each with the `o.` prefix.
extern const std::string_view kOfferRowColumns;
Result<records::OfferRow> read_offer_row(const Row& row);

// A search that finds at least one offer in `broad_share` of the owner's
// list for each page its walk passes (from the start, the end or the nearest
// page the connection knows) is counted and paged over the list's indexes, a
// narrower one by looking its found offers up (0: always the lookups;
// SIZE_MAX: the indexes for anything found). A page deeper than that share
// allows is still paged over the indexes while the walk to it meets only a
// few index entries for each found offer. Both give the same page.
inline constexpr std::size_t kSearchBroadShare = 400;
Result<records::OffersPageData> fetch_offers_page(Connection& conn, std::int64_t owner,
                                                  const records::GetOffersParams& params,
                                                  std::size_t broad_share = kSearchBroadShare);

// A job's rows in id order: its base offers (no template) or the drafts grown
// from one base offer; `extra` conditions are appended as they are.
Result<std::vector<records::OfferRow>> load_job_offer_rows(Connection& conn, std::int64_t owner,
                                                           std::int64_t job_id,
                                                           std::optional<std::int64_t> template_offer_id,
                                                           const std::vector<std::string>& extra);

// A filter's values as statement parameters (they view the filter's texts).
Params bind_values(const std::vector<SqlValue>& values);

}  // namespace vestrano::db::offers

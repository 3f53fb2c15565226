// The seller's offer listing: every page of one filter, and offers read by
// their ids in chunks of a hundred.
#include <algorithm>

#include "core/error_codes.hpp"
#include "platforms/allegro/api/calls.hpp"
#include "platforms/common/page_walk.hpp"

namespace vestrano::platforms {

AllegroTask<void> list_allegro_offers(const AllegroApiClient& client, const QueryPairs& filters,
                                      std::set<std::string>& seen, std::vector<AllegroOfferListingDto>& rows) {
  std::uint64_t offset = 0;
  // A full page of offers read before ends the listing as failed: a listing
  // cut short would read as offers that are gone, or as a create that never
  // arrived.
  PageWalk walk(seen);
  for (;;) {
    QueryPairs query = filters;
    query.emplace_back("limit", std::to_string(kAllegroOffersPageLimit));
    query.emplace_back("offset", std::to_string(offset));
    auto page = co_await calls::get<AllegroOffersSearchResultDto>(client, std::string("/sale/offers"),
                                                                  kAllegroPublicMediaType, std::move(query));
    if (!page) co_return std::unexpected(std::move(page.error()));
    walk.begin_page();
    const std::size_t received = page->offers ? page->offers->size() : 0;
    // The offset counts every row received, duplicates included.
    offset += received;
    if (page->offers) {
      for (auto& row : *page->offers) {
        if (!row.id) walk.unkeyed();
        else if (!walk.first_time(*row.id)) continue;
        rows.push_back(std::move(row));
      }
    }
    if (received < kAllegroOffersPageLimit) break;
    if (page->totalCount && *page->totalCount >= 0 && offset >= static_cast<std::uint64_t>(*page->totalCount)) break;
    if (walk.page_repeats()) {
      allegro_log(repeated_page_text("/sale/offers", walk.pages()));
      co_return std::unexpected(AllegroApiError(err::code_error(err::server_generic)));
    }
  }
  co_return AllegroResult<void>{};
}

AllegroTask<std::vector<AllegroOfferListingDto>> fetch_allegro_offers_by_ids(const AllegroApiClient& client,
                                                                            const std::vector<std::string>& ids) {
  std::set<std::string> seen;
  std::vector<AllegroOfferListingDto> rows;
  for (std::size_t start = 0; start < ids.size(); start += kAllegroOfferIdsPerRequest) {
    const std::size_t end = std::min(ids.size(), start + kAllegroOfferIdsPerRequest);
    QueryPairs filters;
    for (std::size_t i = start; i < end; ++i) filters.emplace_back("offer.id", ids[i]);
    auto walked = co_await list_allegro_offers(client, filters, seen, rows);
    if (!walked) co_return std::unexpected(std::move(walked.error()));
  }
  co_return rows;
}

}  // namespace vestrano::platforms

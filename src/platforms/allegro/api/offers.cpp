// The seller's offer listing: every page of one filter, and offers read by
// their ids in chunks of a hundred.
#include <algorithm>

#include "platforms/allegro/api/calls.hpp"

namespace vestrano::platforms {

AllegroTask<void> list_allegro_offers(const AllegroApiClient& client, const QueryPairs& filters,
                                      std::set<std::string>& seen, std::vector<AllegroOfferListingDto>& rows) {
  std::uint64_t offset = 0;
  for (;;) {
    QueryPairs query = filters;
    query.emplace_back("limit", std::to_string(kAllegroOffersPageLimit));
    query.emplace_back("offset", std::to_string(offset));
    auto page = co_await calls::get<AllegroOffersSearchResultDto>(client, std::string("/sale/offers"),
                                                                  kAllegroPublicMediaType, std::move(query));
    if (!page) co_return std::unexpected(std::move(page.error()));
    const std::size_t received = page->offers ? page->offers->size() : 0;
    // The offset counts every row received, duplicates included.
    offset += received;
    if (page->offers) {
      for (auto& row : *page->offers) {
        if (row.id && !seen.insert(*row.id).second) continue;
        rows.push_back(std::move(row));
      }
    }
    if (received < kAllegroOffersPageLimit) break;
    if (page->totalCount && *page->totalCount >= 0 && offset >= static_cast<std::uint64_t>(*page->totalCount)) break;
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

// Allegro customer returns and payment refunds. Customer returns are read and
// rejected with the beta media type.
#include <set>

#include "platforms/allegro/api/calls.hpp"

namespace vestrano::platforms {

// The beta media type is passed explicitly because calls::get would otherwise use its default. The
// list and rejection calls for customer returns do the same.
AllegroTask<AllegroCustomerReturn> get_allegro_customer_return(const AllegroApiClient& client, std::string id) {
  auto path = allegro_path("/order/customer-returns/", {id});
  co_return co_await calls::get<AllegroCustomerReturn>(client, std::move(path),
                                                       kAllegroBetaMediaType);
}

AllegroTask<AllegroCustomerReturnResponse> list_allegro_customer_returns(const AllegroApiClient& client,
                                                                        QueryPairs query) {
  co_return co_await calls::get<AllegroCustomerReturnResponse>(client, std::string("/order/customer-returns"),
                                                               kAllegroBetaMediaType, std::move(query));
}

// Reads page after page and returns the customer returns in the order received. An error on a
// later page discards what was gathered so far. With a page limit of 100 and 240 returns, the
// offsets are 0, 100 and 200, and the last page of 40 ends the loop.
AllegroTask<std::vector<AllegroCustomerReturn>> list_all_allegro_customer_returns(const AllegroApiClient& client,
                                                                                 const QueryPairs& filters) {
  std::vector<AllegroCustomerReturn> listed;
  std::set<std::string> ids;
  for (std::size_t offset = 0;;) {
    QueryPairs query{{"limit", std::to_string(kAllegroCustomerReturnsPageLimit)}, {"offset", std::to_string(offset)}};
    // Filters are appended after limit and offset. A filter with one of those names would be added
    // as a second parameter and would not replace the first.
    query.insert(query.end(), filters.begin(), filters.end());
    auto page = co_await list_allegro_customer_returns(client, std::move(query));
    if (!page) co_return std::unexpected(std::move(page.error()));
    const std::size_t count = page->customerReturns.size();
    bool repeated = false;
    for (auto& r : page->customerReturns) {
      // The id is copied into the set before the return is moved away on the next line, so this
      // order must stay. A return without an id cannot count as repeated. A repeat only sets the
      // flag, so the rest of the page is still listed.
      if (r.id && !ids.insert(*r.id).second) repeated = true;
      listed.push_back(std::move(r));
    }
    offset += count;
    // A page below the limit, an empty one included, is the last. The repeat check is the second
    // way out: if the server kept sending full pages it had already sent, the count alone would
    // never end the loop.
    if (count < kAllegroCustomerReturnsPageLimit || repeated) break;
  }
  co_return listed;
}

AllegroTask<AllegroCustomerReturn> reject_allegro_customer_return_refund(
    const AllegroApiClient& client, std::string id, const AllegroCustomerReturnRefundRejectionRequest& request) {
  auto path = allegro_path("/order/customer-returns/", {id}, "/rejection");
  co_return co_await calls::send<AllegroCustomerReturn>(client, "POST", std::move(path), request, kAllegroBetaMediaType);
}

AllegroTask<AllegroRefundDetails> post_allegro_refund(const AllegroApiClient& client,
                                                     const AllegroInitializeRefund& request) {
  co_return co_await calls::send<AllegroRefundDetails>(client, "POST", std::string("/payments/refunds"), request);
}

AllegroTask<AllegroGetRefundedPayments200Response> list_allegro_refunds(const AllegroApiClient& client,
                                                                       QueryPairs query) {
  co_return co_await calls::get<AllegroGetRefundedPayments200Response>(client, std::string("/payments/refunds"),
                                                                       kAllegroPublicMediaType, std::move(query));
}

std::string_view allegro_refund_reason_text(AllegroInitializeRefundReason reason) { return json::enum_text(reason); }

}  // namespace vestrano::platforms

// Allegro customer returns and payment refunds. Customer returns are read and
// rejected with the beta media type.
#include "platforms/allegro/api/calls.hpp"

namespace vestrano::platforms {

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

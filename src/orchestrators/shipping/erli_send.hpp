#pragma once
// Sending a parcel for an Erli order: the chosen shipping method, the one
// parcel checked against the method's limits (centimetres and kilograms
// become millimetres and grams), the create call, a short wait for the
// tracking number, the label search, and the outcome.
//
// Everything before the create call carries the not-sent marker. After it, an
// Erli error answer or parcel errors are refusals; anything else (no answer,
// an unreadable one, a parcel that never confirms) leaves the send pending.
#include <chrono>
#include <optional>
#include <string>

#include "orchestrators/shipping/send_parcel.hpp"
#include "orchestrators/shipping/shipx_send.hpp"
#include "platforms/erli/api/client.hpp"
#include "platforms/erli/records.hpp"

namespace vestrano::shipping {

Result<erli::ErliParcelRequest> build_erli_parcel(const records::SendParcelCarrierParams& params,
                                                  const std::string& order_id,
                                                  const erli::ErliListedShippingMethod& method);

struct ErliSendOptions {
  std::chrono::milliseconds tracking_wait{30000};
  std::chrono::milliseconds pause{2000};
  int label_searches = 10;
  SendStepObserver on_step;
  std::shared_ptr<http::HttpClient> label_http;  // none: the client's own
  std::optional<std::string> label_origin;       // see download_erli_label
};

Task<CarrierSendResult> send_erli_parcel(const erli::ErliClient& client, const records::SendParcelCarrierParams& params,
                                         std::optional<std::string> order_id, ErliSendOptions options);

}  // namespace vestrano::shipping

#pragma once
// The stock of an InPost Merchant offer: what the offer read gives of it and
// the body of the stock command (PATCH …/offers/stocks, a list of updates).
// `InpostMerchantStock` itself is one of the offer records.
#include "core/json/json.hpp"
#include "platforms/inpost_merchant/records.hpp"
#include "platforms/records/values.hpp"

namespace vestrano::inpost_merchant {

// GET …/offers/{id} as far as the stock push reads it: {"offer": {"stock": …}}.
struct InpostMerchantOfferStockView {
  InpostMerchantStock stock;
};
JSON_RECORD(InpostMerchantOfferStockView, stock)

struct InpostMerchantOfferStockReply {
  InpostMerchantOfferStockView offer;
};
JSON_RECORD(InpostMerchantOfferStockReply, offer)

struct InpostMerchantOfferStockUpdate {
  platforms::Uuid offerId;
  InpostMerchantStock stock;
};
JSON_RECORD(InpostMerchantOfferStockUpdate, offerId, stock)

}  // namespace vestrano::inpost_merchant
